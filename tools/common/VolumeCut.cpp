/*
 * Builds a separator holding the clip planes first and the volume's shape last, since a clip plane
 * cuts only what is traversed after it. setCrop() then narrows what is drawn, through the ray
 * caster's own box or by switching up to six face planes on and off.
 */
#include "VolumeCut.h"

#include <Inventor/nodes/SoClipPlane.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoVolumeRayCast.h>

namespace orvane_tools {

VolumeCut::VolumeCut(SoNode * shape, const ClipPlanes & clips, const SbBox3f & box,
                     const SbMatrix & boxtoworld)
  : root(new SoSeparator), shape(shape), faces(), clipcount(int(clips.planes.size())),
    box(box), crop(box)
{
  // This reference keeps the separator alive, and with it the child nodes that the plain pointers
  // here refer to.
  this->root->ref();
  // The planes are given in the world; the separator lies in the box.
  const SbMatrix worldtobox = boxtoworld.inverse();
  for (const SbPlane & world : clips.planes) {
    SbPlane plane = world;
    plane.transform(worldtobox);
    SoClipPlane * node = new SoClipPlane;
    node->plane = plane;
    this->root->addChild(node);
  }
  if (!dynamic_cast<SoVolumeRayCast *>(shape)) {
    for (int face = 0; face < 6; face++) {
      this->faces[face] = new SoClipPlane;
      this->faces[face]->on = FALSE;
      this->root->addChild(this->faces[face]);
    }
  }
  this->root->addChild(shape);
}

VolumeCut::~VolumeCut()
{
  this->root->unref();
}

void
VolumeCut::setCrop(const SbBox3f & crop)
{
  this->crop = crop;
  if (SoVolumeRayCast * cast = dynamic_cast<SoVolumeRayCast *>(this->shape)) {
    // An empty ownBox takes the whole box.
    const SbBox3f own = (crop == this->box) ? SbBox3f() : crop;
    // Fields are compared before they are set, because setting one notifies the scene and asks for
    // a redraw.
    if (cast->ownBox.getValue() != own) cast->ownBox = own;
    return;
  }
  for (int face = 0; face < 6; face++) {
    const int axis = face / 2;
    const bool high = face % 2 == 1;
    SbVec3f normal(0.0f, 0.0f, 0.0f);
    normal[axis] = high ? -1.0f : 1.0f;
    const float at = high ? crop.getMax()[axis] : crop.getMin()[axis];
    const float edge = high ? this->box.getMax()[axis] : this->box.getMin()[axis];
    // The side the normal points to is kept: a high face at 5 has normal -1 and distance -5, which
    // keeps x up to 5.
    const SbPlane plane(normal, high ? -at : at);
    // A face on the box's own cuts nothing: it takes no GL plane.
    const SbBool cuts = at != edge;
    if (this->faces[face]->on.getValue() != cuts) this->faces[face]->on = cuts;
    if (cuts && this->faces[face]->plane.getValue() != plane) this->faces[face]->plane = plane;
  }
}

int
VolumeCut::clipPlanesInUse(void) const
{
  int count = this->clipcount;
  // The ray caster has no face nodes, so its crop adds nothing to the count.
  for (SoClipPlane * face : this->faces) count += (face && face->on.getValue()) ? 1 : 0;
  return count;
}

} // namespace orvane_tools
