// The SEG-Y reader on the cubes tests/data/make_segy_files.py writes
// with segyio: every voxel, the spacing and the axis names against the
// values the script wrote, sorted either way and in both float formats;
// each broken file refused with one error, the node's data kept.

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVRSegyFileReader.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "GeneratedData.h"
#include "MessageCapture.h"
#include "VolFileWriter.h"

using orvane_test::ExpectedRow;
using orvane_test::MessageCapture;
using orvane_test::TempDir;

namespace {

// Source name that each refusal must be reported under, also when the load starts from the node's
// fileName field.
const char * const SOURCE = "SoVRSegyFileReader::setUserData";

class SegyReader : public ::testing::Test {
protected:
  // GTEST_SKIP returns from here, so without generated files the lists stay empty and the test
  // body does not run.
  void SetUp(void) override
  {
    this->dir = orvane_test::generatedDir("segy");
    if (this->dir.empty()) {
      GTEST_SKIP() << "no SEG-Y test files: the build could not run "
        "tests/data/make_segy_files.py (python3-segyio missing)";
    }
    // Column 0 is the file name. A bad row has "bad" in column 1 and the expected error text in
    // column 2; a valid row has its dimensions, spacing and float format in columns 1, 2 and 4,
    // and its voxel values from column 5 on.
    for (const ExpectedRow & row : orvane_test::expectedRows("segy")) {
      (row[1] == "bad" ? this->bad : this->valid).push_back(row);
    }
  }

  std::string file(const std::string & name) const { return this->dir + "/" + name; }

  std::string dir;
  std::vector<ExpectedRow> valid, bad;
};

// Parses numbers parted by single characters: strtof stops at the separator and end + 1 steps over
// it, so "4 5 6" gives 4, 5, 6. After the last number p stays on the terminator instead of passing
// it. Empty text gives an empty list.
std::vector<float>
numbers(const std::string & text)
{
  std::vector<float> values;
  const char * p = text.c_str();
  while (*p) {
    char * end;
    values.push_back(strtof(p, &end));
    p = *end ? end + 1 : end;
  }
  return values;
}

// Reads one stored voxel, before any mapping to file values. The voxel type decides the width of
// the access: 16 bits for UNSIGNED_16BIT, one byte for anything else. The index is not checked, so
// callers must stay below the product of the dimensions.
double
voxelAt(const SoVRMedicalFileReader & reader, size_t index)
{
  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
  const_cast<SoVRMedicalFileReader &>(reader).getDataChar(box, type, dims);
  if (type == SoVolumeData::UNSIGNED_16BIT) {
    return static_cast<const uint16_t *>(reader.m_data)[index];
  }
  return static_cast<const uint8_t *>(reader.m_data)[index];
}

} // namespace

TEST_F(SegyReader, CubesHoldTheScriptsValuesSpacingAndAxes)
{
  ASSERT_FALSE(this->valid.empty());
  for (const ExpectedRow & row : this->valid) {
    SCOPED_TRACE(row[0]);
    SoVRSegyFileReader reader;
    MessageCapture capture;
    reader.setUserData(const_cast<char *>(this->file(row[0]).c_str()));
    ASSERT_TRUE(reader.isValid()) << capture.dump();
    EXPECT_EQ(capture.count(), 0u) << capture.dump();

    SbBox3f box;
    SoVolumeData::DataType type;
    SbVec3s dims;
    reader.getDataChar(box, type, dims);
    const std::vector<float> expecteddims = numbers(row[1]);
    ASSERT_EQ(dims, SbVec3s(short(expecteddims[0]), short(expecteddims[1]),
                            short(expecteddims[2])));
    const std::vector<float> spacing = numbers(row[2]);
    for (int axis = 0; axis < 3; axis++) {
      // The script stores coordinates in whole centimetres.
      EXPECT_NEAR(reader.getVoxelSpacing()[axis], spacing[axis], 0.01) << axis;
    }
    EXPECT_STREQ(reader.getAxisName(0).getString(), "inline");
    EXPECT_STREQ(reader.getAxisName(1).getString(), "crossline");
    EXPECT_STREQ(reader.getAxisName(2).getString(), "sample");
    EXPECT_FALSE(reader.hasOrientation());
    // Comparing two truth values tests both directions: an IBM file must be named so, and no other
    // file may be.
    EXPECT_EQ(row[4] == "ibm",
              std::string(reader.getFormatName().getString()).find("IBM") != std::string::npos);
    // A note is expected exactly when the row's first spacing is 1, and none otherwise.
    EXPECT_EQ(reader.getReadNote().getLength() > 0, spacing[0] == 1.0f)
      << reader.getReadNote().getString();

    // Floats span 0 to 65535: each voxel is its value to half a step.
    double slope, intercept;
    reader.getValueMapping(slope, intercept);
    const size_t count = size_t(dims[0]) * dims[1] * dims[2];
    // Guards the row[5 + i] accesses below: a 4 x 3 x 2 cube needs 5 + 24 = 29 columns.
    ASSERT_EQ(row.size(), 5 + count);
    size_t wrong = 0;
    for (size_t i = 0; i < count; i++) {
      const double expected = strtod(row[5 + i].c_str(), NULL);
      // Adds 1 for each voxel out of tolerance, so a bad cube gives one failure with a count. The
      // 1e-4 leaves room for rounding beyond the half step.
      wrong += std::fabs(reader.toFileValue(voxelAt(reader, i)) - expected) > slope * 0.5 + 1e-4;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(SegyReader, IsDetectedByContentUnderAnyName)
{
  TempDir names;
  for (const ExpectedRow & row : this->valid) {
    const std::string renamed = names.file(row[0] + ".data");
    // The link gives the same content a name ending in ".data", so the extension cannot reveal the
    // format.
    ASSERT_EQ(symlink(this->file(row[0]).c_str(), renamed.c_str()), 0);
    const PyxVolumeFormat * format = PyxVolumeFileFormat::detect(renamed.c_str());
    ASSERT_NE(format, nullptr) << row[0];
    EXPECT_STREQ(format->name, "SEG-Y") << row[0];
  }
}

TEST_F(SegyReader, BrokenFileGivesOneErrorAndTheNodeKeepsItsData)
{
  ASSERT_FALSE(this->bad.empty());
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  node->fileName = this->file(this->valid[0][0]).c_str();
  // Compared by address after each refused file: the node must still hold this very reader.
  const SoVolumeReader * before = node->getReader();
  ASSERT_NE(before, nullptr);
  for (const ExpectedRow & row : this->bad) {
    // A fresh capture per file keeps the count of one from including earlier errors.
    MessageCapture capture;
    node->fileName = this->file(row[0]).c_str();
    EXPECT_EQ(capture.count(), 1u) << row[0] << "\n" << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::ERROR, SOURCE, row[2]))
      << row[0] << "\n" << capture.dump();
    EXPECT_EQ(node->getReader(), before) << row[0];
  }
  node->unref();
}
