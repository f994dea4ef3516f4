/*
 * Lists the DICOM series of a folder and makes a reader for one of them. The listing and a choice
 * by number both ask SoVRDicomFileReader::findSeries(), so a number from the listing picks the
 * same series while the folder stays unchanged. Failures of the listing come back as text in
 * error, while a read may leave error untouched and only post its cause. Without
 * ORVANE_HAVE_DICOM_READER both fail with an error that says so.
 */
#include "DicomSeriesChoice.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include <Inventor/lists/SbList.h>

#ifdef ORVANE_HAVE_DICOM_READER
#include <DarezoZid/readers/SoVRDicomFileReader.h>
#endif

#include "Messages.h"

namespace orvane_tools {

namespace {

bool
is_folder(const std::string & path)
{
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string
not_a_folder(const std::string & input)
{
  return "'" + input + "': not a folder; --list-series and --series choose among the "
    "series of a folder of DICOM files";
}

// A number from 1 (a UID always holds a dot).
bool
series_number(const std::string & choice, long & number)
{
  char * end = nullptr;
  number = strtol(choice.c_str(), &end, 10);
  // Digits alone count, so "+3" or " 3", which strtol() would accept, are taken as a UID. "0"
  // passes and is left to the range check of the caller.
  return !choice.empty() && *end == '\0' && choice.find_first_not_of("0123456789") == std::string::npos;
}

#ifdef ORVANE_HAVE_DICOM_READER
struct FoundSeries {
  SbList<SbString> uids, descriptions;
  SbList<int> files;
};

// The series of a folder, the library's posts shown; false with the
// cause it gave in error.
bool
find_series(const std::string & input, FoundSeries & found, std::string & error)
{
  if (!is_folder(input)) {
    error = not_a_folder(input);
    return false;
  }
  Messages::beginWatch();
  const bool any = SoVRDicomFileReader::findSeries(input.c_str(), found.uids, found.files,
                                                   found.descriptions);
  const std::vector<Post> posts = Messages::endWatch();
  // On failure one problem stands for all the posts; on success they are shown, as the watch kept
  // them off the console.
  if (!any) {
    error = Messages::firstProblem(posts);
    return false;
  }
  Messages::show(posts);
  return true;
}
#endif

} // namespace

bool
listSeries(const std::string & input, std::string & listing, std::string & error)
{
#ifdef ORVANE_HAVE_DICOM_READER
  FoundSeries found;
  if (!find_series(input, found, error)) return false;
  listing.clear();
  for (int i = 0; i < found.uids.getLength(); i++) {
    char line[512];
    snprintf(line, sizeof(line), "%d  %s  %d %s", i + 1, found.uids[i].getString(),
             found.files[i], found.files[i] == 1 ? "file" : "files");
    listing += line;
    if (found.descriptions[i].getLength() > 0) {
      listing += std::string("  ") + found.descriptions[i].getString();
    }
    listing += "\n";
  }
  return true;
#else
  error = "'" + input + "': this build reads no DICOM files";
  return false;
#endif
}

int
printSeriesList(const char * program, const std::string & input)
{
  std::string listing, error;
  if (!listSeries(input, listing, error)) {
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
  }
  fputs(listing.c_str(), stdout);
  return 0;
}

SoVolumeReader *
readSeries(const std::string & input, const std::string & choice, std::string & error)
{
#ifdef ORVANE_HAVE_DICOM_READER
  std::string uid = choice;
  long number;
  if (!is_folder(input)) {
    error = not_a_folder(input);
    return nullptr;
  }
  if (series_number(choice, number)) {
    // A folder without series posts why, as a read of it would.
    FoundSeries found;
    // Not through find_series(): its beginWatch() would clear the posts the caller's watch holds,
    // and its endWatch() would end that watch.
    if (!SoVRDicomFileReader::findSeries(input.c_str(), found.uids, found.files,
                                         found.descriptions)) {
      return nullptr;
    }
    // Too many digits for a long make strtol() return LONG_MAX, which is refused here like 0, so
    // the cast to int below stays in range.
    if (number < 1 || number > found.uids.getLength()) {
      error = "'" + input + "': --series " + choice + ": the folder holds " +
        std::to_string(found.uids.getLength()) + " series (see --list-series)";
      return nullptr;
    }
    uid = found.uids[int(number - 1)].getString();
  }
  SoVRDicomFileReader * reader = new SoVRDicomFileReader;
  reader->setSeries(uid.c_str());
  reader->setUserData(const_cast<char *>(input.c_str()));
  if (reader->m_data) return reader;
  // It has posted why.
  delete reader;
  return nullptr;
#else
  error = "'" + input + "': this build reads no DICOM files, so has no --series";
  return nullptr;
#endif
}

} // namespace orvane_tools
