#ifndef ORVANE_TOOLS_VOLUMECUT_H
#define ORVANE_TOOLS_VOLUMECUT_H

// What of a volume the tools draw: the --clip planes and the crop box,
// in a separator around the volume's shape, so that nothing after it is
// cut. The ray caster samples only the crop box (its ownBox), its voxels
// around it kept for the filtering at the faces; the other shapes (the
// slices) are cut by clip planes at the box's faces. The --clip planes
// cut every shape; the ray caster takes them from the state.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>

#include "ClipPlanes.h"

class SoClipPlane;
class SoNode;
class SoSeparator;

namespace orvane_tools {

class VolumeCut {
public:
  // shape: the volume's shape, after the data node of `box`, placed in
  // the world by `boxtoworld`.
  VolumeCut(SoNode * shape, const ClipPlanes & clips, const SbBox3f & box,
            const SbMatrix & boxtoworld);
  ~VolumeCut();
  VolumeCut(const VolumeCut &) = delete;
  VolumeCut & operator=(const VolumeCut &) = delete;

  // The separator to add in the shape's place (referenced by the cut).
  SoSeparator * getRoot(void) const { return this->root; }

  // Draws only `crop` (in the data node's object space, within its box)
  // from the next frame on; the whole box draws everything.
  void setCrop(const SbBox3f & crop);
  const SbBox3f & getCrop(void) const { return this->crop; }
  const SbBox3f & getBox(void) const { return this->box; }
  // The clip planes GL is to apply: the --clip planes and, for the
  // slices, the crop's faces inside the box.
  int clipPlanesInUse(void) const;

private:
  SoSeparator * root;
  SoNode * shape;
  SoClipPlane * faces[6];   // low x, high x, low y, ...; null for the ray caster
  int clipcount;
  SbBox3f box;
  SbBox3f crop;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_VOLUMECUT_H
