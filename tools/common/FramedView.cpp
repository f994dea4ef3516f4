#include "FramedView.h"

#include <cmath>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>


namespace orvane_tools {

namespace {

// The skin is seen from above, front and right.
const float SKIN_AZIMUTH = 35.0f;
const float SKIN_ELEVATION = 25.0f;

} // namespace

FramedView::FramedView(const Options & options, const LoadedScene & scene)
  : FramedView(options, scene, scene.root)
{
}

FramedView::FramedView(const Options & options, const LoadedScene & scene, SoNode * shown)
  : options(options), scene(scene), shown(shown), camera(NULL), light(NULL)
{
  this->root = new SoSeparator;
  this->root->ref();
  if (!scene.hascamera) {
    if (options.orthographic) this->camera = new SoOrthographicCamera;
    else this->camera = new SoPerspectiveCamera;
    this->light = new SoDirectionalLight;
    this->root->addChild(this->camera);
    this->root->addChild(this->light);
    this->box = this->sceneBox();
  }
  this->root->addChild(shown);
}

FramedView::~FramedView()
{
  this->root->unref();
}

void
FramedView::aim(int frame, int frames)
{
  if (!this->camera) return;
  const PyxViewFrame start = this->startFrame();
  float azimuth = this->options.azimuth + 360.0f * float(frame) / float(frames);
  float elevation = this->options.elevation;
  if (this->options.skin) {
    // Three sides of the block in view rather than one face flat on.
    azimuth += SKIN_AZIMUTH;
    elevation += SKIN_ELEVATION;
  }
  SbRotation orientation = PyxCameraFraming::viewOrientation(start, azimuth, elevation);
  PyxCameraFraming::frameBox(this->camera, this->box, orientation);
  orientation.multVec(SbVec3f(0.0f, 0.0f, -1.0f), this->direction);
  this->light->direction = this->direction;
}

// The volume from the up axis; a slice straight on: in patient space as
// radiology shows its plane, else along the volume's axes. The slice's
// normal is the volume's, placed in the world.
PyxViewFrame
FramedView::startFrame(void) const
{
  const PyxViewFrame scene =
    PyxCameraFraming::sceneFrame(this->options.upaxis, this->options.upsign);
  if (!this->options.ortho && !this->options.oblique) return scene;
  const PyxPatientPlacement & placement = this->scene.placement;
  SbVec3f boxnormal(0.0f, 0.0f, 0.0f);
  if (this->options.ortho) boxnormal[this->options.orthoaxis] = 1.0f;
  else boxnormal.setValue(this->options.obliqueplane);
  const SbVec3f normal = placement.normalToWorld(boxnormal);
  if (placement.isPatientSpace()) return this->conventionFrame(normal);
  if (this->options.ortho) return PyxCameraFraming::sliceFrame(this->options.orthoaxis, scene);
  return PyxCameraFraming::planeFrame(normal, scene);
}

// Radiology sees an axial or coronal plane with the patient's right on
// the image's left; neurology from the other side, right on the right.
// Sagittal planes are seen from the patient's left in both.
PyxViewFrame
FramedView::conventionFrame(const SbVec3f & normal) const
{
  PyxViewFrame frame = PyxCameraFraming::patientPlaneFrame(normal);
  const bool radiological = this->options.convention == Convention::RADIOLOGICAL ||
    (this->options.convention == Convention::AUTO && this->scene.fileinfo.dicom);
  const bool sagittal = std::fabs(normal[0]) >= std::fabs(normal[1]) &&
    std::fabs(normal[0]) >= std::fabs(normal[2]);
  if (!radiological && !sagittal) frame.back = -frame.back;
  return frame;
}

// What the shapes report, else the volume boxes of the data nodes.
SbBox3f
FramedView::sceneBox(void) const
{
  SoGetBoundingBoxAction action(SbViewportRegion(short(this->options.width),
                                                 short(this->options.height)));
  action.apply(this->shown);
  SbBox3f found = action.getBoundingBox();
  if (found.isEmpty()) found = this->scene.placement.worldBox(this->scene.volumebox);
  return found;
}

} // namespace orvane_tools
