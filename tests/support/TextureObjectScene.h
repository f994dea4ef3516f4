/*
 * Runs test code in the middle of a render, where texture objects can be created with a live
 * action and state. SetUp builds a scene of probe, transfer function and StateReader; during()
 * stores a function and renders, and the reader sets the elements from settings before calling it.
 * Inside that function a test calls createPage or createCube, whose results are kept referenced
 * until TearDown. Volume, indexOf and lookup supply the values to compare with the texels read
 * back.
 */
#ifndef ORVANE_TEST_TEXTUREOBJECTSCENE_H
#define ORVANE_TEST_TEXTUREOBJECTSCENE_H

// The texture-object tests' scene: a probe publishing a test volume, a
// transfer function, and the render settings set in the state, with
// helpers to create tiles during a render and read textures back.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SbBox2s.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/render/common/PyxTextureObject.h"
#include "GLTestFixture.h"
#include "StateReader.h"
#include "VoxelBlockProbe.h"

namespace orvane_test {

// The render settings a test draws with.
struct Settings {
  SbBool palette = FALSE;
  SbBool compressed = FALSE; // exact texels unless a test asks otherwise
  SbBool lighting = FALSE;
  SbVec3f lightdirection = SbVec3f(-1, 0, 0);
  float lightintensity = 1.0f;
  PyxCLUT::AlphaUse alphause = PyxCLUT::ALPHA_AS_IS;
};

// A colour map of 256 RGBA entries; entries below transparentbelow have
// alpha 0.
inline SoTransferFunction *
makeTransferFunction(int variant, int transparentbelow = 10)
{
  SoTransferFunction * tf = new SoTransferFunction;
  tf->predefColorMap = SoTransferFunction::NONE;
  tf->colorMapType = SoTransferFunction::RGBA;
  std::vector<float> map(256 * 4);
  for (int i = 0; i < 256; i++) {
    map[4 * i + 0] = float(i) / 255.0f;
    map[4 * i + 1] = float(255 - i) / 255.0f;
    // The variant changes blue alone: entry 6 has 18 % 16 = 2, so 2/15, for variant 0, and 24 % 16
    // = 8, so 8/15, for variant 1.
    map[4 * i + 2] = float((i * (variant + 3)) % 16) / 15.0f;
    map[4 * i + 3] = (i < transparentbelow) ? 0.0f : float(i) / 255.0f;
  }
  tf->colorMap.setValues(0, 256 * 4, map.data());
  return tf;
}

// The table index of v after shift and offset, computed without the
// code under test.
inline long long
indexOf(unsigned int v, int shift, int offset)
{
  const long long value = v;
  // A negative shift goes right: 200 with shift -2 and offset 5 gives 50 + 5 = 55. The signed wide
  // type lets a result below zero or past the table reach lookup() unwrapped.
  return (shift >= 0 ? (value << shift) : (value >> -shift)) + offset;
}

inline void
lookup(const PyxCLUT * clut, long long idx, uint8_t rgba[4])
{
  // An index outside the table gives transparent black instead of the nearest entry's colour.
  if (idx < 0 || idx >= (long long)clut->getNumEntries()) {
    memset(rgba, 0, 4);
    return;
  }
  clut->lookupRGBA(unsigned(idx), rgba);
}

// A volume of one or two bytes per voxel, x fastest, whose set() and at() deal in 8-bit values for
// either size, so the same expectations serve both.
class Volume {
public:
  Volume(const SbVec3s & dims, int bytes) : dims(dims), bytes(bytes) {
    // The leading size_t makes the whole product wide, though the dimensions are shorts.
    const size_t n = size_t(dims[0]) * dims[1] * dims[2];
    this->data.resize(n * bytes);
    this->fill(0);
  }
  // Values that differ between neighbours on every axis.
  void fill(int seed) {
    for (int z = 0; z < dims[2]; z++)
      for (int y = 0; y < dims[1]; y++)
        for (int x = 0; x < dims[0]; x++) {
          // With seed 0 the first voxel is 20 and its neighbours along x, y and z are 57, 31 and
          // 73; the mask wraps larger sums into a byte.
          const unsigned v = (x * 37 + y * 11 + z * 53 + 20 + seed) & 0xff;
          this->set(x, y, z, v);
        }
  }
  void set(int x, int y, int z, unsigned v) {
    const size_t i = x + size_t(dims[0]) * (y + size_t(dims[1]) * z);
    if (bytes == 1) data[i] = uint8_t(v);
    else {
      // 57 (0x39) is stored as 0x395a, and at() gets 0x39 back by shifting the low byte away.
      const uint16_t w = uint16_t((v << 8) | 0x5a); // low byte must not matter
      memcpy(&data[2 * i], &w, 2);
    }
  }
  // The 8-bit value a voxel converts as.
  unsigned at(int x, int y, int z) const {
    const size_t i = x + size_t(dims[0]) * (y + size_t(dims[1]) * z);
    if (bytes == 1) return data[i];
    uint16_t w;
    memcpy(&w, &data[2 * i], 2);
    return w >> 8;
  }
  SbVec3s dims;
  int bytes;
  std::vector<uint8_t> data;
};

inline int
clampTo(int v, int n)
{
  // For n = 4, -1 becomes 0 and 7 becomes 3. n must be at least 1, or the result is -1.
  return std::min(std::max(v, 0), n - 1);
}


// The fixture holds one reference to the root, which keeps the probe, the group and the transfer
// function alive behind their plain pointers. A test sets up a volume and settings first, then
// creates its tiles inside during().
class TextureObjectTest : public GLTest {
protected:
  TextureObjectTest(int w = 16, int h = 16) : GLTest(w, h) {}

  static void SetUpTestSuite(void) {
    // The shapes enable these; the tests draw without a shape.
    SoGLRenderAction::enableElement(PyxLightingElement::getClassTypeId(),
                                    PyxLightingElement::getClassStackIndex());
    SoGLRenderAction::enableElement(PyxGLInterpolationElement::getClassTypeId(),
                                    PyxGLInterpolationElement::getClassStackIndex());
  }

  void SetUp(void) override {
    GLTest::SetUp();
    // Cleared here as well as in TearDown, so each test starts from the context's own
    // capabilities.
    PyxGLCapabilities::clearOverrides();
    this->root = new SoSeparator;
    this->root->ref();
    this->probe = new VoxelBlockProbe;
    this->root->addChild(this->probe);
    this->tfgroup = new SoSeparator;
    this->root->addChild(this->tfgroup);
    this->tf = makeTransferFunction(0);
    this->tfgroup->addChild(this->tf);
    // Must come after the transfer function in the same separator: elements set by earlier
    // siblings are visible here, and are undone when the separator is left.
    this->tfgroup->addChild(new StateReader([this](SoAction * a, SoState * state) {
      if (!a->isOfType(SoGLRenderAction::getClassTypeId())) return;
      // Read anew at each render, so a test may change settings between two calls of during().
      PyxPalettedTexturesElement::set(state, this->settings.palette);
      PyxCompressedTexturesElement::set(state, this->settings.compressed);
      PyxLightingElement::set(state, this->settings.lighting,
                              this->settings.lightdirection,
                              this->settings.lightintensity);
      if (this->onrender) this->onrender(static_cast<SoGLRenderAction *>(a), state);
    }));
  }

  void TearDown(void) override {
    // Gives back the one reference that keep() took for each entry, while the base fixture is
    // still set up.
    for (PyxTextureObject * obj : this->kept) obj->unref();
    this->kept.clear();
    this->root->unref();
    PyxGLCapabilities::clearOverrides();
    GLTest::TearDown();
  }

  void replaceTransferFunction(SoTransferFunction * newtf) {
    SoTransferFunction * old = this->tf;
    this->tf = newtf;
    // Replaces the child in place, so the new function still precedes the reader. The group drops
    // its reference to the old one, which must not be used afterwards.
    this->tfgroup->replaceChild(old, newtf);
  }

  void useVolume(Volume & volume) {
    this->probe->volume(volume.bytes, volume.dims, volume.data.data(),
                        SbBox3f(-1, -1, -1, 1, 1, 1));
  }

  // Runs f during a render of the scene in context ctx (default: the
  // fixture's).
  void during(std::function<void(SoGLRenderAction *, SoState *)> f,
              orvane::HeadlessGLContext * ctx = NULL) {
    this->onrender = f;
    if (ctx) ctx->render(this->root);
    else this->render(this->root);
    // Emptied so that a later plain render does not call a function whose captured locals are
    // gone.
    this->onrender = nullptr;
  }

  const PyxCLUT * clutOf(SoState * state) {
    // Uses the current alpha use, so changing settings.alphause changes the table that createPage
    // and createCube pass on.
    return PyxCLUT::getCLUT(SoTransferFunctionElement::getInstance(state),
                            this->settings.alphause);
  }

  PyxTextureObject * keep(PyxTextureObject * obj) {
    // NULL passes through unrecorded, leaving the test to check it. An object kept twice is
    // referenced twice and later released twice.
    if (obj) {
      obj->ref();
      this->kept.push_back(obj);
    }
    return obj;
  }

  PyxTextureObject * createPage(SoGLRenderAction * action, SoState * state,
                                const SbBox2s & cutpage, int axis = 2, int page = 1) {
    SbVec2s minpt, maxpt;
    cutpage.getBounds(minpt, maxpt);
    // The tile's size is the extent of the cut: a box from (4, 4) to (20, 12) asks for 16 x 8.
    return this->keep(PyxTextureObject::create(action, this->clutOf(state),
                                               maxpt - minpt, cutpage, axis, page));
  }

  PyxTextureObject * createCube(SoGLRenderAction * action, SoState * state,
                                const SbBox3s & cutcube) {
    return this->keep(PyxTextureObject::create(action, this->clutOf(state), cutcube));
  }

  static std::vector<uint8_t> readTexture(GLenum target, uint32_t texid, GLenum format,
                                          const SbVec3s & dims, int components) {
    std::vector<uint8_t> texels(size_t(dims[0]) * dims[1] * dims[2] * components);
    glBindTexture(target, texid);
    GLint packalignment;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packalignment);
    // With the default alignment of 4, a row of 3 one-byte texels would be padded to 4 bytes and
    // the read would overrun texels. The old value is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packalignment);
    return texels;
  }

  // The bits the context stores per texel, over all components.
  static GLint texelBits(GLenum target, uint32_t texid) {
    const GLenum sizes[] = { GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                             GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_LUMINANCE_SIZE,
                             GL_TEXTURE_INTENSITY_SIZE };
    glBindTexture(target, texid);
    GLint bits = 0;
    for (GLenum size : sizes) {
      // Components the format lacks report 0, and starting at 0 makes a refused query add nothing.
      // An RGBA texture with 8 bits per component sums to 32.
      GLint b = 0;
      glGetTexLevelParameteriv(target, 0, size, &b);
      bits += b;
    }
    return bits;
  }

  static GLint compressedFlag(GLenum target, uint32_t texid) {
    // Stays -1 if the query fails, which tells that apart from an uncompressed texture's 0.
    GLint compressed = -1;
    glBindTexture(target, texid);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED, &compressed);
    return compressed;
  }

  Settings settings;
  SoSeparator * root;
  VoxelBlockProbe * probe;
  SoSeparator * tfgroup;
  SoTransferFunction * tf;
  // Empty except while during() renders.
  std::function<void(SoGLRenderAction *, SoState *)> onrender;
  std::vector<PyxTextureObject *> kept;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_TEXTUREOBJECTSCENE_H
