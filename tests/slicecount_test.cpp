// How many slices a volume render draws for each numSlicesControl.

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "DarezoZid/nodes/PyxSliceCount.h"

namespace {

// Both functions get the same control, count and complexity; they differ in the last argument, a
// layer count for 2D and the volume's dimensions for 3D.
struct SliceCountCase {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char * name;
  int control;
  int numslices;
  float complexity;
  int expected2d;  // with an axis of 40 layers
  int expected3d;  // with dimensions (30, 40, 50): diagonal 70.71, truncated 70
};

class SliceCount : public ::testing::TestWithParam<SliceCountCase> {};

// Converting NaN, infinity or a too large float to int is undefined in C++, so these inputs need a
// defined result: 0 for NaN, INT_MAX for infinity.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

} // namespace

TEST_P(SliceCount, FollowsTheControlTheCountAndTheComplexity)
{
  const SliceCountCase & c = GetParam();
  EXPECT_EQ(PyxSliceCount::slices2D(c.control, c.numslices, c.complexity, 40), c.expected2d);
  EXPECT_EQ(PyxSliceCount::slices3D(c.control, c.numslices, c.complexity, SbVec3s(30, 40, 50)),
            c.expected3d);
}

// AUTOMATIC gives count x 2 x complexity, truncated: 10 x 2 x 0.33 = 6.6, so 6. MANUAL ignores
// complexity and draws one slice more in 3D, 10 becoming 11, except that INT_MAX stays as it is. A
// MANUAL count of zero or less falls back to ALL. The 2D result is not capped at the 40 layers, as
// the INT_MAX rows show, and under ALL a negative complexity empties only the 3D count.
INSTANTIATE_TEST_SUITE_P(
  Cases, SliceCount,
  ::testing::Values(
    // ALL: every layer in 2D, complexity x 2 x (2 x 70) in 3D.
    SliceCountCase{ "AllDefaultComplexity", PyxSliceCount::ALL, 0, 0.5f, 40, 140 },
    SliceCountCase{ "AllIgnoresNumSlices", PyxSliceCount::ALL, 7, 0.5f, 40, 140 },
    SliceCountCase{ "AllFullComplexity", PyxSliceCount::ALL, 0, 1.0f, 40, 280 },
    SliceCountCase{ "ManualTen", PyxSliceCount::MANUAL, 10, 0.5f, 10, 11 },
    SliceCountCase{ "ManualZeroIsAll", PyxSliceCount::MANUAL, 0, 0.5f, 40, 140 },
    SliceCountCase{ "ManualNegativeIsAll", PyxSliceCount::MANUAL, -5, 0.5f, 40, 140 },
    SliceCountCase{ "AutomaticDefaultComplexity", PyxSliceCount::AUTOMATIC, 10, 0.5f, 10, 10 },
    SliceCountCase{ "AutomaticTruncates", PyxSliceCount::AUTOMATIC, 10, 0.33f, 6, 6 },
    SliceCountCase{ "AutomaticZeroComplexity", PyxSliceCount::AUTOMATIC, 10, 0.0f, 0, 0 },
    SliceCountCase{ "UnknownControl", 3, 10, 0.5f, 0, 0 },
    // Out-of-range inputs: nothing drawn rather than a wrapped count,
    // the int range never exceeded.
    SliceCountCase{ "AutomaticNegativeComplexity", PyxSliceCount::AUTOMATIC, 10, -0.5f, 0, 0 },
    SliceCountCase{ "AllNegativeComplexity", PyxSliceCount::ALL, 0, -1.0f, 40, 0 },
    SliceCountCase{ "AutomaticNaNComplexity", PyxSliceCount::AUTOMATIC, 10, NaN, 0, 0 },
    SliceCountCase{ "AutomaticHugeComplexity", PyxSliceCount::AUTOMATIC, 10, 1e30f, INT_MAX, INT_MAX },
    SliceCountCase{ "AllInfiniteComplexity", PyxSliceCount::ALL, 0, INF, 40, INT_MAX },
    SliceCountCase{ "ManualLargest", PyxSliceCount::MANUAL, INT_MAX, 0.5f, INT_MAX, INT_MAX }),
  [](const ::testing::TestParamInfo<SliceCountCase> & info) { return info.param.name; });
