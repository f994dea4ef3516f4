/*!
  \class Pyx3DTexCube Pyx3DTexCube.h DarezoZid/render/3D/Pyx3DTexCube.h
  \brief The current volume drawn as slices through a grid of 3D texture tiles.

  The tiles are the bricks of a PyxBrickGrid, which lays them out,
  builds them and keeps them current; the cube slices them.

  Every way of drawing has two phases: polygons are cut through the
  tiles (view-aligned slices, one oblique plane or the faces of a
  geometry node), then the tiles draw what they keep. For direct volume
  rendering the slices are spread evenly along the viewing direction
  over the volume's bounding sphere, cut nearest first, and the tiles
  are drawn farthest first, each drawing its own slices farthest first,
  so that all of them are blended back to front.
*/

#include "DarezoZid/render/3D/Pyx3DTexCube.h"

#include <cassert>
#include <cmath>
#include <new>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbString.h>
#include <Inventor/SbVec2f.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoViewVolumeElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/misc/SoState.h>

#include <DarezoZid/elements/PyxVoxelBlockElement.h>

#include "DarezoZid/misc/PyxOutOfMemory.h"
#include "DarezoZid/misc/PyxUtil.h"
#include "DarezoZid/nodes/PyxSliceCount.h"
#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"

namespace {

SbBool warned_too_many_slices = FALSE;

} // namespace

/*!
  The grid is laid out from the voxel-block element and the page-size
  element of the action's state.
*/
Pyx3DTexCube::Pyx3DTexCube(SoGLRenderAction * action)
  : grid(action), abortfunc(NULL), abortfuncdata(NULL)
{
}

Pyx3DTexCube::~Pyx3DTexCube()
{
}

SbVec3s
Pyx3DTexCube::clampSubCubeSize(const SbVec3s & pagesize)
{
  return PyxBrickGrid::clampSubCubeSize(pagesize);
}

void
Pyx3DTexCube::setRenderCallback(AbortCallback * func, void * userdata)
{
  this->abortfunc = func;
  this->abortfuncdata = userdata;
}

void
Pyx3DTexCube::setPalette(const PyxCLUT * newclut)
{
  this->grid.setPalette(newclut);
}

const PyxCLUT *
Pyx3DTexCube::getPalette(void) const
{
  return this->grid.getPalette();
}

unsigned int
Pyx3DTexCube::diagonalVoxels(void) const
{
  const SbVec3s & voxels = this->grid.getDimensions();
  const SbVec3f dims(static_cast<float>(voxels[0]), static_cast<float>(voxels[1]),
                     static_cast<float>(voxels[2]));
  return (unsigned int)std::ceil(dims.length());
}

SbVec3s
Pyx3DTexCube::getGridSize(void) const
{
  return this->grid.getGridSize();
}

unsigned int
Pyx3DTexCube::calcSubCubeIdx(unsigned int row, unsigned int col, unsigned int depth) const
{
  return this->grid.calcSubCubeIdx(row, col, depth);
}

Pyx3DTexCube::SubCubeItem *
Pyx3DTexCube::getSubCube(SoState * state, unsigned int col, unsigned int row,
                         unsigned int depth)
{
  return this->grid.getSubCube(state, col, row, depth);
}

const Pyx3DTexCube::SubCubeItem *
Pyx3DTexCube::peekSubCube(unsigned int col, unsigned int row, unsigned int depth) const
{
  return this->grid.peekSubCube(col, row, depth);
}

Pyx3DTexCube::SubCubeItem *
Pyx3DTexCube::buildSubCube(SoGLRenderAction * action, const SbVec3f & origin,
                           unsigned int col, unsigned int row, unsigned int depth)
{
  return this->grid.buildSubCube(action, origin, col, row, depth);
}

void
Pyx3DTexCube::releaseSubCube(unsigned int row, unsigned int col, unsigned int depth)
{
  this->grid.releaseSubCube(row, col, depth);
}

void
Pyx3DTexCube::releaseAllSubCubes(void)
{
  this->grid.releaseAllSubCubes();
}

// Cuts numslices view-aligned slices, nearest first, through the tiles
// of the frame, asking the abort callback before each one.
void
Pyx3DTexCube::cutSlices(SoGLRenderAction * action, unsigned int numslices)
{
  SoState * state = action->getState();
  const SbViewVolume & vv = SoViewVolumeElement::get(state);
  const SbMatrix & modelmatrix = SoModelMatrixElement::get(state);
  const SbMatrix worldtocube = modelmatrix.inverse();

  const SbVec3f & origin = this->grid.getOrigin();
  const SbBox3f volume = PyxBrickGrid::worldBox(origin, -origin, modelmatrix);
  const float r = PyxBrickGrid::halfDiagonal(volume);
  const float d = float(fabs(vv.getPlane(0.0f).getDistance(volume.getCenter())));
  const float start = d - r;
  const float step = 2.0f * r / float(numslices);

  static const SbVec2f positions[4] = {
    SbVec2f(-2.0f, 2.0f), SbVec2f(2.0f, 2.0f), SbVec2f(2.0f, -2.0f), SbVec2f(-2.0f, -2.0f)
  };
  for (unsigned int s = 0; s < numslices; s++) {
    if (this->abortfunc) {
      const int code = this->abortfunc(int(numslices), int(numslices - s),
                                       this->abortfuncdata);
      if (code == 1) break;     // ABORT: the slices cut so far are drawn
      if (code == 2) continue;  // SKIP
    }
    const float e = start + float(s) * step;
    SbVec3f corners[4];
    for (int c = 0; c < 4; c++) {
      worldtocube.multVecMatrix(vv.getPlanePoint(e, positions[c]), corners[c]);
    }
    // One plane for all tiles, so that they cut it alike.
    const SbPlane slice(corners[0], corners[1], corners[2]);
    for (size_t i = 0; i < this->grid.visible().size(); i++) {
      const SubCubeItem * item = this->grid.visible()[i];
      if (e > item->eyeplanedistance + item->radius ||
          item->eyeplanedistance - item->radius > e) {
        continue;
      }
      item->cube->intersectSlice(slice);
    }
  }
}

/*!
  Draws \a numslices view-aligned slices through the volume, back to
  front (PYX_DEBUG_MAX_SLICES, when not 0, replaces the count).
*/
void
Pyx3DTexCube::render(SoGLRenderAction * action, unsigned int numslices)
{
  const int maxslices = PyxUtil::debugMaxSlices();
  if (maxslices > 0) numslices = (unsigned int)maxslices;
  if (numslices == 0) return;
  // Each slice costs a polygon per tile it meets, kept until the tiles
  // draw: a count far beyond what the voxels can show would hold memory
  // and time without limit.
  numslices = PyxSliceCount::bounded(numslices, this->diagonalVoxels(), "the volume's diagonal",
                                     warned_too_many_slices, "Pyx3DTexCube::render");

  const SbBool cut = this->cutGuarded(action, [&]() {
    this->grid.collectVisible(action, TRUE);
    this->grid.measureVisible(action);
    this->cutSlices(action, numslices);
  });
  if (!cut) return;
  this->grid.sortVisibleFartherFirst();
  this->renderSubCubes(action);
}

/*!
  Runs \a cut, the first phase of a frame: the tiles of the frame are
  collected (and built) and polygons cut through them. FALSE when the
  volume is not drawn in this context for lack of memory, found now or
  in an earlier frame: what was cut is then dropped undrawn.
*/
template <class Cut>
SbBool
Pyx3DTexCube::cutGuarded(SoGLRenderAction * action, Cut cut)
{
  SoState * state = action->getState();
  if (PyxOutOfMemory::hasFailed(state)) return FALSE;
  try {
    cut();
    return TRUE;
  }
  catch (const std::bad_alloc &) {
    std::vector<SubCubeItem *> & bricks = this->grid.visible();
    for (SubCubeItem * item : bricks) item->cube->dropPolygons();
    bricks.clear();
    const SbVec3s count = this->grid.getGridSize();
    SbString what;
    what.sprintf("keeping the polygons cut through its %u tiles",
                 unsigned(count[0]) * unsigned(count[1]) * unsigned(count[2]));
    PyxOutOfMemory::report(state, "Pyx3DTexCube::render", what.getString());
    return FALSE;
  }
}

// Maps the calling node's coordinates into the cube's space: the inverse
// of the voxel-to-object transform the node applied.
SbMatrix
Pyx3DTexCube::nodeToCube(SoState * state)
{
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  SbMatrix voxeltoobject;
  PyxUtil::voxelToObjectTransform(vbelem, voxeltoobject);
  return voxeltoobject.inverse();
}

/*!
  Draws the cut of \a plane (in the calling node's coordinates) through
  the volume.
*/
void
Pyx3DTexCube::renderObliqueSlice(SoGLRenderAction * action, const SbPlane & plane)
{
  SoState * state = action->getState();
  const PyxVoxelBlockElement * vbelem = PyxVoxelBlockElement::getInstance(state);
  assert(vbelem != NULL && "vbelem != NULL");
  const SbBox3f & box = vbelem->getUnitDimensionsBox();

  // Three points of the plane, mapped into the cube's space: the foot of
  // the box centre and two points beside it along the plane.
  const SbVec3f & n = plane.getNormal();
  SbVec3f u, v;
  Pyx3DTexSubCube::planeFrame(n, u, v);
  const SbVec3f boxcentre = box.getCenter();
  const float size = (box.getMax() - box.getMin()).length();
  const SbVec3f foot = boxcentre - n * plane.getDistance(boxcentre);
  const SbMatrix tocube = Pyx3DTexCube::nodeToCube(state);
  SbVec3f points[3];
  tocube.multVecMatrix(foot, points[0]);
  tocube.multVecMatrix(foot + u * size, points[1]);
  tocube.multVecMatrix(foot + v * size, points[2]);
  const SbPlane cut(points[0], points[1], points[2]);

  const SbBool kept = this->cutGuarded(action, [&]() {
    this->grid.collectVisible(action, FALSE);
    for (SubCubeItem * item : this->grid.visible()) item->cube->intersectSlice(cut);
  });
  if (kept) this->renderSubCubes(action);
}

/*!
  Draws the polygons of an indexed face set or triangle strip set
  (\a settype) textured by the volume. Vertices are in the calling
  node's coordinates.
*/
void
Pyx3DTexCube::renderIndexedSet(SoGLRenderAction * action, const SbVec3f * vertexarray,
                               int numvertices, const int * indices,
                               unsigned int numindices, int settype)
{
  assert(vertexarray && "vertexarray");
  assert(indices && "indices");
  this->renderSet(action, settype, [&](Pyx3DTexSubCube * cube, const SbMatrix & tocube) {
    if (settype == FACE_SET) {
      cube->intersectIndexedFaceSet(vertexarray, numvertices, indices, numindices, tocube);
    }
    else {
      cube->intersectIndexedTriangleStripSet(vertexarray, numvertices, indices, numindices,
                                             tocube);
    }
  });
}

/*!
  Draws the polygons of a face set or triangle strip set (\a settype)
  with \a numVertices[p] vertices in polygon or strip p, read
  consecutively from \a vertexarray.
*/
void
Pyx3DTexCube::renderNonIndexedSet(SoGLRenderAction * action, const SbVec3f * vertexarray,
                                  int numvertices, const int * numVertices,
                                  unsigned int numpolygons, int settype)
{
  assert(vertexarray && "vertexarray");
  assert(numVertices && "numVertices");
  this->renderSet(action, settype, [&](Pyx3DTexSubCube * cube, const SbMatrix & tocube) {
    if (settype == FACE_SET) {
      cube->intersectFaceSet(vertexarray, numvertices, numVertices, numpolygons, tocube);
    }
    else {
      cube->intersectTriangleStripSet(vertexarray, numvertices, numVertices, numpolygons,
                                      tocube);
    }
  });
}

// Cuts the set through every tile of the frame with cut(cube, tocube),
// tocube mapping the node's coordinates into the cube's, then draws.
template <class Cut>
void
Pyx3DTexCube::renderSet(SoGLRenderAction * action, int settype, Cut cut)
{
  SbMatrix tocube;
  const SbBool kept = this->cutGuarded(action, [&]() {
    if (!this->startSet(action, settype, tocube)) return;
    for (SubCubeItem * item : this->grid.visible()) cut(item->cube, tocube);
  });
  if (kept) this->renderSubCubes(action);
}

// What the set renders share before they cut: the tiles of the frame and
// the map from the node's coordinates to the cube's. FALSE for a set type
// this cube does not draw.
SbBool
Pyx3DTexCube::startSet(SoGLRenderAction * action, int settype, SbMatrix & tocube)
{
  if (settype != FACE_SET && settype != TRIANGLE_STRIP_SET) {
    assert(FALSE && "Unknown set type!");
    return FALSE;
  }
  tocube = Pyx3DTexCube::nodeToCube(action->getState());
  this->grid.collectVisible(action, FALSE);
  return TRUE;
}

void
Pyx3DTexCube::renderSubCubes(SoGLRenderAction * action)
{
  std::vector<SubCubeItem *> & bricks = this->grid.visible();
  for (size_t i = 0; i < bricks.size(); i++) bricks[i]->cube->render(action);
  bricks.clear();
}
