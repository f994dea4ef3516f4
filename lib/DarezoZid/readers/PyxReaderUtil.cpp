/*
 * Stateless helpers for volume readers: voxel sizes, the default box, cutting a bordered sub-page
 * out of a voxel block, and tests on paths. The path tests build on each other: a folder is
 * recognised first, and what is left goes to the regular-file check, which posts the error itself.
 */
#include "DarezoZid/readers/PyxReaderUtil.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <strings.h>

#include <sys/stat.h>

#include <Inventor/errors/SoDebugError.h>

#include "DarezoZid/misc/PyxVoxelChunk.h"
#include "DarezoZid/readers/PyxOpenFile.h"

unsigned int
PyxReaderUtil::bytesPerVoxel(SoVolumeData::DataType type)
{
  switch (type) {
  case SoVolumeData::UNSIGNED_8BIT: return 1;
  case SoVolumeData::UNSIGNED_16BIT: return 2;
  }
  assert(FALSE && "unknown data type");
  return 1;
}

SbBox3f
PyxReaderUtil::centredBox(const SbVec3s & dimensions, const SbVec3f & scale)
{
  const short longest = std::max(dimensions[0], std::max(dimensions[1], dimensions[2]));
  SbBox3f box;
  // Without a positive dimension the division below has no divisor, so the box stays empty.
  if (longest <= 0) return box;
  SbVec3f half;
  for (int axis = 0; axis < 3; axis++) {
    // For 256 x 128 x 64 voxels at scale 1 the half-extents are 1, 0.5 and 0.25.
    half[axis] = ((float(dimensions[axis]) / float(longest)) * 2.0f * scale[axis]) / 2.0f;
  }
  box.setBounds(-half, half);
  return box;
}

void
PyxReaderUtil::copySubSlice(const void * voxels, const SbVec3s & dimensions,
                            unsigned int unitsize, const SbBox2s & subslice,
                            int slicenumber, void * destination)
{
  const PyxVoxelChunk volume(dimensions, unitsize, voxels);
  PyxVoxelChunk * page = volume.extractSubPage(2, slicenumber, subslice);
  // With no page, destination is left unwritten. Otherwise it must have room for
  // page->bufferSize() bytes, border included.
  if (!page) return;
  memcpy(destination, page->getBuffer(), page->bufferSize());
  delete page;
}

bool
PyxReaderUtil::isFolder(const char * path)
{
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool
PyxReaderUtil::hasSuffix(const char * path, const char * suffix)
{
  const size_t length = strlen(path), suffixlength = strlen(suffix);
  // The length test comes first, as a path shorter than the suffix would put the pointer before
  // its start.
  return length >= suffixlength &&
    strcasecmp(path + length - suffixlength, suffix) == 0;
}

SbBool
PyxReaderUtil::checkFileOrFolder(const char * source, const char * path)
{
  if (isFolder(path)) return TRUE;
  return checkRegularFile(source, path);
}

SbBool
PyxReaderUtil::checkRegularFile(const char * source, const char * path)
{
  const PyxOpenFile file(path);
  if (!file.kind()) return TRUE;
  SoDebugError::post(source, "'%s' is %s, not a regular file; it is not read", path,
                     file.kind());
  return FALSE;
}
