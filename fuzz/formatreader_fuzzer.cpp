// Feeds arbitrary bytes to one of the NIfTI, NRRD and DICOM readers as
// a file (the target's definition picks which), and a volume it
// accepts to a data node: the size checks before allocation, the value
// mapping, the geometry, the sub-slice cut, the histogram and
// resampling.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

#if defined(ORVANE_FUZZ_NIFTI)
#include <DarezoZid/readers/SoVRNiftiFileReader.h>
typedef SoVRNiftiFileReader FuzzedReader;
// nifticlib reads only files with a NIfTI name.
const char * const SUFFIX = ".nii";
#elif defined(ORVANE_FUZZ_NRRD)
#include <DarezoZid/readers/SoVRNrrdFileReader.h>
typedef SoVRNrrdFileReader FuzzedReader;
const char * const SUFFIX = ".nrrd";
#elif defined(ORVANE_FUZZ_DICOM)
#include <DarezoZid/readers/SoVRDicomFileReader.h>
typedef SoVRDicomFileReader FuzzedReader;
const char * const SUFFIX = ".dcm";
#else
#error "define ORVANE_FUZZ_NIFTI, ORVANE_FUZZ_NRRD or ORVANE_FUZZ_DICOM"
#endif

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

bool
writeInput(const uint8_t * data, size_t size)
{
  FILE * file = fopen(inputpath.c_str(), "wb");
  if (!file) return false;
  const size_t written = size ? fwrite(data, 1, size, file) : 0;
  return fclose(file) == 0 && written == size;
}

// Touches every voxel byte so that AddressSanitizer sees a buffer that
// is shorter than the dimensions claim.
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
exerciseNode(SoVolumeReader & reader, const SbVec3s & dims)
{
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  node->setReader(reader);
  int length = 0;
  int * histogram = NULL;
  node->getHistogram(length, histogram);
  node->getVoxelValue(SbVec3s(dims[0] - 1, dims[1] - 1, dims[2] - 1));
  SoVolumeData * resampled = node->reSampling(SbVec3s(2, 3, 2), SoVolumeData::AVERAGE);
  if (resampled) {
    resampled->ref();
    resampled->unref();
  }
  node->unref();
}

void
checkReport(const SoVRMedicalFileReader & reader)
{
  const SbVec3f spacing = reader.getVoxelSpacing();
  for (int axis = 0; axis < 3; axis++) {
    if (!(spacing[axis] > 0.0f) || !std::isfinite(spacing[axis])) abort();
    const SbVec3f direction = reader.getAxisDirection(axis);
    if (!std::isfinite(direction.length())) abort();
  }
  double slope, intercept;
  reader.getValueMapping(slope, intercept);
  if (!std::isfinite(slope) || !std::isfinite(intercept) || slope == 0.0) abort();
  (void)reader.getOrientationCode();
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int * argc, char *** argv)
{
  SoDB::init();
  SoVolumeRendering::init();
  SoDebugError::setHandlerCallback(dropMessage, NULL);

  const char * tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-fuzz-XXXXXX" + SUFFIX;
  const int fd = mkstemps(&pattern[0], int(strlen(SUFFIX)));
  if (fd < 0) {
    perror("mkstemps");
    abort();
  }
  close(fd);
  inputpath = pattern;
  atexit(removeInputFile);
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t * data, size_t size)
{
  if (!writeInput(data, size)) abort();

  FuzzedReader reader;
  reader.setUserData(const_cast<char *>(inputpath.c_str()));
  if (!reader.isValid()) {
    if (reader.m_data) abort(); // an invalid reader keeps no buffer
    return 0;
  }

  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
  reader.getDataChar(box, type, dims);
  if (dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0) abort();
  const SbVec3f & min = box.getMin();
  const SbVec3f & max = box.getMax();
  for (int axis = 0; axis < 3; axis++) {
    // Finite, centred and not larger than the unit box.
    if (!(min[axis] >= -1.0f && max[axis] <= 1.0f && min[axis] == -max[axis])) abort();
  }
  checkReport(reader);
  volatile unsigned int sum = sumVoxels(reader, dims, type);
  (void)sum;

  const short w = dims[0], h = dims[1];
  const SbBox2s corner(short(w > 2 ? w - 2 : 0), short(h > 2 ? h - 2 : 0), w, h);
  uint8_t page[4 * 4 * 2];
  reader.getSubSlice(corner, dims[2] - 1, page);

  exerciseNode(reader, dims);
  return 0;
}
