// The transfer function node, its element, and the node in scene files.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "MessageCapture.h"
#include "SceneText.h"
#include "StateReader.h"

using orvane_test::MessageCapture;
using orvane_test::readAllFromString;
using orvane_test::writeToString;
using orvane_test::StateReader;

namespace {

// What a shape at the reader's place in the graph would see.
struct Seen {
  // Both defaults differ from what the element reports when it is empty, which is null with 0..-1.
  // A reader that was not reached therefore fails the comparison instead of passing as an empty
  // state. The pointer value 1 is only compared and printed, so it must not be dereferenced.
  SoTransferFunction * node = reinterpret_cast<SoTransferFunction *>(1);
  int low = 12345, high = 12345;
};

// EXPECT_EQ on a Seen compares node and thresholds together, so the right node with another node's
// range still fails.
bool
operator==(const Seen & a, const Seen & b)
{
  return a.node == b.node && a.low == b.low && a.high == b.high;
}

// gtest picks this up to describe both sides of a failed comparison.
std::ostream &
operator<<(std::ostream & out, const Seen & seen)
{
  return out << "node " << static_cast<const void *>(seen.node)
             << ", thresholds " << seen.low << ".." << seen.high;
}

// The callback keeps a reference to the caller's Seen, so that object has to outlive the last
// traversal of the graph. A later visit overwrites an earlier one.
StateReader *
makeReader(Seen & seen)
{
  return new StateReader([&seen](SoAction *, SoState * state) {
    const SoTransferFunctionElement * elem = SoTransferFunctionElement::getInstance(state);
    seen.node = elem->getTransferFunction();
    elem->getTransparencyThresholds(seen.low, seen.high);
  });
}


} // namespace

TEST(TransferFunction, DefaultsAndRegistration)
{
  SoTransferFunction * tf = new SoTransferFunction;
  // Nodes start with a reference count of zero. Taking one here lets the unref() at the end delete
  // the node.
  tf->ref();
  EXPECT_EQ(tf->shift.getValue(), 0);
  EXPECT_EQ(tf->offset.getValue(), 0);
  EXPECT_EQ(tf->predefColorMap.getValue(), SoTransferFunction::GREY);
  EXPECT_EQ(tf->colorMapType.getValue(), SoTransferFunction::RGBA);
  // ASSERT rather than EXPECT, because the next line indexes the first value.
  ASSERT_EQ(tf->colorMap.getNum(), 1);
  EXPECT_EQ(tf->colorMap[0], 0.0f);
  EXPECT_EQ(tf->remapLow.getValue(), 0u);
  EXPECT_EQ(tf->remapHigh.getValue(), 131071u);
  EXPECT_TRUE(tf->hasTransparency());

  // The lookup by name goes through the type registry, which is also how a node name in a scene
  // file finds its class.
  const SoType type = SoType::fromName("SoTransferFunction");
  EXPECT_EQ(type, SoTransferFunction::getClassTypeId());
  EXPECT_TRUE(type.canCreateInstance());
  EXPECT_EQ(type.getParent(), SoVolumeRendering::getClassTypeId());
  EXPECT_EQ(SoTransferFunctionElement::getClassTypeId().getParent(),
            SoReplacedElement::getClassTypeId());
  tf->unref();
}

struct TransparencyCase {
  const char * name;
  int predef;
  uint32_t low, high;
  bool expected;
};

class HasTransparency : public ::testing::TestWithParam<TransparencyCase> {};

// Sets the map and both range ends on a fresh node, so the expected answer depends on these three
// fields and not on an earlier case.
TEST_P(HasTransparency, FollowsRangeAndMap)
{
  const TransparencyCase & c = GetParam();
  SoTransferFunction * tf = new SoTransferFunction;
  tf->ref();
  tf->predefColorMap = c.predef;
  tf->remapLow = c.low;
  tf->remapHigh = c.high;
  EXPECT_EQ(bool(tf->hasTransparency()), c.expected);
  tf->unref();
}

// Grey, Seismic and the explicit map are expected to be transparent even over the default range
// 0..131071. The other maps become transparent only when the range is narrowed: a low of 1 or a
// high of 131070 is enough. A high of 200000 lies beyond the default and cuts nothing off, so Glow
// stays opaque there.
INSTANTIATE_TEST_SUITE_P(
  Maps, HasTransparency,
  ::testing::Values(
    TransparencyCase{ "Grey", SoTransferFunction::GREY, 0, 131071, true },
    TransparencyCase{ "Seismic", SoTransferFunction::SEISMIC, 0, 131071, true },
    TransparencyCase{ "ExplicitMap", SoTransferFunction::NONE, 0, 131071, true },
    TransparencyCase{ "Temperature", SoTransferFunction::TEMPERATURE, 0, 131071, false },
    TransparencyCase{ "Physics", SoTransferFunction::PHYSICS, 0, 131071, false },
    TransparencyCase{ "Standard", SoTransferFunction::STANDARD, 0, 131071, false },
    TransparencyCase{ "Glow", SoTransferFunction::GLOW, 0, 131071, false },
    TransparencyCase{ "BlueRed", SoTransferFunction::BLUE_RED, 0, 131071, false },
    TransparencyCase{ "GlowRaisedLow", SoTransferFunction::GLOW, 1, 131071, true },
    TransparencyCase{ "GlowLoweredHigh", SoTransferFunction::GLOW, 0, 131070, true },
    TransparencyCase{ "GlowHighAboveDefault", SoTransferFunction::GLOW, 0, 200000, false }),
  [](const ::testing::TestParamInfo<TransparencyCase> & info) { return info.param.name; });

TEST(TransferFunction, ReMapOnlyEditsOnChange)
{
  SoTransferFunction * tf = new SoTransferFunction;
  tf->ref();
  // Glow is opaque over the default range, so the change to transparent below can only come from
  // reMap().
  tf->predefColorMap = SoTransferFunction::GLOW;
  EXPECT_FALSE(tf->hasTransparency());
  tf->reMap(0, 100);
  EXPECT_TRUE(tf->hasTransparency());
  EXPECT_EQ(tf->remapLow.getValue(), 0u);
  EXPECT_EQ(tf->remapHigh.getValue(), 100u);

  // A node gets a new id when it notifies of a change, and caches compare ids to see whether they
  // are out of date. An unchanged id after the repeated call shows that setting the same range
  // does not invalidate them.
  const SbUniqueId id = tf->getNodeId();
  tf->reMap(0, 100);
  EXPECT_EQ(tf->getNodeId(), id);
  // One differing end is enough to count as a change; the high end stays at 100.
  tf->reMap(5, 100);
  EXPECT_NE(tf->getNodeId(), id);
  tf->unref();
}

TEST(TransferFunction, ReMapRefusesABadRangeAndKeepsTheOld)
{
  SoTransferFunction * tf = new SoTransferFunction;
  tf->ref();
  tf->reMap(10, 20);
  // Taken after the valid reMap(10, 20), so that a later difference can only come from the refused
  // calls.
  const SbUniqueId id = tf->getNodeId();
  // 30..20 runs backwards, -1..20 has a negative low end and 0..-5 has a negative high end.
  for (const auto & range : { std::make_pair(30, 20), std::make_pair(-1, 20), std::make_pair(0, -5) }) {
    // A new capture for each range, so the message for one range cannot satisfy the check for the
    // next.
    MessageCapture capture;
    tf->reMap(range.first, range.second);
    EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoTransferFunction::reMap", "invalid range"))
      << capture.dump();
  }
  EXPECT_EQ(tf->remapLow.getValue(), 10u);
  EXPECT_EQ(tf->remapHigh.getValue(), 20u);
  EXPECT_EQ(tf->getNodeId(), id);
  tf->unref();
}

TEST(TransferFunctionElement, EmptyWithoutANode)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  Seen seen;
  root->addChild(makeReader(seen));
  SoCallbackAction action;
  action.apply(root);
  // Without a node the range is 0..-1. High lies below low, so it contains no value.
  EXPECT_EQ(seen, (Seen{ nullptr, 0, -1 }));
  root->unref();
}

TEST(TransferFunctionElement, HoldsTheLastNodeWithinItsSeparator)
{
  // root: tf1, sep { tf2, reader(inner) }, reader(outer)
  SoSeparator * root = new SoSeparator;
  root->ref();
  SoTransferFunction * tf1 = new SoTransferFunction;
  // The two nodes get different ranges, so the thresholds show which node they came from as well
  // as the pointer does.
  tf1->reMap(3, 40);
  SoTransferFunction * tf2 = new SoTransferFunction;
  tf2->reMap(7, 9);
  SoSeparator * sep = new SoSeparator;
  Seen inner, outer;
  root->addChild(tf1);
  sep->addChild(tf2);
  sep->addChild(makeReader(inner));
  root->addChild(sep);
  // The outer reader comes after the separator. It sees the state once the separator has restored
  // it, so tf2 must no longer show.
  root->addChild(makeReader(outer));

  SoCallbackAction callback;
  callback.apply(root);
  EXPECT_EQ(inner, (Seen{ tf2, 7, 9 }));
  EXPECT_EQ(outer, (Seen{ tf1, 3, 40 }));

  // Picks see the same state.
  inner = Seen();
  SoRayPickAction pick(SbViewportRegion(10, 10));
  // The ray is given in world space, so the pick works without a camera in the graph.
  pick.setRay(SbVec3f(0, 0, 10), SbVec3f(0, 0, -1));
  pick.apply(root);
  // inner was reset before the pick, so tf2 here was stored by the pick traversal and not left
  // over from the callback action.
  EXPECT_EQ(inner.node, tf2);
  root->unref();
}

TEST(TransferFunctionElement, NodeInSequenceReplacesTheEarlierOne)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  // tf1 keeps its default range. Seeing 1..2 below therefore shows that the thresholds were
  // replaced along with the node.
  SoTransferFunction * tf1 = new SoTransferFunction;
  SoTransferFunction * tf2 = new SoTransferFunction;
  tf2->reMap(1, 2);
  Seen seen;
  root->addChild(tf1);
  root->addChild(tf2);
  root->addChild(makeReader(seen));
  SoCallbackAction action;
  action.apply(root);
  EXPECT_EQ(seen, (Seen{ tf2, 1, 2 }));
  root->unref();
}

TEST(TransferFunctionFile, GrayReadsAsGreyAndFieldsRoundTrip)
{
  SoNode * root = readAllFromString(
    "#Inventor V2.1 ascii\n"
    "SoTransferFunction { shift 2 offset -3 predefColorMap GRAY remapLow 4 remapHigh 200 }\n");
  ASSERT_NE(root, nullptr);
  root->ref();
  SoTransferFunction * tf = NULL;
  // The node may come back as the root itself or as the first child of a separator, and the test
  // accepts both.
  if (root->isOfType(SoTransferFunction::getClassTypeId())) {
    tf = static_cast<SoTransferFunction *>(root);
  }
  else {
    tf = static_cast<SoTransferFunction *>(static_cast<SoSeparator *>(root)->getChild(0));
  }
  // The casts above are unchecked, so the type is confirmed before a field is read through tf.
  ASSERT_TRUE(tf->isOfType(SoTransferFunction::getClassTypeId()));
  EXPECT_EQ(tf->predefColorMap.getValue(), SoTransferFunction::GREY);
  EXPECT_EQ(tf->shift.getValue(), 2);
  EXPECT_EQ(tf->offset.getValue(), -3);

  const std::string text = writeToString(tf);
  // GRAY is accepted on reading as another name for the same value, but writing uses GREY.
  EXPECT_NE(text.find("predefColorMap GREY"), std::string::npos) << text;
  EXPECT_EQ(text.find("GRAY"), std::string::npos) << text;
  // Fields are written in declaration order.
  EXPECT_LT(text.find("shift"), text.find("offset")) << text;
  EXPECT_LT(text.find("offset"), text.find("predefColorMap")) << text;
  EXPECT_LT(text.find("remapLow"), text.find("remapHigh")) << text;
  root->unref();
}

TEST(TransferFunctionFile, ExplicitMapRoundTrips)
{
  SoTransferFunction * tf = new SoTransferFunction;
  tf->ref();
  tf->predefColorMap = SoTransferFunction::NONE;
  tf->colorMapType = SoTransferFunction::LUM_ALPHA;
  // These fractions are exact in binary and short in decimal, so the values read back can be
  // compared for equality without a tolerance.
  const float values[] = { 0.5f, 0.25f, 1.0f, 0.0f };
  tf->colorMap.setValues(0, 4, values);
  const std::string text = writeToString(tf);

  SoNode * back = readAllFromString(text.c_str());
  ASSERT_NE(back, nullptr) << text;
  back->ref();
  SoNode * node = back->isOfType(SoTransferFunction::getClassTypeId())
    ? back : static_cast<SoSeparator *>(back)->getChild(0);
  SoTransferFunction * read = static_cast<SoTransferFunction *>(node);
  EXPECT_EQ(read->predefColorMap.getValue(), SoTransferFunction::NONE);
  EXPECT_EQ(read->colorMapType.getValue(), SoTransferFunction::LUM_ALPHA);
  ASSERT_EQ(read->colorMap.getNum(), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(read->colorMap[i], values[i]);
  back->unref();
  tf->unref();
}

TEST(TransferFunctionElement, SettingOnlyTheNodeKeepsTheThresholdsOfTheLevelBelow)
{
  // The same action traverses twice, so the element instance one level
  // down is reused: first with a remap range of its own, then with only
  // the node set in it.
  SoCallbackAction action;
  SoSeparator * first = new SoSeparator;
  first->ref();
  SoSeparator * inner = new SoSeparator;
  SoTransferFunction * ranged = new SoTransferFunction;
  // This range is what the first traversal leaves behind in the element instance one level down.
  ranged->reMap(3, 40);
  inner->addChild(ranged);
  first->addChild(inner);
  action.apply(first);

  SoSeparator * second = new SoSeparator;
  second->ref();
  SoTransferFunction * outer = new SoTransferFunction;
  outer->reMap(1, 2);
  SoTransferFunction * own = new SoTransferFunction;
  // own is not a child of either graph, so this reference is what keeps it alive while the
  // callback puts it into the state.
  own->ref();
  second->addChild(outer);
  SoSeparator * level = new SoSeparator;
  Seen seen;
  level->addChild(new StateReader([own](SoAction *, SoState * state) {
    SoTransferFunctionElement::setTransferFunction(state, own);
  }));
  // The reader has to follow the setter inside the same separator, since leaving the separator
  // undoes the setting.
  level->addChild(makeReader(seen));
  second->addChild(level);
  action.apply(second);

  // 1..2 comes from outer, one level up. Getting 3..40 would mean that the reused instance kept
  // its values from the first traversal.
  EXPECT_EQ(seen, (Seen{ own, 1, 2 }));
  own->unref();
  second->unref();
  first->unref();
}
