#ifndef ORVANE_VIEW_GLWIDGETFIT_H
#define ORVANE_VIEW_GLWIDGETFIT_H

// Keeps SoQt's GL widget, and the widgets it lies in up to the viewer's
// own, at the geometry their parents' layouts give them. The GL widget is
// a native window, and so are all those around it; under load a late
// configure from the X server can leave one of them at a size from
// before the window's layout was done, where no layout moves it again:
// the picture spills over the docks and the viewport no longer follows.
// Any mismatch is put right once the events in flight are handled.

#include <QObject>
#include <QSize>

#include <functional>

class QWidget;

namespace orvane_view {

class GLWidgetFit : public QObject {
  Q_OBJECT
public:
  // `glwidget` is SoQt's GL widget inside `top`, the viewer's widget;
  // `fitted` is told the GL widget's size after each check.
  GLWidgetFit(QWidget * glwidget, QWidget * top, std::function<void(const QSize &)> fitted);

protected:
  bool eventFilter(QObject * watched, QEvent * event) override;

private:
  void fit(void);

  QWidget * glwidget;
  QWidget * top;
  std::function<void(const QSize &)> fitted;
  bool queued = false;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_GLWIDGETFIT_H
