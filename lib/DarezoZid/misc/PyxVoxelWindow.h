#ifndef ORVANE_PYXVOXELWINDOW_H
#define ORVANE_PYXVOXELWINDOW_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <cstdint>
#include <vector>

// The window of stored voxel values that spans the colour map, and the
// 8-bit voxels seen through it, shared by SoVolumeScene and the tools.
// The library indexes its 256-entry maps with 8-bit values (16-bit
// voxels by their high byte), so a window of a few hundred units in
// 16-bit data is shown through 8-bit voxels made through it: it keeps
// its 256 steps.
class PyxVoxelWindow {
public:
  // The smallest and largest of count voxels (count > 0; host byte order
  // for 16 bits).
  static void valueRange(const void * voxels, int bits, size_t count, int & min, int & max);

  // The number of voxels of each value: 256 counts for 8 bits, 65536
  // for 16 bits (host byte order).
  static std::vector<size_t> histogram(const void * voxels, int bits, size_t count);

  // The default window of 16-bit data from its histogram: the 0.5 and
  // 99.5 percentiles of the non-zero voxels (zero is the background of
  // most scans), widened to at least two values; 0 to 1 without any.
  static void percentileWindow(const std::vector<size_t> & histogram, int & low, int & high);

  // The voxels through the window (low < high, stored values): low and
  // below become 0, high and above 255, values between scale linearly,
  // rounded to the nearest step. `out` holds count bytes.
  static void apply(const void * voxels, int bits, size_t count, double low, double high,
                    uint8_t * out);
};

#endif /* !ORVANE_PYXVOXELWINDOW_H */
