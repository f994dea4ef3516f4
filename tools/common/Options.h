#ifndef ORVANE_TOOLS_OPTIONS_H
#define ORVANE_TOOLS_OPTIONS_H

// The command line shared by the tools, parsed and checked before
// anything is loaded, so that a typing error costs no rendering time.
// Every option is one row of the table in Options.cpp: its name, its
// argument, its help text and the handler that stores its value.

#include <memory>
#include <string>
#include <vector>

#include "DarezoZid/misc/PyxLookMaps.h"

#include "ClipPlanes.h"
#include "VoxelCrop.h"

class SoTransferPreset;

namespace orvane_tools {

enum class InputKind { BUILTIN, VOL, SCENE };
enum class Composition { ALPHA, MIP, SUM };
// The data nodes' storage hint: let the library choose, or ask for one.
enum class Textures { AUTO, TEX2D, TEX3D };
// What draws a volume the tool builds: the library's ray caster where the
// context allows it, or stacks of slices.
enum class Renderer { RAYCAST, SLICES };
// Which side a slice of a patient is seen from: AUTO is radiological for
// DICOM files and neurological for the others.
enum class Convention { AUTO, RADIOLOGICAL, NEUROLOGICAL };

// The tools that share the table; a row names the tools it serves.
enum Tool : unsigned { TOOL_RENDER = 1u, TOOL_VIEW = 2u, TOOL_ALL = 3u };

// The opacity of a voxel-long stretch of the brightest value under alpha
// blending, before the correction for the distance between slices.
const float DEFAULT_OPACITY = PyxLookMaps::DEFAULT_OPACITY;

// Colour map entries; --remap names entries, not data values.
const int COLORMAP_ENTRIES = 256;

struct Options {
  std::string input;                  // empty: the built-in volume
  InputKind kind = InputKind::BUILTIN;
  std::string output = "orvane.png";
  std::string snapshot;               // orvane-view: the image to write before exiting
  bool mpr = false;                   // orvane-view: the MPR layout (--layout mpr)

  int width = 512, height = 512;
  float background[3] = { 0.0f, 0.0f, 0.0f };
  float azimuth = 0.0f, elevation = 0.0f;  // degrees
  bool orthographic = false;
  Convention convention = Convention::AUTO;
  bool orientation = false;           // orientation letters or axes triad on the image
  bool legend = false;                // the colour bar of the map over the window
  bool annotate = false;              // the file's name, the window and a scale bar in mm
  int turntable = 0;                  // 0: one image, N: N numbered images
  bool outputset = false;             // --output given: a movie's frames are written too
  std::string movie;                  // the turntable as a movie (.mp4, .gif); empty: none
  int fps = 25;                       // the movie's frames per second
  bool upset = false;
  int upaxis = 1;                     // the axis shown upwards, 0 = x, 1 = y, 2 = z
  int upsign = 1;                     // +1, or -1 for -x, -y, -z

  // The scene built for a VOL file or the built-in volume.
  bool colormapset = false;
  int colormap = PyxLookMaps::LINEAR_GREY;  // or a SoTransferFunction::PredefColorMap value
  std::string colormapname = "LINEAR_GREY";
  bool remapset = false;
  int remaplow = 0, remaphigh = 0;
  bool compositionset = false;
  Composition composition = Composition::ALPHA;
  int slices = 0;                     // 0: one slice per voxel layer
  bool ortho = false;
  bool orthofromfile = false;         // the slice is a single image's default, not asked for
  int orthoaxis = 2;
  int orthoindex = 0;
  bool oblique = false;
  float obliqueplane[4] = { 0.0f, 0.0f, 1.0f, 0.0f };  // A x + B y + C z = D
  bool skin = false;
  bool windowset = false;
  int windowlow = 0, windowhigh = 0;  // in the data's units
  // --window as given, in the file's units (NIfTI, NRRD and DICOM files
  // map their values into the voxels); windowvoxels tells whether it is
  // also a window of voxel values, 0 <= LOW < HIGH <= 65535 in whole
  // numbers, as VOL files and the built-in volume need.
  std::string windowtext;
  std::string windowgiven;            // the option as given, for messages: "--wl bone (--window ...)"
  double windowfilelow = 0.0, windowfilehigh = 0.0;
  bool windowvoxels = true;
  float opacity = DEFAULT_OPACITY;    // of one voxel of the brightest value
  // A transfer function in data units (--preset, --preset-file) or none.
  std::shared_ptr<SoTransferPreset> preset;
  std::string presetfile;
  float presetshift = 0.0f;
  bool shadingset = false;
  bool shading = false;               // gradient shading under the headlight
  bool shadingstrengths = false;      // --shading A,D,S rather than on or a preset's
  // Its ambient, diffuse and specular strengths (the presets' default;
  // the slices renderer takes the library's diffuse lighting alone, 0, 1, 0).
  float shadeambient = 0.4f, shadediffuse = 0.6f, shadespecular = 0.2f;
  bool compress = false;              // lossy texture compression
  bool texturesset = false;
  Textures textures = Textures::AUTO; // every volume's, scene files' too
  bool rendererset = false;
  Renderer renderer = Renderer::RAYCAST;
  VoxelCrop crop;                     // --crop: the voxels drawn; not given: all
  ClipPlanes clips;                   // --clip: the planes that cut the volume

  std::string series;                 // --series: a Series Instance UID or a number from 1
  bool listseries = false;

  bool stats = false;
  bool mpi = false;                   // orvane-render under mpirun: one part per rank
  bool verbose = false;
  bool help = false;
  bool version = false;

  // The first option given that shapes the scene built for a volume, and
  // the first that moves the tool's camera; empty when none was given.
  std::string volumeoption;
  std::string cameraoption;
};

// Fills options from argv with the rows that serve `tool`. On failure
// returns false with a one-line description of the problem in error.
bool parseOptions(Tool tool, int argc, char ** argv, Options & options, std::string & error);

// Parses the command line of the tool called `name` and answers --help
// (with `help`) and --version itself. Returns true when the tool is to
// go on with options; otherwise false with the exit status in status,
// a usage error already printed.
bool startCommandLine(Tool tool, const char * name, const char * version,
                      const std::string & help, int argc, char ** argv, Options & options,
                      int & status);

// The names of the predefined colour maps --colormap offers.
std::vector<std::string> colormapNames(void);
// Sets the colour map by a name --colormap takes; false if it is none.
bool setColormap(Options & options, const std::string & name);

// Makes `path` the input, its kind guessed from its name or its first
// bytes, and the up axis its default for that kind unless --up was given;
// a slice the previous input chose for itself is dropped.
void setInput(Options & options, const std::string & path);

// The preset's shading and its strengths, unless --shading chose.
void takePresetShading(Options & options);

// The error of a --window that is not a window of voxel values, for
// the inputs that need one.
std::string windowError(const Options & options);

// The option part of --help for `tool`: each group of rows under its
// heading, in table order.
std::string optionHelp(Tool tool);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_OPTIONS_H
