/*
 * Collects the paths of regular files under a folder, depth first, and words a summary of the
 * search. The recursive calls share the file list, counters and stop flags, so a DICOM hit or too
 * many entries in one call also ends its callers. Sorting waits until the walk is done.
 */
#include "DarezoZid/readers/dicom/PyxDicomFolder.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "DarezoZid/readers/dicom/PyxDicomSeries.h"
#include "DarezoZid/readers/PyxFolderEntries.h"
#include "DarezoZid/readers/PyxOpenFile.h"

PyxDicomFolder::PyxDicomFolder(const char * folder, bool firstdicom)
  : firstdicom(firstdicom)
{
  this->walk(folder, 0);
  std::sort(this->files.begin(), this->files.end());
}

void
PyxDicomFolder::walk(const std::string & folder, int depth)
{
  PyxFolderEntries names(folder.c_str());
  if (!names.isOpen()) return;
  this->folders++;
  std::vector<std::string> subfolders;
  while (const char * name = names.next()) {
    // Exactly 100000 entries still make a full walk; the 100001st is dropped but leaves the count
    // above the limit, which is how callers and searched() know it stopped.
    if (++this->entries > MAX_ENTRIES) break;
    const std::string path = folder + "/" + name;
    struct stat link;
    if (lstat(path.c_str(), &link) != 0) continue;
    // lstat describes a link itself, so a link to a folder fails this test and is not descended
    // into.
    if (S_ISDIR(link.st_mode)) {
      subfolders.push_back(path);
      continue;
    }
    const PyxOpenFile file(path.c_str());
    if (file.isOpen()) {
      this->files.push_back(path);
      if (this->firstdicom && PyxDicomSeries::startsLikeDicom(path)) {
        this->dicom = true;
        break;
      }
    }
    else if (file.kind() && strcmp(file.kind(), "a directory") != 0 && this->special++ == 0) {
      this->firstspecial = "'" + path + "' (" + file.kind() + ")";
    }
  }
  // Subfolders after the folder's own files: a series beside a DICOMDIR
  // is found as soon as one below it.
  std::sort(subfolders.begin(), subfolders.end());
  for (const std::string & subfolder : subfolders) {
    if (this->dicom || this->entries > MAX_ENTRIES) return;
    // The starting folder is depth 0, so folders at depth 8 are still read and only their
    // subfolders set the flag.
    if (depth + 1 > MAX_DEPTH) {
      this->toodeep = true;
      return;
    }
    this->walk(subfolder, depth + 1);
  }
}

std::string
PyxDicomFolder::searched(void) const
{
  const size_t count = this->files.size();
  std::string text = std::to_string(count) + (count == 1 ? " file" : " files") + " in " +
    std::to_string(this->folders) + (this->folders == 1 ? " folder" : " folders");
  std::string limits;
  if (this->entries > MAX_ENTRIES) {
    limits = "it stopped after " + std::to_string(MAX_ENTRIES) + " entries";
  }
  if (this->toodeep) {
    limits += std::string(limits.empty() ? "" : "; ") + "folders more than " +
      std::to_string(MAX_DEPTH) + " down were left out";
  }
  return limits.empty() ? text : text + " (" + limits + ")";
}
