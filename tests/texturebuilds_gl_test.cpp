// How often the slice renderers build textures. Every 2D texture upload
// of the library goes through glTexImage2D, which this program wraps to
// count the calls; the colour tables' 1D palettes are not counted.

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>


#include "GLTestFixture.h"
#include "SliceScene.h"
#include "StackShape.h"
#include "VoxelBlockProbe.h"

using namespace orvane_test;

namespace {
int texture2dbuilds = 0;
}

extern "C" __attribute__((visibility("default"))) void
glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
             GLint border, GLenum format, GLenum type, const GLvoid * pixels)
{
  typedef void Function(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                        const GLvoid *);
  static Function * real = reinterpret_cast<Function *>(dlsym(RTLD_NEXT, "glTexImage2D"));
  texture2dbuilds++;
  real(target, level, internalformat, width, height, border, format, type, pixels);
}

namespace {

// A volume of 20 x 12 x 6 voxels tiled into 8 x 8 sub-pages, its
// transfer function, and either an orthogonal slice or a stack shape.
class BuildScene {
public:
  BuildScene(void)
    : volume(patternVolume(SbVec3s(20, 12, 6))), root(new SoSeparator), pagesize(8, 8, 8)
  {
    this->root->ref();
    this->root->addChild(makeSliceCamera(2, -1.0f, -1.0f, 22.0f));
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->probe = new VoxelBlockProbe;
    this->publish();
    this->root->addChild(this->probe);
    this->root->addChild(makeRenderSettings(&this->pagesize, &this->palettes));
    this->transferfunction = makeTransferFunction(patternTable());
    this->root->addChild(this->transferfunction);
  }
  ~BuildScene() { this->root->unref(); }

  void publish(void) {
    this->probe->volume(1, this->volume.dims, this->volume.voxels.data(),
                        SbBox3f(0, 0, 0, 20, 12, 6));
  }

  // A stack shape drawing every layer along the view.
  void addStack(void) {
    StackShape * shape = new StackShape;
    shape->numslices = 6;
    this->root->addChild(shape);
  }

  // The number of textures one frame builds.
  int buildsOf(GLTest & test, std::function<Image(SoNode *)> render) {
    const int before = texture2dbuilds;
    render(this->root);
    return texture2dbuilds - before;
  }

  TestVolume volume;
  SoSeparator * root;
  VoxelBlockProbe * probe;
  SoTransferFunction * transferfunction;
  SbVec3s pagesize;
  SbBool palettes = FALSE;
};

class TextureBuilds : public GLTest {
protected:
  TextureBuilds(void) : GLTest(44, 44) {}
  int frame(BuildScene & scene) {
    return scene.buildsOf(*this, [this](SoNode * root) { return this->render(root); });
  }
};

} // namespace

TEST_F(TextureBuilds, OrthoSliceBuildsOncePerSliceAndVolume)
{
  BuildScene scene;
  SoOrthoSlice * slice = new SoOrthoSlice;
  slice->sliceNumber = 2;
  scene.root->addChild(slice);

  // A Z page of 20 x 12 voxels in 8 x 8 tiles: 3 columns, 2 rows.
  EXPECT_EQ(this->frame(scene), 6);
  EXPECT_EQ(this->frame(scene), 0);
  slice->sliceNumber = 4;
  EXPECT_EQ(this->frame(scene), 6);
  slice->sliceNumber = 2;
  EXPECT_EQ(this->frame(scene), 0) << "the earlier slice's page is kept";
  scene.publish(); // the data node touched: a new volume
  EXPECT_EQ(this->frame(scene), 6);
  EXPECT_EQ(this->frame(scene), 0);
}

TEST_F(TextureBuilds, PageHandlerBuildsNothingInASteadyFrame)
{
  BuildScene scene;
  scene.addStack();

  // Six Z pages of six tiles each.
  EXPECT_EQ(this->frame(scene), 36);
  EXPECT_EQ(this->frame(scene), 0);
  EXPECT_EQ(this->frame(scene), 0);
}

TEST_F(TextureBuilds, PageHandlerKeepsTheStacksAPageSizeChangeDoesNotConcern)
{
  BuildScene scene;
  scene.addStack();
  EXPECT_EQ(this->frame(scene), 36);

  // Z pages use the X and Y components only.
  scene.pagesize.setValue(8, 8, 4);
  EXPECT_EQ(this->frame(scene), 0);

  // A change in X rebuilds them: 20 x 12 voxels in 16 x 8 tiles, two
  // columns and two rows.
  scene.pagesize.setValue(16, 8, 4);
  EXPECT_EQ(this->frame(scene), 24);
  EXPECT_EQ(this->frame(scene), 0);
}

TEST_F(TextureBuilds, ATransferFunctionChangeRebuildsOnlyRGBATextures)
{
  BuildScene scene;
  SoOrthoSlice * slice = new SoOrthoSlice;
  scene.root->addChild(slice);
  scene.addStack();
  EXPECT_GT(this->frame(scene), 0);

  std::vector<float> table = patternTable();
  for (float & value : table) value = value * 0.5f;
  scene.transferfunction->colorMap.setValues(0, int(table.size()), table.data());
  const int builds = this->frame(scene);
  if (scene.palettes) {
    EXPECT_EQ(builds, 0) << "palette textures keep their indices";
  }
  else {
    EXPECT_GT(builds, 0);
  }
  EXPECT_EQ(this->frame(scene), 0);
}

namespace {

// Pixels in the material's white: only tile outlines are drawn in it,
// no colour of the test table is white.
int
whitePixels(const Image & image)
{
  int white = 0;
  for (int y = 0; y < image.height; y++) {
    for (int x = 0; x < image.width; x++) {
      const RGBA c = image.at(x, y);
      if (c.r == 255 && c.g == 255 && c.b == 255) white++;
    }
  }
  return white;
}

} // namespace

TEST_F(TextureBuilds, LineDrawStyleOutlinesTheTilesAndUploadsNothing)
{
  BuildScene scene;
  SoDrawStyle * lines = new SoDrawStyle;
  lines->style = SoDrawStyle::LINES;
  scene.root->addChild(lines);
  SoOrthoSlice * slice = new SoOrthoSlice;
  scene.root->addChild(slice);

  const int before = texture2dbuilds;
  const Image image = this->render(scene.root);
  EXPECT_EQ(texture2dbuilds - before, 0);
  EXPECT_GT(whitePixels(image), 0);
  // The centre of tile (0, 0), voxels 0..8 x 0..8, at 2 pixels per voxel
  // and one voxel of margin, stays background.
  const RGBA centre = image.at(2 + 8, 2 + 8);
  EXPECT_EQ(centre.r + centre.g + centre.b, 0);
}

// PYX_DEBUG_SLICE_RENDERSTYLE, given again in ORVANE_EXPECT_STYLE
// (EnvTests.cmake): 0 textures only, 1 textures and outlines, 2 outlines
// only.
TEST_F(TextureBuilds, SliceRenderStyleSwitchChoosesTexturesAndOutlines)
{
  const char * value = getenv("ORVANE_EXPECT_STYLE");
  const int style = value ? atoi(value) : 0;
  BuildScene scene;
  scene.root->addChild(new SoOrthoSlice);
  const int before = texture2dbuilds;
  const Image image = this->render(scene.root);
  EXPECT_EQ(texture2dbuilds - before, style == 2 ? 0 : 6);
  if (style == 0) {
    EXPECT_EQ(whitePixels(image), 0);
  }
  else {
    EXPECT_GT(whitePixels(image), 0);
  }
}

TEST_F(TextureBuilds, PageHandlerKeepsTheStackOfAnAxisTheViewLeaves)
{
  BuildScene scene;
  scene.addStack();
  EXPECT_EQ(this->frame(scene), 36);
  // Seen along X: six of the 20 pages of 6 x 12 voxels, each of one
  // column and two rows.
  scene.root->replaceChild(0, makeSliceCamera(0, -1.0f, -1.0f, 22.0f));
  EXPECT_EQ(this->frame(scene), 12);
  // Back to Z: its stack is still there.
  scene.root->replaceChild(0, makeSliceCamera(2, -1.0f, -1.0f, 22.0f));
  EXPECT_EQ(this->frame(scene), 0);
}

TEST_F(TextureBuilds, FullyTransparentTilesGetNoRGBATextureUntilTheTableChanges)
{
  BuildScene scene;
  // Entry 0 of the test table has alpha 0.
  std::fill(scene.volume.voxels.begin(), scene.volume.voxels.end(), uint8_t(0));
  scene.publish();
  SoOrthoSlice * slice = new SoOrthoSlice;
  slice->alphaUse = SoOrthoSlice::ALPHA_AS_IS;
  scene.root->addChild(slice);

  // Palette textures may become visible with any table, so they are
  // always built; RGBA textures of transparent tiles are not.
  const int first = this->frame(scene);
  EXPECT_EQ(first, scene.palettes ? 6 : 0);
  EXPECT_EQ(this->frame(scene), 0);

  std::vector<float> table = patternTable();
  table[3] = 1.0f; // entry 0 opaque
  scene.transferfunction->colorMap.setValues(0, int(table.size()), table.data());
  const int afterchange = this->frame(scene);
  EXPECT_EQ(afterchange, scene.palettes ? 0 : 6);
}
