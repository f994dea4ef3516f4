#ifndef ORVANE_TOOLS_CAMERAFRAMING_H
#define ORVANE_TOOLS_CAMERAFRAMING_H

// Places the camera so that a box is wholly in view from a direction
// given by azimuth and elevation. The distance depends only on the box's
// bounding sphere, so a turning camera keeps the scene at one size.

#include <Inventor/SbBox.h>
#include <Inventor/SbRotation.h>

class SoCamera;

namespace orvane_tools {

// The camera's orientation: it looks along -z, turned azimuth degrees
// around the vertical (y) axis and raised elevation degrees above the
// horizontal plane, looking down at the scene.
SbRotation viewOrientation(float azimuth, float elevation);

// The azimuth and elevation from which an axis-aligned slice across
// `axis` (0 = x, 1 = y, 2 = z) is seen straight on, its other two axes
// increasing to the right and upwards: a slice across x from -x (z to
// the right, y up), across y from below (x to the right, z up), across z
// from +z (x to the right, y up). Without this the default view would
// look along the plane of an x or y slice and show nothing.
void sliceFacingAngles(int axis, float & azimuth, float & elevation);

// Sets orientation, position, clipping planes and the view size (height
// angle kept for a perspective camera, height for an orthographic one)
// so that the box's bounding sphere fits the view of the given aspect
// ratio (width / height). An empty box is framed as the cube [-1, 1]^3.
void frameBox(SoCamera * camera, const SbBox3f & box, const SbRotation & orientation,
              float aspect);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_CAMERAFRAMING_H
