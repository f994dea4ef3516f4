// A volume that needs more memory than the address-space limit leaves
// is refused before anything is allocated for it, with one error that
// names what it needs, the memory available and what the limit leaves:
// by the readers for the values they read, by the tools for the voxels
// they window and the textures made of them. The limit is a real one,
// lowered in this process for each case (the checks come before the
// allocations, so nothing runs into it); the files are sparse.

#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVolumeReader.h>

#include "DarezoZid/misc/PyxMemoryBudget.h"
#include "DarezoZid/readers/PyxVolumeFileFormat.h"
#include "MessageCapture.h"
#include "Options.h"
#include "SceneLoader.h"
#include "VolFileWriter.h"

using namespace orvane_test;

namespace {

const uint64_t MB = uint64_t(1) << 20;

// The address-space limit of the process lowered to what it takes now
// plus headroom, while it lives.
class AddressSpaceLimit {
public:
  explicit AddressSpaceLimit(uint64_t headroom) {
    getrlimit(RLIMIT_AS, &this->previous);
    FILE * statm = fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    this->valid = statm && fscanf(statm, "%llu", &pages) == 1;
    if (statm) fclose(statm);
    struct rlimit lowered = this->previous;
    lowered.rlim_cur = rlim_t(pages * uint64_t(sysconf(_SC_PAGESIZE)) + headroom);
    this->valid = this->valid && lowered.rlim_cur < this->previous.rlim_max &&
      setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &this->previous); }
  bool isValid(void) const { return this->valid; }

private:
  struct rlimit previous;
  bool valid;
};

// A VOL file of dims voxels whose voxels are a hole: it takes no room.
std::string
sparseVolFile(const TempDir & dir, const char * name, uint32_t width, uint32_t height,
              uint32_t images, uint32_t bits)
{
  VolHeaderFields header;
  header.width = width;
  header.height = height;
  header.images = images;
  header.bitspervoxel = bits;
  header.indexbits = bits - 8;
  const std::string path = dir.file(name);
  writeFile(path, volFileBytes(header, {}));
  const uint64_t bytes = uint64_t(width) * height * images * (bits / 8);
  EXPECT_EQ(truncate(path.c_str(), off_t(header.headerlength + bytes)), 0);
  return path;
}

TEST(MemoryBudget, RefusalNamesTheNeedAndBothFigures)
{
  AddressSpaceLimit limit(64 * MB);
  ASSERT_TRUE(limit.isValid());
  SbString refusal;
  EXPECT_TRUE(PyxMemoryBudget::fits(MB, refusal));
  const uint64_t left = PyxMemoryBudget::addressSpaceLeft();
  EXPECT_GT(left, 32 * MB);
  EXPECT_LE(left, 64 * MB);
  EXPECT_FALSE(PyxMemoryBudget::fits(256 * MB, refusal));
  const std::string text = refusal.getString();
  EXPECT_NE(text.find("needs 268435456 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("bytes of memory available (MemAvailable)"), std::string::npos) << text;
  EXPECT_NE(text.find("bytes the address-space limit leaves"), std::string::npos) << text;
}

TEST(MemoryBudget, MoreThanTheMemoryAvailableIsRefusedWithoutALimit)
{
  const uint64_t available = PyxMemoryBudget::availableMemory();
  ASSERT_NE(available, PyxMemoryBudget::UNKNOWN) << "no MemAvailable in /proc/meminfo";
  SbString refusal;
  EXPECT_TRUE(PyxMemoryBudget::fits(available / 4, refusal));
  EXPECT_FALSE(PyxMemoryBudget::fits(available * 2, refusal));
  EXPECT_NE(std::string(refusal.getString()).find(std::to_string(available * 2)),
            std::string::npos) << refusal.getString();
}

// What each refusal says, and who says it.
struct RefusalCase {
  const char * name;
  uint32_t width, height, images, bits;
  uint64_t headroom;
  bool throughtool;        // prepareScene() of the tools, else the reader alone
  const char * source;     // of the library's error; the tool's own line otherwise
  const char * what;
};

class MemoryRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MemoryRefusal, OneErrorBeforeAnythingIsAllocated)
{
  const RefusalCase & c = GetParam();
  TempDir dir;
  const std::string path = sparseVolFile(dir, "big.vol", c.width, c.height, c.images, c.bits);
  const uint64_t bytes = uint64_t(c.width) * c.height * c.images * (c.bits / 8);

  MessageCapture capture;
  std::string error;
  bool loaded;
  {
    AddressSpaceLimit limit(c.headroom);
    ASSERT_TRUE(limit.isValid());
    if (c.throughtool) {
      orvane_tools::Options options;
      options.input = path;
      options.kind = orvane_tools::InputKind::VOL;
      orvane_tools::LoadedScene scene;
      loaded = orvane_tools::prepareScene(options, scene, error);
    }
    else {
      std::unique_ptr<SoVolumeReader> reader(PyxVolumeFileFormat::read(path.c_str()));
      loaded = reader != nullptr;
    }
  }
  EXPECT_FALSE(loaded);
  std::string said = error;
  if (c.throughtool) {
    EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
  }
  else {
    ASSERT_EQ(capture.count(), 1u) << capture.dump();
    EXPECT_EQ(capture.messages()[0].source, c.source);
    said = capture.messages()[0].text;
  }
  EXPECT_NE(said.find(path), std::string::npos) << said;
  EXPECT_NE(said.find(c.what), std::string::npos) << said;
  const uint64_t needed = c.throughtool ? bytes / (c.bits / 8) * (c.bits == 16 ? 2 : 1) : bytes;
  EXPECT_NE(said.find("needs " + std::to_string(needed) + " bytes"), std::string::npos) << said;
  EXPECT_NE(said.find("(MemAvailable)"), std::string::npos) << said;
  EXPECT_NE(said.find("the address-space limit leaves"), std::string::npos) << said;
}

const RefusalCase refusalcases[] = {
  { "ReaderOfAVolFile", 2048, 2048, 8, 8, 16 * MB, false, "SoVRVolFileReader::setUserData",
    "reading the voxels" },
  // The reader's 16 MB fit; the windowed 8-bit voxels and their
  // textures, 8 MB each, no longer do.
  { "ToolWindowing16BitVoxels", 2048, 2048, 2, 16, 24 * MB, true, "",
    "showing the volume (its windowed voxels and their textures)" },
  // 8-bit voxels through the whole range are shown as they are: only
  // their textures are to come.
  { "ToolShowing8BitVoxels", 2048, 2048, 8, 8, 48 * MB, true, "",
    "showing the volume (the textures of its voxels)" },
};

INSTANTIATE_TEST_SUITE_P(Cases, MemoryRefusal, ::testing::ValuesIn(refusalcases),
                         [](const ::testing::TestParamInfo<RefusalCase> & info) {
                           return std::string(info.param.name);
                         });

// orvane-render keeps only the voxels it shows: windowed 16-bit voxels
// lose their stored values, 8-bit ones shown as they are keep them (they
// are what is shown).
TEST(ShownVoxels, StoredOnesGoOnlyWhenTheShownAreACopy)
{
  TempDir dir;
  struct Case { uint32_t bits; bool dropped; } cases[] = { { 16, true }, { 8, false } };
  for (const Case & c : cases) {
    VolHeaderFields header;
    header.width = 4;
    header.height = 3;
    header.images = 2;
    header.bitspervoxel = c.bits;
    header.indexbits = c.bits - 8;
    std::vector<uint8_t> voxels(size_t(24) * (c.bits / 8));
    for (size_t i = 0; i < voxels.size(); i++) voxels[i] = uint8_t(i * 11);
    const std::string path = dir.file("small.vol");
    writeFile(path, volFileBytes(header, voxels));

    orvane_tools::Options options;
    options.input = path;
    options.kind = orvane_tools::InputKind::VOL;
    orvane_tools::LoadedScene scene;
    std::string error;
    ASSERT_TRUE(orvane_tools::loadScene(options, scene, error)) << error;
    const std::vector<uint8_t> shown(scene.shownVoxels(), scene.shownVoxels() + 24);
    scene.dropStoredVoxels();
    EXPECT_EQ(scene.stored.count == 0, c.dropped) << c.bits << " bits";
    EXPECT_EQ(std::vector<uint8_t>(scene.shownVoxels(), scene.shownVoxels() + 24), shown)
      << c.bits << " bits";
    void * data = NULL;
    SbVec3s dims;
    SoVolumeData::DataType type;
    ASSERT_TRUE(scene.data->getVolumeData(dims, data, type));
    EXPECT_EQ(data, scene.shownVoxels()) << "the data node shows them";
  }
}

} // namespace
