#ifndef ORVANE_PYXFOLDERENTRIES_H
#define ORVANE_PYXFOLDERENTRIES_H

/* Orvane: volume rendering for Coin. */

#include <cstring>
#include <dirent.h>

// The names in a folder, "." and ".." left out. The folder is closed
// when this goes, also when a reader's walk ends by an exception (out
// of memory while it gathers the names).
class PyxFolderEntries {
public:
  explicit PyxFolderEntries(const char * folder) : directory(opendir(folder)) {}
  ~PyxFolderEntries() { if (this->directory) closedir(this->directory); }
  PyxFolderEntries(const PyxFolderEntries &) = delete;
  PyxFolderEntries & operator=(const PyxFolderEntries &) = delete;

  // False when the folder could not be opened (errno says why).
  bool isOpen(void) const { return this->directory != nullptr; }

  // The next name, or NULL after the last.
  const char * next(void) {
    if (!this->directory) return nullptr;
    while (const struct dirent * entry = readdir(this->directory)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        return entry->d_name;
      }
    }
    return nullptr;
  }

private:
  DIR * directory;
};

#endif /* !ORVANE_PYXFOLDERENTRIES_H */
