#ifndef ORVANE_PYXLINEBOXINTERSECTION_H
#define ORVANE_PYXLINEBOXINTERSECTION_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>
#include <DarezoZid/Basic.h>

class SbBox3f;
class SbLine;
class SbVec3f;
class PyxVoxelBlockElement;
class SoRayPickAction;

// Where a pick line enters and leaves a volume box, the segment the
// volume shapes walk for their pick details.
class PyxLineBoxIntersection {
public:
  // TRUE with the two points where the line meets the box faces, entry
  // being the one nearer the line's position. FALSE when the line misses
  // the box or only touches it in one point.
  static SbBool intersect(const SbLine & line, const SbBox3f & box,
                          SbVec3f & entry, SbVec3f & exit);
  // The same with the volume box of the element; FALSE without one.
  static SbBool intersect(const SbLine & line,
                          const PyxVoxelBlockElement * voxelblock,
                          SbVec3f & entry, SbVec3f & exit);
  // The same for the pick action's object-space line (computed by the
  // shape first) and the volume on its state; FALSE without a valid one.
  static SbBool intersect(SoRayPickAction * action, SbVec3f & entry, SbVec3f & exit);

private:
  PyxLineBoxIntersection(void);
};

#endif /* !ORVANE_PYXLINEBOXINTERSECTION_H */
