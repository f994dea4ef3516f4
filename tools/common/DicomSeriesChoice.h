#ifndef ORVANE_TOOLS_DICOMSERIESCHOICE_H
#define ORVANE_TOOLS_DICOMSERIESCHOICE_H

// --list-series and --series: the DICOM series of an input folder (and
// its subfolders), listed and numbered as the reader ranks them, and
// one of them read by its UID or its number.

#include <string>

class SoVolumeReader;

namespace orvane_tools {

// The lines --list-series prints, one per series: its number, UID, file
// count, modality and description. False with one line naming the
// input and the cause in error (not a folder, no series, no DICOM
// reader in this build).
bool listSeries(const std::string & input, std::string & listing, std::string & error);

// --list-series of the tool called program: the listing on standard
// output and 0, or one line on standard error and 1.
int printSeriesList(const char * program, const std::string & input);

// A reader that has read the series `choice` (a Series Instance UID, or
// a number from 1 as listSeries() numbers them) of the folder input, or
// null: error then tells why, or the library's posts do where error is
// empty (the caller watches them, as for any read).
SoVolumeReader * readSeries(const std::string & input, const std::string & choice,
                            std::string & error);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_DICOMSERIESCHOICE_H
