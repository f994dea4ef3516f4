#ifndef ORVANE_VIEW_TRANSFERPANEL_H
#define ORVANE_VIEW_TRANSFERPANEL_H

// The transfer-function panel beside the 3D view: the histogram with
// the colour map and the window, a colour-map chooser, the composition
// buttons, the opacity slider and the path the volume is drawn on. Its
// edits change the shown scene's options and look, which the next frame
// shows; they rebuild no texture where the library draws palette
// textures (only the colour table changes). The window spans the data's
// values: one that leaves the window the voxels were made with makes
// them again when its drag ends.

#include <QWidget>

#include "Options.h"
#include "ShownScene.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QSlider;

namespace orvane_view {

class HistogramBar;

class TransferPanel : public QWidget {
  Q_OBJECT

public:
  explicit TransferPanel(QWidget * parent = nullptr);

  // The scene edited (null: none, or a scene file: the panel is off).
  void setScene(ShownScene * shown);
  void setComposition(orvane_tools::Composition composition);
  void setPathText(const QString & text);

  HistogramBar * getHistogram(void) const { return this->histogram; }
  QString getWindowText(void) const;
  QString getPathText(void) const;

signals:
  // An edit waits for the next frame.
  void changed(void);

protected:
  bool event(QEvent * event) override;

private:
  void colormapChosen(const QString & name);
  void opacityMoved(int position);
  void windowMoved(int low, int high);
  void windowReleased(int low, int high);
  void compositionClicked(int id);
  void showColours(void);
  void showWindow(void);
  bool editable(void) const;

  ShownScene * shown = nullptr;
  HistogramBar * histogram;
  QLabel * window;
  QComboBox * colormaps;
  QButtonGroup * compositions;
  QSlider * opacity;
  QLabel * opacitytext;
  QLabel * path;
  int windowlow = 0, windowhigh = 255;   // in the data's units
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_TRANSFERPANEL_H
