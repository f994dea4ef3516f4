// Library initialisation and the abstract base node.

#include <gtest/gtest.h>

#include <Inventor/SoType.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>
#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "MessageCapture.h"

using orvane_test::MessageCapture;

namespace {

// SoVolumeRendering has a protected constructor; isSupported is a member.
class ProbeNode : public SoVolumeRendering {
public:
  ProbeNode(void) {}
};

} // namespace

TEST(Init, SecondCallRegistersNothingAndPostsNothing)
{
  // Taken before the repeated call; a second registration under this name would show as a
  // different type or as a posted message.
  const SoType before = SoType::fromName("SoVolumeRendering");
  MessageCapture capture;
  SoVolumeRendering::init();
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  EXPECT_EQ(SoType::fromName("SoVolumeRendering"), before);
}

TEST(Init, BaseNodeIsAbstract)
{
  const SoType type = SoType::fromName("SoVolumeRendering");
  ASSERT_FALSE(type.isBad());
  EXPECT_TRUE(type.isDerivedFrom(SoNode::getClassTypeId()));
  // An abstract type is registered without a function that makes instances.
  EXPECT_FALSE(type.canCreateInstance());
}

TEST(Init, ElementIsRegistered)
{
  EXPECT_FALSE(PyxVoxelBlockElement::getClassTypeId().isBad());
  EXPECT_TRUE(PyxVoxelBlockElement::getClassTypeId().canCreateInstance());
  // Registration gives an element its place in the state's stacks, counted from 0.
  EXPECT_GE(PyxVoxelBlockElement::getClassStackIndex(), 0);
}

TEST(Init, IsSupportedAnswersWithoutAContext)
{
  ProbeNode * node = new ProbeNode;
  // The count goes to 1, so the unref at the end deletes the node.
  node->ref();
  // The test sets up no GL context. Value 0 has to be answered with 0, and values 1 to 3 with 2.
  EXPECT_EQ(node->isSupported(SoVolumeRendering::HW_Feature(0)), 0);
  for (int feature = 1; feature <= 3; feature++) {
    EXPECT_EQ(node->isSupported(SoVolumeRendering::HW_Feature(feature)), 2) << feature;
  }
  node->unref();
}

TEST(Init, DelayedRenderingIsAlwaysOn)
{
  MessageCapture capture;
  SoVolumeRendering::setDelayedRendering(TRUE);
  EXPECT_EQ(capture.count(), 0u);
  // Turning the flag off is the request that gets ignored: it posts one warning, and the getter
  // below still answers TRUE.
  SoVolumeRendering::setDelayedRendering(FALSE);
  ASSERT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeRendering::setDelayedRendering",
                               "not yet heeded, implementation is stub -- ignoring flag"))
    << capture.dump();
  EXPECT_TRUE(SoVolumeRendering::getDelayedRendering());
}

TEST(Init, AlternateRepresentationsAreIgnored)
{
  MessageCapture capture;
  // FALSE is what both flags already report, so asking for it posts nothing.
  SoVolumeRendering::setReadAlternateRep(FALSE);
  SoVolumeRendering::setWriteAlternateRep(FALSE);
  EXPECT_EQ(capture.count(), 0u);
  SoVolumeRendering::setReadAlternateRep(TRUE);
  SoVolumeRendering::setWriteAlternateRep(TRUE);
  // Ends the test before messages 0 and 1 are indexed if there are fewer. They come in the order
  // of the calls.
  ASSERT_EQ(capture.count(), 2u) << capture.dump();
  EXPECT_EQ(capture.messages()[0].source, "SoVolumeRendering::setReadAlternateRep");
  EXPECT_EQ(capture.messages()[0].text, "alternate representation export not in place yet -- ignoring");
  EXPECT_EQ(capture.messages()[1].source, "SoVolumeRendering::setWriteAlternateRep");
  // The TRUE given above was not stored.
  EXPECT_FALSE(SoVolumeRendering::getReadAlternateRep());
  EXPECT_FALSE(SoVolumeRendering::getWriteAlternateRep());
}
