/*
 * Keeps the state a fuzz target shares between its inputs: the temporary files, which of them was
 * written last, and the descriptors that divert standard error. initialise() has to run first, as
 * it creates the files that writeInput() fills and inputPath() names. With the watch set up,
 * beginRead() sends standard error to a file and endRead() restores it and looks at what arrived.
 * An accepted volume then goes through exerciseVolume(). Broken rules end in abort(), which the
 * fuzzer reports as a crash on the current input.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <Inventor/SoDB.h>
#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>
#include <DarezoZid/readers/SoVolumeReader.h>

namespace {

std::string inputpath;
// The input file for gzip data, when the reader goes by a name for it;
// and the one written last.
std::string gzippath;
// Points at one of the two paths above and changes with each input.
const std::string * written = &inputpath;

// Replaces Coin's default handler, which prints to standard error.
void
dropMessage(const SoError *, void *)
{
}

// With the watch on: the process's own standard error, and the file
// that stands in for it while a reader reads.
int realstderr = -1;
// Non-null means the watch is on; beginRead() and endRead() test this.
FILE * librarytext = NULL;

// Registered with atexit(), so it runs at a normal exit and not after abort().
void
removeInputFiles(void)
{
  if (!inputpath.empty()) unlink(inputpath.c_str());
  if (!gzippath.empty()) unlink(gzippath.c_str());
}

// An empty temporary file whose name ends in suffix. Aborts on failure.
std::string
makeInputFile(const char * suffix)
{
  const char * tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-fuzz-XXXXXX" + suffix;
  // The suffix length tells mkstemps() where the X characters end: 4 for ".nii", 7 for ".nii.gz".
  const int fd = mkstemps(&pattern[0], int(strlen(suffix)));
  if (fd < 0) {
    perror("mkstemps");
    abort();
  }
  close(fd);
  return pattern;
}

unsigned int
sumVoxels(const SoVolumeReader & reader, const SbVec3s & dims, SoVolumeData::DataType type)
{
  // Each dimension is widened before multiplying, so the product is not computed in int. A 16-bit
  // volume of 10 x 10 x 10 gives 2000 bytes.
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
  // Relies on exerciseVolume() having rejected dimensions below 1.
  node->getVoxelValue(SbVec3s(dims[0] - 1, dims[1] - 1, dims[2] - 1));
  for (int i = 0; i < methodcount; i++) {
    SoVolumeData * resampled = node->reSampling(SbVec3s(2, 3, 2), methods[i]);
    if (resampled) {
      // A new node starts with a reference count of zero, so the ref and unref pair is what
      // deletes it.
      resampled->ref();
      resampled->unref();
    }
  }
  node->unref();
}

} // namespace

void
orvane_fuzz::initialise(const char * suffix, const char * gzipsuffix)
{
  SoDB::init();
  SoVolumeRendering::init();
  SoDebugError::setHandlerCallback(dropMessage, NULL);

  inputpath = makeInputFile(suffix);
  // Without a gzip suffix the path stays empty, which writeInput() takes as having no second file.
  if (gzipsuffix) gzippath = makeInputFile(gzipsuffix);
  atexit(removeInputFiles);
}

void
orvane_fuzz::watchLibraryOutput(void)
{
  fflush(stderr);
  // Saved before the first dup2() covers descriptor 2; endRead() restores from this copy.
  realstderr = dup(STDERR_FILENO);
  librarytext = tmpfile();
  if (realstderr < 0 || !librarytext) {
    perror("watchLibraryOutput");
    abort();
  }
  // A sanitizer's report goes out at once, whatever fd 2 is then.
  __sanitizer_set_report_fd(reinterpret_cast<void *>(intptr_t(realstderr)));
}

void
orvane_fuzz::beginRead(void)
{
  if (!librarytext) return;
  // Text still buffered from before the read goes to the real standard error and is not blamed on
  // the library.
  fflush(stderr);
  if (ftruncate(fileno(librarytext), 0) != 0) abort();
  // Truncating does not move the file offset. Without this the next text would land after a gap of
  // zero bytes.
  rewind(librarytext);
  if (dup2(fileno(librarytext), STDERR_FILENO) < 0) abort();
}

void
orvane_fuzz::endRead(void)
{
  if (!librarytext) return;
  // Flushed while descriptor 2 is still the file, so buffered library text is counted.
  fflush(stderr);
  if (dup2(realstderr, STDERR_FILENO) < 0) abort();
  const long written = lseek(fileno(librarytext), 0, SEEK_END);
  if (written <= 0) return;
  rewind(librarytext);
  // Only the first 1024 bytes are shown; the message gives the full count.
  char text[1024];
  const size_t got = fread(text, 1, sizeof(text), librarytext);
  fprintf(stderr, "The reader's library wrote %ld bytes to standard error itself:\n", written);
  fwrite(text, 1, got, stderr);
  abort();
}

const char *
orvane_fuzz::inputPath(void)
{
  return written->c_str();
}

void
orvane_fuzz::writeInput(const uint8_t * data, size_t size)
{
  // The size test comes first, so inputs of 0 or 1 bytes are not read past their end.
  const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  written = (gzip && !gzippath.empty()) ? &gzippath : &inputpath;
  FILE * file = fopen(written->c_str(), "wb");
  if (!file) abort();
  // An empty input skips fwrite() and leaves an empty file, as opening with "wb" has already
  // truncated it.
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
  // A box from -0.5 to 0.5 passes with a limit of 1.0001; one from 0 to 1 aborts because it is not
  // centred. Comparisons with NaN are false, so the negated test catches NaN too.
  for (int axis = 0; axis < 3; axis++) {
    // Finite and centred: a NaN or infinite scale must not get through.
    if (!(min[axis] >= -boxlimit && max[axis] <= boxlimit && min[axis] == -max[axis])) abort();
  }
  // volatile keeps the compiler from discarding the sum, and with it the reads of the buffer.
  volatile unsigned int sum = sumVoxels(reader, dims, type);
  (void)sum;

  // The framed page of the last layer around its last voxel.
  const short w = dims[0], h = dims[1];
  // At most 2 x 2 voxels: a width of 10 starts at 8, a width of 1 at 0.
  const SbBox2s corner(short(w > 2 ? w - 2 : 0), short(h > 2 ? h - 2 : 0), w, h);
  // Two voxels and a border on both sides make 4 per axis, at up to 2 bytes each: 32 bytes.
  uint8_t page[4 * 4 * 2];
  reader.getSubSlice(corner, dims[2] - 1, page);

  exerciseNode(reader, dims, methods, methodcount);
}
