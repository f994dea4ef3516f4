// The page handler under PYX_LOCK_AXIS=0 (see EnvTests.cmake).

#include <cstdlib>

#include <gtest/gtest.h>

#include "GLTestFixture.h"
#include "PageStackScene.h"

using namespace orvane_test;

TEST_F(PageHandlerRender, LockedAxisSlicesAlongThatAxisWhateverTheView)
{
  const char * lock = getenv("ORVANE_EXPECT_LOCK");
  if (!lock || atoi(lock) != 0) GTEST_SKIP() << "only with PYX_LOCK_AXIS=0";
  // Seen from +Z but sliced along X: the X slices are edge-on, so
  // nothing but the background shows.
  StackScene scene;
  EXPECT_TRUE(imagesNear(this->render(scene.root), Image(VIEW, VIEW, BLACK), 0));
}
