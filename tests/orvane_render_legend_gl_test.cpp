// orvane-render's --legend and --annotate, read back from the images.
//
// The legend: a preset written here colours the window's low end pure
// red and its high end pure blue, so the bar's ends are known without
// the tool's tables; each tick label is recognised by matching its
// pixels against the expected text rasterized here with FreeType from
// the same font, at the row its value has along the bar. The scale bar:
// its length in pixels against millimetres measured on the same image,
// the slice's width in pixels (drawn opaque over a blue background) over
// its width in mm from the file's spacing.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <string>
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

// The tool's layout for an image this high: its text size, the bar's
// width and distance from the side, the ticks' length.
const int WIDTH = 480, HEIGHT = 320;
const int PIXELS = std::max(11, HEIGHT / 24);
const int TICK = std::max(2, PIXELS / 3);

// `text` as the font draws it at the tool's size.
Mask
text_mask(const std::u32string & text)
{
  return orvane_test::fontMask(ORVANE_LABEL_FONT, text, PIXELS);
}

Mask
text_mask(const std::string & ascii)
{
  return text_mask(std::u32string(ascii.begin(), ascii.end()));
}

// The labels' pale yellow: red and green high, blue well below them.
bool
label_pixel(const uint8_t * p)
{
  return p[0] > 150 && p[1] > 150 && int(p[0]) - int(p[2]) > 47;
}

// The label pixels of the image's columns x0 to x1 and rows y0 to y1
// (top row first), cut to their box.
Mask
label_mask(const Png & png, int x0, int x1, int y0, int y1)
{
  return orvane_test::pickedMask(png, x0, x1, y0, y1, label_pixel);
}

// The bar's column and its first and last rows (top row first).
struct Bar {
  bool found = false;
  int x = 0, lowrow = 0, highrow = 0;   // x: its first column
};

// A red to blue mix, as the preset colours the bar.
bool
bar_pixel(const uint8_t * p)
{
  return p[1] < 40 && int(p[0]) + int(p[2]) > 200;
}

// The volume's last column in the image's middle row, where the legend
// has no label.
int
volume_right(const Png & png)
{
  int right = 0;
  for (int x = 0; x < png.width; x++) {
    const uint8_t * p = png.at(x, png.height / 2);
    if (p[0] + p[1] + p[2] > 0) right = x;
  }
  return right;
}

// Searched right of the volume: the column with most bar pixels.
Bar
find_bar(const Png & png)
{
  Bar bar;
  int most = 0;
  for (int x = volume_right(png) + 1; x < png.width; x++) {
    int count = 0, first = -1, last = -1;
    for (int y = 0; y < png.height; y++) {
      if (!bar_pixel(png.at(x, y))) continue;
      count++;
      if (first < 0) first = y;
      last = y;
    }
    if (count > most) {
      most = count;
      bar.found = count > PIXELS;
      bar.x = x;
      bar.highrow = first;
      bar.lowrow = last;
    }
  }
  while (bar.found && bar.x > 0 && bar_pixel(png.at(bar.x - 1, (bar.lowrow + bar.highrow) / 2))) {
    bar.x--;
  }
  return bar;
}

// The last column of the labels left of the bar: short of its frame and
// the ticks.
int
labels_right(const Bar & bar)
{
  return bar.x - 2 - TICK - 1;
}

class Legend : public ::testing::Test {
protected:
  void SetUp(void) override {
    if (!orvane_test::fileExists(sharedFile("formats/dicom/CT_small.dcm"))) {
      GTEST_SKIP() << "no shared data";
    }
    ASSERT_TRUE(this->dir.isValid());
    std::ofstream preset(this->dir.path("redblue.txt"));
    preset << "units window\npoint 0 1 0 0 1\npoint 1 0 0 1 1\n";
  }

  ToolRun render(const std::string & input, const std::vector<std::string> & options,
                 const std::vector<std::string> & environment = {}) {
    std::vector<std::string> args = { sharedFile(input), "--legend", "--preset-file",
                                      this->dir.path("redblue.txt"), "--size",
                                      std::to_string(WIDTH) + "x" + std::to_string(HEIGHT),
                                      "-o", this->dir.path("out.png") };
    args.insert(args.end(), options.begin(), options.end());
    return this->dir.run(ORVANE_RENDER_EXECUTABLE, args, environment);
  }

  ToolDirectory dir;
};

struct LegendCase {
  const char * name;
  const char * input;
  std::vector<std::string> options;
  double low, high;                   // the window the bar spans
  std::vector<std::string> labels;    // from low to high, at their values
};

// A single CT image shows its slice; the 5-slice CT series is projected.
const LegendCase LEGEND_CASES[] = {
  { "CtSliceWindow", "formats/dicom/CT_small.dcm", { "--window", "-1000,1000" }, -1000, 1000,
    { "-1000", "-500", "0", "500", "1000 HU" } },
  { "CtSliceWidthLevel", "formats/dicom/CT_small.dcm", { "--wl", "400,40" }, -160, 240,
    { "-160", "-100", "0", "100", "240 HU" } },
  { "CtSeriesMip", "formats/dicom/series_ct_5slices", { "--window", "-888,85", "--composition",
    "mip" }, -888, 85, { "-888", "-600", "-400", "-200", "85 HU" } },
  { "CtSeriesSumOfBrightest", "formats/dicom/series_ct_5slices", { "--composition", "sum" }, 0, 1,
    { "0", "0.2", "0.4", "0.6", "0.8", "1" } },
};

TEST_F(Legend, BarSpansTheTableAndLabelsItsValues)
{
  for (const LegendCase & c : LEGEND_CASES) {
    for (const char * renderer : { "raycast", "slices" }) {
      SCOPED_TRACE(std::string(c.name) + " " + renderer);
      std::vector<std::string> options = c.options;
      options.insert(options.end(), { "--renderer", renderer });
      const ToolRun run = this->render(c.input, options);
      ASSERT_EQ(run.status, 0) << run.err;
      const Png png = readPng(this->dir.path("out.png"));
      ASSERT_TRUE(png.valid);
      const Bar bar = find_bar(png);
      ASSERT_TRUE(bar.found);
      // The table's ends: the preset's red at the bottom, blue at the top.
      const uint8_t * bottom = png.at(bar.x, bar.lowrow);
      const uint8_t * top = png.at(bar.x, bar.highrow);
      EXPECT_EQ(std::vector<int>(bottom, bottom + 3), std::vector<int>({ 255, 0, 0 }));
      EXPECT_EQ(std::vector<int>(top, top + 3), std::vector<int>({ 0, 0, 255 }));
      const uint8_t * middle = png.at(bar.x, (bar.lowrow + bar.highrow) / 2);
      EXPECT_NEAR(middle[0], 128, 3);
      EXPECT_NEAR(middle[2], 128, 3);
      // Nothing of the volume in the middle row right of the bar's labels'
      // column: the legend stands beside it.
      const int volumeright = volume_right(png);
      EXPECT_LT(volumeright, bar.x - 4 * PIXELS) << "the legend covers the volume";
      // The labels, left of the ticks, at their values' rows.
      const int labelright = labels_right(bar);
      for (size_t i = 0; i < c.labels.size(); i++) {
        const double value = std::stod(c.labels[i]);
        SCOPED_TRACE("label " + c.labels[i]);
        const double share = (value - c.low) / (c.high - c.low);
        const double centre = bar.lowrow - share * (bar.lowrow - bar.highrow);
        const int reach = 2 * PIXELS / 3;
        const Mask found = label_mask(png, volumeright + 1, labelright, int(centre) - reach,
                                      int(centre) + reach);
        EXPECT_LT(maskMismatch(found, text_mask(c.labels[i])), 0.2) << "width " << found.width;
        EXPECT_NEAR(found.top + (found.height - 1) / 2.0, centre, 1.5);
      }
    }
  }
}

// Without the font one warning says so; the bar is painted, no text.
TEST_F(Legend, MissingFontWarnsOnceAndDrawsTheBarWithoutText)
{
  const ToolRun run = this->render("formats/dicom/CT_small.dcm", { "--annotate" },
                                   { "ORVANE_LABEL_FONT=" + this->dir.path("none.ttf") });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(orvane_test::countLines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("none.ttf"), std::string::npos) << run.err;
  const Png png = readPng(this->dir.path("out.png"));
  ASSERT_TRUE(png.valid);
  const Bar bar = find_bar(png);
  ASSERT_TRUE(bar.found);
  EXPECT_TRUE(label_mask(png, volume_right(png) + 1, labels_right(bar), 0, HEIGHT - 1).set.empty());
  // The annotation's corner: the scale bar's pixels only, a line two rows
  // thick and its ends.
  const Mask corner = label_mask(png, 0, WIDTH / 2, 0, HEIGHT / 2);
  EXPECT_LE(corner.height, PIXELS / 2 + 2);
}

// A file name in UTF-8 shows its letters, the one the font lacks (a CJK
// character) as '?': the name's line reads as the font draws that text.
TEST_F(Legend, FileNameInUtf8ShowsAQuestionMarkForWhatTheFontLacks)
{
  const std::string name = this->dir.path("Kopf_\xc3\xa9_\xe4\xb8\xad.dcm");
  {
    std::ifstream from(sharedFile("formats/dicom/CT_small.dcm"), std::ios::binary);
    std::ofstream to(name, std::ios::binary);
    to << from.rdbuf();
  }
  const ToolRun run = this->dir.run(ORVANE_RENDER_EXECUTABLE,
                                    { name, "--annotate", "--size", std::to_string(WIDTH) + "x" +
                                      std::to_string(HEIGHT), "-o", this->dir.path("out.png") });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Png png = readPng(this->dir.path("out.png"));
  ASSERT_TRUE(png.valid);
  // The first line's centre is a text height below the image's top.
  const int reach = 2 * PIXELS / 3;
  const Mask line = label_mask(png, 0, WIDTH / 2, PIXELS - reach, PIXELS + reach);
  const double accented = maskMismatch(line, text_mask(U"Kopf_\u00e9_?.dcm"));
  EXPECT_LT(accented, 0.2) << "width " << line.width;
  EXPECT_LT(accented, maskMismatch(line, text_mask(U"Kopf_e_?.dcm")));
}

// The scale bar's length against the mm the slice spans on the image.
struct ScaleCase {
  const char * name;
  const char * slice;
  bool orthographic;
  double widthmm;          // of the slice across the image: voxels times spacing
};

// KmeansTest: 128 x 128 x 62 voxels of 2, 2 and 3 mm, axes L, S, A.
const ScaleCase SCALE_CASES[] = {
  { "SagittalPerspective", "x:64", false, 62 * 3.0 },
  { "SagittalOrthographic", "x:64", true, 62 * 3.0 },
  { "Axial", "y:64", false, 128 * 2.0 },
};

// The longest run of the label colour in the image's upper half: the
// scale bar's pixels from end to end.
int
longest_run(const Png & png)
{
  int longest = 0;
  for (int y = 0; y < png.height / 2; y++) {
    int run = 0;
    for (int x = 0; x < png.width; x++) {
      const uint8_t * p = png.at(x, y);
      run = (p[0] == 255 && p[1] == 255 && p[2] == 160) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

// The round length the bar shows: 1, 2 or 5 times a power of ten, the
// largest within a quarter of the image's width.
double
round_length(double most)
{
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (double factor : { 5.0, 2.0, 1.0 }) {
    if (factor * power <= most) return factor * power;
  }
  return power;
}

TEST(Annotation, ScaleBarIsItsLengthInMmOnTheSlice)
{
  const std::string file = sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz");
  if (!orvane_test::fileExists(file)) GTEST_SKIP() << "no shared data";
  ToolDirectory dir;
  for (const ScaleCase & c : SCALE_CASES) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = { file, "--annotate", "--ortho", c.slice, "--background",
                                      "0,0,1", "--size", "400x400", "-o", dir.path("out.png") };
    if (c.orthographic) args.push_back("--orthographic");
    const ToolRun run = dir.run(ORVANE_RENDER_EXECUTABLE, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = readPng(dir.path("out.png"));
    ASSERT_TRUE(png.valid);
    // The slice's columns in the middle row: all but the blue beside it.
    int first = -1, last = -1;
    for (int x = 0; x < png.width; x++) {
      const uint8_t * p = png.at(x, png.height / 2);
      if (p[0] == 0 && p[1] == 0 && p[2] == 255) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0);
    const double pixelspermm = (last - first + 1) / c.widthmm;
    const double mm = round_length(0.25 * png.width / pixelspermm);
    EXPECT_NEAR(longest_run(png), mm * pixelspermm, 1.0) << mm << " mm";
  }
}

// A 3D view in perspective has no one length of a mm: no scale bar; an
// orthographic one has.
TEST(Annotation, ScaleBarOnlyWhereAMmHasOneLength)
{
  const std::string file = sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz");
  if (!orvane_test::fileExists(file)) GTEST_SKIP() << "no shared data";
  ToolDirectory dir;
  for (bool orthographic : { false, true }) {
    std::vector<std::string> args = { file, "--annotate", "--size", "400x400", "-o",
                                      dir.path("out.png") };
    if (orthographic) args.push_back("--orthographic");
    const ToolRun run = dir.run(ORVANE_RENDER_EXECUTABLE, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = readPng(dir.path("out.png"));
    ASSERT_TRUE(png.valid);
    if (orthographic) EXPECT_GT(longest_run(png), 20);
    else EXPECT_LT(longest_run(png), 12);
  }
}

} // namespace

#endif
