#ifndef ORVANE_PYX3DTEXTURINGDECISION_H
#define ORVANE_PYX3DTEXTURINGDECISION_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbBasic.h>
#include <DarezoZid/Basic.h>

// Whether volumes are drawn with 3D textures rather than stacks of 2D
// textures, once the context offers 3D textures: a driver can have the
// extension without accelerating it. Decided once for the process by
// the first context that asks, from the override switches, the driver
// lists and a short timing test of both kinds of texture.
class Pyx3DTexturingDecision {
public:
  enum Reason {
    UNDECIDED,
    FORCED_2D,    // PYX_FORCE_2D_TEXTURES
    FORCED_3D,    // PYX_FORCE_3D_TEXTURES
    WHITELISTED,  // the renderer name is on the white list
    BLACKLISTED,  // ... or on the black list
    TIMING_TEST,  // rated by the timing test
    TIMING_FAILED // the timing test raised OpenGL errors
  };

  // The answer for the process. The first call decides and may draw
  // the timing test into glue's context, which must be current inside
  // a render traversal (under the global render lock); the colour
  // buffer and the GL state are left as they were. Later calls touch
  // no OpenGL, whatever context is current.
  static SbBool use3DTexturing(const cc_glglue * glue);

  // Whether SoVolumeRender draws with 3D textures in glue's context for
  // a volume of this storage hint (SoVolumeData::StorageHint): never
  // under PYX_FORCE_2D_TEXTURES, only for AUTO, TEX3D and VOLUMEPRO,
  // where the context offers 3D textures (through the capability seam)
  // and use3DTexturing() says yes.
  static SbBool drawsWith3DTextures(const cc_glglue * glue, int storagehint);
  static SbBool storageHintAllows3D(int storagehint);

  static Reason getReason(void);
  // The timing test's results; FALSE when it has not run.
  static SbBool getTimingResults(double & average2d, double & average3d,
                                 double & rating, double & seconds);
  static const char * getReasonName(Reason reason);

  // The rules, for tests. The lists are null-terminated arrays of text
  // fragments looked for in the renderer name: +1 for a white-list
  // match (searched first), 0 for a black-list match, -1 for none.
  static int matchDriverLists(const char * renderer, const char * const whitelist[],
                              const char * const blacklist[]);
  // 3D time over 2D time. Two immeasurably short times rate 1 (no
  // evidence against 3D textures).
  static double rating(double average3d, double average2d);
  static SbBool ratingFavours3D(double rating);

private:
  Pyx3DTexturingDecision(void);
  static Reason decide(const cc_glglue * glue);
  static Reason runTimingTest(const cc_glglue * glue);
};

#endif /* !ORVANE_PYX3DTEXTURINGDECISION_H */
