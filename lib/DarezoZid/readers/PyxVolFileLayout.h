#ifndef ORVANE_PYXVOLFILELAYOUT_H
#define ORVANE_PYXVOLFILELAYOUT_H

/* Orvane: volume rendering for Coin. */

#include <cstdint>

#include <Inventor/SbBox.h>
#include <Inventor/SbString.h>
#include <Inventor/SbVec3s.h>

// Where a VOL file keeps its voxels, from its header checked as
// SoVRVolFileReader checks it, without reading the voxels: for a program
// that reads only a part of them.
struct PyxVolFileLayout {
  SbVec3s dimensions;
  int bits = 8;                 // 8 or 16, host byte order
  SbBox3f box;                  // the box SoVRVolFileReader gives
  uint64_t voxeloffset = 0;     // of voxel (0, 0, 0), x fastest, then y, then z

  // An empty text when the header of `filename` describes voxels the
  // file holds; otherwise why not, naming the file.
  static SbString read(const char * filename, PyxVolFileLayout & layout);
};

#endif /* !ORVANE_PYXVOLFILELAYOUT_H */
