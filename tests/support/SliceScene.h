#ifndef ORVANE_TEST_SLICESCENE_H
#define ORVANE_TEST_SLICESCENE_H

// Scenes for the slice rendering tests: small volumes, a colour table
// with distinctive entries, cameras that look straight at a slice
// plane, and the colours the pixels must take, computed from the
// voxels and the table alone.

#include <cstdint>
#include <vector>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3s.h>

#include "GLTestFixture.h"

class SoNode;
class SoTransferFunction;

namespace orvane_test {

// An 8-bit volume in the library's layout, x fastest.
struct TestVolume {
  SbVec3s dims;
  std::vector<uint8_t> voxels;

  uint8_t at(int i, int j, int k) const {
    return this->voxels[size_t(i) + size_t(this->dims[0]) * (size_t(j) + size_t(this->dims[1]) * size_t(k))];
  }
};

// Every voxel of a different-looking value, so that swapped or mirrored
// axes show up in the picture.
TestVolume patternVolume(const SbVec3s & dims);
TestVolume constantVolume(const SbVec3s & dims, uint8_t value);

// 256 entries of red, green, blue, alpha floats in [0, 1]; some entries
// have alpha 0, some a partial alpha, some are opaque.
std::vector<float> patternTable(void);
SoTransferFunction * makeTransferFunction(const std::vector<float> & rgba);

// The colour table entry as bytes under an alpha use (0 as is,
// 1 opaque, 2 binary).
RGBA tableColour(const std::vector<float> & rgba, int index, int alphause);
// colour over background, weighted by the colour's alpha, as 8-bit
// blending rounds it.
RGBA blendOver(const RGBA & colour, const RGBA & background);

// The voxel at page coordinates (h, v) of layer slice along axis: X
// pages run (z, y), Y pages (x, z), Z pages (x, y).
SbVec3s pageVoxel(int axis, int slice, int h, int v);

// An orthographic camera looking along axis at the page plane so that
// the page's horizontal axis points right and its vertical axis up,
// showing the square (hmin .. hmin + size) x (vmin .. vmin + size) of
// page-plane coordinates.
SoNode * makeSliceCamera(int axis, float hmin, float vmin, float size);

// The render settings a data node would set, for scenes whose volume
// comes from a VoxelBlockProbe: the page size (read from *pagesize at
// each render), and uncompressed textures, since compression is lossy
// and the tests compare pixels exactly. When palettes is given, it
// receives whether the render uses palette textures.
SoNode * makeRenderSettings(const SbVec3s * pagesize, SbBool * palettes = NULL);

// Horizontal and vertical page coordinates of a point.
void pagePlaneCoords(int axis, const SbVec3f & point, float & h, float & v);

} // namespace orvane_test

#endif // !ORVANE_TEST_SLICESCENE_H
