// The run-time switches. CTest runs this program several times with
// different variables (EnvTests.cmake); ORVANE_EXPECT_* tell each run
// what the switches must read. Unset expectations mean the default.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <Inventor/SbVec3s.h>

#include "DarezoZid/misc/PyxUtil.h"
#include "MessageCapture.h"

using orvane_test::MessageCapture;

namespace {

// The fallback applies when the variable is unset; one set to an empty string is returned as it
// is.
std::string
expectation(const char * name, const char * fallback)
{
  const char * value = getenv(name);
  return value ? value : fallback;
}

} // namespace

TEST(Switches, DebugOutput)
{
  // The expectation is on for exactly "1"; any other text means off.
  const bool expected = expectation("ORVANE_EXPECT_DEBUG", "0") == "1";
  EXPECT_EQ(bool(PyxUtil::debugOutputEnabled()), expected);
}

TEST(Switches, ChangingTheEnvironmentLaterHasNoEffect)
{
  // This first read makes the library settle its value before the variable changes. The test then
  // sets the opposite value, so a switch that looked at the environment again would give a
  // different answer. The changed variable stays set for the rest of the process.
  const SbBool before = PyxUtil::debugOutputEnabled();
  setenv("PYX_DEBUG", before ? "0" : "1", 1);
  EXPECT_EQ(PyxUtil::debugOutputEnabled(), before);
}

TEST(Switches, FlippedYAxis)
{
  const bool expected = expectation("ORVANE_EXPECT_FLIPPED", "0") == "1";
  EXPECT_EQ(bool(PyxUtil::flippedYAxisEnabled()), expected);
}

TEST(Switches, LockedAxisOutsideZeroToTwoMeansNone)
{
  // atoi turns text that is not a number into 0, which is a valid axis, so the expectation has to
  // be given as a number, with -1 for none.
  const int expected = std::atoi(expectation("ORVANE_EXPECT_LOCK", "-1").c_str());
  EXPECT_EQ(PyxUtil::lockedAxis(), expected);
}

TEST(Switches, SliceRenderStyle)
{
  // The capture has to exist before the switch is read, or a warning from the first read would go
  // uncounted.
  MessageCapture capture;
  const int expected = std::atoi(expectation("ORVANE_EXPECT_STYLE", "0").c_str());
  EXPECT_EQ(PyxUtil::sliceRenderStyle(), expected);
  // The second read must give the same value without repeating the warning: two warnings would
  // fail the count below.
  EXPECT_EQ(PyxUtil::sliceRenderStyle(), expected);
  const size_t warnings = expectation("ORVANE_EXPECT_STYLE_WARNING", "0") == "1" ? 1 : 0;
  EXPECT_EQ(capture.count(SoDebugError::WARNING), warnings) << capture.dump();
}

TEST(Switches, UnitDimensionsNeedOnlyBeSet)
{
  const bool expected = expectation("ORVANE_EXPECT_UNIT", "0") == "1";
  EXPECT_EQ(bool(PyxUtil::unitDimensionsEnabled()), expected);
}

TEST(Switches, NegativeMaxSlicesIsIgnoredWithOneWarning)
{
  MessageCapture capture;
  const int expected = std::atoi(expectation("ORVANE_EXPECT_MAXSLICES", "0").c_str());
  EXPECT_EQ(PyxUtil::debugMaxSlices(), expected);
  // Read twice for the same reason as the slice style: a rejected value may be reported once, not
  // on each call.
  EXPECT_EQ(PyxUtil::debugMaxSlices(), expected);
  const size_t warnings = expectation("ORVANE_EXPECT_MAXSLICES_WARNING", "0") == "1" ? 1 : 0;
  EXPECT_EQ(capture.count(SoDebugError::WARNING), warnings) << capture.dump();
}

TEST(Switches, ForcedSubCube)
{
  MessageCapture capture;
  const std::string expected = expectation("ORVANE_EXPECT_SUBCUBE", "none");
  // Starts at -1 on each axis, so a position the call never filled in cannot pass for a forced
  // cube such as "0,0,0".
  SbVec3s pos(-1, -1, -1);
  const SbBool forced = PyxUtil::debugForcedSubCube(pos);
  // The result is dropped; this call is there to show that a repeated read adds no second warning.
  PyxUtil::debugForcedSubCube(pos);
  if (expected == "none") {
    EXPECT_FALSE(forced);
  }
  else {
    // Stops the test here when nothing was forced, as pos would then hold no position worth
    // comparing.
    ASSERT_TRUE(forced);
    // Compared as text, so the expectation must be written without spaces, as in "1,0,2".
    EXPECT_EQ(std::to_string(pos[0]) + "," + std::to_string(pos[1]) + "," +
              std::to_string(pos[2]), expected);
  }
  const size_t warnings = expectation("ORVANE_EXPECT_SUBCUBE_WARNING", "0") == "1" ? 1 : 0;
  EXPECT_EQ(capture.count(SoDebugError::WARNING), warnings) << capture.dump();
}
