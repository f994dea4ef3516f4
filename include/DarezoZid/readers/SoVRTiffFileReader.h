#ifndef ORVANE_SOVRTIFFFILEREADER_H
#define ORVANE_SOVRTIFFFILEREADER_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/readers/SoVRMedicalFileReader.h>

// Reads greyscale TIFF stacks through libtiff: the pages of a
// multi-page TIFF or BigTIFF file, or a folder of numbered single-page
// TIFF files, as the layers of one volume (x along the columns, y down
// the rows, z through the pages). Built when ORVANE_HAVE_TIFF_READER is
// defined.
class ORVANE_API SoVRTiffFileReader : public SoVRMedicalFileReader {
  typedef SoVRMedicalFileReader inherited;

public:
  SoVRTiffFileReader(void);
  virtual ~SoVRTiffFileReader();

  // TRUE when folder holds a file named *.tif or *.tiff that starts
  // like a TIFF file: a folder to read as a stack of numbered pages.
  static SbBool holdsTiffFiles(const char * folder);

protected:
  virtual SbBool readFile(const char * path);
  virtual const char * errorSource(void) const;
  virtual SbBool readsFolders(void) const;
};

#endif /* !ORVANE_SOVRTIFFFILEREADER_H */
