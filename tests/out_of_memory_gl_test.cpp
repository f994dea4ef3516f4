// A volume whose texels or textures find no memory: one error naming
// the volume's size and what failed, nothing more drawn of it in that
// context, and a fresh attempt once the volume or the context changes.
// The failures are provoked through the library's seam, since a real
// shortage cannot be had reliably (nor under AddressSanitizer).

#include <new>
#include <string>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/misc/SoHeadlessRenderer.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "SliceScene.h"
#ifdef ORVANE_TEST_TOOLS
#include <unistd.h>

#include "HeadlessRenderer.h"
#include "Messages.h"
#include "ToolRun.h"
#endif

using namespace orvane_test;

namespace {

// Each case draws a small volume once, changes its voxels, arms a single injected failure and then
// compares later pictures and captured messages with what that failure should cause. The fixture
// builds the scene from the case's shape, palette and storage settings, and touchVolume supplies
// the change that makes the library attempt its texels or textures afresh. One test follows a
// single context through failure and recovery, the other sets a failed context beside a new one. A
// failure must be armed after the change and before the render meant to meet it.
const SbVec3s DIMS(12, 10, 6);
const char * const VOLUME_SIZE = "12 x 10 x 6 voxels";

enum Shape { ORTHO_SLICE, VOLUME_RENDER };

// One way to fail, with the scene that leads to it. The error's source must equal source exactly,
// while what need only occur somewhere in its text.
struct FailureCase {
  const char * name;
  PyxOutOfMemory::Failure failure;
  const char * source;
  const char * what;
  Shape shape;
  bool palette;
  int storagehint;
};

class OutOfMemory : public GLTest, public ::testing::WithParamInterface<FailureCase> {
protected:
  OutOfMemory(void) : GLTest(48, 48) {}

  void SetUp(void) override {
    GLTest::SetUp();
    const FailureCase & c = GetParam();
    this->volume = patternVolume(DIMS);
    this->other = this->volume;
    for (uint8_t & v : this->other.voxels) v = uint8_t(v + 1);
    this->root = new SoSeparator;
    this->root->ref();
    this->root->addChild(makeSliceCamera(2, 0.0f, 0.0f, 12.0f));
    this->root->addChild(makeWhiteMaterial());
    this->data = new SoVolumeData;
    this->data->setVolumeData(DIMS, this->volume.voxels.data());
    this->data->setVolumeSize(SbBox3f(0, 0, 0, DIMS[0], DIMS[1], DIMS[2]));
    this->data->setPageSize(4);
    this->data->storageHint = c.storagehint;
    this->data->usePalettedTexture = c.palette;
    this->root->addChild(this->data);
    this->root->addChild(makeTransferFunction(patternTable()));
    if (c.shape == ORTHO_SLICE) {
      SoOrthoSlice * slice = new SoOrthoSlice;
      slice->sliceNumber = 2;
      slice->alphaUse = SoOrthoSlice::ALPHA_OPAQUE;
      this->root->addChild(slice);
    }
    else {
      this->root->addChild(new SoVolumeRender);
    }
  }

  void TearDown(void) override {
    // A failure no render has used up would otherwise hit the next test.
    PyxOutOfMemory::clearInjectedFailures();
    this->root->unref();
    GLTest::TearDown();
  }

  // The data node's voxels are new: the library sees another volume.
  // 3D tiles whose voxels are unchanged keep their textures, so the 3D
  // path is given other voxels, and the first ones again at the next
  // change.
  void touchVolume(void) {
    if (GetParam().storagehint != SoVolumeData::TEX3D) {
      this->data->touch();
      return;
    }
    // The first call switches to other, the second back to volume, so after two calls the picture
    // must equal the first one again.
    this->changed = !this->changed;
    TestVolume & now = this->changed ? this->other : this->volume;
    this->data->setVolumeData(DIMS, now.voxels.data());
  }

  // Looks at red, green and blue of each RGBA pixel and ignores alpha, so it relies on a black
  // background. An image without pixels also counts as nothing drawn.
  static bool drawsNothing(const Image & image) {
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
      if (image.pixels[i] || image.pixels[i + 1] || image.pixels[i + 2]) return false;
    }
    return true;
  }

  TestVolume volume, other;
  bool changed = false;
  SoSeparator * root;
  SoVolumeData * data;
};

TEST_P(OutOfMemory, OneErrorThenNothingOfTheVolumeUntilItChanges)
{
  const FailureCase & c = GetParam();
  const Image drawn = this->render(this->root);
  // Without this check an empty scene would pass the later expectations of blackness.
  ASSERT_FALSE(drawsNothing(drawn));

  this->touchVolume();
  PyxOutOfMemory::injectFailures(c.failure, 1);
  MessageCapture capture;
  EXPECT_TRUE(drawsNothing(this->render(this->root)));
  // The one injected failure is used up by now, so this stays black only if the context remembers
  // it.
  EXPECT_TRUE(drawsNothing(this->render(this->root))) << "nothing more of it";
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  const Message & error = capture.messages()[0];
  EXPECT_EQ(error.severity, SoDebugError::ERROR);
  EXPECT_EQ(error.source, c.source);
  EXPECT_NE(error.text.find(VOLUME_SIZE), std::string::npos) << error.text;
  EXPECT_NE(error.text.find(c.what), std::string::npos) << error.text;
  EXPECT_TRUE(this->glErrors().empty());

  this->touchVolume();
  EXPECT_TRUE(imagesNear(this->render(this->root), drawn, 0)) << "a new volume is drawn";
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
}

// Memory is short for the record of the failure too: the error is still
// posted once, nothing escapes, and the next frame tries again.
TEST_P(OutOfMemory, AFailureThatCannotBeRecordedIsStillReported)
{
  const FailureCase & c = GetParam();
  ASSERT_FALSE(drawsNothing(this->render(this->root)));

  this->touchVolume();
  PyxOutOfMemory::injectFailures(c.failure, c.failure == PyxOutOfMemory::RESOURCE_RECORD ? 2 : 1);
  if (c.failure != PyxOutOfMemory::RESOURCE_RECORD) {
    PyxOutOfMemory::injectFailures(PyxOutOfMemory::RESOURCE_RECORD, 1);
  }
  MessageCapture capture;
  // Not recorded, the failure does not keep the frame's other tiles out.
  this->render(this->root);
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_EQ(capture.messages()[0].source, c.source);
  EXPECT_FALSE(drawsNothing(this->render(this->root))) << "not recorded: tried again";
  EXPECT_TRUE(this->glErrors().empty());
}

TEST_P(OutOfMemory, AnotherContextDrawsTheVolume)
{
  const FailureCase & c = GetParam();
  Image drawn = this->render(this->root);
  this->touchVolume();
  // The 3D path's changed volume looks other: a context of its own shows
  // how (its textures are its own, its texels shared).
  if (c.storagehint == SoVolumeData::TEX3D) {
    orvane::HeadlessGLContext reference(this->width, this->height);
    ASSERT_TRUE(reference.isValid());
    reference.render(this->root);
    drawn = Image(this->width, this->height, reference.readPixels());
  }
  // The reference context may have been left current. Arming comes after its render, which would
  // otherwise use up the failure.
  this->context().makeCurrent();
  PyxOutOfMemory::injectFailures(c.failure, 1);
  MessageCapture capture;
  EXPECT_TRUE(drawsNothing(this->render(this->root)));

  {
    // No failure is left to inject here, so the same unchanged volume must draw exactly.
    orvane::HeadlessGLContext other(this->width, this->height);
    ASSERT_TRUE(other.isValid());
    other.render(this->root);
    EXPECT_TRUE(imagesNear(Image(this->width, this->height, other.readPixels()), drawn, 0));
  }
  this->context().makeCurrent();
  EXPECT_TRUE(drawsNothing(this->render(this->root))) << "still not in the first context";
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
}

const int TEX2D = SoVolumeData::TEX2D;
const FailureCase failurecases[] = {
  { "TexelsOfASlice", PyxOutOfMemory::TEXEL_ALLOCATION, "PyxTextureObject::create",
    "allocating the texels of a tile of 4 x 4 x 1 voxels", ORTHO_SLICE, false, TEX2D },
  { "TextureOfASlice", PyxOutOfMemory::TEXTURE_UPLOAD, "PyxTextureObject::getGLTexture",
    "uploading a texture of 6 x 6 x 1 texels", ORTHO_SLICE, false, TEX2D },
  { "PaletteTextureOfASlice", PyxOutOfMemory::TEXTURE_UPLOAD,
    "PyxTextureObject::getGLTexture", "uploading a texture", ORTHO_SLICE, true, TEX2D },
  { "TexelsOfAStack", PyxOutOfMemory::TEXEL_ALLOCATION, "PyxTextureObject::create",
    "allocating the texels", VOLUME_RENDER, true, TEX2D },
  { "TextureOfAStack", PyxOutOfMemory::TEXTURE_UPLOAD, "PyxTextureObject::getGLTexture",
    "uploading a texture", VOLUME_RENDER, false, TEX2D },
  { "TextureOfASubCube", PyxOutOfMemory::TEXTURE_UPLOAD, "PyxTextureObject::getGLTexture",
    "uploading a texture", VOLUME_RENDER, false, SoVolumeData::TEX3D },
  { "PolygonsOfTheSubCubes", PyxOutOfMemory::POLYGON_ALLOCATION, "Pyx3DTexCube::render",
    "keeping the polygons cut through its 18 tiles", VOLUME_RENDER, true, SoVolumeData::TEX3D },
  // The texture is there, but its context cannot record it.
  { "RecordOfASliceTexture", PyxOutOfMemory::RESOURCE_RECORD,
    "PyxTextureObject::getGLTexture", "keeping a texture of 6 x 6 x 1 texels", ORTHO_SLICE,
    false, TEX2D },
  { "RecordOfAPaletteStackTexture", PyxOutOfMemory::RESOURCE_RECORD,
    "PyxTextureObject::getGLTexture", "keeping a texture", VOLUME_RENDER, true, TEX2D },
  { "RecordOfASubCubeTexture", PyxOutOfMemory::RESOURCE_RECORD,
    "PyxTextureObject::getGLTexture", "keeping a texture", VOLUME_RENDER, false,
    SoVolumeData::TEX3D },
};

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory, ::testing::ValuesIn(failurecases),
                         [](const ::testing::TestParamInfo<FailureCase> & info) {
                           // GoogleTest needs unique names of letters, digits and underscores
                           // here.
                           return std::string(info.param.name);
                         });

// An allocation that fails outside the guarded ones, here in the
// application's abort callback, is the volume running out of memory all
// the same: one error, nothing drawn, the state and OpenGL's stacks as
// they were, no exception into Coin.
class OutOfMemoryOutsideTheGuards : public OutOfMemory {
protected:
  static SoVolumeRender::AbortCode throwOnce(int, int, void * closure) {
    int & throws = *static_cast<int *>(closure);
    if (throws > 0) {
      throws--;
      throw std::bad_alloc();
    }
    return SoVolumeRender::CONTINUE;
  }
};

TEST_P(OutOfMemoryOutsideTheGuards, OneErrorAndNothingDrawn)
{
  const FailureCase & c = GetParam();
  SoSearchAction search;
  search.setType(SoVolumeRender::getClassTypeId());
  search.apply(this->root);
  ASSERT_NE(search.getPath(), nullptr);
  int throws = 1;
  static_cast<SoVolumeRender *>(search.getPath()->getTail())->setAbortCallback(throwOnce, &throws);

  MessageCapture capture;
  EXPECT_TRUE(drawsNothing(this->render(this->root)));
  GLint attributes = -1, matrices = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &matrices);
  EXPECT_EQ(attributes, 0);
  EXPECT_EQ(matrices, 1);
  EXPECT_TRUE(drawsNothing(this->render(this->root))) << "nothing more of it";
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_EQ(capture.messages()[0].source, c.source);
  EXPECT_NE(capture.messages()[0].text.find(c.what), std::string::npos)
    << capture.messages()[0].text;
  EXPECT_NE(capture.messages()[0].text.find(VOLUME_SIZE), std::string::npos);
  EXPECT_TRUE(this->glErrors().empty());
}

// The failure kind is not used: the callback fails.
const FailureCase outsidecases[] = {
  { "StackOfSlices", PyxOutOfMemory::FAILURE_KINDS, "SoVolumeRender::GLRender", "drawing it",
    VOLUME_RENDER, false, TEX2D },
  { "SubCubes", PyxOutOfMemory::FAILURE_KINDS, "Pyx3DTexCube::render", "keeping the polygons",
    VOLUME_RENDER, true, SoVolumeData::TEX3D },
};

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemoryOutsideTheGuards, ::testing::ValuesIn(outsidecases),
                         [](const ::testing::TestParamInfo<FailureCase> & info) {
                           return std::string(info.param.name);
                         });

// The image a headless renderer reads back is the last room a frame
// asks for: without it render() fails with the cause, and the next frame
// is drawn.
TEST(OutOfMemoryHeadless, ImageReadBackFailsTheFrameOnly)
{
  SoHeadlessRenderer renderer(SbViewportRegion(16, 16));
  ASSERT_TRUE(renderer.isValid()) << renderer.getError().getString();
  SoSeparator * root = new SoSeparator;
  root->ref();
  PyxOutOfMemory::injectFailures(PyxOutOfMemory::IMAGE_ALLOCATION, 1);
  EXPECT_FALSE(renderer.render(root));
  EXPECT_STREQ(renderer.getError().getString(), "out of memory reading the image back");
  EXPECT_EQ(renderer.getBuffer(), nullptr);
  EXPECT_TRUE(renderer.render(root)) << renderer.getError().getString();
  EXPECT_NE(renderer.getBuffer(), nullptr);
  PyxOutOfMemory::clearInjectedFailures();
  root->unref();
}

#ifdef ORVANE_TEST_TOOLS
// The tools' headless drawing (orvane-render, orvane-view --snapshot)
// fails when a volume runs out of memory: an image without the volume
// would pass for the scene. The error is the library's line, and no
// image is written.
class OutOfMemoryInTheTools : public ::testing::TestWithParam<PyxOutOfMemory::Failure> {
protected:
  void SetUp(void) override {
    this->handler = SoDebugError::getHandlerCallback();
    this->handlerdata = SoDebugError::getHandlerData();
    orvane_tools::Messages::install("orvane-render", false);
  }
  void TearDown(void) override {
    PyxOutOfMemory::clearInjectedFailures();
    SoDebugError::setHandlerCallback(this->handler, this->handlerdata);
  }
  SoErrorCB * handler = nullptr;
  void * handlerdata = nullptr;
};

TEST_P(OutOfMemoryInTheTools, NoImageAndTheLibrarysError)
{
  ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.path("out.png");
  orvane_tools::Options options;
  options.width = 24;
  options.height = 16;
  PyxOutOfMemory::injectFailures(GetParam(), 1);
  std::string error;
  EXPECT_FALSE(orvane_tools::writeHeadlessImage(options, file, error));
  EXPECT_EQ(error.find("error in Pyx"), 0u) << error;
  EXPECT_NE(error.find(": out of memory "), std::string::npos) << error;
  EXPECT_NE(access(file.c_str(), F_OK), 0) << "an image was written";

  PyxOutOfMemory::clearInjectedFailures();
  error.clear();
  EXPECT_TRUE(orvane_tools::writeHeadlessImage(options, file, error)) << error;
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
}

// RayCasterImage: the caster's copy of the scene's depth, in the
// viewport's size, which the driver may have no memory for.
INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemoryInTheTools,
                         ::testing::Values(PyxOutOfMemory::TEXEL_ALLOCATION,
                                           PyxOutOfMemory::TEXTURE_UPLOAD,
                                           PyxOutOfMemory::RAY_CAST_IMAGE),
                         [](const ::testing::TestParamInfo<PyxOutOfMemory::Failure> & info) {
                           switch (info.param) {
                           case PyxOutOfMemory::TEXEL_ALLOCATION: return std::string("Texels");
                           case PyxOutOfMemory::TEXTURE_UPLOAD: return std::string("Texture");
                           default: return std::string("RayCasterImage");
                           }
                         });
#endif

} // namespace
