// orvane-render --crop and --clip, through its executable: a cropped or
// clipped render is the render of a volume that holds only the voxels
// kept, where they lie, with the ray caster and with the slices; a crop
// in mm is the crop of the voxels that cover its box in the file's
// patient space; a crop or plane that does not fit is one usage error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ToolRun.h"
#include "VolFileWriter.h"

#ifdef ORVANE_RENDER_EXECUTABLE

#ifdef ORVANE_HAVE_NIFTI_READER
extern "C" {
#include <nifti2_io.h>
}
#endif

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

void
PrintTo(const View & view, std::ostream * out)
{
  *out << "azimuth " << view.azimuth << ", --crop " << view.crop;
}

bool
inside_crop(const View & view, int x, int y, int z)
{
  const int at[3] = { x, y, z };
  for (int axis = 0; axis < 3; axis++) {
    if (at[axis] < view.first[axis] || at[axis] > view.last[axis]) return false;
  }
  return true;
}

// Which voxels a reference volume keeps; the others are 0.
typedef std::function<bool(int x, int y, int z)> Keep;

bool
keep_all(int, int, int)
{
  return true;
}

// Bright blocks of differing values (above the map's air) where kept,
// zeros elsewhere.
std::vector<uint8_t>
block_voxels(const Keep & keep)
{
  std::vector<uint8_t> voxels(size_t(SIDE) * SIDE * SIDE);
  for (int z = 0; z < SIDE; z++) {
    for (int y = 0; y < SIDE; y++) {
      for (int x = 0; x < SIDE; x++) {
        const int block = (x / 2) * 7 + (y / 2) * 13 + (z / 2) * 29;
        const uint8_t value = uint8_t(70 + (block * 37) % 180);
        voxels[(size_t(z) * SIDE + y) * SIDE + x] = keep(x, y, z) ? value : 0;
      }
    }
  }
  return voxels;
}

void
write_volume(const std::string & path, const Keep & keep)
{
  orvane_test::VolHeaderFields header;
  header.width = header.height = header.images = SIDE;
  orvane_test::writeFile(path, orvane_test::volFileBytes(header, block_voxels(keep)));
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


// Two pictures alike, within 2 levels, where `compare` says; the
// reference must show some of the volume and some background there.
void
expect_alike(const Png & picture, const Png & reference,
             const std::function<bool(double across, double upwards)> & compare)
{
  ASSERT_TRUE(picture.valid && reference.valid);
  ASSERT_EQ(picture.width, reference.width);
  int compared = 0, volume = 0, off = 0, worst = 0;
  for (int y = 0; y < reference.height; y++) {
    for (int x = 0; x < reference.width; x++) {
      if (!compare(across(x), upwards(y))) continue;
      compared++;
      volume += !is_background(reference, x, y);
      for (int c = 0; c < 3; c++) {
        const int difference = std::abs(int(picture.at(x, y)[c]) - int(reference.at(x, y)[c]));
        worst = std::max(worst, difference);
        off += (difference > 2);
      }
    }
  }
  EXPECT_GT(volume, IMAGE * IMAGE / 40) << "the reference shows too little of the volume";
  EXPECT_GT(compared - volume, IMAGE * IMAGE / 4) << "too little background compared";
  EXPECT_EQ(off, 0) << "of " << compared << " pixels; worst " << worst << " levels off";
}

// Renders in a scratch folder: each picture through mip, orthographic,
// with the renderer and view asked for.
class CropRender {
protected:
  ToolRun run(std::vector<std::string> args) const {
    return this->dir.run(ORVANE_RENDER_EXECUTABLE, args);
  }
  Png render(const std::string & input, std::vector<std::string> args, const std::string & image,
             const char * azimuth, const char * renderer) {
    args.insert(args.begin(), input);
    args.insert(args.end(), { "--composition", "mip", "--orthographic", "--azimuth", azimuth,
                              "--renderer", renderer,
                              "--size", std::to_string(IMAGE) + "x" + std::to_string(IMAGE),
                              "-o", image });
    ToolRun result = this->run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return readPng(this->dir.path(image));
  }

  ToolDirectory dir;
};

const char * const RENDERERS[] = { "raycast", "slices" };

class OrvaneRenderCrop : public CropRender,
                         public ::testing::TestWithParam<std::tuple<View, const char *>> {
protected:
  void SetUp(void) override { ASSERT_TRUE(this->dir.isValid()); }
};

TEST_P(OrvaneRenderCrop, CropShowsOnlyTheCroppedVoxelsWhereTheyLie)
{
  const View & view = std::get<0>(GetParam());
  const char * renderer = std::get<1>(GetParam());
  write_volume(this->dir.path("whole.vol"), keep_all);
  write_volume(this->dir.path("part.vol"),
               [&](int x, int y, int z) { return inside_crop(view, x, y, z); });
  const Png cropped = this->render(this->dir.path("whole.vol"), { "--crop", view.crop },
                                   "cropped.png", view.azimuth, renderer);
  const Png reference = this->render(this->dir.path("part.vol"), {}, "reference.png",
                                     view.azimuth, renderer);
  const double face = view.across;
  expect_alike(cropped, reference, [&](double h, double v) {
    return !(near_face(h, -face) || near_face(h, face) || near_face(v, CROP_BELOW) ||
             near_face(v, CROP_ABOVE));
  });
}

INSTANTIATE_TEST_SUITE_P(Views, OrvaneRenderCrop,
                         ::testing::Combine(::testing::ValuesIn(VIEWS),
                                            ::testing::ValuesIn(RENDERERS)),
                         [](const ::testing::TestParamInfo<std::tuple<View, const char *>> & info) {
                           return std::string("Azimuth") + std::get<0>(info.param).azimuth + "_" +
                             std::get<1>(info.param);
                         });

// Planes across the view along y (its normal in x and z): each ray is
// kept or cut away whole. The reference empties the voxels whose centre
// lies beyond a plane, a staircase along it: pixels within 1.25 voxels
// of a plane's line (the staircase and the fade into its zeros) and a
// pixel and a half are left out. Seen from the front, the volume's x
// runs to the picture's left, z upwards. The planes are in the VOL
// file's box, centred, its longest side from -1 to 1: a voxel is 1/8.
struct ClipCase {
  const char * name;
  std::vector<std::string> planes;   // NX,NY,NZ,D
};

void
PrintTo(const ClipCase & c, std::ostream * out)
{
  *out << c.name;
}

const ClipCase CLIPS[] = {
  { "Oblique", { "1,0,1,0.125" } },
  { "AxisAndOblique", { "0,0,-1,0.25", "-1,0,0.5,-0.1875" } },
};

// n . p - d of a plane text for p = (x, 0, z) in voxels from the centre,
// with n of unit length: in voxels.
double
plane_distance(const std::string & plane, double x, double z)
{
  double n[4];
  sscanf(plane.c_str(), "%lf,%lf,%lf,%lf", &n[0], &n[1], &n[2], &n[3]);
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double voxel = 2.0 / SIDE;
  return (n[0] * x * voxel + n[2] * z * voxel - n[3]) / length / voxel;
}

class OrvaneRenderClip : public CropRender,
                         public ::testing::TestWithParam<std::tuple<ClipCase, const char *>> {
protected:
  void SetUp(void) override { ASSERT_TRUE(this->dir.isValid()); }
};

TEST_P(OrvaneRenderClip, ClipShowsOnlyTheVoxelsOnTheNormalsSide)
{
  const ClipCase & c = std::get<0>(GetParam());
  const char * renderer = std::get<1>(GetParam());
  const auto centre = [](int i) { return i + 0.5 - SIDE / 2.0; };
  write_volume(this->dir.path("whole.vol"), keep_all);
  write_volume(this->dir.path("part.vol"), [&](int x, int, int z) {
    for (const std::string & plane : c.planes) {
      if (plane_distance(plane, centre(x), centre(z)) < 0.0) return false;
    }
    return true;
  });
  std::vector<std::string> args;
  for (const std::string & plane : c.planes) args.insert(args.end(), { "--clip", plane });
  const Png clipped = this->render(this->dir.path("whole.vol"), args, "clipped.png", "0", renderer);
  const Png reference = this->render(this->dir.path("part.vol"), {}, "reference.png", "0", renderer);
  const double band = 1.25 + 1.5 * 2.0 * 1.05 * std::sqrt(3.0) * SIDE / 2.0 / IMAGE;
  expect_alike(clipped, reference, [&](double h, double v) {
    for (const std::string & plane : c.planes) {
      if (std::fabs(plane_distance(plane, -h, v)) < band) return false;
    }
    return true;
  });
}

INSTANTIATE_TEST_SUITE_P(Planes, OrvaneRenderClip,
                         ::testing::Combine(::testing::ValuesIn(CLIPS),
                                            ::testing::ValuesIn(RENDERERS)),
                         [](const ::testing::TestParamInfo<std::tuple<ClipCase, const char *>> & info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                             std::get<1>(info.param);
                         });

#ifdef ORVANE_HAVE_NIFTI_READER

// A NIfTI file of the blocks in patient space: x runs to the patient's
// left 2 mm a voxel, y anteriorly 1.5 mm, z superiorly 3 mm, the volume
// centred. Voxel i spans centre -+ spacing / 2 along each axis:
// x: 14 - 2i to 16 - 2i, y: -12 + 1.5j to -10.5 + 1.5j, z: -24 + 3k to -21 + 3k.
const double NIFTI_ROWS[3][4] = {
  { -2.0, 0.0, 0.0, 15.0 },
  { 0.0, 1.5, 0.0, -11.25 },
  { 0.0, 0.0, 3.0, -22.5 },
};

bool
write_nifti(const std::string & path, const Keep & keep)
{
  int64_t dims[8] = { 3, SIDE, SIDE, SIDE, 1, 1, 1, 1 };
  nifti_image * image = nifti_make_new_nim(dims, NIFTI_TYPE_UINT8, 1);
  if (!image) return false;
  const std::vector<uint8_t> voxels = block_voxels(keep);
  std::copy(voxels.begin(), voxels.end(), static_cast<uint8_t *>(image->data));
  nifti_dmat44 m = {};
  for (int row = 0; row < 3; row++) {
    for (int column = 0; column < 4; column++) m.m[row][column] = NIFTI_ROWS[row][column];
    image->pixdim[row + 1] = float(std::fabs(NIFTI_ROWS[row][row]));
  }
  m.m[3][3] = 1.0;
  image->dx = image->pixdim[1];
  image->dy = image->pixdim[2];
  image->dz = image->pixdim[3];
  image->sform_code = NIFTI_XFORM_SCANNER_ANAT;
  image->sto_xyz = m;
  image->qform_code = 0;
  const bool named = nifti_set_filenames(image, path.c_str(), 0, 0) == 0;
  if (named) nifti_image_write(image);
  nifti_image_free(image);
  return named && orvane_test::fileExists(path);
}

// A crop in mm and the crop in voxels it covers, drawn alike.
struct MmCrop {
  const char * name;
  const char * mm;
  const char * voxels;
};

void
PrintTo(const MmCrop & c, std::ostream * out)
{
  *out << c.mm;
}

const MmCrop MM_CROPS[] = {
  // Each face 0.4 mm inside the voxels' outer boundary: they are still covered.
  { "Inside", "-9.6:9.6,-4.4:4.4,-20.9:2.9mm", "3:12,5:10,1:8" },
  // Far beyond the volume on two sides: clamped to it.
  { "BeyondTheVolume", "-100:9.6,-4.4:4.4,-20.9:100mm", "3:15,5:10,1:15" },
  // On the boundaries themselves: the voxels beyond are not taken.
  { "OnBoundaries", "-10:10,-4.5:4.5,-21:3mm", "3:12,5:10,1:8" },
};

class OrvaneRenderCropMm : public CropRender, public ::testing::TestWithParam<MmCrop> {
protected:
  void SetUp(void) override { ASSERT_TRUE(this->dir.isValid()); }
};

// The same voxels drawn: the same picture, pixel for pixel.
TEST_P(OrvaneRenderCropMm, CropInMmDrawsTheVoxelsCoveringTheBox)
{
  ASSERT_TRUE(write_nifti(this->dir.path("head.nii"), keep_all));
  for (const char * renderer : RENDERERS) {
    for (const char * azimuth : { "0", "90" }) {
      const Png mm = this->render(this->dir.path("head.nii"), { "--crop", GetParam().mm },
                                  "mm.png", azimuth, renderer);
      const Png voxels = this->render(this->dir.path("head.nii"), { "--crop", GetParam().voxels },
                                      "voxels.png", azimuth, renderer);
      ASSERT_TRUE(mm.valid && voxels.valid);
      EXPECT_TRUE(mm.rgb == voxels.rgb) << renderer << ", azimuth " << azimuth;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, OrvaneRenderCropMm, ::testing::ValuesIn(MM_CROPS),
                         [](const ::testing::TestParamInfo<MmCrop> & info) {
                           return std::string(info.param.name);
                         });

// A plane in patient mm on a boundary of voxels, seen along its normal:
// the picture of the crop of the voxels on its kept side. (Against
// emptied voxels the samples next to the face would differ: both keep
// the voxels beyond for the filtering there.)
struct MmClip {
  const char * name;
  const char * plane;
  const char * azimuth;   // seen along the plane's normal
  const char * crop;
};

class OrvaneRenderClipMm : public CropRender, public ::testing::TestWithParam<const char *> {
protected:
  void SetUp(void) override { ASSERT_TRUE(this->dir.isValid()); }
};

TEST_P(OrvaneRenderClipMm, ClipInPatientMmKeepsTheNormalsSide)
{
  const MmClip cases[] = {
    // x >= -4 mm: the voxels with 14 - 2i >= -4.
    { "towards the left", "1,0,0,-4", "90", "0:9,0:15,0:15" },
    // y <= 1.5 mm: the voxels with -10.5 + 1.5j <= 1.5.
    { "posterior", "0,-1,0,-1.5", "0", "0:15,0:8,0:15" },
  };
  ASSERT_TRUE(write_nifti(this->dir.path("head.nii"), keep_all));
  for (const MmClip & c : cases) {
    const Png clipped = this->render(this->dir.path("head.nii"), { "--clip", c.plane },
                                     "clipped.png", c.azimuth, GetParam());
    const Png reference = this->render(this->dir.path("head.nii"), { "--crop", c.crop },
                                       "reference.png", c.azimuth, GetParam());
    SCOPED_TRACE(c.name);
    expect_alike(clipped, reference, [](double, double) { return true; });
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, OrvaneRenderClipMm, ::testing::ValuesIn(RENDERERS));

#endif // ORVANE_HAVE_NIFTI_READER

// One usage error naming the option; where the volume decides, its
// extent too.
struct BadCut {
  const char * name;
  std::vector<std::string> args;
  const char * option;
  const char * names;   // the message names this too, or null
  bool nifti = false;   // on the NIfTI file rather than the VOL file
};

TEST(OrvaneRenderCropErrors, BadCropIsOneUsageError)
{
  ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  write_volume(dir.path("whole.vol"), keep_all);
  const char * const extent = "0:15,0:15,0:15";
  std::vector<BadCut> cases = {
    { "reversed", { "--crop", "3:12,10:5,1:8" }, "--crop", extent },
    { "beyond the last voxel", { "--crop", "3:12,5:16,1:8" }, "--crop", extent },
    { "negative", { "--crop", "-1:12,5:10,1:8" }, "--crop", extent },
    { "two ranges", { "--crop", "3:10,5:12" }, "--crop", nullptr },
    { "four ranges", { "--crop", "3:10,5:12,1:8,1:2" }, "--crop", nullptr },
    { "not a number", { "--crop", "3:x,5:12,1:8" }, "--crop", nullptr },
    { "no colon", { "--crop", "3,5,1" }, "--crop", nullptr },
    { "decimals without mm", { "--crop", "3.5:12,5:10,1:8" }, "--crop", nullptr },
    { "NaN in mm", { "--crop", "nan:12,5:10,1:8mm" }, "--crop", nullptr },
    { "infinite in mm", { "--crop", "-inf:12,5:10,1:8mm" }, "--crop", nullptr },
    { "only mm", { "--crop", "mm" }, "--crop", nullptr },
    { "mm without patient space", { "--crop", "-4:4,-4:4,-4:4mm" }, "--crop", "NIfTI" },
    { "with the skin", { "--crop", VIEWS[0].crop, "--skin" }, "--crop", nullptr },
    { "ortho slice outside", { "--crop", VIEWS[0].crop, "--ortho", "x:14" }, "--crop", "3 to 12" },
    { "clip NaN", { "--clip", "1,0,nan,0" }, "--clip", nullptr },
    { "clip without a normal", { "--clip", "0,0,0,1" }, "--clip", nullptr },
    { "clip of three numbers", { "--clip", "1,0,0" }, "--clip", nullptr },
    { "clip cuts everything", { "--clip", "1,0,0,1.0625" }, "--clip", "all of the volume" },
    { "clip cuts the crop away", { "--crop", "0:3,0:15,0:15", "--clip", "1,0,0,-0.375" },
      "--clip", "all of the volume" },
    { "with the skin", { "--clip", "1,0,0,0", "--skin" }, "--clip", nullptr },
  };
  std::vector<std::string> seven;
  for (int i = 0; i < 7; i++) seven.insert(seven.end(), { "--clip", "1,0,0," + std::to_string(-i) });
  cases.push_back({ "seven planes", seven, "--clip", nullptr });
  cases.push_back({ "slices with more than six planes",
                    { "--crop", "1:14,1:14,1:14", "--clip", "1,0,0,0", "--renderer", "slices" },
                    "--clip", "6 clip planes" });
#ifdef ORVANE_HAVE_NIFTI_READER
  ASSERT_TRUE(write_nifti(dir.path("head.nii"), keep_all));
  // The NIfTI volume spans x -16 to 16, y -12 to 12, z -24 to 24 mm.
  cases.push_back({ "mm reversed", { "--crop", "9.6:-9.6,-4:4,-20:2mm" }, "--crop", "low to high",
                    true });
  cases.push_back({ "mm box outside", { "--crop", "20:30,-4:4,-20:2mm" }, "--crop",
                    "-16:16,-12:12,-24:24mm", true });
  cases.push_back({ "mm box on the outer face", { "--crop", "16:30,-4:4,-20:2mm" }, "--crop",
                    "outside", true });
  cases.push_back({ "patient plane cuts everything", { "--clip", "0,0,1,24" }, "--clip",
                    "all of the volume", true });
#endif
  for (const BadCut & c : cases) {
    std::vector<std::string> args = { dir.path(c.nifti ? "head.nii" : "whole.vol"), "-o", "bad.png" };
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun result = dir.run(ORVANE_RENDER_EXECUTABLE, args);
    EXPECT_EQ(result.status, 2) << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.option), std::string::npos) << c.name << ": " << result.err;
    if (c.names) {
      EXPECT_NE(result.err.find(c.names), std::string::npos) << c.name << ": " << result.err;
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
