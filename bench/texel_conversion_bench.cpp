// Texel conversion of a 256^3 volume, the main cost of a first frame:
// into 2D pages (256 layers, each with its border row length) and into
// 64^3 sub-cubes, for every kind of texel, beside a memcpy of the same
// output size. Run by hand, Release build:
//   build/release/bench/texel_conversion_bench

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <Inventor/SbBox3s.h>

#include "DarezoZid/misc/PyxTexelConversion.h"
#include "DarezoZid/misc/PyxVoxelChunk.h"

namespace {

// A multiple of CUBE, so the sub-cubes tile the volume exactly: 256 / 64 = 4 per axis, 64 cubes in
// all.
const int N = 256;
const int CUBE = 64;
const size_t NRVOXELS = size_t(N) * N * N;

struct Fixture {
  // Builds the input once: the volume first, then the lookup maps, then the cubes, which are cut
  // from the finished volume.
  Fixture(void) : volume(NRVOXELS) {
    // A smooth field with some noise: realistic gradients, every value used.
    uint32_t seed = 12345;
    for (int z = 0; z < N; z++)
      for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
          // Unsigned arithmetic wraps, so the sequence is the same on each run and timings compare
          // like with like.
          seed = seed * 1664525u + 1013904223u;
          // The ramp runs from 0 to (255 + 510 + 765) / 6 = 255 and the top three bits of seed add
          // 0 to 7. Sums past 255 wrap in the cast: 255 + 7 = 262 is stored as 6.
          volume[x + N * (y + size_t(N) * z)] = uint8_t((x + 2 * y + 3 * z) / 6 + (seed >> 29));
        }
    std::vector<uint8_t> table(256 * 4);
    for (int i = 0; i < 256; i++) {
      table[4 * i + 0] = uint8_t(i);
      table[4 * i + 1] = uint8_t(255 - i);
      table[4 * i + 2] = uint8_t(i / 2);
      // The fourth component is 0 for entries 0 to 15 and equals the index from 16 on, so the
      // table has both zero and non-zero entries there.
      table[4 * i + 3] = uint8_t(i < 16 ? 0 : i);
    }
    PyxTexelConversion::makeRGBAMap(0, 0, table.data(), 256, rgbamap);
    PyxTexelConversion::makePaletteMap(0, 0, palettemap);
    PyxTexelConversion::makePaletteMap(1, 3, shiftedmap);
    PyxTexelConversion::makePaletteMap(-1, 3, rightshiftedmap);

    const PyxVoxelChunk view(SbVec3s(N, N, N), 1, volume.data());
    // The box corners are start and start + CUBE, so the last cube on an axis spans 192 to 256. x
    // varies fastest in the order of cubes.
    for (int z = 0; z < N; z += CUBE)
      for (int y = 0; y < N; y += CUBE)
        for (int x = 0; x < N; x += CUBE) {
          // The unique_ptr in the vector takes over the chunk that extractSubCube() returns, so
          // the cubes live as long as the fixture.
          cubes.emplace_back(view.extractSubCube(
            SbBox3s(short(x), short(y), short(z), short(x + CUBE), short(y + CUBE),
                    short(z + CUBE))));
        }
  }

  std::vector<uint8_t> volume;
  std::vector<std::unique_ptr<PyxVoxelChunk>> cubes;
  uint32_t rgbamap[256];
  uint8_t palettemap[256];       // shift 0, offset 0: the default
  uint8_t shiftedmap[256];       // shift 1, offset 3
  uint8_t rightshiftedmap[256];  // shift -1, offset 3: looked up per voxel
};

Fixture &
fixture(void)
{
  // Built on the first call and shared by the benchmarks after it. They call this before their
  // timed loop, so the setup is not measured.
  static Fixture f;
  return f;
}

void
report(benchmark::State & state, size_t outputbytes)
{
  // Items are voxels of the source volume, whatever the texel size, so the item rates of different
  // conversions can be compared directly.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(NRVOXELS));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outputbytes));
}

// Output of one 2D page: (256 + 2) x (256 + 2) texels.
const int PAGEROW = N + 2;

void
Pages2D_RGBA(benchmark::State & state)
{
  Fixture & f = fixture();
  // Room for all 256 pages, 258 * 258 = 66564 texels apart. The vector zeroes its memory here, so
  // first-touch page faults stay out of the timing.
  std::vector<uint32_t> texels(size_t(PAGEROW) * PAGEROW * N);
  for (auto _ : state) {
    SbBool visible = FALSE;
    for (int z = 0; z < N; z++) {
      visible |= PyxTexelConversion::pageToRGBA(f.volume.data() + size_t(N) * N * z, N, N,
                                                f.rgbamap,
                                                texels.data() + size_t(PAGEROW) * PAGEROW * z,
                                                PAGEROW);
    }
    // Using the combined result and clobbering memory keeps the compiler from dropping conversions
    // whose output nobody reads.
    benchmark::DoNotOptimize(visible);
    benchmark::ClobberMemory();
  }
  // Counts the 256 x 256 texels of each page without the border, so the byte rate compares with
  // Memcpy at 4 bytes per voxel.
  report(state, NRVOXELS * 4);
}

void
Pages2D_Palette(benchmark::State & state, int which)
{
  Fixture & f = fixture();
  // Any value of which other than 0 and 1 selects the right-shifted map.
  const uint8_t * map = which == 0 ? f.palettemap : which == 1 ? f.shiftedmap
    : f.rightshiftedmap;
  std::vector<uint8_t> texels(size_t(PAGEROW) * PAGEROW * N);
  for (auto _ : state) {
    for (int z = 0; z < N; z++) {
      PyxTexelConversion::pageToIndex(f.volume.data() + size_t(N) * N * z, N, N,
                                      map,
                                      texels.data() + size_t(PAGEROW) * PAGEROW * z,
                                      PAGEROW);
    }
    benchmark::ClobberMemory();
  }
  report(state, NRVOXELS);
}

enum CubeKind { RGBA, PALETTE, PALETTE_GRADIENT, RGBA_LIT };

void
Cubes3D(benchmark::State & state, CubeKind kind)
{
  Fixture & f = fixture();
  const SbVec3s dims(CUBE, CUBE, CUBE);
  const size_t texels = size_t(CUBE) * CUBE * CUBE;
  // Only PALETTE writes single bytes; PALETTE_GRADIENT takes four per texel, like the RGBA kinds.
  const size_t bytespertexel = (kind == PALETTE) ? 1 : 4;
  std::vector<uint8_t> out(texels * bytespertexel * f.cubes.size());
  SbVec3f light(-1, -1, -1);
  light.normalize();
  for (auto _ : state) {
    SbBool visible = FALSE;
    for (size_t i = 0; i < f.cubes.size(); i++) {
      const uint8_t * voxels = f.cubes[i]->getBuffer8();
      // Each cube has its own slot, so a pass writes as much memory as the whole volume needs.
      // With four bytes per texel, cube 1 starts at byte 1048576.
      uint8_t * dst = out.data() + i * texels * bytespertexel;
      switch (kind) {
      case RGBA:
        visible |= PyxTexelConversion::cubeToRGBA(voxels, dims, FALSE, f.rgbamap,
                                                  reinterpret_cast<uint32_t *>(dst), dims);
        break;
      case PALETTE:
        PyxTexelConversion::cubeToIndex(voxels, dims, FALSE, f.palettemap, dst, dims);
        break;
      case PALETTE_GRADIENT:
        PyxTexelConversion::cubeToIndexGradient(voxels, dims, FALSE, f.palettemap, dst, dims);
        break;
      case RGBA_LIT:
        visible |= PyxTexelConversion::cubeToLitRGBA(voxels, dims, FALSE, f.rgbamap, light,
                                                     1.0f, reinterpret_cast<uint32_t *>(dst),
                                                     dims);
        break;
      }
    }
    // Stays FALSE for the two palette kinds, whose calls return nothing that is used here.
    benchmark::DoNotOptimize(visible);
    benchmark::ClobberMemory();
  }
  report(state, NRVOXELS * bytespertexel);
}

// The reference: copying as many bytes as the conversion writes.
void
Memcpy(benchmark::State & state)
{
  // An argument of 1 copies 16 MiB, 4 copies 64 MiB.
  const size_t bytes = size_t(state.range(0)) * NRVOXELS;
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  report(state, bytes);
}

} // namespace

BENCHMARK(Pages2D_RGBA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pages2D_Palette, Plain, 0)->Unit(benchmark::kMillisecond);
// The second argument only names the case; the last one is passed as which, so the 1 here picks
// shiftedmap and is not the shift.
BENCHMARK_CAPTURE(Pages2D_Palette, ShiftOneOffsetThree, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pages2D_Palette, RightShiftOffsetThree, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cubes3D, RGBA, RGBA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cubes3D, Palette, PALETTE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cubes3D, PaletteGradient, PALETTE_GRADIENT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cubes3D, RGBALit, RGBA_LIT)->Unit(benchmark::kMillisecond);
// 1 byte per voxel (palette), 4 (RGBA and gradient texels).
BENCHMARK(Memcpy)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
