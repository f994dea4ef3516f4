#ifndef ORVANE_VIEW_SCENELOAD_H
#define ORVANE_VIEW_SCENELOAD_H

// A scene being loaded on a thread of its own while the window goes on
// drawing the scene shown: the file is read and its voxels windowed
// there (no node is made), and the scene graph is made on the window's
// thread once that is done. Progress and the end arrive as signals on
// the window's thread.

#include <atomic>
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
  // A load of the input of `options`, to be started.
  SceneLoad(const orvane_tools::Options & options, QObject * parent = nullptr);
  // Stops the load, waiting for its thread.
  ~SceneLoad();

  // Starts the load's thread: connect to the signals first.
  void start(void);
  // Asks the load to stop; it then finishes, failing, at its next step.
  void cancel(void);
  bool isCancelled(void) const { return this->cancelled.load(); }
  const std::string & getInput(void) const { return this->input; }

  // After finished(): makes the scene graph of a prepared load. Returns
  // the scene, or null with the cause in error.
  std::unique_ptr<ShownScene> build(std::string & error);

  // The stage a progress is in, in words: "Reading 'head.vol'".
  static QString stageText(orvane_tools::LoadStage stage, const std::string & input);

signals:
  // done of total (0: unknown) in the stage: bytes read, slices windowed.
  void progressed(int stage, qulonglong done, qulonglong total);
  void finished(void);

private:
  void run(void);

  const std::string input;
  std::unique_ptr<ShownScene> loaded;
  bool prepared = false;
  std::string error;
  std::atomic<bool> cancelled;
  std::thread thread;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_SCENELOAD_H
