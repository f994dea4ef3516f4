/*
 * Turns a short list of value and colour points into a 256-entry RGBA colour map for a transfer
 * function node. The points come from a built-in table or from a small text file, whose lines are
 * split into words and handed one statement at a time to a scratch preset; that replaces the
 * current one only once the whole file is accepted. Filling the map evaluates the points once per
 * entry, interpolating between neighbours. This relies on the points being in strictly increasing
 * order of value, which the file parser enforces.
 */
#include <DarezoZid/misc/SoTransferPreset.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include <unistd.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include "DarezoZid/readers/PyxOpenFile.h"

namespace {

// The value is a stored data value, or a fraction of the window from 0 to 1 when the preset is
// relative.
struct Point {
  double value;
  float rgba[4];
};

struct BuiltIn {
  const char * name;
  bool shaded, projection, relative;
  std::vector<Point> points;
};

// Values in Hounsfield units for CT; MR presets for values of a few
// hundred to a thousand (the usual 12-bit scanner range).
const std::vector<BuiltIn> &
built_ins(void)
{
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. These points bypass the checks in statement(): an entry added here must have its values
  // increasing and its colours in [0, 1].
  static const std::vector<BuiltIn> presets = {
    { "CT-Bone", true, false, false,
      { { -1000, { 0, 0, 0, 0 } }, { 150, { 0.55f, 0.25f, 0.15f, 0 } },
        { 250, { 0.88f, 0.60f, 0.29f, 0.25f } }, { 500, { 1.0f, 0.94f, 0.80f, 0.6f } },
        { 1500, { 1, 1, 1, 0.8f } } } },
    { "CT-Soft-Tissue", false, false, false,
      { { -1000, { 0, 0, 0, 0 } }, { -500, { 0.55f, 0.25f, 0.15f, 0 } },
        { -100, { 0.85f, 0.55f, 0.45f, 0.02f } }, { 60, { 0.90f, 0.35f, 0.30f, 0.15f } },
        { 300, { 1.0f, 0.90f, 0.80f, 0.3f } }, { 1500, { 1, 1, 1, 0.5f } } } },
    { "CT-Lung", false, false, false,
      { { -1000, { 0, 0, 0, 0 } }, { -900, { 0.25f, 0.35f, 0.90f, 0 } },
        { -750, { 0.60f, 0.70f, 1.0f, 0.05f } }, { -500, { 0.95f, 0.80f, 0.75f, 0.03f } },
        { -300, { 1.0f, 0.90f, 0.80f, 0 } }, { 3000, { 1, 1, 1, 0 } } } },
    { "CT-Angio", true, false, false,
      { { -1000, { 0, 0, 0, 0 } }, { 100, { 0.60f, 0.10f, 0.10f, 0 } },
        { 200, { 0.85f, 0.25f, 0.20f, 0.2f } }, { 400, { 1.0f, 0.85f, 0.70f, 0.6f } },
        { 1500, { 1, 1, 1, 0.8f } } } },
    { "CT-MIP", false, true, false,
      { { -200, { 0, 0, 0, 0 } }, { 600, { 1, 1, 1, 1 } } } },
    { "MR-Default", false, false, false,
      { { 0, { 0, 0, 0, 0 } }, { 20, { 0.17f, 0, 0, 0 } }, { 40, { 0.40f, 0.15f, 0.08f, 0.05f } },
        { 120, { 0.78f, 0.61f, 0.38f, 0.1f } }, { 220, { 0.85f, 0.84f, 0.79f, 0.15f } },
        { 1024, { 1, 1, 1, 0.2f } } } },
    { "MR-Angio", false, false, false,
      { { 0, { 0, 0, 0, 0 } }, { 150, { 0.50f, 0.10f, 0.10f, 0 } },
        { 250, { 0.90f, 0.40f, 0.30f, 0.2f } }, { 500, { 1, 0.95f, 0.85f, 0.6f } },
        { 1024, { 1, 1, 1, 0.8f } } } },
    { "Grey-Ramp", false, false, true,
      { { 0.05, { 0.05f, 0.05f, 0.05f, 0 } }, { 1, { 1, 1, 1, 0.1f } } } },
  };
  return presets;
}

std::string
name_list(void)
{
  std::string list;
  for (const BuiltIn & preset : built_ins()) list += (list.empty() ? "" : ", ") + std::string(preset.name);
  return list;
}

// Accepts a word only if all of it is a finite number below 1.0e9 in magnitude: "12x" fails
// because parsing stops at the x. The value may be overwritten even when this returns false.
bool
parse_number(const std::string & text, double & value)
{
  if (text.empty()) return false;
  // strtod() sets errno on overflow but does not clear it on success, so a leftover error would
  // reject a good number.
  errno = 0;
  char * end = nullptr;
  value = strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value) && std::fabs(value) < 1.0e9;
}

// 3D Slicer's volume property has 0.1, 0.9, 0.2, lit by a light kit of
// several lights; under the one headlight these strengths come nearest
// to the kit's brightness without a face towards the light brighter
// than unlit (see the README's figures).
const float DEFAULT_AMBIENT = 0.4f, DEFAULT_DIFFUSE = 0.6f, DEFAULT_SPECULAR = 0.2f;

// A preset is a few lines: a larger file is not one.
const uint64_t MAX_PRESET_BYTES = uint64_t(1) << 20;

// The whole text of a preset file, or false with the cause. Only a
// regular file is read: a FIFO would wait for a writer, a device such
// as /dev/zero never ends.
bool
read_text(const char * path, std::string & text, std::string & cause)
{
  PyxOpenFile file(path);
  if (!file.isOpen()) {
    cause = file.kind() ? std::string(file.kind()) + ", not a regular file" : strerror(file.error());
    return false;
  }
  // Checked before the buffer is sized, so an oversized file costs no memory.
  if (file.size() > MAX_PRESET_BYTES) {
    cause = std::to_string(file.size()) + " bytes, more than a preset file's 1 MiB";
    return false;
  }
  text.resize(size_t(file.size()));
  size_t done = 0;
  // A single read() may return fewer bytes than asked for or be interrupted by a signal, so the
  // loop goes on until the buffer is full or the file ends.
  while (done < text.size()) {
    const ssize_t got = read(file.descriptor(), &text[done], text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      cause = strerror(errno);
      return false;
    }
    if (got == 0) break;
    done += size_t(got);
  }
  // A file that shrank since its size was taken ends early; this cuts off the unused zero bytes.
  text.resize(done);
  return true;
}

// The first control character of a line (tabs and a DOS line end
// aside), or -1. A line holding one is not text, and its bytes do not
// belong in a message.
int
control_byte(const std::string & line)
{
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not negative and pass. A NUL byte
  // returns 0, which is why the caller tests for >= 0.
  for (unsigned char c : line) {
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f) return c;
  }
  return -1;
}

} // namespace

// The whole state of a preset, held by value, so the default memberwise copy is a full copy.
// Copying, assignment and readFile() depend on that.
class SoTransferPresetP {
public:
  SbString name;
  bool shaded = false, projection = false, relative = false;
  // Ambient, diffuse and specular strengths of the shading.
  float shading[3] = { DEFAULT_AMBIENT, DEFAULT_DIFFUSE, DEFAULT_SPECULAR };
  // Subtracted from each value before the points are looked up: a shift of 100 makes a point at
  // 150 apply at 200.
  double shift = 0.0;
  std::vector<Point> points;

  // One statement of a preset file; false with the cause.
  bool statement(const std::vector<std::string> & words, std::string & cause);
  bool shadingStatement(const std::vector<std::string> & words, std::string & cause);
};

// shading on | off | AMBIENT DIFFUSE SPECULAR; on: the default strengths.
bool
SoTransferPresetP::shadingStatement(const std::vector<std::string> & words, std::string & cause)
{
  // Either word also restores the default strengths, replacing any set by an earlier shading line.
  if (words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    this->shaded = words[1] == "on";
    SoTransferPreset::getDefaultShading(this->shading);
    return true;
  }
  double numbers[3];
  bool valid = words.size() == 4;
  // The size test comes first and stops the loop, so a short line is not indexed past its end.
  for (int i = 0; valid && i < 3; i++) {
    valid = parse_number(words[size_t(i) + 1], numbers[i]) && numbers[i] >= 0.0 && numbers[i] <= 1.0;
  }
  if (!valid) {
    cause = "'shading' takes on, off or AMBIENT DIFFUSE SPECULAR, each in [0, 1]";
    return false;
  }
  // Giving strengths turns shading on, even if all three are 0.
  this->shaded = true;
  for (int i = 0; i < 3; i++) this->shading[i] = float(numbers[i]);
  return true;
}

// Expects at least one word; readFile() skips lines that have none. A refused statement sets the
// cause and leaves the preset's fields as they were.
bool
SoTransferPresetP::statement(const std::vector<std::string> & words, std::string & cause)
{
  const std::string & keyword = words[0];
  // Sets the flag to true for the second word and false for the first: "units window" makes the
  // preset relative, "composition mip" makes it a projection.
  auto choice = [&](const char * a, const char * b, bool & second) {
    if (words.size() != 2 || (words[1] != a && words[1] != b)) {
      cause = "'" + keyword + "' takes " + a + " or " + b;
      return false;
    }
    second = words[1] == b;
    return true;
  };
  if (keyword == "name") {
    if (words.size() != 2) {
      cause = "'name' takes one word";
      return false;
    }
    this->name = words[1].c_str();
    return true;
  }
  if (keyword == "units") return choice("data", "window", this->relative);
  if (keyword == "shading") return this->shadingStatement(words, cause);
  if (keyword == "composition") return choice("alpha", "mip", this->projection);
  if (keyword != "point") {
    cause = "unknown statement '" + keyword + "' (expected name, units, shading, composition or point)";
    return false;
  }
  Point point;
  double numbers[5];
  bool valid = words.size() == 6;
  for (int i = 0; valid && i < 5; i++) valid = parse_number(words[size_t(i) + 1], numbers[i]);
  // Starts at 1 because only the colour and alpha are limited to [0, 1]; the value may be
  // negative, such as -1000. It runs only if all five numbers were parsed.
  for (int i = 1; valid && i < 5; i++) valid = numbers[i] >= 0.0 && numbers[i] <= 1.0;
  if (!valid) {
    cause = "a point is VALUE R G B A, with R G B A in [0, 1]";
    return false;
  }
  // Equal values are refused too, since evaluate() divides by the distance between neighbouring
  // points.
  if (!this->points.empty() && numbers[0] <= this->points.back().value) {
    cause = "the points' values must increase";
    return false;
  }
  point.value = numbers[0];
  for (int i = 0; i < 4; i++) point.rgba[i] = float(numbers[i + 1]);
  this->points.push_back(point);
  return true;
}

// Starts from a built-in, so that a new preset has points to evaluate. The name must stay in the
// table.
SoTransferPreset::SoTransferPreset(void) : pimpl(new SoTransferPresetP)
{
  this->setBuiltIn("Grey-Ramp");
}

SoTransferPreset::SoTransferPreset(const SoTransferPreset & other)
  : pimpl(new SoTransferPresetP(*other.pimpl))
{
}

// Copies the contents, not the pointer, so each preset keeps its own private object and assigning
// one to itself is harmless.
SoTransferPreset &
SoTransferPreset::operator=(const SoTransferPreset & other)
{
  *this->pimpl = *other.pimpl;
  return *this;
}

SoTransferPreset::~SoTransferPreset()
{
  delete this->pimpl;
}

// Matches without regard to case, so "ct-bone" finds CT-Bone, and the table's spelling becomes the
// name. A NULL or unknown name returns FALSE and changes nothing.
SbBool
SoTransferPreset::setBuiltIn(const char * name)
{
  if (!name) return FALSE;
  for (const BuiltIn & preset : built_ins()) {
    if (strcasecmp(name, preset.name) != 0) continue;
    this->pimpl->name = preset.name;
    this->pimpl->shaded = preset.shaded;
    getDefaultShading(this->pimpl->shading);
    this->pimpl->projection = preset.projection;
    this->pimpl->relative = preset.relative;
    this->pimpl->points = preset.points;
    return TRUE;
  }
  return FALSE;
}

const char *
SoTransferPreset::getBuiltInNames(void)
{
  // Static, so the returned pointer stays valid after the call.
  static const std::string names = name_list();
  return names.c_str();
}

SbBool
SoTransferPreset::readFile(const char * path, SbString & error)
{
  std::string text, cause;
  if (!read_text(path, text, cause)) {
    error.sprintf("'%s': %s", path, cause.c_str());
    return FALSE;
  }
  std::istringstream in(text);
  // Statements go into this scratch preset; an error on a late line leaves the current preset
  // untouched.
  SoTransferPresetP read;
  // The path serves as the name unless the file has a name statement.
  read.name = path;
  std::string line;
  int number = 0;
  // A preset is a few lines: a long file is not one.
  const int MAX_LINES = 10000;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the line in a text
    // editor.
    if (++number > MAX_LINES) {
      cause = "more than 10000 lines";
      break;
    }
    // Runs before the comment is cut off, so a control character after a '#' also refuses the
    // file.
    const int control = control_byte(line);
    if (control >= 0) {
      char hex[16];
      snprintf(hex, sizeof(hex), "0x%02x", unsigned(control));
      cause = std::string("not a text file (byte ") + hex + ")";
      break;
    }
    // Without a '#', find() gives npos and the whole line is kept. A '#' inside a word cuts it as
    // well: "name A#1" reads as A.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> parts;
    // Splitting at white space also drops the carriage return of a DOS line end.
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.empty()) continue;
    if (!read.statement(parts, cause)) break;
  }
  if (cause.empty() && read.points.size() < 2) {
    cause = "fewer than two points";
    // This fault belongs to no single line; 0 selects the message without a line number.
    number = 0;
  }
  if (!cause.empty()) {
    if (number > 0) error.sprintf("'%s', line %d: %s", path, number, cause.c_str());
    else error.sprintf("'%s': %s", path, cause.c_str());
    return FALSE;
  }
  *this->pimpl = read;
  return TRUE;
}

const SbString &
SoTransferPreset::getName(void) const
{
  return this->pimpl->name;
}

void
SoTransferPreset::setShift(double shift)
{
  this->pimpl->shift = shift;
}

double
SoTransferPreset::getShift(void) const
{
  return this->pimpl->shift;
}

SbBool
SoTransferPreset::isShaded(void) const
{
  return this->pimpl->shaded;
}

SbBool
SoTransferPreset::getShading(float strengths[3]) const
{
  // The strengths are filled in even when shading is off; the return value tells whether to use
  // them.
  std::copy(this->pimpl->shading, this->pimpl->shading + 3, strengths);
  return this->pimpl->shaded;
}

void
SoTransferPreset::getDefaultShading(float strengths[3])
{
  strengths[0] = DEFAULT_AMBIENT;
  strengths[1] = DEFAULT_DIFFUSE;
  strengths[2] = DEFAULT_SPECULAR;
}

SbBool
SoTransferPreset::isProjection(void) const
{
  return this->pimpl->projection;
}

SbBool
SoTransferPreset::isWindowRelative(void) const
{
  return this->pimpl->relative;
}

void
SoTransferPreset::evaluate(double value, float rgba[4]) const
{
  const std::vector<Point> & points = this->pimpl->points;
  const double at = value - this->pimpl->shift;
  // Becomes the index of the first point at or above the shifted value, or the number of points if
  // there is none.
  size_t next = 0;
  while (next < points.size() && points[next].value < at) next++;
  // At or below the first point, or above the last, the end point's colour is held rather than
  // extrapolated.
  if (next == 0 || next == points.size()) {
    const Point & end = points[next == 0 ? 0 : points.size() - 1];
    std::copy(end.rgba, end.rgba + 4, rgba);
    return;
  }
  const Point & a = points[next - 1];
  const Point & b = points[next];
  // Above 0 and at most 1, as the value lies above a and not above b. For CT-Bone at 200, between
  // the points at 150 and 250, t is 0.5 and alpha is halfway from 0 to 0.25, so 0.125.
  const float t = float((at - a.value) / (b.value - a.value));
  for (int c = 0; c < 4; c++) rgba[c] = a.rgba[c] + t * (b.rgba[c] - a.rgba[c]);
}

void
SoTransferPreset::fillColorMap(SoTransferFunction * transfer, double first, double last) const
{
  float map[4 * 256];
  for (int i = 0; i < 256; i++) {
    // Dividing by 255 puts entry 0 exactly on first and entry 255 exactly on last. From 0 to 1020,
    // entry 50 stands for the value 200. A relative preset uses the fraction itself and ignores
    // first and last.
    const double fraction = double(i) / 255.0;
    const double value = this->pimpl->relative ? fraction : first + fraction * (last - first);
    this->evaluate(value, &map[4 * i]);
  }
  transfer->predefColorMap = SoTransferFunction::NONE;
  transfer->colorMapType = SoTransferFunction::RGBA;
  // setValues() can lengthen the field but does not shorten it, so the size is set first to drop
  // the tail of a longer earlier map.
  transfer->colorMap.setNum(4 * 256);
  transfer->colorMap.setValues(0, 4 * 256, map);
}
