#ifndef ORVANE_TEST_VOLUMERENDERSCENE_H
#define ORVANE_TEST_VOLUMERENDERSCENE_H

// The scene of the SoVolumeRender tests in a real context, and a log of
// the abort callback's calls.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "GLTestFixture.h"

namespace orvane_test {

struct Colour {
  double r, g, b, a; // 0..255
};

// A 4 x 4 x 4 volume in (-1, -1, -1)-(1, 1, 1), seen by a 64 x 64
// viewport: each voxel column covers 16 x 16 pixels.
class VolumeRenderGL : public orvane_test::GLTest {
protected:
  VolumeRenderGL(void) : GLTest(64, 64) {}

  void SetUp(void) override
  {
    GLTest::SetUp();
    this->root = new SoSeparator;
    this->root->ref();
    this->camera = orvane_test::makeOrthoCamera(-1, 1, -1, 1);
    this->root->addChild(this->camera);
    // Texels are modulated by the material colour: white keeps them.
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->complexity = new SoComplexity;
    this->root->addChild(this->complexity);
    this->data = new SoVolumeData;
    // The stack of 2D textures these tests compute their pictures for;
    // the 3D path has tests of its own.
    this->data->storageHint = SoVolumeData::TEX2D;
    this->root->addChild(this->data);
    this->transferfunction = new SoTransferFunction;
    this->root->addChild(this->transferfunction);
    this->volumerender = new SoVolumeRender;
    this->volumerender->interpolation = SoVolumeRender::NEAREST;
    this->root->addChild(this->volumerender);

    this->dims.setValue(4, 4, 4);
    this->voxels.resize(64);
    // Every value different, so a wrong layer or order shows.
    for (int k = 0; k < 4; k++) for (int j = 0; j < 4; j++) for (int i = 0; i < 4; i++) {
      this->voxels[this->index(i, j, k)] = uint8_t(1 + i + 4 * j + 16 * k);
    }
    this->data->setVolumeData(this->dims, this->voxels.data(), SoVolumeData::UNSIGNED_8BIT);
    this->data->setVolumeSize(SbBox3f(-1, -1, -1, 1, 1, 1));
    this->colourMap();
  }

  void TearDown(void) override
  {
    this->root->unref();
    GLTest::TearDown();
  }

  size_t index(int i, int j, int k) const
  {
    return size_t(i) + size_t(this->dims[0]) * (size_t(j) + size_t(this->dims[1]) * size_t(k));
  }

  // An explicit 256-entry map whose colours vary per channel, with alpha
  // from 40 to 235 and entry 0 transparent black; the table holds the
  // bytes colourOf() gives.
  void colourMap(void)
  {
    std::vector<float> map;
    for (int v = 0; v < 256; v++) {
      const Colour c = colourOf(v);
      map.insert(map.end(), { byteToFloatExact(c.r), byteToFloatExact(c.g),
                              byteToFloatExact(c.b), byteToFloatExact(c.a) });
    }
    this->transferfunction->predefColorMap = SoTransferFunction::NONE;
    this->transferfunction->colorMapType = SoTransferFunction::RGBA;
    this->transferfunction->colorMap.setValues(0, int(map.size()), map.data());
  }

  // The bytes of entry v.
  static Colour colourOf(int v)
  {
    if (v == 0) return Colour{ 0, 0, 0, 0 };
    return Colour{ double((v * 37) % 256), double((v * 11 + 60) % 256),
                   double(255 - (v * 5) % 200), double(40 + (v * 3) % 196) };
  }

  // The float the table turns back into this byte (value * 255
  // truncated): half a step above it.
  static float byteToFloatExact(double byte)
  {
    return byte == 0 ? 0.0f : float((byte + 0.5) / 255.0);
  }

  Image renderScene(void) { return this->render(this->root, SbColor(0, 0, 0)); }

  // The expected image: each voxel column composited by f over the
  // background, front layer last for a viewer on +z.
  template <class Function>
  Image expected(Function f, const Colour & background = Colour{ 0, 0, 0, 0 }) const
  {
    Image image(64, 64, RGBA{ 0, 0, 0, 255 });
    for (int j = 0; j < 4; j++) for (int i = 0; i < 4; i++) {
      Colour c = background;
      for (int k = 0; k < 4; k++) c = f(c, colourOf(this->voxels[this->index(i, j, k)]));
      const RGBA pixel{ uint8_t(std::lround(c.r)), uint8_t(std::lround(c.g)),
                        uint8_t(std::lround(c.b)), 255 };
      for (int y = 0; y < 16; y++) for (int x = 0; x < 16; x++) {
        image.set(i * 16 + x, j * 16 + y, pixel);
      }
    }
    return image;
  }

  SoSeparator * root;
  SoNode * camera;
  SoComplexity * complexity;
  SoVolumeData * data;
  SoTransferFunction * transferfunction;
  SoVolumeRender * volumerender;
  SbVec3s dims;
  std::vector<uint8_t> voxels;
};

struct SliceCall {
  int total, slice;
};

struct SliceLog {
  std::vector<SliceCall> calls;
  SoVolumeRender::AbortCode (*answer)(int slice);
};

inline SoVolumeRender::AbortCode
logSlices(int total, int slice, void * userdata)
{
  SliceLog * log = static_cast<SliceLog *>(userdata);
  log->calls.push_back(SliceCall{ total, slice });
  return log->answer ? log->answer(slice) : SoVolumeRender::CONTINUE;
}

} // namespace orvane_test

#endif // !ORVANE_TEST_VOLUMERENDERSCENE_H
