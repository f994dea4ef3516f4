// orvane-view: shows a VOL file, an Inventor scene or the built-in test
// volume in an examiner viewer, with a transfer-function panel and
// orthogonal slices.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <QApplication>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/SoDB.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "DicomSeriesChoice.h"
#include "DisplayCheck.h"
#include "HeadlessRenderer.h"
#include "Messages.h"
#include "Options.h"
#include "SceneLoad.h"
#include "ViewerActions.h"
#include "ViewerWindow.h"

using namespace orvane_tools;

namespace {

const int EXIT_FAILED = 1;
// An option that does not fit the volume is a wrong command line, as in
// orvane-render.
const int EXIT_USAGE = 2;

// Hands the status back so that a caller can report and leave in one step, as in `return
// fail(error)`, which ends main with 1.
int
fail(const std::string & message, int status = EXIT_FAILED)
{
  fprintf(stderr, "orvane-view: %s\n", message.c_str());
  return status;
}

std::string
help_text(void)
{
  return
    "Usage: orvane-view [OPTION]... [INPUT]\n"
    "Shows a volume or an Inventor scene in an examiner viewer.\n"
    "\n"
    "INPUT is a volume file, known by its content first and its name second, of\n"
    "these formats:\n" + PyxVolumeFileFormat::describeFormats("  ") +
    "or an Inventor scene file (.iv), as for orvane-render; without INPUT the\n"
    "built-in Marschner-Lobb volume is shown.\n"
    "The options build the same scene as orvane-render's, and the first view is\n"
    "orvane-render's image.\n"
    "\n" + optionHelp(TOOL_VIEW) +
    "\n"
    "Drag with the left button to turn the view, the middle button to pan, the\n"
    "wheel to zoom; the wheel over a slice moves it. Keys:\n" + keyHelp("  ") +
    "The library's messages are shown in the status line and the Messages pane.\n"
    "\n"
    "Without a display, --snapshot draws its image headless (EGL), as\n"
    "orvane-render does; without --snapshot the viewer needs a display.\n";
}

// The library without Qt, for what needs no window.
void
init_without_window(const Options & options)
{
  Messages::quietDriver();
  SoDB::init();
  Messages::install("orvane-view", options.verbose);
  SoVolumeRendering::init();
}

// The snapshot drawn without a window, as orvane-render draws its image.
int
headless_snapshot(Options & options)
{
  init_without_window(options);
  std::string error;
  bool badoption = false;
  if (!orvane_tools::writeHeadlessImage(options, options.snapshot, error, &badoption)) {
    return fail(error, badoption ? EXIT_USAGE : EXIT_FAILED);
  }
  printf("%s\n", options.snapshot.c_str());
  return 0;
}

} // namespace

int
main(int argc, char ** argv)
{
  Options options;
  int exitstatus;
  if (!startCommandLine(TOOL_VIEW, "orvane-view", ORVANE_VIEW_VERSION, help_text(), argc, argv,
                        options, exitstatus)) {
    return exitstatus;
  }

  if (options.listseries) {
    init_without_window(options);
    return printSeriesList("orvane-view", options.input);
  }
  std::string nodisplay;
  if (!orvane_view::hasDisplay(nodisplay)) {
    if (!options.snapshot.empty()) return headless_snapshot(options);
    return fail("needs a display to show its window (" + nodisplay +
                "); --snapshot FILE draws the view without one");
  }

  QApplication application(argc, argv);
  QWidget toolkit;
  SoQt::init(&toolkit);
  Messages::install("orvane-view", options.verbose);
  SoVolumeRendering::init();

  int status = 0;
  {
    orvane_view::ViewerWindow window(options);
    if (options.snapshot.empty()) {
      // The window shows while its scene loads.
      window.show();
      window.openInitial();
    }
    else {
      std::string error;
      bool badoption = false;
      if (!window.loadInitial(error, &badoption)) return fail(error, badoption ? EXIT_USAGE : EXIT_FAILED);
      window.show();
      window.snapshot(options.snapshot, [&](bool written, const std::string & cause) {
        // No cause: the library's error of a volume out of memory, shown.
        if (!written) {
          status = cause.empty() ? EXIT_FAILED
                                 : fail("cannot write '" + options.snapshot + "': " + cause);
        }
        else printf("%s\n", options.snapshot.c_str());
        application.quit();
      });
    }
    application.exec();
  }
  // A load still inside a library call would use what the exit frees.
  if (orvane_view::SceneLoad::leftThreadRunning()) {
    fflush(stdout);
    fflush(stderr);
    _exit(status);
  }
  return status;
}
