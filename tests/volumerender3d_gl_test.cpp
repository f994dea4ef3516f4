// SoVolumeRender drawn through 3D textures into a real context: pixels
// read back and compared with colours computed here from the voxels and
// the colour map, along the same view-aligned slices; tiled volumes
// against the same volume in one tile; slice counts and their order seen
// through the abort callback; lighting.
//
// The process forces 3D textures (PYX_FORCE_3D_TEXTURES, read on each use
// until the library has decided), and TEX2D storage hints take the 2D
// path where a test wants it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbRotation.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SoDB.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoDepthBuffer.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/PyxSlicedMinimum.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"

using orvane_test::Image;
using orvane_test::RGBA;

namespace {

struct Colour {
  double r, g, b, a; // 0..255
};

// Exact table bytes: the table turns a float into value * 255 truncated,
// so half a step above each byte gives that byte.
float
exactFloat(double byte)
{
  return byte == 0 ? 0.0f : float((byte + 0.5) / 255.0);
}

// A colour per entry with every channel different; alpha from 100 to
// 235, entry 0 transparent black.
Colour
tableColour(int v)
{
  if (v == 0) return Colour{ 0, 0, 0, 0 };
  return Colour{ double((v * 37) % 256), double((v * 11 + 60) % 256),
                 double(255 - (v * 5) % 200), double(100 + (v * 7) % 136) };
}

std::vector<float>
tableFloats(Colour (*colour)(int))
{
  std::vector<float> map;
  for (int v = 0; v < 256; v++) {
    const Colour c = colour(v);
    map.insert(map.end(), { exactFloat(c.r), exactFloat(c.g), exactFloat(c.b),
                            exactFloat(c.a) });
  }
  return map;
}

RGBA
toPixel(const Colour & c)
{
  return RGBA{ uint8_t(std::lround(c.r)), uint8_t(std::lround(c.g)),
               uint8_t(std::lround(c.b)), 255 };
}

Colour
over(const Colour & dst, const Colour & src)
{
  const double a = src.a / 255.0;
  return Colour{ a * src.r + (1 - a) * dst.r, a * src.g + (1 - a) * dst.g,
                 a * src.b + (1 - a) * dst.b, 0 };
}

Colour
maxOf(const Colour & dst, const Colour & src)
{
  return Colour{ std::max(dst.r, src.r), std::max(dst.g, src.g), std::max(dst.b, src.b), 0 };
}

Colour
minOf(const Colour & dst, const Colour & src)
{
  return Colour{ std::min(dst.r, src.r), std::min(dst.g, src.g), std::min(dst.b, src.b), 0 };
}

// Pseudo-random bytes, the same on every run.
std::vector<uint8_t>
noise(size_t count, uint32_t seed)
{
  std::vector<uint8_t> bytes(count);
  uint32_t x = seed;
  for (size_t i = 0; i < count; i++) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = uint8_t(x >> 24);
  }
  return bytes;
}

// An orthographic camera looking at the box (-1..1)^3 along -axis from
// the + side, the box filling the viewport.
SoOrthographicCamera *
axisCamera(int axis)
{
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  SbVec3f position(0, 0, 0);
  position[axis] = 10.0f;
  camera->position = position;
  camera->orientation = SbRotation(SbVec3f(0, 0, -1), -position);
  camera->height = 2.0f;
  camera->aspectRatio = 1.0f;
  camera->viewportMapping = SoCamera::LEAVE_ALONE;
  camera->nearDistance = 1.0f;
  camera->farDistance = 20.0f;
  return camera;
}

// A cubic volume of DIM voxels per side in (-1..1)^3, seen along z by an
// orthographic camera so that each voxel column covers 3 x 3 pixels.
class VolumeRender3D : public orvane_test::GLTest {
protected:
  static const int DIM = 32;

  VolumeRender3D(void) : GLTest(3 * DIM, 3 * DIM) {}

  void SetUp(void) override
  {
    setenv("PYX_FORCE_3D_TEXTURES", "1", 0);
    GLTest::SetUp();
    this->root = new SoSeparator;
    this->root->ref();
    this->camera = axisCamera(2);
    this->root->addChild(this->camera);
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->complexity = new SoComplexity;
    this->root->addChild(this->complexity);
    this->data = new SoVolumeData;
    // Compression is lossy; the pixels are compared exactly.
    this->data->useCompressedTexture = FALSE;
    this->root->addChild(this->data);
    this->transferfunction = new SoTransferFunction;
    this->transferfunction->predefColorMap = SoTransferFunction::NONE;
    this->transferfunction->colorMapType = SoTransferFunction::RGBA;
    this->root->addChild(this->transferfunction);
    this->volumerender = new SoVolumeRender;
    this->volumerender->interpolation = SoVolumeRender::NEAREST;
    this->root->addChild(this->volumerender);
    this->setTable(tableColour);
    this->dims.setValue(DIM, DIM, DIM);
    this->voxels = noise(size_t(DIM) * DIM * DIM, 7);
    this->useVoxels();
  }

  void TearDown(void) override
  {
    this->root->unref();
    GLTest::TearDown();
  }

  void useVoxels(void)
  {
    this->data->setVolumeData(this->dims, this->voxels.data(), SoVolumeData::UNSIGNED_8BIT);
    this->data->setVolumeSize(SbBox3f(-1, -1, -1, 1, 1, 1));
  }

  void setTable(Colour (*colour)(int))
  {
    this->colour = colour;
    const std::vector<float> map = tableFloats(colour);
    this->transferfunction->colorMap.setValues(0, int(map.size()), map.data());
  }

  uint8_t voxel(int i, int j, int k) const
  {
    return this->voxels[size_t(i) + size_t(this->dims[0]) *
                        (size_t(j) + size_t(this->dims[1]) * size_t(k))];
  }

  Image renderScene(void) { return this->render(this->root); }

  // The image of the view along z: each pixel shows its voxel column,
  // composited by f over start (black), layer k for every slice whose
  // layer is listed (farthest first).
  Image alongZ(const std::function<Colour(const Colour &, const Colour &)> & f,
               const std::vector<int> & layers, const Colour & start = Colour{ 0, 0, 0, 0 }) const
  {
    Image image(this->width, this->height, RGBA{ 0, 0, 0, 255 });
    for (int y = 0; y < this->height; y++) for (int x = 0; x < this->width; x++) {
      const int i = (2 * x + 1) * this->dims[0] / (2 * this->width);
      const int j = (2 * y + 1) * this->dims[1] / (2 * this->height);
      Colour c = start;
      for (size_t s = 0; s < layers.size(); s++) {
        c = f(c, this->colour(this->voxel(i, j, layers[s])));
      }
      image.set(x, y, toPixel(c));
    }
    return image;
  }

  // With palette and with RGBA textures, the view along z shows every
  // layer of each column combined by f from start, within the rounding
  // of one level the modulation by white may add.
  void expectColumnsOnBothTextures(const std::function<Colour(const Colour &, const Colour &)> & f,
                                   const Colour & start)
  {
    const std::vector<int> all = this->allLayers();
    for (const SbBool palette : { TRUE, FALSE }) {
      SCOPED_TRACE(palette ? "palette textures" : "RGBA textures");
      this->data->usePalettedTexture = palette;
      const Image image = this->renderScene();
      EXPECT_TRUE(this->glErrors().empty());
      EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(f, all, start), 1));
    }
  }

  std::vector<int> allLayers(void) const
  {
    std::vector<int> all;
    for (int k = 0; k < this->dims[2]; k++) all.push_back(k);
    return all;
  }

  // The voxel layers that n view-aligned slices hit along z, farthest
  // first, for the camera at z = 10: the slices are spread over the
  // volume's bounding sphere, nearest first, and drawn where they lie in
  // the volume. drawn(s) tells which slices (0 the nearest) are drawn.
  std::vector<int> layersHit(int n, const std::function<bool(int)> & drawn) const
  {
    const double r = std::sqrt(3.0);
    const double start = 10.0 - r, step = 2.0 * r / n;
    std::vector<int> layers;
    for (int s = n - 1; s >= 0; s--) {
      const double z = 10.0 - (start + s * step);
      if (z < -1.0 || z > 1.0 || !drawn(s)) continue;
      const int dz = this->dims[2];
      layers.push_back(std::min(dz - 1, int(std::floor((z + 1.0) / 2.0 * dz))));
    }
    return layers;
  }

  SoSeparator * root;
  SoOrthographicCamera * camera;
  SoComplexity * complexity;
  SoVolumeData * data;
  SoTransferFunction * transferfunction;
  SoVolumeRender * volumerender;
  Colour (*colour)(int);
  SbVec3s dims;
  std::vector<uint8_t> voxels;
};

bool
everySlice(int)
{
  return true;
}

} // namespace

// With all slices (at least two per voxel layer) the maximum of each
// column is the maximum of its table colours. GL_MAX takes the texel
// bytes as they are; the modulation by white may round by one.
TEST_F(VolumeRender3D, MaximumIntensityAlongAnAxisIsTheColumnMaximum)
{
  this->volumerender->composition = SoVolumeRender::MAX_INTENSITY;
  this->expectColumnsOnBothTextures(maxOf, Colour{ 0, 0, 0, 0 });
}

// SoVolumeRayCast's minimum, drawn through these slices where it cannot
// cast rays: the minimum of each column's table colours, the black
// background taking no part.
TEST_F(VolumeRender3D, MinimumIntensityAlongAnAxisIsTheColumnMinimum)
{
  PyxSlicedMinimum::set(this->volumerender, TRUE);
  this->expectColumnsOnBothTextures(minOf, Colour{ 255, 255, 255, 0 });
}

// 16-bit voxels are drawn through their high byte.
TEST_F(VolumeRender3D, MaximumIntensityOfSixteenBitVoxelsUsesTheirHighByte)
{
  this->volumerender->composition = SoVolumeRender::MAX_INTENSITY;
  const std::vector<uint8_t> low = noise(this->voxels.size(), 99);
  std::vector<uint16_t> wide(this->voxels.size());
  for (size_t i = 0; i < wide.size(); i++) wide[i] = uint16_t(this->voxels[i] << 8 | low[i]);
  this->data->setVolumeData(this->dims, wide.data(), SoVolumeData::UNSIGNED_16BIT);
  const std::vector<int> all = this->allLayers();
  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(maxOf, all), 1));
}

// The same bytes read again at another voxel size (an in-place edit
// keeps tiles whose voxels are unchanged) are a new volume: drawn from
// the high bytes of the 16-bit voxels, not from the 8-bit tiles before.
TEST_F(VolumeRender3D, TheSameBytesAtAnotherVoxelSizeAreDrawnAnew)
{
  this->volumerender->composition = SoVolumeRender::MAX_INTENSITY;
  const std::vector<int> all = this->allLayers();
  const std::vector<uint8_t> low = noise(this->voxels.size(), 99);
  const std::vector<uint8_t> high = noise(this->voxels.size(), 5);
  std::vector<uint16_t> wide(this->voxels.size());
  for (size_t i = 0; i < wide.size(); i++) wide[i] = uint16_t(high[i] << 8 | low[i]);
  // As 8-bit voxels: the first half of the buffer's bytes.
  const uint8_t * bytes = reinterpret_cast<const uint8_t *>(wide.data());
  this->voxels.assign(bytes, bytes + this->voxels.size());
  this->data->setVolumeData(this->dims, wide.data(), SoVolumeData::UNSIGNED_8BIT);
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), this->alongZ(maxOf, all), 1));

  this->data->setVolumeData(this->dims, wide.data(), SoVolumeData::UNSIGNED_16BIT);
  this->voxels = high;
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), this->alongZ(maxOf, all), 1));
  EXPECT_TRUE(this->glErrors().empty());
}

// Alpha blending along the slices the renderer cuts. Each blend rounds
// its 8-bit result by at most half a step, and the error of earlier
// blends shrinks by (1 - alpha) with each later one: with alpha at least
// 100 / 255 the total stays below 0.5 / (100 / 255) < 1.3 steps, plus one
// for the modulation by white.
TEST_F(VolumeRender3D, AlphaBlendingEqualsTheSlicesCompositedBackToFront)
{
  this->volumerender->numSlicesControl = SoVolumeRender::MANUAL;
  // 55 slices: none lies within a third of a voxel of a layer face.
  this->volumerender->numSlices = 54;
  for (const SbBool palette : { TRUE, FALSE }) {
    SCOPED_TRACE(palette ? "palette textures" : "RGBA textures");
    this->data->usePalettedTexture = palette;
    const Image image = this->renderScene();
    EXPECT_TRUE(this->glErrors().empty());
    EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(over, this->layersHit(55, everySlice)),
                                        3));
  }
}

// ---------------------------------------------------------------------------
// Tiles.

namespace {

struct TileCase {
  const char * name;
  // 0, 1, 2: orthographic along that axis; 3, 4: orthographic and
  // perspective, at an angle, seeing only the inside of the volume
  int view;
  int interpolation;
  int composition;
  // MANUAL numSlices; 0: ALL. 7 gives 8 slices, the fifth of which lies
  // in the volume's centre, a face of the tiles along an axis view.
  int numslices;
  // Lit by gradients, which near a tile face take the neighbour's voxels.
  SbBool lighting;
};

// Faint colours (alpha 12 to 43): every slice shows through the ones in
// front of it, a slice drawn twice as well.
Colour
faintColour(int v)
{
  const Colour c = tableColour(v);
  return Colour{ c.r, c.g, c.b, v == 0 ? 0.0 : double(12 + v % 32) };
}

class VolumeRender3DTiles : public VolumeRender3D,
                            public ::testing::WithParamInterface<TileCase> {
protected:
  void useView(int view)
  {
    if (view < 3) {
      this->root->replaceChild(this->camera, axisCamera(view));
      return;
    }
    // Where slices end on the volume's silhouette, a pixel centre on the
    // edge may be covered or not with either tiling: these views show
    // the inside only, tile edges everywhere.
    SoCamera * camera = NULL;
    if (view == 3) {
      SoOrthographicCamera * ortho = new SoOrthographicCamera;
      ortho->height = 1.0f;
      camera = ortho;
    }
    else {
      SoPerspectiveCamera * perspective = new SoPerspectiveCamera;
      perspective->heightAngle = 0.25f;
      camera = perspective;
    }
    camera->position.setValue(2.5f, 1.8f, 3.2f);
    camera->pointAt(SbVec3f(0, 0, 0));
    camera->nearDistance = 1.0f;
    camera->farDistance = 10.0f;
    camera->viewportMapping = SoCamera::LEAVE_ALONE;
    this->root->replaceChild(this->camera, camera);
  }
};

} // namespace

namespace {

// Seen at an angle, samples fall anywhere in a voxel. The texture
// coordinates of a tile and of the whole volume round differently in
// their last bits, so a sample within that rounding of a voxel face may
// take the voxel on the other side under NEAREST; palette textures
// under LINEAR filter the index, and a change in the last bit of a
// weight can make it the next entry. A noise table maps either to an
// unrelated colour: a lone pixel, a few in a thousand. A gap, a seam
// blended twice or a step along a tile face is a run of them, which the
// mean over the image catches (one bad row of 96 pixels by 30 levels
// gives 0.3).
::testing::AssertionResult
tilingMatches(const Image & tiles, const Image & onetile)
{
  int lone = 0;
  for (int y = 0; y < tiles.height; y++) for (int x = 0; x < tiles.width; x++) {
    const RGBA a = tiles.at(x, y), b = onetile.at(x, y);
    if (std::max({ std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b) }) > 2) lone++;
  }
  if (lone > tiles.width * tiles.height / 200) return orvane_test::imagesNear(tiles, onetile, 2);
  return orvane_test::imagesNear(tiles, onetile, 255, 0.05);
}

} // namespace

// The same volume in one tile and in 4 x 4 x 4 tiles gives the same
// picture: tiles meet without gap, without blending a slice twice where
// a slice lies in their shared face (the count of ALL is even, so the
// middle slice passes through the volume's centre, a face of all the
// tiles along an axis view; with few slices the doubled one shows),
// without a step under LINEAR filtering, and lit alike: gradients near a
// tile face take the neighbour's voxels.
// Only the order of float operations differs: within 2 levels, but for
// lone pixels at an angle and with palette textures under LINEAR (see
// tilingMatches).
TEST_P(VolumeRender3DTiles, DrawLikeOneTile)
{
  const TileCase & c = GetParam();
  this->useView(c.view);
  this->setTable(faintColour);
  // Without depth writes a slice piece drawn twice blends twice, as it
  // would in a scene that draws its transparent objects so.
  SoDepthBuffer * nodepthwrites = new SoDepthBuffer;
  nodepthwrites->write = FALSE;
  this->root->insertChild(nodepthwrites, this->root->findChild(this->volumerender));
  this->volumerender->interpolation = c.interpolation;
  this->volumerender->composition = c.composition;
  if (c.numslices > 0) {
    this->volumerender->numSlicesControl = SoVolumeRender::MANUAL;
    this->volumerender->numSlices = c.numslices;
  }
  this->volumerender->lighting = c.lighting;
  this->volumerender->lightDirection.setValue(-1, -2, -3);
  for (const SbBool palette : { TRUE, FALSE }) {
    SCOPED_TRACE(palette ? "palette textures" : "RGBA textures");
    this->data->usePalettedTexture = palette;
    this->data->setPageSize(64);
    const Image onetile = this->renderScene();
    this->data->setPageSize(8);
    const Image tiles = this->renderScene();
    EXPECT_TRUE(this->glErrors().empty());
    if (c.view >= 3 || (palette && c.interpolation == SoVolumeRender::LINEAR)) {
      EXPECT_TRUE(tilingMatches(tiles, onetile));
    }
    else {
      EXPECT_TRUE(orvane_test::imagesNear(tiles, onetile, 2));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Views, VolumeRender3DTiles,
  ::testing::Values(
    TileCase{ "AlongXNearestAlpha", 0, SoVolumeRender::NEAREST,
              SoVolumeRender::ALPHA_BLENDING, 0, FALSE },
    TileCase{ "AlongYLinearAlpha", 1, SoVolumeRender::LINEAR,
              SoVolumeRender::ALPHA_BLENDING, 0, FALSE },
    TileCase{ "AlongZLinearAlpha", 2, SoVolumeRender::LINEAR,
              SoVolumeRender::ALPHA_BLENDING, 0, FALSE },
    TileCase{ "AlongZNearestAlpha", 2, SoVolumeRender::NEAREST,
              SoVolumeRender::ALPHA_BLENDING, 0, FALSE },
    TileCase{ "AlongXSliceInSharedFace", 0, SoVolumeRender::NEAREST,
              SoVolumeRender::ALPHA_BLENDING, 7, FALSE },
    TileCase{ "AlongZSliceInSharedFace", 2, SoVolumeRender::LINEAR,
              SoVolumeRender::ALPHA_BLENDING, 7, FALSE },
    TileCase{ "AlongXLinearMax", 0, SoVolumeRender::LINEAR,
              SoVolumeRender::MAX_INTENSITY, 0, FALSE },
    TileCase{ "AlongZNearestMax", 2, SoVolumeRender::NEAREST,
              SoVolumeRender::MAX_INTENSITY, 0, FALSE },
    TileCase{ "AlongYNearestSum", 1, SoVolumeRender::NEAREST,
              SoVolumeRender::SUM_INTENSITY, 7, FALSE },
    TileCase{ "ObliqueLinearAlpha", 3, SoVolumeRender::LINEAR,
              SoVolumeRender::ALPHA_BLENDING, 0, FALSE },
    TileCase{ "ObliqueNearestMax", 3, SoVolumeRender::NEAREST,
              SoVolumeRender::MAX_INTENSITY, 0, FALSE },
    TileCase{ "PerspectiveLinearAlpha", 4, SoVolumeRender::LINEAR,
              SoVolumeRender::ALPHA_BLENDING, 0, FALSE },
    TileCase{ "PerspectiveNearestAlpha", 4, SoVolumeRender::NEAREST,
              SoVolumeRender::ALPHA_BLENDING, 0, FALSE },
    TileCase{ "AlongZLinearLit", 2, SoVolumeRender::LINEAR, SoVolumeRender::ALPHA_BLENDING,
              0, TRUE },
    TileCase{ "AlongXNearestLit", 0, SoVolumeRender::NEAREST, SoVolumeRender::ALPHA_BLENDING,
              0, TRUE },
    TileCase{ "ObliqueLinearLit", 3, SoVolumeRender::LINEAR, SoVolumeRender::ALPHA_BLENDING,
              0, TRUE }),
  [](const ::testing::TestParamInfo<TileCase> & info) { return info.param.name; });

// A volume of 12 voxels per side: tiles of 8 and 4 voxels, textures
// larger than the voxels they hold where textures must be powers of
// two. Every voxel stays in place at NEAREST.
TEST_F(VolumeRender3D, PartialTilesShowEveryVoxelInPlace)
{
  this->dims.setValue(12, 12, 12);
  this->voxels = noise(12 * 12 * 12, 3);
  this->useVoxels();
  this->volumerender->composition = SoVolumeRender::MAX_INTENSITY;
  // Each case has another page size than the one before: a new grid.
  for (const PyxGLCapabilities::Override npot :
         { PyxGLCapabilities::NATIVE, PyxGLCapabilities::FORCE_NO }) {
    for (const int pagesize : { 64, 8 }) {
      SCOPED_TRACE(testing::Message() << "page size " << pagesize
                   << (npot == PyxGLCapabilities::FORCE_NO ? ", power-of-two textures" : ""));
      PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_NON_POWER_OF_TWO, npot);
      this->data->setPageSize(pagesize);
      const Image image = this->renderScene();
      PyxGLCapabilities::clearOverrides();
      EXPECT_TRUE(this->glErrors().empty());
      EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(maxOf, this->allLayers()), 1));
    }
  }
}

// The widest volume a file may hold: with 128-voxel tiles the last one
// ends at 32766, its nominal end at 32768 and its frame beyond what
// voxel coordinates hold. Every tile, the last among them, is drawn.
TEST_F(VolumeRender3D, TheWidestVolumeDrawsEveryTile)
{
  const int width = 32766;
  this->dims.setValue(width, 1, 1);
  this->voxels = noise(size_t(width), 5);
  this->useVoxels();
  this->data->setPageSize(128);
  this->volumerender->composition = SoVolumeRender::MAX_INTENSITY;
  // A few slices: the one voxel layer fills the box's depth.
  this->volumerender->numSlicesControl = SoVolumeRender::MANUAL;
  this->volumerender->numSlices = 8;
  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(maxOf, this->allLayers()), 1));
}

// ---------------------------------------------------------------------------
// Slice counts and the abort callback.

namespace {

struct SliceLog {
  std::vector<int> totals, slices;
  std::function<SoVolumeRender::AbortCode(int total, int slice)> answer;
};

SoVolumeRender::AbortCode
logSlice(int total, int slice, void * userdata)
{
  SliceLog * log = static_cast<SliceLog *>(userdata);
  log->totals.push_back(total);
  log->slices.push_back(slice);
  return log->answer ? log->answer(total, slice) : SoVolumeRender::CONTINUE;
}

struct SliceCountCase {
  const char * name;
  int control;
  int numslices;
  float complexity;
  int expected; // for a 32^3 volume: the truncated diagonal is 55
};

class VolumeRender3DSliceCount : public VolumeRender3D,
                                 public ::testing::WithParamInterface<SliceCountCase> {};

} // namespace

// Every row of the 3D slice-count rule; the callback is asked once per
// slice, counting down from the total to 1.
TEST_P(VolumeRender3DSliceCount, CallbackCountsTheSlicesDown)
{
  const SliceCountCase & c = GetParam();
  this->volumerender->numSlicesControl = c.control;
  this->volumerender->numSlices = c.numslices;
  this->complexity->value = c.complexity;
  SliceLog log;
  this->volumerender->setAbortCallback(logSlice, &log);
  this->renderScene();
  ASSERT_EQ(log.slices.size(), size_t(c.expected));
  for (int i = 0; i < c.expected; i++) {
    EXPECT_EQ(log.totals[i], c.expected);
    EXPECT_EQ(log.slices[i], c.expected - i);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Rule, VolumeRender3DSliceCount,
  ::testing::Values(
    // Twice the truncated diagonal (55) at the default complexity.
    SliceCountCase{ "All", SoVolumeRender::ALL, 0, 0.5f, 110 },
    SliceCountCase{ "AllScaledByComplexity", SoVolumeRender::ALL, 0, 0.3f, 66 },
    SliceCountCase{ "ManualOneMore", SoVolumeRender::MANUAL, 10, 0.5f, 11 },
    SliceCountCase{ "ManualWithoutCountIsAll", SoVolumeRender::MANUAL, 0, 0.5f, 110 },
    SliceCountCase{ "ManualNegativeIsAll", SoVolumeRender::MANUAL, -5, 0.5f, 110 },
    SliceCountCase{ "Automatic", SoVolumeRender::AUTOMATIC, 10, 0.5f, 10 },
    SliceCountCase{ "AutomaticScaled", SoVolumeRender::AUTOMATIC, 10, 0.8f, 16 },
    SliceCountCase{ "AutomaticNoComplexity", SoVolumeRender::AUTOMATIC, 10, 0.0f, 0 }),
  [](const ::testing::TestParamInfo<SliceCountCase> & info) { return info.param.name; });

// The largest numSlices would cut a polygon per tile for two thousand
// million slices: the count stops at 16 per voxel of the diagonal (the
// diagonal of 32^3 is 55.4 voxels), with one warning.
TEST_F(VolumeRender3D, SliceCountIsBoundedByWhatTheVoxelsCanShow)
{
  this->volumerender->numSlicesControl = SoVolumeRender::MANUAL;
  this->volumerender->numSlices = 2147483647;
  SliceLog log;
  this->volumerender->setAbortCallback(logSlice, &log);
  orvane_test::MessageCapture messages;
  this->renderScene();
  this->renderScene();
  ASSERT_EQ(log.slices.size(), 2u * 16u * 56u);
  EXPECT_EQ(log.totals.front(), 16 * 56);
  EXPECT_EQ(messages.count(SoDebugError::WARNING), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "Pyx3DTexCube::render",
                                "2147483647 slices asked for, 896 drawn")) << messages.dump();
}

// ABORT stops the cutting; the slices cut so far, the nearest ones, are
// drawn. Tolerance as for the full stack.
TEST_F(VolumeRender3D, AbortDrawsTheNearestSlicesCutSoFar)
{
  this->volumerender->numSlicesControl = SoVolumeRender::MANUAL;
  this->volumerender->numSlices = 54;
  for (const int kept : { 0, 20, 30 }) {
    SCOPED_TRACE(testing::Message() << kept << " slices before ABORT");
    SliceLog log;
    log.answer = [kept](int total, int slice) {
      return total - slice == kept ? SoVolumeRender::ABORT : SoVolumeRender::CONTINUE;
    };
    this->volumerender->setAbortCallback(logSlice, &log);
    const Image image = this->renderScene();
    EXPECT_EQ(log.slices.size(), size_t(kept + 1)) << "no call after ABORT";
    const std::vector<int> layers = this->layersHit(55, [kept](int s) { return s < kept; });
    EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(over, layers), 3));
  }
}

TEST_F(VolumeRender3D, SkipLeavesOutThatSliceOnly)
{
  this->volumerender->numSlicesControl = SoVolumeRender::MANUAL;
  this->volumerender->numSlices = 54;
  SliceLog log;
  log.answer = [](int, int slice) {
    return slice % 2 ? SoVolumeRender::SKIP : SoVolumeRender::CONTINUE;
  };
  this->volumerender->setAbortCallback(logSlice, &log);
  const Image image = this->renderScene();
  EXPECT_EQ(log.slices.size(), 55u);
  // Slice s (0 the nearest) is asked as number 55 - s.
  const std::vector<int> layers = this->layersHit(55, [](int s) { return (55 - s) % 2 == 0; });
  EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(over, layers), 3));

  // A null callback draws every slice again.
  this->volumerender->setAbortCallback(NULL, NULL);
  const Image all = this->renderScene();
  EXPECT_EQ(log.slices.size(), 55u);
  EXPECT_TRUE(orvane_test::imagesNear(all, this->alongZ(over, this->layersHit(55, everySlice)), 3));
}

// ---------------------------------------------------------------------------
// Lighting.

namespace {

// Opaque colours, so that each pixel shows the nearest voxel.
Colour
opaqueColour(int v)
{
  return Colour{ double(v), double(255 - v), 180, 255 };
}

struct LightCase {
  const char * name;
  SbBool palette;
  SbVec3f direction;
  float intensity;
};

class VolumeRender3DLighting : public VolumeRender3D,
                               public ::testing::WithParamInterface<LightCase> {};

} // namespace

// A ramp rising along x has the gradient (-1, 0, 0) everywhere (it points
// from high to low values): each voxel's colour is scaled by
// max(gradient . light, 0) * intensity. RGBA textures are lit when they
// are built, palette textures with gradients by the lighting program;
// the latter's gradients are stored in bytes, so a zero component reads
// as -1/255 and the factor may be off by 1/255 of a colour: within 2
// levels.
TEST_P(VolumeRender3DLighting, ShadesARampAsTheLightingRuleDoes)
{
  const LightCase & c = GetParam();
  for (int k = 0; k < DIM; k++) for (int j = 0; j < DIM; j++) for (int i = 0; i < DIM; i++) {
    this->voxels[size_t(i) + DIM * (size_t(j) + DIM * size_t(k))] = uint8_t(20 + 7 * i);
  }
  this->useVoxels();
  this->setTable(opaqueColour);
  this->data->usePalettedTexture = c.palette;
  this->volumerender->lighting = TRUE;
  this->volumerender->lightDirection = c.direction;
  this->volumerender->lightIntensity = c.intensity;

  SbVec3f light = c.direction;
  light.normalize();
  const double factor = std::max(0.0, double(-light[0])) * c.intensity;
  auto lit = [factor](const Colour &, const Colour & src) {
    return Colour{ std::floor(src.r * factor), std::floor(src.g * factor),
                   std::floor(src.b * factor), 0 };
  };
  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_TRUE(orvane_test::imagesNear(image, this->alongZ(lit, { DIM - 1 }), 2));
}

INSTANTIATE_TEST_SUITE_P(
  Lights, VolumeRender3DLighting,
  ::testing::Values(
    LightCase{ "RGBAAlongGradient", FALSE, SbVec3f(-1, 0, 0), 1.0f },
    LightCase{ "RGBAAgainstGradient", FALSE, SbVec3f(1, 0, 0), 1.0f },
    LightCase{ "RGBADiagonal", FALSE, SbVec3f(-1, -1, -1), 1.0f },
    LightCase{ "RGBAHalfIntensity", FALSE, SbVec3f(-1, 0, 0), 0.5f },
    LightCase{ "PaletteAlongGradient", TRUE, SbVec3f(-1, 0, 0), 1.0f },
    LightCase{ "PaletteAgainstGradient", TRUE, SbVec3f(1, 0, 0), 1.0f },
    LightCase{ "PaletteDiagonal", TRUE, SbVec3f(-1, -1, -1), 1.0f },
    LightCase{ "PaletteHalfIntensity", TRUE, SbVec3f(-1, 0, 0), 0.5f }),
  [](const ::testing::TestParamInfo<LightCase> & info) { return info.param.name; });
