#include "SlicePane.h"

#include <algorithm>

#include <QEvent>
#include <QWidget>

#include <Inventor/SbViewVolume.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/SoSceneManager.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/events/SoLocation2Event.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoSeparator.h>

#include <Inventor/C/glue/gl.h>

#include <DarezoZid/details/SoOrthoSliceDetail.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "FramedView.h"
#include "GLWidgetFit.h"
#include "OrientationMarks.h"
#include "TextPainter.h"
#include "VolumeLook.h"
#include "VoxelText.h"
#include "WindowLevelDrag.h"

namespace orvane_view {

using namespace orvane_tools;

namespace {

// The options of --ortho AXIS:INDEX --orthographic on top of `scene`'s.
Options
slice_options(const Options & scene, int axis, int index)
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

} // namespace

SlicePane::SlicePane(QWidget * parent)
  : SoQtRenderArea(parent)
{
  // As the 3D view: the viewport follows the layout, also after a late
  // configure of the native windows.
  new GLWidgetFit(this->getGLWidget(), this->getWidget(), [this](const QSize & size) {
    const SbVec2s fitted(short(size.width()), short(size.height()));
    if (this->getViewportRegion().getViewportSizePixels() != fitted) this->sizeChanged(fitted);
  });
}

SlicePane::~SlicePane()
{
  this->releaseScene();
}

void
SlicePane::showScene(ShownScene * shown, int axis, int index)
{
  this->releaseScene();
  this->shown = shown;
  this->axis = axis;
  if (!shown || !shown->scene.look || !shown->scene.data) return;
  const LoadedScene & scene = shown->scene;
  this->options = slice_options(shown->options, axis, index);
  this->look.reset(new VolumeLook(this->options, scene.dimensions, scene.volumebox, scene.placement));
  this->look->takeWindowOf(*scene.look);
  // The scene's data node, seen through this slice's own look.
  this->root = new SoSeparator;
  this->root->ref();
  SoMaterial * white = new SoMaterial;
  white->diffuseColor.setValue(1.0f, 1.0f, 1.0f);
  this->root->addChild(white);
  if (scene.placement.movesBox()) this->root->addChild(scene.placement.makeNode());
  this->root->addChild(scene.data);
  this->root->addChild(this->look->getTransferFunction());
  this->root->addChild(this->look->getShape());
  this->view.reset(new FramedView(this->options, scene, this->root));
  this->setIndex(index);
  this->setSceneGraph(this->view->getRoot());
}

void
SlicePane::releaseScene(void)
{
  if (!this->view && !this->target.get()) return;
  // Its textures and the framebuffer belong to the pane's context.
  this->glLockNormal();
  this->target.reset();
  this->setSceneGraph(NULL);
  this->view.reset();
  if (this->root) this->root->unref();
  this->root = nullptr;
  this->look.reset();
  this->glUnlockNormal();
  this->marks.reset();
  this->texturesknown = false;
  this->shown = nullptr;
}

void
SlicePane::setIndex(int index)
{
  if (!this->view) return;
  const int last = int(this->shown->scene.dimensions[this->axis]) - 1;
  this->options.orthoindex = std::max(0, std::min(last, index));
  static_cast<SoOrthoSlice *>(this->look->getShape())->sliceNumber = uint32_t(this->options.orthoindex);
  // Framed as orvane-render frames the slice at this index.
  this->view->frameShown();
  this->view->aim(0, 1);
  this->scheduleRedraw();
}

int
SlicePane::getIndex(void) const
{
  return this->options.orthoindex;
}

void
SlicePane::setCrosshair(const SbVec3s & voxel, const uint8_t colours[3][3])
{
  this->crosshair = voxel;
  std::copy(&colours[0][0], &colours[0][0] + 9, &this->crosshaircolours[0][0]);
  this->scheduleRedraw();
}

void
SlicePane::setCrosshairShown(bool shown)
{
  this->crosshairshown = shown;
  this->scheduleRedraw();
}

void
SlicePane::setOrientationShown(bool shown)
{
  this->orientationshown = shown;
  this->scheduleRedraw();
}

void
SlicePane::followLook(void)
{
  if (!this->view) return;
  this->options = slice_options(this->shown->options, this->axis, this->options.orthoindex);
  this->look->optionsChanged();
  this->look->takeWindowOf(*this->shown->scene.look);
  this->scheduleRedraw();
}

void
SlicePane::setPickCallback(std::function<void(const SbVec3s & voxel)> callback)
{
  this->pickcallback = std::move(callback);
}

void
SlicePane::setPageCallback(std::function<void(int layers)> callback)
{
  this->pagecallback = std::move(callback);
}

const SoCamera *
SlicePane::getPaneCamera(void) const
{
  return this->view ? this->view->getCamera() : nullptr;
}

bool
SlicePane::voxelAt(const SbVec2s & position, SbVec3s & voxel)
{
  if (!this->view) return false;
  SoRayPickAction action(this->getViewportRegion());
  action.setPoint(position);
  action.apply(this->view->getRoot());
  const SoPickedPoint * point = action.getPickedPoint();
  const SoDetail * detail = point ? point->getDetail() : nullptr;
  if (!detail || !detail->isOfType(SoOrthoSliceDetail::getClassTypeId())) return false;
  voxel = static_cast<const SoOrthoSliceDetail *>(detail)->getValueDataPos();
  // Seen straight on, the pick's layer face lies on the slice shown.
  voxel[this->axis] = short(this->options.orthoindex);
  const SbVec3s & size = this->shown->scene.dimensions;
  for (int other = 0; other < 3; other++) {
    if (voxel[other] < 0 || voxel[other] >= size[other]) return false;
  }
  return true;
}

void
SlicePane::setValueCallback(std::function<void(const std::string & text)> callback)
{
  this->valuecallback = std::move(callback);
}

SbVec3f
SlicePane::voxelCentre(const SbVec3s & voxel) const
{
  return this->voxelToWorld(SbVec3f(float(voxel[0]) + 0.5f, float(voxel[1]) + 0.5f,
                                    float(voxel[2]) + 0.5f));
}

// The pointer leaving the slice leaves no voxel under it.
void
SlicePane::processEvent(QEvent * event)
{
  if (event->type() == QEvent::Leave && this->valuecallback) this->valuecallback("");
  SoQtRenderArea::processEvent(event);
}

SbBool
SlicePane::processSoEvent(const SoEvent * const event)
{
  if (!this->view) return SoQtRenderArea::processSoEvent(event);
  if (this->windowdrag && this->windowdrag->handle(event)) return TRUE;
  const bool moved = event->isOfType(SoLocation2Event::getClassTypeId());
  if (moved) this->showValueAt(event->getPosition());
  // The left button's press, and the moves while it is held, pick.
  if (SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON1)) this->picking = true;
  if ((moved && this->picking) || SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON1)) {
    SbVec3s voxel;
    if (this->voxelAt(event->getPosition(), voxel) && this->pickcallback) this->pickcallback(voxel);
    return TRUE;
  }
  if (SoMouseButtonEvent::isButtonReleaseEvent(event, SoMouseButtonEvent::BUTTON1)) {
    this->picking = false;
    return TRUE;
  }
  // The wheel pages.
  const bool up = SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON4);
  const bool down = SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON5);
  if (!up && !down) return SoQtRenderArea::processSoEvent(event);
  if (this->pagecallback) this->pagecallback(up ? 1 : -1);
  return TRUE;
}

void
SlicePane::showValueAt(const SbVec2s & position)
{
  if (!this->valuecallback) return;
  SbVec3s voxel;
  const bool over = this->voxelAt(position, voxel);
  this->valuecallback(over ? voxelText(this->shown->scene, voxel, this->voxelCentre(voxel)) : "");
}

void
SlicePane::actualRedraw(void)
{
  if (!this->view) {
    SoQtRenderArea::actualRedraw();
    return;
  }
  const SbVec2s size = this->getSceneManager()->getViewportRegion().getViewportSizePixels();
  this->draw(size[0], size[1]);
  copyImageToWindow(this->image, this->imagewidth, this->imageheight, size);
  this->frames++;
}

bool
SlicePane::drawImage(int width, int height)
{
  if (!this->view || !this->getGLWidget()->isVisible()) return false;
  SoSceneManager * manager = this->getSceneManager();
  const SbViewportRegion shown = manager->getViewportRegion();
  this->glLockNormal();
  manager->setViewportRegion(SbViewportRegion(short(width), short(height)));
  this->draw(width, height);
  manager->setViewportRegion(shown);
  this->glUnlockNormal();
  return this->imagewidth == width && this->imageheight == height;
}

// As orvane-render draws its slice: into float colour, finished by the
// look, the letters painted over.
void
SlicePane::draw(int width, int height)
{
  const uint32_t context = this->getGLRenderAction()->getCacheContext();
  if (!this->texturesknown) {
    this->look->chooseTextures(cc_glglue_instance(int(context)));
    this->texturesknown = true;
  }
  this->target.bindAt(context, width, height);
  SoCamera * camera = this->view->getCamera();
  this->look->prepareView(this->view->getViewDirection());
  this->look->setViewVolume(camera->getViewVolume(float(width) / float(height)), width, height);
  this->getSceneManager()->setBackgroundColor(SbColor(this->look->clearColour(this->options.background)));
  if (this->target.get()->isValid()) {
    SoQtRenderArea::actualRedraw();
    this->target.get()->readPixels(this->drawn);
    this->look->finish(this->drawn, this->options.background, this->image);
  }
  else {
    this->image.assign(size_t(width) * size_t(height) * 4, 0);
  }
  this->imagewidth = width;
  this->imageheight = height;
  if (this->orientationshown) {
    if (!this->marks || this->marks->getImageHeight() != height) {
      this->marks.reset(new OrientationMarks(this->shown->scene, height));
    }
    if (this->marks->isValid()) {
      this->marks->paint(this->image, width, height, camera->orientation.getValue(), true);
    }
  }
  this->paintCrosshair(width, height);
  this->target.get()->release();
}

// A point in voxel units from the volume's corner (voxel i spans i to
// i + 1), in the world.
SbVec3f
SlicePane::voxelToWorld(const SbVec3f & voxel) const
{
  const LoadedScene & scene = this->shown->scene;
  const SbVec3f size = scene.volumebox.getMax() - scene.volumebox.getMin();
  SbVec3f box;
  for (int axis = 0; axis < 3; axis++) {
    box[axis] = scene.volumebox.getMin()[axis] + voxel[axis] / float(scene.dimensions[axis]) * size[axis];
  }
  SbVec3f world;
  scene.placement.boxToWorld().multVecMatrix(box, world);
  return world;
}

// Across this slice, the line of each other axis' slice through the
// crosshair's voxel, through the voxels' centres.
void
SlicePane::paintCrosshair(int width, int height)
{
  if (!this->crosshairshown) return;
  const SbViewVolume volume = this->view->getCamera()->getViewVolume(float(width) / float(height));
  const SbVec3s & dims = this->shown->scene.dimensions;
  for (int other = 0; other < 3; other++) {
    if (other == this->axis) continue;
    const int along = 3 - this->axis - other;
    SbVec3f ends[2];
    for (int end = 0; end < 2; end++) {
      SbVec3f voxel;
      voxel[this->axis] = float(this->options.orthoindex) + 0.5f;
      voxel[other] = float(this->crosshair[other]) + 0.5f;
      voxel[along] = end == 0 ? 0.0f : float(dims[along]);
      volume.projectToScreen(this->voxelToWorld(voxel), ends[end]);
    }
    TextPainter::paintLine(this->image, width, height, ends[0][0] * float(width),
                           ends[0][1] * float(height), ends[1][0] * float(width),
                           ends[1][1] * float(height), this->crosshaircolours[other]);
  }
}

} // namespace orvane_view
