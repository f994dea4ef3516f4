#ifndef ORVANE_PYXVALUEMAPPING_H
#define ORVANE_PYXVALUEMAPPING_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <cstdint>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVRMedicalFileReader.h>

// Turns the values of a file into unsigned 8- or 16-bit voxels by one
// linear rule, and remembers its inverse: voxel v stands for the file
// value v * slope + intercept.
//
// - Integer values the file does not rescale (or rescales by a slope
//   of 1 and a whole intercept) stay as they are, 8-bit ones in 8 bits
//   and wider ones in 16; when some are negative or too large for the
//   voxel type, all are shifted up by minus their minimum, which fits
//   when their range does.
// - Everything else (floating point, other slopes, integer ranges wider
//   than 65535) is mapped from its minimum to 0 and its maximum to
//   65535: v = round((value - min) * 65535 / (max - min)). Values that
//   are not finite become 0 and are counted.
class PyxValueMapping {
public:
  PyxValueMapping(void);

  // Converts count values of type; fileslope and fileintercept are the
  // file's own rescaling (1 and 0 for none). Returns the new voxel
  // buffer (owned by the caller, delete[]), or NULL when it cannot be
  // allocated.
  uint8_t * convert(const void * values,
                    SoVRMedicalFileReader::FileValueType type, size_t count,
                    double fileslope, double fileintercept);

  SoVolumeData::DataType voxeltype;
  double slope;
  double intercept;
  // Values that were NaN or infinite.
  size_t nonfinite;
};

#endif /* !ORVANE_PYXVALUEMAPPING_H */
