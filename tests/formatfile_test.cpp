// SoVolumeData::fileName with NIfTI, NRRD and DICOM files: the format
// is recognised by signature first and name second, the Colin27 head
// in NIfTI and NRRD is the VOL file's volume voxel for voxel, and a
// broken file leaves the node's data.

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVRMedicalFileReader.h>
#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "MessageCapture.h"
#include "ToolRun.h"
#include "VolFileWriter.h"

using orvane_test::MessageCapture;
using orvane_test::TempDir;
using orvane_test::sharedFile;

namespace {

// The VOL copy of the Colin27 head at one byte per voxel, 181 x 217 x 181 = 7109137 bytes. Its
// voxels and box are the reference the NIfTI and NRRD copies are compared with.
const char * const COLIN27_VOL = "colin27_t1_181x217x181_u8.vol";

// Gives a test its own node and drives it through the field: load() assigns fileName, then
// medicalReader() and voxelBytes() look at what the node holds. gtest builds a new fixture object
// for each test, so no volume carries over between tests. Within one test the volume of an earlier
// load stays when a later load fails, and several checks below have to allow for that.
class FormatFileTest : public ::testing::Test {
protected:
  // An Inventor node starts with a reference count of zero and is destroyed by the unref() that
  // brings it back there. The reference taken here and dropped in the destructor keeps the node
  // alive for the whole test.
  FormatFileTest(void) : node(new SoVolumeData) { this->node->ref(); }
  ~FormatFileTest() override { this->node->unref(); }

  // The tests look at messages and voxels straight after this call and process no sensor queue in
  // between, so the read has to take place during the assignment.
  void load(const std::string & path) { this->node->fileName = path.c_str(); }

  // Null means the node's reader is not a medical one, for instance a VOL reader, so a test
  // asserts on the result before it calls through it.
  const SoVRMedicalFileReader * medicalReader(void)
  {
    return dynamic_cast<SoVRMedicalFileReader *>(this->node->getReader());
  }

  // The voxel bytes the node holds.
  std::vector<uint8_t> voxelBytes(void)
  {
    SbVec3s dims;
    void * data = NULL;
    SoVolumeData::DataType type;
    // Without data the result is an empty vector. Two failed loads would therefore compare equal,
    // which is why the tests also check a size or the reader.
    if (!this->node->getVolumeData(dims, data, type) || !data) return {};
    // Widening the first factor makes the whole product a size_t instead of an int. A 16-bit
    // volume of 168 x 206 x 128 gives 4429824 voxels and so 8859648 bytes.
    const size_t size = size_t(dims[0]) * dims[1] * dims[2] *
      (type == SoVolumeData::UNSIGNED_16BIT ? 2 : 1);
    const uint8_t * bytes = static_cast<const uint8_t *>(data);
    // The bytes are copied out, so a test can keep one volume while the node loads the next.
    return std::vector<uint8_t>(bytes, bytes + size);
  }

  SoVolumeData * node;
};

// Puts the unchanged content under a name of the test's choosing, so that signature and extension
// can disagree. The whole file passes through memory.
void
copyFile(const std::string & from, const std::string & to)
{
  orvane_test::writeFile(to, orvane_test::readFile(from));
}

} // namespace

#if defined(ORVANE_HAVE_NIFTI_READER) && defined(ORVANE_HAVE_NRRD_READER)

TEST_F(FormatFileTest, Colin27InEveryFormatIsTheVolVolume)
{
  this->load(sharedFile(COLIN27_VOL));
  const std::vector<uint8_t> vol = this->voxelBytes();
  const SbBox3f volbox = this->node->getVolumeSize();
  // Asserted before the loop, since an empty reference would make the comparisons below
  // meaningless.
  ASSERT_EQ(vol.size(), 181u * 217u * 181u);

  const char * const files[] = { "formats/nifti/ch2.nii.gz", "formats/nifti/ch2_nifti2.nii.gz",
                                 "formats/nrrd/ch2_raw.nrrd", "formats/nrrd/ch2_gzip.nrrd",
                                 "formats/nrrd/ch2_detached.nhdr" };
  for (const char * file : files) {
    MessageCapture capture;
    this->load(sharedFile(file));
    // This has to come before the voxel comparison. A failed load leaves the previous volume in
    // the node, and that volume would compare equal to vol.
    ASSERT_NE(this->medicalReader(), nullptr) << file << "\n" << capture.dump();
    EXPECT_EQ(capture.count(), 0u) << capture.dump();
    EXPECT_TRUE(this->voxelBytes() == vol) << file;
    // The boxes are compared without a tolerance: the readers must arrive at the very same floats
    // as the VOL reader.
    EXPECT_EQ(this->node->getVolumeSize(), volbox) << file;
  }
}

TEST_F(FormatFileTest, Inia19FloatMapsOntoTheSixteenBitVolVolume)
{
  this->load(sharedFile("inia19_macaque_t1_168x206x128_u16.vol"));
  const std::vector<uint8_t> vol = this->voxelBytes();
  this->load(sharedFile("formats/nifti/inia19-t1-brain.nii.gz"));
  // Shows that the NIfTI file was really read; after a failed load the VOL volume would still be
  // there and match itself.
  ASSERT_NE(this->medicalReader(), nullptr);
  EXPECT_TRUE(this->voxelBytes() == vol);
  double slope, intercept;
  this->medicalReader()->getValueMapping(slope, intercept);
  // Voxel 0 stands for 0.0 and voxel 65535 for the largest value, 383.175537109375, so one voxel
  // step is about 0.005847 in the file's units.
  EXPECT_DOUBLE_EQ(intercept, 0.0);
  EXPECT_NEAR(slope, 383.175537109375 / 65535.0, 1e-12);
}

TEST_F(FormatFileTest, SignatureComesBeforeTheName)
{
  TempDir dir;
  // NIfTI and NRRD under names of other formats, VOL under a NIfTI name.
  const struct { const char * from; const char * to; const char * format; } cases[] = {
    { "formats/nrrd/ch2_raw.nrrd", "head.nii", "NRRD" },
    { "formats/nrrd/ch2_gzip.nrrd", "head.vol", "NRRD" },
  };
  for (const auto & c : cases) {
    copyFile(sharedFile(c.from), dir.file(c.to));
    MessageCapture capture;
    this->load(dir.file(c.to));
    ASSERT_NE(this->medicalReader(), nullptr) << c.to << "\n" << capture.dump();
    EXPECT_STREQ(this->medicalReader()->getFormatName().getString(), c.format);
  }
  // A VOL file named NIfTI is read as VOL.
  copyFile(sharedFile("control/example_2x2x2_u8.vol"), dir.file("small.nii"));
  MessageCapture capture;
  this->load(dir.file("small.nii"));
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  // The load before this one left an NRRD volume in the node, so a VOL reader here can only come
  // from small.nii.
  EXPECT_NE(dynamic_cast<SoVRVolFileReader *>(this->node->getReader()), nullptr);
  // Named NIfTI, and no format's content: the NIfTI reader says why.
  orvane_test::writeFile(dir.file("notes.nii"), std::vector<uint8_t>(400, 'x'));
  // One capture serves several loads here. Clearing it makes sure that contains() matches a
  // message of the load that follows, not of an earlier one.
  capture.clear();
  this->load(dir.file("notes.nii"));
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRNiftiFileReader::setUserData",
                               "no NIfTI-1 or NIfTI-2 header")) << capture.dump();

  // A NIfTI signature under another name: nifticlib needs a NIfTI name.
  copyFile(sharedFile("formats/nifti/anatomical.nii"), dir.file("anatomical.vol"));
  capture.clear();
  this->load(dir.file("anatomical.vol"));
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRNiftiFileReader::setUserData",
                               "must be named so")) << capture.dump();
}

TEST_F(FormatFileTest, UnknownFileKeepsThePreviousVolume)
{
  TempDir dir;
  orvane_test::writeFile(dir.file("notes.txt"), std::vector<uint8_t>(20, 'x'));
  this->load(sharedFile("control/example_2x2x2_u8.vol"));
  MessageCapture capture;
  this->load(dir.file("notes.txt"));
  // Exactly one message, and its source is the format table's read() and not a reader: no row
  // claimed the file, by content or by name.
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "PyxVolumeFileFormat::read",
                               "not a volume file this build reads")) << capture.dump();
  EXPECT_NE(dynamic_cast<SoVRVolFileReader *>(this->node->getReader()), nullptr);
  // The small VOL volume holds its voxel index as value, so this checks the full content of the
  // volume that was there before.
  EXPECT_EQ(this->voxelBytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(FormatFileTest, BrokenFileKeepsThePreviousVolume)
{
  std::vector<std::string> broken = { sharedFile("formats/bad/nifti1_truncated.nii.gz"),
                                      sharedFile("formats/bad/nrrd_sizes_overflow.nrrd"),
                                      sharedFile("formats/bad/nifti1_dims_absurd.nii") };
#ifdef ORVANE_HAVE_DICOM_READER
  // A compressed frame GDCM's decoder would stop the process on.
  broken.push_back(orvane_test::testFile("fuzz/dicom_jpeg12_bytes_between_segments.dcm"));
#endif
  this->load(sharedFile("formats/control/nifti1_base_16x16x16_u8.nii"));
  // Kept only to compare addresses later: after a failed load the node must still have this very
  // reader, not a new one on the same data.
  const SoVolumeReader * before = this->node->getReader();
  ASSERT_NE(this->medicalReader(), nullptr);
  // The good volume is not loaded again between the files, so each broken one meets a node that
  // has already survived those before it.
  for (const std::string & file : broken) {
    MessageCapture capture;
    this->load(file);
    EXPECT_EQ(capture.count(SoDebugError::ERROR), 1u) << capture.dump();
    EXPECT_EQ(this->node->getReader(), before) << file;
    const std::vector<uint8_t> voxels = this->voxelBytes();
    // The control volume has 16 x 16 x 16 = 4096 voxels of one byte. The assertion also guards the
    // access to voxels[0] below.
    ASSERT_EQ(voxels.size(), 4096u);
    EXPECT_EQ(voxels[0], 85) << file;
  }
}

TEST_F(FormatFileTest, ZeroOrNaNSpacingIsReadAsOneMillimetreWithAWarning)
{
  const char * const files[] = { "formats/bad/nrrd_zero_spacing.nrrd",
                                 "formats/bad/nrrd_nan_spacing.nrrd" };
  for (const char * file : files) {
    MessageCapture capture;
    this->load(sharedFile(file));
    ASSERT_NE(this->medicalReader(), nullptr) << file << "\n" << capture.dump();
    EXPECT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVRNrrdFileReader::setUserData",
                                 "along y is not usable; taking 1 mm")) << capture.dump();
    EXPECT_EQ(this->medicalReader()->getVoxelSpacing(), SbVec3f(1, 1, 1));
    // With 1 mm on each axis the box is a cube from -1 to 1, which shows that the replaced spacing
    // reached the geometry and not just getVoxelSpacing().
    EXPECT_EQ(this->node->getVolumeSize(), SbBox3f(-1, -1, -1, 1, 1, 1));
  }
}

#endif

#if defined(ORVANE_HAVE_NIFTI_READER) && defined(ORVANE_HAVE_DICOM_READER)

// The DICOM series holds the ITK head with rows and slices the other
// way round: DICOM voxel (x, y, z) is NIfTI voxel (x, 127 - y, 61 - z).
TEST_F(FormatFileTest, DicomSeriesFolderIsTheNiftiHeadInPatientOrder)
{
  this->load(sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz"));
  const std::vector<uint8_t> nifti = this->voxelBytes();
  MessageCapture capture;
  this->load(sharedFile("formats/dicom/series_itk_t1_head_62slices"));
  ASSERT_NE(this->medicalReader(), nullptr) << capture.dump();
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  const std::vector<uint8_t> dicom = this->voxelBytes();
  // The loop below indexes both vectors with the fixed dimensions 128 x 128 x 62 at two bytes a
  // voxel, 2031616 bytes, so the sizes must agree first.
  ASSERT_EQ(dicom.size(), nifti.size());
  size_t mismatches = 0;
  for (int z = 0; z < 62; z++) for (int y = 0; y < 128; y++) for (int x = 0; x < 128; x++) {
    const size_t d = 2 * (size_t(x) + 128 * (size_t(y) + 128 * size_t(z)));
    // For DICOM voxel (0, 0, 0) this is NIfTI voxel (0, 127, 61): 2 * 128 * (127 + 128 * 61) =
    // byte 2031360.
    const size_t n = 2 * (size_t(x) + 128 * (size_t(127 - y) + 128 * size_t(61 - z)));
    mismatches += memcmp(&dicom[d], &nifti[n], 2) != 0;
  }
  EXPECT_EQ(mismatches, 0u);
  // 256 x 256 x 186 mm.
  const SbBox3f box = this->node->getVolumeSize();
  // Half extents are relative to the longest side: 128 * 2 = 256 mm along x and y gives 1, and 62
  // * 3 = 186 mm along z gives 186 / 256.
  EXPECT_FLOAT_EQ(box.getMax()[0], 1.0f);
  EXPECT_FLOAT_EQ(box.getMax()[1], 1.0f);
  EXPECT_FLOAT_EQ(box.getMax()[2], 186.0f / 256.0f);
}

#endif

// The name of the row that detect() chooses, or "none".
std::string
detectedName(const std::string & path)
{
  const PyxVolumeFormat * format = PyxVolumeFileFormat::detect(path.c_str());
  // A refusal becomes a word of its own, so the tables below can list it beside the format names.
  return format ? format->name : "none";
}

// Walks the table of formats, whose rows depend on the build, so that a case for a format left out
// of the build can be skipped instead of failing.
bool
builtFormat(const char * name)
{
  for (size_t i = 0; i < PyxVolumeFileFormat::count(); i++) {
    if (PyxVolumeFileFormat::format(i).name == std::string(name)) return true;
  }
  return false;
}

// Every shared file, under its own name and linked under a name no row
// knows, is its format by content alone.
TEST(FormatFileDetection, EverySharedFileIsItsFormatByContent)
{
  const struct { const char * file; const char * format; } cases[] = {
    { "colin27_t1_181x217x181_u8.vol", "VOL" },
    { "inia19_macaque_t1_168x206x128_u16.vol", "VOL" },
    { "control/header_length_20.vol", "VOL" },
    { "control/u16_byteorder.vol", "VOL" },
    { "formats/nifti/anatomical.nii", "NIfTI" },
    { "formats/nifti/ch2.nii.gz", "NIfTI" },
    { "formats/nifti/ch2_nifti2.nii.gz", "NIfTI" },
    { "formats/nifti/example_nifti2.nii.gz", "NIfTI" },
    { "formats/nrrd/ch2_raw.nrrd", "NRRD" },
    { "formats/nrrd/ch2_gzip.nrrd", "NRRD" },
    { "formats/nrrd/ch2_detached.nhdr", "NRRD" },
    { "formats/dicom/CT_small.dcm", "DICOM" },
    { "formats/dicom/MR_small_bigendian.dcm", "DICOM" },
    { "formats/dicom/rtdose_rle.dcm", "DICOM" },
    { "formats/dicom/series_ct_5slices", "DICOM" },
  };
  TempDir dir;
  // Numbers the links volume0.data, volume1.data and so on, because symlink() fails on a name that
  // already exists.
  int link = 0;
  for (const auto & c : cases) {
    if (!builtFormat(c.format)) continue;
    const std::string file = sharedFile(c.file);
    EXPECT_EQ(detectedName(file), c.format) << c.file;
    const std::string renamed = dir.file("volume" + std::to_string(link++) + ".data");
    ASSERT_EQ(symlink(file.c_str(), renamed.c_str()), 0);
    EXPECT_EQ(detectedName(renamed), c.format) << c.file << " as " << renamed;
  }
}

// Content first, then the name: a file a row's probe does not know goes
// to the row its name says, whose reader explains; anything else is no
// format.
TEST(FormatFileDetection, NameDecidesOnlyWhereNoProbeKnowsTheContent)
{
  TempDir dir;
  orvane_test::writeFile(dir.file("notes.txt"), std::vector<uint8_t>(4000, 'x'));
  copyFile(sharedFile("control/example_2x2x2_u8.vol"), dir.file("small.nii"));
  copyFile(sharedFile("bad/header_length_too_big.vol"), dir.file("broken.vol"));
  copyFile(sharedFile("bad/header_length_too_big.vol"), dir.file("broken.bin"));
  // broken.vol and broken.bin hold the same bytes, which the VOL probe does not accept, so the
  // name alone separates them. small.nii shows the reverse: its content is known, and its name is
  // not consulted.
  const struct { const char * name; const char * format; } cases[] = {
    { "notes.txt", "none" },
    { "small.nii", "VOL" },
    { "broken.vol", "VOL" },
    { "broken.bin", "none" },
  };
  for (const auto & c : cases) {
    EXPECT_EQ(detectedName(dir.file(c.name)), c.format) << c.name;
  }
}

TEST(FormatFileDetection, FileNoRowKnowsNamesTheFormatsOfTheBuild)
{
  TempDir dir;
  orvane_test::writeFile(dir.file("notes.txt"), std::vector<uint8_t>(5000, 'x'));
  MessageCapture capture;
  EXPECT_EQ(PyxVolumeFileFormat::read(dir.file("notes.txt").c_str()), nullptr);
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "PyxVolumeFileFormat::read",
                               "not a volume file this build reads: '" +
                               dir.file("notes.txt") + "'; formats: " +
                               PyxVolumeFileFormat::formatNames())) << capture.dump();
  // VOL is expected whatever optional readers are built in, so this check stands outside the
  // reader conditions.
  EXPECT_NE(PyxVolumeFileFormat::formatNames().find("VOL"), std::string::npos);
}

TEST(FormatFileDetection, FifoIsRefusedWithoutOpeningIt)
{
  TempDir dir;
  const std::string fifo = dir.file("volume.nii");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading waits until a writer appears, and there is none here: a detect()
  // that opened it would hang the test. The .nii name must not lead to a row either.
  EXPECT_EQ(PyxVolumeFileFormat::detect(fifo.c_str()), nullptr);
  MessageCapture capture;
  EXPECT_EQ(PyxVolumeFileFormat::read(fifo.c_str()), nullptr);
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "PyxVolumeFileFormat::read",
                               "'" + fifo + "' is a FIFO, not a regular file")) << capture.dump();
}

TEST(FormatFileDetection, OnlyAFolderOfDicomFilesIsASeries)
{
  TempDir dir;
  // First the empty folder, then one with a file that is not DICOM: being a folder is not enough
  // to be taken for a series.
  EXPECT_EQ(PyxVolumeFileFormat::detect(dir.path().c_str()), nullptr);
  orvane_test::writeFile(dir.file("notes.txt"), std::vector<uint8_t>(200, 'x'));
  EXPECT_EQ(PyxVolumeFileFormat::detect(dir.path().c_str()), nullptr);
}

#ifdef ORVANE_HAVE_DICOM_READER
// GDCM's scan of a folder stops the process on some broken meta groups:
// such a file is left out of the series with a warning, and a folder of
// nothing else gives the folder's error.
TEST_F(FormatFileTest, BrokenDicomFileInAFolderIsLeftOut)
{
  TempDir dir;
  const std::string series = sharedFile("formats/dicom/series_ct_5slices");
  for (const char * name : { "2062", "2392", "2693", "3023", "3353" }) {
    copyFile(series + "/" + name, dir.file(name));
  }
  copyFile(sharedFile("formats/bad/dicom_truncated_in_meta.dcm"), dir.file("broken.dcm"));
  MessageCapture capture;
  this->load(dir.path());
  ASSERT_NE(this->medicalReader(), nullptr) << capture.dump();
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  // The single message is a warning, so the broken file did not cost the series its load.
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 1u) << capture.dump();
  EXPECT_NE(capture.dump().find("broken.dcm"), std::string::npos) << capture.dump();
  const std::vector<uint8_t> five = this->voxelBytes();
  EXPECT_FALSE(five.empty());

  TempDir alone;
  copyFile(sharedFile("formats/bad/dicom_truncated_in_meta.dcm"), alone.file("broken.dcm"));
  MessageCapture second;
  // The node still holds the five slices here, so this load also shows that a folder without a
  // readable file leaves them in place.
  this->load(alone.path());
  EXPECT_EQ(second.count(SoDebugError::ERROR), 1u) << second.dump();
  EXPECT_EQ(this->voxelBytes(), five) << "the series read before stays";
}
#endif
