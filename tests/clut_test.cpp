// Colour lookup tables on the CPU: building from transfer functions,
// thresholds, alpha policies, equality and the shared cache.

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGIMPGradient.h"
#include "MessageCapture.h"
#include "StateReader.h"

using orvane_test::MessageCapture;
using orvane_test::StateReader;

namespace {

typedef std::array<int, 4> Colour;

Colour
entry(const PyxCLUT * clut, unsigned int idx)
{
  // Starts from bytes that differ from the expected colours, so a lookup that writes nothing shows
  // up as a mismatch.
  uint8_t rgba[4] = { 1, 2, 3, 4 };
  clut->lookupRGBA(idx, rgba);
  return Colour{ rgba[0], rgba[1], rgba[2], rgba[3] };
}

Colour
predefinedEntry(int map, unsigned int idx)
{
  // The map is packed RGBA, four bytes an entry; idx is not checked here, so callers stay below
  // 256.
  const uint8_t * p = PyxGIMPGradient::getPredefinedColorMap(map) + idx * 4;
  return Colour{ p[0], p[1], p[2], p[3] };
}

// A transfer function in a graph, as a shape after it would see it.
class TransferFunctionScene {
public:
  TransferFunctionScene(void) : tf(new SoTransferFunction), root(new SoSeparator)
  {
    // Inventor nodes start with no references, and applying an action to an unreferenced root
    // could delete it.
    this->root->ref();
    this->root->addChild(this->tf);
    // Added after the transfer function, so the traversal state already holds it when the callback
    // runs. The callback reads alphause and leaves its result in clut, both set up by getCLUT.
    this->root->addChild(new StateReader([this](SoAction *, SoState * state) {
      this->clut = PyxCLUT::getCLUT(SoTransferFunctionElement::getInstance(state), this->alphause);
    }));
  }
  ~TransferFunctionScene() { this->root->unref(); }

  // Traverses the scene once and returns what the reader found. The caller gets no reference: the
  // cache holds the table, and an edit of the transfer function can make it let go, so ref() a
  // table that must outlive an edit.
  const PyxCLUT * getCLUT(PyxCLUT::AlphaUse policy = PyxCLUT::ALPHA_AS_IS)
  {
    this->alphause = policy;
    // Reset so that a traversal that misses the reader gives null instead of the previous table.
    this->clut = NULL;
    SoCallbackAction action;
    action.apply(this->root);
    return this->clut;
  }

  // Takes the type as an int so that tests can also pass values the enum lacks.
  void setExplicitMap(int type, std::vector<float> values)
  {
    this->tf->predefColorMap = SoTransferFunction::NONE;
    this->tf->colorMapType = type;
    // setValues grows a field but does not shrink it; setting the count first drops what a longer
    // earlier map left behind.
    this->tf->colorMap.setNum(int(values.size()));
    this->tf->colorMap.setValues(0, int(values.size()), values.data());
  }

  // Owned by root as its child, so it is valid as long as the scene.
  SoTransferFunction * tf;

private:
  SoSeparator * root;
  PyxCLUT::AlphaUse alphause = PyxCLUT::ALPHA_AS_IS;
  const PyxCLUT * clut = NULL;
};

} // namespace

TEST(CLUT, PredefinedMapWithRemapRangeHidesEntriesOutsideIt)
{
  TransferFunctionScene scene;
  scene.tf->predefColorMap = SoTransferFunction::GLOW;
  const PyxCLUT * full = scene.getCLUT();
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(full->getNumEntries(), 256u);
  for (unsigned int i = 0; i < 256; i++) {
    ASSERT_EQ(entry(full, i), predefinedEntry(SoTransferFunction::GLOW, i)) << i;
  }

  scene.tf->reMap(10, 20);
  // Still read after the next call: tables of one transfer function under different policies stay
  // cached side by side.
  const PyxCLUT * asis = scene.getCLUT();
  const PyxCLUT * opaque = scene.getCLUT(PyxCLUT::ALPHA_OPAQUE);
  for (unsigned int i = 0; i < 256; i++) {
    // Both ends are inclusive. Entry 9 is hidden and entry 10 shown; hidden entries turn black,
    // with alpha 0 as is but 255 under the opaque policy.
    const bool visible = i >= 10 && i <= 20;
    const Colour glow = predefinedEntry(SoTransferFunction::GLOW, i);
    EXPECT_EQ(entry(asis, i), (visible ? glow : Colour{ 0, 0, 0, 0 })) << i;
    EXPECT_EQ(entry(opaque, i), (visible ? glow : Colour{ 0, 0, 0, 255 })) << i;
  }
}

TEST(CLUT, DefaultRemapHighMeansUpToTheLastEntry)
{
  TransferFunctionScene scene;
  scene.tf->predefColorMap = SoTransferFunction::PHYSICS;
  // The high end lies far past the table and must come back as the last index, 255, while the low
  // end stays as given.
  scene.tf->reMap(3, 131071);
  uint32_t low = 0, high = 0;
  scene.getCLUT()->getTransparencyThresholds(low, high);
  EXPECT_EQ(low, 3u);
  EXPECT_EQ(high, 255u);
}

struct ExplicitCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
  const char * name;
  int type;
  std::vector<float> values;
  PyxCLUT::AlphaUse alphause;
  // Its length is also the number of entries the table must have.
  std::vector<Colour> expected;
};

class ExplicitMap : public ::testing::TestWithParam<ExplicitCase> {};

TEST_P(ExplicitMap, EntriesFromFloats)
{
  const ExplicitCase & c = GetParam();
  TransferFunctionScene scene;
  scene.setExplicitMap(c.type, c.values);
  const PyxCLUT * clut = scene.getCLUT(c.alphause);
  ASSERT_NE(clut, nullptr);
  // Asserted before the loop, which would otherwise index past the table. For
  // TooFewValuesForAnEntry this is the real check: 2 floats at 4 per entry make 0 entries, and the
  // loop does not run.
  ASSERT_EQ(clut->getNumEntries(), c.expected.size());
  for (unsigned int i = 0; i < c.expected.size(); i++) EXPECT_EQ(entry(clut, i), c.expected[i]) << i;
}

// NaN fails every ordered comparison, so a clamp has to deal with it on purpose.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Floats scale by 255 and the fraction is cut off: 0.5 gives 127.5, so 127, and 0.75 gives 191.25,
// so 191. An ALPHA value fills all four channels, a LUM_ALPHA pair puts the first in red, green
// and blue. The binary policy turns alpha 127 into 255 and keeps 0.
INSTANTIATE_TEST_SUITE_P(
  Maps, ExplicitMap,
  ::testing::Values(
    ExplicitCase{ "LumAlpha", SoTransferFunction::LUM_ALPHA, { 0.5f, 0.5f, 1.0f, 0.0f },
                  PyxCLUT::ALPHA_AS_IS, { { 127, 127, 127, 127 }, { 255, 255, 255, 0 } } },
    ExplicitCase{ "LumAlphaBinary", SoTransferFunction::LUM_ALPHA, { 0.5f, 0.5f, 1.0f, 0.0f },
                  PyxCLUT::ALPHA_BINARY, { { 127, 127, 127, 255 }, { 255, 255, 255, 0 } } },
    ExplicitCase{ "Alpha", SoTransferFunction::ALPHA, { 0.25f }, PyxCLUT::ALPHA_AS_IS,
                  { { 63, 63, 63, 63 } } },
    ExplicitCase{ "RGBA", SoTransferFunction::RGBA, { 0.0f, 0.5f, 1.0f, 0.75f },
                  PyxCLUT::ALPHA_AS_IS, { { 0, 127, 255, 191 } } },
    ExplicitCase{ "RemainderIgnored", SoTransferFunction::RGBA, { 1, 1, 1, 1, 0.5f },
                  PyxCLUT::ALPHA_AS_IS, { { 255, 255, 255, 255 } } },
    // Out of [0, 1] and NaN are clamped: 1.5 -> 255, -0.2 -> 0, NaN -> 0.
    ExplicitCase{ "OutOfRangeClamped", SoTransferFunction::ALPHA, { 1.5f, -0.2f, NaN, 1e30f },
                  PyxCLUT::ALPHA_AS_IS,
                  { { 255, 255, 255, 255 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 255, 255, 255, 255 } } },
    ExplicitCase{ "OutOfRangeRGBA", SoTransferFunction::RGBA, { 1.5f, -0.2f, NaN, 0.5f },
                  PyxCLUT::ALPHA_AS_IS, { { 255, 0, 0, 127 } } },
    ExplicitCase{ "TooFewValuesForAnEntry", SoTransferFunction::RGBA, { 0.5f, 0.5f },
                  PyxCLUT::ALPHA_AS_IS, {} }),
  [](const ::testing::TestParamInfo<ExplicitCase> & info) { return info.param.name; });

TEST(CLUT, LookupAtOrBeyondTheEntryCountIsTransparentBlack)
{
  const uint8_t rgba[8] = { 10, 20, 30, 40, 50, 60, 70, 80 };
  PyxCLUT * clut = new PyxCLUT(2, rgba, PyxCLUT::ALPHA_AS_IS);
  clut->ref();
  EXPECT_EQ(entry(clut, 1), (Colour{ 50, 60, 70, 80 }));
  EXPECT_EQ(entry(clut, 2), (Colour{ 0, 0, 0, 0 }));
  // The largest 32-bit index; times four it would wrap around in 32 bits, yet it must still count
  // as past the end.
  EXPECT_EQ(entry(clut, 0xFFFFFFFFu), (Colour{ 0, 0, 0, 0 }));
  clut->unref();

  // Past the end alpha is 0 even under the opaque policy, unlike an entry hidden by the
  // thresholds, which gets 255.
  PyxCLUT * empty = new PyxCLUT(0, rgba, PyxCLUT::ALPHA_OPAQUE);
  empty->ref();
  EXPECT_EQ(entry(empty, 0), (Colour{ 0, 0, 0, 0 }));
  empty->unref();
}

TEST(CLUT, ThresholdsAboveTheEntriesHideEverything)
{
  const uint8_t rgba[8] = { 10, 20, 30, 40, 50, 60, 70, 80 };
  PyxCLUT * clut = new PyxCLUT(2, rgba, PyxCLUT::ALPHA_AS_IS);
  clut->ref();
  // Low above high is an empty range, so both entries are hidden.
  clut->setTransparencyThresholds(1, 0);
  EXPECT_EQ(entry(clut, 0), (Colour{ 0, 0, 0, 0 }));
  EXPECT_EQ(entry(clut, 1), (Colour{ 0, 0, 0, 0 }));
  clut->setTransparencyThresholds(5, 9);
  EXPECT_EQ(entry(clut, 1), (Colour{ 0, 0, 0, 0 }));
  // Widening the range brings back the original bytes: thresholds apply on lookup and do not
  // destroy the data.
  clut->setTransparencyThresholds(0, 1);
  EXPECT_EQ(entry(clut, 0), (Colour{ 10, 20, 30, 40 }));
  clut->setAlphaUse(PyxCLUT::ALPHA_OPAQUE);
  EXPECT_EQ(entry(clut, 0), (Colour{ 10, 20, 30, 255 }));
  clut->unref();
}

TEST(CLUTEquality, SameDataEqualUnlessSettingsDiffer)
{
  const float values[8] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };
  PyxCLUT * a = new PyxCLUT(2, 4, values, PyxCLUT::ALPHA_AS_IS);
  PyxCLUT * b = new PyxCLUT(2, 4, values, PyxCLUT::ALPHA_AS_IS);
  PyxCLUT * binary = new PyxCLUT(2, 4, values, PyxCLUT::ALPHA_BINARY);
  a->ref(); b->ref(); binary->ref();
  EXPECT_TRUE(*a == *a);
  EXPECT_TRUE(*a == *b);
  EXPECT_FALSE(*a != *b);
  EXPECT_FALSE(*a == *binary);
  EXPECT_TRUE(*a != *binary);
  // The range 0 to 0 hides entry 1; the thresholds count in the comparison although the floats are
  // the same.
  b->setTransparencyThresholds(0, 0);
  EXPECT_FALSE(*a == *b);
  a->unref(); b->unref(); binary->unref();
}

TEST(CLUTEquality, SameFloatsReadWithAnotherLayoutAreUnequal)
{
  // The checksum covers the bytes only, and these bytes are the same.
  const float values[4] = { 0.1f, 0.2f, 0.3f, 0.4f };
  // The arguments are entries, then components per entry: the same four floats are read as 1 x 4,
  // 4 x 1 and 2 x 2.
  PyxCLUT * rgba = new PyxCLUT(1, 4, values, PyxCLUT::ALPHA_AS_IS);
  PyxCLUT * alpha = new PyxCLUT(4, 1, values, PyxCLUT::ALPHA_AS_IS);
  PyxCLUT * lumalpha = new PyxCLUT(2, 2, values, PyxCLUT::ALPHA_AS_IS);
  rgba->ref(); alpha->ref(); lumalpha->ref();
  // With equal checksums, the inequality below can come only from comparing the layout.
  ASSERT_EQ(rgba->getChecksum(), alpha->getChecksum());
  EXPECT_FALSE(*rgba == *alpha);
  EXPECT_TRUE(*rgba != *alpha);
  EXPECT_FALSE(*alpha == *lumalpha);

  // Byte tables against float tables of the same size.
  const uint8_t bytes[16] = { 0 };
  PyxCLUT * ints = new PyxCLUT(4, bytes, PyxCLUT::ALPHA_AS_IS);
  ints->ref();
  EXPECT_FALSE(*ints == *alpha);
  rgba->unref(); alpha->unref(); lumalpha->unref(); ints->unref();
}

TEST(CLUTEquality, EditingColorMapTypeGivesAnUnequalTable)
{
  TransferFunctionScene scene;
  scene.setExplicitMap(SoTransferFunction::RGBA, { 0.1f, 0.2f, 0.3f, 0.4f });
  const PyxCLUT * before = scene.getCLUT();
  // The edit below makes the cache drop this table; without a reference the comparisons would use
  // a dead object, and the new table might even get its address.
  before->ref();
  scene.tf->colorMapType = SoTransferFunction::ALPHA;
  const PyxCLUT * after = scene.getCLUT();
  EXPECT_NE(before, after);
  EXPECT_TRUE(*before != *after);
  before->unref();
}

TEST(CLUTCache, SameStateSharesATableAndAnEditMakesANewOne)
{
  TransferFunctionScene scene;
  const PyxCLUT * first = scene.getCLUT();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(scene.getCLUT(), first);
  EXPECT_EQ(first->getRefCount(), 1) << "the cache holds one reference";
  const PyxCLUT * opaque = scene.getCLUT(PyxCLUT::ALPHA_OPAQUE);
  EXPECT_NE(opaque, first);
  EXPECT_EQ(scene.getCLUT(PyxCLUT::ALPHA_OPAQUE), opaque);

  first->ref(); // a renderer keeps it
  // The offset does not change the colours, but any field edit gives the node a new id, and the
  // cache goes by id, not by content.
  scene.tf->offset = 1;
  const PyxCLUT * edited = scene.getCLUT();
  EXPECT_NE(edited, first);
  EXPECT_TRUE(*edited == *first) << "same colours, a new object";
  // Down from 2 to the reference taken above.
  EXPECT_EQ(first->getRefCount(), 1) << "the cache let go of the earlier id's table";
  EXPECT_EQ(entry(first, 255), predefinedEntry(SoTransferFunction::GREY, 255));
  first->unref();
}

TEST(CLUTCache, StaysBoundedUnderInteractiveEditing)
{
  TransferFunctionScene scene;
  // Both policies are fetched before counting, so that the count already includes the two tables
  // this scene needs.
  scene.getCLUT();
  scene.getCLUT(PyxCLUT::ALPHA_BINARY);
  const size_t before = PyxCLUT::getNumCachedTables();
  // Already cached, so this adds no table.
  const PyxCLUT * held = scene.getCLUT();
  held->ref();
  for (int edit = 0; edit < 10000; edit++) {
    // The low end runs over 0 to 49 and the high end over 100 to 199, so the range is never empty:
    // edit 75 gives 25 to 175.
    scene.tf->reMap(edit % 50, 100 + edit % 100);
    scene.getCLUT();
    scene.getCLUT(PyxCLUT::ALPHA_BINARY);
  }
  EXPECT_LE(PyxCLUT::getNumCachedTables(), before);
  // Only the reference taken above is left; the cache gave up its own during the edits.
  EXPECT_EQ(held->getRefCount(), 1);
  EXPECT_EQ(held->getNumEntries(), 256u);
  held->unref();
}

TEST(CLUTCache, NoTransferFunctionGivesNoTable)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  // A marker that is never dereferenced: if the callback did not run, the pointer would stay
  // non-null and the test would fail.
  const PyxCLUT * clut = reinterpret_cast<const PyxCLUT *>(1);
  root->addChild(new StateReader([&clut](SoAction *, SoState * state) {
    clut = PyxCLUT::getCLUT(SoTransferFunctionElement::getInstance(state), PyxCLUT::ALPHA_AS_IS);
  }));
  SoCallbackAction action;
  action.apply(root);
  EXPECT_EQ(clut, nullptr);
  EXPECT_EQ(PyxCLUT::getCLUT(NULL, PyxCLUT::ALPHA_AS_IS), nullptr);
  root->unref();
}

TEST(CLUTCache, UnknownFieldValuesFallBackWithAWarning)
{
  TransferFunctionScene scene;
  scene.tf->predefColorMap.setValue(42);
  MessageCapture capture;
  const PyxCLUT * clut = scene.getCLUT();
  ASSERT_NE(clut, nullptr);
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxCLUT::makeCLUT", "unknown predefColorMap 42"))
    << capture.dump();
  // An unknown predefined map falls back to GREY.
  EXPECT_EQ(entry(clut, 128), predefinedEntry(SoTransferFunction::GREY, 128));

  scene.setExplicitMap(9, { 0.5f, 0.5f, 0.5f, 0.5f });
  // Forgets the first warning, so that the next check sees only what this lookup posts.
  capture.clear();
  clut = scene.getCLUT();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxCLUT::makeCLUT", "unknown colorMapType 9"))
    << capture.dump();
  // Four floats make one entry, so the unknown type is read with four components.
  EXPECT_EQ(clut->getNumEntries(), 1u);

  capture.clear();
  clut = scene.getCLUT(PyxCLUT::AlphaUse(7));
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxCLUT::getCLUT", "unknown alpha use 7"))
    << capture.dump();
  // The table reports the policy it fell back to, not the 7 it was asked for.
  EXPECT_EQ(clut->getAlphaUse(), PyxCLUT::ALPHA_AS_IS);
}
