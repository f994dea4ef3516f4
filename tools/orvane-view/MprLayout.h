#ifndef ORVANE_VIEW_MPRLAYOUT_H
#define ORVANE_VIEW_MPRLAYOUT_H

// The viewer's central area: the 3D view alone, or the MPR layout, the
// 2x2 grid of MprGrid. The slices cross at one voxel, the crosshair's: a
// click or drag on a slice moves the other two there, the wheel pages
// through that slice, and the 3D view's slices (F5) follow.

#include <functional>
#include <string>

#include <QWidget>

#include <Inventor/SbVec3s.h>

#include "MprGrid.h"
#include "ShownScene.h"

class QGridLayout;

namespace orvane_view {

class OrthoSlices;
class RulerLine;
class SlicePane;
class WindowLevelDrag;

class MprLayout : public QWidget {
public:
  typedef orvane_tools::MprGrid::Plane Plane;
  static const Plane AXIAL = orvane_tools::MprGrid::AXIAL;
  static const Plane CORONAL = orvane_tools::MprGrid::CORONAL;
  static const Plane SAGITTAL = orvane_tools::MprGrid::SAGITTAL;
  static const int PLANE_COUNT = orvane_tools::MprGrid::PLANE_COUNT;

  MprLayout(QWidget * parent);
  ~MprLayout();
  // The 3D view's cell, the parent to make its viewer in, and the
  // viewer's widget, which it then holds. Each SoQt component fills its
  // parent whenever that is resized: each lies in a cell of its own.
  QWidget * getViewCell(void) const { return this->viewcell; }
  void setView(QWidget * view);

  // The slices shown beside the 3D view, or the 3D view alone.
  void setMprShown(bool shown);
  bool isMprShown(void) const { return this->mprshown; }

  // Shows `shown`'s volume (null, or a scene file: the slices are empty),
  // the crosshair at its middle; `slices` are the 3D view's (or null).
  void showScene(ShownScene * shown, OrthoSlices * slices);
  void releaseScene(void);
  // The scene's options or window changed on the panel.
  void followLook(void);

  // The voxel the slices cross at, kept inside the volume.
  void setPoint(const SbVec3s & voxel);
  const SbVec3s & getPoint(void) const { return this->point; }
  // Told the point after a click, drag or wheel on a slice.
  void setPointCallback(std::function<void(const SbVec3s & voxel)> callback);

  SlicePane * getPane(Plane plane) const { return this->panes[plane]; }
  // The stored axis a plane's slice lies across.
  int axisOf(Plane plane) const { return this->axes[plane]; }

  void setOrientationShown(bool shown);
  void setLegendShown(bool shown);
  void setAnnotationShown(bool shown);
  void setCrosshairShown(bool shown);
  bool isCrosshairShown(void) const { return this->crosshairshown; }
  void setWindowDrag(WindowLevelDrag * drag);
  // The viewer's ruler, set on and drawn on the slices too.
  void setRuler(RulerLine * ruler);
  // Draws the slices anew (the ruler changed).
  void redraw(void);
  // Told the text of the voxel under the pointer over a slice.
  void setValueCallback(std::function<void(const std::string & text)> callback);

private:
  void moved(const SbVec3s & voxel);
  void paged(Plane plane, int layers);
  void placeWidgets(void);

  QGridLayout * grid;
  QWidget * viewcell;
  QWidget * view = nullptr;
  QWidget * panecells[PLANE_COUNT];
  SlicePane * panes[PLANE_COUNT];
  int axes[PLANE_COUNT] = { 2, 1, 0 };
  bool mprshown = false;
  bool crosshairshown = true;
  ShownScene * shown = nullptr;
  OrthoSlices * slices = nullptr;
  SbVec3s point = SbVec3s(0, 0, 0);
  std::function<void(const SbVec3s &)> pointcallback;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_MPRLAYOUT_H
