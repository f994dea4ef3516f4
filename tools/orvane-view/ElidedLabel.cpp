#include "ElidedLabel.h"

#include <QFontMetrics>

namespace orvane_view {

ElidedLabel::ElidedLabel(QWidget * parent)
  : QLabel(parent)
{
  this->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void
ElidedLabel::setFullText(const QString & text)
{
  this->full = text;
  this->setToolTip(text);
  this->elide();
}

// Its text never widens the status bar, and with it the window.
QSize
ElidedLabel::minimumSizeHint(void) const
{
  return QSize(0, QLabel::minimumSizeHint().height());
}

void
ElidedLabel::resizeEvent(QResizeEvent * event)
{
  QLabel::resizeEvent(event);
  this->elide();
}

void
ElidedLabel::elide(void)
{
  this->setText(this->fontMetrics().elidedText(this->full, Qt::ElideRight, this->contentsRect().width()));
}

} // namespace orvane_view
