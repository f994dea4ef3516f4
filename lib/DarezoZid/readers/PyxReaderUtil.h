#ifndef ORVANE_PYXREADERUTIL_H
#define ORVANE_PYXREADERUTIL_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBox2s.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <DarezoZid/nodes/SoVolumeData.h>

// What the readers share: voxel sizes, the default volume box and the
// sub-slice cut.
namespace PyxReaderUtil {

// 1 for 8-bit and 2 for 16-bit voxels.
unsigned int bytesPerVoxel(SoVolumeData::DataType type);

// The box centred on the origin whose longest axis spans -1 to 1 when
// every scale is 1, the others in proportion; each half-extent is
// multiplied by its scale. Empty when every dimension is 0.
SbBox3f centredBox(const SbVec3s & dimensions, const SbVec3f & scale);

// Copies the sub-page of layer slicenumber along Z cut to subslice,
// framed by its one-voxel border, into destination.
void copySubSlice(const void * voxels, const SbVec3s & dimensions,
                  unsigned int unitsize, const SbBox2s & subslice,
                  int slicenumber, void * destination);

// Whether path names a folder (following links).
bool isFolder(const char * path);

// Whether path ends in suffix, whatever the case of its letters.
bool hasSuffix(const char * path, const char * suffix);

// Whether path may be read: FALSE, after one error from source, when it
// exists as something other than a regular file (a directory, a FIFO, a
// device, a socket), which reading would fail on or wait on forever.
// TRUE for a regular file, and for a path that is not there, whose
// opening reports that.
SbBool checkRegularFile(const char * source, const char * path);

// The same, except that a folder passes too: one may hold a DICOM
// series.
SbBool checkFileOrFolder(const char * source, const char * path);

} // namespace PyxReaderUtil

#endif /* !ORVANE_PYXREADERUTIL_H */
