#ifndef ORVANE_VIEW_ELIDEDLABEL_H
#define ORVANE_VIEW_ELIDEDLABEL_H

// A one-line label that takes the room it is given and no more: a text
// longer than its width shows elided at the end, the whole of it as the
// tooltip. The status bar's message line, beside fixed-width read-outs.

#include <QLabel>
#include <QString>

namespace orvane_view {

class ElidedLabel : public QLabel {
  Q_OBJECT
public:
  explicit ElidedLabel(QWidget * parent = nullptr);

  void setFullText(const QString & text);
  const QString & getFullText(void) const { return this->full; }

  QSize minimumSizeHint(void) const override;

protected:
  void resizeEvent(QResizeEvent * event) override;

private:
  void elide(void);

  QString full;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_ELIDEDLABEL_H
