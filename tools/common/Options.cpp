/*
 * Turns a tool's command line into an Options value, and the same table of options into its --help
 * text. startCommandLine() calls parseOptions(), whose Parser walks argv, looks each option up
 * among the table's rows for this tool and lets the row's handler parse and store the value.
 * Checks that involve several options wait until the walk is over, so they do not depend on the
 * order given. A handler that returns false ends parsing with an error text built from its row.
 * The lists of names in help and errors are filled in from the library when the text is made.
 */
#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <Inventor/SbName.h>
#include <Inventor/SoDB.h>

#include <DarezoZid/misc/SoTransferPreset.h>
#include <DarezoZid/misc/SoWindowLevel.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "InputFile.h"

namespace orvane_tools {

namespace {

// Bounds width and height separately, not their product. This limit and the two below are spelled
// out again in the table's help or expected texts, which have to change with them.
const int MAX_IMAGE_SIDE = 8192;
const int MAX_TURNTABLE_FRAMES = 100000;
const int MAX_SLICES = 65536;
// Shared by the --window row and windowError(), so that a window refused while parsing and one
// refused later read alike.
const char * const WINDOW_EXPECTED =
  "LOW,HIGH with 0 <= LOW < HIGH <= 65535, or LOW < HIGH in the units of a "
  "NIfTI, NRRD or DICOM file";

// The name is not owned: it points to a literal or into Coin's name table.
struct NamedValue {
  const char * name;
  int value;
};

// The default look's map: grey i/255 for entry i.
const char * const LINEAR_GREY_NAME = "LINEAR_GREY";
// In the --colormap texts, the names of the predefined maps.
const char * const MAP_NAMES = "@MAPS@";
// In the --preset texts, the built-in presets' names.
const char * const PRESET_NAMES = "@PRESETS@";
// In the --wl texts, the CT windows' names.
const char * const CT_WINDOW_NAMES = "@CTWINDOWS@";

// The linear grey ramp, the default, then the predefined colour maps by
// the names of SoTransferFunction's PredefColorMap enumeration, read
// from its field (NONE, the explicit map, has nothing to choose from the
// command line: the ramp takes its value).
std::vector<NamedValue>
make_colormaps(void)
{
  // Coin and then the volume library have to be initialized before a node of theirs can be made,
  // and the enumeration's names are read from such a node's field.
  SoDB::init();
  SoVolumeRendering::init();
  SoTransferFunction * node = new SoTransferFunction;
  // Coin nodes are reference counted and start at zero. The unref() below frees the node, so
  // field, a reference into it, must not be used after that.
  node->ref();
  std::vector<NamedValue> maps = { { LINEAR_GREY_NAME, PyxLookMaps::LINEAR_GREY } };
  const SoSFEnum & field = node->predefColorMap;
  for (int i = 0; i < field.getNumEnums(); i++) {
    SbName name;
    const int value = field.getEnum(i, name);
    if (value == SoTransferFunction::NONE) continue;
    // Enum names live as long as Coin's name table: for good. GRAY is
    // among them, as GREY's other name.
    maps.push_back({ name.getString(), value });
  }
  node->unref();
  return maps;
}

const std::vector<NamedValue> &
colormaps(void)
{
  // Built on the first call and kept for later ones, so nothing here starts Coin until a map's
  // name or the list of maps is needed.
  static const std::vector<NamedValue> maps = make_colormaps();
  return maps;
}

// "GREY, TEMPERATURE, ..." with last before the last name.
std::string
map_list(const char * last)
{
  const std::vector<std::string> names = colormapNames();
  std::string list;
  for (size_t i = 0; i < names.size(); i++) {
    // The last separator has no comma: names A, B and C with last "or" give "A, B or C", two names
    // give "A or B", and a single one stands alone.
    if (i > 0) list += (i + 1 == names.size()) ? std::string(" ") + last + " " : ", ";
    list += names[i];
  }
  return list;
}

// text with MAP_NAMES replaced by the maps' names.
std::string
with_map_names(const char * text, const char * last)
{
  std::string result = text;
  // Each marker is replaced once, at its first place, and a text without markers passes unchanged.
  // The maps' list is made only when its marker is there, as making it starts Coin.
  const size_t at = result.find(MAP_NAMES);
  if (at != std::string::npos) result.replace(at, strlen(MAP_NAMES), map_list(last));
  const size_t presets = result.find(PRESET_NAMES);
  if (presets != std::string::npos) {
    result.replace(presets, strlen(PRESET_NAMES), SoTransferPreset::getBuiltInNames());
  }
  const size_t windows = result.find(CT_WINDOW_NAMES);
  if (windows != std::string::npos) {
    result.replace(windows, strlen(CT_WINDOW_NAMES), SoWindowLevel::getCTWindowList());
  }
  return result;
}

// The whole text as a decimal integer from low to high; result is written only on success.
// Callers' bounds have to fit an int, since the range check is what keeps the cast exact. Leading
// blanks and a plus sign pass, as strtol skips them.
bool
parse_int(const std::string & text, long low, long high, int & result)
{
  if (text.empty()) return false;
  errno = 0;
  char * end = NULL;
  long value = strtol(text.c_str(), &end, 10);
  // end stands on the first character not read, so "12a" and "3.5" fail here. A number too large
  // for a long shows only in errno, which strtol never clears itself, hence the reset above.
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  result = int(value);
  return true;
}

// A finite number within -1e6 to 1e6 with nothing after it; result is written only on success. It
// is rounded to a float, about 7 digits, so callers that need a double read the text again with
// strtod.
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
  // The second search starts behind the first separator: "1,2" gives "1" and "2", while "1,2,3"
  // and "12" fail. Either part may be empty, as in ",5"; refusing that is left to the callers.
  size_t at = text.find(sep);
  if (at == std::string::npos || text.find(sep, at + 1) != std::string::npos) return false;
  first = text.substr(0, at);
  second = text.substr(at + 1);
  return true;
}

// FILE.mp4 or FILE.gif, any case.
bool
is_movie_name(const std::string & path)
{
  const size_t dot = path.rfind('.');
  // A dot that starts the file's name begins no extension, so ".mp4" and "out/.gif" are refused. A
  // dot in a folder's name does no harm: "a.b/film" yields "b/film", which matches neither
  // extension.
  if (dot == std::string::npos || dot == 0 || path[dot - 1] == '/') return false;
  const std::string extension = path.substr(dot + 1);
  return strcasecmp(extension.c_str(), "mp4") == 0 || strcasecmp(extension.c_str(), "gif") == 0;
}

// Splits at the first x or X, so "1x2x3" leaves "2x3" as the height, which parse_int() refuses.
// The width may already be stored when the height fails.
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

// Exactly three numbers in [0, 1] with commas between, used for colours and for the three light
// strengths alike. Components before a bad one are already stored when this returns false.
bool
parse_colour(const std::string & text, float colour[3])
{
  std::string rest = text;
  for (int i = 0; i < 3; i++) {
    // The first two rounds need a comma and take what stands before it; the third takes the rest,
    // which must have none. "0.1,0.2" fails in the second round, "0,0,0,0" in the third.
    size_t at = rest.find(',');
    std::string part = (i < 2) ? rest.substr(0, at) : rest;
    if ((i < 2 && at == std::string::npos) || (i == 2 && rest.find(',') != std::string::npos)) return false;
    if (!parse_float(part, colour[i]) || colour[i] < 0.0f || colour[i] > 1.0f) return false;
    if (i < 2) rest = rest.substr(at + 1);
  }
  return true;
}

bool
parse_colormap(const std::string & text, int & value, std::string & name)
{
  std::string upper;
  // Case is ignored and a hyphen stands for an underscore, so "linear-grey" finds LINEAR_GREY. The
  // outputs are set together and only on a match, and name takes the table's spelling, not the
  // user's. The cast keeps toupper() off negative values.
  for (char c : text) upper += (c == '-') ? '_' : char(toupper(static_cast<unsigned char>(c)));
  for (const NamedValue & map : colormaps()) {
    if (upper == map.name) {
      value = map.value;
      name = map.name;
      return true;
    }
  }
  return false;
}

// The strengths come in the order of --shading's A,D,S.
void
set_strengths(Options & o, const float strengths[3])
{
  o.shadeambient = strengths[0];
  o.shadediffuse = strengths[1];
  o.shadespecular = strengths[2];
}

// on: the presets' default strengths; A,D,S: these.
bool
set_shading(Options & o, const std::string & text)
{
  float strengths[3];
  // The defaults are fetched first, so that "on" and "off" both store them and only other text is
  // parsed over them.
  SoTransferPreset::getDefaultShading(strengths);
  if (text != "on" && text != "off" && !parse_colour(text, strengths)) return false;
  // shadingset says that the command line has decided, which takePresetShading() respects even for
  // "off". shadingstrengths marks numbers given by hand, which slicesShading() may refuse but does
  // not replace.
  o.shadingset = true;
  o.shadingstrengths = text != "on" && text != "off";
  o.shading = text != "off";
  set_strengths(o, strengths);
  return true;
}

// Case is ignored, and an unknown word leaves the output as it was; the next two parsers work the
// same way.
bool
parse_composition(const std::string & text, Composition & composition)
{
  if (strcasecmp(text.c_str(), "alpha") == 0) composition = Composition::ALPHA;
  else if (strcasecmp(text.c_str(), "mip") == 0) composition = Composition::MIP;
  else if (strcasecmp(text.c_str(), "sum") == 0) composition = Composition::SUM;
  else return false;
  return true;
}

bool
parse_renderer(const std::string & text, Renderer & renderer)
{
  if (strcasecmp(text.c_str(), "raycast") == 0) renderer = Renderer::RAYCAST;
  else if (strcasecmp(text.c_str(), "slices") == 0) renderer = Renderer::SLICES;
  else return false;
  return true;
}

bool
parse_textures(const std::string & text, Textures & textures)
{
  if (strcasecmp(text.c_str(), "auto") == 0) textures = Textures::AUTO;
  else if (strcasecmp(text.c_str(), "2d") == 0) textures = Textures::TEX2D;
  else if (strcasecmp(text.c_str(), "3d") == 0) textures = Textures::TEX3D;
  else return false;
  return true;
}

// "z:64" gives axis 2 and index 64. The index is held against a fixed bound only, as no volume has
// been read at this point.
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

// "A,B,C,D": the plane A x + B y + C z = D, (A, B, C) not zero.
bool
parse_plane(const std::string & text, float plane[4])
{
  std::string rest = text;
  for (int i = 0; i < 4; i++) {
    const size_t at = rest.find(',');
    // A comma is needed in the first three rounds and forbidden in the fourth, so both three and
    // five numbers fail: "1,1,0" does so in the third round, where no comma is left.
    if ((i < 3) != (at != std::string::npos)) return false;
    if (!parse_float(i < 3 ? rest.substr(0, at) : rest, plane[i])) return false;
    if (i < 3) rest = rest.substr(at + 1);
  }
  // A zero normal describes no plane. D is not tested, so 1,1,0,0 is accepted as a plane through
  // the origin.
  return plane[0] != 0.0f || plane[1] != 0.0f || plane[2] != 0.0f;
}

// "LOW,HIGH" with low <= high (or low < high when `strict`), both in
// [0, limit].
bool
parse_range(const std::string & text, long limit, bool strict, int & low, int & high)
{
  // The low end may be stored although the high end or the order then fails, so both outputs count
  // only when this returns true.
  std::string lowtext, hightext;
  if (!split_pair(text, ',', lowtext, hightext)) return false;
  return parse_int(lowtext, 0, limit, low) && parse_int(hightext, 0, limit, high) &&
    (strict ? low < high : low <= high);
}

// "LOW,HIGH": two finite numbers, low < high.
bool
parse_value_range(const std::string & text, double & low, double & high);

// The window LOW,HIGH, given as `given` (for messages).
bool
set_window(Options & o, const std::string & text, const std::string & given)
{
  // The text is kept in two readings. windowvoxels says whether it is also a pair of whole numbers
  // in 0 to 65535, and only then do windowlow and windowhigh count; "-150,250" and "0.5,10" clear
  // it and still succeed as file units. Parser::run() refuses such a window for the built-in
  // volume. A later call replaces the window, so the last one given counts.
  o.windowset = true;
  o.windowtext = text;
  o.windowgiven = given;
  o.windowvoxels = parse_range(text, 65535, true, o.windowlow, o.windowhigh);
  return parse_value_range(text, o.windowfilelow, o.windowfilehigh);
}

// "WIDTH,LEVEL" or a CT window's name: the window level -/+ width / 2.
bool
set_width_level(Options & o, const std::string & text)
{
  double width, level;
  // A CT window's name is tried first; any other text must be a pair of numbers with a positive
  // width. parse_float() only checks them, and strtod reads them again to keep digits that a float
  // would lose.
  if (!SoWindowLevel::findCTWindow(text.c_str(), width, level)) {
    std::string widthtext, leveltext;
    float w, l;
    if (!split_pair(text, ',', widthtext, leveltext) || !parse_float(widthtext, w) ||
        !parse_float(leveltext, l) || w <= 0.0f) {
      return false;
    }
    width = strtod(widthtext.c_str(), NULL);
    level = strtod(leveltext.c_str(), NULL);
  }
  double low, high;
  SoWindowLevel::toWindow(width, level, low, high);
  char window[64];
  // The window goes on as text, so that --wl and --window share one path: 400,50 becomes
  // "-150,250". The computed ends meet parse_float()'s limit too, so 1000000,1000000 is refused
  // because its high end is 1500000.
  snprintf(window, sizeof(window), "%.10g,%.10g", low, high);
  return set_window(o, window, std::string("--wl ") + text + " (--window " + window + ")");
}

// parse_float() checks form and size, and strtod gives the doubles that are compared. 100000 and
// 100000.001 would be equal as floats but make a proper window here; equal ends are refused.
bool
parse_value_range(const std::string & text, double & low, double & high)
{
  std::string lowtext, hightext;
  float l, h;
  if (!split_pair(text, ',', lowtext, hightext)) return false;
  if (!parse_float(lowtext, l) || !parse_float(hightext, h)) return false;
  low = strtod(lowtext.c_str(), NULL);
  high = strtod(hightext.c_str(), NULL);
  return low < high;
}

// Zero is refused and one accepted. A number too small for a float, such as 1e-50, turns into zero
// and is refused as well.
bool
parse_opacity(const std::string & text, float & opacity)
{
  return parse_float(text, opacity) && opacity > 0.0f && opacity <= 1.0f;
}

// "-y" gives axis 1 and sign -1, "z" and "+z" give axis 2 and sign 1. The sign is written even
// when the text then fails, so it counts only when this returns true.
bool
parse_up(const std::string & text, int & axis, int & sign)
{
  std::string name = text;
  sign = 1;
  if (!name.empty() && (name[0] == '-' || name[0] == '+')) {
    sign = (name[0] == '-') ? -1 : 1;
    name = name.substr(1);
  }
  // One letter must be left after the sign, which refuses "", "-" and "--x".
  if (name.size() != 1) return false;
  switch (tolower(static_cast<unsigned char>(name[0]))) {
  case 'x': axis = 0; return true;
  case 'y': axis = 1; return true;
  case 'z': axis = 2; return true;
  default: return false;
  }
}

// Guesses the kind of an input file from its name: ".iv" is a scene,
// ".vol" a volume; anything else is a scene when it starts like one.
InputKind
input_kind(const std::string & path)
{
  // The name decides first, so a file ending in .iv or .vol is not opened here. After a dot in a
  // folder's name the extension holds a slash and matches neither.
  size_t dot = path.rfind('.');
  std::string extension = (dot == std::string::npos) ? std::string() : path.substr(dot);
  if (strcasecmp(extension.c_str(), ".iv") == 0) return InputKind::SCENE;
  if (strcasecmp(extension.c_str(), ".vol") == 0) return InputKind::VOL;
  // Something other than a regular file is not sniffed (a FIFO would
  // block); the loader refuses it.
  const char * kind;
  FILE * file = openRegularFile(path, kind);
  // VOL also stands for everything that is not known to be a scene, a file that did not open
  // included.
  if (!file) return InputKind::VOL;
  char head[6] = { 0 };
  size_t got = fread(head, 1, sizeof(head), file);
  fclose(file);
  // Fewer than five bytes cannot hold either mark, so got is tested first. head has no terminator
  // when six bytes were read, which is why the comparison is limited to five.
  if (got >= 5 && (strncmp(head, "#Inve", 5) == 0 || strncmp(head, "#VRML", 5) == 0)) {
    return InputKind::SCENE;
  }
  return InputKind::VOL;
}

// --- the table -----------------------------------------------------------

// Where --help lists a row.
enum class Group { VOLUME, CAMERA, OUTPUT, OTHER };

// One section of --help; a footer is printed through indented(), the heading as it stands.
struct GroupText {
  Group group;
  const char * heading;
  const char * footer;   // printed under the group's rows, or null
};

// optionHelp() prints the groups in this order and a row only under its own group, so a Group
// without an entry here would be parsed but missing from --help.
const GroupText GROUPS[] = {
  { Group::VOLUME, "Volume (a volume file or folder, or the built-in volume; not for\n"
    "scene files):", nullptr },
  { Group::CAMERA, "Camera (the whole scene is in view, seen in perspective, by default):",
    "A scene file with a camera of its own is seen through that camera; the\n"
    "camera options then do not apply." },
  { Group::OUTPUT, "Output:", nullptr },
  { Group::OTHER, "Other:", nullptr },
};

// What giving a row's option says about the command line as a whole.
enum Effect : unsigned {
  // The bits combine in a row's effects. Parser::option() remembers the first option given with
  // each bit, in volumeoption and cameraoption.
  SHAPES_VOLUME = 1u,   // applies to the scene built for a volume only
  MOVES_CAMERA = 2u,    // applies to the tool's own camera only
};

// A row's handler stores the value; false when the value is not valid,
// and the parser then names the option, the value and `expected`.
typedef bool (*OptionHandler)(Options & options, const std::string & value);

// One option: how it is found, parsed, explained and refused. A null argument makes it a flag,
// whose handler gets an empty text. A flag's expected is null too, so its handler must return
// true: a refusal would build the error text from that null.
struct OptionRow {
  const char * name;       // "--colormap"
  const char * alias;      // a short form ("-o"), or null
  const char * argument;   // the value's name in --help, or null for a flag
  const char * help;       // lines separated by '\n'
  const char * expected;   // what a valid value looks like
  Group group;
  unsigned effects;        // Effect bits
  unsigned tools;          // Tool bits
  OptionHandler handler;
};

// Rows of one group appear in --help in this order, whatever stands between them. find_row() takes
// the first match, so a name or alias must not occur twice for one tool. Handlers may set their
// flags before the value is checked, since a failure ends the whole parse. Only the last line of a
// help text is wrapped to the width; the others are printed as broken here and have to be kept
// short by hand.
const OptionRow OPTION_ROWS[] = {
  // Volume
  { "--colormap", nullptr, "NAME",
    "colour map: LINEAR_GREY (the default, grey i/255 for\n"
    "entry i) or a predefined map of the library (GREY, also\n"
    "GRAY, is white under a rising alpha: darker mid-tones,\n"
    "entry 128 shows 92). One of: @MAPS@",
    "@MAPS@",
    Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      o.colormapset = true;
      return parse_colormap(v, o.colormap, o.colormapname);
    } },
  { "--window", nullptr, "LOW,HIGH",
    "data values LOW to HIGH (in the data's units) span the\n"
    "colour map; below is air, above the map's last entry.\n"
    "NIfTI, NRRD and DICOM files take the file's own units\n"
    "(e.g. Hounsfield units for CT, decimals allowed).\n"
    "Default: a DICOM file's Window Center and Width where\n"
    "it has them, else 0,255 for 8-bit data and for 16-bit\n"
    "data the 0.5 and 99.5 percentiles of the non-zero voxels",
    WINDOW_EXPECTED, Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return set_window(o, v, "--window " + v); } },
  { "--wl", nullptr, "WIDTH,LEVEL|NAME",
    "the window as its width and level (centre), in the\n"
    "data's units: --wl 400,50 is --window -150,250 (the\n"
    "last --window or --wl given counts); or a CT window by\n"
    "name, in Hounsfield units as width,level: @CTWINDOWS@",
    "WIDTH,LEVEL with WIDTH > 0, or @CTWINDOWS@",
    Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return set_width_level(o, v); } },
  { "--remap", nullptr, "LOW,HIGH",
    "keep only the colour map entries LOW to HIGH visible\n"
    "(entries 0 to 255, after the window)",
    "LOW,HIGH with 0 <= LOW <= HIGH <= 255: the colour map has 256 entries",
    Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      o.remapset = true;
      // LOW may equal HIGH here, unlike in a window: "5,5" keeps a single entry.
      return parse_range(v, COLORMAP_ENTRIES - 1, false, o.remaplow, o.remaphigh);
    } },
  { "--textures", nullptr, "KIND",
    "auto (the default: the library chooses), 2d or 3d:\n"
    "the volumes' texture storage hint, also for scene files.\n"
    "3d is used where OpenGL offers 3D textures and the\n"
    "library rates them fast enough (PYX_FORCE_3D_TEXTURES=1\n"
    "skips the rating)",
    "auto, 2d or 3d", Group::VOLUME, 0, TOOL_ALL,
    [](Options & o, const std::string & v) {
      o.texturesset = true;
      return parse_textures(v, o.textures);
    } },
  { "--renderer", nullptr, "KIND",
    "raycast (the default: SoVolumeRayCast, rays cast on the\n"
    "GPU where OpenGL offers GLSL and 3D textures, else slices)\n"
    "or slices (SoVolumeRender's stacks of textured slices)",
    "raycast or slices", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      o.rendererset = true;
      return parse_renderer(v, o.renderer);
    } },
  { "--crop", nullptr, "X0:X1,Y0:Y1,Z0:Z1[mm]",
    "draw only the voxels X0 to X1, Y0 to Y1 and Z0 to Z1\n"
    "(voxel indices from 0, both ends included) where they\n"
    "lie; the rest of the volume stays out of the picture.\n"
    "With mm after the last number, a box in the patient's\n"
    "coordinates (RAS, mm; NIfTI, NRRD, DICOM): the voxels\n"
    "that cover it, e.g. --crop -40:40,-60:20,0:50mm",
    "three ranges of voxel indices, e.g. 0:63,10:40,0:31, or of mm ending in mm, e.g. -40:40,-60:20,0:50mm",
    Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return o.crop.parse(v); } },
  { "--clip", nullptr, "NX,NY,NZ,D",
    "cut away the volume beyond the plane NX x + NY y +\n"
    "NZ z = D, keeping the side the normal (NX,NY,NZ) points\n"
    "to; in the patient's coordinates (RAS, mm) for NIfTI,\n"
    "NRRD and DICOM, else the volume's box. Up to 6 times",
    "NX,NY,NZ,D: four numbers, the normal not 0; at most 6 planes",
    Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return o.clips.add(v); } },
  { "--preset", nullptr, "NAME",
    "a transfer function in the data's units (Hounsfield\n"
    "units for CT): colour and opacity points, linear between.\n"
    "CT-Bone and CT-Angio shade, CT-MIP projects; Grey-Ramp\n"
    "is a linear grey ramp over the window. One of: @PRESETS@",
    "@PRESETS@", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      // A new preset each time and an empty presetfile make the last of --preset and --preset-file
      // count: takePreset() reads a file whenever presetfile is not empty, and that replaces a
      // preset made here.
      o.preset = std::make_shared<SoTransferPreset>();
      o.presetfile.clear();
      return bool(o.preset->setBuiltIn(v.c_str()));
    } },
  { "--preset-file", nullptr, "FILE",
    "a transfer function of your own, from a text file of\n"
    "'point VALUE R G B A' lines (see the manual page)",
    "a file name", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      // Only the name is kept; takePreset() reads the file once all arguments are parsed.
      o.presetfile = v;
      return !v.empty();
    } },
  { "--shift", nullptr, "VALUE",
    "moves the preset's points by VALUE data units (default 0)",
    "a number", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return parse_float(v, o.presetshift); } },
  { "--shading", nullptr, "on|off|A,D,S",
    "gradient shading of alpha blending, lit by the headlight\n"
    "(default: on for CT-Bone and CT-Angio, off otherwise);\n"
    "A,D,S (each 0 to 1) weighs ambient, diffuse and specular\n"
    "light; on is 0.4,0.6,0.2 (a preset file's own\n"
    "strengths for it), with --renderer slices the diffuse\n"
    "light alone; ambient and specular need the ray caster",
    "on, off or AMBIENT,DIFFUSE,SPECULAR, each 0 to 1", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return set_shading(o, v); } },
  { "--composition", nullptr, "MODE",
    "alpha (alpha blending, the default), mip (maximum\n"
    "intensity) or sum (sum intensity). mip and sum project\n"
    "the values and colour the projection by the map; sum\n"
    "is the integral along each ray over the box's diagonal,\n"
    "scaled so that the first image's brightest pixel takes\n"
    "the map's last entry",
    "alpha, mip or sum", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      o.compositionset = true;
      return parse_composition(v, o.composition);
    } },
  { "--opacity", nullptr, "SCALE",
    "alpha blending: the opacity of one voxel of the map's\n"
    "last entry (default 0.1); opacity rises with the value\n"
    "from none below 5% of the map, and is corrected for the\n"
    "distance between slices",
    "a number in (0, 1]", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return parse_opacity(v, o.opacity); } },
  { "--slices", nullptr, "N", "draw N slices (default: one per voxel layer)",
    "a slice count from 1 to 65536", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) { return parse_int(v, 1, MAX_SLICES, o.slices); } },
  { "--ortho", nullptr, "AXIS:INDEX",
    "draw the one axis-aligned slice INDEX across AXIS\n"
    "(x, y or z) instead of the volume, e.g. --ortho z:64,\n"
    "drawn opaque and coloured like a mip",
    "AXIS:INDEX, AXIS x, y or z", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      // The axis and index cannot tell by themselves that a slice was asked for, since x:0 is a
      // valid choice; the flag does.
      o.ortho = true;
      return parse_ortho(v, o.orthoaxis, o.orthoindex);
    } },
  { "--oblique", nullptr, "A,B,C,D",
    "draw the cut of the plane A x + B y + C z = D (in the\n"
    "volume's own coordinates) instead of the volume, e.g.\n"
    "--oblique 1,1,0,0, drawn opaque and coloured like a mip;\n"
    "needs 3D textures",
    "A,B,C,D, four numbers with A, B, C not all 0", Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string & v) {
      o.oblique = true;
      return parse_plane(v, o.obliqueplane);
    } },
  { "--skin", nullptr, nullptr,
    "draw the volume's six outer voxel layers as a solid\n"
    "block instead of the volume, coloured like a mip",
    nullptr, Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string &) { return o.skin = true; } },
  { "--compress", nullptr, nullptr,
    "let OpenGL compress the textures (lossy: colours may\n"
    "be off by many levels; off by default)",
    nullptr, Group::VOLUME, SHAPES_VOLUME, TOOL_ALL,
    [](Options & o, const std::string &) { return o.compress = true; } },

  // Camera
  { "--azimuth", nullptr, "DEG", "turn the camera DEG degrees around the up axis",
    "an angle in degrees", Group::CAMERA, MOVES_CAMERA, TOOL_ALL,
    [](Options & o, const std::string & v) { return parse_float(v, o.azimuth); } },
  { "--elevation", nullptr, "DEG", "raise the camera DEG degrees above the horizontal",
    "an angle in degrees", Group::CAMERA, MOVES_CAMERA, TOOL_ALL,
    [](Options & o, const std::string & v) { return parse_float(v, o.elevation); } },
  { "--up", nullptr, "AXIS",
    "x, y, z, -x, -y or -z: the axis shown upwards, about\n"
    "which the turntable turns (default: z, superior, for\n"
    "NIfTI, NRRD and DICOM files with an orientation, shown in\n"
    "the patient's space, x right, y anterior; z for VOL files,\n"
    "which are mostly heads stored with z up; -y for a single\n"
    "image without an orientation and for TIFF stacks (row 0\n"
    "at the top); -z for SEG-Y cubes (samples downwards); y\n"
    "otherwise).\n"
    "The camera starts on the +z side, on the +y side when\n"
    "AXIS is z or -z",
    "x, y, z, -x, -y or -z", Group::CAMERA, MOVES_CAMERA, TOOL_ALL,
    [](Options & o, const std::string & v) {
      o.upset = true;
      return parse_up(v, o.upaxis, o.upsign);
    } },
  { "--orthographic", nullptr, nullptr, "orthographic instead of perspective projection",
    nullptr, Group::CAMERA, MOVES_CAMERA, TOOL_ALL,
    [](Options & o, const std::string &) { return o.orthographic = true; } },
  { "--convention", nullptr, "NAME",
    "how slices of a file with an orientation face you:\n"
    "radiological (the patient's right on the image's left,\n"
    "the default for DICOM) or neurological (right on the\n"
    "right, the default for the other files)",
    "radiological or neurological", Group::CAMERA, 0, TOOL_ALL,
    [](Options & o, const std::string & v) {
      // These names are matched in their exact case, unlike those of --composition or --renderer.
      if (v == "radiological") o.convention = Convention::RADIOLOGICAL;
      else if (v == "neurological") o.convention = Convention::NEUROLOGICAL;
      else return false;
      return true;
    } },
  { "--orientation", nullptr, nullptr,
    "label the view: the patient directions (R/L, A/P, S/I)\n"
    "on the sides of a slice, a labelled axes triad in the\n"
    "corner of a 3D view (a seismic cube's inline, crossline\n"
    "and time/depth; x, y and z without an orientation)",
    nullptr, Group::CAMERA, 0, TOOL_ALL,
    [](Options & o, const std::string &) { return o.orientation = true; } },
  { "--legend", nullptr, nullptr,
    "a colour bar of the map over the window shown, its ticks\n"
    "in the file's units (Hounsfield units for CT)",
    nullptr, Group::CAMERA, 0, TOOL_ALL,
    [](Options & o, const std::string &) { return o.legend = true; } },
  { "--annotate", nullptr, nullptr,
    "the file's name, the window and a scale bar in mm (on\n"
    "slices and orthographic views of a file with a size in mm)",
    nullptr, Group::CAMERA, 0, TOOL_ALL,
    [](Options & o, const std::string &) { return o.annotate = true; } },

  // Output
  { "--output", "-o", "FILE", "the PNG image to write (default: orvane.png)", "a file name",
    Group::OUTPUT, 0, TOOL_RENDER,
    [](Options & o, const std::string & v) {
      o.output = v;
      // Keeps a name that was given apart from the default one, which matters to --movie: it
      // writes the numbered PNGs only when --output is given.
      o.outputset = true;
      return !v.empty();
    } },
  { "--snapshot", nullptr, "FILE",
    "draw the 3D view once, write it to the PNG image FILE\n"
    "and exit",
    "a file name", Group::OUTPUT, 0, TOOL_VIEW,
    [](Options & o, const std::string & v) {
      o.snapshot = v;
      return !v.empty();
    } },
  { "--layout", nullptr, "single|mpr",
    "single: the 3D view alone (the default); mpr: the axial,\n"
    "coronal and sagittal slices with a crosshair beside the\n"
    "3D view, each as large as --size",
    "single or mpr", Group::OUTPUT, 0, TOOL_VIEW,
    [](Options & o, const std::string & v) {
      o.mpr = v == "mpr";
      return v == "single" || v == "mpr";
    } },
  { "--size", nullptr, "WxH", "image size in pixels (default: 512x512, at most 8192)",
    "WxH, 1 to 8192 each", Group::OUTPUT, 0, TOOL_ALL,
    [](Options & o, const std::string & v) { return parse_size(v, o.width, o.height); } },
  { "--background", nullptr, "R,G,B", "background colour, components in [0, 1] (default: 0,0,0)",
    "R,G,B, each in [0, 1]", Group::OUTPUT, 0, TOOL_ALL,
    [](Options & o, const std::string & v) { return parse_colour(v, o.background); } },
  { "--turntable", nullptr, "N",
    "N images around the up axis, 360/N degrees apart,\n"
    "numbered FILE_000.png, FILE_001.png, ...; a progress bar\n"
    "goes to standard error when it is a terminal",
    "a frame count from 1 to 100000", Group::OUTPUT, MOVES_CAMERA, TOOL_RENDER,
    [](Options & o, const std::string & v) {
      // The count starts at 1, which leaves 0 in turntable to mean that no turntable was asked
      // for; Parser::run() relies on that for --movie.
      return parse_int(v, 1, MAX_TURNTABLE_FRAMES, o.turntable);
    } },
  { "--movie", nullptr, "FILE",
    "write the --turntable as a movie, FILE.mp4 (H.264) or\n"
    "FILE.gif (animated GIF); the numbered PNGs are written\n"
    "too only when --output is given",
    "a file name ending in .mp4 or .gif", Group::OUTPUT, MOVES_CAMERA, TOOL_RENDER,
    [](Options & o, const std::string & v) {
      o.movie = v;
      // Only the name is checked here. Whether there are frames to write is checked in
      // Parser::run(), as --turntable may still follow.
      return is_movie_name(v);
    } },
  { "--fps", nullptr, "N", "the movie's frames per second (default: 25)",
    "a frame rate from 1 to 120", Group::OUTPUT, MOVES_CAMERA, TOOL_RENDER,
    [](Options & o, const std::string & v) { return parse_int(v, 1, 120, o.fps); } },
  { "--stats", nullptr, nullptr,
    "print load time, first-frame time, mean and median\n"
    "frame time, textures built, the OpenGL renderer, the\n"
    "window, the path the volumes were drawn on and what\n"
    "the 2D/3D timing test rated; for NIfTI, NRRD, DICOM,\n"
    "TIFF and SEG-Y files also the format, spacing, value\n"
    "mapping and orientation",
    nullptr, Group::OUTPUT, 0, TOOL_RENDER,
    [](Options & o, const std::string &) { return o.stats = true; } },

  // A folder of DICOM files
  { "--series", nullptr, "UID|N",
    "read the DICOM series UID (its Series Instance UID), or\n"
    "the Nth that --list-series lists, of the INPUT folder\n"
    "(default: the series with the most files)",
    "a Series Instance UID or a number from 1", Group::OTHER, 0, TOOL_ALL,
    [](Options & o, const std::string & v) {
      // Kept as text: whether it is a number or a UID is not decided here.
      o.series = v;
      return !v.empty();
    } },
  { "--list-series", nullptr, nullptr,
    "list the DICOM series of the INPUT folder and its\n"
    "subfolders, numbered as --series takes them (most files\n"
    "first), and exit",
    nullptr, Group::OTHER, 0, TOOL_ALL,
    [](Options & o, const std::string &) { return o.listseries = true; } },

  { "--mpi", nullptr, nullptr,
    "run under mpirun: each rank reads and casts one part\n"
    "of a k-d split of the volume, rank 0 composites the\n"
    "parts (IceT) and writes the image; with --stats each\n"
    "rank's read, draw and composite times, bytes read and\n"
    "memory",
    nullptr, Group::OUTPUT, 0, TOOL_RENDER,
    [](Options & o, const std::string &) { return o.mpi = true; } },

  // Other
  { "--verbose", nullptr, nullptr, "also show the messages of Coin and of the OpenGL driver",
    nullptr, Group::OTHER, 0, TOOL_ALL,
    [](Options & o, const std::string &) { return o.verbose = true; } },
  { "--help", "-h", nullptr, "show this help and exit", nullptr, Group::OTHER, 0, TOOL_ALL,
    [](Options & o, const std::string &) { return o.help = true; } },
  { "--version", nullptr, nullptr, "show the version and exit", nullptr, Group::OTHER, 0, TOOL_ALL,
    [](Options & o, const std::string &) { return o.version = true; } },
};

// Null when this tool has no such option; one that only another tool has is passed over and so
// reported as unknown. Names match in full and in exact case, without abbreviations. The row
// returned belongs to the static table.
const OptionRow *
find_row(Tool tool, const std::string & name)
{
  for (const OptionRow & row : OPTION_ROWS) {
    if (!(row.tools & tool)) continue;
    if (name == row.name || (row.alias && name == row.alias)) return &row;
  }
  return nullptr;
}

// --- parsing -------------------------------------------------------------

class Parser {
public:
  // options and error are the caller's and have to outlive the parser. Reading starts at 1, behind
  // the program's name.
  Parser(Tool tool, int argc, char ** argv, Options & options, std::string & error)
    : tool(tool), argc(argc), argv(argv), options(options), error(error), at(1) { }

  bool run(void);
  bool takePreset(void);
  bool slicesShading(void);

private:
  bool option(const std::string & name, const std::string * inlinevalue);
  bool value(const std::string & name, const std::string * inlinevalue, std::string & result);

  Tool tool;
  int argc;
  char ** argv;
  Options & options;
  std::string & error;
  // Index in argv of the argument being read. value() moves it on to the value it takes, and the
  // loop in run() then steps past that.
  int at;
};

// A preset file is read now, so that its fault costs no loading; the
// preset's composition and shading are the defaults of what it shows.
bool
Parser::takePreset(void)
{
  Options & o = this->options;
  if (!o.presetfile.empty()) {
    o.preset = std::make_shared<SoTransferPreset>();
    SbString cause;
    if (!o.preset->readFile(o.presetfile.c_str(), cause)) {
      this->error = "--preset-file " + std::string(cause.getString());
      return false;
    }
  }
  // Without a preset, shading and composition stay as the command line left them.
  if (!o.preset) return true;
  // Applied only now, so that --shift may stand before or after the preset on the command line.
  o.preset->setShift(o.presetshift);
  // Leaves compositionset alone, so parseOptions() does not take a projecting preset for a
  // --composition that clashes with --ortho, --oblique or --skin.
  if (o.preset->isProjection() && !o.compositionset) o.composition = Composition::MIP;
  takePresetShading(o);
  return true;
}

// The slices take the library's diffuse lighting alone: the default
// strengths and a preset's give way to it, strengths given refuse them.
bool
Parser::slicesShading(void)
{
  Options & o = this->options;
  if (!o.shading || o.renderer != Renderer::SLICES) return true;
  // Given by hand, 0,1,0 passes and 0.4,0.6,0.2 is refused. A plain "on" or a preset's strengths
  // are not refused but replaced by 0,1,0 below.
  if (o.shadingstrengths && (o.shadeambient > 0.0f || o.shadespecular > 0.0f)) {
    this->error = "--shading with ambient or specular light needs the ray caster (--renderer raycast)";
    return false;
  }
  if (!o.shadingstrengths) {
    const float diffuse[3] = { 0.0f, 1.0f, 0.0f };
    set_strengths(o, diffuse);
  }
  return true;
}

bool
Parser::run(void)
{
  // Once "--" was seen, each further argument is an input file, even one that begins with a
  // hyphen.
  bool optionsended = false;
  for (; this->at < this->argc; this->at++) {
    std::string arg = this->argv[this->at];
    if (!optionsended && arg == "--") {
      optionsended = true;
      continue;
    }
    // A lone "-" counts as an input name. A separate value that begins with a hyphen does not get
    // here, as value() has already stepped over it: of --window -150,250 this loop sees only
    // --window.
    if (!optionsended && arg.size() > 1 && arg[0] == '-') {
      size_t equals = arg.find('=');
      // Only long options take an inline value. "--wl=400,50" is split at its first equals sign,
      // and later ones stay in the value; "-o=x" is looked up whole and not found. An empty value,
      // as in "--output=", still goes to the handler.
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
  // The input is classified after the loop, because setInput() chooses an up axis only when --up
  // was not given, and --up may follow the file's name.
  if (!this->options.input.empty()) setInput(this->options, this->options.input);
  // The preset has to come before slicesShading(): it can switch shading on, and its strengths
  // then have to be fitted to the slices.
  if (!this->takePreset()) return false;
  if (!this->slicesShading()) return false;
  if (!this->options.movie.empty() && this->options.turntable == 0) {
    this->error = "--movie needs --turntable N, the frames it is made of";
    return false;
  }
  // The built-in volume has no units of its own: its window is in voxel
  // values. A file's is checked once the file says what its units are.
  if (this->options.windowset && !this->options.windowvoxels &&
      this->options.kind == InputKind::BUILTIN) {
    this->error = windowError(this->options);
    return false;
  }
  return true;
}

bool
Parser::value(const std::string & name, const std::string * inlinevalue, std::string & result)
{
  // An inline value leaves the position alone. Otherwise the next argument is taken whatever it
  // looks like, which is what lets negative numbers through.
  if (inlinevalue) {
    result = *inlinevalue;
    return true;
  }
  if (this->at + 1 >= this->argc) {
    this->error = "option " + name + " needs a value";
    return false;
  }
  // For "-o out.png" at the start, the position moves from 1 to 2 here, and the loop in run() goes
  // on at 3.
  result = this->argv[++this->at];
  return true;
}

bool
Parser::option(const std::string & name, const std::string * inlinevalue)
{
  const OptionRow * row = find_row(this->tool, name);
  if (!row) {
    this->error = "unknown option '" + name + "' (see --help)";
    return false;
  }
  std::string text;
  // A flag refuses an inline value and leaves the argument after it to run(), which may take it as
  // the input.
  if (!row->argument) {
    if (inlinevalue) {
      this->error = "option " + name + " takes no value";
      return false;
    }
  }
  else if (!this->value(name, inlinevalue, text)) return false;

  if (!row->handler(this->options, text)) {
    this->error = "invalid value '" + text + "' for " + name + " (expected " +
      with_map_names(row->expected, "or") + ")";
    return false;
  }
  // Only the first option of each kind is remembered, under the name as typed; later ones do not
  // replace it. A refused value does not get this far.
  if ((row->effects & SHAPES_VOLUME) && this->options.volumeoption.empty()) {
    this->options.volumeoption = name;
  }
  if ((row->effects & MOVES_CAMERA) && this->options.cameraoption.empty()) {
    this->options.cameraoption = name;
  }
  return true;
}

// --- help ----------------------------------------------------------------

const size_t HELP_COLUMN = 23;

// The last line of text broken before it passes the help's width.
std::string
wrapped(const std::string & text)
{
  // The room beside the option column: 79 - 23 = 56 characters.
  const size_t width = 79 - HELP_COLUMN;
  // Only the last line is filled anew, because the name lists stand there and make it grow; the
  // lines before it keep their breaks.
  const size_t lastline = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  std::string result = text.substr(0, lastline);
  std::string line;
  size_t start = lastline;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the blank before the word: a line of 50 and a word of 6 make 57, more than 56, and
    // break. A word longer than the width is not cut but gets a line of its own, as an empty line
    // does not break.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      result += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return result + line;
}

std::string
row_help(const OptionRow & row)
{
  std::string left = "  ";
  if (row.alias) left += std::string(row.alias) + ", ";
  left += row.name;
  if (row.argument) left += std::string(" ") + row.argument;
  // At least two blanks have to fit before the help column, or the help starts on the next line. "
  // --colormap NAME" has 17 characters and gets 6 blanks; "  --wl WIDTH,LEVEL|NAME" has 23 and
  // breaks.
  left += (left.size() + 1 < HELP_COLUMN) ? std::string(HELP_COLUMN - left.size(), ' ')
                                          : "\n" + std::string(HELP_COLUMN, ' ');
  std::string text = left;
  // Wrapping comes after the names are filled in, since only then is the length known. The blanks
  // after each break keep the lines under the help column.
  for (char c : wrapped(with_map_names(row.help, "and"))) {
    text += c;
    if (c == '\n') text += std::string(HELP_COLUMN, ' ');
  }
  return text + "\n";
}

std::string
indented(const char * text)
{
  // Two blanks open the text and follow each break, which sets a footer level with the option
  // names above it.
  std::string result = "  ";
  for (const char * c = text; *c; c++) {
    result += *c;
    if (*c == '\n') result += "  ";
  }
  return result + "\n";
}

} // namespace

std::vector<std::string>
colormapNames(void)
{
  std::vector<std::string> names;
  for (const NamedValue & map : colormaps()) {
    // GRAY is left out of the lists as GREY's second name, though parse_colormap() still accepts
    // it. The rest keep the table's order, LINEAR_GREY first.
    if (strcmp(map.name, "GRAY") != 0) names.push_back(map.name);
  }
  return names;
}

// Matches names as --colormap does but leaves colormapset alone. On false the map and its name
// stay as they were.
bool
setColormap(Options & options, const std::string & name)
{
  return parse_colormap(name, options.colormap, options.colormapname);
}

void
takePresetShading(Options & options)
{
  // A --shading on the command line outranks the preset, even when it says off.
  if (options.shadingset) return;
  float strengths[3];
  // Without a preset, or with one that does not shade, shading goes off, which also clears what an
  // earlier preset switched on. The strengths are then left as they were.
  options.shading = options.preset && options.preset->getShading(strengths);
  if (options.shading) set_strengths(options, strengths);
}

void
setInput(Options & options, const std::string & path)
{
  // Parser::run() passes options.input itself as path, so input must not be cleared or changed
  // before path is used for the last time.
  options.input = path;
  // This may open the file and read its first bytes; a file that cannot be opened is no error
  // here.
  options.kind = input_kind(path);
  // The slice a single image was shown as is not the next file's.
  if (options.orthofromfile) {
    options.ortho = false;
    options.orthofromfile = false;
  }
  // An --up from the command line holds for each file set later. Otherwise the axis starts again
  // from the default of the file's kind, z for VOL and y for the rest, so nothing is carried over
  // from the file before.
  if (options.upset) return;
  options.upaxis = (options.kind == InputKind::VOL) ? 2 : 1;
  options.upsign = 1;
}

bool
parseOptions(Tool tool, int argc, char ** argv, Options & options, std::string & error)
{
  Parser parser(tool, argc, argv, options, error);
  if (!parser.run()) return false;
  // --help and --version do not cut parsing short: a bad option beside them is still an error.
  // They only skip the checks below.
  if (options.help || options.version) return true;
  // Names the shape for the second message. Its order of choice does not matter, since more than
  // one shape is refused before the name is used.
  const char * shape = options.ortho ? "--ortho" : options.oblique ? "--oblique"
    : options.skin ? "--skin" : nullptr;
  if (int(options.ortho) + int(options.oblique) + int(options.skin) > 1) {
    error = "--ortho, --oblique and --skin each draw in place of the volume: give one of them";
    return false;
  }
  // --slices stores at least 1, so a count above 0 is taken as given.
  if (shape && (options.compositionset || options.slices > 0)) {
    error = std::string(shape) + " draws no volume: it takes no --composition or --slices";
    return false;
  }
  return true;
}

std::string
optionHelp(Tool tool)
{
  std::string text;
  for (const GroupText & group : GROUPS) {
    // The rows are gathered before the heading is written, so a group without options for this
    // tool leaves neither a heading nor a blank line.
    std::string rows;
    for (const OptionRow & row : OPTION_ROWS) {
      if (row.group == group.group && (row.tools & tool)) rows += row_help(row);
    }
    if (rows.empty()) continue;
    if (!text.empty()) text += "\n";
    text += std::string(group.heading) + "\n" + rows;
    if (group.footer) text += indented(group.footer);
  }
  return text;
}

std::string
windowError(const Options & options)
{
  // windowgiven starts with the option used, and 5 is the length of "--wl ". For --wl it holds
  // both forms, as in "--wl 400,50 (--window -150,250)", so the message shows the user's text and
  // the window made from it.
  const std::string what = options.windowgiven.compare(0, 5, "--wl ") == 0
    ? "window " + options.windowgiven : "value '" + options.windowtext + "' for --window";
  return "invalid " + what + " (expected " + WINDOW_EXPECTED + ")";
}

// True means that the tool goes on, and status is then not written. False means that it should
// exit with status: 2 after a usage error, 0 after --help or --version. The message or text is
// already printed by then, errors to stderr and the rest to stdout.
bool
startCommandLine(Tool tool, const char * name, const char * version, const std::string & help,
                 int argc, char ** argv, Options & options, int & status)
{
  // The usage error's exit status, as for every command-line tool here.
  const int EXIT_USAGE = 2;
  std::string error;
  if (!parseOptions(tool, argc, argv, options, error)) {
    fprintf(stderr, "%s: %s\n", name, error.c_str());
    status = EXIT_USAGE;
    return false;
  }
  if (options.help || options.version) {
    // With both options given, the help is shown and the version is not.
    if (options.help) fputs(help.c_str(), stdout);
    else printf("%s %s\n", name, version);
    status = 0;
    return false;
  }
  return true;
}

} // namespace orvane_tools
