// The NIfTI, NRRD and DICOM readers on the shared files in their
// formats, with the values, spacing and orientation the files'
// reference readers give, and on the broken ones.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <DarezoZid/readers/SoVRMedicalFileReader.h>
#ifdef ORVANE_HAVE_NIFTI_READER
#include <DarezoZid/readers/SoVRNiftiFileReader.h>
#endif
#ifdef ORVANE_HAVE_NRRD_READER
#include <DarezoZid/readers/SoVRNrrdFileReader.h>
#endif
#ifdef ORVANE_HAVE_DICOM_READER
#include <DarezoZid/readers/SoVRDicomFileReader.h>
#include <dirent.h>
#include <gdcmAttribute.h>
#include <gdcmReader.h>
#include <gdcmWriter.h>
#endif

#include "DarezoZid/readers/PyxValueMapping.h"

#include "MessageCapture.h"
#include "NonRegularFiles.h"
#include "StderrCapture.h"
#include "ToolRun.h"
#include "VolFileWriter.h"

using orvane_test::MessageCapture;
using orvane_test::sharedFile;

namespace {

// The values exist in every build, so the case tables need no conditions of their own;
// makeReader() decides which of them can run.
enum Format { NIFTI, NRRD, DICOM };

// Returns a new reader owned by the caller, or null for a format whose reader is not in this
// build. The parameterised tests turn that null into a skip, so their case tables can be
// instantiated whatever the build holds.
std::unique_ptr<SoVRMedicalFileReader>
makeReader(Format format)
{
  switch (format) {
#ifdef ORVANE_HAVE_NIFTI_READER
  case NIFTI: return std::unique_ptr<SoVRMedicalFileReader>(new SoVRNiftiFileReader);
#endif
#ifdef ORVANE_HAVE_NRRD_READER
  case NRRD: return std::unique_ptr<SoVRMedicalFileReader>(new SoVRNrrdFileReader);
#endif
#ifdef ORVANE_HAVE_DICOM_READER
  case DICOM: return std::unique_ptr<SoVRMedicalFileReader>(new SoVRDicomFileReader);
#endif
  // Reached by a format whose case the conditions above left out; it falls through to the null
  // result.
  default: break;
  }
  return nullptr;
}

// The source string that a reader's messages carry. The strings need no reader class, so this
// compiles in every build, and the empty string is left for values outside the enumeration.
const char *
readSource(Format format)
{
  switch (format) {
  case NIFTI: return "SoVRNiftiFileReader::setUserData";
  case NRRD: return "SoVRNrrdFileReader::setUserData";
  case DICOM: return "SoVRDicomFileReader::setUserData";
  }
  return "";
}

// Paths in the case tables are relative to the shared formats folder; a DICOM series names a
// folder there instead of a file.
std::string
formatsFile(const std::string & name)
{
  return sharedFile("formats/" + name);
}

// setUserData() takes an untyped pointer, here to the path as a C string, hence the cast that
// removes const. The outcome is seen through isValid(), m_data and the posted messages.
void
read(SoVolumeReader & reader, const std::string & path)
{
  reader.setUserData(const_cast<char *>(path.c_str()));
}

// Reads path, returning what was written to standard error meanwhile
// (by the format's library itself: posted messages are not there while
// a MessageCapture lives).
std::string
readCapturingStderr(SoVolumeReader & reader, const std::string & path)
{
  // The capture has to stand before the read starts and be asked for its text while it is still
  // alive.
  orvane_test::StderrCapture stderrtext;
  read(reader, path);
  return stderrtext.text();
}

// Fetches one stored voxel, without mapping it to file units. The position is not checked against
// dims, and the reader must hold data, so callers assert isValid() first.
uint32_t
voxelAt(const SoVRMedicalFileReader & reader, const SbVec3s & dims,
        SoVolumeData::DataType type, const SbVec3s & at)
{
  // x runs fastest, then y, then z. The centre (90, 108, 90) of a 181 x 217 x 181 volume is 90 +
  // 181 * (108 + 217 * 90) = 3554568. The factors are widened so that the product is not computed
  // in int.
  const size_t index = size_t(at[0]) + size_t(dims[0]) *
    (size_t(at[1]) + size_t(dims[1]) * size_t(at[2]));
  const uint8_t * bytes = static_cast<const uint8_t *>(reader.m_data);
  if (type == SoVolumeData::UNSIGNED_8BIT) return bytes[index];
  uint16_t value;
  // Copying the two bytes avoids reading a uint16_t through a byte pointer that promises no
  // alignment. The value is taken in the machine's own byte order, whatever order the file had.
  memcpy(&value, bytes + 2 * index, 2);
  return value;
}

// --- valid files -------------------------------------------------------------

struct ValidCase {
  // Becomes the last part of the test's name through validName(), so it may hold only letters,
  // digits and underscores and must be unique within its suite.
  const char * name;
  Format format;
  const char * file;
  // What getFormatName() reports, which tells NIfTI-1 from NIfTI-2 although one reader handles
  // both.
  const char * formatname;
  SbVec3s dims;
  // The type of the converted voxels, as opposed to filetype, the type stored in the file: an
  // int16 or float32 file arrives as unsigned 16-bit voxels.
  SoVolumeData::DataType type;
  const char * filetype;
  // Millimetres along x, y and z of the voxel grid. A single slice is expected with 1 along z.
  SbVec3f spacing;
  const char * orientation;   // "" without one
  double value000;            // in the file's units
  // Half of each dimension, rounded down: 181 x 217 x 181 gives (90, 108, 90). A voxel in the
  // middle reveals swapped axes or a wrong row length, which voxel 0 cannot.
  SbVec3s centre;
  double valuecentre;
  // Zero asks for equality and suits integers that are copied or shifted. Stretched data needs
  // half a voxel step, and the lossy JPEG file is given 1.
  double tolerance;           // how far a mapped value may be off
};

// gtest finds this overload through the argument's namespace and prints the file's name for a
// failing case instead of the bytes of the struct.
void
PrintTo(const ValidCase & c, std::ostream * out)
{
  *out << c.file;
}

class FormatReaderValid : public ::testing::TestWithParam<ValidCase> {};

// gtest appends this to the suite's name. It refuses duplicates and characters other than letters,
// digits and underscores.
std::string
validName(const ::testing::TestParamInfo<ValidCase> & info)
{
  return info.param.name;
}

} // namespace

TEST_P(FormatReaderValid, ReadsValuesSpacingAndOrientation)
{
  const ValidCase & c = GetParam();
  std::unique_ptr<SoVRMedicalFileReader> reader = makeReader(c.format);
  // The suites are instantiated without regard to the build, so the cases of a reader that is not
  // there show up as skipped.
  if (!reader) GTEST_SKIP() << "reader not built";
  MessageCapture capture;
  const std::string printed = readCapturingStderr(*reader, formatsFile(c.file));
  // Nor GDCM's JPEG decoders, which try 16-bit words on 12-bit data first
  // (libjpeg would print that it cannot).
  EXPECT_EQ(printed, "");
  // Must stop the test on failure, because voxelAt() below reads through m_data.
  ASSERT_TRUE(reader->isValid()) << capture.dump();
  // Only errors are excluded: a valid file may still bring a warning.
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();

  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
  reader->getDataChar(box, type, dims);
  EXPECT_EQ(dims, c.dims);
  EXPECT_EQ(type, c.type);
  EXPECT_STREQ(reader->getFormatName().getString(), c.formatname);
  EXPECT_STREQ(reader->getFileValueType().getString(), c.filetype);
  const SbVec3f spacing = reader->getVoxelSpacing();
  for (int axis = 0; axis < 3; axis++) {
    // The expected spacings are rounded to about six decimals, such as 0.661468, so they are
    // compared with a margin.
    EXPECT_NEAR(spacing[axis], c.spacing[axis], 1e-4) << "axis " << axis;
  }
  EXPECT_STREQ(reader->getOrientationCode().getString(), c.orientation);
  // The code and the flag must tell the same story: an empty code exactly where the file gives no
  // orientation.
  EXPECT_EQ(reader->hasOrientation(), c.orientation[0] != '\0');

  // The comparison is made in the file's units, after toFileValue() has undone the shift or
  // stretch. The CT slice, for example, must give back -849 although its voxels are unsigned.
  EXPECT_NEAR(reader->toFileValue(voxelAt(*reader, dims, type, SbVec3s(0, 0, 0))),
              c.value000, c.tolerance);
  EXPECT_NEAR(reader->toFileValue(voxelAt(*reader, dims, type, c.centre)),
              c.valuecentre, c.tolerance);

  // The box has the volume's physical proportions.
  SbVec3f extent;
  // The longest physical side becomes the half extent 1 and the others follow in proportion. 128 x
  // 128 x 62 voxels of 2 x 2 x 3 mm measure 256 x 256 x 186 mm, so the box reaches 1, 1 and
  // 0.7266.
  float longest = 0.0f;
  for (int axis = 0; axis < 3; axis++) {
    extent[axis] = float(c.dims[axis]) * c.spacing[axis];
    longest = std::max(longest, extent[axis]);
  }
  for (int axis = 0; axis < 3; axis++) {
    EXPECT_NEAR(box.getMax()[axis], extent[axis] / longest, 1e-5) << "axis " << axis;
    // The box is centred on the origin, so its lower corner is the negated upper one.
    EXPECT_NEAR(box.getMin()[axis], -extent[axis] / longest, 1e-5) << "axis " << axis;
  }
}

namespace {

const SoVolumeData::DataType U8 = SoVolumeData::UNSIGNED_8BIT;
const SoVolumeData::DataType U16 = SoVolumeData::UNSIGNED_16BIT;
// The largest error of the min-max mapping into 16 bits, for a range r.
double
stretchTolerance(double range)
{
  // Rounding to the nearest of 65535 steps is off by half a step at most; the small addend covers
  // floating-point error. A range of 383.175537 allows about 0.0029.
  return range / 65535.0 * 0.5 + 1e-6;
}

} // namespace

// The Colin27 rows expect one result from a NIfTI-1 and a NIfTI-2 file. The four-dimensional file
// must come out as its first volume, with three dimensions and values of that volume. Only the
// float file is stretched into 16 bits and needs a tolerance; the int16 files must give back their
// values exactly, one of them from big-endian storage.
INSTANTIATE_TEST_SUITE_P(
  Nifti, FormatReaderValid,
  ::testing::Values(
    ValidCase{"Colin27", NIFTI, "nifti/ch2.nii.gz", "NIfTI-1", SbVec3s(181, 217, 181),
              U8, "uint8", SbVec3f(1, 1, 1), "RAS", 0, SbVec3s(90, 108, 90), 33, 0},
    ValidCase{"Colin27Nifti2", NIFTI, "nifti/ch2_nifti2.nii.gz", "NIfTI-2",
              SbVec3s(181, 217, 181), U8, "uint8", SbVec3f(1, 1, 1), "RAS", 0,
              SbVec3s(90, 108, 90), 33, 0},
    ValidCase{"ItkAnisotropicLSA", NIFTI, "nifti/KmeansTest_T1UCharRaw.nii.gz", "NIfTI-1",
              SbVec3s(128, 128, 62), U16, "int16", SbVec3f(2, 2, 3), "LSA", 0,
              SbVec3s(64, 64, 31), 97, 0},
    ValidCase{"Inia19Float", NIFTI, "nifti/inia19-t1-brain.nii.gz", "NIfTI-1",
              SbVec3s(168, 206, 128), U16, "float32", SbVec3f(0.5f, 0.5f, 0.5f), "RAS",
              0, SbVec3s(84, 103, 64), 88.77369, stretchTolerance(383.175537)},
    ValidCase{"FourDimensionalFirstVolume", NIFTI, "nifti/example_nifti2.nii.gz",
              "NIfTI-2", SbVec3s(32, 20, 12), U16, "int16", SbVec3f(2, 2, 2.2f), "LAS",
              424, SbVec3s(16, 10, 6), 265, 0},
    ValidCase{"BigEndianSigned", NIFTI, "nifti/anatomical.nii", "NIfTI-1",
              SbVec3s(33, 41, 25), U16, "int16", SbVec3f(2, 2, 2), "LAS", 10712,
              SbVec3s(16, 20, 12), 11881, 0}),
  validName);

// Files that give spacings but no directions are expected without an orientation code. The
// detached file states its directions in LPS and must still report RAS, as the raw one does. The
// inia19 centre reads 15183 here, where the NIfTI float file has 88.77369: it is the same voxel,
// already stored as its 16-bit step.
INSTANTIATE_TEST_SUITE_P(
  Nrrd, FormatReaderValid,
  ::testing::Values(
    ValidCase{"Colin27Raw", NRRD, "nrrd/ch2_raw.nrrd", "NRRD", SbVec3s(181, 217, 181),
              U8, "uint8", SbVec3f(1, 1, 1), "RAS", 0, SbVec3s(90, 108, 90), 33, 0},
    ValidCase{"Colin27GzipSpacings", NRRD, "nrrd/ch2_gzip.nrrd", "NRRD",
              SbVec3s(181, 217, 181), U8, "uint8", SbVec3f(1, 1, 1), "", 0,
              SbVec3s(90, 108, 90), 33, 0},
    ValidCase{"Colin27DetachedLPS", NRRD, "nrrd/ch2_detached.nhdr", "NRRD",
              SbVec3s(181, 217, 181), U8, "uint8", SbVec3f(1, 1, 1), "RAS", 0,
              SbVec3s(90, 108, 90), 33, 0},
    ValidCase{"ItkPermutedDirections", NRRD, "nrrd/itk_t1_head_aniso_s16_gzip.nrrd",
              "NRRD", SbVec3s(128, 128, 62), U16, "int16", SbVec3f(2, 2, 3), "LSA", 0,
              SbVec3s(64, 64, 31), 97, 0},
    ValidCase{"Inia19BigEndian", NRRD, "nrrd/inia19_u16be_gzip.nrrd", "NRRD",
              SbVec3s(168, 206, 128), U16, "uint16", SbVec3f(0.5f, 0.5f, 0.5f), "", 0,
              SbVec3s(84, 103, 64), 15183, 0}),
  validName);

// --- broken files --------------------------------------------------------------

namespace {

// One file that must be refused. The cause is matched as a part of the message, so the wording
// around it may change, but the numbers quoted in it are checked as well.
struct BadCase {
  Format format;
  const char * file;   // in formats/bad, or fuzz/... in the tests' own data
  const char * cause;  // part of the error text
};

// Lets gtest print the file's name for a failing case instead of the struct's bytes.
void
PrintTo(const BadCase & c, std::ostream * out)
{
  *out << c.file;
}

class FormatReaderBad : public ::testing::TestWithParam<BadCase> {};

// Builds the test's name from the file's name by dropping what gtest does not accept:
// fuzz/nrrd_centers_with_nul.nrrd becomes fuzznrrdcenterswithnulnrrd. Two files of a suite that
// differ in punctuation alone would collide.
std::string
badName(const ::testing::TestParamInfo<BadCase> & info)
{
  std::string name;
  for (const char * p = info.param.file; *p; p++) {
    // isalnum() is defined for values of unsigned char and EOF, so a plain char, which may be
    // negative, has to be converted first.
    if (isalnum((unsigned char)*p)) name += *p;
  }
  return name;
}

} // namespace

TEST_P(FormatReaderBad, IsRejectedWithOneErrorNamingFileAndCause)
{
  const BadCase & c = GetParam();
  std::unique_ptr<SoVRMedicalFileReader> reader = makeReader(c.format);
  if (!reader) GTEST_SKIP() << "reader not built";
  // The prefix in the table chooses the root: fuzz/ files belong to the tests' own data, the
  // others to formats/bad among the shared files.
  const std::string path = strncmp(c.file, "fuzz/", 5) == 0
    ? orvane_test::testFile(c.file)
    : formatsFile(std::string("bad/") + c.file);
  MessageCapture capture;
  // The one error is ours: the format's library prints nothing itself.
  EXPECT_EQ(readCapturingStderr(*reader, path), "");
  EXPECT_FALSE(reader->isValid());
  // A refused file must leave no voxel buffer behind, so that code which looks at the pointer
  // alone sees that there is nothing to draw.
  EXPECT_EQ(reader->m_data, nullptr);
  // Stops the test unless there is exactly one message, since messages()[0] is read next. A reader
  // that reports the same failure at two levels fails here.
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  const orvane_test::Message & m = capture.messages()[0];
  EXPECT_EQ(m.severity, SoDebugError::ERROR);
  EXPECT_EQ(m.source, readSource(c.format));
  // The message must give the path as it was passed in, not just the file's last component.
  EXPECT_NE(m.text.find(path), std::string::npos) << m.text;
  EXPECT_NE(m.text.find(c.cause), std::string::npos) << m.text;
}

// The small files declare 16 x 16 x 16 one-byte voxels, hence 4096 bytes needed against 2048 or 0
// present. 4294967296 is 2 to the 32nd and would become 0 in 32 bits, so the size has to be
// computed wider than that. The gzip file promises the 7109137 bytes of the Colin27 volume, and
// its shortfall shows only while the stream is unpacked.
INSTANTIATE_TEST_SUITE_P(
  Nifti, FormatReaderBad,
  ::testing::Values(
    BadCase{NIFTI, "nifti1_truncated_header.nii", "no NIfTI-1 or NIfTI-2 header"},
    BadCase{NIFTI, "nifti1_truncated_data.nii", "need 4096 bytes, more than the file can hold (2048)"},
    BadCase{NIFTI, "nifti1_header_only.nii", "need 4096 bytes, more than the file can hold (0)"},
    BadCase{NIFTI, "nifti1_dims_absurd.nii", "32767 voxels along x"},
    BadCase{NIFTI, "nifti1_dim_negative.nii", "dim[2] = -16"},
    BadCase{NIFTI, "nifti1_dim_zero.nii", "dim[3] = 0"},
    BadCase{NIFTI, "nifti1_dim0_out_of_range.nii", "dim[0] = 9"},
    BadCase{NIFTI, "nifti1_overflow_bytes.nii", "need 4294967296 bytes"},
    BadCase{NIFTI, "nifti1_bad_magic.nii", "no NIfTI magic"},
    BadCase{NIFTI, "nifti1_bad_sizeof_hdr.nii", "no NIfTI-1 or NIfTI-2 header"},
    BadCase{NIFTI, "nifti1_vox_offset_past_eof.nii", "past the end"},
    BadCase{NIFTI, "nifti1_datatype_unknown.nii", "unsupported data type"},
    BadCase{NIFTI, "nifti1_datatype_complex.nii", "unsupported data type"},
    BadCase{NIFTI, "nifti1_truncated.nii.gz", "couldn't read the 7109137 bytes of values: its gzip stream ends after"},
    BadCase{NIFTI, "nifti1_pair_missing_img.hdr", "is missing"},
    BadCase{NIFTI, "nifti2_truncated_header.nii", "no NIfTI-1 or NIfTI-2 header"},
    BadCase{NIFTI, "nifti2_truncated_data.nii", "more than the file can hold (10000)"},
    BadCase{NIFTI, "nifti2_dims_absurd.nii", "voxels along x"},
    BadCase{NIFTI, "nifti2_dim_negative.nii", "dim[0] = -4"},
    BadCase{NIFTI, "nifti2_vox_offset_past_eof.nii", "past the end"},
    // Found by fuzzing: nifticlib complained of its own on stderr.
    BadCase{NIFTI, "fuzz/nifti_nifti2_header_cut_short.nii", "no NIfTI-1 or NIfTI-2 header"}),
  badName);

// The volume's dimensions end up in an SbVec3s, whose components are shorts. 65536 would turn into
// 0 there and 100000 into another wrong number, so both must be refused at full width. For
// detached headers the check reaches the data file: one that is absent is named in the message,
// and one that is too short is compared with the sizes in the header.
INSTANTIATE_TEST_SUITE_P(
  Nrrd, FormatReaderBad,
  ::testing::Values(
    BadCase{NRRD, "nrrd_truncated_header.nrrd", "data file"},
    BadCase{NRRD, "nrrd_truncated_data.nrrd", "more than the file can hold"},
    BadCase{NRRD, "nrrd_header_only.nrrd", "more than the file can hold"},
    BadCase{NRRD, "nrrd_truncated_gzip.nrrd", "gzip"},
    BadCase{NRRD, "nrrd_sizes_absurd.nrrd", "100000 voxels along x"},
    BadCase{NRRD, "nrrd_sizes_overflow.nrrd", "65536 voxels along x"},
    BadCase{NRRD, "nrrd_sizes_negative.nrrd", "size"},
    BadCase{NRRD, "nrrd_sizes_zero.nrrd", "size"},
    BadCase{NRRD, "nrrd_dimension_mismatch.nrrd", "dimension"},
    BadCase{NRRD, "nrrd_no_sizes.nrrd", "sizes"},
    BadCase{NRRD, "nrrd_bad_magic.nrrd", "magic"},
    BadCase{NRRD, "nrrd_unknown_type.nrrd", "type"},
    BadCase{NRRD, "nrrd_unknown_encoding.nrrd", "encoding"},
    BadCase{NRRD, "nrrd_endian_missing.nrrd", "endian"},
    BadCase{NRRD, "nrrd_missing_datafile.nhdr", "nrrd_missing_datafile.raw"},
    BadCase{NRRD, "nrrd_short_datafile.nhdr", "more than the file can hold"},
    BadCase{NRRD, "nrrd_byteskip_past_eof.nhdr", "0"},
    // Found by fuzzing: teem refused these too but lost memory doing so.
    BadCase{NRRD, "fuzz/nrrd_kinds_before_dimension.nrrd",
            "header line 3 gives the kinds before the dimension"},
    BadCase{NRRD, "fuzz/nrrd_centers_before_dimension.nrrd",
            "header line 3 gives the centers before the dimension"},
    // teem reads the line to its first NUL, past the guard above.
    BadCase{NRRD, "fuzz/nrrd_centers_with_nul.nrrd", "header line 2 holds a NUL byte"}),
  badName);

// --- the value mapping -----------------------------------------------------------

namespace {

// Shortens the type names in the mapping table below.
typedef SoVRMedicalFileReader FR;

// One run of PyxValueMapping::convert() on values in memory, without a file or reader. The first
// fields describe what a file stores, the rest what must come out: voxel type, voxels and the
// mapping back to file values.
struct MappingCase {
  const char * name;
  FR::FileValueType type;
  // Written as doubles for every type and converted by stored(). They must be exactly
  // representable and within the type's range, which -2^63 and -2^63 + 2048 are.
  std::vector<double> values;   // stored in the file
  // The file's own scaling, applied before the range is taken: stored 0 and 10 with slope 2 and
  // intercept 5 mean 5 and 25, a range of 20.
  double fileslope, fileintercept;
  SoVolumeData::DataType voxeltype;
  // The converted voxels in the order of values. For -70000, 0 and 70000 the range of 140000 does
  // not fit 16 bits, so one step is 140000 / 65535 and 0 lands at 32767.5, rounded up to 32768.
  std::vector<uint32_t> voxels;
  // file value = voxel * slope + intercept, with the file's scaling already included. int16 values
  // from -610 are shifted to start at 0, so slope 1 and intercept -610 lead from voxel 31003 back
  // to 30393.
  double slope, intercept;      // voxel -> file value
  // How many values were NaN or infinite. They take no part in the range and become voxel 0: NaN,
  // 1 and 3 give the range 1 to 3 and a count of 1.
  size_t nonfinite;
};

// Lays the values out as a file's data block would, packed and in the machine's byte order.
// Converting a double to an integer type that cannot hold it is undefined, so the table has to
// keep its values in range.
template <class T>
std::vector<uint8_t>
storedBytes(const std::vector<double> & values)
{
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  for (size_t i = 0; i < values.size(); i++) {
    const T v = T(values[i]);
    memcpy(bytes.data() + i * sizeof(T), &v, sizeof(T));
  }
  return bytes;
}

// Turns the run-time type into the matching template instance. The empty result at the end is for
// a value outside the enumeration.
std::vector<uint8_t>
stored(FR::FileValueType type, const std::vector<double> & values)
{
  switch (type) {
  case FR::UINT8: return storedBytes<uint8_t>(values);
  case FR::INT8: return storedBytes<int8_t>(values);
  case FR::UINT16: return storedBytes<uint16_t>(values);
  case FR::INT16: return storedBytes<int16_t>(values);
  case FR::UINT32: return storedBytes<uint32_t>(values);
  case FR::INT32: return storedBytes<int32_t>(values);
  case FR::UINT64: return storedBytes<uint64_t>(values);
  case FR::INT64: return storedBytes<int64_t>(values);
  case FR::FLOAT32: return storedBytes<float>(values);
  case FR::FLOAT64: return storedBytes<double>(values);
  }
  return {};
}

class ValueMapping : public ::testing::TestWithParam<MappingCase> {};

const double NaN = std::nan("");

} // namespace

TEST_P(ValueMapping, MapsByTheDocumentedRuleAndReportsItsInverse)
{
  const MappingCase & c = GetParam();
  const std::vector<uint8_t> bytes = stored(c.type, c.values);
  PyxValueMapping mapping;
  // convert() hands over an array that the caller has to free. The array form of unique_ptr does
  // that with delete[], also when an assertion leaves the test early.
  std::unique_ptr<uint8_t[]> voxels(mapping.convert(bytes.data(), c.type, c.values.size(),
                                                    c.fileslope, c.fileintercept));
  ASSERT_NE(voxels, nullptr);
  EXPECT_EQ(mapping.voxeltype, c.voxeltype);
  std::vector<uint32_t> got;
  for (size_t i = 0; i < c.values.size(); i++) {
    // Widens both voxel types to uint32_t, so that one comparison serves 8-bit and 16-bit cases.
    if (c.voxeltype == SoVolumeData::UNSIGNED_8BIT) {
      got.push_back(voxels[i]);
    }
    else {
      uint16_t v;
      memcpy(&v, voxels.get() + 2 * i, 2);
      got.push_back(v);
    }
  }
  EXPECT_EQ(got, c.voxels);
  // Equal to within a few units in the last place, because the expected slopes are quotients such
  // as 140000.0 / 65535.0.
  EXPECT_DOUBLE_EQ(mapping.slope, c.slope);
  EXPECT_DOUBLE_EQ(mapping.intercept, c.intercept);
  EXPECT_EQ(mapping.nonfinite, c.nonfinite);
}

// Three rules: keep the values if they fit, shift by the minimum if the range fits, stretch to
// 0..65535 otherwise. Uint32 70000 and 70100 become 0 and 100. An intercept alone leaves the
// voxels as stored: 128 with -1024 stays 128 and means -896. For -1.7e308 to 1.7e308 the range
// itself exceeds a double, so the expected slope is half the range over half the steps. A range
// whose step would round to zero counts as constant and takes slope 1.
INSTANTIATE_TEST_SUITE_P(
  Rules, ValueMapping,
  ::testing::Values(
    MappingCase{"Uint8AsIs", FR::UINT8, {0, 7, 255}, 1, 0, U8, {0, 7, 255}, 1, 0, 0},
    MappingCase{"Int8NegativeIsShifted", FR::INT8, {-128, -1, 127}, 1, 0, U8,
                {0, 127, 255}, 1, -128, 0},
    MappingCase{"Int8NonNegativeAsIs", FR::INT8, {0, 100}, 1, 0, U8, {0, 100}, 1, 0, 0},
    MappingCase{"Uint16AsIs", FR::UINT16, {0, 65535}, 1, 0, U16, {0, 65535}, 1, 0, 0},
    MappingCase{"Int16NegativeIsShiftedByItsMinimum", FR::INT16, {-610, 0, 30393}, 1, 0,
                U16, {0, 610, 31003}, 1, -610, 0},
    MappingCase{"Int16RescaledByIntercept", FR::INT16, {128, 2191}, 1, -1024, U16,
                {128, 2191}, 1, -1024, 0},
    MappingCase{"Uint32NarrowRangeIsShifted", FR::UINT32, {70000, 70100}, 1, 0, U16,
                {0, 100}, 1, 70000, 0},
    MappingCase{"Uint32WideRangeIsStretched", FR::UINT32, {795000, 1254000}, 1e-6, 0, U16,
                {0, 65535}, (1.254 - 0.795) / 65535.0, 0.795, 0},
    // Found by fuzzing: minus the smallest int64 overflowed.
    MappingCase{"Int64AtItsMinimumIsShifted", FR::INT64, {-0x1p63, -0x1p63 + 2048}, 1, 0, U16,
                {0, 2048}, 1, -0x1p63, 0},
    MappingCase{"Int32RangeOverSixteenBitsIsStretched", FR::INT32, {-70000, 0, 70000}, 1, 0,
                U16, {0, 32768, 65535}, 140000.0 / 65535.0, -70000, 0},
    MappingCase{"FloatMinMax", FR::FLOAT32, {0, 88.77369, 383.175537109375}, 1, 0, U16,
                {0, 15183, 65535}, 383.175537109375 / 65535.0, 0, 0},
    MappingCase{"FloatConstant", FR::FLOAT64, {2.5, 2.5}, 1, 0, U16, {0, 0}, 1, 2.5, 0},
    MappingCase{"FloatNotFiniteIsZero", FR::FLOAT32, {NaN, 1, 3}, 1, 0, U16,
                {0, 0, 65535}, 2.0 / 65535.0, 1, 1},
    MappingCase{"Int16WithSlopeIsStretched", FR::INT16, {0, 10}, 2, 5, U16, {0, 65535},
                20.0 / 65535.0, 5, 0},
    MappingCase{"RangeBelowResolutionIsConstant", FR::FLOAT64, {0, 5e-324}, 1, 0, U16,
                {0, 0}, 1, 0, 0},
    MappingCase{"RangeWiderThanDoublesIsStretched", FR::FLOAT64, {-1.7e308, 0.85e308, 1.7e308},
                1, 0, U16, {0, 49151, 65535}, 1.7e308 / 32767.5, -1.7e308, 0}),
  [](const ::testing::TestParamInfo<MappingCase> & info) { return info.param.name; });

#ifdef ORVANE_HAVE_NIFTI_READER

// A NIfTI-2 file whose scl_slope is a float denormal: its scaled values
// lie a few denormals apart, too close for a 16-bit step.
TEST(NiftiReader, DenormalScaleGivesAFiniteNonZeroMapping)
{
  SoVRNiftiFileReader reader;
  MessageCapture capture;
  // ORVANE_TEST_FILES must be set in the environment: a std::string cannot be built from the null
  // pointer getenv() returns otherwise.
  read(reader, std::string(getenv("ORVANE_TEST_FILES")) + "/nifti_scale_denormal.nii");
  ASSERT_TRUE(reader.isValid()) << capture.dump();
  double slope, intercept;
  reader.getValueMapping(slope, intercept);
  // A range of a few denormals divided by 65535 rounds to zero. With slope 0 every voxel would
  // mean the same value, and the mapping could not be inverted.
  EXPECT_TRUE(std::isfinite(slope) && slope != 0.0) << slope;
  EXPECT_TRUE(std::isfinite(intercept)) << intercept;
}

// Found by fuzzing: int64 values down to the smallest int64 are shifted
// by their minimum, which cannot be negated.
TEST(NiftiReader, Int64ValuesFromTheirMinimumAreShifted)
{
  SoVRNiftiFileReader reader;
  MessageCapture capture;
  read(reader, orvane_test::testFile("fuzz/nifti_int64_at_its_minimum.nii"));
  ASSERT_TRUE(reader.isValid()) << capture.dump();
  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
  reader.getDataChar(box, type, dims);
  ASSERT_EQ(type, SoVolumeData::UNSIGNED_16BIT);
  ASSERT_EQ(dims, SbVec3s(2, 2, 1));
  std::vector<uint32_t> voxels;
  // Visits (0,0), (1,0), (0,1) and (1,1), which is the order the voxels have in memory.
  for (short x = 0; x < 4; x++) voxels.push_back(voxelAt(reader, dims, type, SbVec3s(x % 2, x / 2, 0)));
  // Doubles near -2^63 lie 1024 or more apart, so differences of 1, 2 and 300 survive only if the
  // minimum is subtracted in integers before anything becomes floating point.
  EXPECT_EQ(voxels, (std::vector<uint32_t>{ 0, 1, 2, 300 }));
  double slope, intercept;
  reader.getValueMapping(slope, intercept);
  EXPECT_EQ(slope, 1.0);
  // -2^63 is a power of two and so exact as a double, which allows a comparison without a margin.
  EXPECT_EQ(intercept, -0x1p63);
}

// Found by fuzzing: a spacing near the float limit (3e38 mm along z in
// pixdim and the qform) times the dimensions overflowed into an infinite
// box. The file's sform (code 4) says 1 mm and wins; without sform and
// qform codes pixdim gives the geometry, and the box keeps the physical
// proportions: z spans -1 to 1, x and y almost nothing.
TEST(NiftiReader, SpacingNearTheFloatLimitGivesAFiniteBox)
{
  orvane_test::TempDir dir;
  std::vector<uint8_t> bytes = orvane_test::readFile(
    orvane_test::testFile("fuzz/nifti_spacing_near_float_limit.nii"));
  // The loop below writes bytes 252 to 255, so the file must be longer than that.
  ASSERT_GT(bytes.size(), 256u);
  const std::string withsform = dir.file("sform.nii");
  orvane_test::writeFile(withsform, bytes);
  // qform_code and sform_code, little-endian shorts at bytes 252 and 254.
  for (int i = 252; i < 256; i++) bytes[size_t(i)] = 0;
  const std::string pixdimonly = dir.file("pixdim.nii");
  orvane_test::writeFile(pixdimonly, bytes);

  // Each row holds a reference to one of the two path strings above, which live until the test
  // ends. xyhalf is the half extent expected along x and y: 1 where the sform makes all sides
  // equal, 0 where z dwarfs them.
  struct { const std::string & file; float xyhalf; } cases[] = { { withsform, 1.0f },
                                                                 { pixdimonly, 0.0f } };
  for (const auto & c : cases) {
    SoVRNiftiFileReader reader;
    MessageCapture capture;
    read(reader, c.file);
    ASSERT_TRUE(reader.isValid()) << capture.dump();
    SbBox3f box;
    SoVolumeData::DataType type;
    SbVec3s dims;
    reader.getDataChar(box, type, dims);
    // z is a longest side in both files, so it has to span exactly -1 to 1. An infinite extent
    // would have turned the division into NaN or zero.
    EXPECT_FLOAT_EQ(box.getMin()[2], -1.0f) << c.file;
    EXPECT_FLOAT_EQ(box.getMax()[2], 1.0f) << c.file;
    for (int axis = 0; axis < 2; axis++) {
      // The margin lets x and y be a tiny positive number instead of a plain zero, and is far
      // below the resolution of a float near 1.
      EXPECT_NEAR(box.getMax()[axis], c.xyhalf, 1e-30f) << c.file;
      EXPECT_EQ(box.getMin()[axis], -box.getMax()[axis]) << c.file;
    }
  }
}

#endif

// --- DICOM ---------------------------------------------------------------------

namespace {

// The 16-bit step of a min-max mapped range, halved.
const double RTDOSE_TOLERANCE = (1.254 - 0.795) / 65535.0 * 0.5 + 1e-9;

// One MR slice stored in several ways: explicit, implicit and big-endian, padded, and with RLE,
// JPEG-LS or JPEG 2000 compression. Sharing the expectation with tolerance 0 demands identical
// values from each of them.
ValidCase
mrSmall(const char * name, const char * file)
{
  return ValidCase{name, DICOM, file, "DICOM", SbVec3s(64, 64, 1), U16, "int16",
                   SbVec3f(0.3125f, 0.3125f, 1), "LPS", 905, SbVec3s(32, 32, 0), 182, 0};
}

// One dose grid of 15 frames in several encodings, the frames becoming the z axis. Its uint32
// values are scaled and stretched into 16 bits, so they come back to within half a step, about
// 3.5e-6.
ValidCase
rtDose(const char * name, const char * file)
{
  return ValidCase{name, DICOM, file, "DICOM", SbVec3s(10, 10, 15), U16, "uint32",
                   SbVec3f(10, 10, 5), "LPS", 1.249, SbVec3s(5, 5, 7), 0.975,
                   RTDOSE_TOLERANCE};
}

} // namespace

// Single files, multi-frame files and series folders go through the same checks. A single slice
// has one voxel along z and 1 mm there. The CT series must be ordered by position, since the value
// in its third slice depends on it. The extended JPEG file is lossy, hence the tolerance of 1, and
// it has no position, hence the empty orientation code.
INSTANTIATE_TEST_SUITE_P(
  Dicom, FormatReaderValid,
  ::testing::Values(
    ValidCase{"CtHounsfield", DICOM, "dicom/CT_small.dcm", "DICOM", SbVec3s(128, 128, 1),
              U16, "int16", SbVec3f(0.661468f, 0.661468f, 1), "LPS", -849,
              SbVec3s(64, 64, 0), 904, 0},
    ValidCase{"NonSquarePixels", DICOM, "dicom/CT_localizer_nonsquare.dcm", "DICOM",
              SbVec3s(16, 16, 1), U16, "int16", SbVec3f(0.596847f, 0.545455f, 1), "AIL",
              271, SbVec3s(8, 8, 0), 259, 0},
    mrSmall("MrExplicit", "dicom/MR_small.dcm"),
    mrSmall("MrImplicit", "dicom/MR_small_implicit.dcm"),
    mrSmall("MrBigEndian", "dicom/MR_small_bigendian.dcm"),
    mrSmall("MrPadded", "dicom/MR_small_padded.dcm"),
    mrSmall("MrRle", "dicom/MR_small_RLE.dcm"),
    mrSmall("MrJpegLs", "dicom/MR_small_jpeg_ls_lossless.dcm"),
    mrSmall("MrJpeg2000", "dicom/MR_small_jp2klossless.dcm"),
    ValidCase{"Jpeg12BitLossyWithoutPosition", DICOM, "dicom/JPGExtended.dcm", "DICOM",
              SbVec3s(256, 1024, 1), U16, "uint16", SbVec3f(2.26f, 2.26f, 1), "", 1,
              SbVec3s(128, 512, 0), 14, 1},
    rtDose("MultiFrameDose", "dicom/rtdose.dcm"),
    rtDose("MultiFrameDoseBigEndian", "dicom/rtdose_expb.dcm"),
    rtDose("MultiFrameDoseRle", "dicom/rtdose_rle.dcm"),
    ValidCase{"CtSeriesSortedByPosition", DICOM, "dicom/series_ct_5slices", "DICOM",
              SbVec3s(16, 16, 5), U16, "int16", SbVec3f(0.488281f, 0.488281f, 2.5f),
              "LPS", -33, SbVec3s(8, 8, 2), 44, 0},
    ValidCase{"CoronalMrSeriesTwelveBits", DICOM, "dicom/series_itk_t1_head_62slices",
              "DICOM", SbVec3s(128, 128, 62), U16, "uint16", SbVec3f(2, 2, 3), "LIP", 0,
              SbVec3s(64, 64, 31), 88, 0}),
  validName);

// The byte counts follow from the images: 128 x 128 16-bit pixels are 32768 bytes, 64 x 64 are
// 8192, and 10 x 10 x 15 values of 32 bits are 6000. The rows starting with series_ are folders
// whose slices do not form one regular stack. Many fuzz rows would end the process if the file
// reached GDCM, so they pass only when the refusal comes earlier.
INSTANTIATE_TEST_SUITE_P(
  Dicom, FormatReaderBad,
  ::testing::Values(
    BadCase{DICOM, "dicom_truncated_header.dcm", "cannot read"},
    BadCase{DICOM, "dicom_truncated_in_meta.dcm", "cut short"},
    BadCase{DICOM, "dicom_truncated_data.dcm", "32768 bytes claimed, 16522 left at element (7fe0,0010)"},
    BadCase{DICOM, "dicom_MR_truncated_real.dcm", "8192 bytes claimed, 8130 left"},
    BadCase{DICOM, "dicom_rows_absurd.dcm", "65535 columns"},
    BadCase{DICOM, "dicom_rows_zero.dcm", "cannot read"},
    BadCase{DICOM, "dicom_bits_stored_gt_allocated.dcm", "Bits Stored 20"},
    BadCase{DICOM, "dicom_bits_allocated_12.dcm", "Bits Allocated 12"},
    BadCase{DICOM, "dicom_no_pixel_data.dcm", "holds no image (SOP class 1.2.840.10008.5.1.4.1.1.481.5)"},
    BadCase{DICOM, "dicom_not_dicom.dcm", "not a well-formed DICOM file"},
    BadCase{DICOM, "dicom_frames_too_many.dcm", "Pixel Data holds 6000"},
    BadCase{DICOM, "dicom_frame_offsets_short.dcm", "14 Grid Frame Offset Vector values"},
    BadCase{DICOM, "series_missing_middle_slice", "uneven slice positions"},
    BadCase{DICOM, "series_inconsistent_size", "different sizes"},
    BadCase{DICOM, "series_duplicate_position", "same position"},
    BadCase{DICOM, "series_gap_real", "uneven slice positions"},
    BadCase{DICOM, "series_nonparallel_real", "different orientations"},
    // Inputs the fuzzer found stopping the process inside GDCM.
    BadCase{DICOM, "fuzz/dicom_frame_offsets_without_frames.dcm",
            "Grid Frame Offset Vector (3004,000c) without Number of Frames"},
    BadCase{DICOM, "fuzz/dicom_recognition_code_not_acr_nema.dcm",
            "Recognition Code (0008,0010) 'Lastname^Firstname' (18 bytes) is not one of ACR-NEMA's"},
    // GDCM asserts on any code but a few, byte for byte with the padding.
    BadCase{DICOM, "fuzz/dicom_recognition_code_of_zero_bytes.dcm",
            "Recognition Code (0008,0010) '' (8 bytes) is not one of ACR-NEMA's"},
    BadCase{DICOM, "fuzz/dicom_recognition_code_padded.dcm",
            "Recognition Code (0008,0010) 'ACR-NEMA 2.0' (14 bytes) is not one of ACR-NEMA's"},
    BadCase{DICOM, "fuzz/dicom_meta_group_then_end.dcm",
            "cut short after its meta group"},
    BadCase{DICOM, "fuzz/dicom_rle_header_bad_offsets.dcm", "has a malformed header"},
    BadCase{DICOM, "fuzz/dicom_undefined_length_wrong_vr.dcm",
            "an undefined length of the wrong VR"},
    BadCase{DICOM, "fuzz/dicom_implicit_meta_then_end.dcm",
            "cut short after its meta group"},
    BadCase{DICOM, "fuzz/dicom_meta_repeated_transfer_syntax.dcm",
            "a repeated tag at element (0002,0010)"},
    BadCase{DICOM, "fuzz/dicom_repeated_tag.dcm", "a repeated tag at element (0028,0010)"},
    BadCase{DICOM, "fuzz/dicom_no_meta_first_group_unknown.dcm",
            "the data set starts with group 7e10, not 0008"},
    // GDCM reads this data set big-endian.
    BadCase{DICOM, "fuzz/dicom_preamble_without_meta_group.dcm",
            "no transfer syntax (0002,0010) in a file meta group after the preamble"},
    BadCase{DICOM, "fuzz/dicom_bits_stored_below_32.dcm",
            "Bits Stored 1 of Bits Allocated 32 is not supported"},
    // GDCM's decoder asserts when it must clear bits of 32-bit values.
    BadCase{DICOM, "fuzz/dicom_32bit_overlay_cleanup.dcm",
            "with overlays or unused bits"},
    // GDCM reserved the 4 GB these declare: inside a UN sequence of
    // undefined length (implicit VR there), and in a deflated data set.
    BadCase{DICOM, "fuzz/dicom_un_sequence_implicit_length.dcm",
            "4026548815 bytes claimed, 9520 left at element (0008,1150)"},
    BadCase{DICOM, "fuzz/dicom_deflated_length_past_end.dcm",
            "4026531840 bytes claimed, 9496 left at element (0008,0005)"},
    BadCase{DICOM, "fuzz/dicom_delimiter_with_length.dcm",
            "a delimiter with a length at element (fffe,e0dd)"},
    // Compressed frames GDCM's decoders stop the process on (an
    // assertion, an endless loop, a segmentation fault) or leak with.
    BadCase{DICOM, "fuzz/dicom_jpeg12_bytes_between_segments.dcm",
            "frame 1 holds a JPEG frame malformed at byte 84"},
    BadCase{DICOM, "fuzz/dicom_jpeg_segment_past_frame_end.dcm",
            "frame 1 holds a JPEG frame malformed at byte 6828"},
    BadCase{DICOM, "fuzz/dicom_j2k_marker_past_frame_end.dcm",
            "frame 1 holds a JPEG 2000 codestream malformed at byte 134"},
    BadCase{DICOM, "fuzz/dicom_jpegls_frame_header_length.dcm",
            "frame 1 holds a malformed JPEG-LS frame header"},
    BadCase{DICOM, "fuzz/dicom_jpegls_scan_mapping_table.dcm",
            "frame 1 holds a JPEG-LS frame with coding parameters out of range"},
    // GDCM reads the RLE syntax up to the NUL and then divides by a
    // segment count of zero: the UID must be read as GDCM reads it.
    // GDCM loses its copy of a frame whose header CharLS refuses.
    BadCase{DICOM, "fuzz/dicom_jpegls_header_charls_refuses.dcm",
            "frame 1 holds a JPEG-LS frame header CharLS cannot read ("},
    BadCase{DICOM, "fuzz/dicom_transfer_syntax_with_nul.dcm",
            "a NUL byte inside a UID at element (0002,0010)"}),
  badName);

#ifdef ORVANE_HAVE_DICOM_READER

TEST(DicomReader, FolderWithTwoSeriesReadsTheLargerAndNamesTheOther)
{
  SoVRDicomFileReader reader;
  MessageCapture capture;
  const std::string folder = formatsFile("bad/series_two_series_mixed");
  read(reader, folder);
  ASSERT_TRUE(reader.isValid()) << capture.dump();
  // Choosing between two series is no failure: the reader stays valid and posts a single warning,
  // which gives both the number of series and the size of the one left out.
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVRDicomFileReader::setUserData",
                               "'" + folder + "' holds 2 series")) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVRDicomFileReader::setUserData",
                               "(1 files)")) << capture.dump();
  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
  reader.getDataChar(box, type, dims);
  // The larger series has five slices. A slice mixed in from the other one would change the last
  // dimension.
  EXPECT_EQ(dims, SbVec3s(16, 16, 5));
  // The note stays with the reader, so an application can still show that something was left out
  // after the warning has gone by.
  EXPECT_NE(std::string(reader.getReadNote().getString()).find("not read"),
            std::string::npos);
}

// A multi-frame dose whose Grid Frame Offset Vector lost a separator:
// fewer values than frames, which GDCM's image reader does not survive.
TEST(DicomReader, FewerFrameOffsetsThanFramesAreRefusedBeforeGDCMReads)
{
  SoVRDicomFileReader reader;
  MessageCapture capture;
  const std::string path =
    std::string(getenv("ORVANE_TEST_FILES")) + "/dicom_frame_offsets_run_together.dcm";
  read(reader, path);
  // Reaching this line is part of the test: a file handed on to GDCM could end the whole test
  // program instead of failing one case.
  EXPECT_FALSE(reader.isValid());
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRDicomFileReader::setUserData",
                               "15 frames but 14 Grid Frame Offset Vector values"))
    << capture.dump();
}

// MR_small with its data set deflated: checked once inflated, read with
// the values of the plain file.
TEST(DicomReader, DeflatedDataSetReadsAsThePlainFile)
{
  // Two readers, so that both voxel buffers exist at the same time for the comparison at the end.
  SoVRDicomFileReader deflated, plain;
  MessageCapture capture;
  read(deflated, std::string(getenv("ORVANE_TEST_FILES")) + "/dicom_mr_small_deflated.dcm");
  ASSERT_TRUE(deflated.isValid()) << capture.dump();
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
  read(plain, formatsFile("dicom/MR_small.dcm"));
  ASSERT_TRUE(plain.isValid()) << capture.dump();
  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
  deflated.getDataChar(box, type, dims);
  ASSERT_EQ(dims, SbVec3s(64, 64, 1));
  // 64 x 64 x 1 voxels of two bytes, 8192 bytes. The dimensions are asserted first because this
  // size bounds the memcmp() over both buffers.
  const size_t bytes = size_t(dims[0]) * dims[1] * dims[2] * 2;
  ASSERT_NE(deflated.m_data, nullptr);
  ASSERT_NE(plain.m_data, nullptr);
  EXPECT_EQ(memcmp(deflated.m_data, plain.m_data, bytes), 0);
}

// A CT's values are Hounsfield units, an MR's have none the file names;
// a reader used again forgets the last file's unit.
TEST(DicomReader, ValueUnitIsHounsfieldForCtOnly)
{
  // The order matters: the MR file and the dose follow two CT inputs, so a unit left over from the
  // last CT would show up there as HU.
  const struct { const char * file; const char * unit; } files[] = {
    { "dicom/CT_small.dcm", "HU" },
    { "dicom/series_ct_5slices", "HU" },
    { "dicom/MR_small.dcm", "" },
    { "dicom/rtdose.dcm", "" },
  };
  // Declared outside the loop, so the same object reads all the files.
  SoVRDicomFileReader reader;
  for (const auto & file : files) {
    MessageCapture capture;
    read(reader, formatsFile(file.file));
    ASSERT_TRUE(reader.isValid()) << file.file << capture.dump();
    EXPECT_STREQ(reader.getValueUnit().getString(), file.unit) << file.file;
  }
}

TEST(DicomReader, ZeroPixelSpacingIsReadAsOneMillimetreWithAWarning)
{
  SoVRDicomFileReader reader;
  MessageCapture capture;
  read(reader, formatsFile("bad/dicom_pixel_spacing_zero.dcm"));
  ASSERT_TRUE(reader.isValid()) << capture.dump();
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
  // The warning is looked for by its text and the number of warnings is left open, as the two
  // in-plane spacings might be reported separately.
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVRDicomFileReader::setUserData",
                               "is not usable; taking 1 mm")) << capture.dump();
  EXPECT_EQ(reader.getVoxelSpacing()[0], 1.0f);
  EXPECT_EQ(reader.getVoxelSpacing()[1], 1.0f);
}

#endif

#ifdef ORVANE_HAVE_NRRD_READER

// teem quotes header lines in its messages through a fixed buffer: a
// long line must not reach it.
TEST(NrrdReader, OverlongHeaderLineIsRefusedBeforeTeemSeesIt)
{
  orvane_test::TempDir dir;
  const std::string path = dir.file("long.nrrd");
  const std::string header = "NRRD0004\ntype: " + std::string(3000, 'q') +
    "\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  // Eight data bytes for 2 x 2 x 2 voxels, so that a shortage of data cannot be the reason for the
  // refusal.
  bytes.resize(bytes.size() + 8, 7);
  orvane_test::writeFile(path, bytes);
  SoVRNrrdFileReader reader;
  MessageCapture capture;
  read(reader, path);
  EXPECT_FALSE(reader.isValid());
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRNrrdFileReader::setUserData",
                               "header line 2 is longer than 400 characters")) << capture.dump();
}

// teem opens the data files a header names while it reads the header,
// and would wait forever on a FIFO: each way of naming them is checked
// first, with the FIFO, a device and a folder.
TEST(NrrdReader, DataFilesThatAreNoRegularFilesAreRefusedWithoutWaiting)
{
  orvane_test::TempDir dir;
  orvane_test::writeFile(dir.file("good.raw"), std::vector<uint8_t>(8, 7));
  // The fields common to the three headers. Each header then adds its data file field as the last
  // one, because after LIST the remaining lines are read as file names.
  const std::string fields = "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 2 2 2\n"
    "encoding: raw\n";
  for (const orvane_test::SpecialFile & special : orvane_test::specialFiles(dir.path(), "data")) {
    // Named as it is, or numbered to reach it through a link.
    ASSERT_EQ(symlink(special.path.c_str(), dir.file("slice1.raw").c_str()), 0);
    // The pattern counts from 0 to 1 in steps of 1 and so names slice0.raw and slice1.raw. The
    // list puts a regular file first, so looking at the first name alone would not find the
    // special one.
    const struct {
      const char * how;
      std::string field;
    } headers[] = {
      { "one", "data file: " + special.path + "\n" },
      { "list", "data file: LIST\ngood.raw\n" + special.path + "\n" },
      { "pattern", "data file: slice%d.raw 0 1 1\n" },
    };
    for (const auto & header : headers) {
      // Adds the kind of special file and the way it was named to each failure message inside this
      // block.
      SCOPED_TRACE(std::string(special.name) + " " + header.how);
      const std::string path = dir.file(std::string(header.how) + ".nhdr");
      const std::string text = fields + header.field;
      orvane_test::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
      if (std::string(header.how) == "pattern") {
        // A regular slice of 2 x 2 bytes, which leaves the link slice1.raw as the one thing wrong
        // with the pattern.
        orvane_test::writeFile(dir.file("slice0.raw"), std::vector<uint8_t>(4, 7));
      }
      SoVRNrrdFileReader reader;
      MessageCapture capture;
      // A read that waits on the FIFO is reported as a failure after the limit instead of blocking
      // the test run. The path is passed along with the work so that the helper knows which
      // special file is involved.
      ASSERT_TRUE(orvane_test::finishesWithin(10, special.path, [&] { read(reader, path); }));
      EXPECT_FALSE(reader.isValid());
      ASSERT_EQ(capture.count(), 1u) << capture.dump();
      EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRNrrdFileReader::setUserData",
                                   std::string("is ") + special.kind)) << capture.dump();
    }
    // The next special file needs the same link name, and symlink() does not replace an existing
    // one.
    unlink(dir.file("slice1.raw").c_str());
  }
}

#endif

#ifdef ORVANE_HAVE_DICOM_READER

// GDCM's listing of a folder complains of a FIFO on stderr, and reading
// one would wait: it is left out with one warning, and the good slice
// beside it is read.
TEST(DicomReader, FolderEntriesThatAreNoRegularFilesAreLeftOutWithOneWarning)
{
  orvane_test::TempDir dir;
  orvane_test::writeFile(dir.file("slice.dcm"),
                         orvane_test::readFile(formatsFile("dicom/MR_small.dcm")));
  // Created inside the folder that is read, next to the good slice.
  const std::vector<orvane_test::SpecialFile> specials =
    orvane_test::specialFiles(dir.path(), "entry");
  // A link that looks like a DICOM file by name but leads to a device whose data never ends: the
  // check has to follow the link, not judge the name.
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.dcm").c_str()), 0);
  SoVRDicomFileReader reader;
  MessageCapture capture;
  // Declared outside the lambda, which has no result of its own, so that the text can be examined
  // afterwards.
  std::string printed;
  ASSERT_TRUE(orvane_test::finishesWithin(10, specials[0].path, [&] {
    printed = readCapturingStderr(reader, dir.path());
  }));
  // GDCM's own complaint about the FIFO would appear here, so the entries must be taken out before
  // GDCM lists them.
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(reader.isValid()) << capture.dump();
  // One warning sums up the entries left out, however many there are, and names the first.
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVRDicomFileReader::setUserData",
                               "2 entries that are no regular files left out, the first '"))
    << capture.dump();
}

// The checks before GDCM read the Grid Frame Offset Vector through a
// NUL inside it, and GDCM reads it only up to the NUL: such a value is
// malformed, as a NUL inside a UID is.
TEST(DicomReader, NulInsideAValueTheChecksReadIsRefused)
{
  std::vector<uint8_t> bytes = orvane_test::readFile(formatsFile("dicom/rtdose.dcm"));
  // Implicit VR: the tag, a 4-byte length, then "0.0\5.000...".
  const uint8_t tag[8] = { 0x04, 0x30, 0x0c, 0x00, 0xf2, 0x00, 0x00, 0x00 };
  // Searching for the length together with the tag makes a chance match elsewhere in the file
  // unlikely.
  const auto offsets = std::search(bytes.begin(), bytes.end(), tag, tag + 8);
  // std::search() returns the end when it finds nothing, so this stops the test before a byte is
  // written past the data.
  ASSERT_LT(offsets + 16, bytes.end());
  // Eight bytes of tag and length, then the value: index 5 is the point in 5.000. It is
  // overwritten and nothing is inserted, so the declared length still holds, and a reader that
  // stops at the NUL would see just the first two numbers.
  offsets[8 + 5] = 0;
  orvane_test::TempDir dir;
  const std::string path = dir.file("offsets.dcm");
  orvane_test::writeFile(path, bytes);
  SoVRDicomFileReader reader;
  MessageCapture capture;
  read(reader, path);
  EXPECT_FALSE(reader.isValid());
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRDicomFileReader::setUserData",
                               "Grid Frame Offset Vector (3004,000c) holds a NUL byte inside "
                               "its value")) << capture.dump();
}

// GDCM loses its copy of a JPEG-LS frame whose scan CharLS cannot
// decode: a sound header over broken entropy-coded data is refused
// before GDCM decodes it.
TEST(DicomReader, JpegLsScanCharLsCannotDecodeIsRefusedBeforeGdcm)
{
  std::vector<uint8_t> bytes =
    orvane_test::readFile(formatsFile("dicom/MR_small_jpeg_ls_lossless.dcm"));
  // The JPEG marker that starts a scan. What precedes it, the frame header included, stays
  // untouched.
  const uint8_t sos[2] = { 0xff, 0xda };
  const auto scan = std::search(bytes.begin(), bytes.end(), sos, sos + 2);
  // The loop below writes bytes 60 to 259 counted from the marker, so at least 260 must follow.
  // Starting at 60 leaves the scan's own header alone, and the damage lies in the coded data.
  ASSERT_LT(scan + 260, bytes.end());
  // Restart markers where the coded bits belong.
  for (int k = 0; k < 200; k++) scan[60 + k] = k % 2 == 0 ? 0xff : uint8_t(0xd0 + k % 8);
  orvane_test::TempDir dir;
  const std::string path = dir.file("scan.dcm");
  orvane_test::writeFile(path, bytes);
  SoVRDicomFileReader reader;
  MessageCapture capture;
  read(reader, path);
  EXPECT_FALSE(reader.isValid());
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRDicomFileReader::setUserData",
                               "frame 1 holds a JPEG-LS frame CharLS cannot decode ("))
    << capture.dump();
}

// GDCM stops the process on an unknown value representation in the file
// meta group, and reserves whatever length an element declares: both
// are refused before GDCM reads the file.
TEST(DicomReader, ElementHeadersAreCheckedBeforeGdcmReadsTheFile)
{
  const std::vector<uint8_t> original = orvane_test::readFile(formatsFile("dicom/MR_small.dcm"));
  // The patches below reach up to byte 156, so the file has to be longer than that.
  ASSERT_GT(original.size(), 200u);
  orvane_test::TempDir dir;
  // A patch applied to the good file: bytes replace what stands at offset, and cause is the part
  // of the message that must result.
  struct Case {
    const char * name;
    size_t offset;
    std::vector<uint8_t> bytes;
    const char * cause;
  };
  // (0002,0000) UL at byte 132; (0002,0001) OB at 144, its 4-byte length at 152.
  const Case cases[] = {
    { "unknown_vr.dcm", 136, { 'T', 'H' }, "an unknown value representation at element (0002,0000)" },
    { "huge_length.dcm", 152, { 0xf0, 0xff, 0xff, 0xef }, "longer than the file at element (0002,0001)" },
  };
  for (const Case & c : cases) {
    // Each case starts from the unpatched bytes, so one patch is the only difference from a file
    // that reads well.
    std::vector<uint8_t> bytes = original;
    // Overwrites in place, so later elements keep their positions. At 136 the letters UL after the
    // 4-byte tag become TH. At 152 the little-endian length becomes 4026531824, far more than the
    // file holds.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
    const std::string path = dir.file(c.name);
    orvane_test::writeFile(path, bytes);
    SoVRDicomFileReader reader;
    MessageCapture capture;
    read(reader, path);
    EXPECT_FALSE(reader.isValid()) << c.name;
    ASSERT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVRDicomFileReader::setUserData",
                                 c.cause)) << capture.dump();
  }
}

#endif

// --- the voxel-to-patient transform ----------------------------------------------

namespace {

// The patient position (mm, RAS+) of the first voxel's centre and the
// steps of the three voxel axes, from the files' own fields (their
// README's tables; DICOM's LPS with x and y negated).
struct PlacementCase {
  const char * name;
  Format format;
  const char * file;
  // For DICOM, position x and y are negated to get from LPS to RAS+, so an expected origin may
  // have signs opposite to the file's field.
  SbVec3f origin;
  // steps[i] is the way in patient space from one voxel to the next along axis i. It combines
  // direction and spacing: (0, 3, 0) for the z axis means slices 3 mm apart, stacked towards the
  // front.
  SbVec3f steps[3];
};

// Lets gtest print the file's name for a failing case instead of the struct's bytes.
void
PrintTo(const PlacementCase & c, std::ostream * out)
{
  *out << c.file;
}

class FormatReaderPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The case's name becomes part of the test's name, under gtest's rule of letters, digits and
// underscores, each name once per suite.
std::string
placementName(const ::testing::TestParamInfo<PlacementCase> & info)
{
  return info.param.name;
}

// Applies the reader's matrix to a voxel index. Inventor multiplies a row vector from the left, so
// the translation stands in the matrix's last row. Whole indices are voxel centres, not corners,
// so index (0, 0, 0) gives the origin itself.
SbVec3f
patientPosition(const SoVRMedicalFileReader & reader, const SbVec3f & index)
{
  SbVec3f position;
  reader.getVoxelToPatient().multVecMatrix(index, position);
  return position;
}

// Compares component by component without stopping, so a failure lists each coordinate that is
// off, under the label given in what.
void
expectNear(const SbVec3f & got, const SbVec3f & want, float tolerance, const char * what)
{
  for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

} // namespace

TEST_P(FormatReaderPlacement, VoxelToPatientFollowsTheFileFields)
{
  const PlacementCase & c = GetParam();
  std::unique_ptr<SoVRMedicalFileReader> reader = makeReader(c.format);
  if (!reader) GTEST_SKIP() << "reader not built";
  MessageCapture capture;
  read(*reader, formatsFile(c.file));
  ASSERT_TRUE(reader->isValid()) << capture.dump();
  const float TOLERANCE = 1e-3f;
  expectNear(reader->getOrigin(), c.origin, TOLERANCE, "origin");
  // The origin is checked twice, from getOrigin() and through the matrix, since the reader offers
  // both and they have to agree.
  expectNear(patientPosition(*reader, SbVec3f(0, 0, 0)), c.origin, TOLERANCE, "voxel 0");
  for (int axis = 0; axis < 3; axis++) {
    SbVec3f index(0, 0, 0);
    index[axis] = 1.0f;
    // The position of the neighbour along one axis minus the origin leaves that axis's step. In
    // the permuted NIfTI file index (0, 1, 0) lies at (0, -254, 2), so the step along y is (0, 0,
    // 2).
    const SbVec3f step = patientPosition(*reader, index) - c.origin;
    expectNear(step, c.steps[axis], TOLERANCE, "step");
    // The parts agree with the whole.
    expectNear(reader->getAxisDirection(axis) * reader->getVoxelSpacing()[axis], c.steps[axis],
               TOLERANCE, "direction x spacing");
  }
}

// A DICOM axial slice runs towards +x and +y in LPS, so its steps are negative in RAS+. Files
// without directions or position get origin 0 and positive steps along the axes, with no change of
// sign. The oblique NIfTI steps mix y and z, but their lengths are still the spacings: (0,
// 1.973711, 0.3232076) is 2 mm long.
INSTANTIATE_TEST_SUITE_P(
  Files, FormatReaderPlacement,
  ::testing::Values(
    PlacementCase{"NiftiSform", NIFTI, "nifti/ch2.nii.gz", SbVec3f(-90, -125, -71),
                  { SbVec3f(1, 0, 0), SbVec3f(0, 1, 0), SbVec3f(0, 0, 1) }},
    PlacementCase{"NiftiPermutedSform", NIFTI, "nifti/KmeansTest_T1UCharRaw.nii.gz",
                  SbVec3f(0, -254, 0),
                  { SbVec3f(-2, 0, 0), SbVec3f(0, 0, 2), SbVec3f(0, 3, 0) }},
    PlacementCase{"NiftiOblique", NIFTI, "nifti/example_nifti2.nii.gz",
                  SbVec3f(117.8551f, -35.72294f, -7.248798f),
                  { SbVec3f(-2, 0, 0), SbVec3f(0, 1.973711f, 0.3232076f),
                    SbVec3f(0, -0.3555282f, 2.171082f) }},
    PlacementCase{"NrrdRas", NRRD, "nrrd/ch2_raw.nrrd", SbVec3f(-90, -125, -71),
                  { SbVec3f(1, 0, 0), SbVec3f(0, 1, 0), SbVec3f(0, 0, 1) }},
    PlacementCase{"NrrdLps", NRRD, "nrrd/ch2_detached.nhdr", SbVec3f(-90, -125, -71),
                  { SbVec3f(1, 0, 0), SbVec3f(0, 1, 0), SbVec3f(0, 0, 1) }},
    PlacementCase{"NrrdPermuted", NRRD, "nrrd/itk_t1_head_aniso_s16_gzip.nrrd",
                  SbVec3f(0, -254, 0),
                  { SbVec3f(-2, 0, 0), SbVec3f(0, 0, 2), SbVec3f(0, 3, 0) }},
    PlacementCase{"NrrdSpacingsOnly", NRRD, "nrrd/ch2_gzip.nrrd", SbVec3f(0, 0, 0),
                  { SbVec3f(1, 0, 0), SbVec3f(0, 1, 0), SbVec3f(0, 0, 1) }},
    PlacementCase{"DicomAxialSlice", DICOM, "dicom/CT_small.dcm",
                  SbVec3f(158.135803f, 179.035797f, -75.699997f),
                  { SbVec3f(-0.661468f, 0, 0), SbVec3f(0, -0.661468f, 0), SbVec3f(0, 0, 1) }},
    PlacementCase{"DicomFrames", DICOM, "dicom/rtdose.dcm",
                  SbVec3f(-189.43125f, -199.43125f, -761.87f),
                  { SbVec3f(-10, 0, 0), SbVec3f(0, -10, 0), SbVec3f(0, 0, 5) }},
    PlacementCase{"DicomCoronalSeries", DICOM, "dicom/series_itk_t1_head_62slices",
                  SbVec3f(0, -71, 254),
                  { SbVec3f(-2, 0, 0), SbVec3f(0, 0, -2), SbVec3f(0, -3, 0) }},
    PlacementCase{"DicomWithoutPosition", DICOM, "dicom/JPGExtended.dcm", SbVec3f(0, 0, 0),
                  { SbVec3f(2.26f, 0, 0), SbVec3f(0, 2.26f, 0), SbVec3f(0, 0, 1) }}),
  placementName);

#if defined(ORVANE_HAVE_NIFTI_READER) && defined(ORVANE_HAVE_DICOM_READER)

// The shared DICOM series is the NIfTI head stored the other way round:
// DICOM voxel (x, y, z) is NIfTI voxel (x, 127 - y, 61 - z), and both must
// put it at one patient position.
TEST(FormatReaderPlacement, DicomSeriesAndNiftiOfOneHeadAgreeInPatientSpace)
{
  SoVRNiftiFileReader nifti;
  SoVRDicomFileReader dicom;
  read(nifti, formatsFile("nifti/KmeansTest_T1UCharRaw.nii.gz"));
  read(dicom, formatsFile("dicom/series_itk_t1_head_62slices"));
  ASSERT_TRUE(nifti.isValid() && dicom.isValid());
  // The first four points, voxel 0 and the far end of each axis, settle an affine transform. The
  // fifth lies inside and confirms it.
  const SbVec3s corners[] = { SbVec3s(0, 0, 0), SbVec3s(127, 0, 0), SbVec3s(0, 127, 0),
                              SbVec3s(0, 0, 61), SbVec3s(100, 30, 45) };
  for (const SbVec3s & d : corners) {
    const SbVec3f fromdicom = patientPosition(dicom, SbVec3f(d[0], d[1], d[2]));
    // Voxel 0 of the DICOM series lies at (0, -71, 254). Its partner (0, 127, 61) in the NIfTI
    // file is (0, -254, 0) + 127 * (0, 0, 2) + 61 * (0, 3, 0), which is the same point.
    const SbVec3f fromnifti = patientPosition(nifti, SbVec3f(d[0], 127 - d[1], 61 - d[2]));
    expectNear(fromdicom, fromnifti, 0.01f, "position");
  }
}

#endif

#ifdef ORVANE_HAVE_DICOM_READER

// A CT series with a gantry tilt: each slice's position also moves 0.4 mm
// along y (posterior) per mm along the normal. The stack's third axis runs
// from slice to slice, sheared, not along the normal.
TEST(FormatReaderPlacement, TiltedDicomSeriesKeepsItsShear)
{
  const std::string source = formatsFile("dicom/series_ct_5slices");
  DIR * folder = opendir(source.c_str());
  ASSERT_NE(folder, nullptr);
  orvane_test::TempDir dir;
  // Millimetres along y per millimetre along the normal, so two slices 2.5 mm apart are moved by 1
  // mm against each other.
  const double TILT = 0.4;
  int written = 0;
  while (const struct dirent * entry = readdir(folder)) {
    // Passes over the entries for the folder itself and its parent, and over hidden files.
    if (entry->d_name[0] == '.') continue;
    gdcm::Reader reader;
    reader.SetFileName((source + "/" + entry->d_name).c_str());
    ASSERT_TRUE(reader.Read()) << entry->d_name;
    gdcm::DataSet & dataset = reader.GetFile().GetDataSet();
    // Image Position (Patient): x, y and z in millimetres, in DICOM's LPS directions. Values 1 and
    // 2 used below are therefore y and z.
    gdcm::Attribute<0x0020, 0x0032> position;
    position.SetFromDataElement(dataset.GetDataElement(position.GetTag()));
    // Axial slices (1\0\0\0\1\0): the normal is z.
    position.SetValue(position.GetValue(1) + TILT * position.GetValue(2), 1);
    // The attribute is a decoded copy, so the changed position has to be put back into the data
    // set before writing. The orientation is not touched: the slices stay parallel and merely
    // slide against each other.
    dataset.Replace(position.GetAsDataElement());
    gdcm::Writer writer;
    writer.SetFile(reader.GetFile());
    writer.SetFileName(dir.file(entry->d_name).c_str());
    ASSERT_TRUE(writer.Write());
    written++;
  }
  closedir(folder);
  // The loop skips by name, so this makes sure that the whole series was rewritten and the result
  // is not judged on part of it.
  ASSERT_EQ(written, 5);

  SoVRDicomFileReader reader;
  MessageCapture capture;
  read(reader, dir.path());
  ASSERT_TRUE(reader.isValid()) << capture.dump();
  // 2.5 mm along z between slices, so 1 mm along y (LPS +y: posterior).
  const SbVec3f step = patientPosition(reader, SbVec3f(0, 0, 1)) -
                       patientPosition(reader, SbVec3f(0, 0, 0));
  // The 1 mm along +y in LPS appears as -1 in RAS+. A reader that stacked the slices along their
  // normal would give (0, 0, 2.5) instead.
  expectNear(step, SbVec3f(0, -float(TILT * 2.5), 2.5f), 1e-3f, "slice step");
  // The spacing is the length of the sheared step, the root of 2.5 * 2.5 + 1 or about 2.693 mm,
  // not the 2.5 mm between the slice planes. Direction times spacing then still gives the step.
  EXPECT_NEAR(reader.getVoxelSpacing()[2], std::sqrt(2.5 * 2.5 + 1.0), 1e-3);
}

#endif
