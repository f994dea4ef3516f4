/*
 * Evaluates the test signal at a point and fills a byte volume by calling it at each voxel centre.
 */
#include "MarschnerLobb.h"

#include <cmath>

namespace orvane_tools {

namespace {

const double PI = 3.14159265358979323846;
const double ALPHA = 0.25;
const double FM = 6.0;

double
rho_r(double r)
{
  return std::cos(2.0 * PI * FM * std::cos(PI * r / 2.0));
}

} // namespace

double
marschnerLobb(double x, double y, double z)
{
  double r = std::sqrt(x * x + y * y);
  // The numerator runs from 0 to 2 + 2 * ALPHA = 2.5, and the divisor is 2.5.
  return (1.0 - std::sin(PI * z / 2.0) + ALPHA * (1.0 + rho_r(r))) / (2.0 * (1.0 + ALPHA));
}

std::vector<uint8_t>
marschnerLobbVolume(int side)
{
  std::vector<uint8_t> voxels(size_t(side) * size_t(side) * size_t(side));
  size_t at = 0;
  for (int k = 0; k < side; k++) {
    // For side 4 the centres are -0.75, -0.25, 0.25 and 0.75.
    double z = -1.0 + (2.0 * k + 1.0) / side;
    for (int j = 0; j < side; j++) {
      double y = -1.0 + (2.0 * j + 1.0) / side;
      for (int i = 0; i < side; i++) {
        double x = -1.0 + (2.0 * i + 1.0) / side;
        double value = marschnerLobb(x, y, z) * 255.0;
        // Keeps rounding error from wrapping in the byte cast.
        if (value < 0.0) value = 0.0;
        if (value > 255.0) value = 255.0;
        voxels[at++] = uint8_t(std::lround(value));
      }
    }
  }
  return voxels;
}

} // namespace orvane_tools
