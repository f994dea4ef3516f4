// Run-time switches and small shared computations. Switches read "once"
// are function-local statics: initialised on first use, thread-safely.

#include "DarezoZid/misc/PyxUtil.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>

#include <Inventor/C/tidbits.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbString.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

namespace {

// Parses "X,Y,Z" of unsigned integers that fit a voxel index.
SbBool
parse_subcube_position(const char * text, SbVec3s & pos)
{
  const char * p = text;
  for (int i = 0; i < 3; i++) {
    if (i > 0) {
      if (*p != ',') return FALSE;
      p++;
    }
    if (*p < '0' || *p > '9') return FALSE;
    char * end = NULL;
    errno = 0;
    const long value = strtol(p, &end, 10);
    if (errno != 0 || value > SHRT_MAX) return FALSE;
    pos[i] = static_cast<short>(value);
    p = end;
  }
  return *p == '\0';
}

// strtol's long, saturated to the int range.
int
saturated_int(long value)
{
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Posts the printf-style text of format and args through post, once.
void
postOnce(SbBool & given, void (*post)(const char * const, const char * const, ...),
         const char * source, const char * format, va_list args)
{
  if (given) return;
  given = TRUE;
  SbString text;
  text.vsprintf(format, args);
  post(source, "%s", text.getString());
}

} // namespace

int
PyxUtil::envInteger(const char * name, int defaultvalue)
{
  const char * text = coin_getenv(name);
  if (text == NULL) return defaultvalue;
  // strtol, unlike atoi, is defined for out-of-range text: it saturates
  // to the long range, and we saturate further to int.
  return saturated_int(strtol(text, NULL, 10));
}

SbBool
PyxUtil::envSwitchOn(const char * name)
{
  return PyxUtil::envInteger(name, 0) > 0;
}

SbBool
PyxUtil::envIsSet(const char * name)
{
  return coin_getenv(name) != NULL;
}

SbBool
PyxUtil::debugOutputEnabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_DEBUG");
  return on;
}

SbBool
PyxUtil::rayPickDebugEnabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_DEBUG_RAYPICKS");
  return on;
}

/*!
  0 draws textured slices, 1 textured slices and outlines, 2 outlines
  only. Another value is a configuration error: it is reported once and
  read as 0.
*/
int
PyxUtil::sliceRenderStyle(void)
{
  static int style = -1;
  if (style < 0) {
    const int value = PyxUtil::envInteger("PYX_DEBUG_SLICE_RENDERSTYLE", 0);
    if (value < 0 || value > 2) {
      SoDebugError::postWarning("PyxUtil::sliceRenderStyle",
                                "PYX_DEBUG_SLICE_RENDERSTYLE must be 0, 1 "
                                "or 2, not %d -- using 0", value);
      style = 0;
    }
    else {
      style = value;
    }
  }
  return style;
}

SbBool
PyxUtil::flippedYAxisEnabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_USE_FLIPPED_Y_AXIS");
  return on;
}

SbBool
PyxUtil::textureModulationDisabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_DISABLE_TEXTURE_MODULATION");
  return on;
}

SbBool
PyxUtil::forced2DTextures(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_FORCE_2D_TEXTURES");
  return on;
}

SbBool
PyxUtil::forcedGLPointRendering(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_FORCE_GLPOINTRENDERING");
  return on;
}

SbBool
PyxUtil::palettedPalExtDisabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_DISABLE_PALETTED_PALEXT");
  return on;
}

SbBool
PyxUtil::palettedFragProgDisabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("PYX_DISABLE_PALETTED_FRAGPROG");
  return on;
}

/*!
  A non-zero value replaces the number of slices of the 3D renderer. A
  negative value is reported once and ignored.
*/
int
PyxUtil::debugMaxSlices(void)
{
  static int maxslices = -1;
  if (maxslices < 0) {
    const int value = PyxUtil::envInteger("PYX_DEBUG_MAX_SLICES", 0);
    if (value < 0) {
      SoDebugError::postWarning("PyxUtil::debugMaxSlices",
                                "PYX_DEBUG_MAX_SLICES must not be negative, "
                                "not %d -- ignored", value);
      maxslices = 0;
    }
    else {
      maxslices = value;
    }
  }
  return maxslices;
}

/*!
  The sub-cube that PYX_DEBUG_FORCE_SUBCUBE singles out ("X,Y,Z"), or
  FALSE when the variable is unset. Malformed text is reported once and
  ignored. Whether the position lies inside the grid is for the caller
  to check.
*/
SbBool
PyxUtil::debugForcedSubCube(SbVec3s & pos)
{
  static int state = -1; // -1 unread, 0 off, 1 on
  static SbVec3s forced(0, 0, 0);
  if (state < 0) {
    const char * text = coin_getenv("PYX_DEBUG_FORCE_SUBCUBE");
    state = 0;
    if (text != NULL) {
      if (parse_subcube_position(text, forced)) {
        state = 1;
      }
      else {
        SoDebugError::postWarning("PyxUtil::debugForcedSubCube",
                                  "PYX_DEBUG_FORCE_SUBCUBE must be three "
                                  "unsigned integers \"X,Y,Z\", not \"%s\" "
                                  "-- ignored", text);
      }
    }
  }
  if (state == 1) pos = forced;
  return state == 1;
}

/*!
  The axis PYX_LOCK_AXIS locks the 2D renderer to, or -1. A value
  outside 0 to 2 means no lock.
*/
int
PyxUtil::lockedAxis(void)
{
  static int axis = -2;
  if (axis == -2) {
    const int value = PyxUtil::envInteger("PYX_LOCK_AXIS", -1);
    axis = (value >= 0 && value <= 2) ? value : -1;
  }
  return axis;
}

SbBool
PyxUtil::debugOrthoSliceEnabled(void)
{
  static const SbBool set = PyxUtil::envIsSet("PYX_DEBUG_ORTHOSLICE");
  return set;
}

SbBool
PyxUtil::unitDimensionsEnabled(void)
{
  static const SbBool set = PyxUtil::envIsSet("ORVANE_UNIT_DIMENSIONS");
  return set;
}

SbBool
PyxUtil::glPerformanceDebugEnabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("TOLM_DEBUG_GL_PERFORMANCE");
  return on;
}

SbBool
PyxUtil::glTimingNoClearEnabled(void)
{
  static const SbBool on = PyxUtil::envSwitchOn("TOLM_DEBUG_GL_TIMING_RENDERING");
  return on;
}

SbBool
PyxUtil::forced3DTextures(void)
{
  return PyxUtil::envSwitchOn("PYX_FORCE_3D_TEXTURES");
}

SbBool
PyxUtil::no3DAccelerationChecklists(void)
{
  return PyxUtil::envSwitchOn("PYX_NO_3D_ACCELERATION_CHECKLISTS");
}

SbBool
PyxUtil::noClampColor(void)
{
  return PyxUtil::envSwitchOn("PYX_NOCLAMP_COLOR");
}

SbBool
PyxUtil::noGLIntWarn(void)
{
  return PyxUtil::envSwitchOn("PYX_NO_GLINT_WARN");
}

/*!
  Whether PYX_FORCE_SUBCUBE_SIZE is set; \a size is then its integer
  (saturated), or 0 when the text is not a whole decimal number (such as
  "" or "16x"). The 3D renderer checks it against the OpenGL limit.
*/
SbBool
PyxUtil::forcedSubCubeSize(int & size)
{
  const char * text = coin_getenv("PYX_FORCE_SUBCUBE_SIZE");
  if (text == NULL) return FALSE;
  char * end = NULL;
  const long value = strtol(text, &end, 10);
  size = (end == text || *end != '\0') ? 0 : saturated_int(value);
  return TRUE;
}

SbBool
PyxUtil::ignoreATIQueryBug(void)
{
  return PyxUtil::envIsSet("PYX_IGNORE_ATI_QUERY_BUG");
}

const char *
PyxUtil::debugDumpRawFile(void)
{
  return coin_getenv("PYX_DEBUG_DUMP_RAW");
}

namespace {

struct Crc32Table {
  uint32_t entry[256];
  Crc32Table(void) {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) {
        c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      }
      this->entry[n] = c;
    }
  }
};

} // namespace

uint32_t
PyxUtil::checksum(const uint8_t * buffer, uint32_t length)
{
  static const Crc32Table table;
  uint32_t r = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < length; i++) {
    r = (r >> 8) ^ table.entry[(r ^ buffer[i]) & 0xFF];
  }
  return r;
}

void
PyxUtil::voxelToObjectTransform(const PyxVoxelBlockElement * voxelblock,
                                SbMatrix & matrix)
{
  const SbBox3f & box = voxelblock->getUnitDimensionsBox();
  const SbVec3s & dims = voxelblock->getVoxelCubeDimensions();
  const SbVec3f size = box.getMax() - box.getMin();
  const SbVec3f scale(size[0] / float(dims[0]),
                      size[1] / float(dims[1]),
                      size[2] / float(dims[2]));
  const SbVec3f translation = box.getMin() + size / 2.0f;
  matrix.setTransform(translation, SbRotation::identity(), scale);
}

void
PyxUtil::postWarningOnce(SbBool & given, const char * source, const char * format, ...)
{
  va_list args;
  va_start(args, format);
  postOnce(given, SoDebugError::postWarning, source, format, args);
  va_end(args);
}

void
PyxUtil::postErrorOnce(SbBool & given, const char * source, const char * format, ...)
{
  va_list args;
  va_start(args, format);
  postOnce(given, SoDebugError::post, source, format, args);
  va_end(args);
}

void
PyxUtil::extendByVolumeBox(SoState * state, SbBox3f & box, SbVec3f & center)
{
  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);
  if (!voxelblock || !voxelblock->isValidVolume()) return;
  const SbBox3f & volumebox = voxelblock->getUnitDimensionsBox();
  if (volumebox.isEmpty()) return;
  box.extendBy(volumebox);
  center = volumebox.getCenter();
}

void
PyxUtil::warnAlternateRepIgnored(const char * source)
{
  SoDebugError::postWarning(source, "no support for alternateRep field yet, "
                            "alternate geometry ignored");
}

SbBool
PyxUtil::deferToDelayedPass(SoGLRenderAction * action)
{
  if (action->isRenderingDelayedPaths()) return FALSE;
  // The path is queued anew every frame, so no render cache may replay
  // this pass (as with Coin's own delayed nodes).
  SoCacheElement::invalidate(action->getState());
  action->addDelayedPath(action->getCurPath()->copy());
  return TRUE;
}
