/*!
  \class Pyx2DTexSubPage Pyx2DTexSubPage.h DarezoZid/render/2D/Pyx2DTexSubPage.h
  \brief One tile of a 2D texture page: a quad with one texture object.

  A tile covers at most the page's sub-page size in voxels. The tiles
  of the last column and row cover less: their quad is scaled down to
  the voxels they hold and their texture coordinates stop where the
  used texels end.
*/

#include "DarezoZid/render/2D/Pyx2DTexSubPage.h"

#include <cassert>

#include <Inventor/C/tidbits.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/system/gl.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/PyxTextureObject.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

namespace {

enum RenderStyle {
  TEXTURED = 0,
  TEXTURED_AND_OUTLINED = 1,
  OUTLINED = 2
};

int
render_style(const PyxVolumeFrame & frame)
{
  if (frame.outlined) return OUTLINED;
  return PyxUtil::sliceRenderStyle();
}

} // namespace

/*!
  \a pagesize is the page's full sub-page size and \a texsize the voxels
  this tile really covers (at most \a pagesize).
*/
Pyx2DTexSubPage::Pyx2DTexSubPage(SoGLRenderAction *, PyxTextureObject * texobj,
                                 const SbVec2s & pagesize, const SbVec2s & texsize)
  : Pyx2DTexSubPage(texobj, pagesize, texsize)
{
}

Pyx2DTexSubPage::Pyx2DTexSubPage(PyxTextureObject * texobj, const SbVec2s & pagesize,
                                 const SbVec2s & texsize)
  : texmaxcoord(1.0f, 1.0f), quadscale(1.0f, 1.0f), texobj(texobj)
{
  assert(pagesize[0] >= 0 && pagesize[1] >= 0);
  assert(coin_is_power_of_two(pagesize[0]) && coin_is_power_of_two(pagesize[1]));
  assert(texsize[0] <= pagesize[0] && texsize[1] <= pagesize[1]);

  const SbVec3s & texdims = this->texobj->getDimensions();
  assert(texdims[2] == 1 &&
         "Cannot initialize a 2D-texture subpage with a 3D-texture object");

  if (texdims[0] != texsize[0] || texdims[1] != texsize[1]) {
    this->texmaxcoord.setValue(float(texsize[0]) / float(texdims[0]),
                               float(texsize[1]) / float(texdims[1]));
  }
  if (pagesize != texsize) {
    this->quadscale.setValue(float(texsize[0]) / float(pagesize[0]),
                             float(texsize[1]) / float(pagesize[1]));
  }
}

Pyx2DTexSubPage::~Pyx2DTexSubPage()
{
}

/*!
  The table the tile is drawn with when its texture holds palette
  indices.
*/
void
Pyx2DTexSubPage::setPalette(const PyxCLUT * newclut)
{
  this->clut = newclut;
}

SbBool
Pyx2DTexSubPage::isPaletted(void) const
{
  return this->texobj->isPaletted() ? TRUE : FALSE;
}

/*!
  Draws the tile as the parallelogram \a origin, \a origin + \a widthvec,
  \a origin + \a widthvec + \a heightvec, \a origin + \a heightvec, where
  the vectors span a full sub-page.
*/
void
Pyx2DTexSubPage::render(SoGLRenderAction * action, const SbVec3f & origin,
                        const SbVec3f & widthvec, const SbVec3f & heightvec) const
{
  this->render(PyxVolumeFrame::gatherState(action), origin, widthvec, heightvec);
}

void
Pyx2DTexSubPage::render(const PyxVolumeFrame & frame, const SbVec3f & origin,
                        const SbVec3f & widthvec, const SbVec3f & heightvec) const
{
  const SbVec3f width = widthvec * this->quadscale[0];
  const SbVec3f height = heightvec * this->quadscale[1];
  const SbVec3f corners[4] = {
    origin, origin + height, origin + height + width, origin + width
  };

  const int style = render_style(frame);
  if (style != OUTLINED) this->renderQuad(frame, corners);
  if (style != TEXTURED) Pyx2DTexSubPage::renderOutline(corners);
}

void
Pyx2DTexSubPage::renderQuad(const PyxVolumeFrame & frame, const SbVec3f * corners) const
{
  if (!this->texobj->activateTexture(frame)) return;
  const SbBool paletted = this->isPaletted();
  if (paletted) {
    assert(this->clut != NULL);
    this->clut->activate(frame.contextid, PyxCLUT::TEXTURE2D);
  }
  if (PyxUtil::textureModulationDisabled()) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

  SbVec2f texmin(0.0f, 0.0f), texmax(this->texmaxcoord);
  if (this->texobj->holdsFrame(frame.contextid)) {
    this->mapOntoFrameInterior(texmin, texmax);
  }
  glBegin(GL_QUADS);
  glTexCoord2f(texmin[0], texmax[1]);
  glVertex3fv(corners[1].getValue());
  glTexCoord2f(texmax[0], texmax[1]);
  glVertex3fv(corners[2].getValue());
  glTexCoord2f(texmax[0], texmin[1]);
  glVertex3fv(corners[3].getValue());
  glTexCoord2f(texmin[0], texmin[1]);
  glVertex3fv(corners[0].getValue());
  glEnd();

  if (paletted) this->clut->deactivate(frame.glue);
}

// A texture that holds the whole framed buffer is d + 2 texels wide,
// the tile starting one texel in: s maps to (1 + s * d) / (d + 2).
void
Pyx2DTexSubPage::mapOntoFrameInterior(SbVec2f & texmin, SbVec2f & texmax) const
{
  const SbVec3s & d = this->texobj->getDimensions();
  for (int i = 0; i < 2; i++) {
    const float framed = float(d[i]) + 2.0f;
    texmin[i] = (1.0f + texmin[i] * float(d[i])) / framed;
    texmax[i] = (1.0f + texmax[i] * float(d[i])) / framed;
  }
}

// Texturing stays off afterwards; the next tile's activation turns it
// on again.
void
Pyx2DTexSubPage::renderOutline(const SbVec3f * corners)
{
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_LINE_LOOP);
  glVertex3fv(corners[1].getValue());
  glVertex3fv(corners[2].getValue());
  glVertex3fv(corners[3].getValue());
  glVertex3fv(corners[0].getValue());
  glEnd();
}
