#ifndef ORVANE_VIEW_ORTHOSLICES_H
#define ORVANE_VIEW_ORTHOSLICES_H

// One opaque orthogonal slice across each axis of a volume the tool
// built, drawn with its data and transfer function, shown or hidden
// together and moved one voxel layer at a time.

#include <Inventor/SbVec3s.h>

class SoOrthoSlice;
class SoSeparator;
class SoSwitch;

namespace orvane_view {

class OrthoSlices {
public:
  // Adds the slices, hidden, at the end of `root` (the volume's own
  // separator, after its data and transfer function).
  OrthoSlices(SoSeparator * root, const SbVec3s & dimensions);
  ~OrthoSlices();
  OrthoSlices(const OrthoSlices &) = delete;
  OrthoSlices & operator=(const OrthoSlices &) = delete;

  void setShown(bool shown);
  bool isShown(void) const;
  // The axis the keys move (0 = x, 1 = y, 2 = z).
  void setCurrentAxis(int axis) { this->current = axis; }
  int getCurrentAxis(void) const { return this->current; }
  // Moves the slice across `axis` by `layers`, kept inside the volume.
  void move(int axis, int layers);
  // Puts the slice across `axis` at layer `index`, kept inside the volume.
  void setIndex(int axis, int index);
  int getIndex(int axis) const;
  // The axis of `node` if it is one of the slices, else -1.
  int axisOf(const SoOrthoSlice * node) const;

private:
  SoSwitch * group;
  SoOrthoSlice * slices[3];
  SbVec3s dimensions;
  int current = 2;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_ORTHOSLICES_H
