/*!
  \class PyxBrickGridKey PyxBrickGridKey.h DarezoZid/render/3D/PyxBrickGridKey.h
  \brief What a brick grid's textures were built for.
*/

#include "DarezoZid/render/3D/PyxBrickGridKey.h"

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/render/common/PyxVolumeFrame.h"

// Copies a frame's grid and light settings into a key and later compares another frame with them,
// field by field. A field added to one method needs adding to the other, or its change goes
// unnoticed.
PyxBrickGridKey
PyxBrickGridKey::of(const PyxVolumeFrame & frame)
{
  PyxBrickGridKey key;
  key.dimensions = frame.voxelblock->getVoxelCubeDimensions();
  key.bytespervoxel = frame.voxelblock->getBytesPrVoxel();
  key.pagesize = frame.pagesize;
  key.lighting = frame.lighting;
  key.lightdirection = frame.lightdirection;
  key.lightintensity = frame.lightintensity;
  return key;
}

SbBool
PyxBrickGridKey::serves(const PyxVolumeFrame & frame) const
{
  const SbBool samegrid = this->dimensions == frame.voxelblock->getVoxelCubeDimensions() &&
    this->bytespervoxel == frame.voxelblock->getBytesPrVoxel() &&
    this->pagesize == frame.pagesize;
  // The palette flag comes from the new frame, as the key stores none. Intensity going from 0.5 to
  // 0.8 passes with a palette but fails without.
  const SbBool samelight = frame.lighting == this->lighting &&
    (frame.palette || (frame.lightdirection == this->lightdirection &&
                       frame.lightintensity == this->lightintensity));
  return samegrid && samelight;
}
