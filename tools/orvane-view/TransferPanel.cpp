#include "TransferPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <Inventor/errors/SoDebugError.h>

#include <DarezoZid/misc/SoTransferPreset.h>

#include "HistogramBar.h"
#include "ShadingControl.h"
#include "VolumeLook.h"
#include "VoxelWindow.h"

namespace orvane_view {

using namespace orvane_tools;

namespace {

const int BINS = HistogramBar::BINS;
// The opacity slider's steps: 1 to 100 hundredths.
const int OPACITY_STEPS = 100;
// The preset shift's spin box: data units (Hounsfield units of a CT).
const double SHIFT_RANGE = 100000.0;
const double SHIFT_STEP = 10.0;

// The values the panel spans: from 0 to the data's largest value or the
// loaded window's top, and at least a byte's.
void
value_span(const LoadedScene & scene, int & first, int & last)
{
  const std::vector<size_t> & counts = scene.histogram;
  int max = int(counts.size()) - 1;
  while (max > 0 && counts[size_t(max)] == 0) max--;
  first = 0;
  last = std::max(std::max(max, scene.window.high), 255);
}

// The voxel counts of the values in the bins of first to last.
std::vector<double>
binned(const std::vector<size_t> & counts, int first, int last)
{
  std::vector<double> bins(BINS, 0.0);
  const double scale = double(BINS) / double(last - first + 1);
  for (size_t value = 0; value < counts.size(); value++) {
    const int bin = int((int(value) - first) * scale);
    bins[size_t(std::max(0, std::min(BINS - 1, bin)))] += double(counts[value]);
  }
  return bins;
}

// The built-in presets' names.
QStringList
builtin_presets(void)
{
  return QString(SoTransferPreset::getBuiltInNames()).split(", ", Qt::SkipEmptyParts);
}

} // namespace

const char * const TransferPanel::NO_PRESET = "none (the colour map)";

TransferPanel::TransferPanel(QWidget * parent)
  : QWidget(parent)
{
  QVBoxLayout * layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Histogram (log) and window:", this));
  this->histogram = new HistogramBar(this);
  layout->addWidget(this->histogram);
  this->window = new QLabel(this);
  this->window->setWordWrap(true);
  layout->addWidget(this->window);

  layout->addWidget(new QLabel("Colour map:", this));
  this->colormaps = new QComboBox(this);
  for (const std::string & name : colormapNames()) this->colormaps->addItem(QString::fromStdString(name));
  layout->addWidget(this->colormaps);

  layout->addWidget(new QLabel("Preset (data units):", this));
  this->presets = new QComboBox(this);
  this->presets->setObjectName("presets");
  layout->addWidget(this->presets);
  QHBoxLayout * shiftline = new QHBoxLayout;
  shiftline->addWidget(new QLabel("Shift:", this));
  this->shift = new QDoubleSpinBox(this);
  this->shift->setObjectName("preset-shift");
  this->shift->setRange(-SHIFT_RANGE, SHIFT_RANGE);
  this->shift->setDecimals(1);
  this->shift->setSingleStep(SHIFT_STEP);
  shiftline->addWidget(this->shift, 1);
  layout->addLayout(shiftline);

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
  this->shading = new ShadingControl(this);
  layout->addWidget(this->shading);

  this->opacitytext = new QLabel(this);
  layout->addWidget(this->opacitytext);
  this->opacity = new QSlider(Qt::Horizontal, this);
  this->opacity->setRange(1, OPACITY_STEPS);
  layout->addWidget(this->opacity);

  this->path = new QLabel(this);
  this->path->setWordWrap(true);
  layout->addWidget(this->path);
  layout->addStretch(1);
  // A fixed width: the wrapped texts, which change with the file, the
  // window dragged and the path drawn, would otherwise set the dock's
  // width and with it take from or give to the 3D view.
  const QMargins margins = layout->contentsMargins();
  this->setFixedWidth(std::max(layout->minimumSize().width(),
                               this->histogram->sizeHint().width() + margins.left() + margins.right()));

  connect(this->histogram, &HistogramBar::windowChanged, this, &TransferPanel::windowMoved);
  connect(this->histogram, &HistogramBar::windowReleased, this, &TransferPanel::windowReleased);
  connect(this->colormaps, &QComboBox::currentTextChanged, this, &TransferPanel::colormapChosen);
  connect(this->presets, &QComboBox::currentTextChanged, this, &TransferPanel::presetChosen);
  connect(this->shift, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &TransferPanel::shiftChanged);
  connect(this->compositions, &QButtonGroup::idClicked, this,
          &TransferPanel::compositionClicked);
  connect(this->opacity, &QSlider::valueChanged, this, &TransferPanel::opacityMoved);
  connect(this->shading, &ShadingControl::changed, this, &TransferPanel::changed);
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
  this->setEnabled(shown && shown->scene.look);
  if (shown && shown->scene.look) {
    const Options & options = shown->options;
    const DataWindow & loaded = shown->scene.window;
    this->windowlow = loaded.low;
    this->windowhigh = loaded.high;
    int first = 0, last = 0;
    value_span(shown->scene, first, last);
    this->histogram->setRange(first, last);
    this->histogram->setHistogram(binned(shown->scene.histogram, first, last));
    this->histogram->setWindow(this->windowlow, this->windowhigh);
    this->colormaps->setCurrentText(QString::fromStdString(options.colormapname == "GRAY"
                                                           ? "GREY" : options.colormapname));
    if (!this->filepreset && !options.presetfile.empty()) this->filepreset = options.preset;
    this->listPresets(options);
    QSignalBlocker quiet(this->shift);
    this->shift->setValue(options.presetshift);
    this->compositions->button(int(options.composition))->setChecked(true);
    this->opacity->setValue(int(std::lround(options.opacity * OPACITY_STEPS)));
    this->opacitytext->setText(QString("Opacity: %1").arg(double(options.opacity), 0, 'f', 2));
    // The slices and the skin are drawn opaque, with no composition.
    const bool volume = !options.ortho && !options.oblique && !options.skin;
    for (QAbstractButton * button : this->compositions->buttons()) button->setEnabled(volume);
    this->opacity->setEnabled(volume);
  }
  this->shown = shown;
  this->shading->setScene(shown);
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
  // A colour map chosen replaces the preset.
  if (this->shown->options.preset) {
    QSignalBlocker quiet(this->presets);
    this->shown->options.preset.reset();
    this->presets->setCurrentText(NO_PRESET);
  }
  this->shown->scene.look->optionsChanged();
  this->showColours();
  emit this->changed();
}

void
TransferPanel::listPresets(const Options & options)
{
  QSignalBlocker quiet(this->presets);
  this->presets->clear();
  this->presets->addItem(NO_PRESET);
  this->presets->addItems(builtin_presets());
  if (this->filepreset) this->presets->addItem(this->filepreset->getName().getString());
  if (options.preset) this->presets->setCurrentText(options.preset->getName().getString());
}

std::shared_ptr<SoTransferPreset>
TransferPanel::presetNamed(const QString & name) const
{
  if (this->filepreset && name == this->filepreset->getName().getString()) return this->filepreset;
  std::shared_ptr<SoTransferPreset> preset = std::make_shared<SoTransferPreset>();
  if (!preset->setBuiltIn(name.toUtf8().constData())) return nullptr;
  return preset;
}

bool
TransferPanel::choosePreset(const QString & name)
{
  if (name != NO_PRESET && !this->presetNamed(name)) return false;
  this->presets->setCurrentText(name);
  return this->presets->currentText() == name;
}

// As the command line's --preset: the preset's composition and shading
// unless the command line chose them, its shift the command line's.
void
TransferPanel::presetChosen(const QString & name)
{
  if (!this->editable()) return;
  Options & options = this->shown->options;
  options.preset = this->presetNamed(name);
  if (options.preset) options.preset->setShift(options.presetshift);
  const bool projection = options.preset && options.preset->isProjection();
  if (!options.compositionset) options.composition = projection ? Composition::MIP : Composition::ALPHA;
  takePresetShading(options);
  this->shading->showOptions();
  this->compositions->button(int(options.composition))->setChecked(true);
  this->shown->scene.look->optionsChanged();
  this->windowForPreset();
  this->showColours();
  emit this->changed();
}

// As --shift: the preset's points move by the shift, the next preset
// chosen takes it too.
void
TransferPanel::shiftChanged(double shift)
{
  if (!this->editable()) return;
  Options & options = this->shown->options;
  options.presetshift = float(shift);
  if (!options.preset) return;
  options.preset->setShift(options.presetshift);
  this->shown->scene.look->optionsChanged();
  this->showColours();
  emit this->changed();
}

void
TransferPanel::windowForPreset(void)
{
  const Options & options = this->shown->options;
  if (!options.preset || options.preset->isWindowRelative()) return;
  LoadedScene & scene = this->shown->scene;
  if (scene.stored.bits == 16 && scene.stored.voxels) {
    DataWindow all;
    valueRange(scene.stored, all.low, all.high);
    all.high = std::max(all.high, all.low + 1);
    std::string error;
    if ((all.low != scene.window.low || all.high != scene.window.high) && !scene.rewindow(all, error)) {
      SoDebugError::postWarning("orvane-view", "%s", error.c_str());
    }
  }
  this->moveWindow(scene.window.low, scene.window.high);
}

void
TransferPanel::moveWindow(int low, int high)
{
  this->histogram->setWindow(low, high);
  this->windowMoved(low, high);
}

void
TransferPanel::releaseWindow(int low, int high)
{
  this->moveWindow(low, high);
  this->windowReleased(low, high);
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

// A window inside the one the voxels were made with changes only the
// colour table. Beyond it the voxels clamp there: the table shows the
// part inside until the drag ends and the voxels are made again.
void
TransferPanel::windowMoved(int low, int high)
{
  if (!this->editable()) return;
  this->windowlow = low;
  this->windowhigh = high;
  const DataWindow & loaded = this->shown->scene.window;
  auto entry = [&](int value) {
    return float(double(value - loaded.low) * 255.0 / double(loaded.high - loaded.low));
  };
  this->shown->scene.look->setEntryWindow(entry(low), entry(high));
  this->showColours();
  this->showWindow();
  emit this->changed();
}

void
TransferPanel::windowReleased(int low, int high)
{
  if (!this->editable()) return;
  const DataWindow & loaded = this->shown->scene.window;
  if (low >= loaded.low && high <= loaded.high) return;
  DataWindow window;
  window.low = low;
  window.high = high;
  std::string error;
  if (!this->shown->scene.rewindow(window, error)) {
    SoDebugError::postWarning("orvane-view", "%s", error.c_str());
    return;
  }
  this->windowMoved(low, high);
}

// Each bin of values in the colour it shows through the window.
void
TransferPanel::showColours(void)
{
  std::vector<QColor> colours(BINS, Qt::black);
  if (this->editable()) {
    const double width = this->windowhigh - this->windowlow;
    for (int bin = 0; bin < BINS; bin++) {
      const double value = std::max(0.0, std::min(1.0, (this->histogram->binCentre(bin) -
                                                        this->windowlow) / width));
      const SbVec3f colour = this->shown->scene.look->mapColour(int(std::lround(value * 255.0)));
      colours[size_t(bin)] = QColor::fromRgbF(colour[0], colour[1], colour[2]);
    }
  }
  this->histogram->setColours(colours);
}

void
TransferPanel::showWindow(void)
{
  if (!this->editable()) {
    this->window->setText("No volume of the viewer's own.");
    return;
  }
  // The stored values the window spans, in the file's units.
  const LoadedScene & scene = this->shown->scene;
  auto text = [&scene](int stored) { return QString::fromStdString(scene.fileValueText(stored)); };
  this->window->setText(QString("Window: %1 to %2 (data units; the voxels span %3 to %4)")
                        .arg(text(this->windowlow), text(this->windowhigh),
                             text(scene.window.low), text(scene.window.high)));
}

// The dock gives the panel the height of its minimum size, which counts
// a wrapped text at one line: each is kept as tall as its lines at the
// panel's fixed width, or it would lie over its neighbours.
bool
TransferPanel::event(QEvent * event)
{
  if (event->type() == QEvent::LayoutRequest) {
    const QMargins margins = this->layout()->contentsMargins();
    const int width = this->width() - margins.left() - margins.right();
    // An empty label, and any before the panel has its width, has no
    // height for a width (-1): it needs none.
    for (QLabel * label : { this->window, this->path }) {
      label->setMinimumHeight(std::max(0, label->heightForWidth(width)));
    }
  }
  return QWidget::event(event);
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
