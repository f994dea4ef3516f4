// The rendering-setting elements: values after init, set and get,
// separators, and cache matching.

#include <gtest/gtest.h>

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/elements/PyxStorageHintElement.h"

#include "StateReader.h"

using orvane_test::StateReader;

namespace {

// The data node enables its elements for the render action only, and
// the shapes enable theirs; a callback traversal with every setting
// element enabled reaches them without a GL context.
class SettingElements : public ::testing::Test {
protected:
  static void SetUpTestSuite(void)
  {
    SoCallbackAction::enableElement(PyxCompressedTexturesElement::getClassTypeId(),
                                    PyxCompressedTexturesElement::getClassStackIndex());
    SoCallbackAction::enableElement(PyxGLInterpolationElement::getClassTypeId(),
                                    PyxGLInterpolationElement::getClassStackIndex());
    SoCallbackAction::enableElement(PyxPalettedTexturesElement::getClassTypeId(),
                                    PyxPalettedTexturesElement::getClassStackIndex());
    SoCallbackAction::enableElement(PyxStorageHintElement::getClassTypeId(),
                                    PyxStorageHintElement::getClassStackIndex());
    SoCallbackAction::enableElement(PyxPageSizeElement::getClassTypeId(),
                                    PyxPageSizeElement::getClassStackIndex());
    SoCallbackAction::enableElement(PyxLightingElement::getClassTypeId(),
                                    PyxLightingElement::getClassStackIndex());
  }

  void SetUp(void) override
  {
    this->root = new SoSeparator;
    this->root->ref();
  }
  void TearDown(void) override { this->root->unref(); }

  void add(StateReader::Function f) { this->root->addChild(new StateReader(f)); }
  void apply(void)
  {
    SoCallbackAction action;
    action.apply(this->root);
  }

  SoSeparator * root;
};

} // namespace

TEST_F(SettingElements, ValuesWithoutAnyOwner)
{
  bool seen = false;
  this->add([&](SoAction *, SoState * state) {
    EXPECT_TRUE(PyxCompressedTexturesElement::get(state));
    EXPECT_EQ(PyxGLInterpolationElement::get(state), GL_NEAREST);
    EXPECT_TRUE(PyxPalettedTexturesElement::get(state));
    EXPECT_EQ(PyxStorageHintElement::get(state), 1);
    EXPECT_EQ(PyxPageSizeElement::get(state), SbVec3s(0, 0, 0));
    EXPECT_FALSE(PyxLightingElement::get(state));
    SbVec3f direction;
    float intensity = 0.0f;
    PyxLightingElement::getDirectionAndIntensity(state, direction, intensity);
    EXPECT_EQ(direction, SbVec3f(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(intensity, 1.0f);
    seen = true;
  });
  this->apply();
  EXPECT_TRUE(seen);
}

TEST_F(SettingElements, SeparatorRestoresEverySetting)
{
  SoSeparator * inner = new SoSeparator;
  inner->addChild(new StateReader([](SoAction *, SoState * state) {
    PyxCompressedTexturesElement::set(state, FALSE);
    PyxGLInterpolationElement::set(state, GL_LINEAR);
    PyxPalettedTexturesElement::set(state, FALSE);
    PyxStorageHintElement::set(state, 2);
    PyxPageSizeElement::set(state, SbVec3s(64, 32, 16));
    PyxLightingElement::set(state, TRUE, SbVec3f(0, 0, 1), 0.5f);
  }));
  bool checkedinside = false;
  inner->addChild(new StateReader([&](SoAction *, SoState * state) {
    EXPECT_FALSE(PyxCompressedTexturesElement::get(state));
    EXPECT_EQ(PyxGLInterpolationElement::get(state), GL_LINEAR);
    EXPECT_FALSE(PyxPalettedTexturesElement::get(state));
    EXPECT_EQ(PyxStorageHintElement::get(state), 2);
    EXPECT_EQ(PyxPageSizeElement::get(state), SbVec3s(64, 32, 16));
    EXPECT_TRUE(PyxLightingElement::get(state));
    SbVec3f direction;
    float intensity;
    PyxLightingElement::getDirectionAndIntensity(state, direction, intensity);
    EXPECT_EQ(direction, SbVec3f(0, 0, 1));
    EXPECT_EQ(intensity, 0.5f);
    checkedinside = true;
  }));
  this->root->addChild(inner);
  bool checkedafter = false;
  this->add([&](SoAction *, SoState * state) {
    EXPECT_TRUE(PyxCompressedTexturesElement::get(state));
    EXPECT_EQ(PyxGLInterpolationElement::get(state), GL_NEAREST);
    EXPECT_TRUE(PyxPalettedTexturesElement::get(state));
    EXPECT_EQ(PyxStorageHintElement::get(state), 1);
    EXPECT_EQ(PyxPageSizeElement::get(state), SbVec3s(0, 0, 0));
    EXPECT_FALSE(PyxLightingElement::get(state));
    checkedafter = true;
  });
  this->apply();
  EXPECT_TRUE(checkedinside);
  EXPECT_TRUE(checkedafter);
}

TEST_F(SettingElements, LightingMatchesOnTheFlagOnly)
{
  bool seen = false;
  this->add([&](SoAction *, SoState * state) {
    PyxLightingElement::set(state, TRUE, SbVec3f(1, 0, 0), 1.0f);
    SoElement * lit = PyxLightingElement::getInstance(state)->copyMatchInfo();
    PyxLightingElement::set(state, TRUE, SbVec3f(0, 1, 0), 0.25f);
    EXPECT_TRUE(PyxLightingElement::getInstance(state)->matches(lit));
    PyxLightingElement::set(state, FALSE, SbVec3f(0, 1, 0), 0.25f);
    EXPECT_FALSE(PyxLightingElement::getInstance(state)->matches(lit));
    delete lit;
    seen = true;
  });
  this->apply();
  EXPECT_TRUE(seen);
}

TEST_F(SettingElements, PageSizeMatchesOnEqualSizes)
{
  bool seen = false;
  this->add([&](SoAction *, SoState * state) {
    PyxPageSizeElement::set(state, SbVec3s(64, 64, 64));
    SoElement * copy = PyxPageSizeElement::getInstance(state)->copyMatchInfo();
    EXPECT_TRUE(PyxPageSizeElement::getInstance(state)->matches(copy));
    PyxPageSizeElement::set(state, SbVec3s(64, 64, 32));
    EXPECT_FALSE(PyxPageSizeElement::getInstance(state)->matches(copy));
    delete copy;
    seen = true;
  });
  this->apply();
  EXPECT_TRUE(seen);
}

TEST(SettingElementsDisabled, ReadAsAfterInitWhereTheActionLacksThem)
{
  // Nothing enables the setting elements for the bounding-box action.
  SoSeparator * root = new SoSeparator;
  root->ref();
  bool seen = false;
  root->addChild(new StateReader([&](SoAction *, SoState * state) {
    EXPECT_EQ(PyxPageSizeElement::getInstance(state), nullptr);
    EXPECT_EQ(PyxPageSizeElement::get(state), SbVec3s(0, 0, 0));
    EXPECT_EQ(PyxStorageHintElement::get(state), 1);
    EXPECT_EQ(PyxGLInterpolationElement::get(state), GL_NEAREST);
    EXPECT_TRUE(PyxCompressedTexturesElement::get(state));
    EXPECT_TRUE(PyxPalettedTexturesElement::get(state));
    EXPECT_FALSE(PyxLightingElement::get(state));
    SbVec3f direction;
    float intensity = 0.0f;
    PyxLightingElement::getDirectionAndIntensity(state, direction, intensity);
    EXPECT_EQ(direction, SbVec3f(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(intensity, 1.0f);
    seen = true;
  }));
  SoGetBoundingBoxAction action(SbViewportRegion(64, 64));
  action.apply(root);
  EXPECT_TRUE(seen);
  root->unref();
}
