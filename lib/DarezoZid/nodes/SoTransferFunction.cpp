/*!
  \class SoTransferFunction SoTransferFunction.h DarezoZid/nodes/SoTransferFunction.h
  \brief Maps voxel values to colours and opacities.

  A voxel value is shifted left by \c shift, \c offset is added, and the
  result indexes a colour map: one of the predefined 256-entry maps, or,
  with \c predefColorMap set to NONE, the explicit map in \c colorMap.
  Entries outside \c remapLow to \c remapHigh are fully transparent.

  The node makes itself the current transfer function of the traversal;
  the volume shapes that follow it draw with it.

  \code
  SoTransferFunction {
    shift 0
    offset 0
    predefColorMap GREY
    colorMapType RGBA
    colorMap 0
    remapLow 0
    remapHigh 131071
  }
  \endcode
*/

/*!
  \enum SoTransferFunction::PredefColorMap
  The predefined colour maps. GRAY is another name for GREY.
*/

/*!
  \enum SoTransferFunction::ColorMapType
  The layout of \c colorMap entries: ALPHA has one value per entry used
  for red, green, blue and alpha; LUM_ALPHA has a luminance and an
  alpha; RGBA has four values.
*/

/*!
  \var SoSFInt32 SoTransferFunction::shift
  Bits a voxel value is shifted left before it indexes the map. Default 0.
*/

/*!
  \var SoSFInt32 SoTransferFunction::offset
  Added to the shifted voxel value. Default 0.
*/

/*!
  \var SoSFEnum SoTransferFunction::predefColorMap
  The predefined map to use, or NONE for \c colorMap. Default GREY.
*/

/*!
  \var SoSFEnum SoTransferFunction::colorMapType
  How many values of \c colorMap make one entry. Default RGBA.
*/

/*!
  \var SoMFFloat SoTransferFunction::colorMap
  The explicit colour map, values in [0, 1], entry after entry. Used when
  \c predefColorMap is NONE. Default one value, 0.
*/

/*!
  \var SoSFUInt32 SoTransferFunction::remapLow
  The lowest colour map entry that stays visible. Default 0.
*/

/*!
  \var SoSFUInt32 SoTransferFunction::remapHigh
  The highest colour map entry that stays visible. The default, 131071,
  means no upper limit.
*/

#include <DarezoZid/nodes/SoTransferFunction.h>

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoPickAction.h>
#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/misc/PyxCLUT.h"

namespace {
// remapHigh's default: no upper limit.
const uint32_t REMAP_UNLIMITED = 0x1FFFF;
}

class SoTransferFunctionP {
public:
  SoTransferFunctionP(SoTransferFunction * master) : master(master) {}
  SoTransferFunction * master;
};

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

SO_NODE_SOURCE(SoTransferFunction);

// Doc in superclass.
void
SoTransferFunction::initClass(void)
{
  SO_NODE_INIT_CLASS(SoTransferFunction, SoVolumeRendering, "SoVolumeRendering");

  SO_ENABLE(SoGLRenderAction, SoTransferFunctionElement);
  SO_ENABLE(SoCallbackAction, SoTransferFunctionElement);
  SO_ENABLE(SoPickAction, SoTransferFunctionElement);
}

SoTransferFunction::SoTransferFunction(void)
{
  SO_NODE_CONSTRUCTOR(SoTransferFunction);
  PRIVATE(this) = new SoTransferFunctionP(this);

  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, NONE);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, GREY);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, GRAY);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, TEMPERATURE);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, PHYSICS);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, STANDARD);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, GLOW);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, BLUE_RED);
  SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, SEISMIC);

  SO_NODE_DEFINE_ENUM_VALUE(ColorMapType, ALPHA);
  SO_NODE_DEFINE_ENUM_VALUE(ColorMapType, LUM_ALPHA);
  SO_NODE_DEFINE_ENUM_VALUE(ColorMapType, RGBA);

  SO_NODE_ADD_FIELD(shift, (0));
  SO_NODE_ADD_FIELD(offset, (0));
  SO_NODE_ADD_FIELD(predefColorMap, (GREY));
  SO_NODE_SET_SF_ENUM_TYPE(predefColorMap, PredefColorMap);
  SO_NODE_ADD_FIELD(colorMapType, (RGBA));
  SO_NODE_SET_SF_ENUM_TYPE(colorMapType, ColorMapType);
  SO_NODE_ADD_FIELD(colorMap, (0.0f));
  SO_NODE_ADD_FIELD(remapLow, (0));
  SO_NODE_ADD_FIELD(remapHigh, (REMAP_UNLIMITED));
}

SoTransferFunction::~SoTransferFunction()
{
  PyxCLUT::forgetTransferFunction(this);
  delete PRIVATE(this);
}

/*!
  Makes colour map entries \a low to \a high the visible range. The
  fields are only written when the range changes, so that an unchanged
  call does not count as an edit of the node. A negative bound or
  \a low above \a high is refused with an error and changes nothing.
*/
void
SoTransferFunction::reMap(int low, int high)
{
  if (low < 0 || high < 0 || low > high) {
    SoDebugError::post("SoTransferFunction::reMap",
                       "invalid range (%d, %d): need 0 <= low <= high -- ignored",
                       low, high);
    return;
  }
  if (this->remapLow.getValue() == uint32_t(low) &&
      this->remapHigh.getValue() == uint32_t(high)) return;
  this->remapLow = uint32_t(low);
  this->remapHigh = uint32_t(high);
}

/*!
  TRUE when the map may make voxels (partly) transparent: a restricted
  visible range, an explicit map, or a predefined map with transparent
  entries (GREY and SEISMIC).
*/
SbBool
SoTransferFunction::hasTransparency(void) const
{
  if (this->remapLow.getValue() > 0) return TRUE;
  if (this->remapHigh.getValue() < REMAP_UNLIMITED) return TRUE;
  switch (this->predefColorMap.getValue()) {
  case NONE:
  case GREY:
  case SEISMIC:
    return TRUE;
  default:
    return FALSE;
  }
}

// Doc in superclass.
void
SoTransferFunction::doAction(SoAction * action)
{
  SoState * state = action->getState();
  SoTransferFunctionElement::setTransferFunction(state, this);
  SoTransferFunctionElement::setTransparencyThresholds(
    state, int(this->remapLow.getValue()), int(this->remapHigh.getValue()));
}

// Doc in superclass.
void
SoTransferFunction::GLRender(SoGLRenderAction * action)
{
  this->doAction(action);
}

// Doc in superclass.
void
SoTransferFunction::callback(SoCallbackAction * action)
{
  this->doAction(action);
}

// Doc in superclass.
void
SoTransferFunction::pick(SoPickAction * action)
{
  this->doAction(action);
}

#undef PRIVATE
#undef PUBLIC
