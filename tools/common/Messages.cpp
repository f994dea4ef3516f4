/*
 * Routes Coin's debug posts and read errors through two handlers set by install(). Posts from the
 * library's classes are printed and passed to the listener, or collected while the calling thread
 * is between beginWatch() and endWatch(); other posts appear only in verbose mode. Whoever ends a
 * watch decides what becomes of its posts: show() prints them as if never held back,
 * firstProblem() reduces them to one line.
 */
#include "Messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Inventor/errors/SoReadError.h>

#include "messages/CoinMessage.h"

namespace orvane_tools {

namespace {

bool verbose_output = false;
std::string program_name = "orvane";
// A watch belongs to the thread that loads: a load on a thread of its
// own keeps its posts while the thread that draws shows its own.
thread_local bool watching = false;
thread_local std::vector<Post> watched;
thread_local std::vector<std::string> read_errors;
// One listener for the whole program, called on whichever thread prints the post.
Messages::Listener listener = nullptr;
void * listener_closure = nullptr;

void
print_post(const Post & post)
{
  fprintf(stderr, "%s: %s in %s: %s\n", program_name.c_str(),
          orvane::severityName(post.severity), post.source.c_str(), post.text.c_str());
  if (listener) listener(post, listener_closure);
}

// Coin's messages may span lines; the console gets one line each.
std::string
one_line(const char * text)
{
  std::string line;
  // A run of blanks is only remembered, and written as one space before the next character. So "
  // a\n\t b " becomes "a b", with nothing at either end.
  bool blank = false;
  for (const char * c = text; *c; c++) {
    bool space = (*c == '\n' || *c == '\r' || *c == '\t' || *c == ' ');
    if (space) {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += *c;
  }
  return line;
}

void
debug_handler(const SoError * error, void *)
{
  const SoDebugError * debugerror = static_cast<const SoDebugError *>(error);
  const char * full = debugerror->getDebugString().getString();
  Post post = orvane::parseCoinMessage(*debugerror);
  post.text = one_line(post.text.c_str());
  // Tested before the watch, so a watch holds library posts only and firstProblem() cannot pick
  // one of Coin's.
  if (!Messages::isLibrarySource(post.source)) {
    if (verbose_output) fprintf(stderr, "%s\n", one_line(full).c_str());
    return;
  }
  if (watching) watched.push_back(post);
  else print_post(post);
}

void
read_handler(const SoError * error, void *)
{
  // Recorded whether or not a watch is on, and kept past endWatch() until this thread's next
  // beginWatch().
  read_errors.push_back(one_line(error->getDebugString().getString()));
  if (verbose_output) fprintf(stderr, "%s\n", error->getDebugString().getString());
}

} // namespace

void
Messages::quietDriver(void)
{
  // Mesa's EGL loader and its drivers log to stderr on their own.
  setenv("EGL_LOG_LEVEL", "fatal", 0);
  setenv("MESA_DEBUG", "silent", 0);
  setenv("LIBGL_DEBUG", "quiet", 0);
  // Only the surfaceless platform is used; no display server is asked.
  setenv("EGL_PLATFORM", "surfaceless", 0);
}

void
Messages::install(const char * program, bool verbose)
{
  program_name = program;
  verbose_output = verbose;
  SoDebugError::setHandlerCallback(debug_handler, NULL);
  SoReadError::setHandlerCallback(read_handler, NULL);
}

void
Messages::beginWatch(void)
{
  // Watches do not nest: a second begin drops what the first one gathered, and the first
  // endWatch() ends both.
  watching = true;
  watched.clear();
  read_errors.clear();
}

std::vector<Post>
Messages::endWatch(void)
{
  watching = false;
  std::vector<Post> posts;
  posts.swap(watched);
  return posts;
}

std::string
Messages::firstProblem(const std::vector<Post> & posts)
{
  for (const Post & post : posts) {
    if (post.severity == SoDebugError::ERROR) return post.text;
  }
  // A second pass, so that an error wins even over a warning posted before it.
  for (const Post & post : posts) {
    if (post.severity == SoDebugError::WARNING) return post.text;
  }
  return std::string();
}

bool
Messages::isOutOfMemory(const Post & post, std::string & line)
{
  // 13 is the length of "out of memory": the text must start with it, and whatever follows is kept
  // in line.
  if (post.severity != SoDebugError::ERROR || post.text.compare(0, 13, "out of memory") != 0) {
    return false;
  }
  line = "error in " + post.source + ": " + post.text;
  return true;
}

bool
Messages::takeOutOfMemory(std::vector<Post> & posts, std::string & line)
{
  for (auto post = posts.begin(); post != posts.end(); ++post) {
    if (!Messages::isOutOfMemory(*post, line)) continue;
    posts.erase(post);
    return true;
  }
  return false;
}

void
Messages::show(const std::vector<Post> & posts)
{
  for (const Post & post : posts) print_post(post);
}

void
Messages::warn(const std::string & source, const std::string & text)
{
  print_post(Post{ SoDebugError::WARNING, source, text });
}

const std::vector<std::string> &
Messages::readErrors(void)
{
  return read_errors;
}

void
Messages::setListener(Listener function, void * closure)
{
  listener = function;
  listener_closure = closure;
}

bool
Messages::isLibrarySource(const std::string & source)
{
  static const char * const PREFIXES[] = {
    "SoVolume", "SoVR", "SoTransferFunction", "SoOrthoSlice", "SoObliqueSlice", "Pyx", "Tolm"
  };
  // Matched by prefix, case included, so "SoVolumeRender::GLRender" counts through "SoVolume". An
  // empty source matches none.
  for (const char * prefix : PREFIXES) {
    if (source.compare(0, strlen(prefix), prefix) == 0) return true;
  }
  return false;
}

} // namespace orvane_tools
