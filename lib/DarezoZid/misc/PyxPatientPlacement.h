#ifndef ORVANE_PYXPATIENTPLACEMENT_H
#define ORVANE_PYXPATIENTPLACEMENT_H

/* Orvane: volume rendering for Coin. */

// Where the tools and SoVolumeScene place a volume read from a NIfTI,
// NRRD or DICOM file:
// in the patient's space. World coordinates are then patient
// coordinates in mm, RAS+ (+x right, +y anterior, +z superior), as the
// file's voxel-to-patient transform gives them, so that mm proportions,
// mirroring and oblique grids all come out as in the patient.
//
// The data node keeps the library's box (centred, its longest side
// spanning -1 to 1, the voxels in the file's order); one matrix transform
// before it takes a point of that box to its voxel index (voxel i of n
// spans [min + i h, min + (i + 1) h], h = size / n, its centre at
// i + 1/2) and the index through the file's transform to the patient.
// The box's own proportions therefore do not matter. Without a file
// transform (VOL files, taken as RAS, and the built-in volume) the world
// is the box itself.

#include <Inventor/SbBox.h>
#include <Inventor/SbLinear.h>

class SoMatrixTransform;

class PyxPatientPlacement {
public:
  // The world is the data node's box.
  PyxPatientPlacement(void);
  // The box of a volume of `dimensions` voxels placed by the file's
  // voxel-to-patient transform (Inventor's row-vector matrix).
  // `oriented`: the file gave an orientation, so the world's axes are the
  // patient's and its views follow the patient's.
  PyxPatientPlacement(const SbMatrix & voxeltopatient, const SbVec3s & dimensions,
                      const SbBox3f & box, bool oriented);

  // World axes are the patient's (R, A, S), from the file.
  bool isPatientSpace(void) const { return this->patient; }
  // Not the identity: a transform node is needed.
  bool movesBox(void) const { return this->moves; }
  const SbMatrix & boxToWorld(void) const { return this->matrix; }

  SbVec3f directionToBox(const SbVec3f & world) const;
  // A plane's normal given in the box, in the world (unit length).
  SbVec3f normalToWorld(const SbVec3f & boxnormal) const;
  // The world's bounds of a box of the data node.
  SbBox3f worldBox(const SbBox3f & box) const;

  // A new transform node holding boxToWorld(), for before the data node.
  SoMatrixTransform * makeNode(void) const;

private:
  SbMatrix matrix;
  SbMatrix inverse;
  bool patient;
  bool moves;
};

#endif /* !ORVANE_PYXPATIENTPLACEMENT_H */
