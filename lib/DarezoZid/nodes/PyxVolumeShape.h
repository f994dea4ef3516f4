#ifndef ORVANE_PYXVOLUMESHAPE_H
#define ORVANE_PYXVOLUMESHAPE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/elements/SoShapeStyleElement.h>
#include <Inventor/misc/SoState.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxGlobalRenderLock.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"

class SbVec3f;
class SoRayPickAction;
class SoShape;

// What the shapes that draw a whole volume (SoVolumeRender and
// SoVolumeRayCast) share as shapes: the elements they read, the state
// around a draw, the checks before it with their messages, and picks.
// Their bounding box is PyxUtil::extendByVolumeBox.
class PyxVolumeShape {
public:
  // The messages of the checks for one node class, each posted once
  // per process, whichever node of the class meets the condition first.
  struct Messages {
    Messages(const char * source, const char * nodename);

    const char * source;    // "SoVolumeRender::GLRender"
    const char * nodename;  // "SoVolumeRender"
    SbBool warnednovolumedata;
    SbBool warnednotransferfunction;
    SbBool warnedinvalidvolume;
  };

  // Enables the elements a volume shape reads, for render and pick
  // actions; from the node classes' initClass().
  static void enableElements(void);

  // Runs draw under the global render lock in a pushed state, in the
  // sorted transparent pass and outside any render cache (what is drawn
  // depends on the view), with running out of memory guarded (source
  // names the node's GLRender).
  template <class Draw>
  static void drawTransparent(SoGLRenderAction * action, const char * source, Draw draw) {
    PyxGlobalRenderLock lock;
    SoState * state = action->getState();
    state->push();
    SoShapeStyleElement::setTransparencyType(state, SoGLRenderAction::SORTED_OBJECT_BLEND);
    SoShapeStyleElement::setTransparentMaterial(state, TRUE);
    SoCacheElement::invalidate(state);
    PyxOutOfMemory::guardDrawing(state, source, draw);
    state->pop();
  }

  // Whether a data node precedes the shape; warns once when not.
  static SbBool hasVolumeData(SoState * state, Messages & messages);
  // Whether a transfer function precedes the shape and the volume is
  // valid; warns once for each when not.
  static SbBool canColourVolume(SoState * state, Messages & messages);

  // The pick of node along the action's ray, which the node has put into
  // its object space: where the ray meets the volume box, a picked point
  // at the first voxel the table does not keep transparent, with an
  // SoVolumeRenderDetail. entry and exit receive where the ray enters
  // and leaves the box; FALSE when it misses.
  static SbBool pick(SoShape * node, SoRayPickAction * action, SbVec3f & entry, SbVec3f & exit);

private:
  PyxVolumeShape(void);
};

#endif /* !ORVANE_PYXVOLUMESHAPE_H */
