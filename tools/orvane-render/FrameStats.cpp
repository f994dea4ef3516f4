/*
 * Gathers load and frame times, texture names, render paths and volume facts, then prints them as
 * aligned text lines. Times come in as seconds, one per frame; the mean and median are worked out
 * only when asked for, and print() scales them to milliseconds. countTextures() needs a current
 * OpenGL context, and takeRenderPaths() belongs after the drawing, since it copies the counters as
 * they stand at that moment.
 */
#include "FrameStats.h"

#include <algorithm>
#include <numeric>

#include <GL/gl.h>

#include "DarezoZid/nodes/Pyx3DTexturingDecision.h"
#include "DarezoZid/nodes/PyxRenderPathCounter.h"

namespace orvane_render {

namespace {

// Texture names are handed out in rising order with few gaps; after this
// many free names in a row above the last one found, no more are looked
// for.
const unsigned int NAME_GAP = 1024;

} // namespace

// Probes names upwards from 1 and adds the hits to a set kept between calls. A name found earlier
// but deleted since is neither a miss nor a reset of the count, so the probe walks past it. With
// only names 1 to 5 ever found, the last one tried is 1029.
void
FrameStats::countTextures(void)
{
  unsigned int misses = 0;
  for (unsigned int name = 1; misses < NAME_GAP; name++) {
    if (glIsTexture(name)) {
      this->textures.insert(name);
      misses = 0;
    }
    else if (this->textures.count(name) == 0) {
      misses++;
    }
  }
}

double
FrameStats::firstFrame(void) const
{
  return this->frames.empty() ? 0.0 : this->frames.front();
}

double
FrameStats::meanFrame(void) const
{
  if (this->frames.empty()) return 0.0;
  return std::accumulate(this->frames.begin(), this->frames.end(), 0.0) / double(this->frames.size());
}

double
FrameStats::medianFrame(void) const
{
  if (this->frames.empty()) return 0.0;
  // Sorts a copy, because firstFrame() relies on frames staying in the order they were added.
  std::vector<double> sorted = this->frames;
  std::sort(sorted.begin(), sorted.end());
  size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  // An even count has two middle values: for 10, 20, 30 and 40 ms, middle is 2 and the result is
  // (20 + 30) / 2 = 25 ms.
  return (sorted[middle - 1] + sorted[middle]) / 2.0;
}

void
FrameStats::setWindow(int low, int high, bool automatic)
{
  this->window = std::to_string(low) + " to " + std::to_string(high) +
    (automatic ? " (automatic: 0.5 and 99.5 percentiles of the non-zero voxels)" : "");
}

void
FrameStats::takeRenderPaths(void)
{
  this->paths.clear();
  for (int path = 0; path < PyxRenderPathCounter::PATH_COUNT; path++) {
    const PyxRenderPathCounter::Path p = static_cast<PyxRenderPathCounter::Path>(path);
    const unsigned long frames = PyxRenderPathCounter::get(p);
    if (frames == 0) continue;
    if (!this->paths.empty()) this->paths += ", ";
    this->paths += std::string(PyxRenderPathCounter::getName(p)) + " (" + std::to_string(frames) +
      (frames == 1 ? " frame)" : " frames)");
  }
  if (this->paths.empty()) this->paths = "none (no SoVolumeRender drew)";

  const Pyx3DTexturingDecision::Reason reason = Pyx3DTexturingDecision::getReason();
  // With no decision taken there is no reason to name and no timing to quote, so this returns
  // before use3DTexturing() is called.
  if (reason == Pyx3DTexturingDecision::UNDECIDED) {
    this->decision = "not needed";
    return;
  }
  this->decision = std::string(Pyx3DTexturingDecision::use3DTexturing(NULL) ? "3D" : "2D") +
    " textures, by " + Pyx3DTexturingDecision::getReasonName(reason);
  double average2d, average3d, rating, seconds;
  if (Pyx3DTexturingDecision::getTimingResults(average2d, average3d, rating, seconds)) {
    char figures[160];
    snprintf(figures, sizeof(figures),
             ": 3D/2D rated %.2f (%.3f ms against %.3f ms; 3D unless 10 or more)",
             rating, average3d * 1000.0, average2d * 1000.0);
    this->decision += figures;
  }
}

void
FrameStats::print(FILE * out) const
{
  fprintf(out, "%-20s %12.2f ms\n", "load", this->loadseconds * 1000.0);
  fprintf(out, "%-20s %12.2f ms\n", "first frame", this->firstFrame() * 1000.0);
  fprintf(out, "%-20s %12.2f ms   (%zu frames)\n", "mean frame", this->meanFrame() * 1000.0,
          this->frames.size());
  fprintf(out, "%-20s %12.2f ms\n", "median frame", this->medianFrame() * 1000.0);
  fprintf(out, "%-20s %12zu\n", "textures built", this->texturesBuilt());
  fprintf(out, "%-20s %s\n", "GL renderer", this->renderer.c_str());
  if (!this->window.empty()) fprintf(out, "%-20s %s\n", "window", this->window.c_str());
  fprintf(out, "%-20s %s\n", "volume render path", this->paths.c_str());
  fprintf(out, "%-20s %s\n", "3D decision", this->decision.c_str());
  const orvane_tools::VolumeFileInfo & file = this->fileinfo;
  if (!file.present) return;
  // The value members are references into fileinfo, which outlives the array; an empty string
  // prints no line.
  const struct { const char * name; const std::string & value; } lines[] = {
    { "format", file.format }, { "spacing", file.spacing }, { "values", file.mapping },
    { "window in file", file.window }, { "orientation", file.orientation },
    { "first voxel at", file.origin },
    { "read", file.note },
  };
  for (const auto & line : lines) {
    if (!line.value.empty()) fprintf(out, "%-20s %s\n", line.name, line.value.c_str());
  }
}

} // namespace orvane_render
