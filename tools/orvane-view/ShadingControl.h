#ifndef ORVANE_VIEW_SHADINGCONTROL_H
#define ORVANE_VIEW_SHADINGCONTROL_H

// The panel's shading: on or off and its ambient, diffuse and specular
// strengths, as --shading A,D,S sets them. An edit changes the shown
// scene's options and look, which the next frame shows; the slices
// renderer takes the diffuse strength alone.

#include <QWidget>

#include "ShownScene.h"

class QCheckBox;
class QDoubleSpinBox;

namespace orvane_view {

class ShadingControl : public QWidget {
  Q_OBJECT

public:
  explicit ShadingControl(QWidget * parent = nullptr);

  // The scene edited (null: none); shows its options.
  void setScene(ShownScene * shown);
  // Shows the options again, after a preset chose its shading.
  void showOptions(void);

  QCheckBox * getSwitch(void) const { return this->lit; }
  // 0: ambient, 1: diffuse, 2: specular.
  QDoubleSpinBox * getStrength(int term) const { return this->strengths[term]; }

signals:
  // An edit waits for the next frame.
  void changed(void);

private:
  void edited(void);

  ShownScene * shown = nullptr;
  QCheckBox * lit;
  QDoubleSpinBox * strengths[3];
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_SHADINGCONTROL_H
