#ifndef ORVANE_TOOLS_VOXELCROP_H
#define ORVANE_TOOLS_VOXELCROP_H

// --crop X0:X1,Y0:Y1,Z0:Z1: the block of voxels a volume is drawn of,
// inclusive voxel indices along each axis.

#include <string>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3s.h>

namespace orvane_tools {

struct VoxelCrop {
  bool given = false;
  std::string text;          // as given, for messages
  int first[3] = { 0, 0, 0 };
  int last[3] = { 0, 0, 0 };

  // Reads "X0:X1,Y0:Y1,Z0:Z1" (whole numbers); false if malformed.
  bool parse(const std::string & value);
  // Empty when the block lies in a volume of `dimensions` voxels, low to
  // high; otherwise the message naming the option and the volume's extent.
  std::string check(const SbVec3s & dimensions) const;
  // The block in the object space of a data node of `box`: voxel i of n
  // covers [i, i + 1] / n of the box along its axis.
  SbBox3f objectBox(const SbVec3s & dimensions, const SbBox3f & box) const;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_VOXELCROP_H
