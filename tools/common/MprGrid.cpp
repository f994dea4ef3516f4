#include "MprGrid.h"

#include <algorithm>
#include <cmath>

#include <Inventor/SbVec3f.h>

#include "DarezoZid/misc/PyxPatientPlacement.h"

namespace orvane_tools {

namespace {

// The world axis (patient R, A, S) each plane's slice lies across.
const int PLANE_NORMAL[MprGrid::PLANE_COUNT] = { 2, 1, 0 };
// The planes' colours, 3D Slicer's: red axial, green coronal, yellow
// sagittal; each plane's line across the others has its colour.
const uint8_t PLANE_COLOUR[MprGrid::PLANE_COUNT][3] = {
  { 243, 74, 51 }, { 110, 176, 75 }, { 237, 213, 76 },
};
// The grid's cells: axial and the 3D view above, sagittal and coronal below.
const int PLANE_ROW[MprGrid::PLANE_COUNT] = { 0, 1, 1 };
const int PLANE_COLUMN[MprGrid::PLANE_COUNT] = { 0, 1, 0 };

} // namespace

void
MprGrid::cellOf(Plane plane, int & row, int & column)
{
  row = PLANE_ROW[plane];
  column = PLANE_COLUMN[plane];
}

void
MprGrid::planeAxes(const PyxPatientPlacement & placement, int axes[PLANE_COUNT])
{
  // Each stored axis' direction in the world, and the assignment of axes
  // to planes that lies nearest the patient's.
  SbVec3f normals[3];
  for (int axis = 0; axis < 3; axis++) {
    SbVec3f unit(0.0f, 0.0f, 0.0f);
    unit[axis] = 1.0f;
    normals[axis] = placement.normalToWorld(unit);
  }
  int order[3] = { 2, 1, 0 };
  float best = -1.0f;
  do {
    float score = 0.0f;
    for (int plane = 0; plane < PLANE_COUNT; plane++) {
      score += std::fabs(normals[order[plane]][PLANE_NORMAL[plane]]);
    }
    if (score > best) {
      best = score;
      std::copy(order, order + 3, axes);
    }
  } while (std::prev_permutation(order, order + 3));
}

void
MprGrid::axisColours(const int axes[PLANE_COUNT], uint8_t colours[3][3])
{
  for (int plane = 0; plane < PLANE_COUNT; plane++) {
    std::copy(PLANE_COLOUR[plane], PLANE_COLOUR[plane] + 3, colours[axes[plane]]);
  }
}

void
MprGrid::place(const std::vector<uint8_t> & image, int width, int height, int row, int column,
               std::vector<uint8_t> & grid)
{
  const size_t line = size_t(width) * 4;
  for (int y = 0; y < height; y++) {
    const size_t to = (size_t((1 - row) * height + y) * 2 * size_t(width) + size_t(column * width)) * 4;
    std::copy(image.begin() + ptrdiff_t(size_t(y) * line), image.begin() + ptrdiff_t(size_t(y + 1) * line),
              grid.begin() + ptrdiff_t(to));
  }
}

} // namespace orvane_tools
