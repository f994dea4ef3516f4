// PyxCLUT: whether textures hold palette indices, and the activation of
// a table as the palette on the GPU.
//
// A 256-entry table is activated either by an ARB fragment program that
// looks the index up in a 1D texture on texture unit 1, or by the
// paletted-texture extension. The 1D texture is uploaded once per table
// and context; the programs are compiled once per context. Both are
// released through the context's PyxResourceManager.

#include "DarezoZid/misc/PyxCLUT.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/errors/SoDebugError.h>

#include "DarezoZid/elements/PyxPalettedTexturesElement.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxGLErrors.h"
#include "DarezoZid/misc/PyxResourceManager.h"
#include "DarezoZid/misc/PyxUtil.h"

// The table's 1D texture in one context.
struct PyxCLUTContextStorage {
  GLuint texture1Dclut;
  uint32_t ctxid;
};

namespace {

const int NR_PROGRAMS = 3;

// The three lookup programs of one context, shared by all tables.
struct FragmentPrograms {
  GLuint names[NR_PROGRAMS];
};

// The resource manager key of the programs; no table can have its
// address.
const char fragment_programs_key = 0;

// The fragment program texts.

// Kinds 0 and 1: index in red of a 2D or 3D texture, looked up in the
// 1D palette on unit 1.
std::string
lookup_program(const char * target)
{
  const char * output = PyxUtil::textureModulationDisabled()
    ? "MOV result.color, R0"
    : "MUL result.color, state.material.diffuse, R0";
  return std::string("!!ARBfp1.0\n"
                     "TEMP R0;\n"
                     "TEX R0.x, fragment.texcoord[0], texture[0], ") + target + ";\n"
    "TEX R0, R0.x, texture[1], 1D;\n" + output + ";\n"
    "END\n";
}

// Kind 2: the index in red, the gradient in green, blue and alpha mapped
// to [0, 1]. The palette colour is scaled by the gradient's dot product
// with the light direction (program.local[1].xyz) and the intensity
// (program.local[1].w).
const char * const lit_program_clamped =
  "!!ARBfp1.0\n"
  "PARAM c[2] = { { 2, 1, 0 },\n"
  "               program.local[1] };\n"
  "TEMP R0;\n"
  "TEMP R1;\n"
  "TEX R0, fragment.texcoord[0], texture[0], 3D;\n"
  "MAD R1.xyz, R0.yzww, c[0].x, -c[0].y;\n"
  "DP3 R0.y, R1, c[1];\n"
  "MAX R1.x, R0.y, c[0].z;\n"
  "TEX R0, R0, texture[1], 1D;\n"
  "MUL R0.xyz, R0, R1.x;\n"
  "MUL result.color.xyz, R0, c[1].w;\n"
  "MOV result.color.w, R0;\n"
  "END\n";

const char * const lit_program_unclamped =
  "!!ARBfp1.0\n"
  "PARAM c[2] = { { 2, 1 },\n"
  "               program.local[1] };\n"
  "TEMP R0;\n"
  "TEMP R1;\n"
  "TEX R0, fragment.texcoord[0], texture[0], 3D;\n"
  "MAD R1.xyz, R0.yzww, c[0].x, -c[0].y;\n"
  "TEX R0, R0, texture[1], 1D;\n"
  "DP3 R1.x, R1, c[1];\n"
  "MUL R0.xyz, R0, R1.x;\n"
  "MUL result.color.xyz, R0, c[1].w;\n"
  "MOV result.color.w, R0;\n"
  "END\n";

// Called by the context's resource manager when the context is
// destroyed, with the context current.
void
release_context_programs(void * closure, uint32_t contextid)
{
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  void * value = NULL;
  const SbBool found = manager->get(&fragment_programs_key, value);
  assert(found);
  if (!found) return;
  FragmentPrograms * programs = static_cast<FragmentPrograms *>(value);
  if (programs->names[0] != 0) {
    cc_glglue_glDeletePrograms(cc_glglue_instance(int(contextid)), NR_PROGRAMS, programs->names);
  }
  manager->remove(&fragment_programs_key);
  delete programs;
}

FragmentPrograms *
context_programs(uint32_t contextid)
{
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  void * value = NULL;
  if (manager->get(&fragment_programs_key, value)) return static_cast<FragmentPrograms *>(value);
  FragmentPrograms * programs = new FragmentPrograms;
  for (GLuint & name : programs->names) name = 0;
  manager->set(&fragment_programs_key, programs, release_context_programs, NULL);
  return programs;
}

} // namespace

// The 1D textures hold the previous colours; the next activation in
// each context uploads the new ones.
void
PyxCLUT::releaseContextTextures(void)
{
  for (PyxCLUTContextStorage * storage : this->contextstorages) {
    if (storage->texture1Dclut == 0) continue;
    PyxResourceManager::getInstance(storage->ctxid)->scheduleTextureDeletion(storage->texture1Dclut);
    storage->texture1Dclut = 0;
  }
}

// The table goes: its entries leave the contexts' resource managers.
void
PyxCLUT::releaseContextStorages(void)
{
  for (PyxCLUTContextStorage * storage : this->contextstorages) {
    PyxResourceManager::getInstance(storage->ctxid)->remove(this);
    delete storage;
  }
  this->contextstorages.clear();
}

// ----------------------------------------------------------------------
// Palette decision.

/*!
  Whether palette-index textures are used in this render: the data node
  allows them (PyxPalettedTexturesElement) and the context can look a
  palette up, by extension or by fragment program.
*/
SbBool
PyxCLUT::usePaletteTextures(SoGLRenderAction * action)
{
  SoState * state = action->getState();
  const SbBool wanted = PyxPalettedTexturesElement::get(state);
  const cc_glglue * glue = PyxGLCapabilities::getGlue(state);
  const SbBool palext = PyxCLUT::usePaletteExtension(glue);
  const SbBool fragprog = PyxCLUT::useFragmentProgramLookup(glue);
  const SbBool result = wanted && (palext || fragprog);

  static SbBool reported_decision = FALSE;
  if (!reported_decision && PyxUtil::debugOutputEnabled()) {
    reported_decision = TRUE;
    SoDebugError::postInfo("PyxCLUT::usePaletteTextures",
                           "(SoVolumeData::usePalettedTexture==%d, "
                           "use-palette-extension==%d, use-fragment-programs==%d) => %s",
                           wanted, palext, fragprog, result ? "TRUE" : "FALSE");
  }
  return result;
}

/*!
  As usePaletteTextures(action), and \a clut has the 256 entries a
  palette needs. Textures drawn with any other table hold RGBA.
*/
SbBool
PyxCLUT::usePaletteTextures(SoGLRenderAction * action, const PyxCLUT * clut)
{
  if (!PyxCLUT::usePaletteTextures(action)) return FALSE;
  return PyxCLUT::isPaletteSized(clut);
}

/*!
  Whether \a clut has the 256 entries a palette needs (FALSE for NULL).
*/
SbBool
PyxCLUT::isPaletteSized(const PyxCLUT * clut)
{
  return clut != NULL && clut->getNumEntries() == PyxCLUT::PALETTE_SIZE;
}

namespace {

// A lookup path is used when its switch does not force it off and the
// context can take it. The first use with the switch on says so while
// debug output is enabled.
SbBool
lookup_path_available(const cc_glglue * glue, SbBool forcedoff,
                      PyxGLCapabilities::Capability capability, SbBool & announced,
                      const char * source, const char * announcement)
{
  if (!forcedoff) return PyxGLCapabilities::has(glue, capability);
  if (!announced) {
    announced = TRUE;
    if (PyxUtil::debugOutputEnabled()) SoDebugError::postInfo(source, "%s", announcement);
  }
  return FALSE;
}

} // namespace

SbBool
PyxCLUT::usePaletteExtension(const cc_glglue * glue)
{
  static SbBool announced = FALSE;
  return lookup_path_available(glue, PyxUtil::palettedPalExtDisabled(),
                               PyxGLCapabilities::PALETTED_TEXTURES, announced,
                               "PyxCLUT::usePaletteExtension",
                               "palette extension for paletted textures forced OFF");
}

SbBool
PyxCLUT::useFragmentProgramLookup(const cc_glglue * glue)
{
  static SbBool announced = FALSE;
  return lookup_path_available(glue, PyxUtil::palettedFragProgDisabled(),
                               PyxGLCapabilities::ARB_FRAGMENT_PROGRAM, announced,
                               "PyxCLUT::useFragmentProgramLookup",
                               "fragment program lookup for paletted textures forced OFF");
}

PyxCLUT::ActivationPath
PyxCLUT::getActivationPath(const cc_glglue * glue)
{
  if (PyxCLUT::useFragmentProgramLookup(glue)) return FRAGMENT_PROGRAM;
  if (PyxCLUT::usePaletteExtension(glue)) return PALETTE_EXTENSION;
  return NO_ACTIVATION;
}

// ----------------------------------------------------------------------
// Activation.

/*!
  Makes the table the palette of the palette-index texture of kind
  \a kind drawn next in the current context \a contextid.
*/
void
PyxCLUT::activate(uint32_t contextid, TextureType kind) const
{
  assert(kind >= TEXTURE2D && kind <= TEXTURE3D_GRADIENT);
  assert(this->nrentries == PALETTE_SIZE &&
         "Palette lookup using fragment program will not work if palette size is != 256");
  if (this->nrentries != PALETTE_SIZE) return;

  const cc_glglue * glue = cc_glglue_instance(int(contextid));
  switch (PyxCLUT::getActivationPath(glue)) {
  case FRAGMENT_PROGRAM:
    this->activateFragmentProgram(glue, contextid, kind);
    break;
  case PALETTE_EXTENSION:
    this->activatePalette(glue, kind);
    break;
  case NO_ACTIVATION:
    assert(FALSE && "unknown palette activation type");
    break;
  }
}

/*!
  Undoes activate() in the context of \a glue.
*/
void
PyxCLUT::deactivate(const cc_glglue * glue) const
{
  if (!PyxCLUT::useFragmentProgramLookup(glue)) return;
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  cc_glglue_glActiveTexture(glue, GL_TEXTURE1);
  glDisable(GL_TEXTURE_1D);
  cc_glglue_glActiveTexture(glue, GL_TEXTURE0);
}

PyxCLUTContextStorage *
PyxCLUT::getContextStorage(uint32_t contextid) const
{
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  void * value = NULL;
  if (manager->get(this, value)) return static_cast<PyxCLUTContextStorage *>(value);
  PyxCLUTContextStorage * storage = new PyxCLUTContextStorage;
  storage->texture1Dclut = 0;
  storage->ctxid = contextid;
  manager->set(this, storage, PyxCLUT::contextDestructionCB, const_cast<PyxCLUT *>(this));
  this->contextstorages.push_back(storage);
  return storage;
}

void
PyxCLUT::activateFragmentProgram(const cc_glglue * glue, uint32_t contextid,
                                 TextureType kind) const
{
  PyxCLUTContextStorage * storage = this->getContextStorage(contextid);
  FragmentPrograms * programs = context_programs(contextid);
  if (programs->names[0] == 0) PyxCLUT::initFragmentProgram(glue, programs->names);

  // The palette lives on unit 1, so unit 0 keeps the index texture.
  cc_glglue_glActiveTexture(glue, GL_TEXTURE1);
  glEnable(GL_TEXTURE_1D);
  if (storage->texture1Dclut == 0) {
    glGenTextures(1, &storage->texture1Dclut);
    glBindTexture(GL_TEXTURE_1D, storage->texture1Dclut);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, GLsizei(this->nrentries), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, this->glcolors.data());
  }
  else {
    glBindTexture(GL_TEXTURE_1D, storage->texture1Dclut);
  }
  cc_glglue_glActiveTexture(glue, GL_TEXTURE0);

  cc_glglue_glBindProgram(glue, GL_FRAGMENT_PROGRAM_ARB, programs->names[kind]);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
}

// Compiles the three lookup programs of the current context into
// programs (indexed by TextureType).
void
PyxCLUT::initFragmentProgram(const cc_glglue * glue, uint32_t programs[3])
{
  // Errors left by others would be taken for the programs' own.
  static SbBool warned_pending_gl_errors = FALSE;
  PyxGLErrors::drain("PyxCLUT::initFragmentProgram", warned_pending_gl_errors);

  const std::string texts[NR_PROGRAMS] = {
    lookup_program("2D"),
    lookup_program("3D"),
    PyxUtil::noClampColor() ? lit_program_unclamped : lit_program_clamped
  };
  GLuint names[NR_PROGRAMS] = { 0, 0, 0 };
  cc_glglue_glGenPrograms(glue, NR_PROGRAMS, names);
  for (int kind = 0; kind < NR_PROGRAMS; kind++) {
    programs[kind] = names[kind];
    cc_glglue_glBindProgram(glue, GL_FRAGMENT_PROGRAM_ARB, names[kind]);
    cc_glglue_glProgramString(glue, GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                              GLsizei(texts[kind].size()), texts[kind].c_str());
    if (glGetError() != GL_NO_ERROR) {
      GLint position = -1;
      glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
      const GLubyte * text = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
      SoDebugError::postWarning("PyxCLUT::initFragmentProgram",
                                "Error in fragment program! (byte pos: %d) '%s'.\n",
                                position, text ? reinterpret_cast<const char *>(text) : "");
    }
  }
}

namespace {

SbBool
is_glint_driver(void)
{
  const char * version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  const char * vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
  const char * renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  return version && vendor && renderer &&
    strcmp(version, "1.1.28 PT") == 0 && strcmp(vendor, "3Dlabs") == 0 &&
    strcmp(renderer, "GLINT R3 PT + GLINT Gamma") == 0;
}

void
warn_colortable_error(GLenum error)
{
  static SbBool warned_colortable_error = FALSE;
  if (warned_colortable_error) return;
  warned_colortable_error = TRUE;
  if (PyxUtil::noGLIntWarn()) return;
  SoDebugError::postWarning("PyxCLUT::activatePalette",
                            "glColorTable(GL_TEXTURE_2D/3D, ...) caused "
                            "glGetError()==0x%x (dec==%d)", error, error);
  if (is_glint_driver()) {
    SoDebugError::postWarning("PyxCLUT::activatePalette",
                              "This is a known problem with this driver (vendor='%s', "
                              "renderer='%s', version='%s') and seems to be harmless. "
                              "Turn off this warning by setting the environment variable "
                              "PYX_NO_GLINT_WARN=1.",
                              glGetString(GL_VENDOR), glGetString(GL_RENDERER),
                              glGetString(GL_VERSION));
  }
}

} // namespace

// The paletted-texture extension: the palette of the texture target.
// Loaded on every activation.
void
PyxCLUT::activatePalette(const cc_glglue * glue, TextureType kind) const
{
  assert(PyxGLCapabilities::has(glue, PyxGLCapabilities::PALETTED_TEXTURES));
  static SbBool warned_pending_gl_errors = FALSE;
  PyxGLErrors::drain("PyxCLUT::activatePalette", warned_pending_gl_errors);

  glEnable(GL_COLOR_TABLE);
  const GLenum target = kind == TEXTURE2D ? GL_TEXTURE_2D : GL_TEXTURE_3D;
  cc_glglue_glColorTable(glue, target, GL_RGBA, GLsizei(this->nrentries),
                         GL_RGBA, GL_UNSIGNED_BYTE, this->glcolors.data());
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) warn_colortable_error(error);

  GLint actualsize = 0;
  cc_glglue_glGetColorTableParameteriv(glue, target, GL_COLOR_TABLE_WIDTH, &actualsize);
  static SbBool warned_palette_size = FALSE;
  if (actualsize != GLint(this->nrentries)) {
    PyxUtil::postWarningOnce(warned_palette_size, "PyxCLUT::activatePalette",
                             "the driver kept a palette of %d entries instead of %u",
                             actualsize, this->nrentries);
  }
}

// Called by the context's resource manager when the context is
// destroyed, with the context current: the table's 1D texture there.
void
PyxCLUT::contextDestructionCB(void * closure, uint32_t contextid)
{
  PyxResourceManager * manager = PyxResourceManager::getInstance(contextid);
  PyxCLUT * clut = static_cast<PyxCLUT *>(closure);
  void * value = NULL;
  const SbBool found = manager->get(clut, value);
  assert(found);
  if (!found) return;
  PyxCLUTContextStorage * storage = static_cast<PyxCLUTContextStorage *>(value);
  if (storage->texture1Dclut != 0) glDeleteTextures(1, &storage->texture1Dclut);
  manager->remove(clut);
  std::vector<PyxCLUTContextStorage *> & storages = clut->contextstorages;
  storages.erase(std::remove(storages.begin(), storages.end(), storage), storages.end());
  delete storage;
}
