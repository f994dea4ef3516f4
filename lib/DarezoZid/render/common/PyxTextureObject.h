#ifndef ORVANE_PYXTEXTUREOBJECT_H
#define ORVANE_PYXTEXTUREOBJECT_H

/* Orvane: volume rendering for Coin. */

#include <cassert>
#include <vector>

#include <Inventor/SbBox2s.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/SbDict.h>
#include <Inventor/SbVec2s.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/SoType.h>
#include <Inventor/C/glue/gl.h>
#include <Inventor/system/gl.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxVoxelChunk.h"
#include "DarezoZid/render/common/PyxTextureKey.h"

class SoGLRenderAction;
struct PyxVolumeFrame;
class SbString;
class SoState;
class PyxCLUT;
class PyxGLTextureCache;

// The type-system members of every texture-object class, declared and
// defined the way Coin's node macros do it for nodes. The ABSTRACT forms
// have no instance factory.
#define PYX_TEXTURE_OBJECT_ABSTRACT_HEADER(_class_) \
public: \
  static SoType getClassTypeId(void); \
private: \
  friend class PyxTextureObject; \
  static SoType classTypeId

#define PYX_TEXTURE_OBJECT_HEADER(_class_) \
public: \
  static SoType getClassTypeId(void); \
  virtual SoType getTypeId(void) const; \
  static void * createInstance(void); \
private: \
  friend class PyxTextureObject; \
  static SoType classTypeId

#define PYX_TEXTURE_OBJECT_ABSTRACT_SOURCE(_class_) \
  SoType _class_::classTypeId = SoType::badType(); \
  SoType _class_::getClassTypeId(void) { return _class_::classTypeId; }

#define PYX_TEXTURE_OBJECT_SOURCE(_class_) \
  PYX_TEXTURE_OBJECT_ABSTRACT_SOURCE(_class_) \
  SoType _class_::getTypeId(void) const { return _class_::classTypeId; } \
  void * _class_::createInstance(void) { return new _class_; }

// The texels of one texture tile of the current volume, uploaded once
// per render context that draws them. The texels are kept in main
// memory only until an upload: a later upload (another context, or a
// setting the texture depends on changed) converts the tile again from
// the volume, with the settings of the first conversion. Objects
// are shared through a process-wide registry: renderers ask create() for
// the object of a tile, ref() it while they keep it, and call
// activateTexture() before drawing with it.
class PyxTextureObject {
public:
  static void initClass(void);
  static SoType getClassTypeId(void);
  virtual SoType getTypeId(void) const = 0;

  // The object of a page rectangle (2D) or sub-cube (3D) of the current
  // volume, NULL when it would be entirely transparent. Registered but
  // not referenced.
  static PyxTextureObject * create(SoGLRenderAction * action, const PyxCLUT * clut,
                                   const SbVec2s & pagesize, const SbBox2s & cutpage,
                                   int axis, int pageidx);
  // A framed sub-cube also holds two layers of the neighbouring voxels
  // (or repeated edge voxels) on every side. Its texture holds the inner
  // layer around the sub-cube, so that filtering reaches across the
  // sub-cube's faces; the outer layer only lets the inner one's gradients
  // see their neighbours. Framed textures have the sizes they need,
  // which takes non-power-of-two textures.
  static PyxTextureObject * create(SoGLRenderAction * action, const PyxCLUT * clut,
                                   const SbBox3s & cutcube, SbBool framed = FALSE);
  // The same, with the volume, palette decision and lighting of frame.
  static PyxTextureObject * create(const PyxVolumeFrame & frame, const PyxCLUT * clut,
                                   const SbVec2s & pagesize, const SbBox2s & cutpage,
                                   int axis, int pageidx);
  static PyxTextureObject * create(const PyxVolumeFrame & frame, const PyxCLUT * clut,
                                   const SbBox3s & cutcube, SbBool framed = FALSE);

  virtual int isPaletted(void) const = 0;
  // Whether the texels were converted with the shift and offset of clut.
  SbBool mapsIndicesLike(const PyxCLUT * clut) const;
  // Whether the object holds palette indices that clut colours as its
  // own: clut can be a palette, and the indices follow its mapping.
  SbBool isPaletteFor(const PyxCLUT * clut) const;
  // Zeroes the texels outside the used part of usedsize texels.
  virtual void clearOutside(const SbVec3s & usedsize) = 0;
  virtual int getNrOfTextureDimensions(void) const = 0;

  void ref(void);
  void unref(void);
  int getRefCount(void) const;

  // The texel buffer's dimensions.
  const SbVec3s & getDimensions(void) const;
  void setDimensions(const SbVec3s & dimensions);
  // The layers of the buffer on each side that the texture leaves out:
  // 1 for framed sub-cubes, otherwise 0.
  int getUploadFrame(void) const { return this->uploadframe; }
  // The dimensions of the texture in OpenGL.
  SbVec3s getTextureSize(void) const;
  const PyxTextureKey & getKey(void) const;

  // The texture name in the action's render context, uploaded first
  // when there is none valid there; 0 when the upload failed for lack
  // of memory.
  uint32_t getGLTexture(SoGLRenderAction * action);
  // Binds the texture and sets its filters from the interpolation
  // element; FALSE, binding nothing, when there is no texture to draw
  // with (the volume ran out of memory in this context). Activating a
  // palette is the caller's task.
  SbBool activateTexture(SoGLRenderAction * action);
  // The same in the context and with the filter of frame.
  SbBool activateTexture(const PyxVolumeFrame & frame);
  // Writes the texels of a 3D tile's own voxels (its frame left out)
  // into the bound 3D texture at offset, converting them again when an
  // upload has released them, and releases them after; no texture of its
  // own is made. FALSE when there were no texels to write.
  SbBool writeInterior(SoState * state, const SbVec3s & offset);
  // The client format of the texels as the lookup programs read them.
  GLenum getLookupPixelFormat(void) const { return this->getPixelFormat(TRUE); }
  // Whether the 2D texture uploaded into the context holds the framed
  // buffer whole (the tile starts one texel in) or only its interior.
  SbBool holdsFrame(uint32_t contextid) const;

  // Whether obj is of type (or a type derived from it).
  static SbBool isOfType(const PyxTextureObject * obj, SoType type);

  // Whether the texels are in main memory: from the conversion until
  // the next upload.
  virtual SbBool holdsTexels(void) const = 0;
  // The bytes of the texel buffers all texture objects hold now, and
  // the number of tile conversions so far: what memory and time the
  // texels cost, for tests and benchmarks.
  static size_t getHeldTexelBytes(void);
  static unsigned long getConversionCount(void);

protected:
  PyxTextureObject(void);
  virtual ~PyxTextureObject();

  // The texels to upload.
  virtual const void * getTexelBuffer(void) = 0;
  // Frees the texels; a later upload converts them again.
  virtual void releaseTexels(void) = 0;
  // The table the texels were converted with.
  virtual const PyxCLUT * getConversionCLUT(void) const = 0;
  // Their pixel format, when palettes are looked up by fragment program
  // (lookupprogram) or else.
  virtual GLenum getPixelFormat(SbBool lookupprogram) const = 0;

  // The texel buffer at buffer, allocated on the first call with
  // components texels per voxel: (w + 2) x (h + 2) zeroed texels for a
  // 2D page with its frame, w x h x d for a 3D sub-cube, left for the
  // conversion and clearOutside() unless zeroed is asked for. Throws
  // std::bad_alloc without the memory.
  template <class Texel>
  Texel * texelBuffer(Texel *& buffer, size_t components = 1, SbBool zeroed = FALSE) {
    if (!buffer) {
      const SbVec3s & d = this->dimensions;
      const SbBool is2d = this->getNrOfTextureDimensions() == 2;
      const size_t count = is2d ? (size_t(d[0]) + 2) * (size_t(d[1]) + 2)
        : size_t(d[0]) * size_t(d[1]) * size_t(d[2]);
      buffer = PyxOutOfMemory::allocate<Texel>(count * components, is2d || zeroed);
      this->texelbytes = count * components * sizeof(Texel);
      PyxTextureObject::heldtexelbytes += this->texelbytes;
    }
    return buffer;
  }

  // Frees a buffer of texelBuffer().
  template <class Texel>
  void freeTexelBuffer(Texel *& buffer) {
    if (!buffer) return;
    delete[] buffer;
    buffer = NULL;
    PyxTextureObject::heldtexelbytes -= this->texelbytes;
    this->texelbytes = 0;
  }

  // Zeroes the texels of the buffer outside the used part: clearOutside2D()
  // or clearOutside3D() by the texture's dimensions.
  template <class Texel>
  void clearOutsideUsed(Texel * texels, const SbVec3s & used) const {
    assert(texels);
    if (this->getNrOfTextureDimensions() == 2) {
      assert(used[2] == 1 && "texsize[2] == 1");
      clearOutside2D(texels, this->dimensions, used);
    }
    else {
      clearOutside3D(texels, this->dimensions, used);
    }
  }

  // Zeroes the texels of a bordered 2D buffer of (dims[0] + 2) x
  // (dims[1] + 2) texels outside the used (used[0] + 2) x (used[1] + 2).
  template <class Texel>
  static void clearOutside2D(Texel * texels, const SbVec3s & dims, const SbVec3s & used) {
    const int rowlength = dims[0] + 2;
    const int nrrows = dims[1] + 2;
    for (int y = 0; y < nrrows; y++) {
      Texel * row = texels + size_t(y) * rowlength;
      const int first = (y >= used[1] + 2) ? 0 : used[0] + 2;
      for (int x = first; x < rowlength; x++) row[x] = 0;
    }
  }

  // Zeroes the texels of a dims-sized 3D buffer outside the box used.
  template <class Texel>
  static void clearOutside3D(Texel * texels, const SbVec3s & dims, const SbVec3s & used) {
    const size_t layer = size_t(dims[0]) * size_t(dims[1]);
    for (int z = used[2]; z < dims[2]; z++) {
      Texel * t = texels + layer * z;
      for (size_t i = 0; i < layer; i++) t[i] = 0;
    }
    for (int z = 0; z < used[2] && z < dims[2]; z++) {
      for (int y = 0; y < dims[1]; y++) {
        Texel * row = texels + layer * z + size_t(dims[0]) * y;
        const int first = (y >= used[1]) ? 0 : used[0];
        for (int x = first; x < dims[0]; x++) row[x] = 0;
      }
    }
  }

private:
  PyxTextureObject(const PyxTextureObject &);
  PyxTextureObject & operator=(const PyxTextureObject &);

  static PyxTextureObject * createTexture(const PyxVolumeFrame & frame,
                                          const PyxCLUT * clut,
                                          const SbVec3s & size,
                                          const SbBox3s & cutcube,
                                          const SbBox2s & cutpage,
                                          int axis, int pageidx, SbBool framed);
  static PyxTextureObject * convertTile(SoState * state, const PyxCLUT * clut,
                                        SoType type, const SbVec3s & dims,
                                        const PyxTextureKey & key, SbBool & invisible);
  SbBool convertTexels(SoState * state, const PyxCLUT * clut, const PyxTextureKey & key,
                       const PyxVoxelChunk::TransferSettings & settings,
                       SbBool & invisible);
  SbBool restoreTexels(SoState * state);
  static void releaseVolumeTextures(uint32_t volumeid, uint32_t contextid);
  static void releaseContextTextures(SbDictKeyType hash, void * list, void * closure);
  void releaseGLCaches(uint32_t contextid);
  uint32_t abandonUpload(SoState * state, PyxGLTextureCache * cache, SbBool wasinvalid,
                         uint32_t texid, const char * what);
  struct TextureRecipe;
  static TextureRecipe chooseRecipe(const PyxVolumeFrame & frame, const PyxCLUT * clut,
                                    SbBool is2d);
  static PyxTextureObject * findRegistered(const PyxTextureKey & key,
                                           const TextureRecipe & recipe,
                                           const PyxCLUT * clut);
  static void registerType(SoType & classtypeid, SoType parent, const char * name,
                           SoType::instantiationMethod method);
  static void cleanClass(void);

  typedef std::vector<PyxGLTextureCache *> CacheList;
  // The caches of one render context, oldest first.
  struct ContextCaches {
    ContextCaches(void) : contextid(0), framed(FALSE) {}
    uint32_t contextid;
    // How the 2D uploads into this context took the framed buffer.
    SbBool framed;
    CacheList caches;
  };

  void registerObject(const PyxTextureKey & key);
  void unregisterObject(void);
  ContextCaches * findContext(uint32_t contextid);
  static SbBool framedUploadFits(const cc_glglue * glue, const SbVec3s & dimensions);
  uint32_t findValidTexture(SoState * state, uint32_t contextid);

  // The upload, step by step: how the texels go (decided first), a new
  // texture name, the texels sent, and the cache kept.
  struct UploadFormat {
    GLenum target;
    GLint internalformat;
    GLenum pixelformat;
    // 2D: the framed buffer is uploaded whole, not only its interior.
    SbBool framed;
  };
  uint32_t getGLTexture(SoState * state, uint32_t contextid);
  SbBool bindTexture(SoState * state, uint32_t contextid, GLint filter);
  uint32_t upload(SoState * state, uint32_t contextid);
  UploadFormat chooseUploadFormat(const cc_glglue * glue, SoState * state,
                                  SbBool lighting) const;
  static uint32_t makeTexture(const cc_glglue * glue, GLenum target);
  SbVec3s uploadedSize(const UploadFormat & format) const;
  SbString describeUpload(const char * doing, const UploadFormat & format) const;
  void sendTexels(const cc_glglue * glue, const UploadFormat & format,
                  const void * texels) const;
  void warnUploadErrors(const SbString & errors, const UploadFormat & format,
                        const void * texels) const;
  void keepTexture(uint32_t contextid, PyxGLTextureCache * cache, uint32_t texid,
                   SbBool framed);
  void releaseGLCaches(void);

  static SoType classTypeId;
  static SbDict * registry;
  static size_t heldtexelbytes;
  static unsigned long conversioncount;

  SbVec3s dimensions;
  // What converts the tile again: the tile's used size, the volume's
  // size and voxel size, and the settings of the first conversion.
  SbVec3s usedsize;
  SbVec3s volumedimensions;
  unsigned int voxelbytes;
  PyxVoxelChunk::TransferSettings conversion;
  size_t texelbytes;
  int uploadframe;
  int32_t refcounter;
  // An object is drawn in one context or a few: a short list, searched
  // for every tile drawn, is cheaper than a hash table per object.
  std::vector<ContextCaches> glcaches;
  PyxTextureKey key;
  SbBool registered;
};

#endif /* !ORVANE_PYXTEXTUREOBJECT_H */
