// Frame times of SoVolumeRender on the 2D-texture path: a 256^3 8-bit
// volume at 512x512, first frame (textures built and uploaded) and
// steady frames while the camera turns, alpha blending and maximum
// intensity, palette textures, RGBA textures as the data node makes them
// by default (compressed where the driver can compress) and uncompressed
// RGBA textures, and one transfer-function edit. The same slices drawn
// with plain OpenGL from textures built beforehand give the baseline,
// drawn in turn with our frames; the ratios are printed at the end.
//
// The baseline draws what the library draws: the same tiles with the
// internal format the library asks for (GL_COMPRESSED_RGBA_ARB for
// compressed RGBA tiles; plain RGBA otherwise, palette tiles included,
// which show the same colours through a lookup), the same filtering,
// blending and depth state (Coin's sorted-transparent pass: depth test
// LEQUAL, no depth writes). Compressed textures cost the software
// rasterizer more to sample than plain ones, so an RGBA baseline of
// plain textures would charge that to the library.
//
// Besides wall time per frame, the main thread's CPU time per frame is
// counted ("cpu ms"): the scene traversal and the GL calls, without the
// rasterizer threads.
//
// Run by hand, from a Release build:
//   build/release/bench/frame_bench [--benchmark_min_time=2]

#define GL_GLEXT_PROTOTYPES 1

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SbViewVolume.h>
#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "headless/HeadlessGLContext.h"

namespace {

const int SIDE = 256;
const int IMAGE = 512;
// The data node's default page size; the baseline uses the same tiles.
const int TILE = 128;
const int TILES = SIDE / TILE;
const float TURN_DEGREES = 7.0f;

// The kinds of textures the data node is asked for.
enum Textures {
  PALETTE = 0,
  RGBA = 1,              // the data node's default: compressed when possible
  RGBA_UNCOMPRESSED = 2
};

// The internal format of the baseline's textures for a kind.
GLint
baseline_format(int textures)
{
  return textures == RGBA ? GL_COMPRESSED_RGBA_ARB : GL_RGBA8;
}

double
thread_seconds(void)
{
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// A smooth signal with structure at several scales: concentric shells
// modulated along z, zero outside a ball, so that slices have both
// transparent and opaque parts.
std::vector<uint8_t>
make_volume(void)
{
  std::vector<uint8_t> voxels(size_t(SIDE) * SIDE * SIDE);
  size_t at = 0;
  for (int k = 0; k < SIDE; k++) {
    for (int j = 0; j < SIDE; j++) {
      for (int i = 0; i < SIDE; i++) {
        float x = (2.0f * i + 1.0f) / SIDE - 1.0f;
        float y = (2.0f * j + 1.0f) / SIDE - 1.0f;
        float z = (2.0f * k + 1.0f) / SIDE - 1.0f;
        float r = std::sqrt(x * x + y * y + z * z);
        float value = r > 1.0f ? 0.0f : 0.5f + 0.5f * std::cos(12.0f * r) * (0.6f + 0.4f * z);
        voxels[at++] = uint8_t(std::lround(std::fmax(0.0f, std::fmin(1.0f, value)) * 255.0f));
      }
    }
  }
  return voxels;
}

struct World {
  orvane::HeadlessGLContext * context = nullptr;
  std::vector<uint8_t> voxels;
  // Mean seconds per frame by name, and steady frames over the baseline.
  std::map<std::string, double> seconds;
  std::map<std::string, std::pair<double, double>> steady;
  std::map<std::string, std::pair<double, double>> steadycpu;
};

World & world(void)
{
  static World instance;
  return instance;
}

void
aim(SoPerspectiveCamera * camera, float degrees)
{
  SbRotation turn(SbVec3f(0.0f, 1.0f, 0.0f), degrees * float(M_PI / 180.0));
  SbRotation raise(SbVec3f(1.0f, 0.0f, 0.0f), -0.35f);
  SbRotation orientation = raise * turn;
  SbVec3f back;
  orientation.multVec(SbVec3f(0.0f, 0.0f, 1.0f), back);
  camera->orientation = orientation;
  camera->position = back * 4.2f;
  camera->nearDistance = 2.0f;
  camera->farDistance = 6.5f;
}

// Camera, data, transfer function and the volume render node.
struct Scene {
  Scene(int textures, int composition) {
    this->root = new SoSeparator;
    this->root->ref();
    this->camera = new SoPerspectiveCamera;
    this->data = new SoVolumeData;
    this->data->storageHint = SoVolumeData::TEX2D;
    this->data->usePalettedTexture = textures == PALETTE;
    this->data->useCompressedTexture = textures != RGBA_UNCOMPRESSED;
    this->data->setVolumeData(SbVec3s(SIDE, SIDE, SIDE), world().voxels.data(),
                              SoVolumeData::UNSIGNED_8BIT);
    this->transfer = new SoTransferFunction;
    this->transfer->predefColorMap = SoTransferFunction::GREY;
    this->render = new SoVolumeRender;
    this->render->composition = composition;
    this->root->addChild(this->camera);
    this->root->addChild(this->data);
    this->root->addChild(this->transfer);
    this->root->addChild(this->render);
    aim(this->camera, 0.0f);
  }
  ~Scene() { this->root->unref(); }

  void draw(void) { world().context->render(this->root); }

  SoSeparator * root;
  SoPerspectiveCamera * camera;
  SoVolumeData * data;
  SoTransferFunction * transfer;
  SoVolumeRender * render;
};

// The baseline draws the same slices: per axis and voxel layer the same
// tiles as the library (the data node's page size), each an RGBA texture
// of the given internal format built before timing; each frame draws the
// layers of the axis most facing the camera, back to front, with the
// same camera, blending and depth state.
class PlainSlices {
public:
  explicit PlainSlices(GLint internalformat) {
    std::vector<uint8_t> texels(size_t(TILE) * TILE * 4);
    for (int axis = 0; axis < 3; axis++) {
      this->textures[axis].resize(size_t(SIDE) * TILES * TILES);
      glGenTextures(GLsizei(this->textures[axis].size()), this->textures[axis].data());
      for (int layer = 0; layer < SIDE; layer++) {
        for (int tile = 0; tile < TILES * TILES; tile++) {
          fill_tile(axis, layer, tile, texels);
          glBindTexture(GL_TEXTURE_2D, this->texture(axis, layer, tile));
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
          glTexImage2D(GL_TEXTURE_2D, 0, internalformat, TILE, TILE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       texels.data());
        }
      }
    }
  }
  ~PlainSlices() {
    for (int axis = 0; axis < 3; axis++) {
      glDeleteTextures(GLsizei(this->textures[axis].size()), this->textures[axis].data());
    }
  }

  void draw(SoPerspectiveCamera * camera, bool mip) {
    glViewport(0, 0, IMAGE, IMAGE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SbViewVolume volume = camera->getViewVolume(1.0f);
    SbMatrix affine, projection;
    volume.getMatrices(affine, projection);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection[0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(affine[0]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    if (mip) {
      glBlendEquation(GL_MAX);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    else {
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // The axis most along the view direction, drawn from the far end.
    SbVec3f towards = camera->position.getValue();
    int axis = 0;
    for (int a = 1; a < 3; a++) if (std::fabs(towards[a]) > std::fabs(towards[axis])) axis = a;
    bool fromlow = towards[axis] > 0.0f;
    for (int n = 0; n < SIDE; n++) {
      int layer = fromlow ? n : SIDE - 1 - n;
      float w = (2.0f * layer + 1.0f) / SIDE - 1.0f;
      for (int tile = 0; tile < TILES * TILES; tile++) {
        glBindTexture(GL_TEXTURE_2D, this->texture(axis, layer, tile));
        float s0 = float(tile % TILES) / TILES, t0 = float(tile / TILES) / TILES;
        float s1 = s0 + 1.0f / TILES, t1 = t0 + 1.0f / TILES;
        glBegin(GL_QUADS);
        vertex(axis, w, s0, t0, 0, 0); vertex(axis, w, s1, t0, 1, 0);
        vertex(axis, w, s1, t1, 1, 1); vertex(axis, w, s0, t1, 0, 1);
        glEnd();
      }
    }
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glFinish();
  }

private:
  GLuint texture(int axis, int layer, int tile) const {
    return this->textures[axis][size_t(layer) * TILES * TILES + size_t(tile)];
  }

  // Layer coordinates: axis 0 has u along z and v along y, axis 1 u along
  // x and v along z, axis 2 u along x and v along y.
  static size_t index(int axis, int layer, int u, int v) {
    int i, j, k;
    if (axis == 0) { i = layer; j = v; k = u; }
    else if (axis == 1) { i = u; j = layer; k = v; }
    else { i = u; j = v; k = layer; }
    return size_t(i) + size_t(SIDE) * (size_t(j) + size_t(SIDE) * size_t(k));
  }

  // GREY's colours: white, the voxel value as alpha.
  static void fill_tile(int axis, int layer, int tile, std::vector<uint8_t> & texels) {
    const std::vector<uint8_t> & voxels = world().voxels;
    const int u0 = (tile % TILES) * TILE, v0 = (tile / TILES) * TILE;
    for (int v = 0; v < TILE; v++) {
      for (int u = 0; u < TILE; u++) {
        uint8_t * texel = &texels[(size_t(v) * TILE + u) * 4];
        texel[0] = texel[1] = texel[2] = 255;
        texel[3] = voxels[index(axis, layer, u0 + u, v0 + v)];
      }
    }
  }

  // (s, t) spans the layer in [0, 1]; (ts, tt) the tile's texture.
  static void vertex(int axis, float w, float s, float t, float ts, float tt) {
    float u = 2.0f * s - 1.0f, v = 2.0f * t - 1.0f;
    glTexCoord2f(ts, tt);
    if (axis == 0) glVertex3f(w, v, u);
    else if (axis == 1) glVertex3f(u, w, v);
    else glVertex3f(u, v, w);
  }

  std::vector<GLuint> textures[3];
};

// One set per internal format, built on first use (3 x 256 x 4 textures
// of 128x128 texels), freed with the context still current.
std::map<GLint, PlainSlices *> baseline_slices;

PlainSlices &
plain_slices(int textures)
{
  PlainSlices *& slices = baseline_slices[baseline_format(textures)];
  if (!slices) slices = new PlainSlices(baseline_format(textures));
  return *slices;
}

void
free_plain_slices(void)
{
  for (auto & entry : baseline_slices) delete entry.second;
  baseline_slices.clear();
}

std::string
label(const char * what, int textures, int composition)
{
  static const char * const kinds[] = { " palette", " rgba", " rgba uncompressed" };
  return std::string(what) + (composition == SoVolumeRender::MAX_INTENSITY ? " mip" : " alpha") +
    kinds[textures];
}

void
record(benchmark::State & state, const std::string & name, double total, int64_t frames)
{
  double mean = frames > 0 ? total / double(frames) : 0.0;
  world().seconds[name] = mean;
  state.counters["ms/frame"] = mean * 1000.0;
  state.SetLabel(name);
}

// Each iteration renders a fresh data node: every texture is built and
// uploaded anew.
void
BM_FirstFrame(benchmark::State & state)
{
  const int textures = int(state.range(0));
  const int composition = int(state.range(1));
  double total = 0.0;
  for (auto _ : state) {
    Scene scene(textures, composition);
    auto start = std::chrono::steady_clock::now();
    scene.draw();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  record(state, label("first frame", textures, composition), total, state.iterations());
}

// The camera turns a few degrees per frame; every slice stack the turn
// passes through has been drawn once before timing starts. Each step
// also draws the baseline at the same angle, right after our frame, so
// that both see the same load on the machine.
void
BM_SteadyFrame(benchmark::State & state)
{
  const int textures = int(state.range(0));
  const int composition = int(state.range(1));
  const bool mip = composition == SoVolumeRender::MAX_INTENSITY;
  Scene scene(textures, composition);
  PlainSlices & baseline = plain_slices(textures);
  for (float degrees = 0.0f; degrees < 360.0f; degrees += 45.0f) {
    aim(scene.camera, degrees);
    scene.draw();
  }
  float degrees = 0.0f;
  double ours = 0.0, plain = 0.0, ourscpu = 0.0, plaincpu = 0.0;
  for (auto _ : state) {
    degrees += TURN_DEGREES;
    aim(scene.camera, degrees);
    const double cpustart = thread_seconds();
    auto start = std::chrono::steady_clock::now();
    scene.draw();
    auto middle = std::chrono::steady_clock::now();
    const double cpumiddle = thread_seconds();
    baseline.draw(scene.camera, mip);
    auto end = std::chrono::steady_clock::now();
    const double cpuend = thread_seconds();
    double seconds = std::chrono::duration<double>(middle - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;
    plain += std::chrono::duration<double>(end - middle).count();
    ourscpu += cpumiddle - cpustart;
    plaincpu += cpuend - cpumiddle;
  }
  std::string name = label("steady frame", textures, composition);
  record(state, name, ours, state.iterations());
  double frames = double(state.iterations());
  state.counters["plain ms/frame"] = plain / frames * 1000.0;
  state.counters["ratio"] = plain > 0.0 ? ours / plain : 0.0;
  state.counters["cpu ms"] = ourscpu / frames * 1000.0;
  state.counters["plain cpu ms"] = plaincpu / frames * 1000.0;
  world().steady[name] = std::make_pair(ours / frames, plain / frames);
  world().steadycpu[name] = std::make_pair(ourscpu / frames, plaincpu / frames);
}

// One frame after changing the visible range of the transfer function:
// palette textures keep their indices, RGBA textures are converted anew.
void
BM_TransferFunctionEdit(benchmark::State & state)
{
  const int textures = int(state.range(0));
  Scene scene(textures, SoVolumeRender::ALPHA_BLENDING);
  scene.draw();
  int low = 0;
  double total = 0.0;
  for (auto _ : state) {
    low = (low == 0) ? 40 : 0;
    scene.transfer->reMap(low, 255);
    auto start = std::chrono::steady_clock::now();
    scene.draw();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  record(state, label("tf edit", textures, SoVolumeRender::ALPHA_BLENDING), total, state.iterations());
}

const int64_t ALPHA = SoVolumeRender::ALPHA_BLENDING;
const int64_t MIP = SoVolumeRender::MAX_INTENSITY;

BENCHMARK(BM_FirstFrame)->ArgsProduct({ { PALETTE, RGBA, RGBA_UNCOMPRESSED }, { ALPHA, MIP } })
  ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SteadyFrame)->ArgsProduct({ { PALETTE, RGBA, RGBA_UNCOMPRESSED }, { ALPHA, MIP } })
  ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferFunctionEdit)->Arg(PALETTE)->Arg(RGBA)->Arg(RGBA_UNCOMPRESSED)
  ->UseManualTime()->Unit(benchmark::kMillisecond);

void
print_ratios(void)
{
  printf("\nSteady-state frame time over the plain OpenGL baseline (aim: within 1.2);\n"
         "main-thread CPU time per frame, ours and the baseline's\n");
  for (const auto & entry : world().steady) {
    double ours = entry.second.first, plain = entry.second.second;
    const std::pair<double, double> & cpu = world().steadycpu[entry.first];
    printf("  %-40s %8.2f ms / %8.2f ms = %.2f   cpu %6.2f ms / %6.2f ms\n", entry.first.c_str(),
           ours * 1000.0, plain * 1000.0, plain > 0.0 ? ours / plain : 0.0, cpu.first * 1000.0,
           cpu.second * 1000.0);
  }
}

} // namespace

int
main(int argc, char ** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SoDB::init();
  orvane::HeadlessGLContext::filterGLXNoise();
  SoVolumeRendering::init();
  world().voxels = make_volume();
  {
    orvane::HeadlessGLContext context(IMAGE, IMAGE);
    if (!context.isValid()) {
      fprintf(stderr, "frame_bench: %s\n", context.getError().c_str());
      return 1;
    }
    printf("GL renderer: %s\n", orvane::HeadlessGLContext::rendererName().c_str());
    world().context = &context;
    benchmark::RunSpecifiedBenchmarks();
    free_plain_slices();
    world().context = nullptr;
  }
  benchmark::Shutdown();
  print_ratios();
  return 0;
}
