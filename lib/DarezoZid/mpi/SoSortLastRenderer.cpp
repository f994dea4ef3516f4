/*!
  \class SoSortLastRenderer SoSortLastRenderer.h DarezoZid/mpi/SoSortLastRenderer.h
  \brief Draws a volume split over the ranks of an MPI communicator and composites the parts with IceT.

  Sort-last parallel ray casting: each rank holds one part of a volume
  too large for one process (its own voxels and the overlap the
  filtering at its faces needs), casts rays through it headless with an
  SoVolumeRayCast, and IceT composites the partial images into one, on
  rank 0. The picture is the one a single process would draw of the
  whole volume with the same scene:

  - \c ALPHA_BLENDING: the premultiplied partial images are blended in
    visibility order, the order of the parts along the view (from the
    camera and the parts' boxes), then over the background;
  - \c MAX_INTENSITY, \c MIN_INTENSITY: each part's extreme value is
    composited as a depth (IceT's z-buffer mode), the nearest winning;
  - \c SUM_INTENSITY: the parts' sums, scaled by the whole volume's
    diagonal, are added by IceT's blending;
  and the projections are coloured by the transfer function's table
  after compositing, as one process does.

  Every rank builds the same scene except for its data node: a camera
  framing the whole volume (the same near and far planes on every rank,
  so the sample lattice is shared), a light, any transform, an
  SoVolumeData holding the part's voxels with the box getDataBox() gives,
  an SoTransferFunction and the SoVolumeRayCast. splitVolume() makes a
  k-d split of the whole into parts.

  render() is collective: every rank of the communicator calls it. A
  rank that cannot draw makes every rank's render() return FALSE, with
  the same error. MPI and IceT calls have no timeout of their own: each
  collective wait of render() is bounded by setTimeout() (60 seconds by
  default), past which rank 0 says so in one line on standard error and
  the job ends through MPI_Abort. A rank that dies is seen by mpirun,
  which ends the others.

  The image is drawn in 32-bit float colour, bottom row first; on rank 0
  getFloatBuffer() holds the composited RGBA, over the background colour
  as a single SoHeadlessRenderer cleared to it would hold it.
*/

#include <DarezoZid/mpi/SoSortLastRenderer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <Inventor/SbViewVolume.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoNode.h>

#include <DarezoZid/misc/SoHeadlessRenderer.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>

#include "DarezoZid/mpi/PyxCollectiveWatchdog.h"
#include "DarezoZid/mpi/PyxIceTCompositor.h"
#include "DarezoZid/mpi/PyxVisibilityOrder.h"
#include "DarezoZid/render/3D/PyxRayCastPart.h"

namespace {

const double DEFAULT_TIMEOUT = 60.0;

double
seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int
entry_of(float value)
{
  return int(std::min(255.0f, std::max(0.0f, std::floor(value * 256.0f))));
}

SbVec3f
voxel_size(const SoSortLastRenderer::Part & part)
{
  const SbVec3f size = part.wholeBox.getMax() - part.wholeBox.getMin();
  return SbVec3f(size[0] / part.wholeDimensions[0], size[1] / part.wholeDimensions[1],
                 size[2] / part.wholeDimensions[2]);
}

// The part's own voxels, in the data node's space.
SbBox3f
own_box(const SoSortLastRenderer::Part & part)
{
  const SbVec3f voxel = voxel_size(part);
  const SbVec3f & origin = part.wholeBox.getMin();
  SbVec3f low, high;
  for (int axis = 0; axis < 3; axis++) {
    low[axis] = origin[axis] + voxel[axis] * float(part.first[axis]);
    high[axis] = origin[axis] + voxel[axis] * float(part.last[axis]);
  }
  return SbBox3f(low, high);
}

} // namespace

class SoSortLastRendererP {
public:
  typedef SoSortLastRenderer::Part Part;

  SoSortLastRendererP(MPI_Comm communicator, const SbViewportRegion & region);

  SbBool agree(SbBool ok, const SbString & cause);
  std::vector<int> visibilityOrder(SoNode * root, SoVolumeRayCast * cast, const Part & part);
  void prepareImage(int composition);
  void finishImage(int composition, const std::vector<float> & table);

  MPI_Comm communicator;
  int rank = 0, size = 1;
  SbViewportRegion region;
  std::unique_ptr<SoHeadlessRenderer> renderer;
  std::unique_ptr<PyxIceTCompositor> compositor;
  std::unique_ptr<PyxCollectiveWatchdog> watchdog;
  SbColor background = SbColor(0.0f, 0.0f, 0.0f);
  double timeout = DEFAULT_TIMEOUT;
  SbString error;
  std::vector<float> image;    // this rank's, as IceT takes it
  std::vector<float> depth;
  std::vector<float> result;   // rank 0: the composite
  double drawtime = 0.0, compositetime = 0.0;
};

SoSortLastRendererP::SoSortLastRendererP(MPI_Comm communicator,
                                         const SbViewportRegion & region)
  : communicator(communicator), region(region)
{
  MPI_Comm_rank(communicator, &this->rank);
  MPI_Comm_size(communicator, &this->size);
  this->renderer.reset(new SoHeadlessRenderer(region));
  if (this->renderer->isValid()) {
    this->renderer->setFloatBuffer(TRUE);
    this->renderer->setBackgroundColor(SbColor(0.0f, 0.0f, 0.0f));
    this->renderer->setBackgroundAlpha(0.0f);
  }
  this->compositor.reset(new PyxIceTCompositor(communicator));
  this->watchdog.reset(new PyxCollectiveWatchdog(communicator, this->rank));
}

// Whether every rank is ok; otherwise the error names the first rank
// that is not, and its cause when it is this one.
SbBool
SoSortLastRendererP::agree(SbBool ok, const SbString & cause)
{
  int failing = ok ? this->size : this->rank;
  int first = this->size;
  this->watchdog->arm(this->timeout, "waiting for the ranks to draw");
  MPI_Allreduce(&failing, &first, 1, MPI_INT, MPI_MIN, this->communicator);
  this->watchdog->disarm();
  if (first == this->size) return TRUE;
  if (first == this->rank) {
    this->error = cause;
  }
  else {
    this->error.sprintf("rank %d could not draw its part", first);
  }
  return FALSE;
}

std::vector<int>
SoSortLastRendererP::visibilityOrder(SoNode * root, SoVolumeRayCast * cast, const Part & part)
{
  const SbBox3f own = own_box(part);
  float mine[6] = { own.getMin()[0], own.getMin()[1], own.getMin()[2],
                    own.getMax()[0], own.getMax()[1], own.getMax()[2] };
  std::vector<float> all(size_t(6) * size_t(this->size));
  this->watchdog->arm(this->timeout, "exchanging the parts' boxes");
  MPI_Allgather(mine, 6, MPI_FLOAT, all.data(), 6, MPI_FLOAT, this->communicator);
  this->watchdog->disarm();
  std::vector<SbBox3f> boxes;
  for (int r = 0; r < this->size; r++) {
    const float * b = &all[size_t(6 * r)];
    boxes.push_back(SbBox3f(b[0], b[1], b[2], b[3], b[4], b[5]));
  }

  // The viewer in the data node's space.
  SbVec3f viewer(0.0f, 0.0f, 0.0f);
  SoSearchAction search;
  search.setType(SoCamera::getClassTypeId());
  search.setInterest(SoSearchAction::FIRST);
  search.apply(root);
  SoSearchAction findcast;
  findcast.setNode(cast);
  findcast.apply(root);
  if (search.getPath() && findcast.getPath()) {
    SoCamera * camera = static_cast<SoCamera *>(search.getPath()->getTail());
    const SbViewVolume volume = camera->getViewVolume(this->region.getViewportAspectRatio());
    SoGetMatrixAction matrix(this->region);
    matrix.apply(findcast.getPath());
    const SbVec3f diagonal = part.wholeBox.getMax() - part.wholeBox.getMin();
    SbVec3f world = volume.getProjectionPoint();
    if (volume.getProjectionType() == SbViewVolume::ORTHOGRAPHIC) {
      world -= volume.getProjectionDirection() * (1.0e4f * (diagonal.length() + 1.0f) +
                                                  (world - part.wholeBox.getCenter()).length());
    }
    matrix.getInverse().multVecMatrix(world, viewer);
  }
  return PyxVisibilityOrder::nearestFirst(boxes, viewer);
}

// The drawn pixels as IceT composites them.
void
SoSortLastRendererP::prepareImage(int composition)
{
  const SbVec2s pixels = this->region.getViewportSizePixels();
  const size_t count = size_t(pixels[0]) * size_t(pixels[1]);
  const float * drawn = this->renderer->getFloatBuffer();
  this->image.assign(drawn, drawn + 4 * count);
  if (composition == SoVolumeRayCast::ALPHA_BLENDING) return;
  const bool nearest = composition != SoVolumeRayCast::SUM_INTENSITY;
  if (nearest) this->depth.assign(count, 1.0f);
  for (size_t p = 0; p < count; p++) {
    float * pixel = &this->image[4 * p];
    if (pixel[3] <= 0.0f) continue;  // no ray sampled
    if (!nearest) {
      pixel[3] = PyxIceTCompositor::SUM_ALPHA;
      continue;
    }
    const float value = std::max(0.0f, std::min(1.0f, pixel[0]));
    // The largest value (the smallest) is the nearest.
    this->depth[p] = 0.5f * (composition == SoVolumeRayCast::MAX_INTENSITY ? 1.0f - value : value);
  }
}

// The composite over the background, a projection classified first.
void
SoSortLastRendererP::finishImage(int composition, const std::vector<float> & table)
{
  const bool projection = composition != SoVolumeRayCast::ALPHA_BLENDING;
  const size_t count = this->result.size() / 4;
  for (size_t p = 0; p < count; p++) {
    float * pixel = &this->result[4 * p];
    float rgba[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    if (!projection) {
      for (int c = 0; c < 4; c++) rgba[c] = pixel[c];
    }
    else if (pixel[3] > 0.0f && table.size() >= 4 * 256) {
      const float * entry = &table[4 * size_t(entry_of(pixel[0]))];
      for (int c = 0; c < 4; c++) rgba[c] = entry[c];
    }
    for (int c = 0; c < 3; c++) pixel[c] = rgba[c] + (1.0f - rgba[3]) * this->background[c];
    pixel[3] = rgba[3];
  }
}

SoSortLastRenderer::SoSortLastRenderer(MPI_Comm communicator, const SbViewportRegion & region)
  : pimpl(new SoSortLastRendererP(communicator, region))
{
}

SoSortLastRenderer::~SoSortLastRenderer()
{
  delete this->pimpl;
}

SbBool
SoSortLastRenderer::isValid(void) const
{
  return this->pimpl->renderer->isValid();
}

const SbString &
SoSortLastRenderer::getError(void) const
{
  if (!this->pimpl->renderer->isValid()) return this->pimpl->renderer->getError();
  return this->pimpl->error;
}

int
SoSortLastRenderer::getRank(void) const
{
  return this->pimpl->rank;
}

int
SoSortLastRenderer::getSize(void) const
{
  return this->pimpl->size;
}

void
SoSortLastRenderer::setBackgroundColor(const SbColor & color)
{
  this->pimpl->background = color;
}

void
SoSortLastRenderer::setTimeout(double seconds)
{
  this->pimpl->timeout = seconds > 0.0 ? seconds : DEFAULT_TIMEOUT;
}

double
SoSortLastRenderer::getTimeout(void) const
{
  return this->pimpl->timeout;
}

/*!
  The box of the part's data node (its own voxels and the overlap), in
  the whole volume's space.
*/
SbBox3f
SoSortLastRenderer::getDataBox(const Part & part)
{
  const SbVec3f voxel = voxel_size(part);
  const SbVec3f & origin = part.wholeBox.getMin();
  SbVec3f low, high;
  for (int axis = 0; axis < 3; axis++) {
    low[axis] = origin[axis] + voxel[axis] * float(part.dataFirst[axis]);
    high[axis] = low[axis] + voxel[axis] * float(part.dataDimensions[axis]);
  }
  return SbBox3f(low, high);
}

/*!
  Part \a index of a k-d split of a volume of \a dimensions in \a box
  into \a parts: the longest side (in voxels) is cut, the parts on
  either side in proportion to their numbers, until each part is one.
  Each part's data reaches \a overlap voxels beyond its own where the
  volume goes on (1 for trilinear filtering, 2 with gradients). FALSE
  with the cause in \a error when a part would be less than two voxels
  wide.
*/
SbBool
SoSortLastRenderer::splitVolume(const SbBox3f & box, const SbVec3s & dimensions, int parts,
                                int overlap, int index, Part & part, SbString & error)
{
  if (parts < 1 || index < 0 || index >= parts) {
    error.sprintf("part %d of %d does not exist", index, parts);
    return FALSE;
  }
  int first[3] = { 0, 0, 0 };
  int last[3] = { dimensions[0], dimensions[1], dimensions[2] };
  int count = parts, at = index;
  while (count > 1) {
    int axis = 0;
    for (int a = 1; a < 3; a++) {
      if (last[a] - first[a] > last[axis] - first[axis]) axis = a;
    }
    const int lower = count / 2;
    const int length = last[axis] - first[axis];
    const int cut = first[axis] + int(std::lround(double(length) * lower / count));
    if (std::min(cut - first[axis], last[axis] - cut) < 2) {
      error.sprintf("a volume of %d x %d x %d voxels is too small to split into %d parts "
                    "(a part needs at least 2 voxels along each axis)", dimensions[0],
                    dimensions[1], dimensions[2], parts);
      return FALSE;
    }
    if (at < lower) {
      last[axis] = cut;
      count = lower;
    }
    else {
      first[axis] = cut;
      at -= lower;
      count -= lower;
    }
  }
  part.wholeBox = box;
  part.wholeDimensions = dimensions;
  for (int axis = 0; axis < 3; axis++) {
    part.first[axis] = first[axis];
    part.last[axis] = last[axis];
    part.dataFirst[axis] = std::max(0, first[axis] - overlap);
    const int end = std::min(int(dimensions[axis]), last[axis] + overlap);
    part.dataDimensions[axis] = short(end - part.dataFirst[axis]);
  }
  return TRUE;
}

/*!
  Draws this rank's part of the volume through \a root and composites
  every rank's picture on rank 0. Collective. \a cast is the
  SoVolumeRayCast in \a root; its composition chooses the compositing.
*/
SbBool
SoSortLastRenderer::render(SoNode * root, SoVolumeRayCast * cast, const Part & part)
{
  SoSortLastRendererP * p = this->pimpl;
  p->error = "";
  const int composition = cast->composition.getValue();
  PyxRayCastPart * settings = PyxRayCastPart::of(cast);
  settings->active = TRUE;
  settings->whole = part.wholeDimensions;
  settings->rawprojection = composition != SoVolumeRayCast::ALPHA_BLENDING;
  SbVec3f low, high;
  for (int axis = 0; axis < 3; axis++) {
    // The cube's space has one unit per voxel, centred on the data node.
    const float centre = float(part.dataDimensions[axis]) / 2.0f;
    low[axis] = float(part.first[axis] - part.dataFirst[axis]) - centre;
    high[axis] = float(part.last[axis] - part.dataFirst[axis]) - centre;
  }
  settings->samples = SbBox3f(low, high);

  auto start = std::chrono::steady_clock::now();
  SbBool drawn = p->renderer->isValid() && p->renderer->render(root);
  SbString cause = p->renderer->getError();
  if (drawn && settings->rawprojection && settings->table.size() < 4 * 256) {
    // Nothing was cast (the part lies outside the view): no table yet.
    settings->table.assign(4 * 256, 0.0f);
  }
  p->drawtime = seconds_since(start);
  if (!p->agree(drawn, cause)) return FALSE;

  start = std::chrono::steady_clock::now();
  std::vector<int> order;
  if (composition == SoVolumeRayCast::ALPHA_BLENDING) order = p->visibilityOrder(root, cast, part);
  p->prepareImage(composition);
  const PyxIceTCompositor::Mode mode = composition == SoVolumeRayCast::ALPHA_BLENDING
    ? PyxIceTCompositor::BLEND_ORDERED
    : (composition == SoVolumeRayCast::SUM_INTENSITY ? PyxIceTCompositor::SUM
                                                     : PyxIceTCompositor::NEAREST);
  const SbVec2s pixels = p->region.getViewportSizePixels();
  p->watchdog->arm(p->timeout, "compositing");
  const bool composited = p->compositor->composite(mode, pixels[0], pixels[1], p->image.data(),
                                                   p->depth.data(), order, p->result);
  p->watchdog->disarm();
  if (p->rank == 0 && composited) p->finishImage(composition, settings->table);
  p->compositetime = seconds_since(start);
  if (!p->agree(composited, "IceT could not composite the images")) return FALSE;
  return TRUE;
}

const float *
SoSortLastRenderer::getFloatBuffer(void) const
{
  if (this->pimpl->rank != 0 || this->pimpl->result.empty()) return NULL;
  return this->pimpl->result.data();
}

double
SoSortLastRenderer::getDrawTime(void) const
{
  return this->pimpl->drawtime;
}

double
SoSortLastRenderer::getCompositeTime(void) const
{
  return this->pimpl->compositetime;
}
