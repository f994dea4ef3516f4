#ifndef ORVANE_VIEW_SCENELOAD_H
#define ORVANE_VIEW_SCENELOAD_H

// A scene being loaded on a thread of its own while the window goes on
// drawing the scene shown: the file is read and its voxels windowed
// there (no node is made), and the scene graph is made on the window's
// thread once that is done. Progress and the end arrive as signals on
// the window's thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QObject>
#include <QString>

#include "Options.h"
#include "SceneLoader.h"
#include "ShownScene.h"

namespace orvane_view {

class SceneLoad : public QObject {
  Q_OBJECT

public:
  // How a load prepares its scene on its thread: prepareScene(), or what
  // a test puts in its place.
  typedef std::function<bool(const orvane_tools::Options &, orvane_tools::LoadedScene &,
                             std::string &, const orvane_tools::LoadProgress *)> Prepare;

  // A load of the input of `options`, to be started.
  SceneLoad(const orvane_tools::Options & options, QObject * parent = nullptr,
            Prepare prepare = orvane_tools::prepareScene);
  // Cancels the load and waits a moment for its thread; a thread that
  // does not end then (inside a library call that cannot be cancelled)
  // is left to finish on its own, telling no one.
  ~SceneLoad();

  // Starts the load's thread: connect to the signals first.
  void start(void);
  // Asks the load to stop; it then finishes, failing, at its next step.
  void cancel(void);
  bool isCancelled(void) const;
  const std::string & getInput(void) const { return this->input; }

  // After finished(): makes the scene graph of a prepared load. Returns
  // the scene, or null with the cause in error.
  std::unique_ptr<ShownScene> build(std::string & error);

  // Whether a load's thread was left running: the process then ends
  // without running the destructors of statics that thread may use.
  static bool leftThreadRunning(void);

  // The stage a progress is in, in words: "Reading 'head.vol'".
  static QString stageText(orvane_tools::LoadStage stage, const std::string & input);

signals:
  // done of total (0: unknown) in the stage: bytes read, slices windowed.
  void progressed(int stage, qulonglong done, qulonglong total);
  void finished(void);

private:
  struct Work;
  static void run(std::shared_ptr<Work> work, Prepare prepare);
  // Has the owner, if it still exists, emit signal on its own thread.
  static void tellOwner(Work & work, const std::function<void(SceneLoad *)> & signal);

  const std::string input;
  // Shared with the thread, which may outlive this.
  std::shared_ptr<Work> work;
  Prepare prepare;
  std::thread thread;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_SCENELOAD_H
