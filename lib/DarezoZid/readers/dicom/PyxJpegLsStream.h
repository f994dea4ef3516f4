#ifndef ORVANE_PYXJPEGLSSTREAM_H
#define ORVANE_PYXJPEGLSSTREAM_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <string>

#include "DarezoZid/readers/dicom/PyxFrameShape.h"

// The header of a JPEG-LS frame, up to its first scan, and whether
// CharLS decodes the frame. GDCM loses the copy of the frame it makes
// for CharLS whenever CharLS cannot read the header or decode the scan,
// so such a frame is refused here first.
namespace PyxJpegLsStream {

// False with the cause in problem unless the stream starts with SOI,
// holds only the segments a JPEG-LS header has (SOF55, preset coding
// parameters, restart interval, application data, comments) up to its
// first scan, its frame header is of the size, precision and
// components of shape, and CharLS reads and decodes it.
bool check(const unsigned char * stream, size_t size, const PyxFrameShape & shape,
           std::string & problem);

} // namespace PyxJpegLsStream

#endif /* !ORVANE_PYXJPEGLSSTREAM_H */
