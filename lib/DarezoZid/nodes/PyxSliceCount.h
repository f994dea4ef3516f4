#ifndef ORVANE_PYXSLICECOUNT_H
#define ORVANE_PYXSLICECOUNT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbVec3s.h>
#include <DarezoZid/Basic.h>

// How many slices SoVolumeRender draws, from its numSlicesControl and
// numSlices fields and the action's complexity. 0 means draw nothing;
// a result never exceeds the int range.
class PyxSliceCount {
public:
  // Same numbers as SoVolumeRender::NumSlicesControl (checked where
  // that node hands its field over).
  enum Control {
    ALL = 0,
    MANUAL = 1,
    AUTOMATIC = 2
  };

  // The densest slicing drawn, along the stack's axis (2D) or the
  // volume's diagonal (3D): four times what ALL gives at the highest
  // complexity through a 3D texture. More slices show nothing more and
  // would cost time (and, through 3D textures, memory) without limit.
  static constexpr unsigned int SLICES_PER_VOXEL = 16;

  // numslices, at most SLICES_PER_VOXEL per voxel of the voxels along
  // which the slices are spread (the stack's axis, the volume's
  // diagonal: along names them). A cut count is warned about from
  // source, once while warned is FALSE.
  static unsigned int bounded(unsigned int numslices, unsigned int voxels, const char * along,
                              SbBool & warned, const char * source);

  // The stack of 2D textures along an axis of axisdim voxel layers.
  static int slices2D(int control, int numslices, float complexity, int axisdim);
  // Slices through a 3D texture of the given voxel dimensions.
  static int slices3D(int control, int numslices, float complexity,
                      const SbVec3s & dims);

private:
  PyxSliceCount(void);
  static int toCount(double count);
};

#endif /* !ORVANE_PYXSLICECOUNT_H */
