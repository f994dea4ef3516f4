// The volume-textured geometry nodes drawn into a real context. An
// orthographic camera looks down -z at a surface z = f(x, y) placed in
// the volume box (0, 0, 0)-(8, 6, 4) of an 8 x 6 x 4 volume; at the
// texture quality 0 every pixel shows, through the colour table, the
// voxel at the surface point above it, blended over the black
// background by the table's alpha. Pixels whose point lies within a
// small margin of a voxel face are left out, since either neighbour is
// right there.

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/C/glue/gl.h>
#include <Inventor/nodes/SoClipPlane.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/system/gl.h>

#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedTriangleStripSet.h>
#include <DarezoZid/nodes/SoVolumeTriangleStripSet.h>

#include "DarezoZid/misc/PyxGLCapabilities.h"
#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "SceneText.h"
#include "SliceScene.h"
#include "VoxelBlockProbe.h"

using namespace orvane_test;

namespace {

const int VIEW = 64;
const RGBA BLACK = { 0, 0, 0, 255 };
// Texels go through the texture path's own float-to-byte rounding.
const int ROUNDING = 1;
const float FACE_MARGIN = 0.03f;
const SbVec3s DIMS(8, 6, 4);
const SbBox3f BOX(0, 0, 0, 8, 6, 4);
// The camera shows x in -4 .. 12 and y in -5 .. 11.
const float VIEW_XMIN = -4.0f, VIEW_YMIN = -5.0f, VIEW_SIZE = 16.0f;
const SbColor PLAIN(0.2f, 0.8f, 0.4f);

float pixelX(int px) { return VIEW_XMIN + (float(px) + 0.5f) * VIEW_SIZE / VIEW; }
float pixelY(int py) { return VIEW_YMIN + (float(py) + 0.5f) * VIEW_SIZE / VIEW; }

// A planar surface z = z0 + sx * x + sy * y over (xmin..xmax, ymin..ymax).
struct Surface {
  float z0, sx, sy;
  float xmin, xmax, ymin, ymax;
  float at(float x, float y) const { return this->z0 + this->sx * x + this->sy * y; }
  bool covers(float x, float y) const {
    return x > this->xmin && x < this->xmax && y > this->ymin && y < this->ymax;
  }
};

const Surface TILTED = { 1.5f, 0.2f, -0.1f, 0, 8, 0, 6 };

enum class Kind { FACES, INDEXED_FACES, STRIPS, INDEXED_STRIPS };
enum class Source { VERTEX_PROPERTY, COORDINATE_NODE };

// Where a point lies relative to the voxel grid of BOX.
enum class Sample { OUTSIDE, INSIDE, NEAR_FACE };

Sample
sampleVoxel(const SbVec3f & point, SbVec3s & ijk)
{
  Sample result = Sample::INSIDE;
  for (int a = 0; a < 3; a++) {
    const float t = point[a] - BOX.getMin()[a];  // one unit per voxel
    if (std::fabs(t - std::round(t)) < FACE_MARGIN) result = Sample::NEAR_FACE;
    if (t < -FACE_MARGIN || t > float(DIMS[a]) + FACE_MARGIN) return Sample::OUTSIDE;
    ijk[a] = short(std::floor(t));
  }
  return result;
}

// The grid of (nx + 1) x (ny + 1) vertices over the surface, and the
// faces or strips of each kind through them.
struct Geometry {
  std::vector<SbVec3f> vertices;  // as the node reads them
  std::vector<int32_t> counts;    // numVertices of the non-indexed kinds
  std::vector<int32_t> indices;   // coordIndex of the indexed kinds
};

Geometry
gridGeometry(const Surface & s, Kind kind, int nx, int ny)
{
  std::vector<SbVec3f> grid;
  for (int j = 0; j <= ny; j++) {
    for (int i = 0; i <= nx; i++) {
      const float x = s.xmin + (s.xmax - s.xmin) * float(i) / float(nx);
      const float y = s.ymin + (s.ymax - s.ymin) * float(j) / float(ny);
      grid.push_back(SbVec3f(x, y, s.at(x, y)));
    }
  }
  auto index = [nx](int i, int j) { return int32_t(i + (nx + 1) * j); };
  std::vector<int32_t> polygons;  // grid indices, -1 after each face or strip
  if (kind == Kind::FACES || kind == Kind::INDEXED_FACES) {
    for (int j = 0; j < ny; j++) {
      for (int i = 0; i < nx; i++) {
        polygons.insert(polygons.end(), { index(i, j), index(i + 1, j), index(i + 1, j + 1),
                                          index(i, j + 1), -1 });
      }
    }
  }
  else {
    for (int j = 0; j < ny; j++) {
      for (int i = 0; i <= nx; i++) {
        polygons.insert(polygons.end(), { index(i, j + 1), index(i, j) });
      }
      polygons.push_back(-1);
    }
  }
  Geometry g;
  if (kind == Kind::INDEXED_FACES || kind == Kind::INDEXED_STRIPS) {
    g.vertices = grid;
    g.indices = polygons;
    return g;
  }
  int count = 0;
  for (int32_t idx : polygons) {
    if (idx == -1) {
      g.counts.push_back(count);
      count = 0;
      continue;
    }
    g.vertices.push_back(grid[size_t(idx)]);
    count++;
  }
  return g;
}

// The node of the kind with the geometry, its vertices in a
// vertexProperty node or, with a coordinate node, in coordinates
// (returned for the caller to place before the node).
SoShape *
makeSet(Kind kind, const Geometry & g, Source source, SoCoordinate3 *& coordinates,
        int startindex = 0)
{
  SoShape * node = NULL;
  switch (kind) {
  case Kind::FACES: {
    SoVolumeFaceSet * set = new SoVolumeFaceSet;
    set->numVertices.setValues(0, int(g.counts.size()), g.counts.data());
    set->startIndex = startindex;
    node = set;
    break;
  }
  case Kind::STRIPS: {
    SoVolumeTriangleStripSet * set = new SoVolumeTriangleStripSet;
    set->numVertices.setValues(0, int(g.counts.size()), g.counts.data());
    set->startIndex = startindex;
    node = set;
    break;
  }
  case Kind::INDEXED_FACES: {
    SoVolumeIndexedFaceSet * set = new SoVolumeIndexedFaceSet;
    set->coordIndex.setValues(0, int(g.indices.size()), g.indices.data());
    node = set;
    break;
  }
  case Kind::INDEXED_STRIPS: {
    SoVolumeIndexedTriangleStripSet * set = new SoVolumeIndexedTriangleStripSet;
    set->coordIndex.setValues(0, int(g.indices.size()), g.indices.data());
    node = set;
    break;
  }
  }
  coordinates = NULL;
  if (source == Source::VERTEX_PROPERTY) {
    SoVertexProperty * property = new SoVertexProperty;
    property->vertex.setValues(0, int(g.vertices.size()), g.vertices.data());
    static_cast<SoVertexShape *>(node)->vertexProperty = property;
  }
  else {
    coordinates = new SoCoordinate3;
    coordinates->point.setValues(0, int(g.vertices.size()), g.vertices.data());
  }
  return node;
}

SoOrthographicCamera *
topCamera(void)
{
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  camera->position.setValue(VIEW_XMIN + VIEW_SIZE / 2, VIEW_YMIN + VIEW_SIZE / 2, 20);
  camera->height = VIEW_SIZE;
  camera->aspectRatio = 1.0f;
  camera->viewportMapping = SoCamera::LEAVE_ALONE;
  camera->nearDistance = 1.0f;
  camera->farDistance = 100.0f;
  return camera;
}

// Camera, base-colour lighting in the PLAIN colour, texture quality 0,
// data node and transfer function; the geometry goes into `geometry`.
class GeometryScene {
public:
  GeometryScene(void)
    : volume(patternVolume(DIMS)), table(patternTable()), root(new SoSeparator),
      material(new SoMaterial), data(new SoVolumeData), geometry(new SoSeparator)
  {
    this->root->ref();
    this->root->addChild(topCamera());
    SoLightModel * basecolour = new SoLightModel;
    basecolour->model = SoLightModel::BASE_COLOR;
    this->root->addChild(basecolour);
    this->material->diffuseColor.setValue(1, 1, 1);
    this->root->addChild(this->material);
    this->complexity = new SoComplexity;
    this->complexity->textureQuality = 0.0f;
    this->root->addChild(this->complexity);
    this->data->setVolumeData(this->volume.dims, this->volume.voxels.data());
    this->data->setVolumeSize(BOX);
    this->data->useCompressedTexture = FALSE; // lossy; pixels are compared exactly
    this->root->addChild(this->data);
    this->transferfunction = makeTransferFunction(this->table);
    this->root->addChild(this->transferfunction);
    this->root->addChild(this->geometry);
  }
  ~GeometryScene() { this->root->unref(); }

  void add(SoShape * set, SoCoordinate3 * coordinates = NULL) {
    if (coordinates) this->geometry->addChild(coordinates);
    this->geometry->addChild(set);
  }

  TestVolume volume;
  std::vector<float> table;
  SoSeparator * root;
  SoMaterial * material;
  SoComplexity * complexity;
  SoVolumeData * data;
  SoTransferFunction * transferfunction;
  SoSeparator * geometry;
};

// What the surface shows from above: the voxel colours inside the box,
// outside it `outside` (or the background where it is NULL). Pixels
// near a voxel face take the rendered value; checked counts the voxel
// pixels compared.
Image
expectedView(const Image & actual, const GeometryScene & scene, const Surface & s,
             const RGBA * outside, int * checked = NULL)
{
  Image image(VIEW, VIEW, BLACK);
  if (checked) *checked = 0;
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) {
      const float x = pixelX(px), y = pixelY(py);
      if (!s.covers(x, y)) continue;
      SbVec3s ijk;
      switch (sampleVoxel(SbVec3f(x, y, s.at(x, y)), ijk)) {
      case Sample::OUTSIDE:
        if (outside) image.set(px, py, *outside);
        break;
      case Sample::NEAR_FACE:
        image.set(px, py, actual.at(px, py));
        break;
      case Sample::INSIDE:
        image.set(px, py, blendOver(tableColour(scene.table,
                                                scene.volume.at(ijk[0], ijk[1], ijk[2]), 0),
                                    BLACK));
        if (checked) (*checked)++;
        break;
      }
    }
  }
  return image;
}

RGBA
plainColour(void)
{
  return { uint8_t(std::lround(PLAIN[0] * 255)), uint8_t(std::lround(PLAIN[1] * 255)),
           uint8_t(std::lround(PLAIN[2] * 255)), 255 };
}

class VolumeGeometryGL : public GLTest {
protected:
  VolumeGeometryGL(void) : GLTest(VIEW, VIEW) {}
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

  // Renders the scene and checks it against the surface's voxels.
  void expectVoxelColours(GeometryScene & scene, const Surface & s, const RGBA * outside = NULL)
  {
    const Image image = this->render(scene.root);
    int checked = 0;
    EXPECT_TRUE(imagesNear(image, expectedView(image, scene, s, outside, &checked), ROUNDING));
    EXPECT_GT(checked, 200);
  }
};

struct SurfaceCase {
  const char * name;
  Kind kind;
  Source source;
  int pagesize = 64;   // 64: one tile; smaller: a grid of tiles
  int startindex = 0;  // vertices put before the geometry (non-indexed kinds)
};

void
PrintTo(const SurfaceCase & c, std::ostream * os)
{
  *os << c.name;
}

class SurfaceInVolume : public VolumeGeometryGL,
                        public ::testing::WithParamInterface<SurfaceCase> {};

// Every kind of set, with its vertices in a vertex property node or in a
// coordinate node, on one tile and on several: each pixel of the surface
// shows the voxel there and nothing is drawn beside it.
TEST_P(SurfaceInVolume, ShowsTheVoxelUnderEveryPixel)
{
  const SurfaceCase & c = GetParam();
  GeometryScene scene;
  scene.data->setPageSize(c.pagesize);
  Geometry g = gridGeometry(TILTED, c.kind, 4, 3);
  // Vertices before startIndex lie across the whole box: drawn, they
  // would show.
  for (int i = 0; i < c.startindex; i++) {
    g.vertices.insert(g.vertices.begin(), SbVec3f(float(8 * (i % 2)), float(6 * i), 3.5f));
  }
  SoCoordinate3 * coordinates = NULL;
  SoShape * set = makeSet(c.kind, g, c.source, coordinates, c.startindex);
  scene.add(set, coordinates);
  MessageCapture capture;
  this->expectVoxelColours(scene, TILTED);
  EXPECT_EQ(capture.count(), 0u) << capture.dump();
  EXPECT_TRUE(this->glErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
  Sets, SurfaceInVolume,
  ::testing::Values(
    SurfaceCase{ "FacesVertexProperty", Kind::FACES, Source::VERTEX_PROPERTY },
    SurfaceCase{ "FacesCoordinates", Kind::FACES, Source::COORDINATE_NODE },
    SurfaceCase{ "FacesStartIndex", Kind::FACES, Source::VERTEX_PROPERTY, 64, 3 },
    SurfaceCase{ "FacesCoordinatesStartIndex", Kind::FACES, Source::COORDINATE_NODE, 64, 2 },
    SurfaceCase{ "IndexedFacesVertexProperty", Kind::INDEXED_FACES, Source::VERTEX_PROPERTY },
    SurfaceCase{ "IndexedFacesCoordinates", Kind::INDEXED_FACES, Source::COORDINATE_NODE },
    SurfaceCase{ "IndexedFacesTiled", Kind::INDEXED_FACES, Source::VERTEX_PROPERTY, 4 },
    SurfaceCase{ "StripsVertexProperty", Kind::STRIPS, Source::VERTEX_PROPERTY },
    SurfaceCase{ "StripsCoordinates", Kind::STRIPS, Source::COORDINATE_NODE },
    SurfaceCase{ "StripsStartIndexTiled", Kind::STRIPS, Source::COORDINATE_NODE, 2, 1 },
    SurfaceCase{ "IndexedStripsVertexProperty", Kind::INDEXED_STRIPS, Source::VERTEX_PROPERTY },
    SurfaceCase{ "IndexedStripsCoordinates", Kind::INDEXED_STRIPS, Source::COORDINATE_NODE },
    SurfaceCase{ "IndexedStripsTiled", Kind::INDEXED_STRIPS, Source::COORDINATE_NODE, 4 }),
  [](const ::testing::TestParamInfo<SurfaceCase> & info) { return std::string(info.param.name); });

// A surface reaching beyond faces of the box: only its inside is drawn,
// unless clipGeometry draws the rest in the plain material colour.
struct BeyondCase {
  const char * name;
  Surface surface;
};

void
PrintTo(const BeyondCase & c, std::ostream * os)
{
  *os << c.name;
}

class SurfaceBeyondBox : public VolumeGeometryGL,
                         public ::testing::WithParamInterface<BeyondCase> {};

TEST_P(SurfaceBeyondBox, IsDrawnPlainOutsideOnlyWithClipGeometry)
{
  const Surface & s = GetParam().surface;
  for (Kind kind : { Kind::FACES, Kind::INDEXED_FACES, Kind::STRIPS, Kind::INDEXED_STRIPS }) {
    for (SbBool clip : { FALSE, TRUE }) {
      GeometryScene scene;
      scene.material->diffuseColor.setValue(PLAIN);
      // The inside is the texels modulated by the material: it is
      // compared in white, the outside in the plain colour.
      SoCoordinate3 * coordinates = NULL;
      SoShape * set = makeSet(kind, gridGeometry(s, kind, 3, 3), Source::VERTEX_PROPERTY,
                              coordinates);
      set->getField("clipGeometry")->set(clip ? "TRUE" : "FALSE");
      MessageCapture capture;
      scene.add(set);
      const Image image = this->render(scene.root);
      const RGBA outside = plainColour();
      int checked = 0;
      const Image expected = expectedView(image, scene, s, clip ? &outside : NULL, &checked);
      // Only the outside pixels are exact here; the inside is modulated.
      Image outsideonly = image, expectedoutside = expected;
      for (int py = 0; py < VIEW; py++) {
        for (int px = 0; px < VIEW; px++) {
          SbVec3s ijk;
          const float x = pixelX(px), y = pixelY(py);
          if (s.covers(x, y) && sampleVoxel(SbVec3f(x, y, s.at(x, y)), ijk) != Sample::OUTSIDE) {
            outsideonly.set(px, py, BLACK);
            expectedoutside.set(px, py, BLACK);
          }
        }
      }
      EXPECT_TRUE(imagesNear(outsideonly, expectedoutside, 1))
        << "kind " << int(kind) << " clipGeometry " << clip;
      // In white the inside shows the voxels, with or without the outside.
      scene.material->diffuseColor.setValue(1, 1, 1);
      const Image inside = this->render(scene.root);
      const RGBA whiteoutside = { 255, 255, 255, 255 };
      EXPECT_TRUE(imagesNear(inside, expectedView(inside, scene, s, clip ? &whiteoutside : NULL,
                                                  &checked), ROUNDING))
        << "kind " << int(kind) << " clipGeometry " << clip;
      EXPECT_GT(checked, 100);
      EXPECT_EQ(capture.count(), 0u) << capture.dump();
    }
  }
  EXPECT_TRUE(this->glErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
  Faces, SurfaceBeyondBox,
  ::testing::Values(
    // Flat at mid-height, reaching past the four side faces.
    BeyondCase{ "BeyondTheSides", { 2.5f, 0, 0, -3, 11, -2.5f, 8.5f } },
    // Steep along x: below the bottom face at x < 1.5, above the top at x > 5.5.
    BeyondCase{ "BeyondBottomAndTop", { -1.5f, 1.0f, 0, 0.25f, 7.75f, 0.25f, 5.75f } },
    // Steep along y, and past the +x face.
    BeyondCase{ "BeyondTopAndSide", { 0.5f, 0, 0.8f, 1.25f, 10.5f, 0.25f, 5.75f } }),
  [](const ::testing::TestParamInfo<BeyondCase> & info) { return std::string(info.param.name); });

// The clone that draws the outside follows the node: after a frame with
// clipGeometry, taking faces out of coordIndex takes their outside away
// in the next frame.
TEST_F(VolumeGeometryGL, EditedIndicesReachTheOutsideInTheNextFrame)
{
  const Surface s = { 2.5f, 0, 0, -3, 11, -2.5f, 8.5f };
  GeometryScene scene;
  SoCoordinate3 * coordinates = NULL;
  SoVolumeIndexedFaceSet * set = static_cast<SoVolumeIndexedFaceSet *>(
    makeSet(Kind::INDEXED_FACES, gridGeometry(s, Kind::INDEXED_FACES, 2, 1),
            Source::VERTEX_PROPERTY, coordinates));
  set->clipGeometry = TRUE;
  scene.add(set);
  const RGBA white = { 255, 255, 255, 255 };
  this->render(scene.root);
  // Keep the left face only: x from -3 to 4.
  set->coordIndex.setNum(5);
  const Image image = this->render(scene.root);
  const Surface left = { 2.5f, 0, 0, -3, 4, -2.5f, 8.5f };
  int checked = 0;
  EXPECT_TRUE(imagesNear(image, expectedView(image, scene, left, &white, &checked), ROUNDING));
  EXPECT_GT(checked, 100);
}

// The sets keep their cube across volume edits as SoVolumeRender does:
// voxels edited in place in one tile, then the same grid in another
// buffer with other voxels, each show in the next frame.
TEST_F(VolumeGeometryGL, EditedVoxelsShowInTheNextFrame)
{
  GeometryScene scene;
  scene.data->setPageSize(4);
  SoCoordinate3 * coordinates = NULL;
  scene.add(makeSet(Kind::FACES, gridGeometry(TILTED, Kind::FACES, 4, 3),
                    Source::VERTEX_PROPERTY, coordinates));
  this->expectVoxelColours(scene, TILTED);

  // In place, in the tiles of x >= 4 only.
  for (int k = 0; k < DIMS[2]; k++) {
    for (int j = 0; j < DIMS[1]; j++) {
      for (int i = 4; i < DIMS[0]; i++) {
        uint8_t & voxel = scene.volume.voxels[size_t(i) + size_t(DIMS[0]) * (size_t(j) + size_t(DIMS[1]) * size_t(k))];
        voxel = uint8_t(voxel + 2);
      }
    }
  }
  scene.data->touch();
  this->expectVoxelColours(scene, TILTED);

  std::vector<uint8_t> other = scene.volume.voxels;
  for (uint8_t & voxel : other) voxel = uint8_t(voxel + 1);
  scene.data->setVolumeData(DIMS, other.data());
  scene.volume.voxels.swap(other);  // the node's buffer is now scene.volume's
  this->expectVoxelColours(scene, TILTED);
}

// The scene's texture quality chooses the filter: below 0.1 the nearest
// voxel's colour, from 0.1 on colours blended between voxels.
TEST_F(VolumeGeometryGL, TextureQualityChoosesNearestOrLinear)
{
  GeometryScene scene;
  SoCoordinate3 * coordinates = NULL;
  scene.add(makeSet(Kind::FACES, gridGeometry(TILTED, Kind::FACES, 2, 2),
                    Source::VERTEX_PROPERTY, coordinates));
  scene.complexity->textureQuality = 0.05f;
  this->expectVoxelColours(scene, TILTED);
  const Image nearest = this->render(scene.root);
  scene.complexity->textureQuality = 0.1f;
  const Image linear = this->render(scene.root);
  // Blending neighbours changes most pixels off the voxel centres.
  int differing = 0;
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) {
      const RGBA a = nearest.at(px, py), b = linear.at(px, py);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6) differing++;
    }
  }
  EXPECT_GT(differing, 300);
}

// With every clip plane of the context in use, clipGeometry says so once
// and still draws the inside, but nothing beyond the box.
TEST_F(VolumeGeometryGL, ClipGeometryWithoutAFreeClipPlaneWarnsOnceAndDrawsTheInside)
{
  GLint maxplanes = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &maxplanes);
  ASSERT_GT(maxplanes, 0);
  const Surface s = { 2.5f, 0, 0, -3, 11, -2.5f, 8.5f };
  for (Kind kind : { Kind::FACES, Kind::INDEXED_FACES }) {
    GeometryScene scene;
    // Planes that keep everything, taking every clip plane there is.
    for (GLint i = 0; i < maxplanes; i++) {
      SoClipPlane * keepall = new SoClipPlane;
      keepall->plane = SbPlane(SbVec3f(0, 0, 1), -100.0f - float(i));
      scene.root->insertChild(keepall, 1);
    }
    SoCoordinate3 * coordinates = NULL;
    SoShape * set = makeSet(kind, gridGeometry(s, kind, 2, 2), Source::VERTEX_PROPERTY,
                            coordinates);
    set->getField("clipGeometry")->set("TRUE");
    scene.add(set);
    MessageCapture capture;
    for (int frame = 0; frame < 2; frame++) this->expectVoxelColours(scene, s);
    const std::string source = kind == Kind::FACES ? "PyxNonIndexedSetRenderBaseP::GLRender"
                                                   : "PyxIndexedSetRenderBaseP::GLRender";
    SbString text;
    text.sprintf("\"clipGeometry TRUE\": Not enough clip planes available. (max=%d)",
                 int(maxplanes));
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, source, text.getString()))
      << capture.dump();
    EXPECT_EQ(capture.count(), 1u) << capture.dump();
  }
}

// Without 3D textures, without a transfer function or with an offset,
// each base class says so once; only the offset still draws.
TEST_F(VolumeGeometryGL, UnusableStatesWarnOncePerRendererClass)
{
  struct Condition {
    const char * name;
    std::function<void (GeometryScene &, SoShape *)> apply;
    std::string text;
    bool draws;
  };
  const std::vector<Condition> conditions = {
    { "no 3D textures",
      [](GeometryScene &, SoShape *) {
        PyxGLCapabilities::setOverride(PyxGLCapabilities::TEXTURE_3D,
                                       PyxGLCapabilities::FORCE_NO);
      },
      "Your OpenGL driver does not support 3D textures, which is needed for rendering ", false },
    { "no transfer function",
      [](GeometryScene & scene, SoShape *) {
        scene.root->removeChild(scene.transferfunction);
      },
      "no SoTransferFunction in scene graph before ", false },
    { "offset",
      [](GeometryScene &, SoShape * set) { set->getField("offset")->set("0.5"); },
      "Support for offset > 0 not implemented yet.", true },
  };
  for (const Condition & condition : conditions) {
    MessageCapture capture;
    for (Kind kind : { Kind::FACES, Kind::STRIPS, Kind::INDEXED_FACES, Kind::INDEXED_STRIPS }) {
      GeometryScene scene;
      SoCoordinate3 * coordinates = NULL;
      SoShape * set = makeSet(kind, gridGeometry(TILTED, kind, 2, 2), Source::VERTEX_PROPERTY,
                              coordinates);
      scene.add(set);
      condition.apply(scene, set);
      for (int frame = 0; frame < 2; frame++) {
        const Image image = this->render(scene.root);
        if (condition.draws) {
          EXPECT_TRUE(imagesNear(image, expectedView(image, scene, TILTED, NULL), ROUNDING))
            << condition.name;
        }
        else {
          EXPECT_TRUE(imagesNear(image, Image(VIEW, VIEW, BLACK), 0)) << condition.name;
        }
      }
      PyxGLCapabilities::clearOverrides();
    }
    // One message per base class, over both kinds of each and two frames.
    EXPECT_EQ(capture.count(), 2u) << condition.name << "\n" << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxNonIndexedSetRenderBaseP::GLRender",
                                 condition.text)) << condition.name << "\n" << capture.dump();
    EXPECT_TRUE(capture.contains(SoDebugError::WARNING, "PyxIndexedSetRenderBaseP::GLRender",
                                 condition.text)) << condition.name << "\n" << capture.dump();
  }
}

// A volume with an empty axis, without voxels or with an unknown voxel
// size draws nothing and reads nothing, silently; picks and bounding
// boxes are the geometry's own.
TEST_F(VolumeGeometryGL, AnInvalidVolumeDrawsNothing)
{
  static const uint8_t voxels[8 * 6 * 4] = { 0 };
  struct Invalid {
    unsigned int bytes;
    SbVec3s dims;
    const uint8_t * data;
  };
  for (const Invalid & invalid : { Invalid{ 1, SbVec3s(10, 0, 10), voxels },
                                   Invalid{ 1, SbVec3s(8, 6, 4), NULL },
                                   Invalid{ 3, SbVec3s(8, 6, 4), voxels } }) {
    for (Kind kind : { Kind::FACES, Kind::INDEXED_STRIPS }) {
      GeometryScene scene;
      VoxelBlockProbe * probe = new VoxelBlockProbe;
      probe->volume(invalid.bytes, invalid.dims, invalid.data, BOX);
      scene.root->insertChild(probe, scene.root->findChild(scene.data) + 1);
      SoCoordinate3 * coordinates = NULL;
      SoShape * set = makeSet(kind, gridGeometry(TILTED, kind, 2, 2), Source::VERTEX_PROPERTY,
                              coordinates);
      set->getField("clipGeometry")->set("TRUE");
      scene.add(set);
      MessageCapture capture;
      EXPECT_TRUE(imagesNear(this->render(scene.root), Image(VIEW, VIEW, BLACK), 0));
      EXPECT_EQ(capture.count(), 0u) << capture.dump();
    }
  }
}

// Sets from scene files whose counts or indices point outside the
// vertex array: what is valid is drawn, the rest is left out, and
// nothing is read beyond the vertices (under AddressSanitizer). The
// vertex list is a 3 x 3 grid over the box at z = 1.5, the four quads
// of which cover the box's footprint.
struct BadDataCase {
  const char * name;
  const char * set;    // the node, with its counts or indices
  const char * valid;  // the same node with only its valid part
};

void
PrintTo(const BadDataCase & c, std::ostream * os)
{
  *os << c.name;
}

class BadSetData : public VolumeGeometryGL, public ::testing::WithParamInterface<BadDataCase> {};

const char * const GRID_VERTICES =
  "vertexProperty VertexProperty { vertex [ 0 0 1.5, 4 0 1.5, 8 0 1.5, 0 3 1.5, 4 3 1.5, "
  "8 3 1.5, 0 6 1.5, 4 6 1.5, 8 6 1.5 ] } ";

TEST_P(BadSetData, DrawsWhatIsValidAndReadsNothingBeyond)
{
  const BadDataCase & c = GetParam();
  for (const char * clip : { "FALSE", "TRUE" }) {
    Image images[2];
    for (int variant = 0; variant < 2; variant++) {
      GeometryScene scene;
      const std::string text = std::string("#Inventor V2.1 ascii\n") +
        (variant == 0 ? c.set : c.valid) + " " + GRID_VERTICES + "clipGeometry " + clip + " }";
      SoSeparator * read = readAllFromString(text);
      ASSERT_NE(read, (SoSeparator *)NULL) << text;
      scene.geometry->addChild(read);
      images[variant] = this->render(scene.root);
    }
    EXPECT_TRUE(imagesNear(images[0], images[1], 0)) << c.name << " clipGeometry " << clip;
    if (std::string(c.valid).find("[ 0 ]") == std::string::npos) {
      EXPECT_FALSE(imagesNear(images[1], Image(VIEW, VIEW, BLACK), 0)) << "nothing drawn";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  SceneFiles, BadSetData,
  ::testing::Values(
    BadDataCase{ "FaceCountPastTheEnd",
                 "SoVolumeFaceSet { numVertices [ 4, 4, 8 ]",
                 "SoVolumeFaceSet { numVertices [ 4, 4 ]" },
    BadDataCase{ "FaceCountMinusOneIsTheRest",
                 "SoVolumeFaceSet { numVertices [ 4, -1 ]",
                 "SoVolumeFaceSet { numVertices [ 4, 5 ]" },
    BadDataCase{ "FaceCountBelowMinusOne",
                 "SoVolumeFaceSet { numVertices [ 4, -7, 4 ]",
                 "SoVolumeFaceSet { numVertices [ 4 ]" },
    BadDataCase{ "FaceStartIndexPastTheEnd",
                 "SoVolumeFaceSet { startIndex 12 numVertices [ 4 ]",
                 "SoVolumeFaceSet { numVertices [ 0 ]" },
    BadDataCase{ "StripPastTheEnd",
                 "SoVolumeTriangleStripSet { numVertices [ 4, 30 ]",
                 "SoVolumeTriangleStripSet { numVertices [ 4 ]" },
    BadDataCase{ "StripMinusOneIsTheRest",
                 "SoVolumeTriangleStripSet { startIndex 3 numVertices [ -1 ]",
                 "SoVolumeTriangleStripSet { startIndex 3 numVertices [ 6 ]" },
    BadDataCase{ "IndexBeyondTheVertices",
                 "SoVolumeIndexedFaceSet { coordIndex [ 0, 1, 4, 3, -1, 1, 2, 99, 4, -1, 4, 5, 8, 7, -1 ]",
                 "SoVolumeIndexedFaceSet { coordIndex [ 0, 1, 4, 3, -1, 4, 5, 8, 7, -1 ]" },
    BadDataCase{ "IndexBelowMinusOne",
                 "SoVolumeIndexedFaceSet { coordIndex [ 0, 1, 4, 3, -1, 3, 4, -9, 6 ]",
                 "SoVolumeIndexedFaceSet { coordIndex [ 0, 1, 4, 3, -1 ]" },
    BadDataCase{ "LastFaceWithoutEndMark",
                 "SoVolumeIndexedFaceSet { coordIndex [ 1, 2, 5, 4, -1, 9 ]",
                 "SoVolumeIndexedFaceSet { coordIndex [ 1, 2, 5, 4 ]" },
    BadDataCase{ "StripIndexBeyondTheVertices",
                 "SoVolumeIndexedTriangleStripSet { coordIndex [ 3, 0, 4, 1, 5, 2, -1, 6, 3, 7, 40, 8, 5, -1 ]",
                 "SoVolumeIndexedTriangleStripSet { coordIndex [ 3, 0, 4, 1, 5, 2, -1 ]" },
    BadDataCase{ "StripIndexNegative",
                 "SoVolumeIndexedTriangleStripSet { coordIndex [ 6, 3, -4, 4, -1, 3, 0, 4, 1 ]",
                 "SoVolumeIndexedTriangleStripSet { coordIndex [ 3, 0, 4, 1 ]" }),
  [](const ::testing::TestParamInfo<BadDataCase> & info) { return std::string(info.param.name); });

} // namespace
