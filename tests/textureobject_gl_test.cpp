// Texture objects on a real context: conversion and upload read back
// with glGetTexImage, sharing through the registry, uploads per context,
// the settings an upload depends on, and point rendering.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SoType.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/Pyx2DPaletteTexture.h"
#include "DarezoZid/render/common/Pyx2DRGBATexture.h"
#include "DarezoZid/render/common/Pyx3DPaletteGradientTexture.h"
#include "DarezoZid/render/common/Pyx3DPaletteTexture.h"
#include "DarezoZid/render/common/Pyx3DRGBATexture.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "StateReader.h"
#include "TextureObjectScene.h"
#include "VoxelBlockProbe.h"

using namespace orvane_test;

namespace {

// The 16-bit warning is posted once per process for each of 2D and 3D
// textures, and only the upload cases convert 16-bit voxels in this
// program: the first such case of each kind sees the warning, whatever
// runs in the same process before it.
bool
firstSixteenBitUploadOf(bool is3d)
{
  // Indexed by is3d, so 2D and 3D are tracked apart. Asking also changes the answer: the first
  // call for a kind returns true and later ones false, so call it once per 16-bit case.
  static bool seen[2] = { false, false };
  const bool first = !seen[is3d];
  seen[is3d] = true;
  return first;
}

} // namespace

// ---------------------------------------------------------------------------
// Conversion and upload, compared with texels computed from the voxels
// and the table.

struct UploadCase {
  const char * name;
  bool is3d;
  bool palette;
  bool lighting;
  int bytes;
  // Shift and offset are set on the transfer function and choose the table index of each voxel
  // value.
  int shift;
  int offset;
  // Scales the lit colours; the cases without lighting leave it at 1.
  float intensity;
  // 2D: as a context without textures of any size would upload.
  bool interioronly;
};

class TextureUpload : public TextureObjectTest,
                      public ::testing::WithParamInterface<UploadCase> {
protected:
  // The central difference over the cut sub-cube, from the voxel after
  // towards the voxel before, faces standing in for missing neighbours.
  SbVec3f gradientOf(const Volume & v, const SbVec3s & origin, const SbVec3s & size,
                     int x, int y, int z, bool flipped) const {
    // Clamping to the cut sub-cube rather than to the volume makes a voxel on a cut face stand in
    // for its own neighbour, even where the volume goes on: in a cut 5 wide, x = 5 reads voxel 4.
    // y counts texture rows, so with the flip the y difference runs against the volume's rows.
    auto at = [&](int i, int j, int k) {
      i = clampTo(i, size[0]); j = clampTo(j, size[1]); k = clampTo(k, size[2]);
      if (flipped) j = size[1] - 1 - j;
      return int(v.at(origin[0] + i, origin[1] + j, origin[2] + k));
    };
    // The differences are taken in signed ints, before minus after: a ramp 0, 10, 20 along x gives
    // -20 in the middle, which normalises to (-1, 0, 0).
    SbVec3f g(float(at(x - 1, y, z) - at(x + 1, y, z)),
              float(at(x, y - 1, z) - at(x, y + 1, z)),
              float(at(x, y, z - 1) - at(x, y, z + 1)));
    // A flat neighbourhood keeps the zero vector, which has no direction to normalise. It is
    // stored as 127 in each gradient byte and lights a colour to black.
    if (g.length() > 0) g.normalize();
    return g;
  }
};

// One tile is created, uploaded and read back inside a render, with the results kept in locals.
// After the render each texel is worked out again from the voxels, the table and the light, and
// compared.
TEST_P(TextureUpload, ReadBackEqualsTexelsComputedFromVoxelsAndTable)
{
  const UploadCase & c = GetParam();
  Volume volume(SbVec3s(6, 5, 4), c.bytes);
  this->useVolume(volume);
  this->tf->shift = c.shift;
  this->tf->offset = c.offset;
  this->settings.palette = c.palette;
  this->settings.lighting = c.lighting;
  // Three different components, one of them negative, let a swapped axis or a lost sign show in
  // the lit colours. Normalising keeps the light factor within 0..intensity.
  this->settings.lightdirection = SbVec3f(-1, 1, 0.5f);
  this->settings.lightdirection.normalize();
  this->settings.lightintensity = c.intensity;
  // The flip concerns cubes alone; pages are compared unflipped whatever the setting.
  const bool flipped = c.is3d && PyxUtil::flippedYAxisEnabled();
  if (c.interioronly) {
    // Has to come before the render, because the capability decides how much of the page buffer is
    // uploaded.
    PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_NON_POWER_OF_TWO,
                                   PyxGLCapabilities::FORCE_NO);
  }
  // Where the context takes textures of any size, a page's texture is
  // its whole framed buffer.
  const bool framed = !c.is3d && !c.interioronly;

  // Stands before the render so that messages from both the conversion and the upload are counted.
  MessageCapture capture;
  PyxTextureObject * obj = NULL;
  const PyxCLUT * clut = NULL;
  std::vector<uint8_t> texels;
  SbVec3s dims;
  // -1 is a value that none of the checks accepts, here and in the three queries below, so a read
  // that was not reached fails.
  GLint compressed = -1;
  // The page: axis 2, layer 2, page rectangle (1, 1)-(6, 4), 5 x 3.
  const SbBox2s cutpage(1, 1, 6, 4);
  // The sub-cube (1, 0, 1)-(6, 5, 4), 5 x 5 x 3.
  const SbBox3s cutcube(1, 0, 1, 6, 5, 4);
  GLint rowlength = -1, skippixels = -1, texelbits = -1;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    // The expectations below presume this path; without the check, another kind of texture could
    // be compared under the name of this case.
    ASSERT_EQ(PyxCLUT::usePaletteTextures(action), SbBool(c.palette));
    clut = this->clutOf(state);
    // With 3 in force, rows of 8 or 10 texels would be read from wrong places, so the upload has
    // to set its own row length and put this one back.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3); // an application's setting
    obj = c.is3d ? this->createCube(action, state, cutcube)
      : this->createPage(action, state, cutpage, 2, 2);
    ASSERT_TRUE(obj != NULL);
    dims = obj->getDimensions();
    const uint32_t texid = obj->getGLTexture(action);
    // Queried before the reset two lines down, to see what the upload left behind: the 3 put back
    // and no skipped pixels.
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowlength);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skippixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLenum target = c.is3d ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    const bool gradients = c.palette && c.lighting;
    // getDimensions() leaves the frame out, so a framed page is read back with one more texel on
    // each side: 8 x 4 becomes 10 x 6.
    const SbVec3s uploaded = framed ? SbVec3s(dims[0] + 2, dims[1] + 2, 1) : dims;
    // Plain palette texels are read as a single red byte. Gradient texels carry the index in red
    // and the gradient in the other three components, so they are read as RGBA like colours.
    texels = readTexture(target, texid, (c.palette && !gradients) ? GL_RED : GL_RGBA,
                         uploaded, (c.palette && !gradients) ? 1 : 4);
    EXPECT_EQ(obj->holdsFrame(action->getCacheContext()), SbBool(framed));
    compressed = compressedFlag(target, texid);
    texelbits = texelBits(target, texid);
  });
  // A failed ASSERT in the callback returns from the callback alone and the test goes on, so obj
  // is checked again before it is used here.
  ASSERT_TRUE(obj != NULL);
  EXPECT_EQ(rowlength, 3) << "unpack state restored";
  EXPECT_EQ(skippixels, 0);
  EXPECT_EQ(compressed, 0);
  EXPECT_TRUE(glErrors().empty());
  // Palette indices take one byte per texel; gradients and colours four.
  const bool onebyte = c.palette && !c.lighting;
  EXPECT_EQ(texelbits, onebyte ? 8 : 32);

  // Lighting changes the type for 3D palettes alone. A lit RGBA cube has the light worked into its
  // colours and keeps its type, and pages ignore the setting.
  const char * expectedtype =
    !c.is3d ? (c.palette ? "Pyx2DPaletteTexture" : "Pyx2DRGBATexture")
    : !c.palette ? "Pyx3DRGBATexture"
    : c.lighting ? "Pyx3DPaletteGradientTexture" : "Pyx3DPaletteTexture";
  EXPECT_EQ(obj->getTypeId(), SoType::fromName(expectedtype));

  // 16-bit volumes convert through the high byte after a warning posted
  // once per process for 2D and once for 3D textures.
  if (c.bytes == 2 && firstSixteenBitUploadOf(c.is3d)) {
    EXPECT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING,
                                 c.is3d ? "PyxVoxelChunk::transfer3D" : "PyxVoxelChunk::transfer2D",
                                 "scaled down to 8 bits")) << capture.dump();
  }
  else {
    // Later 16-bit cases of the same kind end up here too and must stay silent. The byte count is
    // tested before the flag is asked for, so 8-bit cases do not use it up.
    EXPECT_EQ(capture.count(), 0u) << capture.dump();
  }

  const int comps = (c.palette && !(c.palette && c.lighting)) ? 1 : 4;
  int worst = 0;
  if (!c.is3d) {
    // The 5 x 3 voxels of the page round up to 8 x 4, with the frame not counted.
    ASSERT_EQ(dims, SbVec3s(8, 4, 1));
    // Texel (i, j) of the framed 10 x 6 buffer is page voxel (i, j),
    // clamped to the page, inside the used 7 x 5 (page plus frame) and
    // zero beyond. The framed texture holds all of it; the interior-only
    // one starts at buffer texel (1, 1).
    const int width = framed ? 10 : 8, height = framed ? 6 : 4;
    const int skip = framed ? 0 : 1;
    for (int j = 0; j < height; j++) {
      for (int i = 0; i < width; i++) {
        uint8_t expected[4] = { 0, 0, 0, 0 };
        if (skip + i < 7 && skip + j < 5) {
          // The page starts at voxel 1 and its frame at voxel 0, so buffer column i shows voxel
          // column i. The last used column, 6, lies outside the 6 voxels and repeats column 5,
          // while the last used row, 4, is a real row of the volume.
          const unsigned v = volume.at(clampTo(skip + i, 6), clampTo(skip + j, 5), 2);
          const long long idx = indexOf(v, c.shift, c.offset);
          // Palette texels keep the low byte, so index 257 is stored as 1. The colour lookup gets
          // the full index instead, to tell when it lies outside the table.
          if (c.palette) expected[0] = uint8_t(idx & 0xff);
          else lookup(clut, idx, expected);
        }
        for (int k = 0; k < comps; k++) {
          ASSERT_EQ(int(texels[comps * (i + width * j) + k]), int(expected[k]))
            << "texel (" << i << ", " << j << ") component " << k;
        }
      }
    }
    return;
  }

  // 5 x 5 x 3 voxels round up to 8 x 8 x 4. The loops run over the whole texture, so the texels
  // beyond the voxels are checked to be zero.
  ASSERT_EQ(dims, SbVec3s(8, 8, 4));
  const SbVec3s origin(1, 0, 1), size(5, 5, 3);
  for (int z = 0; z < 4; z++) {
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) {
        int expected[4] = { 0, 0, 0, 0 };
        if (x < size[0] && y < size[1] && z < size[2]) {
          // Rows are reversed within the 5 used ones: texture row 0 shows voxel row 4, and rows 5
          // to 7 stay empty.
          const int vy = flipped ? (size[1] - 1 - y) : y;
          const unsigned v = volume.at(origin[0] + x, origin[1] + vy, origin[2] + z);
          const long long idx = indexOf(v, c.shift, c.offset);
          // Takes the texture row y, not vy: gradientOf() applies the flip itself, and vy would
          // flip twice.
          const SbVec3f g = gradientOf(volume, origin, size, x, y, z, flipped);
          if (c.palette) {
            expected[0] = int(idx & 0xff);
            if (c.lighting) {
              // Maps -1..1 onto 0..255 and truncates: -1 gives 0, 0 gives 127 and 1 gives 255.
              for (int k = 0; k < 3; k++) expected[k + 1] = int((g[k] * 255.0f + 255.0f) / 2.0f);
            }
          }
          else {
            uint8_t rgba[4];
            lookup(clut, idx, rgba);
            for (int k = 0; k < 4; k++) expected[k] = rgba[k];
            // Colours of alpha 0 are expected straight from the table, without light.
            if (c.lighting && rgba[3] != 0) {
              // A gradient pointing away from the light counts as 0, not as a negative factor. At
              // intensity 2 and straight towards the light, 200 reaches 400 and the clamp below
              // stops it at 255; alpha stays as looked up.
              const float f = std::max(g.dot(this->settings.lightdirection), 0.0f) * c.intensity;
              for (int k = 0; k < 3; k++) {
                expected[k] = int(std::min(std::max(rgba[k] * f, 0.0f), 255.0f));
              }
            }
          }
        }
        // Texels run along x first, then y, then z: (1, 2, 3) is texel 1 + 8 * (2 + 8 * 3) = 209.
        const size_t t = size_t(x) + 8 * (y + 8 * size_t(z));
        for (int k = 0; k < comps; k++) {
          const int d = std::abs(int(texels[comps * t + k]) - expected[k]);
          worst = std::max(worst, d);
          // Lit and gradient bytes are truncated floats: one step of
          // rounding difference in the normalisation is allowed.
          ASSERT_LE(d, c.lighting ? 1 : 0)
            << "texel (" << x << ", " << y << ", " << z << ") component " << k
            << ": got " << int(texels[comps * t + k]) << ", expected " << expected[k];
        }
      }
    }
  }
}

// Rows that leave out the last member get interioronly false, as an aggregate zeroes what is not
// given. Shift 1 and offset 3 take voxel values from 127 up past index 255, since 2 * 127 + 3 =
// 257.
const UploadCase uploadcases[] = {
  { "Page2DRGBA", false, false, false, 1, 0, 0, 1.0f },
  { "Page2DPalette", false, true, false, 1, 1, 3, 1.0f },
  { "Page2DRGBASixteenBit", false, false, false, 2, 0, 0, 1.0f },
  { "Page2DRGBAInteriorOnly", false, false, false, 1, 0, 0, 1.0f, true },
  { "Page2DPaletteInteriorOnly", false, true, false, 1, 1, 3, 1.0f, true },
  { "Cube3DRGBA", true, false, false, 1, 0, 0, 1.0f },
  { "Cube3DRGBAShiftedBeyondTheTable", true, false, false, 1, 1, 3, 1.0f },
  { "Cube3DRGBASixteenBit", true, false, false, 2, 0, 0, 1.0f },
  { "Cube3DRGBALit", true, false, true, 1, 0, 0, 1.0f },
  { "Cube3DRGBALitIntensityTwoClamps", true, false, true, 1, 0, 0, 2.0f },
  { "Cube3DPalette", true, true, false, 1, 1, 3, 1.0f },
  { "Cube3DPaletteSixteenBit", true, true, false, 2, 0, 0, 1.0f },
  { "Cube3DPaletteGradient", true, true, true, 1, 0, 0, 1.0f },
  { "Cube3DPaletteGradientSixteenBit", true, true, true, 2, 0, 0, 1.0f },
};

INSTANTIATE_TEST_SUITE_P(Cases, TextureUpload, ::testing::ValuesIn(uploadcases),
                         [](const ::testing::TestParamInfo<UploadCase> & info) {
                           return std::string(info.param.name);
                         });

// Looks at the buffer in main memory, with no upload in between. The page starts at the corner of
// the volume, so its frame has no voxels to copy on two sides.
TEST_F(TextureObjectTest, PageBufferHoldsPageAndBorderAndZeroesTheRest)
{
  Volume volume(SbVec3s(6, 5, 4), 1);
  this->useVolume(volume);
  PyxTextureObject * obj = NULL;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    obj = this->createPage(action, state, SbBox2s(0, 0, 5, 3), 2, 0);
  });
  ASSERT_TRUE(obj != NULL);
  ASSERT_EQ(obj->getDimensions(), SbVec3s(8, 4, 1));
  // The cast needs a page created with palettes off, as only then is the object an RGBA texture.
  const uint32_t * buffer = static_cast<Pyx2DRGBATexture *>(obj)->getRGBABuffer();
  const PyxCLUT * clut = NULL;
  this->during([&](SoGLRenderAction *, SoState * state) { clut = this->clutOf(state); });
  // 10 x 6 texels; the used 7 x 5 starts with the border column and row,
  // which repeat the volume's first column and row.
  for (int j = 0; j < 6; j++) {
    for (int i = 0; i < 10; i++) {
      uint8_t expected[4] = { 0, 0, 0, 0 };
      // Buffer texel (i, j) is voxel (i - 1, j - 1). Column 0 would be voxel -1 and repeats voxel
      // 0. On the far side column 6 shows voxel 5, a real neighbour just outside the page, so the
      // frame repeats voxels only where the volume ends.
      if (i < 7 && j < 5) lookup(clut, volume.at(clampTo(i - 1, 6), clampTo(j - 1, 5), 0), expected);
      uint8_t got[4];
      memcpy(got, &buffer[i + 10 * j], 4);
      for (int k = 0; k < 4; k++) ASSERT_EQ(got[k], expected[k]) << i << ", " << j;
    }
  }
}

// Each side is rounded on its own: 2 is raised to the minimum of 4, 9 goes up to 16, and 64 is
// already a power of two and stays.
TEST_F(TextureObjectTest, CubeDimensionsArePowersOfTwoOfAtLeastFour)
{
  Volume volume(SbVec3s(3, 10, 64), 1);
  this->useVolume(volume);
  this->during([&](SoGLRenderAction * action, SoState * state) {
    PyxTextureObject * obj = this->createCube(action, state, SbBox3s(0, 0, 0, 2, 9, 64));
    ASSERT_TRUE(obj != NULL);
    EXPECT_EQ(obj->getDimensions(), SbVec3s(4, 16, 64));
  });
}

// The cube and the page of 20000 voxels each get NULL and a warning, which makes the two counted
// below. A page of 16384 sits exactly on the limit and is accepted, so its frame does not count
// towards the size.
TEST_F(TextureObjectTest, TileBeyondTheLargestTextureIsRefusedWithAWarning)
{
  Volume volume(SbVec3s(20000, 1, 2), 1); // 20000 needs 32768 texels
  this->useVolume(volume);
  MessageCapture capture;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    EXPECT_EQ(this->createCube(action, state, SbBox3s(0, 0, 0, 20000, 1, 2)), nullptr);
    EXPECT_EQ(this->createPage(action, state, SbBox2s(0, 0, 20000, 1), 2, 0), nullptr);
    EXPECT_NE(this->createPage(action, state, SbBox2s(0, 0, 16384, 1), 2, 0), nullptr);
  });
  EXPECT_EQ(capture.count(), 2u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxTextureObject::create",
                               "a tile of 20000 x 1 x 2 voxels needs a texture larger than "
                               "16384 texels on a side; it is not drawn"))
    << capture.dump();
}

// ---------------------------------------------------------------------------
// The registry.

TEST_F(TextureObjectTest, SameTileIsSharedAndAnotherKindIsAnotherObject)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->during([&](SoGLRenderAction * action, SoState * state) {
    const SbBox2s page(0, 0, 4, 4);
    PyxTextureObject * a = this->createPage(action, state, page);
    PyxTextureObject * b = this->createPage(action, state, page);
    EXPECT_EQ(a, b);
    // The rectangle, the layer and the axis each tell tiles apart, so a change in any one of them
    // has to give another object.
    EXPECT_NE(a, this->createPage(action, state, SbBox2s(4, 0, 8, 4)));
    EXPECT_NE(a, this->createPage(action, state, page, 2, 2));
    EXPECT_NE(a, this->createPage(action, state, page, 1, 1));
    // Works within the running render: the kind of texture is chosen from the state at creation,
    // so the next page is a palette texture and the RGBA one stays as it is.
    PyxPalettedTexturesElement::set(state, TRUE);
    PyxTextureObject * p = this->createPage(action, state, page);
    EXPECT_NE(a, p);
    EXPECT_EQ(p->getTypeId(), Pyx2DPaletteTexture::getClassTypeId());
    EXPECT_EQ(p, this->createPage(action, state, page));
  });
}

// RGBA texels fix their colours at creation, so a tile with nothing visible needs no object.
// Palette texels hold indices that another table can make visible, so they get one even under this
// table.
TEST_F(TextureObjectTest, TransparentTileIsNullWithRGBAButNotWithPalettes)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->replaceTransferFunction(makeTransferFunction(0, 256));
  this->during([&](SoGLRenderAction * action, SoState * state) {
    EXPECT_EQ(this->createPage(action, state, SbBox2s(0, 0, 4, 4)), nullptr);
    EXPECT_EQ(this->createCube(action, state, SbBox3s(0, 0, 0, 4, 4, 4)), nullptr);
    PyxPalettedTexturesElement::set(state, TRUE);
    EXPECT_NE(this->createPage(action, state, SbBox2s(0, 0, 4, 4)), nullptr);
    EXPECT_NE(this->createCube(action, state, SbBox3s(0, 0, 0, 4, 4, 4)), nullptr);
  });
}

TEST_F(TextureObjectTest, ReleasedObjectLeavesTheRegistryAndIsBuiltAnew)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  const SbBox3s cube(0, 0, 0, 4, 4, 4);
  uint8_t before[4], after[4];
  this->during([&](SoGLRenderAction * action, SoState * state) {
    // Calls create() directly to control the references: unref() gives back the one taken below,
    // which ends the object and its place in the registry.
    PyxTextureObject * obj = PyxTextureObject::create(action, this->clutOf(state), cube);
    obj->ref();
    // Copied before unref(), because the buffer goes away with the object.
    memcpy(before, static_cast<Pyx3DRGBATexture *>(obj)->getRGBABuffer(), 4);
    obj->unref();
    // Same node id, new voxels: only a rebuilt object can show them.
    volume.fill(100);
    obj = this->createCube(action, state, cube);
    memcpy(after, static_cast<Pyx3DRGBATexture *>(obj)->getRGBABuffer(), 4);
  });
  uint8_t expected[4];
  const PyxCLUT * clut = NULL;
  this->during([&](SoGLRenderAction *, SoState * state) { clut = this->clutOf(state); });
  lookup(clut, volume.at(0, 0, 0), expected);
  EXPECT_EQ(0, memcmp(after, expected, 4));
  // Shows that the new voxels do change this texel. If both colours were equal, an object kept
  // from before would pass the check above as well.
  EXPECT_NE(0, memcmp(before, after, 4));
}

// Builds the same tile three times: with the first table as it is, with that table made opaque,
// and with another table from a branch of its own. RGBA texels contain the colours, so each needs
// its own object.
TEST_F(TextureObjectTest, RGBAObjectsAreSharedOnlyForTheSameColours)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  SoSeparator * second = new SoSeparator;
  SoTransferFunction * othertf = makeTransferFunction(1);
  // Has to be added before the reader, because traversal hands a node's state on to the siblings
  // after it.
  second->addChild(othertf);
  PyxTextureObject * first = NULL;
  PyxTextureObject * opaque = NULL;
  PyxTextureObject * other = NULL;
  second->addChild(new StateReader([&](SoAction * a, SoState * state) {
    // The cast below holds for a GL render action alone, so the reader leaves at once in any other
    // traversal.
    if (!a->isOfType(SoGLRenderAction::getClassTypeId())) return;
    // Makes this an unlit RGBA page whatever palette and lighting values the state brought along.
    PyxPalettedTexturesElement::set(state, FALSE);
    PyxLightingElement::set(state, FALSE, this->settings.lightdirection, 1.0f);
    other = this->createPage(static_cast<SoGLRenderAction *>(a), state, SbBox2s(0, 0, 4, 4));
  }));
  this->root->addChild(second);
  this->during([&](SoGLRenderAction * action, SoState * state) {
    first = this->createPage(action, state, SbBox2s(0, 0, 4, 4));
    this->settings.alphause = PyxCLUT::ALPHA_OPAQUE;
    opaque = this->createPage(action, state, SbBox2s(0, 0, 4, 4));
    // Put back so that the opaque setting does not reach a page made after this point.
    this->settings.alphause = PyxCLUT::ALPHA_AS_IS;
  });
  ASSERT_TRUE(first && opaque && other);
  EXPECT_NE(first, opaque);
  EXPECT_NE(first, other);
  EXPECT_NE(opaque, other);
  // Each shows its own colours: texel (0, 0) of each page, whose value
  // is visible in both maps.
  const uint8_t * a = reinterpret_cast<uint8_t *>(static_cast<Pyx2DRGBATexture *>(first)->getRGBABuffer());
  const uint8_t * o = reinterpret_cast<uint8_t *>(static_cast<Pyx2DRGBATexture *>(opaque)->getRGBABuffer());
  const uint8_t * t = reinterpret_cast<uint8_t *>(static_cast<Pyx2DRGBATexture *>(other)->getRGBABuffer());
  // As it is, the table's alpha here equals the voxel value, 73. The opaque mapping replaces it
  // with 255.
  EXPECT_EQ(a[3], 73); // value 53 + 20 of layer 1
  EXPECT_EQ(o[3], 255);
  EXPECT_NE(a[2], t[2]);
}

// The alpha setting changes the colours of the table but no index, and the texels hold just
// indices, so one object serves both.
TEST_F(TextureObjectTest, PaletteObjectsAreSharedAcrossTables)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->settings.palette = TRUE;
  PyxTextureObject * first = NULL;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    first = this->createPage(action, state, SbBox2s(0, 0, 4, 4));
    this->settings.alphause = PyxCLUT::ALPHA_OPAQUE;
    EXPECT_EQ(first, this->createPage(action, state, SbBox2s(0, 0, 4, 4)));
  });
}

TEST_F(TextureObjectTest, Lit3DRGBAObjectsAreSharedOnlyForTheSameLight)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  const SbBox3s cube(0, 0, 0, 4, 4, 4);
  this->during([&](SoGLRenderAction * action, SoState * state) {
    PyxTextureObject * unlit = this->createCube(action, state, cube);
    PyxLightingElement::set(state, TRUE, SbVec3f(-1, 0, 0), 1.0f);
    PyxTextureObject * lit = this->createCube(action, state, cube);
    EXPECT_NE(unlit, lit);
    EXPECT_EQ(lit, this->createCube(action, state, cube));
    // Changes the direction alone; the next call goes back to the first direction and changes the
    // intensity alone. The light is part of lit RGBA texels, so either change needs another
    // object.
    PyxLightingElement::set(state, TRUE, SbVec3f(0, -1, 0), 1.0f);
    EXPECT_NE(lit, this->createCube(action, state, cube));
    PyxLightingElement::set(state, TRUE, SbVec3f(-1, 0, 0), 0.5f);
    EXPECT_NE(lit, this->createCube(action, state, cube));
    // Unlit objects do not care where the light would be; 2D ones not
    // whether there is lighting at all.
    PyxLightingElement::set(state, FALSE, SbVec3f(0, 0, -1), 3.0f);
    EXPECT_EQ(unlit, this->createCube(action, state, cube));
    PyxTextureObject * page = this->createPage(action, state, SbBox2s(0, 0, 4, 4));
    PyxLightingElement::set(state, TRUE, SbVec3f(-1, 0, 0), 1.0f);
    EXPECT_EQ(page, this->createPage(action, state, SbBox2s(0, 0, 4, 4)));
  });
}

// The layers in between must not be creatable. The gradient texture derives from
// Pyx3DPaletteTexture, so a derived-type test for that class accepts it too, while comparing type
// ids tells them apart.
TEST_F(TextureObjectTest, TypesFormTheirOwnTree)
{
  const SoType root = SoType::fromName("PyxTextureObject");
  // fromName() answers badType() for a name it does not know. Checked first, since two bad types
  // would compare equal in the next line.
  ASSERT_NE(root, SoType::badType());
  EXPECT_EQ(root, PyxTextureObject::getClassTypeId());
  EXPECT_EQ(root.getParent(), SoType::badType());
  const struct { const char * name; const char * parent; bool concrete; } tree[] = {
    { "PyxRGBATexture", "PyxTextureObject", false },
    { "PyxPaletteTexture", "PyxTextureObject", false },
    { "Pyx2DRGBATexture", "PyxRGBATexture", true },
    { "Pyx2DPaletteTexture", "PyxPaletteTexture", true },
    { "Pyx3DRGBATexture", "PyxRGBATexture", true },
    { "Pyx3DPaletteTexture", "PyxPaletteTexture", true },
    { "Pyx3DPaletteGradientTexture", "Pyx3DPaletteTexture", true },
  };
  for (const auto & t : tree) {
    const SoType type = SoType::fromName(t.name);
    EXPECT_EQ(type.getParent(), SoType::fromName(t.parent)) << t.name;
    EXPECT_EQ(type.canCreateInstance(), t.concrete) << t.name;
  }
}

// ---------------------------------------------------------------------------
// Uploads per render context.

TEST_F(TextureObjectTest, EachContextUploadsOnceAndADeadContextBuildsAnew)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  PyxTextureObject * obj = NULL;
  uint32_t first = 0;
  std::vector<uint8_t> firsttexels;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    obj = this->createPage(action, state, SbBox2s(0, 0, 4, 4));
    first = obj->getGLTexture(action);
    // A second request in the same context has to return the name already there instead of
    // uploading again.
    EXPECT_EQ(obj->getGLTexture(action), first);
    const SbVec3s & d = obj->getDimensions();
    firsttexels = readTexture(GL_TEXTURE_2D, first, GL_RGBA, SbVec3s(d[0] + 2, d[1] + 2, 1), 4);
  });
  ASSERT_NE(first, 0u);

  // Declared outside the block because the id is needed again once the second context is gone.
  uint32_t deadid = 0;
  {
    orvane::HeadlessGLContext second(this->width, this->height);
    ASSERT_TRUE(second.isValid());
    deadid = second.getCacheContext();
    uint32_t there = 0;
    this->during([&](SoGLRenderAction * action, SoState *) {
      there = obj->getGLTexture(action);
      EXPECT_EQ(obj->getGLTexture(action), there);
      EXPECT_TRUE(glIsTexture(there));
    }, &second);
    // Not compared with first: separate contexts may hand out the same name, so neither equality
    // nor difference would tell anything.
    ASSERT_NE(there, 0u);
  }

  // The first context keeps its upload.
  this->context().makeCurrent();
  this->during([&](SoGLRenderAction * action, SoState *) {
    EXPECT_EQ(obj->getGLTexture(action), first);
    EXPECT_TRUE(glIsTexture(first));
  });

  // A context that comes back under the dead one's id gets a new upload.
  orvane::HeadlessGLContext third(this->width, this->height);
  ASSERT_TRUE(third.isValid());
  // Gives the third context the dead one's id. An upload still recorded under that id would now be
  // taken for this context's own and its old name returned, which glIsTexture() and the read-back
  // below are there to catch.
  third.getRenderAction()->setCacheContext(deadid);
  std::vector<uint8_t> texels;
  this->during([&](SoGLRenderAction * action, SoState *) {
    const uint32_t anew = obj->getGLTexture(action);
    EXPECT_TRUE(glIsTexture(anew));
    EXPECT_TRUE(obj->holdsFrame(action->getCacheContext()));
    const SbVec3s & d = obj->getDimensions();
    texels = readTexture(GL_TEXTURE_2D, anew, GL_RGBA, SbVec3s(d[0] + 2, d[1] + 2, 1), 4);
  }, &third);
  // The texture is the whole framed buffer, converted again as the first
  // context's was.
  const size_t bytes = size_t(4 + 2) * (4 + 2) * 4;
  // A 4 x 4 page with its frame is 6 x 6 texels of 4 bytes, 144 bytes in all.
  ASSERT_EQ(texels.size(), bytes);
  EXPECT_EQ(texels, firsttexels);
  // Let the reused id go with the context that used it.
  third.makeCurrent();
  // Runs while the third context is current, because deleting textures acts on the current
  // context.
  SoContextHandler::destructingContext(deadid);
}

// The object is created once, and its texture name tells whether it was uploaded again: a new name
// after the compression setting changes, the same name while lighting is switched on and off.
TEST_F(TextureObjectTest, CompressionSettingReuploadsRGBAButLightingDoesNot)
{
  // Without support there is no compressed upload to compare with, so the test is skipped rather
  // than failed.
  if (!PyxGLCapabilities::has(cc_glglue_instance(this->context().getCacheContext()),
                              PyxGLCapabilities::TEXTURE_COMPRESSION)) {
    GTEST_SKIP() << "no texture compression";
  }
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  PyxTextureObject * obj = NULL;
  uint32_t compressedname = 0, plainname = 0;
  this->settings.compressed = TRUE;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    obj = this->createPage(action, state, SbBox2s(0, 0, 4, 4));
    compressedname = obj->getGLTexture(action);
    EXPECT_EQ(compressedFlag(GL_TEXTURE_2D, compressedname), 1);
    EXPECT_EQ(obj->getGLTexture(action), compressedname);
  });
  this->settings.compressed = FALSE;
  this->during([&](SoGLRenderAction * action, SoState *) {
    plainname = obj->getGLTexture(action);
    EXPECT_NE(plainname, compressedname);
    EXPECT_EQ(compressedFlag(GL_TEXTURE_2D, plainname), 0);
  });
  this->settings.lighting = TRUE;
  this->during([&](SoGLRenderAction * action, SoState *) {
    EXPECT_EQ(obj->getGLTexture(action), plainname);
  });
  this->settings.lighting = FALSE;
  this->during([&](SoGLRenderAction * action, SoState *) {
    EXPECT_EQ(obj->getGLTexture(action), plainname);
  });
}

// Lossy compression shifts a colour slightly, but an index that is off by one points at another
// table entry. Palette uploads therefore ignore the setting, and the name stays the same when it
// changes.
TEST_F(TextureObjectTest, PaletteUploadDoesNotDependOnCompression)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->settings.palette = TRUE;
  this->settings.compressed = TRUE;
  PyxTextureObject * obj = NULL;
  uint32_t name = 0;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    obj = this->createCube(action, state, SbBox3s(0, 0, 0, 4, 4, 4));
    name = obj->getGLTexture(action);
  });
  this->settings.compressed = FALSE;
  this->during([&](SoGLRenderAction * action, SoState *) {
    EXPECT_EQ(obj->getGLTexture(action), name);
  });
}

TEST_F(TextureObjectTest, ActivateBindsWithTheInterpolationFilter)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->during([&](SoGLRenderAction * action, SoState * state) {
    PyxTextureObject * obj = this->createCube(action, state, SbBox3s(0, 0, 0, 4, 4, 4));
    // Saves the enables, bindings and texture parameters that activation changes. The matching pop
    // comes after the queries, which have to see the activated state.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    PyxGLInterpolationElement::set(state, GL_LINEAR);
    obj->activateTexture(action);
    GLint bound = 0, mag = 0, min = 0, wrap = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &wrap);
    EXPECT_EQ(GLuint(bound), obj->getGLTexture(action));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(min, GL_LINEAR);
    // Clamping to the edge keeps linear filtering from blending in texels of the opposite face.
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glPopAttrib();
  });
  EXPECT_TRUE(glErrors().empty());
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// Driver answers are reported once, never asserted.

TEST_F(TextureObjectTest, PendingErrorsBeforeUploadAreReportedOnce)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  MessageCapture capture;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    // The two rounds use separate cubes, layers 0 to 4 and 4 to 8, so both upload. The second
    // round meets a new pending error and must not report it again.
    for (int i = 0; i < 2; i++) {
      glEnable(0xffff); // left pending by "the application"
      PyxTextureObject * obj =
        this->createCube(action, state, SbBox3s(0, 0, short(4 * i), 4, 4, short(4 * i + 4)));
      // An error left by someone else does not stop the upload, so a name is still expected.
      EXPECT_NE(obj->getGLTexture(action), 0u);
    }
  });
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxTextureObject::getGLTexture",
                               "GL errors before glTexImage[2|3]D(): 'GL_INVALID_ENUM' "
                               "(displayed once, there may be repetitions)"))
    << capture.dump();
}

TEST_F(TextureObjectTest, PaletteExtensionPathUploadsColourIndicesAndDrawsLitVolumesUnlit)
{
  PyxGLCapabilities::setOverride(PyxGLCapabilities::PALETTED_TEXTURES,
                                 PyxGLCapabilities::FORCE_YES);
  // Together with the override above, this leaves the palette extension as the way to draw
  // palettes. The lit setting then gives a plain Pyx3DPaletteTexture, checked below, instead of
  // the gradient type.
  PyxGLCapabilities::setOverride(PyxGLCapabilities::ARB_FRAGMENT_PROGRAM,
                                 PyxGLCapabilities::FORCE_NO);
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->settings.palette = TRUE;
  this->settings.lighting = TRUE;
  MessageCapture capture;
  PyxTextureObject * obj = NULL;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    obj = this->createCube(action, state, SbBox3s(0, 0, 0, 4, 4, 4));
    ASSERT_TRUE(obj != NULL);
    EXPECT_EQ(obj->getTypeId(), Pyx3DPaletteTexture::getClassTypeId());
    obj->getGLTexture(action);
    // Another tile repeats the refused upload, so the count of one below shows that the report is
    // not repeated.
    this->createCube(action, state, SbBox3s(4, 0, 0, 8, 4, 4))->getGLTexture(action);
  });
  // This machine has no colour-index textures: the driver refuses the
  // upload, which is reported once with the call, and drawing goes on.
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  // The expected text stops before the pixel pointer, whose value can differ from run to run. The
  // three 4s are the sides of the cube.
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxTextureObject::getGLTexture",
                               "error came from glTexImage3D(0x806f, 0, 0x80e5, 4, 4, 4, 0, "
                               "0x1900, GL_UNSIGNED_BYTE,"))
    << capture.dump();
}
