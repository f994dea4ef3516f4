#ifndef ORVANE_VIEW_VOLUMEVIEWER_H
#define ORVANE_VIEW_VOLUMEVIEWER_H

// An examiner viewer that draws its scene the way orvane-render does:
// into a float framebuffer, finished by the scene's look (projections
// coloured by the map, alpha corrected for the slice distance of the
// current view) and then copied to the window. The same finishing gives
// the same picture as orvane-render for the same options and size.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>

#include "FloatFramebuffer.h"
#include "FramedView.h"
#include "Options.h"
#include "SceneLoader.h"

class SoDetail;
class SoRayPickAction;

namespace orvane_view {

class OrthoSlices;

class VolumeViewer : public SoQtExaminerViewer {
public:
  explicit VolumeViewer(QWidget * parent);
  ~VolumeViewer();

  // Shows `scene` (null: nothing) as options says; both outlive their
  // showing. The camera starts where orvane-render's first image has it.
  void showScene(const orvane_tools::Options * options, orvane_tools::LoadedScene * scene);

  // The size of the 3D view in pixels.
  void setViewSize(const SbVec2s & size) { this->setGLSize(size); }
  SbVec2s getViewSize(void) const { return this->getGLSize(); }

  // The slices of the scene shown (null: none); the viewer moves them by
  // the wheel over them.
  void setSlices(OrthoSlices * slices) { this->slices = slices; }
  // Called with the text of the voxel under the pointer as it moves:
  // empty over no voxel and when the pointer leaves the view.
  void setValueCallback(std::function<void(const std::string & text)> callback);
  // The text for the voxel under window pixel (x, y), y counted upwards:
  // the voxel of a slice there, or the first one a volume render shows.
  std::string valueAt(const SbVec2s & position);

  // Called after each frame with the seconds it took to draw.
  void setFrameCallback(std::function<void(double seconds)> callback);

  // The last frame as RGBA bytes, bottom row first, and its size.
  const std::vector<uint8_t> & getImage(void) const { return this->image; }
  int getImageWidth(void) const { return this->imagewidth; }
  int getImageHeight(void) const { return this->imageheight; }
  unsigned long getFrameCount(void) const { return this->frames; }
  // The path the last frame's volume was drawn on, in words.
  const std::string & getPathText(void) const { return this->path; }

  // Draws the view once more at width x height pixels, whatever the
  // window's size, into the image (getImage()). False when there is no
  // scene or the GL context is not ready.
  bool drawImage(int width, int height);

  // Frees the GL resources of the scene while the context exists: call
  // before the scene is dropped.
  void releaseScene(void);

protected:
  void actualRedraw(void) override;
  SbBool processSoEvent(const SoEvent * const event) override;
  void processEvent(QEvent * event) override;

private:
  void drawFinished(int width, int height);
  void copyToWindow(int width, int height);
  uint32_t cacheContext(void) const;
  void notePath(const unsigned long * before);
  const SoDetail * pick(const SbVec2s & position, SoRayPickAction & action);
  static SbVec2f widenClipping(void * closure, const SbVec2f & nearfar);

  const orvane_tools::Options * options = nullptr;
  orvane_tools::LoadedScene * scene = nullptr;
  std::unique_ptr<orvane_tools::FramedView> view;
  std::unique_ptr<orvane_tools::FloatFramebuffer> target;
  int targetwidth = 0, targetheight = 0;
  bool texturesknown = false;
  std::vector<float> drawn;
  std::vector<uint8_t> image;
  int imagewidth = 0, imageheight = 0;
  unsigned long frames = 0;
  std::string path;
  std::function<void(double)> framecallback;
  std::function<void(const std::string &)> valuecallback;
  OrthoSlices * slices = nullptr;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_VOLUMEVIEWER_H
