// SoVolumeRender as a scene-graph node: its fields, their defaults and
// their order in files.

#include <string>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoVolumeRender.h>

#include "SceneText.h"

using orvane_test::readAllFromString;
using orvane_test::writeToString;

// Tests the node through its field values and its text form, without rendering. One test builds a
// node directly and reads its fields; the other parses a scene, compares the fields, then writes
// the node back and searches the output for their order.
TEST(VolumeRenderNode, FieldsHaveTheirDefaults)
{
  SoVolumeRender * node = new SoVolumeRender;
  // A new node starts with a reference count of zero; this reference keeps it alive until the
  // unref() at the end deletes it.
  node->ref();
  EXPECT_EQ(SoType::fromName("SoVolumeRender"), SoVolumeRender::getClassTypeId());
  EXPECT_EQ(SoVolumeRender::getClassTypeId().getParent(), SoShape::getClassTypeId());
  EXPECT_EQ(node->interpolation.getValue(), int(SoVolumeRender::LINEAR));
  EXPECT_EQ(node->composition.getValue(), int(SoVolumeRender::ALPHA_BLENDING));
  EXPECT_FALSE(node->lighting.getValue());
  EXPECT_EQ(node->lightDirection.getValue(), SbVec3f(-1, -1, -1));
  EXPECT_EQ(node->lightIntensity.getValue(), 1.0f);
  EXPECT_EQ(node->numSlicesControl.getValue(), int(SoVolumeRender::ALL));
  EXPECT_EQ(node->numSlices.getValue(), 0);
  EXPECT_FALSE(node->viewAlignedSlices.getValue());
  node->unref();
}

TEST(VolumeRenderNode, IsReadByItsNamesAndWrittenInFieldOrder)
{
  // The fields stand in the reverse of their written order and each has a non-default value, so
  // neither a skipped field nor an echo of the input order passes.
  const char * scene =
    "#Inventor V2.1 ascii\n"
    "SoVolumeRender { viewAlignedSlices TRUE numSlices 10 numSlicesControl MANUAL"
    " lightIntensity 0.5 lightDirection 0 0 -1 lighting TRUE composition MAX_INTENSITY"
    " interpolation NEAREST }\n";
  SoSeparator * root = readAllFromString(scene);
  ASSERT_NE(root, nullptr);
  root->ref();
  ASSERT_EQ(root->getNumChildren(), 1);
  // The static_cast below is valid only for this type, so a mismatch has to end the test here.
  ASSERT_EQ(root->getChild(0)->getTypeId(), SoVolumeRender::getClassTypeId());
  SoVolumeRender * node = static_cast<SoVolumeRender *>(root->getChild(0));
  EXPECT_EQ(node->interpolation.getValue(), int(SoVolumeRender::NEAREST));
  EXPECT_EQ(node->composition.getValue(), int(SoVolumeRender::MAX_INTENSITY));
  EXPECT_TRUE(node->lighting.getValue());
  EXPECT_EQ(node->lightDirection.getValue(), SbVec3f(0, 0, -1));
  EXPECT_EQ(node->lightIntensity.getValue(), 0.5f);
  EXPECT_EQ(node->numSlicesControl.getValue(), int(SoVolumeRender::MANUAL));
  EXPECT_EQ(node->numSlices.getValue(), 10);
  EXPECT_TRUE(node->viewAlignedSlices.getValue());

  const std::string text = writeToString(node);
  // An extension node is written with its field declarations first; the
  // values follow one per line.
  const char * order[] = { "interpolation", "composition", "lighting", "lightDirection",
                           "lightIntensity", "numSlicesControl", "numSlices",
                           "viewAlignedSlices" };
  size_t last = 0;
  for (const char * field : order) {
    // The newline and indent pick out value lines, not the declarations, where a type precedes the
    // name. The trailing space keeps "numSlices" from matching "numSlicesControl".
    const size_t at = text.find(std::string("\n  ") + field + " ");
    ASSERT_NE(at, std::string::npos) << field << " missing in\n" << text;
    // Each search starts at the beginning of the text, so a misplaced field is reported as out of
    // order, not as missing.
    EXPECT_GT(at, last) << field << " out of order in\n" << text;
    last = at;
  }
  root->unref();
}
