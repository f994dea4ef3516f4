// Steady frame times of SoVolumeRayCast beside a plain GLSL ray caster
// and SoVolumeRender's 3D palette path, on frame_bench's workload: a
// 256^3 8-bit volume of shells at 512x512, the camera turning 7 degrees
// per frame, three looks (alpha blending of the GREY ramp, of a faint
// map with 1/32 of its opacity, maximum intensity of the ramp).
//
// The plain baseline is what the node does with the least around it:
// one 3D texture of the whole volume (one byte per voxel), the table in
// a 1D texture, one GLSL loop per pixel over the volume box's back
// faces, one sample per voxel on the same lattice from the near plane,
// the same early termination (0.99), the maximum classified after. The
// three are drawn in turn, frame by frame, so that all see the same
// load on the machine; each figure is the median of the frames.
//
// Also: the first frame of each (textures built and uploaded), what a
// transfer-function edit costs the ray caster (the next frame, and the
// tiles converted again: none for palette textures), the ratio of the
// process's CPU time per frame (ours over plain; steadier than wall
// time when others load the machine), and how far the two pictures lie
// apart.
//
// Run by hand, from a Release build:
//   build/release/bench/raycast_bench [frames]
// bench/vtk_raycast.py draws the same workload with VTK's GPU ray caster.

#define GL_GLEXT_PROTOTYPES 1

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "DarezoZid/render/common/PyxTextureObject.h"
#include "headless/HeadlessGLContext.h"

#include "BenchWorkload.h"

namespace {

const int SIDE = 256;
const int IMAGE = 512;
const float TURN_DEGREES = 7.0f;
const int FAINT_DIVISOR = 32;

enum Look { RAMP = 0, FAINT = 1, MIP = 2, LOOKS = 3 };
const char * const LOOK_NAMES[LOOKS] = { "alpha ramp", "faint", "mip" };

double
seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time of the process, all its threads (the rasterizer's too):
// on a shared machine less disturbed by the others' load than wall time.
double
process_seconds(void)
{
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

double
median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// The table of a look: white, the value as alpha (1/32 of it when faint).
std::vector<uint8_t>
look_table(int look)
{
  std::vector<uint8_t> rgba(256 * 4);
  for (int i = 0; i < 256; i++) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 255;
    rgba[4 * i + 3] = look == FAINT ? uint8_t(std::lround(double(i) / FAINT_DIVISOR)) : uint8_t(i);
  }
  return rgba;
}

void
set_look(SoTransferFunction * transfer, int look, float shift = 0.0f)
{
  const std::vector<uint8_t> table = look_table(look);
  std::vector<float> map(table.size());
  for (size_t i = 0; i < map.size(); i++) map[i] = std::min(1.0f, (table[i] + 0.5f) / 255.0f + shift);
  transfer->predefColorMap = SoTransferFunction::NONE;
  transfer->colorMapType = SoTransferFunction::RGBA;
  transfer->colorMap.setValues(0, int(map.size()), map.data());
}

// Camera, data, table and a shape (the ray caster or the slices).
struct Scene {
  Scene(std::vector<uint8_t> & voxels, int look, bool raycast) {
    this->root = new SoSeparator;
    this->root->ref();
    this->camera = new SoPerspectiveCamera;
    SoVolumeData * data = new SoVolumeData;
    data->storageHint = SoVolumeData::TEX3D;
    data->usePalettedTexture = TRUE;
    data->setVolumeData(SbVec3s(SIDE, SIDE, SIDE), voxels.data(), SoVolumeData::UNSIGNED_8BIT);
    this->transfer = new SoTransferFunction;
    set_look(this->transfer, look);
    this->root->addChild(this->camera);
    this->root->addChild(data);
    this->root->addChild(this->transfer);
    if (raycast) {
      SoVolumeRayCast * cast = new SoVolumeRayCast;
      cast->composition = look == MIP ? SoVolumeRayCast::MAX_INTENSITY : SoVolumeRayCast::ALPHA_BLENDING;
      this->root->addChild(cast);
    }
    else {
      SoVolumeRender * render = new SoVolumeRender;
      render->composition = look == MIP ? SoVolumeRender::MAX_INTENSITY : SoVolumeRender::ALPHA_BLENDING;
      this->root->addChild(render);
    }
    orvane_bench::aimTurningCamera(this->camera, 0.0f);
  }
  ~Scene() { this->root->unref(); }

  SoSeparator * root;
  SoPerspectiveCamera * camera;
  SoTransferFunction * transfer;
};

const char * const PLAIN_VERTEX =
  "#version 120\n"
  "uniform mat4 cubeToClip;\n"
  "void main() { gl_Position = cubeToClip * gl_Vertex; }\n";

const char * const PLAIN_FRAGMENT =
  "#version 120\n"
  "uniform sampler3D volume;\n"
  "uniform sampler1D table;\n"
  "uniform mat4 clipToCube;\n"
  "uniform vec2 viewport;\n"
  "uniform int mip;\n"
  "vec3 unproject(vec2 ndc, float z) {\n"
  "  vec4 p = clipToCube * vec4(ndc, z, 1.0);\n"
  "  return p.xyz / p.w;\n"
  "}\n"
  "void main() {\n"
  "  vec2 ndc = gl_FragCoord.xy / viewport * 2.0 - 1.0;\n"
  "  vec3 o = unproject(ndc, -1.0);\n"
  "  vec3 dir = normalize(unproject(ndc, 1.0) - o);\n"
  "  vec3 ta = (vec3(-128.0) - o) / dir, tb = (vec3(128.0) - o) / dir;\n"
  "  vec3 tn = min(ta, tb), tf = max(ta, tb);\n"
  "  float enter = max(max(tn.x, tn.y), max(tn.z, 0.0));\n"
  "  float leave = min(min(tf.x, tf.y), tf.z);\n"
  "  float first = ceil(enter);\n"
  "  int count = int(ceil(leave) - first);\n"
  "  vec4 acc = vec4(0.0);\n"
  "  float best = 0.0;\n"
  "  for (int i = 0; i < count; i++) {\n"
  "    vec3 p = o + (first + float(i)) * dir;\n"
  "    float r = texture3D(volume, (p + 128.0) / 256.0).r;\n"
  "    if (mip == 1) { best = max(best, r); continue; }\n"
  "    vec4 e = texture1D(table, r);\n"
  "    e.rgb *= e.a;\n"
  "    acc += (1.0 - acc.a) * e;\n"
  "    if (acc.a >= 0.99) break;\n"
  "  }\n"
  "  if (mip == 1) { acc = texture1D(table, best); acc.rgb *= acc.a; }\n"
  "  gl_FragColor = acc;\n"
  "}\n";

GLuint
compile(GLenum type, const char * text)
{
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &text, NULL);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof(log), NULL, log);
    fprintf(stderr, "plain ray caster: %s\n", log);
    exit(1);
  }
  return shader;
}

// The plain ray caster (see the file comment).
class PlainRayCaster {
public:
  PlainRayCaster(const std::vector<uint8_t> & voxels, int look) : mip(look == MIP) {
    glGenTextures(1, &this->volume);
    glBindTexture(GL_TEXTURE_3D, this->volume);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : { GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R }) {
      glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    }
    glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE8, SIDE, SIDE, SIDE, 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, voxels.data());
    const std::vector<uint8_t> colours = look_table(look);
    glGenTextures(1, &this->table);
    glBindTexture(GL_TEXTURE_1D, this->table);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, colours.data());
    this->program = glCreateProgram();
    glAttachShader(this->program, compile(GL_VERTEX_SHADER, PLAIN_VERTEX));
    glAttachShader(this->program, compile(GL_FRAGMENT_SHADER, PLAIN_FRAGMENT));
    glLinkProgram(this->program);
  }
  ~PlainRayCaster() {
    glDeleteTextures(1, &this->volume);
    glDeleteTextures(1, &this->table);
    glDeleteProgram(this->program);
  }

  void draw(SoPerspectiveCamera * camera) {
    glViewport(0, 0, IMAGE, IMAGE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SbMatrix affine, projection;
    camera->getViewVolume(1.0f).getMatrices(affine, projection);
    SbMatrix cubetoclip;
    cubetoclip.setScale(2.0f / SIDE);  // one unit per voxel, the box [-1, 1]^3
    cubetoclip.multRight(affine);
    cubetoclip.multRight(projection);
    const SbMatrix cliptocube = cubetoclip.inverse();
    glUseProgram(this->program);
    glUniformMatrix4fv(glGetUniformLocation(this->program, "cubeToClip"), 1, GL_FALSE, cubetoclip[0]);
    glUniformMatrix4fv(glGetUniformLocation(this->program, "clipToCube"), 1, GL_FALSE, cliptocube[0]);
    glUniform2f(glGetUniformLocation(this->program, "viewport"), IMAGE, IMAGE);
    glUniform1i(glGetUniformLocation(this->program, "volume"), 0);
    glUniform1i(glGetUniformLocation(this->program, "table"), 1);
    glUniform1i(glGetUniformLocation(this->program, "mip"), this->mip ? 1 : 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, this->table);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, this->volume);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);  // the back faces: one fragment per ray
    glDisable(GL_DEPTH_TEST);
    drawBox();
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glFinish();
  }

private:
  // The box of the cube's space, faces wound counter-clockwise outside.
  static void drawBox(void) {
    const float h = SIDE / 2.0f;
    static const int faces[6][4][3] = {
      { { 1, -1, -1 }, { 1, 1, -1 }, { 1, 1, 1 }, { 1, -1, 1 } },
      { { -1, -1, -1 }, { -1, -1, 1 }, { -1, 1, 1 }, { -1, 1, -1 } },
      { { -1, 1, -1 }, { -1, 1, 1 }, { 1, 1, 1 }, { 1, 1, -1 } },
      { { -1, -1, -1 }, { 1, -1, -1 }, { 1, -1, 1 }, { -1, -1, 1 } },
      { { -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 } },
      { { -1, -1, -1 }, { -1, 1, -1 }, { 1, 1, -1 }, { 1, -1, -1 } },
    };
    glBegin(GL_QUADS);
    for (const auto & face : faces) {
      for (const auto & v : face) glVertex3f(v[0] * h, v[1] * h, v[2] * h);
    }
    glEnd();
  }

  bool mip;
  GLuint volume = 0, table = 0, program = 0;
};

struct Figures {
  double cast = 0.0, plain = 0.0, slices = 0.0;
  double castcpu = 0.0, plaincpu = 0.0;
  // How far the ray caster's picture lies from the plain one's (mean and
  // largest difference of a channel, in levels), a check that both drew
  // the same: their lattices differ (ours counts from the camera's plane,
  // the plain one from the near plane), so a few levels apart.
  double meandiff = 0.0;
  int maxdiff = 0;
  double castfirst = 0.0, slicesfirst = 0.0;
  double edit = 0.0;
  unsigned long editconversions = 0;
};

// The pictures of the ray caster and the plain one at the first frame.
void
compare(orvane::HeadlessGLContext & context, Scene & cast, PlainRayCaster & plain,
        Figures & figures)
{
  context.render(cast.root);
  const std::vector<uint8_t> ours = context.readPixels();
  plain.draw(cast.camera);
  const std::vector<uint8_t> theirs = context.readPixels();
  double sum = 0.0;
  for (size_t i = 0; i < ours.size() && i < theirs.size(); i++) {
    const int d = std::abs(int(ours[i]) - int(theirs[i]));
    sum += d;
    figures.maxdiff = std::max(figures.maxdiff, d);
  }
  figures.meandiff = ours.empty() ? 0.0 : sum / double(ours.size());
}

Figures
measure(orvane::HeadlessGLContext & context, std::vector<uint8_t> & voxels, int look,
        int frames)
{
  Figures figures;
  Scene cast(voxels, look, true);
  Scene slices(voxels, look, false);
  auto start = std::chrono::steady_clock::now();
  context.render(cast.root);
  glFinish();
  figures.castfirst = seconds_since(start);
  start = std::chrono::steady_clock::now();
  context.render(slices.root);
  glFinish();
  figures.slicesfirst = seconds_since(start);
  PlainRayCaster plain(voxels, look);
  plain.draw(cast.camera);
  compare(context, cast, plain, figures);

  std::vector<double> casttimes, plaintimes, slicetimes, castcpu, plaincpu;
  for (int f = 1; f <= frames; f++) {
    const float degrees = f * TURN_DEGREES;
    orvane_bench::aimTurningCamera(cast.camera, degrees);
    orvane_bench::aimTurningCamera(slices.camera, degrees);
    start = std::chrono::steady_clock::now();
    double cpu = process_seconds();
    context.render(cast.root);
    glFinish();
    casttimes.push_back(seconds_since(start));
    castcpu.push_back(process_seconds() - cpu);
    start = std::chrono::steady_clock::now();
    cpu = process_seconds();
    plain.draw(cast.camera);
    plaintimes.push_back(seconds_since(start));
    plaincpu.push_back(process_seconds() - cpu);
    start = std::chrono::steady_clock::now();
    context.render(slices.root);
    glFinish();
    slicetimes.push_back(seconds_since(start));
  }
  figures.cast = median(casttimes);
  figures.plain = median(plaintimes);
  figures.castcpu = median(castcpu);
  figures.plaincpu = median(plaincpu);
  figures.slices = median(slicetimes);

  // An edit of the table: the next frame, and the tiles converted again.
  const unsigned long conversions = PyxTextureObject::getConversionCount();
  set_look(cast.transfer, look, 1.0f / 255.0f);
  start = std::chrono::steady_clock::now();
  context.render(cast.root);
  glFinish();
  figures.edit = seconds_since(start);
  figures.editconversions = PyxTextureObject::getConversionCount() - conversions;
  return figures;
}

} // namespace

int
main(int argc, char ** argv)
{
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  SoDB::init();
  SoVolumeRendering::init();
  orvane::HeadlessGLContext context(IMAGE, IMAGE);
  if (!context.isValid()) {
    fprintf(stderr, "raycast_bench: no OpenGL context: %s\n", context.getError().c_str());
    return 1;
  }
  std::vector<uint8_t> voxels = orvane_bench::shellsVolume(SIDE);
  printf("raycast_bench: %d^3 voxels, %dx%d, %d frames per look, %s\n", SIDE, IMAGE, IMAGE,
         frames, orvane::HeadlessGLContext::rendererName().c_str());
  printf("%-12s %10s %10s %8s %12s %8s | %10s %10s | %9s %5s | %s\n", "look", "raycast ms",
         "plain ms", "ratio", "3D slices ms", "ratio", "1st cast", "1st slices", "edit ms",
         "tiles", "cpu ratio | vs plain mean/max");
  for (int look = 0; look < LOOKS; look++) {
    const Figures f = measure(context, voxels, look, frames);
    printf("%-12s %10.1f %10.1f %8.2f %12.1f %8.2f | %10.1f %10.1f | %9.1f %5lu | %9.2f | %.2f/%d\n",
           LOOK_NAMES[look], f.cast * 1e3, f.plain * 1e3, f.cast / f.plain, f.slices * 1e3,
           f.cast / f.slices, f.castfirst * 1e3, f.slicesfirst * 1e3, f.edit * 1e3,
           f.editconversions, f.castcpu / f.plaincpu, f.meandiff, f.maxdiff);
  }
  return 0;
}
