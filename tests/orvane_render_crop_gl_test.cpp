// orvane-render --crop, through its executable: a cropped render is the
// render of a volume that holds only the cropped voxels, where they lie,
// and a crop that does not fit the volume is one usage error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "VolFileWriter.h"

#ifdef ORVANE_RENDER_EXECUTABLE

using orvane_test::Png;
using orvane_test::ToolDirectory;
using orvane_test::ToolRun;
using orvane_test::readPng;

namespace {

const int SIDE = 16;      // voxels along each axis
const int IMAGE = 320;    // pixels: a voxel is 11 of them across

// Each view crops the axes across the picture (x or y, and z upwards)
// and keeps every layer along the view: a cropped face along the rays
// shows its samples as the lattice meets them, in neither picture the
// values of a volume that ends there. The crop's faces lie symmetric
// about the centre across the picture (at -5 and 5 for x, -3 and 3 for
// y), whichever way the axis runs; z runs upwards from -7 to 1. Only a
// strip half a voxel wide on each side of a face differs (the reference
// fades into its zeros there), and the test leaves it out.
struct View {
  const char * azimuth;
  const char * crop;
  int first[3], last[3];
  double across;          // the faces across the picture, at -across and across
};

const View VIEWS[] = {
  { "0", "3:12,0:15,1:8", { 3, 0, 1 }, { 12, 15, 8 }, 5.0 },     // along y
  { "90", "0:15,5:10,1:8", { 0, 5, 1 }, { 15, 10, 8 }, 3.0 },    // along x
};
const double CROP_BELOW = -7.0, CROP_ABOVE = 1.0;

bool
inside_crop(const View & view, int x, int y, int z)
{
  const int at[3] = { x, y, z };
  for (int axis = 0; axis < 3; axis++) {
    if (at[axis] < view.first[axis] || at[axis] > view.last[axis]) return false;
  }
  return true;
}

// Bright blocks of differing values everywhere (above the map's air), or
// only in the view's crop with zeros around it.
std::vector<uint8_t>
block_voxels(const View * onlycrop)
{
  std::vector<uint8_t> voxels(size_t(SIDE) * SIDE * SIDE);
  for (int z = 0; z < SIDE; z++) {
    for (int y = 0; y < SIDE; y++) {
      for (int x = 0; x < SIDE; x++) {
        const int block = (x / 2) * 7 + (y / 2) * 13 + (z / 2) * 29;
        const uint8_t value = uint8_t(70 + (block * 37) % 180);
        voxels[(size_t(z) * SIDE + y) * SIDE + x] = (!onlycrop || inside_crop(*onlycrop, x, y, z)) ? value : 0;
      }
    }
  }
  return voxels;
}

void
write_volume(const std::string & path, const View * onlycrop)
{
  orvane_test::VolHeaderFields header;
  header.width = header.height = header.images = SIDE;
  orvane_test::writeFile(path, orvane_test::volFileBytes(header, block_voxels(onlycrop)));
}

// The orthographic view fits the box's bounding sphere, with a 5% margin,
// into the picture: the distance from the centre across it and upwards
// of a pixel's centre.
double
across(int x)
{
  const double pixel = 2.0 * 1.05 * std::sqrt(3.0) * SIDE / 2.0 / IMAGE;
  return (x + 0.5 - IMAGE / 2.0) * pixel;
}

double
upwards(int y)
{
  return -across(y);
}

// Within half a voxel and a pixel and a half of a face.
bool
near_face(double at, double face)
{
  const double band = 0.5 + 1.5 * 2.0 * 1.05 * std::sqrt(3.0) * SIDE / 2.0 / IMAGE;
  return std::fabs(at - face) < band;
}

bool
is_background(const Png & png, int x, int y)
{
  const uint8_t * p = png.at(x, y);
  return p[0] == 0 && p[1] == 0 && p[2] == 0;
}


class OrvaneRenderCrop : public ::testing::TestWithParam<View> {
protected:
  void SetUp(void) override { ASSERT_TRUE(this->dir.isValid()); }

  ToolRun run(std::vector<std::string> args) const {
    return this->dir.run(ORVANE_RENDER_EXECUTABLE, args);
  }
  Png render(const std::string & input, std::vector<std::string> args, const std::string & image) {
    args.insert(args.begin(), input);
    args.insert(args.end(), { "--composition", "mip", "--orthographic", "--azimuth", GetParam().azimuth,
                              "--size", std::to_string(IMAGE) + "x" + std::to_string(IMAGE),
                              "-o", image });
    ToolRun result = this->run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return readPng(this->dir.path(image));
  }

  ToolDirectory dir;
};

TEST_P(OrvaneRenderCrop, CropShowsOnlyTheCroppedVoxelsWhereTheyLie)
{
  write_volume(this->dir.path("whole.vol"), nullptr);
  write_volume(this->dir.path("part.vol"), &GetParam());
  const Png cropped = this->render(this->dir.path("whole.vol"), { "--crop", GetParam().crop },
                                   "cropped.png");
  const Png reference = this->render(this->dir.path("part.vol"), {}, "reference.png");
  ASSERT_TRUE(cropped.valid && reference.valid);
  ASSERT_EQ(cropped.width, reference.width);
  const double face = GetParam().across;
  int compared = 0, volume = 0, off = 0, worst = 0;
  for (int y = 0; y < IMAGE; y++) {
    for (int x = 0; x < IMAGE; x++) {
      const double h = across(x), v = upwards(y);
      if (near_face(h, -face) || near_face(h, face) || near_face(v, CROP_BELOW) ||
          near_face(v, CROP_ABOVE)) continue;
      compared++;
      volume += !is_background(reference, x, y);
      for (int c = 0; c < 3; c++) {
        const int difference = std::abs(int(cropped.at(x, y)[c]) - int(reference.at(x, y)[c]));
        worst = std::max(worst, difference);
        off += (difference > 2);
      }
    }
  }
  EXPECT_GT(volume, IMAGE * IMAGE / 40) << "the reference shows too little of the volume";
  EXPECT_GT(compared - volume, IMAGE * IMAGE / 2) << "too little background compared";
  EXPECT_EQ(off, 0) << "of " << compared << " pixels; worst " << worst << " levels off";
}

INSTANTIATE_TEST_SUITE_P(Views, OrvaneRenderCrop,
                         ::testing::ValuesIn(VIEWS),
                         [](const ::testing::TestParamInfo<View> & info) {
                           return std::string("Azimuth") + info.param.azimuth;
                         });

struct BadCrop {
  const char * name;
  std::vector<std::string> args;
  bool namesextent;   // known only once the volume is read
};

TEST(OrvaneRenderCropErrors, BadCropIsOneUsageError)
{
  ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  write_volume(dir.path("whole.vol"), nullptr);
  const std::vector<BadCrop> cases = {
    { "reversed", { "--crop", "3:12,10:5,1:8" }, true },
    { "beyond the last voxel", { "--crop", "3:12,5:16,1:8" }, true },
    { "negative", { "--crop", "-1:12,5:10,1:8" }, true },
    { "two ranges", { "--crop", "3:10,5:12" }, false },
    { "four ranges", { "--crop", "3:10,5:12,1:8,1:2" }, false },
    { "not a number", { "--crop", "3:x,5:12,1:8" }, false },
    { "no colon", { "--crop", "3,5,1" }, false },
    { "with the slices", { "--crop", VIEWS[0].crop, "--renderer", "slices" }, false },
  };
  for (const BadCrop & c : cases) {
    std::vector<std::string> args = { dir.path("whole.vol"), "-o", "bad.png" };
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun result = dir.run(ORVANE_RENDER_EXECUTABLE, args);
    EXPECT_EQ(result.status, 2) << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find("--crop"), std::string::npos) << c.name << ": " << result.err;
    if (c.namesextent) {
      EXPECT_NE(result.err.find("0:15,0:15,0:15"), std::string::npos) << c.name << ": " << result.err;
    }
    EXPECT_FALSE(orvane_test::fileExists(dir.path("bad.png"))) << c.name;
  }
}

} // namespace

#else

TEST(OrvaneRenderCrop, NeedsTheTool)
{
  GTEST_SKIP() << "orvane-render is not built";
}

#endif // ORVANE_RENDER_EXECUTABLE
