#include "VolumeViewer.h"

#include "GLWidgetFit.h"
#include "OrthoSlices.h"
#include "VoxelText.h"
#include "WindowLevelDrag.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SoSceneManager.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/draggers/SoDragger.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/lists/SoPickedPointList.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/events/SoLocation2Event.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/SoPath.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <Inventor/C/glue/gl.h>

#include <DarezoZid/details/SoObliqueSliceDetail.h>
#include <DarezoZid/details/SoOrthoSliceDetail.h>
#include <DarezoZid/details/SoVolumeDetail.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/nodes/PyxRenderPathCounter.h"

namespace orvane_view {

using namespace orvane_tools;

VolumeViewer::VolumeViewer(QWidget * parent)
  : SoQtExaminerViewer(parent)
{
  // The scene brings the light orvane-render draws with.
  this->setHeadlight(FALSE);
  // The transparency of a render action as orvane-render's has it.
  SoGLRenderAction defaults(SbViewportRegion(1, 1));
  this->setTransparencyType(defaults.getTransparencyType());
  this->setAutoClippingStrategy(SoQtViewer::VARIABLE_NEAR_PLANE, 0.6f,
                                &VolumeViewer::widenClipping, nullptr);
  // The right button drags the window and level.
  this->setPopupMenuEnabled(FALSE);
  this->addStartCallback(&VolumeViewer::interactionStarted, this);
  this->addFinishCallback(&VolumeViewer::interactionFinished, this);
  this->editrest.reset(new QTimer);
  this->editrest->setSingleShot(true);
  this->editrest->setInterval(EDIT_RUN_MS);
  QObject::connect(this->editrest.get(), &QTimer::timeout, [this]() { this->editsRested(); });
  // The view and its viewport follow the layout, also after a late
  // configure of its native windows (owned by the GL widget).
  new GLWidgetFit(this->getGLWidget(), this->getWidget(), [this](const QSize & size) {
    const SbVec2s fitted(short(size.width()), short(size.height()));
    if (this->getViewportRegion().getViewportSizePixels() != fitted) this->sizeChanged(fitted);
  });
}

VolumeViewer::~VolumeViewer()
{
  this->releaseScene();
}

void
VolumeViewer::setFrameCallback(std::function<void(double, bool)> callback)
{
  this->framecallback = std::move(callback);
}

void
VolumeViewer::setInteractiveDivisor(int divisor)
{
  this->divisor = std::max(1, divisor);
}

void
VolumeViewer::interactionStarted(void * viewer, SoQtViewer *)
{
  VolumeViewer * self = static_cast<VolumeViewer *>(viewer);
  self->interacting = true;
  self->qualityChanged();
}

void
VolumeViewer::interactionFinished(void * viewer, SoQtViewer *)
{
  VolumeViewer * self = static_cast<VolumeViewer *>(viewer);
  self->interacting = false;
  self->qualityChanged();
}

void
VolumeViewer::scheduleEditRedraw(void)
{
  this->noteEdit();
  this->scheduleRedraw();
}

void
VolumeViewer::noteEdit(void)
{
  if (this->editrest->isActive() && !this->editing) {
    this->editing = true;
    this->qualityChanged();
  }
  this->editrest->start();
}

void
VolumeViewer::editsRested(void)
{
  if (!this->editing) return;
  this->editing = false;
  this->qualityChanged();
}

// The slices follow the quality; the picture at full quality once the
// view and the edits rest.
void
VolumeViewer::qualityChanged(void)
{
  const bool quick = this->interacting || this->editing;
  this->setLookSlices(quick ? this->divisor : 1);
  if (!quick && this->lastreduced) this->scheduleRedraw();
}

// Fewer slices need another alpha map: where that rebuilds the volume's
// textures (RGBA textures) it would cost more than it saves.
void
VolumeViewer::setLookSlices(int divisor)
{
  if (!this->scene || !this->scene->look || !this->texturesknown) return;
  if (divisor > 1 && this->options->composition == Composition::ALPHA && !this->drawsPaletteTextures()) {
    return;
  }
  this->scene->look->setSliceDivisor(divisor);
}

uint32_t
VolumeViewer::cacheContext(void) const
{
  return this->getGLRenderAction()->getCacheContext();
}

void
VolumeViewer::showScene(const Options * options, LoadedScene * scene)
{
  this->releaseScene();
  this->options = options;
  this->scene = scene;
  this->overlays.reset();
  if (!scene || !scene->root) {
    this->setSceneGraph(NULL);
    return;
  }
  this->view.reset(new FramedView(*options, *scene));
  this->view->aim(0, 1);
  this->marks.reset();
  this->orientationshown = options->orientation;
  this->overlays.reset(new ViewOverlays(*scene, *options));
  this->ruler.setMillimetres(scene->placement.isPatientSpace());
  this->setSceneGraph(this->view->getRoot());
  // The camera framed by the view, not one the viewer would place.
  if (this->view->getCamera()) this->setCamera(this->view->getCamera());
  this->saveHomePosition();
  this->showValueUnderPointer();
}

void
VolumeViewer::releaseScene(void)
{
  if (!this->view && !this->target.get() && !this->reducedtarget.get()) return;
  // The scene's textures and the framebuffer belong to the viewer's
  // context: they go while it is current.
  this->glLockNormal();
  this->target.reset();
  this->reducedtarget.reset();
  this->setSceneGraph(NULL);
  this->view.reset();
  this->glUnlockNormal();
  this->texturesknown = false;
}

void
VolumeViewer::actualRedraw(void)
{
  if (!this->scene || !this->view) {
    SoQtExaminerViewer::actualRedraw();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  // The size the scene manager draws at, which follows the widget's.
  const SbVec2s size = this->getSceneManager()->getViewportRegion().getViewportSizePixels();
  const bool interactive = this->interacting || this->editing;
  this->lastreduced = interactive && this->divisor > 1;
  if (this->lastreduced) this->drawReduced(size);
  else this->drawFinished(this->target, size[0], size[1]);
  copyImageToWindow(this->image, this->imagewidth, this->imageheight, size);
  // The frame's time includes the rasterizer's work, done by now.
  glFinish();
  this->frames++;
  const double seconds =
    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (this->framecallback) this->framecallback(seconds, interactive);
}

// The scene drawn at the interactive size, the camera's view unchanged.
void
VolumeViewer::drawReduced(const SbVec2s & size)
{
  const int width = std::max(1, size[0] / this->divisor);
  const int height = std::max(1, size[1] / this->divisor);
  SoSceneManager * manager = this->getSceneManager();
  const SbViewportRegion shown = manager->getViewportRegion();
  manager->setViewportRegion(SbViewportRegion(short(width), short(height)));
  this->drawFinished(this->reducedtarget, width, height);
  manager->setViewportRegion(shown);
}

bool
VolumeViewer::drawImage(int width, int height)
{
  if (!this->scene || !this->view || !this->getGLWidget()->isVisible()) return false;
  SoSceneManager * manager = this->getSceneManager();
  const SbViewportRegion shown = manager->getViewportRegion();
  // At full quality, also in the middle of an interaction.
  const bool quick = this->interacting || this->editing;
  if (quick) this->setLookSlices(1);
  this->glLockNormal();
  manager->setViewportRegion(SbViewportRegion(short(width), short(height)));
  this->drawFinished(this->target, width, height);
  manager->setViewportRegion(shown);
  this->glUnlockNormal();
  if (quick) this->setLookSlices(this->divisor);
  return this->imagewidth == width && this->imageheight == height;
}

// The scene drawn into the float framebuffer and finished into image.
void
VolumeViewer::drawFinished(FrameTarget & target, int width, int height)
{
  const uint32_t context = this->cacheContext();
  if (this->scene->look && !this->texturesknown) {
    this->scene->look->chooseTextures(cc_glglue_instance(int(context)));
    this->texturesknown = true;
  }
  target.bindAt(context, width, height);
  SbColor clear(this->options->background);
  if (this->scene->look) {
    SbVec3f direction(0.0f, 0.0f, -1.0f);
    SoCamera * camera = this->getCamera();
    if (camera) camera->orientation.getValue().multVec(SbVec3f(0.0f, 0.0f, -1.0f), direction);
    this->scene->look->prepareView(direction);
    if (camera) {
      this->scene->look->setViewVolume(camera->getViewVolume(float(width) / float(height)), width,
                                       height);
    }
    clear = this->scene->look->clearColour(this->options->background);
  }
  this->getSceneManager()->setBackgroundColor(clear);
  if (target.get()->isValid()) {
    unsigned long before[PyxRenderPathCounter::PATH_COUNT];
    for (int path = 0; path < PyxRenderPathCounter::PATH_COUNT; path++) {
      before[path] = PyxRenderPathCounter::get(PyxRenderPathCounter::Path(path));
    }
    SoQtExaminerViewer::actualRedraw();
    this->notePath(before);
    target.get()->readPixels(this->drawn);
    this->scene->finishImage(this->options->background, this->drawn, this->image);
    // A ray-cast sum learns its scale from a first image: drawn again.
    if (this->scene->look && this->scene->look->againForScale()) {
      this->getSceneManager()->setBackgroundColor(
        this->scene->look->clearColour(this->options->background));
      SoQtExaminerViewer::actualRedraw();
      target.get()->readPixels(this->drawn);
      this->scene->finishImage(this->options->background, this->drawn, this->image);
    }
  }
  else {
    this->image.assign(size_t(width) * size_t(height) * 4, 0);
  }
  this->paintOrientation(width, height);
  if (this->overlays && this->getCamera()) {
    this->overlays->paint(this->image, width, height, *this->getCamera());
  }
  this->paintRuler(width, height);
  this->imagewidth = width;
  this->imageheight = height;
  target.get()->release();
}

void
VolumeViewer::setRulerOn(bool on)
{
  this->ruler.setOn(on);
  this->scheduleRedraw();
}

void
VolumeViewer::setRulerCallback(std::function<void(const std::string & text)> callback)
{
  this->ruler.setCallback(std::move(callback));
}

double
VolumeViewer::getRulerLength(void) const
{
  return this->ruler.getLength();
}

bool
VolumeViewer::placeRulerEnd(const SbVec2s & position)
{
  SoRayPickAction action(this->getViewportRegion());
  const SoPickedPoint * point = this->pick(position, action);
  if (!point) return false;
  this->ruler.place(point->getPoint(), this);
  this->scheduleRedraw();
  return true;
}

bool
VolumeViewer::writeRuler(const std::string & file, std::string & error) const
{
  return this->ruler.write(file, error);
}

void
VolumeViewer::paintRuler(int width, int height)
{
  SoCamera * camera = this->getCamera();
  if (!camera) return;
  this->ruler.paint(this->image, width, height, camera->getViewVolume(float(width) / float(height)), this);
}

void
VolumeViewer::setLegendShown(bool shown)
{
  if (this->overlays) this->overlays->setLegendShown(shown);
  this->scheduleRedraw();
}

bool
VolumeViewer::isLegendShown(void) const
{
  return this->overlays && this->overlays->isLegendShown();
}

void
VolumeViewer::setAnnotationShown(bool shown)
{
  if (this->overlays) this->overlays->setAnnotationShown(shown);
  this->scheduleRedraw();
}

bool
VolumeViewer::isAnnotationShown(void) const
{
  return this->overlays && this->overlays->isAnnotationShown();
}

void
VolumeViewer::setOrientationShown(bool shown)
{
  this->orientationshown = shown;
  this->scheduleRedraw();
}

// The labels follow the camera as the user turns it; a slice the tool
// shows in place of the volume gets the sides' letters.
void
VolumeViewer::paintOrientation(int width, int height)
{
  SoCamera * camera = this->getCamera();
  if (!this->orientationshown || !camera) return;
  // The letters' size follows the window's height.
  if (!this->marks || this->marks->getImageHeight() != height) {
    this->marks = OrientationMarks::forOption(*this->scene, height);
  }
  this->marks->paint(this->image, width, height, camera->orientation.getValue(),
                     this->options->ortho || this->options->oblique);
}

// Which path the frame's volume was drawn on, and whether its textures
// hold palette indices (an edit of the map then changes only the table)
// or colours (an edit rebuilds them).
void
VolumeViewer::notePath(const unsigned long * before)
{
  unsigned int paths = 0;
  for (int path = 0; path < PyxRenderPathCounter::PATH_COUNT; path++) {
    if (PyxRenderPathCounter::get(PyxRenderPathCounter::Path(path)) != before[path]) paths |= 1u << path;
  }
  // The text is made again only when the paths change.
  if (paths == this->pathsdrawn && !this->path.empty()) return;
  this->pathsdrawn = paths;
  if (paths == 0) {
    this->path = "Drawing: slices or surfaces, no volume render";
    return;
  }
  std::string drawn;
  for (int path = 0; path < PyxRenderPathCounter::PATH_COUNT; path++) {
    if (!(paths & (1u << path))) continue;
    if (!drawn.empty()) drawn += ", ";
    drawn += PyxRenderPathCounter::getName(PyxRenderPathCounter::Path(path));
  }
  this->path = "Drawing: " + drawn + (this->drawsPaletteTextures()
                                      ? ", palette textures (map edits rebuild no texture)"
                                      : ", RGBA textures (map edits rebuild textures)");
}

bool
VolumeViewer::drawsPaletteTextures(void) const
{
  const cc_glglue * glue = cc_glglue_instance(int(this->cacheContext()));
  return PyxCLUT::useFragmentProgramLookup(glue) || PyxCLUT::usePaletteExtension(glue);
}

void
VolumeViewer::setValueCallback(std::function<void(const std::string &)> callback)
{
  this->valuecallback = std::move(callback);
}

// Slices are what the user points at where they are shown: the nearest
// slice along the pick line wins over the first visible voxel of a
// volume render in front of it, which is faint where slices are shown.
// Elsewhere the nearest point picked.
namespace {

bool
through_dragger(const SoPath & path)
{
  for (int i = 0; i < path.getLength(); i++) {
    if (path.getNode(i)->isOfType(SoDragger::getClassTypeId())) return true;
  }
  return false;
}

} // namespace

const SoPickedPoint *
VolumeViewer::pick(const SbVec2s & position, SoRayPickAction & action)
{
  if (!this->view) return nullptr;
  action.setPoint(position);
  action.setPickAll(TRUE);
  action.apply(this->view->getRoot());
  const SoPickedPointList & points = action.getPickedPointList();
  const SoPickedPoint * first = nullptr;
  for (int i = 0; i < points.getLength(); i++) {
    // The crop box's faces lie over the volume: the value is the volume's.
    if (through_dragger(*points[i]->getPath())) continue;
    const SoDetail * detail = points[i]->getDetail();
    if (detail && (detail->isOfType(SoOrthoSliceDetail::getClassTypeId()) ||
                   detail->isOfType(SoObliqueSliceDetail::getClassTypeId()))) {
      return points[i];
    }
    if (!first) first = points[i];
  }
  return first;
}

namespace {

// The voxel a pick's detail names: where the pick line meets a slice,
// or the first voxel a volume render or skin shows along it.
bool
picked_voxel(const SoDetail * detail, SbVec3s & voxel)
{
  if (detail->isOfType(SoOrthoSliceDetail::getClassTypeId())) {
    voxel = static_cast<const SoOrthoSliceDetail *>(detail)->getValueDataPos();
    return true;
  }
  if (detail->isOfType(SoObliqueSliceDetail::getClassTypeId())) {
    voxel = static_cast<const SoObliqueSliceDetail *>(detail)->getValueDataPos();
    return true;
  }
  if (detail->isOfType(SoVolumeDetail::getClassTypeId())) {
    return static_cast<const SoVolumeDetail *>(detail)->getFirstNonTransparentValue(nullptr, &voxel);
  }
  return false;
}

} // namespace

// The library picks an orthogonal slice on its layer's lower face, half
// a voxel below the plane through the voxel centres where it draws the
// slice: in a view turned by an angle a from the slice's axis the pick
// line crosses the two planes tan(a) / 2 voxels apart, half a voxel at
// 45 degrees, and the pick names a neighbour of the voxel shown. The
// voxel shown is where the line meets the drawn plane; false when that
// lies outside the volume.
bool
VolumeViewer::toDrawnSlice(const SoPickedPoint & point, SbVec3s & voxel) const
{
  const SoNode * node = point.getPath()->getTail();
  const SoCamera * camera = this->getCamera();
  const SbBox3f & box = this->scene->volumebox;
  if (!node->isOfType(SoOrthoSlice::getClassTypeId()) || !camera || box.isEmpty()) return true;
  const int axis = static_cast<const SoOrthoSlice *>(node)->axis.getValue();
  // Every pick line of a perspective camera passes through its eye.
  SbVec3f direction;
  if (camera->isOfType(SoPerspectiveCamera::getClassTypeId())) {
    direction = point.getPoint() - camera->position.getValue();
  }
  else {
    camera->orientation.getValue().multVec(SbVec3f(0.0f, 0.0f, -1.0f), direction);
  }
  SbVec3f line;
  point.getWorldToObject(node).multDirMatrix(direction, line);
  const SbVec3s & dims = this->scene->dimensions;
  const SbVec3f size = box.getMax() - box.getMin();
  const float halfvoxel = size[axis] / float(dims[axis]) / 2.0f;
  // A line along the slice's plane meets neither plane.
  if (!(std::fabs(line[axis]) > 0.0f)) return true;
  const SbVec3f lowerface =
    static_cast<const SoOrthoSliceDetail *>(point.getDetail(node))->getValueObjectPos();
  const SbVec3f drawn = lowerface + line * (halfvoxel / line[axis]);
  for (int other = 0; other < 3; other++) {
    if (other == axis) continue;
    const float index =
      std::floor((drawn[other] - box.getMin()[other]) / size[other] * float(dims[other]));
    if (!(index >= 0.0f && index < float(dims[other]))) return false;
    voxel[other] = short(index);
  }
  return true;
}

// The value of the voxel under the pointer, in the file's units (the
// stored 16-bit value through the file's value mapping, not the windowed
// byte drawn), found through the detail of the shape picked there: the
// nearest slice, or where none is hit the first voxel shown.
std::string
VolumeViewer::valueAt(const SbVec2s & position)
{
  if (!this->scene) return "";
  SoRayPickAction action(this->getViewportRegion());
  const SoPickedPoint * point = this->pick(position, action);
  const SoDetail * detail = point ? point->getDetail() : nullptr;
  SbVec3s voxel;
  if (!detail || !picked_voxel(detail, voxel)) return "";
  if (!this->toDrawnSlice(*point, voxel)) return "";
  return voxelText(*this->scene, voxel, point->getPoint());
}

void
VolumeViewer::showValueUnderPointer(void)
{
  if (!this->valuecallback) return;
  this->valuecallback(this->pointerinview ? this->valueAt(this->pointer) : std::string());
}

// The pointer leaving the view leaves no voxel under it.
void
VolumeViewer::processEvent(QEvent * event)
{
  if (event->type() == QEvent::Leave) {
    this->pointerinview = false;
    this->showValueUnderPointer();
  }
  SoQtExaminerViewer::processEvent(event);
}

SbBool
VolumeViewer::processSoEvent(const SoEvent * const event)
{
  if (this->windowdrag && this->scene && this->windowdrag->handle(event)) return TRUE;
  // The ruler takes the left button's clicks from the examiner.
  if (this->ruler.isOn() && this->scene && event->isOfType(SoMouseButtonEvent::getClassTypeId()) &&
      static_cast<const SoMouseButtonEvent *>(event)->getButton() == SoMouseButtonEvent::BUTTON1) {
    if (SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON1)) {
      this->placeRulerEnd(event->getPosition());
    }
    return TRUE;
  }
  if (event->isOfType(SoLocation2Event::getClassTypeId())) {
    this->pointer = event->getPosition();
    this->pointerinview = true;
    this->showValueUnderPointer();
  }
  const bool wheel = event->isOfType(SoMouseButtonEvent::getClassTypeId()) &&
    (SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON4) ||
     SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON5));
  if (this->slices && this->slices->isShown() && wheel) {
    const bool up = SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON4);
    SoRayPickAction action(this->getViewportRegion());
    const SoPickedPoint * point = this->pick(event->getPosition(), action);
    const SoNode * node = point ? point->getPath()->getTail() : nullptr;
    const int axis = node && node->isOfType(SoOrthoSlice::getClassTypeId())
      ? this->slices->axisOf(static_cast<const SoOrthoSlice *>(node)) : -1;
    if (axis >= 0) {
      // The wheel over a slice moves it; elsewhere it zooms.
      this->slices->move(axis, up ? 1 : -1);
      this->scheduleEditRedraw();
      this->showValueUnderPointer();
      return TRUE;
    }
  }
  // The wheel's zoom steps come in runs, as edits do.
  if (wheel) this->noteEdit();
  return SoQtExaminerViewer::processSoEvent(event);
}

// The viewer fits the clipping planes to the scene's bounding box, which
// for a slice seen straight on has no depth: the planes would meet on
// the slice and clip it away. A tenth of the distance on either side
// keeps it, and everything within the box, in view.
SbVec2f
VolumeViewer::widenClipping(void *, const SbVec2f & nearfar)
{
  const float NEAR_FACTOR = 0.9f, FAR_FACTOR = 1.1f;
  return SbVec2f(nearfar[0] * NEAR_FACTOR, nearfar[1] * FAR_FACTOR);
}

} // namespace orvane_view
