/*!
  \class SoVolumeRayCast SoVolumeRayCast.h DarezoZid/nodes/SoVolumeRayCast.h
  \brief Draws the current volume by casting rays through it on the GPU.

  The node holds no voxels. It draws the volume of the preceding
  SoVolumeData node, coloured by the preceding SoTransferFunction, by
  casting one ray per pixel through the 3D texture bricks of the volume
  (the bricks SoVolumeRender's 3D path uses, split by the same page size
  and switches). Like SoVolumeRender it draws in the sorted transparent
  pass, after the opaque scene, whose depth ends the rays.

  Samples lie on a lattice fixed along each ray, \c samplingRate per
  voxel from the near plane, whatever the bricks or the number of
  volumes, and the output is premultiplied colour with coverage in
  alpha: a volume split into several side by side, each drawn by its own
  node, gives the picture of the whole.

  \c composition:
  - \c ALPHA_BLENDING: front-to-back compositing. The table's opacities
    hold for \c opacityUnitDistance voxels; each sample's opacity is
    corrected for the sample distance, so the picture does not change
    with \c samplingRate. A ray stops once its opacity reaches
    \c earlyTermination (1 never stops). Bricks whose values the table
    keeps transparent are skipped. The depth where the ray first becomes
    visible is written, so geometry drawn after the volume sorts with it.
  - \c MAX_INTENSITY, \c MIN_INTENSITY: the largest (smallest) value
    along the ray, then its colour in the table.
  - \c SUM_INTENSITY: the sum of the values along the ray times the
    sample distance over the length of the volume's diagonal, i.e. the
    mean along the longest ray through the volume, then its colour.

  The scene's clip planes (SoClipPlane, up to six) cut the rays: only
  samples on the side each plane's normal points to are taken, as GL
  clips the other shapes. Beyond six, the first six are honoured, said
  once.

  With palette textures (the data node's \c usePalettedTexture and a
  256-entry table) the values are the table's indices; with RGBA
  textures the projections take each colour channel on its own.

  \c lighting shades alpha blending by the volume's gradients as
  SoVolumeRender's 3D path does: the colour is scaled by the intensity
  and by the cosine between the gradient and \c lightDirection (in the
  volume's voxel axes). With palette textures, which keep the gradient
  beside the value, two terms may join that diffuse one: the colour
  times \c lightAmbient, whatever the gradient, and a white highlight of
  \c lightSpecular times the sample's opacity times the cosine between
  the gradient and the half-way vector of the light and the viewer,
  raised to \c lightShininess (Blinn-Phong). Both are 0 by default, the
  lighting SoVolumeRender has. \c lightTwoSided (FALSE by default, as
  SoVolumeRender) lights a gradient that faces away from the light as
  if it faced it, as two-sided lighting does for surfaces: gradients
  from noise inside tissue point either way, and one-sided they leave
  half of the samples dark (VTK's volume mappers light two-sided by
  default). RGBA textures, lit as they are made, and
  the slices drawn where rays cannot be cast take the diffuse term
  alone, one-sided. \c jitter moves each pixel's samples by a fixed
  fraction of the sample distance, against wood-grain rings.

  Parts of a larger volume: a volume split into parts side by side,
  each with its own SoVolumeData and SoVolumeRayCast, draws the picture
  of the whole with alpha blending when the parts are drawn far to near.
  The projections are combined before they are coloured, so for them
  each part leaves its projection raw and the application (or a
  sort-last compositor across processes) combines and colours:
  - \c rawProjection (with MAX_INTENSITY, MIN_INTENSITY, SUM_INTENSITY
    and a 256-entry palette table): where a ray sampled the part, red is
    set to the projected value and alpha to 1, green and blue to 0;
    elsewhere nothing is written. The value is the fraction of the
    table's range (index / 255 for an 8-bit volume), the sum as for the
    whole volume (see \c wholeDimensions); draw into a float buffer to
    keep it exact. Combine the parts' values by their maximum, minimum
    or sum where alpha is 1, then colour value v with entry
    min(floor(256 v), 255) of getProjectionTable(): premultiplied RGBA
    to blend over the background, as one node drawing the whole does.
  - \c ownBox: the part's own voxels in the data node's object space;
    samples are taken only inside it (half-open), the data beyond it
    being there for the filtering at its faces. An empty box (the
    default) takes the data node's whole box.
  - \c wholeDimensions: the whole volume's voxels, whose diagonal (with
    this part's voxel size) scales the sum; 0 0 0 (the default) takes
    this volume's.

  Where the context has no shading language, 3D textures, framebuffer
  objects or float textures, the node draws as SoVolumeRender would (the
  minimum as the smallest of each colour component over the slices, an
  ownBox by clip planes at its faces), and says so once. Picks and the bounding box
  are those of SoVolumeRender.

  \verbatim
  FILE FORMAT/DEFAULTS:
    SoVolumeRayCast {
      interpolation LINEAR
      composition ALPHA_BLENDING
      lighting FALSE
      lightDirection -1 -1 -1
      lightIntensity 1
      lightAmbient 0
      lightSpecular 0
      lightShininess 10
      lightTwoSided FALSE
      samplingRate 1
      opacityUnitDistance 1
      earlyTermination 0.99
      jitter FALSE
      rawProjection FALSE
      ownBox 1 1 1 0 0 0
      wholeDimensions 0 0 0
    }
  \endverbatim
*/

#include <DarezoZid/nodes/SoVolumeRayCast.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoClipPlaneElement.h>
#include <Inventor/elements/SoDrawStyleElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/PyxRenderPathCounter.h"
#include "DarezoZid/nodes/PyxSlicedMinimum.h"
#include "DarezoZid/nodes/PyxVolumeShape.h"
#include "DarezoZid/render/3D/PyxRayCastPart.h"
#include "DarezoZid/render/3D/PyxRayCaster.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

static_assert(int(PyxRayCaster::MAX_INTENSITY) == int(SoVolumeRayCast::MAX_INTENSITY) &&
              int(PyxRayCaster::SUM_INTENSITY) == int(SoVolumeRayCast::SUM_INTENSITY) &&
              int(PyxRayCaster::ALPHA_BLENDING) == int(SoVolumeRayCast::ALPHA_BLENDING) &&
              int(PyxRayCaster::MIN_INTENSITY) == int(SoVolumeRayCast::MIN_INTENSITY),
              "ray caster compositions differ from SoVolumeRayCast::Composition");
static_assert(int(SoVolumeRender::MAX_INTENSITY) == int(SoVolumeRayCast::MAX_INTENSITY) &&
              int(SoVolumeRender::SUM_INTENSITY) == int(SoVolumeRayCast::SUM_INTENSITY) &&
              int(SoVolumeRender::ALPHA_BLENDING) == int(SoVolumeRayCast::ALPHA_BLENDING) &&
              int(SoVolumeRender::NEAREST) == int(SoVolumeRayCast::NEAREST) &&
              int(SoVolumeRender::LINEAR) == int(SoVolumeRayCast::LINEAR),
              "SoVolumeRayCast's shared enums differ from SoVolumeRender's");

namespace {

const char * const RENDER_SOURCE = "SoVolumeRayCast::GLRender";

PyxVolumeShape::Messages messages(RENDER_SOURCE, "SoVolumeRayCast");
SbBool warned_fallback = FALSE;
SbBool warned_settings = FALSE;

// A field value the caster can use: value when it lies in [low, high],
// else fallback, said once.
float
usable(const SoSFFloat & field, const char * name, float low, float high, float fallback)
{
  const float value = field.getValue();
  if (value >= low && value <= high) return value;
  PyxUtil::postWarningOnce(warned_settings, RENDER_SOURCE,
                           "%s %g lies outside %g to %g -- %g is used", name, value, low,
                           high, fallback);
  return fallback;
}

} // namespace

class SoVolumeRayCastP {
public:
  explicit SoVolumeRayCastP(SoVolumeRayCast * master) : master(master) {}

  void render(SoGLRenderAction * action);
  void renderWithSlices(SoGLRenderAction * action);
  void clipToOwnBox(SoState * state) const;
  PyxRayCaster::Settings settings(void) const;
  void takePartFields(const PyxVoxelBlockElement * voxelblock);
  static PyxRayCastPart & partOf(SoVolumeRayCast * node) { return node->pimpl->part; }

  PyxRayCaster caster;
  // Written by the caster (the table), also from settings().
  mutable PyxRayCastPart part;
  // Whether part was set from the node's part fields (rather than by a
  // compositor through PyxRayCastPart::of).
  SbBool partfromfields = FALSE;
  PyxRef<SoVolumeRender> fallback;
  SoVolumeRayCast * master;
};

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

SO_NODE_SOURCE(SoVolumeRayCast);

// Doc in superclass.
void
SoVolumeRayCast::initClass(void)
{
  SO_NODE_INIT_CLASS(SoVolumeRayCast, SoShape, "SoShape");
  PyxVolumeShape::enableElements();
}

SoVolumeRayCast::SoVolumeRayCast(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeRayCast);
  PRIVATE(this) = new SoVolumeRayCastP(this);

  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, NEAREST);
  SO_NODE_DEFINE_ENUM_VALUE(Interpolation, LINEAR);
  SO_NODE_SET_SF_ENUM_TYPE(interpolation, Interpolation);

  SO_NODE_DEFINE_ENUM_VALUE(Composition, MAX_INTENSITY);
  SO_NODE_DEFINE_ENUM_VALUE(Composition, SUM_INTENSITY);
  SO_NODE_DEFINE_ENUM_VALUE(Composition, ALPHA_BLENDING);
  SO_NODE_DEFINE_ENUM_VALUE(Composition, MIN_INTENSITY);
  SO_NODE_SET_SF_ENUM_TYPE(composition, Composition);

  SO_NODE_ADD_FIELD(interpolation, (LINEAR));
  SO_NODE_ADD_FIELD(composition, (ALPHA_BLENDING));
  SO_NODE_ADD_FIELD(lighting, (FALSE));
  SO_NODE_ADD_FIELD(lightDirection, (-1.0f, -1.0f, -1.0f));
  SO_NODE_ADD_FIELD(lightIntensity, (1.0f));
  SO_NODE_ADD_FIELD(lightAmbient, (0.0f));
  SO_NODE_ADD_FIELD(lightSpecular, (0.0f));
  SO_NODE_ADD_FIELD(lightShininess, (10.0f));
  SO_NODE_ADD_FIELD(lightTwoSided, (FALSE));
  SO_NODE_ADD_FIELD(samplingRate, (1.0f));
  SO_NODE_ADD_FIELD(opacityUnitDistance, (1.0f));
  SO_NODE_ADD_FIELD(earlyTermination, (0.99f));
  SO_NODE_ADD_FIELD(jitter, (FALSE));
  SO_NODE_ADD_FIELD(rawProjection, (FALSE));
  SO_NODE_ADD_FIELD(ownBox, (SbBox3f()));
  SO_NODE_ADD_FIELD(wholeDimensions, (SbVec3s(0, 0, 0)));
}

SoVolumeRayCast::~SoVolumeRayCast()
{
  delete PRIVATE(this);
}

// Doc in superclass.
void
SoVolumeRayCast::GLRender(SoGLRenderAction * action)
{
  PyxVolumeShape::drawTransparent(action, RENDER_SOURCE,
                                  [&]() { PRIVATE(this)->render(action); });
}

PyxRayCaster::Settings
SoVolumeRayCastP::settings(void) const
{
  PyxRayCaster::Settings settings;
  // Beyond 64 samples per voxel nothing more shows; below 1/16 the
  // volume is gone.
  settings.samplesPerVoxel = usable(PUBLIC(this)->samplingRate, "samplingRate",
                                    1.0f / 16.0f, 64.0f, 1.0f);
  settings.opacityUnitDistance = usable(PUBLIC(this)->opacityUnitDistance,
                                        "opacityUnitDistance", 1.0e-3f, 1.0e6f, 1.0f);
  settings.termination = usable(PUBLIC(this)->earlyTermination, "earlyTermination",
                                0.0f, 1.0f, 0.99f);
  // A threshold of 1 must never stop a ray short.
  if (settings.termination >= 1.0f) settings.termination = 2.0f;
  settings.jitter = PUBLIC(this)->jitter.getValue();
  settings.ambient = usable(PUBLIC(this)->lightAmbient, "lightAmbient", 0.0f, 1.0f, 0.0f);
  settings.specular = usable(PUBLIC(this)->lightSpecular, "lightSpecular", 0.0f, 1.0f, 0.0f);
  // pow(0, 0) is undefined in GLSL.
  settings.shininess = usable(PUBLIC(this)->lightShininess, "lightShininess", 1.0f, 128.0f, 10.0f);
  settings.twosided = PUBLIC(this)->lightTwoSided.getValue();
  settings.part = this->part.active ? &this->part : NULL;
  return settings;
}

// The part fields into the part settings, in the caster's cube space
// (one unit per voxel, centred on the data node).
void
SoVolumeRayCastP::takePartFields(const PyxVoxelBlockElement * voxelblock)
{
  const SbBox3f & own = PUBLIC(this)->ownBox.getValue();
  const SbVec3s & whole = PUBLIC(this)->wholeDimensions.getValue();
  const SbBool given = PUBLIC(this)->rawProjection.getValue() || !own.isEmpty() ||
    whole != SbVec3s(0, 0, 0);
  if (!given) {
    if (this->partfromfields) this->part.active = FALSE;
    this->partfromfields = FALSE;
    return;
  }
  this->part.active = TRUE;
  this->partfromfields = TRUE;
  this->part.rawprojection = PUBLIC(this)->rawProjection.getValue();
  const SbVec3s & dims = voxelblock->getVoxelCubeDimensions();
  this->part.whole = (whole[0] > 0 && whole[1] > 0 && whole[2] > 0) ? whole : dims;
  if (own.isEmpty()) {
    const SbVec3f half(dims[0] / 2.0f, dims[1] / 2.0f, dims[2] / 2.0f);
    this->part.samples = SbBox3f(-half, half);
    return;
  }
  SbMatrix objecttovoxel;
  PyxUtil::voxelToObjectTransform(voxelblock, objecttovoxel);
  objecttovoxel = objecttovoxel.inverse();
  SbVec3f low, high;
  objecttovoxel.multVecMatrix(own.getMin(), low);
  objecttovoxel.multVecMatrix(own.getMax(), high);
  this->part.samples.makeEmpty();
  this->part.samples.extendBy(low);
  this->part.samples.extendBy(high);
}

// The slices know no own box: clip planes at its faces inside the
// volume's box cut them to it.
void
SoVolumeRayCastP::clipToOwnBox(SoState * state) const
{
  const SbBox3f & own = PUBLIC(this)->ownBox.getValue();
  if (own.isEmpty()) return;
  SbBox3f box;
  SbVec3f centre;
  PyxUtil::extendByVolumeBox(state, box, centre);
  if (box.isEmpty()) return;
  for (int axis = 0; axis < 3; axis++) {
    SbVec3f normal(0.0f, 0.0f, 0.0f);
    normal[axis] = 1.0f;
    if (own.getMin()[axis] > box.getMin()[axis]) {
      SoClipPlaneElement::add(state, PUBLIC(this), SbPlane(normal, own.getMin()[axis]));
    }
    if (own.getMax()[axis] < box.getMax()[axis]) {
      SoClipPlaneElement::add(state, PUBLIC(this), SbPlane(-normal, -own.getMax()[axis]));
    }
  }
}

// SoVolumeRender's drawing, with this node's shared fields.
void
SoVolumeRayCastP::renderWithSlices(SoGLRenderAction * action)
{
  if (!this->fallback) this->fallback = new SoVolumeRender;
  SoVolumeRender * render = this->fallback;
  const int composition = PUBLIC(this)->composition.getValue();
  const SbBool minimum = composition == SoVolumeRayCast::MIN_INTENSITY;
  PyxSlicedMinimum::set(render, minimum);
  if (!minimum && render->composition.getValue() != composition) {
    render->composition = composition;
  }
  if (render->interpolation.getValue() != PUBLIC(this)->interpolation.getValue()) {
    render->interpolation = PUBLIC(this)->interpolation.getValue();
  }
  if (render->lighting.getValue() != PUBLIC(this)->lighting.getValue()) {
    render->lighting = PUBLIC(this)->lighting.getValue();
  }
  if (render->lightDirection.getValue() != PUBLIC(this)->lightDirection.getValue()) {
    render->lightDirection = PUBLIC(this)->lightDirection.getValue();
  }
  if (render->lightIntensity.getValue() != PUBLIC(this)->lightIntensity.getValue()) {
    render->lightIntensity = PUBLIC(this)->lightIntensity.getValue();
  }
  render->GLRender(action);
}

void
SoVolumeRayCastP::render(SoGLRenderAction * action)
{
  if (!PUBLIC(this)->shouldGLRender(action)) return;
  SoState * state = action->getState();
  // The checks and the outline of SoVolumeRender's render flow, in its
  // order, told in this node's name also where slices draw.
  if (!PyxVolumeShape::hasVolumeData(state, messages)) return;
  const SoDrawStyleElement::Style drawstyle = SoDrawStyleElement::get(state);
  if (drawstyle == SoDrawStyleElement::LINES || drawstyle == SoDrawStyleElement::POINTS) {
    this->renderWithSlices(action);  // the box outline
    return;
  }
  if (!PyxVolumeShape::canColourVolume(state, messages)) return;
  if (!PyxRayCaster::canDraw(action)) {
    PyxUtil::postWarningOnce(warned_fallback, RENDER_SOURCE,
                             "the OpenGL context cannot cast rays (it needs the OpenGL 2.0 "
                             "shading language, 3D textures, framebuffer objects and float "
                             "textures): the volume is drawn as SoVolumeRender draws it");
    this->clipToOwnBox(state);
    this->renderWithSlices(action);
    return;
  }

  SbVec3f lightdirection = PUBLIC(this)->lightDirection.getValue();
  if (lightdirection.length() > 0.0f) lightdirection.normalize();
  PyxLightingElement::set(state, PUBLIC(this)->lighting.getValue(), lightdirection,
                          PUBLIC(this)->lightIntensity.getValue());
  const SbBool nearest = PUBLIC(this)->interpolation.getValue() == SoVolumeRayCast::NEAREST;
  PyxGLInterpolationElement::set(state, nearest ? GL_NEAREST : GL_LINEAR);

  // From here on one unit is one voxel, the volume centred at the origin.
  const PyxVoxelBlockElement * voxelblock = PyxVoxelBlockElement::getInstance(state);
  SbMatrix voxeltoobject;
  PyxUtil::voxelToObjectTransform(voxelblock, voxeltoobject);
  SoModelMatrixElement::mult(state, PUBLIC(this), voxeltoobject);

  this->takePartFields(voxelblock);
  const PyxRayCaster::Settings settings = this->settings();
  const PyxVolumeFrame frame =
    PyxVolumeFrame::gather(action, PyxCLUT::ALPHA_AS_IS, PUBLIC(this)->composition.getValue());
  PyxRenderPathCounter::count(PyxRenderPathCounter::RAY_CAST);
  const PyxRenderPathCounter::Choice choice = {
    PyxRenderPathCounter::RAY_CAST, -1, (unsigned int)settings.samplesPerVoxel,
    1.0f / settings.samplesPerVoxel
  };
  PyxRenderPathCounter::choose(choice);
  this->caster.render(action, frame, settings);
}

PyxRayCastPart *
PyxRayCastPart::of(SoVolumeRayCast * node)
{
  return &SoVolumeRayCastP::partOf(node);
}

const float *
SoVolumeRayCast::getProjectionTable(void) const
{
  const std::vector<float> & table = PRIVATE(this)->part.table;
  return table.size() == 4 * PyxCLUT::PALETTE_SIZE ? table.data() : NULL;
}

// Doc in superclass. As SoVolumeRender's picks.
void
SoVolumeRayCast::rayPick(SoRayPickAction * action)
{
  if (!this->shouldRayPick(action)) return;
  this->computeObjectSpaceRay(action);
  SbVec3f entry, exit;
  PyxVolumeShape::pick(this, action, entry, exit);
}

// Doc in superclass.
void
SoVolumeRayCast::computeBBox(SoAction * action, SbBox3f & box, SbVec3f & center)
{
  PyxUtil::extendByVolumeBox(action->getState(), box, center);
}

// Doc in superclass. The node makes no triangles for primitive callbacks.
void
SoVolumeRayCast::generatePrimitives(SoAction * action)
{
  (void)action;
}

#undef PRIVATE
#undef PUBLIC
