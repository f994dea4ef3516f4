/*
 * Merges one float image per rank into a single image on rank 0 through IceT. The constructor sets
 * up a context with the options shared by all modes; each composite() call then selects the tile,
 * depth format and blending it needs before the collective compositing step. Every rank therefore
 * has to make the call, with the same mode and size.
 */
#include "DarezoZid/mpi/PyxIceTCompositor.h"

#include <algorithm>
#include <cstring>

#include <IceT.h>
#include <IceTMPI.h>

struct PyxIceTCompositor::State {
  IceTCommunicator communicator;
  IceTContext context;
  int width = 0, height = 0;
};

PyxIceTCompositor::PyxIceTCompositor(MPI_Comm communicator) : state(new State)
{
  this->state->communicator = icetCreateMPICommunicator(communicator);
  this->state->context = icetCreateContext(this->state->communicator);
  icetDiagnostics(ICET_DIAG_ERRORS | ICET_DIAG_ROOT_NODE);
  icetStrategy(ICET_STRATEGY_SEQUENTIAL);
  icetSingleImageStrategy(ICET_SINGLE_IMAGE_STRATEGY_AUTOMATIC);
  icetSetColorFormat(ICET_IMAGE_COLOR_RGBA_FLOAT);
  // Every rank's image may cover the whole view.
  icetBoundingBoxd(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
  icetDisable(ICET_FLOATING_VIEWPORT);
  icetDisable(ICET_CORRECT_COLORED_BACKGROUND);
}

PyxIceTCompositor::~PyxIceTCompositor()
{
  // After MPI_Finalize the communicator is gone with MPI.
  int finalized = 0;
  MPI_Finalized(&finalized);
  if (finalized) {
    delete this->state;
    return;
  }
  icetDestroyContext(this->state->context);
  icetDestroyMPICommunicator(this->state->communicator);
  delete this->state;
}

bool
PyxIceTCompositor::composite(Mode mode, int width, int height, const float * rgba,
                             const float * depth, const std::vector<int> & order,
                             std::vector<float> & result)
{
  icetSetContext(this->state->context);
  // The tile layout stays in the context, so it is declared again only when the size changes. One
  // tile, displayed by rank 0, covers the whole image.
  if (width != this->state->width || height != this->state->height) {
    icetResetTiles();
    icetAddTile(0, 0, width, height, 0);
    this->state->width = width;
    this->state->height = height;
  }
  // These settings also persist between calls, so each branch sets the depth format, the composite
  // mode and the ordering anew; otherwise a SUM after BLEND_ORDERED would still be ordered.
  if (mode == NEAREST) {
    icetSetDepthFormat(ICET_IMAGE_DEPTH_FLOAT);
    icetCompositeMode(ICET_COMPOSITE_MODE_Z_BUFFER);
    icetDisable(ICET_ORDERED_COMPOSITE);
  }
  else {
    icetSetDepthFormat(ICET_IMAGE_DEPTH_NONE);
    icetCompositeMode(ICET_COMPOSITE_MODE_BLEND);
    if (mode == BLEND_ORDERED) {
      icetEnable(ICET_ORDERED_COMPOSITE);
      std::vector<IceTInt> ranks(order.begin(), order.end());
      icetCompositeOrder(ranks.data());
    }
    else {
      icetDisable(ICET_ORDERED_COMPOSITE);
    }
  }
  static const IceTDouble identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  static const IceTFloat transparent[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
  const IceTImage image = icetCompositeImage(rgba, mode == NEAREST ? depth : NULL, NULL,
                                             identity, identity, transparent);
  if (icetGetError() != ICET_NO_ERROR) return false;
  IceTInt rank = 0;
  icetGetIntegerv(ICET_RANK, &rank);
  // Only rank 0 displays the tile; the others succeed here with `result` untouched.
  if (rank != 0) return true;
  if (icetImageIsNull(image)) return false;
  const size_t values = size_t(width) * size_t(height) * 4;
  result.resize(values);
  // Copied out because the image lies in IceT's own buffers, which the next compositing reuses.
  std::memcpy(result.data(), icetImageGetColorcf(image), values * sizeof(float));
  return true;
}
