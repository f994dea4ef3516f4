/*
 * Joins the 3D view, the MPR layout, the transfer panel, the menus and the message log into the
 * viewer's main window. A file opened while it runs is loaded by a SceneLoad, whose signals feed a
 * progress dialog; loadEnded then builds the scene and showLoaded swaps it in. The window owns the
 * shown scene, its slices and its crop box, while the views and the panel are handed plain
 * pointers, so they are detached before those objects go. Edits in the panel, the ruler and the
 * crop box come back through signals and callbacks that schedule redraws.
 */
#include "ViewerWindow.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <cmath>

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "CropBox.h"
#include "ElidedLabel.h"
#include "MprLayout.h"
#include "SlicePane.h"
#include "WindowLevelDrag.h"
#include "ViewerActions.h"
#include "Messages.h"
#include "PngWriter.h"
#include "OrthoSlices.h"
#include "SceneLoad.h"
#include "TransferPanel.h"
#include "VolumeViewer.h"
#include "VoxelText.h"

namespace orvane_view {

using namespace orvane_tools;

namespace {

// The longest texts of the frame-time read-out and the value under the
// pointer.
const char * const LONGEST_FRAME_TIME = "0000.0 ms/frame, 000.0 fps at 1/8 size";
const char * const LONGEST_VALUE = "voxel (00000, 00000, 00000): 000000  at R -000.0, A -000.0, S -000.0 mm";
// How long a snapshot waits for its frame.
const int SNAPSHOT_TIMEOUT_MS = 60000;
const int SNAPSHOT_POLL_MS = 20;
// The files the viewer reads (DICOM files often have no extension).
QString
openFilters(void)
{
  return QString("Volumes and scenes (%1 *.iv);;All files (*)")
    .arg(QString::fromStdString(PyxVolumeFileFormat::suffixPatterns()));
}
// How often, and how long after a resize, the window's fit to the 3D
// view's size is checked.
const int FIT_TRIES = 10;
const int FIT_CHECK_MS = 50;
// A load shorter than this shows no progress.
const int PROGRESS_DELAY_MS = 400;
// The progress bar's steps over a stage of known length.
const int PROGRESS_STEPS = 1000;

// A megabyte is 1024 * 1024 bytes here: 1572864 bytes give "1.5".
QString
megabytes(qulonglong bytes)
{
  return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// PREFIX N EXTENSION in the current folder for the first N from `next`
// on that names no file yet; next moves past it.
std::string
unused_file_name(const char * prefix, int & next, const char * extension)
{
  // With next at 1 and file 1 already there, this returns file 2 and leaves next at 3. The number
  // is used up even if the caller's write then fails.
  std::string file;
  do {
    file = prefix + std::to_string(next++) + extension;
  } while (QFile::exists(QString::fromStdString(file)));
  return file;
}

} // namespace

// The layout comes first because the 3D view is built inside one of its cells. The callbacks set
// on the viewer read the labels and the log through this when they run, so no frame, value or
// ruler text may arrive before those widgets are made further down.
ViewerWindow::ViewerWindow(const Options & options)
  : options(options), progressdelay(PROGRESS_DELAY_MS)
{
  this->setWindowTitle("orvane-view");
  this->mpr = new MprLayout(this);
  this->viewer = new VolumeViewer(this->mpr->getViewCell());
  this->mpr->setView(this->viewer->getWidget());
  this->setCentralWidget(this->mpr);
  this->viewer->setFrameCallback([this](double seconds, bool interactive) {
    this->frameDrawn(seconds, interactive);
  });
  this->viewer->setValueCallback([this](const std::string & text) {
    this->value->setText(QString::fromStdString(text));
  });

  this->viewer->setRulerCallback([this](const std::string & text) {
    this->message->setFullText(QString::fromStdString(text));
    this->log->appendPlainText(QString::fromStdString(text));
  });

  this->frametime = new QLabel(this);
  this->value = new QLabel(this);
  // As wide as their longest texts from the start: a text that changes
  // with each frame or pointer move never resizes the window.
  this->frametime->setMinimumWidth(this->frametime->fontMetrics().horizontalAdvance(LONGEST_FRAME_TIME));
  this->value->setMinimumWidth(this->value->fontMetrics().horizontalAdvance(LONGEST_VALUE));
  // The message line takes what the read-outs leave, elided with the
  // whole text as its tooltip (and in the Messages pane).
  this->message = new ElidedLabel(this);
  this->message->setObjectName("status-message");
  this->statusBar()->addWidget(this->message, 1);
  this->statusBar()->addPermanentWidget(this->value);
  this->statusBar()->addPermanentWidget(this->frametime);

  QDockWidget * dock = new QDockWidget("Messages", this);
  dock->setObjectName("messages");
  this->log = new QPlainTextEdit(dock);
  this->log->setReadOnly(true);
  // Beyond 1000 lines the oldest are dropped, so a long session's messages do not grow without
  // end.
  this->log->setMaximumBlockCount(1000);
  dock->setWidget(this->log);
  this->addDockWidget(Qt::BottomDockWidgetArea, dock);

  QDockWidget * transfer = new QDockWidget("Transfer function", this);
  transfer->setObjectName("transfer");
  this->panel = new TransferPanel(transfer);
  transfer->setWidget(this->panel);
  this->addDockWidget(Qt::RightDockWidgetArea, transfer);
  // An edit in the panel has already changed the shown scene's options or look when this signal
  // comes; what is left is to bring the slice panes and the 3D view up to date.
  connect(this->panel, &TransferPanel::changed, this, [this]() {
    this->mpr->followLook();
    this->viewer->scheduleEditRedraw();
  });
  // One drag object serves the 3D view and the slice panes and is built on the panel, so a drag in
  // any of them works on the same window as the histogram.
  this->windowdrag.reset(new WindowLevelDrag(this->panel));
  this->windowdrag->setTextCallback([this](const std::string & text) {
    this->message->setFullText(QString::fromStdString(text));
  });
  this->viewer->setWindowDrag(this->windowdrag.get());
  this->mpr->setWindowDrag(this->windowdrag.get());
  // The ruler belongs to the 3D view and is shared with the panes. Its change callback therefore
  // redraws both sides, whichever one the line was changed in.
  this->mpr->setRuler(&this->viewer->getRuler());
  this->viewer->getRuler().setChangeCallback([this]() {
    this->viewer->scheduleRedraw();
    this->mpr->redraw();
  });
  this->mpr->setPointCallback([this](const SbVec3s & voxel) { this->mprPointMoved(voxel); });
  this->mpr->setValueCallback([this](const std::string & text) {
    this->value->setText(QString::fromStdString(text));
  });
  this->viewer->setDecoration(!options.mpr);
  this->mpr->setMprShown(options.mpr);

  this->makeActions();
  // Registered after the log and the message line exist, since libraryPost writes to both. The
  // listener gets this as a bare pointer, which the destructor has to take back.
  Messages::setListener(&ViewerWindow::onPost, this);
  this->viewer->setViewSize(SbVec2s(short(options.width), short(options.height)));
}

// The 3D view at the size asked for, as orvane-render draws its images:
// the window grows or shrinks by what the view lacks or has too much (by
// twice that in the MPR layout, whose panes share it). The layout
// reaches the view after the window's resize, so the fit is checked
// again a few times until it holds.
void
ViewerWindow::fitViewSize(void)
{
  const QSize drawn = this->viewer->getGLWidget()->size();
  const QSize wanted(this->options.width, this->options.height);
  // The count bounds the loop where the size cannot be reached, as on a screen that is too small:
  // ten tries 50 ms apart end after about half a second. A view of 700 x 500 with 800 x 600 wanted
  // grows the window by 100 x 100, or by 200 x 200 in the MPR layout.
  if (drawn == wanted || this->fits >= FIT_TRIES) return;
  this->fits++;
  const int share = this->mpr->isMprShown() ? 2 : 1;
  this->resize(this->size() + (wanted - drawn) * share);
  QTimer::singleShot(FIT_CHECK_MS, this, &ViewerWindow::fitViewSize);
}

// Fits the view at the first show alone, so a window hidden and shown again keeps the size the
// user gave it. The zero timer lets the event loop run before the view's size is read.
void
ViewerWindow::showEvent(QShowEvent * event)
{
  QMainWindow::showEvent(event);
  if (!this->fitted) {
    this->fitted = true;
    this->fits = 0;
    QTimer::singleShot(0, this, &ViewerWindow::fitViewSize);
  }
}

ViewerWindow::~ViewerWindow()
{
  // The load's thread ends before anything it might tell goes.
  this->cancelLoad();
  // From here on a post no longer reaches libraryPost, which would write to widgets that are being
  // torn down.
  Messages::setListener(nullptr, nullptr);
  // The views let go of the scene first, then the slices and the crop box go, which were built on
  // the scene's root, and the scene itself last. Freeing the scene earlier would leave them with
  // pointers into it.
  this->viewer->releaseScene();
  this->mpr->releaseScene();
  this->viewer->setSlices(nullptr);
  this->slices.reset();
  this->cropbox.reset();
  this->shown.reset();
  delete this->viewer;
}

void
ViewerWindow::makeActions(void)
{
  // A local map is enough: each handler is copied into its action's connection. The keys are the
  // ids of VIEWER_ACTIONS, and a row without a handler makes handlers.at throw as the window is
  // constructed.
  const std::map<std::string, std::function<void()>> handlers = {
    { "open", [this]() { this->chooseFile(); } },
    { "open-folder", [this]() { this->chooseFolder(); } },
    { "screenshot", [this]() { this->saveScreenshot(); } },
    { "quit", [this]() { this->close(); } },
    { "slices", [this]() {
        if (!this->slices) return;
        this->slices->setShown(!this->slices->isShown());
        this->viewer->scheduleRedraw();
        this->viewer->showValueUnderPointer();
      } },
    { "slice-axis", [this]() {
        // The axes go round: 0, 1, 2 and back to 0.
        if (this->slices) this->slices->setCurrentAxis((this->slices->getCurrentAxis() + 1) % 3);
      } },
    { "slice-forward", [this]() { this->moveSlice(1); } },
    { "slice-back", [this]() { this->moveSlice(-1); } },
    { "orientation", [this]() {
        const bool shown = !this->viewer->isOrientationShown();
        this->viewer->setOrientationShown(shown);
        this->mpr->setOrientationShown(shown);
      } },
    { "layout", [this]() { this->setMprShown(!this->mpr->isMprShown()); } },
    { "crosshair", [this]() { this->mpr->setCrosshairShown(!this->mpr->isCrosshairShown()); } },
    { "legend", [this]() {
        const bool shown = !this->viewer->isLegendShown();
        this->viewer->setLegendShown(shown);
        this->mpr->setLegendShown(shown);
      } },
    { "annotate", [this]() {
        const bool shown = !this->viewer->isAnnotationShown();
        this->viewer->setAnnotationShown(shown);
        this->mpr->setAnnotationShown(shown);
      } },
    { "ruler", [this]() { this->viewer->setRulerOn(!this->viewer->isRulerOn()); } },
    { "crop-box", [this]() { this->toggleCropBox(); } },
    { "save-ruler", [this]() { this->saveRuler(); } },
    { "alpha", [this]() { this->panel->setComposition(Composition::ALPHA); } },
    { "mip", [this]() { this->panel->setComposition(Composition::MIP); } },
    { "sum", [this]() { this->panel->setComposition(Composition::SUM); } },
  };
  std::map<std::string, QMenu *> menus;
  for (size_t i = 0; i < VIEWER_ACTION_COUNT; i++) {
    const ViewerAction & entry = VIEWER_ACTIONS[i];
    // A reference into the map, so the menu made at a title's first row is stored and found again
    // by later rows with that title. A new entry starts as null, and the menu bar's order is that
    // of the first rows: File, then View.
    QMenu *& menu = menus[entry.menu];
    if (!menu) menu = this->menuBar()->addMenu(entry.menu);
    if (entry.separatorbefore) menu->addSeparator();
    QAction * action = menu->addAction(entry.text, this, handlers.at(entry.id));
    action->setObjectName(entry.id);
    action->setShortcut(QKeySequence(entry.keys));
    // Keys work wherever the focus is (the transfer panel's fields too).
    if (strcmp(entry.id, "quit") != 0) action->setShortcutContext(Qt::ApplicationShortcut);
  }
}

// The box's drags reach it while the viewer picks rather than turns the
// view; Esc switches between the two, as in any examiner viewer.
void
ViewerWindow::toggleCropBox(void)
{
  // There is a crop box only for a scene that has a cut; without one the action does nothing.
  if (!this->cropbox) return;
  const bool shown = !this->cropbox->isShown();
  this->cropbox->setShown(shown);
  this->viewer->setViewing(!shown);
  this->message->setFullText(QString::fromStdString(
    shown ? this->cropbox->text() + " (drag the tabs on the box's edges; Esc turns the view)"
          : this->cropbox->text()));
  this->viewer->scheduleRedraw();
}

void
ViewerWindow::setMprShown(bool shown)
{
  // Four panes of one size: the 3D view without its thumbwheels.
  this->viewer->setDecoration(!shown);
  this->mpr->setMprShown(shown);
  // Showing or hiding the panes changes the view's share of the window, so the fit starts over
  // with a full set of tries. Those spent on an earlier fit would otherwise stop it at once.
  this->fits = 0;
  QTimer::singleShot(0, this, &ViewerWindow::fitViewSize);
}

// The 3D view's slices are at the point: redrawn where shown.
void
ViewerWindow::mprPointMoved(const SbVec3s & voxel)
{
  if (this->slices && this->slices->isShown()) this->viewer->scheduleEditRedraw();
  // The voxel's position in the world comes from the axial pane, and the text shows it beside the
  // voxel and its value. The shown scene is read without a check, so a point may come from the
  // layout only while a scene is shown.
  const SbVec3f world = this->mpr->getPane(MprLayout::AXIAL)->voxelCentre(voxel);
  this->value->setText(QString::fromStdString("crosshair at " + voxelText(this->shown->scene, voxel, world)));
}

void
ViewerWindow::moveSlice(int step)
{
  // Hidden slices stay where they are, so Page Up and Page Down have no unseen effect.
  if (!this->slices || !this->slices->isShown()) return;
  this->slices->move(this->slices->getCurrentAxis(), step);
  this->viewer->scheduleEditRedraw();
  this->viewer->showValueUnderPointer();
}

// Loads and builds in one call on the calling thread. The options are copied into the new
// ShownScene first and loadScene works on that copy, so the caller's stay as they were. On failure
// the result is null, and badoption, where given, is written; on success it is left untouched.
std::unique_ptr<ShownScene>
ViewerWindow::load(const Options & options, std::string & error, bool * badoption)
{
  std::unique_ptr<ShownScene> loaded(new ShownScene);
  loaded->options = options;
  if (!loadScene(loaded->options, loaded->scene, error)) {
    if (badoption) *badoption = loaded->scene.badoption;
    return nullptr;
  }
  return loaded;
}

void
ViewerWindow::showLoaded(std::unique_ptr<ShownScene> loaded)
{
  // Everything that points into the old scene is detached before the assignment to shown frees it.
  // Anything added later that keeps a pointer to the scene, its slices or its crop box has to be
  // detached here too.
  this->viewer->showScene(nullptr, nullptr);
  this->mpr->releaseScene();
  this->viewer->setSlices(nullptr);
  this->panel->setScene(nullptr);
  this->slices.reset();
  // A shown crop box had switched the viewer from turning to picking. Without this the next scene
  // could not be turned until Esc is pressed.
  if (this->cropbox && this->cropbox->isShown()) this->viewer->setViewing(TRUE);
  this->cropbox.reset();
  this->shown = std::move(loaded);
  // Cleared before the new scene is handed to the views, so a text found here later comes from
  // this scene and not from the one before.
  this->outofmemory.clear();
  if (this->shown->scene.look) {
    // Made before the MPR layout gets the scene, because the layout is handed these same slices. A
    // scene without a look has none, and the pointer passed on is then null.
    this->slices.reset(new OrthoSlices(this->shown->scene.root, this->shown->scene.dimensions));
    this->viewer->setSlices(this->slices.get());
  }
  if (this->shown->scene.cut) {
    this->cropbox.reset(new CropBox(this->shown->scene.root, *this->shown->scene.cut,
                                    this->shown->scene.dimensions));
    this->cropbox->setChangedCallback([this]() {
      this->viewer->scheduleEditRedraw();
      this->message->setFullText(QString::fromStdString(this->cropbox->text()));
    });
  }
  this->viewer->showScene(&this->shown->options, &this->shown->scene);
  this->mpr->showScene(this->shown.get(), this->slices.get());
  this->panel->setScene(this->shown.get());
  const std::string & input = this->shown->options.input;
  this->setWindowTitle(QString("orvane-view - %1")
                       .arg(input.empty() ? QString("built-in volume") : QString::fromStdString(input)));
}

// Blocks until the scene is loaded and shown, and reports failure to the caller with no dialog.
// openInitial loads the same options in the background and ends with loadFinished instead.
bool
ViewerWindow::loadInitial(std::string & error, bool * badoption)
{
  std::unique_ptr<ShownScene> loaded = this->load(this->options, error, badoption);
  if (!loaded) return false;
  this->showLoaded(std::move(loaded));
  return true;
}

void
ViewerWindow::openInitial(void)
{
  this->startLoad(this->options);
}

void
ViewerWindow::openFile(const QString & path)
{
  // The options of the shown scene carry over, with the edits made in the panel, such as the
  // colour map or the opacity. Before a first scene is shown, those the window was made with are
  // used.
  Options options = this->shown ? this->shown->options : this->options;
  setInput(options, path.toStdString());
  this->startLoad(options);
}

void
ViewerWindow::startLoad(const Options & options)
{
  // One load at a time: a new one ends the one still running. The connections below are made
  // before start(), so no signal of the new load is missed.
  this->cancelLoad();
  this->loading = new SceneLoad(options, this);
  connect(this->loading, &SceneLoad::progressed, this, &ViewerWindow::showProgress);
  connect(this->loading, &SceneLoad::finished, this, &ViewerWindow::loadEnded);
  // Not modal: the scene shown can be turned while the new one loads.
  this->progress = new QProgressDialog(SceneLoad::stageText(LoadStage::READING, options.input),
                                       "Cancel", 0, 0, this);
  this->progress->setWindowTitle("orvane-view");
  this->progress->setWindowModality(Qt::NonModal);
  // By default the dialog resets and hides when its value reaches the maximum. The end of one
  // stage would do that while later stages still run.
  this->progress->setAutoClose(false);
  this->progress->setAutoReset(false);
  this->progress->setMinimumDuration(this->progressdelay);
  connect(this->progress, &QProgressDialog::canceled, this->loading, &SceneLoad::cancel);
  // The dialog's own timer, which shows it after the delay, starts at
  // its first value.
  this->progress->setValue(0);
  // A delay of zero shows the dialog at once instead of waiting for its timer.
  if (this->progressdelay == 0) this->progress->show();
  this->loading->start();
}

void
ViewerWindow::cancelLoad(void)
{
  // The scene shown stays as it is. This emits no loadFinished itself, so a load replaced by
  // startLoad is not reported from here.
  if (!this->loading) return;
  delete this->loading;   // waits a moment for its thread
  this->loading = nullptr;
  delete this->progress;
  this->progress = nullptr;
}

void
ViewerWindow::showProgress(int stage, qulonglong done, qulonglong total)
{
  if (!this->progress) return;
  const LoadStage what = LoadStage(stage);
  QString text = SceneLoad::stageText(what, this->loading->getInput());
  if (what == LoadStage::READING && total > 0) {
    text += QString(": %1 of %2 MB").arg(megabytes(done)).arg(megabytes(total));
  }
  else if (what == LoadStage::WINDOWING) {
    text += QString(": %1 of %2").arg(done).arg(total);
  }
  this->progress->setLabelText(text);
  // A total of 0 means the length is unknown, and the range 0 to 0 turns the bar into a busy
  // indicator. It also keeps the division below from dividing by zero.
  if (total == 0) {
    this->progress->setRange(0, 0);
  }
  else {
    this->progress->setRange(0, PROGRESS_STEPS);
    // Scaled to steps because byte counts can exceed the bar's int range: 52428800 of 209715200
    // bytes gives step 250 of 1000, beside the text "50.0 of 200.0 MB".
    this->progress->setValue(int(done * PROGRESS_STEPS / total));
  }
  emit this->loadProgress(stage, done, total);
}

// The scene graph is made here, on the thread that draws, and replaces
// the scene shown at once.
void
ViewerWindow::loadEnded(void)
{
  // The end of a load given up since is not this one's.
  SceneLoad * load = this->loading;
  // Also returns when called directly rather than by a signal, as sender() is then null.
  if (!load || sender() != load) return;
  this->loading = nullptr;
  this->progress->hide();
  this->progress->deleteLater();
  this->progress = nullptr;
  std::unique_ptr<ShownScene> loaded;
  const bool cancelled = load->isCancelled();
  std::string error;
  if (!cancelled) loaded = load->build(error);
  // Deleted later and not at once, because this slot was called by a signal of that very object.
  load->deleteLater();
  // Noted before the move below, which leaves loaded null whether or not the build worked.
  const bool built = loaded != nullptr;
  if (built) {
    this->showLoaded(std::move(loaded));
  }
  else if (cancelled) {
    this->message->setFullText("Loading cancelled");
  }
  else {
    this->openFailed(error);
  }
  // Sent last, when the new scene is already in place. False stands for a cancelled load as well
  // as a failed one, and in both cases the old scene is still shown.
  emit this->loadFinished(built);
}

void
ViewerWindow::openFailed(const std::string & error)
{
  this->log->appendPlainText(QString::fromStdString("error: " + error));
  QMessageBox * box = new QMessageBox(QMessageBox::Critical, "orvane-view",
                                      QString::fromStdString("Cannot open " + error), QMessageBox::Ok,
                                      this);
  // open() returns without waiting for the user, so loadFinished follows while the box is still
  // up. The box then frees itself when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void
ViewerWindow::chooseFile(void)
{
  const QString path = QFileDialog::getOpenFileName(this, "Open a volume or scene", QString(), openFilters());
  if (!path.isEmpty()) this->openFile(path);
}

// A DICOM series is a folder of slices, which the file dialog cannot open.
void
ViewerWindow::chooseFolder(void)
{
  const QString path = QFileDialog::getExistingDirectory(this, "Open a folder (a DICOM series, numbered TIFF pages)");
  if (!path.isEmpty()) this->openFile(path);
}

bool
ViewerWindow::writeImage(const std::string & file, std::string & error)
{
  // The image has the view's present size in pixels, not the size of the options, which snapshot
  // uses. A view that has drawn no frame yet is refused before drawImage is tried.
  const SbVec2s size = this->viewer->getViewportRegion().getViewportSizePixels();
  if (this->viewer->getFrameCount() == 0 || !this->viewer->drawImage(size[0], size[1])) {
    error = "nothing drawn yet";
    return false;
  }
  return writePng(file, this->viewer->getImageWidth(), this->viewer->getImageHeight(),
                  this->viewer->getImage(), error);
}

void
ViewerWindow::saveScreenshot(void)
{
  const std::string file = unused_file_name("orvane-view_", this->screenshots, ".png");
  std::string error;
  if (this->writeImage(file, error)) {
    this->message->setFullText(QString::fromStdString("wrote " + file));
    this->log->appendPlainText(QString::fromStdString("wrote " + file));
  }
  else {
    this->message->setFullText(QString::fromStdString("cannot write " + file + ": " + error));
  }
}

void
ViewerWindow::saveRuler(void)
{
  const std::string file = unused_file_name("orvane-view_ruler_", this->rulerfiles, ".iv");
  std::string error;
  const std::string text = this->viewer->writeRuler(file, error)
    ? "wrote " + file : "cannot write " + file + ": " + error;
  this->message->setFullText(QString::fromStdString(text));
  this->log->appendPlainText(QString::fromStdString(text));
}

void
ViewerWindow::snapshot(const std::string & file, std::function<void(bool, const std::string &)> done)
{
  // After the window's first frame: the GL context is then complete.
  const int width = this->options.width, height = this->options.height;
  // Shared, because the lambda's own copies are const. It counts polls, not clock time: 60000 / 20
  // gives up at the 3000th poll, and slow polls make the wait longer.
  auto waited = std::make_shared<int>(0);
  QTimer * poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [=]() {
    *waited += SNAPSHOT_POLL_MS;
    // The first frames may come in any order, so the 3D view and, when shown, the slice panes must
    // all have drawn one.
    const bool ready = this->viewer->getFrameCount() > 0 && this->mprDrawn();
    if (!ready && *waited < SNAPSHOT_TIMEOUT_MS) return;
    // Stopped before anything is drawn, so the paths below run once and done is called a single
    // time. The timer is deleted later because this runs inside its own signal.
    poll->stop();
    poll->deleteLater();
    std::string error = "the 3D view was not drawn";
    std::vector<uint8_t> grid;
    const bool mpr = this->mpr->isMprShown();
    // After a timeout ready is false, so nothing is drawn and done gets the text set above. The
    // outofmemory check comes after the drawing, since the drawing itself can post that message.
    const bool drawn = ready && (mpr ? this->drawMprImage(width, height, grid)
                                     : this->viewer->drawImage(width, height));
    if (!drawn) {
      done(false, error);
      return;
    }
    // An image without the volume would pass for the scene.
    if (!this->outofmemory.empty()) {
      // The empty error tells this case from the others. The message itself went to the log when
      // libraryPost took it in.
      done(false, std::string());
      return;
    }
    if (mpr) {
      // Four images of width x height, two by two: 800 x 600 gives a file of 1600 x 1200.
      done(writePng(file, 2 * width, 2 * height, grid, error), error);
      return;
    }
    const bool written = writePng(file, width, height, this->viewer->getImage(), error);
    done(written, error);
  });
  poll->start(SNAPSHOT_POLL_MS);
}

bool
ViewerWindow::mprDrawn(void) const
{
  // With the layout hidden its panes are not waited for, as they may never draw a frame.
  if (!this->mpr->isMprShown()) return true;
  for (int plane = 0; plane < MprLayout::PLANE_COUNT; plane++) {
    if (this->mpr->getPane(MprLayout::Plane(plane))->getFrameCount() == 0) return false;
  }
  return true;
}

bool
ViewerWindow::drawMprImage(int width, int height, std::vector<uint8_t> & grid)
{
  // Four images at four bytes a pixel: 800 x 600 takes 7680000 bytes. The casts come before the
  // products so that large sizes do not overflow an int. If a pane fails later, the grid is left
  // partly filled and is not to be written.
  grid.assign(size_t(4) * size_t(width) * size_t(height) * 4, 0);
  if (!this->viewer->drawImage(width, height)) return false;
  MprGrid::place(this->viewer->getImage(), width, height, MprGrid::VIEW_ROW, MprGrid::VIEW_COLUMN, grid);
  for (int plane = 0; plane < MprGrid::PLANE_COUNT; plane++) {
    SlicePane * pane = this->mpr->getPane(MprGrid::Plane(plane));
    if (!pane->drawImage(width, height)) return false;
    int row = 0, column = 0;
    MprGrid::cellOf(MprGrid::Plane(plane), row, column);
    MprGrid::place(pane->getImage(), width, height, row, column, grid);
  }
  return true;
}

void
ViewerWindow::frameDrawn(double seconds, bool interactive)
{
  const double end =
    std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  this->clock.add(end, seconds, interactive);
  this->frametime->setText(QString::fromStdString(this->clock.text(this->viewer->getInteractiveDivisor())));
  // Asked again after each frame, so the panel names the path that frame was drawn on, even when
  // it changes without an edit.
  this->panel->setPathText(QString::fromStdString(this->viewer->getPathText()));
}

// Static, since the listener is a plain function with a pointer; window is the this given to
// setListener in the constructor.
void
ViewerWindow::onPost(const Post & post, void * window)
{
  static_cast<ViewerWindow *>(window)->libraryPost(post);
}

void
ViewerWindow::libraryPost(const Post & post)
{
  const QString line = QString("%1 in %2: %3").arg(orvane::severityName(post.severity))
    .arg(QString::fromStdString(post.source)).arg(QString::fromStdString(post.text));
  this->log->appendPlainText(line);
  // Informational posts go to the log alone, so they do not push a warning or an error off the
  // message line.
  if (post.severity != SoDebugError::INFO) this->message->setFullText(line);
  std::string outofmemory;
  // The first out-of-memory text is kept until showLoaded clears it; later ones are logged but do
  // not replace it.
  if (this->outofmemory.empty() && Messages::isOutOfMemory(post, outofmemory)) {
    this->outofmemory = outofmemory;
  }
}

QString
ViewerWindow::getStatusMessage(void) const
{
  // The whole text, even where the line on screen is cut short.
  return this->message->getFullText();
}

QString
ViewerWindow::getStatusValue(void) const
{
  return this->value->text();
}

QString
ViewerWindow::getFrameTimeText(void) const
{
  return this->frametime->text();
}

QString
ViewerWindow::getLog(void) const
{
  return this->log->toPlainText();
}

} // namespace orvane_view
