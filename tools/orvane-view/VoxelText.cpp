#include "VoxelText.h"

#include <cstdio>

namespace orvane_view {

std::string
voxelText(const orvane_tools::LoadedScene & scene, const SbVec3s & voxel, const SbVec3f & world)
{
  const SbVec3s & size = scene.dimensions;
  for (int axis = 0; axis < 3; axis++) {
    if (voxel[axis] < 0 || voxel[axis] >= size[axis]) return "";
  }
  const size_t index = (size_t(voxel[2]) * size_t(size[1]) + size_t(voxel[1])) * size_t(size[0]) +
    size_t(voxel[0]);
  if (index >= scene.stored.count) return "";
  std::string text = "voxel (" + std::to_string(voxel[0]) + ", " + std::to_string(voxel[1]) + ", " +
    std::to_string(voxel[2]) + "): " + scene.fileValueText(scene.storedValue(index));
  // Where the point is in the patient, in mm, when the world is the
  // patient's space.
  if (scene.placement.isPatientSpace()) {
    char patient[96];
    snprintf(patient, sizeof(patient), "  at R %.1f, A %.1f, S %.1f mm", world[0], world[1], world[2]);
    text += patient;
  }
  return text;
}

} // namespace orvane_view
