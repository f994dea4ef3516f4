/*!
  \class PyxVoxelWindow PyxVoxelWindow.h DarezoZid/misc/PyxVoxelWindow.h
  \brief Windows of stored voxel values and the 8-bit voxels through them.
*/

#include "DarezoZid/misc/PyxVoxelWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Half a percent of the non-zero voxels falls outside the window at each end, so a few extreme
// values do not stretch it.
const double LOW_PERCENTILE = 0.5;
const double HIGH_PERCENTILE = 99.5;

// The smallest value v with at least `percent` of the non-zero voxels at
// or below v.
int
percentile(const std::vector<size_t> & histogram, size_t nonzero, double percent)
{
  // With 1000 non-zero voxels, 0.5 percent asks for 5 of them and 99.5 percent for 995.
  const double wanted = nonzero * percent / 100.0;
  size_t seen = 0;
  // Starting at 1 leaves out the zero voxels, as the count in nonzero does; the two must agree.
  for (size_t value = 1; value < histogram.size(); value++) {
    seen += histogram[value];
    if (double(seen) >= wanted && seen > 0) return int(value);
  }
  return int(histogram.size()) - 1;
}

template <typename T>
void
range_of(const T * voxels, size_t count, int & min, int & max)
{
  T low = voxels[0], high = voxels[0];
  for (size_t i = 1; i < count; i++) {
    low = std::min(low, voxels[i]);
    high = std::max(high, voxels[i]);
  }
  min = int(low);
  max = int(high);
}

template <typename T>
void
apply_window(const T * voxels, size_t count, double low, double high, uint8_t * out)
{
  // Needs high > low, or this divides by zero. A window of 0 to 510 gives 0.5, so value 101 scales
  // to 50.5 and is stored as 51.
  const double scale = 255.0 / (high - low);
  for (size_t i = 0; i < count; i++) {
    const double value = double(voxels[i]);
    // With both ends handled first, what is left scales to between 0 and 255 and fits a byte.
    if (value <= low) out[i] = 0;
    else if (value >= high) out[i] = 255;
    else out[i] = uint8_t(std::lround((value - low) * scale));
  }
}

} // namespace

void
PyxVoxelWindow::valueRange(const void * voxels, int bits, size_t count, int & min, int & max)
{
  if (bits == 16) range_of(static_cast<const uint16_t *>(voxels), count, min, max);
  else range_of(static_cast<const uint8_t *>(voxels), count, min, max);
}

std::vector<size_t>
PyxVoxelWindow::histogram(const void * voxels, int bits, size_t count)
{
  // One count for each value the voxel type can hold, so the loops below index it without a range
  // check.
  std::vector<size_t> counts(size_t(1) << bits, 0);
  if (bits == 16) {
    const uint16_t * values = static_cast<const uint16_t *>(voxels);
    for (size_t i = 0; i < count; i++) counts[values[i]]++;
  }
  else {
    const uint8_t * values = static_cast<const uint8_t *>(voxels);
    for (size_t i = 0; i < count; i++) counts[values[i]]++;
  }
  return counts;
}

void
PyxVoxelWindow::percentileWindow(const std::vector<size_t> & histogram, int & low, int & high)
{
  size_t nonzero = 0;
  for (size_t value = 1; value < histogram.size(); value++) nonzero += histogram[value];
  if (nonzero == 0) {
    low = 0;
    high = 1;
    return;
  }
  // If every non-zero voxel is 1, both calls return 1 and low then drops to 0. percentile()
  // returns at least 1 here, so low stays at or above 0.
  low = percentile(histogram, nonzero, LOW_PERCENTILE);
  high = percentile(histogram, nonzero, HIGH_PERCENTILE);
  // One value among the non-zero voxels: it gets the map's last entry.
  if (high <= low) low = high - 1;
}

void
PyxVoxelWindow::apply(const void * voxels, int bits, size_t count, double low, double high,
                      uint8_t * out)
{
  if (bits == 16) apply_window(static_cast<const uint16_t *>(voxels), count, low, high, out);
  else apply_window(static_cast<const uint8_t *>(voxels), count, low, high, out);
}
