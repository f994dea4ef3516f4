/*!
  \class PyxLineBoxIntersection PyxLineBoxIntersection.h
  \brief Intersects a pick line with an axis-aligned volume box.

  The faces are tried in a fixed order (z = min, z = max, x = min,
  x = max, y = min, y = max); a face point is accepted when its other two
  coordinates lie inside the box, bounds included. The first two
  accepted points are ordered by their distance to the line's position.
*/

#include "DarezoZid/misc/PyxLineBoxIntersection.h"

#include <Inventor/SbBox3f.h>
#include <Inventor/SbLine.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/actions/SoRayPickAction.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

namespace {

struct Face {
  int axis;       // the axis the face is perpendicular to
  SbBool maxside; // the face at the box maximum on that axis
};

const Face faces[6] = {
  { 2, FALSE }, { 2, TRUE },
  { 0, FALSE }, { 0, TRUE },
  { 1, FALSE }, { 1, TRUE }
};

SbBool
insideFace(const SbVec3f & point, const SbBox3f & box, int faceaxis)
{
  const SbVec3f & min = box.getMin();
  const SbVec3f & max = box.getMax();
  for (int axis = 0; axis < 3; axis++) {
    if (axis == faceaxis) continue;
    if (!(point[axis] >= min[axis] && point[axis] <= max[axis])) return FALSE;
  }
  return TRUE;
}

} // namespace

SbBool
PyxLineBoxIntersection::intersect(const SbLine & line, const SbBox3f & box,
                                  SbVec3f & entry, SbVec3f & exit)
{
  if (box.isEmpty()) return FALSE;

  SbVec3f points[2];
  int found = 0;
  for (int i = 0; i < 6 && found < 2; i++) {
    const Face & face = faces[i];
    SbVec3f normal(0.0f, 0.0f, 0.0f);
    normal[face.axis] = 1.0f;
    const float distance =
      face.maxside ? box.getMax()[face.axis] : box.getMin()[face.axis];
    SbVec3f point;
    if (!SbPlane(normal, distance).intersect(line, point)) continue;
    if (!insideFace(point, box, face.axis)) continue;
    // A line through an edge or a corner meets two faces in the same
    // point; counting it twice would lose the exit.
    if (found == 1 && point == points[0]) continue;
    points[found++] = point;
  }
  if (found < 2) return FALSE;

  const SbVec3f & origin = line.getPosition();
  if ((points[1] - origin).sqrLength() < (points[0] - origin).sqrLength()) {
    entry = points[1];
    exit = points[0];
  }
  else {
    entry = points[0];
    exit = points[1];
  }
  return TRUE;
}

SbBool
PyxLineBoxIntersection::intersect(const SbLine & line,
                                  const PyxVoxelBlockElement * voxelblock,
                                  SbVec3f & entry, SbVec3f & exit)
{
  if (!voxelblock) return FALSE;
  return PyxLineBoxIntersection::intersect(line, voxelblock->getUnitDimensionsBox(),
                                           entry, exit);
}

SbBool
PyxLineBoxIntersection::intersect(SoRayPickAction * action, SbVec3f & entry, SbVec3f & exit)
{
  const PyxVoxelBlockElement * voxelblock =
    PyxVoxelBlockElement::getInstance(action->getState());
  if (!voxelblock || !voxelblock->isValidVolume()) return FALSE;
  return PyxLineBoxIntersection::intersect(action->getLine(), voxelblock, entry, exit);
}
