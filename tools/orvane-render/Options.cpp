/*
 * Turns argv into an Options record in a single pass from left to right. Parser::run tells options
 * from the input file, Parser::option matches the name and fetches the text through Parser::value,
 * and a small parse function per value type converts and range-checks it. Those functions report
 * failure as false without a message; Parser::invalid adds the option name and the expected form.
 * Checks that involve several options wait until the pass is over, because options may come in any
 * order.
 */
#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace orvane_render {

namespace {

// The messages in Parser::option spell these limits out as text, and helpText repeats the image
// size, so they have to change together.
const int MAX_IMAGE_SIDE = 8192;
const int MAX_TURNTABLE_FRAMES = 100000;
const int MAX_SLICES = 65536;

struct NamedValue {
  const char * name;
  int value;
};

// The predefined colour maps by the names of SoTransferFunction's
// PredefColorMap enumeration (NONE, the explicit map, has nothing to
// choose from the command line).
const NamedValue COLORMAPS[] = {
  { "GREY", 1 }, { "GRAY", 1 }, { "TEMPERATURE", 2 }, { "PHYSICS", 3 },
  { "STANDARD", 4 }, { "GLOW", 5 }, { "BLUE_RED", 6 }, { "SEISMIC", 7 }
};

// Takes the whole text or nothing: "12a" fails because end stops at the 'a', and "" is refused up
// front because strtol would leave end on the terminator and look successful. The bounds are
// inclusive, and result is untouched on failure. Both bounds must fit an int, as the value is
// narrowed after the check.
bool
parse_int(const std::string & text, long low, long high, int & result)
{
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would be taken for a failure.
  errno = 0;
  char * end = NULL;
  long value = strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  result = int(value);
  return true;
}

// Same whole-text rule as parse_int. strtod also accepts "nan" and "inf", hence the isfinite test;
// a magnitude above one million is refused too.
bool
parse_float(const std::string & text, float & result)
{
  if (text.empty()) return false;
  errno = 0;
  char * end = NULL;
  double value = strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) ||
      std::fabs(value) > 1.0e6) return false;
  result = float(value);
  return true;
}

// Splits "A<sep>B" into its two parts; false without exactly one sep.
bool
split_pair(const std::string & text, char sep, std::string & first, std::string & second)
{
  // "z:64" splits into "z" and "64", while "z:6:4" and "z64" fail. Either part may come back
  // empty, as in ":64"; the callers' own checks refuse that.
  size_t at = text.find(sep);
  if (at == std::string::npos || text.find(sep, at + 1) != std::string::npos) return false;
  first = text.substr(0, at);
  second = text.substr(at + 1);
  return true;
}

// Splits at the first x of either case: "640x480" gives 640 and 480. A second x stays in the
// height text, where parse_int refuses it. When the height is bad, width has already been
// overwritten.
bool
parse_size(const std::string & text, int & width, int & height)
{
  std::string w, h;
  size_t at = text.find_first_of("xX");
  if (at == std::string::npos) return false;
  w = text.substr(0, at);
  h = text.substr(at + 1);
  return parse_int(w, 1, MAX_IMAGE_SIDE, width) && parse_int(h, 1, MAX_IMAGE_SIDE, height);
}

// Cuts one component off the front of rest per turn: "0.2,0.4,1" yields "0.2", then "0.4", and
// leaves "1" for the last. Components before a bad one are already stored when it returns false.
bool
parse_colour(const std::string & text, float colour[3])
{
  std::string rest = text;
  for (int i = 0; i < 3; i++) {
    size_t at = rest.find(',');
    std::string part = (i < 2) ? rest.substr(0, at) : rest;
    // The first two components need a comma after them and the third must have none, which refuses
    // both "1,0" and "1,0,0,1".
    if ((i < 2 && at == std::string::npos) || (i == 2 && rest.find(',') != std::string::npos)) return false;
    if (!parse_float(part, colour[i]) || colour[i] < 0.0f || colour[i] > 1.0f) return false;
    if (i < 2) rest = rest.substr(at + 1);
  }
  return true;
}

// Compares in upper case with '-' read as '_', so "blue-red" finds BLUE_RED and value 6. The name
// returned is the table's spelling, not the user's. Table names must therefore be upper case with
// underscores, or they can't match.
bool
parse_colormap(const std::string & text, int & value, std::string & name)
{
  std::string upper;
  for (char c : text) upper += (c == '-') ? '_' : char(toupper(static_cast<unsigned char>(c)));
  for (const NamedValue & map : COLORMAPS) {
    if (upper == map.name) {
      value = map.value;
      name = map.name;
      return true;
    }
  }
  return false;
}

bool
parse_composition(const std::string & text, Composition & composition)
{
  if (strcasecmp(text.c_str(), "alpha") == 0) composition = Composition::ALPHA;
  else if (strcasecmp(text.c_str(), "mip") == 0) composition = Composition::MIP;
  else if (strcasecmp(text.c_str(), "sum") == 0) composition = Composition::SUM;
  else return false;
  return true;
}

// "z:64" gives axis 2 and index 64. The size of the volume plays no part here, so an accepted
// index may still lie outside it.
bool
parse_ortho(const std::string & text, int & axis, int & index)
{
  std::string axisname, indextext;
  if (!split_pair(text, ':', axisname, indextext) || axisname.size() != 1) return false;
  switch (toupper(static_cast<unsigned char>(axisname[0]))) {
  case 'X': axis = 0; break;
  case 'Y': axis = 1; break;
  case 'Z': axis = 2; break;
  default: return false;
  }
  return parse_int(indextext, 0, 32766, index);
}

// Both ends are inclusive and may be equal: "10,200" and "10,10" pass, "200,10" fails. The upper
// bound is the largest 32-bit int.
bool
parse_remap(const std::string & text, int & low, int & high)
{
  std::string lowtext, hightext;
  if (!split_pair(text, ',', lowtext, hightext)) return false;
  return parse_int(lowtext, 0, 0x7fffffffL, low) && parse_int(hightext, 0, 0x7fffffffL, high) &&
    low <= high;
}

// Guesses the kind of an input file from its name: ".iv" is a scene,
// ".vol" a volume; anything else is a scene when it starts like one.
InputKind
input_kind(const std::string & path)
{
  // A dot in a folder name may be found here, as in "a.b/scan"; the "extension" is then ".b/scan",
  // which matches neither case, and the file's first bytes decide.
  size_t dot = path.rfind('.');
  std::string extension = (dot == std::string::npos) ? std::string() : path.substr(dot);
  if (strcasecmp(extension.c_str(), ".iv") == 0) return InputKind::SCENE;
  if (strcasecmp(extension.c_str(), ".vol") == 0) return InputKind::VOL;
  FILE * file = fopen(path.c_str(), "rb");
  // A file that can't be opened is no error at this stage; it counts as a volume and parsing goes
  // on.
  if (!file) return InputKind::VOL;
  char head[6] = { 0 };
  size_t got = fread(head, 1, sizeof(head), file);
  fclose(file);
  // Five bytes must have been read before they are compared, so an empty or very short file falls
  // through to VOL.
  if (got >= 5 && (strncmp(head, "#Inve", 5) == 0 || strncmp(head, "#VRML", 5) == 0)) {
    return InputKind::SCENE;
  }
  return InputKind::VOL;
}

// Walks argv once, with at as the shared cursor: run moves it from argument to argument, and value
// moves it one further when an option takes the next argument. It starts at 1 to skip the program
// name. Options and error are references, so the caller's objects must outlive the parser.
class Parser {
public:
  Parser(int argc, char ** argv, Options & options, std::string & error)
    : argc(argc), argv(argv), options(options), error(error), at(1) { }

  bool run(void);

private:
  bool option(const std::string & name, const std::string * inlinevalue);
  bool value(const std::string & name, const std::string * inlinevalue, std::string & result);
  bool invalid(const std::string & name, const std::string & text, const char * expected);

  int argc;
  char ** argv;
  Options & options;
  std::string & error;
  int at;
};

bool
Parser::run(void)
{
  bool optionsended = false;
  for (; this->at < this->argc; this->at++) {
    std::string arg = this->argv[this->at];
    if (!optionsended && arg == "--") {
      optionsended = true;
      continue;
    }
    // A lone "-" fails the length test and counts as an input file. After "--" names that start
    // with a dash do too.
    if (!optionsended && arg.size() > 1 && arg[0] == '-') {
      size_t equals = arg.find('=');
      // Splits at the first '=', so "--output=a=b.png" keeps "a=b.png" as its value. Short options
      // are not split: "-o=x" is looked up whole and is unknown.
      if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        std::string inlinevalue = arg.substr(equals + 1);
        if (!this->option(arg.substr(0, equals), &inlinevalue)) return false;
      }
      else if (!this->option(arg, NULL)) return false;
      continue;
    }
    if (!this->options.input.empty()) {
      this->error = "more than one input file ('" + this->options.input + "' and '" + arg + "')";
      return false;
    }
    this->options.input = arg;
  }
  // Runs after the loop, once the input is certain to be the only one. Without an input, kind
  // keeps its default, BUILTIN.
  if (!this->options.input.empty()) this->options.kind = input_kind(this->options.input);
  return true;
}

// Returns the text after '=' if there was one, else the next argument, whatever it looks like.
// That lets "--azimuth -30" work, but "--output --stats" takes "--stats" as the file name.
bool
Parser::value(const std::string & name, const std::string * inlinevalue, std::string & result)
{
  if (inlinevalue) {
    result = *inlinevalue;
    return true;
  }
  if (this->at + 1 >= this->argc) {
    this->error = "option " + name + " needs a value";
    return false;
  }
  // Moves the cursor onto the value; the increment in run's loop then steps past it, so it is not
  // read again as an option or input.
  result = this->argv[++this->at];
  return true;
}

// The result is false in all cases, so that option can store the message and fail in one return
// statement.
bool
Parser::invalid(const std::string & name, const std::string & text, const char * expected)
{
  this->error = "invalid value '" + text + "' for " + name + " (expected " + expected + ")";
  return false;
}

bool
Parser::option(const std::string & name, const std::string * inlinevalue)
{
  Options & o = this->options;
  // Flags are settled before any value is fetched; otherwise one of them would swallow the
  // argument after it. "--stats=1" is an error.
  bool flag = (name == "-h" || name == "--help" || name == "--version" ||
               name == "--orthographic" || name == "--stats" || name == "--verbose");
  if (flag) {
    if (inlinevalue) {
      this->error = "option " + name + " takes no value";
      return false;
    }
    if (name == "-h" || name == "--help") o.help = true;
    else if (name == "--version") o.version = true;
    else if (name == "--orthographic") { o.orthographic = true; o.cameraoption = name; }
    else if (name == "--stats") o.stats = true;
    else o.verbose = true;
    return true;
  }

  static const char * const WITH_VALUE[] = {
    "-o", "--output", "--size", "--background", "--azimuth", "--elevation", "--turntable",
    "--colormap", "--remap", "--composition", "--slices", "--ortho"
  };
  // The name is checked before the value, so an unknown option at the end of the line is reported
  // as unknown and not as lacking a value.
  bool known = false;
  for (const char * candidate : WITH_VALUE) known = known || name == candidate;
  if (!known) {
    this->error = "unknown option '" + name + "' (see --help)";
    return false;
  }

  std::string text;
  if (!this->value(name, inlinevalue, text)) return false;

  if (name == "-o" || name == "--output") {
    if (text.empty()) return this->invalid(name, text, "a file name");
    o.output = text;
  }
  else if (name == "--size") {
    if (!parse_size(text, o.width, o.height)) return this->invalid(name, text, "WxH, 1 to 8192 each");
  }
  else if (name == "--background") {
    if (!parse_colour(text, o.background)) return this->invalid(name, text, "R,G,B, each in [0, 1]");
  }
  else if (name == "--azimuth" || name == "--elevation") {
    float & angle = (name == "--azimuth") ? o.azimuth : o.elevation;
    if (!parse_float(text, angle)) return this->invalid(name, text, "an angle in degrees");
    if (o.cameraoption.empty()) o.cameraoption = name;
  }
  else if (name == "--turntable") {
    if (!parse_int(text, 1, MAX_TURNTABLE_FRAMES, o.turntable)) {
      return this->invalid(name, text, "a frame count from 1 to 100000");
    }
    if (o.cameraoption.empty()) o.cameraoption = name;
  }
  else {
    // Keeps the first of these options by name; later ones leave it alone.
    if (o.volumeoption.empty()) o.volumeoption = name;
    if (name == "--colormap") {
      if (!parse_colormap(text, o.colormap, o.colormapname)) {
        return this->invalid(name, text, "GREY, GRAY, TEMPERATURE, PHYSICS, STANDARD, GLOW, BLUE_RED or SEISMIC");
      }
      o.colormapset = true;
    }
    else if (name == "--remap") {
      if (!parse_remap(text, o.remaplow, o.remaphigh)) return this->invalid(name, text, "LOW,HIGH with 0 <= LOW <= HIGH");
      o.remapset = true;
    }
    else if (name == "--composition") {
      if (!parse_composition(text, o.composition)) return this->invalid(name, text, "alpha, mip or sum");
      o.compositionset = true;
    }
    else if (name == "--slices") {
      if (!parse_int(text, 1, MAX_SLICES, o.slices)) return this->invalid(name, text, "a slice count from 1 to 65536");
    }
    else {
      // Last branch of the chain, reached by --ortho alone. A name added to WITH_VALUE needs a
      // branch of its own above, or it would be parsed as AXIS:INDEX.
      if (!parse_ortho(text, o.orthoaxis, o.orthoindex)) return this->invalid(name, text, "AXIS:INDEX, AXIS x, y or z");
      o.ortho = true;
    }
  }
  return true;
}

} // namespace

// On false, options may be partly filled, since values are stored as they are read; error then
// holds the message.
bool
parseOptions(int argc, char ** argv, Options & options, std::string & error)
{
  Parser parser(argc, argv, options, error);
  if (!parser.run()) return false;
  // Help and version win over conflicts between options, but not over a bad option or value, which
  // has already failed in run.
  if (options.help || options.version) return true;
  // The parser refuses a slice count below 1, so slices above 0 means that --slices was given.
  if (options.ortho && (options.compositionset || options.slices > 0)) {
    error = "--ortho draws one slice: it takes no --composition or --slices";
    return false;
  }
  return true;
}

// Returns a string literal: it lives as long as the program and must not be freed.
const char *
helpText(void)
{
  return
    "Usage: orvane-render [OPTION]... [INPUT]\n"
    "Renders a volume or an Inventor scene to PNG images, without a display.\n"
    "\n"
    "INPUT is a VOL volume file (.vol) or an Inventor scene file (.iv), which may\n"
    "use every node of the Orvane library and name VOL files relative to itself.\n"
    "Without INPUT a built-in volume is rendered: the Marschner-Lobb test signal,\n"
    "128x128x128 voxels of 8 bits, generated on the spot.\n"
    "\n"
    "Volume (a VOL file or the built-in volume; not for scene files):\n"
    "  --colormap NAME      predefined colour map: GREY (or GRAY, the default),\n"
    "                       TEMPERATURE, PHYSICS, STANDARD, GLOW, BLUE_RED, SEISMIC\n"
    "  --remap LOW,HIGH     keep only the colour map entries LOW to HIGH visible\n"
    "  --composition MODE   alpha (alpha blending, the default), mip (maximum\n"
    "                       intensity) or sum (sum intensity)\n"
    "  --slices N           draw N slices (default: one per voxel layer)\n"
    "  --ortho AXIS:INDEX   draw the one axis-aligned slice INDEX across AXIS\n"
    "                       (x, y or z) instead of the volume, e.g. --ortho z:64,\n"
    "                       with the colour map's alpha as it is\n"
    "\n"
    "Camera (the whole scene is in view, seen in perspective, by default):\n"
    "  --azimuth DEG        turn the camera DEG degrees around the vertical axis\n"
    "  --elevation DEG      raise the camera DEG degrees above the horizontal\n"
    "  --orthographic       orthographic instead of perspective projection\n"
    "  A scene file with a camera of its own is seen through that camera; the\n"
    "  camera options then do not apply.\n"
    "\n"
    "Output:\n"
    "  -o, --output FILE    the PNG image to write (default: orvane.png)\n"
    "  --size WxH           image size in pixels (default: 512x512, at most 8192)\n"
    "  --background R,G,B   background colour, components in [0, 1] (default: 0,0,0)\n"
    "  --turntable N        N images around the vertical axis, 360/N degrees apart,\n"
    "                       numbered FILE_000.png, FILE_001.png, ...; a progress bar\n"
    "                       goes to standard error when it is a terminal\n"
    "  --stats              print load time, first-frame time, mean and median\n"
    "                       frame time, textures built and the OpenGL renderer\n"
    "\n"
    "Other:\n"
    "  --verbose            also show the messages of Coin and of the OpenGL driver\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Rendering is headless, through EGL on Mesa's surfaceless platform. The\n"
    "library's warnings are shown on standard error. On an error (a missing or\n"
    "broken input file, a scene that does not parse, an unknown option, an image\n"
    "that cannot be written) one line names the file and the cause and the exit\n"
    "status is 1 (2 for a wrong command line). Options take their value as the\n"
    "next argument or after '=' (--size=640x480).\n";
}

} // namespace orvane_render
