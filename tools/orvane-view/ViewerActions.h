#ifndef ORVANE_VIEW_VIEWERACTIONS_H
#define ORVANE_VIEW_VIEWERACTIONS_H

// The viewer's menu actions as data: ViewerWindow makes its QActions
// from these rows, and --help lists their keys from them, so the two
// cannot drift apart.

#include <cstddef>
#include <string>

namespace orvane_tools {

struct ViewerAction {
  const char * id;        // the QAction's object name
  const char * menu;      // "&File", "&View"
  const char * text;      // the menu entry
  const char * keys;      // its shortcut, as QKeySequence reads it
  const char * help;      // what it does, for --help
  bool separatorbefore;   // a menu separator goes above it
};

extern const ViewerAction VIEWER_ACTIONS[];
extern const size_t VIEWER_ACTION_COUNT;

// One line per action: its keys and what it does, after indent.
std::string keyHelp(const char * indent);

} // namespace orvane_tools

#endif // !ORVANE_VIEW_VIEWERACTIONS_H
