#include "SceneLoader.h"

#include <DarezoZid/misc/SoTransferPreset.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoObliqueSlice.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>
#include <DarezoZid/readers/SoVRMedicalFileReader.h>
#include <DarezoZid/readers/SoVolumeReader.h>
#ifdef ORVANE_HAVE_DICOM_READER
#include <DarezoZid/readers/SoVRDicomFileReader.h>
#endif

#include "DarezoZid/misc/PyxMemoryBudget.h"
#include "DarezoZid/readers/PyxVolumeFileFormat.h"
#include "DicomSeriesChoice.h"
#include "InputFile.h"
#include "MarschnerLobb.h"
#include "NumberText.h"
#include "SceneFileReader.h"
#include "Messages.h"
#include "VolumeLook.h"

namespace orvane_tools {

namespace {

const int BUILTIN_SIDE = 128;
const char * const BUILTIN_NAME = "built-in volume";
// The read-ahead of a volume file tells its progress at each block.
const size_t READ_AHEAD_BLOCK = size_t(4) << 20;

std::string
quoted(const std::string & name)
{
  return "'" + name + "'";
}

// An input that cannot be opened is told by the system's reason. Only
// regular files are opened: a FIFO would wait for a writer, a device
// holds no scene or volume. A folder a format takes (a DICOM series, a
// stack of TIFF pages) passes: the volume loader reads it.
bool
check_readable(const std::string & path, std::string & error)
{
  const char * kind;
  FILE * file = openRegularFile(path, kind);
  if (kind && strcmp(kind, "a directory") == 0) {
    if (PyxVolumeFileFormat::detect(path.c_str())) return true;
#ifdef ORVANE_HAVE_DICOM_READER
    // Another folder is told by what a search for a DICOM series found.
    error = quoted(path) + ": " + SoVRDicomFileReader::describeFolder(path.c_str()).getString();
    return false;
#endif
  }
  if (kind) {
    error = quoted(path) + ": " + kind + ", not a regular file";
    return false;
  }
  if (!file) {
    error = quoted(path) + ": " + strerror(errno);
    return false;
  }
  fclose(file);
  return true;
}

std::string
directory_of(const std::string & path)
{
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool
holds_volume(SoVolumeData * data, SbVec3s & dimensions)
{
  void * voxels = NULL;
  SoVolumeData::DataType type;
  if (!data->getVolumeData(dimensions, voxels, type)) return false;
  return voxels != NULL && dimensions[0] > 0 && dimensions[1] > 0 && dimensions[2] > 0;
}

// The cause of a failed load: what the library said, else a default.
std::string
cause_of(const std::vector<Post> & posts, const char * fallback)
{
  std::string problem = Messages::firstProblem(posts);
  return problem.empty() ? std::string(fallback) : problem;
}

// The format a file that failed was read as, where its cause does not
// name it already: the same complaint means another thing in each.
std::string
read_as(const std::string & path, const std::string & cause)
{
  const PyxVolumeFormat * format = PyxVolumeFileFormat::detect(path.c_str());
  if (!format || cause.find(format->name) != std::string::npos) return std::string();
  return std::string(" (read as ") + format->name + ")";
}

bool
has_error(const std::vector<Post> & posts)
{
  for (const Post & post : posts) {
    if (post.severity == SoDebugError::ERROR) return true;
  }
  return false;
}

bool
check_slice_index(const Options & options, const SbVec3s & dimensions, const std::string & name,
                  std::string & error)
{
  if (!options.ortho || options.orthoindex < dimensions[options.orthoaxis]) return true;
  char text[160];
  snprintf(text, sizeof(text), ": slice %d is out of range [0, %d] across %c", options.orthoindex,
           int(dimensions[options.orthoaxis]) - 1, "xyz"[options.orthoaxis]);
  error = name + text;
  return false;
}

// A plane that misses the box would draw nothing but the background:
// all eight corners lie strictly on one side of it. A plane touching
// the box still cuts it.
bool
check_oblique_plane(const Options & options, const SbBox3f & box, const std::string & name,
                    std::string & error)
{
  if (!options.oblique) return true;
  const float * p = options.obliqueplane;
  const SbVec3f & min = box.getMin();
  const SbVec3f & max = box.getMax();
  int above = 0, below = 0;
  for (int corner = 0; corner < 8; corner++) {
    const double x = (corner & 1) ? max[0] : min[0];
    const double y = (corner & 2) ? max[1] : min[1];
    const double z = (corner & 4) ? max[2] : min[2];
    const double side = double(p[0]) * x + double(p[1]) * y + double(p[2]) * z - double(p[3]);
    if (side > 0.0) above++;
    else if (side < 0.0) below++;
  }
  if (above < 8 && below < 8) return true;
  error = name + ": the --oblique plane " + numberText(p[0]) + "," + numberText(p[1]) + "," +
    numberText(p[2]) + "," + numberText(p[3]) + " misses the volume's box, x " +
    numberText(min[0]) + " to " + numberText(max[0]) + ", y " + numberText(min[1]) + " to " +
    numberText(max[1]) + ", z " + numberText(min[2]) + " to " + numberText(max[2]);
  return false;
}


// The window of voxel values that shows the file's values low to high.
void
file_window(const VoxelData & source, const SoVRMedicalFileReader * units, double filelow,
            double filehigh, DataWindow & window)
{
  const double low = std::floor(units->toVoxelValue(filelow));
  const double high = std::ceil(units->toVoxelValue(filehigh));
  const int top = source.bits == 16 ? 65535 : 255;
  window.automatic = false;
  window.low = int(std::max(0.0, std::min(low, double(top - 1))));
  window.high = int(std::max(double(window.low + 1), std::min(high, double(top))));
}

// The window the user asked for, in voxel values. A NIfTI, NRRD or
// DICOM file takes it in its own units, mapped through the reader's
// inverse value mapping; VOL files and the built-in volume in voxel
// values.
bool
requested_window(const Options & options, const VoxelData & source,
                 const SoVRMedicalFileReader * units, DataWindow & window, std::string & error)
{
  window.automatic = false;
  if (!units) {
    if (!options.windowvoxels) {
      error = windowError(options);
      return false;
    }
    window.low = options.windowlow;
    window.high = options.windowhigh;
    return checkWindow(source, window.low, window.high, error);
  }
  int min, max;
  valueRange(source, min, max);
  const double low = std::floor(units->toVoxelValue(options.windowfilelow));
  const double high = std::ceil(units->toVoxelValue(options.windowfilehigh));
  if (high <= double(min) || low >= double(max)) {
    error = options.windowgiven + " lies outside the file's values, " +
      numberText(units->toFileValue(min)) + " to " + numberText(units->toFileValue(max));
    return false;
  }
  file_window(source, units, options.windowfilelow, options.windowfilehigh, window);
  return true;
}

// The up axis a file suggests. With an orientation the world is the
// patient's: superior is up. A single image without one is seen straight
// on as images are shown, rows downwards.
void
up_from_geometry(const SoVRMedicalFileReader & reader, VolumeFileInfo & info)
{
  if (reader.hasOrientation()) {
    info.hasup = true;
    info.upaxis = 2;
    info.upsign = 1;
    return;
  }
  if (info.flataxis < 0) return;
  info.hasup = true;
  info.upaxis = info.flataxis == 2 ? 1 : 2;
  info.upsign = -1;
}

// The first axis one voxel deep of a volume with more along the others.
int
flat_axis(const SbVec3s & dimensions)
{
  int flat = -1, deep = 0;
  for (int axis = 2; axis >= 0; axis--) {
    if (dimensions[axis] == 1) flat = axis;
    else deep++;
  }
  return deep == 2 ? flat : -1;
}

// "2 x 2 x 3 mm", or with the file's axis names and in its units:
// "25 (inline) x 12.5 (crossline) x 4 (sample)".
std::string
spacing_text(const SoVRMedicalFileReader & reader)
{
  const SbVec3f spacing = reader.getVoxelSpacing();
  const bool named = reader.getAxisName(0).getLength() > 0;
  std::string text;
  for (int axis = 0; axis < 3; axis++) {
    if (axis > 0) text += " x ";
    text += numberText(spacing[axis]);
    if (named) text += std::string(" (") + reader.getAxisName(axis).getString() + ")";
  }
  return named ? text : text + " mm";
}

// Every data node of the scene, switched off or not.
std::vector<SoVolumeData *>
volume_data_nodes(SoSeparator * root)
{
  SoSearchAction search;
  search.setType(SoVolumeData::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  const SoPathList & paths = search.getPaths();
  std::vector<SoVolumeData *> nodes;
  for (int i = 0; i < paths.getLength(); i++) {
    nodes.push_back(static_cast<SoVolumeData *>(paths[i]->getTail()));
  }
  return nodes;
}

// --textures speaks for every volume of a scene file too.
void
set_storage_hints(SoSeparator * root, Textures textures)
{
  for (SoVolumeData * data : volume_data_nodes(root)) data->storageHint = storageHintOf(textures);
}

// Tells progress and whether the load is to stop; without a progress,
// nothing is told and a load runs to its end.
bool
report(const LoadProgress * progress, LoadStage stage, size_t done, size_t total)
{
  if (!progress) return true;
  if (progress->report) progress->report(stage, done, total);
  return !(progress->cancelled && progress->cancelled->load());
}

const char * const CANCELLED = "the load was cancelled";

// Reads the file through once, in blocks, telling the bytes read: the
// reader then finds it in the system's cache, and a long read from disk
// is seen as it goes. A folder (a DICOM series) or a file that cannot be
// read is left to the reader.
bool
read_ahead(const std::string & path, const LoadProgress * progress)
{
  if (!progress) return true;
  const char * kind;
  FILE * file = openRegularFile(path, kind);
  if (!file) return true;
  std::vector<char> block(READ_AHEAD_BLOCK);
  size_t total = 0;
  if (fseek(file, 0, SEEK_END) == 0) {
    const long end = ftell(file);
    total = end > 0 ? size_t(end) : 0;
  }
  rewind(file);
  size_t done = 0;
  bool going = report(progress, LoadStage::READING, 0, total);
  while (going) {
    const size_t got = fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    done += got;
    going = report(progress, LoadStage::READING, std::min(done, total), total);
  }
  fclose(file);
  return going;
}

// Whether showing count voxels fits the memory: their textures (8 bits
// each), and the windowed voxels when there are any. Otherwise false
// with the cause in error.
bool
check_memory_to_show(size_t count, bool windowed, const std::string & name, std::string & error)
{
  const uint64_t bytes = uint64_t(count) * (windowed ? 2u : 1u);
  SbString refusal;
  if (PyxMemoryBudget::fits(bytes, refusal)) return true;
  error = name + ": showing the volume (" +
    (windowed ? "its windowed voxels and their textures" : "the textures of its voxels") +
    ") " + refusal.getString();
  return false;
}

// Room for the windowed voxels; false with the cause in error without it.
bool
reserve_voxels(size_t count, const std::string & name, std::vector<uint8_t> & voxels,
               std::string & error)
{
  if (!check_memory_to_show(count, true, name, error)) return false;
  try {
    voxels.resize(count);
  }
  catch (const std::bad_alloc &) {
    error = name + ": out of memory windowing the voxels (" + std::to_string(count) +
      " bytes)";
    return false;
  }
  return true;
}

// The volume as the tool shows it, before its nodes are made: the window
// and the voxels through it, 8 bits each, and the stored values, made a
// few slices at a time.
bool
prepare_volume(const Options & options, const VoxelData & source, const SbVec3s & dimensions,
               const std::string & name, const SoVRMedicalFileReader * units, LoadedScene & scene,
               std::string & error, const LoadProgress * progress)
{
  if (!check_slice_index(options, dimensions, name, error)) return false;
  report(progress, LoadStage::WINDOWING, 0, size_t(dimensions[2]));
  scene.histogram = valueHistogram(source);
  DataWindow window = defaultWindow(scene.histogram);
  // A preset in data units windows by itself: the voxels span all the
  // values, so that none it colours is cut off.
  if (options.preset && !options.preset->isWindowRelative() && source.bits == 16) {
    valueRange(source, window.low, window.high);
    window.high = std::max(window.high, window.low + 1);
  }
  double suggestedlow, suggestedhigh;
  if (!options.windowset && !options.preset && units &&
      units->getDefaultWindow(suggestedlow, suggestedhigh)) {
    file_window(source, units, suggestedlow, suggestedhigh, window);
  }
  if (options.windowset) {
    std::string reason;
    if (!requested_window(options, source, units, window, reason)) {
      error = name + ": " + reason;
      return false;
    }
  }
  scene.window = window;
  if (units) {
    scene.fileinfo = volumeFileInfo(*units, dimensions);
    units->getValueMapping(scene.valueslope, scene.valueintercept);
    scene.fileinfo.window = numberText(units->toFileValue(window.low)) + " to " +
      numberText(units->toFileValue(window.high)) + " in the file's units";
  }
  scene.dimensions = dimensions;
  // The stored voxels stay where the source holds them, for the viewer's
  // read-out under the pointer and for windowing them anew; 8-bit ones
  // through the whole range are shown as they are.
  scene.stored = source;
  scene.voxels.clear();
  if (windowKeepsVoxels(source, window)) {
    if (!check_memory_to_show(source.count, false, name, error)) return false;
    report(progress, LoadStage::WINDOWING, size_t(dimensions[2]), size_t(dimensions[2]));
    return true;
  }
  if (!reserve_voxels(source.count, name, scene.voxels, error)) return false;
  const size_t slice = size_t(dimensions[0]) * size_t(dimensions[1]);
  const size_t bytes = source.bits == 16 ? 2 : 1;
  const int depth = dimensions[2];
  for (int z = 0; z < depth; z++) {
    if (!report(progress, LoadStage::WINDOWING, size_t(z), size_t(depth))) {
      error = name + ": " + CANCELLED;
      return false;
    }
    const size_t start = size_t(z) * slice;
    VoxelData part = source;
    part.voxels = static_cast<const uint8_t *>(source.voxels) + start * bytes;
    part.count = slice;
    windowVoxels(part, window, scene.voxels.data() + start);
  }
  report(progress, LoadStage::WINDOWING, size_t(depth), size_t(depth));
  return true;
}

// A crop in mm as the block of voxels covering it, through the file's
// voxel-to-patient transform; a crop in voxels as it is.
bool
crop_in_voxels(const Options & options, const LoadedScene & scene, VoxelCrop & crop,
               std::string & error)
{
  crop = options.crop;
  if (!crop.mm) return true;
  const SoVRMedicalFileReader * medical =
    dynamic_cast<const SoVRMedicalFileReader *>(scene.reader.get());
  if (!medical) {
    error = "--crop " + crop.text + ": a box in mm needs a NIfTI, NRRD or DICOM file, " +
      "placed in the patient's space; give voxel indices (without mm)";
    return false;
  }
  error = crop.resolve(medical->getVoxelToPatient().inverse(), scene.dimensions);
  return error.empty();
}

// The slice across the axis must lie in the crop, or nothing is drawn.
bool
check_ortho_in_crop(const Options & options, const VoxelCrop & crop, std::string & error)
{
  const int axis = options.orthoaxis;
  if (!options.ortho || (options.orthoindex >= crop.first[axis] &&
                         options.orthoindex <= crop.last[axis])) return true;
  error = "--crop " + crop.text + ": the --ortho slice " + std::to_string(options.orthoindex) +
    " across " + "xyz"[axis] + " lies outside it, which spans " +
    std::to_string(crop.first[axis]) + " to " + std::to_string(crop.last[axis]);
  return false;
}

// --crop and --clip: what of the volume is drawn (see VolumeCut). A
// crop, a plane or a mix the renderer cannot draw is a usage error.
bool
cut_volume(const Options & options, const SbBox3f & box, LoadedScene & scene,
           std::string & error)
{
  scene.badoption = true;
  if (options.skin && (options.crop.given || !options.clips.empty())) {
    error = "--crop and --clip cut the volume, not --skin's outer layers: give them without --skin";
    return false;
  }
  SbBox3f drawn = box;
  VoxelCrop crop;
  if (options.crop.given) {
    if (!crop_in_voxels(options, scene, crop, error)) return false;
    error = crop.check(scene.dimensions);
    if (!error.empty() || !check_ortho_in_crop(options, crop, error)) return false;
    drawn = crop.objectBox(scene.dimensions, box);
  }
  error = options.clips.check(drawn, scene.placement.boxToWorld());
  if (!error.empty()) return false;
  scene.cut.reset(new VolumeCut(scene.look->getShape(), options.clips, box,
                                scene.placement.boxToWorld()));
  scene.cut->setCrop(drawn);
  if (scene.cut->clipPlanesInUse() > ClipPlanes::MAX_PLANES) {
    error = "--crop " + crop.text + " with --clip: the slices are cut by at most " +
      std::to_string(ClipPlanes::MAX_PLANES) + " clip planes, and the crop's faces and the " +
      "planes make " + std::to_string(scene.cut->clipPlanesInUse());
    return false;
  }
  scene.badoption = false;
  return true;
}

// The nodes of a prepared volume: the voxels in a data node of the
// source's box, followed by the look's transfer function and shape.
// Volume textures are modulated by the material's diffuse colour: white
// shows the transfer function's colours as they are. The box is known
// only now, so the slice plane is checked against it here.
bool
build_volume_nodes(const Options & options, const SbBox3f & box, const std::string & name,
                   LoadedScene & scene, std::string & error)
{
  if (!check_oblique_plane(options, box, name, error)) return false;
  SoVolumeData * data = new SoVolumeData;
  data->setVolumeData(scene.dimensions, const_cast<uint8_t *>(scene.shownVoxels()),
                      SoVolumeData::UNSIGNED_8BIT);
  data->setVolumeSize(box);
  data->useCompressedTexture = options.compress;
  data->storageHint = storageHintOf(options.textures);
  scene.look.reset(new VolumeLook(options, scene.dimensions, box, scene.placement));
  scene.tellEntryValues();
  if (!cut_volume(options, box, scene, error)) {
    data->ref();
    data->unref();
    return false;
  }

  scene.data = data;
  scene.root = new SoSeparator;
  scene.root->ref();
  SoMaterial * white = new SoMaterial;
  white->diffuseColor.setValue(1.0f, 1.0f, 1.0f);
  scene.root->addChild(white);
  if (scene.placement.movesBox()) scene.root->addChild(scene.placement.makeNode());
  scene.root->addChild(data);
  scene.root->addChild(scene.look->getTransferFunction());
  scene.root->addChild(scene.cut->getRoot());
  scene.volumebox = box;
  return true;
}

// Reads the file with the reader of its format, which makes no node.
bool
prepare_vol(const Options & options, LoadedScene & scene, std::string & error,
            const LoadProgress * progress)
{
  const std::string name = quoted(options.input);
  if (!read_ahead(options.input, progress)) {
    error = name + ": " + CANCELLED;
    return false;
  }
  report(progress, LoadStage::DECODING, 0, 0);
  Messages::beginWatch();
  std::string choiceerror;
  std::unique_ptr<SoVolumeReader> reader(
    options.series.empty() ? PyxVolumeFileFormat::read(options.input.c_str())
                           : readSeries(options.input, options.series, choiceerror));
  if (!choiceerror.empty()) {
    Messages::endWatch();
    error = choiceerror;
    return false;
  }
  SbVec3s dimensions(0, 0, 0);
  SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT;
  if (reader) {
    SbBox3f box;
    reader->getDataChar(box, type, dimensions);
  }
  std::vector<Post> posts = Messages::endWatch();
  if (has_error(posts) || !reader || !reader->m_data || dimensions[0] <= 0 ||
      dimensions[1] <= 0 || dimensions[2] <= 0) {
    // The reader's messages name the file themselves.
    std::string cause = cause_of(posts, "not a valid VOL file");
    error = (cause.find(options.input) != std::string::npos) ? cause : name + ": " + cause;
    error += read_as(options.input, cause);
    return false;
  }
  scene.posts = posts;
  VoxelData source;
  source.voxels = reader->m_data;
  source.count = size_t(dimensions[0]) * size_t(dimensions[1]) * size_t(dimensions[2]);
  source.bits = (type == SoVolumeData::UNSIGNED_16BIT) ? 16 : 8;
  const SoVRMedicalFileReader * units = dynamic_cast<const SoVRMedicalFileReader *>(reader.get());
  if (!prepare_volume(options, source, dimensions, name, units, scene, error, progress)) return false;
  scene.reader = std::move(reader);
  return true;
}

// The box is the data node's for the file's reader: the node knows its
// rules (the reader's box, or the unit cube where the environment asks).
// A NIfTI, NRRD or DICOM file's volume lies in the patient's space.
bool
build_vol(const Options & options, LoadedScene & scene, std::string & error)
{
  SoVolumeData * file = new SoVolumeData;
  file->ref();
  file->setReader(*scene.reader);
  const SbBox3f box = file->getVolumeSize();
  file->unref();
  if (const SoVRMedicalFileReader * medical =
        dynamic_cast<const SoVRMedicalFileReader *>(scene.reader.get())) {
    scene.placement = PyxPatientPlacement(medical->getVoxelToPatient(), scene.dimensions, box,
                                          medical->hasOrientation());
  }
  return build_volume_nodes(options, box, quoted(options.input), scene, error);
}

// The box of a data node given voxels without one: the longest side
// spans -1 to 1.
const SbBox3f BUILTIN_BOX(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);

bool
prepare_builtin(const Options & options, LoadedScene & scene, std::string & error,
                const LoadProgress * progress)
{
  scene.builtin = marschnerLobbVolume(BUILTIN_SIDE);
  const SbVec3s dimensions(BUILTIN_SIDE, BUILTIN_SIDE, BUILTIN_SIDE);
  VoxelData source;
  source.voxels = scene.builtin.data();
  source.count = scene.builtin.size();
  return prepare_volume(options, source, dimensions, BUILTIN_NAME, nullptr, scene, error, progress);
}

// Every volume of the scene must have loaded; the first that did not is
// told with the cause the library gave.
bool
check_scene_volumes(SoSeparator * root, const std::vector<Post> & posts, const std::string & name,
                    LoadedScene & scene, std::string & error)
{
  for (SoVolumeData * data : volume_data_nodes(root)) {
    SbVec3s dimensions;
    if (!holds_volume(data, dimensions)) {
      std::string file = data->fileName.getValue().getString();
      error = name + ": " + (file.empty() ? std::string("a volume without data")
                                          : "volume " + quoted(file));
      error += ": " + cause_of(posts, "no voxels");
      return false;
    }
    scene.volumebox.extendBy(data->getVolumeSize());
  }
  return true;
}

bool
has_camera(SoSeparator * root)
{
  SoSearchAction search;
  search.setType(SoCamera::getClassTypeId());
  search.setInterest(SoSearchAction::FIRST);
  search.setSearchingAll(TRUE);
  search.apply(root);
  return search.getPath() != NULL;
}

bool
load_iv(const Options & options, LoadedScene & scene, std::string & error)
{
  const std::string name = quoted(options.input);
  // VOL files named in the scene are looked for beside it first.
  SoInput::addDirectoryFirst(directory_of(options.input).c_str());
  std::vector<Post> posts;
  SoSeparator * root = readSceneFile(options.input, posts, error);
  if (!root) return false;
  bool ok = check_scene_volumes(root, posts, name, scene, error);
  if (ok) {
    Messages::show(posts);
    if (options.texturesset) set_storage_hints(root, options.textures);
    scene.hascamera = has_camera(root);
    scene.root = root;
  }
  else {
    root->unref();
  }
  return ok;
}

} // namespace

int
storageHintOf(Textures textures)
{
  switch (textures) {
  case Textures::TEX2D: return SoVolumeData::TEX2D;
  case Textures::TEX3D: return SoVolumeData::TEX3D;
  case Textures::AUTO: break;
  }
  return SoVolumeData::AUTO;
}

LoadedScene::~LoadedScene()
{
  this->release();
}

void
LoadedScene::release(void)
{
  if (this->root) this->root->unref();
  this->root = nullptr;
  this->data = nullptr;
  this->cut.reset();
  this->look.reset();
}

bool
LoadedScene::rewindow(const DataWindow & window, std::string & error)
{
  assert(this->data && this->stored.voxels && window.low < window.high);
  // The stored voxels shown as they are are not windowed in place: they
  // are the values windowed from.
  if (windowKeepsVoxels(this->stored, window)) {
    std::vector<uint8_t>().swap(this->voxels);
  }
  else {
    if (this->voxels.empty() &&
        !reserve_voxels(this->stored.count, "the volume shown", this->voxels, error)) {
      return false;
    }
    windowVoxels(this->stored, window, this->voxels.data());
  }
  this->window = window;
  this->window.automatic = false;
  this->tellEntryValues();
  this->data->setVolumeData(this->dimensions, const_cast<uint8_t *>(this->shownVoxels()),
                            SoVolumeData::UNSIGNED_8BIT);
  return true;
}

void
LoadedScene::tellEntryValues(void)
{
  if (!this->look) return;
  this->look->setEntryValues(this->window.low * this->valueslope + this->valueintercept,
                             this->window.high * this->valueslope + this->valueintercept);
}

const uint8_t *
LoadedScene::shownVoxels(void) const
{
  if (!this->voxels.empty()) return this->voxels.data();
  assert(this->stored.bits == 8);
  return static_cast<const uint8_t *>(this->stored.voxels);
}

void
LoadedScene::dropStoredVoxels(void)
{
  if (this->voxels.empty()) return;
  this->stored = VoxelData();
  this->reader.reset();
  std::vector<uint8_t>().swap(this->builtin);
}

unsigned int
LoadedScene::storedValue(size_t index) const
{
  assert(index < this->stored.count);
  if (this->stored.bits == 16) return static_cast<const uint16_t *>(this->stored.voxels)[index];
  return static_cast<const uint8_t *>(this->stored.voxels)[index];
}

std::string
LoadedScene::fileValueText(double stored) const
{
  // A value within rounding error of zero (a negative intercept cancelled
  // by the slope's steps) is zero, not -0 or 1e-16.
  const double value = stored * this->valueslope + this->valueintercept;
  return numberText(std::fabs(value) < std::fabs(this->valueslope) * 1e-6 ? 0.0 : value);
}

void
LoadedScene::finishImage(const float background[3], const std::vector<float> & drawn,
                         std::vector<uint8_t> & image) const
{
  if (this->look) {
    this->look->finish(drawn, background, image);
    return;
  }
  image.resize(drawn.size());
  for (size_t i = 0; i < drawn.size(); i++) {
    const float value = std::max(0.0f, std::min(1.0f, drawn[i]));
    image[i] = uint8_t(std::lround(value * 255.0f));
  }
}

bool
prepareScene(const Options & options, LoadedScene & scene, std::string & error,
             const LoadProgress * progress)
{
  if (options.kind == InputKind::SCENE && !options.volumeoption.empty()) {
    error = options.volumeoption + " applies to a VOL file or the built-in volume, not to the scene " +
      quoted(options.input);
    return false;
  }
  if (options.kind != InputKind::BUILTIN && !check_readable(options.input, error)) return false;
  switch (options.kind) {
  case InputKind::SCENE: return true;
  case InputKind::VOL: return prepare_vol(options, scene, error, progress);
  case InputKind::BUILTIN: break;
  }
  return prepare_builtin(options, scene, error, progress);
}

bool
buildScene(Options & options, LoadedScene & scene, std::string & error)
{
  assert(!scene.root);
  takeFileDefaults(scene, options);
  bool built = true;
  switch (options.kind) {
  case InputKind::SCENE: return load_iv(options, scene, error);
  case InputKind::VOL: built = build_vol(options, scene, error); break;
  case InputKind::BUILTIN:
    built = build_volume_nodes(options, BUILTIN_BOX, BUILTIN_NAME, scene, error);
    break;
  }
  if (!built) return false;
  Messages::show(scene.posts);
  scene.posts.clear();
  return true;
}

VolumeFileInfo
volumeFileInfo(const SoVRMedicalFileReader & reader, const SbVec3s & dimensions)
{
  VolumeFileInfo info;
  info.present = true;
  info.format = std::string(reader.getFormatName().getString()) + " (" +
    reader.getFileValueType().getString() + ")";
  info.spacing = spacing_text(reader);
  double slope, intercept;
  reader.getValueMapping(slope, intercept);
  info.mapping = "file value = voxel * " + numberText(slope) +
    (intercept < 0 ? " - " + numberText(-intercept) : " + " + numberText(intercept));
  const SbString code = reader.getOrientationCode();
  info.orientation = code.getLength() > 0
    ? std::string(code.getString()) + " (patient directions of x, y, z)"
    : std::string("none in the file");
  const SbVec3f origin = reader.getOrigin();
  info.origin = "(" + numberText(origin[0]) + ", " + numberText(origin[1]) + ", " +
    numberText(origin[2]) + ") mm, RAS";
  info.note = reader.getReadNote().getString();
  info.valueunit = reader.getValueUnit().getString();
  info.dicom = reader.getFormatName().find("DICOM") >= 0;
  for (int axis = 0; axis < 3; axis++) info.axisnames[axis] = reader.getAxisName(axis).getString();
  info.flataxis = flat_axis(dimensions);
  up_from_geometry(reader, info);
  // Axes that run downwards as such files are shown: a seismic cube's
  // samples, an image's rows.
  for (const auto & down : { std::make_pair(2, "sample"), std::make_pair(1, "row") }) {
    if (reader.getAxisName(down.first) == down.second) {
      info.hasup = true;
      info.upaxis = down.first;
      info.upsign = -1;
    }
  }
  return info;
}

void
takeFileUp(const VolumeFileInfo & info, Options & options)
{
  if (!options.upset && info.hasup) {
    options.upaxis = info.upaxis;
    options.upsign = info.upsign;
  }
}

void
takeFileDefaults(const LoadedScene & scene, Options & options)
{
  takeFileUp(scene.fileinfo, options);
  // A single image shows as itself: a volume render of one layer is
  // faint or empty.
  const int flat = flat_axis(scene.dimensions);
  const bool shapechosen = options.ortho || options.oblique || options.skin ||
    options.compositionset;
  if (options.kind == InputKind::VOL && flat >= 0 && !shapechosen) {
    options.ortho = true;
    options.orthoaxis = flat;
    options.orthoindex = 0;
    options.orthofromfile = true;
  }
}

bool
loadScene(Options & options, LoadedScene & scene, std::string & error)
{
  return prepareScene(options, scene, error) && buildScene(options, scene, error);
}

} // namespace orvane_tools
