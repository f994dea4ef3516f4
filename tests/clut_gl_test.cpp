// Colour lookup tables on the GPU, through the fragment-program path of
// this machine's OpenGL: palette-index textures drawn through an
// activated table read back as the table's colours; per-context
// textures and programs are released when colours change, the table
// dies or the context dies.

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/C/glue/gl.h>
#include <Inventor/nodes/SoSeparator.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxResourceManager.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"

using namespace orvane_test;

namespace {

// 256 distinct opaque colours, computed apart from the table code.
RGBA
paletteColour(int i)
{
  return RGBA{ uint8_t(i), uint8_t(255 - i), uint8_t((i * 37) & 255), 255 };
}

PyxCLUT *
makePalette(void)
{
  std::vector<uint8_t> bytes(256 * 4);
  for (int i = 0; i < 256; i++) {
    const RGBA c = paletteColour(i);
    bytes[i * 4 + 0] = c.r; bytes[i * 4 + 1] = c.g; bytes[i * 4 + 2] = c.b; bytes[i * 4 + 3] = c.a;
  }
  PyxCLUT * clut = new PyxCLUT(256, bytes.data(), PyxCLUT::ALPHA_AS_IS);
  clut->ref();
  return clut;
}

// 16 x 16 indices covering the palette: texel (x, y) holds y * 16 + x.
std::vector<uint8_t>
indexGrid(bool reversed)
{
  std::vector<uint8_t> indices(256);
  for (int i = 0; i < 256; i++) indices[i] = uint8_t(reversed ? 255 - i : i);
  return indices;
}

void
setUpPlainDrawing(int width, int height)
{
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  const GLfloat white[4] = { 1, 1, 1, 1 };
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

// A full-viewport quad; r is the 3D texture coordinate.
void
drawQuad(float r)
{
  glBegin(GL_QUADS);
  glTexCoord3f(0, 0, r); glVertex2f(-1, -1);
  glTexCoord3f(1, 0, r); glVertex2f(1, -1);
  glTexCoord3f(1, 1, r); glVertex2f(1, 1);
  glTexCoord3f(0, 1, r); glVertex2f(-1, 1);
  glEnd();
}

void
setNearest(GLenum target)
{
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

// What a 64 x 64 view of the 16 x 16 index grid must show.
Image
expectedGrid(int width, int height, bool reversed, const PyxCLUT * clut)
{
  Image expected(width, height, RGBA{ 0, 0, 0, 0 });
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const int texel = (y * 16 / height) * 16 + x * 16 / width;
      const int index = reversed ? 255 - texel : texel;
      uint8_t rgba[4];
      clut->lookupRGBA(unsigned(index), rgba);
      expected.set(x, y, RGBA{ rgba[0], rgba[1], rgba[2], rgba[3] });
    }
  }
  return expected;
}

GLuint
boundTexture1DOnUnit1(const cc_glglue * glue)
{
  GLint name = 0;
  cc_glglue_glActiveTexture(glue, GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_1D, &name);
  cc_glglue_glActiveTexture(glue, GL_TEXTURE0);
  return GLuint(name);
}

GLuint
boundProgram(const cc_glglue * glue)
{
  GLint name = 0;
  cc_glglue_glGetProgramiv(glue, GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &name);
  return GLuint(name);
}

} // namespace

class CLUTOnGPU : public GLTest {
protected:
  void SetUp(void) override
  {
    GLTest::SetUp();
    ASSERT_TRUE(this->context().makeCurrent());
    this->glue = cc_glglue_instance(int(this->contextId()));
    if (!PyxGLCapabilities::has(this->glue, PyxGLCapabilities::ARB_FRAGMENT_PROGRAM)) {
      GTEST_SKIP() << "no ARB fragment programs";
    }
    this->clut = makePalette();
  }
  void TearDown(void) override
  {
    if (this->clut) this->clut->unref();
    GLTest::TearDown();
  }

  uint32_t contextId(void) { return this->context().getCacheContext(); }

  void renderEmptyScene(void)
  {
    SoSeparator * root = new SoSeparator;
    root->ref();
    this->context().render(root);
    root->unref();
  }

  // Draws the 16 x 16 index grid as a 2D texture through clut.
  Image drawGrid2D(const PyxCLUT * table, bool reversed = false)
  {
    setUpPlainDrawing(this->width, this->height);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    setNearest(GL_TEXTURE_2D);
    const std::vector<uint8_t> indices = indexGrid(reversed);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 16, 16, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 indices.data());
    glEnable(GL_TEXTURE_2D);
    table->activate(this->contextId(), PyxCLUT::TEXTURE2D);
    drawQuad(0);
    table->deactivate(this->glue);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &tex);
    glFinish();
    return Image(this->width, this->height, this->context().readPixels());
  }

  const cc_glglue * glue = NULL;
  PyxCLUT * clut = NULL;
};

TEST_F(CLUTOnGPU, PaletteIndex2DTextureReadsBackTheTableColours)
{
  MessageCapture capture;
  const Image image = this->drawGrid2D(this->clut);
  EXPECT_TRUE(imagesNear(image, expectedGrid(this->width, this->height, false, this->clut), 0));
  EXPECT_EQ(image.at(63, 63).a, 255);
  EXPECT_TRUE(glErrors().empty());
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
}

TEST_F(CLUTOnGPU, PaletteIndex3DTextureReadsBackTheTableColours)
{
  setUpPlainDrawing(this->width, this->height);
  // Two layers: the grid, then the grid reversed; the quad samples the
  // second.
  std::vector<uint8_t> indices = indexGrid(false);
  const std::vector<uint8_t> reversed = indexGrid(true);
  indices.insert(indices.end(), reversed.begin(), reversed.end());
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_3D, tex);
  setNearest(GL_TEXTURE_3D);
  cc_glglue_glTexImage3D(this->glue, GL_TEXTURE_3D, 0, GL_LUMINANCE8, 16, 16, 2, 0,
                         GL_LUMINANCE, GL_UNSIGNED_BYTE, indices.data());
  glEnable(GL_TEXTURE_3D);
  this->clut->activate(this->contextId(), PyxCLUT::TEXTURE3D);
  drawQuad(0.75f);
  this->clut->deactivate(this->glue);
  glDisable(GL_TEXTURE_3D);
  glDeleteTextures(1, &tex);
  glFinish();

  const Image image(this->width, this->height, this->context().readPixels());
  EXPECT_TRUE(imagesNear(image, expectedGrid(this->width, this->height, true, this->clut), 0));
  EXPECT_TRUE(glErrors().empty());
}

TEST_F(CLUTOnGPU, TableWithThresholdsAndPolicyDrawsWhatItLooksUp)
{
  this->clut->setTransparencyThresholds(40, 200);
  this->clut->setAlphaUse(PyxCLUT::ALPHA_OPAQUE);
  const Image image = this->drawGrid2D(this->clut);
  EXPECT_TRUE(imagesNear(image, expectedGrid(this->width, this->height, false, this->clut), 0));
  EXPECT_EQ(image.at(0, 0).r, 0) << "index 0 is outside the thresholds";
}

namespace {

// One 3D texel: palette index in red, the gradient (1, 0, 0) mapped to
// [0, 1] in green, blue and alpha.
const uint8_t LIT_TEXEL[4] = { 100, 255, 128, 128 };

} // namespace

class LitLookup : public CLUTOnGPU {
protected:
  // Draws the texel lit by light (x, y, z) with intensity w.
  RGBA drawLit(orvane::HeadlessGLContext & target, float x, float y, float z, float w)
  {
    EXPECT_TRUE(target.makeCurrent());
    const cc_glglue * targetglue = cc_glglue_instance(int(target.getCacheContext()));
    setUpPlainDrawing(target.getWidth(), target.getHeight());
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_3D, tex);
    setNearest(GL_TEXTURE_3D);
    cc_glglue_glTexImage3D(targetglue, GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, LIT_TEXEL);
    glEnable(GL_TEXTURE_3D);
    this->clut->activate(target.getCacheContext(), PyxCLUT::TEXTURE3D_GRADIENT);
    cc_glglue_glProgramLocalParameter4f(targetglue, GL_FRAGMENT_PROGRAM_ARB, 1, x, y, z, w);
    drawQuad(0.5f);
    this->clut->deactivate(targetglue);
    glDisable(GL_TEXTURE_3D);
    glDeleteTextures(1, &tex);
    glFinish();
    const Image image(target.getWidth(), target.getHeight(), target.readPixels());
    return image.at(target.getWidth() / 2, target.getHeight() / 2);
  }

  static void expectNear(const RGBA & actual, float r, float g, float b, int a)
  {
    // The framebuffer rounds the scaled colour: allow one step.
    EXPECT_NEAR(actual.r, r, 1.0);
    EXPECT_NEAR(actual.g, g, 1.0);
    EXPECT_NEAR(actual.b, b, 1.0);
    EXPECT_EQ(actual.a, a);
  }
};

TEST_F(LitLookup, LightingProgramScalesThePaletteColourByTheDiffuseFactor)
{
  MessageCapture capture;
  const RGBA palette = paletteColour(100);
  // The gradient (1, 1/255, 1/255) against the light (0.6, 0, 0).
  const float factor = 0.6f * (2.0f * 255.0f / 255.0f - 1.0f);
  expectNear(this->drawLit(this->context(), 0.6f, 0, 0, 1.0f),
             palette.r * factor, palette.g * factor, palette.b * factor, palette.a);
  expectNear(this->drawLit(this->context(), 1.0f, 0, 0, 0.5f),
             palette.r * 0.5f, palette.g * 0.5f, palette.b * 0.5f, palette.a);
  // Light from behind: the factor is clamped at 0, so a negative
  // intensity cannot turn it positive again.
  expectNear(this->drawLit(this->context(), -1.0f, 0, 0, -1.0f), 0, 0, 0, palette.a);
  EXPECT_TRUE(glErrors().empty());
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 0u) << capture.dump();
}

TEST_F(LitLookup, UnclampedFormIsReadWhenAContextMakesItsPrograms)
{
  setenv("PYX_NOCLAMP_COLOR", "1", 1);
  orvane::HeadlessGLContext unclamped(16, 16);
  ASSERT_TRUE(unclamped.isValid()) << unclamped.getError();
  MessageCapture capture;
  const RGBA palette = paletteColour(100);
  // Unclamped, (-1) * (-1) gives the full colour back.
  expectNear(this->drawLit(unclamped, -1.0f, 0, 0, -1.0f), palette.r, palette.g, palette.b,
             palette.a);
  EXPECT_TRUE(glErrors().empty());
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 0u) << capture.dump();
  unsetenv("PYX_NOCLAMP_COLOR");

  // The fixture's context makes its programs now, clamped again.
  expectNear(this->drawLit(this->context(), -1.0f, 0, 0, -1.0f), 0, 0, 0, palette.a);
}

TEST_F(CLUTOnGPU, ColourChangeReleasesTheContextTextureAndUploadsTheNewColours)
{
  this->drawGrid2D(this->clut);
  this->clut->activate(this->contextId(), PyxCLUT::TEXTURE2D);
  const GLuint first = boundTexture1DOnUnit1(this->glue);
  this->clut->deactivate(this->glue);
  ASSERT_NE(first, 0u);

  // Unchanged settings keep the texture.
  this->clut->setTransparencyThresholds(0, 255);
  this->clut->setAlphaUse(PyxCLUT::ALPHA_AS_IS);
  this->clut->activate(this->contextId(), PyxCLUT::TEXTURE2D);
  EXPECT_EQ(boundTexture1DOnUnit1(this->glue), first);
  this->clut->deactivate(this->glue);

  // New thresholds: the old texture waits for the context's next render,
  // and drawing shows the new colours at once.
  this->clut->setTransparencyThresholds(100, 120);
  const Image image = this->drawGrid2D(this->clut);
  EXPECT_TRUE(imagesNear(image, expectedGrid(this->width, this->height, false, this->clut), 0));
  EXPECT_EQ(image.at(0, 0).a, 0);
  EXPECT_TRUE(glIsTexture(first));
  this->renderEmptyScene(); // the context is current again
  EXPECT_FALSE(glIsTexture(first));
}

TEST_F(CLUTOnGPU, DestroyedTableReleasesItsTextureAndLeavesTheContextClean)
{
  PyxCLUT * other = makePalette();
  other->activate(this->contextId(), PyxCLUT::TEXTURE2D);
  const GLuint tex = boundTexture1DOnUnit1(this->glue);
  other->deactivate(this->glue);
  other->unref();
  EXPECT_TRUE(glIsTexture(tex));
  this->renderEmptyScene(); // the context is current again
  EXPECT_FALSE(glIsTexture(tex));
  // The context's destruction (in TearDown) must not reach the dead
  // table (ASan would report it).
}

namespace {

struct ContextObjects {
  GLuint texture;
  GLuint programs[3];
  bool textureleft = true;
  bool programsleft[3] = { true, true, true };
  const cc_glglue * glue = NULL;

  // Registered before the table's clean-up, so it runs after it, with
  // the dying context still current.
  static void check(void * closure, uint32_t)
  {
    ContextObjects * objects = static_cast<ContextObjects *>(closure);
    objects->textureleft = glIsTexture(objects->texture) == GL_TRUE;
    for (int i = 0; i < 3; i++) {
      objects->programsleft[i] = cc_glglue_glIsProgram(objects->glue, objects->programs[i]) == TRUE;
    }
  }
};

} // namespace

TEST_F(CLUTOnGPU, DestroyingAContextDeletesItsTableTextureAndProgramsOnly)
{
  const Image before = this->drawGrid2D(this->clut);

  auto dying = std::make_unique<orvane::HeadlessGLContext>(16, 16);
  ASSERT_TRUE(dying->isValid()) << dying->getError();
  ASSERT_TRUE(dying->makeCurrent());
  const uint32_t dyingid = dying->getCacheContext();
  ContextObjects objects;
  objects.glue = cc_glglue_instance(int(dyingid));
  PyxResourceManager::getInstance(dyingid)->set(&objects, NULL, ContextObjects::check, &objects);
  for (int kind = 0; kind < 3; kind++) {
    this->clut->activate(dyingid, PyxCLUT::TextureType(kind));
    objects.programs[kind] = boundProgram(objects.glue);
    objects.texture = boundTexture1DOnUnit1(objects.glue);
    this->clut->deactivate(objects.glue);
  }
  ASSERT_TRUE(glIsTexture(objects.texture));
  for (GLuint program : objects.programs) ASSERT_TRUE(cc_glglue_glIsProgram(objects.glue, program));

  dying.reset();

  EXPECT_FALSE(objects.textureleft);
  EXPECT_EQ((std::vector<bool>(objects.programsleft, objects.programsleft + 3)),
            (std::vector<bool>{ false, false, false }));
  // The table still works in the other context.
  ASSERT_TRUE(this->context().makeCurrent());
  const Image after = this->drawGrid2D(this->clut);
  EXPECT_TRUE(imagesNear(after, before, 0));
  EXPECT_TRUE(glErrors().empty());
}

// Run again with PYX_DISABLE_TEXTURE_MODULATION=1 (EnvTests.cmake): the
// palette colour then replaces the material colour.
TEST_F(CLUTOnGPU, ModulationMultipliesByTheMaterialDiffuseColour)
{
  const char * disabled = getenv("PYX_DISABLE_TEXTURE_MODULATION");
  const double factor = disabled && std::atoi(disabled) > 0 ? 1.0 : 0.5;
  setUpPlainDrawing(this->width, this->height);
  const GLfloat half[4] = { 0.5f, 0.5f, 0.5f, 1.0f };
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  setNearest(GL_TEXTURE_2D);
  const uint8_t index = 200;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, &index);
  glEnable(GL_TEXTURE_2D);
  this->clut->activate(this->contextId(), PyxCLUT::TEXTURE2D);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, half);
  drawQuad(0);
  this->clut->deactivate(this->glue);
  glDeleteTextures(1, &tex);
  glFinish();
  const Image image(this->width, this->height, this->context().readPixels());
  const RGBA c = paletteColour(200);
  EXPECT_NEAR(image.at(10, 10).r, c.r * factor, 1.0);
  EXPECT_NEAR(image.at(10, 10).g, c.g * factor, 1.0);
  EXPECT_NEAR(image.at(10, 10).b, c.b * factor, 1.0);
}
