/*
 * Shows one axis-aligned layer of a volume through an orthographic camera and turns the drawn
 * pixels into an image with marks painted over it. The constructor builds a graph around the
 * scene's data node with a look of its own, and setIndex() frames a layer and remembers that
 * framing. Zoom and pan are kept apart from the framing, and placeCamera() combines them after
 * each change. For a frame the caller runs prepare(), draws getRoot() and passes the float pixels
 * to finish(). The scene is held by reference, so it must outlive the view.
 */
#include "SliceView.h"

#include <algorithm>

#include <Inventor/SbViewVolume.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "FramedView.h"
#include "OrientationMarks.h"
#include "TextPainter.h"
#include "ViewOverlays.h"
#include "VolumeLook.h"

namespace orvane_tools {

SliceView::SliceView(const Options & sceneoptions, const LoadedScene & scene, int axis, int index)
  : scene(scene), axis(axis), options(sliceOptions(sceneoptions, axis, index))
{
  this->look.reset(new VolumeLook(this->options, scene.dimensions, scene.volumebox, scene.placement));
  if (scene.look) this->look->takeWindowOf(*scene.look);
  // Inventor nodes start unreferenced; this reference holds the graph until the destructor gives
  // it up.
  this->shown = new SoSeparator;
  this->shown->ref();
  SoMaterial * white = new SoMaterial;
  white->diffuseColor.setValue(1.0f, 1.0f, 1.0f);
  this->shown->addChild(white);
  // In a separator a node affects those after it, so the placement, the data and the transfer
  // function all come before the shape.
  if (scene.placement.movesBox()) this->shown->addChild(scene.placement.makeNode());
  this->shown->addChild(scene.data);
  this->shown->addChild(this->look->getTransferFunction());
  this->shown->addChild(this->look->getShape());
  this->view.reset(new FramedView(this->options, scene, this->shown));
  this->overlays.reset(new ViewOverlays(scene, this->options));
  // Comes last because it needs both the look's shape and the view's camera; it also clamps the
  // index, which sliceOptions() took as given.
  this->setIndex(index);
}

// The members are reset by hand because they would otherwise go only after this body, that is
// after the unref. The users of the graph go first, then the graph, then the look whose nodes it
// held.
SliceView::~SliceView()
{
  this->overlays.reset();
  this->view.reset();
  this->shown->unref();
  this->look.reset();
}

// Works on a copy, so the scene's own options stay as they are. The scene's crop is replaced by a
// default one, and the index is not checked here.
Options
SliceView::sliceOptions(const Options & scene, int axis, int index)
{
  Options options = scene;
  options.ortho = true;
  options.orthofromfile = false;
  options.orthoaxis = axis;
  options.orthoindex = index;
  options.oblique = false;
  options.skin = false;
  options.orthographic = true;
  options.crop = VoxelCrop();
  return options;
}

SoSeparator *
SliceView::getRoot(void) const
{
  return this->view->getRoot();
}

SoCamera *
SliceView::getCamera(void) const
{
  return this->view->getCamera();
}

void
SliceView::setIndex(int index)
{
  // With 64 layers the last is 63, so an index of 70 becomes 63 and one of -3 becomes 0.
  const int last = int(this->scene.dimensions[this->axis]) - 1;
  this->options.orthoindex = std::max(0, std::min(last, index));
  static_cast<SoOrthoSlice *>(this->look->getShape())->sliceNumber = uint32_t(this->options.orthoindex);
  // Framed as orvane-render frames the slice at this index.
  this->view->frameShown();
  this->view->aim(0, 1);
  SoOrthographicCamera * camera = static_cast<SoOrthographicCamera *>(this->getCamera());
  // Read between the framing and placeCamera(), while the camera holds unzoomed values; read any
  // later, the zoom and pan would be applied twice at the next change.
  this->framedheight = camera->height.getValue();
  this->framedposition = camera->position.getValue();
  this->placeCamera();
}

// Starts from the framed values each time, not from the camera's current ones, so repeated calls
// do not add up. A framed height of 200 at zoom 4 gives a camera height of 50.
void
SliceView::placeCamera(void)
{
  SoOrthographicCamera * camera = static_cast<SoOrthographicCamera *>(this->getCamera());
  SbVec3f right, up;
  camera->orientation.getValue().multVec(SbVec3f(1.0f, 0.0f, 0.0f), right);
  camera->orientation.getValue().multVec(SbVec3f(0.0f, 1.0f, 0.0f), up);
  camera->height = this->framedheight / this->zoom;
  camera->position = this->framedposition + right * this->pan[0] + up * this->pan[1];
}

// The camera's height spans the frame's shorter side.
float
SliceView::worldPerPixel(int width, int height) const
{
  // A framed height of 200 at zoom 2 on an 800 x 400 frame gives 200 / 2 / 400 = 0.25 units a
  // pixel. The lower bound of 1 avoids a division by zero for an empty frame.
  return this->framedheight / this->zoom / float(std::max(1, std::min(width, height)));
}

void
SliceView::zoomBy(float factor, const SbVec2f & offset, int width, int height)
{
  // Must be taken before the zoom changes. If a pixel goes from 0.25 to 0.125 units, a point 100
  // pixels right of the middle was 25 units away and would be 12.5, so the pan grows by 12.5. At a
  // zoom limit both scales are equal and the pan stays.
  const float before = this->worldPerPixel(width, height);
  this->zoom = std::max(MIN_ZOOM, std::min(MAX_ZOOM, this->zoom * factor));
  // The point under `offset` stays there.
  this->pan += offset * (before - this->worldPerPixel(width, height));
  this->placeCamera();
}

void
SliceView::panBy(const SbVec2f & pixels, int width, int height)
{
  // Subtracted because the camera moves against the slice: to shift the picture right, the camera
  // goes left.
  this->pan -= pixels * this->worldPerPixel(width, height);
  this->placeCamera();
}

void
SliceView::followLook(const Options & sceneoptions)
{
  // The layer shown is carried over from the old options, and the new ones must be in place before
  // the look is told of a change. The camera is left alone, so zoom and pan survive.
  this->options = sliceOptions(sceneoptions, this->axis, this->options.orthoindex);
  this->look->optionsChanged();
  if (this->scene.look) this->look->takeWindowOf(*this->scene.look);
}

void
SliceView::chooseTextures(const cc_glglue * glue)
{
  this->look->chooseTextures(glue);
  this->textureschosen = true;
}

SbColor
SliceView::prepare(int width, int height)
{
  // Both calls read the camera as it stands, so changes of layer, zoom or pan belong before this.
  this->look->prepareView(this->view->getViewDirection());
  this->look->setViewVolume(this->getCamera()->getViewVolume(float(width) / float(height)), width, height);
  return SbColor(this->look->clearColour(this->options.background));
}

void
SliceView::finish(const std::vector<float> & drawn, int width, int height, std::vector<uint8_t> & image)
{
  // The overlays are painted on the finished bytes, so the look's finishing does not alter their
  // colours.
  this->look->finish(drawn, this->options.background, image);
  this->paintOverlays(image, width, height);
}

void
SliceView::paintOverlays(std::vector<uint8_t> & image, int width, int height)
{
  if (this->orientationshown) {
    // The marks are kept between frames and made again only for a new image height; a change of
    // width alone reuses them.
    if (!this->marks || this->marks->getImageHeight() != height) {
      this->marks = OrientationMarks::forOption(this->scene, height);
    }
    this->marks->paint(image, width, height, this->getCamera()->orientation.getValue(), true);
  }
  if (this->crosshairshown) this->paintCrosshair(image, width, height);
  this->overlays->paint(image, width, height, *this->getCamera());
}

void
SliceView::setLegendShown(bool shown)
{
  this->overlays->setLegendShown(shown);
}

bool
SliceView::isLegendShown(void) const
{
  return this->overlays->isLegendShown();
}

void
SliceView::setAnnotationShown(bool shown)
{
  this->overlays->setAnnotationShown(shown);
}

bool
SliceView::isAnnotationShown(void) const
{
  return this->overlays->isAnnotationShown();
}

void
SliceView::setCrosshair(const SbVec3s & voxel, const uint8_t colours[3][3])
{
  this->crosshair = voxel;
  // The nine bytes are copied, so the caller's array need not live on.
  std::copy(&colours[0][0], &colours[0][0] + 9, &this->crosshaircolours[0][0]);
}

SbVec3f
SliceView::voxelToWorld(const SbVec3f & voxel) const
{
  const SbVec3f size = this->scene.volumebox.getMax() - this->scene.volumebox.getMin();
  SbVec3f box;
  for (int axis = 0; axis < 3; axis++) {
    // Goes by the fraction of the box, so voxels may differ in size along each axis. With 64
    // voxels over a box from -64 to 64, voxel coordinate 16 gives -64 + 16 / 64 * 128 = -32.
    box[axis] = this->scene.volumebox.getMin()[axis] +
      voxel[axis] / float(this->scene.dimensions[axis]) * size[axis];
  }
  SbVec3f world;
  this->scene.placement.boxToWorld().multVecMatrix(box, world);
  return world;
}

SbVec3f
SliceView::voxelCentre(const SbVec3s & voxel) const
{
  return this->voxelToWorld(SbVec3f(float(voxel[0]) + 0.5f, float(voxel[1]) + 0.5f,
                                    float(voxel[2]) + 0.5f));
}

// Across this slice, the line of each other axis' slice through the
// crosshair's voxel, through the voxels' centres.
void
SliceView::paintCrosshair(std::vector<uint8_t> & image, int width, int height)
{
  const SbViewVolume volume = this->getCamera()->getViewVolume(float(width) / float(height));
  const SbVec3s & dims = this->scene.dimensions;
  for (int other = 0; other < 3; other++) {
    if (other == this->axis) continue;
    // The axis numbers 0, 1 and 2 add up to 3, so this is the remaining one: for axis 2 and other
    // 0 it is 1. The three differ, so each component of the voxel below gets set.
    const int along = 3 - this->axis - other;
    SbVec3f ends[2];
    for (int end = 0; end < 2; end++) {
      SbVec3f voxel;
      voxel[this->axis] = float(this->options.orthoindex) + 0.5f;
      voxel[other] = float(this->crosshair[other]) + 0.5f;
      voxel[along] = end == 0 ? 0.0f : float(dims[along]);
      // The projection gives coordinates from 0 to 1 across the view, hence the scaling by width
      // and height when the line is painted.
      volume.projectToScreen(this->voxelToWorld(voxel), ends[end]);
    }
    TextPainter::paintLine(image, width, height, ends[0][0] * float(width), ends[0][1] * float(height),
                           ends[1][0] * float(width), ends[1][1] * float(height),
                           this->crosshaircolours[other]);
  }
}

} // namespace orvane_tools
