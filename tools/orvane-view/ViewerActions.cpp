/*
 * Holds the viewer's menu commands as one constant table and prints their keys as help text.
 * ViewerWindow::makeActions walks the rows in order and looks up each id among its handlers, while
 * keyHelp walks the same rows for the help. Both take the row count from the table's own size, so
 * it needs no end marker.
 */
#include "ViewerActions.h"

namespace orvane_tools {

// An id must also be a key in makeActions, whose handlers.at throws std::out_of_range for one it
// lacks. Row order is menu order, but the rows of one menu need not adjoin: save-ruler stands
// among the View rows and still lands at the end of File.
const ViewerAction VIEWER_ACTIONS[] = {
  { "open", "&File", "&Open...", "Ctrl+O", "open another file", false },
  { "open-folder", "&File", "Open &folder...", "Ctrl+Shift+O",
    "open a folder (a DICOM series, numbered TIFF pages)", false },
  { "screenshot", "&File", "Save &screenshot", "F12", "write the 3D view to orvane-view_N.png",
    false },
  { "quit", "&File", "&Quit", "Ctrl+Q", "quit", true },
  { "slices", "&View", "Show s&lices", "F5", "show or hide a slice across each axis", false },
  { "slice-axis", "&View", "Next slice &axis", "F6",
    "choose the axis whose slice Page Up and Page Down move", false },
  { "slice-forward", "&View", "Slice &forward", "PgUp", "move that slice forward", false },
  { "slice-back", "&View", "Slice &back", "PgDown", "move that slice back", false },
  { "orientation", "&View", "&Orientation labels", "F7",
    "show or hide the orientation letters of a slice, the axes triad of a 3D view", false },
  { "legend", "&View", "Colour &legend", "Ctrl+L",
    "show or hide the colour bar of the map over the window, its values in the file's units",
    false },
  { "annotate", "&View", "A&nnotation", "Ctrl+I",
    "show or hide the file's name, the window and a scale bar in mm", false },
  { "ruler", "&View", "&Ruler", "F8",
    "measure: clicks on a slice or the first voxel shown set a line's two ends, its length in mm",
    false },
  { "save-ruler", "&File", "Save r&uler line", "F9",
    "write the ruler's line to orvane-view_ruler_N.iv (patient mm)", false },
  { "layout", "&View", "&MPR layout", "Ctrl+M",
    "the axial, coronal and sagittal slices beside the 3D view, or the 3D view alone", true },
  { "crosshair", "&View", "&Crosshair", "Ctrl+Shift+M",
    "show or hide the crosshair of the MPR layout's slices", false },
  { "crop-box", "&View", "&Crop box", "F10",
    "show or hide the crop box: drag the tabs on its faces' edges to crop (Esc: turn the view)",
    false },
  { "alpha", "&View", "&Alpha blending", "Ctrl+1", "alpha blending", false },
  { "mip", "&View", "&Maximum intensity", "Ctrl+2", "maximum intensity projection", false },
  { "sum", "&View", "&Sum intensity", "Ctrl+3", "sum intensity projection", false },
};

// Counted here because sizeof needs the complete array, which the header declares without a size.
const size_t VIEWER_ACTION_COUNT = sizeof(VIEWER_ACTIONS) / sizeof(VIEWER_ACTIONS[0]);

std::string
keyHelp(const char * indent)
{
  // Ctrl+Shift+O has 12 characters and gets two spaces. Keys of 14 characters or more get none and
  // would touch the help text, so a longer shortcut needs a wider column.
  const size_t KEY_COLUMN = 14;
  std::string text;
  for (size_t i = 0; i < VIEWER_ACTION_COUNT; i++) {
    const ViewerAction & action = VIEWER_ACTIONS[i];
    std::string keys = action.keys;
    if (keys.size() < KEY_COLUMN) keys += std::string(KEY_COLUMN - keys.size(), ' ');
    text += std::string(indent) + keys + action.help + "\n";
  }
  return text;
}

} // namespace orvane_tools
