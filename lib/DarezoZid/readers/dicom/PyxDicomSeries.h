#ifndef ORVANE_PYXDICOMSERIES_H
#define ORVANE_PYXDICOMSERIES_H

/* Orvane: volume rendering for Coin. */

#include <string>
#include <vector>

#include "DarezoZid/readers/dicom/PyxDicomImage.h"

// A folder of DICOM slices made into one volume: which series, in
// which order, and whether the slices form one regular stack.
namespace PyxDicomSeries {

// Whether path is a regular file with the DICOM preamble ("DICM" at
// byte 128). Reads 132 bytes and never blocks.
bool startsLikeDicom(const std::string & path);

// The files of the series a folder is read for, its subfolders searched
// too (PyxDicomFolder): the series with the most files, on a tie the
// one whose Series Instance UID sorts first.
// Other series are named in a warning and in note. Regular files that
// are not DICOM are passed over; DICOM files that fail the checks a
// single file gets are left out and named in a warning. Posts the error
// itself.
bool chooseFiles(const char * source, const char * folder,
                 std::vector<std::string> & files, std::string & note);

// Orders slices by their position along the slice normal (row
// direction x column direction), lowest first, and checks that they
// are one regular stack: one size, type, rescaling and orientation,
// distinct and evenly spaced positions. step is the spacing between
// them. Posts the error itself.
bool orderSlices(const char * source, const char * folder,
                 std::vector<PyxDicomImage> & slices, double & step);

} // namespace PyxDicomSeries

#endif /* !ORVANE_PYXDICOMSERIES_H */
