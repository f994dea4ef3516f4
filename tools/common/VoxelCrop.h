#ifndef ORVANE_TOOLS_VOXELCROP_H
#define ORVANE_TOOLS_VOXELCROP_H

// --crop X0:X1,Y0:Y1,Z0:Z1: the block of voxels a volume is drawn of,
// inclusive voxel indices along each axis; or, with "mm" after the last
// number, a box in patient coordinates (RAS, mm), drawn as the block of
// voxels that covers it.

#include <string>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbVec3s.h>

namespace orvane_tools {

struct VoxelCrop {
  bool given = false;
  bool mm = false;           // the ranges are in patient mm, not voxels
  std::string text;          // as given, for messages
  int first[3] = { 0, 0, 0 };
  int last[3] = { 0, 0, 0 };
  double low[3] = { 0.0, 0.0, 0.0 };   // mm: the box, along R, A and S
  double high[3] = { 0.0, 0.0, 0.0 };

  // Reads "X0:X1,Y0:Y1,Z0:Z1" (whole numbers) or "X0:X1,Y0:Y1,Z0:Z1mm"
  // (finite numbers); false if malformed.
  bool parse(const std::string & value);
  // A crop in mm as the voxels that cover its box: `patienttoindex`
  // takes a point of the patient's space to its voxel index, centres on
  // whole numbers (Inventor's row-vector matrix). Empty when they lie in
  // a volume of `dimensions` voxels (the box clamped to it); otherwise
  // the message naming the option. A crop in voxels stays as it is.
  std::string resolve(const SbMatrix & patienttoindex, const SbVec3s & dimensions);
  // Empty when the block lies in a volume of `dimensions` voxels, low to
  // high; otherwise the message naming the option and the volume's extent.
  std::string check(const SbVec3s & dimensions) const;
  // The block in the object space of a data node of `box`: voxel i of n
  // covers [i, i + 1] / n of the box along its axis.
  SbBox3f objectBox(const SbVec3s & dimensions, const SbBox3f & box) const;
  // Whether the block is the whole volume of `dimensions` voxels.
  bool isWhole(const SbVec3s & dimensions) const;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_VOXELCROP_H
