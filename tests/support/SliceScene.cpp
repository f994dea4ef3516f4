/*
 * Builds the inputs and the reference answers for slice pictures. The volume and table makers
 * compute their contents from plain formulas, and tableColour and blendOver turn a voxel's value
 * into the expected pixel without using the renderer. pageVoxel and pagePlaneCoords share one axis
 * convention with makeSliceCamera, so a change to one of the three must be made in the others too.
 * makeRenderSettings puts the remaining state in place during the render traversal.
 */
#include "SliceScene.h"

#include <cmath>

#include <Inventor/SbRotation.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoOrthographicCamera.h>

#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/misc/PyxCLUT.h"

#include "StateReader.h"

namespace orvane_test {

TestVolume
patternVolume(const SbVec3s & dims)
{
  TestVolume volume;
  volume.dims = dims;
  volume.voxels.resize(size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]));
  for (int k = 0; k < dims[2]; k++) {
    for (int j = 0; j < dims[1]; j++) {
      for (int i = 0; i < dims[0]; i++) {
        // With these unequal weights voxel (1, 2, 0) holds 37 + 22 + 5 = 64 but (2, 1, 0) holds 74
        // + 11 + 5 = 90, so an x/y swap changes the picture.
        volume.voxels[size_t(i) + size_t(dims[0]) * (size_t(j) + size_t(dims[1]) * size_t(k))] =
          uint8_t((i * 37 + j * 11 + k * 101 + 5) % 256);
      }
    }
  }
  return volume;
}

TestVolume
constantVolume(const SbVec3s & dims, uint8_t value)
{
  TestVolume volume;
  volume.dims = dims;
  volume.voxels.assign(size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]), value);
  return volume;
}

std::vector<float>
patternTable(void)
{
  std::vector<float> rgba(256 * 4);
  for (int i = 0; i < 256; i++) {
    rgba[i * 4 + 0] = float(i) / 256.0f;
    rgba[i * 4 + 1] = float((i * 7) % 256) / 256.0f;
    rgba[i * 4 + 2] = float(255 - i) / 256.0f;
    // alpha 0 for every fourth entry, opaque for every fourth, partial
    // otherwise
    const int a = (i % 4 == 0) ? 0 : (i % 4 == 1) ? 256 : (i * 13) % 256;
    // Entry 4 gets alpha 0, entry 5 gets 256 / 256 = 1, and entry 6 gets 78 / 256.
    rgba[i * 4 + 3] = float(a) / 256.0f;
  }
  return rgba;
}

SoTransferFunction *
makeTransferFunction(const std::vector<float> & rgba)
{
  SoTransferFunction * tf = new SoTransferFunction;
  tf->predefColorMap = SoTransferFunction::NONE;
  tf->colorMapType = SoTransferFunction::RGBA;
  // The count is in floats, four to an entry, not in entries.
  tf->colorMap.setValues(0, int(rgba.size()), rgba.data());
  return tf;
}

RGBA
tableColour(const std::vector<float> & rgba, int index, int alphause)
{
  const float * e = &rgba[size_t(index) * 4];
  // The casts truncate: 0.5 becomes 127, not 128. index must lie within the table, as nothing
  // checks it.
  RGBA c = { uint8_t(e[0] * 255.0f), uint8_t(e[1] * 255.0f),
             uint8_t(e[2] * 255.0f), uint8_t(e[3] * 255.0f) };
  if (alphause == 1) c.a = 255;
  if (alphause == 2) c.a = c.a ? 255 : 0;
  return c;
}

RGBA
blendOver(const RGBA & colour, const RGBA & background)
{
  const double a = colour.a / 255.0;
  // Rounds once, to nearest: 200 at alpha 128 over 100 gives about 150.2, hence 150.
  auto mix = [a](int c, int b) { return uint8_t(std::lround(c * a + b * (1.0 - a))); };
  return RGBA{ mix(colour.r, background.r), mix(colour.g, background.g),
               mix(colour.b, background.b), 255 };
}

SbVec3s
pageVoxel(int axis, int slice, int h, int v)
{
  switch (axis) {
  case 0: return SbVec3s(short(slice), short(v), short(h));
  case 1: return SbVec3s(short(h), short(slice), short(v));
  default: return SbVec3s(short(h), short(v), short(slice));
  }
}

void
pagePlaneCoords(int axis, const SbVec3f & p, float & h, float & v)
{
  switch (axis) {
  case 0: h = p[2]; v = p[1]; break;
  case 1: h = p[0]; v = p[2]; break;
  default: h = p[0]; v = p[1]; break;
  }
}

SoNode *
makeSliceCamera(int axis, float hmin, float vmin, float size)
{
  const float far = 50.0f;
  const float hc = hmin + size / 2.0f;
  const float vc = vmin + size / 2.0f;
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  switch (axis) {
  case 0: // looking along +X: right is +Z, up is +Y
    camera->position.setValue(-far, vc, hc);
    // An unrotated camera looks along -Z; a quarter turn of -90 degrees about Y points it along
    // +X.
    camera->orientation.setValue(SbRotation(SbVec3f(0, 1, 0), float(-M_PI / 2.0)));
    break;
  case 1: // looking along +Y: right is +X, up is +Z
    camera->position.setValue(hc, -far, vc);
    camera->orientation.setValue(SbRotation(SbVec3f(1, 0, 0), float(M_PI / 2.0)));
    break;
  default: // looking along -Z: right is +X, up is +Y
    camera->position.setValue(hc, vc, far);
    break;
  }
  camera->height = size;
  camera->aspectRatio = 1.0f;
  camera->viewportMapping = SoCamera::LEAVE_ALONE;
  camera->nearDistance = 1.0f;
  // The camera stands 50 from the coordinate origin, so the depth range reaches from 49 in front
  // of the origin to 50 behind it.
  camera->farDistance = 2.0f * far;
  return camera;
}

SoNode *
makeRenderSettings(const SbVec3s * pagesize, SbBool * palettes)
{
  // The node keeps both pointers, so what they point to must live as long as the scene is
  // traversed.
  return new StateReader([pagesize, palettes](SoAction * action, SoState * state) {
    // Other actions reach the reader too, and the cast below holds for a render action alone.
    if (!action->isOfType(SoGLRenderAction::getClassTypeId())) return;
    PyxPageSizeElement::set(state, *pagesize);
    PyxCompressedTexturesElement::set(state, FALSE);
    if (palettes) *palettes = PyxCLUT::usePaletteTextures(static_cast<SoGLRenderAction *>(action));
  });
}

} // namespace orvane_test
