#include "SceneLoad.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QFileInfo>

namespace orvane_view {

using namespace orvane_tools;

namespace {

// How long quitting or opening another file waits for a cancelled load
// to end before leaving its thread behind.
const std::chrono::milliseconds CANCEL_WAIT(500);

std::atomic<bool> left_running(false);

} // namespace

// What the load's thread works on. The thread tells its owner, while
// there is one, under the lock.
struct SceneLoad::Work {
  std::atomic<bool> cancelled{ false };
  std::mutex mutex;
  std::condition_variable ended;
  SceneLoad * owner = nullptr;
  bool done = false;
  std::unique_ptr<ShownScene> loaded{ new ShownScene };
  bool prepared = false;
  std::string error;
};

SceneLoad::SceneLoad(const Options & options, QObject * parent, Prepare prepare)
  : QObject(parent), input(options.input), work(new Work), prepare(std::move(prepare))
{
  this->work->owner = this;
  this->work->loaded->options = options;
}

void
SceneLoad::start(void)
{
  assert(!this->thread.joinable());
  this->thread = std::thread(&SceneLoad::run, this->work, this->prepare);
}

SceneLoad::~SceneLoad()
{
  this->cancel();
  if (!this->thread.joinable()) return;
  bool done;
  {
    std::unique_lock<std::mutex> lock(this->work->mutex);
    this->work->owner = nullptr;
    done = this->work->ended.wait_for(lock, CANCEL_WAIT, [this] { return this->work->done; });
  }
  if (done) {
    this->thread.join();
    return;
  }
  this->thread.detach();
  left_running.store(true);
}

void
SceneLoad::cancel(void)
{
  this->work->cancelled.store(true);
}

bool
SceneLoad::isCancelled(void) const
{
  return this->work->cancelled.load();
}

bool
SceneLoad::leftThreadRunning(void)
{
  return left_running.load();
}

// The signal is posted to the owner's thread, never emitted here: a
// posted call to an object deleted meanwhile is dropped, and posting
// does not wait, so the lock is held only a moment.
void
SceneLoad::tellOwner(Work & work, const std::function<void(SceneLoad *)> & signal)
{
  std::lock_guard<std::mutex> lock(work.mutex);
  SceneLoad * owner = work.owner;
  if (!owner) return;
  QMetaObject::invokeMethod(owner, [owner, signal] { signal(owner); }, Qt::QueuedConnection);
}

// On the load's thread.
void
SceneLoad::run(std::shared_ptr<Work> work, Prepare prepare)
{
  LoadProgress progress;
  progress.cancelled = &work->cancelled;
  progress.report = [&work](LoadStage stage, size_t done, size_t total) {
    tellOwner(*work, [=](SceneLoad * owner) {
      emit owner->progressed(int(stage), qulonglong(done), qulonglong(total));
    });
  };
  work->prepared = prepare(work->loaded->options, work->loaded->scene, work->error, &progress);
  {
    std::lock_guard<std::mutex> lock(work->mutex);
    work->done = true;
    work->ended.notify_all();
  }
  tellOwner(*work, [](SceneLoad * owner) { emit owner->finished(); });
}

std::unique_ptr<ShownScene>
SceneLoad::build(std::string & error)
{
  if (this->thread.joinable()) this->thread.join();
  Work & work = *this->work;
  if (!work.prepared || !buildScene(work.loaded->options, work.loaded->scene, work.error)) {
    error = work.error;
    return nullptr;
  }
  return std::move(work.loaded);
}

QString
SceneLoad::stageText(LoadStage stage, const std::string & input)
{
  const QString name = input.empty()
    ? QString("the built-in volume")
    : QString("'%1'").arg(QFileInfo(QString::fromStdString(input)).fileName());
  switch (stage) {
  case LoadStage::READING: return QString("Reading %1").arg(name);
  case LoadStage::DECODING: return QString("Decoding %1").arg(name);
  case LoadStage::WINDOWING: return QString("Windowing the slices of %1").arg(name);
  }
  return name;
}

} // namespace orvane_view
