#include "SceneFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SbString.h>
#include <Inventor/lists/SbStringList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSeparator.h>

#include "DarezoZid/readers/PyxOpenFile.h"

namespace orvane_tools {

namespace {

// Well beyond any scene made by hand or by an exporter, and well within
// what the actions' recursion needs of a thread's default stack.
const int MAX_SCENE_NESTING = 1000;
const int MAX_INCLUDED_FILES = 1000;
// Reserved address space: only the pages the parser touches are used.
const size_t READ_STACK_BYTES = size_t(64) << 20;
const size_t SMALL_READ_STACK_BYTES = size_t(16) << 20;
// What the parser may use no more of; Coin's frames between two node
// names are far smaller.
const size_t STACK_MARGIN = size_t(1) << 20;

std::string
quoted(const std::string & name)
{
  return "'" + name + "'";
}

std::string
tooDeep(void)
{
  return "the scene nests deeper than " + std::to_string(MAX_SCENE_NESTING) + " levels";
}

// The lowest address the calling thread's stack may grow to, plus the
// margin.
const char *
stackLimit(void)
{
  pthread_attr_t attributes;
  void * low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return nullptr;
  pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return size > 2 * STACK_MARGIN ? static_cast<const char *>(low) + STACK_MARGIN : nullptr;
}

// The SoInput of a guarded read: Coin asks it to push the file each File
// node names, and to read the name of each node.
class GuardedInput : public SoInput {
public:
  GuardedInput(const struct stat & top, const char * limit) : limit(limit)
  {
    this->reading.push_back({ top.st_dev, top.st_ino });
  }

  SbBool pushFile(const char * name) override
  {
    struct stat status;
    std::string found;
    for (const std::string & candidate : candidates(name)) {
      const PyxOpenFile file(candidate.c_str());
      if (file.kind()) {
        return this->refuse("its File node names " + quoted(candidate) + ", " + file.kind() +
                            ", not a regular file");
      }
      if (found.empty() && file.isOpen() && fstat(file.descriptor(), &status) == 0) {
        found = candidate;
      }
    }
    if (found.empty()) return SoInput::pushFile(name);
    for (const auto & open : this->reading) {
      if (open.first == status.st_dev && open.second == status.st_ino) {
        return this->refuse("its File node names " + quoted(found) +
                            ", which is being read already (a scene that includes itself)");
      }
    }
    // Files that each include the next twice would be read 2^n times.
    if (++this->included > MAX_INCLUDED_FILES) {
      return this->refuse("its File nodes read more than " +
                          std::to_string(MAX_INCLUDED_FILES) + " files");
    }
    if (!SoInput::pushFile(name)) return FALSE;
    this->reading.push_back({ status.st_dev, status.st_ino });
    return TRUE;
  }

  SbBool popFile(void) override
  {
    if (this->reading.size() > 1) this->reading.pop_back();
    return SoInput::popFile();
  }

  SbBool read(SbName & name, SbBool validident) override
  {
    // The frame itself, not a local a sanitizer may keep elsewhere.
    const char * here = static_cast<const char *>(__builtin_frame_address(0));
    if (this->limit && here < this->limit) {
      return this->refuse(tooDeep());
    }
    return SoInput::read(name, validident);
  }
  using SoInput::read;

  std::string problem;

private:
  // Where Coin may look for a file a File node names: as it is, and in
  // each folder it searches.
  static std::vector<std::string> candidates(const char * name)
  {
    std::vector<std::string> paths = { name };
    if (name[0] == '/') return paths;
    const SbStringList & folders = SoInput::getDirectories();
    for (int i = 0; i < folders.getLength(); i++) {
      paths.push_back(std::string(folders[i]->getString()) + "/" + name);
    }
    return paths;
  }

  SbBool refuse(const std::string & cause)
  {
    if (this->problem.empty()) this->problem = cause;
    return FALSE;
  }

  const char * limit;
  std::vector<std::pair<dev_t, ino_t>> reading;
  int included = 0;
};

// How many levels of groups the scene holds, counted without recursion.
int
nestingOf(SoNode * root)
{
  std::vector<std::pair<SoNode *, int>> pending = { { root, 1 } };
  int deepest = 0;
  while (!pending.empty()) {
    const std::pair<SoNode *, int> next = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, next.second);
    if (deepest > MAX_SCENE_NESTING) break;
    const SoChildList * children = next.first->getChildren();
    for (int i = 0; children && i < children->getLength(); i++) {
      pending.push_back({ (*children)[i], next.second + 1 });
    }
  }
  return deepest;
}

// Coin's read errors end in "Occurred at line N in FILE"; the first
// error tells what and where.
std::string
parseFailure(const std::string & name)
{
  const std::vector<std::string> & errors = Messages::readErrors();
  if (errors.empty()) return name + ": not an Inventor scene file";
  std::string text = errors.front();
  const char * const PREFIX = "Coin read error: ";
  if (text.compare(0, strlen(PREFIX), PREFIX) == 0) text = text.substr(strlen(PREFIX));
  const char * const WHERE = " Occurred at line ";
  size_t where = text.find(WHERE);
  if (where == std::string::npos) return name + ": cannot parse the scene: " + text;
  int line = atoi(text.c_str() + where + strlen(WHERE));
  return name + ": cannot parse the scene: line " + std::to_string(line) + ": " +
    text.substr(0, where);
}

struct Read {
  std::string path;
  SoSeparator * root = nullptr;
  std::vector<Post> posts;
  std::string error;
};

// The read itself, on the thread whose stack it watches. The posts are
// watched here: a watch belongs to its thread.
void
readGuarded(Read & read)
{
  const std::string name = quoted(read.path);
  struct stat top;
  if (stat(read.path.c_str(), &top) != 0) {
    read.error = name + ": " + strerror(errno);
    return;
  }
  Messages::beginWatch();
  GuardedInput input(top, stackLimit());
  SoSeparator * root = NULL;
  if (input.openFile(read.path.c_str(), TRUE)) root = SoDB::readAll(&input);
  if (root) root->ref();
  // A read that failed part way (a corrupt binary file) still returns
  // what it made of the start, with Coin's read errors.
  if (!input.problem.empty()) read.error = name + ": " + input.problem;
  else if (!root || !Messages::readErrors().empty()) read.error = parseFailure(name);
  else if (nestingOf(root) > MAX_SCENE_NESTING) {
    read.error = name + ": " + tooDeep();
  }
  read.posts = Messages::endWatch();
  // Freeing a deep scene recurses as deep as reading it did.
  if (!read.error.empty() && root) root->unref();
  else read.root = root;
}

void *
readOnThread(void * read)
{
  readGuarded(*static_cast<Read *>(read));
  return nullptr;
}

// Runs the read on a thread with a large stack, or, where the address
// space allows none, on the calling one (whose stack is watched too).
void
runRead(Read & read)
{
  for (size_t stack : { READ_STACK_BYTES, SMALL_READ_STACK_BYTES }) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, stack) == 0 &&
      pthread_create(&thread, &attributes, readOnThread, &read) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
      pthread_join(thread, nullptr);
      return;
    }
  }
  readGuarded(read);
}

} // namespace

SoSeparator *
readSceneFile(const std::string & path, std::vector<Post> & posts, std::string & error)
{
  Read read;
  read.path = path;
  runRead(read);
  posts = std::move(read.posts);
  error = read.error;
  return read.root;
}

} // namespace orvane_tools
