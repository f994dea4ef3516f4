// orvane-render tested through its executable: errors end in one line
// naming the file and the cause and a non-zero status, images come out
// as valid PNG files of the requested size, the console stays quiet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>

#ifdef ORVANE_HAVE_MOVIES
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#endif

#include "GeneratedData.h"
#include "NonRegularFiles.h"
#include "ToolRun.h"
#include "VolFileWriter.h"

#ifdef ORVANE_RENDER_EXECUTABLE

// The tool draws with these nodes: one that init() does not register is
// a fault of the library.
#define REQUIRE_NODE(type) \
  ASSERT_TRUE(OrvaneRender::hasNode(type)) << "SoVolumeRendering::init() registers no " << type

using orvane_test::sharedFile;

namespace {

using orvane_test::Png;
using orvane_test::ToolRun;
using orvane_test::fileExists;
using orvane_test::readText;
using orvane_test::readPng;
using orvane_test::shellQuoted;
using orvane_test::testFile;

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

// Each test runs the tool in a directory of its own.
class OrvaneRender : public ::testing::Test {
protected:
  void SetUp(void) override { ASSERT_TRUE(this->dir.isValid()); }

  std::string path(const std::string & name) const { return this->dir.path(name); }
  ToolRun run(const std::vector<std::string> & args) const {
    return this->dir.run(ORVANE_RENDER_EXECUTABLE, args);
  }

  static bool hasNode(const char * type) { return !SoType::fromName(SbName(type)).isBad(); }

  // The white 4 x 4 x 4 volume drawn by the shape options: opaque and
  // coloured like a projection, a voxel 255 takes the default linear
  // grey ramp's entry 255 over black, white, in the middle of the image
  // on every background (none of them white); the background shows in
  // the corner.
  void expectOpaqueWhiteOverAnyBackground(const std::vector<std::string> & shape) const {
    for (const char * background : { "0,1,0", "1,0,1" }) {
      std::vector<std::string> args = { testFile("orvane_render_white_4x4x4.vol"),
                                        "--orthographic", "--size", "64x64",
                                        "--background", background };
      args.insert(args.end(), shape.begin(), shape.end());
      ToolRun result = this->run(args);
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(result.err.empty()) << result.err;
      Png png = readPng(this->path("orvane.png"));
      ASSERT_TRUE(png.valid);
      EXPECT_EQ(std::vector<int>(png.at(32, 32), png.at(32, 32) + 3),
                (std::vector<int>{ 255, 255, 255 })) << "background " << background;
      const int corner[3] = { background[0] == '1' ? 255 : 0, background[0] == '1' ? 0 : 255,
                              background[0] == '1' ? 255 : 0 };
      EXPECT_EQ(std::vector<int>(png.at(0, 0), png.at(0, 0) + 3),
                std::vector<int>(corner, corner + 3)) << "background " << background;
    }
  }

  orvane_test::ToolDirectory dir;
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
  for (const auto & folder : { std::make_pair(std::string("@files/"), testFile("")),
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
  EXPECT_EQ(orvane_test::countLines(result.err), 1u) << result.err;
  EXPECT_EQ(result.err.compare(0, 15, "orvane-render: "), 0) << result.err;
  for (const std::string & part : c.expected) {
    EXPECT_NE(result.err.find(resolve(part)), std::string::npos)
      << "expected '" << resolve(part) << "' in: " << result.err;
  }
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_FALSE(fileExists(this->path("out.png")));
}

// A FIFO would keep the tool waiting for a writer; a device or a
// directory holds nothing to draw. Each is refused at once, whatever
// its name says it is. The tool runs under a time limit, so a wait
// fails the test instead of hanging it.
TEST_F(OrvaneRender, RefusesWhatIsNotARegularFileAtOnce)
{
  for (const char * name : { "volume.vol", "scene.iv", "input" }) {
    for (const orvane_test::SpecialFile & special : orvane_test::specialFiles(this->path(""), name)) {
      SCOPED_TRACE(std::string(special.name) + " " + name);
      ToolRun result = this->dir.run("timeout", { "-k", "5", "20", ORVANE_RENDER_EXECUTABLE,
                                                  special.path, "-o", "out.png" });
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_EQ(orvane_test::countLines(result.err), 1u) << result.err;
      std::string expected = std::string(special.kind) + ", not a regular file";
#ifdef ORVANE_HAVE_DICOM_READER
      // A folder could be a DICOM series: it says what it holds.
      if (expected.compare(0, 11, "a directory") == 0) expected = "an empty folder, no DICOM series";
#endif
      EXPECT_NE(result.err.find("'" + special.path + "': " + expected), std::string::npos) << result.err;
      EXPECT_FALSE(fileExists(this->path("out.png")));
    }
  }
}

// The same for a preset file: a FIFO would wait for a writer, /dev/zero
// would be read without end.
TEST_F(OrvaneRender, RefusesAPresetFileThatIsNotARegularFileAtOnce)
{
  for (const orvane_test::SpecialFile & special : orvane_test::specialFiles(this->path(""), "preset")) {
    SCOPED_TRACE(special.name);
    ToolRun result = this->dir.run("timeout", { "-k", "5", "20", ORVANE_RENDER_EXECUTABLE, "--preset-file",
                                                special.path, "-o", "out.png" });
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(orvane_test::countLines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("--preset-file '" + special.path + "': " + special.kind + ", not a regular file"),
              std::string::npos) << result.err;
    EXPECT_FALSE(fileExists(this->path("out.png")));
  }
}

// Scene files that would make the tool wait forever (a File node naming
// a FIFO or /dev/zero), overflow its stack (a scene including itself,
// groups nested 100,000 deep), read files without end (each including
// the next twice) or draw nothing in silence (a corrupt binary file):
// one line and status 1 each, under a time limit.
TEST_F(OrvaneRender, HostileSceneFilesGiveOneErrorAndStatusOne)
{
  const std::vector<orvane_test::SpecialFile> specials =
    orvane_test::specialFiles(this->path(""), "included");
  const std::string header = "#Inventor V2.1 ascii\n";
  // Each file includes the next twice: 2^20 reads.
  const auto twice = [&](int level) {
    const std::string next = "twice" + std::to_string(level + 1) + ".iv";
    return header + "Group { File { name \"" + next + "\" } File { name \"" + next + "\" } }\n";
  };
  for (int level = 1; level <= 20; level++) {
    const std::string text = level < 20 ? twice(level) : header + "Cube {}\n";
    orvane_test::writeFile(this->path("twice" + std::to_string(level) + ".iv"),
                           std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string nested;
  for (int level = 0; level < 100000; level++) nested += "Group {";
  nested += "Cube {}" + std::string(100000, '}');
  const struct {
    const char * name;
    std::string text;
    std::string expected;
  } cases[] = {
    { "fifo.iv", header + "Separator { File { name \"" + specials[0].path + "\" } }\n",
      "its File node names '" + specials[0].path + "', a FIFO, not a regular file" },
    { "zero.iv", header + "Separator { Cube {} File { name \"/dev/zero\" } }\n",
      "its File node names '/dev/zero', a character device, not a regular file" },
    { "itself.iv", header + "Separator { File { name \"itself.iv\" } }\n",
      "its File node names 'itself.iv', which is being read already (a scene that includes itself)" },
    { "nested.iv", header + nested + "\n", "the scene nests deeper than 1000 levels" },
    { "twice0.iv", twice(0), "its File nodes read more than 1000 files" },
    { "binary.iv", "#Inventor V2.1 binary\n\x01\x02garbage garbage garbage", "cannot parse the scene" },
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.name);
    orvane_test::writeFile(this->path(c.name), std::vector<uint8_t>(c.text.begin(), c.text.end()));
    ToolRun result = this->dir.run("timeout", { "-k", "5", "60", ORVANE_RENDER_EXECUTABLE,
                                                this->path(c.name), "-o", "out.png" });
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(orvane_test::countLines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("'" + this->path(c.name) + "': " + c.expected), std::string::npos)
      << result.err;
    EXPECT_FALSE(fileExists(this->path("out.png")));
  }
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
  { "MovieWithoutTurntable", { "--movie", "turn.mp4" }, 2, { "--movie needs --turntable" }, nullptr },
  { "MovieOfUnknownKind", { "--turntable", "2", "--movie", "turn.avi" }, 2,
    { "'turn.avi'", "--movie", ".mp4 or .gif" }, nullptr },
  { "MovieInAMissingFolder", { "--turntable", "2", "--movie", "/nonexistent-dir/turn.gif" }, 1,
    { "cannot write '/nonexistent-dir/turn.gif'", "No such file or directory" }, nullptr },
  { "TurntableZero", { "--turntable", "0" }, 2, { "'0'", "--turntable" }, nullptr },
  { "UnknownColormap", { "--colormap", "rainbow" }, 2, { "'rainbow'", "--colormap" }, nullptr },
  { "RemapReversed", { "--remap", "10,5" }, 2, { "'10,5'", "--remap" }, nullptr },
  { "RemapNegative", { "--remap", "-1,5" }, 2, { "'-1,5'", "--remap" }, nullptr },
  { "UnknownComposition", { "--composition", "max" }, 2, { "'max'", "--composition" }, nullptr },
  { "UnknownTextures", { "--textures", "4d" }, 2, { "'4d'", "--textures", "auto, 2d or 3d" }, nullptr },
  { "RemapBeyondTheMap", { "--remap", "300,400" }, 2, { "'300,400'", "--remap", "256 entries" }, nullptr },
  { "RemapInDataUnits", { "--remap", "1000,20000" }, 2, { "'1000,20000'", "<= 255" }, nullptr },
  { "WindowReversed", { "--window", "10,5" }, 2, { "'10,5'", "--window", "LOW < HIGH" }, nullptr },
  { "WindowEmpty", { "--window", "7,7" }, 2, { "'7,7'", "--window" }, nullptr },
  { "WindowBeyond16Bits", { "--window", "0,70000" }, 2, { "'0,70000'", "65535" }, nullptr },
  { "WidthLevelZeroWidth", { "--wl", "0,40" }, 2, { "'0,40'", "--wl", "WIDTH > 0", "mediastinum (350,50)" },
    nullptr },
  { "WidthLevelOneNumber", { "--wl", "400" }, 2, { "'400'", "--wl" }, nullptr },
  { "WidthLevelUnknownName", { "--wl", "liver" }, 2, { "'liver'", "--wl", "brain (80,40)" }, nullptr },
  // The built-in volume has no Hounsfield units: the window says what it became.
  { "WidthLevelNamedOnTheBuiltInVolume", { "--wl", "lung" }, 2,
    { "--wl lung (--window -1350,150)", "65535" }, nullptr },
  { "UnknownPreset", { "--preset", "CT-Liver" }, 2, { "'CT-Liver'", "--preset", "CT-Bone, CT-Soft-Tissue" },
    nullptr },
  { "PresetFileMissing", { "--preset-file", "no_such_preset.txt" }, 2,
    { "--preset-file 'no_such_preset.txt'", "No such file or directory" }, nullptr },
  { "PresetFileBadPoint", { "--preset-file", "@files/orvane_render_preset_bad_point.txt" }, 2,
    { "--preset-file '@files/orvane_render_preset_bad_point.txt', line 3", "VALUE R G B A" }, nullptr },
  { "PresetFileFallingValues", { "--preset-file", "@files/orvane_render_preset_falling.txt" }, 2,
    { "line 2", "must increase" }, nullptr },
  { "PresetFileOnePoint", { "--preset-file", "@files/orvane_render_preset_one_point.txt" }, 2,
    { "fewer than two points" }, nullptr },
  { "PresetFileShadingTwoStrengths", { "--preset-file", "@files/orvane_render_preset_bad_shading.txt" }, 2,
    { "line 3", "'shading' takes on, off or AMBIENT DIFFUSE SPECULAR" }, nullptr },
  // A volume given for the preset: too large to be one, or not text; its
  // bytes stay out of the message.
  { "PresetFileTooLarge", { "--preset-file", "@shared/colin27_t1_181x217x181_u8.vol" }, 2,
    { "--preset-file '@shared/colin27_t1_181x217x181_u8.vol': 7109189 bytes, more than a preset file's 1 MiB" },
    nullptr },
  { "PresetFileNotText", { "--preset-file", "@shared/formats/control/nifti1_base_16x16x16_u8.nii" }, 2,
    { "--preset-file '@shared/formats/control/nifti1_base_16x16x16_u8.nii', line 1: not a text file (byte 0x" },
    nullptr },
  { "ShadingNeitherOnNorOff", { "--shading", "yes" }, 2, { "'yes'", "--shading", "on, off or" }, nullptr },
  { "ShadingStrengthAboveOne", { "--shading", "0.3,1.5,0" }, 2,
    { "'0.3,1.5,0'", "AMBIENT,DIFFUSE,SPECULAR, each 0 to 1" }, nullptr },
  { "ShadingStrengthsNeedTheRayCaster", { "--shading", "0.3,0.7,0.2", "--renderer", "slices" }, 2,
    { "--shading", "needs the ray caster" }, nullptr },
  { "ShiftNotANumber", { "--shift", "up" }, 2, { "'up'", "--shift" }, nullptr },
  { "OpacityZero", { "--opacity", "0" }, 2, { "'0'", "--opacity", "(0, 1]" }, nullptr },
  { "OpacityAboveOne", { "--opacity", "1.5" }, 2, { "'1.5'", "--opacity" }, nullptr },
  { "UnknownUpAxis", { "--up", "w" }, 2, { "'w'", "--up", "-z" }, nullptr },
  { "UpAxisTwice", { "--up", "--z" }, 2, { "'--z'", "--up" }, nullptr },
  { "SlicesZero", { "--slices", "0" }, 2, { "'0'", "--slices" }, nullptr },
  { "OrthoUnknownAxis", { "--ortho", "w:3" }, 2, { "'w:3'", "--ortho" }, nullptr },
  { "OrthoWithoutIndex", { "--ortho", "z" }, 2, { "'z'", "--ortho" }, nullptr },
  { "OrthoWithComposition", { "--ortho", "z:1", "--composition", "mip" }, 2, { "--ortho" }, nullptr },
  { "ObliqueThreeNumbers", { "--oblique", "1,0,0" }, 2, { "'1,0,0'", "--oblique" }, nullptr },
  { "ObliqueFiveNumbers", { "--oblique", "1,0,0,1,2" }, 2, { "'1,0,0,1,2'", "--oblique" }, nullptr },
  { "ObliqueNoNormal", { "--oblique", "0,0,0,1" }, 2, { "'0,0,0,1'", "--oblique" }, nullptr },
  { "ObliqueNotANumber", { "--oblique", "1,0,z,1" }, 2, { "'1,0,z,1'", "--oblique" }, nullptr },
  { "ObliqueWithSlices", { "--oblique", "0,0,1,0", "--slices", "4" }, 2, { "--oblique" }, nullptr },
  { "SkinWithComposition", { "--skin", "--composition", "sum" }, 2, { "--skin" }, nullptr },
  { "SkinWithValue", { "--skin=yes" }, 2, { "--skin takes no value" }, nullptr },
  { "SkinAndOrtho", { "--skin", "--ortho", "z:1" }, 2, { "--ortho", "--skin" }, nullptr },
  { "ObliqueAndOrtho", { "--oblique", "0,0,1,0", "--ortho", "z:1" }, 2, { "--ortho", "--oblique" },
    nullptr },
  { "SkinOnScene", { "@files/orvane_render_cube.iv", "--skin" }, 1,
    { "--skin", "'@files/orvane_render_cube.iv'" }, nullptr },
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
  { "BrokenVolWidthZero", { "@shared/bad/width_0.vol" }, 1, { "'@shared/bad/width_0.vol'", "width 0", "(read as VOL)" },
    "SoVolumeData" },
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
  { "WindowAboveThe8BitData", { "@shared/colin27_t1_181x217x181_u8.vol", "--window", "300,400" }, 1,
    { "'@shared/colin27_t1_181x217x181_u8.vol'", "--window 300,400", "8-bit values range from 0 to 254" },
    "SoVolumeData" },
  // Overlapping the data: the cause is the top beyond what 8 bits hold.
  { "WindowOverlappingThe8BitDataGoesAboveIt", { "@shared/colin27_t1_181x217x181_u8.vol", "--window", "0,1000" },
    1, { "'@shared/colin27_t1_181x217x181_u8.vol'", "--window 0,1000 goes above 255, the largest 8-bit value",
         "8-bit values range from 0 to 254" }, "SoVolumeData" },
  { "WindowAboveThe16BitData", { "@shared/control/header_length_64_u16.vol", "--window", "8000,9000" }, 1,
    { "'@shared/control/header_length_64_u16.vol'", "16-bit values range from 0 to 7000" }, "SoVolumeData" },
  { "OrthoIndexBeyondVolFile", { "@files/orvane_render_white_4x4x4.vol", "--ortho", "x:4" }, 1,
    { "'@files/orvane_render_white_4x4x4.vol'", "[0, 3]" }, "SoVolumeData" },
  { "ObliquePlaneMissesTheBuiltInBox", { "--oblique", "0,0,1,5" }, 1,
    { "built-in volume: the --oblique plane 0,0,1,5 misses the volume's box",
      "x -1 to 1, y -1 to 1, z -1 to 1" }, "SoVolumeData" },
  // The box of physical proportions, flatter than the unit cube.
  { "ObliquePlaneMissesTheVolFileBox",
    { "@shared/itk_t1_head_128x128x62_aniso_u8.vol", "--oblique", "0,0,1,0.9" }, 1,
    { "'@shared/itk_t1_head_128x128x62_aniso_u8.vol': the --oblique plane 0,0,1,0.9 misses",
      "x -1 to 1, y -1 to 1, z -0.726562 to 0.726562" }, "SoVolumeData" },
  { "VolWindowNotInVoxelValues", { "@shared/colin27_t1_181x217x181_u8.vol", "--window", "0.5,10" }, 1,
    { "'@shared/colin27_t1_181x217x181_u8.vol'", "'0.5,10'", "65535" }, "SoVolumeData" },
  { "BuiltInWindowNegative", { "--window", "-5,10" }, 2, { "'-5,10'", "65535" }, nullptr },
#ifdef ORVANE_HAVE_NIFTI_READER
  { "BrokenNiftiShortData", { "@shared/formats/bad/nifti1_truncated_data.nii" }, 1,
    { "'@shared/formats/bad/nifti1_truncated_data.nii': 16x16x16 values of 1 byte need 4096 bytes, more than the "
      "file can hold (2048) (read as NIfTI)" }, "SoVolumeData" },
  // One line: nifticlib says nothing of its own about the short stream.
  { "BrokenNiftiCutShortGzip", { "@shared/formats/bad/nifti1_truncated.nii.gz" }, 1,
    { "'@shared/formats/bad/nifti1_truncated.nii.gz'", "gzip stream ends after" }, "SoVolumeData" },
#endif
#ifdef ORVANE_HAVE_NRRD_READER
  // teem's own words, without the name of its function that found them.
  { "BrokenNrrdUnknownEncoding", { "@shared/formats/bad/nrrd_unknown_encoding.nrrd" }, 1,
    { "'@shared/formats/bad/nrrd_unknown_encoding.nrrd': couldn't parse encoding \"lzma\" (read as NRRD)" },
    "SoVolumeData" },
  // Not "size is zero", as teem says of a negative size.
  { "BrokenNrrdNegativeSize", { "@shared/formats/bad/nrrd_sizes_negative.nrrd" }, 1,
    { "'@shared/formats/bad/nrrd_sizes_negative.nrrd': header line 5 gives the size -16 (a size must be at least 1)" },
    "SoVolumeData" },
#endif
#ifdef ORVANE_HAVE_DICOM_READER
  { "BrokenDicomAbsurdRows", { "@shared/formats/bad/dicom_rows_absurd.dcm" }, 1,
    { "'@shared/formats/bad/dicom_rows_absurd.dcm': 65535 columns, 65535 rows", "(read as DICOM)" },
    "SoVolumeData" },
  { "DicomSeriesMissingSlice", { "@shared/formats/bad/series_missing_middle_slice" }, 1,
    { "'@shared/formats/bad/series_missing_middle_slice'", "uneven slice positions" }, "SoVolumeData" },
  { "WidthLevelOutsideTheHounsfieldUnits", { "@shared/formats/dicom/CT_small.dcm", "--wl", "100,3000" }, 1,
    { "'@shared/formats/dicom/CT_small.dcm'", "--wl 100,3000 (--window 2950,3050) lies outside",
      "-896 to 1167" }, "SoVolumeData" },
  { "WindowOutsideTheHounsfieldUnits", { "@shared/formats/dicom/CT_small.dcm", "--window", "3000,4000" }, 1,
    { "'@shared/formats/dicom/CT_small.dcm'", "--window 3000,4000", "-896 to 1167" }, "SoVolumeData" },
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, OrvaneRenderError, ::testing::ValuesIn(ERROR_CASES),
                         [](const ::testing::TestParamInfo<ErrorCase> & info) {
                           return std::string(info.param.name);
                         });

#ifdef ORVANE_HAVE_DICOM_READER

// A folder is searched with its subfolders: a series three folders down
// beside a CD's files of no series (a DICOMDIR-like text, a README) is
// read and drawn as the series' own folder is; a folder without DICOM
// files says what was searched.
TEST_F(OrvaneRender, DicomFoldersAreSearchedWithTheirSubfolders)
{
  const std::string series = sharedFile("formats/dicom/series_ct_5slices");
  const std::string cd = this->path("cd");
  const std::string setup = "mkdir -p '" + cd + "/DICOM/ST000000/SE000000' '" + cd + "/EMPTY' '" + cd +
    "/NOTES/OLD' && cp '" + series + "'/* '" + cd + "/DICOM/ST000000/SE000000/' && echo notes > '" + cd +
    "/README.TXT' && echo old > '" + cd + "/NOTES/OLD/a.txt' && mkdir -p '" + this->path("empty") + "' '" +
    this->path("plain/sub/deeper") + "' && echo a > '" + this->path("plain/one.txt") + "' && echo b > '" +
    this->path("plain/sub/deeper/two.txt") + "'";
  ASSERT_EQ(system(setup.c_str()), 0);

  const std::vector<std::string> look = { "--composition", "mip", "--size", "48x48" };
  std::vector<std::string> flat = { series, "-o", "flat.png", "--stats" };
  flat.insert(flat.end(), look.begin(), look.end());
  std::vector<std::string> nested = { cd, "-o", "nested.png", "--stats" };
  nested.insert(nested.end(), look.begin(), look.end());
  const ToolRun fromflat = this->run(flat);
  const ToolRun fromcd = this->run(nested);
  ASSERT_EQ(fromflat.status, 0) << fromflat.err;
  ASSERT_EQ(fromcd.status, 0) << fromcd.err;
  EXPECT_EQ(fromcd.err, "");
  EXPECT_NE(fromcd.out.find("series of 5 slices ordered by position"), std::string::npos) << fromcd.out;
  const Png a = readPng(this->path("flat.png")), b = readPng(this->path("nested.png"));
  ASSERT_TRUE(a.valid && b.valid);
  EXPECT_EQ(a.rgb, b.rgb);

  const struct {
    std::string folder, message;
  } refused[] = {
    { this->path("empty"), "an empty folder, no DICOM series" },
    { this->path("plain"), "a folder with no DICOM file: searched 2 files in 3 folders, it and its subfolders" },
    { "/etc", "a folder with no DICOM file: searched " },
  };
  for (const auto & c : refused) {
    const ToolRun result = this->run({ c.folder, "-o", "none.png" });
    EXPECT_EQ(result.status, 1) << c.folder;
    EXPECT_EQ(orvane_test::countLines(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.find("orvane-render: '" + c.folder + "': " + c.message), 0u) << result.err;
    EXPECT_FALSE(fileExists(this->path("none.png")));
  }
}

// --list-series numbers the series of a folder as the reader ranks them
// (most files first); --series takes a number or a UID and draws that
// series as its own folder draws; a choice the folder does not hold is
// one line naming what it holds.
TEST_F(OrvaneRender, SeriesOfAFolderAreListedAndChosen)
{
  const std::string folder = sharedFile("formats/dicom");
  const std::string ct = "1.3.6.1.4.1.5962.1.1.0.0.0.1194734704.16302.0.6";
  const ToolRun listed = this->run({ folder, "--list-series" });
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(orvane_test::countLines(listed.out), 7u) << listed.out;
  EXPECT_EQ(listed.out.find("1  1.2.826.0.1.3680043.8.498.12082487668233265093835280491226817661  62 files  MR, "), 0u)
    << listed.out;
  EXPECT_NE(listed.out.find("\n3  " + ct + "  5 files  CT, SmartScore"), std::string::npos) << listed.out;

  const std::vector<std::string> look = { "--composition", "mip", "--size", "48x48" };
  auto draw = [&](std::vector<std::string> args, const std::string & image) {
    args.insert(args.end(), look.begin(), look.end());
    args.insert(args.end(), { "-o", image });
    const ToolRun result = this->run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return readPng(this->path(image));
  };
  const Png own = draw({ sharedFile("formats/dicom/series_ct_5slices") }, "own.png");
  const Png bynumber = draw({ folder, "--series", "3" }, "number.png");
  const Png byuid = draw({ folder, "--series", ct }, "uid.png");
  ASSERT_TRUE(own.valid && bynumber.valid && byuid.valid);
  EXPECT_EQ(bynumber.rgb, own.rgb);
  EXPECT_EQ(byuid.rgb, own.rgb);

  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
    { { folder, "--series", "8" }, "'" + folder + "': --series 8: the folder holds 7 series" },
    { { folder, "--series", "1.2.3" }, "'" + folder + "' holds no series '1.2.3'; it holds '1.2.826." },
    { { folder + "/CT_small.dcm", "--list-series" }, "'" + folder + "/CT_small.dcm': not a folder" },
    { { this->path(""), "--list-series" }, "'" + this->path("") + "': no DICOM series: searched " },
  };
  for (const auto & c : refused) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), { "-o", "none.png" });
    const ToolRun result = this->run(args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(orvane_test::countLines(result.err), 1u) << result.err;
    EXPECT_EQ(result.err.find("orvane-render: " + c.message), 0u) << result.err;
    EXPECT_FALSE(fileExists(this->path("none.png")));
  }
}

#endif

// --- images ----------------------------------------------------------------

TEST_F(OrvaneRender, HelpDocumentsEveryOption)
{
  ToolRun result = this->run({ "--help" });
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.err.empty()) << result.err;
  for (const char * option : { "--colormap", "--remap", "--composition", "--slices", "--ortho",
                               "--oblique", "A,B,C,D", "--skin",
                               "--azimuth", "--elevation", "--orthographic", "--size",
                               "--background", "--turntable", "--stats", "-o", "--output",
                               "--verbose", "--help", "--version", "--window", "--opacity",
                               "--up", "--compress", "GREY", "TEMPERATURE",
                               "SEISMIC", "BLUE_RED", "alpha", "mip", "sum", "Marschner-Lobb" }) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

TEST_F(OrvaneRender, SceneImageHasTheRequestedSizeAndBackground)
{
  ToolRun result = this->run({ testFile("orvane_render_cube.iv"), "--size", "96x64",
                           "--background", "0,0,1", "-o", "cube.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  Png png = readPng(this->path("cube.png"));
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
  ToolRun result = this->run({ testFile("orvane_render_lit_cube.iv"), "--size", "64x64" });
  ASSERT_EQ(result.status, 0) << result.err;
  Png png = readPng(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  const double expected[3] = { 255.0, 0.04 * 255.0, 0.04 * 255.0 };
  for (int c = 0; c < 3; c++) {
    // One step for the rounding of the lighting in 8 bits.
    EXPECT_NEAR(png.at(32, 32)[c], expected[c], 1.0) << "component " << c;
  }
}

TEST_F(OrvaneRender, StatsPrintTheTable)
{
  ToolRun result = this->run({ testFile("orvane_render_cube.iv"), "--size", "32x32", "--turntable", "2",
                           "--stats" });
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char * row : { "load", "first frame", "mean frame", "median frame", "textures built",
                            "GL renderer", "(2 frames)" }) {
    EXPECT_NE(result.out.find(row), std::string::npos) << row << " in:\n" << result.out;
  }
  EXPECT_NE(result.out.find("llvmpipe"), std::string::npos) << result.out;
}

// --textures 2d sets the storage hint of the volume the tool builds and
// of the volumes of a scene file, whatever the file says: the 2D path
// draws, the 3D decision is never needed.
TEST_F(OrvaneRender, StatsTellThePathTheTexturesOptionAskedFor)
{
  REQUIRE_NODE("SoVolumeRender");
  const std::string scene = this->path("volume.iv");
  std::ofstream(scene) << "#Inventor V2.1 ascii\n"
                       << "Separator {\n"
                       << "  SoVolumeData { fileName \"" << testFile("orvane_render_white_4x4x4.vol")
                       << "\" storageHint TEX3D }\n"
                       << "  SoTransferFunction { predefColorMap GREY }\n"
                       << "  SoVolumeRender { }\n"
                       << "}\n";
  for (const std::string & input : { std::string(), scene }) {
    std::vector<std::string> args = { "--size", "32x32", "--textures", "2d", "--stats" };
    // The texture paths are the slices' (a scene file names its shape).
    if (input.empty()) args.insert(args.end(), { "--renderer", "slices" });
    if (!input.empty()) args.push_back(input);
    ToolRun result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("volume render path   2D textures (1 frame)"), std::string::npos)
      << input << ":\n" << result.out;
    EXPECT_NE(result.out.find("3D decision          not needed"), std::string::npos)
      << input << ":\n" << result.out;
  }
}

// --textures 3d leaves it to the library's decision, made once, by the
// timing test here: the path drawn is the one the decision names.
TEST_F(OrvaneRender, StatsTellTheThreeDDecisionAndThePathItChose)
{
  REQUIRE_NODE("SoVolumeRender");
  ToolRun result = this->run({ "--size", "32x32", "--textures", "3d", "--turntable", "2",
                               "--stats", "--renderer", "slices" });
  ASSERT_EQ(result.status, 0) << result.err;
  const bool threed = result.out.find("3D decision          3D textures, by timing test: "
                                      "3D/2D rated ") != std::string::npos;
  const bool twod = result.out.find("3D decision          2D textures, by timing test: "
                                    "3D/2D rated ") != std::string::npos;
  ASSERT_TRUE(threed || twod) << result.out;
  EXPECT_NE(result.out.find(std::string("volume render path   ") +
                            (threed ? "3D" : "2D") + " textures (2 frames)"),
            std::string::npos) << result.out;
}

TEST_F(OrvaneRender, TurntableWritesNumberedFramesAroundTheScene)
{
  ToolRun result = this->run({ testFile("orvane_render_cube.iv"), "--size", "48x48", "--turntable", "8",
                           "--elevation", "30", "-o", "turn.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  // Not a terminal: no progress bar.
  EXPECT_TRUE(result.err.empty()) << result.err;
  for (int frame = 0; frame < 8; frame++) {
    char name[32];
    snprintf(name, sizeof(name), "turn_%03d.png", frame);
    EXPECT_TRUE(readPng(this->path(name)).valid) << name;
  }
  EXPECT_FALSE(fileExists(this->path("turn_008.png")));
  EXPECT_FALSE(fileExists(this->path("turn.png")));
  // A cube seen from above turns: frame 1 (45 degrees on) differs from
  // frame 0, and frame 2 (90 degrees on) looks like frame 0 again, but
  // for rounding along the edges.
  Png first = readPng(this->path("turn_000.png"));
  Png second = readPng(this->path("turn_001.png"));
  Png third = readPng(this->path("turn_002.png"));
  const size_t pixels = 48 * 48;
  EXPECT_GT(differing_pixels(first, second), pixels / 20);
  EXPECT_LT(differing_pixels(first, third), pixels / 50);
}

#ifdef ORVANE_HAVE_DICOM_READER

// A width and level, by number or by name, is the window LOW,HIGH
// around the level: the same picture, and the last one given counts.
TEST_F(OrvaneRender, WidthLevelIsTheWindowAroundTheLevel)
{
  REQUIRE_NODE("SoVolumeData");
  struct Case {
    std::vector<std::string> widthlevel;
    const char * window;
  };
  const Case cases[] = {
    { { "--wl", "400,50" }, "-150,250" },
    { { "--wl", "1500,-600" }, "-1350,150" },
    { { "--wl", "Bone" }, "-500,1500" },
    { { "--wl", "mediastinum" }, "-125,225" },
    { { "--window", "0,10", "--wl", "abdomen" }, "-150,250" },
    { { "--wl", "abdomen", "--window", "-125,225" }, "-125,225" },
  };
  const std::string ct = sharedFile("formats/dicom/series_ct_5slices");
  const std::vector<std::string> common = { ct, "--size", "48x48", "--elevation", "20" };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.window);
    std::vector<std::string> args = common;
    args.insert(args.end(), { "--window", c.window, "-o", "window.png" });
    ToolRun result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    args = common;
    args.insert(args.end(), c.widthlevel.begin(), c.widthlevel.end());
    args.insert(args.end(), { "-o", "wl.png" });
    result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    Png window = readPng(this->path("window.png")), wl = readPng(this->path("wl.png"));
    ASSERT_TRUE(window.valid && wl.valid);
    EXPECT_EQ(differing_pixels(window, wl), 0u);
  }
  // Windows differ enough to tell apart on this CT.
  ToolRun result = this->run({ ct, "--size", "48x48", "--elevation", "20", "--wl", "brain", "-o",
                               "brain.png" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_GT(differing_pixels(readPng(this->path("brain.png")), readPng(this->path("wl.png"))),
            48u * 48u / 20u);
}

// A DICOM file's Window Center and Width are its default window, as
// DICOM reads them (the CT series says 40 and 400: -160 to 239); a file without them keeps the percentiles,
// and a window asked for wins.
TEST_F(OrvaneRender, DicomWindowCenterAndWidthAreTheDefaultWindow)
{
  REQUIRE_NODE("SoVolumeData");
  struct Case {
    std::vector<std::string> args;
    const char * window;     // in the file's units, as --stats says it
  };
  const std::string series = sharedFile("formats/dicom/series_ct_5slices");
  const Case cases[] = {
    { { series }, "-160 to 239 in the file's units" },
    { { series, "--wl", "lung" }, "-1024 to 150 in the file's units" },   // clamped to the stored values
    { { sharedFile("formats/dicom/CT_small.dcm") }, "-861 to 785 in the file's units" },
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.window);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), { "--size", "16x16", "--stats" });
    ToolRun result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(std::string("window in file       ") + c.window), std::string::npos)
      << result.out;
  }
}

#endif

#ifdef ORVANE_HAVE_MOVIES

// A movie decoded through FFmpeg: its frames as RGB, top row first.
struct Movie {
  std::string error;
  std::string codec;
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;
};

Movie
read_movie(const std::string & path)
{
  Movie movie;
  AVFormatContext * format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    movie.error = "cannot open";
    return movie;
  }
  avformat_find_stream_info(format, nullptr);
  const AVCodec * decoder = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  AVCodecContext * codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
  if (stream < 0 || !codec ||
      avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(codec, decoder, nullptr) < 0) {
    movie.error = "no video stream to decode";
  }
  else {
    movie.codec = decoder->name;
    movie.width = codec->width;
    movie.height = codec->height;
    AVPacket * packet = av_packet_alloc();
    AVFrame * frame = av_frame_alloc();
    SwsContext * scaler = nullptr;
    auto receive = [&]() {
      while (avcodec_receive_frame(codec, frame) == 0) {
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT,
                                      nullptr, nullptr, nullptr);
        // The scaler's vector code writes whole blocks past a row's end:
        // it gets an aligned, padded image, copied row by row.
        uint8_t * planes[4] = {};
        int strides[4] = {};
        if (av_image_alloc(planes, strides, frame->width, frame->height, AV_PIX_FMT_RGB24, 64) < 0) {
          movie.error = "no memory for a frame";
          return;
        }
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        const size_t row = size_t(frame->width) * 3;
        std::vector<uint8_t> rgb(row * size_t(frame->height));
        for (int y = 0; y < frame->height; y++) {
          memcpy(&rgb[size_t(y) * row], planes[0] + size_t(y) * size_t(strides[0]), row);
        }
        av_freep(&planes[0]);
        movie.frames.push_back(std::move(rgb));
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      receive();
    }
    avcodec_send_packet(codec, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return movie;
}

// The mean difference of a movie frame from a PNG of the same size.
double
mean_difference(const std::vector<uint8_t> & rgb, const Png & png)
{
  if (rgb.size() != png.rgb.size() || rgb.empty()) return 1.0e9;
  double sum = 0.0;
  for (size_t i = 0; i < rgb.size(); i++) sum += std::abs(int(rgb[i]) - int(png.rgb[i]));
  return sum / double(rgb.size());
}

// The turntable as a movie holds its frames in order, of the image's
// size (an MP4's odd side made even), each the PNG of that frame within
// what the encoding loses; without -o no PNG is written.
TEST_F(OrvaneRender, TurntableMovieHoldsTheFramesInOrder)
{
  REQUIRE_NODE("SoVolumeData");
  struct Case {
    const char * file;
    const char * colormap;
    int width, height;          // asked for
    int moviewidth, movieheight;
    double tolerance;           // mean difference per component
  };
  const Case cases[] = {
    { "head.gif", "GREY", 40, 33, 40, 33, 0.5 },          // 256 greys: exact but for rounding
    { "head_colour.gif", "TEMPERATURE", 40, 32, 40, 32, 12.0 },
    { "head.mp4", "TEMPERATURE", 41, 32, 42, 32, 12.0 },
  };
  const int frames = 6;
  for (const Case & c : cases) {
    SCOPED_TRACE(c.file);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::vector<std::string> common = { sharedFile("formats/nifti/ch2.nii.gz"), "--size", size,
                                              "--colormap", c.colormap, "--turntable",
                                              std::to_string(frames) };
    std::vector<std::string> args = common;
    args.insert(args.end(), { "--movie", c.file });
    ToolRun result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    EXPECT_EQ(result.out, std::string(c.file) + "\n");
    EXPECT_FALSE(fileExists(this->path("orvane_000.png")));
    args = common;
    args.insert(args.end(), { "-o", "frame.png" });
    result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    Movie movie = read_movie(this->path(c.file));
    ASSERT_TRUE(movie.error.empty()) << movie.error;
    EXPECT_EQ(movie.width, c.moviewidth);
    EXPECT_EQ(movie.height, c.movieheight);
    ASSERT_EQ(movie.frames.size(), size_t(frames)) << movie.codec;
    if (c.moviewidth != c.width) continue;
    for (int frame = 0; frame < frames; frame++) {
      char name[32];
      snprintf(name, sizeof(name), "frame_%03d.png", frame);
      const Png png = readPng(this->path(name));
      ASSERT_TRUE(png.valid) << name;
      EXPECT_LT(mean_difference(movie.frames[size_t(frame)], png), c.tolerance) << name;
      // Not the frame before it: the turn shows.
      if (frame > 0) {
        snprintf(name, sizeof(name), "frame_%03d.png", frame - 1);
        EXPECT_GT(mean_difference(movie.frames[size_t(frame)], readPng(this->path(name))),
                  c.tolerance / 4.0) << name;
      }
    }
  }
}

#endif

// A preset colours each value by its points in the data's units,
// linear between them and moved by the shift: a slice (opaque) shows the
// colour itself. The white VOL file's voxels are 255; CT_small's middle
// voxel is 904 HU, bone.
TEST_F(OrvaneRender, PresetColoursTheValuesInTheDataUnits)
{
  REQUIRE_NODE("SoOrthoSlice");
  struct Case {
    const char * name;
    std::vector<std::string> args;
    int size;
    int expected[3];
    int tolerance;
  };
  const std::string white = testFile("orvane_render_white_4x4x4.vol");
  const std::string ramp = testFile("orvane_render_preset_ramp.txt");   // 0: black, 510: (1, 0, 0.5)
  const Case cases[] = {
    { "FileHalfWay", { white, "--ortho", "z:1", "--preset-file", ramp }, 64, { 128, 0, 64 }, 1 },
    { "ShiftedUp", { white, "--ortho", "z:1", "--preset-file", ramp, "--shift", "255" }, 64, { 0, 0, 0 }, 1 },
    { "ShiftedDown", { white, "--ortho", "z:1", "--preset-file", ramp, "--shift=-255" }, 64,
      { 255, 0, 128 }, 1 },
    { "GreyRampTopOfTheWindow", { white, "--ortho", "z:1", "--preset", "grey-ramp" }, 64, { 255, 255, 255 }, 1 },
#ifdef ORVANE_HAVE_DICOM_READER
    // 904 HU: CT-Bone between 500 (1, 0.94, 0.80) and 1500 (1, 1, 1).
    { "CTBoneAtBone", { sharedFile("formats/dicom/CT_small.dcm"), "--preset", "CT-Bone" }, 128,
      { 255, 246, 225 }, 8 },
    // CT-Soft-Tissue between 300 (1, 0.9, 0.8) and 1500 (1, 1, 1).
    { "SoftTissueAtBone", { sharedFile("formats/dicom/CT_small.dcm"), "--preset", "CT-Soft-Tissue" }, 128,
      { 255, 242, 230 }, 8 },
#endif
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    const std::string size = std::to_string(c.size) + "x" + std::to_string(c.size);
    args.insert(args.end(), { "--orthographic", "--size", size, "--background", "0,1,0" });
    ToolRun result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    Png png = readPng(this->path("orvane.png"));
    ASSERT_TRUE(png.valid);
    const unsigned char * middle = png.at(c.size / 2, c.size / 2);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(int(middle[k]), c.expected[k], c.tolerance) << "component " << k;
  }
}

// The default look is a linear grey ramp: a volume of the middle value
// 128 shows as grey 128 (the predefined GREY map would show 92), on a
// slice and in a maximum intensity projection, through both renderers,
// over a background that is not grey; --colormap GREY still gives GREY.
TEST_F(OrvaneRender, DefaultLookShowsTheMiddleValueAsMiddleGrey)
{
  REQUIRE_NODE("SoOrthoSlice");
  orvane_test::VolHeaderFields header;
  header.width = header.height = header.images = 8;
  orvane_test::writeFile(this->path("middle.vol"),
                         orvane_test::volFileBytes(header, std::vector<uint8_t>(512, 128)));
  struct Case {
    const char * name;
    std::vector<std::string> args;
    int expected;
  };
  const Case cases[] = {
    { "Slice", { "--ortho", "z:4" }, 128 },
    { "RayCastMip", { "--composition", "mip", "--renderer", "raycast" }, 128 },
    { "SlicesMip", { "--composition", "mip", "--renderer", "slices" }, 128 },
    { "SliceThroughGrey", { "--ortho", "z:4", "--colormap", "GREY" }, 92 },
    { "MipThroughGrey", { "--composition", "mip", "--colormap", "GREY" }, 92 },
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = { "middle.vol", "--orthographic", "--size", "32x32",
                                      "--background", "0,0,1" };
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun result = this->run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    Png png = readPng(this->path("orvane.png"));
    ASSERT_TRUE(png.valid);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(int(png.at(16, 16)[k]), c.expected, 1) << "component " << k;
  }
}

// Shading darkens what faces away from the headlight and is on by
// default for CT-Bone; presets draw through both renderers.
TEST_F(OrvaneRender, ShadingDarkensThePresetsPicture)
{
  REQUIRE_NODE("SoVolumeRayCast");
  const std::vector<std::string> common = { sharedFile("formats/nifti/ch2.nii.gz"), "--size", "64x64",
                                            "--preset", "MR-Default" };
  auto mean_of = [&](const std::vector<std::string> & more, const char * file) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), { "-o", file });
    ToolRun result = this->run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    Png png = readPng(this->path(file));
    double sum = 0.0;
    for (unsigned char v : png.rgb) sum += v;
    return png.rgb.empty() ? 0.0 : sum / double(png.rgb.size());
  };
  for (const char * renderer : { "raycast", "slices" }) {
    SCOPED_TRACE(renderer);
    const double flat = mean_of({ "--renderer", renderer }, "flat.png");
    const double shaded = mean_of({ "--renderer", renderer, "--shading", "on" }, "shaded.png");
    EXPECT_GT(flat, 5.0);
    EXPECT_LT(shaded, flat * 0.95);
    // Lit from the viewer: the faces seen keep a good part of their
    // light (lit from behind they keep a sixth).
    EXPECT_GT(shaded, flat * 0.25);
    EXPECT_GT(differing_pixels(readPng(this->path("flat.png")), readPng(this->path("shaded.png"))),
              64u * 64u / 10u);
  }
  // CT-Bone shades unless told not to.
  mean_of({ "--preset", "CT-Bone" }, "bone.png");
  mean_of({ "--preset", "CT-Bone", "--shading", "on" }, "bone_on.png");
  mean_of({ "--preset", "CT-Bone", "--shading", "off" }, "bone_off.png");
  EXPECT_EQ(differing_pixels(readPng(this->path("bone.png")), readPng(this->path("bone_on.png"))), 0u);
  EXPECT_GT(differing_pixels(readPng(this->path("bone.png")), readPng(this->path("bone_off.png"))), 0u);
}

// A preset file's shading strengths are those of --shading A,D,S; the
// command line's --shading overrides them.
TEST_F(OrvaneRender, PresetFileCarriesItsShadingStrengths)
{
  REQUIRE_NODE("SoVolumeRayCast");
  const std::string head = sharedFile("formats/nifti/ch2.nii.gz");
  const std::string shaded = testFile("orvane_render_preset_shaded.txt");
  const std::string flat = testFile("orvane_render_preset_ramp.txt");
  auto render = [&](std::vector<std::string> args, const char * file) {
    args.insert(args.begin(), head);
    args.insert(args.end(), { "--size", "48x48", "--azimuth", "30", "-o", file });
    ToolRun result = this->run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return readPng(this->path(file));
  };
  const Png own = render({ "--preset-file", shaded }, "own.png");
  const Png given = render({ "--preset-file", flat, "--shading", "0.3,0.7,0" }, "given.png");
  const Png defaults = render({ "--preset-file", flat, "--shading", "on" }, "defaults.png");
  const Png unlit = render({ "--preset-file", flat }, "unlit.png");
  const Png off = render({ "--preset-file", shaded, "--shading", "off" }, "off.png");
  ASSERT_TRUE(own.valid && given.valid && defaults.valid && unlit.valid && off.valid);
  EXPECT_EQ(differing_pixels(own, given), 0u);
  EXPECT_GT(differing_pixels(own, defaults), 48u * 48u / 10u);
  EXPECT_GT(differing_pixels(own, unlit), 48u * 48u / 10u);
  EXPECT_EQ(differing_pixels(off, unlit), 0u);
}

// The library's diffuse lighting: each sample's colour times the cosine
// between its gradient (towards lower values: outwards from a bright
// body) and the direction towards the light, never below 0; the tools'
// light is the headlight, so that direction is the view's, reversed. A
// ramp rising along x has the gradient -x everywhere: from azimuth a
// (the camera turned about z from the +y side to (-sin a, cos a, 0))
// every sample, and so the whole picture, keeps max(0, sin a) of its
// light through the slices (--shading on: diffuse alone), |sin a|
// through the ray caster, which the tools light two-sided (--shading
// 0,1,0). A solid ball keeps most where its surface faces the viewer,
// at its centre, less towards its outline. The ray caster also weighs
// in ambient and specular light; its --shading on is 0.4,0.6,0.2.
TEST_F(OrvaneRender, ShadingFollowsTheGradientUnderTheHeadlight)
{
  REQUIRE_NODE("SoVolumeRayCast");
  const int n = 32;
  std::vector<uint8_t> ramp(size_t(n) * n * n), ball(ramp.size());
  for (int z = 0; z < n; z++) {
    for (int y = 0; y < n; y++) {
      for (int x = 0; x < n; x++) {
        const size_t at = (size_t(z) * n + y) * n + x;
        ramp[at] = uint8_t(40 + 6 * x);
        const double dx = x - 15.5, dy = y - 15.5, dz = z - 15.5;
        ball[at] = dx * dx + dy * dy + dz * dz < 12.0 * 12.0 ? 200 : 0;
      }
    }
  }
  orvane_test::VolHeaderFields header;
  header.width = header.height = header.images = n;
  orvane_test::writeFile(this->path("ramp.vol"), orvane_test::volFileBytes(header, ramp));
  orvane_test::writeFile(this->path("ball.vol"), orvane_test::volFileBytes(header, ball));
  const int side = 128;
  auto render = [&](const std::vector<std::string> & args, const char * file) {
    std::vector<std::string> all = args;
    all.insert(all.end(), { "--orthographic", "--size", "128x128", "-o", file });
    ToolRun result = this->run(all);
    EXPECT_EQ(result.status, 0) << result.err;
    return readPng(this->path(file));
  };
  // The mean of lit / flat over the pixels within `radius` of (x, y).
  auto ratio = [&](const Png & lit, const Png & flat, double x, double y, int radius) {
    double sum = 0.0;
    int count = 0;
    for (int py = int(y) - radius; py <= int(y) + radius; py++) {
      for (int px = int(x) - radius; px <= int(x) + radius; px++) {
        if (flat.at(px, py)[1] < 30) continue;
        sum += double(lit.at(px, py)[1]) / double(flat.at(px, py)[1]);
        count++;
      }
    }
    EXPECT_GT(count, radius * radius) << "at " << x << ", " << y;
    return count > 0 ? sum / count : 0.0;
  };
  for (const std::vector<std::string> renderer : { std::vector<std::string>{ "--renderer", "raycast" },
                                                    { "--renderer", "slices", "--textures", "3d" } }) {
    SCOPED_TRACE(renderer[1]);
    const bool twosided = renderer[1] == "raycast";
    for (const double azimuth : { 0.0, 30.0, 60.0, 90.0, -60.0 }) {
      std::vector<std::string> args = renderer;
      args.insert(args.end(), { "ramp.vol", "--azimuth", std::to_string(azimuth) });
      const Png flat = render(args, "flat.png");
      args.insert(args.end(), { "--shading", twosided ? "0,1,0" : "on" });
      const Png lit = render(args, "lit.png");
      ASSERT_TRUE(flat.valid && lit.valid);
      const double facing = std::sin(azimuth * M_PI / 180.0);
      EXPECT_NEAR(ratio(lit, flat, side / 2, side / 2, 6), twosided ? std::fabs(facing) : std::max(0.0, facing),
                  0.04) << "azimuth " << azimuth;
    }
    if (renderer[1] == "raycast") {
      // Ambient light is kept whatever the gradient; a specular highlight
      // adds white by the opacity (all of it, at opacity 1) times the
      // cosine between the gradient and the half-way vector, under a
      // headlight the direction of the light, to the 10th power: the
      // cosine that the diffuse light shows.
      for (const double azimuth : { 0.0, 60.0, 90.0 }) {
        const double facing = std::max(0.0, std::sin(azimuth * M_PI / 180.0));
        std::vector<std::string> args = renderer;
        args.insert(args.end(), { "ramp.vol", "--azimuth", std::to_string(azimuth), "--opacity", "1" });
        auto lit = [&](const char * strengths, const char * file) {
          std::vector<std::string> more = args;
          more.insert(more.end(), { "--shading", strengths });
          return render(more, file);
        };
        const Png flat = render(args, "flat.png");
        const double diffuse = ratio(lit("0,1,0", "diffuse.png"), flat, side / 2, side / 2, 6);
        EXPECT_NEAR(diffuse, facing, 0.04) << "azimuth " << azimuth;
        EXPECT_NEAR(ratio(lit("0.3,0.7,0", "ambient.png"), flat, side / 2, side / 2, 6), 0.3 + 0.7 * diffuse,
                    0.02) << "azimuth " << azimuth;
        EXPECT_NEAR(lit("0,0,1", "specular.png").at(side / 2, side / 2)[1], 255.0 * std::pow(diffuse, 10.0), 4.0)
          << "azimuth " << azimuth;
        EXPECT_EQ(differing_pixels(lit("on", "on.png"), lit("0.4,0.6,0.2", "default.png")), 0u)
          << "azimuth " << azimuth;
      }
    }
    std::vector<std::string> args = renderer;
    args.insert(args.end(), { "ball.vol", "--opacity", "1" });
    const Png flat = render(args, "flat.png");
    args.insert(args.end(), { "--shading", "on" });
    const Png lit = render(args, "lit.png");
    ASSERT_TRUE(flat.valid && lit.valid);
    // The ball's radius, 12/16 of the box's half side, in pixels of the
    // bounding sphere framed with a 5% margin.
    const double ballpixels = 0.75 * side / (2.0 * 1.05 * std::sqrt(3.0));
    const double centre = ratio(lit, flat, side / 2, side / 2, 2);
    double previous = centre;
    for (const double rho : { 0.5, 0.8 }) {
      const double here = ratio(lit, flat, side / 2 + rho * ballpixels, side / 2, 1);
      EXPECT_LT(here, previous) << "rho " << rho;
      previous = here;
    }
    EXPECT_LT(previous, 0.75 * centre);
  }
}

// script(1) gives the tool a terminal; the bar counts the frames up.
TEST_F(OrvaneRender, TurntableShowsProgressOnATerminal)
{
  if (!fileExists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to provide a terminal";
  std::string tool = shellQuoted(ORVANE_RENDER_EXECUTABLE) + " " +
    shellQuoted(testFile("orvane_render_cube.iv")) + " --size 16x16 --turntable 4 -o turn.png";
  std::string command = "cd " + shellQuoted(this->path(".")) + " && script -qec " + shellQuoted(tool) +
    " /dev/null > " + shellQuoted(this->path("terminal.txt")) + " < /dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  std::string terminal = readText(this->path("terminal.txt"));
  EXPECT_NE(terminal.find("1/4"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("] 4/4"), std::string::npos) << terminal;
  EXPECT_TRUE(fileExists(this->path("turn_003.png")));
}

TEST_F(OrvaneRender, BuiltInVolumeIsNotBlank)
{
  REQUIRE_NODE("SoVolumeRender");
  ToolRun result = this->run({ "--size", "128x128" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  Png png = readPng(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  ASSERT_EQ(png.width, 128);
  size_t lit = 0;
  for (size_t i = 0; i < png.rgb.size(); i += 3) lit += (png.rgb[i] + png.rgb[i + 1] + png.rgb[i + 2] > 30);
  // The volume fills a good part of the view.
  EXPECT_GT(lit, png.rgb.size() / 3 / 10);
}

// A seismic cube of dipping layers, amplitudes about zero: SEISMIC
// shows the troughs blue and the peaks red, GREY shades of grey only.
TEST_F(OrvaneRender, SeismicCubeShowsPeaksAndTroughsInTheSeismicMap)
{
  const std::string dir = orvane_test::generatedDir("segy");
  if (dir.empty()) GTEST_SKIP() << "no SEG-Y test files (python3-segyio missing)";
  const struct { const char * map; bool coloured; } cases[] = { { "SEISMIC", true },
                                                                 { "GREY", false } };
  for (const auto & c : cases) {
    ToolRun result = this->run({ dir + "/layers_ibm_inline.sgy", "--colormap", c.map,
                                 "--size", "128x128" });
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    Png png = readPng(this->path("orvane.png"));
    ASSERT_TRUE(png.valid);
    size_t red = 0, blue = 0, lit = 0, coloured = 0;
    for (size_t i = 0; i < png.rgb.size(); i += 3) {
      const int r = png.rgb[i], g = png.rgb[i + 1], b = png.rgb[i + 2];
      red += r > b + 40;
      blue += b > r + 20;
      lit += r + g + b > 30;
      coloured += std::max({ r, g, b }) - std::min({ r, g, b }) > 3;
    }
    const size_t pixels = png.rgb.size() / 3;
    EXPECT_GT(lit, pixels / 20) << c.map;
    if (c.coloured) {
      EXPECT_GT(red, pixels / 40) << c.map;
      EXPECT_GT(blue, pixels / 80) << c.map;
    }
    else {
      EXPECT_EQ(coloured, 0u) << c.map;
    }
  }
}

TEST_F(OrvaneRender, CompositionsGiveDifferentImages)
{
  REQUIRE_NODE("SoVolumeRender");
  ASSERT_EQ(this->run({ "--size", "64x64", "--composition", "alpha", "-o", "alpha.png" }).status, 0);
  ASSERT_EQ(this->run({ "--size", "64x64", "--composition", "mip", "-o", "mip.png" }).status, 0);
  ASSERT_EQ(this->run({ "--size", "64x64", "--composition", "sum", "--slices", "32", "-o", "sum.png" }).status, 0);
  Png alpha = readPng(this->path("alpha.png"));
  Png mip = readPng(this->path("mip.png"));
  Png sum = readPng(this->path("sum.png"));
  ASSERT_TRUE(alpha.valid && mip.valid && sum.valid);
  EXPECT_NE(alpha.rgb, mip.rgb);
  EXPECT_NE(mip.rgb, sum.rgb);
}

// A slice is drawn opaque and coloured like a projection: a voxel 255
// takes the linear grey ramp's entry 255 over black, white, on every
// background; the background shows around the slice.
TEST_F(OrvaneRender, OrthoSliceIsOpaqueOverAnyBackground)
{
  REQUIRE_NODE("SoOrthoSlice");
  this->expectOpaqueWhiteOverAnyBackground({ "--ortho", "z:2" });
}

// The columns and rows, from the top left, where a picture differs from
// its top left corner: [first, last] of each.
struct Extent {
  int left = -1, right = -1, top = -1, bottom = -1;
  int width(void) const { return this->right - this->left + 1; }
  int height(void) const { return this->bottom - this->top + 1; }
};

Extent
drawn_extent(const Png & png)
{
  Extent extent;
  for (int y = 0; y < png.height; y++) {
    for (int x = 0; x < png.width; x++) {
      if (std::equal(png.at(x, y), png.at(x, y) + 3, png.at(0, 0))) continue;
      if (extent.left < 0 || x < extent.left) extent.left = x;
      if (x > extent.right) extent.right = x;
      if (extent.top < 0) extent.top = y;
      extent.bottom = y;
    }
  }
  return extent;
}

// The scene fills the shorter side of the image as much in a picture
// taller than wide as in one wider than tall: the square slice is as
// wide in 64x96 as it is high in 96x64, and in the middle of both.
TEST_F(OrvaneRender, TallPictureFramesTheSceneAsLargeAsAWideOne)
{
  REQUIRE_NODE("SoOrthoSlice");
  for (const std::string projection : { "orthographic", "perspective" }) {
    Extent extents[2];
    const char * const sizes[2] = { "96x64", "64x96" };
    for (int i = 0; i < 2; i++) {
      std::vector<std::string> args = { testFile("orvane_render_white_4x4x4.vol"), "--ortho", "z:2",
                                        "--size", sizes[i], "-o", "framed.png" };
      if (projection == "orthographic") args.push_back("--orthographic");
      ToolRun result = this->run(args);
      ASSERT_EQ(result.status, 0) << result.err;
      const Png png = readPng(this->path("framed.png"));
      ASSERT_TRUE(png.valid);
      extents[i] = drawn_extent(png);
      const Extent & e = extents[i];
      SCOPED_TRACE(projection + " " + sizes[i]);
      EXPECT_NEAR(e.width(), e.height(), 1);
      EXPECT_NEAR(e.left + e.right, png.width - 1, 1);
      EXPECT_NEAR(e.top + e.bottom, png.height - 1, 1);
    }
    EXPECT_NEAR(extents[1].width(), extents[0].height(), 1) << projection;
    // The flat 2 x 2 slice box framed by its bounding sphere with a 5%
    // margin covers 64 * 2 / (2 * sqrt(2) * 1.05) = 43 pixels seen
    // orthographically.
    if (projection == "orthographic") EXPECT_NEAR(extents[1].width(), 43, 1);
  }
}

// The cut of the plane x + z = 0 through the middle of the volume is
// seen straight on, drawn like a slice.
TEST_F(OrvaneRender, ObliqueSliceIsSeenStraightOnAndOpaqueOverAnyBackground)
{
  REQUIRE_NODE("SoObliqueSlice");
  this->expectOpaqueWhiteOverAnyBackground({ "--oblique", "1,0,1,0" });
}

// The skin of the volume, seen from above, front and right, is an
// opaque block drawn like a slice.
TEST_F(OrvaneRender, SkinIsAnOpaqueBlockOverAnyBackground)
{
  REQUIRE_NODE("SoVolumeSkin");
  this->expectOpaqueWhiteOverAnyBackground({ "--skin" });
}

// A slice across any axis is seen straight on, its two other axes
// increasing to the right and upwards, the up axis upwards where it lies
// in the slice: with y up (x: z right, y up; y: x right, z up; z: x right,
// y up), with z up, the default for VOL files (x: y right, z up; y: x
// right, z up; z: x right, y up). The 4^3 volume is white (255) where
// both in-plane coordinates are >= 2 in layer 1 of the slice axis, grey
// (128) where only the right one is, and white in the opposite quadrant
// in every other layer, so a mirrored or transposed view, an edge-on view
// or a wrong layer all show something else.
struct SliceViewCase {
  const char * name;
  const char * up;
  int axis, right, upwards;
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
        const bool right = coord[c.right] >= 2, up = coord[c.upwards] >= 2;
        uint8_t & voxel = voxels[(z * 4 + y) * 4 + x];
        if (coord[c.axis] != 1) voxel = (!right && !up) ? 255 : 0;
        else voxel = right ? (up ? 255 : 128) : 0;
      }
    }
  }
  orvane_test::VolHeaderFields header;
  header.width = header.height = header.images = 4;
  orvane_test::writeFile(this->path("quadrant.vol"), orvane_test::volFileBytes(header, voxels));
  const std::string slice = std::string(1, "xyz"[c.axis]) + ":1";
  std::vector<std::string> args = { "quadrant.vol", "--ortho", slice, "--orthographic",
                                    "--size", "64x64" };
  if (c.up) args.insert(args.end(), { "--up", c.up });
  ToolRun result = this->run(args);
  ASSERT_EQ(result.status, 0) << result.err;
  Png png = readPng(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  // The flat slice box (2 x 2) is framed by its bounding sphere with a 5%
  // margin: it covers 64 * 2 / (2 * sqrt(2) * 1.05) = 43 pixels, so the
  // quadrant centres lie 11 pixels off the image centre. Over black the
  // default linear grey ramp shows 255 as 255 and 128 as 128.
  const int quadrants[4][3] = { { 43, 21, 255 }, { 21, 21, 0 }, { 21, 43, 0 }, { 43, 43, 128 } };
  for (const auto & q : quadrants) {
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(png.at(q[0], q[1])[k], q[2], 1.0)
        << "pixel (" << q[0] << ", " << q[1] << ") from the top left, component " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Axes, OrvaneRenderSliceView,
  ::testing::Values(SliceViewCase{ "AcrossXWithYUp", "y", 0, 2, 1 },
                    SliceViewCase{ "AcrossYWithYUp", "y", 1, 0, 2 },
                    SliceViewCase{ "AcrossZWithYUp", "y", 2, 0, 1 },
                    SliceViewCase{ "AcrossXWithZUp", nullptr, 0, 1, 2 },
                    SliceViewCase{ "AcrossYWithZUp", nullptr, 1, 0, 2 },
                    SliceViewCase{ "AcrossZWithZUp", nullptr, 2, 0, 1 }),
  [](const ::testing::TestParamInfo<SliceViewCase> & info) { return std::string(info.param.name); });

TEST_F(OrvaneRender, SceneFindsItsVolumeBesideItself)
{
  REQUIRE_NODE("SoOrthoSlice");
  // Run from another directory than the scene's.
  ToolRun result = this->run({ testFile("orvane_render_volume.iv"), "--orthographic", "--size", "64x64" });
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  Png png = readPng(this->path("orvane.png"));
  ASSERT_TRUE(png.valid);
  EXPECT_EQ(std::vector<int>(png.at(32, 32), png.at(32, 32) + 3), (std::vector<int>{ 255, 255, 255 }));
}

// 16-bit voxels of a scene file are drawn by their high byte, which the
// library tells.
TEST_F(OrvaneRender, LibraryWarningsAreShown)
{
  REQUIRE_NODE("SoVolumeRender");
  std::ofstream(this->path("u16.iv")) <<
    "#Inventor V2.1 ascii\n"
    "Separator { SoVolumeData { fileName \"" << sharedFile("control/u16_byteorder.vol") << "\" }\n"
    "  SoTransferFunction { } SoVolumeRender { } }\n";
  ToolRun result = this->run({ "u16.iv", "--size", "16x16" });
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("orvane-render: warning in "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("16 bits"), std::string::npos) << result.err;
  EXPECT_TRUE(fileExists(this->path("orvane.png")));
}

// A scene whose volume shapes draw nothing is no success: one warning
// line with the library's cause, no image, a non-zero status.
TEST_F(OrvaneRender, SceneThatDrawsNoVolumeWarnsAndFails)
{
  REQUIRE_NODE("SoVolumeRender");
  std::ofstream(this->path("no_tf.iv")) <<
    "#Inventor V2.1 ascii\n"
    "Separator { SoVolumeData { fileName \"" << testFile("orvane_render_white_4x4x4.vol") << "\" }\n"
    "  SoVolumeRender { } }\n";
  ToolRun result = this->run({ "no_tf.iv", "--size", "16x16" });
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(orvane_test::countLines(result.err), 1u) << result.err;
  EXPECT_NE(result.err.find("'no_tf.iv' draws no volume"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("No SoTransferFunction"), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_FALSE(fileExists(this->path("orvane.png")));
}

} // namespace

#else

TEST(OrvaneRender, NeedsTheTool)
{
  GTEST_SKIP() << "orvane-render is not built (ORVANE_BUILD_TOOLS is off)";
}

#endif // ORVANE_RENDER_EXECUTABLE
