// The 3D texture cube and its handler on a real context: the tile grid,
// tiles built once and kept, transparent tiles without a texture, edits
// that rebuild only the tiles they touch, the cube kept or replaced as
// the light changes, the oblique cut, the composition fallbacks, and
// textures per context.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/system/gl.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/render/3D/Pyx3DTexCube.h"
#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"
#include "DarezoZid/render/common/PyxCompositionBlending.h"
#include "DarezoZid/render/common/PyxTextureObject.h"
#include "CubeShape.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "StateReader.h"

using orvane_test::CubeShape;
using orvane_test::Image;
using orvane_test::RGBA;

namespace {

// Entry 0 transparent black, every other entry a colour of its own with
// alpha from 64 to 254 (bytes exact: half a step above each).
std::vector<float>
table(int transparentbelow)
{
  std::vector<float> map;
  for (int v = 0; v < 256; v++) {
    const double a = v < transparentbelow ? 0 : 64 + (v * 3) % 191;
    const double c[4] = { double((v * 37) % 256), double((v * 11 + 60) % 256),
                          double(255 - (v * 5) % 200), a };
    for (double byte : c) map.push_back(byte == 0 ? 0.0f : float((byte + 0.5) / 255.0));
  }
  return map;
}

class Cube3D : public orvane_test::GLTest {
protected:
  Cube3D(void) : GLTest(64, 64) {}

  void SetUp(void) override
  {
    GLTest::SetUp();
    PyxGLCapabilities::clearOverrides();
    this->root = new SoSeparator;
    this->root->ref();
    this->root->addChild(orvane_test::makeOrthoCamera(-1, 1, -1, 1));
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->data = new SoVolumeData;
    this->data->useCompressedTexture = FALSE;
    this->root->addChild(this->data);
    this->transferfunction = new SoTransferFunction;
    this->transferfunction->predefColorMap = SoTransferFunction::NONE;
    this->transferfunction->colorMapType = SoTransferFunction::RGBA;
    this->setTable(1);
    this->root->addChild(this->transferfunction);
    this->shape = new CubeShape;
    this->root->addChild(this->shape);
  }

  void TearDown(void) override
  {
    this->root->unref();
    PyxGLCapabilities::clearOverrides();
    GLTest::TearDown();
  }

  void setTable(int transparentbelow)
  {
    const std::vector<float> map = table(transparentbelow);
    this->transferfunction->colorMap.setValues(0, int(map.size()), map.data());
  }

  // A volume of dims with values 1 + (i * 7 + j * 13 + k * 29) % 250,
  // in the box (-1..1)^3.
  void useVolume(const SbVec3s & dims)
  {
    this->dims = dims;
    this->voxels.resize(size_t(dims[0]) * dims[1] * dims[2]);
    for (int k = 0; k < dims[2]; k++) for (int j = 0; j < dims[1]; j++) {
      for (int i = 0; i < dims[0]; i++) {
        this->voxel(i, j, k) = uint8_t(1 + (i * 7 + j * 13 + k * 29) % 250);
      }
    }
    this->data->setVolumeData(dims, this->voxels.data());
    this->data->setVolumeSize(SbBox3f(-1, -1, -1, 1, 1, 1));
  }

  uint8_t & voxel(int i, int j, int k)
  {
    return this->voxels[size_t(i) + size_t(this->dims[0]) *
                        (size_t(j) + size_t(this->dims[1]) * size_t(k))];
  }

  const Pyx3DTexCube * cube(void) const
  {
    return this->shape->handler ? this->shape->handler->getCube() : NULL;
  }

  const Pyx3DTexCube::SubCubeItem * item(int col, int row, int depth) const
  {
    return this->cube() ? this->cube()->peekSubCube(col, row, depth) : NULL;
  }

  // The texture object of a tile, held so that its address is not
  // reused while the test compares.
  PyxRef<PyxTextureObject> texture(int col, int row, int depth) const
  {
    const Pyx3DTexCube::SubCubeItem * it = this->item(col, row, depth);
    if (!it || !it->cube) return PyxRef<PyxTextureObject>();
    return PyxRef<PyxTextureObject>(const_cast<PyxTextureObject *>(it->cube->getTextureObject()));
  }

  Image renderScene(void) { return this->render(this->root); }

  SoSeparator * root;
  SoVolumeData * data;
  SoTransferFunction * transferfunction;
  CubeShape * shape;
  SbVec3s dims;
  std::vector<uint8_t> voxels;
};

} // namespace

// 100 x 60 x 30 voxels in tiles of 64: two columns, the second of 36
// voxels starting at x = 14 in the cube's space.
TEST_F(Cube3D, TilesCoverTheVolumeInGridOrder)
{
  this->useVolume(SbVec3s(100, 60, 30));
  this->data->setPageSize(64);
  this->renderScene();
  ASSERT_TRUE(this->cube() != NULL);
  EXPECT_EQ(this->cube()->getSubCubeSize(), SbVec3s(64, 64, 64));
  EXPECT_EQ(this->cube()->getGridSize(), SbVec3s(2, 1, 1));
  const Pyx3DTexCube::SubCubeItem * second = this->item(1, 0, 0);
  ASSERT_TRUE(second != NULL && second->cube != NULL);
  EXPECT_EQ(this->item(0, 0, 0)->origin, SbVec3f(-50, -30, -15));
  EXPECT_EQ(second->origin, SbVec3f(14, -30, -15));
  EXPECT_EQ(second->cube->getCubeSize(), SbVec3s(36, 60, 30));
}

// PYX_FORCE_SUBCUBE_SIZE, read on each use, fixes the tile size.
TEST_F(Cube3D, ForcedSubCubeSizeWinsOverThePageSize)
{
  this->useVolume(SbVec3s(40, 20, 20));
  this->data->setPageSize(64);
  setenv("PYX_FORCE_SUBCUBE_SIZE", "16", 1);
  this->renderScene();
  unsetenv("PYX_FORCE_SUBCUBE_SIZE");
  ASSERT_TRUE(this->cube() != NULL);
  EXPECT_EQ(this->cube()->getSubCubeSize(), SbVec3s(16, 16, 16));
  EXPECT_EQ(this->cube()->getGridSize(), SbVec3s(3, 2, 2));
}

// A forced size that is no power of two, 0, negative or not a number is
// reported once, with the text, and the page size rules, render after
// render.
struct ForcedSizeCase {
  const char * name;
  const char * value;
};

class Cube3DForcedSize : public Cube3D, public ::testing::WithParamInterface<ForcedSizeCase> {};

TEST_P(Cube3DForcedSize, UnusableValueIsReportedOnceAndIgnored)
{
  const char * value = GetParam().value;
  this->useVolume(SbVec3s(40, 20, 20));
  setenv("PYX_FORCE_SUBCUBE_SIZE", value, 1);
  orvane_test::MessageCapture messages;
  this->data->setPageSize(32);
  this->renderScene();
  this->data->setPageSize(64);
  this->renderScene();
  unsetenv("PYX_FORCE_SUBCUBE_SIZE");
  ASSERT_TRUE(this->cube() != NULL);
  EXPECT_EQ(this->cube()->getSubCubeSize(), SbVec3s(64, 64, 64));
  EXPECT_EQ(messages.count(SoDebugError::WARNING), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "Pyx3DTexCube::clampSubCubeSize",
                                "PYX_FORCE_SUBCUBE_SIZE must be a power of two"))
    << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "Pyx3DTexCube::clampSubCubeSize",
                                std::string("not '") + value + "' -- ignored"))
    << messages.dump();
}

INSTANTIATE_TEST_SUITE_P(
  Values, Cube3DForcedSize,
  ::testing::Values(ForcedSizeCase{ "NotAPowerOfTwo", "24" }, ForcedSizeCase{ "Zero", "0" },
                    ForcedSizeCase{ "Negative", "-16" }, ForcedSizeCase{ "NotANumber", "abc" },
                    ForcedSizeCase{ "TrailingText", "16x" }, ForcedSizeCase{ "Empty", "" }),
  [](const ::testing::TestParamInfo<ForcedSizeCase> & info) { return info.param.name; });

// With RGBA textures a tile whose texels are all transparent gets no
// texture; a table that shows its voxels builds it. The texels of a
// framed tile include two layers of its neighbour's voxels, which
// filtering near the face blends in: those must be transparent too.
TEST_F(Cube3D, TransparentTilesBuildNoTexture)
{
  this->useVolume(SbVec3s(32, 16, 16));
  for (int k = 0; k < 16; k++) for (int j = 0; j < 16; j++) {
    for (int i = 0; i < 18; i++) this->voxel(i, j, k) = 0;
  }
  this->data->setPageSize(16);
  this->data->usePalettedTexture = FALSE;
  this->renderScene();
  ASSERT_TRUE(this->item(0, 0, 0) != NULL && this->item(1, 0, 0) != NULL);
  EXPECT_TRUE(this->item(0, 0, 0)->invisible);
  EXPECT_TRUE(this->item(0, 0, 0)->cube == NULL);
  EXPECT_FALSE(this->item(1, 0, 0)->invisible);

  // Entry 0 visible now.
  this->setTable(0);
  this->renderScene();
  EXPECT_FALSE(this->item(0, 0, 0)->invisible);
  EXPECT_TRUE(this->item(0, 0, 0)->cube != NULL);
}

TEST_F(Cube3D, SteadyFramesBuildNothing)
{
  this->useVolume(SbVec3s(32, 16, 16));
  this->data->setPageSize(16);
  this->renderScene();
  const Pyx3DTexCube * first = this->cube();
  const PyxRef<PyxTextureObject> left = this->texture(0, 0, 0);
  const PyxRef<PyxTextureObject> right = this->texture(1, 0, 0);
  ASSERT_TRUE(left && right);
  this->renderScene();
  EXPECT_EQ(this->cube(), first);
  EXPECT_EQ(this->texture(0, 0, 0).get(), left.get());
  EXPECT_EQ(this->texture(1, 0, 0).get(), right.get());
}

// A voxel changed in the right tile rebuilds that tile only; one at the
// left tile's face also rebuilds the right tile, whose frame holds it.
// The same voxels in another buffer are another volume.
TEST_F(Cube3D, EditedVolumeRebuildsOnlyTheTilesItTouched)
{
  this->useVolume(SbVec3s(48, 16, 16));
  this->data->setPageSize(16);
  this->renderScene();
  PyxRef<PyxTextureObject> before[3];
  for (int i = 0; i < 3; i++) before[i] = this->texture(i, 0, 0);
  ASSERT_TRUE(before[0] && before[1] && before[2]);
  const SbBool framed = before[0]->getUploadFrame() > 0;

  this->voxel(40, 5, 5) = 200;
  this->data->touch();
  this->renderScene();
  EXPECT_EQ(this->texture(0, 0, 0).get(), before[0].get());
  EXPECT_EQ(this->texture(1, 0, 0).get(), before[1].get());
  EXPECT_NE(this->texture(2, 0, 0).get(), before[2].get());

  for (int i = 0; i < 3; i++) before[i] = this->texture(i, 0, 0);
  this->voxel(15, 5, 5) = 77;
  this->data->touch();
  this->renderScene();
  EXPECT_NE(this->texture(0, 0, 0).get(), before[0].get());
  if (framed) EXPECT_NE(this->texture(1, 0, 0).get(), before[1].get());
  EXPECT_EQ(this->texture(2, 0, 0).get(), before[2].get());

  for (int i = 0; i < 3; i++) before[i] = this->texture(i, 0, 0);
  const std::vector<uint8_t> copy = this->voxels;
  this->data->setVolumeData(this->dims, const_cast<uint8_t *>(copy.data()));
  this->renderScene();
  for (int i = 0; i < 3; i++) EXPECT_NE(this->texture(i, 0, 0).get(), before[i].get()) << i;
}

// RGBA textures carry the light in their texels: a new light builds a
// new cube. Palette textures take it at draw time and are kept.
TEST_F(Cube3D, NewLightRebuildsRGBATexturesOnly)
{
  this->useVolume(SbVec3s(16, 16, 16));
  this->shape->lighting = TRUE;
  for (const SbBool palette : { FALSE, TRUE }) {
    SCOPED_TRACE(palette ? "palette textures" : "RGBA textures");
    this->data->usePalettedTexture = palette;
    this->shape->lightdirection.setValue(-1, 0, 0);
    this->renderScene();
    const PyxRef<PyxTextureObject> before = this->texture(0, 0, 0);
    ASSERT_TRUE(before);
    this->shape->lightdirection.setValue(0, -1, 0);
    this->renderScene();
    if (palette) EXPECT_EQ(this->texture(0, 0, 0).get(), before.get());
    else EXPECT_NE(this->texture(0, 0, 0).get(), before.get());
  }
}

namespace {

// The colour a voxel value shows, blended once over black.
RGBA
blendedOverBlack(int v)
{
  const std::vector<float> map = table(1);
  const float * e = &map[size_t(v) * 4];
  const double a = std::floor(e[3] * 255.0) / 255.0;
  auto c = [a](float f) { return uint8_t(std::lround(std::floor(f * 255.0) * a)); };
  return RGBA{ c(e[0]), c(e[1]), c(e[2]), 255 };
}

} // namespace

// The plane z = 0.1 through a volume of 16 layers in (-1..1) lies in layer
// 8: each pixel shows that layer's voxel, blended once, in one tile and in
// eight. One blend rounds by half a step, the modulation by white by one.
TEST_F(Cube3D, ObliqueCutShowsTheVoxelsOfItsPlane)
{
  this->useVolume(SbVec3s(16, 16, 16));
  this->shape->oblique = TRUE;
  this->shape->obliqueplane = SbPlane(SbVec3f(0, 0, 1), 0.1f);
  Image expected(64, 64, RGBA{ 0, 0, 0, 255 });
  for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
    expected.set(x, y, blendedOverBlack(this->voxel(x / 4, y / 4, 8)));
  }
  for (const int pagesize : { 64, 8 }) {
    SCOPED_TRACE(testing::Message() << "page size " << pagesize);
    this->data->setPageSize(pagesize);
    const Image image = this->renderScene();
    EXPECT_TRUE(this->glErrors().empty());
    EXPECT_TRUE(orvane_test::imagesNear(image, expected, 2));
  }
}

// Planes whose normal is parallel to the helper vector of the plane's
// frame, and boxes far from the origin in large units, are cut whole:
// every pixel of the box's square is drawn.
TEST_F(Cube3D, ObliqueCutReachesAcrossAnyBox)
{
  this->useVolume(SbVec3s(16, 16, 16));
  this->shape->oblique = TRUE;
  struct Case { SbBox3f box; SbVec3f normal; };
  SbVec3f awkward(1, -1, -1);
  awkward.normalize();
  const Case cases[] = {
    { SbBox3f(-1, -1, -1, 1, 1, 1), awkward },
    { SbBox3f(-1, -1, -1, 1, 1, 1), -awkward },
    { SbBox3f(1000, 2000, -3000, 1500, 2500, -2500), SbVec3f(0, 0, 1) },
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(testing::Message() << "normal " << c.normal[0] << ", " << c.normal[1] << ", "
                 << c.normal[2] << ", box from " << c.box.getMin()[0]);
    this->data->setVolumeSize(c.box);
    this->shape->obliqueplane = SbPlane(c.normal, c.box.getCenter());
    // A camera on the box, the plane's normal along its view.
    SoOrthographicCamera * camera = static_cast<SoOrthographicCamera *>(this->root->getChild(0));
    const float diagonal = (c.box.getMax() - c.box.getMin()).length();
    camera->position = c.box.getCenter() + c.normal * 10.0f * diagonal;
    camera->pointAt(c.box.getCenter());
    camera->height = 0.5f * (c.box.getMax()[1] - c.box.getMin()[1]);
    camera->nearDistance = 0.1f;
    camera->farDistance = 100.0f * diagonal;
    const Image image = this->renderScene();
    int blank = 0;
    for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
      const RGBA p = image.at(x, y);
      if (p.r == 0 && p.g == 0 && p.b == 0) blank++;
    }
    EXPECT_EQ(blank, 0);
  }
}

// The intensity compositions without blend equations fall back to alpha
// blending with one warning; a composition that is none of the four
// blends as alpha.
TEST_F(Cube3D, CompositionsFallBackToAlphaBlending)
{
  this->useVolume(SbVec3s(16, 16, 16));
  this->shape->numslices = 20;
  const Image alpha = this->renderScene();

  this->shape->composition = 7;
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), alpha, 0));

  orvane_test::MessageCapture messages;
  PyxGLCapabilities::setOverride(PyxGLCapabilities::BLEND_EQUATION, PyxGLCapabilities::FORCE_NO);
  this->shape->composition = PyxCubeHandler::MAX_INTENSITY;
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), alpha, 0));
  this->shape->composition = PyxCubeHandler::SUM_INTENSITY;
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), alpha, 0));
  this->shape->composition = PyxCompositionBlending::MIN_INTENSITY;
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), alpha, 0));
  EXPECT_EQ(messages.count(), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "PyxCubeHandler::render",
                                "Your OpenGL driver is not capable of showing data sets in "
                                "MAX_INTENSITY or SUM_INTENSITY composition."))
    << messages.dump();
}

// Two contexts each upload their own textures; destroying one leaves the
// other's intact.
TEST_F(Cube3D, EachContextDrawsWithTexturesOfItsOwn)
{
  this->useVolume(SbVec3s(32, 16, 16));
  this->data->setPageSize(16);
  const Image first = this->renderScene();
  {
    orvane::HeadlessGLContext second(64, 64);
    ASSERT_TRUE(second.isValid());
    second.render(this->root);
    const Image there(64, 64, second.readPixels());
    EXPECT_TRUE(this->glErrors().empty());
    EXPECT_TRUE(orvane_test::imagesNear(there, first, 0));
    SoContextHandler::destructingContext(second.getCacheContext());
  }
  this->context().makeCurrent();
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), first, 0));
  EXPECT_TRUE(this->glErrors().empty());
}

// An OpenGL error left pending by the application is reported once and
// taken off the queue; the volume is drawn as without it.
TEST_F(Cube3D, PendingGLErrorIsReportedOnceAndDrawingGoesOn)
{
  this->useVolume(SbVec3s(16, 16, 16));
  const Image clean = this->renderScene();
  this->root->insertChild(new orvane_test::StateReader([](SoAction * action, SoState *) {
    if (action->isOfType(SoGLRenderAction::getClassTypeId())) glEnable(GLenum(0x1234));
  }), this->root->findChild(this->shape));
  orvane_test::MessageCapture messages;
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), clean, 0));
  EXPECT_TRUE(orvane_test::imagesNear(this->renderScene(), clean, 0));
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_EQ(messages.count(SoDebugError::WARNING), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "PyxCubeHandler::render",
                                "pending")) << messages.dump();
}
