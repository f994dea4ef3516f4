// Edits of the transfer function's shift and offset reach the picture:
// on palette and RGBA textures, through 2D and 3D textures, after the
// volume was drawn with the old values, and for two renders of one
// volume whose transfer functions differ only there. Pixels are compared
// with the column maxima computed here from the voxels and the table.
//
// The process forces 3D textures (PYX_FORCE_3D_TEXTURES, read on each use
// until the library has decided); TEX2D storage hints take the 2D path.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxResourceManager.h"

#include "GLTestFixture.h"

using namespace orvane_test;

namespace {

const int DIM = 8;
const int PIXELS_PER_VOXEL = 6;

// Entry v of the table: every channel changes from one entry to the
// next, so an index one off shows. Entry 0 transparent black. Tables of
// other phases differ in red.
RGBA
entryColour(int v, int phase = 0)
{
  if (v == 0) return RGBA{ 0, 0, 0, 0 };
  return RGBA{ uint8_t((v * 37 + phase * 41) % 256), uint8_t((v * 11 + 60) % 256),
               uint8_t(255 - (v * 5) % 200), 255 };
}

// Exact table bytes: the table turns a float into value * 255 truncated.
float
exactFloat(int byte)
{
  return byte == 0 ? 0.0f : float((byte + 0.5) / 255.0);
}

SoTransferFunction *
makeTable(int shift, int offset, int phase = 0)
{
  std::vector<float> map;
  for (int v = 0; v < 256; v++) {
    const RGBA c = entryColour(v, phase);
    map.insert(map.end(), { exactFloat(c.r), exactFloat(c.g), exactFloat(c.b),
                            exactFloat(c.a) });
  }
  SoTransferFunction * tf = new SoTransferFunction;
  tf->predefColorMap = SoTransferFunction::NONE;
  tf->colorMapType = SoTransferFunction::RGBA;
  tf->colorMap.setValues(0, int(map.size()), map.data());
  tf->shift = shift;
  tf->offset = offset;
  return tf;
}

struct EditCase {
  const char * name;
  int storagehint;
  SbBool palette;
  int shift, offset;
};

class TransferEdit : public GLTest, public ::testing::WithParamInterface<EditCase> {
protected:
  TransferEdit(void) : GLTest(DIM * PIXELS_PER_VOXEL, DIM * PIXELS_PER_VOXEL) {}

  void SetUp(void) override
  {
    setenv("PYX_FORCE_3D_TEXTURES", "1", 0);
    GLTest::SetUp();
    // Values 1 to 120: shifted by 1 or offset by 5 they stay in the
    // table, so palette and RGBA textures show the same colours.
    this->voxels.resize(size_t(DIM) * DIM * DIM);
    for (size_t i = 0; i < this->voxels.size(); i++) {
      this->voxels[i] = uint8_t(1 + (i * 53 + i / 7) % 120);
    }
    this->data = this->makeData();
    this->data->ref();
  }

  void TearDown(void) override
  {
    this->data->unref();
    GLTest::TearDown();
  }

  SoVolumeData * makeData(void) const
  {
    const EditCase & c = GetParam();
    SoVolumeData * data = new SoVolumeData;
    data->setVolumeData(SbVec3s(DIM, DIM, DIM), const_cast<uint8_t *>(this->voxels.data()),
                        SoVolumeData::UNSIGNED_8BIT);
    data->setVolumeSize(SbBox3f(-1, -1, -1, 1, 1, 1));
    data->storageHint = c.storagehint;
    data->usePalettedTexture = c.palette;
    data->useCompressedTexture = FALSE;
    return data;
  }

  // Camera, white material, data, table and a maximum-intensity render
  // of every slice.
  static SoSeparator * makeScene(SoVolumeData * data, SoTransferFunction * tf)
  {
    SoSeparator * root = new SoSeparator;
    root->ref();
    root->addChild(makeOrthoCamera(-1, 1, -1, 1));
    root->addChild(makeWhiteMaterial());
    root->addChild(data);
    root->addChild(tf);
    SoVolumeRender * render = new SoVolumeRender;
    render->interpolation = SoVolumeRender::NEAREST;
    render->composition = SoVolumeRender::MAX_INTENSITY;
    root->addChild(render);
    return root;
  }

  // Each voxel column shows the largest channels of its entries.
  Image expected(int shift, int offset, int phase = 0) const
  {
    Image image(this->width, this->height, RGBA{ 0, 0, 0, 255 });
    for (int j = 0; j < DIM; j++) for (int i = 0; i < DIM; i++) {
      RGBA m{ 0, 0, 0, 255 };
      for (int k = 0; k < DIM; k++) {
        const int v = this->voxels[size_t(i) + DIM * (size_t(j) + DIM * size_t(k))];
        const RGBA c = entryColour(v * (1 << shift) + offset, phase);
        m = RGBA{ std::max(m.r, c.r), std::max(m.g, c.g), std::max(m.b, c.b), 255 };
      }
      for (int y = 0; y < PIXELS_PER_VOXEL; y++) for (int x = 0; x < PIXELS_PER_VOXEL; x++) {
        image.set(i * PIXELS_PER_VOXEL + x, j * PIXELS_PER_VOXEL + y, m);
      }
    }
    return image;
  }

  std::vector<uint8_t> voxels;
  SoVolumeData * data;
};

} // namespace

// The volume drawn, the edit made, drawn again: as a scene made with
// the edited values from the start (its own data node, so nothing is
// shared with the first), and as computed.
TEST_P(TransferEdit, EditedTransferFunctionDrawsLikeAFreshOne)
{
  const EditCase & c = GetParam();
  SoTransferFunction * tf = makeTable(0, 0);
  SoSeparator * root = makeScene(this->data, tf);
  ASSERT_TRUE(imagesNear(this->render(root), this->expected(0, 0), 1));

  tf->shift = c.shift;
  tf->offset = c.offset;
  const Image edited = this->render(root);
  EXPECT_TRUE(imagesNear(edited, this->expected(c.shift, c.offset), 1));

  SoSeparator * fresh = makeScene(this->makeData(), makeTable(c.shift, c.offset));
  EXPECT_TRUE(imagesNear(edited, this->render(fresh), 0));
  EXPECT_TRUE(this->glErrors().empty());
  fresh->unref();
  root->unref();
}

// Two renders of one volume whose tables differ only in shift or offset,
// the first still holding its textures: each shows its own colours.
TEST_P(TransferEdit, TablesDifferingInTheMappingShareNoTexture)
{
  const EditCase & c = GetParam();
  SoSeparator * plain = makeScene(this->data, makeTable(0, 0));
  SoSeparator * mapped = makeScene(this->data, makeTable(c.shift, c.offset));
  EXPECT_TRUE(imagesNear(this->render(plain), this->expected(0, 0), 1));
  EXPECT_TRUE(imagesNear(this->render(mapped), this->expected(c.shift, c.offset), 1));
  EXPECT_TRUE(imagesNear(this->render(plain), this->expected(0, 0), 1));
  EXPECT_TRUE(this->glErrors().empty());
  mapped->unref();
  plain->unref();
}

// An application swapping transfer functions in and out of a scene it
// keeps drawing: each dropped node's table leaves the cache, and the
// context's entries (the tables' 1D textures) do not pile up.
TEST_P(TransferEdit, DroppedTransferFunctionsLeaveTheCacheAndTheContextBounded)
{
  SoTransferFunction * tf = makeTable(0, 0);
  SoSeparator * root = makeScene(this->data, tf);
  const uint32_t contextid = this->context().getCacheContext();
  size_t entries = 0;
  for (int round = 0; round < 40; round++) {
    const int phase = round % 6;
    SoTransferFunction * next = makeTable(0, 0, phase);
    root->replaceChild(tf, next); // the old node dies here
    tf = next;
    ASSERT_TRUE(imagesNear(this->render(root), this->expected(0, 0, phase), 1)) << "round " << round;
    EXPECT_EQ(PyxCLUT::getNumCachedTables(), 1u) << "round " << round;
    const size_t now = PyxResourceManager::getInstance(contextid)->getNumEntries();
    if (round == 1) entries = now;
    if (round > 1) EXPECT_LE(now, entries) << "round " << round;
  }
  root->unref();
  EXPECT_EQ(PyxCLUT::getNumCachedTables(), 0u);
  EXPECT_TRUE(this->glErrors().empty());
}

// A node made where a dropped one lived draws with its own table. The
// allocator hands the address back at once where nothing holds it (in
// the sanitizer build only without quarantine: EnvTests.cmake).
TEST_P(TransferEdit, NodeAtADroppedNodesAddressDrawsItsOwnTable)
{
  SoTransferFunction * tf = makeTable(0, 0);
  SoSeparator * root = makeScene(this->data, tf);
  const int slot = root->findChild(tf);
  ASSERT_TRUE(imagesNear(this->render(root), this->expected(0, 0), 1));
  std::set<const void *> dead;
  int reused = 0;
  for (int round = 1; round < 32 && reused < 3; round++) {
    const int phase = round % 6;
    dead.insert(tf);
    root->removeChild(slot); // the old node dies here
    tf = makeTable(0, 0, phase);
    root->insertChild(tf, slot);
    reused += int(dead.count(tf));
    ASSERT_TRUE(imagesNear(this->render(root), this->expected(0, 0, phase), 1)) << "round " << round;
  }
  root->unref();
  if (reused == 0) GTEST_SKIP() << "the allocator gave no new node a dropped node's address";
}

// A table that hides every voxel, dropped, and a visible one made in
// its place: the bricks the hidden one left out are drawn again, also
// where the new table takes the dropped one's address.
TEST_P(TransferEdit, VisibleTableAfterADroppedHiddenOneDrawsTheVolume)
{
  SoTransferFunction * tf = makeTable(0, 0);
  SoSeparator * root = makeScene(this->data, tf);
  const int slot = root->findChild(tf);
  const Image black(this->width, this->height, RGBA{ 0, 0, 0, 255 });
  for (int round = 0; round < 24; round++) {
    const bool hidden = round % 2 == 0;
    root->removeChild(slot); // the old node dies here
    tf = makeTable(0, 0, round % 6);
    if (hidden) tf->reMap(200, 255); // above every voxel value
    root->insertChild(tf, slot);
    ASSERT_TRUE(imagesNear(this->render(root), hidden ? black : this->expected(0, 0, round % 6), 1))
      << "round " << round;
  }
  root->unref();
}

namespace {

const int TEX2D = SoVolumeData::TEX2D;
const int TEX3D = SoVolumeData::TEX3D;
const EditCase editcases[] = {
  { "PaletteStackOffset", TEX2D, TRUE, 0, 5 },
  { "RGBAStackOffset", TEX2D, FALSE, 0, 5 },
  { "PaletteCubeOffset", TEX3D, TRUE, 0, 5 },
  { "RGBACubeOffset", TEX3D, FALSE, 0, 5 },
  { "PaletteStackShift", TEX2D, TRUE, 1, 0 },
  { "RGBACubeShift", TEX3D, FALSE, 1, 0 },
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, TransferEdit, ::testing::ValuesIn(editcases),
                         [](const ::testing::TestParamInfo<EditCase> & info) {
                           return std::string(info.param.name);
                         });
