#ifndef ORVANE_TEST_VOLFILEWRITER_H
#define ORVANE_TEST_VOLFILEWRITER_H

// Writes small VOL files for the reader tests, and a temporary folder
// that is removed with everything in it.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_test {

struct VolHeaderFields {
  uint32_t magic = 0x0b7e7759;
  uint32_t headerlength = 52;
  uint32_t width = 2, height = 2, images = 2;
  uint32_t bitspervoxel = 8, indexbits = 0;
  float scale[3] = { 1.0f, 1.0f, 1.0f };
  float rot[3] = { 0.0f, 0.0f, 0.0f };
};

// The big-endian header (headerlength bytes; fields past 52 are padded
// with 0xEE, fields beyond a shorter header_length are cut), then the
// voxel bytes as given.
std::vector<uint8_t> volFileBytes(const VolHeaderFields & header,
                                  const std::vector<uint8_t> & voxels);
void writeFile(const std::string & path, const std::vector<uint8_t> & bytes);
std::vector<uint8_t> readFile(const std::string & path);

// The shared data folder (ORVANE_TEST_DATA) or an empty string, and a
// file in it.
std::string sharedDataDir(void);
std::string sharedFile(const std::string & name);

class TempDir {
public:
  TempDir(void);
  ~TempDir();
  const std::string & path(void) const { return this->dir; }
  std::string file(const std::string & name) const { return this->dir + "/" + name; }

private:
  std::string dir;
};

} // namespace orvane_test

#endif // !ORVANE_TEST_VOLFILEWRITER_H
