#include "VoxelWindow.h"

#include <algorithm>
#include <cmath>

namespace orvane_tools {

namespace {

const double LOW_PERCENTILE = 0.5;
const double HIGH_PERCENTILE = 99.5;

template <typename T>
void
range_of(const T * voxels, size_t count, int & min, int & max)
{
  T low = count ? voxels[0] : T(0), high = low;
  for (size_t i = 0; i < count; i++) {
    low = std::min(low, voxels[i]);
    high = std::max(high, voxels[i]);
  }
  min = int(low);
  max = int(high);
}

// The smallest value v with at least `percent` of the non-zero voxels at
// or below v.
int
percentile(const std::vector<size_t> & histogram, size_t nonzero, double percent)
{
  const double wanted = nonzero * percent / 100.0;
  size_t seen = 0;
  for (size_t value = 1; value < histogram.size(); value++) {
    seen += histogram[value];
    if (double(seen) >= wanted && seen > 0) return int(value);
  }
  return int(histogram.size()) - 1;
}

template <typename T>
void
apply_window(const T * voxels, size_t count, const DataWindow & window, uint8_t * out)
{
  const double scale = 255.0 / double(window.high - window.low);
  for (size_t i = 0; i < count; i++) {
    const int value = int(voxels[i]);
    if (value <= window.low) out[i] = 0;
    else if (value >= window.high) out[i] = 255;
    else out[i] = uint8_t(std::lround(double(value - window.low) * scale));
  }
}

} // namespace

void
valueRange(const VoxelData & data, int & min, int & max)
{
  if (data.bits == 16) range_of(static_cast<const uint16_t *>(data.voxels), data.count, min, max);
  else range_of(static_cast<const uint8_t *>(data.voxels), data.count, min, max);
}

std::vector<size_t>
valueHistogram(const VoxelData & data)
{
  std::vector<size_t> histogram(size_t(1) << data.bits, 0);
  if (data.bits == 16) {
    const uint16_t * voxels = static_cast<const uint16_t *>(data.voxels);
    for (size_t i = 0; i < data.count; i++) histogram[voxels[i]]++;
  }
  else {
    const uint8_t * voxels = static_cast<const uint8_t *>(data.voxels);
    for (size_t i = 0; i < data.count; i++) histogram[voxels[i]]++;
  }
  return histogram;
}

DataWindow
defaultWindow(const VoxelData & data)
{
  if (data.bits != 16) return DataWindow();
  return defaultWindow(valueHistogram(data));
}

DataWindow
defaultWindow(const std::vector<size_t> & histogram)
{
  DataWindow window;
  if (histogram.size() <= 256) return window;
  size_t nonzero = 0;
  for (size_t value = 1; value < histogram.size(); value++) nonzero += histogram[value];
  window.automatic = true;
  if (nonzero == 0) {
    window.low = 0;
    window.high = 1;
    return window;
  }
  window.low = percentile(histogram, nonzero, LOW_PERCENTILE);
  window.high = percentile(histogram, nonzero, HIGH_PERCENTILE);
  // One value among the non-zero voxels: it gets the map's last entry.
  if (window.high <= window.low) window.low = window.high - 1;
  return window;
}

bool
checkWindow(const VoxelData & data, int low, int high, std::string & error)
{
  int min = 0, max = 0;
  valueRange(data, min, max);
  const int limit = (data.bits == 16) ? 65535 : 255;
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

void
windowVoxels(const VoxelData & data, const DataWindow & window, uint8_t * out)
{
  if (data.bits == 16) {
    apply_window(static_cast<const uint16_t *>(data.voxels), data.count, window, out);
  }
  else {
    apply_window(static_cast<const uint8_t *>(data.voxels), data.count, window, out);
  }
}

} // namespace orvane_tools
