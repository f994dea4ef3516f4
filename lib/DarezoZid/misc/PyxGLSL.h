#ifndef ORVANE_PYXGLSL_H
#define ORVANE_PYXGLSL_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/C/glue/gl.h>
#include <Inventor/system/gl.h>
#include <DarezoZid/Basic.h>

// The OpenGL 2.0 shading-language entry points of a context, taken
// through Coin's glue (cc_glglue_getprocaddress): Coin's public glue
// exposes only ARB programs, and the ray caster's loops need GLSL.
class PyxGLSL {
public:
  typedef char Char;
  struct Functions {
    GLuint (*createShader)(GLenum type);
    void (*shaderSource)(GLuint shader, GLsizei count, const Char * const * string,
                         const GLint * length);
    void (*compileShader)(GLuint shader);
    void (*getShaderiv)(GLuint shader, GLenum pname, GLint * params);
    void (*getShaderInfoLog)(GLuint shader, GLsizei size, GLsizei * length, Char * log);
    void (*deleteShader)(GLuint shader);
    GLuint (*createProgram)(void);
    void (*attachShader)(GLuint program, GLuint shader);
    void (*linkProgram)(GLuint program);
    void (*getProgramiv)(GLuint program, GLenum pname, GLint * params);
    void (*getProgramInfoLog)(GLuint program, GLsizei size, GLsizei * length, Char * log);
    void (*deleteProgram)(GLuint program);
    void (*useProgram)(GLuint program);
    GLint (*getUniformLocation)(GLuint program, const Char * name);
    void (*uniform1i)(GLint location, GLint v0);
    void (*uniform1f)(GLint location, GLfloat v0);
    void (*uniform3f)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2);
    void (*uniform4f)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);
    void (*uniform4fv)(GLint location, GLsizei count, const GLfloat * value);
    void (*uniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose,
                             const GLfloat * value);
  };

  // The entry points of glue's context, NULL when it has no OpenGL 2.0
  // shading language.
  static const Functions * get(const cc_glglue * glue);

  // A program linked from a vertex and a fragment shader text; 0, with
  // one warning from source giving the compiler's log, when it fails.
  static GLuint build(const Functions * gl, const char * vertextext,
                      const char * fragmenttext, const char * source);

private:
  PyxGLSL(void);
};

#endif /* !ORVANE_PYXGLSL_H */
