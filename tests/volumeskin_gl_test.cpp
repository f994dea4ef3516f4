// SoVolumeSkin drawn into a real context. Orthographic cameras look
// straight at one side of the volume with voxel centres on pixel
// centres, and the faces filter with NEAREST, so every pixel follows
// from the two boundary layers along the view and the colour table.
// The faces keep binary alpha: a voxel is either opaque or shows what
// lies behind it.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTransform.h>

#include <DarezoZid/details/SoVolumeSkinDetail.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>

#include "GLTestFixture.h"
#include "MessageCapture.h"
#include "SliceScene.h"

using namespace orvane_test;

// Volume sizes as the parameters of the tests.
void
PrintTo(const SbVec3s & v, std::ostream * os)
{
  *os << v[0] << "x" << v[1] << "x" << v[2];
}

namespace {

// 6 pixels per voxel; the view shows coordinates -1 .. 9 across both
// image axes, so a margin of background surrounds the volume.
const int VIEW = 60;
const float VIEWMIN = -1.0f;
const float VIEWSIZE = 10.0f;
const RGBA BLACK = { 0, 0, 0, 255 };
const int ALPHA_BINARY = 2;

// 8-bit blending of opaque colours is exact, but the texel colours go
// through the texture path's own float-to-byte rounding.
const int ROUNDING = 1;

// A side of the volume: the camera looks along +axis (from the low
// side) or -axis (from the high side). right and up are the axes that
// run right and up in the image; both run towards +.
struct Side {
  const char * name;
  int axis;
  int look; // +1: along +axis, -1: along -axis
  int right, up;
};

const Side SIDES[] = {
  { "FromLowX", 0, +1, 2, 1 },  { "FromHighX", 0, -1, 1, 2 },
  { "FromLowY", 1, +1, 0, 2 },  { "FromHighY", 1, -1, 2, 0 },
  { "FromLowZ", 2, +1, 1, 0 },  { "FromHighZ", 2, -1, 0, 1 },
};

SbVec3f
unit(int axis, float sign = 1.0f)
{
  SbVec3f v(0, 0, 0);
  v[axis] = sign;
  return v;
}

// An orthographic camera for side, centred on the square VIEWMIN ..
// VIEWMIN + VIEWSIZE of its right and up axes.
SoOrthographicCamera *
sideCamera(const Side & side)
{
  const float far = 50.0f;
  const SbVec3f look = unit(side.axis, float(side.look));
  const SbVec3f right = unit(side.right), up = unit(side.up);
  // Coin's matrices take row vectors: the rows are where the camera's
  // x, y and z axes go. The camera looks down its -z.
  const SbVec3f back = -look;
  const SbMatrix frame(right[0], right[1], right[2], 0,
                       up[0], up[1], up[2], 0,
                       back[0], back[1], back[2], 0,
                       0, 0, 0, 1);
  const float centre = VIEWMIN + VIEWSIZE / 2.0f;
  SoOrthographicCamera * camera = new SoOrthographicCamera;
  camera->position = right * centre + up * centre - look * far;
  camera->orientation = SbRotation(frame);
  camera->height = VIEWSIZE;
  camera->aspectRatio = 1.0f;
  camera->viewportMapping = SoCamera::LEAVE_ALONE;
  camera->nearDistance = 1.0f;
  camera->farDistance = 2.0f * far;
  return camera;
}

float
pixelCoord(int pixel)
{
  return VIEWMIN + (float(pixel) + 0.5f) * VIEWSIZE / float(VIEW);
}

// What the skin shows from side: over each voxel column along the view,
// the near boundary voxel where it is opaque, else the far one, else
// the background (the faces along the view are seen edge-on). Counts
// the pixels that show the far layer in farpixels.
Image
expectedSkin(const TestVolume & volume, const std::vector<float> & table, const Side & side,
             int * farpixels = NULL)
{
  const SbVec3s & d = volume.dims;
  const int nearlayer = side.look > 0 ? 0 : d[side.axis] - 1;
  const int farlayer = d[side.axis] - 1 - nearlayer;
  Image image(VIEW, VIEW, BLACK);
  if (farpixels) *farpixels = 0;
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) {
      const float h = pixelCoord(px), v = pixelCoord(py);
      if (h < 0.0f || v < 0.0f || h >= d[side.right] || v >= d[side.up]) continue;
      SbVec3s ijk;
      ijk[side.right] = short(h);
      ijk[side.up] = short(v);
      ijk[side.axis] = short(nearlayer);
      RGBA colour = tableColour(table, volume.at(ijk[0], ijk[1], ijk[2]), ALPHA_BINARY);
      if (colour.a == 0) {
        ijk[side.axis] = short(farlayer);
        colour = tableColour(table, volume.at(ijk[0], ijk[1], ijk[2]), ALPHA_BINARY);
        if (colour.a != 0 && farpixels) (*farpixels)++;
      }
      if (colour.a != 0) image.set(px, py, blendOver(colour, BLACK));
    }
  }
  return image;
}

// Camera, white material (texture modulation keeps the table colours),
// a data node, transfer function and skin.
class SkinScene {
public:
  SkinScene(const TestVolume & volume, const std::vector<float> & table)
    : volume(volume), table(table), root(new SoSeparator), data(new SoVolumeData),
      skin(new SoVolumeSkin)
  {
    this->root->ref();
    this->camera = sideCamera(SIDES[0]);
    this->root->addChild(this->camera);
    this->root->addChild(orvane_test::makeWhiteMaterial());
    this->data->setPageSize(4); // several tiles per face
    this->data->useCompressedTexture = FALSE; // lossy; pixels are compared exactly
    this->root->addChild(this->data);
    this->setVolume(volume);
    this->root->addChild(makeTransferFunction(this->table));
    this->skin->interpolation = SoVolumeSkin::NEAREST;
    this->root->addChild(this->skin);
  }
  ~SkinScene() { this->root->unref(); }

  // The volume in the box (0, 0, 0) - dims, one unit per voxel.
  void setVolume(const TestVolume & newvolume) {
    this->volume = newvolume;
    const SbVec3s & d = this->volume.dims;
    this->data->setVolumeData(d, this->volume.voxels.data());
    this->data->setVolumeSize(SbBox3f(0, 0, 0, d[0], d[1], d[2]));
  }

  void look(const Side & side) {
    SoOrthographicCamera * camera = sideCamera(side);
    this->root->replaceChild(this->camera, camera);
    this->camera = camera;
  }

  TestVolume volume;
  std::vector<float> table;
  SoSeparator * root;
  SoOrthographicCamera * camera;
  SoVolumeData * data;
  SoVolumeSkin * skin;
};

class VolumeSkinRender : public GLTest, public ::testing::WithParamInterface<SbVec3s> {
protected:
  VolumeSkinRender(void) : GLTest(VIEW, VIEW) {}
};

class VolumeSkinGL : public GLTest {
protected:
  VolumeSkinGL(void) : GLTest(VIEW, VIEW) {}
};

} // namespace

// One skin seen from all six sides in turn: the faces are sorted anew
// for each view. A face drawn before the one behind it would hide it
// by depth even where the near voxel is transparent, so the far layer
// seen through those voxels shows the faces are drawn far to near.
TEST_P(VolumeSkinRender, EachSideShowsItsBoundaryLayerOverTheFarOne)
{
  const TestVolume volume = patternVolume(GetParam());
  SkinScene scene(volume, patternTable());
  MessageCapture capture;
  int farpixelsseen = 0;
  for (const Side & side : SIDES) {
    scene.look(side);
    int farpixels = 0;
    const Image expected = expectedSkin(volume, scene.table, side, &farpixels);
    farpixelsseen += farpixels;
    EXPECT_TRUE(imagesNear(this->render(scene.root), expected, ROUNDING)) << side.name;
  }
  EXPECT_TRUE(this->glErrors().empty());
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
  EXPECT_EQ(capture.count(SoDebugError::WARNING), 0u) << capture.dump();
  // The test shows the drawing order only if some far voxels show.
  if (volume.voxels.size() > 1) EXPECT_GT(farpixelsseen, 0);
}

INSTANTIATE_TEST_SUITE_P(
  Volumes, VolumeSkinRender,
  ::testing::Values(SbVec3s(8, 6, 4), SbVec3s(1, 1, 1), SbVec3s(3, 7, 5)),
  [](const ::testing::TestParamInfo<SbVec3s> & info) {
    const SbVec3s & d = info.param;
    return std::to_string(d[0]) + "x" + std::to_string(d[1]) + "x" + std::to_string(d[2]);
  });

// A volume of one value drawn through a table whose only visible entry
// is that value, opaque; the far face of a volume whose near layer is
// transparent shows through it from every side.
TEST_F(VolumeSkinGL, FarFaceShowsThroughATransparentNearFace)
{
  const SbVec3s dims(4, 4, 4);
  std::vector<float> table(256 * 4, 0.0f);
  table[200 * 4 + 1] = 1.0f; // value 200: opaque green
  table[200 * 4 + 3] = 1.0f;
  for (const Side & side : SIDES) {
    // Transparent everywhere but the far layer.
    TestVolume volume = constantVolume(dims, 0);
    const int farlayer = side.look > 0 ? dims[side.axis] - 1 : 0;
    for (int k = 0; k < dims[2]; k++) {
      for (int j = 0; j < dims[1]; j++) {
        for (int i = 0; i < dims[0]; i++) {
          const int ijk[3] = { i, j, k };
          if (ijk[side.axis] == farlayer) volume.voxels[size_t(i + 4 * (j + 4 * k))] = 200;
        }
      }
    }
    SkinScene scene(volume, table);
    scene.look(side);
    Image expected(VIEW, VIEW, BLACK);
    for (int py = 0; py < VIEW; py++) {
      for (int px = 0; px < VIEW; px++) {
        const float h = pixelCoord(px), v = pixelCoord(py);
        if (h >= 0.0f && v >= 0.0f && h < 4.0f && v < 4.0f) expected.set(px, py, RGBA{ 0, 255, 0, 255 });
      }
    }
    EXPECT_TRUE(imagesNear(this->render(scene.root), expected, ROUNDING)) << side.name;
  }
}

// Turned half way round about y, the volume's layer z = 0 faces a
// camera on the +z side: the faces must be sorted where they are in the
// world, not where they are in the volume's own coordinates.
TEST_F(VolumeSkinGL, IsSortedByWhereTheFacesAreInTheWorld)
{
  const TestVolume volume = patternVolume(SbVec3s(8, 6, 4));
  SkinScene scene(volume, patternTable());
  scene.look(SIDES[5]); // from +z
  SoTransform * turn = new SoTransform;
  turn->rotation.setValue(SbVec3f(0, 1, 0), float(M_PI));
  turn->center.setValue(4, 3, 2);
  scene.root->insertChild(turn, 2);

  // The unturned volume seen from -z with x running right, mirrored
  // about the volume's centre x = 4, the middle of the view.
  const Side fromlowz = { "", 2, +1, 0, 1 };
  const Image unturned = expectedSkin(volume, scene.table, fromlowz);
  Image expected(VIEW, VIEW, BLACK);
  for (int py = 0; py < VIEW; py++) {
    for (int px = 0; px < VIEW; px++) expected.set(px, py, unturned.at(VIEW - 1 - px, py));
  }
  EXPECT_TRUE(imagesNear(this->render(scene.root), expected, ROUNDING));
}

TEST_F(VolumeSkinGL, InterpolationChangeReachesEveryFaceOnTheNextFrame)
{
  const TestVolume volume = patternVolume(SbVec3s(8, 6, 4));
  SkinScene scene(volume, patternTable());
  scene.skin->interpolation = SoVolumeSkin::LINEAR;
  for (const Side & side : SIDES) {
    scene.look(side);
    // Filtered between voxel centres, the picture is not the voxels'.
    EXPECT_FALSE(imagesNear(this->render(scene.root), expectedSkin(volume, scene.table, side),
                            ROUNDING)) << side.name;
  }
  scene.skin->interpolation = SoVolumeSkin::NEAREST;
  for (const Side & side : SIDES) {
    scene.look(side);
    EXPECT_TRUE(imagesNear(this->render(scene.root), expectedSkin(volume, scene.table, side),
                           ROUNDING)) << side.name;
  }
}

// The skin drawn while the data node holds no voxels draws nothing and
// says nothing; once voxels arrive, and after the volume changes size
// either way, every side shows the new volume's boundary layers.
TEST_F(VolumeSkinGL, FollowsTheVolumeFromNoDataThroughSizeChanges)
{
  SkinScene scene(patternVolume(SbVec3s(8, 6, 4)), patternTable());
  SoVolumeData * empty = new SoVolumeData;
  scene.root->replaceChild(scene.data, empty);
  MessageCapture capture;
  for (const Side & side : SIDES) {
    scene.look(side);
    EXPECT_TRUE(imagesNear(this->render(scene.root), Image(VIEW, VIEW, BLACK), 0)) << side.name;
  }
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();

  empty->useCompressedTexture = FALSE;
  for (const SbVec3s dims : { SbVec3s(8, 6, 4), SbVec3s(3, 7, 5), SbVec3s(8, 8, 8),
                              SbVec3s(2, 3, 2) }) {
    const TestVolume volume = patternVolume(dims);
    scene.volume = volume;
    empty->setVolumeData(dims, scene.volume.voxels.data());
    empty->setVolumeSize(SbBox3f(0, 0, 0, dims[0], dims[1], dims[2]));
    for (const Side & side : SIDES) {
      scene.look(side);
      EXPECT_TRUE(imagesNear(this->render(scene.root), expectedSkin(volume, scene.table, side),
                             ROUNDING))
        << side.name << " of " << dims[0] << "x" << dims[1] << "x" << dims[2];
    }
  }
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
}

TEST_F(VolumeSkinGL, DrawsNothingWithoutATransferFunction)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  root->addChild(sideCamera(SIDES[5]));
  SoVolumeData * data = new SoVolumeData;
  const TestVolume volume = patternVolume(SbVec3s(4, 4, 4));
  data->setVolumeData(volume.dims, const_cast<uint8_t *>(volume.voxels.data()));
  root->addChild(data);
  root->addChild(new SoVolumeSkin);
  MessageCapture capture;
  EXPECT_TRUE(imagesNear(this->render(root), Image(VIEW, VIEW, BLACK), 0));
  EXPECT_TRUE(imagesNear(this->render(root), Image(VIEW, VIEW, BLACK), 0));
  EXPECT_EQ(capture.count(SoDebugError::ERROR), 0u) << capture.dump();
  root->unref();
}

// Picking a pixel of the skin through the camera from every side finds
// the first voxel along the ray whose colour is not fully transparent:
// the near face's voxel where that is visible, a voxel inside the
// volume where it is not.
TEST_F(VolumeSkinGL, PickAtAPixelFindsTheFirstVisibleVoxelAlongTheRay)
{
  const TestVolume volume = patternVolume(SbVec3s(8, 6, 4));
  SkinScene scene(volume, patternTable());
  int inside = 0;
  for (const Side & side : SIDES) {
    scene.look(side);
    const SbVec3s & d = volume.dims;
    for (int v = 0; v < d[side.up]; v++) {
      for (int h = 0; h < d[side.right]; h++) {
        // The pixel over the centre of column (h, v).
        const int px = int((h + 0.5f - VIEWMIN) * VIEW / VIEWSIZE);
        const int py = int((v + 0.5f - VIEWMIN) * VIEW / VIEWSIZE);
        SbVec3s expected(-1, -1, -1);
        for (int step = 0; step < d[side.axis]; step++) {
          SbVec3s ijk;
          ijk[side.right] = short(h);
          ijk[side.up] = short(v);
          ijk[side.axis] = short(side.look > 0 ? step : d[side.axis] - 1 - step);
          if (tableColour(scene.table, volume.at(ijk[0], ijk[1], ijk[2]), 0).a != 0) {
            expected = ijk;
            if (step > 0 && step < d[side.axis] - 1) inside++;
            break;
          }
        }
        SoRayPickAction pick(SbViewportRegion(VIEW, VIEW));
        pick.setNormalizedPoint(SbVec2f((px + 0.5f) / VIEW, (py + 0.5f) / VIEW));
        pick.apply(scene.root);
        const SoPickedPoint * pp = pick.getPickedPoint();
        if (expected[0] < 0) {
          EXPECT_EQ(pp, nullptr) << side.name << " " << h << ", " << v;
          continue;
        }
        ASSERT_NE(pp, nullptr) << side.name << " " << h << ", " << v;
        const SoDetail * detail = pp->getDetail(scene.skin);
        ASSERT_NE(detail, nullptr);
        ASSERT_EQ(detail->getTypeId(), SoVolumeSkinDetail::getClassTypeId());
        SbVec3s found;
        ASSERT_TRUE(static_cast<const SoVolumeSkinDetail *>(detail)
                      ->getFirstNonTransparentValue(NULL, &found));
        EXPECT_EQ(found, expected) << side.name << " " << h << ", " << v;
      }
    }
  }
  EXPECT_GT(inside, 0);
}
