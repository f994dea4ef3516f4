// The texel conversion loops: index arithmetic, table bounds, lighting
// and the page and sub-cube layouts.

#include <climits>
#include <limits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "DarezoZid/misc/PyxTexelConversion.h"

namespace {

// Copies the bytes in memory order, so the value compares equal to a texel of an RGBA byte buffer
// on a machine of either byte order.
uint32_t
texel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
  const uint8_t bytes[4] = { r, g, b, a };
  uint32_t t;
  memcpy(&t, bytes, 4);
  return t;
}

// Reads back what texel() packed: 0 is red and 3 is alpha. i must stay within 0..3.
uint8_t
byteOf(uint32_t t, int i)
{
  uint8_t bytes[4];
  memcpy(bytes, &t, 4);
  return bytes[i];
}

// A table whose entry i is (i % 256, i / 256, 7, 255).
std::vector<uint8_t>
makeTable(unsigned int nrentries)
{
  std::vector<uint8_t> table(nrentries * 4);
  for (unsigned int i = 0; i < nrentries; i++) {
    // Red and green spell the entry number, so a wrong lookup shows: entry 298 is (42, 1, 7, 255).
    table[4 * i + 0] = uint8_t(i % 256);
    table[4 * i + 1] = uint8_t(i / 256);
    table[4 * i + 2] = 7;
    table[4 * i + 3] = 255;
  }
  return table;
}

} // namespace

// index is the value shifted left by shift (right if negative) plus offset, before any wrapping;
// palettebyte is that index modulo 256. The index needs a long long because some cases exceed an
// int.
struct IndexCase {
  const char * name;
  unsigned int v;
  int shift;
  int offset;
  long long index;
  int palettebyte;
};

class TableIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(TableIndex, IsExactAndPaletteByteIsNonNegativeModulo)
{
  const IndexCase & c = GetParam();
  EXPECT_EQ(PyxTexelConversion::tableIndex(c.v, c.shift, c.offset), c.index);
  EXPECT_EQ(PyxTexelConversion::paletteByte(c.v, c.shift, c.offset), c.palettebyte);
}

// A shift of 1000 acts as one of 48, so 3 becomes 3 * 2^48, whose low byte is 0. Shift 1 and
// offset 3 turn 200 into 403, and 403 - 256 = 147. With INT_MAX the low bytes add up to 510, which
// is 254 modulo 256.
const IndexCase indexcases[] = {
  { "Plain", 200, 0, 0, 200, 200 },
  { "ShiftOneOffsetThree", 200, 1, 3, 403, 147 },
  { "ShiftFortyIsNotUndefined", 1, 40, 5, (1LL << 40) + 5, 5 },
  { "NegativeShiftShiftsRight", 200, -1, 0, 100, 100 },
  { "NegativeOffsetWrapsUp", 2, 0, -3, -1, 255 },
  { "LargeOffsetDoesNotOverflow", 255, 0, INT_MAX, 255LL + INT_MAX, (255 + 255) % 256 },
  { "HugeShiftStaysFarBeyondAnyTable", 3, 1000, 0, 3LL << 48, 0 },
  { "ZeroVoxelWithHugeShiftIsTheOffset", 0, 1000, 9, 9, 9 },
  { "HugeNegativeShiftGivesZero", 255, -1000, 4, 4, 4 },
};

INSTANTIATE_TEST_SUITE_P(Cases, TableIndex, ::testing::ValuesIn(indexcases),
                         [](const ::testing::TestParamInfo<IndexCase> & info) {
                           return std::string(info.param.name);
                         });

// Value v looks up entry 2v - 100, so values 50 to 199 hit entries 0 to 298 and the others miss
// the 300 entries. map starts uninitialised, so the zeros have to be written by makeRGBAMap()
// itself.
TEST(RGBAMap, IndicesOutsideTheTableGiveTransparentBlack)
{
  const std::vector<uint8_t> table = makeTable(300);
  uint32_t map[256];
  PyxTexelConversion::makeRGBAMap(1, -100, table.data(), 300, map);
  EXPECT_EQ(map[0], 0u);                       // -100
  EXPECT_EQ(map[49], 0u);                      // -2
  EXPECT_EQ(map[50], texel(0, 0, 7, 255));     // 0
  EXPECT_EQ(map[199], texel(298 % 256, 1, 7, 255));
  EXPECT_EQ(map[200], 0u); // 300, the entry count
  EXPECT_EQ(map[255], 0u);
}

// Rows of 3 voxels go into rows of 5 texels: row 0 fills texels 0 to 2 and row 1 texels 5 to 7.
// The fill value left in texels 3 and 10 shows that padding and the third row are not written.
TEST(PageConversion, WritesRowsAtTheTextureRowLength)
{
  const uint8_t voxels[6] = { 1, 2, 3, 4, 5, 6 }; // 3 x 2
  uint32_t map[256] = { 0 };
  for (int v = 1; v <= 6; v++) map[v] = texel(uint8_t(10 * v), 0, 0, 255);
  std::vector<uint32_t> texels(5 * 3, 0xdeadbeef);
  EXPECT_TRUE(PyxTexelConversion::pageToRGBA(voxels, 3, 2, map, texels.data(), 5));
  EXPECT_EQ(texels[0], map[1]);
  EXPECT_EQ(texels[2], map[3]);
  EXPECT_EQ(texels[3], 0xdeadbeefu);
  EXPECT_EQ(texels[5], map[4]);
  EXPECT_EQ(texels[7], map[6]);
  EXPECT_EQ(texels[10], 0xdeadbeefu);

  std::vector<uint8_t> indices(5 * 3, 0xee);
  uint8_t pmap[256];
  // Shift 1 and offset 3 turn voxel 1 into 5 and voxel 6 into 15.
  PyxTexelConversion::makePaletteMap(1, 3, pmap);
  PyxTexelConversion::pageToIndex(voxels, 3, 2, pmap, indices.data(), 5);
  EXPECT_EQ(indices[0], 5);
  EXPECT_EQ(indices[7], 15);
  EXPECT_EQ(indices[8], 0xee);
}

// The result follows the alpha of the colours looked up, not their red, green and blue, which are
// 255 at first. Alpha 1 on the last voxel alone must turn it to TRUE.
TEST(PageConversion, AllTransparentColoursReportNothingVisible)
{
  const uint8_t voxels[4] = { 0, 1, 2, 3 };
  uint32_t map[256];
  for (int v = 0; v < 256; v++) map[v] = texel(255, 255, 255, 0);
  std::vector<uint32_t> texels(4);
  EXPECT_FALSE(PyxTexelConversion::pageToRGBA(voxels, 4, 1, map, texels.data(), 4));
  map[3] = texel(0, 0, 0, 1);
  EXPECT_TRUE(PyxTexelConversion::pageToRGBA(voxels, 4, 1, map, texels.data(), 4));
}

// The flip reverses the 3 used rows, not the 4 of the texture: texel (0, 0, 0) gets voxel 0 plain
// and voxel 2 * 2 = 4 flipped. The order of the layers stays.
TEST(CubeConversion, FlippedRowsComeFromTheLastVoxelRow)
{
  const SbVec3s dims(2, 3, 2);
  std::vector<uint8_t> voxels(12);
  for (int i = 0; i < 12; i++) voxels[i] = uint8_t(i);
  uint8_t map[256];
  PyxTexelConversion::makePaletteMap(0, 0, map);
  const SbVec3s texdims(4, 4, 4);
  std::vector<uint8_t> plain(64, 0xee), flipped(64, 0xee);
  PyxTexelConversion::cubeToIndex(voxels.data(), dims, FALSE, map, plain.data(), texdims);
  PyxTexelConversion::cubeToIndex(voxels.data(), dims, TRUE, map, flipped.data(), texdims);
  for (int z = 0; z < 2; z++) {
    for (int y = 0; y < 3; y++) {
      for (int x = 0; x < 2; x++) {
        const int t = x + 4 * y + 16 * z;
        EXPECT_EQ(plain[t], x + 2 * y + 6 * z);
        EXPECT_EQ(flipped[t], x + 2 * (2 - y) + 6 * z);
      }
    }
  }
  EXPECT_EQ(plain[2], 0xee); // outside the used part: untouched
}

// The gradient is the voxel before minus the voxel after, and at the ends the voxel itself
// replaces the missing neighbour: 0 - 10, 0 - 20 and 10 - 20 all normalise to -1. A component g is
// stored as (g * 255 + 255) / 2, truncated, so -1 gives 0 and 0 gives 127.
TEST(CubeConversion, GradientTexelsHoldIndexAndCompressedGradient)
{
  const SbVec3s dims(3, 1, 1);
  const uint8_t voxels[3] = { 0, 10, 20 };
  uint8_t map[256];
  PyxTexelConversion::makePaletteMap(0, 1, map);
  std::vector<uint8_t> texels(4 * 4 * 4 * 4, 0);
  PyxTexelConversion::cubeToIndexGradient(voxels, dims, FALSE, map, texels.data(),
                                          SbVec3s(4, 4, 4));
  const uint8_t expected[12] = { 1, 0, 127, 127, 11, 0, 127, 127, 21, 0, 127, 127 };
  for (int i = 0; i < 12; i++) EXPECT_EQ(texels[i], expected[i]) << i;
}

struct LitCase {
  const char * name;
  SbVec3f direction;
  float intensity;
  uint8_t red; // of a texel (200, 100, 0, 128) lit by gradient (-1, 0, 0)
  uint8_t green;
};

class LitConversion : public ::testing::TestWithParam<LitCase> {};

// Red, green and blue are multiplied by max(gradient . direction, 0) * intensity, while alpha
// stays at 128. Voxel 0 has a colour of alpha 0 and must keep its white, unlit.
TEST_P(LitConversion, ScalesColourByClampedFactorAndKeepsAlpha)
{
  const LitCase & c = GetParam();
  const SbVec3s dims(3, 1, 1);
  const uint8_t voxels[3] = { 0, 10, 20 }; // gradient (-1, 0, 0) everywhere
  uint32_t map[256] = { 0 };
  map[0] = texel(255, 255, 255, 0); // transparent: not lit
  map[10] = texel(200, 100, 0, 128);
  map[20] = texel(200, 100, 0, 128);
  std::vector<uint32_t> texels(64, 0);
  EXPECT_TRUE(PyxTexelConversion::cubeToLitRGBA(voxels, dims, FALSE, map, c.direction,
                                                c.intensity, texels.data(),
                                                SbVec3s(4, 4, 4)));
  EXPECT_EQ(texels[0], texel(255, 255, 255, 0));
  for (int x = 1; x < 3; x++) {
    EXPECT_EQ(byteOf(texels[x], 0), c.red);
    EXPECT_EQ(byteOf(texels[x], 1), c.green);
    EXPECT_EQ(byteOf(texels[x], 2), 0);
    EXPECT_EQ(byteOf(texels[x], 3), 128);
  }
}

// At intensity 2, 200 becomes 400 and must stop at 255; cut to a byte it would be 144. Converting
// NaN to an integer is undefined in C++, so the clamp has to turn it into 0 first.
const LitCase litcases[] = {
  { "FacingTheLight", SbVec3f(-1, 0, 0), 1.0f, 200, 100 },
  { "HalfIntensity", SbVec3f(-1, 0, 0), 0.5f, 100, 50 },
  { "AwayFromTheLightIsBlack", SbVec3f(1, 0, 0), 1.0f, 0, 0 },
  { "IntensityTwoClampsInsteadOfWrapping", SbVec3f(-1, 0, 0), 2.0f, 255, 200 },
  { "NaNIntensityGivesBlack", SbVec3f(-1, 0, 0), std::numeric_limits<float>::quiet_NaN(), 0, 0 },
};

INSTANTIATE_TEST_SUITE_P(Cases, LitConversion, ::testing::ValuesIn(litcases),
                         [](const ::testing::TestParamInfo<LitCase> & info) {
                           return std::string(info.param.name);
                         });

// The low byte is dropped without rounding: 0x00ff gives 0, not 1.
TEST(HighBytes, SixteenBitVoxelsConvertLikeTheirHighByte)
{
  const uint16_t voxels[3] = { 0x1234, 0x00ff, 0xff00 };
  uint8_t bytes[3];
  PyxTexelConversion::highBytes(voxels, 3, bytes);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0xff);
}

struct ShiftCase {
  const char * name;
  int shift;
  int offset;
};

class IndexRows : public ::testing::TestWithParam<ShiftCase> {};

// Every map, whether copied, computed or looked up, gives the palette
// byte of each voxel.
TEST_P(IndexRows, EveryVoxelGetsItsPaletteByte)
{
  const ShiftCase & c = GetParam();
  const SbVec3s dims(16, 4, 4); // every value once
  std::vector<uint8_t> voxels(256);
  // 7 is odd, so i * 7 modulo 256 meets each value once but out of order: position 37 holds 3.
  // Mixing up position and value would then fail.
  for (int i = 0; i < 256; i++) voxels[i] = uint8_t((i * 7) & 0xff);
  uint8_t map[256];
  PyxTexelConversion::makePaletteMap(c.shift, c.offset, map);
  std::vector<uint8_t> page(18 * 16, 0), cube(256, 0);
  PyxTexelConversion::pageToIndex(voxels.data(), 16, 16, map, page.data(), 18);
  PyxTexelConversion::cubeToIndex(voxels.data(), dims, FALSE, map, cube.data(), dims);
  for (int i = 0; i < 256; i++) {
    const uint8_t expected = PyxTexelConversion::paletteByte(voxels[i], c.shift, c.offset);
    ASSERT_EQ(page[(i % 16) + 18 * (i / 16)], expected) << "voxel " << i;
    ASSERT_EQ(cube[i], expected) << "voxel " << i;
  }
}

// Shift 7 with offset -1 gives 127 for odd values and 255 for even ones. A left shift by 9 leaves
// just the offset 5 in the byte, and a right shift by 9 just 200.
const ShiftCase shiftcases[] = {
  { "Identity", 0, 0 },
  { "OffsetOnly", 0, 77 },
  { "ShiftOneOffsetThree", 1, 3 },
  { "ShiftSevenNegativeOffset", 7, -1 },
  { "ShiftBeyondTheByte", 9, 5 },
  { "RightShift", -1, 3 },
  { "RightShiftBeyondTheByte", -9, 200 },
};

INSTANTIATE_TEST_SUITE_P(Cases, IndexRows, ::testing::ValuesIn(shiftcases),
                         [](const ::testing::TestParamInfo<ShiftCase> & info) {
                           return std::string(info.param.name);
                         });
