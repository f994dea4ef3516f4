#ifndef ORVANE_PYXVOLUMESETDRAWER_H
#define ORVANE_PYXVOLUMESETDRAWER_H

/* Orvane: volume rendering for Coin. */

#include <vector>

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/inttypes.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/render/3D/PyxCubeHandler.h"

class SoCoordinateElement;
class SoGLRenderAction;
class SoNode;
class SoShape;
class Pyx3DTexCube;

// What the two renderers of the volume-textured geometry nodes share:
// the 3D texture cube of the current volume with its colour table (kept
// by a PyxCubeHandler, as for the other nodes that draw through a
// cube), the traversal and GL state around the cube's drawing, and the
// plain drawing of the parts that lie beyond the volume box.
//
// One frame of a renderer:
//
//   if (!drawer.begin(action, offset, messages)) return;
//   drawer.getCube()->renderIndexedSet(...);   // in the node's coordinates
//   drawer.end(action);
//   if (clipgeometry && drawer.hasFreeClipPlane(messages)) {
//     ... bring the clone up to date ...
//     drawer.renderOutsideParts(action, clone);
//   }
class PyxVolumeSetDrawer {
public:
  // The messages of one renderer class, each posted once per process.
  struct Messages {
    Messages(const char * source, const char * nodenames);

    const char * source;     // "Class::GLRender"
    const char * nodenames;  // the node classes drawn, for the 3D texture warning
    SbBool warnedoffset;
    SbBool warnedno3dtextures;
    SbBool warnednotransferfunction;
    SbBool warnedclipplanes;
  };

  PyxVolumeSetDrawer(SoNode * master);
  ~PyxVolumeSetDrawer();

  // Gets the state ready for the cube: pushes the traversal state and
  // the GL attributes, maps voxel units onto the volume box, brings the
  // cube and its table up to date and sets the texture filter. Returns
  // FALSE, having changed nothing, when there is nothing to draw: no 3D
  // textures, no valid volume or no transfer function.
  SbBool begin(SoGLRenderAction * action, float offset, Messages & messages);
  // The cube, between begin() and end().
  Pyx3DTexCube * getCube(void) const { return this->cube; }
  // Pops what begin() pushed.
  void end(SoGLRenderAction * action) const;

  // Whether a clip plane is left for drawing the outside parts; warns
  // once when not.
  SbBool hasFreeClipPlane(SoGLRenderAction * action, Messages & messages) const;
  // Draws clone, a plain set with the master's geometry, once beyond
  // each face of the volume box, in the current material.
  void renderOutsideParts(SoGLRenderAction * action, SoShape * clone) const;

  // The vertices of a set: those of its vertexProperty node when that
  // holds any, else the coordinates on the state (4D ones divided out
  // into room kept for the next call). count receives their number;
  // NULL when there are none.
  const SbVec3f * vertexArray(const SoNode * vertexproperty,
                              const SoCoordinateElement * coords, int & count);

private:
  PyxVolumeSetDrawer(const PyxVolumeSetDrawer &);
  PyxVolumeSetDrawer & operator=(const PyxVolumeSetDrawer &);

  SbBool canDraw(SoGLRenderAction * action, float offset, Messages & messages) const;

  SoNode * master;
  PyxCubeHandler cubes;
  // The handler's cube, between begin() and end().
  Pyx3DTexCube * cube;
  std::vector<SbVec3f> vertices3;
};

#endif /* !ORVANE_PYXVOLUMESETDRAWER_H */
