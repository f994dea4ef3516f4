// Four threads reading good and broken files of every format at once:
// each read gives the voxels and the one error that a read alone gives.
// The readers' libraries keep state of their own across calls (teem's
// error store and verbosity, nifticlib's debug level, GDCM's trace
// switches), which a read in another thread must not see or change.

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbBox3f.h>
#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVolumeReader.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

namespace {

const int THREADS = 4;
const int ROUNDS = 20;

// Paths in the shared test data; the readers a build lacks read them
// as VOL files, which fails alike in every thread.
const char * const FILES[] = {
  "itk_t1_head_128x128x62_aniso_u8.vol",
  "bad/header_length_too_big.vol",
  "bad/short_voxels_16bit.vol",
  "formats/nifti/anatomical.nii",
  "formats/nifti/example_nifti2.nii.gz",
  "formats/bad/nifti1_dims_absurd.nii",
  "formats/bad/nifti1_truncated.nii.gz",
  "formats/bad/nifti2_vox_offset_past_eof.nii",
  "formats/nrrd/itk_t1_head_aniso_s16_gzip.nrrd",
  "formats/bad/nrrd_unknown_encoding.nrrd",
  "formats/bad/nrrd_missing_datafile.nhdr",
  "formats/bad/nrrd_truncated_gzip.nrrd",
  "formats/bad/nrrd_sizes_absurd.nrrd",
  "formats/dicom/MR_small_RLE.dcm",
  "formats/dicom/MR_small_jpeg_ls_lossless.dcm",
  "formats/dicom/MR_small_jp2klossless.dcm",
  "formats/dicom/series_ct_5slices",
  "formats/bad/dicom_truncated_data.dcm",
  "formats/bad/dicom_rows_absurd.dcm",
  "formats/bad/dicom_not_dicom.dcm",
};
const size_t FILE_COUNT = sizeof(FILES) / sizeof(FILES[0]);

// The posts of the calling thread.
thread_local std::vector<std::string> * posts = nullptr;

void
keepPost(const SoError * error, void *)
{
  if (posts) posts->push_back(error->getDebugString().getString());
}

// What a read gave: its voxels' size and checksum, and what it posted.
struct ReadResult {
  bool valid = false;
  SbVec3s dims = SbVec3s(0, 0, 0);
  int type = -1;
  uint64_t checksum = 0;
  std::vector<std::string> posts;

  bool operator==(const ReadResult & other) const {
    return this->valid == other.valid && this->dims == other.dims &&
      this->type == other.type && this->checksum == other.checksum &&
      this->posts == other.posts;
  }
};

std::ostream &
operator<<(std::ostream & out, const ReadResult & result)
{
  out << (result.valid ? "valid " : "invalid ") << result.dims[0] << "x" << result.dims[1]
      << "x" << result.dims[2] << " type " << result.type << " checksum " << result.checksum;
  for (const std::string & post : result.posts) out << "\n  " << post;
  return out;
}

ReadResult
readFile(const std::string & path)
{
  ReadResult result;
  posts = &result.posts;
  std::unique_ptr<SoVolumeReader> reader(PyxVolumeFileFormat::read(path.c_str()));
  if (reader) {
    SbBox3f box;
    SoVolumeData::DataType type;
    reader->getDataChar(box, type, result.dims);
    result.type = int(type);
    result.valid = reader->m_data != nullptr;
    const size_t bytes = size_t(result.dims[0]) * size_t(result.dims[1]) *
      size_t(result.dims[2]) * (type == SoVolumeData::UNSIGNED_16BIT ? 2 : 1);
    const uint8_t * voxels = static_cast<const uint8_t *>(reader->m_data);
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; result.valid && i < bytes; i++) hash = (hash ^ voxels[i]) * 1099511628211ull;
    result.checksum = hash;
  }
  posts = nullptr;
  return result;
}

std::string
dataFile(const char * name)
{
  const char * data = getenv("ORVANE_TEST_DATA");
  return std::string(data ? data : ".") + "/" + name;
}

TEST(ReaderThreads, ConcurrentReadsGiveWhatOneReadAloneGives)
{
  SoErrorCB * previous = SoDebugError::getHandlerCallback();
  void * previousclosure = SoDebugError::getHandlerData();
  SoDebugError::setHandlerCallback(keepPost, nullptr);

  std::vector<ReadResult> alone;
  for (const char * file : FILES) alone.push_back(readFile(dataFile(file)));
  int validcount = 0;
  for (const ReadResult & result : alone) validcount += result.valid ? 1 : 0;
  ASSERT_GT(validcount, 0) << "no file of the shared data could be read";

  // Each thread reads every file, starting at a file of its own, so
  // that reads of different formats and of one format overlap.
  std::vector<std::vector<ReadResult>> read(THREADS, std::vector<ReadResult>(FILE_COUNT));
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&read, t]() {
      for (int round = 0; round < ROUNDS; round++) {
        for (size_t n = 0; n < FILE_COUNT; n++) {
          const size_t i = (n + size_t(t) * 5) % FILE_COUNT;
          read[t][i] = readFile(dataFile(FILES[i]));
        }
      }
    });
  }
  for (std::thread & thread : threads) thread.join();
  SoDebugError::setHandlerCallback(previous, previousclosure);

  for (int t = 0; t < THREADS; t++) {
    for (size_t i = 0; i < FILE_COUNT; i++) {
      EXPECT_EQ(read[t][i], alone[i]) << FILES[i] << " in thread " << t;
    }
  }
}

} // namespace
