// Checksum, integer reading of switches, the voxel-to-object transform and
// one-time warnings.

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SoDB.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/misc/PyxUtil.h"
#include "MessageCapture.h"
#include "StateReader.h"
#include "VoxelBlockProbe.h"

TEST(Checksum, MatchesTheStandardTable)
{
  const uint8_t abc[] = { 'a', 'b', 'c' };
  EXPECT_EQ(PyxUtil::checksum(abc, 3), 0xCADBBE3Du);
  // A length of zero gives the same value with a valid pointer and with NULL.
  EXPECT_EQ(PyxUtil::checksum(abc, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PyxUtil::checksum(NULL, 0), 0xFFFFFFFFu);
}

struct IntegerCase {
  const char * text;
  int expected;
};

class EnvInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(EnvInteger, ReadsLeadingDigitsAndSaturates)
{
  // The last argument makes setenv() overwrite, so a case replaces the text left by the one
  // before.
  setenv("ORVANE_TEST_INTEGER", GetParam().text, 1);
  // The default 42 is not expected by any case, so falling back to it would show. A variable that
  // is set but holds no number, such as "yes" or the empty text, reads as 0.
  EXPECT_EQ(PyxUtil::envInteger("ORVANE_TEST_INTEGER", 42), GetParam().expected);
}

// 4294967296 is 2 to the power 32. Cut down to 32 bits it would be 0, so expecting INT_MAX checks
// that the value is limited before it is narrowed.
INSTANTIATE_TEST_SUITE_P(Texts, EnvInteger, ::testing::Values(
  IntegerCase{ "1", 1 },
  IntegerCase{ "0", 0 },
  IntegerCase{ "-3", -3 },
  IntegerCase{ "yes", 0 },
  IntegerCase{ "", 0 },
  IntegerCase{ "  12abc", 12 },
  IntegerCase{ "+5", 5 },
  IntegerCase{ "99999999999999999999999", INT_MAX },
  IntegerCase{ "-99999999999999999999999", INT_MIN },
  IntegerCase{ "4294967296", INT_MAX }),
  [](const ::testing::TestParamInfo<IntegerCase> & info) {
    // Cases are named by index because texts such as "-3" or "" are not valid gtest names.
    return "case" + std::to_string(info.index);
  });

TEST(EnvInteger, UnsetGivesTheDefault)
{
  // The parameterised cases may have left the variable set in this process.
  unsetenv("ORVANE_TEST_INTEGER");
  EXPECT_EQ(PyxUtil::envInteger("ORVANE_TEST_INTEGER", 42), 42);
  EXPECT_FALSE(PyxUtil::envSwitchOn("ORVANE_TEST_INTEGER"));
  EXPECT_FALSE(PyxUtil::envIsSet("ORVANE_TEST_INTEGER"));
  // "0" separates the two questions: the variable is set, but the switch is off.
  setenv("ORVANE_TEST_INTEGER", "0", 1);
  EXPECT_TRUE(PyxUtil::envIsSet("ORVANE_TEST_INTEGER"));
  EXPECT_FALSE(PyxUtil::envSwitchOn("ORVANE_TEST_INTEGER"));
}

TEST(VoxelToObject, ScalesByVoxelSizeAndCentresOnTheBox)
{
  static const uint8_t voxels[8] = { 0 };
  orvane_test::VoxelBlockProbe * probe = new orvane_test::VoxelBlockProbe;
  // Two voxels a side over a box of 2 x 4 x 6 give a voxel size of (1, 2, 3). The centre of the
  // box is also (1, 2, 3).
  probe->volume(1, SbVec3s(2, 2, 2), voxels, SbBox3f(0, 0, 0, 2, 4, 6));
  SbMatrix matrix;
  bool seen = false;
  SoSeparator * root = new SoSeparator;
  root->ref();
  root->addChild(probe);
  root->addChild(new orvane_test::StateReader([&](SoAction *, SoState * state) {
    PyxUtil::voxelToObjectTransform(PyxVoxelBlockElement::getInstance(state), matrix);
    seen = true;
  }));
  SoCallbackAction action;
  action.apply(root);
  ASSERT_TRUE(seen);

  SbVec3f t, s;
  SbRotation r, so;
  matrix.getTransform(t, r, s, so);
  EXPECT_NEAR((s - SbVec3f(1, 2, 3)).length(), 0.0f, 1e-6f);
  EXPECT_NEAR((t - SbVec3f(1, 2, 3)).length(), 0.0f, 1e-6f);
  SbVec3f corner;
  // Voxel space is centred on the volume, so its lowest corner is (-1, -1, -1). Scaling gives (-1,
  // -2, -3), and adding the centre gives the box corner at the origin.
  matrix.multVecMatrix(SbVec3f(-1, -1, -1), corner);
  EXPECT_NEAR(corner.length(), 0.0f, 1e-6f);
  root->unref();
}

TEST(WarningOnce, PostsTheFormattedTextOnceAndSetsTheFlag)
{
  orvane_test::MessageCapture capture;
  SbBool given = FALSE;
  PyxUtil::postWarningOnce(given, "Test::warn", "value %d is 100%% off", 7);
  EXPECT_TRUE(given);
  // The second call passes 8, so the text that was captured shows which of the two calls posted
  // it.
  PyxUtil::postWarningOnce(given, "Test::warn", "value %d is 100%% off", 8);
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "Test::warn", "value 7 is 100% off"))
    << capture.dump();

  // A flag that is already set keeps the message back.
  SbBool already = TRUE;
  PyxUtil::postWarningOnce(already, "Test::warn", "never");
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
}
