#include "TransferPanel.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "HistogramBar.h"
#include "VolumeLook.h"

namespace orvane_view {

using namespace orvane_tools;

namespace {

const int VALUES = 256;
// The opacity slider's steps: 1 to 100 hundredths.
const int OPACITY_STEPS = 100;

std::vector<double>
histogram_of(const std::vector<uint8_t> & voxels)
{
  std::vector<double> counts(VALUES, 0.0);
  for (uint8_t voxel : voxels) counts[voxel] += 1.0;
  return counts;
}

} // namespace

TransferPanel::TransferPanel(QWidget * parent)
  : QWidget(parent)
{
  QVBoxLayout * layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Histogram (log) and window:", this));
  this->histogram = new HistogramBar(this);
  layout->addWidget(this->histogram);
  this->window = new QLabel(this);
  layout->addWidget(this->window);

  layout->addWidget(new QLabel("Colour map:", this));
  this->colormaps = new QComboBox(this);
  for (const std::string & name : colormapNames()) this->colormaps->addItem(QString::fromStdString(name));
  layout->addWidget(this->colormaps);

  layout->addWidget(new QLabel("Composition:", this));
  QHBoxLayout * buttons = new QHBoxLayout;
  this->compositions = new QButtonGroup(this);
  const char * const NAMES[] = { "alpha", "mip", "sum" };
  for (int id = 0; id < 3; id++) {
    QPushButton * button = new QPushButton(NAMES[id], this);
    button->setCheckable(true);
    button->setObjectName(QString("composition-") + NAMES[id]);
    this->compositions->addButton(button, id);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);

  this->opacitytext = new QLabel(this);
  layout->addWidget(this->opacitytext);
  this->opacity = new QSlider(Qt::Horizontal, this);
  this->opacity->setRange(1, OPACITY_STEPS);
  layout->addWidget(this->opacity);

  this->path = new QLabel(this);
  this->path->setWordWrap(true);
  layout->addWidget(this->path);
  layout->addStretch(1);

  connect(this->histogram, &HistogramBar::windowChanged, this, &TransferPanel::windowMoved);
  connect(this->colormaps, &QComboBox::currentTextChanged, this, &TransferPanel::colormapChosen);
  connect(this->compositions, &QButtonGroup::idClicked, this,
          &TransferPanel::compositionClicked);
  connect(this->opacity, &QSlider::valueChanged, this, &TransferPanel::opacityMoved);
  this->setScene(nullptr);
}

bool
TransferPanel::editable(void) const
{
  return this->shown && this->shown->scene.look;
}

void
TransferPanel::setScene(ShownScene * shown)
{
  this->shown = nullptr;
  this->entrylow = 0;
  this->entryhigh = VALUES - 1;
  this->setEnabled(shown && shown->scene.look);
  if (shown && shown->scene.look) {
    const Options & options = shown->options;
    this->histogram->setHistogram(histogram_of(shown->scene.voxels));
    this->histogram->setWindow(this->entrylow, this->entryhigh);
    this->colormaps->setCurrentText(QString::fromStdString(options.colormapname == "GRAY"
                                                           ? "GREY" : options.colormapname));
    this->compositions->button(int(options.composition))->setChecked(true);
    this->opacity->setValue(int(std::lround(options.opacity * OPACITY_STEPS)));
    this->opacitytext->setText(QString("Opacity: %1").arg(double(options.opacity), 0, 'f', 2));
    // The slices and the skin are drawn opaque, with no composition.
    const bool volume = !options.ortho && !options.oblique && !options.skin;
    for (QAbstractButton * button : this->compositions->buttons()) button->setEnabled(volume);
    this->opacity->setEnabled(volume);
  }
  this->shown = shown;
  this->showColours();
  this->showWindow();
}

void
TransferPanel::setComposition(Composition composition)
{
  this->compositions->button(int(composition))->setChecked(true);
  this->compositionClicked(int(composition));
}

void
TransferPanel::compositionClicked(int id)
{
  if (!this->editable() || this->shown->options.composition == Composition(id)) return;
  const bool volume = !this->shown->options.ortho && !this->shown->options.oblique &&
    !this->shown->options.skin;
  if (!volume) return;
  this->shown->options.composition = Composition(id);
  this->shown->scene.look->optionsChanged();
  emit this->changed();
}

void
TransferPanel::colormapChosen(const QString & name)
{
  if (!this->editable() || !setColormap(this->shown->options, name.toStdString())) return;
  this->shown->scene.look->optionsChanged();
  this->showColours();
  emit this->changed();
}

void
TransferPanel::opacityMoved(int position)
{
  if (!this->editable()) return;
  this->shown->options.opacity = float(position) / float(OPACITY_STEPS);
  this->opacitytext->setText(QString("Opacity: %1").arg(double(this->shown->options.opacity), 0, 'f', 2));
  this->shown->scene.look->optionsChanged();
  emit this->changed();
}

void
TransferPanel::windowMoved(int low, int high)
{
  if (!this->editable()) return;
  this->entrylow = low;
  this->entryhigh = high;
  this->shown->scene.look->setEntryWindow(low, high);
  this->showColours();
  this->showWindow();
  emit this->changed();
}

// Each voxel value in the colour it shows through the window.
void
TransferPanel::showColours(void)
{
  std::vector<QColor> colours(VALUES, Qt::black);
  if (this->editable()) {
    for (int v = 0; v < VALUES; v++) {
      const float value = std::max(0.0f, std::min(1.0f, float(v - this->entrylow) /
                                                 float(this->entryhigh - this->entrylow)));
      const SbVec3f colour = this->shown->scene.look->mapColour(int(std::lround(value * 255.0f)));
      colours[size_t(v)] = QColor::fromRgbF(colour[0], colour[1], colour[2]);
    }
  }
  this->histogram->setColours(colours);
}

// The window in the data's units: the voxels hold the load's window in
// 256 steps.
void
TransferPanel::showWindow(void)
{
  if (!this->editable()) {
    this->window->setText("No volume of the viewer's own.");
    return;
  }
  const DataWindow & loaded = this->shown->scene.window;
  auto data = [&](int entry) {
    return loaded.low + double(entry) * (loaded.high - loaded.low) / 255.0;
  };
  this->window->setText(QString("Window: %1 to %2 (data units; the voxels span %3 to %4)")
                        .arg(data(this->entrylow), 0, 'f', 0).arg(data(this->entryhigh), 0, 'f', 0)
                        .arg(loaded.low).arg(loaded.high));
  this->window->setWordWrap(true);
}

void
TransferPanel::setPathText(const QString & text)
{
  this->path->setText(text);
}

QString
TransferPanel::getWindowText(void) const
{
  return this->window->text();
}

QString
TransferPanel::getPathText(void) const
{
  return this->path->text();
}

} // namespace orvane_view
