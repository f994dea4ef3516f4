// SoVolumeScene's camera: framed once for each volume and view, and left
// where the application moved it until the volume, its box or the view
// change.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>

#include <DarezoZid/misc/SoVolumeScene.h>
#include <DarezoZid/nodes/SoVolumeData.h>

namespace {

// A node over an 8-bit volume of dims (the voxels are the fixture's).
class SceneVolume {
public:
  explicit SceneVolume(const SbVec3s & dims)
    : voxels(size_t(dims[0]) * dims[1] * dims[2], 100), node(new SoVolumeData)
  {
    this->node->ref();
    this->node->setVolumeData(dims, this->voxels.data());
  }
  ~SceneVolume() { this->node->unref(); }

  std::vector<uint8_t> voxels;
  SoVolumeData * node;
};

// The camera the scene graph draws with: the switch's chosen child.
SoCamera *
shownCamera(SoSeparator * root)
{
  SoSwitch * cameras = dynamic_cast<SoSwitch *>(root->getChild(0));
  if (!cameras) return NULL;
  return dynamic_cast<SoCamera *>(cameras->getChild(cameras->whichChild.getValue()));
}

struct Placement {
  SbVec3f position;
  SbRotation orientation;
  float focal;
};

Placement
placementOf(const SoCamera * camera)
{
  return Placement{ camera->position.getValue(), camera->orientation.getValue(),
                    camera->focalDistance.getValue() };
}

::testing::AssertionResult
samePlacement(const Placement & a, const Placement & b)
{
  if ((a.position - b.position).length() < 1e-4f && a.orientation.equals(b.orientation, 1e-5f) &&
      std::fabs(a.focal - b.focal) < 1e-4f) {
    return ::testing::AssertionSuccess();
  }
  SbVec3f pa = a.position, pb = b.position;
  return ::testing::AssertionFailure()
    << "position (" << pa[0] << ", " << pa[1] << ", " << pa[2] << ") vs (" << pb[0] << ", "
    << pb[1] << ", " << pb[2] << "), focal distance " << a.focal << " vs " << b.focal;
}

// Moves the camera as a viewer's user would.
void
moveByHand(SoCamera * camera)
{
  camera->position = camera->position.getValue() + SbVec3f(3.0f, -2.0f, 5.0f);
  camera->orientation = SbRotation(SbVec3f(0, 1, 0), 0.4f) * camera->orientation.getValue();
  camera->focalDistance = 7.5f;
}

} // namespace

TEST(VolumeSceneCamera, AMovedCameraKeepsItsPlaceWhileNothingChanges)
{
  SceneVolume volume(SbVec3s(8, 6, 4));
  SoVolumeScene scene;
  scene.setVolume(volume.node);
  SoCamera * camera = shownCamera(scene.getSceneGraph());
  ASSERT_NE(camera, nullptr);
  const Placement framed = placementOf(camera);

  moveByHand(camera);
  const Placement moved = placementOf(camera);
  ASSERT_FALSE(samePlacement(moved, framed));
  // Settings that do not touch the view leave it too.
  scene.setWindow(10.0, 200.0);
  scene.setColorMap(SoTransferFunction::TEMPERATURE);
  scene.setComposition(SoVolumeRayCast::ALPHA_BLENDING);
  for (int call = 0; call < 3; call++) {
    EXPECT_EQ(shownCamera(scene.getSceneGraph()), camera);
    EXPECT_TRUE(samePlacement(placementOf(camera), moved)) << "call " << call;
  }
}

namespace {

// A change of the view or of the volume, made to the scene (and the
// same made to a fresh scene, which frames it from scratch).
struct ViewChange {
  const char * name;
  std::function<void(SoVolumeScene &, SceneVolume &, SceneVolume &)> apply;
};

class VolumeSceneReframe : public ::testing::TestWithParam<ViewChange> {};

} // namespace

TEST_P(VolumeSceneReframe, FramesAgainAsAFreshSceneWould)
{
  SceneVolume first(SbVec3s(8, 6, 4)), second(SbVec3s(20, 4, 9));
  SoVolumeScene scene;
  scene.setVolume(first.node);
  moveByHand(shownCamera(scene.getSceneGraph()));
  GetParam().apply(scene, first, second);
  SoCamera * camera = shownCamera(scene.getSceneGraph());
  ASSERT_NE(camera, nullptr);

  SceneVolume freshfirst(SbVec3s(8, 6, 4)), freshsecond(SbVec3s(20, 4, 9));
  SoVolumeScene fresh;
  fresh.setVolume(freshfirst.node);
  GetParam().apply(fresh, freshfirst, freshsecond);
  SoCamera * expected = shownCamera(fresh.getSceneGraph());
  EXPECT_EQ(camera->getTypeId(), expected->getTypeId());
  EXPECT_TRUE(samePlacement(placementOf(camera), placementOf(expected)));
  EXPECT_TRUE(scene.getViewDirection().equals(fresh.getViewDirection(), 1e-5f));
}

INSTANTIATE_TEST_SUITE_P(
  Changes, VolumeSceneReframe,
  ::testing::Values(
    ViewChange{"ViewAngles", [](SoVolumeScene & s, SceneVolume &, SceneVolume &) {
      s.setViewAngles(30.0f, 20.0f);
    }},
    ViewChange{"Orthographic", [](SoVolumeScene & s, SceneVolume &, SceneVolume &) {
      s.setOrthographic(TRUE);
    }},
    ViewChange{"UpAxis", [](SoVolumeScene & s, SceneVolume &, SceneVolume &) {
      s.setUpAxis(0, -1);
    }},
    ViewChange{"AnotherVolume", [](SoVolumeScene & s, SceneVolume &, SceneVolume & other) {
      s.setVolume(other.node);
    }},
    ViewChange{"TheSameVolumeSetAgain", [](SoVolumeScene & s, SceneVolume & volume, SceneVolume &) {
      s.setVolume(volume.node);
    }},
    ViewChange{"TheVolumesBoxMoved", [](SoVolumeScene &, SceneVolume & volume, SceneVolume &) {
      volume.node->setVolumeSize(SbBox3f(-10, 0, 0, 30, 5, 12));
    }}),
  [](const ::testing::TestParamInfo<ViewChange> & info) { return info.param.name; });
