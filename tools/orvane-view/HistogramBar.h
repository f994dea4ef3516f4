#ifndef ORVANE_VIEW_HISTOGRAMBAR_H
#define ORVANE_VIEW_HISTOGRAMBAR_H

// The voxels' histogram (log scale) over the data's values, in 256 bins,
// with the colour map drawn beneath as each bin shows it and the window
// marked on both. Dragging an edge of the window moves that edge;
// dragging inside it moves the whole window. Values are the data's own
// (16-bit data keep their units, not the 8 bits the voxels are drawn
// with).

#include <vector>

#include <QColor>
#include <QWidget>

namespace orvane_view {

class HistogramBar : public QWidget {
  Q_OBJECT

public:
  // The number of bins of the histogram and the colour strip.
  static const int BINS = 256;

  explicit HistogramBar(QWidget * parent = nullptr);

  // The values the bar spans, first < last; 0 to 255 at first.
  void setRange(int first, int last);
  int getFirst(void) const { return this->first; }
  int getLast(void) const { return this->last; }
  // Voxel counts per bin, BINS of them.
  void setHistogram(const std::vector<double> & counts);
  // The colour each bin shows, BINS of them.
  void setColours(const std::vector<QColor> & colours);
  // The window, first <= low < high <= last.
  void setWindow(int low, int high);
  int getLow(void) const { return this->low; }
  int getHigh(void) const { return this->high; }

  // The first value of bin `bin`, and the value in its middle.
  double binStart(int bin) const;
  double binCentre(int bin) const;
  // The horizontal pixel of value `value` (for tests and drags).
  int xOf(int value) const;

  QSize sizeHint(void) const override;

signals:
  // While a drag moves the window.
  void windowChanged(int low, int high);
  // When the button is let go after a drag that moved the window.
  void windowReleased(int low, int high);

protected:
  void paintEvent(QPaintEvent * event) override;
  void mousePressEvent(QMouseEvent * event) override;
  void mouseMoveEvent(QMouseEvent * event) override;
  void mouseReleaseEvent(QMouseEvent * event) override;

private:
  enum class Drag { NONE, LOW, HIGH, BOTH };
  int valueAt(int x) const;
  int binOf(double value) const;
  void moveTo(int low, int high);

  std::vector<double> logcounts;   // log(1 + count), scaled to [0, 1]
  std::vector<QColor> colours;
  int first = 0, last = 255;
  int low = 0, high = 255;
  Drag drag = Drag::NONE;
  bool moved = false;              // the drag has moved the window
  int dragstart = 0, lowstart = 0, highstart = 255;
};

} // namespace orvane_view

#endif // !ORVANE_VIEW_HISTOGRAMBAR_H
