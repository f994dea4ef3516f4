// The volume-textured geometry nodes as scene-graph citizens: their
// types, their scene-file form and their picks, which are those of the
// parent classes with two more fields.

#include <string>

#include <gtest/gtest.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/details/SoFaceDetail.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <DarezoZid/nodes/SoVolumeFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedTriangleStripSet.h>
#include <DarezoZid/nodes/SoVolumeTriangleStripSet.h>

#include "SceneText.h"

using namespace orvane_test;

namespace {

struct Family {
  const char * node;
  const char * parent;
  const char * geometry;  // the counts or indices of a 2 x 2 grid of quads
};

const Family FAMILY[] = {
  { "SoVolumeFaceSet", "FaceSet", "numVertices [ 4, 4, 4, 4 ]" },
  { "SoVolumeIndexedFaceSet", "IndexedFaceSet",
    "coordIndex [ 0, 1, 4, 3, -1, 1, 2, 5, 4, -1, 3, 4, 7, 6, -1, 4, 5, 8, 7, -1 ]" },
  { "SoVolumeTriangleStripSet", "TriangleStripSet", "startIndex 9 numVertices [ 6, 6 ]" },
  { "SoVolumeIndexedTriangleStripSet", "IndexedTriangleStripSet",
    "coordIndex [ 3, 0, 4, 1, 5, 2, -1, 6, 3, 7, 4, 8, 5 ]" },
};

// A 3 x 3 grid over (0..8, 0..6) at z = 1 + x / 8 (indices 0 .. 8), then
// the quads' corners one after the other for the face set, then the
// strips' vertices for the strip set (from index 9).
const char * const VERTICES =
  "vertexProperty VertexProperty { vertex [ "
  "0 0 1, 4 0 1.5, 8 0 2, 0 3 1, 4 3 1.5, 8 3 2, 0 6 1, 4 6 1.5, 8 6 2, "
  "0 3 1, 0 0 1, 4 3 1.5, 4 0 1.5, 8 3 2, 8 0 2, 0 6 1, 0 3 1, 4 6 1.5, 4 3 1.5, 8 6 2, 8 3 2 "
  "] } ";

// The face set's quads: corners of each grid cell in turn.
const char * const FACE_SET_VERTICES =
  "vertexProperty VertexProperty { vertex [ "
  "0 0 1, 4 0 1.5, 4 3 1.5, 0 3 1, 4 0 1.5, 8 0 2, 8 3 2, 4 3 1.5, "
  "0 3 1, 4 3 1.5, 4 6 1.5, 0 6 1, 4 3 1.5, 8 3 2, 8 6 2, 4 6 1.5 ] } ";

SoShape *
readSet(const std::string & type, const Family & family, const std::string & extra = "")
{
  const bool faceset = std::string(family.node) == "SoVolumeFaceSet";
  const std::string text = "#Inventor V2.1 ascii\n" + type + " { " +
    (faceset ? FACE_SET_VERTICES : VERTICES) + family.geometry + " " + extra + " }\n";
  SoSeparator * root = readAllFromString(text);
  if (!root) return NULL;
  root->ref();
  if (root->getNumChildren() != 1) {
    root->unref();
    return NULL;
  }
  SoShape * set = static_cast<SoShape *>(root->getChild(0));
  set->ref();
  root->unref();
  set->unrefNoDelete();
  return set;
}

class VolumeGeometryNode : public ::testing::TestWithParam<Family> {};

// Each node is registered under its parent class and can be made by name.
TEST_P(VolumeGeometryNode, IsItsParentClassWithTwoFields)
{
  const Family & family = GetParam();
  const SoType type = SoType::fromName(family.node);
  ASSERT_FALSE(type.isBad());
  EXPECT_EQ(type.getParent(), SoType::fromName(family.parent));
  EXPECT_TRUE(type.canCreateInstance());
  SoNode * node = static_cast<SoNode *>(type.createInstance());
  node->ref();
  SoFieldList fields;
  const int count = node->getFields(fields);
  SoFieldList parentfields;
  SoNode * parent = static_cast<SoNode *>(SoType::fromName(family.parent).createInstance());
  parent->ref();
  const int parentcount = parent->getFields(parentfields);
  ASSERT_EQ(count, parentcount + 2);
  SbName name;
  node->getFieldName(fields[count - 2], name);
  EXPECT_STREQ(name.getString(), "clipGeometry");
  node->getFieldName(fields[count - 1], name);
  EXPECT_STREQ(name.getString(), "offset");
  EXPECT_EQ(static_cast<SoSFBool *>(fields[count - 2])->getValue(), FALSE);
  EXPECT_EQ(static_cast<SoSFFloat *>(fields[count - 1])->getValue(), 0.0f);
  parent->unref();
  node->unref();
}

// Written, the two fields follow every field of the parent class; read
// back, the node keeps them and its geometry.
TEST_P(VolumeGeometryNode, WritesItsFieldsAfterTheParentsAndReadsThemBack)
{
  const Family & family = GetParam();
  SoShape * set = readSet(family.node, family, "clipGeometry TRUE offset 0.25");
  ASSERT_NE(set, (SoShape *)NULL);
  set->ref();
  const std::string text = writeToString(set);
  const size_t vertexproperty = text.find("vertexProperty");
  const size_t geometry = text.find(std::string(family.geometry).substr(0, 8));
  const size_t clip = text.find("clipGeometry TRUE");
  const size_t offset = text.find("offset 0.25");
  ASSERT_NE(clip, std::string::npos) << text;
  ASSERT_NE(offset, std::string::npos) << text;
  EXPECT_LT(vertexproperty, clip) << text;
  EXPECT_LT(geometry, clip) << text;
  EXPECT_LT(clip, offset) << text;

  SoSeparator * again = readAllFromString(text);
  ASSERT_NE(again, (SoSeparator *)NULL) << text;
  again->ref();
  ASSERT_EQ(again->getNumChildren(), 1);
  SoNode * copy = again->getChild(0);
  EXPECT_EQ(copy->getTypeId(), SoType::fromName(family.node));
  EXPECT_EQ(writeToString(copy), text);
  again->unref();
  set->unref();
}

// A pick through each quad of the grid gives the point, the normal and
// the face detail the parent class gives for the same fields.
TEST_P(VolumeGeometryNode, PicksAsItsParentClass)
{
  const Family & family = GetParam();
  SoShape * volumeset = readSet(family.node, family);
  SoShape * plainset = readSet(family.parent, family);
  ASSERT_TRUE(volumeset && plainset);
  volumeset->ref();
  plainset->ref();
  int picked = 0;
  for (float x : { 1.0f, 3.0f, 5.5f, 7.0f }) {
    for (float y : { 0.5f, 2.0f, 4.0f, 5.5f }) {
      SoRayPickAction volumepick(SbViewportRegion(64, 64)), plainpick(SbViewportRegion(64, 64));
      volumepick.setRay(SbVec3f(x, y, 10), SbVec3f(0, 0, -1));
      plainpick.setRay(SbVec3f(x, y, 10), SbVec3f(0, 0, -1));
      volumepick.apply(volumeset);
      plainpick.apply(plainset);
      const SoPickedPoint * a = volumepick.getPickedPoint();
      const SoPickedPoint * b = plainpick.getPickedPoint();
      ASSERT_EQ(a == NULL, b == NULL) << x << ", " << y;
      if (!a) continue;
      picked++;
      EXPECT_EQ(a->getPoint(), b->getPoint());
      EXPECT_EQ(a->getNormal(), b->getNormal());
      const SoDetail * da = a->getDetail(volumeset);
      const SoDetail * db = b->getDetail(plainset);
      ASSERT_TRUE(da && db);
      ASSERT_EQ(da->getTypeId(), SoFaceDetail::getClassTypeId());
      ASSERT_EQ(db->getTypeId(), SoFaceDetail::getClassTypeId());
      const SoFaceDetail * fa = static_cast<const SoFaceDetail *>(da);
      const SoFaceDetail * fb = static_cast<const SoFaceDetail *>(db);
      EXPECT_EQ(fa->getFaceIndex(), fb->getFaceIndex());
      EXPECT_EQ(fa->getPartIndex(), fb->getPartIndex());
      EXPECT_EQ(fa->getNumPoints(), fb->getNumPoints());
    }
  }
  EXPECT_EQ(picked, 16);

  // And the bounding box is the parent's.
  SoGetBoundingBoxAction volumebox(SbViewportRegion(64, 64)), plainbox(SbViewportRegion(64, 64));
  volumebox.apply(volumeset);
  plainbox.apply(plainset);
  EXPECT_EQ(volumebox.getBoundingBox().getMin(), plainbox.getBoundingBox().getMin());
  EXPECT_EQ(volumebox.getBoundingBox().getMax(), plainbox.getBoundingBox().getMax());
  plainset->unref();
  volumeset->unref();
}

INSTANTIATE_TEST_SUITE_P(
  Nodes, VolumeGeometryNode, ::testing::ValuesIn(FAMILY),
  [](const ::testing::TestParamInfo<Family> & info) { return std::string(info.param.node); });

} // namespace
