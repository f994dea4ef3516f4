#ifndef ORVANE_SOSORTLASTRENDERER_H
#define ORVANE_SOSORTLASTRENDERER_H

/* Orvane: volume rendering for Coin. */

// MPI's C interface only: its C++ bindings need a library of their own.
#ifndef OMPI_SKIP_MPICXX
#  define OMPI_SKIP_MPICXX 1
#endif
#ifndef MPICH_SKIP_MPICXX
#  define MPICH_SKIP_MPICXX 1
#endif
#include <mpi.h>

#include <Inventor/SbBox.h>
#include <Inventor/SbColor.h>
#include <Inventor/SbString.h>
#include <Inventor/SbVec3s.h>
#include <Inventor/SbViewportRegion.h>
#include <DarezoZid/Basic.h>

class SoNode;
class SoVolumeRayCast;
class SoSortLastRendererP;

class ORVANE_API SoSortLastRenderer {
public:
  // One rank's part of a volume too large for one process.
  struct Part {
    SbBox3f wholeBox;            // the whole volume's box in the data node's space
    SbVec3s wholeDimensions;     // and its voxels
    int dataFirst[3];            // the whole's voxel at the part data node's (0, 0, 0)
    SbVec3s dataDimensions;      // the part data node's voxels (own voxels and overlap)
    int first[3], last[3];       // this rank's own voxels, first to last - 1
  };

  SoSortLastRenderer(MPI_Comm communicator, const SbViewportRegion & region);
  ~SoSortLastRenderer();

  SbBool isValid(void) const;
  const SbString & getError(void) const;
  int getRank(void) const;
  int getSize(void) const;

  void setBackgroundColor(const SbColor & color);
  void setTimeout(double seconds);
  double getTimeout(void) const;

  static SbBox3f getDataBox(const Part & part);
  static SbBool splitVolume(const SbBox3f & box, const SbVec3s & dimensions, int parts,
                            int overlap, int index, Part & part, SbString & error);

  SbBool render(SoNode * root, SoVolumeRayCast * cast, const Part & part);
  const float * getFloatBuffer(void) const;

  double getDrawTime(void) const;
  double getCompositeTime(void) const;

private:
  SoSortLastRenderer(const SoSortLastRenderer &);
  SoSortLastRenderer & operator=(const SoSortLastRenderer &);

  SoSortLastRendererP * pimpl;
};

#endif /* !ORVANE_SOSORTLASTRENDERER_H */
