// orvane-render shows NIfTI, NRRD and DICOM volumes in the patient's
// space: whatever order a file stores its voxels in, the patient's right
// is on the image's left and superior is up, seen from the front; the
// same head stored as NIfTI and as a DICOM series gives one picture; a
// single image is shown as its slice.
//
// Synthetic NIfTI files, written here with nifticlib, hold one patient
// block in several storage orders, each with a bright marker voxel in the
// patient's right-anterior-superior corner. Where the marker must land is
// computed here from the file's own matrix: an orthographic view from the
// front shows patient x (mirrored) across and z upwards, so the marker
// sits within the block's silhouette where its position sits within the
// block's extent.

#include <gtest/gtest.h>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3f.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "VolFileWriter.h"

#ifdef ORVANE_TEST_TOOL_SCENES
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include "Options.h"
#include "SceneLoader.h"
#endif

#if defined(ORVANE_RENDER_EXECUTABLE) && defined(ORVANE_HAVE_NIFTI_READER)

extern "C" {
#include <nifti2_io.h>
}

using orvane_test::Png;
using orvane_test::ToolDirectory;
using orvane_test::ToolRun;
using orvane_test::readPng;
using orvane_test::sharedFile;

namespace {

// The block in patient voxels along R, A, S, and their spacing in mm
// (unequal, so a mix-up of axes shows).
const int PATIENT_SIZE[3] = { 8, 10, 12 };
const double SPACING[3] = { 2.0, 2.5, 1.5 };
const int FILL = 40;       // above the tool's air threshold: the block shows
const int MARKER = 255;
const int IMAGE = 160;

// Where a stored axis runs: patient axis 0 = R, 1 = A, 2 = S, and +1
// towards R, A or S, -1 away.
struct StoredAxis {
  int patient;
  int sign;
};

enum class Matrix { SFORM, QFORM_ONLY };

struct PlacementCase {
  const char * name;
  StoredAxis axes[3];
  Matrix matrix;
  double turn[2];          // degrees about S, then about R: an oblique grid
};

void
PrintTo(const PlacementCase & c, std::ostream * out)
{
  *out << c.name;
}

// The 4x4 voxel-to-patient matrix of a case: columns along the stored
// axes, the origin where stored voxel (0, 0, 0) lies, all turned.
nifti_dmat44
voxelToPatient(const PlacementCase & c)
{
  double columns[3][3] = {};
  double origin[3] = {};
  for (int k = 0; k < 3; k++) {
    const StoredAxis & a = c.axes[k];
    columns[k][a.patient] = a.sign * SPACING[a.patient];
    if (a.sign < 0) origin[a.patient] = (PATIENT_SIZE[a.patient] - 1) * SPACING[a.patient];
  }
  const double s = c.turn[0] * M_PI / 180.0, r = c.turn[1] * M_PI / 180.0;
  // About S (x, y turn), then about R (y, z turn).
  const double turn[3][3] = {
    { std::cos(s), -std::sin(s), 0.0 },
    { std::cos(r) * std::sin(s), std::cos(r) * std::cos(s), -std::sin(r) },
    { std::sin(r) * std::sin(s), std::sin(r) * std::cos(s), std::cos(r) },
  };
  nifti_dmat44 m = {};
  for (int row = 0; row < 3; row++) {
    for (int k = 0; k < 3; k++) {
      for (int i = 0; i < 3; i++) m.m[row][k] += turn[row][i] * columns[k][i];
    }
    for (int i = 0; i < 3; i++) m.m[row][3] += turn[row][i] * origin[i];
  }
  m.m[3][3] = 1.0;
  return m;
}

// The patient index (R, A, S) of a stored voxel.
void
patientIndex(const PlacementCase & c, const int stored[3], int patient[3])
{
  for (int k = 0; k < 3; k++) {
    const StoredAxis & a = c.axes[k];
    patient[a.patient] = a.sign > 0 ? stored[k] : PATIENT_SIZE[a.patient] - 1 - stored[k];
  }
}

bool
isMarker(const int patient[3])
{
  for (int p = 0; p < 3; p++) {
    if (patient[p] != PATIENT_SIZE[p] - 1) return false;
  }
  return true;
}

// Writes the case's file; the stored index of the marker in marker.
bool
writeCase(const PlacementCase & c, const std::string & path, int marker[3])
{
  int64_t dims[8] = { 3, 1, 1, 1, 1, 1, 1, 1 };
  for (int k = 0; k < 3; k++) dims[k + 1] = PATIENT_SIZE[c.axes[k].patient];
  nifti_image * image = nifti_make_new_nim(dims, NIFTI_TYPE_UINT8, 1);
  if (!image) return false;
  uint8_t * voxels = static_cast<uint8_t *>(image->data);
  int stored[3];
  for (stored[2] = 0; stored[2] < dims[3]; stored[2]++) {
    for (stored[1] = 0; stored[1] < dims[2]; stored[1]++) {
      for (stored[0] = 0; stored[0] < dims[1]; stored[0]++) {
        int patient[3];
        patientIndex(c, stored, patient);
        const bool here = isMarker(patient);
        if (here) std::copy(stored, stored + 3, marker);
        voxels[(stored[2] * dims[2] + stored[1]) * dims[1] + stored[0]] =
          uint8_t(here ? MARKER : FILL);
      }
    }
  }
  const nifti_dmat44 m = voxelToPatient(c);
  for (int k = 0; k < 3; k++) image->pixdim[k + 1] = float(SPACING[c.axes[k].patient]);
  image->dx = image->pixdim[1];
  image->dy = image->pixdim[2];
  image->dz = image->pixdim[3];
  if (c.matrix == Matrix::SFORM) {
    image->sform_code = NIFTI_XFORM_SCANNER_ANAT;
    image->sto_xyz = m;
    image->qform_code = 0;
  }
  else {
    image->sform_code = 0;
    image->qform_code = NIFTI_XFORM_SCANNER_ANAT;
    double dx, dy, dz;
    nifti_dmat44_to_quatern(m, &image->quatern_b, &image->quatern_c, &image->quatern_d,
                            &image->qoffset_x, &image->qoffset_y, &image->qoffset_z, &dx, &dy,
                            &dz, &image->qfac);
  }
  const bool named = nifti_set_filenames(image, path.c_str(), 0, 0) == 0;
  if (named) nifti_image_write(image);
  nifti_image_free(image);
  return named && orvane_test::fileExists(path);
}

// The centre of the pixels brighter than `above` in the red channel,
// and the bounds of those brighter than `block`.
struct Found {
  double x = -1.0, y = -1.0;
  int left = IMAGE, right = -1, top = IMAGE, bottom = -1;
};

Found
findMarker(const Png & png, int above, int block)
{
  Found found;
  double sx = 0.0, sy = 0.0, n = 0.0;
  for (int y = 0; y < png.height; y++) {
    for (int x = 0; x < png.width; x++) {
      const int red = png.at(x, y)[0];
      if (red > block) {
        found.left = std::min(found.left, x);
        found.right = std::max(found.right, x);
        found.top = std::min(found.top, y);
        found.bottom = std::max(found.bottom, y);
      }
      if (red <= above) continue;
      sx += x + 0.5;
      sy += y + 0.5;
      n += 1.0;
    }
  }
  if (n > 0.0) {
    found.x = sx / n;
    found.y = sy / n;
  }
  return found;
}

SbVec3f
transformed(const nifti_dmat44 & m, double i, double j, double k)
{
  SbVec3f p;
  for (int row = 0; row < 3; row++) {
    p[row] = float(m.m[row][0] * i + m.m[row][1] * j + m.m[row][2] * k + m.m[row][3]);
  }
  return p;
}

// Where the marker must show from the front: its patient position within
// the extent of the block's corners (voxel edges), patient x running
// right to left across the silhouette and z bottom to top.
void
expectedMarker(const PlacementCase & c, const int marker[3], const Found & block, double & x,
               double & y)
{
  const nifti_dmat44 m = voxelToPatient(c);
  int dims[3];
  for (int k = 0; k < 3; k++) dims[k] = PATIENT_SIZE[c.axes[k].patient];
  SbBox3f extent;
  for (int corner = 0; corner < 8; corner++) {
    extent.extendBy(transformed(m, (corner & 1) ? dims[0] - 0.5 : -0.5,
                                (corner & 2) ? dims[1] - 0.5 : -0.5,
                                (corner & 4) ? dims[2] - 0.5 : -0.5));
  }
  const SbVec3f p = transformed(m, marker[0], marker[1], marker[2]);
  const double across = (extent.getMax()[0] - p[0]) / (extent.getMax()[0] - extent.getMin()[0]);
  const double down = (extent.getMax()[2] - p[2]) / (extent.getMax()[2] - extent.getMin()[2]);
  x = block.left + across * (block.right + 1 - block.left);
  y = block.top + down * (block.bottom + 1 - block.top);
}

const PlacementCase CASES[] = {
  { "RAS", { { 0, 1 }, { 1, 1 }, { 2, 1 } }, Matrix::SFORM, { 0, 0 } },
  { "LAS", { { 0, -1 }, { 1, 1 }, { 2, 1 } }, Matrix::SFORM, { 0, 0 } },
  { "LPS", { { 0, -1 }, { 1, -1 }, { 2, 1 } }, Matrix::SFORM, { 0, 0 } },
  { "LIP", { { 0, -1 }, { 2, -1 }, { 1, -1 } }, Matrix::SFORM, { 0, 0 } },
  { "QformOnlyPIL", { { 1, -1 }, { 2, -1 }, { 0, -1 } }, Matrix::QFORM_ONLY, { 0, 0 } },
  { "ObliqueSform", { { 0, 1 }, { 1, 1 }, { 2, 1 } }, Matrix::SFORM, { 25, 15 } },
};

double
maxDifference(const Png & a, const Png & b)
{
  if (!a.valid || !b.valid || a.width != b.width || a.height != b.height) return 1e9;
  int most = 0;
  for (size_t i = 0; i < a.rgb.size(); i++) most = std::max(most, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return most;
}

double
meanLevel(const Png & png)
{
  double sum = 0.0;
  for (uint8_t v : png.rgb) sum += v;
  return png.rgb.empty() ? 0.0 : sum / double(png.rgb.size());
}

class PatientSpaceRender : public ::testing::TestWithParam<PlacementCase> {
protected:
  // The marker in the orthographic picture of file with the options.
  void renderMarker(const std::string & file, const std::vector<std::string> & options,
                    Found & found)
  {
    std::vector<std::string> args = { file, "--orthographic", "--size",
                                      std::to_string(IMAGE) + "x" + std::to_string(IMAGE), "-o",
                                      this->dir.path("picture.png") };
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = this->dir.run(ORVANE_RENDER_EXECUTABLE, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = readPng(this->dir.path("picture.png"));
    ASSERT_TRUE(png.valid);
    found = findMarker(png, 150, 20);
    ASSERT_GE(found.x, 0.0) << "no marker in the picture";
  }

  ToolDirectory dir;
};

std::string
caseName(const ::testing::TestParamInfo<PlacementCase> & info)
{
  return info.param.name;
}

} // namespace

// Seen from the front, the marker is where the file's matrix puts it:
// up and to the image's left for every axis-aligned storage order, one
// place in all of their pictures.
TEST_P(PatientSpaceRender, MarkerLandsWhereThePatientCornerIs)
{
  const PlacementCase & c = GetParam();
  ASSERT_TRUE(this->dir.isValid());
  const std::string file = this->dir.path(std::string(c.name) + ".nii");
  int marker[3];
  ASSERT_TRUE(writeCase(c, file, marker));
  Found found;
  ASSERT_NO_FATAL_FAILURE(this->renderMarker(file, { "--composition", "mip" }, found));
  double x, y;
  expectedMarker(c, marker, found, x, y);
  // Within a third of a voxel: the texture's edge clamp pulls a corner
  // voxel's bright part towards the corner.
  EXPECT_NEAR(found.x, x, 2.0) << "across";
  EXPECT_NEAR(found.y, y, 2.0) << "down";
  if (c.turn[0] == 0 && c.turn[1] == 0) {
    // The corner voxel of the silhouette's top left: 8 x 12 voxels of the
    // block fill it, so one voxel is an eighth across, a twelfth down.
    const double voxelx = (found.right + 1 - found.left) / double(PATIENT_SIZE[0]);
    const double voxely = (found.bottom + 1 - found.top) / double(PATIENT_SIZE[2]);
    EXPECT_NEAR(found.x, found.left + voxelx / 2, 1.5);
    EXPECT_NEAR(found.y, found.top + voxely / 2, 1.5);
    // The block keeps its proportions in mm: pixels per mm alike.
    EXPECT_NEAR(voxelx / SPACING[0], voxely / SPACING[2], 0.4);
  }
}

// The slices through the marker across each patient axis, as radiology
// shows them: axial from the feet with anterior up, coronal from the
// front with superior up (the patient's right on the image's left in
// both), sagittal from the patient's left with superior up (anterior on
// the left). The marker's corner is then the top left in all three.
// Neurology sees axial and coronal planes from the other side: the
// marker on the top right; a NIfTI file's slices are so by default.
TEST_P(PatientSpaceRender, SlicesShowThePatientPlanesAsRadiologyDoes)
{
  const PlacementCase & c = GetParam();
  if (c.turn[0] != 0 || c.turn[1] != 0) GTEST_SKIP() << "an oblique grid's slices are oblique";
  const std::string file = this->dir.path(std::string(c.name) + ".nii");
  int marker[3];
  ASSERT_TRUE(writeCase(c, file, marker));
  // Across patient axis: the image's axes left to right and top to bottom.
  const struct { const char * name; int across, leftright, topdown; } planes[] = {
    { "sagittal", 0, 1, 2 }, { "coronal", 1, 0, 2 }, { "axial", 2, 0, 1 },
  };
  for (const auto & plane : planes) {
    for (const char * convention : { "radiological", "neurological", "" }) {
      SCOPED_TRACE(std::string(plane.name) + " " + convention);
      int stored = 0;
      while (c.axes[stored].patient != plane.across) stored++;
      const std::string slice = std::string(1, "xyz"[stored]) + ":" + std::to_string(marker[stored]);
      std::vector<std::string> options = { "--ortho", slice };
      if (*convention) options.insert(options.end(), { "--convention", convention });
      Found found;
      ASSERT_NO_FATAL_FAILURE(this->renderMarker(file, options, found));
      const double voxelx = (found.right + 1 - found.left) / double(PATIENT_SIZE[plane.leftright]);
      const double voxely = (found.bottom + 1 - found.top) / double(PATIENT_SIZE[plane.topdown]);
      // In the top left voxel of the slice, which keeps its mm proportions;
      // the top right one where neurology mirrors the plane.
      const bool mirrored = convention[0] != 'r' && plane.across != 0;
      if (mirrored) {
        EXPECT_LT(found.x, found.right + 1);
        EXPECT_GT(found.x, found.right + 1 - voxelx) << "the marker's side on the right";
      }
      else {
        EXPECT_GT(found.x, found.left);
        EXPECT_LT(found.x, found.left + voxelx) << "the marker's side on the left";
      }
      EXPECT_GT(found.y, found.top);
      EXPECT_LT(found.y, found.top + voxely) << "the marker's side at the top";
      EXPECT_NEAR(voxelx / SPACING[plane.leftright], voxely / SPACING[plane.topdown], 0.4);
    }
  }
}

// Alpha blending corrects the opacity for the distance between slices
// along the view in the volume's own box (2D textures: the slice stack
// runs along the stored axis nearest to the view): the block in any
// axis-aligned storage order gives the picture the RAS file gives.
TEST_P(PatientSpaceRender, AlphaPictureDoesNotDependOnTheStorageOrder)
{
  const PlacementCase & c = GetParam();
  if (c.turn[0] != 0 || c.turn[1] != 0) GTEST_SKIP() << "an oblique grid samples other points";
  std::vector<Png> pictures;
  for (const PlacementCase * storage : { &CASES[0], &c }) {
    const std::string file = this->dir.path(std::string(storage->name) + ".nii");
    int marker[3];
    ASSERT_TRUE(writeCase(*storage, file, marker));
    const ToolRun run = this->dir.run(ORVANE_RENDER_EXECUTABLE,
                                      { file, "--opacity", "0.5", "--azimuth", "30", "--elevation",
                                        "20", "--textures", "2d", "--size", "96x96", "-o",
                                        this->dir.path("alpha.png") });
    ASSERT_EQ(run.status, 0) << run.err;
    pictures.push_back(readPng(this->dir.path("alpha.png")));
  }
  EXPECT_GT(meanLevel(pictures[1]), 2.0);
  EXPECT_LE(maxDifference(pictures[0], pictures[1]), 2.0);
}

INSTANTIATE_TEST_SUITE_P(StorageOrders, PatientSpaceRender, ::testing::ValuesIn(CASES), caseName);


// The ITK head stored as NIfTI (LSA) and as a coronal DICOM series
// stored the other way round (LIP) is one head in one place.
// One window for both: the series suggests its own (Window Center and
// Width), the NIfTI file none.
TEST(PatientSpaceFiles, OneHeadAsNiftiAndDicomSeriesGivesOnePicture)
{
  const std::string nifti = sharedFile("formats/nifti/KmeansTest_T1UCharRaw.nii.gz");
  const std::string dicom = sharedFile("formats/dicom/series_itk_t1_head_62slices");
  if (!orvane_test::fileExists(nifti)) GTEST_SKIP() << "no shared data";
  ToolDirectory dir;
  const struct { const char * composition; } looks[] = { { "alpha" }, { "mip" } };
  for (const auto & look : looks) {
    std::vector<Png> pictures;
    for (const std::string & input : { nifti, dicom }) {
      const ToolRun run = dir.run(ORVANE_RENDER_EXECUTABLE,
                                  { input, "--composition", look.composition, "--size", "128x128",
                                    "--window", "3,217", "-o", dir.path("head.png") });
      ASSERT_EQ(run.status, 0) << run.err;
      pictures.push_back(readPng(dir.path("head.png")));
    }
    EXPECT_GT(meanLevel(pictures[0]), 5.0) << look.composition;
    EXPECT_LE(maxDifference(pictures[0], pictures[1]), 2.0) << look.composition;
  }
}

// A single DICOM image opens as its slice: the default picture is the
// one --ortho z:0 gives, and a 12-bit image without a position shows.
TEST(PatientSpaceFiles, SingleImageDefaultsToItsSlice)
{
  const std::string ct = sharedFile("formats/dicom/CT_small.dcm");
  const std::string scan = sharedFile("formats/dicom/JPGExtended.dcm");
  if (!orvane_test::fileExists(ct)) GTEST_SKIP() << "no shared data";
  ToolDirectory dir;
  for (const std::string & input : { ct, scan }) {
    std::vector<Png> pictures;
    for (const std::vector<std::string> & extra :
         { std::vector<std::string>{}, std::vector<std::string>{ "--ortho", "z:0" } }) {
      std::vector<std::string> args = { input, "--size", "96x96", "-o", dir.path("image.png") };
      args.insert(args.end(), extra.begin(), extra.end());
      const ToolRun run = dir.run(ORVANE_RENDER_EXECUTABLE, args);
      ASSERT_EQ(run.status, 0) << run.err;
      pictures.push_back(readPng(dir.path("image.png")));
    }
    EXPECT_EQ(maxDifference(pictures[0], pictures[1]), 0.0) << input;
    EXPECT_GT(meanLevel(pictures[0]), 3.0) << input << ": not black";
  }
}

#ifdef ORVANE_TEST_TOOL_SCENES

// The scene the tools build lies where the file's header fields put the
// voxels: its world box spans the patient extent of the voxel edges, in
// mm (from the files' tables: origin, steps and sizes).
TEST(PatientSpaceScene, WorldBoxIsThePatientExtentOfTheVoxels)
{
  const struct { const char * file; SbVec3f min, max; } cases[] = {
    { "formats/nifti/ch2.nii.gz", SbVec3f(-90.5f, -125.5f, -71.5f), SbVec3f(90.5f, 91.5f, 109.5f) },
    { "formats/nrrd/ch2_detached.nhdr", SbVec3f(-90.5f, -125.5f, -71.5f),
      SbVec3f(90.5f, 91.5f, 109.5f) },
    { "formats/nifti/KmeansTest_T1UCharRaw.nii.gz", SbVec3f(-255, -255.5f, -1),
      SbVec3f(1, -69.5f, 255) },
    { "formats/dicom/series_itk_t1_head_62slices", SbVec3f(-255, -255.5f, -1),
      SbVec3f(1, -69.5f, 255) },
  };
  for (const auto & c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = sharedFile(c.file);
    if (!orvane_test::fileExists(path)) GTEST_SKIP() << "no shared data";
    orvane_tools::Options options;
    orvane_tools::setInput(options, path);
    orvane_tools::LoadedScene scene;
    std::string error;
    ASSERT_TRUE(orvane_tools::loadScene(options, scene, error)) << error;
    SoGetBoundingBoxAction action(SbViewportRegion(64, 64));
    action.apply(scene.root);
    const SbBox3f box = action.getBoundingBox();
    for (int axis = 0; axis < 3; axis++) {
      EXPECT_NEAR(box.getMin()[axis], c.min[axis], 0.01f) << "axis " << axis;
      EXPECT_NEAR(box.getMax()[axis], c.max[axis], 0.01f) << "axis " << axis;
    }
    scene.release();
  }
}

#endif

#endif
