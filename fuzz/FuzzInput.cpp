#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>
#include <DarezoZid/readers/SoVolumeReader.h>

namespace {

std::string inputpath;

void
dropMessage(const SoError *, void *)
{
}

void
removeInputFile(void)
{
  if (!inputpath.empty()) unlink(inputpath.c_str());
}

unsigned int
sumVoxels(const SoVolumeReader & reader, const SbVec3s & dims, SoVolumeData::DataType type)
{
  const size_t bytes = size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]) *
    (type == SoVolumeData::UNSIGNED_16BIT ? 2 : 1);
  const uint8_t * voxels = static_cast<const uint8_t *>(reader.m_data);
  unsigned int sum = 0;
  for (size_t i = 0; i < bytes; i++) sum += voxels[i];
  return sum;
}

void
exerciseNode(SoVolumeReader & reader, const SbVec3s & dims,
             const SoVolumeData::SubMethod * methods, int methodcount)
{
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  node->setReader(reader);
  int length = 0;
  int * histogram = NULL;
  node->getHistogram(length, histogram);
  node->getVoxelValue(SbVec3s(dims[0] - 1, dims[1] - 1, dims[2] - 1));
  for (int i = 0; i < methodcount; i++) {
    SoVolumeData * resampled = node->reSampling(SbVec3s(2, 3, 2), methods[i]);
    if (resampled) {
      resampled->ref();
      resampled->unref();
    }
  }
  node->unref();
}

} // namespace

void
orvane_fuzz::initialise(const char * suffix)
{
  SoDB::init();
  SoVolumeRendering::init();
  SoDebugError::setHandlerCallback(dropMessage, NULL);

  const char * tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-fuzz-XXXXXX" + suffix;
  const int fd = mkstemps(&pattern[0], int(strlen(suffix)));
  if (fd < 0) {
    perror("mkstemps");
    abort();
  }
  close(fd);
  inputpath = pattern;
  atexit(removeInputFile);
}

const char *
orvane_fuzz::inputPath(void)
{
  return inputpath.c_str();
}

void
orvane_fuzz::writeInput(const uint8_t * data, size_t size)
{
  FILE * file = fopen(inputpath.c_str(), "wb");
  if (!file) abort();
  const size_t written = size ? fwrite(data, 1, size, file) : 0;
  if (fclose(file) != 0 || written != size) abort();
}

void
orvane_fuzz::exerciseVolume(SoVolumeReader & reader, const SoVolumeData::SubMethod * methods,
                            int methodcount, float boxlimit)
{
  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
  reader.getDataChar(box, type, dims);
  if (dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0) abort();
  const SbVec3f & min = box.getMin();
  const SbVec3f & max = box.getMax();
  for (int axis = 0; axis < 3; axis++) {
    // Finite and centred: a NaN or infinite scale must not get through.
    if (!(min[axis] >= -boxlimit && max[axis] <= boxlimit && min[axis] == -max[axis])) abort();
  }
  volatile unsigned int sum = sumVoxels(reader, dims, type);
  (void)sum;

  // The framed page of the last layer around its last voxel.
  const short w = dims[0], h = dims[1];
  const SbBox2s corner(short(w > 2 ? w - 2 : 0), short(h > 2 ? h - 2 : 0), w, h);
  uint8_t page[4 * 4 * 2];
  reader.getSubSlice(corner, dims[2] - 1, page);

  exerciseNode(reader, dims, methods, methodcount);
}
