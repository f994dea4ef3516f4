#include "DarezoZid/misc/PyxCameraFraming.h"

#include <algorithm>
#include <cmath>

#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>

namespace {

const float DEG_TO_RAD = float(M_PI / 180.0);

// Leaves room between the sphere and the image border.
const float MARGIN = 1.05f;

SbVec3f
axis_vector(int axis, float sign)
{
  SbVec3f vector(0.0f, 0.0f, 0.0f);
  vector[axis] = sign;
  return vector;
}

} // namespace

PyxViewFrame
PyxCameraFraming::sceneFrame(int axis, int sign)
{
  PyxViewFrame frame;
  frame.up = axis_vector(axis, float(sign));
  frame.back = axis_vector(axis == 2 ? 1 : 2, 1.0f);
  return frame;
}

PyxViewFrame
PyxCameraFraming::sliceFrame(int axis, const PyxViewFrame & scene)
{
  // The slice's upward axis: the scene's up axis when it lies in the
  // slice, else the axis the scene's camera starts on.
  const bool upinslice = scene.up[axis] == 0.0f;
  SbVec3f up = upinslice ? scene.up : scene.back;
  SbVec3f right(0.0f, 0.0f, 0.0f);
  for (int other = 0; other < 3; other++) {
    if (other != axis && up[other] == 0.0f) right[other] = 1.0f;
  }
  PyxViewFrame frame;
  frame.up = up;
  frame.back = right.cross(up);
  return frame;
}

SbRotation
PyxCameraFraming::viewOrientation(const PyxViewFrame & frame, float azimuth, float elevation)
{
  // The camera looks along -z with y up; the frame maps those onto its
  // own axes.
  const SbVec3f right = frame.up.cross(frame.back);
  SbMatrix basis(right[0], right[1], right[2], 0.0f,
                 frame.up[0], frame.up[1], frame.up[2], 0.0f,
                 frame.back[0], frame.back[1], frame.back[2], 0.0f,
                 0.0f, 0.0f, 0.0f, 1.0f);
  SbRotation raise(SbVec3f(1.0f, 0.0f, 0.0f), -elevation * DEG_TO_RAD);
  SbRotation turn(frame.up, azimuth * DEG_TO_RAD);
  return raise * SbRotation(basis) * turn;
}

PyxViewFrame
PyxCameraFraming::planeFrame(const SbVec3f & normal, const PyxViewFrame & scene)
{
  SbVec3f back = normal;
  if (back.normalize() == 0.0f) return scene;
  // The up vector projected into the plane; across the up axis the
  // plane takes the scene's starting direction instead.
  SbVec3f up = scene.up - back * scene.up.dot(back);
  if (up.length() < 1.0e-3f) up = scene.back - back * scene.back.dot(back);
  up.normalize();
  PyxViewFrame frame;
  frame.up = up;
  frame.back = back;
  return frame;
}

PyxViewFrame
PyxCameraFraming::patientPlaneFrame(const SbVec3f & normal)
{
  int nearest = 0;
  for (int axis = 1; axis < 3; axis++) {
    if (std::fabs(normal[axis]) > std::fabs(normal[nearest])) nearest = axis;
  }
  // Indexed by the patient axis across the plane: sagittal, coronal, axial.
  static const PyxViewFrame PATIENT_VIEWS[3] = {
    { SbVec3f(0.0f, 0.0f, 1.0f), SbVec3f(-1.0f, 0.0f, 0.0f) },
    { SbVec3f(0.0f, 0.0f, 1.0f), SbVec3f(0.0f, 1.0f, 0.0f) },
    { SbVec3f(0.0f, 1.0f, 0.0f), SbVec3f(0.0f, 0.0f, -1.0f) },
  };
  const PyxViewFrame & view = PATIENT_VIEWS[nearest];
  const SbVec3f towardsviewer = normal.dot(view.back) < 0.0f ? -normal : normal;
  return planeFrame(towardsviewer, view);
}

void
PyxCameraFraming::frameBox(SoCamera * camera, const SbBox3f & box, const SbRotation & orientation)
{
  SbBox3f framed = box;
  if (framed.isEmpty()) framed.setBounds(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);
  const SbVec3f centre = framed.getCenter();
  float radius = (framed.getMax() - framed.getMin()).length() / 2.0f;
  if (!(radius > 0.0f)) radius = 1.0f;
  radius *= MARGIN;

  // The camera fits its viewport by spanning the shorter side with its
  // height angle (or height), so the sphere fits any aspect ratio.
  float distance;
  if (camera->isOfType(SoPerspectiveCamera::getClassTypeId())) {
    SoPerspectiveCamera * perspective = static_cast<SoPerspectiveCamera *>(camera);
    distance = radius / std::sin(perspective->heightAngle.getValue() / 2.0f);
  }
  else {
    SoOrthographicCamera * orthographic = static_cast<SoOrthographicCamera *>(camera);
    orthographic->height = 2.0f * radius;
    distance = 2.0f * radius;
  }

  SbVec3f backwards;
  orientation.multVec(SbVec3f(0.0f, 0.0f, 1.0f), backwards);
  camera->orientation = orientation;
  camera->position = centre + backwards * distance;
  camera->focalDistance = distance;
  camera->nearDistance = std::max(distance - radius, radius * 0.01f);
  camera->farDistance = distance + radius;
}
