/*!
  \class PyxOutOfMemory PyxOutOfMemory.h DarezoZid/misc/PyxOutOfMemory.h
  \brief The volumes that ran out of memory, per render context.

  The record of a context lives in the context's resource manager, so
  it goes with the context: a later context with the same volume tries
  again. A volume is known by the node id of the voxel-block element, as
  the texture objects know it; touching the data node gives a new id and
  thus another attempt.
*/

#include "DarezoZid/misc/PyxOutOfMemory.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <vector>

#include <GL/gl.h>

#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/misc/PyxResourceManager.h"

namespace {

typedef std::vector<uint32_t> VolumeIds;

// The key of the records in every context's resource manager.
const char recordkey = 0;

int injected[PyxOutOfMemory::FAILURE_KINDS] = {};

VolumeIds *
failed_volumes(uint32_t contextid)
{
  PyxResourceManager * manager = PyxResourceManager::find(contextid);
  void * value = NULL;
  if (!manager || !manager->get(&recordkey, value)) return NULL;
  return static_cast<VolumeIds *>(value);
}

} // namespace

void
PyxOutOfMemory::report(SoState * state, const char * source, const char * what)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  if (!vbelem) return;
  const uint32_t volumeid = uint32_t(vbelem->getNodeId());
  const uint32_t contextid = uint32_t(SoGLCacheContextElement::get(state));

  VolumeIds * volumes = failed_volumes(contextid);
  if (volumes &&
      std::find(volumes->begin(), volumes->end(), volumeid) != volumes->end()) return;
  // Memory is short: without room for the record the error is still
  // posted, and may come again on a later attempt.
  try {
    if (volumes) {
      volumes->push_back(volumeid);
    }
    else {
      std::unique_ptr<VolumeIds> made(new VolumeIds(1, volumeid));
      PyxResourceManager::getInstance(contextid)->set(
        &recordkey, made.get(), PyxOutOfMemory::contextDestructionCB, made.get());
      made.release();
    }
  }
  catch (const std::bad_alloc &) {
  }

  const SbVec3s & dims = vbelem->getVoxelCubeDimensions();
  SoDebugError::post(source,
                     "out of memory %s for the volume of %d x %d x %d voxels "
                     "(%d bytes per voxel); the volume is not drawn in this "
                     "render context", what, dims[0], dims[1], dims[2],
                     int(vbelem->getBytesPrVoxel()));
}

PyxOutOfMemory::StackDepths
PyxOutOfMemory::stackDepths(SoState * state)
{
  GLint attributes = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
  const StackDepths depths = { state->getDepth(), int(attributes) };
  return depths;
}

// What a drawing that threw left pushed is popped: the state's levels
// (whose elements pop the matrices they pushed) and the attributes
// pushed by hand.
void
PyxOutOfMemory::recoverDrawing(SoState * state, const StackDepths & depths,
                               const char * source)
{
  while (state->getDepth() > depths.state) state->pop();
  GLint attributes = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
  for (; attributes > depths.attributes; attributes--) glPopAttrib();
  if (!PyxVoxelBlockElement::getInstance(state)) {
    SoDebugError::post(source, "out of memory drawing a volume; it is not drawn");
    return;
  }
  PyxOutOfMemory::report(state, source, "drawing it");
}

SbBool
PyxOutOfMemory::hasFailed(SoState * state)
{
  const VolumeIds * volumes =
    failed_volumes(uint32_t(SoGLCacheContextElement::get(state)));
  if (!volumes) return FALSE;
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  if (!vbelem) return FALSE;
  const uint32_t volumeid = uint32_t(vbelem->getNodeId());
  return std::find(volumes->begin(), volumes->end(), volumeid) != volumes->end();
}

void
PyxOutOfMemory::contextDestructionCB(void * closure, uint32_t contextid)
{
  delete static_cast<VolumeIds *>(closure);
}

void
PyxOutOfMemory::injectFailures(Failure kind, int count)
{
  assert(kind >= 0 && kind < FAILURE_KINDS);
  injected[kind] = count;
}

SbBool
PyxOutOfMemory::takeInjectedFailure(Failure kind)
{
  if (injected[kind] <= 0) return FALSE;
  injected[kind]--;
  return TRUE;
}

void
PyxOutOfMemory::clearInjectedFailures(void)
{
  for (int i = 0; i < FAILURE_KINDS; i++) injected[i] = 0;
}
