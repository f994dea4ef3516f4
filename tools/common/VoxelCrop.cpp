/*
 * Turns the text of a crop option into a block of voxels, tests it against a volume and gives its
 * box in object space. parse() fills either the inclusive indices first and last or, for text
 * ending in mm, the patient box low and high, without knowing the volume. resolve() turns a
 * patient box into first and last, so it has to run before check(), objectBox() and isWhole(),
 * which work from those indices alone. resolve() and check() both report through a string that is
 * empty on success.
 */
#include "VoxelCrop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "NumberText.h"

namespace orvane_tools {

namespace {

// Far beyond any volume, so that an index outside one is reported with
// the volume's extent rather than as malformed.
const long INDEX_LIMIT = 1000000;
const double MM_LIMIT = 1.0e6;
// A face of the box this close to a voxel's boundary (in voxels) lies on
// it: the voxel beyond is not taken for float rounding.
const double ON_BOUNDARY = 1.0e-3;

bool
parse_index(const std::string & text, int & index)
{
  // strtol reads an empty text as 0 and stops on its terminator, so without this test ":5" would
  // pass as 0:5.
  if (text.empty()) return false;
  errno = 0;
  char * end = nullptr;
  const long value = strtol(text.c_str(), &end, 10);
  // The limit also guarantees that the long fits the int it is cast to below.
  if (errno != 0 || *end != '\0' || value < -INDEX_LIMIT || value > INDEX_LIMIT) return false;
  index = int(value);
  return true;
}

} // namespace

// Checks only the form: the order of the ends and their fit in a volume are left to resolve() and
// check(). given and text are set once all three ranges have been read, while a failure part way
// can leave mm and some of the ends changed.
bool
VoxelCrop::parse(const std::string & value)
{
  const std::string suffix = "mm";
  this->mm = value.size() > suffix.size() &&
    value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
  const std::string ranges_text = this->mm ? value.substr(0, value.size() - suffix.size()) : value;
  if (ranges_text.empty()) return false;
  std::istringstream ranges(ranges_text);
  std::string range;
  int axis = 0;
  while (std::getline(ranges, range, ',')) {
    // A fourth range has to stop here, before it is written past the three-element arrays.
    if (axis == 3) return false;
    const size_t colon = range.find(':');
    if (colon == std::string::npos) return false;
    const std::string from = range.substr(0, colon), to = range.substr(colon + 1);
    const bool read = this->mm
      ? parseFiniteNumber(from, MM_LIMIT, this->low[axis]) &&
        parseFiniteNumber(to, MM_LIMIT, this->high[axis])
      : parse_index(from, this->first[axis]) && parse_index(to, this->last[axis]);
    if (!read) return false;
    axis++;
  }
  // getline yields no empty last range after a trailing comma, so "0:1,0:1,0:1," also counts three
  // and has to be caught by its last character.
  if (axis != 3 || ranges_text.back() == ',') return false;
  this->given = true;
  this->text = value;
  return true;
}

std::string
VoxelCrop::resolve(const SbMatrix & patienttoindex, const SbVec3s & dimensions)
{
  if (!this->mm) return std::string();
  bool ordered = true;
  for (int axis = 0; axis < 3; axis++) ordered = ordered && this->low[axis] < this->high[axis];
  if (!ordered) return "--crop " + this->text + ": each range must run low to high";
  // The box's corners in voxel indices; voxel i spans i - 1/2 to i + 1/2.
  SbBox3f indices;
  // All eight corners are needed because the matrix may rotate or flip the axes: the block then
  // covers the bounds of the turned box, and low in patient space need not be low in index.
  for (int corner = 0; corner < 8; corner++) {
    const SbVec3f patient(float((corner & 1) ? this->high[0] : this->low[0]),
                          float((corner & 2) ? this->high[1] : this->low[1]),
                          float((corner & 4) ? this->high[2] : this->low[2]));
    SbVec3f index;
    patienttoindex.multVecMatrix(patient, index);
    indices.extendBy(index);
  }
  bool inside = true;
  for (int axis = 0; axis < 3; axis++) {
    // For example, a box from 2.4 to 7.6 takes voxels 2 to 8, but one from 2.5 to 7.5 takes 3 to
    // 7, as floor(3.001) is 3 and ceil(6.999) is 7.
    const double from = std::floor(double(indices.getMin()[axis]) + 0.5 + ON_BOUNDARY);
    const double to = std::ceil(double(indices.getMax()[axis]) - 0.5 - ON_BOUNDARY);
    // Each end is clamped on one side only, so a box beyond the volume comes out with first above
    // last: with 10 voxels, one starting at index 12 gives 12 and 9.
    this->first[axis] = int(std::max(from, 0.0));
    this->last[axis] = int(std::min(to, double(dimensions[axis] - 1)));
    inside = inside && this->first[axis] <= this->last[axis];
  }
  if (inside) return std::string();
  // The volume's extent in the patient's space, to say where it lies.
  const SbMatrix indextopatient = patienttoindex.inverse();
  SbBox3f extent;
  for (int corner = 0; corner < 8; corner++) {
    const SbVec3f index((corner & 1) ? dimensions[0] - 0.5f : -0.5f,
                        (corner & 2) ? dimensions[1] - 0.5f : -0.5f,
                        (corner & 4) ? dimensions[2] - 0.5f : -0.5f);
    SbVec3f patient;
    indextopatient.multVecMatrix(index, patient);
    extent.extendBy(patient);
  }
  std::string spans;
  for (int axis = 0; axis < 3; axis++) {
    spans += (axis ? "," : "") + numberText(extent.getMin()[axis]) + ":" + numberText(extent.getMax()[axis]);
  }
  return "--crop " + this->text + ": the box lies outside the volume, which spans " + spans +
    "mm (R, A, S)";
}

std::string
VoxelCrop::check(const SbVec3s & dimensions) const
{
  bool inside = true;
  for (int axis = 0; axis < 3; axis++) {
    inside = inside && this->first[axis] >= 0 && this->first[axis] <= this->last[axis] &&
      this->last[axis] < int(dimensions[axis]);
  }
  if (inside) return std::string();
  std::ostringstream message;
  message << "--crop " << this->text << ": each range must run low to high within the volume's "
          << "voxels, 0:" << dimensions[0] - 1 << ",0:" << dimensions[1] - 1 << ",0:"
          << dimensions[2] - 1;
  return message.str();
}

// The last voxel is inclusive, hence the + 1: in a box from 0 to 10 with 5 voxels, the block 1 to
// 3 spans 2 to 8.
SbBox3f
VoxelCrop::objectBox(const SbVec3s & dimensions, const SbBox3f & box) const
{
  SbVec3f low, high;
  for (int axis = 0; axis < 3; axis++) {
    const float voxel = (box.getMax()[axis] - box.getMin()[axis]) / float(dimensions[axis]);
    low[axis] = box.getMin()[axis] + voxel * float(this->first[axis]);
    high[axis] = box.getMin()[axis] + voxel * float(this->last[axis] + 1);
  }
  return SbBox3f(low, high);
}

bool
VoxelCrop::isWhole(const SbVec3s & dimensions) const
{
  for (int axis = 0; axis < 3; axis++) {
    if (this->first[axis] != 0 || this->last[axis] != dimensions[axis] - 1) return false;
  }
  return true;
}

} // namespace orvane_tools
