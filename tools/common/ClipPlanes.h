#ifndef ORVANE_TOOLS_CLIPPLANES_H
#define ORVANE_TOOLS_CLIPPLANES_H

// --clip NX,NY,NZ,D (repeatable): planes of the world that cut the
// volume away, keeping the side the normal points to, where
// NX x + NY y + NZ z >= D. For a NIfTI, NRRD or DICOM file the world is
// the patient's (RAS, mm); otherwise the volume's box.

#include <string>
#include <vector>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>

namespace orvane_tools {

struct ClipPlanes {
  // GL guarantees six clip planes; the ray caster honours as many.
  static const int MAX_PLANES = 6;

  std::vector<SbPlane> planes;     // unit normals, in the world
  std::vector<std::string> texts;  // as given, for messages

  // Adds "NX,NY,NZ,D" (finite numbers, the normal not 0); false if
  // malformed or one plane too many.
  bool add(const std::string & value);
  bool empty(void) const { return this->planes.empty(); }
  // Empty when each plane keeps part of `box` (a box of the data node,
  // placed in the world by `boxtoworld`); otherwise the message naming
  // the option and the plane.
  std::string check(const SbBox3f & box, const SbMatrix & boxtoworld) const;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_CLIPPLANES_H
