// GIMP gradients and the predefined colour maps sampled from them.

#include <string>

#include <gtest/gtest.h>

#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/misc/PyxGIMPGradient.h"
#include "MessageCapture.h"

using orvane_test::MessageCapture;

namespace {

struct Entry {
  // Index of the colour entry, not a byte offset; the test multiplies it by 4 to reach the entry's
  // red byte.
  int index;
  uint8_t r, g, b, a;
};

struct MapCase {
  const char * name;
  int map;
  std::vector<Entry> entries;
};

} // namespace

// The fixture adds no state; it exists so that each MapCase runs, and is reported, as its own
// test.
class PredefinedColorMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(PredefinedColorMap, SampledEntriesMatchTheReferenceValues)
{
  const MapCase & c = GetParam();
  const uint8_t * table = PyxGIMPGradient::getPredefinedColorMap(c.map);
  // ASSERT rather than EXPECT, because the loop below reads through the pointer and has to be
  // skipped when the lookup gives null.
  ASSERT_NE(table, nullptr);
  for (const Entry & e : c.entries) {
    // Entries are four consecutive bytes in r, g, b, a order, so entry 128 starts at byte 512.
    const uint8_t * p = table + e.index * 4;
    // Comparing whole vectors of int puts all four channels in one failure message. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{ p[0], p[1], p[2], p[3] }),
              (std::vector<int>{ e.r, e.g, e.b, e.a }))
      << c.name << " entry " << e.index;
  }
}

// Alpha is part of the expectation: Grey stays white and varies only in alpha, while Seismic falls
// from 178 to 0 at entry 128 and is back up to 184 at 255. The lambda uses the map name as the
// test suffix, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
  Maps, PredefinedColorMap,
  ::testing::Values(
    MapCase{ "Grey", SoTransferFunction::GREY,
             { { 0, 255, 255, 255, 0 }, { 1, 255, 255, 255, 0 },
               { 128, 255, 255, 255, 92 }, { 255, 255, 255, 255, 253 } } },
    MapCase{ "Temperature", SoTransferFunction::TEMPERATURE,
             { { 0, 255, 255, 255, 255 }, { 128, 255, 0, 201, 255 }, { 255, 255, 252, 0, 255 } } },
    MapCase{ "Physics", SoTransferFunction::PHYSICS,
             { { 0, 0, 0, 104, 255 }, { 128, 0, 255, 96, 255 }, { 255, 255, 5, 0, 255 } } },
    MapCase{ "Standard", SoTransferFunction::STANDARD,
             { { 0, 255, 0, 0, 255 }, { 128, 0, 255, 192, 255 }, { 255, 255, 0, 15, 255 } } },
    MapCase{ "Glow", SoTransferFunction::GLOW,
             { { 0, 0, 0, 0, 255 }, { 1, 3, 0, 0, 255 },
               { 128, 219, 142, 0, 255 }, { 255, 254, 254, 251, 255 } } },
    MapCase{ "BlueRed", SoTransferFunction::BLUE_RED,
             { { 0, 0, 0, 255, 255 }, { 128, 255, 0, 251, 255 }, { 255, 255, 0, 3, 255 } } },
    MapCase{ "Seismic", SoTransferFunction::SEISMIC,
             { { 0, 0, 0, 255, 178 }, { 1, 0, 0, 255, 177 },
               { 128, 0, 0, 255, 0 }, { 255, 255, 0, 0, 184 } } }),
  [](const ::testing::TestParamInfo<MapCase> & info) { return info.param.name; });

// Covers the null results only; the seven maps listed above cover the values that do have a table.
// Adding a map numbered 8 means changing this test.
TEST(PredefinedColorMaps, OnlyValuesOneToSevenHaveAMap)
{
  EXPECT_EQ(PyxGIMPGradient::getPredefinedColorMap(SoTransferFunction::NONE), nullptr);
  EXPECT_EQ(PyxGIMPGradient::getPredefinedColorMap(8), nullptr);
  EXPECT_EQ(PyxGIMPGradient::getPredefinedColorMap(-1), nullptr);
}

TEST(GIMPGradient, SampleOnASegmentsRightEndStaysInThatSegment)
{
  // Entry 128 samples t = 0.5, the end of the first segment (black to
  // white); the second segment starts red.
  const char * text =
    "GIMP Gradient\n"
    "2\n"
    "0.0 0.25 0.5 0 0 0 1 1 1 1 1 0 0\n"
    "0.5 0.75 1.0 1 0 0 1 1 0 0 1 0 0\n";
  // The caller owns the returned gradient, hence the delete at the end of the test.
  PyxGIMPGradient * gradient = PyxGIMPGradient::readFromBuffer(text);
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->getNumSegments(), 2);
  uint8_t table[256 * 4];
  PyxGIMPGradient::convertToRGBATable(*gradient, table);
  EXPECT_EQ((std::vector<int>{ table[128 * 4], table[128 * 4 + 1], table[128 * 4 + 2] }),
            (std::vector<int>{ 255, 255, 255 }));
  // Entry 129 samples 129/256, about 0.504, just past the boundary. The second segment is red at
  // both ends, so its blend factor does not affect the result.
  EXPECT_EQ((std::vector<int>{ table[129 * 4], table[129 * 4 + 1], table[129 * 4 + 2] }),
            (std::vector<int>{ 255, 0, 0 }));
  // Entry 64 is the first segment's midpoint: half way, (0.5 * 255) truncated.
  EXPECT_EQ(table[64 * 4], 127);
  delete gradient;
}

struct BadGradient {
  const char * name;
  const char * text;
  // Text to look for in the reported error, so that a case cannot pass by being rejected for a
  // different reason.
  const char * message;
};

class GIMPGradientRejects : public ::testing::TestWithParam<BadGradient> {};

TEST_P(GIMPGradientRejects, MalformedTextWithAnError)
{
  const BadGradient & c = GetParam();
  // Must exist before the parser runs, so that it is in place when the error is posted.
  MessageCapture capture;
  EXPECT_EQ(PyxGIMPGradient::readFromBuffer(c.text), nullptr);
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "PyxGIMPGradient::readFromBuffer", c.message))
    << capture.dump();
}

// A well-formed segment line has 13 values: three positions, two RGBA colours, then the blending
// and colour model codes. Most cases spoil one thing in such a line, so that the intended check is
// the one that fires. The huge count must fail at the missing second line, not at the count
// itself. NaN needs its own case because every ordered comparison with it is false, so a plain
// "below 0 or above 1" test would let it through.
INSTANTIATE_TEST_SUITE_P(
  Texts, GIMPGradientRejects,
  ::testing::Values(
    BadGradient{ "HeaderOnly", "GIMP Gradient\n", "too short" },
    BadGradient{ "Empty", "", "too short" },
    BadGradient{ "NoCount", "GIMP Gradient\nx\n", "segment count" },
    BadGradient{ "ZeroCount", "GIMP Gradient\n0\n", "segment count" },
    BadGradient{ "HugeCountWithoutLines",
                 "GIMP Gradient\n2000000000\n0 0.5 1 0 0 0 0 1 1 1 1 0 0\n", "segment 2 of" },
    BadGradient{ "ShortLine", "GIMP Gradient\n1\n0 0.5 1 0 0 0 0 1 1 1 0\n", "not 13 values" },
    BadGradient{ "CurvedBlending", "GIMP Gradient\n1\n0 0.5 1 0 0 0 0 1 1 1 1 1 0\n", "unhandled" },
    BadGradient{ "HSVModel", "GIMP Gradient\n1\n0 0.5 1 0 0 0 0 1 1 1 1 0 1\n", "unhandled" },
    BadGradient{ "MiddleBeforeLeft", "GIMP Gradient\n1\n0.5 0.2 1 0 0 0 0 1 1 1 1 0 0\n", "ordered" },
    BadGradient{ "MiddleEqualsRight", "GIMP Gradient\n1\n0 1 1 0 0 0 0 1 1 1 1 0 0\n", "ordered" },
    BadGradient{ "PositionBeyondOne", "GIMP Gradient\n1\n0 0.5 1.5 0 0 0 0 1 1 1 1 0 0\n", "outside" },
    BadGradient{ "NaNPosition", "GIMP Gradient\n1\n0 nan 1 0 0 0 0 1 1 1 1 0 0\n", "outside" },
    BadGradient{ "ColourBeyondOne", "GIMP Gradient\n1\n0 0.5 1 0 0 0 0 1 2 1 1 0 0\n", "colour" }),
  [](const ::testing::TestParamInfo<BadGradient> & info) { return info.param.name; });
