#ifndef ORVANE_PYXVOLUMEFILEFORMAT_H
#define ORVANE_PYXVOLUMEFILEFORMAT_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <cstdint>
#include <string>

class SoVolumeReader;

// What a format's probe sees of a path: the first bytes of a regular
// file, or only the path of a folder.
struct PyxFileStart {
  const char * path;
  const unsigned char * bytes;
  size_t size;        // bytes read (none for a folder)
  uint64_t filesize;  // 0 for a folder
  bool folder;

  // Whether the bytes at offset are text (length bytes, NULs included).
  bool hasAt(size_t offset, const char * text, size_t length) const;
};

// One row of the table of the volume file formats a build reads. Each
// reader's source file defines its row, named Pyx<Class>Format after
// the reader's class part (PyxNiftiFormat for SoVRNiftiFileReader), and
// the build lists the rows of the readers it has
// (cmake/FormatReaders.cmake).
struct PyxVolumeFormat {
  // As messages, help texts and the viewer's filter name the format.
  const char * name;
  // The build's name of the reader (ORVANE_READERS, ORVANE_HAVE_<KEY>_READER
  // upper case): "nifti", "vol".
  const char * key;
  // File name endings, lower case, ending with NULL: ".nii", ".nii.gz".
  const char * const * suffixes;
  // What a folder of this format holds ("a DICOM series"), or NULL for
  // a format of single files.
  const char * folders;
  // Whether start is a file (or folder) of this format by its content.
  bool (*probe)(const PyxFileStart & start);
  // A new reader of the format that has read nothing yet.
  SoVolumeReader * (*create)(void);
};

// The table, and the choice of a row for a path: SoVolumeData::fileName
// and the tools open files through it.
namespace PyxVolumeFileFormat {

// The rows this build has, in the order they are probed (the VOL row,
// whose probe is the weakest, last).
size_t count(void);
const PyxVolumeFormat & format(size_t index);

// The row that reads path: the first whose probe knows its content,
// else the first whose suffix its name ends in; NULL for neither, and
// for anything but a regular file or a folder some row takes (a FIFO,
// a device). Opens only regular files, and a path that cannot be
// queried is no format.
const PyxVolumeFormat * detect(const char * path);

// The row of key, or NULL.
const PyxVolumeFormat * formatByKey(const char * key);

// Whether path may be read as a volume: a regular file, a folder some
// row takes, or a path that is not there (whose opening reports it).
// Anything else (a FIFO, a device, another folder) is refused with one
// error from source.
bool checkReadable(const char * source, const char * path);

// The names of the rows: "VOL, NIfTI, NRRD, DICOM".
std::string formatNames(void);

// Each row for a help text, one per line after indent: "NIfTI (.nii,
// .nii.gz, .hdr)", with its folders.
std::string describeFormats(const char * indent);

// The suffixes of every row as name patterns: "*.vol *.nii ...".
std::string suffixPatterns(void);

// A new reader of the format that has read path, or NULL when it could
// not be read: the reader, or this function for a path no row reads,
// has then posted the cause. A reader has read its file when it holds
// the voxels (m_data).
SoVolumeReader * read(const char * path);

// A row's create.
template <class Reader>
SoVolumeReader *
create(void)
{
  return new Reader;
}

} // namespace PyxVolumeFileFormat

#endif /* !ORVANE_PYXVOLUMEFILEFORMAT_H */
