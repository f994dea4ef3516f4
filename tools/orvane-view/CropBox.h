#ifndef ORVANE_VIEW_CROPBOX_H
#define ORVANE_VIEW_CROPBOX_H

// The viewer's crop box: Coin's SoTabBoxDragger around the block of the
// volume drawn. Dragging the tab in the middle of a face's edge moves
// the face beside it, a corner tab two faces, a face the whole box; the
// crop (VolumeCut) follows at whole voxels, kept inside the volume, and
// the box snaps onto it when the drag ends. The box lies a hair outside
// the crop, so that picks find its faces before the volume's.

#include <functional>
#include <string>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3s.h>

class SoDragger;
class SoSeparator;
class SoSwitch;
class SoTabBoxDragger;

namespace orvane_tools {
class VolumeCut;
}

namespace orvane_view {

class CropBox {
public:
  // Adds the box, hidden, at the end of `root` (the volume's separator,
  // in the data node's space), around the cut's crop.
  CropBox(SoSeparator * root, orvane_tools::VolumeCut & cut, const SbVec3s & dimensions);
  ~CropBox();
  CropBox(const CropBox &) = delete;
  CropBox & operator=(const CropBox &) = delete;

  void setShown(bool shown);
  bool isShown(void) const;
  // Called whenever a drag changes the crop.
  void setChangedCallback(std::function<void()> callback) { this->changed = callback; }
  // The crop as --crop takes it: "crop: voxels X0:X1,Y0:Y1,Z0:Z1".
  std::string text(void) const;
  // The crop's voxels, first and last along each axis.
  void voxels(int first[3], int last[3]) const;
  SoTabBoxDragger * getDragger(void) const { return this->dragger; }

private:
  static void dragged(void * box, SoDragger * dragger);
  static void finished(void * box, SoDragger * dragger);
  // The crop the dragger's box stands for: whole voxels, inside the volume.
  SbBox3f snapped(void) const;
  void placeDragger(const SbBox3f & crop);

  SoSwitch * group;
  SoTabBoxDragger * dragger;
  orvane_tools::VolumeCut & cut;
  SbVec3s dimensions;
  float margin;                 // how far the box lies outside the crop
  bool placing = false;         // the dragger is being placed, not dragged
  std::function<void()> changed;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_CROPBOX_H
