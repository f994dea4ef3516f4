// Frames of the 2D slice-stack path: a 128^3 volume drawn by
// SoVolumeRender (the page handler, one slice per layer) and by one
// SoOrthoSlice, into a 256 x 256 headless context. "Steady" frames
// change nothing and must only draw; "NewVolume" frames touch the data
// node first, so every page is cut, converted and uploaded again. Run by
// hand, Release build:
//   build/release/bench/slice_stack_bench

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

#include "headless/HeadlessGLContext.h"

namespace {

const int N = 128;
const int VIEW = 256;

struct Scene {
  Scene(SoNode * shape) : voxels(size_t(N) * N * N), context(VIEW, VIEW) {
    for (int z = 0; z < N; z++)
      for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) voxels[x + N * (y + size_t(N) * z)] = uint8_t((x + 2 * y + 3 * z) / 6);
    root = new SoSeparator;
    root->ref();
    SoOrthographicCamera * camera = new SoOrthographicCamera;
    camera->position.setValue(0, 0, 5);
    camera->height = 2.2f;
    root->addChild(camera);
    SoMaterial * white = new SoMaterial;
    white->diffuseColor.setValue(1, 1, 1);
    root->addChild(white);
    data = new SoVolumeData;
    data->setVolumeData(SbVec3s(N, N, N), voxels.data());
    root->addChild(data);
    root->addChild(new SoTransferFunction);
    root->addChild(shape);
    frame(); // the first frame builds everything
  }
  ~Scene() { root->unref(); }

  void frame(void) {
    context.render(root);
    glFinish();
  }

  std::vector<uint8_t> voxels;
  orvane::HeadlessGLContext context;
  SoSeparator * root;
  SoVolumeData * data;
};

void
run(benchmark::State & state, SoNode * shape, bool newvolume)
{
  Scene scene(shape);
  for (auto _ : state) {
    if (newvolume) scene.data->touch();
    scene.frame();
  }
}

void BM_VolumeRenderSteady(benchmark::State & state) { run(state, new SoVolumeRender, false); }
void BM_VolumeRenderNewVolume(benchmark::State & state) { run(state, new SoVolumeRender, true); }
void BM_OrthoSliceSteady(benchmark::State & state) { run(state, new SoOrthoSlice, false); }
void BM_OrthoSliceNewVolume(benchmark::State & state) { run(state, new SoOrthoSlice, true); }

BENCHMARK(BM_VolumeRenderSteady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeRenderNewVolume)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrthoSliceSteady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrthoSliceNewVolume)->Unit(benchmark::kMillisecond);

} // namespace

int
main(int argc, char ** argv)
{
  SoDB::init();
  orvane::HeadlessGLContext::filterGLXNoise();
  SoVolumeRendering::init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
