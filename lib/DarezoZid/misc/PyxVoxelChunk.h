#ifndef ORVANE_PYXVOXELCHUNK_H
#define ORVANE_PYXVOXELCHUNK_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>

#include <Inventor/SbBox2s.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SoState;
class PyxCLUT;
class PyxTextureObject;

// A box of voxels in memory: a view of a buffer it does not own (such
// as a whole volume), or an owned copy of part of one, cut out with
// extractSubPage() or extractSubCube().
class PyxVoxelChunk {
public:
  // With a buffer the chunk views it; with NULL it allocates one of
  // bufferSize() bytes, uninitialised, and owns it.
  PyxVoxelChunk(const SbVec3s & dimensions, unsigned int unitsize,
                const void * buffer = NULL);
  ~PyxVoxelChunk();

  const SbVec3s & getDimensions(void) const;
  unsigned int getUnitSize(void) const;
  void * getBuffer(void) const;
  uint8_t * getBuffer8(void) const;
  uint16_t * getBuffer16(void) const;
  size_t bufferSize(void) const;

  // Layer pageidx perpendicular to axis, cut to subpage (page
  // coordinates, maximum exclusive) and framed by a one-voxel border
  // taken from the neighbouring voxels, repeating the edge voxels at the
  // volume's edges. The result is one voxel deep. Axis 0 has z as its
  // horizontal axis and y as its vertical one, axis 1 x and z, axis 2 x
  // and y. The caller owns the result; NULL for an invalid axis.
  PyxVoxelChunk * extractSubPage(int axis, int pageidx,
                                 const SbBox2s & subpage) const;
  // The voxels of subcube (voxel coordinates, maximum exclusive). The
  // box may reach beyond the volume to take a frame of neighbouring
  // voxels; positions outside repeat the volume's edge voxels. The
  // caller owns the result.
  PyxVoxelChunk * extractSubCube(const SbBox3s & subcube) const;

  // What a conversion reads from the traversal state besides the
  // table: the transfer function's shift and offset, and the light that
  // 3D RGBA texels are lit with. Kept by a texture object, they convert
  // its tile again into the same texels.
  struct TransferSettings {
    int shift;
    int offset;
    SbBool lighting;
    SbVec3f lightdirection;
    float lightintensity;

    static TransferSettings of(SoState * state);
  };

  // Converts the voxels into the texels of texobj: RGBA colours through
  // clut, or palette indices, after the settings' shift and offset.
  // invisible tells whether every RGBA texel has alpha 0.
  void transfer(const TransferSettings & settings, const PyxCLUT * clut,
                PyxTextureObject * texobj, SbBool & invisible) const;

private:
  PyxVoxelChunk(const PyxVoxelChunk &);
  PyxVoxelChunk & operator=(const PyxVoxelChunk &);

  size_t offsetOf(int x, int y, int z) const;

  SbVec3s dimensions;
  unsigned int unitsize;
  uint8_t * buffer;
  SbBool ownsbuffer;
};

#endif /* !ORVANE_PYXVOXELCHUNK_H */
