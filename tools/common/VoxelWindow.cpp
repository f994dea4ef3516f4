/*
 * Chooses and checks the range of data values to show, and maps voxels through it to bytes. The
 * passes over the voxels and the percentiles are left to PyxVoxelWindow; the code here adds the
 * defaults, the special cases and the messages.
 */
#include "VoxelWindow.h"

#include "DarezoZid/misc/PyxVoxelWindow.h"

#include <algorithm>
#include <cmath>

namespace orvane_tools {

// Data without voxels reports 0 to 0.
void
valueRange(const VoxelData & data, int & min, int & max)
{
  min = max = 0;
  if (data.count > 0) PyxVoxelWindow::valueRange(data.voxels, data.bits, data.count, min, max);
}

std::vector<size_t>
valueHistogram(const VoxelData & data)
{
  return PyxVoxelWindow::histogram(data.voxels, data.bits, data.count);
}

// Only 16-bit data pays for counting a histogram; the rest gets the fixed 0 to 255.
DataWindow
defaultWindow(const VoxelData & data)
{
  if (data.bits != 16) return DataWindow();
  return defaultWindow(valueHistogram(data));
}

// The bit depth is told by the number of counts: up to 256 keeps the fixed window, with automatic
// left false.
DataWindow
defaultWindow(const std::vector<size_t> & histogram)
{
  DataWindow window;
  if (histogram.size() <= 256) return window;
  window.automatic = true;
  PyxVoxelWindow::percentileWindow(histogram, window.low, window.high);
  return window;
}

// Sharing a single value is enough overlap, and low may be negative. That low is below high is not
// tested here, and error is left alone on success.
bool
checkWindow(const VoxelData & data, int low, int high, std::string & error)
{
  int min = 0, max = 0;
  valueRange(data, min, max);
  const int limit = (data.bits == 16) ? 65535 : 255;
  // With 8-bit data from 10 to 200, a window of 100,300 fails on the limit and 210,250 on the
  // overlap.
  if (high <= limit && low <= max && high >= min) return true;
  const std::string window = "--window " + std::to_string(low) + "," + std::to_string(high);
  const std::string range = std::to_string(data.bits) + "-bit values range from " +
    std::to_string(min) + " to " + std::to_string(max);
  // A window may overlap the data and still reach past what its voxels
  // can hold: that is the cause to name, not the overlap.
  if (high > limit) {
    error = window + " goes above " + std::to_string(limit) + ", the largest " +
      std::to_string(data.bits) + "-bit value; the data's " + range;
  }
  else {
    error = window + " lies outside the data: its " + range;
  }
  return false;
}

bool
windowKeepsVoxels(const VoxelData & data, const DataWindow & window)
{
  return data.bits == 8 && window.low == 0 && window.high == 255;
}

std::vector<uint8_t>
windowedVoxels(const VoxelData & data, const DataWindow & window)
{
  std::vector<uint8_t> out(data.count);
  windowVoxels(data, window, out.data());
  return out;
}

// The caller provides the storage for out, one byte per voxel whatever the depth of the data.
void
windowVoxels(const VoxelData & data, const DataWindow & window, uint8_t * out)
{
  PyxVoxelWindow::apply(data.voxels, data.bits, data.count, window.low, window.high, out);
}

} // namespace orvane_tools
