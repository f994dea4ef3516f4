/*!
  \class PyxGLSL PyxGLSL.h DarezoZid/misc/PyxGLSL.h
  \brief The shading-language entry points of a context, and building a program.

  The tables are kept per glue instance, read and written under the
  global render lock like the other process-wide caches.
*/

#include "DarezoZid/misc/PyxGLSL.h"

#include <map>
#include <string>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/errors/SoDebugError.h>

namespace {

// Looks up a context's shading-language functions by name and uses them to compile and link
// programs. get() resolves the whole set on the first request for a glue instance and answers
// later ones from the map; build() takes such a table and returns a program that the caller must
// delete. get() takes no lock itself, so its callers must hold the global render lock. build()
// works on the current context, which has to be one the table belongs to.
typedef std::map<const cc_glglue *, PyxGLSL::Functions> FunctionTables;

FunctionTables &
tables(void)
{
  static FunctionTables instance;
  return instance;
}

template <class Function>
bool
resolve(const cc_glglue * glue, const char * name, Function & function)
{
  function = reinterpret_cast<Function>(cc_glglue_getprocaddress(glue, name));
  return function != NULL;
}

bool
resolveAll(const cc_glglue * glue, PyxGLSL::Functions & f)
{
  // The chain stops at the first name that does not resolve and leaves the rest of f unset, so the
  // table is usable only when this returns true.
  return resolve(glue, "glCreateShader", f.createShader) &&
    resolve(glue, "glShaderSource", f.shaderSource) &&
    resolve(glue, "glCompileShader", f.compileShader) &&
    resolve(glue, "glGetShaderiv", f.getShaderiv) &&
    resolve(glue, "glGetShaderInfoLog", f.getShaderInfoLog) &&
    resolve(glue, "glDeleteShader", f.deleteShader) &&
    resolve(glue, "glCreateProgram", f.createProgram) &&
    resolve(glue, "glAttachShader", f.attachShader) &&
    resolve(glue, "glLinkProgram", f.linkProgram) &&
    resolve(glue, "glGetProgramiv", f.getProgramiv) &&
    resolve(glue, "glGetProgramInfoLog", f.getProgramInfoLog) &&
    resolve(glue, "glDeleteProgram", f.deleteProgram) &&
    resolve(glue, "glUseProgram", f.useProgram) &&
    resolve(glue, "glGetUniformLocation", f.getUniformLocation) &&
    resolve(glue, "glUniform1i", f.uniform1i) &&
    resolve(glue, "glUniform1f", f.uniform1f) &&
    resolve(glue, "glUniform3f", f.uniform3f) &&
    resolve(glue, "glUniform4f", f.uniform4f) &&
    resolve(glue, "glUniform4fv", f.uniform4fv) &&
    resolve(glue, "glUniformMatrix4fv", f.uniformMatrix4fv);
}

GLuint
compile(const PyxGLSL::Functions * gl, GLenum type, const char * text, std::string & log)
{
  const GLuint shader = gl->createShader(type);
  gl->shaderSource(shader, 1, &text, NULL);
  gl->compileShader(shader);
  GLint ok = GL_FALSE;
  gl->getShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  // Zero-filled and passed one byte short, so the text ends in a NUL even if the driver writes
  // nothing. A longer log is cut off.
  char buffer[2048] = { 0 };
  gl->getShaderInfoLog(shader, GLsizei(sizeof(buffer) - 1), NULL, buffer);
  log = buffer;
  gl->deleteShader(shader);
  return 0;
}

} // namespace

const PyxGLSL::Functions *
PyxGLSL::get(const cc_glglue * glue)
{
  if (!glue || !cc_glglue_glversion_matches_at_least(glue, 2, 0, 0)) return NULL;
  FunctionTables & known = tables();
  FunctionTables::iterator found = known.find(glue);
  if (found != known.end()) return &found->second;
  Functions functions;
  if (!resolveAll(glue, functions)) return NULL;
  // std::map does not move its elements, so the returned pointer stays valid as other contexts are
  // added. A failed lookup is not stored and is tried again on the next call.
  return &(known[glue] = functions);
}

GLuint
PyxGLSL::build(const Functions * gl, const char * vertextext, const char * fragmenttext,
               const char * source)
{
  std::string log;
  const GLuint vertex = compile(gl, GL_VERTEX_SHADER, vertextext, log);
  // Without a vertex shader the fragment text is not compiled, so log keeps the vertex shader's
  // message.
  const GLuint fragment = vertex ? compile(gl, GL_FRAGMENT_SHADER, fragmenttext, log) : 0;
  GLuint program = 0;
  if (vertex && fragment) {
    program = gl->createProgram();
    gl->attachShader(program, vertex);
    gl->attachShader(program, fragment);
    gl->linkProgram(program);
    GLint ok = GL_FALSE;
    gl->getProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      char buffer[2048] = { 0 };
      gl->getProgramInfoLog(program, GLsizei(sizeof(buffer) - 1), NULL, buffer);
      log = buffer;
      gl->deleteProgram(program);
      program = 0;
    }
  }
  // OpenGL only marks a shader for deletion while it is attached and frees it with the program, so
  // a linked program keeps working. After a failed link the program is already deleted and the
  // shaders go at once.
  if (vertex) gl->deleteShader(vertex);
  if (fragment) gl->deleteShader(fragment);
  if (!program) {
    SoDebugError::postWarning(source, "the OpenGL driver refused a shader program: %s",
                              log.c_str());
  }
  return program;
}
