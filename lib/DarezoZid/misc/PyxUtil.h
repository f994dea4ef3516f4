#ifndef ORVANE_PYXUTIL_H
#define ORVANE_PYXUTIL_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SbBox3f;
class SbMatrix;
class SbVec3f;
class SbVec3s;
class SoGLRenderAction;
class SoState;
class PyxVoxelBlockElement;

// The library's run-time switches (environment variables) and two small
// shared computations. Switches documented as read "once" are looked up
// on first use and cached for the life of the process.
class PyxUtil {
public:
  // Read once.
  static SbBool debugOutputEnabled(void);          // PYX_DEBUG
  static SbBool rayPickDebugEnabled(void);         // PYX_DEBUG_RAYPICKS
  static int sliceRenderStyle(void);               // PYX_DEBUG_SLICE_RENDERSTYLE
  static SbBool flippedYAxisEnabled(void);         // PYX_USE_FLIPPED_Y_AXIS
  static SbBool textureModulationDisabled(void);   // PYX_DISABLE_TEXTURE_MODULATION
  static SbBool forced2DTextures(void);            // PYX_FORCE_2D_TEXTURES
  static SbBool forcedGLPointRendering(void);      // PYX_FORCE_GLPOINTRENDERING
  static SbBool palettedPalExtDisabled(void);      // PYX_DISABLE_PALETTED_PALEXT
  static SbBool palettedFragProgDisabled(void);    // PYX_DISABLE_PALETTED_FRAGPROG
  static int debugMaxSlices(void);                 // PYX_DEBUG_MAX_SLICES, 0 = off
  static SbBool debugForcedSubCube(SbVec3s & pos); // PYX_DEBUG_FORCE_SUBCUBE
  static int lockedAxis(void);                     // PYX_LOCK_AXIS, -1 = none
  static SbBool debugOrthoSliceEnabled(void);      // PYX_DEBUG_ORTHOSLICE
  static SbBool unitDimensionsEnabled(void);       // ORVANE_UNIT_DIMENSIONS
  static SbBool glPerformanceDebugEnabled(void);   // TOLM_DEBUG_GL_PERFORMANCE
  static SbBool glTimingNoClearEnabled(void);      // TOLM_DEBUG_GL_TIMING_RENDERING

  // Read on each use.
  static SbBool forced3DTextures(void);            // PYX_FORCE_3D_TEXTURES
  static SbBool no3DAccelerationChecklists(void);  // PYX_NO_3D_ACCELERATION_CHECKLISTS
  static SbBool noClampColor(void);                // PYX_NOCLAMP_COLOR
  static SbBool noGLIntWarn(void);                 // PYX_NO_GLINT_WARN
  static SbBool forcedSubCubeSize(int & size);     // PYX_FORCE_SUBCUBE_SIZE
  static SbBool ignoreATIQueryBug(void);           // PYX_IGNORE_ATI_QUERY_BUG
  static const char * debugDumpRawFile(void);      // PYX_DEBUG_DUMP_RAW, NULL = unset

  // The integer reading of every switch: optional white space and sign,
  // then the leading digits, 0 when there are none; saturated to the
  // int range. defaultvalue when the variable is unset.
  static int envInteger(const char * name, int defaultvalue);
  // TRUE when the variable is set and reads as an integer > 0.
  static SbBool envSwitchOn(const char * name);
  // TRUE when the variable is set at all, even to "0" or "".
  static SbBool envIsSet(const char * name);

  // CRC-32 (IEEE 802.3, reflected), started at 0xFFFFFFFF and returned
  // without the final inversion.
  static uint32_t checksum(const uint8_t * buffer, uint32_t length);

  // Maps voxel units centred on the origin onto the element's box.
  static void voxelToObjectTransform(const PyxVoxelBlockElement * voxelblock,
                                     SbMatrix & matrix);

  // The bounding box of a shape that covers the whole volume: extends
  // box by the volume box of the valid volume on the state and sets
  // center to its centre; leaves both as they are without one.
  static void extendByVolumeBox(SoState * state, SbBox3f & box, SbVec3f & center);

  // The shapes drawn after the opaque scene: outside the render
  // action's delayed pass, queues its current path for that pass and
  // answers TRUE (the shape draws nothing now); in the pass answers FALSE.
  static SbBool deferToDelayedPass(SoGLRenderAction * action);

  // The warning of the slice nodes, from source, when their
  // alternateRep field holds a node on writing or reading.
  static void warnAlternateRepIgnored(const char * source);

  // Posts the printf-style warning from source unless given is already
  // set, and sets it: for conditions worth one message per process.
  static void postWarningOnce(SbBool & given, const char * source,
                              const char * format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 3, 4)))
#endif
    ;
  // The same for an error.
  static void postErrorOnce(SbBool & given, const char * source,
                            const char * format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 3, 4)))
#endif
    ;

private:
  PyxUtil(void);
};

#endif /* !ORVANE_PYXUTIL_H */
