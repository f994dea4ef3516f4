#ifndef ORVANE_TEST_PAGESTACKSCENE_H
#define ORVANE_TEST_PAGESTACKSCENE_H

// The page handler's test scene: a 6 x 5 x 4 pattern volume drawn as a
// stack of Z slices by a StackShape, seen along Z by a 60 x 60 view, and
// the picture that the layers' table colours give.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbRotation.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/render/2D/PyxPageHandler.h"
#include "DarezoZid/render/common/PyxCompositionBlending.h"

#include "GLTestFixture.h"
#include "SliceScene.h"
#include "StackShape.h"
#include "VoxelBlockProbe.h"

namespace orvane_test {

const int VIEW = 60;          // 6 pixels per voxel
const float VIEWMIN = -1.0f;  // page coordinates -1 .. 9 in view
const float VIEWSIZE = 10.0f;
const RGBA BLACK = { 0, 0, 0, 0 };

enum Side { POSITIVE, NEGATIVE };

// Camera on the +Z side looking down -Z, or on the -Z side looking up
// +Z (then +X points left on screen).
inline SoNode *
zCamera(Side side)
{
  if (side == POSITIVE) return makeSliceCamera(2, VIEWMIN, VIEWMIN, VIEWSIZE);
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  camera->position.setValue(VIEWMIN + VIEWSIZE / 2, VIEWMIN + VIEWSIZE / 2, -50.0f);
  camera->orientation.setValue(SbRotation(SbVec3f(0, 1, 0), float(M_PI)));
  camera->height = VIEWSIZE;
  camera->viewportMapping = SoCamera::LEAVE_ALONE;
  camera->nearDistance = 1.0f;
  camera->farDistance = 100.0f;
  return camera;
}

inline float
pixelCoord(int pixel)
{
  return VIEWMIN + (float(pixel) + 0.5f) * VIEWSIZE / float(VIEW);
}

class StackScene {
public:
  StackScene(Side side = POSITIVE)
    : volume(patternVolume(SbVec3s(6, 5, 4))), table(patternTable()), side(side),
      root(new SoSeparator), pagesize(64, 64, 64)
  {
    this->root->ref();
    this->root->addChild(zCamera(side));
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->probe = new VoxelBlockProbe;
    this->probe->volume(1, this->volume.dims, this->volume.voxels.data(), SbBox3f(0, 0, 0, 6, 5, 4));
    this->root->addChild(this->probe);
    this->root->addChild(makeRenderSettings(&this->pagesize));
    this->transferfunction = makeTransferFunction(this->table);
    this->root->addChild(this->transferfunction);
    this->shape = new StackShape;
    this->shape->numslices = 4;
    this->root->addChild(this->shape);
  }
  ~StackScene() { this->root->unref(); }

  // The picture of the given layers, drawn in that order with the
  // composition, over a cleared (black) framebuffer.
  Image expected(const std::vector<int> & layers, int composition) const {
    Image image(VIEW, VIEW, BLACK);
    for (int py = 0; py < VIEW; py++) {
      for (int px = 0; px < VIEW; px++) {
        float x = pixelCoord(px);
        if (this->side == NEGATIVE) x = 2.0f * (VIEWMIN + VIEWSIZE / 2.0f) - x;
        const float y = pixelCoord(py);
        if (x < 0.0f || y < 0.0f || x >= 6.0f || y >= 5.0f) continue;
        std::vector<RGBA> colours;
        for (int layer : layers) {
          colours.push_back(tableColour(this->table, this->volume.at(int(x), int(y), layer), 0));
        }
        image.set(px, py, compose(colours, composition));
      }
    }
    return image;
  }

  static RGBA compose(const std::vector<RGBA> & colours, int composition) {
    if (composition != PyxPageHandler::MAX_INTENSITY &&
        composition != PyxPageHandler::SUM_INTENSITY &&
        composition != PyxCompositionBlending::MIN_INTENSITY) {
      return blendOverExactly(colours);
    }
    // The minimum of the layers alone: the background takes no part.
    RGBA result = (composition == PyxCompositionBlending::MIN_INTENSITY)
      ? RGBA{ 255, 255, 255, 255 } : BLACK;
    for (const RGBA & c : colours) {
      switch (composition) {
      case PyxCompositionBlending::MIN_INTENSITY:
        result = RGBA{ std::min(result.r, c.r), std::min(result.g, c.g),
                       std::min(result.b, c.b), 255 };
        break;
      case PyxPageHandler::MAX_INTENSITY:
        result = RGBA{ std::max(result.r, c.r), std::max(result.g, c.g),
                       std::max(result.b, c.b), 255 };
        break;
      case PyxPageHandler::SUM_INTENSITY:
        result = RGBA{ uint8_t(std::min(255, result.r + c.r)), uint8_t(std::min(255, result.g + c.g)),
                       uint8_t(std::min(255, result.b + c.b)), 255 };
        break;
      }
    }
    return result;
  }

  // Back-to-front "over" without rounding between the layers.
  static RGBA blendOverExactly(const std::vector<RGBA> & colours) {
    double r = 0.0, g = 0.0, b = 0.0;
    for (const RGBA & c : colours) {
      const double a = c.a / 255.0;
      r = c.r * a + r * (1.0 - a);
      g = c.g * a + g * (1.0 - a);
      b = c.b * a + b * (1.0 - a);
    }
    return RGBA{ uint8_t(std::lround(r)), uint8_t(std::lround(g)), uint8_t(std::lround(b)), 255 };
  }

  TestVolume volume;
  std::vector<float> table;
  Side side;
  SoSeparator * root;
  VoxelBlockProbe * probe;
  SoTransferFunction * transferfunction;
  StackShape * shape;
  SbVec3s pagesize;
};

class PageHandlerRender : public GLTest {
protected:
  PageHandlerRender(void) : GLTest(VIEW, VIEW) {}
  void TearDown(void) override {
    PyxGLCapabilities::clearOverrides();
    GLTest::TearDown();
  }
};

} // namespace orvane_test

#endif // !ORVANE_TEST_PAGESTACKSCENE_H
