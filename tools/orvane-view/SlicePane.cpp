/*
 * Shows one slice of a volume in a render area and turns pointer, wheel and key events into picks,
 * paging, panning, zooming and ruler ends. showScene() makes the slice view on which the rest
 * depends; without one, events and redraws go to the base class. Window redraws and drawImage()
 * share draw(), which renders into an offscreen target, reads the floats back, has the view finish
 * them into bytes and paints the ruler on top. The scene is borrowed, and the GL resources have to
 * go while their context exists.
 */
#include "SlicePane.h"

#include <algorithm>

#include <QEvent>
#include <QWidget>

#include <Inventor/SbViewVolume.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/SoSceneManager.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/events/SoKeyboardEvent.h>
#include <Inventor/events/SoLocation2Event.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <Inventor/C/glue/gl.h>

#include <DarezoZid/details/SoOrthoSliceDetail.h>

#include "GLWidgetFit.h"
#include "RulerLine.h"
#include "SliceView.h"
#include "VoxelText.h"
#include "WindowLevelDrag.h"

namespace orvane_view {

using namespace orvane_tools;

namespace {

// The zoom of one wheel step or key press.
const float ZOOM_STEP = 1.25f;

} // namespace

SlicePane::SlicePane(QWidget * parent)
  : SoQtRenderArea(parent)
{
  // As the 3D view: the viewport follows the layout, also after a late
  // configure of the native windows.
  new GLWidgetFit(this->getGLWidget(), this->getWidget(), [this](const QSize & size) {
    const SbVec2s fitted(short(size.width()), short(size.height()));
    // Only a size that differs is passed on, so a repeated report of the same size changes
    // nothing.
    if (this->getViewportRegion().getViewportSizePixels() != fitted) this->sizeChanged(fitted);
  });
}

SlicePane::~SlicePane()
{
  // Done in the destructor's body, while the members and the base class with its GL widget still
  // exist.
  this->releaseScene();
}

void
SlicePane::showScene(ShownScene * shown, int axis, int index)
{
  // The old view goes first, as it was made from the former scene. The call can also null the
  // shown pointer, so the new one is stored after it.
  this->releaseScene();
  this->shown = shown;
  this->axis = axis;
  // After this return the scene may be set while the view is null, which is why the other methods
  // test the view.
  if (!shown || !shown->scene.look || !shown->scene.data) return;
  this->view.reset(new SliceView(shown->options, shown->scene, axis, index));
  // These two switches are kept in the pane and carry over from one scene to the next.
  this->view->setOrientationShown(this->orientationshown);
  this->view->setCrosshairShown(this->crosshairshown);
  this->setSceneGraph(this->view->getRoot());
}

void
SlicePane::releaseScene(void)
{
  // With neither a view nor a target there is nothing to free, and the GL context is left alone.
  if (!this->view && !this->target.get()) return;
  // Its textures and the framebuffer belong to the pane's context.
  this->glLockNormal();
  this->target.reset();
  // The render area lets go of the root before the view that supplied it is destroyed.
  this->setSceneGraph(NULL);
  this->view.reset();
  this->glUnlockNormal();
  this->shown = nullptr;
}

void
SlicePane::setIndex(int index)
{
  if (!this->view) return;
  this->view->setIndex(index);
  this->scheduleRedraw();
}

int
SlicePane::getIndex(void) const
{
  return this->view ? this->view->getIndex() : 0;
}

void
SlicePane::setCrosshair(const SbVec3s & voxel, const uint8_t colours[3][3])
{
  if (!this->view) return;
  this->view->setCrosshair(voxel, colours);
  this->scheduleRedraw();
}

void
SlicePane::setCrosshairShown(bool shown)
{
  // Stored even without a view, for showScene() to hand to the next one.
  this->crosshairshown = shown;
  if (this->view) this->view->setCrosshairShown(shown);
  this->scheduleRedraw();
}

void
SlicePane::setOrientationShown(bool shown)
{
  this->orientationshown = shown;
  if (this->view) this->view->setOrientationShown(shown);
  this->scheduleRedraw();
}

void
SlicePane::setLegendShown(bool shown)
{
  if (!this->view) return;
  this->view->setLegendShown(shown);
  this->scheduleRedraw();
}

void
SlicePane::setAnnotationShown(bool shown)
{
  if (!this->view) return;
  this->view->setAnnotationShown(shown);
  this->scheduleRedraw();
}

void
SlicePane::followLook(void)
{
  // A view implies a scene: showScene() stores the scene before making the view and releaseScene()
  // drops both, so the scene needs no test of its own.
  if (!this->view) return;
  this->view->followLook(this->shown->options);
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

// The action comes from the caller because it owns the picked point returned, which is valid only
// as long as the action lives. Just the nearest hit is examined: if its detail is not an ortho
// slice's, the result is null even with the slice behind it.
const SoPickedPoint *
SlicePane::pickSlice(const SbVec2s & position, SoRayPickAction & action)
{
  if (!this->view) return nullptr;
  action.setPoint(position);
  action.apply(this->view->getRoot());
  const SoPickedPoint * point = action.getPickedPoint();
  const SoDetail * detail = point ? point->getDetail() : nullptr;
  return detail && detail->isOfType(SoOrthoSliceDetail::getClassTypeId()) ? point : nullptr;
}

bool
SlicePane::pointAt(const SbVec2s & position, SbVec3f & world)
{
  SoRayPickAction action(this->getViewportRegion());
  const SoPickedPoint * point = this->pickSlice(position, action);
  // On a miss the caller's point keeps its old value.
  if (point) world = point->getPoint();
  return point != nullptr;
}

bool
SlicePane::voxelAt(const SbVec2s & position, SbVec3s & voxel)
{
  SoRayPickAction action(this->getViewportRegion());
  const SoPickedPoint * point = this->pickSlice(position, action);
  if (!point) return false;
  // The cast relies on pickSlice(), which returns only points whose detail has this type.
  voxel = static_cast<const SoOrthoSliceDetail *>(point->getDetail())->getValueDataPos();
  // Seen straight on, the pick's layer face lies on the slice shown.
  voxel[this->axis] = short(this->view->getIndex());
  // An index outside the volume counts as off the slice: a size of 256 admits 0 to 255. The
  // caller's voxel has been written by then, so it means something only when true is returned.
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
  return this->view ? this->view->voxelCentre(voxel) : SbVec3f(0.0f, 0.0f, 0.0f);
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
  // The window and level drag is asked first; an event it takes reaches nothing below, the value
  // readout included.
  if (this->windowdrag && this->windowdrag->handle(event)) return TRUE;
  const bool moved = event->isOfType(SoLocation2Event::getClassTypeId());
  // Done before any handler can take the move, so the readout also follows the pointer during a
  // pan.
  if (moved) this->showValueAt(event->getPosition());
  // The ruler comes before picking because both use the left button, and zooming before paging
  // because both use the wheel: Ctrl+wheel ends here, a plain wheel step falls through to the
  // paging below.
  if (this->placeRulerEnd(event) || this->zoomOrPan(event)) return TRUE;
  // The left button's press, and the moves while it is held, pick.
  if (SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON1)) this->picking = true;
  // A press off the slice still starts the drag; the callback then stays silent until the pointer
  // reaches a voxel.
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

// As radiology viewers: the middle button's drag pans, Ctrl+wheel zooms
// about the pointer, + and - about the middle.
bool
SlicePane::zoomOrPan(const SoEvent * event)
{
  // The view is used untested here, since processSoEvent() has already passed on events that
  // arrive without one.
  const SbVec2s size = this->getViewportRegion().getViewportSizePixels();
  const SbVec2s position = event->getPosition();
  if (SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON3)) {
    this->panning = true;
    this->panfrom = position;
    return true;
  }
  if (SoMouseButtonEvent::isButtonReleaseEvent(event, SoMouseButtonEvent::BUTTON3)) {
    this->panning = false;
    return true;
  }
  if (this->panning && event->isOfType(SoLocation2Event::getClassTypeId())) {
    const SbVec2s moved = position - this->panfrom;
    // Moving the start along makes each pan the step since the last move: a pointer going from x
    // 100 to 104 to 110 pans by 4, then by 6.
    this->panfrom = position;
    this->view->panBy(SbVec2f(moved[0], moved[1]), size[0], size[1]);
    this->scheduleRedraw();
    return true;
  }
  // Zero stands for no zoom asked; the real factors are 1.25 and its inverse 0.8, so a step in and
  // a step out cancel.
  float factor = 0.0f;
  SbVec2f about(0.0f, 0.0f);
  const bool wheelup = SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON4);
  const bool wheeldown = SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON5);
  if ((wheelup || wheeldown) && event->wasCtrlDown()) {
    factor = wheelup ? ZOOM_STEP : 1.0f / ZOOM_STEP;
    // The zoom's fixed point is an offset in pixels from the viewport's middle: in 400 x 300, a
    // pointer at (300, 150) gives (100, 0). The keys leave it at (0, 0).
    about.setValue(float(position[0]) - float(size[0]) / 2.0f, float(position[1]) - float(size[1]) / 2.0f);
  }
  // The = key counts as +, which shares its key on many keyboards, so Shift is not needed.
  const bool bigger = SO_KEY_PRESS_EVENT(event, PAD_ADD) || SO_KEY_PRESS_EVENT(event, EQUAL);
  const bool smaller = SO_KEY_PRESS_EVENT(event, PAD_SUBTRACT) || SO_KEY_PRESS_EVENT(event, MINUS);
  if (bigger || smaller) factor = bigger ? ZOOM_STEP : 1.0f / ZOOM_STEP;
  if (factor == 0.0f) return false;
  this->view->zoomBy(factor, about, size[0], size[1]);
  this->scheduleRedraw();
  return true;
}

bool
SlicePane::placeRulerEnd(const SoEvent * event)
{
  // With the ruler on, every left button event that gets here is taken, releases and clicks off
  // the slice too, so none of them starts a pick. Pointer moves are not button events and pass on.
  if (!this->ruler || !this->ruler->isOn() || !event->isOfType(SoMouseButtonEvent::getClassTypeId()) ||
      static_cast<const SoMouseButtonEvent *>(event)->getButton() != SoMouseButtonEvent::BUTTON1) {
    return false;
  }
  SbVec3f world;
  if (SoMouseButtonEvent::isButtonPressEvent(event, SoMouseButtonEvent::BUTTON1) &&
      this->pointAt(event->getPosition(), world)) {
    // The owner given here has to be the pointer draw() gives to paint(), which compares the two.
    this->ruler->place(world, this);
    this->scheduleRedraw();
  }
  return true;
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
  // The window gets the finished bytes, not the raw rendering, so it shows the same image that
  // getImage() returns.
  copyImageToWindow(this->image, this->imagewidth, this->imageheight, size);
  // Counts window redraws alone; drawImage() does not add to it.
  this->frames++;
}

bool
SlicePane::drawImage(int width, int height)
{
  if (!this->view || !this->getGLWidget()->isVisible()) return false;
  SoSceneManager * manager = this->getSceneManager();
  // A copy, as the manager's own region is replaced for the drawing and has to be put back: the
  // next window redraw takes its size from it.
  const SbViewportRegion shown = manager->getViewportRegion();
  this->glLockNormal();
  manager->setViewportRegion(SbViewportRegion(short(width), short(height)));
  this->draw(width, height);
  manager->setViewportRegion(shown);
  this->glUnlockNormal();
  return this->imagewidth == width && this->imageheight == height;
}

// Into float colour, finished by the slice's look, the overlays painted.
void
SlicePane::draw(int width, int height)
{
  const uint32_t context = this->getGLRenderAction()->getCacheContext();
  // Left until a frame is drawn, because the glue instance can only be asked for with a GL context
  // current.
  if (!this->view->areTexturesChosen()) this->view->chooseTextures(cc_glglue_instance(int(context)));
  this->target.bindAt(context, width, height);
  // The background is set before the base class renders, since its redraw clears with it.
  this->getSceneManager()->setBackgroundColor(this->view->prepare(width, height));
  if (this->target.get()->isValid()) {
    SoQtRenderArea::actualRedraw();
    this->target.get()->readPixels(this->drawn);
    this->view->finish(this->drawn, width, height, this->image);
  }
  else {
    // Without a valid target a zeroed image takes the rendering's place, four bytes a pixel: 640 x
    // 480 makes 1228800. The factors are widened first so that the product is not computed in int.
    this->image.assign(size_t(width) * size_t(height) * 4, 0);
    this->view->paintOverlays(this->image, width, height);
  }
  if (this->ruler) {
    // The view volume gets the frame's own aspect, 2 for 800 x 400, so that the ruler's ends
    // project onto the pixels of the slice they were clicked on.
    const SbViewVolume volume = this->view->getCamera()->getViewVolume(float(width) / float(height));
    this->ruler->paint(this->image, width, height, volume, this);
  }
  this->imagewidth = width;
  this->imageheight = height;
  this->target.get()->release();
}

} // namespace orvane_view
