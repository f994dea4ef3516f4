#ifndef ORVANE_TOOLS_VIEWANNOTATION_H
#define ORVANE_TOOLS_VIEWANNOTATION_H

// What is shown, painted in the image's upper left corner: the input's
// file name, the window in the file's units (as width and level and as
// its ends), and a scale bar of a round length in mm where a millimetre
// has one length on the screen: on slices, which lie at one depth, and
// in orthographic views, of a file whose voxels have a size in mm. A 3D
// view in perspective shows nearer voxels larger: it gets no scale bar.

#include <cstdint>
#include <string>
#include <vector>

#include "SceneLoader.h"
#include "TextPainter.h"

namespace orvane_tools {

class ViewAnnotation {
public:
  ViewAnnotation(const LoadedScene & scene, const Options & options);

  // The round length (1, 2 or 5 times a power of ten) of at most `most`.
  static double roundLength(double most);
  // The name the input is shown by: its last path component, or what
  // the built-in volume is.
  static std::string inputName(const Options & options);

  // Paints the lines and, when millimetres are `pixelspermm` (> 0) long
  // on the screen, the scale bar. Text only when the painter has a font.
  void paint(std::vector<uint8_t> & image, int width, int height, double pixelspermm,
             TextPainter & painter);

private:
  // The window's line, at most `most` pixels wide; made anew when the
  // viewer moves the window. Empty without a look (a scene file).
  const std::string & windowText(TextPainter & painter, int most);
  void paintScaleBar(std::vector<uint8_t> & image, int width, int height, int x, int y,
                     double pixelspermm, TextPainter & painter) const;

  const LoadedScene & scene;
  const Options & options;
  std::string name;
  std::string shownname;          // elided to the width it was made for, in that text size
  int namewidth = 0, namepixels = 0;
  double low = 0.0, high = 0.0;   // the window the line was made for
  int windowwidth = 0, windowpixels = 0;
  std::string window;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_VIEWANNOTATION_H
