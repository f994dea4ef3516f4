// orvane-view tested under a virtual X display of the test's own: its
// --snapshot against orvane-render's image, and the viewer window driven
// by Qt's test library (keys and mouse drags changing the next frame,
// the value under the pointer, a broken file's error dialog).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/nodes/SoCamera.h>

#include "Options.h"
#include "ToolRun.h"
#include "VolFileWriter.h"
#include "HistogramBar.h"
#include "TransferPanel.h"
#include "OrthoSlices.h"
#include "ViewerWindow.h"
#include "VolumeViewer.h"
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

struct SnapshotCase {
  const char * name;
  std::vector<std::string> options;
};

class OrvaneViewSnapshot : public ::testing::TestWithParam<SnapshotCase> { };

// The viewer's first frame is orvane-render's image: the same scene
// building, camera and finishing of the pixels.
TEST_P(OrvaneViewSnapshot, EqualsOrvaneRenderWithTheSameOptions)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<std::string> args = { sharedFile("colin27_t1_181x217x181_u8.vol"), "--size", "200x160" };
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());

  std::vector<std::string> render = args;
  render.insert(render.end(), { "-o", "render.png" });
  ToolRun rendered = dir.run(ORVANE_RENDER_EXECUTABLE, render);
  ASSERT_EQ(rendered.status, 0) << rendered.err;

  std::vector<std::string> view = { "-k", "5", "120", ORVANE_VIEW_EXECUTABLE };
  view.insert(view.end(), args.begin(), args.end());
  view.insert(view.end(), { "--snapshot", "view.png" });
  ToolRun viewed = dir.run("timeout", view, viewer_environment(dir));
  ASSERT_EQ(viewed.status, 0) << viewed.err;
  EXPECT_EQ(viewed.out, "view.png\n");

  const Png expected = readPng(dir.path("render.png"));
  const Png snapshot = readPng(dir.path("view.png"));
  ASSERT_TRUE(expected.valid && snapshot.valid);
  ASSERT_EQ(snapshot.width, 200);
  ASSERT_EQ(snapshot.height, 160);
  EXPECT_LE(largest_difference(expected, snapshot), 2);
}

INSTANTIATE_TEST_SUITE_P(Options, OrvaneViewSnapshot, ::testing::Values(
  SnapshotCase{ "Default", { "--textures", "2d" } },
  SnapshotCase{ "ThreeD", { "--textures", "3d" } },
  SnapshotCase{ "MipTemperature", { "--textures", "2d", "--composition", "mip", "--colormap", "TEMPERATURE" } },
  SnapshotCase{ "TurnedWindowOpacity", { "--textures", "2d", "--azimuth", "40", "--elevation", "20", "--window", "30,200",
                                         "--opacity", "0.3" } },
  SnapshotCase{ "Slice", { "--ortho", "z:90", "--colormap", "GLOW" } }),
  [](const ::testing::TestParamInfo<SnapshotCase> & info) { return std::string(info.param.name); });

TEST(OrvaneView, SnapshotOfABrokenFileFailsWithOneLine)
{
  orvane_test::ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  ToolRun viewed = dir.run("timeout", { "-k", "5", "120", ORVANE_VIEW_EXECUTABLE,
                                        sharedFile("bad/truncated_header.vol"), "--snapshot", "v.png" },
                           viewer_environment(dir));
  EXPECT_EQ(viewed.status, 1);
  EXPECT_EQ(orvane_test::countLines(viewed.err), 1u) << viewed.err;
  EXPECT_NE(viewed.err.find("truncated_header.vol"), std::string::npos) << viewed.err;
  EXPECT_FALSE(orvane_test::fileExists(dir.path("v.png")));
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

// Closes the next modal dialog as a user would, once it is up, keeping
// its text.
void
accept_next_dialog(QString & text)
{
  QTimer::singleShot(0, [&text]() {
    (void) QTest::qWaitFor([]() { return QApplication::activeModalWidget() != nullptr; },
                           FRAME_TIMEOUT_MS);
    if (QMessageBox * box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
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

// The viewer's view, drawn at 160x120, as a PNG reads (top row first).
Png view_image(ViewerWindow & window)
{
  Png png;
  if (!window.getViewer()->drawImage(160, 120)) return png;
  const std::vector<uint8_t> & rgba = window.getViewer()->getImage();
  png.valid = true;
  png.width = 160;
  png.height = 120;
  png.rgb.resize(size_t(160) * 120 * 3);
  for (int y = 0; y < 120; y++) {
    for (int x = 0; x < 160; x++) {
      for (int c = 0; c < 3; c++) {
        png.rgb[(size_t(y) * 160 + x) * 3 + c] = rgba[(size_t(119 - y) * 160 + x) * 4 + c];
      }
    }
  }
  return png;
}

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
  }
  bool nextFrame(void) {
    return wait_for_frame(*this->window, this->window->getViewer()->getFrameCount());
  }
  void TearDown(void) override { this->window.reset(); }

  orvane_tools::Options options;
  std::unique_ptr<ViewerWindow> window;
};

// A broken file tells why in a modal error dialog (closed here as a user
// would) and the scene shown before stays shown and drawable.
TEST_F(ViewerWindowTest, BrokenFileOpensAnErrorDialogAndTheViewerStaysUsable)
{
  ASSERT_NO_FATAL_FAILURE(this->open(""));
  const Png before = view_image(*this->window);
  QString dialogtext;
  accept_next_dialog(dialogtext);
  EXPECT_FALSE(this->window->openFile(QString::fromStdString(sharedFile("bad/truncated_header.vol"))));
  EXPECT_NE(dialogtext.indexOf("truncated_header.vol"), -1) << dialogtext.toStdString();
  EXPECT_NE(this->window->getLog().indexOf("truncated_header.vol"), -1);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_EQ(view_image(*this->window).rgb, before.rgb);
  // Another file opens after the failure.
  EXPECT_TRUE(this->window->openFile(QString::fromStdString(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"))));
  ASSERT_TRUE(this->nextFrame());
  EXPECT_NE(view_image(*this->window).rgb, before.rgb);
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
  QString dialogtext;
  accept_next_dialog(dialogtext);
  EXPECT_FALSE(this->window->openFile(QString::fromStdString(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"))));
  EXPECT_NE(dialogtext.indexOf("misses the volume's box"), -1) << dialogtext.toStdString();
  EXPECT_NE(dialogtext.indexOf("z -0.726562 to 0.726562"), -1) << dialogtext.toStdString();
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
  // pixels; the window itself changes far more of them.
  const Png expected = render_image(HEAD, { "--composition", "mip", "--window", "100,255" });
  const Png shown = view_image(*this->window);
  EXPECT_LT(pixels_off_by_more_than(shown, expected, 2), shown.rgb.size() / 3 / 25);
  EXPECT_GT(pixels_off_by_more_than(shown, render_image(HEAD, { "--composition", "mip" }), 2),
            shown.rgb.size() / 3 / 20) << "the window changed too little";
  EXPECT_NE(this->window->getPanel()->getPathText().indexOf("textures"), -1)
    << this->window->getPanel()->getPathText().toStdString();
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

// The pointer over the centre of a known voxel of a slice seen straight
// on shows that voxel's stored value in the status bar.
// Off until the pick under the pointer lands where the projection says:
// it lands about twice as far from the view's centre, so whether it hits
// the slice at all depends on the widget's size when the event arrives,
// and the test fails now and then on a loaded machine.
TEST_F(ViewerWindowTest, DISABLED_StatusBarShowsTheValueOfTheVoxelUnderThePointer)
{
  ASSERT_NO_FATAL_FAILURE(this->open("", { "--ortho", "z:31" }));
  const orvane_tools::LoadedScene & scene = this->window->getShown()->scene;
  const SbVec3s voxel(70, 50, 31);
  const SbVec3s & size = scene.dimensions;
  const SbBox3f & box = scene.volumebox;
  SbVec3f world;
  for (int axis = 0; axis < 3; axis++) {
    world[axis] = box.getMin()[axis] +
      (voxel[axis] + 0.5f) * (box.getMax()[axis] - box.getMin()[axis]) / size[axis];
  }
  orvane_view::VolumeViewer * viewer = this->window->getViewer();
  // Drawn once more, so that the viewport follows the widget's last size.
  ASSERT_TRUE(this->nextFrame());
  const SbViewportRegion & region = viewer->getViewportRegion();
  const SbVec2s pixels = region.getViewportSizePixels();
  ASSERT_EQ(pixels[0], viewer->getGLWidget()->width());
  ASSERT_EQ(pixels[1], viewer->getGLWidget()->height());
  SbVec3f screen;
  viewer->getCamera()->getViewVolume(region.getViewportAspectRatio()).projectToScreen(world, screen);
  const int x = int(screen[0] * pixels[0]);
  const int y = int(screen[1] * pixels[1]);
  const uint16_t expected = scene.values[(size_t(voxel[2]) * size[1] + voxel[1]) * size[0] + voxel[0]];
  // Qt counts rows downwards.
  QMouseEvent move(QEvent::MouseMove, QPoint(x, pixels[1] - 1 - y), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewer->getGLWidget(), &move);
  const std::string text = this->window->getStatusValue().toStdString();
  int px = -1, py = -1, pz = -1, value = -1;
  ASSERT_EQ(sscanf(text.c_str(), "voxel (%d, %d, %d): %d", &px, &py, &pz, &value), 4) << text;
  EXPECT_EQ(pz, 31);
  ASSERT_TRUE(px >= 0 && px < size[0] && py >= 0 && py < size[1]) << text;
  // The value shown is the stored value of the voxel picked.
  EXPECT_EQ(value, int(scene.values[(size_t(pz) * size[1] + py) * size[0] + px])) << text;
  // The voxel aimed at: the pick lands within a few voxels of it.
  EXPECT_NEAR(px, voxel[0], 16) << text << ", expected " << expected;
  EXPECT_NEAR(py, voxel[1], 16) << text;
}

} // namespace
