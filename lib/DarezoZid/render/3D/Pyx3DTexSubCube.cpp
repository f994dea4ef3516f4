/*!
  \class Pyx3DTexSubCube Pyx3DTexSubCube.h DarezoZid/render/3D/Pyx3DTexSubCube.h
  \brief One tile of a volume drawn with 3D textures.

  The 3D texture cube drives its tiles in two phases per frame: it hands
  each tile the polygons to draw (view-aligned slices, an oblique plane
  or the faces of a geometry node), which the tile clips against its six
  faces and keeps with 3D texture coordinates; then it asks the tiles,
  back to front, to draw what they keep. A tile draws its polygons in
  the reverse order of their addition, so slices added nearest first are
  blended back to front.

  Texture coordinates put voxel centres on texel centres: voxel i of the
  tile lies on texel i, or i + 1 in a framed texture, which holds a layer
  of the neighbouring voxels around the tile so that linear filtering
  reaches across the tile's faces. Partial tiles at the volume's far
  edges show every voxel in place, whatever the size of their texture.

  Neighbouring tiles share their faces. A plane is cut through a tile by
  intersecting it with the tile's twelve edges, each intersection
  computed from the edge's grid line alone, so that the pieces of one
  plane in neighbouring tiles meet at exactly the same vertices; a plane
  lying in a face that two tiles share goes to the tile above it only.
  Other polygons are clipped against the six faces, each moved by a small
  fraction of a voxel towards the volume's minimum, so that the tiles
  split space without gap or overlap; the faces on the volume's far
  edges are moved outwards instead, so that a polygon lying there is
  kept as well.
*/

#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoDrawStyleElement.h>
#include <Inventor/misc/SoState.h>

#include "DarezoZid/elements/PyxLightingElement.h"
#include "DarezoZid/misc/PyxCLUT.h"
#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/render/common/Pyx3DPaletteGradientTexture.h"
#include "DarezoZid/render/common/Pyx3DPaletteTexture.h"
#include "DarezoZid/render/common/PyxTextureObject.h"

namespace {

enum RenderStyle {
  TEXTURED = 0,
  TEXTURED_AND_OUTLINED = 1,
  OUTLINED = 2
};

// How far, in voxels, the faces are moved: far above the rounding of
// slice corners mapped into the cube's space, far below what a pixel
// could show.
const float FACE_SHIFT = 1.0e-3f;

int
render_style(SoState * state)
{
  if (SoDrawStyleElement::get(state) == SoDrawStyleElement::LINES) return OUTLINED;
  return PyxUtil::sliceRenderStyle();
}

SbVec3f
transformed(const SbMatrix & matrix, const SbVec3f & point)
{
  SbVec3f result;
  matrix.multVecMatrix(point, result);
  return result;
}

} // namespace

Pyx3DTexSubCube::Pyx3DTexSubCube(SoGLRenderAction * action, PyxTextureObject * texobj,
                                 const SbVec3f & origin, const SbVec3s & cubesize,
                                 unsigned int ownedmaxfaces)
  : texobj(texobj), clut(NULL), cubesize(cubesize), origin(origin),
    ownedmaxfaces(ownedmaxfaces), volumesliceslength(0)
{
  assert(cubesize[0] >= 0 && "cubesize[0] >= 0");
  assert(cubesize[1] >= 0 && "cubesize[1] >= 0");
  assert(cubesize[2] >= 0 && "cubesize[2] >= 0");
  assert(texobj != NULL);

  if (this->texobj->getTypeId() == Pyx3DPaletteTexture::getClassTypeId()) {
    this->clut = static_cast<Pyx3DPaletteTexture *>(texobj)->getCLUT();
  }

  // A framed texture holds the neighbouring voxels around the tile.
  const SbVec3s texdims = this->texobj->getTextureSize();
  const int frame = this->texobj->getUploadFrame();
  for (int axis = 0; axis < 3; axis++) {
    assert(cubesize[axis] + 2 * frame <= texdims[axis]);
    this->texorigin[axis] = origin[axis] - float(frame);
    this->texscale[axis] = 1.0f / float(texdims[axis]);
  }
  this->buildFacePlanes();
  this->volumeslices.resize(4);
}

Pyx3DTexSubCube::~Pyx3DTexSubCube()
{
}

// Normals point into the tile, the order of the faces is z, y, x: the
// minimum and maximum face along each.
void
Pyx3DTexSubCube::buildFacePlanes(void)
{
  static const int axisorder[3] = { 2, 1, 0 };
  for (int i = 0; i < 3; i++) {
    const int axis = axisorder[i];
    SbVec3f normal(0.0f, 0.0f, 0.0f);
    normal[axis] = 1.0f;
    const float low = this->origin[axis] - FACE_SHIFT;
    const SbBool owned = (this->ownedmaxfaces & (1u << axis)) != 0;
    const float high = this->origin[axis] + float(this->cubesize[axis]) +
      (owned ? FACE_SHIFT : -FACE_SHIFT);
    const SbPlane minface(normal, low);
    const SbPlane maxface(-normal, -high);
    // The table's order: z min, z max, y min, y max, x max, x min.
    if (axis == 0) {
      this->faceplanes[2 * i] = maxface;
      this->faceplanes[2 * i + 1] = minface;
    }
    else {
      this->faceplanes[2 * i] = minface;
      this->faceplanes[2 * i + 1] = maxface;
    }
  }
}

void
Pyx3DTexSubCube::setPalette(const PyxCLUT * newclut)
{
  assert(newclut != NULL && "newclut != NULL");
  this->clut = newclut;
}

SbBool
Pyx3DTexSubCube::isPaletted(void) const
{
  return this->texobj->isPaletted() ? TRUE : FALSE;
}

const std::vector<SbVec3f> &
Pyx3DTexSubCube::getPolygonVertices(unsigned int idx) const
{
  assert(idx < this->volumesliceslength);
  return this->volumeslices[idx].vertices;
}

const std::vector<SbVec3f> &
Pyx3DTexSubCube::getPolygonTexCoords(unsigned int idx) const
{
  assert(idx < this->volumesliceslength);
  return this->volumeslices[idx].texcoords;
}

void
Pyx3DTexSubCube::intersectSlice(const SbPlane & plane)
{
  const SbVec3f & n = plane.getNormal();
  const float d = plane.getDistanceFromOrigin();
  const SbVec3f low = this->origin;
  const SbVec3f high = this->origin +
    SbVec3f(float(this->cubesize[0]), float(this->cubesize[1]), float(this->cubesize[2]));

  // The plane meets each edge along axis a, at (u, w) on the two other
  // axes b < c, where a = (d - n[b] u - n[c] w) / n[a]: the same
  // operations, and so the same point, for every tile on that grid line.
  SbVec3f points[12];
  int count = 0;
  for (int a = 0; a < 3; a++) {
    if (n[a] == 0.0f) continue;
    const int b = (a == 0) ? 1 : 0;
    const int c = (a == 2) ? 1 : 2;
    for (int corner = 0; corner < 4; corner++) {
      const float u = (corner & 1) ? high[b] : low[b];
      const float w = (corner & 2) ? high[c] : low[c];
      const float t = (d - n[b] * u - n[c] * w) / n[a];
      if (!(t >= low[a] && t <= high[a])) continue;
      SbVec3f p;
      p[a] = t;
      p[b] = u;
      p[c] = w;
      points[count++] = p;
    }
  }
  if (count < 3 || this->liesInSharedMaxFace(points, count)) return;

  // Order the points around their centre, counter-clockwise about n.
  SbVec3f centre(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; i++) centre += points[i];
  centre /= float(count);
  SbVec3f u, v;
  Pyx3DTexSubCube::planeFrame(n, u, v);
  float angles[12];
  for (int i = 0; i < count; i++) {
    const SbVec3f r = points[i] - centre;
    angles[i] = float(atan2(r.dot(v), r.dot(u)));
  }
  // At most twelve points: an insertion sort that drops the points a
  // plane through a corner gives once per edge there.
  SbVec3f ordered[12];
  float orderedangles[12];
  int kept = 0;
  for (int i = 0; i < count; i++) {
    int j = kept;
    while (j > 0 && orderedangles[j - 1] > angles[i]) j--;
    const SbBool duplicate =
      (j > 0 && (ordered[j - 1] - points[i]).sqrLength() < 1.0e-8f) ||
      (j < kept && (ordered[j] - points[i]).sqrLength() < 1.0e-8f);
    if (duplicate) continue;
    for (int k = kept; k > j; k--) {
      ordered[k] = ordered[k - 1];
      orderedangles[k] = orderedangles[k - 1];
    }
    ordered[j] = points[i];
    orderedangles[j] = angles[i];
    kept++;
  }
  if (kept >= 3) this->keepPolygon(ordered, kept);
}

/*!
  Two unit vectors \a u and \a v along a plane of unit normal \a n,
  with u, v, n right-handed. The helper axis is the one n is least
  along, so that it is never parallel to n.
*/
void
Pyx3DTexSubCube::planeFrame(const SbVec3f & n, SbVec3f & u, SbVec3f & v)
{
  const float ax = float(fabs(n[0])), ay = float(fabs(n[1])), az = float(fabs(n[2]));
  const SbVec3f helper = (ax <= ay && ax <= az) ? SbVec3f(1, 0, 0)
    : ((ay <= az) ? SbVec3f(0, 1, 0) : SbVec3f(0, 0, 1));
  u = helper.cross(n);
  u.normalize();
  v = n.cross(u);
}

// Whether every vertex lies in a maximum face that the next tile shares:
// that tile draws the polygon.
SbBool
Pyx3DTexSubCube::liesInSharedMaxFace(const SbVec3f * vertices, int count) const
{
  for (int axis = 0; axis < 3; axis++) {
    if (this->ownedmaxfaces & (1u << axis)) continue;
    const float face = this->origin[axis] + float(this->cubesize[axis]);
    int onface = 0;
    while (onface < count && vertices[onface][axis] == face) onface++;
    if (onface == count) return TRUE;
  }
  return FALSE;
}

void
Pyx3DTexSubCube::intersectFaceSet(const SbVec3f * vertices, int numvertices,
                                  const int * counts, unsigned int numpolygons,
                                  const SbMatrix & matrix)
{
  assert(vertices && counts);
  int first = 0;
  for (unsigned int p = 0; p < numpolygons && first < numvertices; p++) {
    const int count = (counts[p] == -1) ? numvertices - first : counts[p];
    if (count < 0 || count > numvertices - first) return;
    this->clipper.reset();
    for (int i = 0; i < count; i++) {
      this->clipper.addVertex(transformed(matrix, vertices[first + i]));
    }
    if (count >= 3) this->clipPolygonAgainstCube();
    first += count;
  }
}

void
Pyx3DTexSubCube::intersectTriangleStripSet(const SbVec3f * vertices, int numvertices,
                                           const int * counts, unsigned int numstrips,
                                           const SbMatrix & matrix)
{
  assert(vertices && counts);
  int first = 0;
  for (unsigned int s = 0; s < numstrips && first < numvertices; s++) {
    const int count = (counts[s] == -1) ? numvertices - first : counts[s];
    if (count < 0 || count > numvertices - first) return;
    for (int i = 0; i + 2 < count; i++) {
      const SbVec3f * v = vertices + first + i;
      this->addTriangle(v[0], v[1], v[2], matrix);
    }
    first += count;
  }
}

void
Pyx3DTexSubCube::intersectIndexedFaceSet(const SbVec3f * vertices, int numvertices,
                                         const int * indices, unsigned int numindices,
                                         const SbMatrix & matrix)
{
  assert(vertices && indices);
  this->clipper.reset();
  int count = 0;
  SbBool broken = FALSE;
  for (unsigned int i = 0; i <= numindices; i++) {
    const int idx = (i < numindices) ? indices[i] : -1;
    if (idx == -1) {
      if (count >= 3 && !broken) this->clipPolygonAgainstCube();
      this->clipper.reset();
      count = 0;
      broken = FALSE;
      continue;
    }
    if (idx < 0 || idx >= numvertices) {
      broken = TRUE;
      continue;
    }
    this->clipper.addVertex(transformed(matrix, vertices[idx]));
    count++;
  }
}

void
Pyx3DTexSubCube::intersectIndexedTriangleStripSet(const SbVec3f * vertices, int numvertices,
                                                  const int * indices,
                                                  unsigned int numindices,
                                                  const SbMatrix & matrix)
{
  assert(vertices && indices);
  // The first index of the current strip; a bad index drops its strip.
  unsigned int start = 0;
  for (unsigned int i = 0; i <= numindices; i++) {
    const int idx = (i < numindices) ? indices[i] : -1;
    if (idx != -1 && idx >= 0 && idx < numvertices) continue;
    if (idx == -1) {
      for (unsigned int j = start; j + 2 < i; j++) {
        this->addTriangle(vertices[indices[j]], vertices[indices[j + 1]],
                          vertices[indices[j + 2]], matrix);
      }
      start = i + 1;
      continue;
    }
    // Skip the rest of a strip with a bad index.
    while (i < numindices && indices[i] != -1) i++;
    start = i + 1;
  }
}

void
Pyx3DTexSubCube::addTriangle(const SbVec3f & a, const SbVec3f & b, const SbVec3f & c,
                             const SbMatrix & matrix)
{
  this->clipper.reset();
  this->clipper.addVertex(transformed(matrix, a));
  this->clipper.addVertex(transformed(matrix, b));
  this->clipper.addVertex(transformed(matrix, c));
  this->clipPolygonAgainstCube();
}

// Clips the polygon in the clipper to the tile and keeps what is left.
void
Pyx3DTexSubCube::clipPolygonAgainstCube(void)
{
  for (int i = 0; i < 6; i++) this->clipper.clip(this->faceplanes[i]);
  const int m = this->clipper.getNumVertices();
  if (m < 3) return;
  this->clipped.resize(size_t(m));
  for (int i = 0; i < m; i++) this->clipper.getVertex(i, this->clipped[i]);
  this->keepPolygon(this->clipped.data(), m);
}

// Stores a polygon inside the tile with its texture coordinates.
void
Pyx3DTexSubCube::keepPolygon(const SbVec3f * vertices, int count)
{
  PyxOutOfMemory::throwIfInjected(PyxOutOfMemory::POLYGON_ALLOCATION);
  assert(this->volumesliceslength <= this->volumeslices.size() &&
         "this->volumesliceslength <= reallength");
  if (this->volumesliceslength == this->volumeslices.size()) {
    this->volumeslices.push_back(SlicePolygon());
  }
  SlicePolygon & polygon = this->volumeslices[this->volumesliceslength++];
  polygon.vertices.clear();
  polygon.texcoords.clear();
  for (int i = 0; i < count; i++) {
    const SbVec3f & q = vertices[i];
    const SbVec3f t = q - this->texorigin;
    polygon.vertices.push_back(q);
    polygon.texcoords.push_back(SbVec3f(t[0] * this->texscale[0],
                                        t[1] * this->texscale[1],
                                        t[2] * this->texscale[2]));
  }
}

/*!
  Forgets the polygons kept since the last render() and frees their
  room: the frame that cut them is not drawn.
*/
void
Pyx3DTexSubCube::dropPolygons(void)
{
  std::vector<SlicePolygon>().swap(this->volumeslices);
  this->volumesliceslength = 0;
}

void
Pyx3DTexSubCube::render(SoGLRenderAction * action)
{
  if (this->volumesliceslength == 0) return;
  const int style = render_style(action->getState());
  this->renderSlices(action, style == OUTLINED);
  if (style == TEXTURED_AND_OUTLINED) this->renderOutline();
}

// The polygon mode set for wireframe drawing is left to the caller's
// attribute push and pop to restore.
void
Pyx3DTexSubCube::renderSlices(SoGLRenderAction * action, SbBool wireframe)
{
  const SbBool paletted = !wireframe && this->isPaletted();
  if (wireframe) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  }
  else if (!this->texobj->activateTexture(action)) {
    // No texture for lack of memory: the volume is not drawn here.
    this->volumesliceslength = 0;
    return;
  }
  else if (paletted) {
    this->activatePalette(action);
  }
  if (PyxUtil::textureModulationDisabled()) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

  for (unsigned int e = this->volumesliceslength; e-- > 0; ) {
    const SlicePolygon & polygon = this->volumeslices[e];
    glBegin(GL_TRIANGLE_FAN);
    for (size_t j = 0; j < polygon.vertices.size(); j++) {
      glTexCoord3fv(polygon.texcoords[j].getValue());
      glVertex3fv(polygon.vertices[j].getValue());
    }
    glEnd();
  }
  this->volumesliceslength = 0;

  if (paletted) this->clut->deactivate(PyxGLCapabilities::getGlue(action->getState()));
}

// A texture with gradients is drawn by the lighting program, which takes
// the light as a program parameter; the light direction is in the
// volume's voxel axes, as the gradients are.
void
Pyx3DTexSubCube::activatePalette(SoGLRenderAction * action) const
{
  assert(this->clut != NULL && "this->clut != NULL");
  SoState * state = action->getState();
  assert(PyxLightingElement::getInstance(state) != NULL && "lightelem != NULL");
  const SbBool gradients =
    this->texobj->getTypeId() == Pyx3DPaletteGradientTexture::getClassTypeId();
  if (!gradients) {
    this->clut->activate(action->getCacheContext(), PyxCLUT::TEXTURE3D);
    return;
  }
  this->clut->activate(action->getCacheContext(), PyxCLUT::TEXTURE3D_GRADIENT);
  SbVec3f direction;
  float intensity;
  PyxLightingElement::getDirectionAndIntensity(state, direction, intensity);
  if (direction.length() > 0.0f) direction.normalize();
  cc_glglue_glProgramLocalParameter4f(PyxGLCapabilities::getGlue(state),
                                      GL_FRAGMENT_PROGRAM_ARB, 1, direction[0],
                                      direction[1], direction[2], intensity);
}

void
Pyx3DTexSubCube::renderOutline(void) const
{
  const SbVec3f & o = this->origin;
  const float x = this->cubesize[0], y = this->cubesize[1], z = this->cubesize[2];
  const SbVec3f corners[10] = {
    o, o + SbVec3f(x, 0, 0), o + SbVec3f(x, y, 0), o + SbVec3f(0, y, 0), o,
    o + SbVec3f(0, 0, z), o + SbVec3f(x, 0, z), o + SbVec3f(x, y, z),
    o + SbVec3f(0, y, z), o + SbVec3f(0, 0, z)
  };
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_3D);
  glDisable(GL_BLEND);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < 10; i++) glVertex3fv(corners[i].getValue());
  glEnd();
  glPopAttrib();
}
