#include "DarezoZid/readers/PyxValueMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

namespace {

typedef SoVRMedicalFileReader FR;

bool
isWhole(double value)
{
  return std::isfinite(value) && value == std::floor(value);
}

template <typename T>
void
integerRange(const T * values, size_t count, int64_t & lo, int64_t & hi)
{
  T low = values[0], high = values[0];
  for (size_t i = 1; i < count; i++) {
    low = std::min(low, values[i]);
    high = std::max(high, values[i]);
  }
  lo = int64_t(low);
  hi = int64_t(high);
}

// uint64 values above INT64_MAX cannot be shifted exactly.
template <typename T>
bool
fitsInt64(const T * values, size_t count)
{
  if (!std::is_same<T, uint64_t>::value) return true;
  for (size_t i = 0; i < count; i++) {
    if (uint64_t(values[i]) > uint64_t(std::numeric_limits<int64_t>::max())) return false;
  }
  return true;
}

// Each value minus base, in unsigned arithmetic: the difference fits the
// voxel, while -base overflows for the smallest int64.
template <typename Voxel, typename T>
void
shiftInto(Voxel * out, const T * values, size_t count, int64_t base)
{
  for (size_t i = 0; i < count; i++) {
    out[i] = Voxel(uint64_t(int64_t(values[i])) - uint64_t(base));
  }
}

template <typename T>
void
finiteRange(const T * values, size_t count, double slope, double intercept,
            double & lo, double & hi, size_t & nonfinite)
{
  lo = std::numeric_limits<double>::infinity();
  hi = -lo;
  nonfinite = 0;
  for (size_t i = 0; i < count; i++) {
    const double v = double(values[i]) * slope + intercept;
    if (!std::isfinite(v)) {
      nonfinite++;
      continue;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

// Values are halved before they are subtracted: the span of two finite
// doubles may not be one. scale is 2 / slope, finite for a normal slope.
template <typename T>
void
stretchInto(uint16_t * out, const T * values, size_t count, double slope,
            double intercept, double lo, double scale)
{
  for (size_t i = 0; i < count; i++) {
    const double v = double(values[i]) * slope + intercept;
    if (!std::isfinite(v)) {
      out[i] = 0;
      continue;
    }
    const double scaled = std::floor((v * 0.5 - lo * 0.5) * scale + 0.5);
    out[i] = uint16_t(std::min(65535.0, std::max(0.0, scaled)));
  }
}

template <typename T>
uint8_t *
convertTyped(PyxValueMapping & m, const T * values, size_t count,
             double fileslope, double fileintercept)
{
  const bool narrow = sizeof(T) == 1;
  if (std::is_integral<T>::value && fileslope == 1.0 && isWhole(fileintercept) &&
      fitsInt64(values, count)) {
    int64_t lo, hi;
    integerRange(values, count, lo, hi);
    const int64_t voxelmax = narrow ? 255 : 65535;
    // hi - lo cannot overflow: both lie in the range of T, at most 32 bits
    // apart unless T is 64 bits, where fitsInt64 and the range test hold.
    const bool fits = hi >= lo && (uint64_t(hi) - uint64_t(lo)) <= uint64_t(voxelmax);
    if (fits) {
      const int64_t base = (lo < 0 || hi > voxelmax) ? lo : 0;
      m.slope = 1.0;
      m.intercept = fileintercept + double(base);
      if (narrow) {
        uint8_t * out = new (std::nothrow) uint8_t[count];
        if (out) shiftInto(out, values, count, base);
        m.voxeltype = SoVolumeData::UNSIGNED_8BIT;
        return out;
      }
      uint16_t * out = new (std::nothrow) uint16_t[count];
      if (out) shiftInto(out, values, count, base);
      m.voxeltype = SoVolumeData::UNSIGNED_16BIT;
      return reinterpret_cast<uint8_t *>(out);
    }
  }

  double lo, hi;
  finiteRange(values, count, fileslope, fileintercept, lo, hi, m.nonfinite);
  if (m.nonfinite == count) lo = hi = 0.0;
  m.voxeltype = SoVolumeData::UNSIGNED_16BIT;
  // A range whose 65535th part is not a normal double (values a few
  // denormals apart) cannot be resolved: it reads as the constant lo,
  // wrong by less than 1e-303.
  const double step = (hi * 0.5 - lo * 0.5) / 32767.5;
  const bool resolved = std::isnormal(step);
  m.slope = resolved ? step : 1.0;
  m.intercept = lo;
  uint16_t * out = new (std::nothrow) uint16_t[count];
  if (out) {
    stretchInto(out, values, count, fileslope, fileintercept, lo,
                resolved ? 2.0 / step : 0.0);
  }
  return reinterpret_cast<uint8_t *>(out);
}

} // namespace

PyxValueMapping::PyxValueMapping(void)
  : voxeltype(SoVolumeData::UNSIGNED_8BIT), slope(1.0), intercept(0.0),
    nonfinite(0)
{
}

uint8_t *
PyxValueMapping::convert(const void * values, FR::FileValueType type,
                         size_t count, double fileslope, double fileintercept)
{
  if (count == 0) return NULL;
  switch (type) {
#define PYX_CONVERT(code, ctype) \
  case FR::code: \
    return convertTyped(*this, static_cast<const ctype *>(values), count, \
                        fileslope, fileintercept)
  PYX_CONVERT(UINT8, uint8_t);
  PYX_CONVERT(INT8, int8_t);
  PYX_CONVERT(UINT16, uint16_t);
  PYX_CONVERT(INT16, int16_t);
  PYX_CONVERT(UINT32, uint32_t);
  PYX_CONVERT(INT32, int32_t);
  PYX_CONVERT(UINT64, uint64_t);
  PYX_CONVERT(INT64, int64_t);
  PYX_CONVERT(FLOAT32, float);
  PYX_CONVERT(FLOAT64, double);
#undef PYX_CONVERT
  }
  return NULL;
}
