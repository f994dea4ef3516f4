// The readers of the formats without shared test files (SEG-Y, TIFF) on
// the files their scripts in tests/data write with the formats' own
// Python libraries: every voxel, the spacing, the axis names and the
// warning against what the script wrote (expected.tsv); detection by
// content under any name; each broken file refused with one error and
// the node's data kept.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVRMedicalFileReader.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "GeneratedData.h"
#include "MessageCapture.h"
#include "VolFileWriter.h"

using orvane_test::ExpectedRow;
using orvane_test::MessageCapture;
using orvane_test::TempDir;

namespace {

// A set of files, the table's row that reads them, and what that
// reader says about every file of the set.
struct FileSet {
  // Also the key of the reader's table row, of the generated directory and of the expected rows,
  // and the suffix of the test names, so it must keep to letters, digits and underscores.
  const char * set;       // tests/data/make_<set>_files.py
  const char * format;    // the row's name
  const char * source;    // where its errors come from
  const char * axes[3];
  const char * module;    // what the script needs, for the skip message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileSet; without it a parameter would be printed as raw bytes.
void
PrintTo(const FileSet & set, std::ostream * out)
{
  *out << set.set;
}

// GoogleTest builds a new fixture for each test, so the row lists start empty and SetUp() fills
// them every time. A skip in SetUp() keeps the test body from running, which is why the bodies use
// the row and the directory unchecked.
class GeneratedFiles : public ::testing::TestWithParam<FileSet> {
protected:
  void SetUp(void) override
  {
    const FileSet & set = GetParam();
    this->row = PyxVolumeFileFormat::formatByKey(set.set);
    if (!this->row) GTEST_SKIP() << "this build has no " << set.format << " reader";
    this->dir = orvane_test::generatedDir(set.set);
    if (this->dir.empty()) {
      GTEST_SKIP() << "no " << set.format << " test files: the build could not run "
        "tests/data/make_" << set.set << "_files.py (" << set.module << " missing)";
    }
    // Column 0 is the file name. A broken file has "bad" in column 1 and its error text in column
    // 2; a valid one has the dimensions, the spacing, the warning or "-", the value type and then
    // the voxels.
    for (const ExpectedRow & expected : orvane_test::expectedRows(set.set)) {
      (expected[1] == "bad" ? this->bad : this->valid).push_back(expected);
    }
  }

  std::string file(const std::string & name) const { return this->dir + "/" + name; }

  std::unique_ptr<SoVRMedicalFileReader> read(const std::string & name) const
  {
    SoVolumeReader * reader = this->row->create();
    reader->setUserData(const_cast<char *>(this->file(name).c_str()));
    return std::unique_ptr<SoVRMedicalFileReader>(dynamic_cast<SoVRMedicalFileReader *>(reader));
  }

  const PyxVolumeFormat * row = nullptr;
  std::string dir;
  std::vector<ExpectedRow> valid, bad;
};

// Reads numbers parted by any one character that cannot continue a number: "4,3,2" gives 4, 3 and
// 2, and empty text gives none.
std::vector<double>
numbers(const std::string & text)
{
  std::vector<double> values;
  const char * p = text.c_str();
  while (*p) {
    char * end;
    values.push_back(strtod(p, &end));
    // Steps over one separator, but stays on the terminator so that the loop ends there.
    p = *end ? end + 1 : end;
  }
  return values;
}

// Gives the stored value, which toFileValue() still has to map; any type but UNSIGNED_16BIT is
// read as bytes.
double
voxelAt(const SoVolumeReader & reader, SoVolumeData::DataType type, size_t index)
{
  if (type == SoVolumeData::UNSIGNED_16BIT) {
    return static_cast<const uint16_t *>(reader.m_data)[index];
  }
  return static_cast<const uint8_t *>(reader.m_data)[index];
}

} // namespace

TEST_P(GeneratedFiles, HoldTheScriptsValuesSpacingAndAxes)
{
  // An empty list would let the loop below pass without testing a file.
  ASSERT_FALSE(this->valid.empty());
  for (const ExpectedRow & expected : this->valid) {
    SCOPED_TRACE(expected[0]);
    // Has to exist before the file is read, and is new for each file so that the counts are that
    // file's own.
    MessageCapture capture;
    std::unique_ptr<SoVRMedicalFileReader> reader = this->read(expected[0]);
    ASSERT_TRUE(reader && reader->isValid()) << capture.dump();
    if (expected[3] == "-") {
      EXPECT_EQ(capture.count(), 0u) << capture.dump();
    }
    else {
      EXPECT_EQ(capture.count(), 1u) << capture.dump();
      EXPECT_TRUE(capture.contains(SoDebugError::WARNING, GetParam().source, expected[3]))
        << capture.dump();
    }

    SbBox3f box;
    SoVolumeData::DataType type;
    SbVec3s dims;
    reader->getDataChar(box, type, dims);
    const std::vector<double> size = numbers(expected[1]);
    ASSERT_EQ(dims, SbVec3s(short(size[0]), short(size[1]), short(size[2])));
    const std::vector<double> spacing = numbers(expected[2]);
    // The tolerance is relative: a spacing of 12.5 may be off by 0.0125.
    for (int axis = 0; axis < 3; axis++) {
      // The SEG-Y script stores coordinates in whole centimetres.
      EXPECT_NEAR(reader->getVoxelSpacing()[axis], spacing[axis], spacing[axis] * 1e-3) << axis;
      EXPECT_STREQ(reader->getAxisName(axis).getString(), GetParam().axes[axis]);
    }
    EXPECT_FALSE(reader->hasOrientation());
    EXPECT_EQ(reader->getFileValueType().getString(), expected[4]);

    // Mapped floats are their values to half a step, integers exact.
    double slope, intercept;
    reader->getValueMapping(slope, intercept);
    const size_t count = size_t(dims[0]) * dims[1] * dims[2];
    // Five leading columns, then one per voxel: 4 x 3 x 2 voxels make 29. Stopping here on a
    // mismatch keeps the loop's index inside the row.
    ASSERT_EQ(expected.size(), 5 + count);
    size_t wrong = 0;
    for (size_t i = 0; i < count; i++) {
      const double value = strtod(expected[5 + i].c_str(), NULL);
      const double read = reader->toFileValue(voxelAt(*reader, type, i));
      // Adds 1 for each voxel out of tolerance, so a file gives one failure with a count. With
      // slope 0.01 and value 50 the limit is 0.005 + 0.00005; with slope 1 and value 200 it is
      // 0.5002, so an integer off by one still counts.
      wrong += std::fabs(read - value) > slope * 0.5 + std::fabs(value) * 1e-6;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_P(GeneratedFiles, AreDetectedByContentUnderAnyName)
{
  TempDir names;
  for (const ExpectedRow & expected : this->valid) {
    const std::string renamed = names.file(expected[0] + ".data");
    // The link gives the same content a name ending in ".data", without a copy.
    ASSERT_EQ(symlink(this->file(expected[0]).c_str(), renamed.c_str()), 0);
    const PyxVolumeFormat * format = PyxVolumeFileFormat::detect(renamed.c_str());
    ASSERT_NE(format, nullptr) << expected[0];
    EXPECT_STREQ(format->name, GetParam().format) << expected[0];
  }
}

TEST_P(GeneratedFiles, BrokenFileGivesOneErrorAndTheNodeKeepsItsData)
{
  ASSERT_FALSE(this->bad.empty());
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  {
    MessageCapture quiet;
    node->fileName = this->file(this->valid[0][0]).c_str();
  }
  // The reader's address stands for the node's data: it must be the same after each refused file.
  const SoVolumeReader * before = node->getReader();
  ASSERT_NE(before, nullptr);
  for (const ExpectedRow & expected : this->bad) {
    MessageCapture capture;
    // The same node takes every broken file in turn, so each one also follows the refusals before
    // it.
    node->fileName = this->file(expected[0]).c_str();
    EXPECT_EQ(capture.count(), 1u) << expected[0] << "\n" << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::ERROR, GetParam().source, expected[2]))
      << expected[0] << "\n" << capture.dump();
    EXPECT_EQ(node->getReader(), before) << expected[0];
  }
  node->unref();
}

// Runs each of the three tests once per format; the last argument ends the test names with "segy"
// or "tiff".
INSTANTIATE_TEST_SUITE_P(
  Formats, GeneratedFiles,
  ::testing::Values(
    FileSet{ "segy", "SEG-Y", "SoVRSegyFileReader::setUserData",
             { "inline", "crossline", "sample" }, "python3-segyio" },
    FileSet{ "tiff", "TIFF", "SoVRTiffFileReader::setUserData",
             { "column", "row", "page" }, "python3-tifffile or python3-pil" }),
  [](const ::testing::TestParamInfo<FileSet> & info) { return std::string(info.param.set); });
