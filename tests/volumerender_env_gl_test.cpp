// SoVolumeRender under switches read once per process (see
// EnvTests.cmake): points instead of textures, debug ray picks, and the
// announcement of a missing 3D texture path.

#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoRayPickAction.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "MessageCapture.h"
#include "VolumeRenderScene.h"

using orvane_test::Colour;
using orvane_test::Image;
using orvane_test::RGBA;
using orvane_test::SliceLog;
using orvane_test::VolumeRenderGL;
using orvane_test::logSlices;

namespace {

const char * const SOURCE = "SoVolumeRender::GLRender";

} // namespace

// Runs only under PYX_FORCE_GLPOINTRENDERING=1 (see EnvTests.cmake).
TEST_F(VolumeRenderGL, ForcedPointRenderingDrawsOnePointPerVisibleVoxel)
{
  if (!PyxUtil::forcedGLPointRendering()) GTEST_SKIP() << "needs PYX_FORCE_GLPOINTRENDERING=1";
  // Only voxel (1, 2, 3) is visible: one point, at voxel units
  // (1 - 2, 2 - 2, 3 - 2), which the box maps to object (-0.5, 0, 0.5),
  // pixel (16, 32).
  std::fill(this->voxels.begin(), this->voxels.end(), 0);
  this->voxels[this->index(1, 2, 3)] = 77;
  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  const Colour c = colourOf(77);
  int lit = 0;
  for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
    const RGBA p = image.at(x, y);
    if (!p.r && !p.g && !p.b) continue;
    lit++;
    EXPECT_LE(std::abs(x - 16), 1) << x << ", " << y;
    EXPECT_LE(std::abs(y - 32), 1) << x << ", " << y;
    // The voxel's colour, blended over black where the scene's blending
    // is on when the node draws (the points path sets none of its own).
    EXPECT_TRUE(std::abs(p.r - c.r) <= 1 || std::abs(p.r - c.r * c.a / 255.0) <= 1)
      << int(p.r) << " against " << c.r;
  }
  EXPECT_EQ(lit, 1);
}

// Runs only under PYX_DEBUG_RAYPICKS=1 (see EnvTests.cmake).
TEST_F(VolumeRenderGL, DebugRayPicksAreDrawnAsYellowSegments)
{
  if (!PyxUtil::rayPickDebugEnabled()) GTEST_SKIP() << "needs PYX_DEBUG_RAYPICKS=1";
  // A transparent volume, so only the segment shows; the pick finds no
  // visible voxel but still records the ray's way through the box.
  std::vector<float> map(256 * 4, 0.0f);
  this->transferfunction->colorMap.setValues(0, int(map.size()), map.data());
  SoRayPickAction pick(SbViewportRegion(64, 64));
  pick.setRay(SbVec3f(-3, -0.6f, 0), SbVec3f(1, 0.2f, 0));
  pick.apply(this->root);
  EXPECT_EQ(pick.getPickedPoint(), nullptr);

  const Image image = this->renderScene();
  EXPECT_TRUE(this->glErrors().empty());
  // The segment runs from (-1, -0.2) to (1, 0.2): pixels y = 25..39.
  int yellow = 0;
  for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) {
    const RGBA p = image.at(x, y);
    if (!p.r && !p.g && !p.b) continue;
    EXPECT_EQ(p.b, 0);
    EXPECT_GT(p.r, 200);
    EXPECT_GT(p.g, 200);
    const float liney = 32.0f + (float(x) + 0.5f - 32.0f) * 0.2f;
    EXPECT_LE(std::fabs(float(y) + 0.5f - liney), 1.5f) << x << ", " << y;
    yellow++;
  }
  EXPECT_GE(yellow, 60);
}

// Runs only under PYX_DEBUG=1 (see EnvTests.cmake).
TEST_F(VolumeRenderGL, MissingTexture3DIsAnnouncedOnceAndTheStackIsDrawn)
{
  if (!PyxUtil::debugOutputEnabled()) GTEST_SKIP() << "needs PYX_DEBUG=1";
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, PyxGLCapabilities::FORCE_NO);
  SliceLog log{ {}, NULL };
  this->volumerender->setAbortCallback(logSlices, &log);
  orvane_test::MessageCapture messages;
  // A hint that asks for 2D textures does not miss 3D ones.
  this->data->storageHint = SoVolumeData::TEX2D;
  this->renderScene();
  this->data->storageHint = SoVolumeData::AUTO;
  this->renderScene();
  this->renderScene();
  PyxGLCapabilities::clearOverrides();
  const char * text = "The OpenGL driver does not support 3D texturing, will fall back on 2D textures.";
  size_t announced = 0;
  for (const orvane_test::Message & m : messages.messages()) {
    if (m.source == SOURCE && m.text == text) announced++;
  }
  EXPECT_EQ(announced, 1u) << messages.dump();
  EXPECT_EQ(log.calls.size(), 12u) << "every frame draws the 2D stack of 4 layers";
}
