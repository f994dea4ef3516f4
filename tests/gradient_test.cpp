// Central-difference gradients and their byte form.

#include <vector>

#include <gtest/gtest.h>

#include "DarezoZid/misc/PyxCentralDifferenceGradient.h"

namespace {

// Lays the voxels out with x running fastest, then y, then z, so voxel (x, y, z) is at x + size[0]
// * (y + size[1] * z). Values are cut to a byte and should stay within 0 to 255.
std::vector<uint8_t>
makeBox(const SbVec3s & size, int (*value)(int x, int y, int z))
{
  std::vector<uint8_t> box(size_t(size[0]) * size[1] * size[2]);
  size_t i = 0;
  for (int z = 0; z < size[2]; z++)
    for (int y = 0; y < size[1]; y++)
      for (int x = 0; x < size[0]; x++) box[i++] = uint8_t(value(x, y, z));
  return box;
}

int uniform(int, int, int) { return 77; }
int rampX(int x, int, int) { return 10 * x; }
// Tells slice and row apart while y is below 16: slice 2, row 3 gives 35.
int rowNumber(int, int y, int z) { return 16 * z + y; }

} // namespace

TEST(CentralDifferenceGradient, UniformBoxGivesZeroAndHalfRangeBytes)
{
  const SbVec3s size(4, 4, 4);
  const std::vector<uint8_t> box = makeBox(size, uniform);
  const PyxCentralDifferenceGradient gradient(box.data(), size, FALSE);
  for (int z = 0; z < 4; z++) {
    for (int x = 0; x < 4; x++) {
      EXPECT_EQ(gradient.getGradient(x, 1, z), SbVec3f(0, 0, 0));
      const SbVec3f c = gradient.getGradientRangeCompressed(x, 1, z);
      for (int i = 0; i < 3; i++) {
        // A component of 0 lies in the middle of the byte range, (0 + 1) * 127.5, and the
        // conversion to int cuts it to 127.
        EXPECT_FLOAT_EQ(c[i], 127.5f);
        EXPECT_EQ(int(c[i]), 127);
      }
    }
  }
}

TEST(CentralDifferenceGradient, RampPointsTowardsLowValuesAlsoOnTheFaces)
{
  const SbVec3s size(5, 3, 3);
  const std::vector<uint8_t> box = makeBox(size, rampX);
  const PyxCentralDifferenceGradient gradient(box.data(), size, FALSE);
  // Inner voxel, and both faces, where the face voxel stands in for the
  // missing neighbour (difference 10 instead of 20).
  for (int x : { 2, 0, 4 }) {
    // The difference is the lower neighbour minus the upper one, 10 - 30 = -20 at x 2. Normalising
    // takes its size away, so the halved difference on the faces gives the same vector.
    EXPECT_EQ(gradient.getGradient(x, 1, 1), SbVec3f(-1, 0, 0)) << "x " << x;
  }
  // The range -1 to 1 maps to 0 to 255, so the -1 along x becomes 0.
  const SbVec3f c = gradient.getGradientRangeCompressed(2, 1, 1);
  EXPECT_FLOAT_EQ(c[0], 0.0f);
  EXPECT_FLOAT_EQ(c[1], 127.5f);
  EXPECT_FLOAT_EQ(c[2], 127.5f);
}

TEST(CentralDifferenceGradient, DiagonalIsNormalised)
{
  const SbVec3s size(3, 3, 3);
  std::vector<uint8_t> box(27, 0);
  for (int z = 0; z < 3; z++)
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 3; x++) box[x + 3 * y + 9 * z] = uint8_t(10 * (x + y));
  const PyxCentralDifferenceGradient gradient(box.data(), size, FALSE);
  // Both x and y differ by 10 - 30 = -20 around the middle voxel and z by 0, so each is divided by
  // the length 28.28.
  const SbVec3f g = gradient.getGradient(1, 1, 1);
  EXPECT_NEAR(g[0], -0.70710678f, 1e-6f);
  EXPECT_NEAR(g[1], -0.70710678f, 1e-6f);
  EXPECT_FLOAT_EQ(g[2], 0.0f);
  EXPECT_NEAR(g.length(), 1.0f, 1e-6f);
}

TEST(CentralDifferenceGradient, GetVoxelStepsBackOntoTheBoxAndMirrorsY)
{
  // Three different sizes, so that mixed-up axes would show.
  const SbVec3s size(2, 4, 3);
  const std::vector<uint8_t> box = makeBox(size, rowNumber);
  const PyxCentralDifferenceGradient plain(box.data(), size, FALSE);
  const PyxCentralDifferenceGradient flipped(box.data(), size, TRUE);
  EXPECT_EQ(plain.getVoxel(0, 0, 2), 32);
  EXPECT_EQ(plain.getVoxel(-1, -1, -1), 0);
  // Each coordinate is moved back on its own: (2, 4, 3) becomes (1, 3, 2), the last voxel.
  EXPECT_EQ(plain.getVoxel(2, 4, 3), 16 * 2 + 3);
  // Mirrored, y 0 reads row 3 of slice 2, which is 35.
  EXPECT_EQ(flipped.getVoxel(0, 0, 2), 32 + 3);
  EXPECT_EQ(flipped.getVoxel(1, 3, 0), 0);
  // Mirrored rows: values fall with y, so the gradient's y turns over;
  // x and z do not change.
  const SbVec3f f = flipped.getGradient(0, 1, 1), p = plain.getGradient(0, 1, 1);
  EXPECT_GT(f[1], 0.0f);
  // Around y 1 the plain box gives 16 - 18 = -2 and the mirrored one 19 - 17 = 2, while z gives
  // -32 in both, so the lengths agree and just the sign differs.
  EXPECT_FLOAT_EQ(f[1], -p[1]);
  EXPECT_FLOAT_EQ(f[0], p[0]);
  EXPECT_FLOAT_EQ(f[2], p[2]);
}
