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

// A series of a folder: its Series Instance UID, Series Description
// and Modality (as the first of its files says), and its files, sorted.
struct Series {
  std::string uid, description, modality;
  std::vector<std::string> files;
};

// The series of a folder, its subfolders searched too (PyxDicomFolder),
// ranked as they are chosen: the most files first, on a tie by Series
// Instance UID. Regular files that are not DICOM, and files of no series
// (a DICOMDIR), are passed over; DICOM files that fail the checks a
// single file gets are left out and named in a warning. Posts the error
// itself when there is none.
bool findSeries(const char * source, const char * folder, std::vector<Series> & found);

// The files of the series a folder is read for: the series `wanted`
// (its UID), or with none wanted the first findSeries() ranks, the
// others then named in a warning. note names the others. Posts the
// error itself.
bool chooseFiles(const char * source, const char * folder, const std::string & wanted,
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
