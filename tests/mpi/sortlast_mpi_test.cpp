// Run under mpirun with 1 to 4 ranks: a volume split over the ranks and
// composited by SoSortLastRenderer equals, within 2 levels, the picture
// one process draws of the whole volume with the same scene, for alpha
// blending, maximum and sum, from views that order the parts
// differently, one of them along a split plane. Rank 0 draws the whole
// volume too. Exits 1 when a case differs.

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <DarezoZid/misc/SoHeadlessRenderer.h>
#include <DarezoZid/mpi/SoSortLastRenderer.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

namespace {

// Width and height in pixels of both pictures. It also sets the coverage limit: 96 * 96 / 20 is
// 460, so a case needs at least 461 covered pixels to pass.
const int SIZE = 96;
const int TOLERANCE = 2;

// voxels holds dims[0] * dims[1] * dims[2] bytes with x running fastest, then y, then z.
// part_voxels() computes its offsets from that order.
struct Volume {
  std::string name;
  SbVec3s dims;
  std::vector<uint8_t> voxels;
  SbBox3f box;
};

// Values that change from voxel to voxel: any seam, any sample taken
// twice or not at all shows.
Volume
noise_volume(void)
{
  Volume volume;
  volume.name = "noise";
  volume.dims.setValue(40, 36, 30);
  volume.voxels.resize(size_t(40) * 36 * 30);
  // The fixed seed gives every rank the same voxels, so each can cut its own part out of the whole
  // without any exchange between ranks.
  std::mt19937 random(29);
  for (uint8_t & v : volume.voxels) v = uint8_t(random() % 256);
  // The box is the dimensions times 0.05 (40 gives 2.0, 36 gives 1.8, 30 gives 1.5), so the voxels
  // are cubes.
  volume.box = SbBox3f(-1.0f, -0.9f, -0.75f, 1.0f, 0.9f, 0.75f);
  return volume;
}

uint32_t
big_endian(const unsigned char * bytes)
{
  // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would not fit
  // a signed int. The result does not depend on the host's byte order: bytes 0, 0, 0, 217 give
  // 217.
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
    uint32_t(bytes[3]);
}

// The shared Colin27 VOL file, read plainly: a 52-byte big-endian header
// (magic, header length, width, height, images, ...), then 8-bit voxels.
bool
colin27(Volume & volume)
{
  const char * data = getenv("ORVANE_TEST_DATA");
  const std::string file = std::string(data ? data : ".") + "/colin27_t1_181x217x181_u8.vol";
  FILE * in = fopen(file.c_str(), "rb");
  if (!in) return false;
  unsigned char header[52];
  bool ok = fread(header, 1, sizeof(header), in) == sizeof(header);
  const int dims[3] = { int(big_endian(header + 8)), int(big_endian(header + 12)),
                        int(big_endian(header + 16)) };
  volume.name = "colin27";
  volume.dims.setValue(short(dims[0]), short(dims[1]), short(dims[2]));
  volume.voxels.resize(size_t(dims[0]) * dims[1] * dims[2]);
  ok = ok && fread(volume.voxels.data(), 1, volume.voxels.size(), in) == volume.voxels.size();
  fclose(in);
  // Dividing by the longest axis keeps the voxels cubic and makes that axis span -1 to 1.
  // Dimensions of 181, 217, 181 give half sizes of about 0.834, 1 and 0.834.
  const float longest = float(std::max(dims[0], std::max(dims[1], dims[2])));
  const SbVec3f half(dims[0] / longest, dims[1] / longest, dims[2] / longest);
  volume.box = SbBox3f(-half, half);
  return ok;
}

std::vector<uint8_t>
part_voxels(const Volume & volume, const SoSortLastRenderer::Part & part)
{
  const SbVec3s & d = part.dataDimensions;
  std::vector<uint8_t> out(size_t(d[0]) * d[1] * d[2]);
  for (int z = 0; z < d[2]; z++) {
    for (int y = 0; y < d[1]; y++) {
      // Index in the whole volume of the first voxel of this row of the part. In a 40 x 36 x 30
      // volume with dataFirst (20, 0, 0), row y = 2 of layer z = 1 starts at (1 * 36 + 2) * 40 +
      // 20 = 1540. The part's range must lie inside the volume; nothing here checks it.
      const size_t from = (size_t(z + part.dataFirst[2]) * volume.dims[1] + size_t(y + part.dataFirst[1])) *
        volume.dims[0] + size_t(part.dataFirst[0]);
      std::copy(&volume.voxels[from], &volume.voxels[from] + d[0],
                &out[(size_t(z) * d[1] + size_t(y)) * d[0]]);
    }
  }
  return out;
}

// direction need not have unit length, as scene() normalizes it, but up must not be parallel to it
// or the camera's roll is undefined.
struct View {
  const char * name;
  SbVec3f direction;   // towards the volume
  SbVec3f up;
  bool ortho;
};

// A grey map whose opacity rises with the value, transparent below 20.
SoTransferFunction *
look(void)
{
  SoTransferFunction * transfer = new SoTransferFunction;
  transfer->predefColorMap = SoTransferFunction::NONE;
  transfer->colorMapType = SoTransferFunction::RGBA;
  std::vector<float> map(4 * 256);
  for (int i = 0; i < 256; i++) {
    map[4 * i] = i / 255.0f;
    // No channel changes by more than a level from entry to entry: the
    // filtering's rounding may move a value to the next entry.
    map[4 * i + 1] = (i / 255.0f) * (i / 255.0f);
    map[4 * i + 2] = 1.0f - i / 255.0f;
    // Opacity is 0 through entry 19, about 0.044 at entry 20 and 0.32 at 255. No entry is opaque,
    // so parts further back still contribute under alpha blending and a wrong order of the parts
    // can show.
    map[4 * i + 3] = i < 20 ? 0.0f : 0.02f + 0.3f * i / 255.0f;
  }
  transfer->colorMap.setValues(0, int(map.size()), map.data());
  return transfer;
}

// Returns the root with one reference, which the caller must drop with unref(). The camera depends
// only on view and whole, never on the data node's own box, so a rank's part and the whole volume
// are seen from exactly the same place.
SoSeparator *
scene(const View & view, const SbBox3f & whole, SoVolumeData * data, SoVolumeRayCast * cast)
{
  SoSeparator * root = new SoSeparator;
  root->ref();
  // Half the box's diagonal: the radius of the sphere around the box, which fits the view from any
  // direction.
  const float radius = (whole.getMax() - whole.getMin()).length() / 2.0f;
  SbVec3f direction = view.direction;
  direction.normalize();
  SoCamera * camera;
  if (view.ortho) {
    SoOrthographicCamera * ortho = new SoOrthographicCamera;
    ortho->height = 2.0f * radius;
    camera = ortho;
  }
  else {
    camera = new SoPerspectiveCamera;
  }
  camera->position = whole.getCenter() - direction * (3.0f * radius);
  camera->pointAt(whole.getCenter(), view.up);
  // The camera stands 3 radii from the centre, so the sphere lies between 2 and 4 radii away;
  // these planes leave half a radius free at either end and clip nothing of the volume.
  camera->nearDistance = 1.5f * radius;
  camera->farDistance = 4.5f * radius;
  root->addChild(camera);
  root->addChild(new SoDirectionalLight);
  // Data and transfer function come before the ray cast node because traversal runs in child order
  // and a node sees only the state set before it.
  root->addChild(data);
  root->addChild(look());
  root->addChild(cast);
  return root;
}

// The node is given a pointer into voxels. In main() both vectors passed here outlive the scene
// that uses them, and a change there should keep it so.
SoVolumeData *
data_node(const std::vector<uint8_t> & voxels, const SbVec3s & dims, const SbBox3f & box)
{
  SoVolumeData * data = new SoVolumeData;
  data->setVolumeData(dims, const_cast<uint8_t *>(voxels.data()), SoVolumeData::UNSIGNED_8BIT);
  data->setVolumeSize(box);
  return data;
}

int
byte_of(float value)
{
  // Clamping comes first because a float picture may hold values outside 0 to 1: 1.3 becomes 255,
  // and 0.5 becomes 127.5, rounded to 128.
  return int(std::lround(std::max(0.0f, std::min(1.0f, value)) * 255.0f));
}

} // namespace

int
main(int argc, char ** argv)
{
  MPI_Init(&argc, &argv);
  SoDB::init();
  SoVolumeRendering::init();
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);

  std::vector<Volume> volumes;
  volumes.push_back(noise_volume());
  Volume head;
  if (colin27(head)) volumes.push_back(head);
  else if (rank == 0) printf("colin27 not found under ORVANE_TEST_DATA: only the noise volume\n");

  const View views[] = {
    { "front", SbVec3f(0.3f, 1.0f, -0.2f), SbVec3f(0, 0, 1), false },
    { "back-left-below", SbVec3f(-0.7f, -0.5f, 0.6f), SbVec3f(0, 0, 1), false },
    // Along the planes of the splits of x (the longest axis), seen flat.
    { "along-split", SbVec3f(0.0f, 0.0f, -1.0f), SbVec3f(0, 1, 0), true },
    { "along-split-y", SbVec3f(0.0f, 1.0f, 0.0f), SbVec3f(0, 0, 1), true },
  };
  const struct { const char * name; int composition; } compositions[] = {
    { "alpha", SoVolumeRayCast::ALPHA_BLENDING },
    { "mip", SoVolumeRayCast::MAX_INTENSITY },
    { "sum", SoVolumeRayCast::SUM_INTENSITY },
  };

  const SbViewportRegion region(SIZE, SIZE);
  int status = 0;
  {
  // The enclosing block destroys both renderers before MPI_Finalize(), while the communicator is
  // still usable; status is declared outside it to carry the result out.
  SoSortLastRenderer sortlast(MPI_COMM_WORLD, region);
  SoHeadlessRenderer single(region);
  single.setFloatBuffer(TRUE);
  int failures = 0, cases = 0;
  if (!sortlast.isValid()) {
    if (rank == 0) fprintf(stderr, "no OpenGL context: %s\n", sortlast.getError().getString());
    // Ends all ranks, not just this one: a rank that merely returned would leave the others
    // waiting for it.
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  const SbColor background(0.1f, 0.2f, 0.3f);
  sortlast.setBackgroundColor(background);
  single.setBackgroundColor(background);

  for (const Volume & volume : volumes) {
    SoSortLastRenderer::Part part;
    SbString error;
    if (!SoSortLastRenderer::splitVolume(volume.box, volume.dims, ranks, 1, rank, part, error)) {
      fprintf(stderr, "rank %d: %s\n", rank, error.getString());
      MPI_Abort(MPI_COMM_WORLD, 1);
    }
    const std::vector<uint8_t> voxels = part_voxels(volume, part);
    for (const View & view : views) {
      for (const auto & composition : compositions) {
        SoVolumeRayCast * cast = new SoVolumeRayCast;
        cast->composition = composition.composition;
        SoSeparator * root = scene(view, volume.box,
                                   data_node(voxels, part.dataDimensions,
                                             SoSortLastRenderer::getDataBox(part)), cast);
        // Every rank makes this call for each case in the same order, as the picture is composited
        // from all parts. Only rank 0 then compares the result.
        const SbBool rendered = sortlast.render(root, cast, part);
        if (rank == 0) {
          cases++;
          SoVolumeRayCast * wholecast = new SoVolumeRayCast;
          wholecast->composition = composition.composition;
          SoSeparator * wholeroot = scene(view, volume.box,
                                          data_node(volume.voxels, volume.dims, volume.box),
                                          wholecast);
          const bool drawn = single.render(wholeroot);
          // Both stay 0 when a rendering fails or a buffer is null, so the printed line then shows
          // no difference and no coverage beside FAILED.
          int worst = 0, covered = 0;
          const float * a = sortlast.getFloatBuffer();
          const float * b = single.getFloatBuffer();
          if (rendered && drawn && a && b) {
            for (int p = 0; p < SIZE * SIZE; p++) {
              // Buffers hold four floats per pixel; only red, green and blue are compared, not the
              // fourth.
              for (int c = 0; c < 3; c++) {
                worst = std::max(worst, std::abs(byte_of(a[4 * p + c]) - byte_of(b[4 * p + c])));
              }
              bool shown = false;
              for (int c = 0; c < 3; c++) {
                // Coverage is judged on the single-process picture alone. The background's green
                // is level 51, so a green of 55 counts as shown and 54 does not.
                shown = shown || std::abs(byte_of(b[4 * p + c]) - byte_of(background[c])) > 3;
              }
              if (shown) covered++;
            }
          }
          // The picture must show the volume, not the background alone.
          const bool ok = rendered && drawn && a && b && worst <= TOLERANCE &&
            covered > SIZE * SIZE / 20;
          printf("%s %s %s %d ranks: %s (largest difference %d levels, %d pixels covered)%s%s\n",
                 volume.name.c_str(), view.name, composition.name, ranks,
                 ok ? "passed" : "FAILED", worst, covered, rendered ? "" : ": ",
                 rendered ? "" : sortlast.getError().getString());
          if (!ok) failures++;
          wholeroot->unref();
        }
        root->unref();
      }
    }
  }
  if (rank == 0) printf("%d passed, %d failed\n", cases - failures, failures);
  status = failures > 0 ? 1 : 0;
  }
  // Only rank 0 counts failures, so the other ranks hold 0 until this hands them its verdict. All
  // processes then exit with the same code.
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Finalize();
  return status;
}
