#ifndef ORVANE_VIEW_VOXELTEXT_H
#define ORVANE_VIEW_VOXELTEXT_H

// The status bar's read-out of a voxel, the same in the 3D view and the
// MPR layout's slices.

#include <string>

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>

#include "SceneLoader.h"

namespace orvane_view {

// "voxel (x, y, z): VALUE", the stored value in the file's units, and in
// patient space "  at R x, A y, S z mm" of `world`; empty for a voxel
// outside the volume or without stored voxels.
std::string voxelText(const orvane_tools::LoadedScene & scene, const SbVec3s & voxel,
                      const SbVec3f & world);

} // namespace orvane_view

#endif // !ORVANE_VIEW_VOXELTEXT_H
