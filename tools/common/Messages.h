#ifndef ORVANE_TOOLS_MESSAGES_H
#define ORVANE_TOOLS_MESSAGES_H

// Where the messages of Coin, the OpenGL driver and the library go.
// Coin posts about its GL glue and the driver logs about its loaders:
// neither says anything about the image, so both stay off the console
// unless asked for. The library's own posts are shown. While a load is
// watched, the library's posts are kept instead, so that a failed load
// can be told as one line.

#include <string>
#include <vector>

#include <Inventor/errors/SoDebugError.h>

#include "messages/CoinMessage.h"

namespace orvane_tools {

// A post, its text on one line.
typedef orvane::CoinMessage Post;

class Messages {
public:
  // Call before the driver is loaded: the driver reads its log settings
  // from the environment. Values the user has set are kept.
  static void quietDriver(void);
  // Call after SoDB::init(). The library's posts are shown prefixed by
  // the program's name.
  static void install(const char * program, bool verbose);

  // Between these, posts of the library on the calling thread are
  // recorded instead of shown, and Coin's read errors (always recorded,
  // per thread) are cleared at begin.
  static void beginWatch(void);
  static std::vector<Post> endWatch(void);

  // The first error of the posts, else the first warning; empty if none.
  static std::string firstProblem(const std::vector<Post> & posts);
  // Whether post is the library's error of a volume out of memory; if
  // so, line is set to it as it is shown (less the program's name).
  static bool isOutOfMemory(const Post & post, std::string & line);
  // Takes the library's first out-of-memory error out of recorded posts
  // and sets line to it as it would have been shown (less the program's
  // name); false when there is none. The tools fail a frame that lacks
  // a volume for want of memory: its image would pass for the scene.
  static bool takeOutOfMemory(std::vector<Post> & posts, std::string & line);
  // Shows recorded posts as they would have been shown.
  static void show(const std::vector<Post> & posts);
  // Shows a warning of the tool's own, from `source` ("--legend"), as
  // the library's are shown.
  static void warn(const std::string & source, const std::string & text);

  // Coin's read errors since beginWatch(), each on one line.
  static const std::vector<std::string> & readErrors(void);

  // Called with each post of the library that is shown (not with those
  // kept while a load is watched), after it is printed. Null: none.
  typedef void (*Listener)(const Post & post, void * closure);
  static void setListener(Listener listener, void * closure);

  // True for a source that names a class of the library.
  static bool isLibrarySource(const std::string & source);
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_MESSAGES_H
