/*!
  \class PyxTextureObject PyxTextureObject.h DarezoZid/render/common/PyxTextureObject.h
  \brief The texels of one texture tile, shared and uploaded per context.

  A texture object converts the texels of one page of a 2D slice stack
  or one sub-cube of a 3D texture and uploads them as an OpenGL texture
  in each render context that draws them. Once the driver holds a copy
  the texels are freed; a later upload (another context, a context that
  came back, a changed compression setting) cuts and converts the tile
  again with the settings of the first conversion, so that every upload
  holds the same texels. The renderers never build texels themselves: they ask create()
  for the object of a tile, keep a reference, and call
  activateTexture() before drawing a textured polygon.

  Objects are shared through a process-wide registry keyed by the
  volume's node id and the tile, so every user asking for the same tile
  with the same kind of texture gets the same object. RGBA objects are
  shared only between users whose tables (and, for 3D, lighting) give
  the same colours, since their colours are fixed at conversion.

  The classes have a type system of their own, registered with Coin's
  SoType, so that the factory creates objects by type and the
  conversion can tell RGBA from palette textures.
*/

#include "DarezoZid/render/common/PyxTextureObject.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/C/tidbits.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/SbString.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/caches/PyxGLTextureCache.h"
#include "DarezoZid/elements/PyxCompressedTexturesElement.h"
#include "DarezoZid/elements/PyxGLInterpolationElement.h"
#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/misc/PyxVoxelChunk.h"
#include "DarezoZid/render/common/Pyx2DPaletteTexture.h"
#include "DarezoZid/render/common/Pyx2DRGBATexture.h"
#include "DarezoZid/render/common/Pyx3DPaletteGradientTexture.h"
#include "DarezoZid/render/common/Pyx3DPaletteTexture.h"
#include "DarezoZid/render/common/Pyx3DRGBATexture.h"
#include "DarezoZid/render/common/PyxPaletteTexture.h"
#include "DarezoZid/render/common/PyxRGBATexture.h"

SoType PyxTextureObject::classTypeId = SoType::badType();
SbDict * PyxTextureObject::registry = NULL;
size_t PyxTextureObject::heldtexelbytes = 0;
unsigned long PyxTextureObject::conversioncount = 0;

namespace {

typedef std::vector<PyxTextureObject *> ObjectList;

struct VolumeInContext {
  uint32_t volumeid;
  uint32_t contextid;
};

SbBool warned_errors_before_upload = FALSE;
SbBool warned_pending_gl_errors = FALSE;

// The legacy internal format "4 components": RGBA in the storage the
// driver picks.
const GLint RGBA_COMPONENTS = 4;

// Texture extents are powers of two that the short dimensions can hold.
const int MAX_TEXTURE_EXTENT = 16384;

// The smallest power of two not below n, and at least 4.
int
textureExtent(int n)
{
  uint32_t e = uint32_t(n);
  if (!coin_is_power_of_two(e)) e = coin_next_power_of_two(e);
  return int(e < 4 ? 4 : e);
}

// Sets the unpack state for one upload and restores the caller's.
class UnpackState {
public:
  // skip is the number of texels left out at the start of each row, of
  // each image's rows and, for 3D textures, of the images.
  UnpackState(int rowlength, int skip, int imageheight = 0) {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &this->alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &this->rowlength);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &this->skippixels);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &this->skiprows);
    glGetIntegerv(GL_UNPACK_IMAGE_HEIGHT, &this->imageheight);
    glGetIntegerv(GL_UNPACK_SKIP_IMAGES, &this->skipimages);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowlength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skip);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, imageheight);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, imageheight > 0 ? skip : 0);
  }
  ~UnpackState() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, this->alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, this->rowlength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, this->skippixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, this->skiprows);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, this->imageheight);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, this->skipimages);
  }

private:
  GLint alignment, rowlength, skippixels, skiprows, imageheight, skipimages;
};

} // namespace

/*!
  Registers the texture-object types under their own root type, then
  creates the registry. Called once by SoVolumeRendering::init().
*/
void
PyxTextureObject::initClass(void)
{
  registerType(PyxTextureObject::classTypeId, SoType::badType(), "PyxTextureObject", NULL);
  registerType(PyxRGBATexture::classTypeId, PyxTextureObject::classTypeId,
               "PyxRGBATexture", NULL);
  registerType(PyxPaletteTexture::classTypeId, PyxTextureObject::classTypeId,
               "PyxPaletteTexture", NULL);
  registerType(Pyx2DRGBATexture::classTypeId, PyxRGBATexture::classTypeId,
               "Pyx2DRGBATexture", Pyx2DRGBATexture::createInstance);
  registerType(Pyx2DPaletteTexture::classTypeId, PyxPaletteTexture::classTypeId,
               "Pyx2DPaletteTexture", Pyx2DPaletteTexture::createInstance);
  registerType(Pyx3DRGBATexture::classTypeId, PyxRGBATexture::classTypeId,
               "Pyx3DRGBATexture", Pyx3DRGBATexture::createInstance);
  registerType(Pyx3DPaletteTexture::classTypeId, PyxPaletteTexture::classTypeId,
               "Pyx3DPaletteTexture", Pyx3DPaletteTexture::createInstance);
  registerType(Pyx3DPaletteGradientTexture::classTypeId, Pyx3DPaletteTexture::classTypeId,
               "Pyx3DPaletteGradientTexture", Pyx3DPaletteGradientTexture::createInstance);

  PyxTextureObject::registry = new SbDict(251);
  cc_coin_atexit_static_internal(PyxTextureObject::cleanClass);
}

// Each class is registered once, under a parent registered before it.
void
PyxTextureObject::registerType(SoType & classtypeid, SoType parent, const char * name,
                               SoType::instantiationMethod method)
{
  assert(classtypeid == SoType::badType() && "classTypeId == SoType::badType()");
  classtypeid = SoType::createType(parent, name, method);
}

// Undoes the type registration, leaves first. The registry lives on for
// objects that outlive the scene-graph library.
void
PyxTextureObject::cleanClass(void)
{
  SoType * types[] = {
    &Pyx3DPaletteGradientTexture::classTypeId, &Pyx3DPaletteTexture::classTypeId,
    &Pyx3DRGBATexture::classTypeId, &Pyx2DPaletteTexture::classTypeId,
    &Pyx2DRGBATexture::classTypeId, &PyxPaletteTexture::classTypeId,
    &PyxRGBATexture::classTypeId, &PyxTextureObject::classTypeId
  };
  for (size_t i = 0; i < sizeof(types) / sizeof(types[0]); i++) {
    SoType::removeType(types[i]->getName());
    *types[i] = SoType::badType();
  }
}

SoType
PyxTextureObject::getClassTypeId(void)
{
  return PyxTextureObject::classTypeId;
}

SbBool
PyxTextureObject::isOfType(const PyxTextureObject * obj, SoType type)
{
  return obj->getTypeId().isDerivedFrom(type);
}

PyxTextureObject::PyxTextureObject(void)
  : dimensions(0, 0, 0), usedsize(0, 0, 0), volumedimensions(0, 0, 0), voxelbytes(0),
    texelbytes(0), uploadframe(0), refcounter(0), registered(FALSE)
{
  this->conversion.shift = 0;
  this->conversion.offset = 0;
  this->conversion.lighting = FALSE;
  this->conversion.lightdirection.setValue(0.0f, 0.0f, 0.0f);
  this->conversion.lightintensity = 0.0f;
  assert(PyxTextureObject::classTypeId != SoType::badType() &&
         "PyxTextureObject::classTypeId != SoType::badType()");
}

PyxTextureObject::~PyxTextureObject()
{
  this->releaseGLCaches();
  if (this->registered) this->unregisterObject();
}

void
PyxTextureObject::ref(void)
{
  this->refcounter++;
}

// The last reference also goes outside any render (the last node
// holding the object destroyed in an application's thread): the
// registry, the texel count and the caches that every render shares are
// then changed under the render lock, as renders change them.
void
PyxTextureObject::unref(void)
{
  PyxGlobalRenderLock lock;
  assert(this->refcounter > 0 && "this->refcounter > 0");
  if (--this->refcounter == 0) delete this;
}

int
PyxTextureObject::getRefCount(void) const
{
  return this->refcounter;
}

const SbVec3s &
PyxTextureObject::getDimensions(void) const
{
  return this->dimensions;
}

void
PyxTextureObject::setDimensions(const SbVec3s & dimensions)
{
  this->dimensions = dimensions;
}

SbVec3s
PyxTextureObject::getTextureSize(void) const
{
  const short frame = short(2 * this->uploadframe);
  const SbVec3s & d = this->dimensions;
  return SbVec3s(d[0] - frame, d[1] - frame, this->getNrOfTextureDimensions() == 3
                 ? short(d[2] - frame) : d[2]);
}

const PyxTextureKey &
PyxTextureObject::getKey(void) const
{
  return this->key;
}

/*!
  The texture object of page rectangle \a cutpage (page coordinates,
  maximum exclusive) of layer \a pageidx along \a axis of the current
  volume, with texture dimensions for a page of \a pagesize voxels.
  NULL when the tile would be entirely transparent, or when there is
  no table to convert with.
*/
PyxTextureObject *
PyxTextureObject::create(SoGLRenderAction * action, const PyxCLUT * clut,
                         const SbVec2s & pagesize, const SbBox2s & cutpage,
                         int axis, int pageidx)
{
  return PyxTextureObject::create(PyxVolumeFrame::gatherState(action), clut, pagesize,
                                  cutpage, axis, pageidx);
}

PyxTextureObject *
PyxTextureObject::create(const PyxVolumeFrame & frame, const PyxCLUT * clut,
                         const SbVec2s & pagesize, const SbBox2s & cutpage,
                         int axis, int pageidx)
{
  return PyxTextureObject::createTexture(frame, clut,
                                         SbVec3s(pagesize[0], pagesize[1], 1),
                                         SbBox3s(), cutpage, axis, pageidx, FALSE);
}

/*!
  The texture object of sub-cube \a cutcube (voxel coordinates, maximum
  exclusive) of the current volume, \a framed or not; NULL as for the 2D
  form.
*/
PyxTextureObject *
PyxTextureObject::create(SoGLRenderAction * action, const PyxCLUT * clut,
                         const SbBox3s & cutcube, SbBool framed)
{
  return PyxTextureObject::create(PyxVolumeFrame::gatherState(action), clut, cutcube,
                                  framed);
}

PyxTextureObject *
PyxTextureObject::create(const PyxVolumeFrame & frame, const PyxCLUT * clut,
                         const SbBox3s & cutcube, SbBool framed)
{
  SbVec3s minpt, maxpt;
  cutcube.getBounds(minpt, maxpt);
  if (framed) {
    const SbVec3s frameextent(2, 2, 2);
    minpt -= frameextent;
    maxpt += frameextent;
  }
  return PyxTextureObject::createTexture(frame, clut, maxpt - minpt,
                                         SbBox3s(minpt, maxpt), SbBox2s(),
                                         PyxTextureKey::NO_AXIS, PyxTextureKey::NO_PAGE,
                                         framed);
}

// What a tile's texture is made as, read from the state once: its type,
// and for RGBA textures the lighting the conversion bakes in (only 3D
// RGBA textures are lit on the CPU).
struct PyxTextureObject::TextureRecipe {
  SoType type;
  SbBool litconversion;
  SbVec3f lightdirection;
  float lightintensity;
};

PyxTextureObject::TextureRecipe
PyxTextureObject::chooseRecipe(const PyxVolumeFrame & frame, const PyxCLUT * clut,
                               SbBool is2d)
{
  const SbBool palette = frame.palettetextures && PyxCLUT::isPaletteSized(clut);

  TextureRecipe recipe;
  recipe.litconversion = FALSE;
  recipe.lightdirection.setValue(0.0f, 0.0f, 0.0f);
  recipe.lightintensity = 0.0f;
  if (is2d) {
    recipe.type = palette ? Pyx2DPaletteTexture::getClassTypeId()
      : Pyx2DRGBATexture::getClassTypeId();
    return recipe;
  }
  // 2D textures are never lit.
  const SbBool lighting = frame.lighting;
  if (!palette) {
    recipe.type = Pyx3DRGBATexture::getClassTypeId();
    recipe.litconversion = lighting;
    if (lighting) {
      recipe.lightdirection = frame.lightdirection;
      recipe.lightintensity = frame.lightintensity;
    }
  }
  else {
    // Gradients are only of use to the lighting fragment program; through
    // the palette extension alone a lit volume is drawn unlit.
    const SbBool gradients = lighting &&
      PyxCLUT::useFragmentProgramLookup(frame.glue);
    recipe.type = gradients ? Pyx3DPaletteGradientTexture::getClassTypeId()
      : Pyx3DPaletteTexture::getClassTypeId();
  }
  return recipe;
}

PyxTextureObject *
PyxTextureObject::findRegistered(const PyxTextureKey & key, const TextureRecipe & recipe,
                                 const PyxCLUT * clut)
{
  void * value;
  if (!PyxTextureObject::registry->find(SbDict::Key(key.hash()), value)) return NULL;
  const ObjectList & list = *static_cast<ObjectList *>(value);
  for (size_t i = 0; i < list.size(); i++) {
    PyxTextureObject * obj = list[i];
    if (obj->key != key || obj->getTypeId() != recipe.type) continue;
    if (!obj->mapsIndicesLike(clut)) continue;
    if (obj->isPaletted()) return obj;
    const PyxRGBATexture * rgba = static_cast<const PyxRGBATexture *>(obj);
    if (rgba->sameConversion(clut, recipe.litconversion, recipe.lightdirection,
                             recipe.lightintensity)) return obj;
  }
  return NULL;
}

PyxTextureObject *
PyxTextureObject::createTexture(const PyxVolumeFrame & frame, const PyxCLUT * clut,
                                const SbVec3s & size, const SbBox3s & cutcube,
                                const SbBox2s & cutpage, int axis, int pageidx,
                                SbBool framed)
{
  SoState * state = frame.state;
  const PyxVoxelBlockElement * vbelem = frame.voxelblock;
  assert(vbelem != NULL && "vbelem != NULL");
  if (!clut || !vbelem || !vbelem->isValidVolume()) return NULL;

  const SbBool is2d = (axis != PyxTextureKey::NO_AXIS);
  const TextureRecipe recipe = PyxTextureObject::chooseRecipe(frame, clut, is2d);
  const PyxTextureKey key(uint32_t(vbelem->getNodeId()), cutcube, cutpage, axis, pageidx);
  PyxTextureObject * found = PyxTextureObject::findRegistered(key, recipe, clut);
  if (found) return found;

  // A framed buffer is uploaded as it is, less its outer layer.
  const int extents[3] = {
    framed ? size[0] : textureExtent(size[0]), framed ? size[1] : textureExtent(size[1]),
    is2d ? 1 : (framed ? size[2] : textureExtent(size[2]))
  };
  if (extents[0] > MAX_TEXTURE_EXTENT || extents[1] > MAX_TEXTURE_EXTENT ||
      extents[2] > MAX_TEXTURE_EXTENT) {
    SoDebugError::postWarning("PyxTextureObject::create",
                              "a tile of %d x %d x %d voxels needs a texture larger than "
                              "%d texels on a side; it is not drawn",
                              size[0], size[1], size[2], MAX_TEXTURE_EXTENT);
    return NULL;
  }

  PyxTextureObject * obj = NULL;
  SbBool invisible = TRUE;
  try {
    obj = PyxTextureObject::convertTile(state, clut, recipe.type,
                                        SbVec3s(short(extents[0]), short(extents[1]),
                                                short(extents[2])),
                                        key, invisible);
  }
  catch (const std::bad_alloc &) {
    SbString what;
    what.sprintf("allocating the texels of a tile of %d x %d x %d voxels",
                 size[0], size[1], size[2]);
    PyxOutOfMemory::report(state, "PyxTextureObject::create", what.getString());
    return NULL;
  }
  if (!obj) return NULL;
  obj->uploadframe = framed ? 1 : 0;

  if (!obj->isPaletted()) {
    static_cast<PyxRGBATexture *>(obj)->setConversion(clut, recipe.litconversion,
                                                      recipe.lightdirection,
                                                      recipe.lightintensity);
    if (invisible) {
      delete obj;
      return NULL;
    }
  }

  obj->usedsize = size;
  obj->clearOutside(size);
  obj->registerObject(key);
  return obj;
}

// A new object of type with texture dimensions dims, holding the texels
// of the tile of key cut from the state's volume. Throws std::bad_alloc
// when the memory for the cut or the texels is not there.
PyxTextureObject *
PyxTextureObject::convertTile(SoState * state, const PyxCLUT * clut, SoType type,
                              const SbVec3s & dims, const PyxTextureKey & key,
                              SbBool & invisible)
{
  PyxTextureObject * obj = static_cast<PyxTextureObject *>(type.createInstance());
  obj->dimensions = dims;
  try {
    if (!obj->convertTexels(state, clut, key, PyxVoxelChunk::TransferSettings::of(state),
                            invisible)) {
      delete obj;
      return NULL;
    }
  }
  catch (const std::bad_alloc &) {
    delete obj;
    throw;
  }
  return obj;
}

// Cuts the tile of key from the state's volume and converts it into
// this object's texels with clut and settings; FALSE when the tile cannot
// be cut. Throws std::bad_alloc when the memory for the cut or the
// texels is not there.
SbBool
PyxTextureObject::convertTexels(SoState * state, const PyxCLUT * clut,
                                const PyxTextureKey & key,
                                const PyxVoxelChunk::TransferSettings & settings,
                                SbBool & invisible)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  std::unique_ptr<PyxVoxelChunk> tile;
  {
    const PyxVoxelChunk volume(vbelem->getVoxelCubeDimensions(),
                               vbelem->getBytesPrVoxel(), vbelem->getVoxels());
    tile.reset(key.axis != PyxTextureKey::NO_AXIS
               ? volume.extractSubPage(key.axis, key.pageidx, key.cutpage)
               : volume.extractSubCube(key.cutcube));
  }
  if (!tile) return FALSE;

  this->getTexelBuffer();
  tile->transfer(settings, clut, this, invisible);
  this->volumedimensions = vbelem->getVoxelCubeDimensions();
  this->voxelbytes = vbelem->getBytesPrVoxel();
  this->conversion = settings;
  PyxTextureObject::conversioncount++;
  return TRUE;
}

// Converts the texels again after an upload released them, as the first
// conversion did. The renderers draw a tile only while the volume on the
// state holds its voxels; a volume of another size is refused. FALSE when
// there are no texels to upload.
SbBool
PyxTextureObject::restoreTexels(SoState * state)
{
  if (this->holdsTexels()) return TRUE;
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  if (!vbelem || !vbelem->isValidVolume() ||
      vbelem->getVoxelCubeDimensions() != this->volumedimensions ||
      vbelem->getBytesPrVoxel() != this->voxelbytes) {
    return FALSE;
  }
  SbBool invisible = FALSE;
  try {
    if (!this->convertTexels(state, this->getConversionCLUT(), this->key, this->conversion,
                             invisible)) {
      return FALSE;
    }
  }
  catch (const std::bad_alloc &) {
    this->releaseTexels();
    const SbVec3s & d = this->usedsize;
    SbString what;
    what.sprintf("allocating the texels of a tile of %d x %d x %d voxels", d[0], d[1], d[2]);
    PyxOutOfMemory::report(state, "PyxTextureObject::getGLTexture", what.getString());
    return FALSE;
  }
  this->clearOutside(this->usedsize);
  return TRUE;
}

SbBool
PyxTextureObject::mapsIndicesLike(const PyxCLUT * clut) const
{
  return clut != NULL && this->conversion.shift == clut->getIndexShift() &&
    this->conversion.offset == clut->getIndexOffset();
}

SbBool
PyxTextureObject::isPaletteFor(const PyxCLUT * clut) const
{
  return this->isPaletted() && PyxCLUT::isPaletteSized(clut) && this->mapsIndicesLike(clut);
}

size_t
PyxTextureObject::getHeldTexelBytes(void)
{
  return PyxTextureObject::heldtexelbytes;
}

unsigned long
PyxTextureObject::getConversionCount(void)
{
  return PyxTextureObject::conversioncount;
}

void
PyxTextureObject::registerObject(const PyxTextureKey & key)
{
  this->key = key;
  const SbDict::Key hash = SbDict::Key(key.hash());
  void * value;
  ObjectList * list;
  if (PyxTextureObject::registry->find(hash, value)) {
    list = static_cast<ObjectList *>(value);
  }
  else {
    list = new ObjectList;
    PyxTextureObject::registry->enter(hash, list);
  }
  list->push_back(this);
  this->registered = TRUE;
}

void
PyxTextureObject::unregisterObject(void)
{
  const SbDict::Key hash = SbDict::Key(this->key.hash());
  void * value;
  const SbBool found = PyxTextureObject::registry->find(hash, value);
  assert(found);
  if (!found) return;
  ObjectList * list = static_cast<ObjectList *>(value);
  for (size_t i = 0; i < list->size(); i++) {
    if ((*list)[i] != this) continue;
    (*list)[i] = list->back();
    list->pop_back();
    break;
  }
  if (list->empty()) {
    delete list;
    PyxTextureObject::registry->remove(hash);
  }
  this->registered = FALSE;
}

// The driver could not store the texture texid, or memory ran out for
// keeping it: undo the upload's state and cache (NULL before it was
// made), drop the texture (0 before it was made), say so once, and free
// what the volume holds in this context, since nothing more of it is
// drawn here.
uint32_t
PyxTextureObject::abandonUpload(SoState * state, PyxGLTextureCache * cache,
                                SbBool wasinvalid, uint32_t texid, const char * what)
{
  state->pop();
  SoCacheElement::setInvalid(wasinvalid);
  if (cache) cache->unref();
  GLuint name = texid;
  if (name != 0) glDeleteTextures(1, &name);
  PyxOutOfMemory::report(state, "PyxTextureObject::getGLTexture", what);
  const uint32_t contextid = uint32_t(SoGLCacheContextElement::get(state));
  PyxTextureObject::releaseVolumeTextures(this->key.volumeid, contextid);
  return 0;
}

// Deletes the textures of every object of the volume in the context,
// which is current.
void
PyxTextureObject::releaseVolumeTextures(uint32_t volumeid, uint32_t contextid)
{
  VolumeInContext which = { volumeid, contextid };
  PyxTextureObject::registry->applyToAll(PyxTextureObject::releaseContextTextures, &which);
}

void
PyxTextureObject::releaseContextTextures(SbDictKeyType, void * list, void * closure)
{
  const VolumeInContext * which = static_cast<const VolumeInContext *>(closure);
  const ObjectList & objects = *static_cast<const ObjectList *>(list);
  for (size_t i = 0; i < objects.size(); i++) {
    if (objects[i]->key.volumeid == which->volumeid) {
      objects[i]->releaseGLCaches(which->contextid);
    }
  }
}

void
PyxTextureObject::releaseGLCaches(uint32_t contextid)
{
  for (size_t i = 0; i < this->glcaches.size(); i++) {
    if (this->glcaches[i].contextid != contextid) continue;
    const CacheList & list = this->glcaches[i].caches;
    for (size_t j = 0; j < list.size(); j++) {
      list[j]->deleteTextureNow();
      list[j]->unref();
    }
    this->glcaches.erase(this->glcaches.begin() + i);
    return;
  }
}

void
PyxTextureObject::releaseGLCaches(void)
{
  for (size_t i = 0; i < this->glcaches.size(); i++) {
    const CacheList & list = this->glcaches[i].caches;
    for (size_t j = 0; j < list.size(); j++) list[j]->unref();
  }
  this->glcaches.clear();
}

// The uploads into context contextid, NULL when there are none.
PyxTextureObject::ContextCaches *
PyxTextureObject::findContext(uint32_t contextid)
{
  for (size_t i = 0; i < this->glcaches.size(); i++) {
    if (this->glcaches[i].contextid == contextid) return &this->glcaches[i];
  }
  return NULL;
}

/*!
  Whether the 2D texture of this object in context \a contextid holds
  the whole framed buffer, so that the tile's texels start one texel in
  from each edge. FALSE before an upload there, and for 3D objects.
*/
SbBool
PyxTextureObject::holdsFrame(uint32_t contextid) const
{
  const ContextCaches * entry =
    const_cast<PyxTextureObject *>(this)->findContext(contextid);
  return entry != NULL && entry->framed;
}

// A framed 2D upload needs textures of any size, and one the context
// can hold: a tile of the largest extent is then uploaded unframed.
SbBool
PyxTextureObject::framedUploadFits(const cc_glglue * glue, const SbVec3s & dimensions)
{
  if (!PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_NON_POWER_OF_TWO)) {
    return FALSE;
  }
  GLint maxsize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxsize);
  return dimensions[0] + 2 <= maxsize && dimensions[1] + 2 <= maxsize;
}

// Drops the caches of a dead context from the list, and answers the
// texture name of the first cache still valid, 0 when there is none.
uint32_t
PyxTextureObject::findValidTexture(SoState * state, uint32_t contextid)
{
  ContextCaches * entry = this->findContext(contextid);
  if (!entry) return 0;
  CacheList & list = entry->caches;
  for (size_t i = 0; i < list.size(); ) {
    PyxGLTextureCache * cache = list[i];
    if (cache->isDead()) {
      cache->unref();
      list.erase(list.begin() + i);
      continue;
    }
    if (cache->isValid(state)) return cache->getGLTexId();
    i++;
  }
  return 0;
}

/*!
  The OpenGL texture name of this object in the render context of \a
  action, uploading the texels first when the context has no valid
  texture of it: on the first use in a context, after the context was
  destroyed and its id came back, and for RGBA textures after the
  compressed-textures setting changed.
*/
uint32_t
PyxTextureObject::getGLTexture(SoGLRenderAction * action)
{
  return this->getGLTexture(action->getState(), action->getCacheContext());
}

uint32_t
PyxTextureObject::getGLTexture(SoState * state, uint32_t contextid)
{
  const uint32_t texid = this->findValidTexture(state, contextid);
  if (texid != 0) return texid;
  return this->upload(state, contextid);
}

// How one upload hands the texels of this object to OpenGL. lighting is
// read before the upload's cache opens, so that a lighting change alone
// leaves the texture valid.
PyxTextureObject::UploadFormat
PyxTextureObject::chooseUploadFormat(const cc_glglue * glue, SoState * state,
                                     SbBool lighting) const
{
  const SbBool paletted = this->isPaletted();
  const SbBool fragprog = PyxCLUT::useFragmentProgramLookup(glue);
  const SbBool is3d = this->getNrOfTextureDimensions() == 3;

  UploadFormat format;
  format.target = is3d ? GL_TEXTURE_3D : GL_TEXTURE_2D;
  format.pixelformat = this->getPixelFormat(fragprog);
  format.framed = !is3d && PyxTextureObject::framedUploadFits(glue, this->getTextureSize());

  format.internalformat = RGBA_COMPONENTS;
  if (paletted && PyxCLUT::usePaletteExtension(glue) && !fragprog) {
    format.internalformat = GL_COLOR_INDEX8_EXT;
  }
  // The lookup program reads the index from the first component alone:
  // one byte per texel holds it, a quarter of RGBA's memory and upload.
  if (format.pixelformat == GL_LUMINANCE) format.internalformat = GL_LUMINANCE8;

  if (!paletted &&
      PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_COMPRESSION) &&
      PyxCompressedTexturesElement::get(state)) {
    assert(format.internalformat == RGBA_COMPONENTS && "internalFormat == 4");
    format.internalformat = GL_COMPRESSED_RGBA_ARB;
  }
  // Lit RGBA textures are never compressed. Palette textures keep their
  // format: the colour-index one must stay for the palette to apply.
  if (lighting && !paletted) format.internalformat = GL_RGBA;
  return format;
}

// A new texture name bound to target, clamped at its edges.
uint32_t
PyxTextureObject::makeTexture(const cc_glglue * glue, GLenum target)
{
  GLuint texid = 0;
  glGenTextures(1, &texid);
  glEnable(target);
  glBindTexture(target, texid);

  // Clamping to the edge keeps what lies beyond the uploaded texels out
  // of the filtering: on 2D pages either the frame, or the edge texels
  // themselves where only the interior is uploaded.
  const GLint wrap = PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_EDGE_CLAMP)
    ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
  if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
  return texid;
}

// "<doing> a texture of w x h x d texels", for the out-of-memory report.
SbString
PyxTextureObject::describeUpload(const char * doing, const UploadFormat & format) const
{
  const SbVec3s size = this->uploadedSize(format);
  SbString what;
  what.sprintf("%s a texture of %d x %d x %d texels", doing, size[0], size[1], size[2]);
  return what;
}

// The texture's size as uploaded: 2D pages have the frame around them
// when it is uploaded too.
SbVec3s
PyxTextureObject::uploadedSize(const UploadFormat & format) const
{
  const SbVec3s d = this->getTextureSize();
  if (!format.framed) return d;
  return SbVec3s(short(d[0] + 2), short(d[1] + 2), d[2]);
}

// glTexImage of the texels, with the unpack state set for the buffer's
// layout and restored afterwards.
void
PyxTextureObject::sendTexels(const cc_glglue * glue, const UploadFormat & format,
                             const void * texels) const
{
  // The texture's size; a framed 3D buffer has an outer layer more.
  const SbVec3s d = this->getTextureSize();
  if (format.target == GL_TEXTURE_3D) {
    // A framed buffer's outer layer is left out.
    const int frame = this->uploadframe;
    UnpackState unpack(frame ? this->dimensions[0] : 0, frame,
                       frame ? this->dimensions[1] : 0);
    cc_glglue_glTexImage3D(glue, format.target, 0, format.internalformat, d[0], d[1], d[2],
                           0, format.pixelformat, GL_UNSIGNED_BYTE, texels);
  }
  else if (format.framed) {
    // The whole buffer, frame included, as a border-less texture: the
    // frame holds the neighbouring tiles' voxels, so filtering at the
    // tile's edge blends them as it would inside one large texture.
    UnpackState unpack(0, 0);
    glTexImage2D(format.target, 0, format.internalformat, d[0] + 2, d[1] + 2, 0,
                 format.pixelformat, GL_UNSIGNED_BYTE, texels);
  }
  else {
    // Drivers drop texture borders and this context takes only powers
    // of two: upload the interior of the framed buffer, which clamping
    // to the edge then filters like a border would.
    UnpackState unpack(d[0] + 2, 1);
    glTexImage2D(format.target, 0, format.internalformat, d[0], d[1], 0,
                 format.pixelformat, GL_UNSIGNED_BYTE, texels);
  }
}

// The upload's GL errors other than running out of memory, once per
// process, with the call that made them.
void
PyxTextureObject::warnUploadErrors(const SbString & errors, const UploadFormat & format,
                                   const void * texels) const
{
  static SbBool warned_upload_errors = FALSE;
  if (warned_upload_errors) return;
  const SbVec3s size = this->uploadedSize(format);
  SbString call;
  if (format.target == GL_TEXTURE_3D) {
    call.sprintf("error came from glTexImage3D(0x%x, 0, 0x%x, %d, %d, %d, 0, 0x%x, "
                 "GL_UNSIGNED_BYTE, %p)", format.target, format.internalformat,
                 size[0], size[1], size[2], format.pixelformat, texels);
  }
  else {
    call.sprintf("error came from glTexImage2D(0x%x, 0, 0x%x, %d, %d, 0, 0x%x, "
                 "GL_UNSIGNED_BYTE, %p)", format.target, format.internalformat,
                 size[0], size[1], format.pixelformat, texels);
  }
  PyxUtil::postWarningOnce(warned_upload_errors, "PyxTextureObject::getGLTexture",
                           "GL errors: '%s' (displayed once, there may be "
                           "repetitions) %s", errors.getString(), call.getString());
}

// Hands texid to the upload's cache and keeps the cache with this
// object's others of the context. The lists grow first: a failure
// (std::bad_alloc) leaves the name to the caller, and nothing kept.
void
PyxTextureObject::keepTexture(uint32_t contextid, PyxGLTextureCache * cache,
                              uint32_t texid, SbBool framed)
{
  ContextCaches * entry = this->findContext(contextid);
  if (!entry) {
    this->glcaches.push_back(ContextCaches());
    entry = &this->glcaches.back();
    entry->contextid = contextid;
  }
  entry->caches.reserve(entry->caches.size() + 1);
  cache->setGLTexId(contextid, texid);
  entry->framed = framed;
  entry->caches.push_back(cache);
}

uint32_t
PyxTextureObject::upload(SoState * state, uint32_t contextid)
{
  if (PyxOutOfMemory::hasFailed(state)) return 0;
  // Before the cache opens: what the conversion reads is no dependency.
  if (!this->restoreTexels(state)) return 0;
  const SbBool wasinvalid = SoCacheElement::setInvalid(FALSE);
  assert(PyxLightingElement::getInstance(state) != NULL && "lightelem != NULL");
  const SbBool lighting = PyxLightingElement::get(state);

  // Every element read while the cache is open becomes a dependency.
  // Coin records only elements set below the cache's own state depth, so
  // the cache is made after the push: a setting made at the caller's
  // level is then recorded too.
  state->push();
  PyxGLTextureCache * cache = NULL;
  try {
    cache = new PyxGLTextureCache(state);
  }
  catch (const std::bad_alloc &) {
    return this->abandonUpload(state, NULL, wasinvalid, 0, "making the cache of a texture");
  }
  cache->ref();
  SoCacheElement::set(state, cache);

  const cc_glglue * glue = PyxGLCapabilities::getGlue(state);
  const UploadFormat format = this->chooseUploadFormat(glue, state, lighting);
  const uint32_t texid = PyxTextureObject::makeTexture(glue, format.target);
  const void * texels = this->getTexelBuffer();
  if (!PyxUtil::textureModulationDisabled()) {
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_MODULATE));
  }

  SbString errors;
  const int earliererrors = PyxGLErrors::collect(errors);
  if (earliererrors > 0 && PyxGLErrors::holdsOutOfMemory(errors)) {
    return this->abandonUpload(state, cache, wasinvalid, texid,
                               "in the OpenGL calls before a texture upload");
  }
  if (earliererrors > 0) {
    PyxUtil::postWarningOnce(warned_errors_before_upload, "PyxTextureObject::getGLTexture",
                             "GL errors before glTexImage[2|3]D(): '%s' "
                             "(displayed once, there may be repetitions)",
                             errors.getString());
  }

  this->sendTexels(glue, format, texels);

  const int nrerrors = PyxGLErrors::collect(errors);
  if (PyxOutOfMemory::takeInjectedFailure(PyxOutOfMemory::TEXTURE_UPLOAD) ||
      (nrerrors > 0 && PyxGLErrors::holdsOutOfMemory(errors))) {
    return this->abandonUpload(state, cache, wasinvalid, texid,
                               this->describeUpload("uploading", format).getString());
  }
  if (nrerrors > 0) this->warnUploadErrors(errors, format, texels);

  try {
    this->keepTexture(contextid, cache, texid, format.framed);
  }
  catch (const std::bad_alloc &) {
    return this->abandonUpload(state, cache, wasinvalid, texid,
                               this->describeUpload("keeping", format).getString());
  }
  // The driver has its own copy now.
  this->releaseTexels();

  state->pop();
  SoCacheElement::setInvalid(wasinvalid);
  return texid;
}

/*!
  Writes the texels of this 3D tile's own voxels, without the frame,
  into the 3D texture bound now, at \a offset: a tile that a renderer
  packs with others into one texture. The texels are converted again
  first when an upload released them, and released after.
*/
SbBool
PyxTextureObject::writeInterior(SoState * state, const SbVec3s & offset)
{
  assert(this->getNrOfTextureDimensions() == 3 && "3D tiles only");
  if (PyxOutOfMemory::hasFailed(state) || !this->restoreTexels(state)) return FALSE;
  // The buffer's frame: two layers on every side of a framed tile.
  const int frame = 2 * this->uploadframe;
  const SbVec3s size = this->getTextureSize() - SbVec3s(short(2 * this->uploadframe),
                                                        short(2 * this->uploadframe),
                                                        short(2 * this->uploadframe));
  const SbVec3s used = this->uploadframe ? size : this->usedsize;
  SbString errors;
  PyxGLErrors::collect(errors);  // not this write's
  {
    UnpackState unpack(this->dimensions[0], frame, this->dimensions[1]);
    cc_glglue_glTexSubImage3D(PyxGLCapabilities::getGlue(state), GL_TEXTURE_3D, 0, offset[0],
                              offset[1], offset[2], used[0], used[1], used[2],
                              this->getPixelFormat(TRUE), GL_UNSIGNED_BYTE,
                              this->getTexelBuffer());
  }
  this->releaseTexels();
  const int nrerrors = PyxGLErrors::collect(errors);
  if (PyxOutOfMemory::takeInjectedFailure(PyxOutOfMemory::TEXTURE_UPLOAD) ||
      (nrerrors > 0 && PyxGLErrors::holdsOutOfMemory(errors))) {
    SbString what;
    what.sprintf("writing %d x %d x %d texels into a packed texture", used[0], used[1], used[2]);
    PyxOutOfMemory::report(state, "PyxTextureObject::getGLTexture", what.getString());
    return FALSE;
  }
  return TRUE;
}

/*!
  Binds this object's texture in the render context of \a action and
  sets its filters from the interpolation element. Returns FALSE, with
  nothing bound, when the texture could not be made for lack of memory.
*/
SbBool
PyxTextureObject::activateTexture(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  return this->bindTexture(state, action->getCacheContext(),
                           PyxGLInterpolationElement::get(state));
}

SbBool
PyxTextureObject::activateTexture(const PyxVolumeFrame & frame)
{
  return this->bindTexture(frame.state, frame.contextid, frame.interpolation);
}

SbBool
PyxTextureObject::bindTexture(SoState * state, uint32_t contextid, GLint filter)
{
  const uint32_t texid = this->getGLTexture(state, contextid);
  if (texid == 0) return FALSE;
  const GLenum target =
    (this->getNrOfTextureDimensions() == 3) ? GL_TEXTURE_3D : GL_TEXTURE_2D;
  glEnable(target);
  glBindTexture(target, texid);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
  PyxGLErrors::drain("PyxTextureObject::activateTexture", warned_pending_gl_errors);
  return TRUE;
}
