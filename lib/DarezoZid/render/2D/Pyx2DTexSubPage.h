#ifndef ORVANE_PYX2DTEXSUBPAGE_H
#define ORVANE_PYX2DTEXSUBPAGE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbVec2f.h>
#include <Inventor/SbVec2s.h>
#include <Inventor/SbVec3f.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxRef.h"

class SoGLRenderAction;
class PyxCLUT;
class PyxTextureObject;
struct PyxVolumeFrame;

// One tile of a 2D texture page: a quad with one 2D texture object.
class Pyx2DTexSubPage {
public:
  // The forms with an action gather its frame and go on as those
  // without, which draw with the context and settings of a frame.
  Pyx2DTexSubPage(SoGLRenderAction * action, PyxTextureObject * texobj,
                  const SbVec2s & pagesize, const SbVec2s & texsize);
  Pyx2DTexSubPage(PyxTextureObject * texobj, const SbVec2s & pagesize,
                  const SbVec2s & texsize);
  ~Pyx2DTexSubPage();

  void render(SoGLRenderAction * action, const SbVec3f & origin,
              const SbVec3f & widthvec, const SbVec3f & heightvec) const;
  void render(const PyxVolumeFrame & frame, const SbVec3f & origin,
              const SbVec3f & widthvec, const SbVec3f & heightvec) const;

  void setPalette(const PyxCLUT * newclut);
  SbBool isPaletted(void) const;
  const PyxTextureObject * getTextureObject(void) const { return this->texobj; }

private:
  Pyx2DTexSubPage(const Pyx2DTexSubPage &);
  Pyx2DTexSubPage & operator=(const Pyx2DTexSubPage &);

  void renderQuad(const PyxVolumeFrame & frame, const SbVec3f * corners) const;
  void mapOntoFrameInterior(SbVec2f & texmin, SbVec2f & texmax) const;
  static void renderOutline(const SbVec3f * corners);

  // Used texels over texture size: 40 of 64 gives 0.625.
  SbVec2f texmaxcoord;
  // Voxels held over sub-page size: 32 of 128 shrinks that side to 0.25.
  SbVec2f quadscale;
  PyxRef<const PyxCLUT> clut;
  PyxRef<PyxTextureObject> texobj;
};

#endif /* !ORVANE_PYX2DTEXSUBPAGE_H */
