// Frame times of SoVolumeRender on both texture paths, and of
// SoVolumeRayCast ("RC", against the 3D path's plain baseline of the same
// slices, so that its column stands beside the slicers'): a 256^3 8-bit
// volume at 512x512, first frame (textures built and uploaded) and
// steady frames while the camera turns; three looks (alpha blending of
// the GREY ramp, alpha blending of a faint map whose opacity is 1/32 of
// the ramp's, maximum intensity of the ramp); palette textures, RGBA
// textures as the data node makes them by default (compressed where the
// driver can compress) and uncompressed RGBA textures; one
// transfer-function edit; and the resident memory each path adds.
//
// Each path has a plain-OpenGL baseline drawn in turn with our frames,
// in the same run, so that both see the same load on the machine:
//
// - 2D: the same axis-aligned slices, per axis and voxel layer the same
//   tiles as the library (the data node's page size), each a 2D texture
//   built beforehand with the internal format the library asks for
//   (GL_COMPRESSED_RGBA_ARB for compressed RGBA tiles, plain RGBA
//   otherwise, palette tiles included, which show the same colours
//   through a lookup). Compressed textures cost the software rasterizer
//   more to sample than plain ones, so an RGBA baseline of plain
//   textures would charge that to the library.
// - 3D: the same number of view-aligned slices, spaced alike through
//   the volume's bounding sphere, cut through one prebuilt 3D texture of
//   the whole volume: for palette textures one byte per voxel looked up
//   through a 1D table by an ARB fragment program, as the library looks
//   up; for RGBA the library's internal format.
//
// Both use the library's filtering, blending and depth state (Coin's
// sorted-transparent pass: depth test LEQUAL, no depth writes). Besides
// wall time per frame, the main thread's CPU time per frame is counted
// ("cpu ms"): the scene traversal and the GL calls, without the
// rasterizer threads. Resident memory is measured in a child process
// per case, so that one case's freed memory cannot hide another's.
//
// Run by hand, from a Release build:
//   build/release/bench/frame_bench [--benchmark_min_time=2]
// The 3D path is drawn with the data node's storage hint TEX3D; on a
// driver the 3D-texturing decision turns down, set
// PYX_FORCE_3D_TEXTURES=1 to measure it anyway.

#define GL_GLEXT_PROTOTYPES 1

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "headless/HeadlessGLContext.h"

#include "BenchWorkload.h"

namespace {

const int SIDE = 256;
const int IMAGE = 512;
// The data node's default page size; the 2D baseline uses the same tiles.
const int TILE = 128;
const int TILES = SIDE / TILE;
const float TURN_DEGREES = 7.0f;
// The faint map's opacity over the ramp's.
const int FAINT_DIVISOR = 32;

// The kinds of textures the data node is asked for.
enum Textures {
  PALETTE = 0,
  RGBA = 1,              // the data node's default: compressed when possible
  RGBA_UNCOMPRESSED = 2
};

// Transfer function and composition.
enum Look {
  RAMP = 0,              // GREY: white, the voxel value as alpha; alpha blending
  FAINT = 1,             // white, alpha 1/32 of the ramp's; alpha blending
  MIP = 2                // GREY, maximum intensity
};

enum Path {
  PATH_2D = 0,
  PATH_3D = 1,
  // SoVolumeRayCast on the 3D bricks, beside the 3D plain baseline.
  PATH_RAYCAST = 2
};

// The internal format of the baseline's RGBA textures for a kind.
GLint
baseline_format(int textures)
{
  return textures == RGBA ? GL_COMPRESSED_RGBA_ARB : GL_RGBA8;
}

// The alpha byte of a voxel value under a look, as the library's table
// has it.
uint8_t
look_alpha(int look, uint8_t value)
{
  return look == FAINT ? uint8_t(std::lround(double(value) / FAINT_DIVISOR)) : value;
}

// The number of view-aligned slices SoVolumeRender draws through a cube
// of SIDE voxels at the default complexity (numSlicesControl ALL).
int
slices_3d(void)
{
  const double diagonal = std::floor(std::sqrt(3.0 * SIDE * SIDE));
  return int(0.5 * 2.0 * (2.0 * diagonal));
}

double
thread_seconds(void)
{
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

double
seconds_between(std::chrono::steady_clock::time_point from,
                std::chrono::steady_clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

// Resident set size of this process in bytes.
double
resident_bytes(void)
{
  FILE * file = fopen("/proc/self/statm", "r");
  if (!file) return 0.0;
  long pages = 0, resident = 0;
  const int got = fscanf(file, "%ld %ld", &pages, &resident);
  fclose(file);
  return got == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) : 0.0;
}

struct Steady {
  double ours = 0.0, plain = 0.0, ourscpu = 0.0, plaincpu = 0.0;
};

struct FirstFrame {
  double ours = 0.0, upload = 0.0, plainframe = 0.0;
};

struct World {
  orvane::HeadlessGLContext * context = nullptr;
  std::vector<uint8_t> voxels;
  std::map<std::string, Steady> steady;
  std::map<std::string, FirstFrame> first;
  // Wall and main-thread CPU seconds an edit adds to the next frame.
  std::map<std::string, std::pair<double, double>> tfedit;
};

World & world(void)
{
  static World instance;
  return instance;
}

const cc_glglue *
glue(void)
{
  return cc_glglue_instance(int(world().context->getCacheContext()));
}

void
aim(SoPerspectiveCamera * camera, float degrees)
{
  orvane_bench::aimTurningCamera(camera, degrees);
}

void
set_look(SoTransferFunction * transfer, SoNode * shape, int look)
{
  transfer->predefColorMap = SoTransferFunction::GREY;
  if (look == FAINT) {
    std::vector<float> map(256 * 4);
    for (int i = 0; i < 256; i++) {
      map[4 * i] = map[4 * i + 1] = map[4 * i + 2] = 1.0f;
      map[4 * i + 3] = float(i) / 255.0f / float(FAINT_DIVISOR);
    }
    transfer->predefColorMap = SoTransferFunction::NONE;
    transfer->colorMapType = SoTransferFunction::RGBA;
    transfer->colorMap.setValues(0, int(map.size()), map.data());
  }
  // The two nodes' compositions share their numbers.
  const int composition = look == MIP ? SoVolumeRender::MAX_INTENSITY
                                      : SoVolumeRender::ALPHA_BLENDING;
  if (SoVolumeRender * render = dynamic_cast<SoVolumeRender *>(shape)) {
    render->composition = composition;
  }
  if (SoVolumeRayCast * cast = dynamic_cast<SoVolumeRayCast *>(shape)) {
    cast->composition = composition;
  }
}

// Camera, data, transfer function and the volume render node.
struct Scene {
  Scene(int path, int textures, int look) {
    this->root = new SoSeparator;
    this->root->ref();
    this->camera = new SoPerspectiveCamera;
    this->data = new SoVolumeData;
    this->data->storageHint = path == PATH_2D ? SoVolumeData::TEX2D : SoVolumeData::TEX3D;
    this->data->usePalettedTexture = textures == PALETTE;
    this->data->useCompressedTexture = textures != RGBA_UNCOMPRESSED;
    this->data->setVolumeData(SbVec3s(SIDE, SIDE, SIDE), world().voxels.data(),
                              SoVolumeData::UNSIGNED_8BIT);
    this->transfer = new SoTransferFunction;
    if (path == PATH_RAYCAST) this->render = new SoVolumeRayCast;
    else this->render = new SoVolumeRender;
    set_look(this->transfer, this->render, look);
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
  SoNode * render;
};

// The camera's matrices and the library's blending and depth state.
void
begin_plain_frame(SoPerspectiveCamera * camera, bool mip)
{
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
}

void
end_plain_frame(void)
{
  glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glFinish();
}

void
set_linear_clamped(GLenum target)
{
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

// The 2D baseline: per axis and voxel layer the same tiles as the
// library, each an RGBA texture of the given internal format built
// before timing; each frame draws the layers of the axis most facing
// the camera, back to front.
class PlainSlices {
public:
  PlainSlices(GLint internalformat, int look) {
    std::vector<uint8_t> texels(size_t(TILE) * TILE * 4);
    for (int axis = 0; axis < 3; axis++) {
      this->textures[axis].resize(size_t(SIDE) * TILES * TILES);
      glGenTextures(GLsizei(this->textures[axis].size()), this->textures[axis].data());
      for (int layer = 0; layer < SIDE; layer++) {
        for (int tile = 0; tile < TILES * TILES; tile++) {
          fill_tile(axis, layer, tile, look, texels);
          glBindTexture(GL_TEXTURE_2D, this->texture(axis, layer, tile));
          set_linear_clamped(GL_TEXTURE_2D);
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
    begin_plain_frame(camera, mip);
    glEnable(GL_TEXTURE_2D);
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
    glDisable(GL_TEXTURE_2D);
    end_plain_frame();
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

  static void fill_tile(int axis, int layer, int tile, int look, std::vector<uint8_t> & texels) {
    const std::vector<uint8_t> & voxels = world().voxels;
    const int u0 = (tile % TILES) * TILE, v0 = (tile / TILES) * TILE;
    for (int v = 0; v < TILE; v++) {
      for (int u = 0; u < TILE; u++) {
        uint8_t * texel = &texels[(size_t(v) * TILE + u) * 4];
        texel[0] = texel[1] = texel[2] = 255;
        texel[3] = look_alpha(look, voxels[index(axis, layer, u0 + u, v0 + v)]);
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

// The cut of the plane {p : (p - eye) . dir = e} through the volume box
// (-1, -1, -1)-(1, 1, 1): up to six corners in order around the cut.
int
cut_box(const SbVec3f & eye, const SbVec3f & dir, float e, SbVec3f corners[6])
{
  static const int edges[12][2] = {
    { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 0, 2 }, { 1, 3 },
    { 4, 6 }, { 5, 7 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }
  };
  SbVec3f box[8];
  for (int c = 0; c < 8; c++) {
    box[c].setValue((c & 1) ? 1.0f : -1.0f, (c & 2) ? 1.0f : -1.0f, (c & 4) ? 1.0f : -1.0f);
  }
  int count = 0;
  for (const auto & edge : edges) {
    const SbVec3f & a = box[edge[0]];
    const SbVec3f & b = box[edge[1]];
    const float da = (a - eye).dot(dir) - e, db = (b - eye).dot(dir) - e;
    if ((da < 0.0f) == (db < 0.0f) || da == db) continue;
    corners[count++] = a + (b - a) * (da / (da - db));
    if (count == 6) break;
  }
  if (count < 3) return 0;
  SbVec3f centre(0, 0, 0);
  for (int i = 0; i < count; i++) centre += corners[i];
  centre /= float(count);
  SbVec3f u = corners[0] - centre;
  u.normalize();
  const SbVec3f v = dir.cross(u);
  std::sort(corners, corners + count, [&](const SbVec3f & p, const SbVec3f & q) {
    return std::atan2((p - centre).dot(v), (p - centre).dot(u)) <
      std::atan2((q - centre).dot(v), (q - centre).dot(u));
  });
  return count;
}

// The 3D baseline: one 3D texture of the whole volume, built before
// timing, cut by view-aligned slices spaced through the volume's
// bounding sphere as the library spaces them, drawn back to front.
class PlainVolume {
public:
  PlainVolume(int textures, int look) : palette(textures == PALETTE) {
    const size_t voxels = size_t(SIDE) * SIDE * SIDE;
    const std::vector<uint8_t> & values = world().voxels;
    glGenTextures(1, &this->volume);
    glBindTexture(GL_TEXTURE_3D, this->volume);
    set_linear_clamped(GL_TEXTURE_3D);
    const auto start = std::chrono::steady_clock::now();
    if (this->palette) {
      glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE8, SIDE, SIDE, SIDE, 0, GL_LUMINANCE,
                   GL_UNSIGNED_BYTE, values.data());
    }
    else {
      std::vector<uint8_t> texels(voxels * 4);
      for (size_t i = 0; i < voxels; i++) {
        texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = 255;
        texels[4 * i + 3] = look_alpha(look, values[i]);
      }
      glTexImage3D(GL_TEXTURE_3D, 0, baseline_format(textures), SIDE, SIDE, SIDE, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, texels.data());
    }
    glFinish();
    this->uploadseconds = seconds_between(start, std::chrono::steady_clock::now());
    if (this->palette) this->makeLookup(look);
  }
  ~PlainVolume() {
    glDeleteTextures(1, &this->volume);
    if (this->palette) {
      glDeleteTextures(1, &this->table);
      cc_glglue_glDeletePrograms(glue(), 1, &this->program);
    }
  }

  void draw(SoPerspectiveCamera * camera, bool mip) {
    begin_plain_frame(camera, mip);
    if (this->palette) {
      cc_glglue_glActiveTexture(glue(), GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_1D, this->table);
      cc_glglue_glActiveTexture(glue(), GL_TEXTURE0);
      cc_glglue_glBindProgram(glue(), GL_FRAGMENT_PROGRAM_ARB, this->program);
      glEnable(GL_FRAGMENT_PROGRAM_ARB);
    }
    glBindTexture(GL_TEXTURE_3D, this->volume);
    glEnable(GL_TEXTURE_3D);

    const SbViewVolume view = camera->getViewVolume(1.0f);
    const SbVec3f eye = view.getProjectionPoint();
    const SbVec3f dir = view.getProjectionDirection();
    const float radius = std::sqrt(3.0f);
    const float d = std::fabs((SbVec3f(0, 0, 0) - eye).dot(dir));
    const int n = slices_3d();
    const float step = 2.0f * radius / float(n);
    SbVec3f corners[6];
    for (int s = n - 1; s >= 0; s--) {
      const int count = cut_box(eye, dir, d - radius + float(s) * step, corners);
      if (count == 0) continue;
      glBegin(GL_POLYGON);
      for (int i = 0; i < count; i++) {
        glTexCoord3f((corners[i][0] + 1.0f) / 2.0f, (corners[i][1] + 1.0f) / 2.0f,
                     (corners[i][2] + 1.0f) / 2.0f);
        glVertex3fv(corners[i].getValue());
      }
      glEnd();
    }

    glDisable(GL_TEXTURE_3D);
    if (this->palette) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    end_plain_frame();
  }

  double uploadseconds = 0.0;

private:
  // The colour table and the lookup program, as the library's palette
  // path has them: the index from the 3D texture, the colour from a 1D
  // table, modulated by the fragment colour.
  void makeLookup(int look) {
    std::vector<uint8_t> colours(256 * 4);
    for (int i = 0; i < 256; i++) {
      colours[4 * i] = colours[4 * i + 1] = colours[4 * i + 2] = 255;
      colours[4 * i + 3] = look_alpha(look, uint8_t(i));
    }
    glGenTextures(1, &this->table);
    cc_glglue_glActiveTexture(glue(), GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, this->table);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, colours.data());
    cc_glglue_glActiveTexture(glue(), GL_TEXTURE0);
    static const char text[] =
      "!!ARBfp1.0\n"
      "TEMP R0;\n"
      "TEX R0.x, fragment.texcoord[0], texture[0], 3D;\n"
      "TEX R0, R0.x, texture[1], 1D;\n"
      "MUL result.color, R0, fragment.color;\n"
      "END\n";
    cc_glglue_glGenPrograms(glue(), 1, &this->program);
    cc_glglue_glBindProgram(glue(), GL_FRAGMENT_PROGRAM_ARB, this->program);
    cc_glglue_glProgramString(glue(), GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                              GLsizei(strlen(text)), text);
  }

  bool palette;
  GLuint volume = 0, table = 0, program = 0;
};

// One 2D baseline at a time (3 x 256 x 4 textures of 128x128 texels),
// kept while consecutive cases share it, freed with the context current.
struct PlainSlicesCache {
  PlainSlices * slices = nullptr;
  GLint format = 0;
  int alphalook = -1;
};
PlainSlicesCache plain_slices_cache;

PlainSlices &
plain_slices(int textures, int look)
{
  const int alphalook = look == FAINT ? FAINT : RAMP;
  PlainSlicesCache & cache = plain_slices_cache;
  if (!cache.slices || cache.format != baseline_format(textures) || cache.alphalook != alphalook) {
    delete cache.slices;
    cache.slices = new PlainSlices(baseline_format(textures), alphalook);
    cache.format = baseline_format(textures);
    cache.alphalook = alphalook;
  }
  return *cache.slices;
}

void
free_plain_slices(void)
{
  delete plain_slices_cache.slices;
  plain_slices_cache = PlainSlicesCache();
}

std::string
label(const char * what, int path, int textures, int look)
{
  static const char * const kinds[] = { " palette", " rgba", " rgba uncompressed" };
  static const char * const looks[] = { " alpha", " faint", " mip" };
  static const char * const paths[] = { "2D ", "3D ", "RC " };
  return std::string(paths[path]) + what + looks[look] + kinds[textures];
}

// Each iteration renders a fresh data node: every texture is built and
// uploaded anew. On the 3D path the baseline builds its one texture
// after each of our frames and draws it once.
void
BM_FirstFrame(benchmark::State & state)
{
  const int path = int(state.range(0));
  const int textures = int(state.range(1));
  const int look = int(state.range(2));
  FirstFrame sum;
  for (auto _ : state) {
    Scene scene(path, textures, look);
    const auto start = std::chrono::steady_clock::now();
    scene.draw();
    const double seconds = seconds_between(start, std::chrono::steady_clock::now());
    state.SetIterationTime(seconds);
    sum.ours += seconds;
    if (path != PATH_2D) {
      const auto plainstart = std::chrono::steady_clock::now();
      PlainVolume plain(textures, look);
      plain.draw(scene.camera, look == MIP);
      sum.plainframe += seconds_between(plainstart, std::chrono::steady_clock::now());
      sum.upload += plain.uploadseconds;
    }
  }
  const double frames = double(state.iterations());
  const std::string name = label("first frame", path, textures, look);
  state.SetLabel(name);
  state.counters["ms/frame"] = sum.ours / frames * 1000.0;
  if (path != PATH_2D) {
    state.counters["plain upload ms"] = sum.upload / frames * 1000.0;
    state.counters["plain first ms"] = sum.plainframe / frames * 1000.0;
    world().first[name] = FirstFrame{ sum.ours / frames, sum.upload / frames,
                                      sum.plainframe / frames };
  }
}

// The camera turns a few degrees per frame; every view the turn passes
// through has been drawn once before timing starts. Each step also
// draws the baseline at the same angle, right after our frame.
template <class Baseline>
void
run_steady(benchmark::State & state, Scene & scene, Baseline & baseline, bool mip,
           const std::string & name)
{
  for (float degrees = 0.0f; degrees < 360.0f; degrees += 45.0f) {
    aim(scene.camera, degrees);
    scene.draw();
  }
  float degrees = 0.0f;
  Steady sum;
  for (auto _ : state) {
    degrees += TURN_DEGREES;
    aim(scene.camera, degrees);
    const double cpustart = thread_seconds();
    const auto start = std::chrono::steady_clock::now();
    scene.draw();
    const auto middle = std::chrono::steady_clock::now();
    const double cpumiddle = thread_seconds();
    baseline.draw(scene.camera, mip);
    const auto end = std::chrono::steady_clock::now();
    const double cpuend = thread_seconds();
    const double seconds = seconds_between(start, middle);
    state.SetIterationTime(seconds);
    sum.ours += seconds;
    sum.plain += seconds_between(middle, end);
    sum.ourscpu += cpumiddle - cpustart;
    sum.plaincpu += cpuend - cpumiddle;
  }
  const double frames = double(state.iterations());
  Steady mean{ sum.ours / frames, sum.plain / frames, sum.ourscpu / frames, sum.plaincpu / frames };
  state.SetLabel(name);
  state.counters["ms/frame"] = mean.ours * 1000.0;
  state.counters["plain ms/frame"] = mean.plain * 1000.0;
  state.counters["ratio"] = mean.plain > 0.0 ? mean.ours / mean.plain : 0.0;
  state.counters["cpu ms"] = mean.ourscpu * 1000.0;
  state.counters["plain cpu ms"] = mean.plaincpu * 1000.0;
  world().steady[name] = mean;
}

void
BM_SteadyFrame(benchmark::State & state)
{
  const int path = int(state.range(0));
  const int textures = int(state.range(1));
  const int look = int(state.range(2));
  Scene scene(path, textures, look);
  const std::string name = label("steady frame", path, textures, look);
  if (path != PATH_2D) {
    PlainVolume baseline(textures, look);
    run_steady(state, scene, baseline, look == MIP, name);
  }
  else {
    run_steady(state, scene, plain_slices(textures, look), look == MIP, name);
  }
}

// What one change of the transfer function's visible range adds to the
// next frame: each edited frame is followed by an unedited one at the
// same view, and the difference is averaged. Palette textures keep
// their indices (a table swap), RGBA textures are converted anew.
void
BM_TransferFunctionEdit(benchmark::State & state)
{
  const int path = int(state.range(0));
  const int textures = int(state.range(1));
  Scene scene(path, textures, RAMP);
  scene.draw();
  int low = 0;
  double edited = 0.0, unedited = 0.0, editedcpu = 0.0, uneditedcpu = 0.0;
  for (auto _ : state) {
    low = (low == 0) ? 40 : 0;
    scene.transfer->reMap(low, 255);
    const double cpustart = thread_seconds();
    const auto start = std::chrono::steady_clock::now();
    scene.draw();
    const auto middle = std::chrono::steady_clock::now();
    const double cpumiddle = thread_seconds();
    scene.draw();
    const auto end = std::chrono::steady_clock::now();
    const double cpuend = thread_seconds();
    const double seconds = seconds_between(start, middle);
    state.SetIterationTime(seconds);
    edited += seconds;
    unedited += seconds_between(middle, end);
    editedcpu += cpumiddle - cpustart;
    uneditedcpu += cpuend - cpumiddle;
  }
  const double frames = double(state.iterations());
  const std::string name = label("tf edit", path, textures, RAMP);
  state.SetLabel(name);
  state.counters["ms/frame"] = edited / frames * 1000.0;
  state.counters["unedited ms"] = unedited / frames * 1000.0;
  state.counters["added ms"] = (edited - unedited) / frames * 1000.0;
  state.counters["added cpu ms"] = (editedcpu - uneditedcpu) / frames * 1000.0;
  world().tfedit[name] = std::make_pair((edited - unedited) / frames,
                                        (editedcpu - uneditedcpu) / frames);
}

BENCHMARK(BM_FirstFrame)
  ->ArgsProduct({ { PATH_2D, PATH_3D, PATH_RAYCAST }, { PALETTE, RGBA, RGBA_UNCOMPRESSED }, { RAMP, MIP } })
  ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SteadyFrame)
  ->ArgsProduct({ { PATH_2D, PATH_3D, PATH_RAYCAST }, { PALETTE, RGBA, RGBA_UNCOMPRESSED }, { RAMP, FAINT, MIP } })
  ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferFunctionEdit)
  ->ArgsProduct({ { PATH_2D, PATH_3D, PATH_RAYCAST }, { PALETTE, RGBA, RGBA_UNCOMPRESSED } })
  ->UseManualTime()->Unit(benchmark::kMillisecond);

// --- resident memory --------------------------------------------------------

// Runs measure() in a child process with a context of its own and
// returns the bytes it reports, or -1.
template <class Measure>
double
in_child(Measure measure)
{
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1.0;
  const pid_t child = fork();
  if (child < 0) return -1.0;
  if (child == 0) {
    close(pipefd[0]);
    double bytes = -1.0;
    {
      orvane::HeadlessGLContext context(IMAGE, IMAGE);
      if (context.isValid()) {
        world().context = &context;
        bytes = measure();
        free_plain_slices();
        world().context = nullptr;
      }
    }
    ssize_t written = write(pipefd[1], &bytes, sizeof(bytes));
    (void)written;
    _exit(0);
  }
  close(pipefd[1]);
  double bytes = -1.0;
  if (read(pipefd[0], &bytes, sizeof(bytes)) != ssize_t(sizeof(bytes))) bytes = -1.0;
  close(pipefd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return bytes;
}

// What the first frame of a scene leaves resident, over an empty frame.
double
library_resident(int path, int textures)
{
  return in_child([path, textures]() {
    SoSeparator * empty = new SoSeparator;
    empty->ref();
    world().context->render(empty);
    empty->unref();
    const double before = resident_bytes();
    Scene scene(path, textures, RAMP);
    scene.draw();
    return resident_bytes() - before;
  });
}

double
baseline_resident(int textures)
{
  return in_child([textures]() {
    SoSeparator * empty = new SoSeparator;
    empty->ref();
    world().context->render(empty);
    empty->unref();
    SoPerspectiveCamera * camera = new SoPerspectiveCamera;
    camera->ref();
    aim(camera, 0.0f);
    const double before = resident_bytes();
    double after;
    {
      PlainVolume plain(textures, RAMP);
      plain.draw(camera, false);
      after = resident_bytes();
    }
    camera->unref();
    return after - before;
  });
}

struct MemoryFigures {
  double baseline[3] = { 0, 0, 0 };
  double library[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
};

MemoryFigures
measure_memory(void)
{
  MemoryFigures m;
  for (int textures = PALETTE; textures <= RGBA_UNCOMPRESSED; textures++) {
    m.baseline[textures] = baseline_resident(textures);
    for (int path = PATH_2D; path <= PATH_RAYCAST; path++) {
      m.library[path][textures] = library_resident(path, textures);
    }
  }
  return m;
}

// --- summary ----------------------------------------------------------------

double
ratio(double a, double b)
{
  return b > 0.0 ? a / b : 0.0;
}

void
print_summary(const MemoryFigures & memory)
{
  printf("\nSteady frame over the plain OpenGL baseline of its path (3D aim: within 1.1;\n"
         "RC over the 3D baseline);\n"
         "main-thread CPU time per frame, ours and the baseline's\n");
  for (const auto & entry : world().steady) {
    const Steady & s = entry.second;
    printf("  %-42s %8.2f ms / %8.2f ms = %.2f   cpu %6.2f ms / %6.2f ms\n", entry.first.c_str(),
           s.ours * 1000.0, s.plain * 1000.0, ratio(s.ours, s.plain), s.ourscpu * 1000.0,
           s.plaincpu * 1000.0);
  }
  printf("\nFirst frame on the 3D path (and RC) over the baseline's upload of its one texture\n"
         "(palette aim: within 1.5), and over the baseline's upload and first frame\n");
  for (const auto & entry : world().first) {
    const FirstFrame & f = entry.second;
    printf("  %-42s %8.2f ms / %8.2f ms = %5.2f   / %8.2f ms = %.2f\n", entry.first.c_str(),
           f.ours * 1000.0, f.upload * 1000.0, ratio(f.ours, f.upload), f.plainframe * 1000.0,
           ratio(f.ours, f.plainframe));
  }
  printf("\nWhat one transfer-function edit adds to the next frame (palette aim: under 1 ms),\n"
         "wall time and main-thread CPU time\n");
  for (const auto & entry : world().tfedit) {
    printf("  %-42s %8.2f ms   cpu %8.2f ms\n", entry.first.c_str(), entry.second.first * 1000.0,
           entry.second.second * 1000.0);
  }
  static const char * const kinds[] = { "palette", "rgba", "rgba uncompressed" };
  printf("\nResident memory after the first frame, over the 3D baseline's one texture\n"
         "(palette 3D aim: within 1.2)\n");
  for (int textures = PALETTE; textures <= RGBA_UNCOMPRESSED; textures++) {
    const double base = memory.baseline[textures];
    printf("  %-18s baseline %7.1f MB   3D %7.1f MB = %.2f   2D %7.1f MB = %.2f"
           "   RC %7.1f MB = %.2f\n",
           kinds[textures], base / 1048576.0, memory.library[PATH_3D][textures] / 1048576.0,
           ratio(memory.library[PATH_3D][textures], base),
           memory.library[PATH_2D][textures] / 1048576.0,
           ratio(memory.library[PATH_2D][textures], base),
           memory.library[PATH_RAYCAST][textures] / 1048576.0,
           ratio(memory.library[PATH_RAYCAST][textures], base));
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
  world().voxels = orvane_bench::shellsVolume(SIDE);
  // Before this process makes a context of its own: each case forks.
  const MemoryFigures memory = measure_memory();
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
  print_summary(memory);
  return 0;
}
