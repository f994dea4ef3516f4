/*
 * Builds VOL files in memory field by field, so that a test can give any header value, including
 * inconsistent ones, and writes them to disk. volFileBytes() makes the bytes, writeFile() stores
 * them and readFile() loads a file back whole. TempDir supplies a folder for such files that lasts
 * as long as the object, while sharedFile() points into a data folder named by the environment.
 */
#include "VolFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvane_test {

namespace {

void
putBigEndian(std::vector<uint8_t> & out, uint32_t value)
{
  // Highest byte first, whatever the host's byte order: 0x0b7e7759 goes out as 0b 7e 77 59.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void
putBigEndian(std::vector<uint8_t> & out, float value)
{
  uint32_t bits;
  // Copies the bit pattern instead of converting the number: 1.0f becomes 3f 80 00 00.
  memcpy(&bits, &value, sizeof(bits));
  putBigEndian(out, bits);
}

} // namespace

std::vector<uint8_t>
volFileBytes(const VolHeaderFields & h, const std::vector<uint8_t> & voxels)
{
  std::vector<uint8_t> out;
  putBigEndian(out, h.magic);
  putBigEndian(out, h.headerlength);
  putBigEndian(out, h.width);
  putBigEndian(out, h.height);
  putBigEndian(out, h.images);
  putBigEndian(out, h.bitspervoxel);
  putBigEndian(out, h.indexbits);
  for (float s : h.scale) putBigEndian(out, s);
  for (float r : h.rot) putBigEndian(out, r);
  // The 13 fields above take 52 bytes. A headerlength of 60 appends 8 filler bytes, one of 20
  // keeps the first five fields, and the minimum of 8 preserves magic and headerlength even when
  // the length is 0.
  out.resize(std::max<size_t>(h.headerlength, 8), 0xEE);
  out.insert(out.end(), voxels.begin(), voxels.end());
  return out;
}

void
writeFile(const std::string & path, const std::vector<uint8_t> & bytes)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t>
readFile(const std::string & path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

std::string
sharedDataDir(void)
{
  const char * dir = getenv("ORVANE_TEST_DATA");
  return dir ? dir : "";
}

std::string
sharedFile(const std::string & name)
{
  return sharedDataDir() + "/" + name;
}

TempDir::TempDir(void)
{
  std::string pattern =
    (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data())) this->dir = name.data();
}

TempDir::~TempDir()
{
  if (!this->dir.empty()) {
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(this->dir, ignored);
  }
}

} // namespace orvane_test
