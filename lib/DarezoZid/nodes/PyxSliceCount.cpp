/*!
  \class PyxSliceCount PyxSliceCount.h
  \brief The number of slices of a volume render.

  ALL draws every voxel layer of the 2D stack, or, through a 3D
  texture, twice the truncated voxel diagonal scaled by the complexity;
  MANUAL draws numSlices (one more through a 3D texture); AUTOMATIC
  draws numSlices scaled by twice the complexity, so that the default
  complexity of 0.5 gives numSlices. A numSlices of 0 or less means ALL.

  The counts are computed in double: a negative, huge or NaN complexity
  or the largest numSlices must neither wrap around into a huge
  unsigned count nor overflow the conversion back to int.
*/

#include "DarezoZid/nodes/PyxSliceCount.h"

#include <climits>
#include <cmath>

#include "DarezoZid/misc/PyxUtil.h"

int
PyxSliceCount::toCount(double count)
{
  if (!(count > 0.0)) return 0; // also NaN
  if (count >= double(INT_MAX)) return INT_MAX;
  return int(count);
}

int
PyxSliceCount::slices2D(int control, int numslices, float complexity, int axisdim)
{
  if (numslices <= 0) control = ALL;
  switch (control) {
  case ALL: return PyxSliceCount::toCount(double(axisdim));
  case MANUAL: return PyxSliceCount::toCount(double(numslices));
  case AUTOMATIC: return PyxSliceCount::toCount(double(complexity) * 2.0 * numslices);
  default: return 0;
  }
}

int
PyxSliceCount::slices3D(int control, int numslices, float complexity,
                        const SbVec3s & dims)
{
  if (numslices <= 0) control = ALL;
  switch (control) {
  case ALL: {
    const double diagonal = std::floor(std::sqrt(double(dims[0]) * dims[0] +
                                                 double(dims[1]) * dims[1] +
                                                 double(dims[2]) * dims[2]));
    return PyxSliceCount::toCount(double(complexity) * 2.0 * (2.0 * diagonal));
  }
  case MANUAL: return PyxSliceCount::toCount(double(numslices) + 1.0);
  case AUTOMATIC: return PyxSliceCount::toCount(double(complexity) * 2.0 * numslices);
  default: return 0;
  }
}

unsigned int
PyxSliceCount::bounded(unsigned int numslices, unsigned int voxels, const char * along,
                       SbBool & warned, const char * source)
{
  const unsigned int most = SLICES_PER_VOXEL * voxels;
  if (numslices <= most) return numslices;
  PyxUtil::postWarningOnce(warned, source,
                           "%u slices asked for, %u drawn: more than %u per voxel "
                           "along %s show nothing more",
                           numslices, most, SLICES_PER_VOXEL, along);
  return most;
}
