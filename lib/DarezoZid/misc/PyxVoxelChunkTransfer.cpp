/*
  The conversion of a cut voxel chunk into the texels of a texture
  object. Kept apart from the chunk's storage since it is the part that
  knows about transfer functions, tables, lighting and texture objects.
*/

#include "DarezoZid/misc/PyxVoxelChunk.h"

#include <cassert>
#include <vector>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/misc/PyxTexelConversion.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/Pyx2DPaletteTexture.h"
#include "DarezoZid/render/common/Pyx2DRGBATexture.h"
#include "DarezoZid/render/common/Pyx3DPaletteGradientTexture.h"
#include "DarezoZid/render/common/PyxPaletteTexture.h"
#include "DarezoZid/render/common/PyxRGBATexture.h"

namespace {

SbBool warned_16bit_2d = FALSE;
SbBool warned_16bit_3d = FALSE;

const char * const SIXTEEN_BIT_WARNING =
  "16 bits pr voxel unit size is not properly implemented "
  "yet. Voxels will therefore be scaled down to 8 bits.";

struct Conversion {
  int shift;
  int offset;
  const PyxCLUT * clut;
  PyxRGBATexture * rgba;       // exactly one of rgba and palette is set
  PyxPaletteTexture * palette;

  void rgbaMap(uint32_t map[256]) const {
    PyxTexelConversion::makeRGBAMap(this->shift, this->offset,
                                    this->clut->getRGBATable(),
                                    this->clut->getNumEntries(), map);
  }
  void paletteMap(uint8_t map[256]) const {
    PyxTexelConversion::makePaletteMap(this->shift, this->offset, map);
  }
};

void
transfer2D(const uint8_t * voxels, const SbVec3s & dims, const Conversion & conv,
           SbBool & invisible)
{
  assert(dims[2] == 1 && "this->getDimensions()[2] == 1");
  PyxTextureObject * texobj = conv.rgba ? static_cast<PyxTextureObject *>(conv.rgba)
    : static_cast<PyxTextureObject *>(conv.palette);
  const int rowlength = texobj->getDimensions()[0] + 2;
  assert(dims[0] <= rowlength && dims[1] <= texobj->getDimensions()[1] + 2);

  if (conv.rgba) {
    uint32_t map[256];
    conv.rgbaMap(map);
    invisible = !PyxTexelConversion::pageToRGBA(voxels, dims[0], dims[1], map,
                                                conv.rgba->getRGBABuffer(), rowlength);
  }
  else {
    uint8_t map[256];
    conv.paletteMap(map);
    PyxTexelConversion::pageToIndex(voxels, dims[0], dims[1], map,
                                    conv.palette->getIndexBuffer(), rowlength);
    invisible = FALSE;
  }
}

void
transfer3D(const PyxVoxelChunk::TransferSettings & settings, const uint8_t * voxels,
           const SbVec3s & dims, const Conversion & conv, SbBool & invisible)
{
  const SbBool lighting = settings.lighting;
  const SbVec3f & direction = settings.lightdirection;
  const float intensity = settings.lightintensity;
  const SbBool flipped = PyxUtil::flippedYAxisEnabled();

  if (conv.rgba) {
    const SbVec3s & texdims = conv.rgba->getDimensions();
    assert(dims[0] <= texdims[0] && dims[1] <= texdims[1] && dims[2] <= texdims[2]);
    uint32_t map[256];
    conv.rgbaMap(map);
    uint32_t * texels = conv.rgba->getRGBABuffer();
    const SbBool seen = lighting
      ? PyxTexelConversion::cubeToLitRGBA(voxels, dims, flipped, map, direction,
                                          intensity, texels, texdims)
      : PyxTexelConversion::cubeToRGBA(voxels, dims, flipped, map, texels, texdims);
    invisible = !seen;
    return;
  }

  const SbVec3s & texdims = conv.palette->getDimensions();
  assert(dims[0] <= texdims[0] && dims[1] <= texdims[1] && dims[2] <= texdims[2]);
  uint8_t map[256];
  conv.paletteMap(map);
  // The texel layout follows the object: only the gradient texture has
  // room for the gradient beside the index.
  if (conv.palette->getTypeId() == Pyx3DPaletteGradientTexture::getClassTypeId()) {
    PyxTexelConversion::cubeToIndexGradient(voxels, dims, flipped, map,
                                            conv.palette->getIndexBuffer(), texdims);
  }
  else {
    PyxTexelConversion::cubeToIndex(voxels, dims, flipped, map,
                                    conv.palette->getIndexBuffer(), texdims);
  }
  invisible = FALSE;
}

} // namespace

/*!
  The shift and offset of the state's transfer function and the state's
  lighting, as a conversion on that state uses them.
*/
PyxVoxelChunk::TransferSettings
PyxVoxelChunk::TransferSettings::of(SoState * state)
{
  const SoTransferFunctionElement * tfelement = SoTransferFunctionElement::getInstance(state);
  assert(tfelement != NULL && "tfelement != NULL");
  SoTransferFunction * transferfunc = tfelement->getTransferFunction();
  assert(transferfunc != NULL && "transferfunc != NULL");
  assert(PyxLightingElement::getInstance(state) != NULL && "lightelem != NULL");

  TransferSettings settings;
  settings.shift = transferfunc->shift.getValue();
  settings.offset = transferfunc->offset.getValue();
  settings.lighting = PyxLightingElement::get(state);
  PyxLightingElement::getDirectionAndIntensity(state, settings.lightdirection,
                                               settings.lightintensity);
  return settings;
}

/*!
  Fills the texels of \a texobj from this chunk: RGBA colours looked up
  in \a clut, or palette indices, after the shift and offset of \a
  settings (computed without overflow; an index outside the table
  gives transparent black, a palette byte is the index modulo 256). 2D
  texture objects take a bordered page, 3D ones a sub-cube, lit when
  the settings say so. 16-bit voxels are converted through
  their high byte. \a invisible is set when every RGBA texel written has
  alpha 0; it is never set for palette textures.
*/
void
PyxVoxelChunk::transfer(const TransferSettings & settings, const PyxCLUT * clut,
                        PyxTextureObject * texobj, SbBool & invisible) const
{
  assert(clut != NULL);

  const SbBool rgbatex =
    PyxTextureObject::isOfType(texobj, PyxRGBATexture::getClassTypeId());
  const SbBool palettetex =
    PyxTextureObject::isOfType(texobj, PyxPaletteTexture::getClassTypeId());
  assert(((rgbatex && !palettetex) || (!rgbatex && palettetex)) &&
         "(rgbatex && !palettetex) || (!rgbatex && palettetex)");
  (void)palettetex;

  Conversion conv;
  conv.shift = settings.shift;
  conv.offset = settings.offset;
  conv.clut = clut;
  conv.rgba = rgbatex ? static_cast<PyxRGBATexture *>(texobj) : NULL;
  conv.palette = rgbatex ? NULL : static_cast<PyxPaletteTexture *>(texobj);

  const PyxRef<const PyxCLUT> heldclut(clut);
  if (conv.palette) conv.palette->setCLUT(clut);

  const SoType type = texobj->getTypeId();
  const SbBool is2d = type == Pyx2DRGBATexture::getClassTypeId() ||
    type == Pyx2DPaletteTexture::getClassTypeId();

  const uint8_t * voxels = this->buffer;
  std::vector<uint8_t> highbytes;
  if (this->unitsize == 2) {
    PyxUtil::postWarningOnce(is2d ? warned_16bit_2d : warned_16bit_3d,
                             is2d ? "PyxVoxelChunk::transfer2D" : "PyxVoxelChunk::transfer3D",
                             "%s", SIXTEEN_BIT_WARNING);
    const size_t count = this->bufferSize() / 2;
    highbytes.resize(count);
    PyxTexelConversion::highBytes(this->getBuffer16(), count, highbytes.data());
    voxels = highbytes.data();
  }

  invisible = TRUE;
  if (is2d) transfer2D(voxels, this->dimensions, conv, invisible);
  else transfer3D(settings, voxels, this->dimensions, conv, invisible);
}
