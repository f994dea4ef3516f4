/*
 * Turns viewing angles into a camera rotation and fits a camera around a box by way of its
 * bounding sphere. An orientation, such as one from viewOrientation, goes into frameBox, which
 * derives a radius, then a distance, and then writes the camera's fields. A camera that is not
 * perspective is cast to orthographic, so it must be one of these two.
 */
#include "CameraFraming.h"

#include <algorithm>
#include <cmath>

#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>

namespace orvane_tools {

namespace {

const float DEG_TO_RAD = float(M_PI / 180.0);

// Leaves room between the sphere and the image border.
const float MARGIN = 1.05f;

} // namespace

SbRotation
viewOrientation(float azimuth, float elevation)
{
  // A positive turn about x tips +z towards -y, so the elevation is negated to lift the camera.
  SbRotation raise(SbVec3f(1.0f, 0.0f, 0.0f), -elevation * DEG_TO_RAD);
  SbRotation turn(SbVec3f(0.0f, 1.0f, 0.0f), azimuth * DEG_TO_RAD);
  // The left factor acts first: tilting before swinging about the world's y keeps the elevation
  // unchanged as the azimuth turns.
  return raise * turn;
}

void
sliceFacingAngles(int axis, float & azimuth, float & elevation)
{
  azimuth = (axis == 0) ? -90.0f : 0.0f;
  elevation = (axis == 1) ? -90.0f : 0.0f;
}

void
frameBox(SoCamera * camera, const SbBox3f & box, const SbRotation & orientation, float aspect)
{
  SbBox3f framed = box;
  if (framed.isEmpty()) framed.setBounds(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);
  const SbVec3f centre = framed.getCenter();
  float radius = (framed.getMax() - framed.getMin()).length() / 2.0f;
  // A box of a single point has radius 0, which would put the camera inside it with a view of no
  // size.
  if (!(radius > 0.0f)) radius = 1.0f;
  radius *= MARGIN;

  float distance;
  if (camera->isOfType(SoPerspectiveCamera::getClassTypeId())) {
    SoPerspectiveCamera * perspective = static_cast<SoPerspectiveCamera *>(camera);
    float halfangle = perspective->heightAngle.getValue() / 2.0f;
    // In a view taller than wide the width limits the view.
    if (aspect < 1.0f) halfangle = std::atan(std::tan(halfangle) * aspect);
    // Sine, not tangent, because the view's edge touches the sphere's side: at a half angle of 30
    // degrees the distance is 2 radii.
    distance = radius / std::sin(halfangle);
  }
  else {
    SoOrthographicCamera * orthographic = static_cast<SoOrthographicCamera *>(camera);
    orthographic->height = (aspect < 1.0f) ? 2.0f * radius / aspect : 2.0f * radius;
    distance = 2.0f * radius;
  }

  SbVec3f backwards;
  orientation.multVec(SbVec3f(0.0f, 0.0f, 1.0f), backwards);
  camera->orientation = orientation;
  camera->position = centre + backwards * distance;
  camera->focalDistance = distance;
  // For very wide angles the distance comes close to the radius; the floor keeps the near plane in
  // front of the eye.
  camera->nearDistance = std::max(distance - radius, radius * 0.01f);
  camera->farDistance = distance + radius;
}

} // namespace orvane_tools
