// SoObliqueSlice drawn into a real context. An orthographic camera looks
// down -z at the volume; each pixel centre sees the point of the plane
// above it, and at NEAREST that point's voxel gives the pixel its colour
// through the colour table. Pixels whose point lies within a small
// margin of a voxel face are left out of the comparison, since either
// neighbour is right there.

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbPlane.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>

#include <DarezoZid/details/SoObliqueSliceDetail.h>
#include <DarezoZid/nodes/SoObliqueSlice.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "SliceScene.h"

using namespace orvane_test;

namespace {

const int VIEW = 64;
const RGBA BLACK = { 0, 0, 0, 255 };
// Texels go through the texture path's own float-to-byte rounding.
const int ROUNDING = 1;
// In voxels: points this close to a voxel face may show either voxel.
const float FACE_MARGIN = 0.02f;

// The square of the plane z = const that the camera shows.
struct View {
  float xmin, ymin, size;
  float pixelX(int px) const { return this->xmin + (float(px) + 0.5f) * this->size / VIEW; }
  float pixelY(int py) const { return this->ymin + (float(py) + 0.5f) * this->size / VIEW; }
};

SoOrthographicCamera *
topCamera(const View & view, float ztop)
{
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  camera->position.setValue(view.xmin + view.size / 2.0f, view.ymin + view.size / 2.0f,
                            ztop + 10.0f);
  camera->height = view.size;
  camera->aspectRatio = 1.0f;
  camera->viewportMapping = SoCamera::LEAVE_ALONE;
  camera->nearDistance = 1.0f;
  camera->farDistance = 10.0f + 4.0f * view.size + 1000.0f;
  return camera;
}

// A volume of distinct values per voxel whose every value is opaque in
// patternTable() under ALPHA_OPAQUE; a ramp along z for the cut tests.
TestVolume
rampVolume(const SbVec3s & dims)
{
  TestVolume volume = patternVolume(dims);
  for (int k = 0; k < dims[2]; k++) {
    for (int j = 0; j < dims[1]; j++) {
      for (int i = 0; i < dims[0]; i++) {
        volume.voxels[size_t(i) + size_t(dims[0]) * (size_t(j) + size_t(dims[1]) * size_t(k))] =
          uint8_t(20 + 29 * k + 3 * i + 7 * j);
      }
    }
  }
  return volume;
}

// Where a pixel's point lies relative to the voxel grid.
enum class Sample { OUTSIDE, INSIDE, NEAR_FACE };

Sample
sampleVoxel(const SbVec3f & point, const SbBox3f & box, const SbVec3s & dims, SbVec3s & ijk)
{
  const SbVec3f size = box.getMax() - box.getMin();
  Sample result = Sample::INSIDE;
  for (int a = 0; a < 3; a++) {
    const float t = (point[a] - box.getMin()[a]) / size[a] * float(dims[a]);
    if (std::fabs(t - std::round(t)) < FACE_MARGIN) result = Sample::NEAR_FACE;
    if (t < -FACE_MARGIN || t > float(dims[a]) + FACE_MARGIN) return Sample::OUTSIDE;
    ijk[a] = short(std::floor(t));
  }
  return result;
}

// What the cut of plane shows from above: the colour of the voxel at
// each pixel's point of the plane. Pixels near a voxel face take the
// rendered value (they are not compared); checked counts the others
// that lie on the cut.
Image
expectedCut(const Image & actual, const TestVolume & volume, const std::vector<float> & table,
            int alphause, const SbBox3f & box, const SbPlane & plane, const View & view,
            int * checked = NULL)
{
  const SbVec3f & n = plane.getNormal();
  const float d = plane.getDistanceFromOrigin();
  Image image(VIEW, VIEW, BLACK);
  if (checked) *checked = 0;
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) {
      const float x = view.pixelX(px), y = view.pixelY(py);
      const SbVec3f point(x, y, (d - n[0] * x - n[1] * y) / n[2]);
      SbVec3s ijk;
      switch (sampleVoxel(point, box, volume.dims, ijk)) {
      case Sample::OUTSIDE:
        break;
      case Sample::NEAR_FACE:
        image.set(px, py, actual.at(px, py));
        break;
      case Sample::INSIDE:
        image.set(px, py, blendOver(tableColour(table, volume.at(ijk[0], ijk[1], ijk[2]),
                                                alphause), BLACK));
        if (checked) (*checked)++;
        break;
      }
    }
  }
  return image;
}

// Camera, white material (texture modulation keeps the table colours),
// data node, transfer function and oblique slice.
class ObliqueScene {
public:
  ObliqueScene(const TestVolume & volume, const SbBox3f & box, const View & view)
    : volume(volume), table(patternTable()), box(box), view(view), root(new SoSeparator),
      data(new SoVolumeData), slice(new SoObliqueSlice)
  {
    this->root->ref();
    this->camera = topCamera(view, box.getMax()[2]);
    this->root->addChild(this->camera);
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->data->setVolumeData(this->volume.dims, this->volume.voxels.data());
    this->data->setVolumeSize(box);
    this->data->useCompressedTexture = FALSE; // lossy; pixels are compared exactly
    this->root->addChild(this->data);
    this->transferfunction = makeTransferFunction(this->table);
    this->root->addChild(this->transferfunction);
    this->slice->ref(); // swapped in and out of the graph by some tests
    this->slice->interpolation = SoObliqueSlice::NEAREST;
    this->slice->alphaUse = SoObliqueSlice::ALPHA_OPAQUE;
    this->root->addChild(this->slice);
  }
  ~ObliqueScene() {
    this->root->unref();
    this->slice->unref();
  }

  TestVolume volume;
  std::vector<float> table;
  SbBox3f box;
  View view;
  SoSeparator * root;
  SoOrthographicCamera * camera;
  SoVolumeData * data;
  SoTransferFunction * transferfunction;
  SoObliqueSlice * slice;
};

class ObliqueSliceGL : public GLTest {
protected:
  ObliqueSliceGL(void) : GLTest(VIEW, VIEW) {}
  void SetUp(void) override {
    GLTest::SetUp();
    if (this->HasFatalFailure()) return;
    const cc_glglue * glue = cc_glglue_instance(int(this->context().getCacheContext()));
    if (!cc_glglue_has_3d_textures(glue)) GTEST_SKIP() << "no 3D textures in this context";
  }
  void TearDown(void) override {
    PyxGLCapabilities::clearOverrides();
    GLTest::TearDown();
  }
};

SbPlane
planeThrough(const SbVec3f & normal, const SbVec3f & point)
{
  SbVec3f n = normal;
  n.normalize();
  return SbPlane(n, point);
}

} // namespace

// The default plane z = 0 of a volume centred at the origin runs through
// the centres of its middle z layer: the same picture as the orthogonal
// slice of that layer, for every alpha use.
TEST_F(ObliqueSliceGL, DefaultPlaneShowsTheMiddleZLayerAsTheOrthogonalSliceDoes)
{
  const SbVec3s dims(8, 6, 5);
  const SbBox3f box(-4, -3, -2.5f, 4, 3, 2.5f);
  const View view = { -5, -5, 10 };
  ObliqueScene scene(patternVolume(dims), box, view);
  for (int alphause : { 0, 1, 2 }) {
    scene.slice->alphaUse = alphause;
    SoOrthoSlice * ortho = new SoOrthoSlice;
    ortho->ref();
    ortho->sliceNumber = 2;
    ortho->interpolation = SoOrthoSlice::NEAREST;
    ortho->alphaUse = alphause;
    MessageCapture capture;
    const Image oblique = this->render(scene.root);
    scene.root->replaceChild(scene.slice, ortho);
    const Image orthogonal = this->render(scene.root);
    scene.root->replaceChild(ortho, scene.slice);
    ortho->unref();
    EXPECT_TRUE(imagesNear(oblique, orthogonal, ROUNDING)) << "alpha use " << alphause;
    // And what both show is the layer's voxels.
    int checked = 0;
    EXPECT_TRUE(imagesNear(oblique, expectedCut(oblique, scene.volume, scene.table, alphause,
                                                box, scene.slice->plane.getValue(), view,
                                                &checked), ROUNDING));
    EXPECT_GT(checked, 8 * 6 * 20);
    EXPECT_EQ(capture.count(), 0u) << capture.dump();
  }
  EXPECT_TRUE(this->glErrors().empty());
}

struct CutCase {
  const char * name;
  SbVec3f normal;
  SbVec3f through;       // a point of the plane, in the box (0..8, 0..6, 0..4)
  int pagesize = 64;     // 64: one tile; smaller: a grid of tiles
  bool hitsbox = true;
};

void
PrintTo(const CutCase & c, std::ostream * os)
{
  *os << c.name;
}

class ObliqueSliceCut : public ObliqueSliceGL, public ::testing::WithParamInterface<CutCase> {};

// Planes through a ramp volume in the box (0, 0, 0)-(8, 6, 4): tilted
// ones, ones along each diagonal of the box (both ways), planes that
// cut off a corner or touch it, and planes beside the box, on one tile
// and on several. Every pixel shows the voxel at its point of the plane
// or, off the cut, the background.
TEST_P(ObliqueSliceCut, ShowsTheVoxelsWhereThePlaneCutsTheVolumeAndNothingElse)
{
  const CutCase & c = GetParam();
  const SbBox3f box(0, 0, 0, 8, 6, 4);
  const View view = { -1, -2, 10 };
  ObliqueScene scene(rampVolume(SbVec3s(8, 6, 4)), box, view);
  scene.data->setPageSize(c.pagesize);
  scene.slice->plane = planeThrough(c.normal, c.through);
  MessageCapture capture;
  const Image image = this->render(scene.root);
  int checked = 0;
  const Image expected = expectedCut(image, scene.volume, scene.table, SoObliqueSlice::ALPHA_OPAQUE,
                                     box, scene.slice->plane.getValue(), view, &checked);
  EXPECT_TRUE(imagesNear(image, expected, ROUNDING));
  if (c.hitsbox) EXPECT_GT(checked, 20);
  else EXPECT_EQ(checked, 0);
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  EXPECT_TRUE(this->glErrors().empty());
}

const SbVec3f CENTRE(4, 3, 2);

INSTANTIATE_TEST_SUITE_P(
  Planes, ObliqueSliceCut,
  ::testing::Values(CutCase{ "TiltedAboutY", SbVec3f(-0.5f, 0, 1), CENTRE },
                    CutCase{ "TiltedAboutX", SbVec3f(0, 0.4f, 1), SbVec3f(4, 3, 1.3f) },
                    CutCase{ "TiltedTiled", SbVec3f(0.3f, -0.45f, 1), CENTRE, 4 },
                    CutCase{ "DiagonalPPP", SbVec3f(1, 1, 1), CENTRE },
                    CutCase{ "DiagonalNNN", SbVec3f(-1, -1, -1), CENTRE },
                    CutCase{ "DiagonalPNN", SbVec3f(1, -1, -1), CENTRE },
                    CutCase{ "DiagonalNPP", SbVec3f(-1, 1, 1), CENTRE },
                    CutCase{ "DiagonalPPN", SbVec3f(1, 1, -1), CENTRE },
                    CutCase{ "DiagonalNNP", SbVec3f(-1, -1, 1), CENTRE },
                    CutCase{ "DiagonalPNP", SbVec3f(1, -1, 1), CENTRE },
                    CutCase{ "DiagonalNPN", SbVec3f(-1, 1, -1), CENTRE },
                    CutCase{ "DiagonalPNNTiled", SbVec3f(1, -1, -1), CENTRE, 4 },
                    CutCase{ "CornerCutOff", SbVec3f(1, 1, 1), SbVec3f(8, 6, 2) },
                    CutCase{ "CornerCutOffTiled", SbVec3f(-1, 1, -1), SbVec3f(0, 6, 2), 2 },
                    CutCase{ "TouchesTheCorner", SbVec3f(1, 1, 1), SbVec3f(8, 6, 4), 64, false },
                    CutCase{ "AboveTheBox", SbVec3f(0.2f, 0.1f, 1), SbVec3f(4, 3, 6), 64, false },
                    CutCase{ "BelowTheBox", SbVec3f(-1, 1, -1), SbVec3f(0, 0, -9), 4, false }),
  [](const ::testing::TestParamInfo<CutCase> & info) { return std::string(info.param.name); });

// A box far from the origin in large units: the cut must reach across
// all of it.
TEST_F(ObliqueSliceGL, CutsABoxFarFromTheOriginInLargeUnitsWhole)
{
  const SbBox3f box(5000, -7000, 3000, 5800, -6400, 3400);
  const View view = { 4900, -7100, 1000 };
  ObliqueScene scene(rampVolume(SbVec3s(8, 6, 4)), box, view);
  scene.slice->plane = planeThrough(SbVec3f(0.2f, -0.3f, 1), box.getCenter());
  const Image image = this->render(scene.root);
  int checked = 0;
  EXPECT_TRUE(imagesNear(image, expectedCut(image, scene.volume, scene.table,
                                            SoObliqueSlice::ALPHA_OPAQUE, box,
                                            scene.slice->plane.getValue(), view, &checked),
                         ROUNDING));
  // The cut covers about 800 x 600 of the view's 1000 x 1000.
  EXPECT_GT(checked, VIEW * VIEW / 3);
}

// What the tiles draw: textures (style 0), textures and each tile's
// outline (1) or the cut's outlines alone (2), in the material's white.
// The LINES draw style gives 2; otherwise PYX_DEBUG_SLICE_RENDERSTYLE
// chooses, given again in ORVANE_EXPECT_STYLE (EnvTests.cmake). The
// table has no white entry, and the cut of 2 x 2 x 2 tiles is opaque.
TEST_F(ObliqueSliceGL, RenderStyleChoosesTexturesOutlinesOrBoth)
{
  const char * value = getenv("ORVANE_EXPECT_STYLE");
  const int switchstyle = value ? atoi(value) : 0;
  const SbBox3f box(-4, -3, -2.5f, 4, 3, 2.5f);
  const View view = { -5, -5, 10 };
  ObliqueScene scene(patternVolume(SbVec3s(8, 6, 5)), box, view);
  scene.data->setPageSize(4);
  SoDrawStyle * drawstyle = new SoDrawStyle;
  scene.root->insertChild(drawstyle, scene.root->findChild(scene.slice));
  for (const SbBool lines : { FALSE, TRUE }) {
    SCOPED_TRACE(lines ? "LINES" : "FILLED");
    drawstyle->style = lines ? SoDrawStyle::LINES : SoDrawStyle::FILLED;
    const int style = lines ? 2 : switchstyle;
    const Image image = this->render(scene.root);
    int white = 0, textured = 0;
    for (int y = 0; y < VIEW; y++) for (int x = 0; x < VIEW; x++) {
      const RGBA c = image.at(x, y);
      if (c.r == 255 && c.g == 255 && c.b == 255) white++;
      else if (c.r || c.g || c.b) textured++;
    }
    // The cut covers 8 x 6 units at 6.4 pixels per unit; its tiles'
    // outlines run around it and through its middle both ways.
    if (style == 0) EXPECT_EQ(white, 0);
    else EXPECT_GT(white, 2 * (51 + 38));
    if (style == 2) EXPECT_EQ(textured, 0);
    else EXPECT_GT(textured, 51 * 38 / 2);
  }
  EXPECT_TRUE(this->glErrors().empty());
}

// The plane is in the node's own coordinates: moved with the volume by a
// transform above both, the cut shows the same voxels in its new place.
TEST_F(ObliqueSliceGL, ThePlaneMovesWithTheVolume)
{
  const SbBox3f box(0, 0, 0, 8, 6, 4);
  const View view = { 19, 28, 10 };
  ObliqueScene scene(rampVolume(SbVec3s(8, 6, 4)), box, view);
  scene.slice->plane = planeThrough(SbVec3f(-0.5f, 0, 1), CENTRE);
  SoTranslation * move = new SoTranslation;
  move->translation.setValue(20, 30, 5);
  scene.root->insertChild(move, 2);
  const Image image = this->render(scene.root);
  const SbBox3f moved(20, 30, 5, 28, 36, 9);
  const SbPlane movedplane = planeThrough(SbVec3f(-0.5f, 0, 1), CENTRE + SbVec3f(20, 30, 5));
  int checked = 0;
  EXPECT_TRUE(imagesNear(image, expectedCut(image, scene.volume, scene.table,
                                            SoObliqueSlice::ALPHA_OPAQUE, moved, movedplane,
                                            view, &checked), ROUNDING));
  EXPECT_GT(checked, 20);
}

TEST_F(ObliqueSliceGL, FollowsPlaneAndVolumeChanges)
{
  const SbBox3f box(0, 0, 0, 8, 6, 4);
  const View view = { -1, -2, 10 };
  ObliqueScene scene(rampVolume(SbVec3s(8, 6, 4)), box, view);
  for (float z : { 0.5f, 3.5f, 1.5f }) {
    scene.slice->plane = SbPlane(SbVec3f(0, 0, 1), z);
    const Image image = this->render(scene.root);
    EXPECT_TRUE(imagesNear(image, expectedCut(image, scene.volume, scene.table, 1, box,
                                              scene.slice->plane.getValue(), view), ROUNDING))
      << "z = " << z;
  }
  // New voxels of another size in the same box.
  scene.volume = rampVolume(SbVec3s(4, 3, 2));
  for (uint8_t & v : scene.volume.voxels) v = uint8_t(v + 100);
  scene.data->setVolumeData(scene.volume.dims, scene.volume.voxels.data());
  scene.data->setVolumeSize(box);
  const Image image = this->render(scene.root);
  EXPECT_TRUE(imagesNear(image, expectedCut(image, scene.volume, scene.table, 1, box,
                                            scene.slice->plane.getValue(), view), ROUNDING));
}

// Missing inputs each say so once per process, however many slices and
// frames meet them, and nothing is drawn.
TEST_F(ObliqueSliceGL, MissingInputsAreReportedOnceAndNothingIsDrawn)
{
  const SbBox3f box(0, 0, 0, 8, 6, 4);
  const View view = { -1, -2, 10 };
  ObliqueScene scene(rampVolume(SbVec3s(8, 6, 4)), box, view);
  scene.root->addChild(new SoObliqueSlice);
  const Image black(VIEW, VIEW, BLACK);
  MessageCapture capture;

  scene.transferfunction->ref();
  scene.root->removeChild(scene.transferfunction);
  for (int frame = 0; frame < 2; frame++) EXPECT_TRUE(imagesNear(this->render(scene.root), black, 0));
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoObliqueSlice::GLRender",
                               "no SoTransferFunction in scene graph before SoObliqueSlice "
                               "node -- rendering aborted")) << capture.dump();
  scene.root->insertChild(scene.transferfunction, 3);
  scene.transferfunction->unref();

  capture.clear();
  scene.data->ref();
  scene.root->removeChild(scene.data);
  for (int frame = 0; frame < 2; frame++) EXPECT_TRUE(imagesNear(this->render(scene.root), black, 0));
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoObliqueSlice::GLRender",
                               "no SoVolumeData in scene graph before SoObliqueSlice node -- "
                               "rendering aborted")) << capture.dump();

  // A data node without voxels yet: nothing drawn, nothing said.
  capture.clear();
  SoVolumeData * empty = new SoVolumeData;
  scene.root->insertChild(empty, 2);
  EXPECT_TRUE(imagesNear(this->render(scene.root), black, 0));
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  scene.root->replaceChild(empty, scene.data);
  scene.data->unref();

  capture.clear();
  PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D, PyxGLCapabilities::FORCE_NO);
  for (int frame = 0; frame < 2; frame++) EXPECT_TRUE(imagesNear(this->render(scene.root), black, 0));
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoObliqueSlice::GLRender",
                               "Your OpenGL driver does not support 3D textures, which is "
                               "needed for rendering the SoObliqueSlice.")) << capture.dump();
  PyxGLCapabilities::clearOverrides();
  EXPECT_FALSE(imagesNear(this->render(scene.root), black, 0));
}

TEST_F(ObliqueSliceGL, APlaneWithoutANormalOrAnInvalidAlphaUseDrawsNothing)
{
  const SbBox3f box(0, 0, 0, 8, 6, 4);
  const View view = { -1, -2, 10 };
  ObliqueScene scene(rampVolume(SbVec3s(8, 6, 4)), box, view);
  const Image black(VIEW, VIEW, BLACK);
  MessageCapture capture;
  scene.slice->alphaUse = 7;
  EXPECT_TRUE(imagesNear(this->render(scene.root), black, 0));
  EXPECT_TRUE(capture.contains(SoDebugError::ERROR, "SoObliqueSlice::GLRender",
                               "SoObliqueSlice::alphaUse has invalid value; 7")) << capture.dump();
  scene.slice->alphaUse = SoObliqueSlice::ALPHA_OPAQUE;

  capture.clear();
  const float nan = std::nanf("");
  scene.slice->plane = SbPlane(SbVec3f(0, 0, 1), nan);
  EXPECT_TRUE(imagesNear(this->render(scene.root), black, 0));
  EXPECT_TRUE(imagesNear(this->render(scene.root), black, 0));
  EXPECT_EQ(capture.count(), 1u) << capture.dump();
  EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "SoObliqueSlice::GLRender",
                               "SoObliqueSlice::plane has no valid normal")) << capture.dump();
}

// Picking a pixel of the drawn cut through the camera reports the voxel
// whose colour that pixel shows.
TEST_F(ObliqueSliceGL, PickAtAPixelReportsTheVoxelItShows)
{
  const SbBox3f box(0, 0, 0, 8, 6, 4);
  const View view = { -1, -2, 10 };
  ObliqueScene scene(rampVolume(SbVec3s(8, 6, 4)), box, view);
  scene.slice->plane = planeThrough(SbVec3f(0.3f, -0.45f, 1), CENTRE);
  const Image image = this->render(scene.root);
  const SbPlane & plane = scene.slice->plane.getValue();
  int picked = 0;
  for (int py = 1; py < VIEW; py += 5) {
    for (int px = 2; px < VIEW; px += 5) {
      const float x = view.pixelX(px), y = view.pixelY(py);
      const SbVec3f & n = plane.getNormal();
      const SbVec3f point(x, y, (plane.getDistanceFromOrigin() - n[0] * x - n[1] * y) / n[2]);
      SbVec3s ijk;
      const Sample sample = sampleVoxel(point, box, scene.volume.dims, ijk);
      if (sample == Sample::NEAR_FACE) continue;

      SoRayPickAction pick(SbViewportRegion(VIEW, VIEW));
      pick.setNormalizedPoint(SbVec2f((px + 0.5f) / VIEW, (py + 0.5f) / VIEW));
      pick.apply(scene.root);
      const SoPickedPoint * pp = pick.getPickedPoint();
      if (sample == Sample::OUTSIDE) {
        EXPECT_EQ(pp, nullptr) << px << ", " << py;
        continue;
      }
      ASSERT_NE(pp, nullptr) << px << ", " << py;
      const SoDetail * detail = pp->getDetail(scene.slice);
      ASSERT_NE(detail, nullptr);
      ASSERT_EQ(detail->getTypeId(), SoObliqueSliceDetail::getClassTypeId());
      const SoObliqueSliceDetail * slicedetail = static_cast<const SoObliqueSliceDetail *>(detail);
      EXPECT_EQ(slicedetail->getValueDataPos(), ijk) << px << ", " << py;
      const uint32_t value = slicedetail->getValue();
      const RGBA shown = image.at(px, py);
      const RGBA colour = blendOver(tableColour(scene.table, int(value), SoObliqueSlice::ALPHA_OPAQUE),
                                    BLACK);
      EXPECT_NEAR(shown.r, colour.r, ROUNDING) << px << ", " << py;
      EXPECT_NEAR(shown.g, colour.g, ROUNDING) << px << ", " << py;
      EXPECT_NEAR(shown.b, colour.b, ROUNDING) << px << ", " << py;
      picked++;
    }
  }
  EXPECT_GT(picked, 40);
}
