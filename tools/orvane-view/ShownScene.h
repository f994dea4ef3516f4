#ifndef ORVANE_VIEW_SHOWNSCENE_H
#define ORVANE_VIEW_SHOWNSCENE_H

#include "Options.h"
#include "SceneLoader.h"

namespace orvane_view {

// A scene and the options it was built with: its look reads them, and
// the viewer's edits change them.
struct ShownScene {
  orvane_tools::Options options;
  orvane_tools::LoadedScene scene;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_SHOWNSCENE_H
