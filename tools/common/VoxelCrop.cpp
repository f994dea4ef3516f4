#include "VoxelCrop.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace orvane_tools {

namespace {

// Far beyond any volume, so that an index outside one is reported with
// the volume's extent rather than as malformed.
const long INDEX_LIMIT = 1000000;

bool
parse_index(const std::string & text, int & index)
{
  if (text.empty()) return false;
  errno = 0;
  char * end = nullptr;
  const long value = strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < -INDEX_LIMIT || value > INDEX_LIMIT) return false;
  index = int(value);
  return true;
}

} // namespace

bool
VoxelCrop::parse(const std::string & value)
{
  std::istringstream ranges(value);
  std::string range;
  int axis = 0;
  while (std::getline(ranges, range, ',')) {
    if (axis == 3) return false;
    const size_t colon = range.find(':');
    if (colon == std::string::npos) return false;
    if (!parse_index(range.substr(0, colon), this->first[axis]) ||
        !parse_index(range.substr(colon + 1), this->last[axis])) return false;
    axis++;
  }
  if (axis != 3 || value.back() == ',') return false;
  this->given = true;
  this->text = value;
  return true;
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

} // namespace orvane_tools
