#ifndef ORVANE_TOOLS_SCENELOADER_H
#define ORVANE_TOOLS_SCENELOADER_H

// Turns the input of the command line into a scene graph: an Inventor
// scene file as it is, or, for a volume file (VOL, NIfTI, NRRD, DICOM,
// or a folder of DICOM slices) and for the built-in volume, a
// volume data node, a transfer function and a volume render node (or an
// orthogonal slice) set from the options.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/SbBox.h>
#include <Inventor/SbVec3s.h>

#include <DarezoZid/readers/SoVolumeReader.h>

#include "Messages.h"
#include "Options.h"
#include "DarezoZid/misc/PyxPatientPlacement.h"
#include "VolumeCut.h"
#include "VolumeLook.h"
#include "VoxelWindow.h"

class SoSeparator;
class SoVolumeData;
class SoVRMedicalFileReader;

namespace orvane_tools {

// What a NIfTI, NRRD or DICOM file said about its volume, as text for
// --stats, and the up axis its orientation suggests.
struct VolumeFileInfo {
  bool present = false;
  std::string format;         // "NIfTI-1 (int16)"
  std::string spacing;        // "2 x 2 x 3 mm"
  std::string mapping;        // "file value = voxel * 1 + -1024"
  std::string orientation;    // "LPS (patient directions of x, y, z)" or "none in the file"
  std::string origin;         // the first voxel's centre in patient space, mm
  std::string window;         // the window in the file's units
  std::string valueunit;      // the values' unit where the file tells it ("HU"), or empty
  std::string note;           // what the reader chose (a series, a volume)
  bool hasup = false;         // the file tells which way is up
  int upaxis = 2, upsign = 1;
  int flataxis = -1;          // the axis one voxel deep, or -1
  bool dicom = false;         // read as DICOM: slices radiological by default
  std::string axisnames[3];   // what the stored axes are ("inline"), or empty
};

class LoadedScene {
public:
  LoadedScene(void) = default;
  ~LoadedScene();
  LoadedScene(const LoadedScene &) = delete;
  LoadedScene & operator=(const LoadedScene &) = delete;

  // Drops the scene graph (before the GL context it was drawn in).
  void release(void);

  // Turns the float RGBA pixels drawn into RGBA bytes: through the look
  // for a volume the tool built, clamped as they are for a scene file.
  void finishImage(const float background[3], const std::vector<float> & drawn,
                   std::vector<uint8_t> & image) const;

  // Windows the voxels shown anew from the stored values (a VOL file or
  // the built-in volume): the data node's textures are made again. False
  // with the cause in error when there is no memory for the voxels; the
  // volume shown stays.
  bool rewindow(const DataWindow & window, std::string & error);
  // Tells the look the file values its entries stand for, through the window.
  void tellEntryValues(void);

  // A stored value in the file's units (`valueslope` and
  // `valueintercept`), as the tools show it: whole values as they are,
  // others to six significant digits.
  std::string fileValueText(double stored) const;

  SoSeparator * root = nullptr;   // referenced
  SbBox3f volumebox;              // the union of the volume boxes (the data nodes'); empty without volume
  PyxPatientPlacement placement;     // how the volume the tool built lies in the world
  bool hascamera = false;         // the scene brings a camera of its own
  bool badoption = false;         // the load failed on an option that does not fit the volume
  // For a VOL file or the built-in volume:
  VoxelData stored;               // the voxels as stored in the source: a view of
                                  // the reader's buffer or of `builtin`
  std::vector<uint8_t> voxels;    // the voxels shown, 8 bits, unless the window
                                  // shows the stored ones as they are; outlive root
  SoVolumeData * data = nullptr;  // the node that shows them, in root
  DataWindow window;              // the data values that span the map
  // The voxels the data node shows: `voxels`, or the stored 8-bit ones.
  const uint8_t * shownVoxels(void) const;
  // Stored voxel `index` (x fastest), as the source holds it.
  unsigned int storedValue(size_t index) const;
  // Frees the stored voxels when the voxels shown are a copy of their
  // own: orvane-render draws without them (the viewer reads them out
  // under the pointer and windows them anew).
  void dropStoredVoxels(void);
  // The file's value of a stored one is stored * slope + intercept (a
  // NIfTI, NRRD or DICOM file's mapping; VOL files have none).
  double valueslope = 1.0, valueintercept = 0.0;
  std::vector<size_t> histogram;  // of the values: valueHistogram()
  SbVec3s dimensions = SbVec3s(0, 0, 0);
  std::unique_ptr<VolumeLook> look;
  std::unique_ptr<VolumeCut> cut;           // the crop and --clip planes around the look's shape
  VolumeFileInfo fileinfo;        // for a NIfTI, NRRD or DICOM file
  std::unique_ptr<SoVolumeReader> reader;   // the file read; holds the stored voxels
  std::vector<uint8_t> builtin;             // the built-in volume's stored voxels
  // Between prepareScene() and buildScene():
  std::vector<Post> posts;                  // the library's posts of the load, shown when built
};

// The steps of preparing a volume: reading the file (bytes), the
// reader's decoding (of unknown length) and the windowing (slices).
enum class LoadStage { READING, DECODING, WINDOWING };

// Told by prepareScene(), on its own thread, as a load goes on; a total
// of 0 is not known. The load stops, failing, once cancelled is set.
struct LoadProgress {
  std::function<void(LoadStage stage, size_t done, size_t total)> report;
  const std::atomic<bool> * cancelled = nullptr;
};

// The SoVolumeData::StorageHint value of --textures.
int storageHintOf(Textures textures);

// On failure returns false with one line, naming the input and the
// cause, in error. The library's warnings of a successful load are shown.
// The defaults a file gives are taken into options (takeFileDefaults()).
bool loadScene(Options & options, LoadedScene & scene, std::string & error);

// loadScene() in two steps. prepareScene() reads a volume file and
// windows its voxels: it makes no node, so it may run on a thread of its
// own while the scene shown is drawn (one load at a time; the library's
// posts are watched on the thread that loads). buildScene() then makes
// the scene graph, and reads a scene file, on the thread that draws,
// after taking the file's defaults into options (takeFileDefaults()).
// Each returns false with the cause in error, as loadScene() does.
bool prepareScene(const Options & options, LoadedScene & scene, std::string & error,
                  const LoadProgress * progress = nullptr);
bool buildScene(Options & options, LoadedScene & scene, std::string & error);

// Gives options what a prepared volume file suggests, where the command
// line chose nothing: the up axis (superior for a file with an
// orientation, whose world is the patient's; rows downwards for an image
// without one), and for a volume one voxel deep (a single image) its
// slice instead of a volume render.
void takeFileDefaults(const LoadedScene & scene, Options & options);

// What a reader of NIfTI, NRRD, DICOM, SEG-Y or TIFF files found in its
// file of dimensions voxels, the up axis it suggests among it.
VolumeFileInfo volumeFileInfo(const SoVRMedicalFileReader & reader, const SbVec3s & dimensions);

// The up axis of info into options, unless the command line chose one.
void takeFileUp(const VolumeFileInfo & info, Options & options);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_SCENELOADER_H
