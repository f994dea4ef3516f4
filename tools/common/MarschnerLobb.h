#ifndef ORVANE_TOOLS_MARSCHNERLOBB_H
#define ORVANE_TOOLS_MARSCHNERLOBB_H

// The Marschner-Lobb test signal (Marschner and Lobb, "An evaluation of
// reconstruction filters for volume rendering", 1994): a slowly varying
// signal along z with a ring pattern near the Nyquist rate of a 40^3
// sampling in the xy plane, the usual test of how a renderer reconstructs
// a volume.

#include <cstdint>
#include <vector>

namespace orvane_tools {

// rho(x, y, z) in [0, 1] at a point of [-1, 1]^3.
double marschnerLobb(double x, double y, double z);

// The signal sampled at the voxel centres of a side^3 grid spanning
// [-1, 1]^3, scaled to 0..255, x fastest, then y, then z.
std::vector<uint8_t> marschnerLobbVolume(int side);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_MARSCHNERLOBB_H
