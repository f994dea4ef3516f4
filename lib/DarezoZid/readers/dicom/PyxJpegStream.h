#ifndef ORVANE_PYXJPEGSTREAM_H
#define ORVANE_PYXJPEGSTREAM_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <string>

#include "DarezoZid/readers/dicom/PyxFrameShape.h"

// The marker structure of a JPEG frame (baseline, extended,
// progressive or lossless: the transfer syntaxes GDCM decodes through
// libjpeg). GDCM asserts, and so stops the process, on some headers
// libjpeg reads without an error (marker segments that do not follow
// one another, a frame of a precision or a component count it has no
// decoder for), and its source for libjpeg loops for ever when a marker
// segment runs past the end of the frame.
namespace PyxJpegStream {

// False with the cause in problem unless the stream starts with SOI,
// holds well-formed marker segments and scans up to EOI, and its frame
// header is of the size, precision and components of shape.
bool check(const unsigned char * stream, size_t size, const PyxFrameShape & shape,
           std::string & problem);

} // namespace PyxJpegStream

#endif /* !ORVANE_PYXJPEGSTREAM_H */
