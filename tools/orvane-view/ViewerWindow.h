#ifndef ORVANE_VIEW_VIEWERWINDOW_H
#define ORVANE_VIEW_VIEWERWINDOW_H

// The main window of orvane-view: the examiner viewer, the status bar
// (frame time, the value under the pointer, the last library message)
// and a pane with every message of the library.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include <Inventor/SbVec3s.h>

#include "FrameClock.h"
#include "Messages.h"
#include "Options.h"
#include "SceneLoader.h"
#include "ShownScene.h"

class QLabel;
class QPlainTextEdit;
class QProgressDialog;

namespace orvane_view {

class CropBox;
class ElidedLabel;
class MprLayout;
class WindowLevelDrag;
class VolumeViewer;
class OrthoSlices;
class SceneLoad;
class TransferPanel;

class ViewerWindow : public QMainWindow {
  Q_OBJECT

public:
  // SoQt must be initialised.
  explicit ViewerWindow(const orvane_tools::Options & options);
  ~ViewerWindow();

  // Loads the input of the options (the built-in volume without one).
  // On failure returns false with the cause in error and shows nothing.
  // badoption, where given, tells a failure on an option that does not
  // fit the volume.
  bool loadInitial(std::string & error, bool * badoption = nullptr);
  // Loads the input of the options on a thread of its own, as openFile.
  void openInitial(void);
  // Starts loading `path` in place of the scene shown, with the other
  // options kept, and returns. The scene shown is drawn until the new one
  // is ready, a progress dialog shows for a load longer than the
  // progress delay, and loadFinished() tells the end. On failure the
  // scene shown stays and an error dialog tells why; a load cancelled
  // leaves it too. A load under way gives way to a new one.
  void openFile(const QString & path);
  bool isLoading(void) const { return this->loading != nullptr; }
  // Stops the load under way, if any, keeping the scene shown.
  void cancelLoad(void);
  // How long a load goes on before its progress shows; 0 at once.
  void setProgressDelay(int milliseconds) { this->progressdelay = milliseconds; }
  // The progress dialog of the load under way (null: none).
  QProgressDialog * getProgress(void) const { return this->progress; }
  // Tells a failed load in an error dialog (window-modal; the function
  // returns at once) and the Messages pane.
  void openFailed(const std::string & error);

  // Writes the next complete frame of the 3D view to `file` (PNG) and
  // then calls done with true, or with false and the cause. A volume
  // that ran out of memory since it was shown writes no image: done gets
  // false and an empty cause, the library's error having been shown.
  void snapshot(const std::string & file,
                std::function<void(bool written, const std::string & error)> done);
  // Writes a frame of the 3D view at its size and full quality to
  // `file`, drawn anew (the last frame may be a reduced one of a turn or
  // a run of edits); false with the cause on failure.
  bool writeImage(const std::string & file, std::string & error);

  VolumeViewer * getViewer(void) const { return this->viewer; }
  TransferPanel * getPanel(void) const { return this->panel; }
  MprLayout * getLayout(void) const { return this->mpr; }
  OrthoSlices * getSlices(void) const { return this->slices.get(); }
  CropBox * getCropBox(void) const { return this->cropbox.get(); }
  const ShownScene * getShown(void) const { return this->shown.get(); }
  // The status bar's message, whole (the line shows it elided).
  QString getStatusMessage(void) const;
  QString getStatusValue(void) const;
  QString getLog(void) const;
  // The frame-time read-out of the status bar.
  QString getFrameTimeText(void) const;

public slots:
  void chooseFile(void);
  void chooseFolder(void);
  void saveScreenshot(void);
  // Writes the ruler's line to orvane-view_ruler_N.iv in the current folder.
  void saveRuler(void);

signals:
  // A load started by openFile() has ended: loaded, or failed or
  // cancelled with the scene shown kept.
  void loadFinished(bool loaded);
  // A load has got done of total (0: unknown) in its stage (a
  // LoadStage), as its progress dialog shows.
  void loadProgress(int stage, qulonglong done, qulonglong total);

protected:
  void showEvent(QShowEvent * event) override;

private:
  void fitViewSize(void);
  // The scene of `options`, or null with the cause in error.
  std::unique_ptr<ShownScene> load(const orvane_tools::Options & options, std::string & error,
                                   bool * badoption);
  void showLoaded(std::unique_ptr<ShownScene> loaded);
  void startLoad(const orvane_tools::Options & options);
  void showProgress(int stage, qulonglong done, qulonglong total);
  void loadEnded(void);
  void frameDrawn(double seconds, bool interactive);
  void libraryPost(const orvane_tools::Post & post);
  static void onPost(const orvane_tools::Post & post, void * window);
  void makeActions(void);
  void moveSlice(int step);
  // The MPR layout shown or left; the 3D view keeps the size asked for.
  void setMprShown(bool shown);
  void mprPointMoved(const SbVec3s & voxel);
  // The MPR layout's panes drawn anew at width x height each, in their
  // cells of one image of twice that size (RGBA, bottom row first).
  bool drawMprImage(int width, int height, std::vector<uint8_t> & grid);
  bool mprDrawn(void) const;
  void toggleCropBox(void);

  const orvane_tools::Options options;   // of the command line
  std::unique_ptr<ShownScene> shown;
  VolumeViewer * viewer;
  TransferPanel * panel;
  MprLayout * mpr;                // the central widget, holding the 3D view
  std::unique_ptr<WindowLevelDrag> windowdrag;
  std::unique_ptr<OrthoSlices> slices;
  std::unique_ptr<CropBox> cropbox;
  ElidedLabel * message;
  QLabel * frametime;
  QLabel * value;
  QPlainTextEdit * log;
  FrameClock clock;
  int screenshots = 0;
  int rulerfiles = 0;
  bool fitted = false;            // the window has been sized once for the view
  int fits = 0;                   // resizes since the last fit began
  SceneLoad * loading = nullptr;  // the load under way, a child
  QProgressDialog * progress = nullptr;
  int progressdelay;
  // The library's first out-of-memory error since the scene was shown.
  std::string outofmemory;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_VIEWERWINDOW_H
