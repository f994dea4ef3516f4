// Several threads using the library at once, each with scenes and a
// render context of its own: what each draws is what one thread alone
// draws, and under ThreadSanitizer (scripts/tsan.sh) no data race is
// reported. Each thread's first render is serialised, as the README's
// threads section asks of applications (Coin sets up an action class's
// methods on its first apply, without a lock).

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoObliqueSlice.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>

#include "GLTestFixture.h"
#include "SliceScene.h"

using namespace orvane_test;

namespace {

const int THREADS = 4;
const int SIZE = 32;
const SbVec3s DIMS(12, 10, 6);

enum Shape { STACK_2D, SUBCUBES_3D, ORTHO_SLICE, OBLIQUE_SLICE, SKIN, SHAPES };

// One scene of its own: the voxels, the data node and the shape.
class OwnScene {
public:
  OwnScene(Shape shape) : volume(patternVolume(DIMS)) {
    this->root = new SoSeparator;
    this->root->ref();
    // Coin's context destruction calls every separator cache's clean-up
    // from a copy of its list, outside its lock: a cache of another
    // thread's separator destroyed meanwhile is used after it is freed
    // (README, Threads). Without render caches the scenes have none.
    this->root->renderCaching = SoSeparator::OFF;
    this->root->addChild(makeSliceCamera(2, 0.0f, 0.0f, 12.0f));
    this->root->addChild(makeWhiteMaterial());
    SoVolumeData * data = new SoVolumeData;
    data->setVolumeData(DIMS, this->volume.voxels.data());
    data->setVolumeSize(SbBox3f(0, 0, 0, DIMS[0], DIMS[1], DIMS[2]));
    data->setPageSize(4);
    data->useCompressedTexture = FALSE;
    data->storageHint = (shape == STACK_2D || shape == ORTHO_SLICE) ? SoVolumeData::TEX2D
                                                                    : SoVolumeData::TEX3D;
    this->root->addChild(data);
    this->root->addChild(makeTransferFunction(patternTable()));
    this->root->addChild(makeShape(shape));
  }
  ~OwnScene() { this->root->unref(); }

  SoSeparator * root;

private:
  static SoNode * makeShape(Shape shape) {
    switch (shape) {
    case ORTHO_SLICE: {
      SoOrthoSlice * slice = new SoOrthoSlice;
      slice->sliceNumber = 2;
      return slice;
    }
    case OBLIQUE_SLICE: {
      SoObliqueSlice * slice = new SoObliqueSlice;
      slice->plane = SbPlane(SbVec3f(0.3f, 0.2f, 1.0f), SbVec3f(6.0f, 5.0f, 3.0f));
      return slice;
    }
    case SKIN: return new SoVolumeSkin;
    default: return new SoVolumeRender;
    }
  }

  TestVolume volume;
};

// What one thread draws of each shape in a context of its own.
std::vector<Image>
drawEveryShape(std::mutex * firstrender)
{
  orvane::HeadlessGLContext context(SIZE, SIZE);
  std::vector<Image> images;
  if (!context.isValid()) return images;
  for (int shape = 0; shape < SHAPES; shape++) {
    OwnScene scene{Shape(shape)};
    if (firstrender && shape == 0) {
      std::lock_guard<std::mutex> serialised(*firstrender);
      context.render(scene.root);
    }
    // A second frame reuses what the first one made.
    for (int frame = 0; frame < 2; frame++) context.render(scene.root);
    images.push_back(Image(SIZE, SIZE, context.readPixels()));
    // The scene goes while the other threads draw theirs.
  }
  return images;
}

TEST(Threads, EachThreadDrawsItsScenesAsOneThreadAlone)
{
  const std::vector<Image> alone = drawEveryShape(NULL);
  ASSERT_EQ(alone.size(), size_t(SHAPES)) << "no headless OpenGL context";

  std::mutex firstrender;
  std::vector<std::vector<Image>> drawn(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&drawn, &firstrender, t]() {
      // Each thread builds, draws and destroys its scenes several times,
      // so that destructions overlap the others' renders.
      for (int round = 0; round < 3; round++) drawn[t] = drawEveryShape(&firstrender);
    });
  }
  for (std::thread & thread : threads) thread.join();

  for (int t = 0; t < THREADS; t++) {
    ASSERT_EQ(drawn[t].size(), size_t(SHAPES)) << "thread " << t;
    for (int shape = 0; shape < SHAPES; shape++) {
      EXPECT_TRUE(imagesNear(drawn[t][shape], alone[shape], 0))
        << "thread " << t << ", shape " << shape;
    }
  }
}

} // namespace
