// orvane-render's --orientation: the letters on the sides of a slice name
// the patient directions the sides point to, for each shared file whose
// axes are known, in either convention; the triad of a 3D view points
// its axes where the camera sees them.
//
// What each side must read is worked out here from the file's axes (as
// its README lists them) and the radiology convention: the slice across
// a stored axis is sagittal, coronal or axial by that axis's letter;
// axial and coronal planes show the patient's right on the image's left
// (radiological) or on its right (neurological); sagittal ones have
// anterior on the left and superior up in both. Each painted letter is
// recognised by matching its pixels against all six letters rasterized
// here with FreeType from the same font.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "GlyphMask.h"
#include "ToolRun.h"
#include "VolFileWriter.h"

#if defined(ORVANE_RENDER_EXECUTABLE) && defined(ORVANE_LABEL_FONT)

using orvane_test::Mask;
using orvane_test::Png;
using orvane_test::maskMismatch;
using orvane_test::ToolDirectory;
using orvane_test::ToolRun;
using orvane_test::readPng;
using orvane_test::sharedFile;

namespace {

const int IMAGE = 288;
const int LETTER_PIXELS = IMAGE / 24;   // the tool's letter size for this image
const char LETTERS[] = "RLAPSI";

// The letter's glyph as the font draws it at the tool's size.
Mask
glyph_mask(char letter)
{
  return orvane_test::fontMask(ORVANE_LABEL_FONT, std::u32string(1, char32_t(letter)), LETTER_PIXELS);
}

// The label's pixels in a square around (cx, cy) (top row first): the
// letters' yellow is the only colour with red well above blue in a grey
// picture, more than half of it over the dark halo.
Mask
label_mask(const Png & png, int cx, int cy)
{
  const int reach = 2 * LETTER_PIXELS;
  return orvane_test::pickedMask(png, cx - reach, cx + reach - 1, cy - reach, cy + reach - 1,
                                 [](const uint8_t * p) { return int(p[0]) - int(p[2]) > 47; });
}

// The letter the label at (cx, cy) reads, '?' when none matches well.
char
read_letter(const Png & png, int cx, int cy)
{
  const Mask label = label_mask(png, cx, cy);
  if (label.set.empty()) return '-';
  char found = '?';
  double best = 0.2;
  for (const char * letter = LETTERS; *letter; letter++) {
    const double score = maskMismatch(label, glyph_mask(*letter));
    if (score < best) {
      best = score;
      found = *letter;
    }
  }
  return found;
}

// The sides' letters, left, right, top, bottom, as the image shows them.
std::string
read_sides(const Png & png)
{
  const int inset = LETTER_PIXELS, middle = IMAGE / 2;
  return { read_letter(png, inset, middle), read_letter(png, IMAGE - 1 - inset, middle),
           read_letter(png, middle, inset), read_letter(png, middle, IMAGE - 1 - inset) };
}

char
opposite(char letter)
{
  const std::string pairs = "RLLRAPPASIIS";
  return pairs[pairs.find(letter) + 1];
}

// What a slice across a stored axis pointing to `letter` shows on its
// sides (left, right, top, bottom).
std::string
expected_sides(char letter, bool radiological)
{
  switch (letter) {
  case 'R': case 'L': return "APSI";
  case 'A': case 'P': return radiological ? "RLSI" : "LRSI";
  default: return radiological ? "RLAP" : "LRAP";
  }
}

struct FileCase {
  const char * name;
  const char * file;
  const char * axes;       // the patient direction of stored x, y and z
  bool dicom;              // radiological by default
};

void
PrintTo(const FileCase & c, std::ostream * out)
{
  *out << c.name;
}

const FileCase FILES[] = {
  { "NiftiRas", "formats/nifti/ch2.nii.gz", "RAS", false },
  { "NiftiLsa", "formats/nifti/KmeansTest_T1UCharRaw.nii.gz", "LSA", false },
  { "NiftiLasBigEndian", "formats/nifti/anatomical.nii", "LAS", false },
  { "NrrdLpsSpace", "formats/nrrd/ch2_detached.nhdr", "RAS", false },
  { "NrrdPermuted", "formats/nrrd/itk_t1_head_aniso_s16_gzip.nrrd", "LSA", false },
  { "DicomSeries", "formats/dicom/series_itk_t1_head_62slices", "LIP", true },
  { "DicomCtSeries", "formats/dicom/series_ct_5slices", "LPS", true },
};

class OrientationLetters : public ::testing::TestWithParam<FileCase> {
protected:
  Png render(const std::vector<std::string> & options) {
    std::vector<std::string> args = { sharedFile(GetParam().file), "--orientation", "--size",
                                      std::to_string(IMAGE) + "x" + std::to_string(IMAGE),
                                      "-o", "out.png" };
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = this->dir.run(ORVANE_RENDER_EXECUTABLE, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return readPng(this->dir.path("out.png"));
  }

  ToolDirectory dir;
};

// Across each stored axis, at its middle: in the file's default
// convention and in the other one asked for.
TEST_P(OrientationLetters, SidesNameThePatientDirections)
{
  const FileCase & c = GetParam();
  ASSERT_TRUE(this->dir.isValid());
  for (int axis = 0; axis < 3; axis++) {
    const char letter = c.axes[axis];
    for (const char * convention : { "", "radiological", "neurological" }) {
      // Sagittal planes look the same in both conventions.
      if (*convention && (letter == 'R' || letter == 'L')) continue;
      SCOPED_TRACE(std::string("across ") + "xyz"[axis] + " (" + letter + ") " + convention);
      const bool radiological = *convention ? convention[0] == 'r' : c.dicom;
      std::vector<std::string> options = { "--ortho", std::string(1, "xyz"[axis]) + ":2" };
      if (*convention) options.insert(options.end(), { "--convention", convention });
      const Png png = this->render(options);
      ASSERT_TRUE(png.valid);
      EXPECT_EQ(read_sides(png), expected_sides(letter, radiological));
    }
  }
}

// From the front (the default view of a head) the patient's right is on
// the image's left and superior up; from behind, right is on the right.
TEST_P(OrientationLetters, TriadPointsWhereTheCameraSeesThePatient)
{
  ASSERT_TRUE(this->dir.isValid());
  for (const char * azimuth : { "0", "180" }) {
    SCOPED_TRACE(std::string("azimuth ") + azimuth);
    const Png png = this->render({ "--azimuth", azimuth });
    ASSERT_TRUE(png.valid);
    // The triad's centre, as the tool places it, in image rows from the top.
    const int centre = int(3.5f * LETTER_PIXELS);
    const int row = IMAGE - 1 - centre;
    // The red arm (R) and the blue one (S): their pixels' mean position.
    double rx = 0, ry = 0, bx = 0, by = 0;
    int reds = 0, blues = 0;
    for (int y = row - 3 * LETTER_PIXELS; y <= row + 3 * LETTER_PIXELS; y++) {
      for (int x = 0; x <= centre + 3 * LETTER_PIXELS; x++) {
        const uint8_t * p = png.at(x, y);
        if (p[0] > 200 && p[1] < 120 && p[2] < 120) { rx += x; ry += y; reds++; }
        if (p[2] > 200 && p[0] < 150) { bx += x; by += y; blues++; }
      }
    }
    ASSERT_GT(reds, 0);
    ASSERT_GT(blues, 0);
    const bool front = azimuth[0] == '0';
    if (front) EXPECT_LT(rx / reds, centre - LETTER_PIXELS) << "R on the left";
    else EXPECT_GT(rx / reds, centre + LETTER_PIXELS) << "R on the right";
    EXPECT_LT(by / blues, row - LETTER_PIXELS) << "S up";
  }
}

// Pixels where two images of one size differ, in image rows from the top.
std::vector<std::pair<int, int>>
differing_pixels(const Png & a, const Png & b)
{
  std::vector<std::pair<int, int>> found;
  for (int y = 0; y < a.height; y++) {
    for (int x = 0; x < a.width; x++) {
      if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) found.emplace_back(x, y);
    }
  }
  return found;
}

// Without the font one warning says so and the image is drawn: a 3D view
// keeps the triad's arms, a slice (whose marks are letters only) shows
// what it shows without --orientation.
TEST(OrientationWithoutFont, WarnsOnceAndDrawsNoLetters)
{
  ToolDirectory dir;
  ASSERT_TRUE(dir.isValid());
  const std::vector<std::string> nofont = { "ORVANE_LABEL_FONT=" + dir.path("none.ttf") };
  for (const bool slice : { false, true }) {
    SCOPED_TRACE(slice ? "slice" : "3D view");
    std::vector<std::string> base = { sharedFile("formats/nifti/ch2.nii.gz"), "--size",
                                      std::to_string(IMAGE) + "x" + std::to_string(IMAGE) };
    if (slice) base.insert(base.end(), { "--ortho", "z:2" });
    auto render = [&](const char * name, bool orientation,
                      const std::vector<std::string> & environment, ToolRun & run) {
      std::vector<std::string> args = base;
      args.insert(args.end(), { "-o", dir.path(name) });
      if (orientation) args.push_back("--orientation");
      run = dir.run(ORVANE_RENDER_EXECUTABLE, args, environment);
      EXPECT_EQ(run.status, 0) << run.err;
      return readPng(dir.path(name));
    };
    ToolRun run;
    const Png plain = render("plain.png", false, {}, run);
    const Png lettered = render("lettered.png", true, {}, run);
    const Png bare = render("bare.png", true, nofont, run);
    ASSERT_TRUE(plain.valid && lettered.valid && bare.valid);
    EXPECT_EQ(orvane_test::countLines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("--orientation"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("none.ttf"), std::string::npos) << run.err;

    // The triad's arms reach `arm` pixels from its centre; its letters
    // lie beyond them.
    const int arm = 2 * LETTER_PIXELS;
    const int centre = int(3.5f * LETTER_PIXELS);
    auto outside_arms = [&](const std::pair<int, int> & pixel) {
      return std::abs(pixel.first - centre) > arm + 1 ||
        std::abs(pixel.second - (IMAGE - 1 - centre)) > arm + 1;
    };
    const std::vector<std::pair<int, int>> marks = differing_pixels(bare, plain);
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), outside_arms), 0) << "letters drawn";
    if (slice) EXPECT_TRUE(marks.empty());
    else EXPECT_GT(marks.size(), size_t(arm)) << "no triad";
    const std::vector<std::pair<int, int>> letters = differing_pixels(lettered, plain);
    EXPECT_GT(std::count_if(letters.begin(), letters.end(), outside_arms), 0)
      << "the font's letters lie outside the arms";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OrientationLetters, ::testing::ValuesIn(FILES),
                         [](const ::testing::TestParamInfo<FileCase> & info) {
                           return std::string(info.param.name);
                         });

} // namespace

#endif
