/*
 * Arranges the 3D view and the slice panes in a grid and keeps them at one common voxel. A click
 * or a wheel turn in a pane comes back through its callback to moved() or paged(), and from there
 * to setPoint(), which updates the panes and the 3D view's slices; only then is the outside
 * callback told. Calling setPoint() directly does not run that callback. The scene and the slices
 * are borrowed pointers, dropped by releaseScene().
 */
#include "MprLayout.h"

#include <algorithm>

#include <QGridLayout>
#include <QVBoxLayout>

#include "OrthoSlices.h"
#include "SlicePane.h"

namespace orvane_view {

using orvane_tools::MprGrid;

namespace {

// Between the panes of the grid, in pixels.
const int PANE_SPACING = 2;

// A cell of the grid: a widget the one in it fills.
QWidget *
new_cell(QWidget * parent)
{
  QWidget * cell = new QWidget(parent);
  QVBoxLayout * fill = new QVBoxLayout(cell);
  fill->setContentsMargins(0, 0, 0, 0);
  return cell;
}

} // namespace

MprLayout::MprLayout(QWidget * parent)
  : QWidget(parent)
{
  this->grid = new QGridLayout(this);
  this->grid->setContentsMargins(0, 0, 0, 0);
  this->grid->setSpacing(0);
  this->viewcell = new_cell(this);
  for (int plane = 0; plane < PLANE_COUNT; plane++) {
    this->panecells[plane] = new_cell(this);
    this->panecells[plane]->hide();
    SlicePane * pane = new SlicePane(this->panecells[plane]);
    this->panecells[plane]->layout()->addWidget(pane->getWidget());
    pane->setPickCallback([this](const SbVec3s & voxel) { this->moved(voxel); });
    // `plane` is captured by value, as the loop's variable is gone when the wheel turns.
    pane->setPageCallback([this, plane](int layers) { this->paged(Plane(plane), layers); });
    this->panes[plane] = pane;
  }
}

MprLayout::~MprLayout()
{
  // The panes let go of the scene and are deleted here, while the cells they were made in still
  // exist: QWidget's destructor deletes those afterwards.
  this->releaseScene();
  for (SlicePane * pane : this->panes) delete pane;
}

void
MprLayout::setView(QWidget * view)
{
  this->view = view;
  this->viewcell->layout()->addWidget(view);
  this->placeWidgets();
}

void
MprLayout::setMprShown(bool shown)
{
  if (shown == this->mprshown) return;
  this->mprshown = shown;
  this->placeWidgets();
}

// The cells stay children of this widget (the native windows in them
// are not made again); only the grid's cells change.
void
MprLayout::placeWidgets(void)
{
  // Every cell is taken out first, since the view's cell has a different place in each layout and
  // must not be in the grid twice.
  this->grid->removeWidget(this->viewcell);
  for (QWidget * cell : this->panecells) this->grid->removeWidget(cell);
  // Equal stretch shares the room among the cells of the 2x2 grid; the view alone needs none, and
  // the spacing goes too, so that no gap is left beside it.
  const int stretch = this->mprshown ? 1 : 0;
  for (int line = 0; line < 2; line++) {
    this->grid->setRowStretch(line, stretch);
    this->grid->setColumnStretch(line, stretch);
  }
  this->grid->setSpacing(this->mprshown ? PANE_SPACING : 0);
  if (!this->mprshown) {
    for (QWidget * cell : this->panecells) cell->hide();
    this->grid->addWidget(this->viewcell, 0, 0);
    return;
  }
  this->grid->addWidget(this->viewcell, MprGrid::VIEW_ROW, MprGrid::VIEW_COLUMN);
  for (int plane = 0; plane < PLANE_COUNT; plane++) {
    int row = 0, column = 0;
    MprGrid::cellOf(Plane(plane), row, column);
    this->grid->addWidget(this->panecells[plane], row, column);
    this->panecells[plane]->show();
  }
}

void
MprLayout::showScene(ShownScene * shown, OrthoSlices * slices)
{
  // The panes drop the old scene before the new one is stored, so a return just below leaves them
  // without a scene.
  this->releaseScene();
  this->shown = shown;
  this->slices = slices;
  if (!shown || !shown->scene.look) return;
  // The axes depend on how the volume is placed, so they are worked out before any pane is given
  // its axis.
  MprGrid::planeAxes(shown->scene.placement, this->axes);
  const SbVec3s & dims = shown->scene.dimensions;
  // Halves round down: 512 x 512 x 301 voxels give (256, 256, 150).
  const SbVec3s middle(short(dims[0] / 2), short(dims[1] / 2), short(dims[2] / 2));
  for (int plane = 0; plane < PLANE_COUNT; plane++) {
    this->panes[plane]->showScene(shown, this->axes[plane], middle[this->axes[plane]]);
    this->panes[plane]->setCrosshairShown(this->crosshairshown);
  }
  this->setPoint(middle);
}

void
MprLayout::releaseScene(void)
{
  for (SlicePane * pane : this->panes) pane->releaseScene();
  this->shown = nullptr;
  this->slices = nullptr;
}

void
MprLayout::followLook(void)
{
  for (SlicePane * pane : this->panes) pane->followLook();
}

void
MprLayout::setPoint(const SbVec3s & voxel)
{
  if (!this->shown) return;
  const SbVec3s & dims = this->shown->scene.dimensions;
  for (int axis = 0; axis < 3; axis++) {
    // Kept inside the volume: of 100 layers, 120 becomes 99 and -3 becomes 0.
    this->point[axis] = short(std::max(0, std::min(int(dims[axis]) - 1, int(voxel[axis]))));
  }
  uint8_t colours[3][3];
  MprGrid::axisColours(this->axes, colours);
  for (SlicePane * pane : this->panes) {
    // Each pane shows the layer of the point along its own axis, while the crosshair needs the
    // whole point.
    pane->setIndex(this->point[pane->getAxis()]);
    pane->setCrosshair(this->point, colours);
  }
  if (this->slices) {
    for (int axis = 0; axis < 3; axis++) this->slices->setIndex(axis, this->point[axis]);
  }
}

void
MprLayout::setPointCallback(std::function<void(const SbVec3s & voxel)> callback)
{
  this->pointcallback = std::move(callback);
}

void
MprLayout::moved(const SbVec3s & voxel)
{
  this->setPoint(voxel);
  // Reports the stored point rather than `voxel`, which may have lain outside the volume.
  if (this->pointcallback) this->pointcallback(this->point);
}

void
MprLayout::paged(Plane plane, int layers)
{
  SbVec3s voxel = this->point;
  // Only the coordinate across this plane changes. It may leave the volume here, as setPoint()
  // brings it back: 5 layers on from 98 of 100 gives 103, then 99.
  voxel[this->axes[plane]] = short(voxel[this->axes[plane]] + layers);
  this->moved(voxel);
}

void
MprLayout::setOrientationShown(bool shown)
{
  for (SlicePane * pane : this->panes) pane->setOrientationShown(shown);
}

void
MprLayout::setLegendShown(bool shown)
{
  for (SlicePane * pane : this->panes) pane->setLegendShown(shown);
}

void
MprLayout::setAnnotationShown(bool shown)
{
  for (SlicePane * pane : this->panes) pane->setAnnotationShown(shown);
}

void
MprLayout::setCrosshairShown(bool shown)
{
  // Remembered as well as passed on, because showScene() applies it to the panes again for each
  // new scene.
  this->crosshairshown = shown;
  for (SlicePane * pane : this->panes) pane->setCrosshairShown(shown);
}

void
MprLayout::setWindowDrag(WindowLevelDrag * drag)
{
  for (SlicePane * pane : this->panes) pane->setWindowDrag(drag);
}

void
MprLayout::setRuler(RulerLine * ruler)
{
  for (SlicePane * pane : this->panes) pane->setRuler(ruler);
}

void
MprLayout::redraw(void)
{
  for (SlicePane * pane : this->panes) pane->scheduleRedraw();
}

void
MprLayout::setValueCallback(std::function<void(const std::string & text)> callback)
{
  // Each pane gets its own copy of the callback, so it is not moved from.
  for (SlicePane * pane : this->panes) pane->setValueCallback(callback);
}

} // namespace orvane_view
