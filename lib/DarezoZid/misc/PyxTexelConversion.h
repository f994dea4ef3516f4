#ifndef ORVANE_PYXTEXELCONVERSION_H
#define ORVANE_PYXTEXELCONVERSION_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

// The loops that turn 8-bit voxels into texels. A voxel value has only
// 256 possible texels for one table, shift and offset, so each
// conversion first builds a 256-entry map and the loops just look the
// voxels up in it. RGBA texels are four bytes R, G, B, A in memory,
// moved as one 32-bit word.
class PyxTexelConversion {
public:
  // v * 2^shift + offset without overflow; a negative shift shifts right.
  static int64_t tableIndex(unsigned int v, int shift, int offset);
  // The palette byte of v: tableIndex() modulo 256, never negative.
  static uint8_t paletteByte(unsigned int v, int shift, int offset);

  static void makePaletteMap(int shift, int offset, uint8_t map[256]);
  // Indices below 0 or at or beyond nrentries give transparent black.
  static void makeRGBAMap(int shift, int offset, const uint8_t * table,
                          unsigned int nrentries, uint32_t map[256]);

  // The high byte of each 16-bit voxel.
  static void highBytes(const uint16_t * src, size_t count, uint8_t * dst);

  // A page of w x h voxels into texels with a row length of rowlength.
  // The RGBA form returns TRUE when some written texel has alpha > 0.
  static SbBool pageToRGBA(const uint8_t * voxels, int w, int h,
                           const uint32_t map[256], uint32_t * texels,
                           int rowlength);
  static void pageToIndex(const uint8_t * voxels, int w, int h,
                          const uint8_t map[256], uint8_t * texels,
                          int rowlength);

  // A box of dims voxels into a texture of texdims texels (no border).
  // With flipped, texel row y comes from voxel row dims[1] - 1 - y.
  static SbBool cubeToRGBA(const uint8_t * voxels, const SbVec3s & dims,
                           SbBool flipped, const uint32_t map[256],
                           uint32_t * texels, const SbVec3s & texdims);
  static void cubeToIndex(const uint8_t * voxels, const SbVec3s & dims,
                          SbBool flipped, const uint8_t map[256],
                          uint8_t * texels, const SbVec3s & texdims);
  // Four bytes per texel: the index, then the range-compressed gradient.
  static void cubeToIndexGradient(const uint8_t * voxels, const SbVec3s & dims,
                                  SbBool flipped, const uint8_t map[256],
                                  uint8_t * texels, const SbVec3s & texdims);
  // RGBA lit by max(gradient . direction, 0) * intensity; texels with
  // alpha 0 are not lit, colours are clamped to [0, 255].
  static SbBool cubeToLitRGBA(const uint8_t * voxels, const SbVec3s & dims,
                              SbBool flipped, const uint32_t map[256],
                              const SbVec3f & direction, float intensity,
                              uint32_t * texels, const SbVec3s & texdims);

  // c * factor truncated, clamped to [0, 255]; NaN gives 0.
  static uint8_t scaleColour(uint8_t c, float factor) {
    return uint8_t(atMost255(atLeastZero(float(c) * factor)));
  }

  // max(x, 0), 0 for NaN; min(x, 255). Without branches where SSE has
  // the instructions: the lighting loops meet both signs at random.
  static float atLeastZero(float x) {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()));
#else
    return (x > 0.0f) ? x : 0.0f;
#endif
  }
  static float atMost255(float x) {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(x), _mm_set_ss(255.0f)));
#else
    return (x < 255.0f) ? x : 255.0f;
#endif
  }

private:
  PyxTexelConversion(void);
};

#endif /* !ORVANE_PYXTEXELCONVERSION_H */
