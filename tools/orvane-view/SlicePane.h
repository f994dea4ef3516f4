#ifndef ORVANE_VIEW_SLICEPANE_H
#define ORVANE_VIEW_SLICEPANE_H

// One slice view of the MPR layout: a SliceView of the volume shown (as
// `orvane-render --ortho AXIS:INDEX --orthographic` shows it, with the
// orientation letters and the crosshair) drawn into its window.
//
// A left click or drag tells the voxel under the pointer, the wheel
// pages through the slices, the right button's drag goes to the window
// and level; with the ruler on, left clicks set its ends on the slice.
// The middle button's drag pans the slice, Ctrl+wheel zooms about the
// pointer, + and - about the middle; paging keeps both.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/SbVec3s.h>
#include <Inventor/Qt/SoQtRenderArea.h>

#include "FrameTarget.h"
#include "Options.h"
#include "ShownScene.h"

class SoEvent;
class SoPickedPoint;
class SoRayPickAction;

namespace orvane_tools {
class SliceView;
}

namespace orvane_view {

class RulerLine;
class WindowLevelDrag;

class SlicePane : public SoQtRenderArea {
public:
  explicit SlicePane(QWidget * parent);
  ~SlicePane();

  // Shows the slice across stored voxel axis `axis` of `shown`'s volume
  // at layer `index` (shown null or without a volume of the tool's own:
  // nothing). `shown` outlives its showing.
  void showScene(ShownScene * shown, int axis, int index);
  // Frees the GL resources of the slice while the context exists.
  void releaseScene(void);
  int getAxis(void) const { return this->axis; }

  // The layer shown, kept inside the volume.
  void setIndex(int index);
  int getIndex(void) const;

  // The voxel the crosshair marks: lines where the slices through it
  // across the other two axes cut this one, in those slices' colours
  // (RGB, one per axis).
  void setCrosshair(const SbVec3s & voxel, const uint8_t colours[3][3]);
  void setCrosshairShown(bool shown);
  void setOrientationShown(bool shown);
  // The legend and annotation, shown first as the scene's options say.
  void setLegendShown(bool shown);
  void setAnnotationShown(bool shown);
  // The slice shown (null without a scene).
  orvane_tools::SliceView * getSliceView(void) const { return this->view.get(); }

  // The scene's options and window changed (a panel edit): the slice's
  // look follows them.
  void followLook(void);

  // Told the voxel under a left click or drag on the slice.
  void setPickCallback(std::function<void(const SbVec3s & voxel)> callback);
  // Told the layers the wheel moved the slice by (1 for each step away
  // from the user).
  void setPageCallback(std::function<void(int layers)> callback);
  void setWindowDrag(WindowLevelDrag * drag) { this->windowdrag = drag; }
  // The viewer's ruler, drawn on the slice it was clicked on (or null).
  void setRuler(RulerLine * ruler) { this->ruler = ruler; }
  // Told the status bar's text of the voxel under the pointer as it
  // moves (voxelText()), empty off the slice and when the pointer leaves.
  void setValueCallback(std::function<void(const std::string & text)> callback);

  // The voxel the slice shows under window pixel (x, y), y upwards;
  // false off the slice.
  bool voxelAt(const SbVec2s & position, SbVec3s & voxel);
  // The point of the slice under window pixel `position` in the world;
  // false off the slice.
  bool pointAt(const SbVec2s & position, SbVec3f & world);
  // The centre of `voxel` in the world.
  SbVec3f voxelCentre(const SbVec3s & voxel) const;
  // The camera, to aim at points of the slice (null without a scene).
  const SoCamera * getPaneCamera(void) const;

  // Draws the slice once more at width x height pixels into the image,
  // whatever the window's size; false without a scene or context.
  bool drawImage(int width, int height);
  const std::vector<uint8_t> & getImage(void) const { return this->image; }
  int getImageWidth(void) const { return this->imagewidth; }
  int getImageHeight(void) const { return this->imageheight; }
  unsigned long getFrameCount(void) const { return this->frames; }

protected:
  void actualRedraw(void) override;
  SbBool processSoEvent(const SoEvent * const event) override;
  void processEvent(QEvent * event) override;

private:
  void draw(int width, int height);
  // Tells the value callback the voxel under window pixel `position`.
  void showValueAt(const SbVec2s & position);
  // The slice's pick under window pixel `position`, or null.
  const SoPickedPoint * pickSlice(const SbVec2s & position, SoRayPickAction & action);
  // A left button event with the ruler on: its press sets an end.
  bool placeRulerEnd(const SoEvent * event);
  // The middle button's drag, Ctrl+wheel, + and -: true when taken.
  bool zoomOrPan(const SoEvent * event);

  ShownScene * shown = nullptr;
  int axis = 2;
  std::unique_ptr<orvane_tools::SliceView> view;
  bool orientationshown = true;
  bool crosshairshown = true;
  bool picking = false;            // the left button is held on the slice
  bool panning = false;            // the middle button is held
  SbVec2s panfrom;                 // where the pan's pointer was last
  FrameTarget target;
  std::vector<float> drawn;
  std::vector<uint8_t> image;
  int imagewidth = 0, imageheight = 0;
  unsigned long frames = 0;
  std::function<void(const SbVec3s &)> pickcallback;
  std::function<void(int)> pagecallback;
  std::function<void(const std::string &)> valuecallback;
  WindowLevelDrag * windowdrag = nullptr;
  RulerLine * ruler = nullptr;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_SLICEPANE_H
