// SoVolumeData in a GL render: the settings it publishes in the state.

#include <vector>

#include <gtest/gtest.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/nodes/SoVolumeData.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/elements/PyxStorageHintElement.h"

#include "GLTestFixture.h"
#include "StateReader.h"

using orvane_test::StateReader;

namespace {

class VolumeDataRender : public orvane_test::GLTest {};

} // namespace

TEST_F(VolumeDataRender, RenderSetsTheSettingElements)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  SoVolumeData * data = new SoVolumeData;
  std::vector<uint8_t> voxels(8, 1);
  data->setVolumeData(SbVec3s(2, 2, 2), voxels.data());
  // The three sizes differ, so swapped axes would show in the second reader.
  data->setPageSize(SbVec3s(32, 64, 16));
  data->storageHint = SoVolumeData::TEX3D;
  data->usePalettedTexture = FALSE;
  data->useCompressedTexture = FALSE;

  bool before = false, after = false;
  // This reader stands ahead of the volume node, so it sees the elements as they are before the
  // node sets them.
  root->addChild(new StateReader([&](SoAction * action, SoState * state) {
    // Other actions leave here without setting the flag, so before and after vouch for the GL
    // traversal alone.
    if (!action->isOfType(SoGLRenderAction::getClassTypeId())) return;
    EXPECT_EQ(PyxPageSizeElement::get(state), SbVec3s(0, 0, 0));
    EXPECT_EQ(PyxStorageHintElement::get(state), 1);
    before = true;
  }));
  root->addChild(data);
  root->addChild(new StateReader([&](SoAction * action, SoState * state) {
    if (!action->isOfType(SoGLRenderAction::getClassTypeId())) return;
    EXPECT_EQ(PyxPageSizeElement::get(state), SbVec3s(32, 64, 16));
    EXPECT_EQ(PyxStorageHintElement::get(state), int(SoVolumeData::TEX3D));
    EXPECT_FALSE(PyxPalettedTexturesElement::get(state));
    EXPECT_FALSE(PyxCompressedTexturesElement::get(state));
    const PyxVoxelBlockElement * elem = PyxVoxelBlockElement::getInstance(state);
    // The element must hold the caller's own pointer, not a copy, so voxels has to outlive the
    // render.
    EXPECT_EQ(elem->getVoxels(), voxels.data());
    after = true;
  }));
  this->render(root);
  // The checks above sit in callbacks. If those were not run they could not fail, so the two flags
  // prove that both were reached.
  EXPECT_TRUE(before);
  EXPECT_TRUE(after);
  root->unref();
}
