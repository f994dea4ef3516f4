/*
 * Finds the format of a path and runs the matching reader on it. A path is queried with stat
 * first; the start of a regular file, or just the path of a folder, is then shown to the probe of
 * each row in table order, and the first match wins. A regular file that no probe knows is matched
 * by its suffix instead. Reading creates the row's reader, hands it the path and keeps it if it
 * then holds voxels. The constant table of rows is the one thing the functions share, and its
 * order decides between rows that would both match.
 */
#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Inventor/errors/SoDebugError.h>
#include <DarezoZid/readers/SoVolumeReader.h>

#include "DarezoZid/readers/PyxReaderUtil.h"

// The rows of the readers this build has: PyxFormatRows.h, written by
// cmake/FormatReaders.cmake, names each as ORVANE_FORMAT_ROW(Class).
#define ORVANE_FORMAT_ROW(name) extern const PyxVolumeFormat Pyx##name##Format;
#include "PyxFormatRows.h"
#undef ORVANE_FORMAT_ROW
extern const PyxVolumeFormat PyxVolFormat;

namespace {

const char * const SOURCE = "PyxVolumeFileFormat::read";

const PyxVolumeFormat * const ROWS[] = {
#define ORVANE_FORMAT_ROW(name) &Pyx##name##Format,
#include "PyxFormatRows.h"
#undef ORVANE_FORMAT_ROW
  // Any header whose fields fit the file passes VOL's probe: last.
  &PyxVolFormat,
};

// Enough for a SEG-Y file's text and binary headers, and a NIfTI-1
// header with its magic at 344.
const size_t SIGNATURE_BYTES = 3600;

bool
hasAnySuffix(const char * path, const PyxVolumeFormat & format)
{
  for (const char * const * suffix = format.suffixes; *suffix; suffix++) {
    if (PyxReaderUtil::hasSuffix(path, *suffix)) return true;
  }
  return false;
}

// Returns how many bytes were read: fewer than size for a short file or after a read error, 0 when
// the file can't be opened. The caller can still go by the suffix then.
size_t
readSignature(const char * path, unsigned char * bytes, size_t size)
{
  // O_NONBLOCK keeps open() from waiting for a writer should the path have become a FIFO since it
  // was queried.
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    // read() may return less than asked for, so the loop goes on until the buffer is full or the
    // file ends.
    const ssize_t got = read(fd, bytes + done, size - done);
    if (got <= 0) break;
    done += size_t(got);
  }
  close(fd);
  return done;
}

const PyxVolumeFormat *
probedFormat(const PyxFileStart & start)
{
  for (const PyxVolumeFormat * row : ROWS) {
    // Rows without folders are skipped for a folder, so their probes never meet its NULL bytes.
    if ((!start.folder || row->folders) && row->probe(start)) return row;
  }
  return NULL;
}

const PyxVolumeFormat *
namedFormat(const char * path)
{
  for (const PyxVolumeFormat * row : ROWS) {
    if (hasAnySuffix(path, *row)) return row;
  }
  return NULL;
}

} // namespace

bool
PyxFileStart::hasAt(size_t offset, const char * text, size_t length) const
{
  // The size test guards memcmp: "DICM" at 128 needs at least 132 bytes read. A folder has size 0,
  // so its NULL bytes are not touched for a text of one byte or more.
  return this->size >= offset + length && memcmp(this->bytes + offset, text, length) == 0;
}

size_t
PyxVolumeFileFormat::count(void)
{
  return sizeof(ROWS) / sizeof(ROWS[0]);
}

const PyxVolumeFormat &
PyxVolumeFileFormat::format(size_t index)
{
  // An index past the end gives the last row, VOL, which is in the table whatever the build lists.
  return *ROWS[index < count() ? index : count() - 1];
}

const PyxVolumeFormat *
PyxVolumeFileFormat::formatByKey(const char * key)
{
  for (const PyxVolumeFormat * row : ROWS) {
    if (strcmp(row->key, key) == 0) return row;
  }
  return NULL;
}

const PyxVolumeFormat *
PyxVolumeFileFormat::detect(const char * path)
{
  struct stat status;
  if (stat(path, &status) != 0) return NULL;
  if (S_ISDIR(status.st_mode)) {
    // A folder is matched by its probe alone; its name's suffix is not considered.
    const PyxFileStart folder = { path, NULL, 0, 0, true };
    return probedFormat(folder);
  }
  if (!S_ISREG(status.st_mode)) return NULL;

  unsigned char bytes[SIGNATURE_BYTES];
  const PyxFileStart file = { path, bytes, readSignature(path, bytes, sizeof(bytes)),
                              uint64_t(status.st_size), false };
  const PyxVolumeFormat * byprobe = probedFormat(file);
  return byprobe ? byprobe : namedFormat(path);
}

bool
PyxVolumeFileFormat::checkReadable(const char * source, const char * path)
{
  // A folder that no row takes falls through to the regular-file check, which posts the error.
  if (PyxReaderUtil::isFolder(path) && detect(path)) return true;
  return PyxReaderUtil::checkRegularFile(source, path);
}

std::string
PyxVolumeFileFormat::formatNames(void)
{
  std::string names;
  for (const PyxVolumeFormat * row : ROWS) {
    if (!names.empty()) names += ", ";
    names += row->name;
  }
  return names;
}

std::string
PyxVolumeFileFormat::describeFormats(const char * indent)
{
  std::string text;
  for (const PyxVolumeFormat * row : ROWS) {
    text += std::string(indent) + row->name + " (";
    for (const char * const * suffix = row->suffixes; *suffix; suffix++) {
      // Comparing with the start of the list leaves out the comma before the first suffix.
      if (suffix != row->suffixes) text += ", ";
      text += *suffix;
    }
    text += ")";
    if (row->folders) text += std::string(", or a folder of ") + row->folders;
    text += "\n";
  }
  return text;
}

std::string
PyxVolumeFileFormat::suffixPatterns(void)
{
  std::string patterns;
  for (const PyxVolumeFormat * row : ROWS) {
    for (const char * const * suffix = row->suffixes; *suffix; suffix++) {
      if (!patterns.empty()) patterns += " ";
      patterns += std::string("*") + *suffix;
    }
  }
  return patterns;
}

SoVolumeReader *
PyxVolumeFileFormat::read(const char * path)
{
  struct stat status;
  // Queried here as well as in detect(), whose NULL doesn't tell a missing path from an unknown
  // format; errno still holds the cause.
  if (stat(path, &status) != 0) {
    SoDebugError::post(SOURCE, "couldn't open '%s': %s", path, strerror(errno));
    return NULL;
  }
  const PyxVolumeFormat * format = detect(path);
  if (format) {
    SoVolumeReader * reader = format->create();
    // This call does the reading, and m_data shows whether it worked. The caller owns the reader
    // that is returned.
    reader->setUserData(const_cast<char *>(path));
    if (reader->m_data) return reader;
    delete reader;
    return NULL;
  }
  // A folder or special file gets its own error here, so the message about unknown formats isn't
  // posted on top of it.
  if (!PyxReaderUtil::checkRegularFile(SOURCE, path)) return NULL;
  SoDebugError::post(SOURCE, "not a volume file this build reads: '%s'; formats: %s",
                     path, formatNames().c_str());
  return NULL;
}
