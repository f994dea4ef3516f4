#ifndef ORVANE_TOOLS_SLICEVIEW_H
#define ORVANE_TOOLS_SLICEVIEW_H

// An axis-aligned slice of a loaded volume seen straight on, as
// `orvane-render --ortho AXIS:INDEX --orthographic` shows it (the same
// camera, convention and finishing), with the orientation letters, a
// crosshair (where two other slices cross this one), the colour legend
// and the annotation (as --legend and --annotate) painted on its
// finished image. Its graph is its own, a transfer function and a slice
// of a look made with the scene's options, but holds the scene's data
// node: no voxel is copied. The viewer's MPR panes draw it into their
// windows, orvane-view's headless MPR snapshot into an offscreen context:
// one image for both.

#include <cstdint>
#include <memory>
#include <vector>

#include <Inventor/SbColor.h>
#include <Inventor/SbVec2f.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>

#include "Options.h"
#include "SceneLoader.h"

class SoCamera;
class SoSeparator;
struct cc_glglue;

namespace orvane_tools {

class FramedView;
class OrientationMarks;
class ViewOverlays;
class VolumeLook;

class SliceView {
public:
  // The slice across stored axis `axis` at layer `index` of `scene` (a
  // volume the tool built), looked at with `sceneoptions`.
  SliceView(const Options & sceneoptions, const LoadedScene & scene, int axis, int index);
  // Frees its nodes: the context they were drawn in current.
  ~SliceView();
  SliceView(const SliceView &) = delete;
  SliceView & operator=(const SliceView &) = delete;

  // The options of --ortho AXIS:INDEX --orthographic on top of `scene`'s.
  static Options sliceOptions(const Options & scene, int axis, int index);

  // The graph to draw: camera, light and the slice.
  SoSeparator * getRoot(void) const;
  SoCamera * getCamera(void) const;
  const Options & getOptions(void) const { return this->options; }
  int getAxis(void) const { return this->axis; }

  // The layer shown, kept inside the volume; the camera frames it, with
  // the zoom and pan below.
  void setIndex(int index);
  int getIndex(void) const { return this->options.orthoindex; }
  // The view `factor` times larger (kept between MIN_ZOOM and MAX_ZOOM
  // times the framed slice) about the point `offset` pixels right of and
  // above the middle of a frame of width x height pixels, which stays put.
  void zoomBy(float factor, const SbVec2f & offset, int width, int height);
  // The slice moved by `pixels` (right, up) on such a frame.
  void panBy(const SbVec2f & pixels, int width, int height);
  float getZoom(void) const { return this->zoom; }
  static constexpr float MIN_ZOOM = 0.125f, MAX_ZOOM = 64.0f;

  // The scene's options and window changed: the slice's look follows.
  void followLook(const Options & sceneoptions);

  // Once, in the context drawn in (current).
  void chooseTextures(const cc_glglue * glue);
  bool areTexturesChosen(void) const { return this->textureschosen; }
  // Before each frame of width x height pixels: the look follows the
  // camera; the colour to clear to.
  SbColor prepare(int width, int height);
  // The drawn float RGBA pixels into RGBA bytes, the overlays painted.
  void finish(const std::vector<float> & drawn, int width, int height, std::vector<uint8_t> & image);
  // The letters, the crosshair, the legend and the annotation painted on
  // `image` (RGBA, bottom row first).
  void paintOverlays(std::vector<uint8_t> & image, int width, int height);

  // The voxel the other slices cross at, and the colour of the line of
  // each axis' slice (RGB, one per axis).
  void setCrosshair(const SbVec3s & voxel, const uint8_t colours[3][3]);
  void setCrosshairShown(bool shown) { this->crosshairshown = shown; }
  void setOrientationShown(bool shown) { this->orientationshown = shown; }
  // Shown from the start as the options' --legend and --annotate.
  void setLegendShown(bool shown);
  bool isLegendShown(void) const;
  void setAnnotationShown(bool shown);
  bool isAnnotationShown(void) const;

  // A point in voxel units from the volume's corner (voxel i spans i to
  // i + 1), in the world; and the centre of `voxel` there.
  SbVec3f voxelToWorld(const SbVec3f & voxel) const;
  SbVec3f voxelCentre(const SbVec3s & voxel) const;

private:
  void paintCrosshair(std::vector<uint8_t> & image, int width, int height);
  // The camera as framed for the slice, then zoomed and panned.
  void placeCamera(void);
  // World units a pixel spans on a frame of width x height.
  float worldPerPixel(int width, int height) const;

  const LoadedScene & scene;
  int axis;
  Options options;                 // the scene's, with this slice's
  std::unique_ptr<VolumeLook> look;
  SoSeparator * shown;             // the slice's graph, referenced
  std::unique_ptr<FramedView> view;
  std::unique_ptr<OrientationMarks> marks;   // for the last image height
  std::unique_ptr<ViewOverlays> overlays;    // of this->options
  bool orientationshown = true;
  bool crosshairshown = true;
  bool textureschosen = false;
  SbVec3s crosshair = SbVec3s(0, 0, 0);
  uint8_t crosshaircolours[3][3] = {};
  float zoom = 1.0f;
  SbVec2f pan = SbVec2f(0.0f, 0.0f);   // world units along the camera's right and up
  float framedheight = 1.0f;           // the camera's height as framed
  SbVec3f framedposition;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_SLICEVIEW_H
