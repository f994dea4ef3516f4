// Where a pick line enters and leaves a volume box.

#include <gtest/gtest.h>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbLine.h>

#include "DarezoZid/misc/PyxLineBoxIntersection.h"

namespace {

// Checks where an infinite line crosses an axis-aligned box. Every case pairs two points of a line
// with the result expected against one shared box. The parameterised test compares the hit flag
// first and the two points after it, while a separate test covers an empty box and a null block
// element.
struct LineBoxCase {
  const char * name;
  SbVec3f from, to;   // two points of the line, the first its position
  SbBool hits;
  SbVec3f entry, exit;
};

class LineBoxIntersection : public ::testing::TestWithParam<LineBoxCase> {};

const SbBox3f box(SbVec3f(0, 0, 0), SbVec3f(4, 4, 4));

// Floats near 4 are about 5e-7 apart, so 1e-5 leaves room for rounding in the computed crossings.
void
expectNear(const SbVec3f & actual, const SbVec3f & expected)
{
  for (int i = 0; i < 3; i++) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "axis " << i;
}

} // namespace

TEST_P(LineBoxIntersection, FindsEntryAndExitOrderedFromTheLinePosition)
{
  const LineBoxCase & c = GetParam();
  // Both start at a point outside the box, so that a write on a miss would show.
  SbVec3f entry(-9, -9, -9), exit(-9, -9, -9);
  const SbBool hits = PyxLineBoxIntersection::intersect(SbLine(c.from, c.to), box, entry, exit);
  ASSERT_EQ(hits, c.hits);
  if (!c.hits) {
    EXPECT_EQ(entry, SbVec3f(-9, -9, -9)) << "a miss leaves the outputs alone";
    return;
  }
  expectNear(entry, c.entry);
  expectNear(exit, c.exit);
}

// AlongYFromInside starts at y = 3 heading down, yet enters at y = 4: the line also runs backwards
// from its position. EntersThroughAnEdge has direction (2, 0, 1), so it meets x = 0 and z = 0
// together and reaches x = 4 at z = 2. TouchesOnlyACorner shares just (0, 0, 0) with the box,
// which counts as a miss.
INSTANTIATE_TEST_SUITE_P(
  Cases, LineBoxIntersection,
  ::testing::Values(
    LineBoxCase{ "AlongZFromBelow", SbVec3f(0.5f, 0.5f, -3), SbVec3f(0.5f, 0.5f, 9),
                 TRUE, SbVec3f(0.5f, 0.5f, 0), SbVec3f(0.5f, 0.5f, 4) },
    LineBoxCase{ "AlongZFromAbove", SbVec3f(0.5f, 0.5f, 10), SbVec3f(0.5f, 0.5f, 9),
                 TRUE, SbVec3f(0.5f, 0.5f, 4), SbVec3f(0.5f, 0.5f, 0) },
    LineBoxCase{ "AlongX", SbVec3f(-1, 2, 3), SbVec3f(0, 2, 3),
                 TRUE, SbVec3f(0, 2, 3), SbVec3f(4, 2, 3) },
    LineBoxCase{ "AlongYFromInside", SbVec3f(1, 3, 1), SbVec3f(1, 2, 1),
                 TRUE, SbVec3f(1, 4, 1), SbVec3f(1, 0, 1) },
    LineBoxCase{ "ObliqueThroughTwoSideFaces", SbVec3f(-1, 1, 2), SbVec3f(0, 1.5f, 2),
                 TRUE, SbVec3f(0, 1.5f, 2), SbVec3f(4, 3.5f, 2) },
    LineBoxCase{ "OnAFaceBoundsIncluded", SbVec3f(0, 0, -1), SbVec3f(0, 0, 1),
                 TRUE, SbVec3f(0, 0, 0), SbVec3f(0, 0, 4) },
    // The entry edge lies on a z face and an x face: the same point twice
    // must not stand for both entry and exit.
    LineBoxCase{ "EntersThroughAnEdge", SbVec3f(-2, 2, -1), SbVec3f(0, 2, 0),
                 TRUE, SbVec3f(0, 2, 0), SbVec3f(4, 2, 2) },
    LineBoxCase{ "ThroughOppositeCorners", SbVec3f(-1, -1, -1), SbVec3f(5, 5, 5),
                 TRUE, SbVec3f(0, 0, 0), SbVec3f(4, 4, 4) },
    LineBoxCase{ "Misses", SbVec3f(5, 5, -1), SbVec3f(5, 5, 1),
                 FALSE, SbVec3f(), SbVec3f() },
    LineBoxCase{ "TouchesOnlyACorner", SbVec3f(-1, 1, 0), SbVec3f(1, -1, 0),
                 FALSE, SbVec3f(), SbVec3f() }),
  [](const ::testing::TestParamInfo<LineBoxCase> & info) { return info.param.name; });

TEST(LineBoxIntersectionBox, EmptyBoxIsNeverHit)
{
  // A default box is empty. The same line hits in OnAFaceBoundsIncluded, so the miss is due to the
  // box.
  SbBox3f empty;
  SbVec3f entry, exit;
  EXPECT_FALSE(PyxLineBoxIntersection::intersect(SbLine(SbVec3f(0, 0, -1), SbVec3f(0, 0, 1)),
                                                 empty, entry, exit));
  // The cast selects the overload taking a block element.
  EXPECT_FALSE(PyxLineBoxIntersection::intersect(SbLine(SbVec3f(0, 0, -1), SbVec3f(0, 0, 1)),
                                                 static_cast<const PyxVoxelBlockElement *>(NULL),
                                                 entry, exit));
}
