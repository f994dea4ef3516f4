// Which palette path is taken, under every combination of capability
// answers (through the capability seam) and of the two switches. CTest
// runs this program once per switch setting (EnvTests.cmake).

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "EnvSwitch.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "StateReader.h"

using namespace orvane_test;

namespace {

// Forces each pairing of the two capability answers and compares PyxCLUT's choice of palette path
// with one worked out from those answers and the two disabling switches. The first test asks
// PyxCLUT directly; the PaletteDecision tests ask from inside a render traversal, after the
// paletted-textures element has been set. Forced answers outlive the call that sets them, so a
// test that forces them holds an OverrideGuard. The switches are read here and not set, so one run
// covers one switch setting.
struct Capabilities {
  bool paletted;
  bool fragmentprogram;
};

const Capabilities every_combination[] = {
  { false, false }, { true, false }, { false, true }, { true, true }
};

// Overrides both capabilities on every call, with FORCE_NO as well as FORCE_YES, so that neither
// the previous combination nor the machine's own answer shows through.
void
force(const Capabilities & caps)
{
  PyxGLCapabilities::setOverride(PyxGLCapabilities::PALETTED_TEXTURES,
                                 caps.paletted ? PyxGLCapabilities::FORCE_YES
                                               : PyxGLCapabilities::FORCE_NO);
  PyxGLCapabilities::setOverride(PyxGLCapabilities::ARB_FRAGMENT_PROGRAM,
                                 caps.fragmentprogram ? PyxGLCapabilities::FORCE_YES
                                                      : PyxGLCapabilities::FORCE_NO);
}

std::string
describe(const Capabilities & caps)
{
  return std::string("paletted=") + (caps.paletted ? "yes" : "no") +
    " fragment-program=" + (caps.fragmentprogram ? "yes" : "no");
}

// Clears the overrides from its destructor, so they also go when a test returns early.
// NativeAnswersOfThisMachine depends on none being left behind in the process.
class OverrideGuard {
public:
  ~OverrideGuard() { PyxGLCapabilities::clearOverrides(); }
};

} // namespace

TEST(PalettePath, EveryCapabilityCombinationUnderTheSwitches)
{
  OverrideGuard guard;
  const bool extensionoff = switchOn("PYX_DISABLE_PALETTED_PALEXT");
  const bool fragprogoff = switchOn("PYX_DISABLE_PALETTED_FRAGPROG");
  for (const Capabilities & caps : every_combination) {
    force(caps);
    // A switch can only take a path away: a capability forced to yes still counts as no when its
    // switch is on.
    const bool fragprog = caps.fragmentprogram && !fragprogoff;
    const bool extension = caps.paletted && !extensionoff;
    EXPECT_EQ(bool(PyxCLUT::useFragmentProgramLookup(NULL)), fragprog) << describe(caps);
    EXPECT_EQ(bool(PyxCLUT::usePaletteExtension(NULL)), extension) << describe(caps);
    // The fragment program wins when both paths are open. For { true, true } the answer is
    // FRAGMENT_PROGRAM, and PALETTE_EXTENSION once PYX_DISABLE_PALETTED_FRAGPROG is on.
    const PyxCLUT::ActivationPath expected =
      fragprog ? PyxCLUT::FRAGMENT_PROGRAM
               : extension ? PyxCLUT::PALETTE_EXTENSION : PyxCLUT::NO_ACTIVATION;
    EXPECT_EQ(PyxCLUT::getActivationPath(NULL), expected) << describe(caps);
  }
}

class PaletteDecision : public GLTest {
protected:
  // usePaletteTextures as a shape after a data node that sets the
  // paletted-textures element to wanted would see it.
  bool decide(bool wanted, const PyxCLUT * clut, bool withclut)
  {
    SoSeparator * root = new SoSeparator;
    // Holds the scene through the traversal; the unref after rendering destroys it.
    root->ref();
    bool result = false;
    root->addChild(new StateReader([&](SoAction * action, SoState * state) {
      PyxPalettedTexturesElement::set(state, wanted);
      SoGLRenderAction * render = static_cast<SoGLRenderAction *>(action);
      // The call without a table differs from passing a NULL table: the test below expects the
      // first to follow the element and the paths, and the second to be refused.
      result = withclut ? PyxCLUT::usePaletteTextures(render, clut)
                        : PyxCLUT::usePaletteTextures(render);
    }));
    this->render(root);
    root->unref();
    return result;
  }
};

TEST_F(PaletteDecision, ElementAndAnyPathAndA256EntryTable)
{
  OverrideGuard guard;
  const bool extensionoff = switchOn("PYX_DISABLE_PALETTED_PALEXT");
  const bool fragprogoff = switchOn("PYX_DISABLE_PALETTED_FRAGPROG");
  // Four bytes for each of 256 entries; the table of 100 entries is built from the same buffer.
  std::vector<uint8_t> bytes(256 * 4, 255);
  PyxCLUT * palette = new PyxCLUT(256, bytes.data(), PyxCLUT::ALPHA_AS_IS);
  PyxCLUT * small = new PyxCLUT(100, bytes.data(), PyxCLUT::ALPHA_AS_IS);
  palette->ref();
  small->ref();
  for (const Capabilities & caps : every_combination) {
    force(caps);
    const bool anypath = (caps.fragmentprogram && !fragprogoff) || (caps.paletted && !extensionoff);
    for (bool wanted : { false, true }) {
      const std::string what = describe(caps) + (wanted ? " wanted" : " not wanted");
      EXPECT_EQ(this->decide(wanted, NULL, false), wanted && anypath) << what;
      EXPECT_EQ(this->decide(wanted, palette, true), wanted && anypath) << what;
      EXPECT_FALSE(this->decide(wanted, small, true)) << what << ": 100 entries fall back to RGBA";
      EXPECT_FALSE(this->decide(wanted, NULL, true)) << what;
    }
  }
  palette->unref();
  small->unref();
}

// Sets no overrides, so the context itself answers. With no extension to fall back on, the
// fragment-program switch alone decides.
TEST_F(PaletteDecision, NativeAnswersOfThisMachine)
{
  // llvmpipe: fragment programs, no paletted-texture extension.
  const bool fragprogoff = switchOn("PYX_DISABLE_PALETTED_FRAGPROG");
  EXPECT_EQ(this->decide(true, NULL, false), !fragprogoff);
}

// The first decision of the process reports itself when PYX_DEBUG is
// on; run alone (FILTER) so that nothing decided before it.
TEST_F(PaletteDecision, DebugOutputTellsTheDecisionOnce)
{
  // Must exist before the first decision, or the messages under test would be missed.
  MessageCapture capture;
  const bool debug = switchOn("PYX_DEBUG");
  const bool extensionoff = switchOn("PYX_DISABLE_PALETTED_PALEXT");
  const bool fragprogoff = switchOn("PYX_DISABLE_PALETTED_FRAGPROG");
  const bool result = this->decide(true, NULL, false);
  // Asks again only to show that a repeat adds no message; the count at the end would reveal one.
  this->decide(true, NULL, false);

  const std::string decision =
    std::string("(SoVolumeData::usePalettedTexture==1, use-palette-extension==0, "
                "use-fragment-programs==") + (fragprogoff ? "0" : "1") + ") => " +
    (result ? "TRUE" : "FALSE");
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "PyxCLUT::usePaletteTextures", decision), debug)
    << capture.dump();
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "PyxCLUT::usePaletteExtension",
                             "palette extension for paletted textures forced OFF"),
            debug && extensionoff) << capture.dump();
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "PyxCLUT::useFragmentProgramLookup",
                             "fragment program lookup for paletted textures forced OFF"),
            debug && fragprogoff) << capture.dump();
  // One message for the decision and one for each path switched off: 3 with PYX_DEBUG and both
  // switches on, 0 whenever PYX_DEBUG is off.
  EXPECT_EQ(capture.count(SoDebugError::INFO),
            size_t(debug) * (1 + size_t(extensionoff) + size_t(fragprogoff))) << capture.dump();
}
