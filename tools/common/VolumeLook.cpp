#include "VolumeLook.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <Inventor/SbPlane.h>
#include <Inventor/nodes/SoNode.h>

#include <DarezoZid/nodes/SoObliqueSlice.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>

#include <DarezoZid/misc/SoTransferPreset.h>

#include "DarezoZid/misc/PyxGIMPGradient.h"
#include "DarezoZid/misc/PyxLookMaps.h"
#include "DarezoZid/nodes/Pyx3DTexturingDecision.h"
#include "DarezoZid/nodes/PyxSliceCount.h"
#include "DarezoZid/render/2D/PyxPageHandler.h"
#include "DarezoZid/render/3D/PyxRayCaster.h"
#include "SceneLoader.h"

namespace orvane_tools {

namespace {

// Slice distances closer than this share one alpha map.
const float DISTANCE_TOLERANCE = 0.002f;
// The scene has no SoComplexity: the slice count sees Coin's default.
const float DEFAULT_COMPLEXITY = 0.5f;

uint8_t
to_byte(float value)
{
  return uint8_t(std::lround(std::max(0.0f, std::min(1.0f, value)) * 255.0f));
}

} // namespace

VolumeLook::VolumeLook(const Options & options, const SbVec3s & dimensions, const SbBox3f & box,
                       const PyxPatientPlacement & placement)
  : options(options), placement(placement), dimensions(dimensions), transfer(nullptr),
    shape(nullptr)
{
  box.getSize(this->boxsize[0], this->boxsize[1], this->boxsize[2]);
  this->voxellength = this->boxsize[0] / float(dimensions[0]);
  for (int axis = 1; axis < 3; axis++) {
    this->voxellength = std::min(this->voxellength, this->boxsize[axis] / float(dimensions[axis]));
  }
  // Until the context is known, rays are cast where they are asked for.
  this->castsrays = this->options.renderer == Renderer::RAYCAST && !this->drawsSurface();
  this->makeTransferFunction();
  this->makeShape();
}

VolumeLook::~VolumeLook()
{
  this->transfer->unref();
  this->shape->unref();
}

float
VolumeLook::air(float value)
{
  return PyxLookMaps::air(value);
}

SbVec3f
VolumeLook::mapColour(int entry) const
{
  if (this->options.preset) {
    float rgba[4];
    this->presetAt(float(entry) / 255.0f, rgba);
    return SbVec3f(rgba[0], rgba[1], rgba[2]);
  }
  return PyxLookMaps::colourOverBlack(this->options.colormap, entry);
}

float
VolumeLook::cover(float value) const
{
  if (!this->options.preset) return air(value);
  float rgba[4];
  this->presetAt(value, rgba);
  return rgba[3];
}

void
VolumeLook::presetAt(float value, float rgba[4]) const
{
  const SoTransferPreset & preset = *this->options.preset;
  preset.evaluate(preset.isWindowRelative() ? value
                                            : this->entryfirst + value * (this->entrylast - this->entryfirst),
                  rgba);
}

void
VolumeLook::setEntryValues(double first, double last)
{
  if (first == this->entryfirst && last == this->entrylast) return;
  this->entryfirst = first;
  this->entrylast = last;
  this->updateMaps();
}

void
VolumeLook::getShownWindow(double & low, double & high) const
{
  const double step = (this->entrylast - this->entryfirst) / double(COLORMAP_ENTRIES - 1);
  low = this->entryfirst + double(this->entrylow) * step;
  high = this->entryfirst + double(this->entryhigh) * step;
}

// Entry i shows the value it stands for through the entry window.
void
VolumeLook::setPresetMap(float exponent)
{
  std::vector<float> & map = this->alphamap;
  map.resize(4 * COLORMAP_ENTRIES);
  for (int i = 0; i < COLORMAP_ENTRIES; i++) {
    float rgba[4];
    this->presetAt(this->entryValue(i), rgba);
    for (int c = 0; c < 3; c++) map[4 * i + c] = PyxLookMaps::byteValue(rgba[c]);
    map[4 * i + 3] = PyxLookMaps::byteValue(1.0f - std::pow(1.0f - std::min(rgba[3], 1.0f), exponent));
  }
  this->transfer->colorMapType = SoTransferFunction::RGBA;
  this->transfer->colorMap.setNum(int(map.size()));
  this->transfer->colorMap.setValues(0, int(map.size()), map.data());
}

void
VolumeLook::makeTransferFunction(void)
{
  this->transfer = new SoTransferFunction;
  this->transfer->ref();
  this->transfer->predefColorMap = SoTransferFunction::NONE;
  if (this->options.remapset) this->transfer->reMap(this->options.remaplow, this->options.remaphigh);
  this->updateMaps();
}

void
VolumeLook::updateMaps(void)
{
  if (this->castsrays) {
    this->setRayCastMap();
  }
  else if (this->drawsProjection()) {
    // The grey ramp the projection is drawn through.
    std::vector<float> map(COLORMAP_ENTRIES);
    for (int i = 0; i < COLORMAP_ENTRIES; i++) map[i] = PyxLookMaps::byteValue(this->entryValue(i));
    this->transfer->colorMapType = SoTransferFunction::ALPHA;
    // setValues() keeps the entries beyond those it sets: an RGBA map
    // before would leave four times too many.
    this->transfer->colorMap.setNum(int(map.size()));
    this->transfer->colorMap.setValues(0, int(map.size()), map.data());
  }
  else {
    this->setAlphaMap(this->mapdistance > 0.0f ? this->mapdistance : this->voxellength);
  }
}

float
VolumeLook::entryValue(int entry) const
{
  // With a window of 64 to 192, entry 128 shows 0.5 and entry 32 is clamped to 0.
  const float value = (float(entry) - this->entrylow) / (this->entryhigh - this->entrylow);
  return std::max(0.0f, std::min(1.0f, value));
}

void
VolumeLook::setEntryWindow(float low, float high)
{
  assert(low < high);
  if (low == this->entrylow && high == this->entryhigh) return;
  this->entrylow = low;
  this->entryhigh = high;
  this->updateMaps();
}

void
VolumeLook::takeWindowOf(const VolumeLook & other)
{
  if (other.entrylow == this->entrylow && other.entryhigh == this->entryhigh &&
      other.entryfirst == this->entryfirst && other.entrylast == this->entrylast) {
    return;
  }
  this->entrylow = other.entrylow;
  this->entryhigh = other.entryhigh;
  this->entryfirst = other.entryfirst;
  this->entrylast = other.entrylast;
  this->updateMaps();
}

// SoVolumeRayCast's compositions have SoVolumeRender's numbers.
int
VolumeLook::compositionValue(void) const
{
  switch (this->options.composition) {
  case Composition::MIP: return SoVolumeRender::MAX_INTENSITY;
  case Composition::SUM: return SoVolumeRender::SUM_INTENSITY;
  case Composition::ALPHA: break;
  }
  return SoVolumeRender::ALPHA_BLENDING;
}

void
VolumeLook::optionsChanged(void)
{
  if (SoVolumeRender * render = dynamic_cast<SoVolumeRender *>(this->shape)) {
    render->composition = this->compositionValue();
  }
  if (SoVolumeRayCast * cast = dynamic_cast<SoVolumeRayCast *>(this->shape)) {
    cast->composition = this->compositionValue();
  }
  this->applyShading();
  // The sum's scale is learnt again from the next image.
  this->sumscale = 0.0f;
  this->updateMaps();
}

bool
VolumeLook::drawsProjection(void) const
{
  return this->drawsSurface() || this->options.composition != Composition::ALPHA;
}

bool
VolumeLook::drawsSurface(void) const
{
  return this->options.ortho || this->options.oblique || this->options.skin;
}

void
VolumeLook::setAlphaMap(float distance)
{
  if (this->options.preset) {
    this->setPresetMap(distance / this->voxellength);
    this->mapdistance = distance;
    return;
  }
  std::vector<float> values(COLORMAP_ENTRIES);
  for (int i = 0; i < COLORMAP_ENTRIES; i++) values[i] = this->entryValue(i);
  std::vector<float> & map = this->alphamap;
  PyxLookMaps::alphaBlendingMap(this->options.colormap, this->options.opacity,
                                distance / this->voxellength, values, map);
  this->transfer->colorMapType = SoTransferFunction::RGBA;
  this->transfer->colorMap.setNum(int(map.size()));
  this->transfer->colorMap.setValues(0, int(map.size()), map.data());
  this->mapdistance = distance;
}

// The caster's table: c(i) with o(i) for one voxel under alpha
// blending; c(v) with opacity air(v) for the projections, v the entry's
// value (for sum, scaled by what the first image showed; a grey ramp
// until then).
void
VolumeLook::setRayCastMap(void)
{
  // A preset's opacities are of one voxel, as the caster takes them;
  // a projection covers the background by them.
  if (this->options.preset && this->options.composition != Composition::SUM) {
    this->setPresetMap(1.0f);
    return;
  }
  std::vector<float> & map = this->alphamap;
  const bool learning = this->options.composition == Composition::SUM && this->sumscale == 0.0f;
  if (learning) {
    // An opaque grey ramp: the first image tells the sum's scale.
    map.resize(4 * COLORMAP_ENTRIES);
    for (int i = 0; i < COLORMAP_ENTRIES; i++) {
      for (int c = 0; c < 3; c++) map[4 * i + c] = PyxLookMaps::byteValue(float(i) / 255.0f);
      map[4 * i + 3] = 1.0f;
    }
  }
  else {
    std::vector<float> values(COLORMAP_ENTRIES);
    for (int i = 0; i < COLORMAP_ENTRIES; i++) {
      values[i] = this->options.composition == Composition::SUM
        ? std::min(1.0f, float(i) / 255.0f * this->sumscale) : this->entryValue(i);
    }
    PyxLookMaps::rayCastMap(this->options.colormap, this->options.composition == Composition::ALPHA,
                            this->options.opacity, values, map);
  }
  this->transfer->colorMapType = SoTransferFunction::RGBA;
  this->transfer->colorMap.setNum(int(map.size()));
  this->transfer->colorMap.setValues(0, int(map.size()), map.data());
}

void
VolumeLook::makeShape(void)
{
  if (this->options.ortho) {
    SoOrthoSlice * slice = new SoOrthoSlice;
    slice->axis = this->options.orthoaxis;
    slice->sliceNumber = uint32_t(this->options.orthoindex);
    slice->alphaUse = SoOrthoSlice::ALPHA_OPAQUE;
    this->shape = slice;
  }
  else if (this->options.oblique) {
    const float * p = this->options.obliqueplane;
    const SbVec3f normal(p[0], p[1], p[2]);
    SoObliqueSlice * slice = new SoObliqueSlice;
    slice->plane = SbPlane(normal / normal.length(), p[3] / normal.length());
    slice->alphaUse = SoObliqueSlice::ALPHA_OPAQUE;
    this->shape = slice;
  }
  else if (this->options.skin) {
    // The faces show every voxel with a non-zero alpha opaque, so the
    // grey ramp's values are what the picture shows.
    this->shape = new SoVolumeSkin;
  }
  else if (this->castsrays) {
    SoVolumeRayCast * cast = new SoVolumeRayCast;
    cast->composition = this->compositionValue();
    this->shape = cast;
  }
  else {
    SoVolumeRender * render = new SoVolumeRender;
    render->composition = this->compositionValue();
    if (this->options.slices > 0) {
      render->numSlicesControl = SoVolumeRender::MANUAL;
      render->numSlices = this->options.slices;
    }
    this->slicesoption = this->options.slices;
    this->shape = render;
  }
  this->shape->ref();
  this->applyShading();
}

// The options' shading on the volume shape. The ray caster lights
// two-sided: one-sided, the gradients of noise inside tissue leave half
// of its samples dark (VTK's volume mappers light two-sided too).
void
VolumeLook::applyShading(void)
{
  if (SoVolumeRayCast * cast = dynamic_cast<SoVolumeRayCast *>(this->shape)) {
    cast->lighting = this->options.shading;
    cast->lightIntensity = this->options.shadediffuse;
    cast->lightAmbient = this->options.shadeambient;
    cast->lightSpecular = this->options.shadespecular;
    cast->lightTwoSided = TRUE;
  }
  if (SoVolumeRender * render = dynamic_cast<SoVolumeRender *>(this->shape)) {
    render->lighting = this->options.shading;
    render->lightIntensity = this->options.shadediffuse;
  }
}

void
VolumeLook::chooseTextures(const cc_glglue * glue)
{
  // Where the context cannot cast rays the node draws as SoVolumeRender
  // would: the slices' look then applies.
  if (this->castsrays && !PyxRayCaster::canDraw(glue)) {
    this->castsrays = false;
    this->updateMaps();
  }
  this->threed = !this->drawsSurface() &&
    Pyx3DTexturingDecision::drawsWith3DTextures(glue, storageHintOf(this->options.textures));
}

// The stack of 2D slices runs along the axis most nearly parallel to the
// view in the volume's unit cube, its slices spread evenly over the box;
// a ray crosses them at box[a] / slices / |direction[a]| apart. 3D
// textures are cut by slices facing the viewer, spread evenly over the
// box's bounding sphere: a ray crosses them a diameter / slices apart.
float
VolumeLook::sliceDistance(const SbVec3f & direction) const
{
  if (this->threed) {
    const int slices = PyxSliceCount::slices3D(this->slicesoption > 0 ? PyxSliceCount::MANUAL
                                                            : PyxSliceCount::ALL,
                                     this->slicesoption, DEFAULT_COMPLEXITY, this->dimensions);
    return this->boxsize.length() / float(std::max(slices, 1));
  }
  const int axis = this->stackAxis(direction);
  const int slices = (this->slicesoption > 0) ? this->slicesoption : int(this->dimensions[axis]);
  const float cosine = std::max(std::fabs(direction[axis]), 1.0e-3f);
  return this->boxsize[axis] / float(slices) / cosine;
}

// The axis of the 2D stack facing a view along direction (in the box):
// the page handler's choice for the direction in the volume's unit cube,
// PYX_LOCK_AXIS included.
int
VolumeLook::stackAxis(const SbVec3f & direction) const
{
  SbVec3f unit;
  for (int a = 0; a < 3; a++) unit[a] = direction[a] / this->boxsize[a];
  return PyxPageHandler::getCurrentAxis(unit);
}

// A 2D stack divides the most voxel layers any axis has, a 3D one the
// slices through the bounding sphere.
int
VolumeLook::dividedSlices(void) const
{
  if (this->slicedivisor <= 1) return this->options.slices;
  int full = this->options.slices;
  if (full <= 0) {
    full = this->threed
      ? PyxSliceCount::slices3D(PyxSliceCount::ALL, 0, DEFAULT_COMPLEXITY, this->dimensions) - 1
      : int(std::max(this->dimensions[0], std::max(this->dimensions[1], this->dimensions[2])));
  }
  // At least one slice, since 0 would ask for all of them. 256 layers with a divisor of 4 give 64.
  return std::max(1, full / this->slicedivisor);
}

void
VolumeLook::setSliceDivisor(int divisor)
{
  if (SoVolumeRayCast * cast = dynamic_cast<SoVolumeRayCast *>(this->shape)) {
    this->slicedivisor = std::max(1, divisor);
    const float rate = 1.0f / float(this->slicedivisor);
    if (cast->samplingRate.getValue() != rate) cast->samplingRate = rate;
  }
  SoVolumeRender * render = dynamic_cast<SoVolumeRender *>(this->shape);
  if (!render) return;
  this->slicedivisor = std::max(1, divisor);
  const int slices = this->dividedSlices();
  if (slices == this->slicesoption) return;
  this->slicesoption = slices;
  render->numSlicesControl = (slices > 0) ? SoVolumeRender::MANUAL : SoVolumeRender::ALL;
  render->numSlices = std::max(slices, 0);
}

// The headlight shines along the view: the shading's light direction,
// in the volume's axes, follows it. The library lights a sample by the
// cosine between its gradient (towards lower values: outwards from a
// bright body) and the direction towards the light, hence the view
// reversed.
void
VolumeLook::followHeadlight(const SbVec3f & unit)
{
  if (!this->options.shading) return;
  if (SoVolumeRayCast * cast = dynamic_cast<SoVolumeRayCast *>(this->shape)) {
    if (cast->lightDirection.getValue() != -unit) cast->lightDirection = -unit;
  }
  if (SoVolumeRender * render = dynamic_cast<SoVolumeRender *>(this->shape)) {
    if (render->lightDirection.getValue() != -unit) render->lightDirection = -unit;
  }
}

void
VolumeLook::prepareView(const SbVec3f & direction)
{
  if (this->drawsSurface()) return;
  SbVec3f unit = this->placement.directionToBox(direction);
  unit.normalize();
  this->followHeadlight(unit);
  if (this->castsrays) return;
  const float distance = this->sliceDistance(unit);
  this->slicedistance = distance;
  // The slices' normal: the view's own through a 3D texture, the stack's
  // axis for 2D ones.
  this->slicenormal = unit;
  if (!this->threed) {
    this->slicenormal = SbVec3f(0.0f, 0.0f, 0.0f);
    this->slicenormal[this->stackAxis(unit)] = 1.0f;
  }
  this->viewcosine = std::max(std::fabs(unit.dot(this->slicenormal)), 1.0e-3f);
  if (this->options.composition != Composition::ALPHA) return;
  if (std::fabs(distance - this->mapdistance) > DISTANCE_TOLERANCE * this->mapdistance) {
    this->setAlphaMap(distance);
  }
}

SbVec3f
VolumeLook::clearColour(const float background[3]) const
{
  const bool learning = this->castsrays && this->options.composition == Composition::SUM &&
    this->sumscale == 0.0f;
  if (learning) return SbVec3f(0.0f, 0.0f, 0.0f);
  return (this->drawsProjection() && !this->castsrays) ? SbVec3f(0.0f, 0.0f, 0.0f)
                                                        : SbVec3f(background);
}

void
VolumeLook::setViewVolume(const SbViewVolume & volume, int width, int height)
{
  this->rays = volume.getProjectionType() == SbViewVolume::PERSPECTIVE && width > 0 && height > 0;
  if (!this->rays) return;
  SbVec3f corner[3];
  const SbVec2f at[3] = { SbVec2f(0.0f, 0.0f), SbVec2f(1.0f, 0.0f), SbVec2f(0.0f, 1.0f) };
  for (int i = 0; i < 3; i++) {
    SbVec3f near, far;
    volume.projectPointToLine(at[i], near, far);
    corner[i] = this->placement.directionToBox(far - near);
  }
  // The rays' directions are linear across the image (both planes are).
  this->raycorner = corner[0];
  this->rayright = (corner[1] - corner[0]) / float(width);
  this->rayup = (corner[2] - corner[0]) / float(height);
  this->imagewidth = width;
}

// A perspective view's rays fan out from its axis: one at an angle to
// the slices' normal crosses them farther apart than the axis does, by
// the ratio of the two cosines.
float
VolumeLook::raySlant(size_t pixel) const
{
  if (!this->rays) return 1.0f;
  const float x = float(pixel % size_t(this->imagewidth)) + 0.5f;
  const float y = float(pixel / size_t(this->imagewidth)) + 0.5f;
  const SbVec3f ray = this->raycorner + this->rayright * x + this->rayup * y;
  const float length = ray.length();
  if (!(length > 0.0f)) return 1.0f;
  const float cosine = std::max(std::fabs(ray.dot(this->slicenormal)) / length, 1.0e-3f);
  return this->viewcosine / cosine;
}

// The sum along a ray times the distance between the slices it crosses
// is the integral of the values along it, whatever the slices; over the
// longest path through the box it is the mean of that path. (The sum
// over the slice count would follow the count of the 2D stack facing the
// view, which changes with its axis, and the slant of the ray.)
float
VolumeLook::sumMean(float sum, size_t pixel) const
{
  return sum * this->slicedistance * this->raySlant(pixel) / this->boxsize.length();
}

// The projected value of pixel p drawn through the grey ramp, in [0, 1].
float
VolumeLook::projectionValue(const float * pixel, size_t p)
{
  if (this->options.composition == Composition::MIP) return pixel[0];
  return this->sumMean(pixel[0], p) * this->sumscale;
}

void
VolumeLook::finish(const std::vector<float> & drawn, const float background[3],
                   std::vector<uint8_t> & image)
{
  const size_t pixels = drawn.size() / 4;
  image.resize(4 * pixels);
  this->scalelearnt = false;
  if (this->castsrays) {
    this->finishCast(drawn, image);
    return;
  }
  const bool projection = this->drawsProjection();
  if (!this->drawsSurface() && this->options.composition == Composition::SUM &&
      this->sumscale == 0.0f) {
    float brightest = 0.0f;
    for (size_t p = 0; p < pixels; p++) brightest = std::max(brightest, this->sumMean(drawn[4 * p], p));
    this->sumscale = (brightest > 0.0f) ? 1.0f / brightest : 1.0f;
  }
  const SbVec3f back(background);
  const bool surface = this->drawsSurface();
  for (size_t p = 0; p < pixels; p++) {
    const float * pixel = &drawn[4 * p];
    SbVec3f colour(pixel[0], pixel[1], pixel[2]);
    if (projection) {
      float value, cover;
      if (surface) {
        // An opaque surface covers what it is drawn on, dark voxels
        // too; its alpha is its coverage (fractional only along its
        // outline), by which the drawn grey is weighted.
        cover = std::max(0.0f, std::min(1.0f, pixel[3]));
        value = cover > 0.0f ? std::min(1.0f, pixel[0] / cover) : 0.0f;
      }
      else {
        value = std::min(1.0f, this->projectionValue(pixel, p));
        cover = air(value);
      }
      colour = this->mapColour(int(std::lround(value * 255.0f))) * cover + back * (1.0f - cover);
    }
    for (int c = 0; c < 3; c++) image[4 * p + c] = to_byte(colour[c]);
    image[4 * p + 3] = 255;
  }
}

// The caster's picture is the look; a sum's first image, drawn through
// the grey ramp, gives the scale (its brightest pixel takes the map's
// last entry) for the frame drawn again.
void
VolumeLook::finishCast(const std::vector<float> & drawn, std::vector<uint8_t> & image)
{
  const size_t pixels = drawn.size() / 4;
  if (this->options.composition == Composition::SUM && this->sumscale == 0.0f) {
    float brightest = 0.0f;
    for (size_t p = 0; p < pixels; p++) brightest = std::max(brightest, drawn[4 * p]);
    this->sumscale = (brightest > 0.0f) ? 1.0f / brightest : 1.0f;
    this->setRayCastMap();
    this->scalelearnt = true;
  }
  for (size_t p = 0; p < pixels; p++) {
    for (int c = 0; c < 3; c++) image[4 * p + c] = to_byte(drawn[4 * p + c]);
    image[4 * p + 3] = 255;
  }
}

} // namespace orvane_tools
