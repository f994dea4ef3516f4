// Initialises Coin and the library once per test program.

#include <gtest/gtest.h>

#include <Inventor/SoDB.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "headless/HeadlessGLContext.h"

int
main(int argc, char ** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  SoDB::init();
  orvane::HeadlessGLContext::filterGLXNoise();
  SoVolumeRendering::init();
  return RUN_ALL_TESTS();
}
