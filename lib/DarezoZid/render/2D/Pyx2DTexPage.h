#ifndef ORVANE_PYX2DTEXPAGE_H
#define ORVANE_PYX2DTEXPAGE_H

/* Orvane: volume rendering for Coin. */

#include <memory>
#include <vector>

#include <Inventor/SbVec2s.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxRef.h"
#include "DarezoZid/render/2D/Pyx2DTexSubPage.h"

class SoGLRenderAction;
class SoState;
class PyxCLUT;
struct PyxVolumeFrame;

// One axis-aligned slice of the current volume, drawn as a grid of
// power-of-two sub-pages that are built the first time they are drawn.
class Pyx2DTexPage {
public:
  // A tile of the grid. A tile whose texels are all transparent has no
  // drawable and is marked invisible.
  struct SubPage {
    std::unique_ptr<Pyx2DTexSubPage> page;
    uint32_t volumedataid;
    SbBool invisible;
  };

  // The forms with an action gather its frame and go on as those with
  // a frame, which draw with the volume and settings of the frame.
  Pyx2DTexPage(SoGLRenderAction * action, unsigned int axis,
               unsigned int sliceidx, const SbVec2s & subpagetexsize);
  Pyx2DTexPage(const PyxVolumeFrame & frame, unsigned int axis,
               unsigned int sliceidx, const SbVec2s & subpagetexsize);
  ~Pyx2DTexPage();

  void render(SoGLRenderAction * action, const SbVec3f & origin,
              const SbVec3f & widthvec, const SbVec3f & heightvec);
  void render(const PyxVolumeFrame & frame, const SbVec3f & origin,
              const SbVec3f & widthvec, const SbVec3f & heightvec);

  void setPalette(const PyxCLUT * newclut);
  const PyxCLUT * getPalette(void) const;

  SubPage * getSubPage(SoState * state, int col, int row);
  // NULL when the tile's texels found no memory.
  SubPage * buildSubPage(SoGLRenderAction * action, int col, int row);
  SubPage * buildSubPage(const PyxVolumeFrame & frame, int col, int row);
  void releaseSubPage(int row, int col);
  void releaseAllSubPages(void);
  int calcSubPageIdx(int row, int col) const;

  int getNrColumns(void) const { return this->nrcolumns; }
  int getNrRows(void) const { return this->nrrows; }
  const SbVec2s & getPageDimensions(void) const { return this->dimensions; }

private:
  Pyx2DTexPage(const Pyx2DTexPage &);
  Pyx2DTexPage & operator=(const Pyx2DTexPage &);

  SubPage * findSubPage(uint32_t volumeid, int col, int row);
  void renderSubPages(const PyxVolumeFrame & frame, const SbVec3f & origin, const SbVec3f & subwidth,
                      const SbVec3f & subheight);

  // Indexed by calcSubPageIdx(); empty until the first tile is built,
  // with a NULL entry for each tile not built yet.
  std::vector<std::unique_ptr<SubPage>> subpages;
  unsigned int axis;
  unsigned int sliceidx;
  SbVec2s subpagesize;
  SbVec2s dimensions;
  int nrcolumns;
  int nrrows;
  PyxRef<const PyxCLUT> clut;
};

#endif /* !ORVANE_PYX2DTEXPAGE_H */
