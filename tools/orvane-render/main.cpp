// orvane-render: renders a VOL file, an Inventor scene or the built-in
// test volume to PNG images in an OpenGL context without a display.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include <Inventor/C/glue/gl.h>
#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "headless/HeadlessGLContext.h"

#include "DicomSeriesChoice.h"
#include "FrameFileName.h"
#include "FrameStats.h"
#include "MovieWriter.h"
#include "HeadlessRenderer.h"
#include "Messages.h"
#ifdef ORVANE_HAVE_MPI
#include "MpiRender.h"
#endif
#include "Options.h"
#include "PngWriter.h"
#include "SceneLoader.h"

using namespace orvane_render;
using namespace orvane_tools;

namespace {

// Exit statuses that scripts can tell apart: 1 for work that failed, 2 for a wrong command line.
const int EXIT_FAILED = 1;
const int EXIT_USAGE = 2;

int
fail(const std::string & message, int status = EXIT_FAILED)
{
  fprintf(stderr, "orvane-render: %s\n", message.c_str());
  return status;
}

// The steady clock never runs backwards, so a change of the system time cannot distort a
// measurement.
double
seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string
help_text(void)
{
  return
    "Usage: orvane-render [OPTION]... [INPUT]\n"
    "Renders a volume or an Inventor scene to PNG images, without a display.\n"
    "\n"
    "INPUT is a volume file, known by its content first and its name second, of\n"
    "these formats:\n" + PyxVolumeFileFormat::describeFormats("  ") +
    "or an Inventor scene file (.iv), which may use every node of the Orvane\n"
    "library and name volume files relative to itself.\n"
    "Without INPUT a built-in volume is rendered: the Marschner-Lobb test signal,\n"
    "128x128x128 voxels of 8 bits, generated on the spot.\n"
    "\n" + optionHelp(TOOL_RENDER) +
    "\n"
    "For a volume file and the built-in volume the tool shows each map entry in\n"
    "the map's colour over black (by default a linear grey ramp: entry i grey\n"
    "i/255) and keeps air, below 5% of the map, transparent; mip, sum and slices\n"
    "are drawn grey into a float image and coloured afterwards, over the\n"
    "background. Texture compression is off.\n"
    "\n"
    "Rendering is headless, through EGL on Mesa's surfaceless platform. The path\n"
    "of each image written is printed, one per line. The library's warnings are\n"
    "shown on standard error. On an error (a missing or broken input file, a scene\n"
    "that does not parse, an unknown option, a window outside the data, an image\n"
    "that cannot be written) one line names the file and the cause and the exit\n"
    "status is 1 (2 for a wrong command line); so does a scene that draws no\n"
    "volume. Options take their value as the next argument or after '='\n"
    "(--size=640x480).\n";
}

// Redraws one line on standard error for each finished frame. It stays silent for a single image
// or when standard error is not a terminal, so logs do not fill with bars.
class ProgressBar {
public:
  explicit ProgressBar(int total) : total(total), shown(total > 1 && isatty(2)) { }
  void update(int done) {
    if (!this->shown) return;
    const int WIDTH = 40;
    // After 3 of 8 frames, 40 * 3 / 8 gives 15 marks and 25 dots. The carriage return then makes
    // the next bar overwrite this one.
    int filled = int(double(WIDTH) * done / this->total);
    fprintf(stderr, "\r[%s%s] %d/%d", std::string(size_t(filled), '#').c_str(),
            std::string(size_t(WIDTH - filled), '.').c_str(), done, this->total);
    if (done == this->total) fputc('\n', stderr);
    fflush(stderr);
  }
  // Ends the unfinished bar's line, so that an error message starts on a line of its own; needed
  // before each fail() inside the frame loop.
  void abandon(void) { if (this->shown) fputc('\n', stderr); }

private:
  int total;
  bool shown;
};

// A shape that finds no volume or no transfer function before it warns
// from its GLRender and draws nothing.
bool
drew_nothing(const std::vector<Post> & posts, std::string & cause)
{
  for (const Post & post : posts) {
    // The suffix is 10 characters long; asking for more than 10 demands a class name before it and
    // keeps the subtraction from wrapping below zero.
    const bool render = post.source.size() > 10 &&
      post.source.compare(post.source.size() - 10, 10, "::GLRender") == 0;
    if (post.severity == SoDebugError::WARNING && render && post.text.compare(0, 3, "No ") == 0) {
      cause = post.text;
      return true;
    }
  }
  return false;
}

// Takes each frame through rendering, read-back, the movie and the PNG, and stops at the first
// failure. Paths are collected and printed only at the end, so after an error none are printed,
// though frames already written stay on disk.
int
render_frames(const Options & options, HeadlessRenderer & renderer, FrameStats & stats)
{
  const int frames = options.turntable > 0 ? options.turntable : 1;
  ProgressBar progress(frames);
  std::string error;
  std::vector<std::string> written;
  std::vector<uint8_t> image;
  MovieWriter movie;
  // Opened before the first frame, so that a movie that cannot be started costs no rendering.
  if (!options.movie.empty() &&
      !movie.open(options.movie, options.width, options.height, options.fps, error)) {
    return fail("cannot write '" + options.movie + "': " + error);
  }
  // With a movie, the frames are PNGs too only when asked for.
  const bool pngs = options.movie.empty() || options.outputset;
  for (int frame = 0; frame < frames; frame++) {
    auto start = std::chrono::steady_clock::now();
    const bool rendered = renderer.render(frame, frames, error);
    std::string cause;
    // Checked on the first frame only, before its image is read back or written. The cause goes
    // into the failure line, so the posts are not shown separately.
    if (frame == 0 && drew_nothing(renderer.getPosts(), cause)) {
      progress.abandon();
      return fail("warning: '" + options.input + "' draws no volume: " + cause +
                  " No image written.");
    }
    // Shown before the result is examined, so warnings that may explain a failed frame come ahead
    // of its error.
    Messages::show(renderer.getPosts());
    // The time covers rendering and showing the messages; read-back, movie and PNG encoding come
    // later and are not in it.
    stats.addFrame(seconds_since(start));
    if (options.stats) stats.countTextures();
    if (!rendered) {
      progress.abandon();
      return fail(error);
    }
    try {
      if (!renderer.finish(image, error)) {
        progress.abandon();
        return fail(error);
      }
    }
    catch (const std::bad_alloc &) {
      progress.abandon();
      return fail("out of memory reading the image back");
    }
    if (!options.movie.empty() && !movie.addFrame(image, error)) {
      progress.abandon();
      return fail("cannot write '" + options.movie + "': " + error);
    }
    progress.update(frame + 1);
    if (!pngs) continue;
    // A turntable of one frame still goes through the numbering; only without a turntable is the
    // output name used as given.
    std::string file = options.turntable > 0 ? frameFileName(options.output, frame, frames)
                                             : options.output;
    if (!writePng(file, options.width, options.height, image, error)) {
      progress.abandon();
      return fail("cannot write '" + file + "': " + error);
    }
    written.push_back(file);
  }
  if (!options.movie.empty()) {
    // The movie is listed only after closing has succeeded, since the final writes can still fail.
    if (!movie.close(error)) return fail("cannot write '" + options.movie + "': " + error);
    written.push_back(options.movie);
  }
  for (const std::string & file : written) printf("%s\n", file.c_str());
  return 0;
}

} // namespace

int
main(int argc, char ** argv)
{
  Options options;
  int exitstatus;
  // False means the run is over already, and exitstatus then holds what to return; it is not read
  // otherwise.
  if (!startCommandLine(TOOL_RENDER, "orvane-render", ORVANE_RENDER_VERSION, help_text(), argc,
                        argv, options, exitstatus)) {
    return exitstatus;
  }

#ifdef ORVANE_HAVE_MPI
  // Branches off before any Inventor or OpenGL set-up in this function, leaving argc and argv to
  // the MPI start.
  if (options.mpi) return renderWithMpi(options, argc, argv);
#else
  if (options.mpi) return fail("--mpi: this build has no MPI (it needs OpenMPI and IceT)");
#endif

  Messages::quietDriver();
  // Inventor has to be initialised before the volume library can register its node classes, and
  // those must be known before a scene is loaded.
  SoDB::init();
  Messages::install("orvane-render", options.verbose);
  SoVolumeRendering::init();
  // Listing series needs the libraries but neither a scene nor an OpenGL context, so it leaves
  // before both.
  if (options.listseries) return printSeriesList("orvane-render", options.input);

  FrameStats stats;
  LoadedScene scene;
  auto start = std::chrono::steady_clock::now();
  std::string error;
  // An option that proves wrong only once the data is known still counts as a usage error and
  // exits with 2.
  if (!loadScene(options, scene, error)) return fail(error, scene.badoption ? EXIT_USAGE : EXIT_FAILED);
  // Falls inside the measured load time, which is taken on the next line.
  scene.dropStoredVoxels();
  stats.setLoadTime(seconds_since(start));
  if (scene.fileinfo.present) stats.setVolumeFile(scene.fileinfo);
  // Only a notice: rendering goes on with the scene's own camera.
  if (scene.hascamera && !options.cameraoption.empty()) {
    fprintf(stderr, "orvane-render: '%s' has a camera of its own; %s does not apply\n",
            options.input.c_str(), options.cameraoption.c_str());
  }

  // Declared outside the block because it is needed after the renderer has been destroyed.
  int status;
  {
    // It frees the scene's GL resources while its context still exists.
    HeadlessRenderer renderer(options, scene);
    if (!renderer.isValid()) return fail(renderer.getError());
    stats.setRenderer(orvane::HeadlessGLContext::rendererName());
    if (scene.look) stats.setWindow(scene.window.low, scene.window.high, scene.window.automatic);
    status = render_frames(options, renderer, stats);
    // Done inside the block, while the renderer and its context still exist.
    stats.takeRenderPaths();
  }
  // Printed after the image paths on the same stream, and only when every frame succeeded.
  if (status == 0 && options.stats) stats.print(stdout);
  return status;
}
