// The headless OpenGL harness itself: contexts, rendering, read-back and
// the capability answers the renderers branch on.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoSeparator.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "StateReader.h"

using namespace orvane_test;

namespace {

// The root comes back with a reference count of 0, so the caller has to ref it before rendering
// and unref it afterwards.
SoSeparator *
redSquareScene(void)
{
  SoSeparator * root = new SoSeparator;
  root->addChild(makeOrthoCamera(-2, 2, -2, 2));
  SoLightModel * model = new SoLightModel;
  // Without lighting the cube's front shows the base colour unchanged, which is what lets the test
  // ask for exact values.
  model->model = SoLightModel::BASE_COLOR;
  root->addChild(model);
  SoBaseColor * colour = new SoBaseColor;
  colour->rgb.setValue(1, 0, 0);
  root->addChild(colour);
  root->addChild(new SoCube); // 2x2, the middle half of the view
  return root;
}

} // namespace

class Headless : public GLTest {};

TEST_F(Headless, RendersAndReadsBackExactColours)
{
  SoSeparator * root = redSquareScene();
  root->ref();
  MessageCapture capture;
  const Image image = this->render(root, SbColor(0, 0, 1));
  Image expected(this->width, this->height, RGBA{ 0, 0, 255, 0 });
  // The view is 4 units wide on 64 pixels, 16 pixels per unit, so the cube from -1 to 1 covers
  // pixels 16 to 47. Its alpha is 255, and the cleared background keeps 0.
  for (int y = 16; y < 48; y++) for (int x = 16; x < 48; x++) expected.set(x, y, RGBA{ 255, 0, 0, 255 });
  EXPECT_TRUE(imagesNear(image, expected, 0));
  EXPECT_TRUE(glErrors().empty());
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  root->unref();
}

TEST_F(Headless, TwoContextsRenderIndependently)
{
  orvane::HeadlessGLContext second(this->width, this->height);
  ASSERT_TRUE(second.isValid()) << second.getError();
  // Coin keeps GL objects such as display lists per cache context, so two contexts with the same
  // number would use each other's.
  EXPECT_NE(second.getCacheContext(), this->context().getCacheContext());

  SoSeparator * root = redSquareScene();
  root->ref();
  second.render(root, SbColor(0, 1, 0));
  // The same scene is drawn in both contexts. The corner pixel shows the background each was
  // given, and the middle pixel shows that the square was drawn in both.
  const Image fromsecond(this->width, this->height, second.readPixels());
  const Image fromfirst = this->render(root, SbColor(0, 0, 1));
  EXPECT_EQ(fromsecond.at(0, 0).g, 255);
  EXPECT_EQ(fromfirst.at(0, 0).b, 255);
  EXPECT_EQ(fromfirst.at(32, 32).r, 255);
  EXPECT_EQ(fromsecond.at(32, 32).r, 255);
  root->unref();
}

TEST_F(Headless, LlvmpipeOffersWhatTheRenderersUse)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  // Set at the end of the callback. If the traversal missed the node, or the assertion on the glue
  // returned early from the lambda, the test would otherwise pass without having checked anything.
  bool seen = false;
  // The questions are asked during a render traversal, where the state belongs to a current GL
  // context.
  root->addChild(new StateReader([&](SoAction *, SoState * state) {
    const cc_glglue * glue = PyxGLCapabilities::getGlue(state);
    ASSERT_NE(glue, nullptr);
    EXPECT_TRUE(PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_3D));
    EXPECT_TRUE(PyxGLCapabilities::has(glue, PyxGLCapabilities::ARB_FRAGMENT_PROGRAM));
    EXPECT_TRUE(PyxGLCapabilities::has(glue, PyxGLCapabilities::BLEND_EQUATION));
    EXPECT_TRUE(PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_EDGE_CLAMP));
    EXPECT_TRUE(PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_COMPRESSION));
    EXPECT_FALSE(PyxGLCapabilities::has(glue, PyxGLCapabilities::PALETTED_TEXTURES));

    // The seam: a test can see the paletted path the driver lacks.
    PyxGLCapabilities::setOverride(PyxGLCapabilities::PALETTED_TEXTURES,
                                   PyxGLCapabilities::FORCE_YES);
    EXPECT_TRUE(PyxGLCapabilities::has(glue, PyxGLCapabilities::PALETTED_TEXTURES));
    PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, PyxGLCapabilities::FORCE_NO);
    // The override also holds when the question is asked with the state instead of the glue.
    EXPECT_FALSE(PyxGLCapabilities::has(state, PyxGLCapabilities::TEXTURE_3D));
    // Overrides are set without naming a context, so one left behind could change the answers
    // later tests get.
    PyxGLCapabilities::clearOverrides();
    EXPECT_FALSE(PyxGLCapabilities::has(glue, PyxGLCapabilities::PALETTED_TEXTURES));
    seen = true;
  }));
  this->render(root);
  EXPECT_TRUE(seen);
  root->unref();
}

TEST_F(Headless, PendingGLErrorsAreDrainedWithOneWarning)
{
  MessageCapture capture;
  // Not a valid capability, so each call raises an invalid enum error. GL may keep just one flag
  // until it is read, so two calls are sure to leave one error, not two.
  glEnable(0xFFFF);
  glEnable(0xFFFF);
  // The caller holds the flag. The first drain sets it, and the second sees it and stays silent.
  SbBool warned = FALSE;
  EXPECT_GE(PyxGLErrors::drain("Test::drain", warned), 1);
  glEnable(0xFFFF);
  PyxGLErrors::drain("Test::drain", warned);
  // The second drain posts no warning but still has to empty the error queue.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 1u) << capture.dump();
  EXPECT_TRUE(warned);
}
