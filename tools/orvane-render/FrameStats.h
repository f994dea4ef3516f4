#ifndef ORVANE_RENDER_FRAMESTATS_H
#define ORVANE_RENDER_FRAMESTATS_H

// The figures of --stats: how long loading and each frame took, and how
// many textures the frames left in the OpenGL context.

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "SceneLoader.h"

namespace orvane_render {

class FrameStats {
public:
  void setLoadTime(double seconds) { this->loadseconds = seconds; }
  void addFrame(double seconds) { this->frames.push_back(seconds); }
  // Looks for texture objects in the current context; call after a frame.
  // Objects seen once stay counted after they are deleted.
  void countTextures(void);
  void setRenderer(const std::string & name) { this->renderer = name; }
  // The data values that span the colour map, for a volume the tool
  // built the scene for.
  void setWindow(int low, int high, bool automatic);
  // Which paths the volume render nodes drew on, and what decided
  // between 2D and 3D textures; read from the library after the frames.
  void takeRenderPaths(void);
  // What a NIfTI, NRRD or DICOM file said about its volume.
  void setVolumeFile(const orvane_tools::VolumeFileInfo & info) { this->fileinfo = info; }

  double firstFrame(void) const;
  double meanFrame(void) const;
  double medianFrame(void) const;
  size_t texturesBuilt(void) const { return this->textures.size(); }

  void print(FILE * out) const;

private:
  double loadseconds = 0.0;
  std::vector<double> frames;
  std::set<unsigned int> textures;
  std::string renderer;
  std::string window;
  std::string paths;
  std::string decision;
  orvane_tools::VolumeFileInfo fileinfo;
};

} // namespace orvane_render

#endif // !ORVANE_RENDER_FRAMESTATS_H
