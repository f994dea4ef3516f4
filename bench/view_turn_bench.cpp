// Frame times of orvane-view while the user turns the volume: the
// viewer's window on a shared volume at the default size (512x512), the
// left button held down and dragged around the view's centre as a user
// turns an examiner viewer, one drag step per frame. Each iteration is
// one step: the mouse event goes through SoQt's examiner (which turns
// the camera and schedules a redraw) and the iteration ends when the
// viewer has drawn the frame, so the time is what the user waits for a
// frame while turning, scheduling included. After the drag the button
// is released and the time of the still frame drawn then is reported
// as "still ms", and any frame drawn in the half second after it, with
// nothing changed, as "idle frames".
//
// Cases: alpha blending (the default look), maximum intensity, a slice;
// the textures the viewer chooses by default, 2D and 3D textures; each
// with the interactive frames at full quality (divisor 1: every slice at
// the window's size, as the still frames) and as the viewer draws them
// (divisor 2: half the slices at half the width and height). Besides the mean, the median and the 90th
// percentile of the frame times are reported.
//
// Needs an X display and the shared data beside the checkout. From a
// Release build:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/view_turn_bench
// The software rasterizer's threads follow LP_NUM_THREADS (llvmpipe's
// default: one per core); on a machine shared with other builds the
// figures vary with its load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QtTest/QTest>

#include <Inventor/Qt/SoQt.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "Messages.h"
#include "Options.h"
#include "ViewerWindow.h"
#include "VolumeViewer.h"
#include "WindowMouse.h"

namespace {

const char * const VOLUME = "colin27_t1_181x217x181_u8.vol";
const int FRAME_TIMEOUT_MS = 60000;
// The drag circles the view's centre at this radius, a step per frame.
const double DRAG_RADIUS = 100.0;
const double DRAG_STEP_RADIANS = 0.05;
// How long the view is watched for frames after it has come to rest.
const int IDLE_MS = 500;

std::string
data_path(void)
{
  const char * data = getenv("ORVANE_TEST_DATA");
  return std::string(data ? data : ORVANE_SOURCE_DIR "/../shared/data") + "/" + VOLUME;
}

std::unique_ptr<orvane_view::ViewerWindow>
open_window(std::vector<std::string> args, orvane_tools::Options & options)
{
  std::vector<std::string> line = { "orvane-view" };
  line.insert(line.end(), args.begin(), args.end());
  line.push_back(data_path());
  std::vector<char *> argv;
  for (std::string & arg : line) argv.push_back(&arg[0]);
  std::string error;
  if (!orvane_tools::parseOptions(orvane_tools::TOOL_VIEW, int(argv.size()), argv.data(), options,
                                  error)) {
    fprintf(stderr, "view_turn_bench: %s\n", error.c_str());
    return nullptr;
  }
  std::unique_ptr<orvane_view::ViewerWindow> window(new orvane_view::ViewerWindow(options));
  if (!window->loadInitial(error)) {
    fprintf(stderr, "view_turn_bench: %s\n", error.c_str());
    return nullptr;
  }
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get(), FRAME_TIMEOUT_MS)) return nullptr;
  return window;
}

// Runs the event loop until the viewer has drawn a frame after `before`
// (QTest::qWaitFor would sleep between its rounds: here the loop waits
// for the viewer's own timers).
bool
wait_for_frame(orvane_view::VolumeViewer * viewer, unsigned long before)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FRAME_TIMEOUT_MS);
  while (viewer->getFrameCount() <= before) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

double
percentile(std::vector<double> times, double fraction)
{
  if (times.empty()) return 0.0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, size_t(fraction * double(times.size())))];
}

void
BM_Turn(benchmark::State & state, std::vector<std::string> args)
{
  orvane_tools::Options options;
  std::unique_ptr<orvane_view::ViewerWindow> window = open_window(args, options);
  if (!window) {
    state.SkipWithError("the viewer did not open the volume");
    return;
  }
  orvane_view::VolumeViewer * viewer = window->getViewer();
  viewer->setInteractiveDivisor(int(state.range(0)));
  QWidget * gl = viewer->getGLWidget();
  // The window's first frames (textures built, the window fitted).
  for (int settle = 0; settle < 3; settle++) {
    viewer->scheduleRedraw();
    if (!wait_for_frame(viewer, viewer->getFrameCount())) {
      state.SkipWithError("no frame drawn");
      return;
    }
  }
  const QPoint centre(gl->width() / 2, gl->height() / 2);
  const std::string size = std::to_string(gl->width()) + "x" + std::to_string(gl->height());
  double angle = 0.0;
  auto at = [&]() {
    return centre + QPoint(int(std::lround(DRAG_RADIUS * std::cos(angle))),
                           int(std::lround(DRAG_RADIUS * std::sin(angle))));
  };
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonPress, at(), Qt::LeftButton);
  // The examiner turns from the drag's second position on.
  angle += DRAG_STEP_RADIANS;
  orvane_test::sendWindowMouse(gl, QEvent::MouseMove, at(), Qt::LeftButton);
  QApplication::processEvents();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const unsigned long before = viewer->getFrameCount();
    angle += DRAG_STEP_RADIANS;
    orvane_test::sendWindowMouse(gl, QEvent::MouseMove, at(), Qt::LeftButton);
    if (!wait_for_frame(viewer, before)) {
      state.SkipWithError("no frame drawn while turning");
      break;
    }
    const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    times.push_back(seconds);
  }
  // Released with no spin: the still frame follows.
  viewer->setAnimationEnabled(FALSE);
  const auto start = std::chrono::steady_clock::now();
  const unsigned long before = viewer->getFrameCount();
  orvane_test::sendWindowMouse(gl, QEvent::MouseButtonRelease, at(), Qt::NoButton);
  viewer->scheduleRedraw();
  const bool still = wait_for_frame(viewer, before);
  const double stillseconds =
    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Frames drawn after the still one with nothing changed: wasted.
  const unsigned long rested = viewer->getFrameCount();
  const auto idle = std::chrono::steady_clock::now() + std::chrono::milliseconds(IDLE_MS);
  while (std::chrono::steady_clock::now() < idle) QTest::qWait(10);
  state.counters["idle frames"] = double(viewer->getFrameCount() - rested);
  state.counters["median ms"] = percentile(times, 0.5) * 1000.0;
  state.counters["p90 ms"] = percentile(times, 0.9) * 1000.0;
  state.counters["fps"] = times.empty() ? 0.0 : 1.0 / percentile(times, 0.5);
  if (still) state.counters["still ms"] = stillseconds * 1000.0;
  state.SetLabel(size + " " + viewer->getPathText());
}

void
register_cases(void)
{
  const struct { const char * name; std::vector<std::string> args; } CASES[] = {
    { "alpha/default", {} },
    { "alpha/2d", { "--textures", "2d" } },
    { "alpha/3d", { "--textures", "3d" } },
    { "mip/2d", { "--textures", "2d", "--composition", "mip" } },
    { "mip/3d", { "--textures", "3d", "--composition", "mip" } },
    { "slice", { "--ortho", "z:90" } },
  };
  for (const auto & entry : CASES) {
    benchmark::RegisterBenchmark((std::string("BM_Turn/") + entry.name).c_str(), BM_Turn, entry.args)
      ->ArgName("divisor")->Arg(1)->Arg(2)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
  }
}

} // namespace

int
main(int argc, char ** argv)
{
  QApplication application(argc, argv);
  QWidget toolkit;
  SoQt::init(&toolkit);
  orvane_tools::Messages::install("view_turn_bench", false);
  SoVolumeRendering::init();
  register_cases();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
