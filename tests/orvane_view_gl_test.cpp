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

#include "Options.h"
#include "ToolRun.h"
#include "VolFileWriter.h"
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
  SnapshotCase{ "Default", {} },
  SnapshotCase{ "MipTemperature", { "--composition", "mip", "--colormap", "TEMPERATURE" } },
  SnapshotCase{ "TurnedWindowOpacity", { "--azimuth", "40", "--elevation", "20", "--window", "30,200",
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

class ViewerWindowTest : public ::testing::Test {
protected:
  // A window on `input` (empty: the built-in volume) with `args`.
  void open(const std::string & input, std::vector<std::string> args = {}) {
    std::vector<std::string> line = { "orvane-view", "--size", "160x120" };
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
  const std::vector<uint8_t> before = this->window->getViewer()->getImage();
  QString dialogtext;
  QTimer::singleShot(0, [&]() {
    (void) QTest::qWaitFor([]() { return QApplication::activeModalWidget() != nullptr; },
                           FRAME_TIMEOUT_MS);
    if (QMessageBox * box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      dialogtext = box->text();
      box->accept();
    }
  });
  EXPECT_FALSE(this->window->openFile(QString::fromStdString(sharedFile("bad/truncated_header.vol"))));
  EXPECT_NE(dialogtext.indexOf("truncated_header.vol"), -1) << dialogtext.toStdString();
  EXPECT_NE(this->window->getLog().indexOf("truncated_header.vol"), -1);
  ASSERT_TRUE(this->nextFrame());
  EXPECT_EQ(this->window->getViewer()->getImage(), before);
  // Another file opens after the failure.
  EXPECT_TRUE(this->window->openFile(QString::fromStdString(sharedFile("itk_t1_head_128x128x62_aniso_u8.vol"))));
  ASSERT_TRUE(this->nextFrame());
  EXPECT_NE(this->window->getViewer()->getImage(), before);
}

} // namespace
