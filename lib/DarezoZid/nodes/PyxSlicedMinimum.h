#ifndef ORVANE_PYXSLICEDMINIMUM_H
#define ORVANE_PYXSLICEDMINIMUM_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <DarezoZid/Basic.h>

class SoVolumeRender;

// Where rays cannot be cast, SoVolumeRayCast draws through an
// SoVolumeRender of its own. Its minimum along the view has no value in
// SoVolumeRender's composition field: it is asked for here, and the
// slices are then composited by their minimum (PyxCompositionBlending's
// MIN_INTENSITY) whatever the field says.
class PyxSlicedMinimum {
public:
  static void set(SoVolumeRender * node, SbBool minimum);

private:
  PyxSlicedMinimum(void);
};

#endif /* !ORVANE_PYXSLICEDMINIMUM_H */
