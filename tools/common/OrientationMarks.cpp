/*
 * Turns a scene's axes and a camera's orientation into labels or coloured arms drawn straight into
 * an image's pixels. The axis names and the letter size are settled once, at construction, from
 * the scene and the image height. Each paint call then rotates the camera's right and up vectors
 * into world space and hands them on. For a slice, each side is labelled with the end of the world
 * axis nearest to its direction; otherwise the three world axes are projected onto right and up.
 * Image y grows upwards here.
 */
#include "OrientationMarks.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Messages.h"

namespace orvane_tools {

namespace {

// The letters' height against the image's, and its least.
const int HEIGHT_DIVISOR = 24;
const int LEAST_PIXELS = 11;

const uint8_t LETTER_COLOUR[3] = { 255, 255, 160 };
// The triad's x, y and z arms.
const uint8_t AXIS_COLOURS[3][3] = { { 255, 80, 80 }, { 80, 230, 80 }, { 110, 150, 255 } };

// A seismic cube's third axis, named for what its samples measure.
std::string
axis_label(const std::string & name)
{
  return name == "sample" ? "time/depth" : name;
}

} // namespace

// The painter is built from pixels, so pixels has to stay declared before painter in the class. A
// height of 512 gives 512 / 24 = 21 pixels; below 264 the least, 11, applies.
OrientationMarks::OrientationMarks(const LoadedScene & scene, int imageheight)
  : labels(labelsFor(scene)), imageheight(imageheight),
    pixels(std::max(LEAST_PIXELS, imageheight / HEIGHT_DIVISOR)),
    painter(pixels)
{
  // Only the positive names are measured, as the triad never draws the negative ones.
  for (const std::string & label : this->labels.positive) {
    int labelwidth, labelheight;
    this->painter.measure(label, labelwidth, labelheight);
    this->widest = std::max(this->widest, labelwidth);
  }
}

std::unique_ptr<OrientationMarks>
OrientationMarks::forOption(const LoadedScene & scene, int imageheight)
{
  // The font is the process's: one warning, however many views and
  // window sizes make marks.
  static std::atomic<bool> warned(false);
  // An invalid object is still returned, since the triad's arms need no font.
  std::unique_ptr<OrientationMarks> marks(new OrientationMarks(scene, imageheight));
  // As the legend does: a 3D view still gets the triad's arms.
  if (!marks->isValid() && !warned.exchange(true)) {
    Messages::warn("--orientation", marks->getError() + ": no letters on the image");
  }
  return marks;
}

AxisLabels
OrientationMarks::labelsFor(const LoadedScene & scene)
{
  AxisLabels labels;
  if (scene.placement.isPatientSpace()) {
    const char * letters[2][3] = { { "R", "A", "S" }, { "L", "P", "I" } };
    for (int axis = 0; axis < 3; axis++) {
      labels.positive[axis] = letters[0][axis];
      labels.negative[axis] = letters[1][axis];
    }
    return labels;
  }
  // Without an orientation the world's axes are the volume's.
  for (int axis = 0; axis < 3; axis++) {
    // The negative ends stay empty here, so paintSides leaves unmarked a side that faces one.
    const std::string & name = scene.fileinfo.axisnames[axis];
    labels.positive[axis] = name.empty() ? std::string(1, "xyz"[axis]) : axis_label(name);
  }
  return labels;
}

std::string
OrientationMarks::endLabel(const AxisLabels & labels, const SbVec3f & direction)
{
  int nearest = 0;
  // The strict comparison lets the lower axis win a tie. In patient space (0.2, -0.9, 0.3) picks
  // axis 1 and, being negative there, gives "P".
  for (int axis = 1; axis < 3; axis++) {
    if (std::fabs(direction[axis]) > std::fabs(direction[nearest])) nearest = axis;
  }
  return direction[nearest] >= 0.0f ? labels.positive[nearest] : labels.negative[nearest];
}

void
OrientationMarks::paint(std::vector<uint8_t> & image, int width, int height,
                        const SbRotation & orientation, bool slice)
{
  SbVec3f right, up;
  orientation.multVec(SbVec3f(1.0f, 0.0f, 0.0f), right);
  orientation.multVec(SbVec3f(0.0f, 1.0f, 0.0f), up);
  if (slice) this->paintSides(image, width, height, right, up);
  else this->paintTriad(image, width, height, right, up);
}

void
OrientationMarks::paintSides(std::vector<uint8_t> & image, int width, int height,
                             const SbVec3f & right, const SbVec3f & up)
{
  const int inset = this->pixels;
  const struct { SbVec3f direction; int x, y; } sides[] = {
    { -right, inset, height / 2 }, { right, width - 1 - inset, height / 2 },
    { up, width / 2, height - 1 - inset }, { -up, width / 2, inset },
  };
  for (const auto & side : sides) {
    const std::string label = endLabel(this->labels, side.direction);
    if (!label.empty()) this->painter.paintCentred(image, width, height, label, side.x, side.y,
                                                   LETTER_COLOUR);
  }
}

void
OrientationMarks::paintTriad(std::vector<uint8_t> & image, int width, int height,
                             const SbVec3f & right, const SbVec3f & up)
{
  // Room for the arms and the widest label around the centre.
  const float arm = 2.0f * float(this->pixels);
  // At 21 pixels the arm is 42 long and the centre lies at least 42 + 31.5 = 73.5 from the left
  // and bottom edges, more for a wide label.
  const float centre = arm + std::max(1.5f * float(this->pixels), 0.5f * float(this->widest) + 4.0f);
  for (int axis = 0; axis < 3; axis++) {
    SbVec3f world(0.0f, 0.0f, 0.0f);
    world[axis] = 1.0f;
    // The dot products drop depth: an axis along the line of sight shrinks to a point, and its
    // label lands on the centre.
    const float x = world.dot(right), y = world.dot(up);
    TextPainter::paintLine(image, width, height, centre, centre, centre + arm * x,
                           centre + arm * y, AXIS_COLOURS[axis]);
    const float reach = arm + 0.8f * float(this->pixels);  // the label beyond the arm's end
    if (!this->labels.positive[axis].empty()) {
      this->painter.paintCentred(image, width, height, this->labels.positive[axis],
                                 int(std::lround(centre + reach * x)),
                                 int(std::lround(centre + reach * y)), AXIS_COLOURS[axis]);
    }
  }
}

} // namespace orvane_tools
