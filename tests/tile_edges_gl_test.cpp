// Tile edges under LINEAR filtering. A noise volume cut into many small
// sub-pages must look the same as the same volume drawn as one tile:
// filtering at a tile's edge has to blend the neighbouring tile's voxels,
// not repeat the tile's own last texel (a step) or fade to black (a
// seam). Each axis, SoOrthoSlice and SoVolumeRender (2D textures), palette
// and RGBA textures.

#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "SliceScene.h"
#include "StateReader.h"

using namespace orvane_test;

namespace {

// 20 voxels a side, 8 pixels per voxel: pixels fall between texel
// centres everywhere, and on both sides of every tile edge.
const int SIDE = 20;
const int VIEW = 160;
// Tiles of 8 give edges at 8 and 16 and a partial last tile; 32 holds
// the whole page in one tile.
const int TILED = 8;
const int SINGLE = 32;
// Filtering weights come from the rasteriser's fixed-point texture
// coordinates, which differ a little between a tile's coordinates and
// the whole page's.
const int FILTER_ROUNDING = 2;

TestVolume
noiseVolume(void)
{
  TestVolume volume;
  volume.dims = SbVec3s(SIDE, SIDE, SIDE);
  volume.voxels.resize(size_t(SIDE) * SIDE * SIDE);
  std::mt19937 random(12);
  std::uniform_int_distribution<int> byte(0, 255);
  for (uint8_t & v : volume.voxels) v = uint8_t(byte(random));
  return volume;
}

// Smooth in colour and alpha, so that an index filtered by the palette
// path and a colour filtered by the RGBA path both change gradually.
std::vector<float>
rampTable(float alpha)
{
  std::vector<float> rgba(256 * 4);
  for (int i = 0; i < 256; i++) {
    rgba[i * 4 + 0] = float(i) / 255.0f;
    rgba[i * 4 + 1] = float(255 - i) / 255.0f;
    rgba[i * 4 + 2] = float(i) / 510.0f + 0.25f;
    rgba[i * 4 + 3] = alpha;
  }
  return rgba;
}

enum Shape { ORTHO_SLICE, VOLUME_RENDER };

struct TileEdgeCase {
  Shape shape;
  int axis;
  bool palette;
};

std::string
caseName(const ::testing::TestParamInfo<TileEdgeCase> & info)
{
  const TileEdgeCase & c = info.param;
  return std::string(c.shape == ORTHO_SLICE ? "OrthoSlice" : "VolumeRender") +
    "Axis" + std::to_string(c.axis) + (c.palette ? "Palette" : "RGBA");
}

// One scene: camera along the axis over the page, white material, the
// volume with a page size, the table and the shape, all filtering LINEAR.
class TileEdgeScene {
public:
  TileEdgeScene(const TestVolume & volume, const TileEdgeCase & c, int pagesize)
    : root(new SoSeparator), usedpalettes(FALSE)
  {
    this->root->ref();
    this->root->addChild(makeSliceCamera(c.axis, 0.0f, 0.0f, float(SIDE)));
    SoMaterial * white = new SoMaterial;
    white->diffuseColor.setValue(1, 1, 1);
    this->root->addChild(white);

    SoVolumeData * data = new SoVolumeData;
    data->setVolumeData(volume.dims, const_cast<uint8_t *>(volume.voxels.data()));
    data->setVolumeSize(SbBox3f(0, 0, 0, SIDE, SIDE, SIDE));
    data->setPageSize(pagesize);
    data->storageHint = SoVolumeData::TEX2D;
    data->usePalettedTexture = c.palette;
    data->useCompressedTexture = FALSE; // lossy
    this->root->addChild(data);
    this->root->addChild(new StateReader([this](SoAction * action, SoState *) {
      if (!action->isOfType(SoGLRenderAction::getClassTypeId())) return;
      this->usedpalettes =
        PyxCLUT::usePaletteTextures(static_cast<SoGLRenderAction *>(action));
    }));

    if (c.shape == ORTHO_SLICE) {
      this->root->addChild(makeTransferFunction(rampTable(1.0f)));
      SoOrthoSlice * slice = new SoOrthoSlice;
      slice->axis.setValue(c.axis);
      slice->sliceNumber = SIDE / 2 + 1;
      slice->interpolation = SoOrthoSlice::LINEAR;
      this->root->addChild(slice);
    }
    else {
      this->root->addChild(makeTransferFunction(rampTable(0.15f)));
      SoVolumeRender * render = new SoVolumeRender;
      render->interpolation = SoVolumeRender::LINEAR;
      this->root->addChild(render);
    }
  }
  ~TileEdgeScene() { this->root->unref(); }

  SoSeparator * root;
  SbBool usedpalettes;
};

class TileEdges : public GLTest, public ::testing::WithParamInterface<TileEdgeCase> {
protected:
  TileEdges(void) : GLTest(VIEW, VIEW) {}
};

TEST_P(TileEdges, TiledVolumeLooksLikeOneTile)
{
  const TileEdgeCase & c = GetParam();
  const TestVolume volume = noiseVolume();
  TileEdgeScene tiled(volume, c, TILED), single(volume, c, SINGLE);
  MessageCapture capture;
  const Image tiledimage = this->render(tiled.root);
  const Image singleimage = this->render(single.root);
  ASSERT_EQ(tiled.usedpalettes, SbBool(c.palette));
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_TRUE(imagesNear(tiledimage, singleimage, FILTER_ROUNDING));
  // The picture is the noise, not an empty or uniform view.
  std::set<int> reds;
  for (int y = 0; y < VIEW; y++) {
    for (int x = 0; x < VIEW; x++) reds.insert(singleimage.at(x, y).r);
  }
  EXPECT_GT(reds.size(), 64u);
}

std::vector<TileEdgeCase>
allCases(void)
{
  std::vector<TileEdgeCase> cases;
  for (Shape shape : { ORTHO_SLICE, VOLUME_RENDER }) {
    for (int axis = 0; axis < 3; axis++) {
      for (bool palette : { true, false }) cases.push_back(TileEdgeCase{ shape, axis, palette });
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, TileEdges, ::testing::ValuesIn(allCases()), caseName);

} // namespace
