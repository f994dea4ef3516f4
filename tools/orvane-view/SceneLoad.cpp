#include "SceneLoad.h"

#include <cassert>

#include <QFileInfo>

namespace orvane_view {

using namespace orvane_tools;

SceneLoad::SceneLoad(const Options & options, QObject * parent)
  : QObject(parent), input(options.input), loaded(new ShownScene), cancelled(false)
{
  this->loaded->options = options;
}

void
SceneLoad::start(void)
{
  assert(!this->thread.joinable());
  this->thread = std::thread(&SceneLoad::run, this);
}

SceneLoad::~SceneLoad()
{
  this->cancel();
  if (this->thread.joinable()) this->thread.join();
}

void
SceneLoad::cancel(void)
{
  this->cancelled.store(true);
}

// On the load's thread: the signals are queued to the window's.
void
SceneLoad::run(void)
{
  LoadProgress progress;
  progress.cancelled = &this->cancelled;
  progress.report = [this](LoadStage stage, size_t done, size_t total) {
    emit this->progressed(int(stage), qulonglong(done), qulonglong(total));
  };
  this->prepared = prepareScene(this->loaded->options, this->loaded->scene, this->error, &progress);
  emit this->finished();
}

std::unique_ptr<ShownScene>
SceneLoad::build(std::string & error)
{
  if (this->thread.joinable()) this->thread.join();
  if (!this->prepared || !buildScene(this->loaded->options, this->loaded->scene, this->error)) {
    error = this->error;
    return nullptr;
  }
  return std::move(this->loaded);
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
