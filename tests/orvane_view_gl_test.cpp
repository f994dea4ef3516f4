// orvane-view tested under a virtual X display of the test's own: its
// --snapshot against orvane-render's image, and the viewer window driven
// by Qt's test library (keys and mouse drags changing the next frame,
// the value under the pointer, a broken file's error dialog).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>

#ifdef ORVANE_VIEW_TEST_NIFTI
extern "C" {
#include <nifti2_io.h>
}
#endif

#include "DarezoZid/misc/PyxOutOfMemory.h"

#include "CropBox.h"
#include "FrameClock.h"
#include "Messages.h"
#include "Options.h"
#include "VolumeLook.h"
#include "GeneratedData.h"
#include "ToolRun.h"
#include "VolFileWriter.h"
#include "HistogramBar.h"
#include "MprLayout.h"
#include "SlicePane.h"
#include "SliceView.h"
#include "WindowLevelDrag.h"
#include "TransferPanel.h"
#include "ShadingControl.h"
#include "OrthoSlices.h"
#include "SceneLoad.h"
#include "ViewerActions.h"
#include "ViewerWindow.h"
#include "VolumeViewer.h"
#include "WindowMouse.h"
#include "XvfbServer.h"

// The leak check at exit stops every thread of the process, Qt's, Mesa's
// and the X connection's among them, and crashes in doing so; the
// viewer's own memory is checked by the other programs' runs of the
// shared tool code.
extern "C" int
__lsan_is_turned_off(void)
{
  return 1;
}

namespace {

using orvane_test::Png;
using orvane_test::ToolRun;
using orvane_test::readPng;
using orvane_test::sharedFile;
using orvane_test::testFile;
using orvane_view::ViewerWindow;

// Leaks of the X and GL drivers the viewer loads and unloads (reported
// from unloaded modules, which no suppression can name) are not the
// viewer's.
const char * const VIEWER_ENVIRONMENT = "ASAN_OPTIONS=detect_leaks=0";

// How long a drawn frame may take to arrive.
const int FRAME_TIMEOUT_MS = 60000;
// A new window's layout and size come to rest within this many frames,
// each after this long for the layout's and the X server's events.
const int SETTLE_FRAMES = 20;
const int SETTLE_MS = 50;

// 16-bit voxels over 0 to 65535, 128 slices.
const char * const MACAQUE = "inia19_macaque_t1_168x206x128_u16.vol";

orvane_test::XvfbServer * xvfb = nullptr;

// One X server and one application for the whole program: Qt allows one
// QApplication per process.
class ViewerEnvironment : public ::testing::Environment {
public:
  void SetUp(void) override {
    xvfb = new orvane_test::XvfbServer;
    ASSERT_TRUE(xvfb->isRunning()) << xvfb->getError();
    setenv("DISPLAY", xvfb->getDisplay().c_str(), 1);
    static int argc = 1;
    static char name[] = "orvane_view_gl_test";
    static char * argv[] = { name, nullptr };
    this->application = new QApplication(argc, argv);
    this->toolkit = new QWidget;
    SoQt::init(this->toolkit);
  }
  void TearDown(void) override {
    delete this->toolkit;
    delete this->application;
    delete xvfb;
    xvfb = nullptr;
  }

private:
  QApplication * application = nullptr;
  QWidget * toolkit = nullptr;
};

// The viewer's process: the test's display, a runtime folder of its own
// (else Qt warns on stderr that there is none), no leak check.
std::vector<std::string>
viewer_environment(const orvane_test::ToolDirectory & dir)
{
  return { "DISPLAY=" + xvfb->getDisplay(), "XDG_RUNTIME_DIR=" + dir.path(""), VIEWER_ENVIRONMENT };
}

::testing::Environment * const environment =
  ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);

int
largest_difference(const Png & a, const Png & b)
{
  if (a.rgb.size() != b.rgb.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.rgb.size(); i++) largest = std::max(largest, std::abs(a.rgb[i] - b.rgb[i]));
  return largest;
}

size_t
pixels_off_by_more_than(const Png & a, const Png & b, int levels)
{
  if (a.rgb.size() != b.rgb.size()) return size_t(-1);
  size_t off = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    bool far = false;
    for (int c = 0; c < 3; c++) far = far || std::abs(a.rgb[i + c] - b.rgb[i + c]) > levels;
    off += far;
  }
  return off;
}

// --- the executable ------------------------------------------------------

#if defined(ORVANE_VIEW_EXECUTABLE) && defined(ORVANE_RENDER_EXECUTABLE)

// orvane-render run in dir with args, writing `image` there.
ToolRun
render_to(const orvane_test::ToolDirectory & dir, std::vector<std::string> args, const char * image)
{
  args.insert(args.end(), { "-o", image });
  return dir.run(ORVANE_RENDER_EXECUTABLE, args);
}

// orvane-view run in dir with args under a time limit.
ToolRun
run_viewer(const orvane_test::ToolDirectory & dir, const std::vector<std::string> & args,
           const std::vector<std::string> & environment)
{
  std::vector<std::string> command = { "-k", "5", "120", ORVANE_VIEW_EXECUTABLE };
  command.insert(command.end(), args.begin(), args.end());
  return dir.run("timeout", command, environment);
}

struct SnapshotCase {
  const char * name;
  std::vector<std::string> options;
  std::string input = "colin27_t1_181x217x181_u8.vol";
};

class OrvaneViewSnapshot : public ::testing::TestWithParam<SnapshotCase> { };

// The viewer's first frame is orvane-render's image: the same scene
// building, camera and finishing of the pixels.
TEST_P(OrvaneViewSnapshot, EqualsOrvaneRenderWithTheSameOptions)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  // "generated:" inputs are files a script writes at build time.
  std::string input = GetParam().input;
  if (input.compare(0, 10, "generated:") == 0) {
    const size_t slash = input.find('/');
    const std::string dir = orvane_test::generatedDir(input.substr(10, slash - 10));
    if (dir.empty()) GTEST_SKIP() << "no test files '" << input << "': their script's module is missing";
    input = dir + input.substr(slash);
  }
  else {
    input = sharedFile(input);
  }
  std::vector<std::string> args = { input, "--size", "200x160" };
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());

  ToolRun rendered = render_to(dir, args, "render.png");
  ASSERT_EQ(rendered.status, 0) << rendered.err;

  std::vector<std::string> view = args;
  view.insert(view.end(), { "--snapshot", "view.png" });
  ToolRun viewed = run_viewer(dir, view, viewer_environment(dir));
  ASSERT_EQ(viewed.status, 0) << viewed.err;
  EXPECT_EQ(viewed.out, "view.png\n");
  // Nothing else: neither the library nor Qt (its layout) has a word.
  EXPECT_EQ(viewed.err, "");

  const Png expected = readPng(dir.path("render.png"));
  const Png snapshot = readPng(dir.path("view.png"));
  ASSERT_TRUE(expected.valid && snapshot.valid);
  ASSERT_EQ(snapshot.width, 200);
  ASSERT_EQ(snapshot.height, 160);
  // Within 2 levels, but for a value on a table entry's edge, which the
  // two tools' rays can round to either side (seen: the maximum of one
  // pixel of MipTemperature one entry apart, a step of 5 levels there).
  EXPECT_LE(pixels_off_by_more_than(expected, snapshot, 2), 3u);
  EXPECT_LE(largest_difference(expected, snapshot), 12);
}

INSTANTIATE_TEST_SUITE_P(Options, OrvaneViewSnapshot, ::testing::Values(
  SnapshotCase{ "Default", { "--textures", "2d" } },
  SnapshotCase{ "ThreeD", { "--textures", "3d" } },
  SnapshotCase{ "MipTemperature", { "--textures", "2d", "--composition", "mip", "--colormap", "TEMPERATURE" } },
  SnapshotCase{ "TurnedWindowOpacity", { "--textures", "2d", "--azimuth", "40", "--elevation", "20", "--window", "30,200",
                                         "--opacity", "0.3" } },
  SnapshotCase{ "Slice", { "--ortho", "z:90", "--colormap", "GLOW" } },
  // A crop and a plane cut the ray caster's volume and the slices alike.
  SnapshotCase{ "CropAndClip", { "--crop", "20:160,30:200,10:170", "--clip", "1,0,1,0", "--azimuth", "30" } },
  // The slices take a clip plane for each face of the crop inside the volume.
  SnapshotCase{ "CropAndClipSlices", { "--renderer", "slices", "--textures", "2d", "--crop", "0:160,30:216,10:180",
                                       "--clip", "1,0,1,0", "--azimuth", "30" } },
  // Files that tell where the head is: upright (its y axis up), and a
  // single axial slice seen straight on, not edge on.
  SnapshotCase{ "NiftiHeadUpright", { "--textures", "2d" }, "formats/nifti/KmeansTest_T1UCharRaw.nii.gz" },
  SnapshotCase{ "SeismicCube", { "--colormap", "SEISMIC" }, "generated:segy/layers_ibm_inline.sgy" },
  SnapshotCase{ "SeismicCubeGrey", { "--colormap", "GREY", "--textures", "2d" },
                "generated:segy/layers_ibm_inline.sgy" },
  SnapshotCase{ "TiffStack", { "--colormap", "SEISMIC" }, "generated:tiff/imagej_u8.tif" },
  SnapshotCase{ "TiffFloatGrey", { "--colormap", "GREY", "--textures", "2d" },
                "generated:tiff/imagej_float32.tif" },
  SnapshotCase{ "DicomSingleSlice", { "--textures", "2d" }, "formats/dicom/MR_small.dcm" },
  // The orientation labels: a slice's sides' letters, the 3D triad.
  SnapshotCase{ "NiftiSliceLetters", { "--ortho", "y:64", "--orientation" },
                "formats/nifti/KmeansTest_T1UCharRaw.nii.gz" },
  SnapshotCase{ "NiftiTriad", { "--textures", "2d", "--orientation", "--azimuth", "30" },
                "formats/nifti/KmeansTest_T1UCharRaw.nii.gz" }),
  [](const ::testing::TestParamInfo<SnapshotCase> & info) { return std::string(info.param.name); });

// Without a display (none set, or one that does not answer) --snapshot
// is drawn headless, orvane-render's very image; without --snapshot the
// viewer says in one line that it needs a display.
class OrvaneViewWithoutDisplay : public ::testing::TestWithParam<const char *> { };

TEST_P(OrvaneViewWithoutDisplay, SnapshotIsDrawnHeadlessAndAWindowIsRefused)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::vector<std::string> environment = { std::string("DISPLAY=") + GetParam(), "QT_QPA_PLATFORM=",
                                                 "XDG_RUNTIME_DIR=" + dir.path(""), VIEWER_ENVIRONMENT };
  const std::vector<std::string> args = { sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"), "--size", "96x80",
                                          "--composition", "mip" };
  ToolRun rendered = render_to(dir, args, "render.png");
  ASSERT_EQ(rendered.status, 0) << rendered.err;

  std::vector<std::string> snapshot = args;
  snapshot.insert(snapshot.end(), { "--snapshot", "view.png" });
  ToolRun viewed = run_viewer(dir, snapshot, environment);
  ASSERT_EQ(viewed.status, 0) << viewed.err;
  EXPECT_EQ(viewed.out, "view.png\n");
  EXPECT_EQ(viewed.err, "");
  const Png expected = readPng(dir.path("render.png"));
  const Png headless = readPng(dir.path("view.png"));
  ASSERT_TRUE(expected.valid && headless.valid);
  EXPECT_EQ(largest_difference(expected, headless), 0);

  ToolRun window = run_viewer(dir, args, environment);
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(orvane_test::countLines(window.err), 1u) << window.err;
  EXPECT_EQ(window.err.find("orvane-view: needs a display"), 0u) << window.err;
}

// With a display, --layout mpr --snapshot writes the four panes in their
// cells, twice the --size: the 3D view top right is orvane-render's
// image, the axial slice top left its --ortho slice of the middle layer
// where the crosshair does not cross it.
TEST(OrvaneView, MprSnapshotHoldsTheFourPanesInTheirCells)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::vector<std::string> args = { sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"), "--size", "96x80",
                                          "--textures", "2d" };
  ASSERT_EQ(render_to(dir, args, "render.png").status, 0);
  std::vector<std::string> ortho = args;
  ortho.insert(ortho.end(), { "--ortho", "z:31", "--orthographic", "--orientation" });
  ASSERT_EQ(render_to(dir, ortho, "axial.png").status, 0);
  std::vector<std::string> snapshot = args;
  snapshot.insert(snapshot.end(), { "--layout", "mpr", "--snapshot", "mpr.png" });
  ToolRun viewed = run_viewer(dir, snapshot, viewer_environment(dir));
  ASSERT_EQ(viewed.status, 0) << viewed.err;
  const Png grid = readPng(dir.path("mpr.png"));
  const Png volume = readPng(dir.path("render.png")), axial = readPng(dir.path("axial.png"));
  ASSERT_TRUE(grid.valid && volume.valid && axial.valid);
  ASSERT_EQ(grid.width, 192);
  ASSERT_EQ(grid.height, 160);
  int volumeoff = 0, axialoff = 0;
  for (int y = 0; y < 80; y++) {
    for (int x = 0; x < 96; x++) {
      for (int c = 0; c < 3; c++) {
        volumeoff = std::max(volumeoff, std::abs(grid.at(96 + x, y)[c] - volume.at(x, y)[c]));
      }
      // Away from the crosshair's lines through the middle.
      if (std::abs(x - 48) < 4 || std::abs(y - 40) < 4) continue;
      for (int c = 0; c < 3; c++) axialoff = std::max(axialoff, std::abs(grid.at(x, y)[c] - axial.at(x, y)[c]));
    }
  }
  EXPECT_LE(volumeoff, 2);
  EXPECT_LE(axialoff, 2);
}

// Without the label font the viewer says so once, in orvane-render's
// words, however many panes and window sizes draw marks; the 3D view
// still gets the triad's arms, as orvane-render's image does.
TEST(OrvaneView, OrientationWithoutTheFontWarnsOnceAsOrvaneRender)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::string nofont = "ORVANE_LABEL_FONT=" + dir.path("none.ttf");
  std::vector<std::string> environment = viewer_environment(dir);
  environment.push_back(nofont);
  const std::vector<std::string> args = { sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"), "--size",
                                          "96x80", "--orientation" };
  std::vector<std::string> render = args;
  render.insert(render.end(), { "-o", "render.png" });
  const ToolRun rendered = dir.run(ORVANE_RENDER_EXECUTABLE, render, { nofont });
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  ASSERT_EQ(orvane_test::countLines(rendered.err), 1u) << rendered.err;
  const std::string warning = rendered.err.substr(rendered.err.find(':'));
  for (const bool mpr : { false, true }) {
    SCOPED_TRACE(mpr ? "mpr layout" : "3D view");
    std::vector<std::string> view = args;
    if (mpr) view.insert(view.end(), { "--layout", "mpr" });
    view.insert(view.end(), { "--snapshot", "view.png" });
    const ToolRun viewed = run_viewer(dir, view, environment);
    ASSERT_EQ(viewed.status, 0) << viewed.err;
    EXPECT_EQ(viewed.err, "orvane-view" + warning);
    if (mpr) continue;
    const Png expected = readPng(dir.path("render.png"));
    const Png snapshot = readPng(dir.path("view.png"));
    ASSERT_TRUE(expected.valid && snapshot.valid);
    EXPECT_LE(largest_difference(snapshot, expected), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, OrvaneViewWithoutDisplay, ::testing::Values("", ":987"),
                         [](const ::testing::TestParamInfo<const char *> & info) {
                           return std::string(*info.param ? "Unreachable" : "Unset");
                         });

struct HeadlessMprCase {
  const char * name;
  std::string input;
  std::vector<std::string> options;
};

class HeadlessMpr : public ::testing::TestWithParam<HeadlessMprCase> { };

// Without a display, --layout mpr --snapshot draws the four panes
// headless: the windowed snapshot's very image (the slices' axes from
// the file's orientation, their letters, the crosshair, the 3D view).
TEST_P(HeadlessMpr, SnapshotWithoutADisplayIsTheWindowedOne)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<std::string> args = { sharedFile(GetParam().input), "--size", "96x80", "--layout", "mpr" };
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  std::vector<std::string> windowed = args, headless = args;
  windowed.insert(windowed.end(), { "--snapshot", "windowed.png" });
  headless.insert(headless.end(), { "--snapshot", "headless.png" });
  const ToolRun window = run_viewer(dir, windowed, viewer_environment(dir));
  ASSERT_EQ(window.status, 0) << window.err;
  const ToolRun drawn = run_viewer(dir, headless, { "DISPLAY=", "QT_QPA_PLATFORM=",
                                                    "XDG_RUNTIME_DIR=" + dir.path(""), VIEWER_ENVIRONMENT });
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.out, "headless.png\n");
  EXPECT_EQ(drawn.err, "");
  const Png expected = readPng(dir.path("windowed.png")), image = readPng(dir.path("headless.png"));
  ASSERT_TRUE(expected.valid && image.valid);
  ASSERT_EQ(image.width, 192);
  ASSERT_EQ(image.height, 160);
  EXPECT_LE(pixels_off_by_more_than(expected, image, 2), 3u);
  EXPECT_LE(largest_difference(expected, image), 12);
  // Each slice's cell holds a picture, not the background alone.
  for (int cell = 0; cell < 4; cell++) {
    int lit = 0;
    for (int y = 0; y < 80; y++) {
      for (int x = 0; x < 96; x++) lit += image.at((cell % 2) * 96 + x, (cell / 2) * 80 + y)[0] > 40;
    }
    EXPECT_GT(lit, 200) << "cell " << cell;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HeadlessMpr, ::testing::Values(
  HeadlessMprCase{ "VolWithoutOrientation", "itk_t1_head_128x128x62_aniso_u8.vol", { "--textures", "2d" } },
#ifdef ORVANE_HAVE_DICOM_READER
  HeadlessMprCase{ "DicomSeriesStoredLIP", "formats/dicom/series_itk_t1_head_62slices",
                   { "--orientation", "--convention", "radiological" } },
#endif
  HeadlessMprCase{ "NiftiPresetLegendAnnotation", "formats/nifti/ch2.nii.gz",
                   { "--preset", "MR-Default", "--legend", "--annotate" } }),
  [](const ::testing::TestParamInfo<HeadlessMprCase> & info) { return std::string(info.param.name); });

#ifdef ORVANE_HAVE_DICOM_READER
// The viewer lists a folder's series as orvane-render does, with no
// window and so no display.
TEST(OrvaneView, ListsTheSeriesOfAFolderAsOrvaneRender)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::vector<std::string> args = { sharedFile("formats/dicom"), "--list-series" };
  const ToolRun rendered = dir.run(ORVANE_RENDER_EXECUTABLE, args);
  const ToolRun viewed = run_viewer(dir, args, { "DISPLAY=", VIEWER_ENVIRONMENT });
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  ASSERT_EQ(viewed.status, 0) << viewed.err;
  EXPECT_EQ(viewed.out, rendered.out);
  EXPECT_GT(orvane_test::countLines(viewed.out), 1u);
  EXPECT_EQ(viewed.err, "");
}
#endif

TEST(OrvaneView, SnapshotOfABrokenFileFailsWithOneLine)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  ToolRun viewed = run_viewer(dir, { sharedFile("bad/truncated_header.vol"), "--snapshot", "v.png" },
                              viewer_environment(dir));
  EXPECT_EQ(viewed.status, 1);
  EXPECT_EQ(orvane_test::countLines(viewed.err), 1u) << viewed.err;
  EXPECT_NE(viewed.err.find("truncated_header.vol"), std::string::npos) << viewed.err;
  EXPECT_FALSE(orvane_test::fileExists(dir.path("v.png")));
}

// An option that does not fit the volume (a crop beyond it) is a wrong
// command line, exit status 2 as in orvane-render, with a window and
// headless.
TEST(OrvaneView, SnapshotWithACropBeyondTheVolumeIsAUsageError)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::vector<std::string> args = { sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"), "--crop",
                                          "0:200,0:10,0:10", "--snapshot", "v.png" };
  const ToolRun rendered = dir.run(ORVANE_RENDER_EXECUTABLE, { args[0], args[1], args[2], "-o", "v.png" });
  EXPECT_EQ(rendered.status, 2) << rendered.err;
  for (const bool windowed : { true, false }) {
    SCOPED_TRACE(windowed ? "windowed" : "headless");
    const ToolRun viewed = run_viewer(dir, args, windowed ? viewer_environment(dir)
                                                          : std::vector<std::string>{ "DISPLAY=", "QT_QPA_PLATFORM=",
                                                              "XDG_RUNTIME_DIR=" + dir.path(""), VIEWER_ENVIRONMENT });
    EXPECT_EQ(viewed.status, 2) << viewed.err;
    EXPECT_EQ(orvane_test::countLines(viewed.err), 1u) << viewed.err;
    EXPECT_NE(viewed.err.find("orvane-view: --crop 0:200,0:10,0:10"), std::string::npos) << viewed.err;
    EXPECT_FALSE(orvane_test::fileExists(dir.path("v.png")));
  }
}

#endif

// --- the window, in this process -------------------------------------------

// Waits until the viewer has drawn a frame after `before`.
bool
wait_for_frame(ViewerWindow & window, unsigned long before)
{
  window.getViewer()->scheduleRedraw();
  return QTest::qWaitFor([&]() { return window.getViewer()->getFrameCount() > before; },
                         FRAME_TIMEOUT_MS);
}

#if defined(ORVANE_RENDER_EXECUTABLE)
// orvane-render's image of the shared volume `name` at 160x120 with args.
Png render_image(const std::string & name, std::vector<std::string> args)
{
  orvane_test::ToolDirectory dir;
  args.insert(args.begin(), { sharedFile(name), "--size", "160x120", "--textures", "2d", "-o", "r.png" });
  ToolRun rendered = dir.run(ORVANE_RENDER_EXECUTABLE, args);
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  return readPng(dir.path("r.png"));
}

#endif

// RGBA bytes of width x height, bottom row first, as a PNG reads (top
// row first).
Png rgba_png(const std::vector<uint8_t> & rgba, int width, int height)
{
  Png png;
  png.valid = true;
  png.width = width;
  png.height = height;
  png.rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      for (int c = 0; c < 3; c++) {
        png.rgb[(size_t(y) * width + x) * 3 + c] = rgba[(size_t(height - 1 - y) * width + x) * 4 + c];
      }
    }
  }
  return png;
}

// The viewer's view, drawn at width x height, as a PNG reads.
Png view_image(ViewerWindow & window, int width = 160, int height = 120)
{
  if (!window.getViewer()->drawImage(width, height)) return Png();
  return rgba_png(window.getViewer()->getImage(), width, height);
}

enum class LoadEnd { LOADED, NOT_LOADED, NOT_ENDED };

class ViewerWindowTest : public ::testing::Test {
protected:
  // A window on `input` (empty: the built-in volume) with `args`, drawn
  // with 2D textures as the images compared with are (the library's
  // timing test could choose differently in another process).
  void open(const std::string & input, std::vector<std::string> args = {}) {
    std::vector<std::string> line = { "orvane-view", "--size", "160x120", "--textures", "2d" };
    line.insert(line.end(), args.begin(), args.end());
    if (!input.empty()) line.push_back(input);
    std::vector<char *> argv;
    for (std::string & arg : line) argv.push_back(&arg[0]);
    std::string error;
    ASSERT_TRUE(orvane_tools::parseOptions(orvane_tools::TOOL_VIEW, int(argv.size()), argv.data(),
                                           this->options, error)) << error;
    this->window.reset(new ViewerWindow(this->options));
    ASSERT_TRUE(this->window->loadInitial(error)) << error;
    this->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(this->window.get(), FRAME_TIMEOUT_MS));
    // No window manager activates it: the keys' shortcuts need that.
    QApplication::setActiveWindow(this->window.get());
    ASSERT_TRUE(this->nextFrame());
    ASSERT_TRUE(this->settle());
  }
  bool nextFrame(void) {
    return wait_for_frame(*this->window, this->window->getViewer()->getFrameCount());
  }
  // The first frame's texts (the path drawn, in a panel whose lines wrap)
  // can grow the panels and with them the window, after that frame:
  // frames follow until one is drawn at the 3D view's size with the
  // window's layout and size come to rest.
  bool settle(void) {
    const orvane_view::VolumeViewer * viewer = this->window->getViewer();
    const QWidget * gl = viewer->getGLWidget();
    for (int frame = 0; frame < SETTLE_FRAMES; frame++) {
      QTest::qWait(SETTLE_MS);
      const SbVec2s drawn = viewer->getViewportRegion().getViewportSizePixels();
      if (drawn[0] == gl->width() && drawn[1] == gl->height() && viewer->getImageWidth() == drawn[0] &&
          viewer->getImageHeight() == drawn[1]) {
        return true;
      }
      if (!this->nextFrame()) return false;
    }
    const SbVec2s drawn = viewer->getViewportRegion().getViewportSizePixels();
    ADD_FAILURE() << "no frame at rest: view " << gl->width() << "x" << gl->height() << ", drawn "
                  << drawn[0] << "x" << drawn[1] << ", image " << viewer->getImageWidth() << "x"
                  << viewer->getImageHeight() << ", window " << this->window->width() << "x"
                  << this->window->height();
    return false;
  }
  void TearDown(void) override { this->window.reset(); }
  // Opens `path` as File > Open does and waits for the load to end.
  LoadEnd openFile(const std::string & path) {
    QSignalSpy finished(this->window.get(), &ViewerWindow::loadFinished);
    this->window->openFile(QString::fromStdString(path));
    if (!finished.wait(FRAME_TIMEOUT_MS)) return LoadEnd::NOT_ENDED;
    return finished.front().front().toBool() ? LoadEnd::LOADED : LoadEnd::NOT_LOADED;
  }

  orvane_tools::Options options;
  std::unique_ptr<ViewerWindow> window;
};

// A broken file tells why in an error dialog (closed here as a user
// would) and the scene shown before stays shown and drawable.
TEST_F(ViewerWindowTest, BrokenFileOpensAnErrorDialogAndTheViewerStaysUsable)
{
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  const Png before = view_image(*this->window);
  EXPECT_EQ(this->openFile(sharedFile("bad/truncated_header.vol")), LoadEnd::NOT_LOADED);
  QMessageBox * box = this->window->findChild<QMessageBox *>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_NE(box->text().indexOf("truncated_header.vol"), -1) << box->text().toStdString();
  box->accept();
  EXPECT_NE(this->window->getLog().indexOf("truncated_header.vol"), -1);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_EQ(view_image(*this->window).rgb, before.rgb);
  // Another file opens after the failure.
  EXPECT_EQ(this->openFile(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol")), LoadEnd::LOADED);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_NE(view_image(*this->window).rgb, before.rgb);
}

// --snapshot in a window whose volume ran out of memory: no image (it
// would lack the volume), and no cause beside the library's error,
// which the window has shown. A scene shown again is drawn again.
TEST_F(ViewerWindowTest, SnapshotOfAVolumeOutOfMemoryWritesNoImage)
{
  // The library's messages reach the window as in orvane-view.
  struct ToolMessages {
    SoErrorCB * handler = SoDebugError::getHandlerCallback();
    void * handlerdata = SoDebugError::getHandlerData();
    ToolMessages(void) { orvane_tools::Messages::install("orvane-view", false); }
    ~ToolMessages() {
      PyxOutOfMemory::clearInjectedFailures();
      SoDebugError::setHandlerCallback(this->handler, this->handlerdata);
    }
  } messages;
  PyxOutOfMemory::injectFailures(PyxOutOfMemory::TEXEL_ALLOCATION, 1);
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  PyxOutOfMemory::clearInjectedFailures();
  EXPECT_NE(this->window->getLog().indexOf(": out of memory "), -1)
    << this->window->getLog().toStdString();
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.path("view.png");
  auto snapshot = [&](std::string & cause) {
    bool ended = false, written = false;
    this->window->snapshot(file, [&](bool ok, const std::string & error) {
      ended = true;
      written = ok;
      cause = error;
    });
    for (int waited = 0; !ended && waited < FRAME_TIMEOUT_MS; waited += 10) QTest::qWait(10);
    EXPECT_TRUE(ended);
    return written;
  };
  std::string cause = "none given";
  EXPECT_FALSE(snapshot(cause));
  EXPECT_EQ(cause, "");
  EXPECT_NE(access(file.c_str(), F_OK), 0) << "an image was written";

  std::string error;
  ASSERT_TRUE(this->window->loadInitial(error)) << error;
  ASSERT_TRUE(this->nextFrame());
  EXPECT_TRUE(snapshot(cause)) << cause;
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
}

#if defined(ORVANE_RENDER_EXECUTABLE)
// Each file opened in the window is first seen as orvane-render sees it:
// upright by the orientation it tells, a single slice straight on, and a
// VOL file, which tells none, with its own default up whatever the file
// before it told.
TEST_F(ViewerWindowTest, OpenedFilesAreFirstSeenAsOrvaneRenderSeesThem)
{
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  for (const char * name : { "formats/dicom/MR_small.dcm", "itk_t1_head_128x128x62_aniso_u8.vol",
                             "formats/nifti/KmeansTest_T1UCharRaw.nii.gz" }) {
    SCOPED_TRACE(name);
    ASSERT_EQ(this->openFile(sharedFile(name)), LoadEnd::LOADED);
    ASSERT_TRUE(this->nextFrame());
    EXPECT_LE(largest_difference(view_image(*this->window), render_image(name, {})), 2);
  }
}

#endif

// The files the file dialog's first filter, the one it shows, lets be chosen.
bool
dialog_offers(const QFileDialog & dialog, const QString & name)
{
  const QString filter = dialog.selectedNameFilter();
  const int open = filter.indexOf('('), close = filter.lastIndexOf(')');
  if (open < 0 || close < open) return false;
  return QDir::match(filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts), name);
}

// File > Open shows the volume formats the viewer reads, and File > Open
// folder opens a DICOM series, as a user chooses them in the dialogs.
TEST_F(ViewerWindowTest, OpenDialogsOfferEachFormatAndADicomSeriesFolder)
{
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  struct Choice { const char * action; const char * name; };
  for (const Choice & choice : { Choice{ "open", "formats/nifti/KmeansTest_T1UCharRaw.nii.gz" },
                                 Choice{ "open", "formats/nrrd/ch2_detached.nhdr" },
                                 Choice{ "open", "formats/dicom/MR_small.dcm" },
                                 Choice{ "open-folder", "formats/dicom/series_itk_t1_head_62slices" } }) {
    SCOPED_TRACE(choice.name);
    const QFileInfo chosen(QString::fromStdString(sharedFile(choice.name)));
    bool offered = false, answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
      QFileDialog * dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog || answered) return;
      answered = true;
      offered = chosen.isDir() ? dialog->testOption(QFileDialog::ShowDirsOnly)
                               : dialog_offers(*dialog, chosen.fileName());
      // Typed as a user would into the dialog's name field.
      QLineEdit * name = dialog->findChild<QLineEdit *>("fileNameEdit");
      if (name) name->setText(chosen.absoluteFilePath());
      else ADD_FAILURE() << "the dialog has no name field";
      QMetaObject::invokeMethod(dialog, name ? "accept" : "reject", Qt::QueuedConnection);
    });
    poll.start(20);
    QSignalSpy finished(this->window.get(), &ViewerWindow::loadFinished);
    QAction * action = this->window->findChild<QAction *>(choice.action);
    ASSERT_NE(action, nullptr);
    action->trigger();
    poll.stop();
    EXPECT_TRUE(offered);
    ASSERT_TRUE(finished.wait(FRAME_TIMEOUT_MS));
    EXPECT_TRUE(finished.front().front().toBool());
    ASSERT_NE(this->window->getShown(), nullptr);
    EXPECT_EQ(QFileInfo(QString::fromStdString(this->window->getShown()->options.input)).absoluteFilePath(),
              chosen.absoluteFilePath());
  }
}

// --help names each menu action's key as Qt reads it: a key text Qt
// does not take would leave the action without its shortcut.
TEST_F(ViewerWindowTest, KeyHelpNamesTheShortcutOfEveryAction)
{
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  const std::string help = orvane_tools::keyHelp("");
  for (size_t i = 0; i < orvane_tools::VIEWER_ACTION_COUNT; i++) {
    const orvane_tools::ViewerAction & entry = orvane_tools::VIEWER_ACTIONS[i];
    QAction * action = this->window->findChild<QAction *>(entry.id);
    ASSERT_NE(action, nullptr) << entry.id;
    const std::string keys = action->shortcut().toString(QKeySequence::PortableText).toStdString();
    EXPECT_FALSE(keys.empty()) << entry.id;
    EXPECT_NE(help.find(keys + " "), std::string::npos) << entry.id << ": " << keys;
  }
}

// A slice plane that misses the volume's box is refused as orvane-render
// refuses it, at start and for a file opened later whose box is flatter.
TEST_F(ViewerWindowTest, ObliquePlaneOutsideTheVolumeBoxIsAnError)
{
  std::vector<std::string> line = { "orvane-view", "--oblique", "0,0,1,5" };
  std::vector<char *> argv;
  for (std::string & arg : line) argv.push_back(&arg[0]);
  orvane_tools::Options missing;
  std::string error;
  ASSERT_TRUE(orvane_tools::parseOptions(orvane_tools::TOOL_VIEW, int(argv.size()), argv.data(),
                                         missing, error)) << error;
  ViewerWindow refused(missing);
  EXPECT_FALSE(refused.loadInitial(error));
  EXPECT_EQ(error, "built-in volume: the --oblique plane 0,0,1,5 misses the volume's box, "
                   "x -1 to 1, y -1 to 1, z -1 to 1");

  // z = 0.9 cuts the built-in cube, not the flatter head.
  ASSERT_NO_FATAL_FAILURE(this->open("", { "--oblique", "0,0,1,0.9" }));
  EXPECT_EQ(this->openFile(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol")), LoadEnd::NOT_LOADED);
  QMessageBox * box = this->window->findChild<QMessageBox *>();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->text().indexOf("misses the volume's box"), -1) << box->text().toStdString();
  EXPECT_NE(box->text().indexOf("z -0.726562 to 0.726562"), -1) << box->text().toStdString();
  box->accept();
}

// What the window showed at one step of a load's progress.
struct ProgressStep {
  orvane_tools::LoadStage stage;
  qulonglong done, total;
  bool dialogshown;
  int dialogvalue, dialogmaximum;
  bool drawsbefore;          // the scene shown before is what the view draws
};

// A load reads the file and windows its slices on a thread of its own:
// its progress dialog shows every stage advancing to its end while the
// scene shown before goes on being drawn, and the new scene replaces it
// once done.
TEST_F(ViewerWindowTest, LoadShowsItsProgressWhileTheSceneShownStaysDrawn)
{
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  const Png before = view_image(*this->window);
  this->window->setProgressDelay(0);
  std::vector<ProgressStep> steps;
  QObject::connect(this->window.get(), &ViewerWindow::loadProgress,
                   [&](int stage, qulonglong done, qulonglong total) {
    QProgressDialog * dialog = this->window->getProgress();
    const bool drawsbefore = (stage == int(orvane_tools::LoadStage::WINDOWING) && done == 1)
      ? view_image(*this->window).rgb == before.rgb : true;
    steps.push_back({ orvane_tools::LoadStage(stage), done, total, dialog && dialog->isVisible(),
                      dialog ? dialog->value() : -1, dialog ? dialog->maximum() : -1, drawsbefore });
  });
  const std::string file = sharedFile(MACAQUE);
  ASSERT_EQ(this->openFile(file), LoadEnd::LOADED);
  EXPECT_EQ(this->window->getProgress(), nullptr);
  ASSERT_FALSE(steps.empty());

  const qulonglong bytes = qulonglong(QFileInfo(QString::fromStdString(file)).size());
  qulonglong read = 0, windowed = 0;
  int stagesseen = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    const ProgressStep & step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_TRUE(step.dialogshown);
    EXPECT_TRUE(step.drawsbefore);
    if (i == 0 || step.stage != steps[i - 1].stage) stagesseen++;
    else EXPECT_GE(step.done, steps[i - 1].done);
    switch (step.stage) {
    case orvane_tools::LoadStage::READING:
      EXPECT_EQ(step.total, bytes);
      read = step.done;
      break;
    case orvane_tools::LoadStage::DECODING:
      EXPECT_EQ(step.dialogmaximum, 0) << "a stage of unknown length shows as busy";
      break;
    case orvane_tools::LoadStage::WINDOWING:
      EXPECT_EQ(step.total, 128u);
      EXPECT_EQ(step.dialogvalue, int(step.done * qulonglong(step.dialogmaximum) / step.total));
      windowed = step.done;
      break;
    }
  }
  EXPECT_EQ(stagesseen, 3) << "reading, decoding, windowing, in turn";
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(windowed, 128u);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_NE(view_image(*this->window).rgb, before.rgb);
  EXPECT_EQ(this->window->getShown()->scene.dimensions, SbVec3s(168, 206, 128));
}

// Cancelling a load with its progress dialog's button keeps the scene shown and
// opens no error dialog.
TEST_F(ViewerWindowTest, CancelledLoadKeepsTheSceneShown)
{
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  const Png before = view_image(*this->window);
  const orvane_view::ShownScene * shown = this->window->getShown();
  this->window->setProgressDelay(0);
  QObject::connect(this->window.get(), &ViewerWindow::loadProgress, [&]() {
    QProgressDialog * dialog = this->window->getProgress();
    QPushButton * cancel = dialog ? dialog->findChild<QPushButton *>() : nullptr;
    if (cancel && cancel->isVisible()) QTest::mouseClick(cancel, Qt::LeftButton);
  });
  EXPECT_EQ(this->openFile(sharedFile(MACAQUE)), LoadEnd::NOT_LOADED);
  EXPECT_EQ(this->window->findChild<QMessageBox *>(), nullptr);
  EXPECT_EQ(this->window->getShown(), shown);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_EQ(view_image(*this->window).rgb, before.rgb);
}

#if defined(ORVANE_RENDER_EXECUTABLE)

const char * const HEAD = "itk_t1_head_128x128x62_aniso_u8.vol";

// The composition keys switch the volume render node's composition: the
// next frame is orvane-render's image with that composition.
TEST_F(ViewerWindowTest, CompositionKeyGivesTheNextFrameThatComposition)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD)));
  const unsigned long before = this->window->getViewer()->getFrameCount();
  QTest::keyClick(this->window->getViewer()->getGLWidget(), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(this->window->getShown()->options.composition, orvane_tools::Composition::MIP);
  ASSERT_TRUE(wait_for_frame(*this->window, before));
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, { "--composition", "mip" })), 2);
  QTest::keyClick(this->window->getViewer()->getGLWidget(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, {})), 2);
}

// Dragging the window's low edge on the panel's histogram narrows the
// window: the next frame is orvane-render's with that window (a maximum
// intensity projection, where the map's rounding does not add up along
// the ray), and the path drawn is told.
TEST_F(ViewerWindowTest, DraggingTheWindowOnThePanelChangesTheNextFrame)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD), { "--composition", "mip" }));
  orvane_view::HistogramBar * bar = this->window->getPanel()->getHistogram();
  const std::vector<uint8_t> before = this->window->getViewer()->getImage();
  const int y = bar->height() / 2;
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(0), y));
  QMouseEvent move(QEvent::MouseMove, QPoint(bar->xOf(100), y), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(100), y));
  EXPECT_EQ(bar->getLow(), 100);
  EXPECT_EQ(bar->getHigh(), 255);
  EXPECT_NE(this->window->getPanel()->getWindowText().indexOf("100 to 255"), -1)
    << this->window->getPanel()->getWindowText().toStdString();
  ASSERT_TRUE(this->nextFrame());
  EXPECT_NE(this->window->getViewer()->getImage(), before);
  // The panel windows the interpolated voxels, orvane-render interpolates
  // windowed ones: they differ where the window's low edge cuts between
  // two neighbours, which in this noisy scan is in a few percent of the
  // pixels (rays sample between voxels along the view too: 7% here, up
  // to 1 in 12 allowed); the window itself changes far more of them.
  const Png expected = render_image(HEAD, { "--composition", "mip", "--window", "100,255" });
  const Png shown = view_image(*this->window);
  EXPECT_LT(pixels_off_by_more_than(shown, expected, 2), shown.rgb.size() / 3 / 12);
  EXPECT_GT(pixels_off_by_more_than(shown, render_image(HEAD, { "--composition", "mip" }), 2),
            shown.rgb.size() / 3 / 20) << "the window changed too little";
  EXPECT_NE(this->window->getPanel()->getPathText().indexOf("ray casting"), -1)
    << this->window->getPanel()->getPathText().toStdString();
}

// Presses the left button at value `from` on the panel's histogram,
// drags to value `to` and lets go there.
void
drag_on_bar(orvane_view::HistogramBar * bar, int from, int to, bool release = true)
{
  const int y = bar->height() / 2;
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(from), y));
  QMouseEvent move(QEvent::MouseMove, QPoint(bar->xOf(to), y), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  if (release) QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(to), y));
}

// The 3D view keeps the size asked for whatever the panel's texts say:
// files with window texts of different lengths, and a drag on the
// panel's window that rewrites its text at each move.
TEST_F(ViewerWindowTest, ViewKeepsTheSizeAskedForWhateverThePanelSays)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD), { "--size", "512x512" }));
  const QWidget * gl = this->window->getViewer()->getGLWidget();
  const QSize asked(512, 512);
  EXPECT_EQ(gl->size(), asked);
  const QString headtext = this->window->getPanel()->getWindowText();
  ASSERT_EQ(this->openFile(sharedFile(MACAQUE)), LoadEnd::LOADED);
  ASSERT_TRUE(this->settle());
  EXPECT_NE(this->window->getPanel()->getWindowText().size(), headtext.size());
  EXPECT_EQ(gl->size(), asked);
  orvane_view::HistogramBar * bar = this->window->getPanel()->getHistogram();
  const int y = bar->height() / 2;
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(bar->getLow()), y));
  for (int step = 1; step <= 4; step++) {
    const QPoint to(bar->xOf(bar->getLow()) + step * 13, y);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::qWait(SETTLE_MS);
    EXPECT_EQ(gl->size(), asked) << "during the drag, step " << step;
  }
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(bar->getLow()), y));
  ASSERT_TRUE(this->settle());
  EXPECT_EQ(gl->size(), asked);
}

// A warning longer than the status bar's room shows on its message line
// elided, whole in its tooltip; the line takes what the fixed-width
// read-outs leave at the view's default size, and the window keeps its
// width.
TEST_F(ViewerWindowTest, LongWarningShowsElidedWithTheWholeTextAsTooltip)
{
  ASSERT_NO_FATAL_FAILURE(this->open("", { "--size", "512x512" }));
  const int width = this->window->width();
  const std::string path(300, 'w');
  // The library's messages reach the window as in orvane-view.
  SoErrorCB * handler = SoDebugError::getHandlerCallback();
  void * handlerdata = SoDebugError::getHandlerData();
  orvane_tools::Messages::install("orvane-view", false);
  SoDebugError::postWarning("SoVRNiftiFileReader::setUserData", "'/%s': cannot be read", path.c_str());
  SoDebugError::setHandlerCallback(handler, handlerdata);
  const QString whole = "warning in SoVRNiftiFileReader::setUserData: '/" + QString::fromStdString(path) +
    "': cannot be read";
  EXPECT_EQ(this->window->getStatusMessage(), whole);
  const QLabel * line = this->window->findChild<QLabel *>("status-message");
  ASSERT_NE(line, nullptr);
  QTest::qWait(SETTLE_MS);
  EXPECT_EQ(line->toolTip(), whole);
  EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
  ASSERT_FALSE(line->text().isEmpty());
  EXPECT_TRUE(whole.startsWith(line->text().chopped(1))) << line->text().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
  const QStatusBar * bar = this->window->statusBar();
  int readouts = 0;
  for (const QLabel * label : bar->findChildren<QLabel *>()) {
    if (label != line && label->isVisible()) readouts += label->width();
  }
  EXPECT_GT(line->width(), bar->width() - readouts - 60);
  EXPECT_EQ(this->window->width(), width);
}

// The panel spans the 16-bit data's values, not only the window the
// voxels were made with: a drag inside that window changes only the
// colour table, one beyond it makes the voxels again when the button is
// let go, and the next frame is orvane-render's with the window dragged
// to.
TEST_F(ViewerWindowTest, DraggingTheWindowBeyondTheLoadedOneWidensIt)
{
  const std::vector<std::string> mip = { "--composition", "mip" };
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(MACAQUE), { "--composition", "mip", "--window",
                                                            "2000,12000" }));
  orvane_view::HistogramBar * bar = this->window->getPanel()->getHistogram();
  const orvane_tools::LoadedScene & scene = this->window->getShown()->scene;
  EXPECT_EQ(bar->getFirst(), 0);
  EXPECT_EQ(bar->getLast(), 65535);
  ASSERT_EQ(bar->getLow(), 2000);
  ASSERT_EQ(bar->getHigh(), 12000);
  const std::vector<uint8_t> loadedvoxels = scene.voxels;

  // Inside: the voxels stay as they were made.
  drag_on_bar(bar, 2000, 4000);
  const int low = bar->getLow();
  EXPECT_GT(low, 2000);
  EXPECT_EQ(scene.window.low, 2000);
  EXPECT_EQ(scene.window.high, 12000);
  EXPECT_TRUE(scene.voxels == loadedvoxels);

  // Beyond the high edge: the voxels follow when the button is let go,
  // not while the drag goes on.
  drag_on_bar(bar, 12000, 30000, false);
  const int high = bar->getHigh();
  EXPECT_GT(high, 25000);
  EXPECT_EQ(scene.window.high, 12000);
  EXPECT_TRUE(scene.voxels == loadedvoxels);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(high), bar->height() / 2));
  EXPECT_EQ(bar->getLow(), low);
  EXPECT_EQ(bar->getHigh(), high);
  EXPECT_EQ(scene.window.low, low);
  EXPECT_EQ(scene.window.high, high);
  const QString text = this->window->getPanel()->getWindowText();
  EXPECT_NE(text.indexOf(QString("%1 to %2").arg(low).arg(high)), -1) << text.toStdString();

  ASSERT_TRUE(this->nextFrame());
  const Png shown = view_image(*this->window);
  std::vector<std::string> dragged = mip;
  dragged.insert(dragged.end(), { "--window", std::to_string(low) + "," + std::to_string(high) });
  const Png expected = render_image(MACAQUE, dragged);
  // The voxels are made as orvane-render makes them: no interpolated
  // voxels are windowed here, unlike a drag inside the loaded window.
  EXPECT_LE(largest_difference(shown, expected), 2);
  // The brain covers a small part of the view; most of it changes.
  std::vector<std::string> loaded = mip;
  loaded.insert(loaded.end(), { "--window", "2000,12000" });
  const Png before = render_image(MACAQUE, loaded);
  Png blank = before;
  std::fill(blank.rgb.begin(), blank.rgb.end(), 0);
  EXPECT_GT(pixels_off_by_more_than(shown, before, 2), pixels_off_by_more_than(before, blank, 2) / 2)
    << "the window changed too little";
}

#endif

// F5 shows a slice across each axis, page up moves the z slice by one
// layer: each changes the next frame.
TEST_F(ViewerWindowTest, SlicesShownAndMovedByKeysChangeTheNextFrame)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD)));
  QWidget * gl = this->window->getViewer()->getGLWidget();
  const Png volume = view_image(*this->window);
  QTest::keyClick(gl, Qt::Key_F5);
  ASSERT_TRUE(this->window->getSlices()->isShown());
  ASSERT_TRUE(this->nextFrame());
  const Png sliced = view_image(*this->window);
  EXPECT_NE(sliced.rgb, volume.rgb);
  const int index = this->window->getSlices()->getIndex(2);
  QTest::keyClick(gl, Qt::Key_PageUp);
  EXPECT_EQ(this->window->getSlices()->getIndex(2), index + 1);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_NE(view_image(*this->window).rgb, sliced.rgb);
  QTest::keyClick(gl, Qt::Key_PageDown);
  EXPECT_EQ(this->window->getSlices()->getIndex(2), index);
  EXPECT_EQ(view_image(*this->window).rgb, sliced.rgb);
}

// F7 shows and hides the orientation labels: the next frame is
// orvane-render's with and without --orientation.
TEST_F(ViewerWindowTest, OrientationKeyShowsAndHidesTheLabels)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD)));
  QWidget * gl = this->window->getViewer()->getGLWidget();
  const Png plain = render_image(HEAD, {});
  EXPECT_LE(largest_difference(view_image(*this->window), plain), 2);
  QTest::keyClick(gl, Qt::Key_F7);
  ASSERT_TRUE(this->nextFrame());
  const Png labelled = view_image(*this->window);
  EXPECT_GT(largest_difference(labelled, plain), 100);
  EXPECT_LE(largest_difference(labelled, render_image(HEAD, { "--orientation" })), 2);
  QTest::keyClick(gl, Qt::Key_F7);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_LE(largest_difference(view_image(*this->window), plain), 2);
}

// The pixels painted in the labels' colour, where either image has them,
// as a string of 0 and 1: the text and bars the overlays painted.
std::string
label_pixels(const Png & png)
{
  std::string pixels;
  for (size_t i = 0; i + 2 < png.rgb.size(); i += 3) {
    const uint8_t * p = &png.rgb[i];
    pixels += (p[0] > 250 && p[1] > 250 && p[2] > 150 && p[2] < 170) ? '1' : '0';
  }
  return pixels;
}

// Ctrl+L and Ctrl+I show and hide the colour legend and the annotation:
// the next frame is orvane-render's with --legend and --annotate; both
// follow the window dragged on the panel, their text that of
// orvane-render's image of that window.
TEST_F(ViewerWindowTest, LegendAndAnnotationKeysShowThemAndTheyFollowTheWindow)
{
  const std::vector<std::string> mip = { "--composition", "mip" };
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD), mip));
  QWidget * gl = this->window->getViewer()->getGLWidget();
  const Png plain = render_image(HEAD, mip);
  QTest::keyClick(gl, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(this->nextFrame());
  std::vector<std::string> legend = mip;
  legend.push_back("--legend");
  const Png withlegend = view_image(*this->window);
  EXPECT_GT(largest_difference(withlegend, plain), 100);
  EXPECT_LE(largest_difference(withlegend, render_image(HEAD, legend)), 2);
  QTest::keyClick(gl, Qt::Key_I, Qt::ControlModifier);
  ASSERT_TRUE(this->nextFrame());
  std::vector<std::string> both = legend;
  both.push_back("--annotate");
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, both)), 2);

  drag_on_bar(this->window->getPanel()->getHistogram(), 0, 100);
  ASSERT_TRUE(this->nextFrame());
  both.insert(both.end(), { "--window", "100,255" });
  const std::string shown = label_pixels(view_image(*this->window));
  EXPECT_EQ(shown, label_pixels(render_image(HEAD, both)));
  EXPECT_NE(shown, label_pixels(render_image(HEAD, { "--composition", "mip", "--legend", "--annotate" })));

  QTest::keyClick(gl, Qt::Key_L, Qt::ControlModifier);
  QTest::keyClick(gl, Qt::Key_I, Qt::ControlModifier);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_EQ(label_pixels(view_image(*this->window)), label_pixels(plain));
}

// --- the value under the pointer ---------------------------------------------

// A 16-bit volume whose voxels all differ and lie above 255: the value
// shown names the voxel, and the windowed byte drawn, shown in place of
// the stored value, would not match.
const SbVec3s POINTER_VOLUME(8, 6, 5);
const int POINTER_BASE = 1000, POINTER_STEP = 50;

int
pointer_volume_value(const SbVec3s & voxel)
{
  const int index = (voxel[2] * POINTER_VOLUME[1] + voxel[1]) * POINTER_VOLUME[0] + voxel[0];
  return POINTER_BASE + POINTER_STEP * index;
}

void
write_pointer_volume(const std::string & path)
{
  orvane_test::VolHeaderFields header;
  header.width = uint32_t(POINTER_VOLUME[0]);
  header.height = uint32_t(POINTER_VOLUME[1]);
  header.images = uint32_t(POINTER_VOLUME[2]);
  header.bitspervoxel = 16;
  header.indexbits = 8;
  std::vector<uint8_t> voxels;
  for (short z = 0; z < POINTER_VOLUME[2]; z++) {
    for (short y = 0; y < POINTER_VOLUME[1]; y++) {
      for (short x = 0; x < POINTER_VOLUME[0]; x++) {
        const int value = pointer_volume_value(SbVec3s(x, y, z));
        // Little-endian, as the format stores 16-bit voxels.
        voxels.push_back(uint8_t(value & 0xff));
        voxels.push_back(uint8_t(value >> 8));
      }
    }
  }
  orvane_test::writeFile(path, orvane_test::volFileBytes(header, voxels));
}

std::string
voxel_text(const SbVec3s & voxel)
{
  return "voxel (" + std::to_string(voxel[0]) + ", " + std::to_string(voxel[1]) + ", " +
    std::to_string(voxel[2]) + "): " + std::to_string(pointer_volume_value(voxel));
}

// Where `world` shows in a view of `size` pixels through `camera`, in
// Qt's widget coordinates (rows counted downwards). A camera fitted to
// its viewport spans the view's shorter side with its height angle (an
// orthographic camera with its height): in a view taller than wide that
// is the width.
QPoint
pointer_over(const SoCamera & camera, const SbVec2s & size, const SbVec3f & world)
{
  SbVec3f eye;
  camera.orientation.getValue().inverse().multVec(world - camera.position.getValue(), eye);
  const float shorter = float(std::min(size[0], size[1]));
  float pixels;   // per unit across the line of sight at the point
  if (camera.isOfType(SoPerspectiveCamera::getClassTypeId())) {
    const float angle = static_cast<const SoPerspectiveCamera &>(camera).heightAngle.getValue();
    pixels = shorter / 2.0f / std::tan(angle / 2.0f) / -eye[2];
  }
  else {
    pixels = shorter / static_cast<const SoOrthographicCamera &>(camera).height.getValue();
  }
  const float x = float(size[0]) / 2.0f + eye[0] * pixels;
  const float y = float(size[1]) / 2.0f + eye[1] * pixels;
  return QPoint(int(std::floor(x)), size[1] - 1 - int(std::floor(y)));
}

void
move_pointer(QWidget * widget, const QPoint & point)
{
  QMouseEvent move(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// The colour of the last frame under widget point `point`.
std::vector<uint8_t>
drawn_at(const orvane_view::VolumeViewer & viewer, const QPoint & point)
{
  const int row = viewer.getImageHeight() - 1 - point.y();
  const size_t index = size_t(row) * size_t(viewer.getImageWidth()) + size_t(point.x());
  const uint8_t * pixel = &viewer.getImage()[index * 4];
  return std::vector<uint8_t>(pixel, pixel + 3);
}

// What the pointer aims at for the voxel of a case.
enum class Aim {
  SLICE,       // the voxel's centre, where the slice through its layer is drawn
  FRONT_FACE,  // the middle of the voxel's face on the volume's side towards the camera
};

struct PointerCase {
  const char * name;
  std::vector<std::string> options;
  Aim aim;
  SbVec3s voxel;
  bool wide;   // the view widened to wider than tall (the window's own is taller)
};

void
PrintTo(const PointerCase & c, std::ostream * os)
{
  *os << c.name;
}

class PointerValue : public ViewerWindowTest, public ::testing::WithParamInterface<PointerCase> {
protected:
  void openVolume(const std::vector<std::string> & args, const std::string & window = "1000,13000") {
    write_pointer_volume(this->dir.file("pointer.vol"));
    std::vector<std::string> line = { "--window", window };
    line.insert(line.end(), args.begin(), args.end());
    this->open(this->dir.file("pointer.vol"), line);
    ASSERT_TRUE(this->settleView());
  }
  // Widens the window until the 3D view is wider than tall.
  bool widenView(void) {
    QWidget * gl = this->window->getViewer()->getGLWidget();
    this->window->resize(this->window->width() + 2 * gl->height(), this->window->height());
    return QTest::qWaitFor([&]() { return gl->width() > gl->height(); }, FRAME_TIMEOUT_MS) &&
      this->settleView();
  }
  // Waits until the viewer's viewport, in which the events' coordinates
  // are counted and the picks are made, has the widget's size (the
  // window's sizing reaches the widget from the X server, the viewer
  // after it), and for a frame drawn at that size.
  bool settleView(void) {
    orvane_view::VolumeViewer * viewer = this->window->getViewer();
    auto settled = [viewer]() {
      const SbVec2s size = viewer->getViewportRegion().getViewportSizePixels();
      return size[0] == viewer->getGLWidget()->width() && size[1] == viewer->getGLWidget()->height();
    };
    return QTest::qWaitFor(settled, FRAME_TIMEOUT_MS) && this->nextFrame() && settled();
  }
  // The pointer's place over `world` in the view as it is now.
  QPoint pointerOver(const SbVec3f & world) {
    EXPECT_TRUE(this->settleView());
    orvane_view::VolumeViewer * viewer = this->window->getViewer();
    EXPECT_EQ(viewer->getCamera()->viewportMapping.getValue(), int(SoCamera::ADJUST_CAMERA));
    return pointer_over(*viewer->getCamera(), viewer->getViewportRegion().getViewportSizePixels(), world);
  }
  // The point the pointer aims at for `voxel`.
  // In the data node's box, then placed in the world as the tool places it.
  SbVec3f aimAt(const SbVec3s & voxel, Aim aim) const {
    const orvane_tools::LoadedScene & scene = this->window->getShown()->scene;
    const SbBox3f & box = scene.volumebox;
    SbVec3f local;
    for (int axis = 0; axis < 3; axis++) {
      const float step = (box.getMax()[axis] - box.getMin()[axis]) / scene.dimensions[axis];
      local[axis] = box.getMin()[axis] + (voxel[axis] + 0.5f) * step;
    }
    if (aim == Aim::FRONT_FACE) {
      // The face the camera looks at most squarely.
      SbVec3f view;
      this->window->getViewer()->getCamera()->orientation.getValue().multVec(SbVec3f(0.0f, 0.0f, -1.0f),
                                                                            view);
      const SbVec3f direction = scene.placement.directionToBox(view);
      int face = 0;
      for (int axis = 1; axis < 3; axis++) {
        if (std::fabs(direction[axis]) > std::fabs(direction[face])) face = axis;
      }
      local[face] = direction[face] < 0.0f ? box.getMax()[face] : box.getMin()[face];
    }
    SbVec3f world;
    scene.placement.boxToWorld().multVecMatrix(local, world);
    return world;
  }

  orvane_test::TempDir dir;
};

// The pointer over a known voxel, placed by the camera's projection
// computed here, shows that voxel and its stored 16-bit value.
TEST_P(PointerValue, StatusBarShowsTheVoxelUnderThePointer)
{
  const PointerCase & c = GetParam();
  ASSERT_NO_FATAL_FAILURE(this->openVolume(c.options));
  if (c.wide) ASSERT_TRUE(this->widenView());
  const SbVec3f world = this->aimAt(c.voxel, c.aim);
  move_pointer(this->window->getViewer()->getGLWidget(), this->pointerOver(world));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(c.voxel));
}

INSTANTIATE_TEST_SUITE_P(Views, PointerValue, ::testing::Values(
  PointerCase{ "SliceStraightOn", { "--ortho", "z:2" }, Aim::SLICE, SbVec3s(5, 1, 2), false },
  PointerCase{ "SliceStraightOnWide", { "--ortho", "z:3" }, Aim::SLICE, SbVec3s(1, 4, 3), true },
  PointerCase{ "SliceTurned", { "--ortho", "z:2", "--azimuth", "30", "--elevation", "20" }, Aim::SLICE,
               SbVec3s(2, 4, 2), false },
  // Turned so far that the layer's lower face, half a voxel behind the
  // slice drawn, lies under a neighbour of the voxel aimed at.
  PointerCase{ "SliceSeenSlantwise", { "--ortho", "z:2", "--azimuth", "60" }, Aim::SLICE, SbVec3s(4, 3, 2),
               false },
  PointerCase{ "SliceSeenSlantwiseOrthographic", { "--ortho", "z:2", "--azimuth", "-65", "--orthographic" },
               Aim::SLICE, SbVec3s(4, 3, 2), false },
  PointerCase{ "SliceSeenSlantwiseFromBelow", { "--ortho", "y:2", "--elevation", "-60" }, Aim::SLICE,
               SbVec3s(5, 2, 3), true },
  PointerCase{ "SliceAcrossXTurnedWide", { "--ortho", "x:3", "--azimuth", "-20", "--elevation", "-15" },
               Aim::SLICE, SbVec3s(3, 2, 1), true },
  PointerCase{ "SliceOrthographic", { "--ortho", "y:4", "--orthographic", "--azimuth", "25" }, Aim::SLICE,
               SbVec3s(6, 4, 3), false },
  // A VOL file has z up, and the camera starts on the +y side.
  PointerCase{ "VolumeRenderStraightOn", {}, Aim::FRONT_FACE, SbVec3s(3, 5, 1), false },
  PointerCase{ "VolumeRenderYUpStraightOn", { "--up", "y" }, Aim::FRONT_FACE, SbVec3s(3, 4, 4), false },
  PointerCase{ "VolumeRenderTurnedWide", { "--azimuth", "-25", "--elevation", "15" }, Aim::FRONT_FACE,
               SbVec3s(5, 5, 2), true },
  // The skin is seen from above, front and right: the front face most squarely.
  PointerCase{ "Skin", { "--skin" }, Aim::FRONT_FACE, SbVec3s(3, 5, 2), false }),
  [](const ::testing::TestParamInfo<PointerCase> & info) { return std::string(info.param.name); });

// The value follows the pointer: it changes over another voxel, clears
// over the background and when the pointer leaves the view.
TEST_F(PointerValue, StatusValueFollowsThePointerAndClearsOffTheVolume)
{
  ASSERT_NO_FATAL_FAILURE(this->openVolume({ "--ortho", "z:2" }));
  const orvane_view::VolumeViewer & viewer = *this->window->getViewer();
  QWidget * gl = viewer.getGLWidget();
  const SbVec3s first(1, 1, 2), second(6, 3, 2);
  const QPoint over = this->pointerOver(this->aimAt(first, Aim::SLICE));
  move_pointer(gl, over);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(first));
  move_pointer(gl, this->pointerOver(this->aimAt(second, Aim::SLICE)));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(second));
  // A corner of the view lies outside the volume: the picture shows the
  // background there, and the slice where the pointer found a voxel.
  const QPoint corner(1, 1);
  move_pointer(gl, corner);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), "");
  ASSERT_EQ(viewer.getImageWidth(), gl->width());
  ASSERT_EQ(viewer.getImageHeight(), gl->height());
  EXPECT_NE(drawn_at(viewer, over), drawn_at(viewer, corner));
  move_pointer(gl, this->pointerOver(this->aimAt(first, Aim::SLICE)));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(first));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(gl, &leave);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), "");
}

#ifdef ORVANE_VIEW_TEST_NIFTI
// A NIfTI file's sform and its largest voxel spacing, read with nifticlib.
bool
read_sform(const std::string & file, nifti_dmat44 & sform, double & voxel)
{
  nifti_image * header = nifti_image_read(file.c_str(), 0);
  if (!header) return false;
  sform = header->sto_xyz;
  voxel = std::max({ header->dx, header->dy, header->dz });
  nifti_image_free(header);
  return true;
}

// A voxel's centre in patient mm as the sform places it.
void
sform_point(const nifti_dmat44 & sform, const SbVec3s & voxel, double patient[3])
{
  for (int row = 0; row < 3; row++) {
    patient[row] = sform.m[row][0] * voxel[0] + sform.m[row][1] * voxel[1] + sform.m[row][2] * voxel[2] +
      sform.m[row][3];
  }
}

double
mm_between(const double a[3], const double b[3])
{
  return std::sqrt(std::pow(b[0] - a[0], 2) + std::pow(b[1] - a[1], 2) + std::pow(b[2] - a[2], 2));
}

// In patient space the status bar adds the pointer's patient position in
// mm: over the centre of a voxel of a slice, that voxel's centre as the
// file's sform places it (read here with nifticlib), within half a voxel.
// The file is stored LSA, so a mix-up of axes or signs is far off.
TEST_F(PointerValue, PatientPositionInMmIsTheFilesOwn)
{
  const std::string file = sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz");
  nifti_image * header = nifti_image_read(file.c_str(), 0);
  ASSERT_NE(header, nullptr);
  const nifti_dmat44 sform = header->sto_xyz;
  const double spacing[3] = { header->dx, header->dy, header->dz };
  nifti_image_free(header);
  // Big enough that a pixel is well under half a voxel.
  this->open(file, { "--ortho", "y:40", "--size", "480x480" });
  ASSERT_TRUE(this->settleView());
  for (const SbVec3s & voxel : { SbVec3s(64, 40, 31), SbVec3s(20, 40, 50), SbVec3s(100, 40, 10) }) {
    move_pointer(this->window->getViewer()->getGLWidget(),
                 this->pointerOver(this->aimAt(voxel, Aim::SLICE)));
    const std::string text = this->window->getStatusValue().toStdString();
    double mm[3];
    const size_t at = text.find("  at R ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(sscanf(text.c_str() + at, "  at R %lf, A %lf, S %lf mm", &mm[0], &mm[1], &mm[2]), 3)
      << text;
    const std::string index = "voxel (" + std::to_string(voxel[0]) + ", " + std::to_string(voxel[1]) +
      ", " + std::to_string(voxel[2]) + ")";
    SCOPED_TRACE(index);
    EXPECT_EQ(text.compare(0, index.size(), index), 0) << text;
    for (int row = 0; row < 3; row++) {
      // NIfTI's RAS+ world, x, y and z scaled by the voxel index.
      const double expected = sform.m[row][0] * voxel[0] + sform.m[row][1] * voxel[1] +
        sform.m[row][2] * voxel[2] + sform.m[row][3];
      // The across-slice axis too: the slice is drawn at the layer's centre.
      EXPECT_NEAR(mm[row], expected, 0.5 * std::min({ spacing[0], spacing[1], spacing[2] }))
        << "patient axis " << "RAS"[row] << ": " << text;
    }
  }
}

// The ruler (F8): two clicks on the slice over two voxels' centres
// measure the distance of their centres in the file's mm (its sform,
// read here), within one voxel; the status line says it; F9 writes the
// line, its ends in patient mm, as an Inventor file; F8 again turns the
// ruler off.
TEST_F(PointerValue, RulerMeasuresTheMmBetweenTwoClickedVoxels)
{
  const std::string file = sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz");
  nifti_dmat44 sform;
  double voxel = 0.0;
  ASSERT_TRUE(read_sform(file, sform, voxel));
  this->open(file, { "--ortho", "y:40", "--size", "480x480" });
  ASSERT_TRUE(this->settleView());
  orvane_view::VolumeViewer * viewer = this->window->getViewer();
  QWidget * gl = viewer->getGLWidget();
  QTest::keyClick(gl, Qt::Key_F8);
  ASSERT_TRUE(viewer->isRulerOn());
  const SbVec3s ends[2] = { SbVec3s(20, 40, 10), SbVec3s(100, 40, 50) };
  double patient[2][3];
  for (int end = 0; end < 2; end++) {
    sform_point(sform, ends[end], patient[end]);
    const QPoint at = this->pointerOver(this->aimAt(ends[end], Aim::SLICE));
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, at, Qt::LeftButton);
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  const double expected = mm_between(patient[0], patient[1]);
  EXPECT_NEAR(viewer->getRulerLength(), expected, voxel);
  const std::string message = this->window->getStatusMessage().toStdString();
  double shown = 0.0;
  ASSERT_EQ(sscanf(message.c_str(), "ruler: %lf mm", &shown), 1) << message;
  EXPECT_NEAR(shown, viewer->getRulerLength(), 0.051);

  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path(""))));
  QTest::keyClick(gl, Qt::Key_F9);
  QDir::setCurrent(working);
  const std::string line = orvane_test::readText(dir.path("orvane-view_ruler_0.iv"));
  const size_t point = line.find("point [");
  ASSERT_NE(point, std::string::npos) << line;
  double written[2][3];
  ASSERT_EQ(sscanf(line.c_str() + point, "point [ %lf %lf %lf, %lf %lf %lf ]", &written[0][0],
                   &written[0][1], &written[0][2], &written[1][0], &written[1][1], &written[1][2]), 6)
    << line;
  for (int end = 0; end < 2; end++) {
    for (int row = 0; row < 3; row++) EXPECT_NEAR(written[end][row], patient[end][row], voxel);
  }

  // Off, the line goes and clicks set no end.
  QTest::keyClick(gl, Qt::Key_F8);
  EXPECT_FALSE(viewer->isRulerOn());
  const QPoint at = this->pointerOver(this->aimAt(ends[0], Aim::SLICE));
  for (int click = 0; click < 2; click++) {
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, at, Qt::LeftButton);
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  EXPECT_LT(viewer->getRulerLength(), 0.0);
}
#endif

// The crop box (F10) under the pointer: dragging the tab in the middle of
// the right edge of the face the camera looks at (x's high face; the box
// is -1 to 1 along x, 8 voxels) three voxels inwards moves that face of
// the crop to the end of voxel 4, and only that face; the picture then
// shows the background where the volume was beyond it. The box turns
// the examiner to picking while shown, the value under the pointer still
// the volume's; F10 again hides it, the crop kept.
TEST_F(PointerValue, CropBoxDragMovesAFaceOfTheCrop)
{
  ASSERT_NO_FATAL_FAILURE(this->openVolume({}));
  orvane_view::VolumeViewer * viewer = this->window->getViewer();
  QWidget * gl = viewer->getGLWidget();
  orvane_view::CropBox * box = this->window->getCropBox();
  ASSERT_NE(box, nullptr);
  QTest::keyClick(gl, Qt::Key_F10);
  ASSERT_TRUE(box->isShown());
  EXPECT_FALSE(viewer->isViewing());
  ASSERT_TRUE(this->nextFrame());
  // The box's faces over the volume hide none of its values.
  const SbVec3s pointed(3, 5, 1);
  move_pointer(gl, this->pointerOver(this->aimAt(pointed, Aim::FRONT_FACE)));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(pointed));
  const float front = this->window->getShown()->scene.volumebox.getMax()[1];
  // Between the face's new place and its old one, halfway up.
  const QPoint beyond = this->pointerOver(SbVec3f(0.625f, front, 0.0f));
  const std::vector<uint8_t> background = { 0, 0, 0 };
  EXPECT_NE(drawn_at(*viewer, beyond), background) << "the volume is not drawn there";

  const float voxel = 0.25f, inside = 0.01f;
  const QPoint from = this->pointerOver(SbVec3f(1.0f - inside, front, 0.0f));
  const QPoint to = this->pointerOver(SbVec3f(1.0f - 3.0f * voxel - inside, front, 0.0f));
  move_pointer(gl, from);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int step = 1; step <= 4; step++) {
    const QPoint at = from + (to - from) * step / 4;
    orvane_test::sendWindowMouse(gl, QEvent::MouseMove, at, Qt::LeftButton);
  }
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, to, Qt::NoButton);
  int first[3], last[3];
  box->voxels(first, last);
  const int expectedfirst[3] = { 0, 0, 0 }, expectedlast[3] = { 4, 5, 4 };
  for (int axis = 0; axis < 3; axis++) {
    EXPECT_EQ(first[axis], expectedfirst[axis]) << "axis " << axis;
    EXPECT_EQ(last[axis], expectedlast[axis]) << "axis " << axis;
  }
  EXPECT_EQ(this->window->getStatusMessage().toStdString(), "crop: voxels 0:4,0:5,0:4");
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !viewer->isEditing(); }, FRAME_TIMEOUT_MS));
  ASSERT_TRUE(this->nextFrame());
  EXPECT_EQ(drawn_at(*viewer, beyond), background) << "the volume is drawn beyond the crop";

  QTest::keyClick(gl, Qt::Key_F10);
  EXPECT_FALSE(box->isShown());
  EXPECT_TRUE(viewer->isViewing());
  box->voxels(first, last);
  EXPECT_EQ(last[0], 4);
}

// An oblique slice, the plane x + z = 0 seen straight on, shows the
// voxel its plane cuts under the pointer: the point (-0.2, -0.125, 0.2)
// of the plane lies in voxel (3, 2, 3) of the box (-1, -0.75, -0.625) to
// (1, 0.75, 0.625), a fifth of a voxel or more from its faces.
TEST_F(PointerValue, ObliqueSliceShowsTheVoxelItsPlaneCutsUnderThePointer)
{
  ASSERT_NO_FATAL_FAILURE(this->openVolume({ "--oblique", "1,0,1,0" }));
  const SbBox3f & box = this->window->getShown()->scene.volumebox;
  ASSERT_EQ(box, SbBox3f(-1.0f, -0.75f, -0.625f, 1.0f, 0.75f, 0.625f));
  move_pointer(this->window->getViewer()->getGLWidget(),
               this->pointerOver(SbVec3f(-0.2f, -0.125f, 0.2f)));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(SbVec3s(3, 2, 3)));
}

// With the slices the key shows, the value is the nearest slice's under
// the pointer, also behind a voxel the volume render shows in front; the
// volume render's first voxel shown only where no slice is hit. The
// value follows a slice that moves under the pointer.
// The window leaves every voxel clear but the top of the last layers
// (values from 12050, 5% into the window); the camera looks down y, so
// the slice across y is seen straight on, the other two edge on.
TEST_F(PointerValue, SlicesShownByTheKeyArePickedBeforeTheVolumeRenderAndFollowedAsTheyMove)
{
  ASSERT_NO_FATAL_FAILURE(this->openVolume({}, "12000,13000"));
  QWidget * gl = this->window->getViewer()->getGLWidget();
  QTest::keyClick(gl, Qt::Key_F5);
  ASSERT_TRUE(this->window->getSlices()->isShown());
  ASSERT_EQ(this->window->getSlices()->getIndex(1), 3);
  ASSERT_TRUE(this->nextFrame());
  // Voxels (5, 4, 4) and (5, 5, 4) are shown in front of the slice's (5, 3, 4).
  const SbVec3s onslice(1, 3, 1), behindshown(5, 3, 4), shown(5, 5, 4);
  ASSERT_GE(pointer_volume_value(SbVec3s(5, 4, 4)), 12050);
  move_pointer(gl, this->pointerOver(this->aimAt(behindshown, Aim::SLICE)));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(behindshown));
  move_pointer(gl, this->pointerOver(this->aimAt(shown, Aim::FRONT_FACE)));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(behindshown));
  const QPoint over = this->pointerOver(this->aimAt(onslice, Aim::SLICE));
  move_pointer(gl, over);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(onslice));

  // The slice moved under the resting pointer, by the keys and by the
  // wheel, shows its new layer's voxel there; hidden, it leaves only
  // clear voxels under the pointer.
  QTest::keyClick(gl, Qt::Key_F6);
  QTest::keyClick(gl, Qt::Key_F6);
  ASSERT_EQ(this->window->getSlices()->getCurrentAxis(), 1);
  QTest::keyClick(gl, Qt::Key_PageUp);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(SbVec3s(1, 4, 1)));
  QWheelEvent wheel(QPointF(over), QPointF(gl->mapToGlobal(over)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(gl, &wheel);
  EXPECT_EQ(this->window->getSlices()->getIndex(1), 5);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(SbVec3s(1, 5, 1)));
  QTest::keyClick(gl, Qt::Key_F5);
  ASSERT_FALSE(this->window->getSlices()->isShown());
  EXPECT_EQ(this->window->getStatusValue().toStdString(), "");
  move_pointer(gl, this->pointerOver(this->aimAt(shown, Aim::FRONT_FACE)));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), voxel_text(shown));
}

#ifdef ORVANE_HAVE_NIFTI_READER
// A NIfTI-1 file of the pointer volume's shape, without orientation:
// int16 values (NIfTI type 4) or float32 ones (16), `value` of each voxel.
void
write_pointer_nifti(const std::string & path, bool floats, const std::function<double(const SbVec3s &)> & value)
{
  std::vector<uint8_t> bytes(352, 0);   // the header and an empty extension flag
  auto put = [&bytes](size_t offset, const void * field, size_t size) {
    std::memcpy(&bytes[offset], field, size);
  };
  const int32_t headersize = 348;
  put(0, &headersize, 4);
  const int16_t dims[8] = { 3, POINTER_VOLUME[0], POINTER_VOLUME[1], POINTER_VOLUME[2], 1, 1, 1, 1 };
  put(40, dims, sizeof(dims));
  const int16_t type = floats ? 16 : 4, bits = floats ? 32 : 16;
  put(70, &type, 2);
  put(72, &bits, 2);
  const float spacing[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
  put(76, spacing, sizeof(spacing));
  const float offset = 352.0f;
  put(108, &offset, 4);
  put(344, "n+1", 4);
  for (short z = 0; z < POINTER_VOLUME[2]; z++) {
    for (short y = 0; y < POINTER_VOLUME[1]; y++) {
      for (short x = 0; x < POINTER_VOLUME[0]; x++) {
        const double v = value(SbVec3s(x, y, z));
        uint8_t voxel[4];
        if (floats) {
          const float f = float(v);
          std::memcpy(voxel, &f, 4);
        }
        else {
          const int16_t i = int16_t(v);
          std::memcpy(voxel, &i, 2);
        }
        bytes.insert(bytes.end(), voxel, voxel + bits / 8);
      }
    }
  }
  orvane_test::writeFile(path, bytes);
}

// The number after `prefix` in `text`; NaN without it.
double
number_after(const std::string & text, const std::string & prefix)
{
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + prefix.size(), nullptr);
}

// A file with a value mapping shows its own values, not the stored
// 16-bit ones: under the pointer and in the panel's window, given on
// the command line in the file's units. Whole values (negative int16
// values, kept by a shift) are shown exactly; float values, stored
// through a slope, to within one step of it.
TEST_F(PointerValue, FileWithAValueMappingShowsTheFilesValues)
{
  struct Case {
    bool floats;
    std::function<double(const SbVec3s &)> value;
    const char * window;
    double low, high;   // the window in the file's units
  };
  const Case cases[] = {
    { false, [](const SbVec3s & v) { return pointer_volume_value(v) - 2000.0; }, "-500,9000", -500, 9000 },
    { true, [](const SbVec3s & v) { return pointer_volume_value(v) * 0.25; }, "500,3000", 500, 3000 },
  };
  const SbVec3s voxels[] = { SbVec3s(5, 1, 2), SbVec3s(0, 0, 2), SbVec3s(7, 5, 2) };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.floats ? "float32" : "int16");
    const std::string path = this->dir.file(c.floats ? "float.nii" : "int16.nii");
    write_pointer_nifti(path, c.floats, c.value);
    this->options = orvane_tools::Options();   // the last case's input gone
    ASSERT_NO_FATAL_FAILURE(this->open(path, { "--window", c.window, "--ortho", "z:2" }));
    ASSERT_TRUE(this->settleView());
    // A step of the stored values in the file's units.
    const double step = c.floats ? (pointer_volume_value(SbVec3s(7, 5, 4)) - POINTER_BASE) * 0.25 / 65535.0
                                 : 0.0;
    for (const SbVec3s & voxel : voxels) {
      move_pointer(this->window->getViewer()->getGLWidget(), this->pointerOver(this->aimAt(voxel, Aim::SLICE)));
      const std::string shown = this->window->getStatusValue().toStdString();
      const std::string place = "voxel (" + std::to_string(voxel[0]) + ", " + std::to_string(voxel[1]) + ", " +
        std::to_string(voxel[2]) + "): ";
      if (c.floats) EXPECT_NEAR(number_after(shown, place), c.value(voxel), step) << shown;
      else EXPECT_EQ(shown, place + std::to_string(int(c.value(voxel))));
    }
    const std::string text = this->window->getPanel()->getWindowText().toStdString();
    if (c.floats) {
      EXPECT_NEAR(number_after(text, "Window: "), c.low, step) << text;
      EXPECT_NEAR(number_after(text, " to "), c.high, step) << text;
      EXPECT_NE(text.find("."), std::string::npos) << text;
    }
    else {
      EXPECT_EQ(text, "Window: -500 to 9000 (data units; the voxels span -500 to 9000)");
    }
  }
}
#endif

// --- turning the view ------------------------------------------------------

// The sum of the colour components of RGBA bytes.
double
colour_sum(const std::vector<uint8_t> & rgba)
{
  double sum = 0.0;
  for (size_t i = 0; i < rgba.size(); i++) {
    if (i % 4 != 3) sum += rgba[i];
  }
  return sum;
}

// While the left button turns the view its frames are drawn with half
// the slices at half the size; the frame when the button is let go is
// the full picture, the one drawImage() gives at the same camera, also
// while the drag lasts.
TEST_F(ViewerWindowTest, TurningDrawsReducedFramesAndTheFullPictureWhenItEnds)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol")));
  orvane_view::VolumeViewer * viewer = this->window->getViewer();
  orvane_tools::VolumeLook * look = this->window->getShown()->scene.look.get();
  ASSERT_NE(look, nullptr);
  ASSERT_FALSE(viewer->wasLastFrameReduced());
  QWidget * gl = viewer->getGLWidget();
  // The size frames are drawn at now (the status bar's texts can change
  // the widget's by a pixel or two).
  auto viewport = [&]() { return viewer->getViewportRegion().getViewportSizePixels(); };
  // No spin when the button is let go: the drag's end ends the turning.
  viewer->setAnimationEnabled(FALSE);

  const QPoint centre(gl->width() / 2, gl->height() / 2);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, centre, Qt::LeftButton);
  EXPECT_TRUE(viewer->isInteracting());
  EXPECT_EQ(look->getSliceDivisor(), orvane_view::VolumeViewer::INTERACTIVE_DIVISOR);
  // The examiner turns from the drag's second position on.
  for (int step = 1; step <= 3; step++) {
    const unsigned long before = viewer->getFrameCount();
    orvane_test::sendWindowMouse(gl, QEvent::MouseMove, centre + QPoint(4 * step, 2 * step), Qt::LeftButton);
    if (step > 1) ASSERT_TRUE(QTest::qWaitFor([&]() { return viewer->getFrameCount() > before; }, FRAME_TIMEOUT_MS));
  }
  EXPECT_TRUE(viewer->wasLastFrameReduced());
  EXPECT_EQ(viewer->getImageWidth(), viewport()[0] / 2);
  EXPECT_EQ(viewer->getImageHeight(), viewport()[1] / 2);
  EXPECT_NE(this->window->getFrameTimeText().indexOf("at 1/2 size"), -1)
    << this->window->getFrameTimeText().toStdString();

  // Half the slices show the picture all of them do, as bright: their
  // opacity is corrected for the wider spacing (without, a quarter of
  // the light is lost in this view).
  const std::vector<uint8_t> reduced = viewer->getImage();
  ASSERT_TRUE(viewer->drawImage(viewer->getImageWidth(), viewer->getImageHeight()));
  const double light = colour_sum(viewer->getImage());
  ASSERT_GT(light, 0.0);
  EXPECT_NEAR(colour_sum(reduced) / light, 1.0, 0.05);

  // drawImage() in the middle of the drag draws at full quality.
  const SbVec2s size = viewport();
  ASSERT_TRUE(viewer->drawImage(size[0], size[1]));
  const std::vector<uint8_t> full = viewer->getImage();
  EXPECT_EQ(look->getSliceDivisor(), orvane_view::VolumeViewer::INTERACTIVE_DIVISOR);

  const unsigned long before = viewer->getFrameCount();
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, centre + QPoint(12, 6), Qt::NoButton);
  EXPECT_FALSE(viewer->isInteracting());
  EXPECT_EQ(look->getSliceDivisor(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return viewer->getFrameCount() > before; }, FRAME_TIMEOUT_MS));
  EXPECT_FALSE(viewer->wasLastFrameReduced());
  ASSERT_EQ(viewport(), size);
  ASSERT_EQ(viewer->getImageWidth(), size[0]);
  ASSERT_EQ(viewer->getImageHeight(), size[1]);
  EXPECT_TRUE(viewer->getImage() == full) << "the frame after the drag is not the full picture";
  EXPECT_EQ(this->window->getFrameTimeText().indexOf("size"), -1)
    << this->window->getFrameTimeText().toStdString();
}

// F12 in the middle of a turn writes the full picture at the view's
// size, not the reduced frame last shown.
TEST_F(ViewerWindowTest, ScreenshotWhileTurningIsTheFullPicture)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol")));
  orvane_view::VolumeViewer * viewer = this->window->getViewer();
  viewer->setAnimationEnabled(FALSE);
  QWidget * gl = viewer->getGLWidget();
  const QPoint centre(gl->width() / 2, gl->height() / 2);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, centre, Qt::LeftButton);
  for (int step = 1; step <= 3; step++) {
    const unsigned long before = viewer->getFrameCount();
    orvane_test::sendWindowMouse(gl, QEvent::MouseMove, centre + QPoint(4 * step, 2 * step), Qt::LeftButton);
    if (step > 1) ASSERT_TRUE(QTest::qWaitFor([&]() { return viewer->getFrameCount() > before; }, FRAME_TIMEOUT_MS));
  }
  ASSERT_TRUE(viewer->wasLastFrameReduced());

  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path(""))));
  QTest::keyClick(gl, Qt::Key_F12);
  QDir::setCurrent(working);
  const Png shot = readPng(dir.path("orvane-view_0.png"));
  ASSERT_TRUE(shot.valid) << this->window->getStatusMessage().toStdString();

  const SbVec2s size = viewer->getViewportRegion().getViewportSizePixels();
  EXPECT_EQ(shot.width, size[0]);
  EXPECT_EQ(shot.height, size[1]);
  const Png full = view_image(*this->window, size[0], size[1]);
  ASSERT_TRUE(full.valid);
  EXPECT_EQ(largest_difference(shot, full), 0);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, centre + QPoint(12, 6), Qt::NoButton);
}

// Edits in quick succession are a run: after the first, frames are
// drawn with half the slices at half the size, and when the edits rest
// the full picture follows.
struct EditRunCase {
  const char * name;
  // Makes the next edit of the run (`step` from 1 on).
  std::function<void(ViewerWindow & window, int step)> edit;
};

class EditRun : public ViewerWindowTest, public ::testing::WithParamInterface<EditRunCase> { };

TEST_P(EditRun, DrawsReducedFramesAndTheFullPictureWhenItRests)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol")));
  orvane_view::VolumeViewer * viewer = this->window->getViewer();
  orvane_tools::VolumeLook * look = this->window->getShown()->scene.look.get();
  ASSERT_NE(look, nullptr);
  // However slow the machine, some of these follow each other within
  // the run's time.
  const int MOST_EDITS = 20;
  for (int step = 1; step <= MOST_EDITS && !viewer->isEditing(); step++) {
    GetParam().edit(*this->window, step);
  }
  ASSERT_TRUE(viewer->isEditing());
  EXPECT_EQ(look->getSliceDivisor(), orvane_view::VolumeViewer::INTERACTIVE_DIVISOR);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_TRUE(viewer->wasLastFrameReduced());

  ASSERT_TRUE(QTest::qWaitFor([&]() { return !viewer->isEditing() && !viewer->wasLastFrameReduced(); },
                              FRAME_TIMEOUT_MS));
  EXPECT_EQ(look->getSliceDivisor(), 1);
  const std::vector<uint8_t> shown = viewer->getImage();
  const SbVec2s size = viewer->getViewportRegion().getViewportSizePixels();
  ASSERT_EQ(viewer->getImageWidth(), size[0]);
  ASSERT_TRUE(viewer->drawImage(size[0], size[1]));
  EXPECT_TRUE(viewer->getImage() == shown) << "the frame after the edits is not the full picture";
}

INSTANTIATE_TEST_SUITE_P(Edits, EditRun, ::testing::Values(
  EditRunCase{ "WindowDraggedOnThePanel", [](ViewerWindow & window, int step) {
    orvane_view::HistogramBar * bar = window.getPanel()->getHistogram();
    const int y = bar->height() / 2;
    if (step == 1) QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->xOf(0), y));
    QMouseEvent move(QEvent::MouseMove, QPoint(bar->xOf(5 * step), y), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
  } },
  EditRunCase{ "WheelZoom", [](ViewerWindow & window, int step) {
    QWidget * gl = window.getViewer()->getGLWidget();
    orvane_test::sendWindowWheel(gl, QPoint(gl->width() / 2, gl->height() / 2), step % 2 ? 1 : -1);
  } },
  EditRunCase{ "SliceMovedByAHeldKey", [](ViewerWindow & window, int step) {
    QWidget * gl = window.getViewer()->getGLWidget();
    if (step == 1) QTest::keyClick(gl, Qt::Key_F5);
    QTest::keyClick(gl, step % 2 ? Qt::Key_PageUp : Qt::Key_PageDown);
  } }),
  [](const ::testing::TestParamInfo<EditRunCase> & info) { return std::string(info.param.name); });

// --- the MPR layout, presets, the right button's window ------------------------

#if defined(ORVANE_RENDER_EXECUTABLE)
using orvane_view::MprLayout;
using orvane_view::SlicePane;

// The pane's slice drawn anew at width x height, as a PNG reads.
Png pane_image(SlicePane * pane, int width = 160, int height = 120)
{
  if (!pane->drawImage(width, height)) return Png();
  return rgba_png(pane->getImage(), width, height);
}

// Waits until each pane has drawn a frame at its widget's size.
bool
panes_settled(const MprLayout & layout)
{
  return QTest::qWaitFor([&]() {
    for (int plane = 0; plane < MprLayout::PLANE_COUNT; plane++) {
      SlicePane * pane = layout.getPane(MprLayout::Plane(plane));
      const SbVec2s drawn = pane->getViewportRegion().getViewportSizePixels();
      if (pane->getFrameCount() == 0 || drawn[0] != pane->getGLWidget()->width() ||
          drawn[1] != pane->getGLWidget()->height() || pane->getImageWidth() != drawn[0]) {
        pane->scheduleRedraw();
        return false;
      }
    }
    return true;
  }, FRAME_TIMEOUT_MS);
}

struct MprCase {
  const char * name;
  std::string input;                 // a shared file
  std::vector<std::string> options;
  int axes[MprLayout::PLANE_COUNT];  // the stored axes of the axial, coronal, sagittal slices
};

void
PrintTo(const MprCase & c, std::ostream * os)
{
  *os << c.name;
}

class MprPanes : public ViewerWindowTest, public ::testing::WithParamInterface<MprCase> { };

// Each pane shows what orvane-render --ortho AXIS:INDEX --orthographic
// --orientation shows of its axis at the crosshair's index: the same
// slice, seen from the same side, with the same letters. Axial, coronal
// and sagittal are the stored axes nearest S, A and R (a DICOM series
// stored LIP has its coronal slices across z).
TEST_P(MprPanes, EachPaneIsOrvaneRendersSliceOfTheSameIndex)
{
  const MprCase & c = GetParam();
  std::vector<std::string> args = { "--layout", "mpr" };
  args.insert(args.end(), c.options.begin(), c.options.end());
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(c.input), args));
  MprLayout * layout = this->window->getLayout();
  ASSERT_TRUE(layout->isMprShown());
  layout->setCrosshairShown(false);
  // Off the middle, at a third of each axis.
  const SbVec3s & dims = this->window->getShown()->scene.dimensions;
  layout->setPoint(SbVec3s(short(dims[0] / 3), short(dims[1] / 3), short(dims[2] / 3)));
  ASSERT_TRUE(panes_settled(*layout));
  for (int plane = 0; plane < MprLayout::PLANE_COUNT; plane++) {
    SCOPED_TRACE("plane " + std::to_string(plane));
    EXPECT_EQ(layout->axisOf(MprLayout::Plane(plane)), c.axes[plane]);
    SlicePane * pane = layout->getPane(MprLayout::Plane(plane));
    const int axis = pane->getAxis();
    EXPECT_EQ(pane->getIndex(), dims[axis] / 3);
    std::vector<std::string> ortho = { "--ortho", std::string(1, "xyz"[axis]) + ":" + std::to_string(dims[axis] / 3),
                                       "--orthographic", "--orientation" };
    ortho.insert(ortho.end(), c.options.begin(), c.options.end());
    const Png rendered = render_image(c.input, ortho);
    const Png shown = pane_image(pane);
    ASSERT_TRUE(shown.valid);
    EXPECT_LE(largest_difference(shown, rendered), 2);
    // The slice is there, not an empty picture.
    Png black = shown;
    black.rgb.assign(black.rgb.size(), 0);
    EXPECT_GT(pixels_off_by_more_than(shown, black, 40), size_t(1000));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MprPanes, ::testing::Values(
  MprCase{ "VolWithoutOrientation", "itk_t1_head_128x128x62_aniso_u8.vol", {}, { 2, 1, 0 } },
  MprCase{ "NiftiNeurological", "formats/nifti/ch2.nii.gz", {}, { 2, 1, 0 } },
  MprCase{ "NiftiRadiological", "formats/nifti/ch2.nii.gz", { "--convention", "radiological" }, { 2, 1, 0 } },
  MprCase{ "DicomSeriesStoredLIP", "formats/dicom/series_itk_t1_head_62slices", {}, { 1, 2, 0 } },
  MprCase{ "PresetOn16BitVoxels", MACAQUE, { "--preset", "MR-Default" }, { 2, 1, 0 } }),
  [](const ::testing::TestParamInfo<MprCase> & info) { return std::string(info.param.name); });

// Ctrl+L and Ctrl+I show the legend and the annotation on the slices as
// on the 3D view: each pane is then orvane-render's --ortho slice with
// --legend --annotate (the bar and its values, the file name, window and
// scale bar in mm); again, and they go.
TEST_F(ViewerWindowTest, LegendAndAnnotationKeysShowThemOnTheMprSlices)
{
  const std::string input = "formats/nifti/ch2.nii.gz";
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(input), { "--layout", "mpr" }));
  MprLayout * layout = this->window->getLayout();
  layout->setCrosshairShown(false);
  ASSERT_TRUE(panes_settled(*layout));
  QWidget * gl = this->window->getViewer()->getGLWidget();
  for (const bool shown : { true, false }) {
    QTest::keyClick(gl, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(gl, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(this->window->getViewer()->isLegendShown(), shown);
    for (int plane = 0; plane < MprLayout::PLANE_COUNT; plane++) {
      SCOPED_TRACE("plane " + std::to_string(plane) + (shown ? ", shown" : ", hidden"));
      SlicePane * pane = layout->getPane(MprLayout::Plane(plane));
      const int axis = pane->getAxis();
      std::vector<std::string> ortho = { "--ortho", std::string(1, "xyz"[axis]) + ":" +
                                         std::to_string(pane->getIndex()), "--orthographic", "--orientation" };
      if (shown) ortho.insert(ortho.end(), { "--legend", "--annotate" });
      const Png image = pane_image(pane);
      ASSERT_TRUE(image.valid);
      EXPECT_LE(largest_difference(image, render_image(input, ortho)), 2);
      if (shown && plane == 0) {
        // Not the bare slice.
        const std::vector<std::string> bare(ortho.begin(), ortho.begin() + 4);
        EXPECT_GT(pixels_off_by_more_than(image, render_image(input, bare), 40), size_t(200));
      }
    }
  }
}

// The colour of the image at widget point `at` and its neighbours.
bool
colour_near(const SlicePane & pane, const QPoint & at, const uint8_t colour[3])
{
  for (int dy = -1; dy <= 1; dy++) {
    for (int dx = -1; dx <= 1; dx++) {
      const int row = pane.getImageHeight() - 1 - (at.y() + dy), column = at.x() + dx;
      const uint8_t * pixel = &pane.getImage()[(size_t(row) * size_t(pane.getImageWidth()) + size_t(column)) * 4];
      if (pixel[0] == colour[0] && pixel[1] == colour[1] && pixel[2] == colour[2]) return true;
    }
  }
  return false;
}

// The pointer over the MPR layout's slices of the shared head.
class MprPointer : public PointerValue {
protected:
  // Voxels of two pixels or more: a pick lands in the voxel aimed at.
  void openHead(void) {
    ASSERT_NO_FATAL_FAILURE(this->open(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"),
                                       { "--layout", "mpr", "--size", "400x400" }));
    ASSERT_TRUE(panes_settled(*this->window->getLayout()));
  }
};

// A click on the axial slice moves the sagittal and coronal slices (and
// the 3D view's) to the voxel under it, where the crosshair then
// crosses; the wheel over a slice pages through it; a drag moves the
// point along.
TEST_F(MprPointer, ClickOnAnMprSliceMovesTheOtherTwoAndTheWheelPages)
{
  ASSERT_NO_FATAL_FAILURE(this->openHead());
  MprLayout * layout = this->window->getLayout();
  SlicePane * axial = layout->getPane(MprLayout::AXIAL);
  QWidget * gl = axial->getGLWidget();
  const SbVec3s start = layout->getPoint();
  EXPECT_EQ(start, SbVec3s(64, 64, 31));
  const SbVec3s target(40, 90, start[2]);
  const QPoint at = pointer_over(*axial->getPaneCamera(), axial->getViewportRegion().getViewportSizePixels(),
                                 this->aimAt(target, Aim::SLICE));
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, at, Qt::LeftButton);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, at, Qt::NoButton);
  EXPECT_EQ(layout->getPoint(), target);
  EXPECT_EQ(layout->getPane(MprLayout::SAGITTAL)->getIndex(), 40);
  EXPECT_EQ(layout->getPane(MprLayout::CORONAL)->getIndex(), 90);
  EXPECT_EQ(axial->getIndex(), start[2]);
  for (int axis = 0; axis < 3; axis++) EXPECT_EQ(this->window->getSlices()->getIndex(axis), target[axis]);
  const orvane_tools::LoadedScene & scene = this->window->getShown()->scene;
  const std::string value = scene.fileValueText(scene.storedValue((size_t(31) * 128 + 90) * 128 + 40));
  EXPECT_EQ(this->window->getStatusValue().toStdString(), "crosshair at voxel (40, 90, 31): " + value);
  // The pointer over a slice shows the voxel under it, as in the 3D view.
  move_pointer(gl, at);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), "voxel (40, 90, 31): " + value);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(gl, &leave);
  EXPECT_EQ(this->window->getStatusValue().toStdString(), "");
  // The crosshair crosses there: the sagittal slice's line (yellow) or
  // the coronal one's (green) on the pixel clicked.
  ASSERT_TRUE(axial->drawImage(axial->getImageWidth(), axial->getImageHeight()));
  const uint8_t yellow[3] = { 237, 213, 76 }, green[3] = { 110, 176, 75 };
  EXPECT_TRUE(colour_near(*axial, at, yellow) || colour_near(*axial, at, green));

  orvane_test::sendWindowWheel(gl, at, 1);
  EXPECT_EQ(axial->getIndex(), start[2] + 1);
  EXPECT_EQ(layout->getPoint()[2], start[2] + 1);
  orvane_test::sendWindowWheel(gl, at, -1);
  orvane_test::sendWindowWheel(gl, at, -1);
  EXPECT_EQ(axial->getIndex(), start[2] - 1);

  // A drag on the sagittal slice moves the axial and coronal ones along.
  SlicePane * sagittal = layout->getPane(MprLayout::SAGITTAL);
  const SbVec2s size = sagittal->getViewportRegion().getViewportSizePixels();
  const SbVec3s from(40, 30, 20), to(40, 70, 45);
  const QPoint first = pointer_over(*sagittal->getPaneCamera(), size, this->aimAt(from, Aim::SLICE));
  const QPoint last = pointer_over(*sagittal->getPaneCamera(), size, this->aimAt(to, Aim::SLICE));
  orvane_test::sendWindowMouse(sagittal->getGLWidget(), QEvent::MouseButtonPress, first, Qt::LeftButton);
  EXPECT_EQ(layout->getPoint(), from);
  orvane_test::sendWindowMouse(sagittal->getGLWidget(), QEvent::MouseMove, last, Qt::LeftButton);
  orvane_test::sendWindowMouse(sagittal->getGLWidget(), QEvent::MouseButtonRelease, last, Qt::NoButton);
  EXPECT_EQ(layout->getPoint(), to);
  EXPECT_EQ(axial->getIndex(), 45);
  EXPECT_EQ(layout->getPane(MprLayout::CORONAL)->getIndex(), 70);
}

#ifdef ORVANE_VIEW_TEST_NIFTI
// The ruler (F8) on a slice of the MPR layout: two clicks over two
// voxels' centres measure the distance of their centres in the file's mm
// (its sform, read here) within a voxel, the line is drawn on that slice
// only (an end set before on the 3D view goes from its frames), and the
// clicks leave the crosshair where it was; F8 again, the line goes and a
// click moves the crosshair again.
TEST_F(PointerValue, RulerOnAnMprSliceMeasuresMmAndLeavesTheCrosshair)
{
  const std::string file = sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz");
  nifti_dmat44 sform;
  double voxel = 0.0;
  ASSERT_TRUE(read_sform(file, sform, voxel));
  ASSERT_NO_FATAL_FAILURE(this->open(file, { "--layout", "mpr", "--size", "400x400" }));
  MprLayout * layout = this->window->getLayout();
  layout->setCrosshairShown(false);
  ASSERT_TRUE(panes_settled(*layout));
  SlicePane * coronal = layout->getPane(MprLayout::CORONAL);
  QWidget * gl = coronal->getGLWidget();
  const SbVec2s size = coronal->getViewportRegion().getViewportSizePixels();
  const SbVec3s start = layout->getPoint();
  orvane_view::VolumeViewer * viewer = this->window->getViewer();
  QTest::keyClick(viewer->getGLWidget(), Qt::Key_F8);
  ASSERT_TRUE(viewer->isRulerOn());
  const uint8_t cyan[3] = { 80, 255, 255 };
  auto cyan_in = [&](const std::vector<uint8_t> & image) {
    size_t count = 0;
    for (size_t pixel = 0; pixel + 3 < image.size(); pixel += 4) {
      count += std::equal(cyan, cyan + 3, image.begin() + ptrdiff_t(pixel));
    }
    return count;
  };
  // An end on the head in the 3D view's middle.
  const QPoint centre(viewer->getGLWidget()->width() / 2, viewer->getGLWidget()->height() / 2);
  orvane_test::sendWindowMouse(viewer->getGLWidget(), QEvent::MouseButtonPress, centre, Qt::LeftButton);
  orvane_test::sendWindowMouse(viewer->getGLWidget(), QEvent::MouseButtonRelease, centre, Qt::NoButton);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_GT(cyan_in(viewer->getImage()), 0u);
  // Across the slice's two axes, the first by 80 voxels, the second by 40.
  SbVec3s ends[2] = { start, start };
  const short from[2] = { 20, 10 }, to[2] = { 100, 50 };
  for (int axis = 0, along = 0; axis < 3; axis++) {
    if (axis == coronal->getAxis()) continue;
    ends[0][axis] = from[along];
    ends[1][axis] = to[along++];
  }
  double patient[2][3];
  for (int end = 0; end < 2; end++) {
    sform_point(sform, ends[end], patient[end]);
    const QPoint at = pointer_over(*coronal->getPaneCamera(), size, this->aimAt(ends[end], Aim::SLICE));
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, at, Qt::LeftButton);
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  EXPECT_EQ(layout->getPoint(), start);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_EQ(cyan_in(viewer->getImage()), 0u);
  const double expected = mm_between(patient[0], patient[1]);
  const double length = viewer->getRulerLength();
  EXPECT_NEAR(length, expected, voxel);
  const std::string message = this->window->getStatusMessage().toStdString();
  double shown = 0.0;
  ASSERT_EQ(sscanf(message.c_str(), "ruler: %lf mm", &shown), 1) << message;
  EXPECT_NEAR(shown, length, 0.051);
  // The line's colour on the coronal slice, on neither other.
  auto cyan_pixels = [&](SlicePane * pane) {
    EXPECT_TRUE(pane->drawImage(size[0], size[1]));
    return cyan_in(pane->getImage());
  };
  const QPoint middle = pointer_over(*coronal->getPaneCamera(), size,
                                     (this->aimAt(ends[0], Aim::SLICE) + this->aimAt(ends[1], Aim::SLICE)) / 2.0f);
  EXPECT_GT(cyan_pixels(coronal), size_t(100));
  EXPECT_TRUE(colour_near(*coronal, middle, cyan));
  EXPECT_EQ(cyan_pixels(layout->getPane(MprLayout::AXIAL)), 0u);
  EXPECT_EQ(cyan_pixels(layout->getPane(MprLayout::SAGITTAL)), 0u);

  QTest::keyClick(viewer->getGLWidget(), Qt::Key_F8);
  EXPECT_EQ(cyan_pixels(coronal), 0u);
  const QPoint at = pointer_over(*coronal->getPaneCamera(), size, this->aimAt(ends[1], Aim::SLICE));
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, at, Qt::LeftButton);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, at, Qt::NoButton);
  EXPECT_EQ(layout->getPoint(), ends[1]);
}
#endif

// Zoom and pan on a slice, as radiology viewers have them: + zooms about
// the middle, Ctrl+wheel about the pointer (the voxel under it stays
// there), the middle button's drag moves the slice with the pointer, and
// the wheel's paging keeps them. A click then still moves the others to
// the voxel under the pointer, where the crosshair crosses.
TEST_F(MprPointer, ZoomAndPanOnAnMprSliceKeepTheClickOnItsVoxel)
{
  ASSERT_NO_FATAL_FAILURE(this->openHead());
  MprLayout * layout = this->window->getLayout();
  SlicePane * axial = layout->getPane(MprLayout::AXIAL);
  QWidget * gl = axial->getGLWidget();
  const SbVec2s size = axial->getViewportRegion().getViewportSizePixels();
  auto over = [&](const SbVec3s & voxel) {
    return pointer_over(*axial->getPaneCamera(), size, this->aimAt(voxel, Aim::SLICE));
  };
  const SbVec3s start = layout->getPoint();
  const SbVec3s steady(50, 70, start[2]);
  const QPoint first = over(steady);
  // Two presses of +: the middle stays, the rest spreads 1.5625 times out.
  QTest::keyClick(gl, Qt::Key_Plus);
  QTest::keyClick(gl, Qt::Key_Plus);
  EXPECT_FLOAT_EQ(axial->getSliceView()->getZoom(), 1.5625f);
  const QPoint middle(size[0] / 2, size[1] / 2), spread = over(steady);
  EXPECT_NEAR(spread.x() - middle.x(), (first.x() - middle.x()) * 1.5625, 1.5);
  EXPECT_NEAR(spread.y() - middle.y(), (first.y() - middle.y()) * 1.5625, 1.5);
  // Ctrl+wheel over the voxel: it stays under the pointer.
  orvane_test::sendWindowWheel(gl, spread, 1, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(axial->getSliceView()->getZoom(), 1.5625f * 1.25f);
  EXPECT_NEAR(over(steady).x(), spread.x(), 1);
  EXPECT_NEAR(over(steady).y(), spread.y(), 1);
  EXPECT_EQ(axial->getIndex(), start[2]);
  // A middle drag of (30, 20) pixels takes the slice along.
  const QPoint from = over(steady), by(30, 20);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, middle, Qt::MiddleButton, Qt::MiddleButton);
  orvane_test::sendWindowMouse(gl, QEvent::MouseMove, middle + by, Qt::MiddleButton);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, middle + by, Qt::NoButton, Qt::MiddleButton);
  EXPECT_NEAR(over(steady).x(), from.x() + by.x(), 1);
  EXPECT_NEAR(over(steady).y(), from.y() + by.y(), 1);
  EXPECT_EQ(layout->getPoint(), start);
  // The wheel pages and keeps the zoom and pan.
  orvane_test::sendWindowWheel(gl, middle, 1);
  EXPECT_EQ(axial->getIndex(), start[2] + 1);
  EXPECT_FLOAT_EQ(axial->getSliceView()->getZoom(), 1.5625f * 1.25f);
  EXPECT_NEAR(over(steady).x(), from.x() + by.x(), 1);

  const SbVec3s target(40, 90, short(start[2] + 1));
  const QPoint at = over(target);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, at, Qt::LeftButton);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, at, Qt::NoButton);
  EXPECT_EQ(layout->getPoint(), target);
  EXPECT_EQ(layout->getPane(MprLayout::SAGITTAL)->getIndex(), 40);
  EXPECT_EQ(layout->getPane(MprLayout::CORONAL)->getIndex(), 90);
  ASSERT_TRUE(axial->drawImage(size[0], size[1]));
  const uint8_t yellow[3] = { 237, 213, 76 }, green[3] = { 110, 176, 75 };
  EXPECT_TRUE(colour_near(*axial, at, yellow) || colour_near(*axial, at, green));
  // - zooms out again.
  QTest::keyClick(gl, Qt::Key_Minus);
  EXPECT_FLOAT_EQ(axial->getSliceView()->getZoom(), 1.5625f);
}

// Ctrl+M shows the slices beside the 3D view, each as large as it, the
// 3D view kept at the width asked for (and the height, where the panel
// beside it is not taller); again, the 3D view alone.
TEST_F(ViewerWindowTest, LayoutKeySwitchesToMprAndBack)
{
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol")));
  MprLayout * layout = this->window->getLayout();
  QWidget * gl = this->window->getViewer()->getGLWidget();
  EXPECT_FALSE(layout->isMprShown());
  QTest::keyClick(gl, Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(layout->isMprShown());
  auto fitted = [gl]() { return gl->width() == 160 && gl->height() >= 120; };
  EXPECT_TRUE(QTest::qWaitFor([&]() {
    for (int plane = 0; plane < MprLayout::PLANE_COUNT; plane++) {
      const QWidget * pane = layout->getPane(MprLayout::Plane(plane))->getGLWidget();
      if (!pane->isVisible() || pane->size() != gl->size()) return false;
    }
    return fitted();
  }, FRAME_TIMEOUT_MS)) << "3D view " << gl->width() << "x" << gl->height();
  EXPECT_TRUE(panes_settled(*layout));
  QTest::keyClick(gl, Qt::Key_M, Qt::ControlModifier);
  EXPECT_FALSE(layout->isMprShown());
  EXPECT_TRUE(QTest::qWaitFor(fitted, FRAME_TIMEOUT_MS)) << "3D view " << gl->width() << "x" << gl->height();
  for (int plane = 0; plane < MprLayout::PLANE_COUNT; plane++) {
    EXPECT_FALSE(layout->getPane(MprLayout::Plane(plane))->getGLWidget()->isVisible());
  }
}

// A preset chosen on the panel draws as --preset draws: on 8-bit voxels
// and on 16-bit ones (windowed anew to all their values), in the 3D view
// and in the MPR slices; the preset file's preset is offered beside the
// built-in ones; "none" gives the colour map back.
TEST_F(PointerValue, PresetChosenOnThePanelDrawsAsTheCommandLinesPreset)
{
  const std::string file = this->dir.file("mine.preset");
  const std::string text = "name Mine\npoint 0 0 0 0 0\npoint 120 1 0.6 0.2 0.8\npoint 255 1 1 1 1\n";
  orvane_test::writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD), { "--preset-file", file, "--layout", "mpr" }));
  orvane_view::TransferPanel * panel = this->window->getPanel();
  EXPECT_EQ(panel->getPresets()->currentText().toStdString(), "Mine");
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, { "--preset-file", file })), 2);
  ASSERT_TRUE(panel->choosePreset("MR-Default"));
  ASSERT_TRUE(this->nextFrame());
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, { "--preset", "MR-Default" })), 2);
  panel->getShift()->setValue(40.0);
  EXPECT_LE(largest_difference(view_image(*this->window),
                               render_image(HEAD, { "--preset", "MR-Default", "--shift", "40" })), 2);
  panel->getShift()->setValue(0.0);
  MprLayout * layout = this->window->getLayout();
  layout->setCrosshairShown(false);
  SlicePane * axial = layout->getPane(MprLayout::AXIAL);
  ASSERT_TRUE(panes_settled(*layout));
  EXPECT_LE(largest_difference(pane_image(axial),
                               render_image(HEAD, { "--preset", "MR-Default", "--ortho", "z:31", "--orthographic",
                                                    "--orientation" })), 2);
  ASSERT_TRUE(panel->choosePreset("Mine"));
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, { "--preset-file", file })), 2);
  ASSERT_TRUE(panel->choosePreset(orvane_view::TransferPanel::NO_PRESET));
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, {})), 2);
  EXPECT_FALSE(panel->choosePreset("No-Such-Preset"));

  this->options = orvane_tools::Options();
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(MACAQUE)));
  ASSERT_TRUE(this->window->getPanel()->choosePreset("CT-Bone"));
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(MACAQUE, { "--preset", "CT-Bone" })), 2);
}

// The panel's shading draws as --shading draws: switched on with its
// strengths, with others, and off; a shaded preset chosen shows its own
// shading on the panel. Through the ray caster (3D textures), which
// alone has ambient and specular light.
TEST_F(PointerValue, ShadingOnThePanelDrawsAsTheCommandLinesShading)
{
  const std::vector<std::string> look = { "--preset", "MR-Default", "--textures", "3d", "--azimuth", "30" };
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD), look));
  orvane_view::ShadingControl * shading = this->window->getPanel()->getShading();
  ASSERT_FALSE(shading->getSwitch()->isChecked());
  auto shaded = [&look](const char * strengths) {
    std::vector<std::string> args = look;
    args.insert(args.end(), { "--shading", strengths });
    return args;
  };
  const Png unlit = render_image(HEAD, look);
  shading->getSwitch()->setChecked(true);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, shaded("on"))), 2);
  EXPECT_GT(largest_difference(view_image(*this->window), unlit), 20);
  const double strengths[] = { 0.3, 0.5, 0.6 };
  for (int term = 0; term < 3; term++) shading->getStrength(term)->setValue(strengths[term]);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_LE(largest_difference(view_image(*this->window), render_image(HEAD, shaded("0.3,0.5,0.6"))), 2);
  shading->getSwitch()->setChecked(false);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_LE(largest_difference(view_image(*this->window), unlit), 2);

  this->options = orvane_tools::Options();
  ASSERT_NO_FATAL_FAILURE(this->open(sharedFile(HEAD), { "--textures", "3d" }));
  shading = this->window->getPanel()->getShading();
  ASSERT_TRUE(this->window->getPanel()->choosePreset("CT-Bone"));
  EXPECT_TRUE(shading->getSwitch()->isChecked());
  EXPECT_DOUBLE_EQ(shading->getStrength(0)->value(), 0.4);
  EXPECT_DOUBLE_EQ(shading->getStrength(2)->value(), 0.2);
}

// The right button's drag, in the 3D view and in a slice: to the left
// narrows the window, downwards lowers its level, by the panel's span
// over WindowLevelDrag::PIXELS_PER_SPAN pixels each; the panel's window
// and the status line follow, the next frame shows it; let go beyond
// the voxels' window, the voxels are windowed anew.
TEST_F(PointerValue, RightDragChangesTheWindowsWidthAndLevel)
{
  ASSERT_NO_FATAL_FAILURE(this->openVolume({ "--layout", "mpr" }));
  MprLayout * layout = this->window->getLayout();
  ASSERT_TRUE(panes_settled(*layout));
  orvane_view::TransferPanel * panel = this->window->getPanel();
  orvane_view::HistogramBar * bar = panel->getHistogram();
  ASSERT_EQ(bar->getFirst(), 0);
  ASSERT_EQ(bar->getLast(), 13000);
  const double step = 13000.0 / orvane_view::WindowLevelDrag::PIXELS_PER_SPAN;
  QWidget * views[] = { this->window->getViewer()->getGLWidget(), layout->getPane(MprLayout::AXIAL)->getGLWidget() };
  for (QWidget * gl : views) {
    SCOPED_TRACE(gl == views[0] ? "3D view" : "axial slice");
    panel->releaseWindow(1000, 13000);
    ASSERT_TRUE(this->nextFrame());
    const Png before = view_image(*this->window);
    const QPoint centre(gl->width() / 2, gl->height() / 2), moved = centre + QPoint(-100, 40);
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
    orvane_test::sendWindowMouse(gl, QEvent::MouseMove, moved, Qt::RightButton);
    orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, moved, Qt::NoButton, Qt::RightButton);
    const double width = 12000.0 - 100.0 * step, level = 7000.0 - 40.0 * step;
    const int low = int(std::lround(level - width / 2.0)), high = int(std::lround(level + width / 2.0));
    EXPECT_EQ(bar->getLow(), low);
    EXPECT_EQ(bar->getHigh(), high);
    EXPECT_EQ(this->window->getStatusMessage().toStdString(),
              orvane_view::WindowLevelDrag::text(high - low, (low + high) / 2.0));
    ASSERT_TRUE(this->nextFrame());
    EXPECT_GT(largest_difference(view_image(*this->window), before), 20);
    // The examiner's turn is not started by the right button.
    EXPECT_FALSE(this->window->getViewer()->isInteracting());
  }
  // Widened beyond the voxels' window (1000 to 13000) to the bar's end.
  QWidget * gl = views[0];
  const QPoint centre(gl->width() / 2, gl->height() / 2);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
  orvane_test::sendWindowMouse(gl, QEvent::MouseMove, centre + QPoint(400, 0), Qt::RightButton);
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, centre + QPoint(400, 0), Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(bar->getHigh(), 13000);
  EXPECT_LT(bar->getLow(), 1000);
  EXPECT_EQ(this->window->getShown()->scene.window.low, bar->getLow());
}

#endif

// Quitting, or opening another file, while a load is inside a call that
// cannot be cancelled (a library reading a file that never ends) does
// not wait for it: the load's thread is left behind and tells no one.
TEST(SceneLoad, QuittingDoesNotWaitForALoadThatCannotBeCancelled)
{
  orvane_tools::Options options;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::future<void> started = entered.get_future();
  const auto stuck = [&entered, released](const orvane_tools::Options &, orvane_tools::LoadedScene &,
                                          std::string & error, const orvane_tools::LoadProgress *) {
    entered.set_value();
    released.wait_for(std::chrono::seconds(60));
    error = "stuck";
    return false;
  };
  orvane_view::SceneLoad * load = new orvane_view::SceneLoad(options, nullptr, stuck);
  QSignalSpy finished(load, &orvane_view::SceneLoad::finished);
  load->start();
  ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto before = std::chrono::steady_clock::now();
  delete load;
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_LT(waited, 2.0);
  EXPECT_TRUE(orvane_view::SceneLoad::leftThreadRunning());
  release.set_value();
  // The thread ends on its own, telling the load that is gone nothing.
  QTest::qWait(200);
  EXPECT_EQ(finished.count(), 0);
}

// The read-out counts the newest run of frames of one kind within the
// recent second: their mean time, and while turning their rate.
TEST(FrameClock, ReadsOutTheRecentFramesOfTheNewestRun)
{
  struct Frame { double end, seconds; bool interactive; };
  const struct {
    const char * name;
    std::vector<Frame> frames;
    int count;
    double mean, rate;
    const char * text;
  } CASES[] = {
    { "turning", { { 10.00, 0.030, true }, { 10.04, 0.030, true }, { 10.08, 0.034, true }, { 10.12, 0.026, true } },
      4, 0.030, 25.0, "30.0 ms/frame, 25.0 fps at 1/2 size" },
    { "still after turning", { { 10.00, 0.030, true }, { 10.04, 0.030, true }, { 10.20, 0.100, false } },
      1, 0.100, 0.0, "100.0 ms/frame" },
    { "still frames have no rate", { { 10.0, 0.100, false }, { 10.5, 0.080, false } },
      2, 0.090, 0.0, "90.0 ms/frame" },
    { "older than a second", { { 10.0, 0.500, true }, { 10.5, 0.040, true }, { 12.0, 0.020, true } },
      1, 0.020, 0.0, "20.0 ms/frame at 1/2 size" },
  };
  for (const auto & entry : CASES) {
    SCOPED_TRACE(entry.name);
    orvane_view::FrameClock clock;
    EXPECT_EQ(clock.text(2), "");
    for (const Frame & frame : entry.frames) clock.add(frame.end, frame.seconds, frame.interactive);
    EXPECT_EQ(clock.getCount(), entry.count);
    EXPECT_NEAR(clock.getMeanSeconds(), entry.mean, 1e-9);
    EXPECT_NEAR(clock.getRate(), entry.rate, 1e-9);
    EXPECT_EQ(clock.text(2), entry.text);
  }
  // More frames than the read-out keeps: the newest ones count.
  orvane_view::FrameClock clock;
  for (int frame = 0; frame < 3 * orvane_view::FrameClock::RECENT_FRAMES; frame++) {
    clock.add(frame * 0.01, frame < 2 * orvane_view::FrameClock::RECENT_FRAMES ? 1.0 : 0.01, true);
  }
  EXPECT_EQ(clock.getCount(), orvane_view::FrameClock::RECENT_FRAMES);
  EXPECT_NEAR(clock.getMeanSeconds(), 0.01, 1e-9);
  EXPECT_NEAR(clock.getRate(), 100.0, 1e-6);
  EXPECT_EQ(clock.text(1), "10.0 ms/frame, 100.0 fps");
}

} // namespace
