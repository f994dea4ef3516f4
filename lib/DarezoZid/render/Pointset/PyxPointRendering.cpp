/*!
  \class PyxPointRendering PyxPointRendering.h DarezoZid/render/Pointset/PyxPointRendering.h
  \brief Draws a volume as GL points in its transfer-function colours.

  Each voxel is looked up in the table of the current transfer function
  as it is (shift and offset are not applied; the remap range is, by the
  table); voxels whose colour has alpha 0 are skipped. 16-bit voxels are
  drawn by their high byte, as the texel conversion does. Point size,
  blending and depth test are the caller's.
*/

#include "DarezoZid/render/Pointset/PyxPointRendering.h"

#include <cassert>
#include <cstring>

#include <GL/gl.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>

#include "DarezoZid/misc/PyxCLUT.h"

namespace {

template <class Voxel>
inline unsigned int
voxelByte(Voxel v)
{
  return (sizeof(Voxel) == 2) ? (unsigned int)(v >> 8) : (unsigned int)(v);
}

template <class Voxel>
void
emitPoints(const Voxel * voxels, const SbVec3s & dims, const uint32_t map[256])
{
  const int dx = dims[0], dy = dims[1], dz = dims[2];
  const float hx = float(dx) / 2.0f, hy = float(dy) / 2.0f, hz = float(dz) / 2.0f;
  uint8_t alphaonly[4] = { 0, 0, 0, 0xff };
  uint32_t alpha;
  memcpy(&alpha, alphaonly, 4);
  const Voxel * v = voxels;
  for (int z = 0; z < dz; z++) {
    for (int y = 0; y < dy; y++) {
      for (int x = 0; x < dx; x++, v++) {
        const uint32_t & colour = map[voxelByte(*v)];
        if (!(colour & alpha)) continue;
        glColor4ubv(reinterpret_cast<const GLubyte *>(&colour));
        glVertex3f(float(x) - hx, float(y) - hy, float(z) - hz);
      }
    }
  }
}

} // namespace

/*!
  Draws the volume of the voxel-block element as points, in the colours
  of the current transfer function with its alpha as is.
*/
void
PyxPointRendering::render(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  if (!vbelem || !vbelem->isValidVolume()) return;
  const PyxCLUT * clut = PyxCLUT::getCLUT(SoTransferFunctionElement::getInstance(state),
                                          PyxCLUT::ALPHA_AS_IS);
  if (!clut) return;

  // The table has at most 256 entries a byte can reach; beyond its end
  // voxels are transparent.
  uint32_t map[256];
  for (unsigned int i = 0; i < 256; i++) {
    uint8_t rgba[4];
    clut->lookupRGBA(i, rgba);
    memcpy(&map[i], rgba, 4);
  }

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_3D);
  glBegin(GL_POINTS);
  const SbVec3s & dims = vbelem->getVoxelCubeDimensions();
  if (vbelem->getBytesPrVoxel() == 2) {
    emitPoints(reinterpret_cast<const uint16_t *>(vbelem->getVoxels()), dims, map);
  }
  else {
    emitPoints(vbelem->getVoxels(), dims, map);
  }
  glEnd();
  glPopAttrib();
}
