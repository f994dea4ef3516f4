#include "ShadingControl.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "VolumeLook.h"

namespace orvane_view {

using namespace orvane_tools;

namespace {

const char * const TERMS[] = { "ambient", "diffuse", "specular" };
const char * const SHORT_TERMS[] = { "A", "D", "S" };
const double STRENGTH_STEP = 0.05;

} // namespace

ShadingControl::ShadingControl(QWidget * parent)
  : QWidget(parent)
{
  // One row, so that the panel grows by no more than a line: the 3D
  // view keeps the size asked for beside it.
  QHBoxLayout * row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  this->lit = new QCheckBox("Shade", this);
  this->lit->setObjectName("shading");
  this->lit->setToolTip("Gradient shading under the headlight (--shading)");
  row->addWidget(this->lit);
  for (int term = 0; term < 3; term++) {
    QDoubleSpinBox * box = new QDoubleSpinBox(this);
    box->setObjectName(QString("shading-") + TERMS[term]);
    box->setRange(0.0, 1.0);
    box->setDecimals(2);
    box->setSingleStep(STRENGTH_STEP);
    box->setToolTip(QString("The %1 light's strength").arg(TERMS[term]));
    box->setPrefix(QString(SHORT_TERMS[term]) + " ");
    row->addWidget(box, 1);
    this->strengths[term] = box;
  }
  connect(this->lit, &QCheckBox::toggled, this, &ShadingControl::edited);
  for (QDoubleSpinBox * box : this->strengths) {
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &ShadingControl::edited);
  }
  this->setScene(nullptr);
}

void
ShadingControl::setScene(ShownScene * shown)
{
  this->shown = shown && shown->scene.look ? shown : nullptr;
  this->showOptions();
}

void
ShadingControl::showOptions(void)
{
  const Options * options = this->shown ? &this->shown->options : nullptr;
  // Shading lights alpha blending of a volume, not the slices or the skin.
  const bool volume = options && !options->ortho && !options->oblique && !options->skin;
  this->setEnabled(volume);
  if (!options) return;
  const QSignalBlocker quiet(this);
  const QSignalBlocker quietswitch(this->lit);
  this->lit->setChecked(options->shading);
  const float values[3] = { options->shadeambient, options->shadediffuse, options->shadespecular };
  for (int term = 0; term < 3; term++) {
    const QSignalBlocker quietbox(this->strengths[term]);
    this->strengths[term]->setValue(double(values[term]));
    // The slices renderer has the diffuse term alone.
    this->strengths[term]->setEnabled(term == 1 || options->renderer == Renderer::RAYCAST);
  }
}

// As --shading on|off|A,D,S given on the command line: a preset chosen
// afterwards keeps it.
void
ShadingControl::edited(void)
{
  if (!this->shown) return;
  Options & options = this->shown->options;
  options.shadingset = true;
  options.shadingstrengths = true;
  options.shading = this->lit->isChecked();
  options.shadeambient = float(this->strengths[0]->value());
  options.shadediffuse = float(this->strengths[1]->value());
  options.shadespecular = float(this->strengths[2]->value());
  this->shown->scene.look->optionsChanged();
  emit this->changed();
}

} // namespace orvane_view
