#ifndef ORVANE_BENCH_BENCHWORKLOAD_H
#define ORVANE_BENCH_BENCHWORKLOAD_H

// The frame benches' workload: the volume and the turning camera, so
// that frame_bench and raycast_bench measure the same frames (and
// bench/vtk_raycast.py copies them).

#include <cmath>
#include <cstdint>
#include <vector>

#include <Inventor/SbLinear.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>

namespace orvane_bench {

// A smooth signal with structure at several scales: concentric shells
// modulated along z, zero outside a ball, so that slices have both
// transparent and opaque parts. side^3 voxels, x fastest.
inline std::vector<uint8_t>
shellsVolume(int side)
{
  std::vector<uint8_t> voxels(size_t(side) * side * side);
  size_t at = 0;
  for (int k = 0; k < side; k++) {
    for (int j = 0; j < side; j++) {
      for (int i = 0; i < side; i++) {
        float x = (2.0f * i + 1.0f) / side - 1.0f;
        float y = (2.0f * j + 1.0f) / side - 1.0f;
        float z = (2.0f * k + 1.0f) / side - 1.0f;
        float r = std::sqrt(x * x + y * y + z * z);
        float value = r > 1.0f ? 0.0f : 0.5f + 0.5f * std::cos(12.0f * r) * (0.6f + 0.4f * z);
        voxels[at++] = uint8_t(std::lround(std::fmax(0.0f, std::fmin(1.0f, value)) * 255.0f));
      }
    }
  }
  return voxels;
}

// The camera turned by degrees about y, raised a little, 4.2 from the
// volume's centre.
inline void
aimTurningCamera(SoPerspectiveCamera * camera, float degrees)
{
  SbRotation turn(SbVec3f(0.0f, 1.0f, 0.0f), degrees * float(M_PI / 180.0));
  SbRotation raise(SbVec3f(1.0f, 0.0f, 0.0f), -0.35f);
  SbRotation orientation = raise * turn;
  SbVec3f back;
  orientation.multVec(SbVec3f(0.0f, 0.0f, 1.0f), back);
  camera->orientation = orientation;
  camera->position = back * 4.2f;
  camera->nearDistance = 2.0f;
  camera->farDistance = 6.5f;
}

} // namespace orvane_bench

#endif // !ORVANE_BENCH_BENCHWORKLOAD_H
