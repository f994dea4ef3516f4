#ifndef ORVANE_PYXJPEG2000STREAM_H
#define ORVANE_PYXJPEG2000STREAM_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <string>

#include "DarezoZid/readers/dicom/PyxFrameShape.h"

// A JPEG 2000 frame: its codestream (bare, or in the jp2c box of a JP2
// file) walked marker by marker. GDCM walks the markers of the whole
// codestream itself before OpenJPEG reads it, trusting each length it
// finds, and so reads past the frame on a length that runs over.
namespace PyxJpeg2000Stream {

// False with the cause in problem unless the codestream starts with SOC
// and an image size (SIZ) of the size, precision and components of
// shape, and every marker segment and tile-part up to EOC (or the end
// of the stream) lies within it.
bool check(const unsigned char * stream, size_t size, const PyxFrameShape & shape,
           std::string & problem);

} // namespace PyxJpeg2000Stream

#endif /* !ORVANE_PYXJPEG2000STREAM_H */
