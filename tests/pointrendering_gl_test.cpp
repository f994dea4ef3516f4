// Point rendering: each visible voxel drawn as one GL point in its
// table colour, compared with colours looked up here.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <Inventor/actions/SoGLRenderAction.h>

#include "DarezoZid/render/Pointset/PyxPointRendering.h"
#include "GLTestFixture.h"
#include "TextureObjectScene.h"

using namespace orvane_test;

namespace {

class PointRendering : public TextureObjectTest {
protected:
  PointRendering(void) : TextureObjectTest(6, 4) {}

  Image drawPoints(Volume & volume, bool additive) {
    this->useVolume(volume);
    const SbVec3s & d = volume.dims;
    // One pixel per voxel column: point (x - dx / 2) sits on pixel x's centre.
    this->root->insertChild(makeOrthoCamera(-d[0] / 2.0f - 0.5f, d[0] / 2.0f - 0.5f,
                                            -d[1] / 2.0f - 0.5f, d[1] / 2.0f - 0.5f), 0);
    this->onrender = [additive](SoGLRenderAction * action, SoState *) {
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glDisable(GL_LIGHTING);
      glDisable(GL_DEPTH_TEST);
      if (additive) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
      }
      else {
        glDisable(GL_BLEND);
      }
      PyxPointRendering::render(action);
      glPopAttrib();
    };
    Image image = this->render(this->root);
    this->onrender = nullptr;
    return image;
  }

  Image expectedImage(const Volume & volume) {
    const PyxCLUT * clut = NULL;
    this->during([&](SoGLRenderAction *, SoState * state) { clut = this->clutOf(state); });
    Image expected(this->width, this->height, RGBA{ 0, 0, 0, 0 });
    for (int y = 0; y < volume.dims[1]; y++) {
      for (int x = 0; x < volume.dims[0]; x++) {
        uint8_t rgba[4];
        lookup(clut, volume.at(x, y, 0), rgba); // no shift, no offset
        if (rgba[3] != 0) expected.set(x, y, RGBA{ rgba[0], rgba[1], rgba[2], rgba[3] });
      }
    }
    return expected;
  }
};

} // namespace

TEST_F(PointRendering, DrawsEachVisibleVoxelInItsColour)
{
  for (int bytes : { 1, 2 }) {
    Volume volume(SbVec3s(6, 4, 1), bytes);
    volume.set(2, 1, 0, 3); // alpha 0: no point
    volume.set(4, 3, 0, 9);
    this->tf->shift = 2; // not applied by points
    this->tf->offset = 7;
    const Image image = this->drawPoints(volume, false);
    EXPECT_TRUE(imagesNear(image, this->expectedImage(volume), 0)) << bytes << " bytes";
    EXPECT_EQ(image.at(2, 1).r, 0);
    this->root->removeChild(0);
  }
}

TEST_F(PointRendering, EightPointsOfATwoCubedVolume)
{
  this->width = 2;
  this->height = 2;
  this->GLTest::TearDown();
  this->GLTest::SetUp();
  Volume volume(SbVec3s(2, 2, 2), 1);
  for (int i = 0; i < 8; i++) volume.set(i % 2, (i / 2) % 2, i / 4, 20);
  // Entry 20 of a map whose red is i / 255: 20 per point, two per pixel.
  const Image image = this->drawPoints(volume, true);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) EXPECT_EQ(image.at(x, y).r, 40) << x << ", " << y;
}

TEST_F(PointRendering, AllTransparentTableDrawsNothing)
{
  this->replaceTransferFunction(makeTransferFunction(0, 256));
  Volume volume(SbVec3s(6, 4, 1), 1);
  const Image image = this->drawPoints(volume, false);
  EXPECT_TRUE(imagesNear(image, Image(6, 4, RGBA{ 0, 0, 0, 0 }), 0));
}
