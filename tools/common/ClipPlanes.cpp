/*
 * Parses planes written as four comma-separated numbers and tests whether each one leaves some of
 * a box. add stores a plane and its text at the same index, which check relies on to name the
 * plane in its message. A refused value leaves both lists unchanged.
 */
#include "ClipPlanes.h"

#include <cmath>
#include <sstream>

#include "NumberText.h"

namespace orvane_tools {

namespace {

const double LIMIT = 1.0e6;

} // namespace

bool
ClipPlanes::add(const std::string & value)
{
  if (int(this->planes.size()) >= MAX_PLANES) return false;
  std::istringstream fields(value);
  std::string field;
  double numbers[4];
  int count = 0;
  while (std::getline(fields, field, ',')) {
    // The count is tested first, so a fifth field is refused before anything is written past the
    // array.
    if (count == 4 || !parseFiniteNumber(field, LIMIT, numbers[count])) return false;
    count++;
  }
  // getline yields no field after a final comma, so "0,0,1,5," also counts four. With four fields
  // read, back() has a character to look at.
  if (count != 4 || value.back() == ',') return false;
  const double length = std::sqrt(numbers[0] * numbers[0] + numbers[1] * numbers[1] +
                                  numbers[2] * numbers[2]);
  if (!(length > 1.0e-9)) return false;
  const SbVec3f normal(float(numbers[0] / length), float(numbers[1] / length),
                       float(numbers[2] / length));
  // D is scaled along with the normal: "0,0,2,10" becomes the normal (0, 0, 1) at distance 5.
  this->planes.push_back(SbPlane(normal, float(numbers[3] / length)));
  this->texts.push_back(value);
  return true;
}

std::string
ClipPlanes::check(const SbBox3f & box, const SbMatrix & boxtoworld) const
{
  for (size_t i = 0; i < this->planes.size(); i++) {
    bool keeps = false;
    // Distance to a plane varies linearly across the box, so its largest value is at a corner and
    // eight tests suffice. A box that merely touches the plane is not kept.
    for (int corner = 0; corner < 8 && !keeps; corner++) {
      const SbVec3f & min = box.getMin();
      const SbVec3f & max = box.getMax();
      const SbVec3f at((corner & 1) ? max[0] : min[0], (corner & 2) ? max[1] : min[1],
                       (corner & 4) ? max[2] : min[2]);
      SbVec3f world;
      boxtoworld.multVecMatrix(at, world);
      keeps = this->planes[i].getDistance(world) > 0.0f;
    }
    if (!keeps) {
      return "--clip " + this->texts[i] + ": the plane cuts away all of the volume" +
        " (it keeps the side its normal points to)";
    }
  }
  return std::string();
}

} // namespace orvane_tools
