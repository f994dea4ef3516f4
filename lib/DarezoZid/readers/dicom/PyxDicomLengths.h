#ifndef ORVANE_PYXDICOMLENGTHS_H
#define ORVANE_PYXDICOMLENGTHS_H

/* Orvane: volume rendering for Coin. */

#include <string>

// GDCM reserves the length a data element declares before it reads the
// element, so a few bytes claiming 4 GiB cost 4 GiB, and it stops the
// process on some broken file meta groups. This walks the element
// headers of a file (only their tags, VRs and lengths, no values), into
// sequences and their items to a bounded depth, and finds whether every
// declared length fits in the bytes that hold it, before GDCM sees the
// file. GDCM also stops the process on some impossible Image Pixel
// values: the top-level ones a volume reader refuses anyway (samples
// per pixel, bits allocated, stored and high bit, pixel representation)
// are checked as well, and so are a Grid Frame Offset Vector with fewer
// values than the frames the Pixel Data holds, the VRs of the top-level
// attributes GDCM decodes as a fixed type (it asserts on a mismatch),
// the Number of Frames it takes for granted beside a Grid Frame Offset
// Vector, and the header of each compressed frame. A deflated data set
// is walked once inflated.
namespace PyxDicomLengths {

// False with the problem in problem when an element claims more bytes
// than the file holds, its header is cut short or malformed, an Image
// Pixel value is impossible for a volume, frames lack their offsets, an
// image attribute GDCM would stop on is there, or a compressed frame is
// malformed.
// sopclass is the Media Storage SOP Class UID of the file meta group,
// empty without one.
bool fitInFile(const char * file, std::string & problem, std::string & sopclass);

} // namespace PyxDicomLengths

#endif /* !ORVANE_PYXDICOMLENGTHS_H */
