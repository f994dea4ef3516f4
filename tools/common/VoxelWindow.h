#ifndef ORVANE_TOOLS_VOXELWINDOW_H
#define ORVANE_TOOLS_VOXELWINDOW_H

// The window of data values that spans the colour map, and the 8-bit
// voxels seen through it. The library indexes its 256-entry maps with
// 8-bit values (16-bit voxels by their high byte), so the tool hands it
// voxels already windowed: a window of a few hundred units in 16-bit
// data keeps its full 256 steps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane_tools {

struct VoxelData {
  const void * voxels = nullptr;
  size_t count = 0;
  int bits = 8;                     // 8 or 16 (host byte order)
};

struct DataWindow {
  int low = 0, high = 255;          // in the data's units, low < high
  bool automatic = false;           // from the histogram
};

// The smallest and largest voxel value.
void valueRange(const VoxelData & data, int & min, int & max);

// The number of voxels of each value: 256 counts for 8-bit data, 65536
// for 16-bit data.
std::vector<size_t> valueHistogram(const VoxelData & data);

// The default window: 0 to 255 for 8-bit data; for 16-bit data the 0.5
// and 99.5 percentiles of the non-zero voxels (zero is the background of
// most scans), widened to at least two values.
DataWindow defaultWindow(const VoxelData & data);
// The same from the data's valueHistogram().
DataWindow defaultWindow(const std::vector<size_t> & histogram);

// Checks a window given by the user against the data: it must overlap
// the data's values and not go above the largest value of its bits. On
// failure returns false with the reason, which
// tells the data's range, in error.
bool checkWindow(const VoxelData & data, int low, int high, std::string & error);

// Whether the window shows the voxels as they are: 8-bit voxels through
// the whole range 0 to 255.
bool windowKeepsVoxels(const VoxelData & data, const DataWindow & window);

// The voxels through the window: low and below become 0, high and above
// 255, values between scale linearly, rounded to the nearest step.
std::vector<uint8_t> windowedVoxels(const VoxelData & data, const DataWindow & window);
// The same into `out`, which holds data.count bytes.
void windowVoxels(const VoxelData & data, const DataWindow & window, uint8_t * out);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_VOXELWINDOW_H
