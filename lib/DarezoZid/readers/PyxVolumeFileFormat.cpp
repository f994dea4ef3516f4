/*
 * Decides which format a path holds and runs the matching reader on it. detect looks at the file
 * type, then at the first bytes, then at the name; read turns its answer into a reader through
 * readWith. Files of a format whose reader is not built in are still recognised, so read can say
 * so through noReader instead of misreading them as VOL.
 */
#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "DarezoZid/readers/PyxReaderUtil.h"
#ifdef ORVANE_HAVE_NIFTI_READER
#include <DarezoZid/readers/SoVRNiftiFileReader.h>
#endif
#ifdef ORVANE_HAVE_NRRD_READER
#include <DarezoZid/readers/SoVRNrrdFileReader.h>
#endif
#ifdef ORVANE_HAVE_DICOM_READER
#include <DarezoZid/readers/SoVRDicomFileReader.h>
#endif

namespace {

using PyxVolumeFileFormat::Format;

const char * const SOURCE = "PyxVolumeFileFormat::read";

// Enough for a NIfTI-1 header with its magic at 344.
const size_t SIGNATURE_BYTES = 352;

bool
hasSuffix(const char * path, const char * suffix)
{
  // Case is ignored, so SCAN.NII matches .nii. A path shorter than the suffix must fail before the
  // subtraction.
  const size_t length = strlen(path), suffixlength = strlen(suffix);
  return length >= suffixlength &&
    strcasecmp(path + length - suffixlength, suffix) == 0;
}

bool
startsWith(const unsigned char * bytes, size_t size, size_t offset,
           const char * text, size_t textlength)
{
  // size is the number of bytes actually read: a short file fails here, before the unfilled rest
  // of the buffer is compared.
  return size >= offset + textlength && memcmp(bytes + offset, text, textlength) == 0;
}

// The magic strings of the formats, where each format puts them.
Format
formatBySignature(const unsigned char * bytes, size_t size, const char * path)
{
  // The eighth byte, the format's version digit, is left open.
  if (startsWith(bytes, size, 0, "NRRD000", 7)) return PyxVolumeFileFormat::NRRD;
  if (startsWith(bytes, size, 128, "DICM", 4)) return PyxVolumeFileFormat::DICOM;
  // NIfTI-1 has its magic at 344, NIfTI-2 at 4. The length of 4 takes in the closing zero byte.
  if (startsWith(bytes, size, 344, "n+1\0", 4) || startsWith(bytes, size, 344, "ni1\0", 4) ||
      startsWith(bytes, size, 4, "n+2\0", 4) || startsWith(bytes, size, 4, "ni2\0", 4)) {
    return PyxVolumeFileFormat::NIFTI;
  }
#ifdef ORVANE_HAVE_NIFTI_READER
  // A compressed header: nifticlib looks inside.
  if (startsWith(bytes, size, 0, "\x1f\x8b", 2) && SoVRNiftiFileReader::isNiftiFile(path)) {
    return PyxVolumeFileFormat::NIFTI;
  }
#endif
  // VOL means here that no signature matched, and sends detect on to the name.
  return PyxVolumeFileFormat::VOL;
}

Format
formatByName(const char * path)
{
  static const struct { const char * suffix; Format format; } names[] = {
    { ".nii", PyxVolumeFileFormat::NIFTI }, { ".nii.gz", PyxVolumeFileFormat::NIFTI },
    { ".hdr", PyxVolumeFileFormat::NIFTI },
    { ".nrrd", PyxVolumeFileFormat::NRRD }, { ".nhdr", PyxVolumeFileFormat::NRRD },
    { ".dcm", PyxVolumeFileFormat::DICOM }, { ".dicom", PyxVolumeFileFormat::DICOM },
  };
  for (const auto & name : names) {
    if (hasSuffix(path, name.suffix)) return name.format;
  }
  return PyxVolumeFileFormat::VOL;
}

size_t
readSignature(const char * path, unsigned char * bytes, size_t size)
{
  // O_NONBLOCK keeps the open from waiting for a writer should the path have become a FIFO since
  // detect queried it.
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 0;
  size_t done = 0;
  // read may deliver less than asked for, so it is repeated until the buffer is full, the file
  // ends or an error occurs; the bytes gathered so far count in each case.
  while (done < size) {
    const ssize_t got = read(fd, bytes + done, size - done);
    if (got <= 0) break;
    done += size_t(got);
  }
  close(fd);
  return done;
}

template <class Reader>
SoVolumeReader *
readWith(const char * path)
{
  Reader * reader = new Reader;
  reader->setUserData(const_cast<char *>(path));
  // setUserData has done the reading by now, so isValid tells whether it worked. The caller owns
  // the reader returned.
  if (reader->isValid()) return reader;
  delete reader;
  return NULL;
}

// With all three optional readers built in, no case of read calls this.
[[maybe_unused]] SoVolumeReader *
noReader(const char * path, Format format)
{
  SoDebugError::post(SOURCE, "'%s' is a %s file, and this build of the "
                     "library has no %s reader", path,
                     PyxVolumeFileFormat::formatName(format),
                     PyxVolumeFileFormat::formatName(format));
  return NULL;
}

} // namespace

Format
PyxVolumeFileFormat::detect(const char * path)
{
  struct stat status;
  if (stat(path, &status) != 0) return VOL;
  if (S_ISDIR(status.st_mode)) {
#ifdef ORVANE_HAVE_DICOM_READER
    if (SoVRDicomFileReader::holdsDicomFiles(path)) return DICOM;
#endif
    // Without the DICOM reader every folder ends up here.
    return UNUSABLE;
  }
  if (!S_ISREG(status.st_mode)) return UNUSABLE;

  unsigned char bytes[SIGNATURE_BYTES];
  const size_t size = readSignature(path, bytes, sizeof(bytes));
  const Format bysignature = formatBySignature(bytes, size, path);
  if (bysignature != VOL) return bysignature;
  return formatByName(path);
}

bool
PyxVolumeFileFormat::checkReadable(const char * source, const char * path)
{
  struct stat status;
  // detect is consulted for folders alone: whether a file may be read does not depend on its
  // format.
  if (stat(path, &status) == 0 && S_ISDIR(status.st_mode) && detect(path) == DICOM) {
    return true;
  }
  return PyxReaderUtil::checkRegularFile(source, path);
}

const char *
PyxVolumeFileFormat::formatName(Format format)
{
  switch (format) {
  case VOL: return "VOL";
  case NIFTI: return "NIfTI";
  case NRRD: return "NRRD";
  case DICOM: return "DICOM";
  case UNUSABLE: break;
  }
  return "unusable";
}

SoVolumeReader *
PyxVolumeFileFormat::read(const char * path)
{
  const Format format = detect(path);
  switch (format) {
  case UNUSABLE:
    // Called for the error it posts, which names what the path is, such as a directory or a FIFO;
    // the result is not needed.
    PyxReaderUtil::checkRegularFile(SOURCE, path);
    return NULL;
  case NIFTI:
#ifdef ORVANE_HAVE_NIFTI_READER
    return readWith<SoVRNiftiFileReader>(path);
#else
    return noReader(path, format);
#endif
  case NRRD:
#ifdef ORVANE_HAVE_NRRD_READER
    return readWith<SoVRNrrdFileReader>(path);
#else
    return noReader(path, format);
#endif
  case DICOM:
#ifdef ORVANE_HAVE_DICOM_READER
    return readWith<SoVRDicomFileReader>(path);
#else
    return noReader(path, format);
#endif
  case VOL:
    break;
  }
  // Unrecognised files and paths that cannot be queried arrive here too, and the VOL reader is
  // left to judge them.
  return readWith<SoVRVolFileReader>(path);
}
