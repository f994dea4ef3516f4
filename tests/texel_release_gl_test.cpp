// Texture objects give up their texels once OpenGL holds them: after a
// frame the tiles hold no texel buffers; another context, a context
// that comes back under a dead one's id, and a re-upload after the
// compression setting changed convert the tile again into the same
// texels; a palette table swap converts nothing.
//
// The process forces 3D textures (PYX_FORCE_3D_TEXTURES, read until the
// library has decided); TEX2D storage hints take the 2D path.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/render/common/Pyx3DRGBATexture.h"
#include "DarezoZid/render/common/PyxTextureObject.h"
#include "GLTestFixture.h"
#include "TextureObjectScene.h"

using namespace orvane_test;

namespace {

struct PathCase {
  const char * name;
  bool is3d;
  bool palette;
};

// A 32^3 volume in 16^3 tiles (2D: 16 x 16 pages), drawn by
// SoVolumeRender through an orthographic camera.
class TexelRelease : public GLTest, public ::testing::WithParamInterface<PathCase> {
protected:
  TexelRelease(void) : GLTest(64, 64) {}

  void SetUp(void) override
  {
    setenv("PYX_FORCE_3D_TEXTURES", "1", 0);
    GLTest::SetUp();
    const PathCase & c = GetParam();
    this->root = new SoSeparator;
    this->root->ref();
    this->root->addChild(makeOrthoCamera(-1, 1, -1, 1));
    SoMaterial * white = new SoMaterial;
    white->diffuseColor.setValue(1, 1, 1);
    this->root->addChild(white);
    this->data = new SoVolumeData;
    this->data->storageHint = c.is3d ? SoVolumeData::TEX3D : SoVolumeData::TEX2D;
    this->data->usePalettedTexture = c.palette;
    this->data->useCompressedTexture = FALSE;
    this->voxels.resize(32 * 32 * 32);
    for (int z = 0; z < 32; z++) for (int y = 0; y < 32; y++) for (int x = 0; x < 32; x++) {
      this->voxels[x + 32 * (y + 32 * z)] = uint8_t((x * 37 + y * 11 + z * 53 + 20) & 0xff);
    }
    this->data->setVolumeData(SbVec3s(32, 32, 32), this->voxels.data(),
                              SoVolumeData::UNSIGNED_8BIT);
    this->data->setVolumeSize(SbBox3f(-1, -1, -1, 1, 1, 1));
    this->data->setPageSize(16);
    this->root->addChild(this->data);
    this->transferfunction = new SoTransferFunction;
    this->setTable(0);
    this->root->addChild(this->transferfunction);
    this->root->addChild(new SoVolumeRender);
  }

  void TearDown(void) override
  {
    this->root->unref();
    GLTest::TearDown();
  }

  // A map of opaque-enough colours that differ per entry and variant.
  void setTable(int variant)
  {
    std::vector<float> map;
    for (int v = 0; v < 256; v++) {
      map.push_back(float((v * (37 + variant)) % 256) / 255.0f);
      map.push_back(float((v * 11 + 60 + 40 * variant) % 256) / 255.0f);
      map.push_back(float(255 - (v * 5) % 200) / 255.0f);
      map.push_back(float(40 + (v * 3) % 196) / 255.0f);
    }
    this->transferfunction->predefColorMap = SoTransferFunction::NONE;
    this->transferfunction->colorMapType = SoTransferFunction::RGBA;
    this->transferfunction->colorMap.setValues(0, int(map.size()), map.data());
  }

  Image renderScene(void) { return this->render(this->root); }

  Image renderIn(orvane::HeadlessGLContext & other)
  {
    other.render(this->root);
    return Image(this->width, this->height, other.readPixels());
  }

  static bool showsSomething(const Image & image)
  {
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
      if (image.pixels[i] || image.pixels[i + 1] || image.pixels[i + 2]) return true;
    }
    return false;
  }

  SoSeparator * root;
  SoVolumeData * data;
  SoTransferFunction * transferfunction;
  std::vector<uint8_t> voxels;
};

} // namespace

TEST_P(TexelRelease, TilesHoldNoTexelsAfterAFrameAndConvertOnce)
{
  const size_t heldbefore = PyxTextureObject::getHeldTexelBytes();
  const unsigned long convertedbefore = PyxTextureObject::getConversionCount();
  const Image first = this->renderScene();
  ASSERT_TRUE(showsSomething(first));
  EXPECT_GT(PyxTextureObject::getConversionCount(), convertedbefore);
  EXPECT_EQ(PyxTextureObject::getHeldTexelBytes(), heldbefore);

  const unsigned long converted = PyxTextureObject::getConversionCount();
  EXPECT_TRUE(imagesNear(this->renderScene(), first, 0));
  EXPECT_EQ(PyxTextureObject::getConversionCount(), converted);
  EXPECT_EQ(PyxTextureObject::getHeldTexelBytes(), heldbefore);
  EXPECT_TRUE(this->glErrors().empty());
}

TEST_P(TexelRelease, AnotherAndARecreatedContextDrawTheSamePicture)
{
  const size_t heldbefore = PyxTextureObject::getHeldTexelBytes();
  const Image first = this->renderScene();
  ASSERT_TRUE(showsSomething(first));

  uint32_t deadid = 0;
  {
    orvane::HeadlessGLContext second(this->width, this->height);
    ASSERT_TRUE(second.isValid());
    deadid = second.getCacheContext();
    const unsigned long converted = PyxTextureObject::getConversionCount();
    EXPECT_TRUE(imagesNear(this->renderIn(second), first, 0));
    // The tiles were converted again for this context, and released.
    EXPECT_GT(PyxTextureObject::getConversionCount(), converted);
    EXPECT_EQ(PyxTextureObject::getHeldTexelBytes(), heldbefore);
    EXPECT_TRUE(this->glErrors().empty());
    SoContextHandler::destructingContext(deadid);
  }

  // A context that comes back under the dead one's id uploads anew.
  {
    orvane::HeadlessGLContext third(this->width, this->height);
    ASSERT_TRUE(third.isValid());
    third.getRenderAction()->setCacheContext(deadid);
    EXPECT_TRUE(imagesNear(this->renderIn(third), first, 0));
    EXPECT_EQ(PyxTextureObject::getHeldTexelBytes(), heldbefore);
    EXPECT_TRUE(this->glErrors().empty());
    SoContextHandler::destructingContext(deadid);
  }

  // The first context kept its textures: nothing is converted there.
  this->context().makeCurrent();
  const unsigned long converted = PyxTextureObject::getConversionCount();
  EXPECT_TRUE(imagesNear(this->renderScene(), first, 0));
  EXPECT_EQ(PyxTextureObject::getConversionCount(), converted);
}

TEST_P(TexelRelease, TableSwapConvertsOnlyRGBATiles)
{
  const Image before = this->renderScene();
  const unsigned long converted = PyxTextureObject::getConversionCount();
  this->setTable(1);
  const Image after = this->renderScene();
  EXPECT_FALSE(imagesNear(after, before, 0));
  if (GetParam().palette) EXPECT_EQ(PyxTextureObject::getConversionCount(), converted);
  else EXPECT_GT(PyxTextureObject::getConversionCount(), converted);
}

const PathCase pathcases[] = {
  { "Pages2DPalette", false, true },
  { "Pages2DRGBA", false, false },
  { "Cube3DPalette", true, true },
  { "Cube3DRGBA", true, false },
};

INSTANTIATE_TEST_SUITE_P(Paths, TexelRelease, ::testing::ValuesIn(pathcases),
                         [](const ::testing::TestParamInfo<PathCase> & info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Objects converted again keep the settings of their first conversion.

class TexelReconversion : public TextureObjectTest {};

TEST_F(TexelReconversion, ObjectReleasesItsTexelsOnUpload)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->during([&](SoGLRenderAction * action, SoState * state) {
    const size_t heldbefore = PyxTextureObject::getHeldTexelBytes();
    PyxTextureObject * obj = this->createCube(action, state, SbBox3s(0, 0, 0, 4, 4, 4));
    ASSERT_TRUE(obj != NULL);
    EXPECT_TRUE(obj->holdsTexels());
    EXPECT_EQ(PyxTextureObject::getHeldTexelBytes(), heldbefore + 4 * 4 * 4 * 4);
    EXPECT_NE(obj->getGLTexture(action), 0u);
    EXPECT_FALSE(obj->holdsTexels());
    EXPECT_EQ(PyxTextureObject::getHeldTexelBytes(), heldbefore);
  });
}

// The compression setting changed: the RGBA texture is uploaded again,
// from texels converted again with the light of the first conversion
// although the state's light has changed since.
TEST_F(TexelReconversion, CompressionChangeReuploadsTheFirstTexels)
{
  if (!PyxGLCapabilities::has(cc_glglue_instance(this->context().getCacheContext()),
                              PyxGLCapabilities::TEXTURE_COMPRESSION)) {
    GTEST_SKIP() << "no texture compression";
  }
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->settings.lighting = TRUE;
  this->settings.lightdirection = SbVec3f(-1, 1, 0.5f);
  this->settings.lightdirection.normalize();
  this->settings.compressed = TRUE;
  const SbBox3s cube(0, 0, 0, 8, 8, 8);
  const SbVec3s dims(8, 8, 8);
  PyxTextureObject * obj = NULL;
  uint32_t firstname = 0;
  std::vector<uint8_t> first;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    obj = this->createCube(action, state, cube);
    ASSERT_TRUE(obj != NULL);
    firstname = obj->getGLTexture(action);
    first = readTexture(GL_TEXTURE_3D, firstname, GL_RGBA, dims, 4);
  });
  ASSERT_TRUE(obj != NULL);
  EXPECT_FALSE(obj->holdsTexels());

  this->settings.compressed = FALSE;
  this->settings.lightdirection = SbVec3f(0, 0, -1);
  this->during([&](SoGLRenderAction * action, SoState *) {
    const uint32_t again = obj->getGLTexture(action);
    EXPECT_NE(again, firstname);
    EXPECT_EQ(readTexture(GL_TEXTURE_3D, again, GL_RGBA, dims, 4), first);
  });
  EXPECT_FALSE(obj->holdsTexels());
  EXPECT_TRUE(glErrors().empty());
}

// Another context converts a palette page again with the shift and
// offset it was first converted with, whatever the transfer function
// says now.
TEST_F(TexelReconversion, AnotherContextConvertsWithTheFirstShiftAndOffset)
{
  Volume volume(SbVec3s(8, 8, 8), 1);
  this->useVolume(volume);
  this->settings.palette = TRUE;
  this->tf->shift = 1;
  this->tf->offset = 3;
  const SbVec3s framed(4 + 2, 4 + 2, 1);
  PyxTextureObject * obj = NULL;
  std::vector<uint8_t> first;
  this->during([&](SoGLRenderAction * action, SoState * state) {
    obj = this->createPage(action, state, SbBox2s(0, 0, 4, 4));
    ASSERT_TRUE(obj != NULL);
    const uint32_t texid = obj->getGLTexture(action);
    ASSERT_NE(texid, 0u);
    first = readTexture(GL_TEXTURE_2D, texid, GL_RED, framed, 1);
  });
  ASSERT_TRUE(obj != NULL);
  ASSERT_TRUE(obj->holdsFrame(this->context().getCacheContext()));

  this->tf->shift = 0;
  this->tf->offset = 0;
  orvane::HeadlessGLContext second(this->width, this->height);
  ASSERT_TRUE(second.isValid());
  this->during([&](SoGLRenderAction * action, SoState * state) {
    // Its holder draws it there; the registry would give a user of the
    // new values an object of its own.
    EXPECT_NE(this->createPage(action, state, SbBox2s(0, 0, 4, 4)), obj);
    ASSERT_TRUE(obj->holdsFrame(action->getCacheContext()) == FALSE);
    EXPECT_EQ(readTexture(GL_TEXTURE_2D, obj->getGLTexture(action), GL_RED, framed, 1),
              first);
  }, &second);
  EXPECT_FALSE(obj->holdsTexels());
  SoContextHandler::destructingContext(second.getCacheContext());
  this->context().makeCurrent();
}
