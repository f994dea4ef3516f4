#ifndef ORVANE_PYXVALUEMAPPING_H
#define ORVANE_PYXVALUEMAPPING_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <cstdint>
#include <limits>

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
//
// The rule depends on the whole volume's Range only: parts of a volume
// held apart (one per MPI rank) measure their own values, merge the
// ranges and convert each part by the whole's rule.
class PyxValueMapping {
public:
  // What the rule depends on. Plain data, copied as bytes between
  // processes of one machine type.
  struct Range {
    // Integer values as stored; meaningful while int64fits.
    int64_t low = std::numeric_limits<int64_t>::max();
    int64_t high = std::numeric_limits<int64_t>::min();
    // The finite ones of value * fileslope + fileintercept.
    double finitelow = std::numeric_limits<double>::infinity();
    double finitehigh = -std::numeric_limits<double>::infinity();
    uint64_t count = 0;
    uint64_t nonfinite = 0;
    // No uint64 value above INT64_MAX (those cannot be shifted exactly).
    bool int64fits = true;

    void merge(const Range & other);
  };

  PyxValueMapping(void);

  // Adds count values of type to range.
  static void measure(const void * values, SoVRMedicalFileReader::FileValueType type,
                      size_t count, double fileslope, double fileintercept, Range & range);

  // Converts count values of type; fileslope and fileintercept are the
  // file's own rescaling (1 and 0 for none). Returns the new voxel
  // buffer (owned by the caller, delete[]), or NULL when it cannot be
  // allocated. The first form maps by the values' own range, the second
  // by whole, the range of a volume they are part of.
  uint8_t * convert(const void * values,
                    SoVRMedicalFileReader::FileValueType type, size_t count,
                    double fileslope, double fileintercept);
  uint8_t * convert(const void * values,
                    SoVRMedicalFileReader::FileValueType type, size_t count,
                    double fileslope, double fileintercept, const Range & whole);

  // Bytes of one value of type.
  static size_t valueBytes(SoVRMedicalFileReader::FileValueType type);

  SoVolumeData::DataType voxeltype;
  double slope;
  double intercept;
  // Values of those converted that were NaN or infinite.
  size_t nonfinite;
};

#endif /* !ORVANE_PYXVALUEMAPPING_H */
