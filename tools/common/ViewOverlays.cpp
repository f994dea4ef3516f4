/*
 * Decides what is painted over a finished view, how large its text is and on which side the legend
 * goes. paint() picks a text painter by the image's size, takes the view volume from the camera
 * for the image's aspect, and projects the volume's box through it to place the legend and to
 * measure a millimetre. The legend is painted first, the annotation after it. Both work on the
 * scene and options held by reference, which must outlive this object.
 */
#include "ViewOverlays.h"

#include <algorithm>
#include <cmath>

#include <Inventor/nodes/SoCamera.h>

#include "Messages.h"

namespace orvane_tools {

namespace {

// The text's height against the image's (its narrower side: the lines
// of a tall image fit its width), and its least, as the orientation
// letters have it.
const int HEIGHT_DIVISOR = 24;
const int LEAST_PIXELS = 11;

} // namespace

ViewOverlays::ViewOverlays(const LoadedScene & scene, const Options & options)
  : scene(scene), options(options), legendshown(options.legend),
    annotationshown(options.annotate), annotation(scene, options)
{
  // The legend is made whenever there is a look, even if it is not shown yet, so that
  // setLegendShown() can turn it on later.
  if (scene.look) this->legend.reset(new ColourLegend(scene, options));
  if (this->legendshown && !scene.look) {
    Messages::warn("--legend", "'" + options.input + "' is a scene file, whose transfer "
                   "functions are its own: no colour bar");
  }
}

ViewOverlays::~ViewOverlays() = default;

TextPainter &
ViewOverlays::painterFor(int width, int height)
{
  // An image of 1024 x 768 gets 768 / 24 = 32 pixels; one of 200 x 200 would get 8 and is raised
  // to 11.
  const int pixels = std::max(LEAST_PIXELS, std::min(width, height) / HEIGHT_DIVISOR);
  std::unique_ptr<TextPainter> & painter = this->painters[pixels];
  if (painter) return *painter;
  // The lookup above has already added an empty entry for this size, so a third size is what gets
  // here. All painters are dropped, which ends any reference handed out before, and the second
  // call finds an empty map and goes no deeper.
  if (this->painters.size() > 2) {
    this->painters.clear();
    return this->painterFor(width, height);
  }
  painter.reset(new TextPainter(pixels));
  // A painter without a font stays in the map as well, and the flag outlives a cleared map, so the
  // warning is not repeated.
  if (!painter->isValid() && !this->warned) {
    Messages::warn(this->legendshown ? "--legend" : "--annotate",
                   painter->getError() + ": no text on the image");
    this->warned = true;
  }
  return *painter;
}

void
ViewOverlays::paint(std::vector<uint8_t> & image, int width, int height, const SoCamera & camera)
{
  if (!this->legendshown && !this->annotationshown) return;
  TextPainter & painter = this->painterFor(width, height);
  const SbViewVolume volume = camera.getViewVolume(float(width) / float(height));
  if (this->legendshown && this->legend) {
    const int needed = this->legend->getWidth(height, painter);
    const bool left = this->legendOnLeft(volume, width, needed);
    this->legend->paint(image, width, height, left, painter);
  }
  if (this->annotationshown) {
    this->annotation.paint(image, width, height, this->pixelsPerMm(volume, width, height),
                           painter);
  }
}

SbVec3f
ViewOverlays::slicePointInBox(void) const
{
  const SbBox3f & box = this->scene.volumebox;
  SbVec3f point = box.getCenter();
  if (this->options.ortho) {
    const int axis = this->options.orthoaxis;
    // The half puts the point in the middle of the voxel layer: layer 0 of 10 in a box from -5 to
    // 5 lies at -4.5.
    const float size = box.getMax()[axis] - box.getMin()[axis];
    point[axis] = box.getMin()[axis] +
      (float(this->options.orthoindex) + 0.5f) * size / float(this->scene.dimensions[axis]);
  }
  else if (this->options.oblique) {
    const float * plane = this->options.obliqueplane;
    const SbVec3f normal(plane[0], plane[1], plane[2]);
    // The plane's point nearest the origin, for a normal of any length but zero: (0, 0, 2) with
    // distance 6 gives (0, 0, 3). It need not lie inside the box.
    point = normal * (plane[3] / normal.sqrLength());
  }
  return point;
}

// A length across the screen at a point of the slice (or, seen
// orthographically, anywhere) keeps its depth along the whole length:
// its projection is its length times the pixels per mm.
double
ViewOverlays::pixelsPerMm(const SbViewVolume & volume, int width, int height) const
{
  const bool slice = this->options.ortho || this->options.oblique;
  if (!this->scene.look || !this->scene.fileinfo.present || !this->scene.fileinfo.axisnames[0].empty() ||
      (!slice && volume.getProjectionType() != SbViewVolume::ORTHOGRAPHIC)) {
    return 0.0;
  }
  SbVec3f point;
  this->scene.placement.boxToWorld().multVecMatrix(this->slicePointInBox(), point);
  SbVec3f right = volume.getProjectionDirection().cross(volume.getViewUp());
  right.normalize();
  const float length = 10.0f;
  SbVec3f from, to;
  volume.projectToScreen(point, from);
  volume.projectToScreen(point + right * length, to);
  // Projected points run from 0 to 1 across the image, so each axis is scaled by its own size: a
  // step of 0.05 on 800 columns is 40 pixels, or 4 per mm over the 10 mm.
  const double dx = double(to[0] - from[0]) * width, dy = double(to[1] - from[1]) * height;
  return std::sqrt(dx * dx + dy * dy) / double(length);
}

bool
ViewOverlays::legendOnLeft(const SbViewVolume & volume, int width, int needed) const
{
  const SbBox3f & box = this->scene.volumebox;
  if (box.isEmpty()) return false;
  // The volume's columns on the screen: its box's corners, a slice's
  // only at its depth.
  SbVec3f low = box.getMin(), high = box.getMax();
  if (this->options.ortho) {
    const int axis = this->options.orthoaxis;
    low[axis] = high[axis] = this->slicePointInBox()[axis];
  }
  // Starting from the opposite edges lets the first corner narrow both.
  float left = 1.0f, right = 0.0f;
  for (int corner = 0; corner < 8; corner++) {
    const SbVec3f inbox((corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                        (corner & 4) ? high[2] : low[2]);
    SbVec3f world, screen;
    this->scene.placement.boxToWorld().multVecMatrix(inbox, world);
    volume.projectToScreen(world, screen);
    left = std::min(left, screen[0]);
    right = std::max(right, screen[0]);
  }
  const float share = float(needed) / float(width);
  // The triad of --orientation stands in a 3D view's lower left corner.
  const bool triad = this->options.orientation && !this->options.ortho && !this->options.oblique;
  // With 100 of 800 columns needed the share is 0.125: a volume from 0.2 to 0.9 leaves too little
  // on the right and enough on the left.
  return 1.0f - right < share && left >= share && !triad;
}

} // namespace orvane_tools
