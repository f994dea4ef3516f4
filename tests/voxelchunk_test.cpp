// Voxel chunks: views, and the page and cube cuts with their borders.

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "DarezoZid/misc/PyxVoxelChunk.h"

namespace {

// An 8 x 8 x 8 volume whose voxel (x, y, z) holds x + 8 * y + 64 * z
// (as 16-bit values, so no voxel repeats).
class VoxelChunkCut : public ::testing::Test {
protected:
  static const int N = 8;
  VoxelChunkCut(void) : voxels(N * N * N)
  {
    // The values run from 0 to 511, which is more than a byte can tell apart, hence the two bytes
    // per voxel.
    std::iota(this->voxels.begin(), this->voxels.end(), 0);
    // The chunk is a view of the vector's memory, so the vector must neither be resized nor go
    // away while the chunk is in use.
    this->volume = new PyxVoxelChunk(SbVec3s(N, N, N), 2, this->voxels.data());
  }
  ~VoxelChunkCut() override { delete this->volume; }

  static unsigned int value(int x, int y, int z) { return x + N * y + N * N * z; }
  // Strides come from the chunk's own dimensions, so the same function reads the volume, a
  // bordered page or a cube. It only suits chunks of two bytes per voxel; a page has the single
  // layer k = 0.
  static unsigned int at(const PyxVoxelChunk * chunk, int i, int j, int k = 0)
  {
    const SbVec3s & d = chunk->getDimensions();
    return chunk->getBuffer16()[i + d[0] * (j + d[1] * k)];
  }

  std::vector<uint16_t> voxels;
  PyxVoxelChunk * volume;
};

// The rectangle includes its minimum and excludes its maximum, so (0, 0)-(8, 8) is a whole page of
// this volume.
struct PageCase {
  const char * name;
  int axis;
  int pageidx;
  short hmin, vmin, hmax, vmax;
};

// Voxel (x, y, z) of page coordinates (h, v), following the page axes.
unsigned int
pageVoxel(int axis, int pageidx, int h, int v)
{
  // Across axis 0, h follows z and v follows y; across axis 1, h follows x and v follows z. For
  // axis 1, page 5, the point (2, 3) is 2 + 5 * 8 + 3 * 64 = 234.
  switch (axis) {
  case 0: return h * 64 + v * 8 + pageidx;
  case 1: return h + pageidx * 8 + v * 64;
  default: return h + v * 8 + pageidx * 64;
  }
}

int
clampCoord(int c)
{
  // A coordinate one step outside the volume falls back on the edge voxel, which gives the
  // repeated border. The limit 7 goes with N = 8.
  return c < 0 ? 0 : (c > 7 ? 7 : c);
}

class VoxelChunkPage : public VoxelChunkCut,
                       public ::testing::WithParamInterface<PageCase> {};

} // namespace

TEST_P(VoxelChunkPage, FramesTheRectangleWithNeighboursOrRepeatedEdges)
{
  const PageCase & c = GetParam();
  PyxVoxelChunk * page =
    this->volume->extractSubPage(c.axis, c.pageidx,
                                 SbBox2s(c.hmin, c.vmin, c.hmax, c.vmax));
  ASSERT_NE(page, nullptr);
  // One texel of border on each side makes two more per direction: h from 1 to 7 is 6 voxels and a
  // width of 8.
  const int width = c.hmax - c.hmin + 2;
  const int height = c.vmax - c.vmin + 2;
  EXPECT_EQ(page->getDimensions(), SbVec3s(width, height, 1));
  EXPECT_EQ(page->getUnitSize(), 2u);
  EXPECT_EQ(page->bufferSize(), size_t(width * height * 2));
  for (int j = 0; j < height; j++) {
    for (int i = 0; i < width; i++) {
      const unsigned int expected =
        pageVoxel(c.axis, c.pageidx, clampCoord(c.hmin - 1 + i),
                  clampCoord(c.vmin - 1 + j));
      ASSERT_EQ(at(page, i, j), expected) << "texel " << i << ", " << j;
    }
  }
  // An extracted chunk belongs to the caller.
  delete page;
}

INSTANTIATE_TEST_SUITE_P(
  Cuts, VoxelChunkPage,
  ::testing::Values(
    PageCase{"Axis2LowCorner", 2, 3, 0, 0, 4, 4},
    PageCase{"Axis2HighCorner", 2, 3, 4, 4, 8, 8},
    PageCase{"Axis2Inner", 2, 0, 2, 3, 5, 6},
    PageCase{"Axis2WholePage", 2, 7, 0, 0, 8, 8},
    PageCase{"Axis1", 1, 5, 1, 4, 7, 8},
    PageCase{"Axis0FarZEdge", 0, 2, 4, 0, 8, 4},
    PageCase{"Axis0Inner", 0, 7, 1, 2, 3, 7},
    PageCase{"SingleVoxel", 1, 0, 7, 7, 8, 8}),
  [](const ::testing::TestParamInfo<PageCase> & info) { return info.param.name; });

TEST_F(VoxelChunkCut, Axis2LowCornerRepeatsRowAndColumnZero)
{
  // The 6 x 6 page of (0, 0)-(4, 4): the frame's first row and column
  // repeat voxel row and column 0, its last ones hold row and column 4.
  PyxVoxelChunk * page = this->volume->extractSubPage(2, 0, SbBox2s(0, 0, 4, 4));
  EXPECT_EQ(page->getDimensions(), SbVec3s(6, 6, 1));
  EXPECT_EQ(at(page, 0, 0), value(0, 0, 0));
  EXPECT_EQ(at(page, 1, 0), value(0, 0, 0));
  EXPECT_EQ(at(page, 0, 3), value(0, 2, 0));
  EXPECT_EQ(at(page, 5, 2), value(4, 1, 0));
  EXPECT_EQ(at(page, 2, 5), value(1, 4, 0));
  delete page;
}

TEST_F(VoxelChunkCut, SubCubeIsCopiedWithoutBorder)
{
  // The box excludes its maximum, so x covers 2 and 3 only. With no border, cube voxel (0, 0, 0)
  // is the box's minimum corner itself.
  PyxVoxelChunk * cube = this->volume->extractSubCube(SbBox3s(2, 0, 0, 4, 8, 8));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->getDimensions(), SbVec3s(2, 8, 8));
  for (int z = 0; z < 8; z++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 2; x++)
        ASSERT_EQ(at(cube, x, y, z), value(x + 2, y, z));
  delete cube;

  // The volume's far corner, where reading past the maximum on any axis would leave the volume.
  cube = this->volume->extractSubCube(SbBox3s(5, 6, 7, 8, 8, 8));
  EXPECT_EQ(cube->getDimensions(), SbVec3s(3, 2, 1));
  EXPECT_EQ(at(cube, 0, 0, 0), value(5, 6, 7));
  EXPECT_EQ(at(cube, 2, 1, 0), value(7, 7, 7));
  delete cube;
}

TEST(VoxelChunk, EightBitPageAndCube)
{
  std::vector<uint8_t> voxels(4 * 3 * 2);
  std::iota(voxels.begin(), voxels.end(), 0);
  PyxVoxelChunk volume(SbVec3s(4, 3, 2), 1, voxels.data());
  // The rectangle is 2 x 1 voxels, and its border widens it to 4 x 3, exactly one layer. Layer 1
  // starts at 4 * 3 = 12.
  PyxVoxelChunk * page = volume.extractSubPage(2, 1, SbBox2s(1, 1, 3, 2));
  ASSERT_EQ(page->getDimensions(), SbVec3s(4, 3, 1));
  // The frame of (1, 1)-(3, 2) on layer 1 reaches every voxel of it.
  const uint8_t expected[] = { 12, 13, 14, 15,  16, 17, 18, 19,  20, 21, 22, 23 };
  EXPECT_EQ(std::vector<uint8_t>(page->getBuffer8(), page->getBuffer8() + 12),
            std::vector<uint8_t>(expected, expected + 12));
  delete page;
  PyxVoxelChunk * cube = volume.extractSubCube(SbBox3s(1, 1, 1, 3, 3, 2));
  // The minimum corner (1, 1, 1) is 1 + 4 + 12 = 17. The next row is 4 further on, so the cube's
  // rows are 17, 18 and 21, 22.
  const uint8_t cubeexpected[] = { 17, 18, 21, 22 };
  EXPECT_EQ(std::vector<uint8_t>(cube->getBuffer8(), cube->getBuffer8() + 4),
            std::vector<uint8_t>(cubeexpected, cubeexpected + 4));
  delete cube;
}

TEST(VoxelChunk, ViewLeavesTheBufferToItsOwner)
{
  std::vector<uint8_t> voxels(8, 42);
  PyxVoxelChunk * view = new PyxVoxelChunk(SbVec3s(2, 2, 2), 1, voxels.data());
  // The same address shows that the constructor takes the buffer as it is and makes no copy.
  EXPECT_EQ(view->getBuffer(), voxels.data());
  EXPECT_EQ(view->bufferSize(), 8u);
  delete view;
  // Under AddressSanitizer a free of the view's buffer would be reported
  // here; the bytes are also still the owner's.
  EXPECT_EQ(voxels, std::vector<uint8_t>(8, 42));
}

TEST(VoxelChunk, InvalidAxisYieldsNoChunk)
{
#ifdef NDEBUG
  std::vector<uint8_t> voxels(8);
  PyxVoxelChunk volume(SbVec3s(2, 2, 2), 1, voxels.data());
  EXPECT_EQ(volume.extractSubPage(3, 0, SbBox2s(0, 0, 1, 1)), nullptr);
#else
  GTEST_SKIP() << "an invalid axis is an assertion in debug builds";
#endif
}
