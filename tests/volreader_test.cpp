// The VOL file reader on the shared control, broken and real files and
// on files written here, the memory reader and the reader base.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "DarezoZid/readers/PyxOpenFile.h"
#include "DarezoZid/readers/SoVRMemReader.h"

#include "MessageCapture.h"
#include "NonRegularFiles.h"
#include "VolFileWriter.h"

using orvane_test::MessageCapture;
using orvane_test::TempDir;
using orvane_test::sharedFile;
using orvane_test::VolHeaderFields;

namespace {

// The reader's own errors carry this source. A missing file is the exception: the size query
// reports it under SoVolumeReader::fileSize.
const char * const READ_SOURCE = "SoVRVolFileReader::setUserData";

struct Volume {
  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dims;
};

// Takes the reader base, so the file reader and the memory reader go through the same call. In
// debug builds getDataChar asserts on an invalid file reader, so check isValid() first.
Volume
dataChar(SoVolumeReader & reader)
{
  Volume v;
  reader.getDataChar(v.box, v.type, v.dims);
  return v;
}

// Expects a box centred on the origin, running from -half to half on each axis. The comparison
// allows for float rounding, which ratios such as 181/217 need.
void
expectBox(const SbBox3f & box, const SbVec3f & half)
{
  for (int axis = 0; axis < 3; axis++) {
    EXPECT_FLOAT_EQ(box.getMin()[axis], -half[axis]) << "axis " << axis;
    EXPECT_FLOAT_EQ(box.getMax()[axis], half[axis]) << "axis " << axis;
  }
}

void
read(SoVRVolFileReader & reader, const std::string & path)
{
  // setUserData takes a non-const pointer, hence the cast. It does the whole read before it
  // returns, so callers test isValid() on the next line.
  reader.setUserData(const_cast<char *>(path.c_str()));
}

// Widens voxels of either size to 32 bits, so one list of expected values serves both types. The
// count is in voxels, not bytes, and is not checked against the buffer: the caller must keep it
// within the volume. A count of 0 reads nothing.
std::vector<uint32_t>
firstVoxels(const SoVolumeReader & reader, SoVolumeData::DataType type, size_t count)
{
  std::vector<uint32_t> values;
  const uint8_t * bytes = static_cast<const uint8_t *>(reader.m_data);
  for (size_t i = 0; i < count; i++) {
    if (type == SoVolumeData::UNSIGNED_8BIT) {
      values.push_back(bytes[i]);
    }
    else {
      uint16_t v;
      // memcpy reads the two bytes at whatever alignment the buffer has and keeps them in host
      // order, with no swap.
      memcpy(&v, bytes + 2 * i, 2);
      values.push_back(v);
    }
  }
  return values;
}

// --- valid files -------------------------------------------------------------

struct ValidCase {
  const char * name;
  const char * file;
  SbVec3s dims;
  SoVolumeData::DataType type;
  SbVec3f half;             // box half-extents
  uint32_t headerlength;    // where the voxels start in the file
  // An empty list makes the value check compare nothing with nothing. Such a case still has its
  // header, box and raw bytes checked.
  std::vector<uint32_t> voxels; // the first voxels, in host order
};

class VolReaderValid : public ::testing::TestWithParam<ValidCase> {};

} // namespace

TEST_P(VolReaderValid, ReadsHeaderBoxAndVoxelBytes)
{
  const ValidCase & c = GetParam();
  const std::string path = sharedFile(c.file);
  // The capture has to exist before the read, or the messages of the read would be missed.
  MessageCapture capture;
  SoVRVolFileReader reader;
  read(reader, path);
  // This stops the test on failure, because the calls below need a valid reader and a buffer.
  ASSERT_TRUE(reader.isValid()) << capture.dump();
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();

  const Volume v = dataChar(reader);
  EXPECT_EQ(v.dims, c.dims);
  EXPECT_EQ(v.type, c.type);
  expectBox(v.box, c.half);

  // The buffer holds every byte after the header, in file order.
  const std::vector<uint8_t> file = orvane_test::readFile(path);
  // The sizes are unsigned: with a file shorter than its header the subtraction below would wrap
  // to a huge length. The strict comparison also makes sure that at least one byte is compared.
  ASSERT_GT(file.size(), c.headerlength);
  EXPECT_EQ(0, memcmp(reader.m_data, file.data() + c.headerlength,
                      file.size() - c.headerlength));
  EXPECT_EQ(firstVoxels(reader, c.type, c.voxels.size()), c.voxels);
}

// Half-extents follow dimension times scale, divided by the largest voxel count. In Scales112 the
// 4x2x1 grid with z scale 2 gives 4, 2 and 2, and divided by 4 that is 1, 0.5 and 0.5. A scale
// that can't be used counts as 1, so those 2x2x2 cases all end at the unit cube.
INSTANTIATE_TEST_SUITE_P(
  Control, VolReaderValid,
  ::testing::Values(
    ValidCase{"Example2x2x2", "control/example_2x2x2_u8.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 52,
              {0, 1, 2, 3, 4, 5, 6, 7}},
    ValidCase{"Scales112", "control/example_4x2x1_scale112.vol", SbVec3s(4, 2, 1),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 0.5f, 0.5f), 52, {}},
    ValidCase{"U16HostOrder", "control/u16_byteorder.vol", SbVec3s(2, 2, 1),
              SoVolumeData::UNSIGNED_16BIT, SbVec3f(1, 1, 0.5f), 52,
              {258, 772, 41136, 65535}},
    ValidCase{"HeaderLength64", "control/header_length_64.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 64,
              {0, 1, 2, 3, 4, 5, 6, 7}},
    ValidCase{"HeaderLength64U16", "control/header_length_64_u16.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_16BIT, SbVec3f(1, 1, 1), 64,
              {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}},
    // Only width, height and images come from the file; the voxels
    // start at byte 20, over the rest of the fixed header.
    ValidCase{"HeaderLength20", "control/header_length_20.vol", SbVec3s(8, 8, 8),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 20, {0, 0, 0, 8}},
    ValidCase{"ScaleZero", "control/scale_zero.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 52, {}},
    ValidCase{"ScaleHuge", "control/scale_huge.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 52, {}},
    ValidCase{"ScaleInfinite", "control/scale_inf.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 52, {}},
    ValidCase{"MagicZero", "control/magic_zero.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 52, {}},
    ValidCase{"TrailingBytes", "control/trailing_bytes.vol", SbVec3s(2, 2, 2),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 52, {}},
    // A NaN scale is read as 1, like the other unusable scales.
    ValidCase{"NanScale", "bad/nan_scale.vol", SbVec3s(8, 8, 8),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 1), 52, {}}),
  [](const ::testing::TestParamInfo<ValidCase> & info) { return info.param.name; });

// The same box rule on scanned volumes: Colin27 divides by 217, its largest count, and the z axis
// of ItkAnisotropic gives 62 * 1.5 / 128, about 0.727. Only the first voxel is compared by value,
// while the raw byte check still covers the rest of each file.
INSTANTIATE_TEST_SUITE_P(
  Real, VolReaderValid,
  ::testing::Values(
    ValidCase{"Colin27", "colin27_t1_181x217x181_u8.vol", SbVec3s(181, 217, 181),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(181.0f / 217, 1, 181.0f / 217), 52, {0}},
    ValidCase{"Inia19", "inia19_macaque_t1_168x206x128_u16.vol", SbVec3s(168, 206, 128),
              SoVolumeData::UNSIGNED_16BIT, SbVec3f(168.0f / 206, 1, 128.0f / 206), 52, {0}},
    ValidCase{"ItkAnisotropic", "itk_t1_head_128x128x62_aniso_u8.vol", SbVec3s(128, 128, 62),
              SoVolumeData::UNSIGNED_8BIT, SbVec3f(1, 1, 62.0f / 128 * 1.5f), 52, {0}}),
  [](const ::testing::TestParamInfo<ValidCase> & info) { return info.param.name; });

namespace {

// The voxel is at half of each dimension, rounded down: 181x217x181 gives (90, 108, 90). A swapped
// axis order or a wrong start of the data would move the lookup to another place.
struct CentreCase {
  const char * name;
  const char * file;
  SbVec3s voxel;
  uint32_t value;
};

class VolReaderRealVoxel : public ::testing::TestWithParam<CentreCase> {};

} // namespace

TEST_P(VolReaderRealVoxel, CentreVoxelHasTheKnownValue)
{
  const CentreCase & c = GetParam();
  SoVRVolFileReader reader;
  read(reader, sharedFile(c.file));
  ASSERT_TRUE(reader.isValid());
  const Volume v = dataChar(reader);
  // x runs fastest, then y, then z. For Colin27 this is 90 + 181 * (108 + 217 * 90) = 3554568. The
  // index counts voxels, so it has to be doubled for 16-bit data.
  const size_t index = size_t(c.voxel[0]) +
    size_t(v.dims[0]) * (size_t(c.voxel[1]) + size_t(v.dims[1]) * size_t(c.voxel[2]));
  const uint8_t * bytes = static_cast<const uint8_t *>(reader.m_data);
  // For 16-bit data this byte is replaced below. Reading it first does no harm, as the index is
  // below the voxel count and so inside the buffer for either type.
  uint32_t value = bytes[index];
  if (v.type == SoVolumeData::UNSIGNED_16BIT) {
    uint16_t v16;
    memcpy(&v16, bytes + 2 * index, 2);
    value = v16;
  }
  EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
  Real, VolReaderRealVoxel,
  ::testing::Values(
    CentreCase{"Colin27", "colin27_t1_181x217x181_u8.vol", SbVec3s(90, 108, 90), 33},
    CentreCase{"Inia19", "inia19_macaque_t1_168x206x128_u16.vol", SbVec3s(84, 103, 64), 15183},
    CentreCase{"Itk", "itk_t1_head_128x128x62_aniso_u8.vol", SbVec3s(64, 64, 31), 97}),
  [](const ::testing::TestParamInfo<CentreCase> & info) { return info.param.name; });

// --- broken files ------------------------------------------------------------

namespace {

struct BadCase {
  const char * file;
  // A part of the message with the field and the value as read. A file refused for some other
  // reason therefore fails its test.
  const char * limit; // what the message names
};

class VolReaderBad : public ::testing::TestWithParam<BadCase> {};

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// The name is cut at the first dot, so "width_0.vol" becomes "width_0"; two files that differ only
// after the dot would clash.
std::string
testName(const ::testing::TestParamInfo<BadCase> & info)
{
  std::string name;
  for (const char * p = info.param.file; *p && *p != '.'; p++) {
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

} // namespace

TEST_P(VolReaderBad, IsRejectedWithOneErrorNamingFileAndLimit)
{
  const BadCase & c = GetParam();
  const std::string path = sharedFile(std::string("bad/") + c.file);
  MessageCapture capture;
  SoVRVolFileReader reader;
  read(reader, path);
  EXPECT_FALSE(reader.isValid());
  EXPECT_EQ(reader.m_data, nullptr);
  // A second message would mean the failure was reported twice. The test must stop here if there
  // is none, because the next line takes the first element.
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  const orvane_test::Message & m = capture.messages()[0];
  EXPECT_EQ(m.severity, SoDebugError::ERROR);
  EXPECT_EQ(m.source, READ_SOURCE);
  EXPECT_NE(m.text.find(path), std::string::npos) << m.text;
  EXPECT_NE(m.text.find(c.limit), std::string::npos) << m.text;
}

// Several numbers sit at the edge of an integer type. 4294967360 is 2^32 + 64, which 32-bit
// arithmetic would cut to 64, and 2147483680 is 2^31 + 32, negative as a signed 32-bit value.
// 35177930031096 is 32766 cubed. The header is big-endian: 52 is 0x34, and with its bytes reversed
// it reads as 0x34000000, or 872415232. A header length of 564 is 52 + 512 and leaves no byte for
// voxels, and one of 16 ends before images, which then counts as 0.
INSTANTIATE_TEST_SUITE_P(
  Shared, VolReaderBad,
  ::testing::Values(
    BadCase{"empty.vol", "file size 0"},
    BadCase{"truncated_header.vol", "file size 20"},
    BadCase{"header_only.vol", "file size 52"},
    BadCase{"header_length_too_big.vol", "header_length 1000000"},
    BadCase{"header_length_eq_size.vol", "header_length 564"},
    BadCase{"header_length_4.vol", "header_length 4"},
    BadCase{"header_length_16.vol", "images 0"},
    BadCase{"width_0.vol", "width 0"},
    BadCase{"height_0.vol", "height 0"},
    BadCase{"images_0.vol", "images 0"},
    BadCase{"width_40000.vol", "width 40000"},
    BadCase{"width_32767.vol", "width 32767"},
    BadCase{"little_endian_header.vol", "header_length 872415232"},
    BadCase{"bits_12.vol", "bits_per_voxel 12"},
    BadCase{"bits_24.vol", "bits_per_voxel 24"},
    BadCase{"bits_0_index_wrap.vol", "bits_per_voxel 0"},
    BadCase{"index_bits_mismatch_16.vol", "index_bits 0"},
    BadCase{"index_bits_mismatch_8.vol", "index_bits 8"},
    BadCase{"negative_scale.vol", "scaleY -1"},
    BadCase{"short_voxels.vol", "need 512 bytes"},
    BadCase{"short_voxels_16bit.vol", "need 1024 bytes"},
    BadCase{"overflow_product.vol", "need 4294967360 bytes"},
    BadCase{"overflow_bytes16.vol", "need 4294967360 bytes"},
    BadCase{"overflow_signed32.vol", "need 2147483680 bytes"},
    BadCase{"max_dims_tiny_file.vol", "need 35177930031096 bytes"}),
  testName);

TEST(VolReader, MissingFileIsReportedByTheSizeQuery)
{
  TempDir dir;
  const std::string path = dir.file("missing.vol");
  MessageCapture capture;
  SoVRVolFileReader reader;
  read(reader, path);
  EXPECT_FALSE(reader.isValid());
  EXPECT_EQ(reader.m_data, nullptr);
  ASSERT_EQ(capture.count(), 1u) << capture.dump();
  // The text after the path comes from the system, so only its start is compared.
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVolumeReader::fileSize",
                               "couldn't stat() '" + path + "': No such file"))
    << capture.dump();
}

// Reading a FIFO would wait for a writer forever; a device or a
// directory holds no volume. Each is refused before anything is read,
// with one error.
TEST(VolReader, RefusesWhatIsNotARegularFileAtOnce)
{
  TempDir dir;
  for (const orvane_test::SpecialFile & special : orvane_test::specialFiles(dir.path(), "v.vol")) {
    SCOPED_TRACE(special.name);
    SoVRVolFileReader reader;
    // A fresh capture in each round keeps the count of one message tied to a single special file.
    MessageCapture capture;
    EXPECT_TRUE(orvane_test::finishesWithin(10.0, special.path, [&]() {
      read(reader, special.path);
    })) << "waited on " << special.path;
    EXPECT_FALSE(reader.isValid());
    ASSERT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::ERROR, READ_SOURCE,
                                 "'" + special.path + "' is " + special.kind +
                                 ", not a regular file")) << capture.dump();
  }
}

// The readers judge the file they opened, not its name: the name may be
// swapped for a FIFO between a check and an open. A special file is
// refused without waiting, and a regular one stays the file read, by
// its descriptor and by the name given to libraries, after its path
// has become a FIFO.
TEST(OpenFile, JudgesWhatWasOpenedAndKeepsReadingIt)
{
  TempDir dir;
  for (const orvane_test::SpecialFile & special : orvane_test::specialFiles(dir.path(), "o")) {
    SCOPED_TRACE(special.name);
    // Both start at values the checks below reject, so the test also fails if the lambda never
    // gets to set them.
    bool open = true;
    const char * kind = nullptr;
    EXPECT_TRUE(orvane_test::finishesWithin(10.0, special.path, [&]() {
      const PyxOpenFile file(special.path.c_str());
      open = file.isOpen();
      // The pointer is compared after the file object is gone, so kind() must return a string that
      // outlives it.
      kind = file.kind();
    }));
    EXPECT_FALSE(open);
    EXPECT_STREQ(kind, special.kind);
  }
  const std::string path = dir.file("swapped.vol");
  orvane_test::writeFile(path, std::vector<uint8_t>{ 1, 2, 3 });
  const PyxOpenFile file(path.c_str());
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 3u);
  const std::string fifo = dir.file("fifo-o");
  // The rename puts the FIFO made by specialFiles in place of the regular file. The descriptor
  // opened before still refers to the old file, whose three bytes stay readable until it is
  // closed.
  ASSERT_EQ(rename(fifo.c_str(), path.c_str()), 0);
  std::vector<uint8_t> again;
  EXPECT_TRUE(orvane_test::finishesWithin(10.0, path, [&]() {
    // sameFileName() has to lead to the opened file. If it gave back the original path, this read
    // would open the FIFO and run into the time limit.
    again = orvane_test::readFile(file.sameFileName());
  }));
  EXPECT_EQ(again, (std::vector<uint8_t>{ 1, 2, 3 }));
  EXPECT_FALSE(PyxOpenFile("/no/such/file").isOpen());
  // A missing file has no kind, only an error number. That is how a caller tells "not there" from
  // "there, but not a regular file".
  EXPECT_EQ(PyxOpenFile("/no/such/file").kind(), nullptr);
  EXPECT_EQ(PyxOpenFile("/no/such/file").error(), ENOENT);
}

TEST(VolReader, BrokenFileReleasesThePreviousVolume)
{
  SoVRVolFileReader reader;
  read(reader, sharedFile("control/example_2x2x2_u8.vol"));
  ASSERT_TRUE(reader.isValid());
  MessageCapture capture;
  // A failed read must not leave the old volume in place: m_data becomes null instead of still
  // pointing at the first file's voxels. The read after it shows that the same reader can be used
  // again.
  read(reader, sharedFile("bad/short_voxels.vol"));
  EXPECT_FALSE(reader.isValid());
  EXPECT_EQ(reader.m_data, nullptr);
  read(reader, sharedFile("control/header_length_64.vol"));
  EXPECT_TRUE(reader.isValid());
  EXPECT_EQ(firstVoxels(reader, SoVolumeData::UNSIGNED_8BIT, 2),
            (std::vector<uint32_t>{0, 1}));
}

// --- files written here ------------------------------------------------------

namespace {

class VolReaderFile : public ::testing::Test {
protected:
  // Writes the file and reads it with a fresh reader.
  SoVRVolFileReader & load(const VolHeaderFields & header,
                           const std::vector<uint8_t> & voxels)
  {
    const std::string path = this->dir.file("volume.vol");
    orvane_test::writeFile(path, orvane_test::volFileBytes(header, voxels));
    // Each load destroys the reader of the load before, so a reference or m_data pointer taken
    // earlier is dead after this line. The file is also written over, as the path stays the same.
    this->reader.reset(new SoVRVolFileReader);
    read(*this->reader, path);
    return *this->reader;
  }

  TempDir dir;
  std::unique_ptr<SoVRVolFileReader> reader;
};

} // namespace

// 32766 is the largest width taken; the broken files above include one with 32767, which is
// refused. The thin axes come out at 1/32766 of the long one.
TEST_F(VolReaderFile, LargestWidthIsAccepted)
{
  VolHeaderFields h;
  h.width = 32766;
  h.height = 1;
  h.images = 1;
  SoVRVolFileReader & r = this->load(h, std::vector<uint8_t>(32766, 7));
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(dataChar(r).dims, SbVec3s(32766, 1, 1));
  expectBox(dataChar(r).box, SbVec3f(1, 1.0f / 32766, 1.0f / 32766));
}

TEST_F(VolReaderFile, ScalesOutsideTheUsableRangeBecomeOne)
{
  // On the low side 0.00009 is too small while 0.5 below is used as it is; on the high side
  // 1000000 is still used and 2000000 is not.
  const float unusable[] = { 0.0f, 0.00009f, 2000000.0f,
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
  for (float scale : unusable) {
    VolHeaderFields h;
    h.scale[0] = scale;
    SoVRVolFileReader & r = this->load(h, std::vector<uint8_t>(8));
    ASSERT_TRUE(r.isValid()) << scale;
    expectBox(dataChar(r).box, SbVec3f(1, 1, 1));
  }
  VolHeaderFields h;
  h.scale[1] = 0.5f;
  h.scale[2] = 1000000.0f;
  SoVRVolFileReader & r = this->load(h, std::vector<uint8_t>(8));
  // The division is by the largest voxel count, 2, and not by the largest scaled extent. Hence z
  // reaches 2 * 1000000 / 2 = 1000000 and the box may go far beyond the unit cube.
  expectBox(dataChar(r).box, SbVec3f(1, 0.5f, 1000000.0f));
}

// Positive infinity becomes 1, but the sign decides first: a negative scale is an error even when
// it is infinite.
TEST_F(VolReaderFile, NegativeInfiniteScaleIsRejected)
{
  VolHeaderFields h;
  h.scale[2] = -std::numeric_limits<float>::infinity();
  MessageCapture capture;
  SoVRVolFileReader & r = this->load(h, std::vector<uint8_t>(8));
  EXPECT_FALSE(r.isValid());
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, READ_SOURCE, "scaleZ -inf is negative"))
    << capture.dump();
}

TEST_F(VolReaderFile, SixteenBitVoxelsStayInHostOrder)
{
  VolHeaderFields h;
  h.width = 2;
  h.height = 1;
  h.images = 1;
  h.bitspervoxel = 16;
  // The index bits must agree with the voxel size: 16-bit voxels go with 8, and the broken files
  // include a mismatch for either size.
  h.indexbits = 8;
  const uint16_t values[2] = { 0x1234, 0xBEEF };
  std::vector<uint8_t> bytes(4);
  memcpy(bytes.data(), values, 4);
  SoVRVolFileReader & r = this->load(h, bytes);
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(dataChar(r).type, SoVolumeData::UNSIGNED_16BIT);
  EXPECT_EQ(firstVoxels(r, SoVolumeData::UNSIGNED_16BIT, 2),
            (std::vector<uint32_t>{0x1234, 0xBEEF}));
}

TEST_F(VolReaderFile, SubSliceIsTheFramedPageOfTheLayer)
{
  VolHeaderFields h;
  h.width = 3;
  h.height = 2;
  h.images = 2;
  std::vector<uint8_t> voxels(12);
  for (size_t i = 0; i < voxels.size(); i++) voxels[i] = uint8_t(10 + i);
  SoVRVolFileReader & r = this->load(h, voxels);
  ASSERT_TRUE(r.isValid());
  // A cut of 2x1 voxels gets a frame one voxel wide on every side, which makes 4x3.
  std::vector<uint8_t> page(4 * 3, 0);
  // The upper corner is exclusive, so the cut is columns 1 and 2 of row 0, the values 17 and 18.
  // The frame takes real neighbours where there are some, 16 on the left and row 1 below, and
  // repeats the edge where the volume ends.
  r.getSubSlice(SbBox2s(1, 0, 3, 1), 1, page.data());
  // Layer 1 is 16..21; the frame repeats column 2 and rows 0 and 1.
  EXPECT_EQ(page, (std::vector<uint8_t>{16, 17, 18, 18,  16, 17, 18, 18,  19, 20, 21, 21}));
}

TEST_F(VolReaderFile, InvalidReaderReportsNothingToDraw)
{
#ifdef NDEBUG
  SoVRVolFileReader invalid;
  const Volume v = dataChar(invalid);
  EXPECT_EQ(v.dims, SbVec3s(0, 0, 0));
  EXPECT_TRUE(v.box.isEmpty());
#else
  GTEST_SKIP() << "getDataChar on an invalid reader is an assertion in debug builds";
#endif
}

// --- memory reader and base --------------------------------------------------

namespace {

struct BoxCase {
  const char * name;
  SbVec3s dims;
  SbVec3f half;
};

class MemReaderBox : public ::testing::TestWithParam<BoxCase> {};

} // namespace

TEST_P(MemReaderBox, LongestAxisSpansMinusOneToOne)
{
  const BoxCase & c = GetParam();
  SoVRMemReader reader;
  // One voxel is enough although the dimensions claim many more: neither setData nor getDataChar
  // may look at the voxels. The reader keeps the caller's pointer, so the vector has to outlive
  // its use.
  std::vector<uint16_t> voxels(1);
  reader.setData(c.dims, voxels.data(), SoVolumeData::UNSIGNED_16BIT);
  const Volume v = dataChar(reader);
  EXPECT_EQ(v.dims, c.dims);
  EXPECT_EQ(v.type, SoVolumeData::UNSIGNED_16BIT);
  EXPECT_EQ(reader.m_data, voxels.data());
  expectBox(v.box, c.half);
}

INSTANTIATE_TEST_SUITE_P(
  Boxes, MemReaderBox,
  ::testing::Values(BoxCase{"Flat64x32x16", SbVec3s(64, 32, 16), SbVec3f(1, 0.5f, 0.25f)},
                    BoxCase{"Cube10", SbVec3s(10, 10, 10), SbVec3f(1, 1, 1)},
                    BoxCase{"LongestZ", SbVec3s(3, 1, 6), SbVec3f(0.5f, 1.0f / 6, 1)}),
  [](const ::testing::TestParamInfo<BoxCase> & info) { return info.param.name; });

TEST(MemReader, WithoutVoxelsTheBoxIsEmpty)
{
  SoVRMemReader reader;
  const Volume v = dataChar(reader);
  EXPECT_EQ(v.dims, SbVec3s(0, 0, 0));
  EXPECT_TRUE(v.box.isEmpty());
  // With all dimensions 0 the division by the largest one would be 0/0, so the empty box has to be
  // made without it.
  EXPECT_FALSE(std::isnan(v.box.getMin()[0]));
}

TEST(MemReader, SubSliceOfSixteenBitVoxels)
{
  std::vector<uint16_t> voxels = { 1, 2, 3, 4, 500, 600, 700, 800 };
  SoVRMemReader reader;
  reader.setData(SbVec3s(2, 2, 2), voxels.data(), SoVolumeData::UNSIGNED_16BIT);
  // The cut is the whole 2x2 layer, so the frame lies entirely outside the volume and each edge
  // voxel is repeated: (2 + 2) * (2 + 2) = 16 values.
  std::vector<uint16_t> page(16);
  reader.getSubSlice(SbBox2s(0, 0, 2, 2), 1, page.data());
  EXPECT_EQ(page, (std::vector<uint16_t>{500, 500, 600, 600,  500, 500, 600, 600,
                                         700, 700, 800, 800,  700, 700, 800, 800}));
}

namespace {

// Makes the inherited fileSize() callable from the test.
class SizeProbe : public SoVRMemReader {
public:
  int64_t size(void) { return this->fileSize(); }
};

} // namespace

TEST(VolumeReaderBase, StubsAndFileSize)
{
  SizeProbe reader;
  EXPECT_EQ(reader.setFilename("/no/such/dir/volume.vol"), 0);
  MessageCapture capture;
  // The name is taken without complaint; the missing file only shows when its size is asked for,
  // as -1 and one error.
  EXPECT_EQ(reader.size(), -1);
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoVolumeReader::fileSize",
                               "couldn't stat() '/no/such/dir/volume.vol'"));
  capture.clear();
  EXPECT_EQ(reader.getNumVoxels(SbVec3s(4, 4, 4), SbVec3s(1, 1, 1)), SbVec3s(0, 0, 0));
  EXPECT_EQ(reader.getSizeToAllocate(SbVec3s(4, 4, 4), SbVec3s(1, 1, 1)), SbVec3s(0, 0, 0));
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeReader::getNumVoxels",
                               "not yet implemented, just a stub"));
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoVolumeReader::getSizeToAllocate",
                               "not yet implemented, just a stub"));
  EXPECT_EQ(reader.getNumSignificantBits(), 0);
  SbBox3s box;
  void * data = NULL;
  EXPECT_FALSE(reader.getSubVolume(box, data));

  const std::string existing = sharedFile("control/example_2x2x2_u8.vol");
  reader.setFilename(existing.c_str());
  // 52 bytes of header and 8 voxels of one byte.
  EXPECT_EQ(reader.size(), 60);
}
