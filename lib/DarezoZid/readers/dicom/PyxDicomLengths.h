#ifndef ORVANE_PYXDICOMLENGTHS_H
#define ORVANE_PYXDICOMLENGTHS_H

/* Orvane: volume rendering for Coin. */

#include <string>

// The DICOM guard. Its contract: refuse, with one error naming the
// cause, every file that the GDCM version named below would crash,
// assert, loop or allocate without bound on; accept everything that
// version reads. It is a parallel reading of the file's structure, so
// it holds only for that version: dicomguard_test fails when the
// installed GDCM is another one, and an upgrade is the moment to try
// the guard's cases (tests/data/fuzz/dicom_*, the DICOM reader tests
// and the DICOM fuzzer) against the new GDCM, drop the checks it no
// longer needs, add the ones it does, and name the new version here.
//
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

// The GDCM version the checks were written against and tried on
// ("3.0.21", Debian 12's).
extern const char * const WRITTEN_FOR_GDCM;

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
