#ifndef ORVANE_VIEW_TRANSFERPANEL_H
#define ORVANE_VIEW_TRANSFERPANEL_H

// The transfer-function panel beside the 3D view: the histogram with
// the colour map and the window, a colour-map chooser, a preset chooser
// (the built-in presets and the --preset-file's) with its shift, the composition
// buttons, the shading, the opacity slider and the path the volume is drawn on. Its
// edits change the shown scene's options and look, which the next frame
// shows; they rebuild no texture where the library draws palette
// textures (only the colour table changes). The window spans the data's
// values: one that leaves the window the voxels were made with makes
// them again when its drag ends.

#include <memory>

#include <QWidget>

#include "Options.h"
#include "ShownScene.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class SoTransferPreset;

namespace orvane_view {

class HistogramBar;
class ShadingControl;

class TransferPanel : public QWidget {
  Q_OBJECT

public:
  explicit TransferPanel(QWidget * parent = nullptr);

  // The scene edited (null: none, or a scene file: the panel is off).
  void setScene(ShownScene * shown);
  void setComposition(orvane_tools::Composition composition);
  void setPathText(const QString & text);
  const ShownScene * getScene(void) const { return this->editable() ? this->shown : nullptr; }

  // The window moved to stored values low to high (within the
  // histogram's span), as a drag on the histogram moves it, and let go
  // there: beyond the window the voxels were made with they are made
  // again.
  void moveWindow(int low, int high);
  void releaseWindow(int low, int high);

  // The name of a preset to choose: one of the built-in ones, the
  // preset file's name, or NO_PRESET for the colour map alone.
  static const char * const NO_PRESET;
  bool choosePreset(const QString & name);
  QComboBox * getPresets(void) const { return this->presets; }
  // The shift of the presets (--shift), in their units.
  QDoubleSpinBox * getShift(void) const { return this->shift; }

  HistogramBar * getHistogram(void) const { return this->histogram; }
  ShadingControl * getShading(void) const { return this->shading; }
  QString getWindowText(void) const;
  QString getPathText(void) const;

signals:
  // An edit waits for the next frame.
  void changed(void);

protected:
  bool event(QEvent * event) override;

private:
  void colormapChosen(const QString & name);
  void presetChosen(const QString & name);
  void shiftChanged(double shift);
  // The preset of that name (the file's, or a built-in one); null for none.
  std::shared_ptr<SoTransferPreset> presetNamed(const QString & name) const;
  // Lists them, the one of `options` chosen.
  void listPresets(const orvane_tools::Options & options);
  // A preset in data units on 16-bit voxels windows them to all their
  // values, as orvane-render's load does.
  void windowForPreset(void);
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
  QComboBox * presets;
  QDoubleSpinBox * shift;
  std::shared_ptr<SoTransferPreset> filepreset;   // --preset-file's, kept for choosing again
  QButtonGroup * compositions;
  ShadingControl * shading;
  QSlider * opacity;
  QLabel * opacitytext;
  QLabel * path;
  int windowlow = 0, windowhigh = 255;   // in the data's units
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_TRANSFERPANEL_H
