#ifndef ORVANE_TOOLS_MPRGRID_H
#define ORVANE_TOOLS_MPRGRID_H

// The MPR layout's planes and their 2x2 grid: the axial slice (top
// left), the 3D view (top right), the sagittal slice (bottom left) and
// the coronal slice (bottom right), as 3D Slicer's four-up layout has
// them. Axial, coronal and sagittal are the stored axes nearest the
// patient's superior, anterior and right (z, y and x of a volume without
// an orientation). The viewer's layout and its headless snapshot share it.

#include <cstdint>
#include <vector>

class PyxPatientPlacement;

namespace orvane_tools {

class MprGrid {
public:
  enum Plane { AXIAL, CORONAL, SAGITTAL, PLANE_COUNT };

  // The grid's cells (row 0 on top) of a plane's slice and of the 3D view.
  static void cellOf(Plane plane, int & row, int & column);
  static const int VIEW_ROW = 0, VIEW_COLUMN = 1;
  // The stored axes nearest the patient's superior, anterior and right.
  static void planeAxes(const PyxPatientPlacement & placement, int axes[PLANE_COUNT]);
  // The crosshair's colour of each stored axis' slice (RGB), that of the
  // plane it lies across, with `axes` planeAxes()'s.
  static void axisColours(const int axes[PLANE_COUNT], uint8_t colours[3][3]);
  // Puts `image` (RGBA, bottom row first, width x height) into its cell
  // of `grid` (2 width x 2 height, the same layout).
  static void place(const std::vector<uint8_t> & image, int width, int height, int row, int column,
                    std::vector<uint8_t> & grid);
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_MPRGRID_H
