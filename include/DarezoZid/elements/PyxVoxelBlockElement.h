/*
 * Carries the current voxel block through the traversal state: the voxels, their size in bytes,
 * the grid dimensions and the box the grid fills. set() places it there; later nodes fetch it with
 * getInstance() and use it to turn object space points into voxel indices or slice geometry.
 */
#ifndef ORVANE_PYXVOXELBLOCKELEMENT_H
#define ORVANE_PYXVOXELBLOCKELEMENT_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/elements/SoReplacedElement.h>
#include <Inventor/elements/SoSubElement.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>
#include <DarezoZid/Basic.h>

class ORVANE_API PyxVoxelBlockElement : public SoReplacedElement {
  typedef SoReplacedElement inherited;

  SO_ELEMENT_HEADER(PyxVoxelBlockElement);

public:
  static void initClass(void);

  virtual void init(SoState * state);
  // Coin's caches compare the live element with an earlier copyMatchInfo() result to see if they
  // are still valid, so a member compared here must also be copied there.
  virtual SbBool matches(const SoElement * element) const;
  virtual SoElement * copyMatchInfo(void) const;

  static void set(SoState * state, SoNode * node,
                  unsigned int bytesprvoxel, const SbVec3s & voxelcubedims,
                  const uint8_t * voxels, const SbBox3f & unitdimensionsbox);
  static const PyxVoxelBlockElement * getInstance(SoState * state);

  unsigned int getBytesPrVoxel(void) const;
  const SbVec3s & getVoxelCubeDimensions(void) const;
  const uint8_t * getVoxels(void) const;
  const SbBox3f & getUnitDimensionsBox(void) const;

  unsigned int getVoxelValue(const SbVec3s & voxelpos) const;
  SbVec3s objectCoordsToIJK(const SbVec3f & objectpos) const;
  void getPageGeometry(const int axis, const int slicenr,
                       SbVec3f & origin, SbVec3f & horizspan,
                       SbVec3f & verticalspan) const;

  // A volume the shapes can draw: every dimension > 0, voxels present
  // and one or two bytes per voxel.
  SbBool isValidVolume(void) const;

protected:
  virtual ~PyxVoxelBlockElement();

private:
  unsigned int bytesprvoxel;
  SbVec3s voxelcubedims;
  // No length is stored beside the pointer; it follows from the other members: 4 x 4 x 4 voxels of
  // 2 bytes take 128 bytes.
  const uint8_t * voxels;
  SbBox3f unitdimensionsbox;
};

#endif /* !ORVANE_PYXVOXELBLOCKELEMENT_H */
