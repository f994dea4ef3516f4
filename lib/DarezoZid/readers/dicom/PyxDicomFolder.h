#ifndef ORVANE_PYXDICOMFOLDER_H
#define ORVANE_PYXDICOMFOLDER_H

/* Orvane: volume rendering for Coin. */

#include <string>
#include <vector>

// The files of a folder of DICOM files and of its subfolders, as a CD
// or a PACS export lays them out (DICOM/ST000000/SE000000/IM000000).
// The walk is bounded: MAX_DEPTH folders down and MAX_ENTRIES entries in
// all, so that a folder such as / ends in reasonable time. Links to
// folders are not followed (they may loop); links to files are.
// FIFOs, devices and sockets, which a read would wait on or never end
// with, are counted and left out.
class PyxDicomFolder {
public:
  static const int MAX_DEPTH = 8;
  static const unsigned int MAX_ENTRIES = 100000;

  // Walks folder; with firstdicom, only until a file starts like a
  // DICOM file (the DICM marker after the 128-byte preamble).
  explicit PyxDicomFolder(const char * folder, bool firstdicom = false);

  // The regular files found, sorted by path.
  const std::vector<std::string> & getFiles(void) const { return this->files; }
  // Whether the walk stopped at a file that starts like DICOM.
  bool foundDicom(void) const { return this->dicom; }
  // The folders looked into, folder itself included.
  unsigned int getFolderCount(void) const { return this->folders; }
  // Entries that are no regular files nor folders, and the first of them
  // with its kind ("'a/b' (a FIFO)").
  unsigned int getSpecialCount(void) const { return this->special; }
  const std::string & getFirstSpecial(void) const { return this->firstspecial; }
  // The walk met its bounds before it had seen everything.
  bool isCutShort(void) const { return this->toodeep || this->entries > MAX_ENTRIES; }

  // What was searched, for a message: "12 files in 3 folders", and in
  // parentheses where the walk was cut short.
  std::string searched(void) const;

private:
  void walk(const std::string & folder, int depth);

  bool firstdicom;
  std::vector<std::string> files;
  bool dicom = false;
  unsigned int folders = 0, special = 0, entries = 0;
  std::string firstspecial;
  bool toodeep = false;            // folders below MAX_DEPTH were left out
};

#endif /* !ORVANE_PYXDICOMFOLDER_H */
