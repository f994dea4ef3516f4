#ifndef ORVANE_PYXRAYCASTER_H
#define ORVANE_PYXRAYCASTER_H

/* Orvane: volume rendering for Coin. */

#include <memory>
#include <vector>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbVec2s.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/system/gl.h>
#include <DarezoZid/Basic.h>

#include "DarezoZid/misc/PyxGLSL.h"
#include "DarezoZid/render/3D/PyxBrickAtlas.h"
#include "DarezoZid/render/3D/PyxBrickGrid.h"
#include "DarezoZid/render/3D/PyxBrickGridKey.h"
#include "DarezoZid/render/common/PyxComposition.h"

class SoGLRenderAction;
class SoState;
class PyxCLUT;
struct PyxVolumeFrame;
struct PyxRayCastContext;
struct PyxRayCastPart;

// Draws the current volume by casting a ray per pixel through the
// bricks of a PyxBrickGrid. The output is premultiplied colour with
// coverage in alpha, blended over what is there.
//
// Palette bricks that fit one texture are packed into a PyxBrickAtlas
// and cast in one pass: each ray composites front to back across all
// bricks, stops where its opacity reaches the termination threshold,
// and passes over the cells that cannot change it (transparent under
// the table; for a projection, no value beyond the ray's maximum or
// minimum so far). Otherwise (RGBA bricks, a volume larger than a
// texture) each brick marches its part of the rays, farthest brick
// first, skipping bricks the table keeps transparent; the projections
// are gathered over the bricks in a float image and classified after.
// Either way alpha blending writes the depth where the ray first
// becomes visible.
//
// The caller has multiplied the model matrix by the volume's
// voxel-to-object transform (one unit per voxel, the volume centred at
// the origin), as for Pyx3DTexCube.
class PyxRayCaster : public PyxComposition {
public:
  struct Settings {
    float samplesPerVoxel;
    // The length, in voxels, for which the table's opacities hold.
    float opacityUnitDistance;
    float termination;
    SbBool jitter;
    // The lighting's ambient and specular strengths (0: none) and the
    // highlight's exponent, for palette textures with gradients.
    float ambient, specular, shininess;
    // Whether a gradient facing away from the light is lit as if turned.
    SbBool twosided;
    // Drawing one part of a larger volume; NULL for a whole volume.
    PyxRayCastPart * part;
  };

  PyxRayCaster(void);
  ~PyxRayCaster();

  // Whether the action's context can cast rays: the shading language,
  // 3D textures, framebuffer objects, float textures and separate blend
  // functions.
  static SbBool canDraw(SoGLRenderAction * action);
  static SbBool canDraw(const cc_glglue * glue);

  void render(SoGLRenderAction * action, const PyxVolumeFrame & frame,
              const Settings & settings);

  // The grid of the last frame, NULL before the first.
  PyxBrickGrid * getGrid(void) const { return this->grid.get(); }
  // The bricks the last frame drew, and those it skipped as empty.
  unsigned int getBricksDrawn(void) const { return this->bricksdrawn; }
  unsigned int getBricksSkipped(void) const { return this->bricksskipped; }

private:
  PyxRayCaster(const PyxRayCaster &);
  PyxRayCaster & operator=(const PyxRayCaster &);

  // The scene's clip planes the rays honour; GL guarantees this many.
  enum { MAX_CLIP_PLANES = 6 };

  // The view of one frame in the cube's space.
  struct View {
    SbMatrix cubetoclip;
    SbMatrix cliptocube;
    SbVec3f eye;        // perspective: the eye; orthographic: unused
    SbVec3f direction;  // orthographic: the viewing direction
    SbBool ortho;
    // Where the rays' samples are counted from: the plane through the
    // camera perpendicular to the view, in the cube's space.
    SbPlane anchor;
    int viewport[4];
    // The scene's clip planes, kept where n.p >= d.
    SbPlane clips[MAX_CLIP_PLANES];
    int clipcount;
  };
  enum Source { SOURCE_INDEX = 0, SOURCE_GRADIENT = 1, SOURCE_RGBA = 2, SOURCE_COUNT = 3 };

  void keepGrid(SoGLRenderAction * action, const PyxVolumeFrame & frame);
  void prepareTable(const PyxCLUT * clut, SbBool alpha, float stepsperunit);
  void bindTable(PyxRayCastContext * context) const;
  static View viewOf(SoGLRenderAction * action);
  static void clipPlanesOf(SoState * state, const SbMatrix & worldtocube, View & view);
  static Source sourceOf(const PyxBrickGrid::Brick * brick);
  SbBool isEmpty(const PyxBrickGrid::Brick * brick) const;
  GLuint castProgram(PyxRayCastContext * context, int composition, Source source,
                     SbBool onepass) const;
  SbBool copySceneDepth(SoState * state, PyxRayCastContext * context, const View & view) const;
  SbBool bindAccumulation(SoState * state, PyxRayCastContext * context, const View & view,
                          const cc_glglue * glue) const;
  void setBrickUniforms(GLuint program, const View & view, const Settings & settings,
                        SbBool direct, float sumscale) const;
  float sumScale(const Settings & settings) const;
  static SbBool clipToPart(SbVec3f & low, SbVec3f & high, const PyxRayCastPart * part);
  void drawBricks(SoGLRenderAction * action, PyxRayCastContext * context, const View & view,
                  const Settings & settings, int composition);
  void drawBrick(SoGLRenderAction * action, PyxBrickGrid::Brick * brick, GLuint program,
                 const View & view, const PyxRayCastPart * part) const;
  void drawBackFaces(GLuint program, const View & view, const SbVec3f & low,
                     const SbVec3f & high) const;
  void castInOnePass(SoGLRenderAction * action, PyxRayCastContext * context, const View & view,
                     const Settings & settings, int composition, const cc_glglue * glue);
  void composite(PyxRayCastContext * context, const View & view, int composition,
                 SbBool rgba, SbBool raw) const;

  std::unique_ptr<PyxBrickGrid> grid;
  // The grid's bricks in one texture, where they fit.
  PyxBrickAtlas atlas;
  const PyxGLSL::Functions * gl;
  // The volume and light the grid was laid out for.
  PyxBrickGridKey built;
  // The object-space size of a voxel.
  SbVec3f voxelsize;
  const PyxCLUT * clut;
  // The table as the programs take it (premultiplied RGBA floats,
  // opacity corrected for alpha blending), and for each entry how many
  // entries up to it are visible, for the empty-brick test.
  std::vector<float> table;
  std::vector<unsigned int> visiblebelow;
  // Counts the changes of table, so that each context uploads it once.
  unsigned long tableserial;
  SbBool skipping;
  // Whether the context has a depth buffer for the rays to end on.
  SbBool scenedepth;
  SbVec3f light;
  float lightstrength;
  unsigned int bricksdrawn;
  unsigned int bricksskipped;
};

#endif /* !ORVANE_PYXRAYCASTER_H */
