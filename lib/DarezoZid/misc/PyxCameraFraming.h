#ifndef ORVANE_PYXCAMERAFRAMING_H
#define ORVANE_PYXCAMERAFRAMING_H

/* Orvane: volume rendering for Coin. */

// Places the camera so that a box is wholly in view from a direction
// given by azimuth and elevation around an up axis. The distance depends
// only on the box's bounding sphere, so a turning camera keeps the scene
// at one size.

#include <Inventor/SbBox.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbVec3f.h>

class SoCamera;

// Where the camera starts: `up` is shown upwards, `back` points from the
// scene towards the camera. Both are unit axis vectors, perpendicular.
struct PyxViewFrame {
  SbVec3f up;
  SbVec3f back;
};

// Camera placement shared by SoVolumeScene and the tools.
class PyxCameraFraming {
public:
  // The frame of a scene whose axis `axis` (0 = x, 1 = y, 2 = z) with
  // `sign` (+1 or -1) is up: the camera on the +z side, or on the +y side
  // when the up axis is z.
  static PyxViewFrame sceneFrame(int axis, int sign);

  // The frame from which the axis-aligned slice across `axis` is seen
  // straight on, its two other axes increasing to the right and upwards,
  // the scene's up axis upwards when it lies in the slice (x: z right,
  // y up when y is up; y: x right, z up; z: x right, y up). Without this
  // the default view would look along the plane of a slice and show
  // nothing.
  static PyxViewFrame sliceFrame(int axis, const PyxViewFrame & scene);

  // The camera's orientation: from the frame, turned azimuth degrees
  // around the frame's up axis and raised elevation degrees towards it,
  // looking down at the scene.
  static SbRotation viewOrientation(const PyxViewFrame & frame, float azimuth, float elevation);

  // The frame from which a plane with the given normal is seen straight
  // on, from the side the normal points to, with the scene's up axis (or,
  // for a plane across it, the axis the scene's camera starts on) as near
  // upwards as the plane allows. Its vectors are unit but need not lie
  // along the axes.
  static PyxViewFrame planeFrame(const SbVec3f & normal, const PyxViewFrame & scene);

  // The frame from which a plane with the given normal, in patient space
  // (+x right, +y anterior, +z superior), is seen as radiology and 3D
  // Slicer show the patient plane nearest to it: an axial plane from the
  // feet with anterior up, a coronal one from the front and a sagittal one
  // from the patient's left, superior up (so the patient's right is on the
  // image's left in axial and coronal views, the face on its left in
  // sagittal ones). An oblique plane is seen straight on from the side
  // nearest to its patient plane's, that plane's up as near upwards as it
  // allows.
  static PyxViewFrame patientPlaneFrame(const SbVec3f & normal);

  // Sets orientation, position, clipping planes and the view size (height
  // angle kept for a perspective camera, height for an orthographic one)
  // so that the box's bounding sphere fits the view, whatever its aspect
  // ratio: the camera adjusts itself to its viewport (its default
  // viewport mapping), spanning the shorter side. An empty box is framed
  // as the cube [-1, 1]^3.
  static void frameBox(SoCamera * camera, const SbBox3f & box, const SbRotation & orientation);
};

#endif /* !ORVANE_PYXCAMERAFRAMING_H */
