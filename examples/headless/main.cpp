// Renders a volume without a display and writes the picture to a file:
// a ball of 64 x 64 x 64 voxels, bright at its centre, seen from the
// front as a maximum intensity projection through the GREY map.
//
//   c++ main.cpp -o headless $(pkg-config --cflags --libs Orvane2) && ./headless ball.ppm

#include <cmath>
#include <cstdio>
#include <vector>

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/misc/SoHeadlessRenderer.h>
#include <DarezoZid/misc/SoVolumeScene.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

int
main(int argc, char ** argv)
{
  const char * output = argc > 1 ? argv[1] : "ball.ppm";
  SoDB::init();
  SoVolumeRendering::init();

  // The voxels: 255 at the centre, falling to 0 at 28 voxels from it.
  const int N = 64;
  std::vector<unsigned char> voxels(N * N * N);
  for (int z = 0; z < N; z++) {
    for (int y = 0; y < N; y++) {
      for (int x = 0; x < N; x++) {
        const double r = std::sqrt((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) +
                                   (z - 31.5) * (z - 31.5));
        voxels[(z * N + y) * N + x] = (unsigned char)(std::lround(255.0 * std::fmax(0.0, 1.0 - r / 28.0)));
      }
    }
  }
  SoVolumeData * data = new SoVolumeData;
  data->setVolumeData(SbVec3s(N, N, N), voxels.data(), SoVolumeData::UNSIGNED_8BIT);

  // Camera, light, transfer function and shape, as orvane-render makes them.
  SoVolumeScene scene;
  scene.setVolume(data);
  scene.setComposition(SoVolumeRayCast::MAX_INTENSITY);
  scene.setColorMap(SoTransferFunction::GREY);
  scene.setOrthographic(TRUE);

  SoHeadlessRenderer renderer(SbViewportRegion(256, 256));
  if (!renderer.isValid()) {
    fprintf(stderr, "no OpenGL context: %s\n", renderer.getError().getString());
    return 1;
  }
  if (!renderer.render(scene.getSceneGraph())) {
    fprintf(stderr, "cannot render: %s\n", renderer.getError().getString());
    return 1;
  }

  // RGBA bytes, bottom row first, written as a binary PPM, top row first.
  const unsigned char * rgba = renderer.getBuffer();
  FILE * file = fopen(output, "wb");
  if (!file) {
    perror(output);
    return 1;
  }
  fprintf(file, "P6\n256 256\n255\n");
  for (int row = 255; row >= 0; row--) {
    for (int column = 0; column < 256; column++) fwrite(rgba + 4 * (row * 256 + column), 1, 3, file);
  }
  fclose(file);
  printf("%s\n", output);
  return 0;
}
