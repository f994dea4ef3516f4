#ifndef ORVANE_TOOLS_ORIENTATIONMARKS_H
#define ORVANE_TOOLS_ORIENTATIONMARKS_H

// Where the view looks, painted on the finished image: on a slice the
// direction each side of the image points to (R/L, A/P, S/I in patient
// space), in a 3D view a triad of the world's axes in the lower left
// corner, each labelled at its positive end.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/SbLinear.h>

#include "SceneLoader.h"
#include "TextPainter.h"

namespace orvane_tools {

// The names of the two ends of each world axis ("" where unnamed).
struct AxisLabels {
  std::string positive[3];
  std::string negative[3];
};

class OrientationMarks {
public:
  // Labels for the scene as the tools place it: the patient's letters in
  // patient space, else the file's axis names, else x, y and z.
  explicit OrientationMarks(const LoadedScene & scene, int imageheight);

  // The marks of --orientation on a tool's images. Without the font one
  // warning (the process's first) says so, and the marks are drawn
  // without letters.
  static std::unique_ptr<OrientationMarks> forOption(const LoadedScene & scene, int imageheight);

  static AxisLabels labelsFor(const LoadedScene & scene);
  // The label of the end of an axis `direction` (world) points to most.
  static std::string endLabel(const AxisLabels & labels, const SbVec3f & direction);

  // False with the cause when the font is missing.
  bool isValid(void) const { return this->painter.isValid(); }
  const std::string & getError(void) const { return this->painter.getError(); }
  int getImageHeight(void) const { return this->imageheight; }

  // Paints the marks of a camera of `orientation` onto the image: the
  // sides' labels for a slice, else the triad.
  void paint(std::vector<uint8_t> & image, int width, int height, const SbRotation & orientation,
             bool slice);

private:
  void paintSides(std::vector<uint8_t> & image, int width, int height, const SbVec3f & right,
                  const SbVec3f & up);
  void paintTriad(std::vector<uint8_t> & image, int width, int height, const SbVec3f & right,
                  const SbVec3f & up);

  AxisLabels labels;
  int imageheight;
  int pixels;
  TextPainter painter;
  int widest = 0;           // the widest positive label, in pixels
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_ORIENTATIONMARKS_H
