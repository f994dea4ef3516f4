/*!
  \class PyxRayCaster PyxRayCaster.h DarezoZid/render/3D/PyxRayCaster.h
  \brief Draws the current volume by GLSL ray casting through the bricks of a grid.

  Each visible brick (or the volume's box, cast in one pass) draws the
  faces of its box that face away from the viewer, so that every pixel
  whose ray crosses the box gets one fragment, also with the viewer
  inside it. The fragment finds
  its ray from the pixel, clips it to the brick and to the scene's depth
  (copied into a texture first), and marches it.

  The grid is kept across frames by the cube handler's rule
  (PyxBrickGridKey): a new grid for other dimensions, voxel size or page
  size, and when lighting is turned on or off or, for RGBA textures,
  which carry the light in their texels, when the light changes. A new table is handed to the grid,
  which builds again only the bricks that need it; palette bricks keep
  their textures, and the table reaches the program as uniforms.
*/

#include "DarezoZid/render/3D/PyxRayCaster.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SbPlane.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoClipPlaneElement.h>
#include <Inventor/elements/SoGLLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoProjectionMatrixElement.h>
#include <Inventor/elements/SoViewVolumeElement.h>
#include <Inventor/elements/SoViewingMatrixElement.h>
#include <Inventor/elements/SoViewportRegionElement.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>
#include <DarezoZid/elements/SoTransferFunctionElement.h>
#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxResourceManager.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"
#include "DarezoZid/render/3D/PyxRayCastPart.h"
#include "DarezoZid/render/3D/PyxRayCastShaders.h"
#include "DarezoZid/render/common/Pyx3DPaletteGradientTexture.h"
#include "DarezoZid/render/common/PyxTextureObject.h"
#include "DarezoZid/render/common/PyxVolumeFrame.h"

// The GL objects of the ray caster in one context.
struct PyxRayCastContext {
  // Brick programs by composition and source, and the one-pass programs
  // by composition and palette source, built on first use.
  GLuint bricks[4][3];
  GLuint volumes[4][2];
  GLuint composite;
  GLuint depthtexture;
  SbVec2s depthsize;
  GLuint framebuffer;
  GLuint accumulation;
  SbVec2s accumulationsize;
  // The table as the brick programs look it up (nearest of 256 float
  // texels), and the table state it holds.
  GLuint table;
  unsigned long tableserial;
};

namespace {

const char * const SOURCE = "PyxRayCaster::render";
SbBool warned_pending_gl_errors = FALSE;
SbBool warned_clip_planes = FALSE;

// The resource manager key of the context objects.
const char context_key = 0;

const char * const MODE_DEFINES[4] = {
  "#define MODE_MAX\n", "#define MODE_SUM\n", "#define MODE_ALPHA\n", "#define MODE_MIN\n"
};
const char * const SOURCE_DEFINES[3] = {
  "#define SOURCE_INDEX\n", "#define SOURCE_GRADIENT\n", "#define SOURCE_RGBA\n"
};

void
release_context(void * closure, uint32_t contextid)
{
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  void * value = NULL;
  if (!manager->get(&context_key, value)) return;
  PyxRayCastContext * context = static_cast<PyxRayCastContext *>(value);
  const cc_glglue * glue = cc_glglue_instance(int(contextid));
  const PyxGLSL::Functions * gl = PyxGLSL::get(glue);
  if (gl) {
    for (auto & row : context->bricks) {
      for (GLuint program : row) if (program) gl->deleteProgram(program);
    }
    for (auto & row : context->volumes) {
      for (GLuint program : row) if (program) gl->deleteProgram(program);
    }
    if (context->composite) gl->deleteProgram(context->composite);
  }
  if (context->depthtexture) glDeleteTextures(1, &context->depthtexture);
  if (context->accumulation) glDeleteTextures(1, &context->accumulation);
  if (context->table) glDeleteTextures(1, &context->table);
  if (context->framebuffer) cc_glglue_glDeleteFramebuffers(glue, 1, &context->framebuffer);
  manager->remove(&context_key);
  delete context;
  (void)closure;
}

PyxRayCastContext *
context_objects(uint32_t contextid)
{
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  void * value = NULL;
  if (manager->get(&context_key, value)) return static_cast<PyxRayCastContext *>(value);
  PyxRayCastContext * context = new PyxRayCastContext;
  for (auto & row : context->bricks) for (GLuint & program : row) program = 0;
  for (auto & row : context->volumes) for (GLuint & program : row) program = 0;
  context->composite = 0;
  context->depthtexture = 0;
  context->depthsize.setValue(0, 0);
  context->framebuffer = 0;
  context->accumulation = 0;
  context->accumulationsize.setValue(0, 0);
  context->table = 0;
  context->tableserial = 0;
  manager->set(&context_key, context, release_context, NULL);
  return context;
}

// Everything the ray caster changes in the GL state, saved and restored
// in this one place: the attributes, the program and the framebuffer.
class SavedGLState {
public:
  SavedGLState(SoState * state, const PyxGLSL::Functions * gl, const cc_glglue * glue)
    : gl(gl), glue(glue), program(0), framebuffer(0) {
    SoGLLazyElement::getInstance(state)->send(state, SoLazyElement::ALL_MASK);
    glGetIntegerv(GL_CURRENT_PROGRAM, &this->program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &this->framebuffer);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
  }
  ~SavedGLState() {
    cc_glglue_glBindFramebuffer(this->glue, GL_FRAMEBUFFER, GLuint(this->framebuffer));
    this->gl->useProgram(GLuint(this->program));
    glPopAttrib();
  }
  GLuint framebufferBinding(void) const { return GLuint(this->framebuffer); }

private:
  const PyxGLSL::Functions * gl;
  const cc_glglue * glue;
  GLint program;
  GLint framebuffer;
};

// A 2D texture of size with internalformat, nearest filtered, made or
// resized as needed. FALSE, with the volume reported out of memory in
// this context, when the driver has no room for it: a ray caster without
// its image draws nothing, or nonsense.
SbBool
keepTexture2D(SoState * state, const char * image, GLuint & texture, SbVec2s & current,
              const SbVec2s & size, GLint internalformat, GLenum format, GLenum type)
{
  if (texture == 0) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (current == size) return TRUE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  SbString errors;
  PyxGLErrors::collect(errors);  // not this allocation's
  glTexImage2D(GL_TEXTURE_2D, 0, internalformat, size[0], size[1], 0, format, type, NULL);
  PyxGLErrors::collect(errors);
  if (PyxOutOfMemory::takeInjectedFailure(PyxOutOfMemory::RAY_CAST_IMAGE) ||
      PyxGLErrors::holdsOutOfMemory(errors)) {
    current.setValue(0, 0);  // made again on a later attempt
    SbString what;
    what.sprintf("making %s of %d x %d pixels", image, size[0], size[1]);
    PyxOutOfMemory::report(state, SOURCE, what.getString());
    return FALSE;
  }
  current = size;
  return TRUE;
}

void
uniformMatrix(const PyxGLSL::Functions * gl, GLuint program, const char * name,
              const SbMatrix & matrix)
{
  // Coin's row-vector matrices are laid out as OpenGL's column-vector ones.
  gl->uniformMatrix4fv(gl->getUniformLocation(program, name), 1, GL_FALSE, matrix[0]);
}

} // namespace

PyxRayCaster::PyxRayCaster(void)
  : gl(NULL), clut(NULL),
    table(PyxCLUT::PALETTE_SIZE * 4, 0.0f), visiblebelow(PyxCLUT::PALETTE_SIZE + 1, 0),
    tableserial(0), skipping(FALSE), scenedepth(FALSE), light(0.0f, 0.0f, 0.0f), lightstrength(0.0f), bricksdrawn(0),
    bricksskipped(0)
{
}

PyxRayCaster::~PyxRayCaster()
{
}

SbBool
PyxRayCaster::canDraw(SoGLRenderAction * action)
{
  return PyxRayCaster::canDraw(PyxGLCapabilities::getGlue(action->getState()));
}

SbBool
PyxRayCaster::canDraw(const cc_glglue * glue)
{
  return PyxGLSL::get(glue) != NULL &&
    PyxGLCapabilities::has(glue, PyxGLCapabilities::TEXTURE_3D) &&
    cc_glglue_has_framebuffer_objects(glue) && cc_glglue_has_blendfuncseparate(glue) &&
    cc_glglue_glext_supported(glue, "GL_ARB_texture_float");
}

// The cube handler's rule for keeping the grid (see the class comment).
void
PyxRayCaster::keepGrid(SoGLRenderAction * action, const PyxVolumeFrame & frame)
{
  if (!this->grid || !this->built.serves(frame)) {
    this->grid.reset(new PyxBrickGrid(action));
    this->clut = NULL;
    this->built = PyxBrickGridKey::of(frame);
  }
  if (frame.clut != this->clut) {
    this->grid->setPalette(frame.clut);
    this->clut = frame.clut;
  }
}

// The table as uniforms: premultiplied, and for alpha blending with the
// opacity of one sample, 1 - (1 - alpha)^stepsperunit.
void
PyxRayCaster::prepareTable(const PyxCLUT * table, SbBool alpha, float stepsperunit)
{
  const SbBool sized = PyxCLUT::isPaletteSized(table);
  SbBool changed = FALSE;
  this->visiblebelow[0] = 0;
  for (unsigned int i = 0; i < PyxCLUT::PALETTE_SIZE; i++) {
    uint8_t rgba[4] = { 0, 0, 0, 0 };
    if (sized) table->lookupRGBA(i, rgba);
    float a = rgba[3] / 255.0f;
    if (alpha && a > 0.0f) a = (a >= 1.0f) ? 1.0f : 1.0f - std::pow(1.0f - a, stepsperunit);
    const float entry[4] = { rgba[0] / 255.0f * a, rgba[1] / 255.0f * a, rgba[2] / 255.0f * a, a };
    for (int c = 0; c < 4; c++) {
      changed = changed || this->table[4 * i + c] != entry[c];
      this->table[4 * i + c] = entry[c];
    }
    this->visiblebelow[i + 1] = this->visiblebelow[i] + (a > 0.0f ? 1u : 0u);
  }
  // Numbers unique in the process: a context holds one table for all casters.
  static unsigned long tables_made = 0;
  if (changed || this->tableserial == 0) this->tableserial = ++tables_made;
}

// The table into the context's 1D texture on the active unit, when it
// holds another.
void
PyxRayCaster::bindTable(PyxRayCastContext * context) const
{
  if (context->table == 0) {
    glGenTextures(1, &context->table);
    glBindTexture(GL_TEXTURE_1D, context->table);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    context->tableserial = 0;
  }
  glBindTexture(GL_TEXTURE_1D, context->table);
  if (context->tableserial == this->tableserial) return;
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA32F, GLsizei(PyxCLUT::PALETTE_SIZE), 0, GL_RGBA,
               GL_FLOAT, this->table.data());
  context->tableserial = this->tableserial;
}

PyxRayCaster::View
PyxRayCaster::viewOf(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  const SbMatrix & model = SoModelMatrixElement::get(state);
  const SbMatrix & viewing = SoViewingMatrixElement::get(state);
  const SbMatrix & projection = SoProjectionMatrixElement::get(state);
  View view;
  view.cubetoclip = model;
  view.cubetoclip.multRight(viewing);
  view.cubetoclip.multRight(projection);
  view.cliptocube = view.cubetoclip.inverse();

  const SbViewVolume & volume = SoViewVolumeElement::get(state);
  const SbMatrix worldtocube = model.inverse();
  view.ortho = volume.getProjectionType() == SbViewVolume::ORTHOGRAPHIC;
  worldtocube.multVecMatrix(volume.getProjectionPoint(), view.eye);
  worldtocube.multDirMatrix(volume.getProjectionDirection(), view.direction);
  view.anchor = SbPlane(volume.getProjectionDirection(), volume.getProjectionPoint());
  view.anchor.transform(worldtocube);
  clipPlanesOf(state, worldtocube, view);

  const SbViewportRegion & region = SoViewportRegionElement::get(state);
  const SbVec2s origin = region.getViewportOriginPixels();
  const SbVec2s size = region.getViewportSizePixels();
  view.viewport[0] = origin[0];
  view.viewport[1] = origin[1];
  view.viewport[2] = size[0];
  view.viewport[3] = size[1];
  return view;
}

// The scene's clip planes in the cube's space: the rays are cut by them
// rather than the faces the caster draws, which GL would clip instead.
void
PyxRayCaster::clipPlanesOf(SoState * state, const SbMatrix & worldtocube, View & view)
{
  const SoClipPlaneElement * planes = SoClipPlaneElement::getInstance(state);
  view.clipcount = std::min(planes->getNum(), int(MAX_CLIP_PLANES));
  if (planes->getNum() > MAX_CLIP_PLANES) {
    PyxUtil::postWarningOnce(warned_clip_planes, SOURCE, "%d clip planes: the rays honour "
                             "the first %d", planes->getNum(), int(MAX_CLIP_PLANES));
  }
  for (int i = 0; i < view.clipcount; i++) {
    view.clips[i] = planes->get(i, TRUE);
    view.clips[i].transform(worldtocube);
  }
}

PyxRayCaster::Source
PyxRayCaster::sourceOf(const PyxBrickGrid::Brick * brick)
{
  const PyxTextureObject * texture = brick->cube->getTextureObject();
  if (!texture->isPaletted()) return SOURCE_RGBA;
  if (texture->getTypeId() == Pyx3DPaletteGradientTexture::getClassTypeId()) {
    return SOURCE_GRADIENT;
  }
  return SOURCE_INDEX;
}

// Whether every value of the brick is transparent in the table (palette
// bricks under a table that maps values to entries as they are).
SbBool
PyxRayCaster::isEmpty(const PyxBrickGrid::Brick * brick) const
{
  if (!this->skipping || sourceOf(brick) == SOURCE_RGBA) return FALSE;
  return this->visiblebelow[brick->highbyte + 1] == this->visiblebelow[brick->lowbyte];
}

// The program of a brick, or with onepass of the whole packed volume
// (palette sources only).
GLuint
PyxRayCaster::castProgram(PyxRayCastContext * context, int composition, Source source,
                          SbBool onepass) const
{
  assert((!onepass || source != SOURCE_RGBA) && "one pass draws palette textures");
  GLuint & program = onepass ? context->volumes[composition][source]
    : context->bricks[composition][source];
  if (program == 0) {
    const std::string text = std::string("#version 120\n") + MODE_DEFINES[composition] +
      "#define MAX_CLIP_PLANES " + std::to_string(int(MAX_CLIP_PLANES)) + "\n" +
      SOURCE_DEFINES[source] + PyxRayCastShaders::RAY_COMMON +
      (onepass ? PyxRayCastShaders::VOLUME_MAIN : PyxRayCastShaders::BRICK_MAIN);
    program = PyxGLSL::build(this->gl, PyxRayCastShaders::BRICK_VERTEX, text.c_str(), SOURCE);
  }
  return program;
}

// The scene's depth under the viewport, for the rays to end on; FALSE
// when there is no memory for it.
SbBool
PyxRayCaster::copySceneDepth(SoState * state, PyxRayCastContext * context,
                             const View & view) const
{
  const SbVec2s size(short(view.viewport[2]), short(view.viewport[3]));
  if (!keepTexture2D(state, "the ray caster's copy of the scene's depth", context->depthtexture,
                     context->depthsize, size, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT)) {
    return FALSE;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, view.viewport[0], view.viewport[1],
                      size[0], size[1]);
  return TRUE;
}

// The float image the projections gather in, bound and cleared; FALSE
// when the driver has no memory for it or cannot draw into it.
SbBool
PyxRayCaster::bindAccumulation(SoState * state, PyxRayCastContext * context, const View & view,
                               const cc_glglue * glue) const
{
  const SbVec2s size(short(view.viewport[2]), short(view.viewport[3]));
  if (!keepTexture2D(state, "the ray caster's float image", context->accumulation,
                     context->accumulationsize, size, GL_RGBA32F, GL_RGBA, GL_FLOAT)) {
    return FALSE;
  }
  if (context->framebuffer == 0) cc_glglue_glGenFramebuffers(glue, 1, &context->framebuffer);
  cc_glglue_glBindFramebuffer(glue, GL_FRAMEBUFFER, context->framebuffer);
  cc_glglue_glFramebufferTexture2D(glue, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   context->accumulation, 0);
  if (cc_glglue_glCheckFramebufferStatus(glue, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return FALSE;
  }
  glViewport(0, 0, size[0], size[1]);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return TRUE;
}

// The uniforms of every brick of a frame. direct: drawn into the
// framebuffer, not into the projections' image from (0, 0).
void
PyxRayCaster::setBrickUniforms(GLuint program, const View & view, const Settings & settings,
                               SbBool direct, float sumscale) const
{
  const PyxGLSL::Functions * f = this->gl;
  f->useProgram(program);
  f->uniform1i(f->getUniformLocation(program, "volume"), 0);
  f->uniform1i(f->getUniformLocation(program, "sceneDepth"), 1);
  f->uniform1f(f->getUniformLocation(program, "useSceneDepth"), this->scenedepth ? 1.0f : 0.0f);
  uniformMatrix(f, program, "cubeToClip", view.cubetoclip);
  uniformMatrix(f, program, "clipToCube", view.cliptocube);
  const SbVec3f & normal = view.anchor.getNormal();
  f->uniform4f(f->getUniformLocation(program, "anchor"), normal[0], normal[1], normal[2],
               view.anchor.getDistanceFromOrigin());
  f->uniform4f(f->getUniformLocation(program, "viewport"),
               direct ? float(view.viewport[0]) : 0.0f, direct ? float(view.viewport[1]) : 0.0f,
               float(view.viewport[2]), float(view.viewport[3]));
  // Samples and opacities are measured along the ray in object space,
  // in voxels of the shortest side.
  const float shortest = std::min(this->voxelsize[0], std::min(this->voxelsize[1],
                                                                this->voxelsize[2]));
  f->uniform3f(f->getUniformLocation(program, "voxelSize"), this->voxelsize[0],
               this->voxelsize[1], this->voxelsize[2]);
  f->uniform1f(f->getUniformLocation(program, "objectStep"),
               shortest / settings.samplesPerVoxel);
  const float step = 1.0f / settings.samplesPerVoxel;
  f->uniform1f(f->getUniformLocation(program, "jitter"), settings.jitter ? 1.0f : 0.0f);
  f->uniform1f(f->getUniformLocation(program, "termination"), settings.termination);
  f->uniform1f(f->getUniformLocation(program, "stepsPerUnit"),
               step / settings.opacityUnitDistance);
  f->uniform1f(f->getUniformLocation(program, "sumScale"), sumscale);
  f->uniform4f(f->getUniformLocation(program, "light"), this->light[0], this->light[1],
               this->light[2], this->lightstrength);
  f->uniform4f(f->getUniformLocation(program, "shade"), settings.ambient, settings.specular,
               settings.shininess, settings.twosided ? 1.0f : 0.0f);
  f->uniform1i(f->getUniformLocation(program, "table"), 2);
  float clips[4 * MAX_CLIP_PLANES];
  for (int i = 0; i < view.clipcount; i++) {
    const SbVec3f & n = view.clips[i].getNormal();
    for (int c = 0; c < 3; c++) clips[4 * i + c] = n[c];
    clips[4 * i + 3] = view.clips[i].getDistanceFromOrigin();
  }
  f->uniform1i(f->getUniformLocation(program, "clipCount"), view.clipcount);
  if (view.clipcount > 0) {
    f->uniform4fv(f->getUniformLocation(program, "clipPlanes"), view.clipcount, clips);
  }
}

// The box from low to high within a part's own box, where its samples
// lie; FALSE when nothing of it is left.
SbBool
PyxRayCaster::clipToPart(SbVec3f & low, SbVec3f & high, const PyxRayCastPart * part)
{
  if (!part) return TRUE;
  for (int axis = 0; axis < 3; axis++) {
    low[axis] = std::max(low[axis], part->samples.getMin()[axis]);
    high[axis] = std::min(high[axis], part->samples.getMax()[axis]);
    if (low[axis] >= high[axis]) return FALSE;
  }
  return TRUE;
}

void
PyxRayCaster::drawBrick(SoGLRenderAction * action, PyxBrickGrid::Brick * brick,
                        GLuint program, const View & view, const PyxRayCastPart * part) const
{
  const SbVec3f & origin = brick->origin;
  const SbVec3s & span = brick->cube->getCubeSize();
  SbVec3f low = origin;
  SbVec3f high = origin + SbVec3f(span[0], span[1], span[2]);
  if (!clipToPart(low, high, part)) return;
  PyxTextureObject * texture = brick->cube->getTextureObject();
  if (!texture->activateTexture(action)) return;  // no memory for it in this context
  const SbVec3s texsize = texture->getTextureSize();
  const float frame = float(texture->getUploadFrame());

  const PyxGLSL::Functions * f = this->gl;
  f->uniform3f(f->getUniformLocation(program, "texOrigin"), origin[0] - frame,
               origin[1] - frame, origin[2] - frame);
  f->uniform3f(f->getUniformLocation(program, "texScale"), 1.0f / texsize[0],
               1.0f / texsize[1], 1.0f / texsize[2]);
  this->drawBackFaces(program, view, low, high);
}

// The faces of the box from low to high that face away from the viewer:
// one fragment for each pixel whose ray crosses the box.
void
PyxRayCaster::drawBackFaces(GLuint program, const View & view, const SbVec3f & low,
                            const SbVec3f & high) const
{
  const PyxGLSL::Functions * f = this->gl;
  f->uniform3f(f->getUniformLocation(program, "brickMin"), low[0], low[1], low[2]);
  f->uniform3f(f->getUniformLocation(program, "brickMax"), high[0], high[1], high[2]);
  glBegin(GL_QUADS);
  for (int axis = 0; axis < 3; axis++) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int side = 0; side < 2; side++) {
      const float plane = side ? high[axis] : low[axis];
      // A ray leaves the box through a face whose plane lies beyond the
      // viewer along the face's outward normal.
      const float along = view.ortho ? view.direction[axis] : plane - view.eye[axis];
      if (side ? along <= 0.0f : along >= 0.0f) continue;
      SbVec3f corner;
      corner[axis] = plane;
      static const int corners[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
      for (const auto & c : corners) {
        corner[u] = c[0] ? high[u] : low[u];
        corner[v] = c[1] ? high[v] : low[v];
        glVertex3fv(corner.getValue());
      }
    }
  }
  glEnd();
}

// What turns a sum of samples into the mean along the volume's diagonal
// in object space; a part's sum is scaled as the whole volume's.
float
PyxRayCaster::sumScale(const Settings & settings) const
{
  const SbVec3s & extent = settings.part ? settings.part->whole : this->built.dimensions;
  SbVec3f diagonal;
  for (int axis = 0; axis < 3; axis++) diagonal[axis] = extent[axis] * this->voxelsize[axis];
  const float shortest = std::min(this->voxelsize[0], std::min(this->voxelsize[1],
                                                                this->voxelsize[2]));
  return shortest / (settings.samplesPerVoxel * diagonal.length());
}

void
PyxRayCaster::drawBricks(SoGLRenderAction * action, PyxRayCastContext * context,
                         const View & view, const Settings & settings, int composition)
{
  const float sumscale = this->sumScale(settings);
  GLuint current = 0;
  std::vector<PyxBrickGrid::Brick *> & bricks = this->grid->visible();
  for (PyxBrickGrid::Brick * brick : bricks) {
    if (composition == ALPHA_BLENDING && this->isEmpty(brick)) {
      this->bricksskipped++;
      continue;
    }
    const GLuint program = this->castProgram(context, composition, sourceOf(brick), FALSE);
    if (!program) return;
    if (program != current) {
      this->setBrickUniforms(program, view, settings, composition == ALPHA_BLENDING, sumscale);
      current = program;
    }
    this->drawBrick(action, brick, program, view, settings.part);
    this->bricksdrawn++;
  }
}

// The whole volume in one pass through its packed bricks: each ray
// stops where it is opaque whichever bricks it crossed, passes over the
// cells that cannot change it, and a projection is classified (or left
// raw) at once, without the float image.
void
PyxRayCaster::castInOnePass(SoGLRenderAction * action, PyxRayCastContext * context,
                            const View & view, const Settings & settings, int composition,
                            const cc_glglue * glue)
{
  const Source source = this->atlas.hasGradients() ? SOURCE_GRADIENT : SOURCE_INDEX;
  const GLuint program = this->castProgram(context, composition, source, TRUE);
  if (!program) return;
  this->atlas.classify(glue, this->visiblebelow, this->tableserial, this->skipping);
  cc_glglue_glActiveTexture(glue, GL_TEXTURE3);
  this->atlas.bindCells();
  cc_glglue_glActiveTexture(glue, GL_TEXTURE0);
  this->atlas.bindVolume(action->getState());

  cc_glglue_glBlendEquation(glue, GL_FUNC_ADD);
  cc_glglue_glBlendFuncSeparate(glue, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
  if (composition == ALPHA_BLENDING) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
  }
  else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    if (settings.part) settings.part->table = this->table;
  }
  this->setBrickUniforms(program, view, settings, TRUE, this->sumScale(settings));
  const PyxGLSL::Functions * f = this->gl;
  if (composition != ALPHA_BLENDING) {
    f->uniform4fv(f->getUniformLocation(program, "entries"), GLsizei(PyxCLUT::PALETTE_SIZE),
                  this->table.data());
  }
  const SbVec3f low = this->grid->getOrigin();
  const SbVec3s & dims = this->built.dimensions;
  const SbVec3f size(dims[0], dims[1], dims[2]);
  const SbVec3s & cellsize = this->atlas.getCellSize();
  const SbVec3s & cellcount = this->atlas.getCellCount();
  f->uniform1i(f->getUniformLocation(program, "cells"), 3);
  f->uniform3f(f->getUniformLocation(program, "texOrigin"), low[0], low[1], low[2]);
  f->uniform3f(f->getUniformLocation(program, "texScale"), 1.0f / size[0], 1.0f / size[1],
               1.0f / size[2]);
  f->uniform3f(f->getUniformLocation(program, "volumeSize"), size[0], size[1], size[2]);
  f->uniform3f(f->getUniformLocation(program, "cellSize"), cellsize[0], cellsize[1],
               cellsize[2]);
  f->uniform3f(f->getUniformLocation(program, "cellCount"), cellcount[0], cellcount[1],
               cellcount[2]);
  f->uniform1f(f->getUniformLocation(program, "raw"),
               settings.part && settings.part->rawprojection ? 1.0f : 0.0f);
  SbVec3f boxlow = low;
  SbVec3f boxhigh = low + size;
  if (!clipToPart(boxlow, boxhigh, settings.part)) return;
  this->drawBackFaces(program, view, boxlow, boxhigh);
  this->bricksdrawn = (unsigned int)this->grid->visible().size();
}

void
PyxRayCaster::composite(PyxRayCastContext * context, const View & view, int composition,
                        SbBool rgba, SbBool raw) const
{
  const PyxGLSL::Functions * f = this->gl;
  if (!context->composite) {
    context->composite = PyxGLSL::build(f, PyxRayCastShaders::COMPOSITE_VERTEX,
                                        PyxRayCastShaders::COMPOSITE_FRAGMENT, SOURCE);
    if (!context->composite) return;
  }
  const GLuint program = context->composite;
  f->useProgram(program);
  f->uniform1i(f->getUniformLocation(program, "accumulated"), 0);
  f->uniform4f(f->getUniformLocation(program, "viewport"), float(view.viewport[0]),
               float(view.viewport[1]), float(view.viewport[2]), float(view.viewport[3]));
  f->uniform1i(f->getUniformLocation(program, "mode"), composition);
  f->uniform1i(f->getUniformLocation(program, "rgba"), rgba ? 1 : 0);
  f->uniform1i(f->getUniformLocation(program, "raw"), raw ? 1 : 0);
  f->uniform4fv(f->getUniformLocation(program, "table"), GLsizei(PyxCLUT::PALETTE_SIZE),
                this->table.data());
  glBindTexture(GL_TEXTURE_2D, context->accumulation);
  glBegin(GL_QUADS);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
}

/*!
  Draws the current volume with \a frame's table and \a settings.
*/
void
PyxRayCaster::render(SoGLRenderAction * action, const PyxVolumeFrame & frame,
                     const Settings & settings)
{
  this->bricksdrawn = 0;
  this->bricksskipped = 0;
  if (!frame.clut || PyxOutOfMemory::hasFailed(action->getState())) return;
  this->gl = PyxGLSL::get(frame.glue);
  if (!this->gl) return;
  this->keepGrid(action, frame);
  const SbVec3f boxsize = frame.voxelblock->getUnitDimensionsBox().getMax() -
    frame.voxelblock->getUnitDimensionsBox().getMin();
  for (int axis = 0; axis < 3; axis++) {
    this->voxelsize[axis] = std::fabs(boxsize[axis]) / float(this->built.dimensions[axis]);
    if (!(this->voxelsize[axis] > 0.0f)) this->voxelsize[axis] = 1.0f;  // a flat box
  }

  const int composition = frame.composition;
  const SbBool alpha = composition == ALPHA_BLENDING;
  const float stepsperunit = 1.0f / (settings.samplesPerVoxel * settings.opacityUnitDistance);
  this->prepareTable(frame.clut, alpha, stepsperunit);
  const SoTransferFunction * transfer =
    SoTransferFunctionElement::getInstance(action->getState())->getTransferFunction();
  this->skipping = transfer && transfer->shift.getValue() == 0 &&
    transfer->offset.getValue() == 0;
  this->light = frame.lightdirection;
  if (this->light.length() > 0.0f) this->light.normalize();
  this->lightstrength = frame.lightintensity;

  const View view = viewOf(action);
  if (view.viewport[2] <= 0 || view.viewport[3] <= 0) return;
  this->grid->collectVisible(action, TRUE);
  this->grid->measureVisible(action);
  this->grid->sortVisibleFartherFirst();
  if (this->grid->visible().empty()) return;

  PyxRayCastContext * context = context_objects(frame.contextid);
  SavedGLState saved(action->getState(), this->gl, frame.glue);
  PyxGLErrors::drain(SOURCE, warned_pending_gl_errors);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_3D);
  // The shader cuts the rays by the clip planes; GL is not to cut the
  // faces and the screen quad that start them.
  GLint clipplanes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &clipplanes);
  for (GLint i = 0; i < clipplanes; i++) glDisable(GLenum(GL_CLIP_PLANE0 + i));

  GLint depthbits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthbits);
  cc_glglue_glActiveTexture(frame.glue, GL_TEXTURE1);
  this->scenedepth = depthbits > 0;
  if (this->scenedepth && !this->copySceneDepth(action->getState(), context, view)) return;
  cc_glglue_glActiveTexture(frame.glue, GL_TEXTURE2);
  this->bindTable(context);
  cc_glglue_glActiveTexture(frame.glue, GL_TEXTURE0);

  glEnable(GL_BLEND);
  SbBool rgba = FALSE;
  for (const PyxBrickGrid::Brick * brick : this->grid->visible()) {
    if (sourceOf(brick) == SOURCE_RGBA) rgba = TRUE;
  }
  if (!rgba && this->atlas.pack(action, this->grid.get())) {
    this->castInOnePass(action, context, view, settings, composition, frame.glue);
    return;
  }
  if (alpha) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    cc_glglue_glBlendEquation(frame.glue, GL_FUNC_ADD);
    cc_glglue_glBlendFuncSeparate(frame.glue, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                  GL_ONE_MINUS_SRC_ALPHA);
    this->drawBricks(action, context, view, settings, composition);
    return;
  }

  // Projections: gathered in a float image over all bricks, then
  // classified over the scene.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (!this->bindAccumulation(action->getState(), context, view, frame.glue)) return;
  cc_glglue_glBlendEquation(frame.glue, composition == SUM_INTENSITY ? GL_FUNC_ADD : GL_MAX);
  glBlendFunc(GL_ONE, GL_ONE);
  this->drawBricks(action, context, view, settings, composition);

  cc_glglue_glBindFramebuffer(frame.glue, GL_FRAMEBUFFER, saved.framebufferBinding());
  glViewport(view.viewport[0], view.viewport[1], view.viewport[2], view.viewport[3]);
  this->prepareTable(frame.clut, FALSE, 1.0f);
  const SbBool raw = settings.part && settings.part->rawprojection;
  if (settings.part) settings.part->table = this->table;
  cc_glglue_glBlendEquation(frame.glue, GL_FUNC_ADD);
  cc_glglue_glBlendFuncSeparate(frame.glue, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
  this->composite(context, view, composition, rgba, raw);
}
