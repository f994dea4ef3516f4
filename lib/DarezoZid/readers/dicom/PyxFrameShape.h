#ifndef ORVANE_PYXFRAMESHAPE_H
#define ORVANE_PYXFRAMESHAPE_H

/* Orvane: volume rendering for Coin. */

// What the Image Pixel module of a DICOM file says each frame of its
// Pixel Data holds: a compressed frame's own header must say the same.
struct PyxFrameShape {
  unsigned columns = 0;
  unsigned rows = 0;
  unsigned samples = 1;
  unsigned bitsallocated = 16;
  unsigned bitsstored = 16;
};

#endif /* !ORVANE_PYXFRAMESHAPE_H */
