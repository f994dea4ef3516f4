#ifndef ORVANE_PYXGLERRORS_H
#define ORVANE_PYXGLERRORS_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <Inventor/system/gl.h>
#include <DarezoZid/Basic.h>

class SbString;

// The OpenGL error queue of the current context. A context that lost
// itself can answer with errors forever, so every loop over the queue
// stops after 64.
class PyxGLErrors {
public:
  // "GL_INVALID_ENUM" and so on; "Unknown OpenGL error" for others.
  static const char * name(GLenum error);

  // Takes every pending error off the queue and sets names to their
  // names, blank-separated. Returns the number taken.
  static int collect(SbString & names);
  // Whether names (as collect() sets them) hold the driver running out
  // of memory.
  static SbBool holdsOutOfMemory(const SbString & names);

  // Takes every pending error off the queue so that a later check sees
  // only its own. Posts one warning from source the first time errors
  // are found (tracked by warned). Returns the number drained.
  static int drain(const char * source, SbBool & warned);

private:
  PyxGLErrors(void);
};

#endif /* !ORVANE_PYXGLERRORS_H */
