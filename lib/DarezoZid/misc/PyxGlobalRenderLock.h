#ifndef ORVANE_PYXGLOBALRENDERLOCK_H
#define ORVANE_PYXGLOBALRENDERLOCK_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/C/threads/common.h>
#include <DarezoZid/Basic.h>

// Held on the stack for the whole render of a volume shape:
//
//   void SoOrthoSlice::GLRender(SoGLRenderAction * action)
//   {
//     PyxGlobalRenderLock lock;
//     ...
//   }
//
// One recursive mutex serialises every volume drawing of the process;
// the holder may take it again (a skin renders its slices under it).
class PyxGlobalRenderLock {
public:
  static void init(void);

  PyxGlobalRenderLock(void);
  ~PyxGlobalRenderLock();

private:
  PyxGlobalRenderLock(const PyxGlobalRenderLock &);
  PyxGlobalRenderLock & operator=(const PyxGlobalRenderLock &);

  static cc_recmutex * mutex;
};

#endif /* !ORVANE_PYXGLOBALRENDERLOCK_H */
