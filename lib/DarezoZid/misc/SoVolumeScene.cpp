/*!
  \class SoVolumeScene SoVolumeScene.h DarezoZid/misc/SoVolumeScene.h
  \brief A ready scene for one volume: camera, light, window, colour map and shape.

  What the command-line tools show for a volume file, in one call:

  \code
  SoVolumeScene view;
  view.setVolume(data);                                  // an SoVolumeData with voxels
  view.setComposition(SoVolumeRayCast::MAX_INTENSITY);
  view.setColorMap(SoTransferFunction::TEMPERATURE);
  view.setWindow(40.0, 400.0);                           // in the data's units
  SoHeadlessRenderer renderer(SbViewportRegion(512, 512));
  renderer.render(view.getSceneGraph());
  \endcode

  The scene graph holds a camera (perspective, or orthographic), a
  headlight along the view, a white material, for a NIfTI, NRRD or DICOM
  volume the transform of its box into the patient's space (world
  coordinates in mm, +x right, +y anterior, +z superior, as the file's
  voxel-to-patient transform gives them), the volume, a transfer
  function and an SoVolumeRayCast, which casts the rays on the GPU. The
  up axis is, unless setUpAxis() chose one, the tools': z (superior) for
  a volume in patient space and for a VOL file, y otherwise. The camera
  looks at the volume from the side of the up axis' neighbour (from +z,
  or from +y, anterior, when z is up), turned by the view angles around
  the up axis, and frames the bounding sphere of the volume's box in the
  world whatever the image's aspect ratio. It is framed once for each
  volume and view: a camera the application (or a viewer's user) moves
  keeps its place until the volume, its box or the view settings change.

  Windows are in the data's units: the stored voxel value v stands for
  v * slope + intercept (setValueMapping(); taken from the volume's
  reader when it is a medical file reader). The voxels from low to high
  span the whole colour map, below low the map's first entry, above
  high its last. The library indexes its 256-entry maps with 8-bit
  values, so a window other than 0 to 255 of 8-bit data, and any window
  of 16-bit data, is shown through an 8-bit copy of the voxels made
  through the window (made again only when the window or the volume
  changes). The default window is the tools': all of 8-bit voxels, and
  for 16-bit ones the 0.5 and 99.5 percentiles of the non-zero voxels
  (zero is the background of most scans).

  The look is the tools', drawn by the ray caster: each entry of the
  colour map shows the map's colour over black, c(i), by default a
  linear grey ramp (setColorMap() with NONE), c(i) = i/255. Alpha blending
  gives it the opacity opacity * air(i) * i/255 for one voxel's length
  (setOpacity(), 0.1 by default), which the ray caster corrects for its
  sample distance, so the picture does not change with the sampling
  rate (air(i) is 0 up to 5% of the map, 1 from 15%: air stays
  transparent). The projections (maximum, minimum, sum) colour the value
  projected along each ray: c(g) over the background with the cover
  air(g). Unlike the tools, a sum is the mean along the longest ray
  through the volume, not scaled to the brightest pixel.
*/

#include "DarezoZid/misc/SoVolumeScene.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/readers/SoVRMedicalFileReader.h>
#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "DarezoZid/misc/PyxCameraFraming.h"
#include "DarezoZid/misc/PyxLookMaps.h"
#include "DarezoZid/misc/PyxPatientPlacement.h"
#include "DarezoZid/misc/PyxVoxelWindow.h"

class SoVolumeSceneP {
public:
  ~SoVolumeSceneP();
  static void sweepOrphans(void);
  static void rootDying(void * data, SoSensor * sensor);

  void placeVolume(void);
  void windowVoxels(void);
  void takeDefaultWindow(const void * voxels, size_t count, bool eightbits);
  void aim(const SbBox3f & box);
  SbBox3f worldBox(void) const;
  void updateMap(void);
  void storedWindow(double & low, double & high) const;

  SoSeparator * root = NULL;
  SoSwitch * cameras = NULL;
  SoPerspectiveCamera * perspective = NULL;
  SoOrthographicCamera * orthographic = NULL;
  SoDirectionalLight * light = NULL;
  SoGroup * placeslot = NULL;         // the transform into patient space, if any
  SoGroup * volumeslot = NULL;        // holds the data node shown (a group: its state stays)
  SoTransferFunction * transfer = NULL;
  SoVolumeRayCast * render = NULL;

  SoVolumeData * data = NULL;         // the application's, referenced
  SoVolumeData * windowed = NULL;     // the 8-bit copy through the window, or NULL
  std::vector<uint8_t> windowedvoxels;
  double slope = 1.0, intercept = 0.0;
  bool windowset = false;
  double low = 0.0, high = 255.0;     // in the data's units
  bool dirty = true;                  // the window or the volume changed
  SoTransferFunction::PredefColorMap colormap = SoTransferFunction::NONE;  // the linear grey ramp
  bool mapdirty = true;               // the colour map, composition or opacity changed
  float opacity = PyxLookMaps::DEFAULT_OPACITY;
  PyxPatientPlacement placement;      // how the volume lies in the world
  bool upset = false;                 // setUpAxis() chose the up axis
  int upaxis = 1, upsign = 1;
  float azimuth = 0.0f, elevation = 0.0f;
  SbBool orthographicview = FALSE;
  SbVec3f direction = SbVec3f(0.0f, 0.0f, -1.0f);
  // The camera is framed again only when the view was set anew or the
  // volume's box moved; otherwise it stays where the application put it.
  bool viewdirty = true;
  SbBox3f framedbox;
  // Once the scene is destroyed while its graph lives on elsewhere.
  SoNodeSensor * rootsensor = NULL;
  bool rootgone = false;
};

namespace {

// Scenes destroyed while another holder (a viewer) kept their graph:
// their copy of the voxels must live as long as the graph. Each is freed
// once its graph went, at the next construction or destruction of a
// scene (not from Coin's callback, which still uses the sensor).
std::mutex orphanmutex;
std::vector<SoVolumeSceneP *> orphans;

} // namespace

SoVolumeSceneP::~SoVolumeSceneP()
{
  delete this->rootsensor;
  if (this->windowed) this->windowed->unref();
  if (this->data) this->data->unref();
}

// The graph goes (its children are still there): the nodes the scene
// held go with it; the rest, the sensor and the copy of the voxels, at
// the next sweep.
void
SoVolumeSceneP::rootDying(void * data, SoSensor *)
{
  SoVolumeSceneP * p = static_cast<SoVolumeSceneP *>(data);
  p->rootgone = true;
  if (p->windowed) p->windowed->unref();
  if (p->data) p->data->unref();
  p->windowed = NULL;
  p->data = NULL;
}

void
SoVolumeSceneP::sweepOrphans(void)
{
  std::lock_guard<std::mutex> lock(orphanmutex);
  std::vector<SoVolumeSceneP *> alive;
  for (SoVolumeSceneP * orphan : orphans) {
    if (orphan->rootgone) delete orphan;
    else alive.push_back(orphan);
  }
  orphans.swap(alive);
}

SoVolumeScene::SoVolumeScene(void)
  : pimpl(new SoVolumeSceneP)
{
  SoVolumeSceneP::sweepOrphans();
  SoVolumeSceneP * p = this->pimpl;
  p->root = new SoSeparator;
  p->root->ref();
  p->cameras = new SoSwitch;
  p->perspective = new SoPerspectiveCamera;
  p->orthographic = new SoOrthographicCamera;
  p->cameras->addChild(p->perspective);
  p->cameras->addChild(p->orthographic);
  p->cameras->whichChild = 0;
  p->light = new SoDirectionalLight;
  // Texels are modulated by the material: white shows the map's colours.
  SoMaterial * white = new SoMaterial;
  white->diffuseColor.setValue(1.0f, 1.0f, 1.0f);
  p->placeslot = new SoGroup;
  p->volumeslot = new SoGroup;
  p->transfer = new SoTransferFunction;
  p->render = new SoVolumeRayCast;
  p->render->composition = SoVolumeRayCast::MAX_INTENSITY;
  p->root->addChild(p->cameras);
  p->root->addChild(p->light);
  p->root->addChild(white);
  p->root->addChild(p->placeslot);
  p->root->addChild(p->volumeslot);
  p->root->addChild(p->transfer);
  p->root->addChild(p->render);
}

SoVolumeScene::~SoVolumeScene()
{
  SoVolumeSceneP::sweepOrphans();
  SoVolumeSceneP * p = this->pimpl;
  if (p->root->getRefCount() > 1) {
    // The graph lives on elsewhere: what it shows stays until it goes.
    p->rootsensor = new SoNodeSensor;
    p->rootsensor->setDeleteCallback(SoVolumeSceneP::rootDying, p);
    p->rootsensor->attach(p->root);
    {
      std::lock_guard<std::mutex> lock(orphanmutex);
      orphans.push_back(p);
    }
    p->root->unref();
    return;
  }
  p->root->unref();
  delete p;
}

/*!
  The volume shown; referenced. Takes the value mapping and the
  placement in patient space of its reader when that is a medical file
  reader (NIfTI, NRRD, DICOM); the window is reset to the default. Set
  the voxels (or fileName) before.
*/
void
SoVolumeScene::setVolume(SoVolumeData * data)
{
  SoVolumeSceneP * p = this->pimpl;
  if (data) data->ref();
  if (p->data) p->data->unref();
  p->data = data;
  p->slope = 1.0;
  p->intercept = 0.0;
  p->placement = PyxPatientPlacement();
  SoVRMedicalFileReader * medical =
    data ? dynamic_cast<SoVRMedicalFileReader *>(data->getReader()) : NULL;
  if (medical) {
    medical->getValueMapping(p->slope, p->intercept);
    SbVec3s dimensions(0, 0, 0);
    void * voxels = NULL;
    SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT;
    if (data->getVolumeData(dimensions, voxels, type)) {
      p->placement = PyxPatientPlacement(medical->getVoxelToPatient(), dimensions,
                                         data->getVolumeSize(), medical->hasOrientation());
    }
  }
  if (!p->upset) {
    // The tools' defaults: superior up in patient space, z up for VOL
    // files (mostly heads stored with z up), else y.
    const bool volfile = data && dynamic_cast<SoVRVolFileReader *>(data->getReader()) != NULL;
    p->upaxis = (p->placement.isPatientSpace() || volfile) ? 2 : 1;
    p->upsign = 1;
  }
  p->windowset = false;
  p->dirty = true;
  p->viewdirty = true;
}

SoVolumeData *
SoVolumeScene::getVolume(void) const
{
  return this->pimpl->data;
}

/*!
  MAX_INTENSITY by default.
*/
void
SoVolumeScene::setComposition(SoVolumeRayCast::Composition composition)
{
  this->pimpl->render->composition = composition;
  this->pimpl->mapdirty = true;
}

SoVolumeRayCast::Composition
SoVolumeScene::getComposition(void) const
{
  return SoVolumeRayCast::Composition(this->pimpl->render->composition.getValue());
}

/*!
  The predefined map whose colours the entries show; NONE (the default)
  is the tools' linear grey ramp, entry i grey i/255. (GREY is white
  under an alpha that rises less than linearly: darker mid-tones.)
*/
void
SoVolumeScene::setColorMap(SoTransferFunction::PredefColorMap map)
{
  this->pimpl->colormap = map;
  this->pimpl->mapdirty = true;
}

SoTransferFunction::PredefColorMap
SoVolumeScene::getColorMap(void) const
{
  return this->pimpl->colormap;
}

/*!
  Alpha blending: the opacity of one voxel's length of the map's last
  entry, in (0, 1]; 0.1 by default. Other values are ignored.
*/
void
SoVolumeScene::setOpacity(float opacity)
{
  if (!(opacity > 0.0f && opacity <= 1.0f)) return;
  this->pimpl->opacity = opacity;
  this->pimpl->mapdirty = true;
}

/*!
  Stored voxel value v stands for v * slope + intercept in the data's
  units, in which windows are given (an application's own mapping, for
  voxels it scaled into 16 bits itself).
*/
void
SoVolumeScene::setValueMapping(double slope, double intercept)
{
  this->pimpl->slope = slope == 0.0 ? 1.0 : slope;
  this->pimpl->intercept = intercept;
  this->pimpl->dirty = true;
}

/*!
  The data values from \a low to \a high (low < high, in the data's
  units) span the colour map. Swapped ends are put in order; equal ends
  are one unit apart.
*/
void
SoVolumeScene::setWindow(double low, double high)
{
  SoVolumeSceneP * p = this->pimpl;
  if (low > high) std::swap(low, high);
  if (!(high > low)) high = low + std::fabs(p->slope);
  p->low = low;
  p->high = high;
  p->windowset = true;
  p->dirty = true;
}

/*!
  The default window again: all of 8-bit voxels; for 16-bit ones the
  0.5 and 99.5 percentiles of the non-zero voxels.
*/
void
SoVolumeScene::setDefaultWindow(void)
{
  this->pimpl->windowset = false;
  this->pimpl->dirty = true;
}

/*!
  The window in the data's units (the default one once the scene graph
  has been made).
*/
void
SoVolumeScene::getWindow(double & low, double & high) const
{
  low = this->pimpl->low;
  high = this->pimpl->high;
}

/*!
  The world's axis \a axis (0 = x, 1 = y, 2 = z) is shown upwards, or
  downwards for a negative \a sign, from now on instead of the default
  of each volume.
*/
void
SoVolumeScene::setUpAxis(int axis, int sign)
{
  if (axis < 0 || axis > 2) return;
  this->pimpl->upset = true;
  this->pimpl->upaxis = axis;
  this->pimpl->upsign = sign < 0 ? -1 : 1;
  this->pimpl->viewdirty = true;
}

/*!
  Turns the camera by \a azimuth degrees around the up axis and raises
  it by \a elevation degrees towards it.
*/
void
SoVolumeScene::setViewAngles(float azimuth, float elevation)
{
  this->pimpl->azimuth = azimuth;
  this->pimpl->elevation = elevation;
  this->pimpl->viewdirty = true;
}

void
SoVolumeScene::setOrthographic(SbBool flag)
{
  this->pimpl->orthographicview = flag;
  this->pimpl->viewdirty = true;
}

/*!
  The scene graph, brought up to date with the settings: voxels windowed
  anew if the window or the volume changed; the camera framed when the
  volume, its box, the up axis, the view angles or the projection
  changed since it was last framed. A camera the application moved in
  between keeps its place. The scene holds a reference; ref() it to keep
  it longer: it may outlive the scene (its windowed voxels are kept as
  long as it lives), though it no longer changes then.
*/
SoSeparator *
SoVolumeScene::getSceneGraph(void)
{
  SoVolumeSceneP * p = this->pimpl;
  if (p->dirty) p->placeVolume();
  if (p->mapdirty) p->updateMap();
  const SbBox3f box = p->worldBox();
  if (p->viewdirty || !(box == p->framedbox)) p->aim(box);
  return p->root;
}

/*!
  Where the camera looks (unit length) as the scene last framed it.
*/
SbVec3f
SoVolumeScene::getViewDirection(void) const
{
  return this->pimpl->direction;
}

// The data node in the scene: the application's, or the windowed copy.
void
SoVolumeSceneP::placeVolume(void)
{
  this->dirty = false;
  this->placeslot->removeAllChildren();
  if (this->placement.movesBox()) this->placeslot->addChild(this->placement.makeNode());
  this->volumeslot->removeAllChildren();
  if (this->windowed) {
    this->windowed->unref();
    this->windowed = NULL;
  }
  this->windowedvoxels.clear();
  if (!this->data) return;
  SbVec3s dimensions;
  void * voxels = NULL;
  SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT;
  if (!this->data->getVolumeData(dimensions, voxels, type) || !voxels) {
    this->volumeslot->addChild(this->data);
    return;
  }
  const size_t count = size_t(dimensions[0]) * size_t(dimensions[1]) * size_t(dimensions[2]);
  if (!this->windowset) this->takeDefaultWindow(voxels, count, type == SoVolumeData::UNSIGNED_8BIT);
  double low, high;
  this->storedWindow(low, high);
  if (type == SoVolumeData::UNSIGNED_8BIT && low == 0.0 && high == 255.0) {
    this->volumeslot->addChild(this->data);  // the voxels are what the map needs
    return;
  }
  this->windowVoxels();
}

// The window in stored voxel values.
void
SoVolumeSceneP::storedWindow(double & low, double & high) const
{
  low = (this->low - this->intercept) / this->slope;
  high = (this->high - this->intercept) / this->slope;
  if (low > high) std::swap(low, high);
  // Rounding of the data's units back and forth.
  low = std::fabs(low - std::lround(low)) < 1e-9 ? double(std::lround(low)) : low;
  high = std::fabs(high - std::lround(high)) < 1e-9 ? double(std::lround(high)) : high;
}

// The tools' default: all of 8-bit voxels; for 16-bit ones the 0.5 and
// 99.5 percentiles of the non-zero voxels. In the data's units.
void
SoVolumeSceneP::takeDefaultWindow(const void * voxels, size_t count, bool eightbits)
{
  int low = 0, high = 255;
  if (!eightbits) {
    PyxVoxelWindow::percentileWindow(PyxVoxelWindow::histogram(voxels, 16, count), low, high);
  }
  this->low = low * this->slope + this->intercept;
  this->high = high * this->slope + this->intercept;
  if (this->low > this->high) std::swap(this->low, this->high);
}

// The 8-bit copy through the window, in stored values.
void
SoVolumeSceneP::windowVoxels(void)
{
  SbVec3s dimensions;
  void * voxels = NULL;
  SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT;
  this->data->getVolumeData(dimensions, voxels, type);
  const size_t count = size_t(dimensions[0]) * size_t(dimensions[1]) * size_t(dimensions[2]);
  this->windowedvoxels.resize(count);
  double low, high;
  this->storedWindow(low, high);
  PyxVoxelWindow::apply(voxels, type == SoVolumeData::UNSIGNED_8BIT ? 8 : 16, count, low, high,
                        this->windowedvoxels.data());
  this->windowed = new SoVolumeData;
  this->windowed->ref();
  this->windowed->setVolumeData(dimensions, this->windowedvoxels.data(),
                                SoVolumeData::UNSIGNED_8BIT);
  this->windowed->setVolumeSize(this->data->getVolumeSize());
  this->volumeslot->addChild(this->windowed);
}

// The tools' entries: each the map's colour over black; for alpha
// blending with an opacity rising with the value, air transparent, for
// one voxel's length (the ray caster's opacity unit); for projections
// with the cover of air, applied to the value after projection.
void
SoVolumeSceneP::updateMap(void)
{
  this->mapdirty = false;
  std::vector<float> values(PyxLookMaps::ENTRIES), map;
  for (int i = 0; i < PyxLookMaps::ENTRIES; i++) values[i] = float(i) / 255.0f;
  const bool alpha = this->render->composition.getValue() == SoVolumeRayCast::ALPHA_BLENDING;
  PyxLookMaps::rayCastMap(this->colormap, alpha, this->opacity, values, map);
  this->transfer->predefColorMap = SoTransferFunction::NONE;
  this->transfer->colorMapType = SoTransferFunction::RGBA;
  this->transfer->colorMap.setNum(int(map.size()));
  this->transfer->colorMap.setValues(0, int(map.size()), map.data());
}

// The volume's box in the world, empty without a volume.
SbBox3f
SoVolumeSceneP::worldBox(void) const
{
  if (!this->data) return SbBox3f();
  return this->placement.worldBox(this->data->getVolumeSize());
}

void
SoVolumeSceneP::aim(const SbBox3f & box)
{
  this->viewdirty = false;
  this->framedbox = box;
  this->cameras->whichChild = this->orthographicview ? 1 : 0;
  SoCamera * camera = this->orthographicview ? static_cast<SoCamera *>(this->orthographic)
                                             : static_cast<SoCamera *>(this->perspective);
  PyxViewFrame start = PyxCameraFraming::sceneFrame(this->upaxis, this->upsign);
  SbRotation orientation =
    PyxCameraFraming::viewOrientation(start, this->azimuth, this->elevation);
  PyxCameraFraming::frameBox(camera, box, orientation);
  orientation.multVec(SbVec3f(0.0f, 0.0f, -1.0f), this->direction);
  this->light->direction = this->direction;
}
