// The switches SoVolumeData and the VOL reader obey. CTest runs this
// program again under each switch (EnvTests.cmake); without the switch
// the default behaviour is checked.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <DarezoZid/nodes/SoVolumeData.h>

#include "MessageCapture.h"
#include "VolFileWriter.h"

using orvane_test::MessageCapture;
using orvane_test::sharedFile;

namespace {

// Only presence counts: a variable set to an empty string or to 0 still gives true.
bool
isSet(const char * name)
{
  return getenv(name) != NULL;
}

} // namespace

TEST(VolumeDataSwitches, DebugOutputTellsWhatIsLoaded)
{
  const bool debug = isSet("PYX_DEBUG");
  MessageCapture capture;
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  std::vector<uint16_t> voxels(8);
  node->setVolumeData(SbVec3s(2, 2, 2), voxels.data(), SoVolumeData::UNSIGNED_16BIT);
  node->fileName = sharedFile("control/example_2x2x2_u8.vol").c_str();
  node->unref();

  // Comparing the result with debug lets one line check both runs: the text must be there with the
  // switch and absent without it.
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "SoVolumeData::setVolumeData",
                             "setting 2x2x2 16-bit volume data from memory"), debug)
    << capture.dump();
  // The 60 bytes are the 52 of the header plus eight one-byte voxels.
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "SoVRVolFileReader::setUserData",
                             "read 60 bytes (0.00 MB)"), debug)
    << capture.dump();
  EXPECT_EQ(capture.contains(SoDebugError::INFO, "SoVRVolFileReaderP::debugDumpHeader",
                             "magic_number==0x0b7e7759, header_length==52 "
                             "(sizeof(struct vol_header)==52), width==2, height==2, "
                             "images==2, bits_per_voxel==8, index_bits==0, "
                             "scaleX==1.000000"), debug)
    << capture.dump();
  // One message comes from the volume set from memory and two from the reader; without the switch
  // nothing may be posted.
  EXPECT_EQ(capture.count(), debug ? 3u : 0u) << capture.dump();
}

TEST(VolumeDataSwitches, UnitDimensionsReplaceTheReadersBox)
{
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  std::vector<uint8_t> voxels(8 * 2 * 1);
  node->setVolumeData(SbVec3s(8, 2, 1), voxels.data());
  const SbBox3f box = node->getVolumeSize();
  if (isSet("ORVANE_UNIT_DIMENSIONS")) {
    EXPECT_EQ(box, SbBox3f(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
  }
  else {
    // The longest axis spans 2 units, so with 8 voxels each is 0.25 wide: 2 voxels reach 0.25
    // either side of zero, and 1 voxel reaches 0.125.
    EXPECT_EQ(box, SbBox3f(-1.0f, -0.25f, -0.125f, 1.0f, 0.25f, 0.125f));
  }
  // An explicit box wins either way.
  node->setVolumeSize(SbBox3f(0, 0, 0, 3, 3, 3));
  EXPECT_EQ(node->getVolumeSize(), SbBox3f(0, 0, 0, 3, 3, 3));
  node->unref();
}

TEST(VolumeDataSwitches, RawDumpHoldsTheVoxelBytes)
{
  const char * dump = getenv("PYX_DEBUG_DUMP_RAW");
  if (!dump) GTEST_SKIP() << "PYX_DEBUG_DUMP_RAW is not set";
  // A dump left by an earlier run would otherwise satisfy the check below.
  remove(dump);
  SoVolumeData * node = new SoVolumeData;
  node->ref();
  node->fileName = sharedFile("control/header_length_64.vol").c_str();
  node->unref();
  // The dump must hold just the eight voxels, with no header bytes ahead of them.
  EXPECT_EQ(orvane_test::readFile(dump),
            (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  remove(dump);
}
