#ifndef ORVANE_PYXOUTOFMEMORY_H
#define ORVANE_PYXOUTOFMEMORY_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <new>

#include <Inventor/SbBasic.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SoState;

// Volumes that ran out of memory in a render context. When the texels or
// a texture of a volume cannot be allocated, one error names the volume
// and what failed, and that context draws nothing more of the volume: a
// half-drawn volume would mislead, and drawing with a texture whose
// storage the driver could not make crashes some drivers. A new volume
// (the data node changed) or another context tries again.
class PyxOutOfMemory {
public:
  // Records that the volume on the state could not get memory for what
  // (e.g. "uploading a texture of 64 x 64 texels") in the state's render
  // context; posts the error from source the first time.
  static void report(SoState * state, const char * source, const char * what);
  // Whether the volume on the state ran out of memory in its context.
  static SbBool hasFailed(SoState * state);

  // new T[count], zeroed when asked. Throws std::bad_alloc like new
  // does (also when a test asked for a failure); the texture builders
  // catch it.
  template <class T>
  static T * allocate(size_t count, SbBool zeroed) {
    if (PyxOutOfMemory::takeInjectedFailure(TEXEL_ALLOCATION)) throw std::bad_alloc();
    return zeroed ? new T[count]() : new T[count];
  }

  // Runs draw, the drawing of a volume shape from source. A
  // std::bad_alloc that no step below caught (an allocation outside the
  // guarded ones, or one in an application's abort callback) is reported
  // as the volume running out of memory, and the state and the OpenGL
  // attribute stack are brought back to the depths draw found them at:
  // the exception never reaches Coin.
  template <class Draw>
  static void guardDrawing(SoState * state, const char * source, Draw draw) {
    const StackDepths depths = PyxOutOfMemory::stackDepths(state);
    try {
      draw();
    }
    catch (const std::bad_alloc &) {
      PyxOutOfMemory::recoverDrawing(state, depths, source);
    }
  }

  // A seam for tests: the next count failures of a kind happen whatever
  // the memory left. RESOURCE_RECORD: a context's resource manager
  // cannot grow its lists (PyxResourceManager::set throws).
  // POLYGON_ALLOCATION: the polygons a frame cuts through the tiles of a
  // volume. IMAGE_ALLOCATION: the image a headless renderer reads back.
  // RAY_CAST_IMAGE: the ray caster's own textures of the viewport (the
  // scene's depth, the projections' float image).
  enum Failure {
    TEXEL_ALLOCATION, TEXTURE_UPLOAD, RESOURCE_RECORD, POLYGON_ALLOCATION, IMAGE_ALLOCATION,
    RAY_CAST_IMAGE, FAILURE_KINDS
  };
  static void injectFailures(Failure kind, int count);
  static SbBool takeInjectedFailure(Failure kind);
  // Throws std::bad_alloc when a failure of kind was injected; called
  // where the memory of that kind is taken.
  static void throwIfInjected(Failure kind) {
    if (PyxOutOfMemory::takeInjectedFailure(kind)) throw std::bad_alloc();
  }
  static void clearInjectedFailures(void);

private:
  PyxOutOfMemory(void);
  struct StackDepths {
    int state;
    int attributes;
  };
  static StackDepths stackDepths(SoState * state);
  static void recoverDrawing(SoState * state, const StackDepths & depths,
                             const char * source);
  static void contextDestructionCB(void * closure, uint32_t contextid);
};

#endif /* !ORVANE_PYXOUTOFMEMORY_H */
