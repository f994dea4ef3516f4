#ifndef ORVANE_PYXPOINTRENDERING_H
#define ORVANE_PYXPOINTRENDERING_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/Basic.h>

class SoGLRenderAction;

// Draws the current volume without textures: one GL point per voxel
// whose colour is not fully transparent, a reference for the texture
// paths.
class PyxPointRendering {
public:
  // The model matrix must already map voxel units centred on the origin
  // onto the volume box.
  static void render(SoGLRenderAction * action);

private:
  PyxPointRendering(void);
};

#endif /* !ORVANE_PYXPOINTRENDERING_H */
