// orvane-render tested through its executable: errors end in one line
// naming the file and the cause and a non-zero status, images come out
// as valid PNG files of the requested size, the console stays quiet.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include "VolFileWriter.h"

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>

#include "VolFileWriter.h"

#ifdef ORVANE_RENDER_EXECUTABLE

#define REQUIRE_NODE(type) \
  if (!OrvaneRender::hasNode(type)) GTEST_SKIP() << "the library has no " << type

using orvane_test::sharedFile;

namespace {

struct ToolRun {
  int status = -1;      // exit status; -1 when killed by a signal
  std::string out, err;
};

std::string
shell_quoted(const std::string & arg)
{
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::string
read_file(const std::string & path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool
file_exists(const std::string & path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string
test_file(const char * name)
{
  const char * dir = getenv("ORVANE_TEST_FILES");
  return std::string(dir ? dir : ".") + "/" + name;
}

struct Png {
  bool valid = false;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;   // top row first
  const uint8_t * at(int x, int y) const { return &this->rgb[(size_t(y) * this->width + x) * 3]; }
};

Png
read_png(const std::string & path)
{
  Png png;
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGB;
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, NULL, png.rgb.data(), 0, NULL)) {
    png_image_free(&image);
    return png;
  }
  png.valid = true;
  png.width = int(image.width);
  png.height = int(image.height);
  return png;
}

size_t
differing_pixels(const Png & a, const Png & b)
{
  if (a.rgb.size() != b.rgb.size()) return size_t(-1);
  size_t differing = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    differing += (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]);
  }
  return differing;
}

size_t
count_lines(const std::string & text)
{
  size_t lines = 0;
  for (char c : text) lines += (c == '\n');
  return lines;
}

// Each test runs the tool in a directory of its own.
class OrvaneRender : public ::testing::Test {
protected:
  void SetUp(void) override {
    char pattern[] = "/tmp/orvane_render_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    this->dir = pattern;
  }
  void TearDown(void) override {
    std::string command = "rm -rf " + shell_quoted(this->dir);
    EXPECT_EQ(system(command.c_str()), 0);
  }

  std::string path(const std::string & name) const { return this->dir + "/" + name; }

  ToolRun run(const std::vector<std::string> & args) const {
    std::string command = "cd " + shell_quoted(this->dir) + " && " +
      shell_quoted(ORVANE_RENDER_EXECUTABLE);
    for (const std::string & arg : args) command += " " + shell_quoted(arg);
    command += " > " + shell_quoted(this->path("stdout.txt")) + " 2> " +
      shell_quoted(this->path("stderr.txt")) + " < /dev/null";
    ToolRun result;
    int status = system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(this->path("stdout.txt"));
    result.err = read_file(this->path("stderr.txt"));
    return result;
  }

  static bool hasNode(const char * type) { return !SoType::fromName(SbName(type)).isBad(); }

  std::string dir;
};

// --- errors ----------------------------------------------------------------

struct ErrorCase {
  const char * name;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> expected;   // parts of the one error line
  const char * needsnode;              // a node type the case needs, or null
};

// "@files/" and "@shared/" stand for the test file folders.
std::string
resolve(const std::string & arg)
{
  std::string resolved = arg;
  for (const auto & folder : { std::make_pair(std::string("@files/"), test_file("")),
                               std::make_pair(std::string("@shared/"), sharedFile("")) }) {
    size_t at = resolved.find(folder.first);
    if (at != std::string::npos) resolved.replace(at, folder.first.size(), folder.second);
  }
  return resolved;
}

void
PrintTo(const ErrorCase & c, std::ostream * out)
{
  *out << c.name;
}

class OrvaneRenderError : public OrvaneRender,
                          public ::testing::WithParamInterface<ErrorCase> { };

TEST_P(OrvaneRenderError, OneLineNamingTheCauseAndNonZeroStatus)
{
  const ErrorCase & c = GetParam();
  if (c.needsnode) REQUIRE_NODE(c.needsnode);
  std::vector<std::string> args;
  bool output = false;
  for (const std::string & arg : c.args) {
    args.push_back(resolve(arg));
    output = output || arg == "-o";
  }
  if (!output) {
    args.push_back("-o");
    args.push_back("out.png");
  }
  ToolRun result = this->run(args);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(count_lines(result.err), 1u) << result.err;
  EXPECT_EQ(result.err.compare(0, 15, "orvane-render: "), 0) << result.err;
  for (const std::string & part : c.expected) {
    EXPECT_NE(result.err.find(resolve(part)), std::string::npos)
      << "expected '" << resolve(part) << "' in: " << result.err;
  }
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_FALSE(file_exists(this->path("out.png")));
}

// A broken VOL file's line carries the reader's cause (which names the
// limit broken), not just the file name.
const ErrorCase ERROR_CASES[] = {
  { "UnknownOption", { "--frobnicate" }, 2, { "unknown option '--frobnicate'" }, nullptr },
  { "UnknownInlineOption", { "--frob=1" }, 2, { "unknown option '--frob'" }, nullptr },
  { "MissingValue", { "-o", "out.png", "--size" }, 2, { "--size needs a value" }, nullptr },
  { "FlagWithValue", { "--stats=yes" }, 2, { "--stats takes no value" }, nullptr },
  { "ZeroSize", { "--size", "0x64" }, 2, { "'0x64'", "--size" }, nullptr },
  { "HugeSize", { "--size", "100000x64" }, 2, { "'100000x64'", "--size" }, nullptr },
  { "SizeWithoutHeight", { "--size", "64" }, 2, { "'64'", "--size" }, nullptr },
  { "BackgroundOutOfRange", { "--background", "1,2,3" }, 2, { "'1,2,3'", "--background" }, nullptr },
  { "BackgroundTwoComponents", { "--background", "1,1" }, 2, { "'1,1'", "--background" }, nullptr },
  { "AzimuthNotANumber", { "--azimuth", "north" }, 2, { "'north'", "--azimuth" }, nullptr },
  { "ElevationNaN", { "--elevation", "nan" }, 2, { "'nan'", "--elevation" }, nullptr },
  { "TurntableZero", { "--turntable", "0" }, 2, { "'0'", "--turntable" }, nullptr },
  { "UnknownColormap", { "--colormap", "rainbow" }, 2, { "'rainbow'", "--colormap" }, nullptr },
  { "RemapReversed", { "--remap", "10,5" }, 2, { "'10,5'", "--remap" }, nullptr },
  { "RemapNegative", { "--remap", "-1,5" }, 2, { "'-1,5'", "--remap" }, nullptr },
  { "UnknownComposition", { "--composition", "max" }, 2, { "'max'", "--composition" }, nullptr },
  { "SlicesZero", { "--slices", "0" }, 2, { "'0'", "--slices" }, nullptr },
  { "OrthoUnknownAxis", { "--ortho", "w:3" }, 2, { "'w:3'", "--ortho" }, nullptr },
  { "OrthoWithoutIndex", { "--ortho", "z" }, 2, { "'z'", "--ortho" }, nullptr },
  { "OrthoWithComposition", { "--ortho", "z:1", "--composition", "mip" }, 2, { "--ortho" }, nullptr },
  { "TwoInputs", { "a.vol", "b.vol" }, 2, { "'a.vol'", "'b.vol'" }, nullptr },
  { "MissingVolFile", { "no_such_volume.vol" }, 1,
    { "'no_such_volume.vol'", "No such file or directory" }, nullptr },
  { "MissingSceneFile", { "no_such_scene.iv" }, 1,
    { "'no_such_scene.iv'", "No such file or directory" }, nullptr },
  { "UnparsableScene", { "@files/orvane_render_unknown_node.iv" }, 1,
    { "'@files/orvane_render_unknown_node.iv'", "cannot parse the scene: line 5:", "NoSuchNodeType" }, nullptr },
  { "NotASceneAtAll", { "@files/orvane_render_not_a_scene.iv" }, 1,
    { "'@files/orvane_render_not_a_scene.iv': cannot parse the scene" }, nullptr },
  { "UnwritableImage", { "@files/orvane_render_cube.iv", "-o", "/nonexistent-dir/image.png" }, 1,
    { "cannot write '/nonexistent-dir/image.png'", "No such file or directory" }, nullptr },
  { "VolumeOptionOnScene", { "@files/orvane_render_cube.iv", "--colormap", "GLOW" }, 1,
    { "--colormap", "'@files/orvane_render_cube.iv'" }, nullptr },
  { "BrokenVolWidthZero", { "@shared/bad/width_0.vol" }, 1, { "'@shared/bad/width_0.vol'", "width 0" }, "SoVolumeData" },
  { "BrokenVolTruncatedHeader", { "@shared/bad/truncated_header.vol" }, 1,
    { "'@shared/bad/truncated_header.vol'", "header" }, "SoVolumeData" },
  { "BrokenVolShortVoxels", { "@shared/bad/short_voxels.vol" }, 1,
    { "'@shared/bad/short_voxels.vol'", "512" }, "SoVolumeData" },
  { "BrokenVolEmpty", { "@shared/bad/empty.vol" }, 1, { "'@shared/bad/empty.vol'", "size 0" }, "SoVolumeData" },
  { "BrokenVolHugeDimensions", { "@shared/bad/max_dims_tiny_file.vol" }, 1,
    { "'@shared/bad/max_dims_tiny_file.vol'", "32766x32766x32766" }, "SoVolumeData" },
  { "SceneWithMissingVolume", { "@files/orvane_render_missing_volume.iv" }, 1,
    { "'@files/orvane_render_missing_volume.iv'", "'orvane_render_no_such_volume.vol'" }, "SoVolumeData" },
  { "OrthoIndexBeyondVolume", { "--ortho", "z:128" }, 1, { "128", "[0, 127]" }, "SoVolumeData" },
  { "OrthoIndexBeyondVolFile", { "@files/orvane_render_white_4x4x4.vol", "--ortho", "x:4" }, 1,
    { "'@files/orvane_render_white_4x4x4.vol'", "[0, 3]" }, "SoVolumeData" },
};

INSTANTIATE_TEST_SUITE_P(Cases, OrvaneRenderError, ::testing::ValuesIn(ERROR_CASES),
                         [](const ::testing::TestParamInfo<ErrorCase> & info) {
                           return std::string(info.param.name);
                         });

// --- images ----------------------------------------------------------------

TEST_F(OrvaneRender, HelpDocumentsEveryOption)
{
  ToolRun result = this->run({ "--help" });
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.err.empty()) << result.err;
  for (const char * option : { "--colormap", "--remap", "--composition", "--slices", "--ortho",
                               "--azimuth", "--elevation", "--orthographic", "--size",
                               "--background", "--turntable", "--stats", "-o", "--output",
                               "--verbose", "--help", "--version", "GREY", "TEMPERATURE",
                               "SEISMIC", "BLUE_RED", "alpha", "mip", "sum", "Marschner-Lobb" }) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

TEST_F(OrvaneRender, SceneImageHasTheRequestedSizeAndBackground)
{
  ToolRun result = this->run({ test_file("orvane_render_cube.iv"), "--size", "96x64",
                           "--background", "0,0,1", "-o", "cube.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  Png png = read_png(this->path("cube.png"));
  ASSERT_TRUE(png.valid);
  EXPECT_EQ(png.width, 96);
  EXPECT_EQ(png.height, 64);
  // The corner shows the background, the centre the cube's base colour.
  EXPECT_EQ(std::vector<int>(png.at(0, 0), png.at(0, 0) + 3), (std::vector<int>{ 0, 0, 255 }));
  EXPECT_EQ(std::vector<int>(png.at(48, 32), png.at(48, 32) + 3), (std::vector<int>{ 255, 0, 0 }));
}

// Seen from the front through the tool's headlight: the red front face,
// not the back face drawn after it, lit head-on (diffuse 1 plus Coin's
// default ambient 0.2 x 0.2).
TEST_F(OrvaneRender, SceneIsDepthTestedAndLitByTheHeadlight)
{
  ToolRun result = this->run({ test_file("orvane_render_lit_cube.iv"), "--size", "64x64" });
  ASSERT_EQ(result.status, 0) << result.err;
  Png png = read_png(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  const double expected[3] = { 255.0, 0.04 * 255.0, 0.04 * 255.0 };
  for (int c = 0; c < 3; c++) {
    // One step for the rounding of the lighting in 8 bits.
    EXPECT_NEAR(png.at(32, 32)[c], expected[c], 1.0) << "component " << c;
  }
}

TEST_F(OrvaneRender, StatsPrintTheTable)
{
  ToolRun result = this->run({ test_file("orvane_render_cube.iv"), "--size", "32x32", "--turntable", "2",
                           "--stats" });
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char * row : { "load", "first frame", "mean frame", "median frame", "textures built",
                            "GL renderer", "(2 frames)" }) {
    EXPECT_NE(result.out.find(row), std::string::npos) << row << " in:\n" << result.out;
  }
  EXPECT_NE(result.out.find("llvmpipe"), std::string::npos) << result.out;
}

TEST_F(OrvaneRender, TurntableWritesNumberedFramesAroundTheScene)
{
  ToolRun result = this->run({ test_file("orvane_render_cube.iv"), "--size", "48x48", "--turntable", "8",
                           "--elevation", "30", "-o", "turn.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  // Not a terminal: no progress bar.
  EXPECT_TRUE(result.err.empty()) << result.err;
  for (int frame = 0; frame < 8; frame++) {
    char name[32];
    snprintf(name, sizeof(name), "turn_%03d.png", frame);
    EXPECT_TRUE(read_png(this->path(name)).valid) << name;
  }
  EXPECT_FALSE(file_exists(this->path("turn_008.png")));
  EXPECT_FALSE(file_exists(this->path("turn.png")));
  // A cube seen from above turns: frame 1 (45 degrees on) differs from
  // frame 0, and frame 2 (90 degrees on) looks like frame 0 again, but
  // for rounding along the edges.
  Png first = read_png(this->path("turn_000.png"));
  Png second = read_png(this->path("turn_001.png"));
  Png third = read_png(this->path("turn_002.png"));
  const size_t pixels = 48 * 48;
  EXPECT_GT(differing_pixels(first, second), pixels / 20);
  EXPECT_LT(differing_pixels(first, third), pixels / 50);
}

// script(1) gives the tool a terminal; the bar counts the frames up.
TEST_F(OrvaneRender, TurntableShowsProgressOnATerminal)
{
  if (!file_exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to provide a terminal";
  std::string tool = shell_quoted(ORVANE_RENDER_EXECUTABLE) + " " +
    shell_quoted(test_file("orvane_render_cube.iv")) + " --size 16x16 --turntable 4 -o turn.png";
  std::string command = "cd " + shell_quoted(this->dir) + " && script -qec " + shell_quoted(tool) +
    " /dev/null > " + shell_quoted(this->path("terminal.txt")) + " < /dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  std::string terminal = read_file(this->path("terminal.txt"));
  EXPECT_NE(terminal.find("1/4"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("] 4/4"), std::string::npos) << terminal;
  EXPECT_TRUE(file_exists(this->path("turn_003.png")));
}

TEST_F(OrvaneRender, BuiltInVolumeIsNotBlank)
{
  REQUIRE_NODE("SoVolumeRender");
  ToolRun result = this->run({ "--size", "128x128" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  Png png = read_png(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  ASSERT_EQ(png.width, 128);
  size_t lit = 0;
  for (size_t i = 0; i < png.rgb.size(); i += 3) lit += (png.rgb[i] + png.rgb[i + 1] + png.rgb[i + 2] > 30);
  // The volume fills a good part of the view.
  EXPECT_GT(lit, png.rgb.size() / 3 / 10);
}

TEST_F(OrvaneRender, CompositionsGiveDifferentImages)
{
  REQUIRE_NODE("SoVolumeRender");
  ASSERT_EQ(this->run({ "--size", "64x64", "--composition", "alpha", "-o", "alpha.png" }).status, 0);
  ASSERT_EQ(this->run({ "--size", "64x64", "--composition", "mip", "-o", "mip.png" }).status, 0);
  ASSERT_EQ(this->run({ "--size", "64x64", "--composition", "sum", "--slices", "32", "-o", "sum.png" }).status, 0);
  Png alpha = read_png(this->path("alpha.png"));
  Png mip = read_png(this->path("mip.png"));
  Png sum = read_png(this->path("sum.png"));
  ASSERT_TRUE(alpha.valid && mip.valid && sum.valid);
  EXPECT_NE(alpha.rgb, mip.rgb);
  EXPECT_NE(mip.rgb, sum.rgb);
}

// A slice of a volume of voxels 255 seen straight on: GREY maps 255 to
// white with alpha 253, which the tool's slice keeps as it is, so the
// pixel is 253/255 white over 2/255 of the background.
TEST_F(OrvaneRender, OrthoSliceOfVolFileBlendsTheGreyMapOverTheBackground)
{
  REQUIRE_NODE("SoOrthoSlice");
  ToolRun result = this->run({ test_file("orvane_render_white_4x4x4.vol"), "--ortho", "z:2",
                               "--orthographic", "--size", "64x64", "--background", "0,1,0" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  Png png = read_png(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  const double alpha = 253.0 / 255.0;
  const double expected[3] = { 255.0 * alpha, 255.0 * alpha + 255.0 * (1.0 - alpha), 255.0 * alpha };
  for (int c = 0; c < 3; c++) {
    // One step for the rounding of the blend in 8 bits.
    EXPECT_NEAR(png.at(32, 32)[c], expected[c], 1.0) << "component " << c;
  }
  EXPECT_EQ(std::vector<int>(png.at(0, 0), png.at(0, 0) + 3), (std::vector<int>{ 0, 255, 0 }));
}

// A slice across any axis is seen straight on, its two other axes
// increasing to the right and upwards (x: z right, y up; y: x right, z up;
// z: x right, y up). The 4^3 volume is white (255) where both in-plane
// coordinates are >= 2 in layer 1 of the slice axis, and white in the
// opposite quadrant in every other layer, so a mirrored view, an edge-on
// view or a wrong layer all show something else than the upper right.
struct SliceViewCase {
  const char * name;
  int axis, right, up;
};

class OrvaneRenderSliceView : public OrvaneRender,
                              public ::testing::WithParamInterface<SliceViewCase> {};

TEST_P(OrvaneRenderSliceView, SliceIsSeenStraightOnWithItsAxesRightAndUp)
{
  REQUIRE_NODE("SoOrthoSlice");
  const SliceViewCase & c = GetParam();
  std::vector<uint8_t> voxels(64, 0);
  for (int z = 0; z < 4; z++) {
    for (int y = 0; y < 4; y++) {
      for (int x = 0; x < 4; x++) {
        const int coord[3] = { x, y, z };
        const bool upperright = coord[c.right] >= 2 && coord[c.up] >= 2;
        const bool lowerleft = coord[c.right] < 2 && coord[c.up] < 2;
        if (coord[c.axis] == 1 ? upperright : lowerleft) voxels[(z * 4 + y) * 4 + x] = 255;
      }
    }
  }
  orvane_test::VolHeaderFields header;
  header.width = header.height = header.images = 4;
  orvane_test::writeFile(this->path("quadrant.vol"), orvane_test::volFileBytes(header, voxels));
  const std::string slice = std::string(1, "xyz"[c.axis]) + ":1";
  ToolRun result = this->run({ "quadrant.vol", "--ortho", slice, "--orthographic",
                               "--size", "64x64" });
  ASSERT_EQ(result.status, 0) << result.err;
  Png png = read_png(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  // The flat slice box (2 x 2) is framed by its bounding sphere with a 5%
  // margin: it covers 64 * 2 / (2 * sqrt(2) * 1.05) = 43 pixels, so the
  // quadrant centres lie 11 pixels off the image centre. GREY maps 255 to
  // white with alpha 253 over the black background.
  const int quadrants[4][3] = { { 43, 21, 253 }, { 21, 21, 0 }, { 21, 43, 0 }, { 43, 43, 0 } };
  for (const auto & q : quadrants) {
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(png.at(q[0], q[1])[k], q[2], 1.0)
        << "pixel (" << q[0] << ", " << q[1] << ") from the top left, component " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Axes, OrvaneRenderSliceView,
  ::testing::Values(SliceViewCase{ "AcrossX", 0, 2, 1 }, SliceViewCase{ "AcrossY", 1, 0, 2 },
                    SliceViewCase{ "AcrossZ", 2, 0, 1 }),
  [](const ::testing::TestParamInfo<SliceViewCase> & info) { return std::string(info.param.name); });

TEST_F(OrvaneRender, SceneFindsItsVolumeBesideItself)
{
  REQUIRE_NODE("SoOrthoSlice");
  // Run from another directory than the scene's.
  ToolRun result = this->run({ test_file("orvane_render_volume.iv"), "--orthographic", "--size", "64x64" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  Png png = read_png(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  EXPECT_EQ(std::vector<int>(png.at(32, 32), png.at(32, 32) + 3), (std::vector<int>{ 255, 255, 255 }));
}

TEST_F(OrvaneRender, LibraryWarningsAreShown)
{
  REQUIRE_NODE("SoVolumeRender");
  // A volume render without a transfer function warns.
  std::ofstream(this->path("no_tf.iv")) <<
    "#Inventor V2.1 ascii\n"
    "Separator { SoVolumeData { fileName \"" << test_file("orvane_render_white_4x4x4.vol") << "\" }\n"
    "  SoVolumeRender { } }\n";
  ToolRun result = this->run({ "no_tf.iv", "--size", "16x16" });
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("SoVolumeRender::GLRender"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("No SoTransferFunction"), std::string::npos) << result.err;
}

} // namespace

#else

TEST(OrvaneRender, NeedsTheTool)
{
  GTEST_SKIP() << "orvane-render is not built (ORVANE_BUILD_TOOLS is off)";
}

#endif // ORVANE_RENDER_EXECUTABLE
