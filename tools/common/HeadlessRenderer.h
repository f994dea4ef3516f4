#ifndef ORVANE_TOOLS_HEADLESSRENDERER_H
#define ORVANE_TOOLS_HEADLESSRENDERER_H

// Draws a loaded scene without a display, the way orvane-render makes
// its images: the library's offscreen renderer drawing into float
// colour, the tool's camera, and the scene's look finishing the pixels.
// orvane-view draws its --snapshot so where there is no display.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Messages.h"
#include "Options.h"
#include "SceneLoader.h"

class SoHeadlessRenderer;
class SoNode;

namespace orvane_tools {

class FramedView;
class OrientationMarks;
class SliceView;
class ViewOverlays;

class HeadlessRenderer {
public:
  // A context for `scene` (loaded, not yet drawn) at the options' image
  // size; the look learns the textures it will be drawn with.
  HeadlessRenderer(const Options & options, LoadedScene & scene);
  // Frees the scene's GL resources (LoadedScene::release()) while the
  // context still exists, then the context.
  ~HeadlessRenderer();
  HeadlessRenderer(const HeadlessRenderer &) = delete;
  HeadlessRenderer & operator=(const HeadlessRenderer &) = delete;

  // False with the cause in getError() when there is no context.
  bool isValid(void) const { return this->error.empty(); }
  const std::string & getError(void) const { return this->error; }
  uint32_t getCacheContext(void) const;

  // Draws frame `frame` of a turntable of `frames` (0 of 1: the first
  // view). False with the cause when the scene unbound the framebuffer,
  // or with the library's error line when a volume ran out of memory:
  // the frame lacks that volume, and an image without it would pass
  // for the scene.
  bool render(int frame, int frames, std::string & error);
  // The library's other posts of the last render(), not yet shown.
  const std::vector<Post> & getPosts(void) const { return this->posts; }
  // The frame last rendered as RGBA bytes (alpha 255), bottom row first.
  // False with the cause when the scene is drawn again (a ray-cast sum
  // learning its scale) and that drawing fails.
  bool finish(std::vector<uint8_t> & image, std::string & error);

  // Draws `slice` (of the scene) at the options' image size into `image`
  // (RGBA bytes, bottom row first), as the viewer's MPR panes draw it.
  bool renderSlice(SliceView & slice, std::vector<uint8_t> & image, std::string & error);

private:
  bool drawFrame(SoNode * root, std::string & error);
  void finishDrawn(std::vector<uint8_t> & image);

  const Options & options;
  LoadedScene & scene;
  std::unique_ptr<SoHeadlessRenderer> context;
  std::unique_ptr<FramedView> view;
  std::unique_ptr<OrientationMarks> marks;   // --orientation
  std::unique_ptr<ViewOverlays> overlays;    // --legend, --annotate
  std::vector<float> drawn;
  std::vector<Post> posts;
  std::string error;
  // The frame render() drew last, drawn again when the look asks.
  int lastframe = 0, lastframes = 1;
};

// Loads the options' input and writes its first view to `file` (PNG),
// drawn as above; false with one line naming the file and the cause.
// With --layout mpr the image is the MPR layout's (MprGrid), twice the
// options' size: the 3D view and the three slices through the volume's
// middle voxel, the crosshair there, as the viewer's first frame.
// badoption, where given, tells a failure on an option that does not fit the volume.
bool writeHeadlessImage(Options & options, const std::string & file, std::string & error,
                        bool * badoption = nullptr);

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_HEADLESSRENDERER_H
