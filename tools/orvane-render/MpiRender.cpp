#include "MpiRender.h"

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/mpi/SoSortLastRenderer.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "FrameFileName.h"
#include "FramedView.h"
#include "Messages.h"
#include "OrientationMarks.h"
#include "PngWriter.h"
#include "RankResources.h"
#include "SceneLoader.h"
#include "VolumePart.h"

using namespace orvane_tools;

namespace orvane_render {

namespace {

// Trilinear filtering reads one voxel beyond a part's own.
const int OVERLAP = 1;
const int ERROR_TEXT = 1024;

double
seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// kB of a /proc/self/status line ("VmRSS:", "VmHWM:").
double
status_kilobytes(const char * field)
{
  FILE * in = fopen("/proc/self/status", "r");
  if (!in) return 0.0;
  char line[256];
  double value = 0.0;
  while (fgets(line, sizeof(line), in)) {
    if (strncmp(line, field, strlen(field)) == 0) value = atof(line + strlen(field));
  }
  fclose(in);
  return value;
}

// Rank 0's own error line: while it is being written and after it, a
// SIGTERM from mpirun (another rank ended first, on the same failure)
// adds no second line.
enum ErrorLine { NOT_TOLD, TELLING, TOLD };
volatile sig_atomic_t error_line = NOT_TOLD;

void
tell_error(const char * format, ...)
{
  error_line = TELLING;
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  error_line = TOLD;
}

// When one rank dies, mpirun ends the others with SIGTERM (before
// SIGKILL), as it does when it is itself interrupted: rank 0 says so in
// the tool's words, beside mpirun's own report of which rank died,
// unless it has told its own error already.
void
end_on_job_end(int)
{
  // The handler may run on another thread than the one writing the
  // error: let that line finish (a second at most).
  for (int wait = 0; error_line == TELLING && wait < 1000; wait++) {
    const struct timespec millisecond = { 0, 1000000 };
    nanosleep(&millisecond, nullptr);
  }
  if (error_line == NOT_TOLD) {
    static const char line[] = "orvane-render: the MPI job was ended while it ran: a rank died "
                               "(see mpirun's report of it) or mpirun was stopped\n";
    const ssize_t written = write(STDERR_FILENO, line, sizeof(line) - 1);
    (void)written;
  }
  _exit(1);
}

void
tell_when_the_job_is_ended(void)
{
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = end_on_job_end;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

class Run {
public:
  Run(Options & options, const RankCpus & cpus) : options(options), cpus(cpus) {
    MPI_Comm_rank(MPI_COMM_WORLD, &this->rank);
    MPI_Comm_size(MPI_COMM_WORLD, &this->size);
  }

  // Whether every rank is ok; otherwise rank 0 prints the first failing
  // rank's error, once.
  bool agree(bool ok, const std::string & error) {
    char mine[ERROR_TEXT] = { 0 };
    if (!ok) snprintf(mine, sizeof(mine), "%s", error.c_str());
    std::vector<char> all(this->rank == 0 ? size_t(ERROR_TEXT) * size_t(this->size) : 1);
    MPI_Gather(mine, ERROR_TEXT, MPI_CHAR, all.data(), ERROR_TEXT, MPI_CHAR, 0, MPI_COMM_WORLD);
    int failing = ok ? this->size : this->rank, first = this->size;
    MPI_Allreduce(&failing, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first == this->size) return true;
    if (this->rank == 0) {
      const char * text = &all[size_t(first) * ERROR_TEXT];
      if (this->size > 1) tell_error("orvane-render: rank %d: %s\n", first, text);
      else tell_error("orvane-render: %s\n", text);
    }
    return false;
  }

  int run(void);

private:
  bool mapFileValues(std::string & error);
  bool window(std::string & error);
  bool buildScene(std::string & error);
  bool renderFrames(SoSortLastRenderer & renderer, FramedView & view, SoVolumeRayCast * cast);
  void printStats(void);

  Options & options;
  RankCpus cpus;
  int rank = 0, size = 1;
  VolumePart volume;
  LoadedScene scene;
  std::unique_ptr<OrientationMarks> marks;   // --orientation, on rank 0
  double readtime = 0.0, drawtime = 0.0, compositetime = 0.0;
};

// File values mapped to voxels by the range of every rank's own ones,
// the rule the reader applies to the whole volume.
bool
Run::mapFileValues(std::string & error)
{
  const PyxValueMapping::Range & mine = this->volume.ownrange;
  std::vector<PyxValueMapping::Range> ranges(size_t(this->size));
  MPI_Allgather(&mine, int(sizeof(mine)), MPI_BYTE, ranges.data(), int(sizeof(mine)), MPI_BYTE,
                MPI_COMM_WORLD);
  PyxValueMapping::Range whole;
  for (const PyxValueMapping::Range & range : ranges) whole.merge(range);
  if (this->rank == 0 && whole.nonfinite > 0) {
    SoDebugError::postWarning("orvane-render", "'%s': %llu values are not finite; they read "
                              "as voxel 0", this->options.input.c_str(),
                              (unsigned long long)whole.nonfinite);
  }
  return this->volume.mapFileValues(whole, "'" + this->options.input + "'", error);
}

// The tool's window over every rank's own voxels; the part's voxels
// through it.
bool
Run::window(std::string & error)
{
  const std::vector<size_t> own = this->volume.ownHistogram();
  std::vector<unsigned long long> counts(own.begin(), own.end()), total(own.size());
  MPI_Allreduce(counts.data(), total.data(), int(counts.size()), MPI_UNSIGNED_LONG_LONG,
                MPI_SUM, MPI_COMM_WORLD);
  this->scene.histogram.assign(total.begin(), total.end());
  DataWindow window = defaultWindow(this->scene.histogram);
  if (this->options.windowset) {
    if (!this->options.windowvoxels) {
      error = windowError(this->options);
      return false;
    }
    int min = -1, max = 0;
    for (size_t v = 0; v < total.size(); v++) {
      if (total[v] == 0) continue;
      if (min < 0) min = int(v);
      max = int(v);
    }
    window.low = this->options.windowlow;
    window.high = this->options.windowhigh;
    window.automatic = false;
    if (window.high <= min || window.low >= max) {
      error = "'" + this->options.input + "': --window " + this->options.windowtext +
        " lies outside the data's values, " + std::to_string(min) + " to " + std::to_string(max);
      return false;
    }
  }
  this->scene.window = window;
  this->scene.stored = this->volume.source();
  if (!windowKeepsVoxels(this->scene.stored, window)) {
    this->scene.voxels = windowedVoxels(this->scene.stored, window);
    // Drawn from the windowed copy: the stored values are not needed.
    this->scene.stored = VoxelData();
    std::vector<uint8_t>().swap(this->volume.stored);
  }
  return true;
}

// The single-process tool's scene on the part: its data node in the
// part's box, the look of the whole volume.
bool
Run::buildScene(std::string & error)
{
  if (this->options.ortho || this->options.oblique || this->options.skin ||
      this->options.renderer != Renderer::RAYCAST || !this->options.movie.empty() ||
      this->options.crop.given || !this->options.clips.empty() || this->options.legend ||
      this->options.annotate) {
    error = "--mpi casts rays through the volume into PNG images: --ortho, --oblique, "
            "--skin, --renderer slices, --movie, --crop, --clip, --legend and --annotate do "
            "not apply";
    return false;
  }
  const SoSortLastRenderer::Part & part = this->volume.part;
  this->scene.dimensions = part.dataDimensions;
  this->scene.placement = this->volume.placement;
  // The file's up axis and axis names, as the single process frames
  // and labels it.
  this->scene.fileinfo = this->volume.fileinfo;
  takeFileUp(this->scene.fileinfo, this->options);
  SoVolumeData * data = new SoVolumeData;
  data->setVolumeData(part.dataDimensions, const_cast<uint8_t *>(this->scene.shownVoxels()),
                      SoVolumeData::UNSIGNED_8BIT);
  data->setVolumeSize(SoSortLastRenderer::getDataBox(part));
  data->useCompressedTexture = this->options.compress;
  data->storageHint = storageHintOf(this->options.textures);
  this->scene.look.reset(new VolumeLook(this->options, part.wholeDimensions, this->volume.wholebox,
                                        this->scene.placement));
  this->scene.data = data;
  this->scene.root = new SoSeparator;
  this->scene.root->ref();
  SoMaterial * white = new SoMaterial;
  white->diffuseColor.setValue(1.0f, 1.0f, 1.0f);
  this->scene.root->addChild(white);
  if (this->scene.placement.movesBox()) this->scene.root->addChild(this->scene.placement.makeNode());
  this->scene.root->addChild(data);
  this->scene.root->addChild(this->scene.look->getTransferFunction());
  this->scene.root->addChild(this->scene.look->getShape());
  this->scene.volumebox = this->volume.wholebox;
  return true;
}

bool
Run::renderFrames(SoSortLastRenderer & renderer, FramedView & view, SoVolumeRayCast * cast)
{
  const int frames = this->options.turntable > 0 ? this->options.turntable : 1;
  std::vector<float> drawn;
  std::vector<uint8_t> image;
  std::vector<std::string> written;
  const size_t values = size_t(this->options.width) * size_t(this->options.height) * 4;
  for (int frame = 0; frame < frames; frame++) {
    int again = 1;
    while (again) {
      view.aim(frame, frames);
      renderer.setBackgroundColor(SbColor(this->scene.look->clearColour(this->options.background)));
      std::string error;
      Messages::beginWatch();
      if (!renderer.render(view.getRoot(), cast, this->volume.part)) {
        Messages::show(Messages::endWatch());
        if (this->rank == 0) tell_error("orvane-render: %s\n", renderer.getError().getString());
        return false;
      }
      // A rank whose part ran out of memory composited without it: the
      // image would pass for the volume.
      std::vector<Post> posts = Messages::endWatch();
      const bool whole = !Messages::takeOutOfMemory(posts, error);
      Messages::show(posts);
      if (!this->agree(whole, error)) return false;
      this->drawtime += renderer.getDrawTime();
      this->compositetime += renderer.getCompositeTime();
      again = 0;
      if (this->rank == 0) {
        drawn.assign(renderer.getFloatBuffer(), renderer.getFloatBuffer() + values);
        this->scene.finishImage(this->options.background, drawn, image);
        if (this->marks && view.getCamera()) {
          this->marks->paint(image, this->options.width, this->options.height,
                             view.getCamera()->orientation.getValue(), false);
        }
        // A sum learns its scale from a first image, on rank 0, whose
        // table classifies: the frame is drawn again.
        again = this->scene.look->againForScale() ? 1 : 0;
      }
      MPI_Bcast(&again, 1, MPI_INT, 0, MPI_COMM_WORLD);
    }
    std::string error;
    bool ok = true;
    if (this->rank == 0) {
      const std::string file = this->options.turntable > 0
        ? frameFileName(this->options.output, frame, frames) : this->options.output;
      ok = writePng(file, this->options.width, this->options.height, image, error);
      if (!ok) error = "cannot write '" + file + "': " + error;
      else written.push_back(file);
    }
    if (!this->agree(ok, error)) return false;
  }
  for (const std::string & file : written) printf("%s\n", file.c_str());
  return true;
}

void
Run::printStats(void)
{
  const int FIGURES = 9;
  const char * threads = getenv("LP_NUM_THREADS");
  const double mine[FIGURES] = { this->readtime, this->drawtime, this->compositetime,
                                 double(this->volume.bytesread), status_kilobytes("VmRSS:"),
                                 status_kilobytes("VmHWM:"), status_kilobytes("VmPeak:"),
                                 threads ? atof(threads) : 0.0, this->cpus.narrowed ? 1.0 : 0.0 };
  std::vector<double> all(size_t(FIGURES) * size_t(this->size));
  MPI_Gather(mine, FIGURES, MPI_DOUBLE, all.data(), FIGURES, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  if (this->rank != 0) return;
  printf("MPI ranks: %d, image %dx%d\n", this->size, this->options.width, this->options.height);
  printf("%5s %9s %9s %12s %14s %10s %10s %13s %8s\n", "rank", "read s", "draw s",
         "composite s", "bytes read", "RSS MiB", "peak MiB", "address MiB", "threads");
  for (int r = 0; r < this->size; r++) {
    const double * f = &all[size_t(FIGURES * r)];
    printf("%5d %9.3f %9.3f %12.3f %14.0f %10.1f %10.1f %13.1f %8.0f\n", r, f[0], f[1], f[2],
           f[3], f[4] / 1024.0, f[5] / 1024.0, f[6] / 1024.0, f[7]);
  }
  std::string narrowed;
  for (int r = 0; r < this->size; r++) {
    if (all[size_t(FIGURES * r + 8)] != 0.0) {
      narrowed += (narrowed.empty() ? "" : ", ") + std::to_string(r);
    }
  }
  if (!narrowed.empty()) {
    printf("bound to fewer CPUs than their share of the machine's (OpenMPI binds each of one "
           "or two ranks to one core): rank %s; mpirun --bind-to none lets llvmpipe draw on "
           "more\n", narrowed.c_str());
  }
}

int
Run::run(void)
{
  if (this->options.kind == InputKind::SCENE) {
    return this->agree(false, "--mpi draws volume files and the built-in volume, not "
                              "scene files ('" + this->options.input + "')") ? 0 : 1;
  }
  if (this->rank == 0) tell_when_the_job_is_ended();
  std::string error;
  auto start = std::chrono::steady_clock::now();
  bool ok = readVolumePart(this->options, this->size, this->rank, OVERLAP, this->volume, error);
  if (!this->agree(ok, error)) return 1;
  ok = this->mapFileValues(error);
  this->readtime = seconds_since(start);
  if (!this->agree(ok, error)) return 1;
  ok = this->window(error) && this->buildScene(error);
  if (!this->agree(ok, error)) return 1;

  int status = 0;
  {
    SoSortLastRenderer renderer(MPI_COMM_WORLD, SbViewportRegion(short(this->options.width),
                                                                 short(this->options.height)));
    ok = renderer.isValid();
    if (!this->agree(ok, std::string("cannot create an OpenGL context: ") +
                     renderer.getError().getString())) {
      return 1;
    }
    FramedView view(this->options, this->scene);
    // Every rank frames the whole volume: one camera, one sample lattice.
    view.setFramedBox(this->scene.placement.worldBox(this->volume.wholebox));
    // Rank 0 has the camera and the whole box: it labels the image.
    if (this->rank == 0 && this->options.orientation) {
      this->marks = OrientationMarks::forOption(this->scene, this->options.height);
    }
    SoVolumeRayCast * cast = static_cast<SoVolumeRayCast *>(this->scene.look->getShape());
    if (!this->renderFrames(renderer, view, cast)) status = 1;
    // While the context lives: its textures are part of what a rank holds.
    if (status == 0 && this->options.stats) this->printStats();
    this->scene.release();
  }
  return status;
}

} // namespace

int
renderWithMpi(Options & options, int & argc, char **& argv)
{
  capMallocArenas();
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
  const RankCpus cpus = shareCpusAmongRanks(MPI_COMM_WORLD);
  Messages::quietDriver();
  SoDB::init();
  Messages::install("orvane-render", options.verbose);
  SoVolumeRendering::init();
  int status;
  {
    Run run(options, cpus);
    status = run.run();
  }
  MPI_Finalize();
  return status;
}

} // namespace orvane_render
