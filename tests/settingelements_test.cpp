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
  // The enabled list belongs to the action class, not to one action object, so a single pass
  // before the first test serves every SoCallbackAction that apply() creates.
  static void SetUpTestSuite(void)
  {
    enable<PyxCompressedTexturesElement>();
    enable<PyxGLInterpolationElement>();
    enable<PyxPalettedTexturesElement>();
    enable<PyxStorageHintElement>();
    enable<PyxPageSizeElement>();
    enable<PyxLightingElement>();
  }

  template <class Element>
  static void enable(void)
  {
    SoCallbackAction::enableElement(Element::getClassTypeId(),
                                    Element::getClassStackIndex());
  }

  // The fixture's own reference keeps root alive through the traversals. TearDown drops it, and
  // the readers under root go with it.
  void SetUp(void) override
  {
    this->root = new SoSeparator;
    this->root->ref();
  }
  void TearDown(void) override { this->root->unref(); }

  // Readers run in the order they are added, so a later one sees what an earlier sibling set.
  // Whatever f captures by reference must live until the traversal is over.
  void add(StateReader::Function f) { this->root->addChild(new StateReader(f)); }
  void apply(void)
  {
    SoCallbackAction action;
    action.apply(this->root);
  }
  // Runs f on the state of one traversal and checks that it was reached.
  void applyTo(StateReader::Function f)
  {
    // Expectations inside a callback that never runs would pass silently, so the flag turns an
    // unreached reader into a failure. The reader stays under root and refers to f and seen, which
    // end with this call: use applyTo once per test, as its last traversal.
    bool seen = false;
    this->add([&](SoAction * action, SoState * state) {
      f(action, state);
      seen = true;
    });
    this->apply();
    EXPECT_TRUE(seen);
  }

  SoSeparator * root;
};

// One value for each setting element.
struct Settings {
  // INITIAL and the test values fill these fields by position, so a new or moved field must be
  // matched in each initialiser.
  SbBool compressed;
  int32_t interpolation;
  SbBool paletted;
  int storagehint;
  SbVec3s pagesize;
  SbBool lighting;
  SbVec3f lightdirection;
  float lightintensity;
};

// What every setting element reads where nothing has set it.
const Settings INITIAL = { TRUE, GL_NEAREST, TRUE, 1, SbVec3s(0, 0, 0),
                           FALSE, SbVec3f(-1.0f, -1.0f, -1.0f), 1.0f };

void
setSettings(SoState * state, const Settings & s)
{
  PyxCompressedTexturesElement::set(state, s.compressed);
  PyxGLInterpolationElement::set(state, s.interpolation);
  PyxPalettedTexturesElement::set(state, s.paletted);
  PyxStorageHintElement::set(state, s.storagehint);
  PyxPageSizeElement::set(state, s.pagesize);
  PyxLightingElement::set(state, s.lighting, s.lightdirection, s.lightintensity);
}

void
expectSettings(SoState * state, const Settings & s)
{
  // SbBool is an integer type. Converting both sides to bool lets any non-zero value count as
  // TRUE.
  EXPECT_EQ(bool(PyxCompressedTexturesElement::get(state)), bool(s.compressed));
  EXPECT_EQ(PyxGLInterpolationElement::get(state), s.interpolation);
  EXPECT_EQ(bool(PyxPalettedTexturesElement::get(state)), bool(s.paletted));
  EXPECT_EQ(PyxStorageHintElement::get(state), s.storagehint);
  EXPECT_EQ(PyxPageSizeElement::get(state), s.pagesize);
  EXPECT_EQ(bool(PyxLightingElement::get(state)), bool(s.lighting));
  SbVec3f direction;
  // Zero is used by neither INITIAL nor the separator test, so an intensity that is never written
  // fails the check below.
  float intensity = 0.0f;
  PyxLightingElement::getDirectionAndIntensity(state, direction, intensity);
  EXPECT_EQ(direction, s.lightdirection);
  EXPECT_EQ(intensity, s.lightintensity);
}

} // namespace

TEST_F(SettingElements, ValuesWithoutAnyOwner)
{
  this->applyTo([](SoAction *, SoState * state) { expectSettings(state, INITIAL); });
}

TEST_F(SettingElements, SeparatorRestoresEverySetting)
{
  // Every field differs from INITIAL, so a setting that leaks out of the separator, or is never
  // stored, shows up.
  const Settings inside = { FALSE, GL_LINEAR, FALSE, 2, SbVec3s(64, 32, 16),
                            TRUE, SbVec3f(0, 0, 1), 0.5f };
  SoSeparator * inner = new SoSeparator;
  inner->addChild(new StateReader([&](SoAction *, SoState * state) {
    setSettings(state, inside);
  }));
  // applyTo only proves that the outer reader ran; this flag does the same for the reader inside
  // the separator.
  bool checkedinside = false;
  inner->addChild(new StateReader([&](SoAction *, SoState * state) {
    expectSettings(state, inside);
    checkedinside = true;
  }));
  // inner goes in before applyTo appends its reader, so that reader runs after the separator has
  // popped the state.
  this->root->addChild(inner);
  this->applyTo([](SoAction *, SoState * state) { expectSettings(state, INITIAL); });
  EXPECT_TRUE(checkedinside);
}

TEST_F(SettingElements, LightingMatchesOnTheFlagOnly)
{
  this->applyTo([](SoAction *, SoState * state) {
    PyxLightingElement::set(state, TRUE, SbVec3f(1, 0, 0), 1.0f);
    // The copy keeps the match data of the first set while the element in the state changes. The
    // caller owns it, hence the delete at the end.
    SoElement * lit = PyxLightingElement::getInstance(state)->copyMatchInfo();
    // Direction and intensity both change here and the match must hold. The next set changes
    // nothing but the flag, so the mismatch can only come from that.
    PyxLightingElement::set(state, TRUE, SbVec3f(0, 1, 0), 0.25f);
    EXPECT_TRUE(PyxLightingElement::getInstance(state)->matches(lit));
    PyxLightingElement::set(state, FALSE, SbVec3f(0, 1, 0), 0.25f);
    EXPECT_FALSE(PyxLightingElement::getInstance(state)->matches(lit));
    delete lit;
  });
}

TEST_F(SettingElements, PageSizeMatchesOnEqualSizes)
{
  this->applyTo([](SoAction *, SoState * state) {
    PyxPageSizeElement::set(state, SbVec3s(64, 64, 64));
    SoElement * copy = PyxPageSizeElement::getInstance(state)->copyMatchInfo();
    EXPECT_TRUE(PyxPageSizeElement::getInstance(state)->matches(copy));
    // Only the third component changes, 64 to 32, so a comparison that skipped it would fail here.
    PyxPageSizeElement::set(state, SbVec3s(64, 64, 32));
    EXPECT_FALSE(PyxPageSizeElement::getInstance(state)->matches(copy));
    delete copy;
  });
}

TEST(SettingElementsDisabled, ReadAsAfterInitWhereTheActionLacksThem)
{
  // Nothing enables the setting elements for the bounding-box action.
  SoSeparator * root = new SoSeparator;
  root->ref();
  bool seen = false;
  root->addChild(new StateReader([&](SoAction *, SoState * state) {
    // The null instance proves that the page size element is really absent, so the values read
    // next come from the fallback in get and not from an element in the state.
    EXPECT_EQ(PyxPageSizeElement::getInstance(state), nullptr);
    expectSettings(state, INITIAL);
    seen = true;
  }));
  SoGetBoundingBoxAction action(SbViewportRegion(64, 64));
  action.apply(root);
  EXPECT_TRUE(seen);
  root->unref();
}
