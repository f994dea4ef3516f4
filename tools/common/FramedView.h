#ifndef ORVANE_TOOLS_FRAMEDVIEW_H
#define ORVANE_TOOLS_FRAMEDVIEW_H

// The tool's camera and a headlight in front of a loaded scene, aimed so
// that the whole scene is in view. A scene with a camera of its own is
// shown through that camera, and aiming does nothing.

#include <Inventor/SbBox.h>
#include <Inventor/SbVec3f.h>

#include "DarezoZid/misc/PyxCameraFraming.h"
#include "Options.h"
#include "SceneLoader.h"

class SoCamera;
class SoDirectionalLight;
class SoNode;
class SoSeparator;

namespace orvane_tools {

class FramedView {
public:
  FramedView(const Options & options, const LoadedScene & scene);
  // Shows `shown` (a graph of the scene's own nodes, such as one slice
  // through its data node) in place of the scene's root.
  FramedView(const Options & options, const LoadedScene & scene, SoNode * shown);
  ~FramedView();
  FramedView(const FramedView &) = delete;
  FramedView & operator=(const FramedView &) = delete;

  SoSeparator * getRoot(void) const { return this->root; }
  // Null when the scene brings its own camera.
  SoCamera * getCamera(void) const { return this->camera; }

  // Frames `world` instead of what the scene holds, from the next aim():
  // a part of a volume is seen as the whole is.
  void setFramedBox(const SbBox3f & world) { this->box = world; }
  // Frames what is shown now from the next aim(): a slice moved since.
  void frameShown(void) { this->box = this->sceneBox(); }

  // Frame `frame` of `frames` turns the camera by 360 / frames degrees
  // about the up axis.
  void aim(int frame, int frames);
  // Where the camera looks since the last aim() (unit length).
  const SbVec3f & getViewDirection(void) const { return this->direction; }

private:
  SbBox3f sceneBox(void) const;
  // Where the camera starts, before the turns of the options.
  PyxViewFrame startFrame(void) const;
  // A patient plane's frame for the options' convention.
  PyxViewFrame conventionFrame(const SbVec3f & normal) const;

  const Options & options;
  const LoadedScene & scene;
  SoSeparator * root;
  SoNode * shown;                 // in root, after the camera and light
  SoCamera * camera;
  SoDirectionalLight * light;
  SbBox3f box;
  SbVec3f direction = SbVec3f(0.0f, 0.0f, -1.0f);
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_FRAMEDVIEW_H
