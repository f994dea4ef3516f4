#ifndef ORVANE_VIEW_HISTOGRAMBAR_H
#define ORVANE_VIEW_HISTOGRAMBAR_H

// The voxels' histogram (log scale) over the 256 voxel values, with the
// colour map drawn beneath as each value shows it and the window marked
// on both. Dragging an edge of the window moves that edge; dragging
// inside it moves the whole window.

#include <vector>

#include <QColor>
#include <QWidget>

namespace orvane_view {

class HistogramBar : public QWidget {
  Q_OBJECT

public:
  explicit HistogramBar(QWidget * parent = nullptr);

  // Voxel counts per value, 256 of them.
  void setHistogram(const std::vector<double> & counts);
  // The colour each voxel value shows, 256 of them.
  void setColours(const std::vector<QColor> & colours);
  // The window in voxel values, 0 <= low < high <= 255.
  void setWindow(int low, int high);
  int getLow(void) const { return this->low; }
  int getHigh(void) const { return this->high; }

  // The horizontal pixel of voxel value `value` (for tests and drags).
  int xOf(int value) const;

  QSize sizeHint(void) const override;

signals:
  void windowChanged(int low, int high);

protected:
  void paintEvent(QPaintEvent * event) override;
  void mousePressEvent(QMouseEvent * event) override;
  void mouseMoveEvent(QMouseEvent * event) override;
  void mouseReleaseEvent(QMouseEvent * event) override;

private:
  enum class Drag { NONE, LOW, HIGH, BOTH };
  int valueAt(int x) const;
  void moveTo(int low, int high);

  std::vector<double> logcounts;   // log(1 + count), scaled to [0, 1]
  std::vector<QColor> colours;
  int low = 0, high = 255;
  Drag drag = Drag::NONE;
  int dragstart = 0, lowstart = 0, highstart = 255;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_HISTOGRAMBAR_H
