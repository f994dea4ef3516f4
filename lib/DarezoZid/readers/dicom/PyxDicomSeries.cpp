/*
 * Finds the DICOM series under a folder, picks one, and puts its slices in spatial order with a
 * single step between them. findSeries filters the files through PyxDicomLengths before GDCM scans
 * them, then groups them by Series Instance UID; chooseFiles calls it and returns the file list of
 * one series. orderSlices works on images already read: it checks that they form one even,
 * parallel stack before it moves any. State passes only through arguments, and problems are posted
 * under the caller's source name.
 */
#include "DarezoZid/readers/dicom/PyxDicomSeries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstring>
#include <numeric>
#include <unistd.h>

#include <Inventor/errors/SoDebugError.h>

#include <gdcmScanner.h>

#include "DarezoZid/readers/dicom/PyxDicomFolder.h"
#include "DarezoZid/readers/dicom/PyxDicomLengths.h"
#include "DarezoZid/readers/PyxOpenFile.h"

namespace {

const gdcm::Tag SERIES_INSTANCE_UID(0x0020, 0x000e);
const gdcm::Tag SERIES_DESCRIPTION(0x0008, 0x103e);
const gdcm::Tag MODALITY(0x0008, 0x0060);

// Cosines of one orientation agree to this; positions to this share
// of the slice step.
const double ORIENTATION_TOLERANCE = 1e-4;
const double STEP_TOLERANCE = 0.01;

// Null gives an empty string, so a tag without a value reads like an empty one. Trailing spaces go
// because DICOM pads values to an even length: "1.2 " and "1.2" must name the same series. Leading
// spaces stay.
std::string
trimmed(const char * text)
{
  std::string value = text ? text : "";
  while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
  return value;
}

// The cross product of the row cosines (first three) and the column cosines (last three). Row
// (1,0,0) and column (0,1,0) give (0,0,1). The result is not normalized, so distances along it are
// in mm only when the cosines are perpendicular unit vectors.
void
normal(const PyxDicomImage & slice, double n[3])
{
  const double * r = slice.cosines;
  const double * c = slice.cosines + 3;
  n[0] = r[1] * c[2] - r[2] * c[1];
  n[1] = r[2] * c[0] - r[0] * c[2];
  n[2] = r[0] * c[1] - r[1] * c[0];
}

// The dot product of the slice's origin and n. With n = (0,0,1), an origin of (-120,-120,35) gives
// 35; a shift within the slice plane changes nothing.
double
positionAlong(const PyxDicomImage & slice, const double n[3])
{
  return slice.origin[0] * n[0] + slice.origin[1] * n[1] + slice.origin[2] * n[2];
}

bool
sameOrientation(const PyxDicomImage & a, const PyxDicomImage & b)
{
  for (int i = 0; i < 6; i++) {
    // Written as a negated <= so that a NaN cosine counts as a difference; a plain > would let it
    // through.
    if (!(std::fabs(a.cosines[i] - b.cosines[i]) <= ORIENTATION_TOLERANCE)) return false;
  }
  return true;
}

// Posts the first mismatch and returns false. Needs at least one slice, which orderSlices makes
// sure of.
bool
checkAlike(const char * source, const char * folder,
           const std::vector<PyxDicomImage> & slices)
{
  // Every slice is compared with the first, not with its neighbour, so small differences cannot
  // add up unnoticed along the stack.
  const PyxDicomImage & first = slices.front();
  for (const PyxDicomImage & slice : slices) {
    if (slice.frames != 1) {
      SoDebugError::post(source, "'%s': a series file holds %u frames; a series "
                         "is made of single slices", folder, slice.frames);
      return false;
    }
    if (slice.columns != first.columns || slice.rows != first.rows) {
      SoDebugError::post(source, "'%s': slices of different sizes (%ux%u and "
                         "%ux%u) in one series", folder, first.columns, first.rows,
                         slice.columns, slice.rows);
      return false;
    }
    if (slice.type != first.type) {
      SoDebugError::post(source, "'%s': slices of different pixel types in one "
                         "series", folder);
      return false;
    }
    // Has to come before the orientation check and the ordering, which both rely on the position
    // and cosines.
    if (!slice.positioned) {
      SoDebugError::post(source, "'%s': a slice has no Image Position and "
                         "Orientation (Patient), so the slices cannot be "
                         "ordered", folder);
      return false;
    }
    if (!sameOrientation(slice, first)) {
      SoDebugError::post(source, "'%s': slices of different orientations in one "
                         "series: not a parallel stack", folder);
      return false;
    }
    // Compared exactly, with no tolerance, unlike the cosines above.
    if (slice.slope != first.slope || slice.intercept != first.intercept) {
      SoDebugError::post(source, "'%s': slices with different Rescale Slope or "
                         "Intercept in one series are not supported", folder);
      return false;
    }
  }
  return true;
}

} // namespace

bool
PyxDicomSeries::startsLikeDicom(const std::string & path)
{
  const PyxOpenFile file(path.c_str());
  char head[132];
  // A file shorter than 132 bytes fails the pread comparison, so head is compared only when it is
  // completely filled. The mark "DICM" follows a preamble of 128 bytes, whose content does not
  // matter.
  return file.isOpen() &&
    pread(file.descriptor(), head, sizeof(head), 0) == ssize_t(sizeof(head)) &&
    memcmp(head + 128, "DICM", 4) == 0;
}

bool
PyxDicomSeries::findSeries(const char * source, const char * folder,
                           std::vector<Series> & found)
{
  found.clear();
  std::vector<std::string> candidates;
  std::string refused;
  unsigned int numrefused = 0;
  const PyxDicomFolder walked(folder);
  if (walked.getSpecialCount() > 0) {
    SoDebugError::postWarning(source, "'%s': %u entries that are no regular files left "
                              "out, the first %s", folder, walked.getSpecialCount(),
                              walked.getFirstSpecial().c_str());
  }
  for (const std::string & name : walked.getFiles()) {
    // GDCM's scan reads each file's meta group and stops the process on
    // some broken ones, and on files of other kinds: a file is scanned
    // only once it has passed the checks a DICOM file read alone gets.
    // Those that fail are told when they say they are DICOM files, and
    // passed over otherwise.
    std::string problem, sopclass;
    if (!PyxDicomLengths::fitInFile(name.c_str(), problem, sopclass)) {
      // The && order matters: numrefused grows only for files that carry the DICOM mark, and the
      // text is kept for the first of them alone.
      if (PyxDicomSeries::startsLikeDicom(name) && numrefused++ == 0) {
        refused = "'" + name + "' (" + problem + ")";
      }
      continue;
    }
    candidates.push_back(name);
  }
  if (numrefused > 0) {
    SoDebugError::postWarning(source, "'%s': %u broken DICOM file(s) left out, the first %s",
                              folder, numrefused, refused.c_str());
  }
  PyxDicomImage::quietLibrary();
  gdcm::Scanner scanner;
  scanner.AddTag(SERIES_INSTANCE_UID);
  scanner.AddTag(SERIES_DESCRIPTION);
  scanner.AddTag(MODALITY);
  std::map<std::string, Series> series;
  // When no candidate is left or the scan fails, series stays empty and the error below reports
  // it.
  if (!candidates.empty() && scanner.Scan(candidates)) {
    // Files of no series (a CD's DICOMDIR, say) are passed over.
    for (const std::string & name : candidates) {
      if (!scanner.IsKey(name.c_str())) continue;
      const std::string uid = trimmed(scanner.GetValue(name.c_str(), SERIES_INSTANCE_UID));
      if (uid.empty()) continue;
      Series & one = series[uid];
      // The first file scanned of a series supplies its description and modality; later files that
      // differ do not change them.
      if (one.files.empty()) {
        one.uid = uid;
        one.description = trimmed(scanner.GetValue(name.c_str(), SERIES_DESCRIPTION));
        one.modality = trimmed(scanner.GetValue(name.c_str(), MODALITY));
      }
      one.files.push_back(name);
    }
  }
  if (series.empty()) {
    SoDebugError::post(source, "'%s': no DICOM series: searched %s, the folder and its "
                       "subfolders", folder, walked.searched().c_str());
    return false;
  }
  for (auto & entry : series) {
    // Sorted by path, so the list does not depend on the order of the folder walk. This is not the
    // spatial order, which orderSlices finds.
    std::sort(entry.second.files.begin(), entry.second.files.end());
    found.push_back(entry.second);
  }
  // By UID already: a stable sort keeps the first of the largest first.
  std::stable_sort(found.begin(), found.end(), [](const Series & a, const Series & b) {
    return a.files.size() > b.files.size();
  });
  return true;
}

// An empty wanted takes the largest series, and among equals the one with the lowest UID, since
// findSeries puts it first. note is written only when the folder holds several series; files is
// left alone on failure.
bool
PyxDicomSeries::chooseFiles(const char * source, const char * folder, const std::string & wanted,
                            std::vector<std::string> & files, std::string & note)
{
  std::vector<Series> found;
  if (!findSeries(source, folder, found)) return false;
  size_t chosen = 0;
  if (!wanted.empty()) {
    while (chosen < found.size() && found[chosen].uid != wanted) chosen++;
    if (chosen == found.size()) {
      std::string held;
      for (const Series & one : found) held += (held.empty() ? "'" : ", '") + one.uid + "'";
      SoDebugError::post(source, "'%s' holds no series '%s'; it holds %s", folder,
                         wanted.c_str(), held.c_str());
      return false;
    }
  }
  files = found[chosen].files;
  if (found.size() > 1) {
    std::string others;
    for (size_t i = 0; i < found.size(); i++) {
      if (i == chosen) continue;
      if (!others.empty()) others += ", ";
      others += "'" + found[i].uid + "' (" + std::to_string(found[i].files.size()) + " files)";
    }
    note = "series '" + found[chosen].uid + "' read (" + std::to_string(files.size()) +
      (wanted.empty() ? " files, the most" : " files, as asked") + "); not read: " + others;
    // Asked for, the choice needs no warning.
    if (wanted.empty()) {
      SoDebugError::postWarning(source, "'%s' holds %u series: %s", folder,
                                unsigned(found.size()), note.c_str());
    }
  }
  return true;
}

// On failure slices keeps its content and order, because nothing is moved until all checks have
// passed. step is set to 1.0 at once, so it has a value even then.
bool
PyxDicomSeries::orderSlices(const char * source, const char * folder,
                            std::vector<PyxDicomImage> & slices, double & step)
{
  step = 1.0;
  if (slices.empty()) return false;
  if (!checkAlike(source, folder, slices)) return false;
  // One slice has no neighbour to measure against, so its own spacing is taken.
  if (slices.size() == 1) {
    step = slices.front().spacing[2];
    return true;
  }
  double n[3];
  normal(slices.front(), n);
  // Indices are sorted instead of the images, so that position[] and slices[] still match by index
  // until the final move.
  std::vector<size_t> order(slices.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::vector<double> position(slices.size());
  for (size_t i = 0; i < slices.size(); i++) position[i] = positionAlong(slices[i], n);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return position[a] < position[b]; });

  std::vector<double> steps;
  for (size_t i = 1; i < order.size(); i++) {
    steps.push_back(position[order[i]] - position[order[i - 1]]);
  }
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  // The median step, the upper one for an even count, so one gap does not distort it. Positions 0,
  // 2.5, 5, 10 give steps 2.5, 2.5, 5 and a median of 2.5; the step of 5 is off by 2.5, more than
  // the 0.025 allowed, and is refused below.
  const double typical = sorted[sorted.size() / 2];
  for (size_t i = 0; i < steps.size(); i++) {
    // The absolute limit of 1e-6 catches the case where the median itself is zero, as when most
    // slices coincide. steps[i] lies between order[i] and order[i + 1].
    if (steps[i] <= STEP_TOLERANCE * std::fabs(typical) || steps[i] <= 1e-6) {
      SoDebugError::post(source, "'%s': two slices at the same position (%g mm "
                         "along the normal)", folder, position[order[i]]);
      return false;
    }
    if (std::fabs(steps[i] - typical) > STEP_TOLERANCE * typical) {
      SoDebugError::post(source, "'%s': uneven slice positions: a step of %g mm "
                         "between %g and %g mm where the others are %g mm (a "
                         "missing slice, or not one stack)", folder, steps[i],
                         position[order[i]], position[order[i + 1]], typical);
      return false;
    }
  }
  // The mean over the whole stack, not the median, so that the last slice lands at its true
  // distance from the first: positions 0, 2.5, 5.01, 7.5 give 7.5 / 3 = 2.5.
  step = (position[order.back()] - position[order.front()]) / double(steps.size());
  std::vector<PyxDicomImage> ordered;
  ordered.reserve(slices.size());
  for (size_t index : order) ordered.push_back(std::move(slices[index]));
  slices.swap(ordered);
  return true;
}
