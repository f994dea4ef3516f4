// Initialises Coin and the library once per test program.

#include <cstdlib>

#include <gtest/gtest.h>

#include <Inventor/SoDB.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "headless/HeadlessGLContext.h"

int
main(int argc, char ** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  // The environment given by CTest wins over the configured folders.
  setenv("ORVANE_TEST_DATA", ORVANE_TEST_DATA_DEFAULT, 0);
  setenv("ORVANE_TEST_FILES", ORVANE_TEST_FILES_DEFAULT, 0);
  setenv("ORVANE_GENERATED_TEST_FILES", ORVANE_GENERATED_TEST_FILES_DEFAULT, 0);
  SoDB::init();
  orvane::HeadlessGLContext::filterGLXNoise();
  SoVolumeRendering::init();
  return RUN_ALL_TESTS();
}
