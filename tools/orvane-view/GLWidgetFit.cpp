#include "GLWidgetFit.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace orvane_view {

GLWidgetFit::GLWidgetFit(QWidget * glwidget, QWidget * top, std::function<void(const QSize &)> fitted)
  : QObject(glwidget), glwidget(glwidget), top(top), fitted(std::move(fitted))
{
  for (QWidget * widget = glwidget; widget; widget = widget->parentWidget()) {
    widget->installEventFilter(this);
    if (widget == top) break;
  }
}

bool
GLWidgetFit::eventFilter(QObject * watched, QEvent * event)
{
  // After SoQt's and the layouts' own handling of the same events: one
  // check per batch.
  if (event->type() == QEvent::Resize && !this->queued) {
    this->queued = true;
    QTimer::singleShot(0, this, &GLWidgetFit::fit);
  }
  return QObject::eventFilter(watched, event);
}

void
GLWidgetFit::fit(void)
{
  this->queued = false;
  // From the outside in, each layout lays its widgets out again: a
  // widget left at a stale size looks the same as one at its place, so
  // all are placed again (only after a resize, and a no-op when right).
  std::vector<QWidget *> chain;
  for (QWidget * widget = this->glwidget->parentWidget(); widget; widget = widget->parentWidget()) {
    chain.push_back(widget);
    if (widget == this->top) break;
  }
  for (auto parent = chain.rbegin(); parent != chain.rend(); ++parent) {
    if (QLayout * layout = (*parent)->layout()) {
      layout->invalidate();
      layout->activate();
    }
  }
  const QRect fill = this->glwidget->parentWidget()->rect();
  if (this->glwidget->geometry() != fill) this->glwidget->setGeometry(fill);
  this->fitted(this->glwidget->size());
}

} // namespace orvane_view
