// The OpenGL error queue: names, collection and draining.

#include "DarezoZid/misc/PyxGLErrors.h"

#include <cstring>

#include <Inventor/SbString.h>

#include "DarezoZid/misc/PyxUtil.h"

namespace {

// Empties OpenGL's error queue, either into a list of names (collect()) or with at most one
// warning (drain()), so that a check made after some calls sees only their errors. This limit ends
// both loops when a context keeps reporting errors.
const int MAX_ERRORS = 64;

} // namespace

const char *
PyxGLErrors::name(GLenum error)
{
  switch (error) {
  case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
  case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
  case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
  case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
  case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
  case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
  default: return "Unknown OpenGL error";
  }
}

int
PyxGLErrors::collect(SbString & names)
{
  int count = 0;
  names = "";
  for (GLenum error = glGetError(); error != GL_NO_ERROR && count < MAX_ERRORS;
       error = glGetError()) {
    if (count > 0) names += " ";
    names += PyxGLErrors::name(error);
    count++;
  }
  return count;
}

SbBool
PyxGLErrors::holdsOutOfMemory(const SbString & names)
{
  // A substring search is enough, since no other text that name() returns contains
  // GL_OUT_OF_MEMORY.
  return strstr(names.getString(), PyxGLErrors::name(GL_OUT_OF_MEMORY)) != NULL;
}

int
PyxGLErrors::drain(const char * source, SbBool & warned)
{
  int count = 0;
  GLenum error;
  // The count is tested first, so at the limit no further error is taken off the queue uncounted.
  while (count < MAX_ERRORS && (error = glGetError()) != GL_NO_ERROR) {
    PyxUtil::postWarningOnce(warned, source,
                             "OpenGL error 0x%04x was pending before "
                             "this call (left by the application or "
                             "another renderer) -- ignored", error);
    count++;
  }
  return count;
}
