/*!
  \class PyxVoxelBlockElement PyxVoxelBlockElement.h DarezoZid/elements/PyxVoxelBlockElement.h
  \brief Carries the current volume down the traversal.

  SoVolumeData sets it on every render, callback, bounding-box and pick
  traversal. The element holds a description of the volume and a
  pointer to voxels owned by the data node's reader, never a copy. It
  also holds the geometry all consumers share: voxel lookup, object
  point to voxel index, and the placement of axis-aligned slices in
  normalised volume space, the cube (-0.5, -0.5, -0.5)-(0.5, 0.5, 0.5).
*/

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include <cassert>
#include <cmath>

#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"

SO_ELEMENT_CUSTOM_CONSTRUCTOR_SOURCE(PyxVoxelBlockElement);

// Doc in superclass.
void
PyxVoxelBlockElement::initClass(void)
{
  SO_ELEMENT_INIT_CLASS(PyxVoxelBlockElement, inherited);
}

PyxVoxelBlockElement::PyxVoxelBlockElement(void)
  : bytesprvoxel(1), voxelcubedims(0, 0, 0), voxels(NULL)
{
  this->setTypeId(PyxVoxelBlockElement::classTypeId);
  this->setStackIndex(PyxVoxelBlockElement::classStackIndex);
  this->unitdimensionsbox.makeEmpty();
}

PyxVoxelBlockElement::~PyxVoxelBlockElement()
{
}

// Doc in superclass. The box is left as it is: only the constructor
// sets it.
void
PyxVoxelBlockElement::init(SoState * state)
{
  inherited::init(state);
  this->bytesprvoxel = 1;
  this->voxelcubedims.setValue(0, 0, 0);
  this->voxels = NULL;
}

// Doc in superclass.
SbBool
PyxVoxelBlockElement::matches(const SoElement * element) const
{
  if (!inherited::matches(element)) return FALSE;
  const PyxVoxelBlockElement * other =
    static_cast<const PyxVoxelBlockElement *>(element);
  return
    this->bytesprvoxel == other->bytesprvoxel &&
    this->voxelcubedims == other->voxelcubedims &&
    this->voxels == other->voxels &&
    this->unitdimensionsbox == other->unitdimensionsbox;
}

// Doc in superclass.
SoElement *
PyxVoxelBlockElement::copyMatchInfo(void) const
{
  assert(this->getTypeId().canCreateInstance());
  PyxVoxelBlockElement * copy =
    static_cast<PyxVoxelBlockElement *>(this->getTypeId().createInstance());
  copy->nodeId = this->nodeId;
  copy->bytesprvoxel = this->bytesprvoxel;
  copy->voxelcubedims = this->voxelcubedims;
  copy->voxels = this->voxels;
  copy->unitdimensionsbox = this->unitdimensionsbox;
  return copy;
}

/*!
  Publishes a volume. \a node is the data node; its node id identifies
  the volume to the renderers' caches.
*/
void
PyxVoxelBlockElement::set(SoState * state, SoNode * node,
                          unsigned int bytesprvoxel,
                          const SbVec3s & voxelcubedims,
                          const uint8_t * voxels,
                          const SbBox3f & unitdimensionsbox)
{
  PyxVoxelBlockElement * elem = static_cast<PyxVoxelBlockElement *>
    (SoReplacedElement::getElement(state, classStackIndex, node));
  assert(elem);
  if (!elem) return;
  elem->bytesprvoxel = bytesprvoxel;
  elem->voxelcubedims = voxelcubedims;
  elem->voxels = voxels;
  elem->unitdimensionsbox = unitdimensionsbox;
}

/*!
  The element in effect, or NULL when the state's action has not
  enabled it.
*/
const PyxVoxelBlockElement *
PyxVoxelBlockElement::getInstance(SoState * state)
{
  if (!state->isElementEnabled(classStackIndex)) return NULL;
  return static_cast<const PyxVoxelBlockElement *>
    (SoElement::getConstElement(state, classStackIndex));
}

unsigned int
PyxVoxelBlockElement::getBytesPrVoxel(void) const
{
  return this->bytesprvoxel;
}

const SbVec3s &
PyxVoxelBlockElement::getVoxelCubeDimensions(void) const
{
  return this->voxelcubedims;
}

const uint8_t *
PyxVoxelBlockElement::getVoxels(void) const
{
  return this->voxels;
}

/*!
  The volume's box in object space (the data node's volume size), not
  a unit box: the name is the historical one.
*/
const SbBox3f &
PyxVoxelBlockElement::getUnitDimensionsBox(void) const
{
  return this->unitdimensionsbox;
}

SbBool
PyxVoxelBlockElement::isValidVolume(void) const
{
  return
    this->voxelcubedims[0] > 0 &&
    this->voxelcubedims[1] > 0 &&
    this->voxelcubedims[2] > 0 &&
    this->voxels != NULL &&
    (this->bytesprvoxel == 1 || this->bytesprvoxel == 2);
}

/*!
  The value of one voxel; 16-bit voxels are in host byte order.
*/
unsigned int
PyxVoxelBlockElement::getVoxelValue(const SbVec3s & voxelpos) const
{
  assert(voxelpos[0] < this->voxelcubedims[0]);
  assert(voxelpos[1] < this->voxelcubedims[1]);
  assert(voxelpos[2] < this->voxelcubedims[2]);

  return PyxVoxelLayout::read(this->voxels,
                              PyxVoxelLayout::index(voxelpos, this->voxelcubedims),
                              this->bytesprvoxel);
}

namespace {

// One axis of objectCoordsToIJK. The float product is clamped before it
// is narrowed, so far-away points cannot wrap around into a valid
// index, and a flat axis does not divide 0 by 0.
short
object_to_index(float point, float min, float size, short dim)
{
  float t;
  if (size == 0.0f) {
    if (point != min) return -1;
    t = 0.0f;
  }
  else {
    t = (point - min) / size;
  }
  float index = float(dim) * t;
  if (std::isnan(index)) return -1;
  if (index < -1.0f) index = -1.0f;
  if (index > float(dim)) index = float(dim);
  return static_cast<short>(index);
}

} // namespace

/*!
  Maps an object-space point to a voxel index, truncating toward zero.
  The result is not clamped to the grid: a point on the maximum face
  gives the dimension itself and points outside give indices outside
  0 to dimension - 1 (at most one step beyond), so callers clamp or
  reject.
*/
SbVec3s
PyxVoxelBlockElement::objectCoordsToIJK(const SbVec3f & objectpos) const
{
  const SbVec3f & min = this->unitdimensionsbox.getMin();
  const SbVec3f & max = this->unitdimensionsbox.getMax();
  SbVec3s ijk;
  for (int axis = 0; axis < 3; axis++) {
    ijk[axis] = object_to_index(objectpos[axis], min[axis],
                                max[axis] - min[axis],
                                this->voxelcubedims[axis]);
  }
  return ijk;
}

/*!
  Places slice \a slicenr perpendicular to \a axis in normalised volume
  space: the slice runs through the centres of voxel layer \a slicenr.
  The in-plane axes are (Z, Y) for X slices, (X, Z) for Y slices and
  (X, Y) for Z slices.
*/
void
PyxVoxelBlockElement::getPageGeometry(const int axis, const int slicenr,
                                      SbVec3f & origin, SbVec3f & horizspan,
                                      SbVec3f & verticalspan) const
{
  assert(axis >= 0 && axis <= 2 && "invalid axis");
  if (axis < 0 || axis > 2) return;
  const float voxeldepth = 1.0f / float(this->voxelcubedims[axis]);
  const float depth = float(slicenr) * voxeldepth - 0.5f + voxeldepth / 2.0f;

  const PyxVoxelLayout::PageAxes page = PyxVoxelLayout::pageAxes(axis);
  origin.setValue(-0.5f, -0.5f, -0.5f);
  origin[axis] = depth;
  horizspan.setValue(0.0f, 0.0f, 0.0f);
  horizspan[page.horizontal] = 1.0f;
  verticalspan.setValue(0.0f, 0.0f, 0.0f);
  verticalspan[page.vertical] = 1.0f;

  if (PyxUtil::flippedYAxisEnabled() && axis != 1) {
    verticalspan.negate();
    origin[1] = -origin[1];
  }
}
