// The pictures orvane-render makes of a VOL file and of the built-in
// volume by default, tested through its executable on the shared MRI
// volumes: projections match the voxels, alpha blending neither saturates
// nor changes with the slice count or the view, 16-bit data get a window
// that uses the map, the background and the up axis are respected.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>

#include "ToolRun.h"
#include "VolFileWriter.h"

#ifdef ORVANE_RENDER_EXECUTABLE

using orvane_test::Png;
using orvane_test::ToolRun;
using orvane_test::readPng;
using orvane_test::sharedFile;

namespace {

const char * const COLIN = "colin27_t1_181x217x181_u8.vol";
const char * const INIA = "inia19_macaque_t1_168x206x128_u16.vol";
const char * const ITK = "itk_t1_head_128x128x62_aniso_u8.vol";

// Switches that keep the library from palette-index textures.
const std::vector<std::string> RGBA_TEXTURES = { "PYX_DISABLE_PALETTED_FRAGPROG=1",
                                                 "PYX_DISABLE_PALETTED_PALEXT=1" };

// A VOL file as the format defines it: a big-endian header, then the
// voxels x fastest (16-bit ones little-endian, as the shared files are).
struct Volume {
  bool valid = false;
  int dims[3] = { 0, 0, 0 };
  int bits = 8;
  float halfsize[3] = { 0, 0, 0 };   // the box, centred on the origin
  std::vector<int> voxels;

  int at(int x, int y, int z) const { return this->voxels[(size_t(z) * dims[1] + y) * dims[0] + x]; }
};

uint32_t
big_endian(const std::string & bytes, size_t at)
{
  const unsigned char * b = reinterpret_cast<const unsigned char *>(bytes.data()) + at;
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

Volume
read_volume(const std::string & path)
{
  Volume volume;
  const std::string bytes = orvane_test::readText(path);
  if (bytes.size() < 52) return volume;
  const uint32_t headerlength = big_endian(bytes, 4);
  float scale[3];
  for (int i = 0; i < 3; i++) {
    volume.dims[i] = int(big_endian(bytes, 8 + 4 * i));
    const uint32_t word = big_endian(bytes, 28 + 4 * i);
    memcpy(&scale[i], &word, sizeof(float));
  }
  volume.bits = int(big_endian(bytes, 20));
  const size_t count = size_t(volume.dims[0]) * volume.dims[1] * volume.dims[2];
  const size_t size = volume.bits / 8;
  if (bytes.size() < headerlength + count * size) return volume;
  volume.voxels.resize(count);
  const unsigned char * data = reinterpret_cast<const unsigned char *>(bytes.data()) + headerlength;
  for (size_t i = 0; i < count; i++) {
    volume.voxels[i] = (size == 2) ? (data[2 * i] | (data[2 * i + 1] << 8)) : data[i];
  }
  float longest = 0.0f;
  for (int i = 0; i < 3; i++) longest = std::max(longest, volume.dims[i] * scale[i]);
  for (int i = 0; i < 3; i++) volume.halfsize[i] = volume.dims[i] * scale[i] / longest;
  volume.valid = true;
  return volume;
}

// Entry i of the default look's map, the linear grey ramp, over black.
int
linear_grey(int entry)
{
  return entry;
}

// Entry i of the predefined GREY map: white, its alpha sampled at i / 256
// from the gradient that rises from 0 through 0.5 at 0.689482 to 1.
int
grey_alpha(int entry)
{
  const float middle = 0.689482f;
  const float t = float(entry) / 256.0f;
  const float alpha = (t < middle) ? t * (0.5f / middle)
                                   : 0.5f + (t - middle) * (0.5f / (1.0f - middle));
  return int(alpha * 255.0f);
}

// The documented cover of a projected value (air): none up to 5% of the
// map, full from 15%.
double
air(double value)
{
  return std::max(0.0, std::min(1.0, (value - 0.05) / 0.10));
}

double
mean_brightness(const Png & png)
{
  double sum = 0.0;
  for (uint8_t c : png.rgb) sum += c;
  return sum / double(png.rgb.size());
}

// The value at position p (in voxels, centres at i + 0.5) between the
// voxel centres of a layer, clamped at the edges, as LINEAR texturing
// reads it.
double
bilinear(const Volume & v, int layer, double px, double pz)
{
  auto clamp_index = [](int i, int n) { return std::max(0, std::min(n - 1, i)); };
  const double fx = px - 0.5, fz = pz - 0.5;
  const int x0 = int(std::floor(fx)), z0 = int(std::floor(fz));
  const double wx = fx - x0, wz = fz - z0;
  double value = 0.0;
  for (int dz = 0; dz < 2; dz++) {
    for (int dx = 0; dx < 2; dx++) {
      const int x = clamp_index(x0 + dx, v.dims[0]), z = clamp_index(z0 + dz, v.dims[2]);
      value += v.at(x, layer, z) * (dx ? wx : 1.0 - wx) * (dz ? wz : 1.0 - wz);
    }
  }
  return value;
}

class OrvaneRenderPictures : public ::testing::Test {
protected:
  void SetUp(void) override {
    ASSERT_TRUE(this->dir.isValid());
    // The tool draws with it: a library that does not register it is at fault.
    ASSERT_FALSE(SoType::fromName(SbName("SoVolumeRender")).isBad())
      << "SoVolumeRendering::init() registers no SoVolumeRender";
  }

  std::string path(const std::string & name) const { return this->dir.path(name); }
  ToolRun run(const std::vector<std::string> & args,
              const std::vector<std::string> & environment = {}) const {
    return this->dir.run(ORVANE_RENDER_EXECUTABLE, args, environment);
  }
  // Runs the tool and reads the image it wrote to `image`.
  Png render(std::vector<std::string> args, const std::string & image = "image.png",
             const std::vector<std::string> & environment = {}) const {
    args.insert(args.end(), { "-o", image });
    ToolRun result = this->run(args, environment);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    return readPng(this->path(image));
  }

  orvane_test::ToolDirectory dir;
};

// The default view of a VOL file looks along -y with z up (so +x runs to
// the left); the orthographic view fits the box's bounding sphere, with a
// 5% margin, into the image. Each pixel must show the maximum, along y,
// of the layers' values read between voxel centres, coloured as the
// default linear grey ramp does over black: entry g's grey g, faded into
// the background below 15%; through GREY, entry g's alpha.
// Those are the samples of the stack of 2D textures, which is asked for.
// Textures hold palette indices where the context can look them up, RGBA
// colours otherwise; OpenGL would compress the latter, lossily, if the
// tool let it.
class OrvaneRenderTextures : public OrvaneRenderPictures,
                             public ::testing::WithParamInterface<bool> {
protected:
  std::vector<std::string> environment(void) const {
    return GetParam() ? RGBA_TEXTURES : std::vector<std::string>();
  }
};

TEST_P(OrvaneRenderTextures, GreyMipIsTheMaximumAlongTheViewAxis)
{
  const Volume volume = read_volume(sharedFile(COLIN));
  ASSERT_TRUE(volume.valid);
  const int side = 160;
  for (const bool grey : { false, true }) {
    SCOPED_TRACE(grey ? "GREY" : "the default linear grey ramp");
    std::vector<std::string> args = { sharedFile(COLIN), "--renderer", "slices", "--textures", "2d",
                                      "--composition", "mip", "--orthographic",
                                      "--size", std::to_string(side) + "x" + std::to_string(side) };
    if (grey) args.insert(args.end(), { "--colormap", "GREY" });
    Png png = this->render(args, "mip.png", this->environment());
    ASSERT_TRUE(png.valid);
    const float * half = volume.halfsize;
    const double radius = 1.05 * std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    const double pixel = 2.0 * radius / side;
    int compared = 0, rising = 0, off = 0, worst = 0;
    for (int py = 0; py < side; py++) {
      for (int px = 0; px < side; px++) {
        const double x = -(px + 0.5 - side / 2.0) * pixel;
        const double z = (side / 2.0 - py - 0.5) * pixel;
        // Pixels on the box's outline see its edge half covered.
        if (std::fabs(x) > half[0] - pixel || std::fabs(z) > half[2] - pixel) continue;
        const double vx = (x + half[0]) / (2.0 * half[0]) * volume.dims[0];
        const double vz = (z + half[2]) / (2.0 * half[2]) * volume.dims[2];
        double maximum = 0.0;
        for (int layer = 0; layer < volume.dims[1]; layer++) {
          maximum = std::max(maximum, bilinear(volume, layer, vx, vz));
        }
        // The map's entry of the projected value, its cover of the value
        // itself. Where the cover rises (5% to 15% of the map) the linear
        // ramp's grey times it moves 2.5 levels for a level of the value,
        // more than the slices' sampling keeps to: those pixels are left
        // to GREY's run.
        const int g = int(std::lround(maximum));
        compared++;
        if (!grey && air(maximum / 255.0) > 0.0 && air(maximum / 255.0) < 1.0) {
          rising++;
          continue;
        }
        const int expected = int(std::lround((grey ? grey_alpha(g) : linear_grey(g)) * air(maximum / 255.0)));
        const int difference = std::abs(int(png.at(px, py)[0]) - expected);
        worst = std::max(worst, difference);
        off += (difference > 2);
      }
    }
    EXPECT_GE(compared, side * side / 4);
    EXPECT_LT(rising, compared / 20);
    EXPECT_EQ(off, 0) << "of " << compared - rising << " pixels; worst " << worst << " levels off";
  }
}

// Asked for, compression changes the colours of RGBA textures (those it
// applies to), which the test above finds exact by default.
TEST_F(OrvaneRenderPictures, CompressionIsOffUnlessAskedFor)
{
  const std::vector<std::string> args = { sharedFile(COLIN), "--composition", "mip",
                                          "--orthographic", "--size", "96x96" };
  std::vector<std::string> compressed = args;
  compressed.push_back("--compress");
  Png exact = this->render(args, "exact.png", RGBA_TEXTURES);
  Png lossy = this->render(compressed, "lossy.png", RGBA_TEXTURES);
  ASSERT_TRUE(exact.valid && lossy.valid);
  EXPECT_NE(exact.rgb, lossy.rgb);
}

// The ray caster shows the look the slices are finished into: alpha
// blending corrected for the sample distance, mip and sum coloured after
// the projection, air transparent over the background. The slices and
// the rays sample the volume at other points, and a 3D stack blends into
// 8 bits a slice at a time: a few levels apart, about one on average.
TEST_F(OrvaneRenderPictures, RayCastingShowsTheLookOfTheSlices)
{
  for (const char * composition : { "alpha", "mip", "sum" }) {
    SCOPED_TRACE(composition);
    const std::vector<std::string> args = { sharedFile(COLIN), "--composition", composition,
                                            "--colormap", "TEMPERATURE", "--azimuth", "30",
                                            "--background", "0.2,0.2,0.3", "--size", "96x96" };
    std::vector<std::string> slices = args, rays = args;
    slices.insert(slices.end(), { "--renderer", "slices", "--textures", "3d" });
    rays.insert(rays.end(), { "--renderer", "raycast" });
    const Png sliced = this->render(slices, "slices.png");
    const Png cast = this->render(rays, "rays.png");
    ASSERT_TRUE(sliced.valid && cast.valid);
    double total = 0.0;
    int worst = 0;
    for (size_t i = 0; i < cast.rgb.size(); i++) {
      const int difference = std::abs(int(cast.rgb[i]) - int(sliced.rgb[i]));
      total += difference;
      worst = std::max(worst, difference);
    }
    EXPECT_LT(total / double(cast.rgb.size()), 1.5) << "worst " << worst;
  }
}

TEST_F(OrvaneRenderPictures, StatsSayWhichRendererDrew)
{
  for (const bool raycast : { true, false }) {
    ToolRun result = this->run({ sharedFile(COLIN), "--size", "48x48", "--stats", "--renderer",
                                 raycast ? "raycast" : "slices", "-o", "stats.png" });
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("ray casting") != std::string::npos, raycast) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OrvaneRenderTextures, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> & info) {
                           return std::string(info.param ? "RgbaTextures" : "PaletteTextures");
                         });

// The tool corrects a 2D stack's sum for the distance between the slices
// of the stack the library draws: PYX_LOCK_AXIS moves the stack to
// another axis, and the picture (the integral along the rays, whichever
// slices sample it) stays. Seen from between the axes, a distance taken
// from the unlocked axis instead is some 20% off, a mean of 5 levels.
TEST_F(OrvaneRenderPictures, SumOfALockedTwoDStackIsThePictureOfTheUnlockedOne)
{
  const std::vector<std::string> args = { sharedFile(COLIN), "--renderer", "slices",
                                          "--textures", "2d", "--composition", "sum",
                                          "--azimuth", "45", "--elevation", "35",
                                          "--size", "96x96" };
  const Png free = this->render(args, "free.png", { "PYX_LOCK_AXIS=-1" });
  ASSERT_TRUE(free.valid);
  for (const char * lock : { "PYX_LOCK_AXIS=1", "PYX_LOCK_AXIS=2" }) {
    SCOPED_TRACE(lock);
    const Png locked = this->render(args, "locked.png", { lock });
    ASSERT_TRUE(locked.valid);
    ASSERT_EQ(locked.rgb.size(), free.rgb.size());
    double total = 0.0;
    size_t changed = 0;
    for (size_t i = 0; i < free.rgb.size(); i++) {
      const int difference = std::abs(int(locked.rgb[i]) - int(free.rgb[i]));
      total += difference;
      changed += difference > 0;
    }
    // Other slices sample the head: some pixels move, a level or two.
    EXPECT_GT(changed, 0u);
    EXPECT_LT(total / double(free.rgb.size()), 1.0);
  }
}

// Alpha blending shows the head without burning it out: of the pixels
// the head covers, fewer than 5% are (nearly) white.
TEST_F(OrvaneRenderPictures, AlphaBlendingOfAHeadIsNotSaturated)
{
  Png png = this->render({ sharedFile(COLIN), "--size", "128x128" });
  ASSERT_TRUE(png.valid);
  size_t head = 0, saturated = 0;
  for (size_t i = 0; i < png.rgb.size(); i += 3) {
    const int brightest = std::max({ png.rgb[i], png.rgb[i + 1], png.rgb[i + 2] });
    head += (brightest > 2);
    saturated += (brightest >= 250);
  }
  EXPECT_GT(head, png.rgb.size() / 3 / 10);
  EXPECT_LT(saturated, head / 20) << saturated << " of " << head;
}

struct VolumeCase {
  const char * name;
  const char * file;                 // in the shared data; null for the built-in volume
  std::vector<std::string> args;
};

void
PrintTo(const VolumeCase & c, std::ostream * out)
{
  *out << c.name;
}

std::vector<std::string>
input_args(const VolumeCase & c)
{
  std::vector<std::string> args;
  if (c.file) args.push_back(sharedFile(c.file));
  args.insert(args.end(), c.args.begin(), c.args.end());
  return args;
}

class OrvaneRenderSteadiness : public OrvaneRenderPictures,
                               public ::testing::WithParamInterface<VolumeCase> { };
class OrvaneRenderTurntable : public OrvaneRenderSteadiness { };

// The slice stack changes axis as the camera turns; with the opacity
// corrected for the distance between slices along the view, and the sum
// weighted by it, no frame jumps in brightness. (A head turns about its long axis; the built-in
// cube's outline itself widens by more than 3% in 5 degrees.) Both the
// stack of 2D textures, which changes axis, and the view-aligned slices
// through a 3D texture, which keep their distance, are asked for.
TEST_P(OrvaneRenderTurntable, FramesKeepTheirBrightness)
{
  const int frames = 72;
  std::vector<std::string> args = input_args(GetParam());
  args.insert(args.end(), { "--size", "80x80", "--turntable", std::to_string(frames),
                            "--elevation", "15" });
  ToolRun result = this->run(args);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<double> brightness;
  for (int frame = 0; frame < frames; frame++) {
    char name[32];
    snprintf(name, sizeof(name), "orvane_%03d.png", frame);
    Png png = readPng(this->path(name));
    ASSERT_TRUE(png.valid) << name;
    brightness.push_back(mean_brightness(png));
  }
  for (int frame = 0; frame < frames; frame++) {
    const double a = brightness[size_t(frame)], b = brightness[size_t((frame + 1) % frames)];
    EXPECT_GT(a, 1.0) << "frame " << frame;
    EXPECT_LT(std::fabs(a - b), 0.03 * std::max(a, b))
      << "frames " << frame << " and " << (frame + 1) % frames << ": " << a << " and " << b;
  }
}

TEST_P(OrvaneRenderSteadiness, SliceCountKeepsTheBrightness)
{
  std::vector<std::string> args = input_args(GetParam());
  args.insert(args.end(), { "--size", "96x96", "--azimuth", "30" });
  std::vector<std::string> few = args, many = args;
  few.insert(few.end(), { "--slices", "64" });
  many.insert(many.end(), { "--slices", "256" });
  const double a = mean_brightness(this->render(few, "few.png"));
  const double b = mean_brightness(this->render(many, "many.png"));
  EXPECT_GT(a, 1.0);
  EXPECT_LT(std::fabs(a - b), 0.03 * std::max(a, b)) << a << " and " << b;
}

const VolumeCase HEADS[] = {
  { "Colin27With2DTextures", COLIN, { "--textures", "2d" } },
  { "ItkWith2DTextures", ITK, { "--up", "y", "--textures", "2d" } },
  { "Colin27With3DTextures", COLIN, { "--textures", "3d" } },
  { "ItkWith3DTextures", ITK, { "--up", "y", "--textures", "3d" } },
};
// The sum along a ray follows the slices it crosses: those of a 2D
// stack change with its axis and with the ray's slant, which in a
// perspective view differs from pixel to pixel (on the flat ITK head,
// the view's slant for all of them leaves steps of 4%).
const VolumeCase SUMS[] = {
  { "Colin27SumWith2DTextures", COLIN, { "--composition", "sum", "--textures", "2d" } },
  { "ItkSumWith2DTextures", ITK, { "--up", "y", "--composition", "sum", "--textures", "2d" } },
};
const VolumeCase BUILT_IN[] = {
  { "BuiltInWith2DTextures", nullptr, { "--textures", "2d" } },
  { "BuiltInWith3DTextures", nullptr, { "--textures", "3d" } },
};

std::string
case_name(const ::testing::TestParamInfo<VolumeCase> & info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Heads, OrvaneRenderTurntable, ::testing::ValuesIn(HEADS), case_name);
INSTANTIATE_TEST_SUITE_P(Heads, OrvaneRenderSteadiness, ::testing::ValuesIn(HEADS), case_name);
INSTANTIATE_TEST_SUITE_P(Sums, OrvaneRenderTurntable, ::testing::ValuesIn(SUMS), case_name);
INSTANTIATE_TEST_SUITE_P(Sums, OrvaneRenderSteadiness, ::testing::ValuesIn(SUMS), case_name);
INSTANTIATE_TEST_SUITE_P(BuiltIn, OrvaneRenderSteadiness, ::testing::ValuesIn(BUILT_IN), case_name);

// The inia19 template is 16-bit, brain only, with values up to 65535:
// its high bytes alone would use a quarter of the map. The automatic
// window, printed by --stats, is the 0.5 and 99.5 percentiles of the
// non-zero voxels, and a slice through it spreads the brain over at least
// half the map.
TEST_F(OrvaneRenderPictures, AutomaticWindowOf16BitDataUsesTheMap)
{
  const Volume volume = read_volume(sharedFile(INIA));
  ASSERT_TRUE(volume.valid);
  ASSERT_EQ(volume.bits, 16);
  std::vector<int> brain;
  for (int v : volume.voxels) {
    if (v > 0) brain.push_back(v);
  }
  std::sort(brain.begin(), brain.end());
  auto percentile = [&](double p) {
    return brain[std::min(brain.size() - 1, size_t(std::ceil(p / 100.0 * brain.size())) - 1)];
  };
  const int low = percentile(0.5), high = percentile(99.5);

  ToolRun result = this->run({ sharedFile(INIA), "--ortho", "z:64", "--orthographic",
                               "--size", "128x128", "--stats", "-o", "slice.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string expected = "window               " + std::to_string(low) + " to " +
    std::to_string(high) + " (automatic";
  EXPECT_NE(result.out.find(expected), std::string::npos) << expected << " in:\n" << result.out;

  // Back from the pixels' grey to the map's entries.
  Png png = readPng(this->path("slice.png"));
  ASSERT_TRUE(png.valid);
  std::vector<int> entries;
  for (size_t i = 0; i < png.rgb.size(); i += 3) {
    if (png.rgb[i] == 0) continue;
    int entry = 0;
    while (entry < 255 && linear_grey(entry) < png.rgb[i]) entry++;
    entries.push_back(entry);
  }
  ASSERT_GT(entries.size(), png.rgb.size() / 3 / 10);
  std::sort(entries.begin(), entries.end());
  const int p5 = entries[entries.size() / 20], p95 = entries[entries.size() * 19 / 20];
  EXPECT_GE(p95 - p5, 128) << "entries " << p5 << " to " << p95;
}

// What the tool builds draws over the background the user asks for: the
// corner shows it exactly, the volume covers the centre. The light
// background is no grey, since the brightest pixel of the default look
// is white.
TEST_F(OrvaneRenderPictures, EveryCompositionKeepsTheBackground)
{
  const std::vector<std::vector<std::string>> looks = {
    { "--composition", "alpha" }, { "--composition", "mip" }, { "--composition", "sum" },
    { "--ortho", "z:64" }, { "--colormap", "TEMPERATURE", "--composition", "mip" },
    { "--colormap", "TEMPERATURE", "--ortho", "z:64" },
  };
  for (const auto & look : looks) {
    for (const char * background : { "0,0,1", "0.6,1,0.6" }) {
      std::vector<std::string> args = { "--size", "48x48", "--background", background };
      args.insert(args.end(), look.begin(), look.end());
      Png png = this->render(args);
      ASSERT_TRUE(png.valid);
      const std::string label = look.back() + " over " + background;
      const std::vector<int> corner(png.at(0, 0), png.at(0, 0) + 3);
      const std::vector<int> centre(png.at(24, 24), png.at(24, 24) + 3);
      const std::vector<int> wanted = (background[1] == '.') ? std::vector<int>{ 153, 255, 153 }
                                                             : std::vector<int>{ 0, 0, 255 };
      EXPECT_EQ(corner, wanted) << label;
      EXPECT_NE(centre, wanted) << label;
    }
  }
}

// Slices are opaque: a slice of blocks of bright, dark and nearly black
// voxels, drawn over a blue background, shows each block in the map's
// colour (the default linear grey ramp: grey i for entry i), the darkest ones too, and
// the background only beside the slice. The blocks are told apart by
// their colour, whichever way round the view shows them.
struct SliceLook {
  const char * name;
  std::vector<std::string> args;
};

class OrvaneRenderOpaqueSlices : public OrvaneRenderPictures,
                                 public ::testing::WithParamInterface<SliceLook> { };

TEST_P(OrvaneRenderOpaqueSlices, DarkVoxelsHideTheBackground)
{
  const int n = 16, depth = 4, block = 4;
  const int values[3] = { 200, 20, 3 };   // tissue, 8% and 1% of the map
  std::vector<uint8_t> voxels(size_t(n) * n * depth);
  for (int z = 0; z < depth; z++) {
    for (int y = 0; y < n; y++) {
      for (int x = 0; x < n; x++) {
        voxels[(size_t(z) * n + y) * n + x] = uint8_t(values[(x / block + y / block) % 3]);
      }
    }
  }
  orvane_test::VolHeaderFields header;
  header.width = header.height = n;
  header.images = depth;
  orvane_test::writeFile(this->path("blocks.vol"), orvane_test::volFileBytes(header, voxels));
  const int side = 128;
  std::vector<std::string> args = { "blocks.vol", "--orthographic", "--background", "0,0,1",
                                    "--size", "128x128" };
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Png png = this->render(args);
  ASSERT_TRUE(png.valid);
  // The slice is the square of the pixels that are not the background.
  int left = side, right = -1, top = side, bottom = -1;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      const uint8_t * p = png.at(x, y);
      if (p[0] == 0 && p[1] == 0 && p[2] == 255) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GT(right - left, side / 4) << "no slice drawn";
  const double width = (right - left + 1.0) / (n / block), height = (bottom - top + 1.0) / (n / block);
  int seen[3] = { 0, 0, 0 };
  for (int by = 0; by < n / block; by++) {
    for (int bx = 0; bx < n / block; bx++) {
      const int px = int(left + (bx + 0.5) * width), py = int(top + (by + 0.5) * height);
      const uint8_t * p = png.at(px, py);
      int kind = -1;
      for (int k = 0; k < 3; k++) {
        const int grey = linear_grey(values[k]);
        if (std::abs(p[0] - grey) <= 1 && std::abs(p[1] - grey) <= 1 && std::abs(p[2] - grey) <= 1) kind = k;
      }
      EXPECT_GE(kind, 0) << "block (" << bx << ", " << by << ") shows " << int(p[0]) << ","
                         << int(p[1]) << "," << int(p[2]);
      if (kind >= 0) seen[kind]++;
    }
  }
  for (int k = 0; k < 3; k++) EXPECT_GT(seen[k], 0) << "no block of value " << values[k];
}

INSTANTIATE_TEST_SUITE_P(
  Slices, OrvaneRenderOpaqueSlices,
  ::testing::Values(SliceLook{ "Ortho", { "--ortho", "z:1" } },
                    SliceLook{ "Oblique", { "--oblique", "0,0,1,0" } }),
  [](const ::testing::TestParamInfo<SliceLook> & info) { return std::string(info.param.name); });

// A bar along one axis, bright on its positive half and grey on the
// other: with that axis up, every frame of a turntable shows it upright,
// bright end on top.
struct UpCase {
  const char * up;
  int axis, sign;
};

class OrvaneRenderUp : public OrvaneRenderPictures, public ::testing::WithParamInterface<UpCase> { };

TEST_P(OrvaneRenderUp, TurntableTurnsAboutTheUpAxis)
{
  const UpCase & c = GetParam();
  const int n = 16;
  std::vector<uint8_t> voxels(size_t(n) * n * n, 0);
  for (int z = 0; z < n; z++) {
    for (int y = 0; y < n; y++) {
      for (int x = 0; x < n; x++) {
        const int coord[3] = { x, y, z };
        bool inbar = true;
        for (int a = 0; a < 3; a++) {
          if (a != c.axis) inbar = inbar && (coord[a] == n / 2 - 1 || coord[a] == n / 2);
        }
        if (inbar) voxels[(size_t(z) * n + y) * n + x] = (coord[c.axis] >= n / 2) == (c.sign > 0) ? 255 : 128;
      }
    }
  }
  orvane_test::VolHeaderFields header;
  header.width = header.height = header.images = n;
  orvane_test::writeFile(this->path("bar.vol"), orvane_test::volFileBytes(header, voxels));
  const int side = 64, frames = 4;
  ToolRun result = this->run({ "bar.vol", "--up", c.up, "--composition", "mip", "--orthographic",
                               "--size", "64x64", "--turntable", std::to_string(frames),
                               "--elevation", "10", "-o", "bar.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  for (int frame = 0; frame < frames; frame++) {
    char name[32];
    snprintf(name, sizeof(name), "bar_%03d.png", frame);
    Png png = readPng(this->path(name));
    ASSERT_TRUE(png.valid) << name;
    // Where the bar shows: a narrow column through the centre, bright
    // above the centre, grey below.
    int left = side, right = -1, top = side, bottom = -1;
    double upper = 0.0, lower = 0.0;
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        const int value = png.at(x, y)[0];
        if (value < 30) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        (y < side / 2 ? upper : lower) += value;
      }
    }
    EXPECT_LT(right - left, (bottom - top) / 3) << name << ": the bar is not upright";
    EXPECT_GT(upper, lower * 1.5) << name << ": the bright end is not on top";
  }
}

INSTANTIATE_TEST_SUITE_P(
  Axes, OrvaneRenderUp,
  ::testing::Values(UpCase{ "x", 0, 1 }, UpCase{ "y", 1, 1 }, UpCase{ "z", 2, 1 },
                    UpCase{ "-x", 0, -1 }, UpCase{ "-y", 1, -1 }, UpCase{ "-z", 2, -1 }),
  [](const ::testing::TestParamInfo<UpCase> & info) {
    std::string name = info.param.up;
    return name[0] == '-' ? "Minus" + name.substr(1) : name;
  });

// A successful run tells where each image went, one line per image, and
// nothing else on standard error.
TEST_F(OrvaneRenderPictures, SuccessPrintsThePathOfEachImage)
{
  ToolRun single = this->run({ "--size", "16x16", "-o", "one.png" });
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.out, "one.png\n");
  ToolRun turntable = this->run({ "--size", "16x16", "--turntable", "3", "-o", "turn.png" });
  ASSERT_EQ(turntable.status, 0) << turntable.err;
  EXPECT_EQ(turntable.out, "turn_000.png\nturn_001.png\nturn_002.png\n");
  EXPECT_TRUE(turntable.err.empty()) << turntable.err;
}

} // namespace

#if defined(ORVANE_HAVE_NIFTI_READER) && defined(ORVANE_HAVE_DICOM_READER)

// The ITK head as a DICOM series (coronal slices, rows head to foot,
// files named and numbered against the slice order) and as NIfTI: with
// the slices ordered by position and spaced 3 mm, both show the head
// upright and from the front by default (both lie in the patient's
// space), and their maximum projections agree.
TEST_F(OrvaneRenderPictures, DicomSeriesShowsTheNiftiHeadInOrderAndProportion)
{
  const std::string series = sharedFile("formats/dicom/series_itk_t1_head_62slices");
  const std::string nifti = sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz");
  const std::vector<std::string> look = { "--composition", "mip", "--orthographic",
                                          "--size", "128x128", "--window", "0,255" };
  std::vector<std::string> dicomargs = { series };
  dicomargs.insert(dicomargs.end(), look.begin(), look.end());
  std::vector<std::string> niftiargs = { nifti };
  niftiargs.insert(niftiargs.end(), look.begin(), look.end());
  const Png fromdicom = this->render(dicomargs, "dicom.png");
  const Png fromnifti = this->render(niftiargs, "nifti.png");
  ASSERT_TRUE(fromdicom.valid && fromnifti.valid);
  size_t lit = 0, off = 0;
  for (int y = 0; y < 128; y++) for (int x = 0; x < 128; x++) {
    lit += fromnifti.at(x, y)[0] > 20;
    off += std::abs(int(fromdicom.at(x, y)[0]) - int(fromnifti.at(x, y)[0])) > 12;
  }
  EXPECT_GT(lit, 128u * 128u / 8) << "the head should cover a good part of the view";
  EXPECT_LT(off, 128u * 128u / 100) << "pixels that differ between DICOM and NIfTI";

  ToolRun result = this->run({ series, "--size", "32x32", "--stats", "-o", "stats.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char * row : { "DICOM (uint16)", "2 x 2 x 3 mm", "file value = voxel * 1 + 0",
                            "LIP", "series of 62 slices ordered by position" }) {
    EXPECT_NE(result.out.find(row), std::string::npos) << row << " in:\n" << result.out;
  }
}

// Windows are given in the file's units: Hounsfield units for CT.
TEST_F(OrvaneRenderPictures, CtWindowIsInHounsfieldUnits)
{
  const std::string ct = sharedFile("formats/dicom/CT_small.dcm");
  ToolRun result = this->run({ ct, "--window", "-200,400", "--size", "32x32", "--stats",
                               "-o", "ct.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  // Stored values are HU + 1024.
  for (const char * row : { "window               824 to 1424", "-200 to 400 in the file's units",
                            "file value = voxel * 1 - 1024", "LPS" }) {
    EXPECT_NE(result.out.find(row), std::string::npos) << row << " in:\n" << result.out;
  }
}

#endif

#else

TEST(OrvaneRenderPictures, NeedsTheTool)
{
  GTEST_SKIP() << "orvane-render is not built (ORVANE_BUILD_TOOLS is off)";
}

#endif // ORVANE_RENDER_EXECUTABLE
