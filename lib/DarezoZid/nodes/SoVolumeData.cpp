/*!
  \class SoVolumeData SoVolumeData.h DarezoZid/nodes/SoVolumeData.h
  \brief Holds one volume and publishes it to the shapes after it.

  A volume is a regular grid of unsigned 8-bit or 16-bit voxels, laid
  out x fastest, then y, then z, without padding. It comes from an
  application buffer (setVolumeData(), not copied), from any reader
  (setReader(), not owned), or from the file named in the fileName
  field, which is loaded whenever the field changes. A file name in a
  scene file is searched for in the scene file's own folder as well as
  in SoInput's directory list.

  fileName reads a file of any format the library was built with (VOL
  always; NIfTI, NRRD, DICOM, TIFF, SEG-Y with their libraries), known
  by its content first and its name second, or a folder a format takes
  (a DICOM series, numbered TIFF pages). A file no format knows is refused with one error that
  names the formats of the build.

  During every render, callback, bounding-box and pick traversal the
  node publishes its volume in the voxel-block element; during
  rendering it also sets the page size, storage hint and texture flags
  the renderers obey.

  \code
  FILE FORMAT/DEFAULTS:
    SoVolumeData {
        fileName ""
        storageHint AUTO
        usePalettedTexture TRUE
        useSharedPalettedTexture TRUE
        useCompressedTexture TRUE
        volumeboxmin 3.4028235e+38 3.4028235e+38 3.4028235e+38
        volumeboxmax -3.4028235e+38 -3.4028235e+38 -3.4028235e+38
    }
  \endcode
*/

/*!
  \var SoSFString SoVolumeData::fileName
  A volume file of a format the library was built with (VOL, NIfTI,
  NRRD, DICOM, TIFF, SEG-Y), or a folder holding a DICOM series or
  numbered TIFF pages, to load. Every change loads the file at once; a file that
  cannot be found or read leaves the current volume in place.
*/
/*!
  \var SoSFEnum SoVolumeData::storageHint
  How the renderers should store the volume: AUTO lets the volume
  render node choose, TEX2D asks for stacks of 2D textures, TEX3D for
  3D textures.
*/
/*!
  \var SoSFBool SoVolumeData::usePalettedTexture
  Whether textures may hold palette indices instead of RGBA colours.
*/
/*!
  \var SoSFBool SoVolumeData::useSharedPalettedTexture
  Stored and written only; no rendering path consults it.
*/
/*!
  \var SoSFBool SoVolumeData::useCompressedTexture
  Whether the renderers may ask OpenGL for compressed textures.
*/
/*!
  \var SoSFVec3f SoVolumeData::volumeboxmin
  Minimum corner of the volume in object space. The box fields are in
  use once the x component of this field is below the largest float.
*/
/*!
  \var SoSFVec3f SoVolumeData::volumeboxmax
  Maximum corner of the volume in object space.
*/

#include <DarezoZid/nodes/SoVolumeData.h>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <Inventor/C/tidbits.h>
#include <Inventor/SoInput.h>
#include <Inventor/lists/SbStringList.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoPickAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/sensors/SoFieldSensor.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/readers/SoVRMedicalFileReader.h>
#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxPageSizeElement.h"
#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/elements/PyxStorageHintElement.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelLayout.h"
#include "DarezoZid/readers/PyxReaderUtil.h"
#include "DarezoZid/readers/PyxVolumeFileFormat.h"
#include "DarezoZid/readers/SoVRMemReader.h"

namespace {

const float UNSET_BOX = FLT_MAX;
const int TEXELS_PER_MEGATEXEL = 1048576;

void
postStub(const char * operation)
{
  SbString source("SoVolumeData::");
  source += operation;
  SoDebugError::post(source.getString(), "not yet implemented -- just a stub");
}

// The kind of a file reader that has not read a valid file ("VOL file",
// "file"), or NULL for a reader that holds a volume.
const char *
invalidFileReader(SoVolumeReader & reader)
{
  const SoVRVolFileReader * vol = dynamic_cast<SoVRVolFileReader *>(&reader);
  if (vol && !vol->isValid()) return "VOL file";
  const SoVRMedicalFileReader * file = dynamic_cast<SoVRMedicalFileReader *>(&reader);
  if (file && !file->isValid()) return "file";
  return NULL;
}

} // namespace

class SoVolumeDataP {
public:
  SoVolumeDataP(SoVolumeData * master)
    : dimensions(0, 0, 0), pagesize(128, 128, 128),
      datatype(SoVolumeData::UNSIGNED_8BIT), reader(NULL),
      ownedfilereader(NULL), texmemorysize(0), master(master)
  {
    this->filenamesensor = new SoFieldSensor(SoVolumeDataP::fileNameChanged, this);
    this->filenamesensor->setPriority(0);
  }

  ~SoVolumeDataP()
  {
    delete this->filenamesensor;
    delete this->ownedfilereader;
  }

  static void fileNameChanged(void * closure, SoSensor * sensor);
  void readNamedFile(void);
  SbBool findFile(const SbString & name, SbString & path) const;

  void dropHistogram(void);
  void releaseUnusedFileReader(void);
  void releaseUnusedBuffer(const void * current);
  const uint8_t * voxels(void) const;
  unsigned int bytesPerVoxel(void) const;
  uint32_t voxelAt(size_t index) const;
  uint32_t resampledVoxel(const SbVec3s & base, const SbVec3f & factors,
                          SoVolumeData::SubMethod method) const;

  SbVec3s dimensions;
  SbVec3s pagesize;
  SoVolumeData::DataType datatype;
  SoVRMemReader memreader;
  SoVolumeReader * reader;
  // The file reader made for fileName, and the buffer reSampling() made
  // for this node; each is released once it is no longer current.
  SoVolumeReader * ownedfilereader;
  std::unique_ptr<uint8_t[]> ownedbuffer;
  int32_t texmemorysize;
  SoFieldSensor * filenamesensor;
  // Counts per voxel value, empty until asked for.
  std::vector<int> histogram;
  SoVolumeData * master;
};

#define PRIVATE(obj) ((obj)->pimpl)
#define PUBLIC(obj) ((obj)->master)

SO_NODE_SOURCE(SoVolumeData);

// Doc in superclass.
void
SoVolumeData::initClass(void)
{
  SO_NODE_INIT_CLASS(SoVolumeData, SoVolumeRendering, "SoVolumeRendering");

  SO_ENABLE(SoGLRenderAction, PyxVoxelBlockElement);
  SO_ENABLE(SoCallbackAction, PyxVoxelBlockElement);
  SO_ENABLE(SoGetBoundingBoxAction, PyxVoxelBlockElement);
  SO_ENABLE(SoPickAction, PyxVoxelBlockElement);

  SO_ENABLE(SoGLRenderAction, PyxCompressedTexturesElement);
  SO_ENABLE(SoGLRenderAction, PyxPalettedTexturesElement);
  SO_ENABLE(SoGLRenderAction, PyxPageSizeElement);
  SO_ENABLE(SoGLRenderAction, PyxStorageHintElement);
}

SoVolumeData::SoVolumeData(void)
{
  SO_NODE_CONSTRUCTOR(SoVolumeData);
  PRIVATE(this) = new SoVolumeDataP(this);

  SO_NODE_DEFINE_ENUM_VALUE(StorageHint, AUTO);
  SO_NODE_DEFINE_ENUM_VALUE(StorageHint, TEX2D_MULTI);
  SO_NODE_DEFINE_ENUM_VALUE(StorageHint, TEX2D);
  SO_NODE_DEFINE_ENUM_VALUE(StorageHint, TEX3D);
  SO_NODE_DEFINE_ENUM_VALUE(StorageHint, MEMORY);
  SO_NODE_DEFINE_ENUM_VALUE(StorageHint, VOLUMEPRO);
  SO_NODE_DEFINE_ENUM_VALUE(StorageHint, TEX2D_SINGLE);
  SO_NODE_SET_SF_ENUM_TYPE(storageHint, StorageHint);

  SO_NODE_ADD_FIELD(fileName, (""));
  SO_NODE_ADD_FIELD(storageHint, (SoVolumeData::AUTO));
  SO_NODE_ADD_FIELD(usePalettedTexture, (TRUE));
  SO_NODE_ADD_FIELD(useSharedPalettedTexture, (TRUE));
  SO_NODE_ADD_FIELD(useCompressedTexture, (TRUE));
  SO_NODE_ADD_FIELD(volumeboxmin, (UNSET_BOX, UNSET_BOX, UNSET_BOX));
  SO_NODE_ADD_FIELD(volumeboxmax, (-UNSET_BOX, -UNSET_BOX, -UNSET_BOX));

  PRIVATE(this)->filenamesensor->attach(&this->fileName);
}

SoVolumeData::~SoVolumeData()
{
  delete PRIVATE(this);
}

// --- loading fileName ------------------------------------------------------

void
SoVolumeDataP::fileNameChanged(void * closure, SoSensor * sensor)
{
  static_cast<SoVolumeDataP *>(closure)->readNamedFile();
}

namespace {

const char * const READ_SOURCE = "SoVolumeDataP::readNamedFile";

} // namespace

// SoInput's directory list holds the folder of each scene file being
// read while it is open, so a file name in a scene file is found beside
// the scene. Coin's search opens what it tries, and opening a FIFO waits
// for a writer: every place it may look is checked first, and a name
// that is something other than a regular file or a folder of DICOM
// files (a series) in one of them is refused (FALSE, after an error).
SbBool
SoVolumeDataP::findFile(const SbString & name, SbString & path) const
{
  const SbStringList & directories = SoInput::getDirectories();
  const char * slash = strrchr(name.getString(), '/');
  const SbString base = slash ? SbString(slash + 1) : name;
  if (!PyxVolumeFileFormat::checkReadable(READ_SOURCE, name.getString())) return FALSE;
  for (int i = 0; i < directories.getLength(); i++) {
    SbString directory = *directories[i];
    const int length = directory.getLength();
    if (length == 0) continue;
    if (directory.getString()[length - 1] != '/') directory += "/";
    if (!PyxVolumeFileFormat::checkReadable(READ_SOURCE, (directory + name).getString()) ||
        !PyxVolumeFileFormat::checkReadable(READ_SOURCE, (directory + base).getString())) {
      return FALSE;
    }
  }
  const SbStringList emptylist;
  path = SoInput::searchForFile(name, directories, emptylist);
  return TRUE;
}

void
SoVolumeDataP::readNamedFile(void)
{
  const SbString name = PUBLIC(this)->fileName.getValue();
  if (name.getLength() == 0) {
    SoDebugError::postWarning("SoVolumeDataP::readNamedFile",
                              "Undefined filename in SoVolumeData");
    return;
  }
  SbString path;
  if (!this->findFile(name, path)) return;
  if (path.getLength() == 0) {
    SoDebugError::postWarning("SoVolumeDataP::readNamedFile",
                              "Could not find file '%s' anywhere.",
                              name.getString());
    return;
  }

  // The reader has reported what is wrong with the file; the volume
  // shown so far stays.
  SoVolumeReader * filereader = PyxVolumeFileFormat::read(path.getString());
  if (!filereader) return;
  PUBLIC(this)->setReader(*filereader);
  this->releaseUnusedFileReader();
  this->ownedfilereader = filereader;
}

// --- private helpers -------------------------------------------------------

void
SoVolumeDataP::dropHistogram(void)
{
  std::vector<int>().swap(this->histogram);
}

void
SoVolumeDataP::releaseUnusedFileReader(void)
{
  if (this->ownedfilereader && this->ownedfilereader != this->reader) {
    delete this->ownedfilereader;
    this->ownedfilereader = NULL;
  }
}

void
SoVolumeDataP::releaseUnusedBuffer(const void * current)
{
  if (this->ownedbuffer && this->ownedbuffer.get() != current) this->ownedbuffer.reset();
}

const uint8_t *
SoVolumeDataP::voxels(void) const
{
  if (!this->reader) return NULL;
  return static_cast<const uint8_t *>(this->reader->m_data);
}

unsigned int
SoVolumeDataP::bytesPerVoxel(void) const
{
  return PyxReaderUtil::bytesPerVoxel(this->datatype);
}

uint32_t
SoVolumeDataP::voxelAt(size_t index) const
{
  return PyxVoxelLayout::read(this->voxels(), index, this->bytesPerVoxel());
}

// One target voxel of reSampling(): the block of floor(factor) voxels
// per axis from base.
uint32_t
SoVolumeDataP::resampledVoxel(const SbVec3s & base, const SbVec3f & factors,
                              SoVolumeData::SubMethod method) const
{
  if (method == SoVolumeData::NEAREST) {
    return this->voxelAt(PyxVoxelLayout::index(base, this->dimensions));
  }

  int blocksize[3];
  for (int axis = 0; axis < 3; axis++) {
    blocksize[axis] = int(factors[axis]);
  }
  uint32_t maximum = 0;
  uint64_t sum = 0;
  for (int n = 0; n < blocksize[2]; n++) {
    const size_t z = std::min<size_t>(base[2] + n, this->dimensions[2] - 1);
    for (int m = 0; m < blocksize[1]; m++) {
      const size_t y = std::min<size_t>(base[1] + m, this->dimensions[1] - 1);
      for (int l = 0; l < blocksize[0]; l++) {
        const size_t x = std::min<size_t>(base[0] + l, this->dimensions[0] - 1);
        const uint32_t value =
          this->voxelAt(PyxVoxelLayout::index(int(x), int(y), int(z), this->dimensions));
        maximum = std::max(maximum, value);
        sum += value;
      }
    }
  }
  if (method == SoVolumeData::MAXIMUM) return maximum;
  const float volume = factors[0] * factors[1] * factors[2];
  return uint32_t(int64_t(double(sum) / double(volume)));
}

// --- voxels ------------------------------------------------------------------

/*!
  Uses \a data, a grid of \a dimensions voxels of \a type, as the
  volume. The buffer is not copied: it must stay valid and unchanged
  while the node uses it. Only the default number of significant bits
  is supported.
*/
void
SoVolumeData::setVolumeData(const SbVec3s & dimensions, void * data,
                            SoVolumeData::DataType type, int significantbits)
{
  // Read as the number it is: a value outside the enum must not be
  // loaded as one.
  int typenumber;
  static_assert(sizeof(typenumber) == sizeof(type), "DataType is an int");
  memcpy(&typenumber, &type, sizeof(typenumber));
  if (typenumber != UNSIGNED_8BIT && typenumber != UNSIGNED_16BIT) {
    SoDebugError::post("SoVolumeData::setVolumeData", "data type %d is neither "
                       "UNSIGNED_8BIT nor UNSIGNED_16BIT -- the volume is not changed",
                       typenumber);
    return;
  }
  if (significantbits != 0) {
    SoDebugError::postWarning("SoVolumeData::setVolumeData",
                              "support for non-default number of significant "
                              "bits is not yet implemented -- ignoring");
  }
  if (PyxUtil::debugOutputEnabled()) {
    SoDebugError::postInfo("SoVolumeData::setVolumeData",
                           "setting %dx%dx%d %s volume data from memory",
                           dimensions[0], dimensions[1], dimensions[2],
                           type == UNSIGNED_8BIT ? "8-bit" : "16-bit");
  }
  PRIVATE(this)->memreader.setData(dimensions, data, type);
  this->setReader(PRIVATE(this)->memreader);
  PRIVATE(this)->releaseUnusedBuffer(data);
  PRIVATE(this)->datatype = type;
  this->touch();
}

/*!
  The current volume: FALSE when the node has no reader yet.
*/
SbBool
SoVolumeData::getVolumeData(SbVec3s & dimensions, void *& data,
                            SoVolumeData::DataType & type, int * significantbits)
{
  if (!PRIVATE(this)->reader) return FALSE;
  dimensions = PRIVATE(this)->dimensions;
  data = PRIVATE(this)->reader->m_data;
  type = PRIVATE(this)->datatype;
  if (significantbits) {
    SoDebugError::postWarning("SoVolumeData::getVolumeData",
                              "support for non-default number of significant "
                              "bits is not yet implemented -- returning "
                              "default value");
    *significantbits = 0;
  }
  return TRUE;
}

/*!
  The voxel at \a voxelpos, or 0 outside the grid or without voxels.
*/
uint32_t
SoVolumeData::getVoxelValue(const SbVec3s & voxelpos) const
{
  if (!PRIVATE(this)->voxels()) return 0;
  for (int axis = 0; axis < 3; axis++) {
    if (voxelpos[axis] < 0 || voxelpos[axis] >= PRIVATE(this)->dimensions[axis]) {
      return 0;
    }
  }
  return PRIVATE(this)->voxelAt(PyxVoxelLayout::index(voxelpos, PRIVATE(this)->dimensions));
}

// --- box, page size, reader --------------------------------------------------

/*!
  Places the volume in object space.
*/
void
SoVolumeData::setVolumeSize(const SbBox3f & size)
{
  this->volumeboxmin = size.getMin();
  this->volumeboxmax = size.getMax();
  this->touch();
}

/*!
  The volume's box in object space: the box fields once volumeboxmin
  is set (only its x component is tested), otherwise the reader's box
  (or the unit cube centred on the origin under
  ORVANE_UNIT_DIMENSIONS), and an empty box without a reader.
*/
SbBox3f
SoVolumeData::getVolumeSize(void) const
{
  if (this->volumeboxmin.getValue()[0] != UNSET_BOX) {
    return SbBox3f(this->volumeboxmin.getValue(), this->volumeboxmax.getValue());
  }
  if (!PRIVATE(this)->reader) return SbBox3f();
  if (PyxUtil::unitDimensionsEnabled()) {
    return SbBox3f(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  }
  SbBox3f box;
  SoVolumeData::DataType type;
  SbVec3s dimensions;
  PRIVATE(this)->reader->getDataChar(box, type, dimensions);
  return box;
}

/*!
  Sets the same page size along every axis.
*/
void
SoVolumeData::setPageSize(int size)
{
  if (!PyxVoxelLayout::isTileSize(size)) {
    SoDebugError::postWarning("SoVolumeData::setPageSize",
                              "page size %d is not a positive power of two "
                              "up to 16384 -- keeping %dx%dx%d", size,
                              PRIVATE(this)->pagesize[0], PRIVATE(this)->pagesize[1],
                              PRIVATE(this)->pagesize[2]);
    return;
  }
  this->setPageSize(SbVec3s(short(size), short(size), short(size)));
}

/*!
  Sets the size of the texture pages the renderers tile the volume
  with. Each component must be a positive power of two; any other size
  is refused with a warning and the old one is kept.
*/
void
SoVolumeData::setPageSize(const SbVec3s & size)
{
  if (!PyxVoxelLayout::isTileSize(size[0]) || !PyxVoxelLayout::isTileSize(size[1]) || !PyxVoxelLayout::isTileSize(size[2])) {
    SoDebugError::postWarning("SoVolumeData::setPageSize",
                              "page size %dx%dx%d is not made of positive "
                              "powers of two -- keeping %dx%dx%d",
                              size[0], size[1], size[2],
                              PRIVATE(this)->pagesize[0], PRIVATE(this)->pagesize[1],
                              PRIVATE(this)->pagesize[2]);
    return;
  }
  PRIVATE(this)->pagesize = size;
  this->touch();
}

const SbVec3s &
SoVolumeData::getPageSize(void) const
{
  return PRIVATE(this)->pagesize;
}

/*!
  Makes \a reader the source of the volume. The reader is neither
  copied nor owned: it must outlive its use by the node. A VOL or
  NIfTI/NRRD/DICOM file reader that has not read a valid file is
  refused and the current volume stays.
*/
void
SoVolumeData::setReader(SoVolumeReader & reader)
{
  const char * invalid = invalidFileReader(reader);
  if (invalid) {
    SoDebugError::post("SoVolumeData::setReader",
                       "the %s reader holds no valid volume -- "
                       "keeping the current data", invalid);
    return;
  }
  PRIVATE(this)->reader = &reader;
  SbBox3f box;
  reader.getDataChar(box, PRIVATE(this)->datatype, PRIVATE(this)->dimensions);
  PRIVATE(this)->dropHistogram();
  PRIVATE(this)->releaseUnusedFileReader();
  this->touch();
}

SoVolumeReader *
SoVolumeData::getReader(void)
{
  return PRIVATE(this)->reader;
}

/*!
  Stores a texture memory budget of \a megatexels (1 to 2047). No
  renderer consults it yet.
*/
void
SoVolumeData::setTexMemorySize(int megatexels)
{
  if (megatexels <= 0 || megatexels >= 2048) {
    SoDebugError::postWarning("SoVolumeData::setTexMemorySize",
                              "%d megatexels %s -- keeping %d", megatexels,
                              megatexels <= 0 ? "leave no room for a texture (at least 1)"
                                              : "do not fit the texel count (at most 2047)",
                              this->getTexMemorySize());
    return;
  }
  PRIVATE(this)->texmemorysize = megatexels * TEXELS_PER_MEGATEXEL;
  this->touch();
}

int
SoVolumeData::getTexMemorySize(void) const
{
  return PRIVATE(this)->texmemorysize / TEXELS_PER_MEGATEXEL;
}

// --- histogram and resampling ------------------------------------------------

/*!
  Counts the voxels of each value: 256 counts for 8-bit data, 65536 for
  16-bit data. The array belongs to the node and is kept until the data
  change. FALSE, with no array, when the node holds no voxels.
*/
SbBool
SoVolumeData::getHistogram(int & length, int *& histogram)
{
  if (!PRIVATE(this)->voxels()) {
    length = 0;
    histogram = NULL;
    return FALSE;
  }
  std::vector<int> & counts = PRIVATE(this)->histogram;
  if (counts.empty()) {
    counts.assign((PRIVATE(this)->datatype == UNSIGNED_8BIT) ? 256 : 65536, 0);
    const size_t nrvoxels = PyxVoxelLayout::voxelCount(PRIVATE(this)->dimensions);
    for (size_t i = 0; i < nrvoxels; i++) counts[PRIVATE(this)->voxelAt(i)]++;
  }
  length = int(counts.size());
  histogram = counts.data();
  return TRUE;
}

/*!
  A new node holding this volume reduced to \a dimensions (never
  enlarged: each axis keeps the smaller of the requested and the
  current size), in the same box. NEAREST takes one voxel per block,
  MAXIMUM the block's largest value and AVERAGE its mean. The new node
  owns its voxels. NULL, after a warning, without data or with a
  dimension below 1.
*/
SoVolumeData *
SoVolumeData::reSampling(const SbVec3s & dimensions,
                         SoVolumeData::SubMethod submethod,
                         SoVolumeData::OverMethod overmethod)
{
  if (!PRIVATE(this)->voxels()) {
    SoDebugError::postWarning("SoVolumeData::reSampling",
                              "no volume data to resample");
    return NULL;
  }
  if (dimensions[0] <= 0 || dimensions[1] <= 0 || dimensions[2] <= 0) {
    SoDebugError::postWarning("SoVolumeData::reSampling",
                              "invalid dimensions %dx%dx%d",
                              dimensions[0], dimensions[1], dimensions[2]);
    return NULL;
  }

  const SbVec3s & current = PRIVATE(this)->dimensions;
  SbVec3s target;
  SbVec3f factors;
  for (int axis = 0; axis < 3; axis++) {
    target[axis] = std::min(dimensions[axis], current[axis]);
    factors[axis] = float(current[axis]) / float(target[axis]);
  }

  const unsigned int unitsize = PRIVATE(this)->bytesPerVoxel();
  const uint64_t nrvoxels = uint64_t(target[0]) * uint64_t(target[1]) * uint64_t(target[2]);
  uint8_t * buffer = new (std::nothrow) uint8_t[nrvoxels * unitsize];
  if (!buffer) {
    SoDebugError::postWarning("SoVolumeData::reSampling",
                              "couldn't allocate %dx%dx%d voxels",
                              target[0], target[1], target[2]);
    return NULL;
  }

  size_t index = 0;
  for (int k = 0; k < target[2]; k++) {
    for (int j = 0; j < target[1]; j++) {
      for (int i = 0; i < target[0]; i++, index++) {
        const SbVec3s base(short(float(i) * factors[0]), short(float(j) * factors[1]),
                           short(float(k) * factors[2]));
        PyxVoxelLayout::write(buffer, index, unitsize,
                              PRIVATE(this)->resampledVoxel(base, factors, submethod));
      }
    }
  }

  SoVolumeData * resampled = new SoVolumeData;
  resampled->setVolumeData(target, buffer, PRIVATE(this)->datatype);
  PRIVATE(resampled)->ownedbuffer.reset(buffer);
  resampled->setVolumeSize(this->getVolumeSize());
  resampled->touch();
  return resampled;
}

// --- stubs -------------------------------------------------------------------

/*!
  Not implemented; returns FALSE and leaves \a min and \a max alone.
*/
SbBool
SoVolumeData::getMinMax(int & min, int & max)
{
  postStub("getMinMax");
  return FALSE;
}

/*!
  Not implemented; returns NULL.
*/
SoVolumeData *
SoVolumeData::subSetting(const SbBox3s & region)
{
  postStub("subSetting");
  return NULL;
}

/*!
  Not implemented.
*/
void
SoVolumeData::updateRegions(const SbBox3s * region, int num)
{
  postStub("updateRegions");
}

/*!
  Does nothing: the whole volume is always in memory.
*/
void
SoVolumeData::loadRegions(const SbBox3s * region, int num, SoState * state,
                          SoTransferFunction * transferfunction)
{
}

/*!
  Not implemented.
*/
void
SoVolumeData::enableSubSampling(SbBool enable)
{
  postStub("enableSubSampling");
}

SbBool
SoVolumeData::isSubSamplingEnabled(void) const
{
  return FALSE;
}

/*!
  Not implemented.
*/
void
SoVolumeData::enableAutoSubSampling(SbBool enable)
{
  postStub("enableAutoSubSampling");
}

SbBool
SoVolumeData::isAutoSubSamplingEnabled(void) const
{
  return FALSE;
}

/*!
  Not implemented.
*/
void
SoVolumeData::enableAutoUnSampling(SbBool enable)
{
  postStub("enableAutoUnSampling");
}

SbBool
SoVolumeData::isAutoUnSamplingEnabled(void) const
{
  return FALSE;
}

/*!
  Not implemented.
*/
void
SoVolumeData::unSample(void)
{
  postStub("unSample");
}

/*!
  Not implemented.
*/
void
SoVolumeData::setSubSamplingMethod(SoVolumeData::SubMethod method)
{
  postStub("setSubSamplingMethod");
}

SoVolumeData::SubMethod
SoVolumeData::getSubSamplingMethod(void) const
{
  return NEAREST;
}

/*!
  Not implemented.
*/
void
SoVolumeData::setSubSamplingLevel(const SbVec3s & roi, const SbVec3s & secondary)
{
  postStub("setSubSamplingLevel");
}

/*!
  Not implemented; leaves \a roi and \a secondary alone.
*/
void
SoVolumeData::getSubSamplingLevel(SbVec3s & roi, SbVec3s & secondary) const
{
  postStub("getSubSamplingLevel");
}

// --- traversals --------------------------------------------------------------

// Doc in superclass.
void
SoVolumeData::doAction(SoAction * action)
{
  PyxVoxelBlockElement::set(action->getState(), this,
                            PRIVATE(this)->bytesPerVoxel(),
                            PRIVATE(this)->dimensions, PRIVATE(this)->voxels(),
                            this->getVolumeSize());
}

// Doc in superclass.
void
SoVolumeData::GLRender(SoGLRenderAction * action)
{
  this->doAction(action);
  SoState * state = action->getState();
  PyxCompressedTexturesElement::set(state, this->useCompressedTexture.getValue());
  PyxPalettedTexturesElement::set(state, this->usePalettedTexture.getValue());
  PyxPageSizeElement::set(state, PRIVATE(this)->pagesize);
  PyxStorageHintElement::set(state, this->storageHint.getValue());
}

// Doc in superclass.
void
SoVolumeData::callback(SoCallbackAction * action)
{
  this->doAction(action);
}

// Doc in superclass. The shapes add the volume to the box.
void
SoVolumeData::getBoundingBox(SoGetBoundingBoxAction * action)
{
  this->doAction(action);
}

// Doc in superclass.
void
SoVolumeData::pick(SoPickAction * action)
{
  this->doAction(action);
}

#undef PRIVATE
#undef PUBLIC
