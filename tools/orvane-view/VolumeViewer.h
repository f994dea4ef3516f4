#ifndef ORVANE_VIEW_VOLUMEVIEWER_H
#define ORVANE_VIEW_VOLUMEVIEWER_H

// An examiner viewer that draws its scene the way orvane-render does:
// into a float framebuffer, finished by the scene's look (projections
// coloured by the map, alpha corrected for the slice distance of the
// current view) and then copied to the window. The same finishing gives
// the same picture as orvane-render for the same options and size.
//
// While the user turns, pans or zooms (the viewer's interaction, from
// the start to the finish of a drag or a spin) the frames are drawn with
// 1/divisor of the slices, at 1/divisor of the window's width and
// height, and enlarged into it: the software rasterizer's time goes with
// the pixels times the slices, and a small framebuffer keeps few of its
// threads busy, so the slices count for more. When the interaction ends
// one frame at full quality follows. Edits that come in a quick run (the
// window dragged on the panel, a slice moved by a held key or the wheel,
// the wheel's zoom) are drawn the same way after the first, until they
// rest.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>

#include "FrameTarget.h"
#include "FramedView.h"
#include "OrientationMarks.h"
#include "RulerLine.h"
#include "TextPainter.h"
#include "Options.h"
#include "ViewOverlays.h"
#include "SceneLoader.h"

class QTimer;
class SoDetail;
class SoPickedPoint;
class SoRayPickAction;

namespace orvane_view {

class OrthoSlices;
class WindowLevelDrag;

class VolumeViewer : public SoQtExaminerViewer {
public:
  explicit VolumeViewer(QWidget * parent);
  ~VolumeViewer();

  // Shows `scene` (null: nothing) as options says; both outlive their
  // showing. The camera starts where orvane-render's first image has it.
  void showScene(const orvane_tools::Options * options, orvane_tools::LoadedScene * scene);

  // The size of the 3D view in pixels.
  void setViewSize(const SbVec2s & size) { this->setGLSize(size); }
  SbVec2s getViewSize(void) const { return this->getGLSize(); }

  // The slices of the scene shown (null: none); the viewer moves them by
  // the wheel over them.
  void setSlices(OrthoSlices * slices) { this->slices = slices; }
  // The right button's drag goes to `drag` (null: nowhere).
  void setWindowDrag(WindowLevelDrag * drag) { this->windowdrag = drag; }
  // Called with the text of the voxel under the pointer as it moves:
  // empty over no voxel and when the pointer leaves the view.
  void setValueCallback(std::function<void(const std::string & text)> callback);
  // Calls the value callback anew for the pointer's last place in the
  // view, for a scene or slice that moved under it.
  void showValueUnderPointer(void);
  // The text for the voxel under window pixel (x, y), y counted upwards:
  // the voxel of a slice there, or the first one a volume render shows;
  // in patient space also the point's patient position in mm (RAS).
  std::string valueAt(const SbVec2s & position);

  // Called after each frame with the seconds it took to draw and
  // whether it was one of an interaction's (the view turned, a run of
  // edits).
  void setFrameCallback(std::function<void(double seconds, bool interactive)> callback);

  // Interactive frames are drawn with 1/divisor of the slices at
  // 1/divisor of the window's width and height (1: at full quality).
  // INTERACTIVE_DIVISOR at first.
  static constexpr int INTERACTIVE_DIVISOR = 2;
  void setInteractiveDivisor(int divisor);
  int getInteractiveDivisor(void) const { return this->divisor; }
  // Whether the user is turning, panning or zooming the view now.
  bool isInteracting(void) const { return this->interacting; }

  // Redraws after an edit of the scene. An edit within EDIT_RUN_MS of
  // the previous one continues a run, drawn at the interactive quality;
  // EDIT_RUN_MS after the last edit of a run a full frame follows.
  static constexpr int EDIT_RUN_MS = 300;
  void scheduleEditRedraw(void);
  // Whether a run of edits is being drawn at the interactive quality.
  bool isEditing(void) const { return this->editing; }
  // Whether the last frame was drawn at the interactive size.
  bool wasLastFrameReduced(void) const { return this->lastreduced; }

  // Whether the orientation labels (--orientation) are painted on the
  // frames: the patient's letters on a slice's sides, else the triad.
  void setOrientationShown(bool shown);
  bool isOrientationShown(void) const { return this->orientationshown; }

  // Whether the colour legend (--legend) and the annotation (--annotate)
  // are painted on the frames.
  void setLegendShown(bool shown);
  bool isLegendShown(void) const;
  void setAnnotationShown(bool shown);
  bool isAnnotationShown(void) const;

  // The ruler: while on, each left click on a slice or on the first
  // voxel a volume render shows sets the next end of a line between
  // two such points, drawn on the frames with its length. The callback
  // hears the measurement's text whenever a line is complete.
  void setRulerOn(bool on);
  bool isRulerOn(void) const { return this->ruler.isOn(); }
  // The line, which the MPR layout's slices share.
  RulerLine & getRuler(void) { return this->ruler; }
  void setRulerCallback(std::function<void(const std::string & text)> callback);
  // The line's length, in mm in patient space (else in world units);
  // negative until two ends are set.
  double getRulerLength(void) const;
  // Writes the line as an Inventor file (a Coordinate3 and a LineSet in
  // world coordinates, its length in a comment); false with the cause.
  bool writeRuler(const std::string & file, std::string & error) const;

  // The last frame as RGBA bytes, bottom row first, and its size.
  const std::vector<uint8_t> & getImage(void) const { return this->image; }
  int getImageWidth(void) const { return this->imagewidth; }
  int getImageHeight(void) const { return this->imageheight; }
  unsigned long getFrameCount(void) const { return this->frames; }
  // The path the last frame's volume was drawn on, in words.
  const std::string & getPathText(void) const { return this->path; }

  // Draws the view once more at width x height pixels, whatever the
  // window's size, into the image (getImage()). False when there is no
  // scene or the GL context is not ready.
  bool drawImage(int width, int height);

  // Frees the GL resources of the scene while the context exists: call
  // before the scene is dropped.
  void releaseScene(void);

protected:
  void actualRedraw(void) override;
  SbBool processSoEvent(const SoEvent * const event) override;
  void processEvent(QEvent * event) override;

private:
  void drawFinished(FrameTarget & target, int width, int height);
  void drawReduced(const SbVec2s & size);
  void paintOrientation(int width, int height);
  void paintRuler(int width, int height);
  // A left click of the ruler: sets the next end where it picks.
  bool placeRulerEnd(const SbVec2s & position);
  static void interactionStarted(void * viewer, SoQtViewer *);
  static void interactionFinished(void * viewer, SoQtViewer *);
  void setLookSlices(int divisor);
  void qualityChanged(void);
  // An edit continues a run or may start one.
  void noteEdit(void);
  void editsRested(void);
  uint32_t cacheContext(void) const;
  void notePath(const unsigned long * before);
  bool drawsPaletteTextures(void) const;
  const SoPickedPoint * pick(const SbVec2s & position, SoRayPickAction & action);
  bool toDrawnSlice(const SoPickedPoint & point, SbVec3s & voxel) const;
  static SbVec2f widenClipping(void * closure, const SbVec2f & nearfar);

  const orvane_tools::Options * options = nullptr;
  orvane_tools::LoadedScene * scene = nullptr;
  std::unique_ptr<orvane_tools::FramedView> view;
  std::unique_ptr<orvane_tools::OrientationMarks> marks;   // made when first shown
  bool orientationshown = false;
  std::unique_ptr<orvane_tools::ViewOverlays> overlays;    // for each scene shown
  RulerLine ruler;
  FrameTarget target;             // at the window's size, or the last drawImage()'s
  FrameTarget reducedtarget;      // at the interactive size
  int divisor = INTERACTIVE_DIVISOR;
  bool interacting = false;
  bool editing = false;           // a run of quick edits is going on
  std::unique_ptr<QTimer> editrest;   // runs from each edit to the end of its run
  bool lastreduced = false;
  bool texturesknown = false;
  std::vector<float> drawn;
  std::vector<uint8_t> image;
  int imagewidth = 0, imageheight = 0;
  unsigned long frames = 0;
  std::string path;
  unsigned int pathsdrawn = 0;    // a bit for each path the text names
  std::function<void(double, bool)> framecallback;
  std::function<void(const std::string &)> valuecallback;
  OrthoSlices * slices = nullptr;
  WindowLevelDrag * windowdrag = nullptr;
  SbVec2s pointer = SbVec2s(0, 0);   // the pointer's last place, y upwards
  bool pointerinview = false;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_VOLUMEVIEWER_H
