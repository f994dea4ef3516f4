#ifndef ORVANE_RENDER_OPTIONS_H
#define ORVANE_RENDER_OPTIONS_H

// The command line of orvane-render, parsed and checked before anything
// is loaded, so that a typing error costs no rendering time.

#include <string>

namespace orvane_render {

enum class InputKind { BUILTIN, VOL, SCENE };
enum class Composition { ALPHA, MIP, SUM };

struct Options {
  std::string input;                  // empty: the built-in volume
  InputKind kind = InputKind::BUILTIN;
  std::string output = "orvane.png";

  int width = 512, height = 512;
  float background[3] = { 0.0f, 0.0f, 0.0f };
  float azimuth = 0.0f, elevation = 0.0f;  // degrees
  bool orthographic = false;
  int turntable = 0;                  // 0: one image, N: N numbered images

  // The scene built for a VOL file or the built-in volume.
  bool colormapset = false;
  int colormap = 1;                   // SoTransferFunction::PredefColorMap value
  std::string colormapname = "GREY";
  bool remapset = false;
  int remaplow = 0, remaphigh = 0;
  bool compositionset = false;
  Composition composition = Composition::ALPHA;
  int slices = 0;                     // 0: one slice per voxel layer
  bool ortho = false;
  int orthoaxis = 2;
  int orthoindex = 0;

  bool stats = false;
  bool verbose = false;
  bool help = false;
  bool version = false;

  // The first option given that shapes the scene built for a volume, and
  // the first that moves the tool's camera; empty when none was given.
  std::string volumeoption;
  std::string cameraoption;
};

// Fills options from argv. On failure returns false with a one-line
// description of the problem in error.
bool parseOptions(int argc, char ** argv, Options & options, std::string & error);

// The text of --help.
const char * helpText(void);

} // namespace orvane_render

#endif // !ORVANE_RENDER_OPTIONS_H
