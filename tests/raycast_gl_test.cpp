// SoVolumeRayCast in a real context, against a CPU ray caster written
// here: the same rays (one per pixel centre, from the near plane), the
// same sample lattice (k / rate voxels along the ray, k whole), the same
// texel lookups (nearest voxel, or trilinear between voxel centres with
// the edges clamped), the table's opacity corrected for the sample
// distance, front-to-back compositing, and the projections classified
// after. The volumes are small, of noise or of ramps, so that a wrong
// voxel, a wrong lattice, a sample taken twice at a brick face or a
// missing correction shows.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbPlane.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoClipPlane.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoRotationXYZ.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/details/SoVolumeRenderDetail.h>
#include <DarezoZid/misc/SoHeadlessRenderer.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRender.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "GLStateSnapshot.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"

using orvane_test::Image;
using orvane_test::RGBA;

namespace {

const int SIZE = 48;

struct Table {
  std::vector<uint8_t> rgba; // 256 x 4 bytes
};

// Colours change by at most one level per entry, so that an index one
// off (interpolation rounding) moves a colour by one level; the opacity
// rises from 0 at entry transparentbelow.
Table
rampTable(double opacity, int transparentbelow = 0)
{
  Table t;
  t.rgba.resize(256 * 4);
  for (int i = 0; i < 256; i++) {
    t.rgba[4 * i + 0] = uint8_t(i);
    t.rgba[4 * i + 1] = uint8_t(255 - i);
    t.rgba[4 * i + 2] = uint8_t(64 + i / 2);
    t.rgba[4 * i + 3] = uint8_t(std::lround(opacity * std::max(0, i - transparentbelow)));
  }
  return t;
}

// RAMP rises along all three axes, XRAMP along x only (16 per voxel);
// BALL is noise from 1 to 255 in a ball off the centre, zero around it.
enum class Fill { NOISE, RAMP, XRAMP, BALL };

struct Volume {
  SbVec3s dims;
  std::vector<uint8_t> voxels;
  SbBox3f box;

  int at(int i, int j, int k) const {
    i = std::min(std::max(i, 0), int(dims[0]) - 1);
    j = std::min(std::max(j, 0), int(dims[1]) - 1);
    k = std::min(std::max(k, 0), int(dims[2]) - 1);
    return voxels[size_t(i) + size_t(dims[0]) * (size_t(j) + size_t(dims[1]) * size_t(k))];
  }
};

Volume
makeVolume(Fill fill, const SbVec3s & dims)
{
  Volume v;
  v.dims = dims;
  v.box = SbBox3f(-1, -1, -1, 1, 1, 1);
  v.voxels.resize(size_t(dims[0]) * dims[1] * dims[2]);
  std::mt19937 random(7);
  size_t n = 0;
  for (int k = 0; k < dims[2]; k++) for (int j = 0; j < dims[1]; j++) for (int i = 0; i < dims[0]; i++) {
    if (fill == Fill::NOISE) v.voxels[n++] = uint8_t(random() % 256);
    else if (fill == Fill::RAMP) v.voxels[n++] = uint8_t(std::min(255, 20 * i + 9 * j + 5 * k));
    else if (fill == Fill::BALL) {
      const double x = i - 0.4 * dims[0], y = j - 0.5 * dims[1], z = k - 0.55 * dims[2];
      const double radius = 0.3 * std::min(dims[0], std::min(dims[1], dims[2]));
      const uint8_t value = uint8_t(1 + random() % 255);
      v.voxels[n++] = (x * x + y * y + z * z < radius * radius) ? value : 0;
    }
    else v.voxels[n++] = uint8_t(std::min(255, 16 * i));
  }
  return v;
}

// The two halves of a volume (of the unit box, an even number of layers
// along z) side by side in that box: low z first.
std::array<Volume, 2>
halvesAlongZ(const Volume & whole)
{
  std::array<Volume, 2> halves;
  const size_t layer = size_t(whole.dims[0]) * size_t(whole.dims[1]);
  const size_t count = layer * size_t(whole.dims[2] / 2);
  for (int h = 0; h < 2; h++) {
    halves[h].dims.setValue(whole.dims[0], whole.dims[1], short(whole.dims[2] / 2));
    halves[h].box = SbBox3f(-1, -1, h ? 0.0f : -1.0f, 1, 1, h ? 1.0f : 0.0f);
    halves[h].voxels.assign(whole.voxels.begin() + h * count, whole.voxels.begin() + (h + 1) * count);
  }
  return halves;
}

// ----------------------------------------------------------------------
// The CPU ray caster.

struct Reference {
  int composition = SoVolumeRayCast::ALPHA_BLENDING;
  bool linear = false;
  bool lit = false;
  float rate = 1.0f;
  float termination = 0.99f;
  SbVec3f light = SbVec3f(-1, -1, -1);
  float lightintensity = 1.0f;
  // Blinn-Phong's other terms: the colour times ambient, and white times
  // specular times the cosine to the half-way vector to the shininess.
  float ambient = 0.0f, specular = 0.0f, shininess = 10.0f;
  // Lit two-sided: a gradient facing away from the light is turned.
  bool twosided = false;
  // Where opaque geometry ends the rays: its distance along the ray from
  // the near plane, for the pixel (infinite: none).
  std::function<float(int, int)> geometry;
};

// The texel value at cube-space point p, 0..1.
float
sampleValue(const Volume & v, const SbVec3f & p, bool linear)
{
  const SbVec3f q = p + SbVec3f(v.dims[0], v.dims[1], v.dims[2]) * 0.5f;
  if (!linear) {
    return v.at(int(std::floor(q[0])), int(std::floor(q[1])), int(std::floor(q[2]))) / 255.0f;
  }
  const SbVec3f c = q - SbVec3f(0.5f, 0.5f, 0.5f);
  const int i = int(std::floor(c[0])), j = int(std::floor(c[1])), k = int(std::floor(c[2]));
  const float fx = c[0] - i, fy = c[1] - j, fz = c[2] - k;
  float sum = 0.0f;
  for (int dz = 0; dz < 2; dz++) for (int dy = 0; dy < 2; dy++) for (int dx = 0; dx < 2; dx++) {
    const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
    sum += w * v.at(i + dx, j + dy, k + dz);
  }
  return sum / 255.0f;
}

int
entryOf(float r)
{
  return std::min(255, std::max(0, int(std::floor(r * 256.0f))));
}

// The gradient of the nearest voxel as the lit textures hold it: the
// normalised central differences (low minus high neighbour), each
// component stored in a byte.
SbVec3f
storedGradient(const Volume & v, const SbVec3f & p)
{
  const SbVec3f q = p + SbVec3f(v.dims[0], v.dims[1], v.dims[2]) * 0.5f;
  const int i = std::min(int(std::floor(q[0])), v.dims[0] - 1);
  const int j = std::min(int(std::floor(q[1])), v.dims[1] - 1);
  const int k = std::min(int(std::floor(q[2])), v.dims[2] - 1);
  SbVec3f g(float(v.at(i - 1, j, k) - v.at(i + 1, j, k)), float(v.at(i, j - 1, k) - v.at(i, j + 1, k)),
            float(v.at(i, j, k - 1) - v.at(i, j, k + 1)));
  if (g.length() > 0.0f) g.normalize();
  SbVec3f decoded;
  for (int a = 0; a < 3; a++) {
    const uint8_t byte = uint8_t((g[a] * 255.0f + 255.0f) / 2.0f);
    decoded[a] = byte / 255.0f * 2.0f - 1.0f;
  }
  return decoded;
}

struct Pixel {
  double r, g, b, a; // premultiplied, 0..1
};

Pixel
castRay(const Volume & v, const Table & t, const Reference & ref, const SbVec3f & o,
        const SbVec3f & dir, float nearplane, float geometry)
{
  const SbVec3f half = SbVec3f(v.dims[0], v.dims[1], v.dims[2]) * 0.5f;
  float enter = nearplane, leave = 1e30f;
  for (int a = 0; a < 3; a++) {
    const float d = std::fabs(dir[a]) < 1e-8f ? 1e-8f : dir[a];
    float t0 = (-half[a] - o[a]) / d, t1 = (half[a] - o[a]) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  // One sample per shortest voxel side in object space (at rate 1).
  const SbVec3f size = v.box.getMax() - v.box.getMin();
  const SbVec3f voxel(size[0] / v.dims[0], size[1] / v.dims[1], size[2] / v.dims[2]);
  const float shortest = std::min(voxel[0], std::min(voxel[1], voxel[2]));
  const SbVec3f objectdir(voxel[0] * dir[0], voxel[1] * dir[1], voxel[2] * dir[2]);
  const float step = shortest / ref.rate / objectdir.length();
  // As the program: the samples whose position lies in the box.
  const float first = std::ceil(enter / step) - 1.0f;
  const float last = std::min(std::ceil(leave / step) + 1.0f, std::ceil(geometry / step));
  Pixel acc = { 0, 0, 0, 0 };
  if (last <= first) return acc;
  SbVec3f light = ref.light;
  light.normalize();
  double best = (ref.composition == SoVolumeRayCast::MIN_INTENSITY) ? 1.0 : 0.0, sum = 0.0;
  int taken = 0;
  for (float k = first; k < last; k += 1.0f) {
    const SbVec3f p = o + dir * (k * step);
    bool inside = true;
    for (int a = 0; a < 3; a++) inside = inside && p[a] >= -half[a] && p[a] < half[a];
    if (!inside) continue;
    taken++;
    const float r = sampleValue(v, p, ref.linear);
    if (ref.composition == SoVolumeRayCast::ALPHA_BLENDING) {
      const uint8_t * e = &t.rgba[4 * entryOf(r)];
      double a = e[3] / 255.0;
      if (a > 0 && a < 1) a = 1.0 - std::pow(1.0 - a, 1.0 / ref.rate);
      double shade = 1.0, highlight = 0.0;
      if (ref.lit) {
        SbVec3f n = storedGradient(v, p);
        if (ref.twosided && n.dot(light) < 0.0f) n = -n;
        shade = ref.ambient + std::max(0.0f, n.dot(light)) * ref.lightintensity;
        SbVec3f halfway = light - dir / dir.length();
        halfway.normalize();
        highlight = ref.specular * std::pow(std::max(0.0f, n.dot(halfway)), ref.shininess);
      }
      const double w = (1.0 - acc.a) * a;
      acc.r += w * (e[0] / 255.0 * shade + highlight);
      acc.g += w * (e[1] / 255.0 * shade + highlight);
      acc.b += w * (e[2] / 255.0 * shade + highlight);
      acc.a += w;
      if (acc.a >= ref.termination) break;
    }
    else if (ref.composition == SoVolumeRayCast::MAX_INTENSITY) best = std::max(best, double(r));
    else if (ref.composition == SoVolumeRayCast::MIN_INTENSITY) best = std::min(best, double(r));
    else sum += r;
  }
  if (ref.composition == SoVolumeRayCast::ALPHA_BLENDING || taken == 0) return acc;
  if (ref.composition == SoVolumeRayCast::SUM_INTENSITY) {
    const SbVec3f d(v.dims[0] * voxel[0], v.dims[1] * voxel[1], v.dims[2] * voxel[2]);
    best = sum * (shortest / ref.rate) / d.length();
  }
  const uint8_t * e = &t.rgba[4 * entryOf(float(best))];
  const double a = e[3] / 255.0;
  return Pixel{ e[0] / 255.0 * a, e[1] / 255.0 * a, e[2] / 255.0 * a, a };
}

// The picture over a black background, through the camera's view volume.
Image
referenceImage(const Volume & v, const Table & t, const Reference & ref, const SbViewVolume & vv)
{
  SbMatrix affine, projection;
  vv.getMatrices(affine, projection);
  SbMatrix voxeltoobject;
  const SbVec3f size = v.box.getMax() - v.box.getMin();
  voxeltoobject.setTransform(v.box.getCenter(), SbRotation::identity(),
                             SbVec3f(size[0] / v.dims[0], size[1] / v.dims[1], size[2] / v.dims[2]));
  SbMatrix cubetoclip = voxeltoobject;
  cubetoclip.multRight(affine);
  cubetoclip.multRight(projection);
  const SbMatrix cliptocube = cubetoclip.inverse();
  SbPlane anchor(vv.getProjectionDirection(), vv.getProjectionPoint());
  anchor.transform(voxeltoobject.inverse());
  Image image(SIZE, SIZE, RGBA{ 0, 0, 0, 0 });
  for (int y = 0; y < SIZE; y++) for (int x = 0; x < SIZE; x++) {
    const float nx = (x + 0.5f) / SIZE * 2 - 1, ny = (y + 0.5f) / SIZE * 2 - 1;
    SbVec3f near, f;
    cliptocube.multVecMatrix(SbVec3f(nx, ny, -1), near);
    cliptocube.multVecMatrix(SbVec3f(nx, ny, 1), f);
    SbVec3f dir = f - near;
    dir.normalize();
    // Samples count from the plane through the camera, across the view.
    const float back = (anchor.getDistanceFromOrigin() - anchor.getNormal().dot(near)) /
      anchor.getNormal().dot(dir);
    const SbVec3f o = near + dir * back;
    const float geometry = ref.geometry ? ref.geometry(x, y) : 1e30f;
    const Pixel p = castRay(v, t, ref, o, dir, -back, geometry);
    auto byte = [](double c) { return uint8_t(std::lround(std::min(1.0, std::max(0.0, c)) * 255)); };
    image.set(x, y, RGBA{ byte(p.r), byte(p.g), byte(p.b), byte(p.a) });
  }
  return image;
}

// ----------------------------------------------------------------------
// The scene.

class RayCastGL : public orvane_test::GLTest {
protected:
  RayCastGL(void) : GLTest(SIZE, SIZE) {}

  void SetUp(void) override {
    GLTest::SetUp();
    this->root = new SoSeparator;
    this->root->ref();
  }
  void TearDown(void) override {
    this->root->unref();
    PyxGLCapabilities::clearOverrides();
    GLTest::TearDown();
  }

  static SoNode * perspectiveCamera(void) {
    SoPerspectiveCamera * camera = new SoPerspectiveCamera;
    camera->position.setValue(1.2f, 1.6f, 3.6f);
    camera->pointAt(SbVec3f(0, 0, 0));
    camera->aspectRatio = 1.0f;
    camera->viewportMapping = SoCamera::LEAVE_ALONE;
    camera->nearDistance = 1.0f;
    camera->farDistance = 10.0f;
    camera->heightAngle = 0.6f;
    return camera;
  }

  // The camera's view volume; a camera nothing else holds is deleted.
  static SbViewVolume viewVolume(SoNode * camera) {
    camera->ref();
    const SbViewVolume volume = static_cast<SoCamera *>(camera)->getViewVolume(1.0f);
    camera->unref();
    return volume;
  }

  static SoTransferFunction * transferFunction(const Table & t) {
    SoTransferFunction * tf = new SoTransferFunction;
    tf->predefColorMap = SoTransferFunction::NONE;
    tf->colorMapType = SoTransferFunction::RGBA;
    std::vector<float> map(t.rgba.size());
    // Mid-level floats, so that the library's truncation to bytes gives
    // back the table's bytes.
    for (size_t i = 0; i < map.size(); i++) map[i] = (t.rgba[i] + 0.5f) / 255.0f;
    tf->colorMap.setValues(0, int(map.size()), map.data());
    return tf;
  }

  static SoVolumeData * dataNode(Volume & v, int pagesize = 64) {
    SoVolumeData * data = new SoVolumeData;
    data->setVolumeData(v.dims, v.voxels.data(), SoVolumeData::UNSIGNED_8BIT);
    data->setVolumeSize(v.box);
    data->setPageSize(pagesize);
    return data;
  }

  static SoVolumeRayCast * castNode(const Reference & ref) {
    SoVolumeRayCast * cast = new SoVolumeRayCast;
    cast->composition = ref.composition;
    cast->interpolation = ref.linear ? SoVolumeRayCast::LINEAR : SoVolumeRayCast::NEAREST;
    cast->lighting = ref.lit;
    cast->lightAmbient = ref.ambient;
    cast->lightSpecular = ref.specular;
    cast->lightShininess = ref.shininess;
    cast->lightTwoSided = ref.twosided;
    cast->samplingRate = ref.rate;
    cast->earlyTermination = ref.termination;
    return cast;
  }

  // camera, data, table, ray caster.
  Image renderVolume(SoNode * camera, Volume & v, const Table & t, const Reference & ref,
                     int pagesize = 64) {
    this->root->removeAllChildren();
    this->root->addChild(camera);
    this->root->addChild(dataNode(v, pagesize));
    this->root->addChild(transferFunction(t));
    this->root->addChild(castNode(ref));
    return this->render(this->root);
  }

  // Without a data node, then without a table: nothing drawn, and each
  // said once (twice drawn), in this node's name.
  void expectMissingInputsToldOnce(void) {
    Volume v = makeVolume(Fill::NOISE, SbVec3s(8, 8, 8));
    const Table t = rampTable(0.5);
    this->root->removeAllChildren();
    this->root->addChild(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f));
    const Image empty = this->render(this->root);
    struct Case {
      const char * name;
      bool data, table;
      const char * message;
    };
    const Case cases[] = {
      { "no data", false, true, "No SoVolumeData in scene graph before SoVolumeRayCast node." },
      { "no table", true, false,
        "No SoTransferFunction in scene graph before SoVolumeRayCast node -- rendering aborted." },
    };
    for (const Case & c : cases) {
      SCOPED_TRACE(c.name);
      this->root->removeAllChildren();
      this->root->addChild(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f));
      if (c.data) this->root->addChild(dataNode(v));
      if (c.table) this->root->addChild(transferFunction(t));
      this->root->addChild(new SoVolumeRayCast);
      this->root->addChild(new SoVolumeRayCast);
      orvane_test::MessageCapture messages;
      EXPECT_TRUE(orvane_test::imagesNear(this->render(this->root), empty, 0));
      this->render(this->root);
      EXPECT_EQ(messages.count(), 1u) << messages.dump();
      EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "SoVolumeRayCast::GLRender", c.message))
        << messages.dump();
    }
  }

  SoSeparator * root;
};

// ----------------------------------------------------------------------
// Pictures against the CPU ray caster.

struct PictureCase {
  const char * name;
  Fill fill;
  int composition;
  bool linear;
  bool lit;
  bool perspective;
  double opacity;
  float ambient = 0.0f, specular = 0.0f;
  bool twosided = false;
};

class RayCastPicture : public RayCastGL, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(RayCastPicture, EqualsTheCpuRayCasterWithTheSameSampling)
{
  const PictureCase & c = GetParam();
  Volume v = makeVolume(c.fill, SbVec3s(12, 10, 9));
  const Table t = rampTable(c.opacity);
  Reference ref;
  ref.composition = c.composition;
  ref.linear = c.linear;
  ref.lit = c.lit;
  ref.ambient = c.ambient;
  ref.specular = c.specular;
  ref.twosided = c.twosided;
  SoNode * camera = c.perspective ? perspectiveCamera() : orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f);
  const Image drawn = this->renderVolume(camera, v, t, ref);
  const Image expected = referenceImage(v, t, ref, this->viewVolume(camera));
  // Within 2 levels: the GPU interpolates with fewer bits than the CPU,
  // so an interpolated index can land one entry off, which moves a
  // colour by one level per affected sample.
  EXPECT_TRUE(orvane_test::imagesNear(drawn, expected, 2, 0.5));
}

const PictureCase PICTURE_CASES[] = {
  { "AlphaNoiseNearest", Fill::NOISE, SoVolumeRayCast::ALPHA_BLENDING, false, false, false, 0.3 },
  { "AlphaRampLinearPerspective", Fill::RAMP, SoVolumeRayCast::ALPHA_BLENDING, true, false, true, 0.5 },
  { "AlphaNoiseLinearPerspective", Fill::NOISE, SoVolumeRayCast::ALPHA_BLENDING, true, false, true, 0.3 },
  { "AlphaRampNearestLit", Fill::RAMP, SoVolumeRayCast::ALPHA_BLENDING, false, true, true, 0.6 },
  { "AlphaNoiseNearestLit", Fill::NOISE, SoVolumeRayCast::ALPHA_BLENDING, false, true, false, 0.4 },
  { "AlphaRampNearestLitAmbientSpecular", Fill::RAMP, SoVolumeRayCast::ALPHA_BLENDING, false, true, true,
    0.6, 0.3f, 0.5f },
  { "AlphaNoiseNearestLitAmbientSpecular", Fill::NOISE, SoVolumeRayCast::ALPHA_BLENDING, false, true,
    false, 0.4, 0.2f, 0.8f },
  { "AlphaNoiseNearestLitTwoSided", Fill::NOISE, SoVolumeRayCast::ALPHA_BLENDING, false, true, false, 0.4,
    0.2f, 0.8f, true },
  { "MaxNoiseNearest", Fill::NOISE, SoVolumeRayCast::MAX_INTENSITY, false, false, true, 1.0 },
  { "MaxRampLinear", Fill::RAMP, SoVolumeRayCast::MAX_INTENSITY, true, false, false, 1.0 },
  { "MinNoiseNearest", Fill::NOISE, SoVolumeRayCast::MIN_INTENSITY, false, false, true, 1.0 },
  { "MinRampLinear", Fill::RAMP, SoVolumeRayCast::MIN_INTENSITY, true, false, false, 1.0 },
  { "SumNoiseNearest", Fill::NOISE, SoVolumeRayCast::SUM_INTENSITY, false, false, false, 1.0 },
  { "SumRampLinearPerspective", Fill::RAMP, SoVolumeRayCast::SUM_INTENSITY, true, false, true, 1.0 },
};

INSTANTIATE_TEST_SUITE_P(Cases, RayCastPicture, ::testing::ValuesIn(PICTURE_CASES),
                         [](const ::testing::TestParamInfo<PictureCase> & info) {
                           return std::string(info.param.name);
                         });


// ----------------------------------------------------------------------
// Bricks and splits change nothing.

// Bricks of 4 split 12 x 10 x 9 voxels into 3 x 3 x 3, partial at the
// far edges; a sample on a shared face must be taken once, by one brick.
TEST_F(RayCastGL, BricksOfFourDrawWhatOneBrickDraws)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(12, 10, 9));
  const Table t = rampTable(0.3);
  for (const bool linear : { false, true }) {
    SCOPED_TRACE(linear ? "LINEAR" : "NEAREST");
    Reference ref;
    ref.linear = linear;
    const Image whole = this->renderVolume(perspectiveCamera(), v, t, ref, 64);
    const Image bricks = this->renderVolume(perspectiveCamera(), v, t, ref, 4);
    // Framed bricks interpolate across their faces as one texture does.
    // Each brick's part of a ray is blended into the 8-bit framebuffer
    // on its own, rounded each time: a ray through three or four bricks
    // can be three levels off, on average far less than one.
    EXPECT_TRUE(orvane_test::imagesNear(bricks, whole, 3, 0.35));
  }
}

// Two data nodes, each with half of the voxels and half of the box, each
// cast by its own node, the far half first: the sort-last picture of the
// whole. Nearest voxels, because a half's texture cannot interpolate
// with the other half's voxels.
TEST_F(RayCastGL, AVolumeSplitInTwoSideBySideCompositesToThePictureOfTheWhole)
{
  Volume whole = makeVolume(Fill::NOISE, SbVec3s(8, 8, 10));
  const Table t = rampTable(0.3);
  Reference ref;
  const Image expected = this->renderVolume(perspectiveCamera(), whole, t, ref);

  // The camera looks down -z: the half at low z is the far one.
  std::array<Volume, 2> halves = halvesAlongZ(whole);
  this->root->removeAllChildren();
  this->root->addChild(perspectiveCamera());
  this->root->addChild(transferFunction(t));
  for (Volume & half : halves) {
    SoSeparator * part = new SoSeparator;
    part->addChild(dataNode(half));
    part->addChild(castNode(ref));
    this->root->addChild(part);
  }
  // Both nodes draw in the sorted transparent pass, far first. Each half
  // is rounded into the framebuffer on its own (see above).
  const Image split = this->render(this->root);
  EXPECT_TRUE(orvane_test::imagesNear(split, expected, 2, 0.3));
}

// The projections of two halves, each cast alone into a float buffer
// with its value left raw (as each process of a sort-last compositor
// does), combined by maximum, minimum or sum and coloured after by the
// node's table: the picture one node draws of the whole.
TEST_F(RayCastGL, RawProjectionsOfTwoHalvesCombineToThePictureOfTheWhole)
{
  Volume whole = makeVolume(Fill::NOISE, SbVec3s(8, 8, 10));
  const Table t = rampTable(1.0);
  std::array<Volume, 2> halves = halvesAlongZ(whole);
  const struct { const char * name; int composition; } cases[] = {
    { "MAX", SoVolumeRayCast::MAX_INTENSITY },
    { "MIN", SoVolumeRayCast::MIN_INTENSITY },
    { "SUM", SoVolumeRayCast::SUM_INTENSITY },
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.name);
    Reference ref;
    ref.composition = c.composition;
    ref.linear = false;

    SoHeadlessRenderer part(SbViewportRegion(SIZE, SIZE));
    ASSERT_TRUE(part.isValid()) << part.getError().getString();
    part.setFloatBuffer(TRUE);
    std::vector<float> value(SIZE * SIZE, 0.0f);
    std::vector<bool> covered(SIZE * SIZE, false);
    for (Volume & half : halves) {
      SoSeparator * root = new SoSeparator;
      root->ref();
      root->addChild(perspectiveCamera());
      root->addChild(transferFunction(t));
      root->addChild(dataNode(half));
      SoVolumeRayCast * cast = castNode(ref);
      cast->rawProjection = TRUE;
      cast->wholeDimensions.setValue(whole.dims);
      // The near half names its own box, the far one takes its data's.
      if (&half == &halves[1]) cast->ownBox = half.box;
      root->addChild(cast);
      ASSERT_TRUE(part.render(root)) << part.getError().getString();
      const float * rgba = part.getFloatBuffer();
      ASSERT_TRUE(rgba != NULL);
      for (int i = 0; i < SIZE * SIZE; i++) {
        if (rgba[4 * i + 3] <= 0.0f) continue;
        const float v = rgba[4 * i];
        if (!covered[i]) value[i] = v;
        else if (c.composition == SoVolumeRayCast::MAX_INTENSITY) value[i] = std::max(value[i], v);
        else if (c.composition == SoVolumeRayCast::MIN_INTENSITY) value[i] = std::min(value[i], v);
        else value[i] += v;
        covered[i] = true;
      }
      // The table that colours the values: the premultiplied ramp.
      const float * table = cast->getProjectionTable();
      ASSERT_TRUE(table != NULL);
      for (int i = 0; i < 256; i += 51) {
        EXPECT_NEAR(table[4 * i + 3], t.rgba[4 * i + 3] / 255.0, 1e-3);
        EXPECT_NEAR(table[4 * i], t.rgba[4 * i] / 255.0 * table[4 * i + 3], 1e-3);
      }
      root->unref();
    }
    Image combined(SIZE, SIZE, RGBA{ 0, 0, 0, 0 });
    for (int i = 0; i < SIZE * SIZE; i++) {
      if (!covered[i]) continue;
      const int entry = std::min(255, std::max(0, int(std::floor(value[i] * 256.0f))));
      const double a = t.rgba[4 * entry + 3] / 255.0;
      auto byte = [&](int ch) { return uint8_t(std::lround(t.rgba[4 * entry + ch] * a)); };
      combined.set(i % SIZE, i / SIZE, RGBA{ byte(0), byte(1), byte(2), uint8_t(t.rgba[4 * entry + 3]) });
    }
    const Image expected = this->renderVolume(perspectiveCamera(), whole, t, ref);
    // The sum of the halves rounds differently from the whole's by a
    // float's last bits, which can move a value across an entry.
    EXPECT_TRUE(orvane_test::imagesNear(combined, expected, 2, 0.2));
  }
}

// The bricks of a palette volume are cast in one pass through a texture
// they are packed into, passing over cells of up to 8 voxels that cannot
// change a ray; a ball in empty space, cut into bricks of 4 and 8, has
// cells of either kind on every ray, and more than one brick on most.
TEST_F(RayCastGL, CellsPassedOverInOnePassChangeNoPicture)
{
  Volume v = makeVolume(Fill::BALL, SbVec3s(24, 20, 18));
  const struct { const char * name; int composition; bool linear; double opacity; } cases[] = {
    { "ALPHA NEAREST", SoVolumeRayCast::ALPHA_BLENDING, false, 0.3 },
    { "ALPHA LINEAR", SoVolumeRayCast::ALPHA_BLENDING, true, 0.3 },
    // The maximum of noise interpolated lies where neighbours differ
    // most, where the GPU's coarser weights differ most: nearest.
    { "MAX", SoVolumeRayCast::MAX_INTENSITY, false, 1.0 },
    { "MIN LINEAR", SoVolumeRayCast::MIN_INTENSITY, true, 1.0 },
    { "SUM", SoVolumeRayCast::SUM_INTENSITY, false, 1.0 },
  };
  for (const auto & c : cases)
  for (const int pagesize : { 4, 8 }) {
    SCOPED_TRACE(testing::Message() << c.name << ", bricks of " << pagesize);
    const Table t = rampTable(c.opacity);
    Reference ref;
    ref.composition = c.composition;
    ref.linear = c.linear;
    const Image drawn = this->renderVolume(perspectiveCamera(), v, t, ref, pagesize);
    EXPECT_TRUE(orvane_test::imagesNear(drawn, referenceImage(v, t, ref, this->viewVolume(perspectiveCamera())), 2, 0.5));
  }
}

// An edit of the voxels in place is drawn at the next frame: the bricks
// it touched are packed again and their cells measured again.
TEST_F(RayCastGL, AnEditOfTheVoxelsIsCastAtTheNextFrame)
{
  Volume v = makeVolume(Fill::BALL, SbVec3s(24, 20, 18));
  const Table t = rampTable(0.3);
  Reference ref;
  ref.composition = SoVolumeRayCast::MAX_INTENSITY;
  this->root->addChild(perspectiveCamera());
  SoVolumeData * data = dataNode(v, 8);
  this->root->addChild(data);
  this->root->addChild(transferFunction(t));
  this->root->addChild(castNode(ref));
  this->render(this->root);
  // A bright slab across the empty space at high x.
  for (int k = 0; k < 18; k++) for (int j = 0; j < 20; j++) for (int i = 18; i < 22; i++) {
    v.voxels[size_t(i) + 24 * (size_t(j) + 20 * size_t(k))] = 200;
  }
  data->touch();
  const Image drawn = this->render(this->root);
  EXPECT_TRUE(orvane_test::imagesNear(drawn, referenceImage(v, t, ref, this->viewVolume(perspectiveCamera())), 2, 0.5));
}

// RGBA bricks (no palette) are cast brick by brick, farthest first.
TEST_F(RayCastGL, RGBABricksDrawTheReferencePictureBrickByBrick)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(12, 10, 9));
  const Table t = rampTable(0.3);
  Reference ref;
  this->root->addChild(perspectiveCamera());
  SoVolumeData * data = dataNode(v, 4);
  data->usePalettedTexture = FALSE;
  data->useCompressedTexture = FALSE;
  this->root->addChild(data);
  this->root->addChild(transferFunction(t));
  this->root->addChild(castNode(ref));
  // Each brick rounds into 8 bits on its own (see above).
  EXPECT_TRUE(orvane_test::imagesNear(this->render(this->root), referenceImage(v, t, ref, this->viewVolume(perspectiveCamera())), 3, 0.35));
}

// ----------------------------------------------------------------------
// What only saves time changes no pixel beyond its bound.

TEST_F(RayCastGL, EarlyTerminationChangesNoPixelBeyondItsThreshold)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(12, 10, 9));
  const Table t = rampTable(0.9);
  Reference ref;
  ref.termination = 1.0f;
  const Image full = this->renderVolume(perspectiveCamera(), v, t, ref);
  ref.termination = 0.99f;
  const Image stopped = this->renderVolume(perspectiveCamera(), v, t, ref);
  // What a ray leaves out lies behind opacity 0.99: at most 1% of a
  // colour, 2.55 levels.
  EXPECT_TRUE(orvane_test::imagesNear(stopped, full, 3));
  EXPECT_TRUE(orvane_test::imagesNear(stopped, referenceImage(v, t, ref, this->viewVolume(perspectiveCamera())), 2, 0.5));
}

// The bricks of 4 at low x hold the values 0 to 48, and 80 with the
// neighbours their frame reads; a sample near their face interpolates up
// to 64. Values up to 100 transparent: they are skipped. Up to 50: they
// are not, though their own voxels are all transparent.
TEST_F(RayCastGL, BricksTheTableKeepsTransparentAreSkippedWithoutChangingThePicture)
{
  Volume v = makeVolume(Fill::XRAMP, SbVec3s(16, 8, 8));
  for (const int transparent : { 100, 50 })
  for (const bool linear : { false, true }) {
    SCOPED_TRACE(testing::Message() << (linear ? "LINEAR" : "NEAREST") << ", transparent to "
                 << transparent);
    const Table t = rampTable(0.5, transparent);
    Reference ref;
    ref.linear = linear;
    const Image expected = referenceImage(v, t, ref, this->viewVolume(perspectiveCamera()));
    // Bricks of 4 round into 8 bits once each (see above), and the GPU's
    // interpolation can land an entry off the CPU's: four levels.
    EXPECT_TRUE(orvane_test::imagesNear(this->renderVolume(perspectiveCamera(), v, t, ref, 4),
                                        expected, 4, 0.5));
  }
}

// Jitter moves each pixel's samples by a fraction of the sample
// distance fixed for the pixel: the same picture every frame (no
// flicker), other than the unjittered one, and on average as bright.
TEST_F(RayCastGL, JitterIsAFixedPatternThatKeepsTheMeanBrightness)
{
  Volume v = makeVolume(Fill::RAMP, SbVec3s(12, 10, 9));
  const Table t = rampTable(0.4);
  Reference ref;
  ref.linear = true;
  const Image plain = this->renderVolume(perspectiveCamera(), v, t, ref);
  auto jittered = [&]() {
    this->root->removeAllChildren();
    this->root->addChild(perspectiveCamera());
    this->root->addChild(dataNode(v));
    this->root->addChild(transferFunction(t));
    SoVolumeRayCast * cast = castNode(ref);
    cast->jitter = TRUE;
    this->root->addChild(cast);
    return this->render(this->root);
  };
  const Image first = jittered();
  const Image second = jittered();
  EXPECT_TRUE(orvane_test::imagesNear(second, first, 0));
  EXPECT_FALSE(orvane_test::imagesNear(first, plain, 0));
  // As bright within half a level: the shift is spread over [0, 1) of a
  // step from pixel to pixel, so it neither adds nor drops samples
  // overall (a shift biased one way would move the rims' samples).
  auto brightness = [](const Image & image) {
    double sum = 0.0;
    for (size_t i = 0; i < image.pixels.size(); i++) if (i % 4 != 3) sum += image.pixels[i];
    return sum / (image.pixels.size() / 4 * 3);
  };
  EXPECT_NEAR(brightness(first), brightness(plain), 0.5);
}

// ----------------------------------------------------------------------
// Opacity correction.

// The table's opacities hold per voxel, so four samples per voxel give
// the picture of one (uncorrected, four times the opacity, they would
// be tens of levels apart). Where a ray only grazes the volume, whole
// samples cover its short path there: one sample more or less, a few
// levels at the volume's rim; less than a level on average.
TEST_F(RayCastGL, FourSamplesPerVoxelDrawThePictureOfOne)
{
  Volume v = makeVolume(Fill::RAMP, SbVec3s(12, 10, 9));
  const Table t = rampTable(0.4);
  Reference ref;
  ref.linear = true;
  ref.rate = 1.0f;
  const Image one = this->renderVolume(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f), v, t, ref);
  ref.rate = 4.0f;
  const Image four = this->renderVolume(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f), v, t, ref);
  EXPECT_TRUE(orvane_test::imagesNear(four, one, 8, 1.0));
}

// ----------------------------------------------------------------------
// Depth.

// An opaque red cube inside the volume, drawn before it, ends the rays
// at its front face; a green one drawn after it, in a second pass, is
// hidden where the volume is visible in front of it.
TEST_F(RayCastGL, OpaqueGeometryCutsTheRaysAndGeometryDrawnAfterSortsWithTheVolume)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(8, 8, 8));
  const Table t = rampTable(0.15);
  SoNode * camera = orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f);
  camera->ref();

  auto cube = [](float x, float z, const SbColor & colour) {
    SoSeparator * sep = new SoSeparator;
    SoLightModel * model = new SoLightModel;
    model->model = SoLightModel::BASE_COLOR;
    sep->addChild(model);
    SoMaterial * material = new SoMaterial;
    material->diffuseColor = colour;
    sep->addChild(material);
    SoTranslation * move = new SoTranslation;
    move->translation.setValue(x, 0, z);
    sep->addChild(move);
    SoCube * shape = new SoCube;
    shape->width = shape->height = shape->depth = 0.5f;
    sep->addChild(shape);
    return sep;
  };

  this->root->removeAllChildren();
  this->root->addChild(camera);
  this->root->addChild(cube(-0.5f, 0.05f, SbColor(1, 0, 0)));
  SoSeparator * volume = new SoSeparator;
  volume->addChild(dataNode(v));
  volume->addChild(transferFunction(t));
  Reference ref;
  volume->addChild(castNode(ref));
  this->root->addChild(volume);
  this->render(this->root);

  // The second pass: the green cube alone, over what is there.
  SoSeparator * after = new SoSeparator;
  after->ref();
  after->addChild(camera);
  after->addChild(cube(0.5f, 0.0f, SbColor(0, 1, 0)));
  this->context().getRenderAction()->apply(after);
  const Image drawn(SIZE, SIZE, this->context().readPixels());
  after->unref();

  // The reference: the rays end on the red cube's front face (z = 0.3,
  // cube space 1 voxel per 0.25), over red; the green cube shows only
  // where no sample of the volume in front of it is visible.
  const SbViewVolume vv = this->viewVolume(camera);
  Image expected(SIZE, SIZE, RGBA{ 0, 0, 0, 0 });
  for (int y = 0; y < SIZE; y++) for (int x = 0; x < SIZE; x++) {
    const float wx = -1.2f + (x + 0.5f) * 2.4f / SIZE, wy = -1.2f + (y + 0.5f) * 2.4f / SIZE;
    const bool inside = std::fabs(wy) < 0.25f;
    const bool red = inside && std::fabs(wx + 0.5f) < 0.25f;
    const bool green = inside && std::fabs(wx - 0.5f) < 0.25f;
    Reference cut;
    // Distances from the camera (at z = 10) in voxels of 0.25.
    if (red) cut.geometry = [](int, int) { return (10.0f - 0.3f) / 0.25f; };
    Image one = referenceImage(v, t, cut, vv);
    const RGBA p = one.at(x, y);
    RGBA out = p;
    if (red) {
      out = RGBA{ uint8_t(std::min(255, p.r + int(std::lround((255 - p.a) * 1.0)))), p.g, p.b, 255 };
    }
    else if (green && p.a == 0) {
      out = RGBA{ 0, 255, 0, 255 };
    }
    expected.set(x, y, out);
  }
  EXPECT_TRUE(orvane_test::imagesNear(drawn, expected, 2, 0.5));
  camera->unref();
}

// ----------------------------------------------------------------------
// Clip planes.

// The scene's clip planes keep the samples on their normals' side, as an
// own box keeps those inside it: the same samples, the same picture. The
// planes are taken in the world, also across a turn between them and
// the volume (turned a quarter about z, the world's x >= 0 is the
// volume's y <= 0), and GL does not clip the faces that start the rays.
TEST_F(RayCastGL, ClipPlanesKeepTheSamplesAnOwnBoxOfTheSameHalfSpacesKeeps)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(12, 10, 9));
  const Table t = rampTable(0.4);
  struct Case {
    const char * name;
    std::vector<SbPlane> planes;   // in the world
    bool turned;                   // a quarter about z between the planes and the volume
    SbBox3f own;                   // in the volume's object space
  };
  const Case cases[] = {
    { "x >= 0", { SbPlane(SbVec3f(1, 0, 0), 0.0f) }, false, SbBox3f(0, -1, -1, 1, 1, 1) },
    { "x >= 0 and z <= 0.5", { SbPlane(SbVec3f(1, 0, 0), 0.0f), SbPlane(SbVec3f(0, 0, -1), -0.5f) },
      false, SbBox3f(0, -1, -1, 1, 1, 0.5f) },
    { "x >= 0 across a turn", { SbPlane(SbVec3f(1, 0, 0), 0.0f) }, true, SbBox3f(-1, -1, -1, 1, 0, 1) },
  };
  for (const int composition : { int(SoVolumeRayCast::ALPHA_BLENDING),
                                 int(SoVolumeRayCast::MAX_INTENSITY) }) {
    for (const Case & c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", composition " << composition);
      Reference ref;
      ref.composition = composition;
      ref.linear = true;
      auto picture = [&](bool clipped) {
        this->root->removeAllChildren();
        this->root->addChild(perspectiveCamera());
        if (clipped) {
          for (const SbPlane & plane : c.planes) {
            SoClipPlane * node = new SoClipPlane;
            node->plane = plane;
            this->root->addChild(node);
          }
        }
        if (c.turned) {
          SoRotationXYZ * turn = new SoRotationXYZ;
          turn->axis = SoRotationXYZ::Z;
          turn->angle = float(M_PI / 2.0);
          this->root->addChild(turn);
        }
        this->root->addChild(dataNode(v));
        this->root->addChild(transferFunction(t));
        SoVolumeRayCast * cast = castNode(ref);
        if (!clipped) cast->ownBox = c.own;
        this->root->addChild(cast);
        return this->render(this->root);
      };
      const Image clipped = picture(true);
      const Image owned = picture(false);
      EXPECT_TRUE(orvane_test::imagesNear(clipped, owned, 1, 0.01));
      // And the cut shows: the whole volume's picture differs.
      this->root->removeAllChildren();
      EXPECT_FALSE(orvane_test::imagesNear(clipped, this->renderVolume(perspectiveCamera(), v, t, ref), 2, 0.5));
    }
  }
}

// ----------------------------------------------------------------------
// Picks and fallback.

TEST_F(RayCastGL, PicksAreThoseOfSoVolumeRender)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(6, 5, 4));
  const Table t = rampTable(0.5, 100);
  auto pick = [&](SoNode * shape, const SbVec2f & at, SbVec3f & point, int & profile) {
    SoSeparator * scene = new SoSeparator;
    scene->ref();
    scene->addChild(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f));
    scene->addChild(dataNode(v));
    scene->addChild(transferFunction(t));
    scene->addChild(shape);
    SoRayPickAction action(SbViewportRegion(SIZE, SIZE));
    action.setNormalizedPoint(at);
    action.apply(scene);
    const SoPickedPoint * picked = action.getPickedPoint();
    const bool found = picked != NULL;
    if (found) {
      point = picked->getPoint();
      const SoVolumeRenderDetail * detail =
        dynamic_cast<const SoVolumeRenderDetail *>(picked->getDetail());
      profile = detail ? detail->getProfileDataPos() : -1;
    }
    scene->unref();
    return found;
  };
  const SbVec2f points[] = { SbVec2f(0.5f, 0.5f), SbVec2f(0.3f, 0.7f), SbVec2f(0.05f, 0.05f) };
  for (const SbVec2f & at : points) {
    SCOPED_TRACE(testing::Message() << "at " << at[0] << ", " << at[1]);
    SbVec3f castpoint(0, 0, 0), renderpoint(1, 1, 1);
    int castprofile = -2, renderprofile = -3;
    const bool cast = pick(new SoVolumeRayCast, at, castpoint, castprofile);
    const bool render = pick(new SoVolumeRender, at, renderpoint, renderprofile);
    ASSERT_EQ(cast, render);
    if (!cast) continue;
    EXPECT_EQ(castpoint, renderpoint);
    EXPECT_EQ(castprofile, renderprofile);
  }
}

TEST_F(RayCastGL, BoundingBoxIsThatOfSoVolumeRender)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(6, 5, 4));
  v.box = SbBox3f(0.5f, -1, 2, 3, 4, 2.5f);
  auto box = [&](SoNode * shape) {
    SoSeparator * scene = new SoSeparator;
    scene->ref();
    scene->addChild(dataNode(v));
    scene->addChild(shape);
    SoGetBoundingBoxAction action(SbViewportRegion(SIZE, SIZE));
    action.apply(scene);
    const SbXfBox3f found = action.getXfBoundingBox();
    const SbVec3f centre = action.getCenter();
    scene->unref();
    return std::make_pair(found.project(), centre);
  };
  const auto cast = box(new SoVolumeRayCast);
  const auto render = box(new SoVolumeRender);
  EXPECT_EQ(cast.first.getMin(), render.first.getMin());
  EXPECT_EQ(cast.first.getMax(), render.first.getMax());
  EXPECT_EQ(cast.first.getMin(), v.box.getMin());
  EXPECT_EQ(cast.first.getMax(), v.box.getMax());
  EXPECT_EQ(cast.second, render.second);
}

// The checks before drawing are SoVolumeRender's, in this node's name:
// each said once, nothing drawn.
TEST_F(RayCastGL, MissingInputsWarnOnceInItsOwnNameAndDrawNothing)
{
  this->expectMissingInputsToldOnce();
}

// Also where slices draw the volume: the missing input is told, not the
// fallback, and in this node's name.
TEST_F(RayCastGL, WithoutThreeDTexturesMissingInputsAreStillToldInItsOwnName)
{
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, PyxGLCapabilities::FORCE_NO);
  this->expectMissingInputsToldOnce();
}

TEST_F(RayCastGL, WithoutThreeDTexturesItDrawsAsSoVolumeRenderAndSaysSoOnce)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(8, 8, 8));
  const Table t = rampTable(0.3);
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, PyxGLCapabilities::FORCE_NO);
  orvane_test::MessageCapture messages;
  Reference ref;
  const Image cast = this->renderVolume(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f), v, t, ref);
  this->renderVolume(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f), v, t, ref);
  EXPECT_EQ(messages.count(SoDebugError::WARNING), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "SoVolumeRayCast::GLRender", "SoVolumeRender"));

  this->root->removeAllChildren();
  this->root->addChild(orvane_test::makeOrthoCamera(-1.2f, 1.2f, -1.2f, 1.2f));
  this->root->addChild(dataNode(v));
  this->root->addChild(transferFunction(t));
  SoVolumeRender * render = new SoVolumeRender;
  render->interpolation = SoVolumeRender::NEAREST;
  this->root->addChild(render);
  EXPECT_TRUE(orvane_test::imagesNear(cast, this->render(this->root), 0));
}

// Without 3D textures an own box cuts the slices as clip planes at its
// faces cut SoVolumeRender's.
TEST_F(RayCastGL, WithoutThreeDTexturesTheOwnBoxCutsTheSlices)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(8, 8, 8));
  const Table t = rampTable(0.3);
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, PyxGLCapabilities::FORCE_NO);
  orvane_test::MessageCapture messages;
  const SbBox3f own(-0.5f, -1.0f, -1.0f, 1.0f, 0.25f, 1.0f);
  auto picture = [&](SoNode * shape, bool planes) {
    this->root->removeAllChildren();
    this->root->addChild(perspectiveCamera());
    this->root->addChild(dataNode(v));
    this->root->addChild(transferFunction(t));
    if (planes) {
      for (const SbPlane & plane : { SbPlane(SbVec3f(1, 0, 0), -0.5f), SbPlane(SbVec3f(0, -1, 0), -0.25f) }) {
        SoClipPlane * node = new SoClipPlane;
        node->plane = plane;
        this->root->addChild(node);
      }
    }
    this->root->addChild(shape);
    return this->render(this->root);
  };
  SoVolumeRayCast * cast = new SoVolumeRayCast;
  cast->interpolation = SoVolumeRayCast::NEAREST;
  cast->ownBox = own;
  SoVolumeRender * render = new SoVolumeRender;
  render->interpolation = SoVolumeRender::NEAREST;
  const Image owned = picture(cast, false);
  EXPECT_TRUE(orvane_test::imagesNear(owned, picture(render, true), 0));
  SoVolumeRender * whole = new SoVolumeRender;
  whole->interpolation = SoVolumeRender::NEAREST;
  EXPECT_FALSE(orvane_test::imagesNear(owned, picture(whole, false), 2, 0.5));
}

// Without 3D textures the minimum is drawn through SoVolumeRender's
// slices: seen along z, one page per voxel layer, each pixel takes the
// smallest of each colour component of the table colours down its voxel
// column, whatever the background; the background stays beside the
// volume.
TEST_F(RayCastGL, WithoutThreeDTexturesTheMinimumIsTheSmallestColourDownEachColumn)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(8, 8, 8));
  const Table t = rampTable(0.3);
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, PyxGLCapabilities::FORCE_NO);
  Reference ref;
  ref.composition = SoVolumeRayCast::MIN_INTENSITY;
  const float low = -1.2f, high = 1.2f;
  for (const float grey : { 0.0f, 1.0f }) {
    SCOPED_TRACE(testing::Message() << "background " << grey);
    this->root->removeAllChildren();
    this->root->addChild(orvane_test::makeOrthoCamera(low, high, low, high));
    this->root->addChild(dataNode(v));
    this->root->addChild(transferFunction(t));
    // The slices take the material's colour; white leaves the table's.
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->root->addChild(castNode(ref));
    const Image drawn = this->render(this->root, SbColor(grey, grey, grey));

    const uint8_t background = uint8_t(std::lround(grey * 255));
    Image expected(SIZE, SIZE, RGBA{ background, background, background, 255 });
    for (int y = 0; y < SIZE; y++) for (int x = 0; x < SIZE; x++) {
      // Voxel coordinates of the pixel centre: the box -1 .. 1 holds 8.
      const float i = ((low + (x + 0.5f) * (high - low) / SIZE) + 1.0f) * 4.0f;
      const float j = ((low + (y + 0.5f) * (high - low) / SIZE) + 1.0f) * 4.0f;
      if (i < 0 || j < 0 || i >= 8 || j >= 8) continue;
      uint8_t smallest[3] = { 255, 255, 255 };
      for (int k = 0; k < 8; k++) {
        const uint8_t * e = &t.rgba[4 * v.at(int(i), int(j), k)];
        for (int c = 0; c < 3; c++) smallest[c] = std::min(smallest[c], e[c]);
      }
      expected.set(x, y, RGBA{ smallest[0], smallest[1], smallest[2], 255 });
    }
    EXPECT_TRUE(orvane_test::imagesNear(drawn, expected, 0));
  }
}

// The caster binds programs, framebuffers and textures of its own and
// changes blending and depth: after a frame the context is as the same
// scene without the volume leaves it, on the alpha path and on the
// projections' path through the float image.
TEST_F(RayCastGL, LeavesTheOpenGLStateAsItFoundIt)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(12, 10, 9));
  const Table t = rampTable(0.3);
  const cc_glglue * glue = cc_glglue_instance(int(this->context().getCacheContext()));
  for (const int composition : { int(SoVolumeRayCast::ALPHA_BLENDING),
                                 int(SoVolumeRayCast::MAX_INTENSITY) }) {
    SCOPED_TRACE(composition);
    Reference ref;
    ref.composition = composition;
    this->renderVolume(perspectiveCamera(), v, t, ref, 4);
    const orvane_test::GLStateSnapshot with = orvane_test::GLStateSnapshot::take(glue);
    this->root->removeChild(this->root->getNumChildren() - 1);
    this->render(this->root);
    const orvane_test::GLStateSnapshot without = orvane_test::GLStateSnapshot::take(glue);
    EXPECT_TRUE(orvane_test::sameGLState(with, without));
  }
}

TEST_F(RayCastGL, ASamplingRateOutsideItsRangeIsReportedOnceAndOneIsUsed)
{
  Volume v = makeVolume(Fill::NOISE, SbVec3s(8, 8, 8));
  const Table t = rampTable(0.3);
  Reference ref;
  const Image expected = this->renderVolume(perspectiveCamera(), v, t, ref);
  orvane_test::MessageCapture messages;
  for (const float rate : { 0.0f, -3.0f, 1.0e9f, std::nanf("") }) {
    ref.rate = rate;
    EXPECT_TRUE(orvane_test::imagesNear(this->renderVolume(perspectiveCamera(), v, t, ref), expected, 0));
  }
  EXPECT_EQ(messages.count(SoDebugError::WARNING), 1u) << messages.dump();
  EXPECT_TRUE(messages.contains(SoDebugError::WARNING, "SoVolumeRayCast::GLRender", "samplingRate"));
}

} // namespace
