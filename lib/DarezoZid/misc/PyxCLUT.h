#ifndef ORVANE_PYXCLUT_H
#define ORVANE_PYXCLUT_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbBasic.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

class SoGLRenderAction;
class SoNode;
class SoTransferFunctionElement;
struct PyxCLUTContextStorage;

// A colour lookup table: palette index -> RGBA bytes, for one transfer
// function state and alpha policy. Tables are reference counted and
// shared; renderers get theirs from getCLUT():
//
//   const PyxCLUT * clut = PyxCLUT::getCLUT(SoTransferFunctionElement::getInstance(state),
//                                           PyxCLUT::ALPHA_AS_IS);
//   clut->ref();      // while it is kept
//   ...
//   clut->unref();
//
// For palette-index textures the table is activated on the GPU before
// drawing, through an ARB fragment program reading a 256-texel 1D
// texture or through the paletted-texture extension.
class PyxCLUT {
public:
  // The numbers of the slice nodes' alphaUse fields, which may hold any
  // int; the fixed type keeps every such value a valid AlphaUse.
  enum AlphaUse : int {
    ALPHA_AS_IS = 0,
    ALPHA_OPAQUE = 1,
    ALPHA_BINARY = 2
  };

  // The number of entries of a table that can be a palette.
  static constexpr unsigned int PALETTE_SIZE = 256;

  enum PaletteDataType {
    INTS = 0,
    FLOATS = 1
  };

  // What the palette-index texture drawn next is.
  enum TextureType {
    TEXTURE2D = 0,
    TEXTURE3D = 1,
    TEXTURE3D_GRADIENT = 2 // index in red, gradient in green, blue, alpha
  };

  // How activate() makes a table the palette in a context.
  enum ActivationPath {
    NO_ACTIVATION = 0,
    FRAGMENT_PROGRAM = 1,
    PALETTE_EXTENSION = 2
  };

  PyxCLUT(unsigned int nrentries, const uint8_t * rgba, AlphaUse alphause);
  PyxCLUT(unsigned int nrentries, unsigned int nrcomponents, const float * values,
          AlphaUse alphause);

  void ref(void) const;
  void unref(void) const;
  int32_t getRefCount(void) const { return this->refcount; }

  unsigned int getNumEntries(void) const { return this->nrentries; }
  unsigned int getNumComponents(void) const { return this->nrcomponents; }
  PaletteDataType getDataType(void) const { return this->datatype; }
  uint32_t getChecksum(void) const { return this->checksum; }
  AlphaUse getAlphaUse(void) const { return this->alphause; }
  void getTransparencyThresholds(uint32_t & low, uint32_t & high) const;

  // Indices at or beyond the number of entries give transparent black.
  void lookupRGBA(unsigned int idx, uint8_t rgba[4]) const;
  // getNumEntries() * 4 bytes of RGBA.
  const uint8_t * getRGBATable(void) const;

  void setTransparencyThresholds(uint32_t low, uint32_t high);
  void setAlphaUse(AlphaUse alphause);
  // The shift and offset that map voxel values to this table's indices.
  // Textures of indices made with others do not fit the table; the
  // colours alone (and so equality) do not depend on them.
  void setIndexMapping(int shift, int offset);
  int getIndexShift(void) const { return this->indexshift; }
  int getIndexOffset(void) const { return this->indexoffset; }

  SbBool operator==(const PyxCLUT & other) const;
  SbBool operator!=(const PyxCLUT & other) const;

  // Whether textures hold palette indices in this render: the data node
  // allows it and the context can look palettes up.
  static SbBool usePaletteTextures(SoGLRenderAction * action);
  // The same for textures drawn with clut: only a 256-entry table can be
  // a palette; with any other the textures hold RGBA.
  static SbBool usePaletteTextures(SoGLRenderAction * action, const PyxCLUT * clut);
  // Whether clut has the 256 entries a palette needs.
  static SbBool isPaletteSized(const PyxCLUT * clut);
  static SbBool usePaletteExtension(const cc_glglue * glue);
  static SbBool useFragmentProgramLookup(const cc_glglue * glue);
  // The path activate() takes in a context (the fragment program first).
  static ActivationPath getActivationPath(const cc_glglue * glue);

  // Makes the table the palette of the texture drawn next, in the
  // current context contextid; deactivate() undoes it. Only 256-entry
  // tables can be activated.
  void activate(uint32_t contextid, TextureType kind) const;
  void deactivate(const cc_glglue * glue) const;

  // The shared table of the element's transfer function and alpha
  // policy, NULL when there is no transfer function. The caller does not
  // own it: ref() it to keep it.
  static const PyxCLUT * getCLUT(const SoTransferFunctionElement * elem, AlphaUse alphause);
  // Called by a transfer function node's destructor: the cache lets go
  // of its tables.
  static void forgetTransferFunction(const SoNode * node);
  // How many tables the cache holds a reference to.
  static size_t getNumCachedTables(void);

  // Float to byte for colour values: value * 255 truncated, values
  // outside [0, 1] clamped first, NaN giving 0.
  static uint8_t floatToByte(float value);

private:
  ~PyxCLUT();
  PyxCLUT(const PyxCLUT &);
  PyxCLUT & operator=(const PyxCLUT &);

  static PyxCLUT * makeCLUT(const SoTransferFunctionElement * elem, AlphaUse alphause);

  void initialize(void);
  void regenerateGLColors(void);
  void sourceEntry(unsigned int idx, uint8_t rgba[4]) const;
  void releaseContextTextures(void);
  void releaseContextStorages(void);
  PyxCLUTContextStorage * getContextStorage(uint32_t contextid) const;
  void activateFragmentProgram(const cc_glglue * glue, uint32_t contextid,
                               TextureType kind) const;
  void activatePalette(const cc_glglue * glue, TextureType kind) const;

  static void initFragmentProgram(const cc_glglue * glue, uint32_t programs[3]);
  // The context's resource manager releases the table's 1D texture
  // there through this (closure: the table).
  static void contextDestructionCB(void * closure, uint32_t contextid);

  unsigned int nrentries;
  unsigned int nrcomponents;
  PaletteDataType datatype;
  std::vector<uint8_t> intdata;
  std::vector<float> floatdata;
  uint32_t checksum;
  uint32_t transparencythresholds[2];
  AlphaUse alphause;
  int indexshift;
  int indexoffset;
  std::vector<uint8_t> glcolors;
  mutable int32_t refcount;
  mutable std::vector<PyxCLUTContextStorage *> contextstorages;
};

#endif /* !ORVANE_PYXCLUT_H */
