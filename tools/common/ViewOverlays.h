#ifndef ORVANE_TOOLS_VIEWOVERLAYS_H
#define ORVANE_TOOLS_VIEWOVERLAYS_H

// The colour legend (--legend) and the annotation (--annotate) of a
// view, painted on its finished image where the camera leaves room: the
// legend beside the volume where one side of the image has room for it,
// else on the right. Without the label font one warning says so, and the
// bars are painted without text.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <Inventor/SbViewVolume.h>

#include "ColourLegend.h"
#include "SceneLoader.h"
#include "TextPainter.h"
#include "ViewAnnotation.h"

class SoCamera;

namespace orvane_tools {

class ViewOverlays {
public:
  ViewOverlays(const LoadedScene & scene, const Options & options);
  ~ViewOverlays();

  void setLegendShown(bool shown) { this->legendshown = shown; }
  bool isLegendShown(void) const { return this->legendshown; }
  void setAnnotationShown(bool shown) { this->annotationshown = shown; }
  bool isAnnotationShown(void) const { return this->annotationshown; }

  // Paints what is shown on an image of the scene seen through camera.
  void paint(std::vector<uint8_t> & image, int width, int height, const SoCamera & camera);

  // Millimetres on the screen, in pixels, of a view of the scene: 0 where
  // they have no one length (a 3D view in perspective) or the volume no
  // size in mm.
  double pixelsPerMm(const SbViewVolume & volume, int width, int height) const;

private:
  // The text's painter for an image of width x height pixels: its size
  // follows the image's. The viewer's frames alternate between two sizes
  // while the user turns the view: the painters of both are kept.
  TextPainter & painterFor(int width, int height);
  // Whether the volume leaves a side of the image `needed` pixels wide:
  // the right one first; right when neither.
  bool legendOnLeft(const SbViewVolume & volume, int width, int needed) const;
  // A point of the slice shown (the box's centre in a 3D view), in the
  // data node's box.
  SbVec3f slicePointInBox(void) const;

  const LoadedScene & scene;
  const Options & options;
  bool legendshown;
  bool annotationshown;
  bool warned = false;            // about the font, once
  std::map<int, std::unique_ptr<TextPainter>> painters;   // by their size
  std::unique_ptr<ColourLegend> legend;
  ViewAnnotation annotation;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_VIEWOVERLAYS_H
