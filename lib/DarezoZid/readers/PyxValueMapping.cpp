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
measureTyped(const T * values, size_t count, double slope, double intercept,
             PyxValueMapping::Range & range)
{
  if constexpr (std::is_integral<T>::value) {
    T low = values[0], high = values[0];
    for (size_t i = 1; i < count; i++) {
      low = std::min(low, values[i]);
      high = std::max(high, values[i]);
    }
    range.low = std::min(range.low, int64_t(low));
    range.high = std::max(range.high, int64_t(high));
    // uint64 values above INT64_MAX cannot be shifted exactly.
    if (std::is_same<T, uint64_t>::value &&
        uint64_t(high) > uint64_t(std::numeric_limits<int64_t>::max())) {
      range.int64fits = false;
    }
  }
  for (size_t i = 0; i < count; i++) {
    const double v = double(values[i]) * slope + intercept;
    if (!std::isfinite(v)) {
      range.nonfinite++;
      continue;
    }
    range.finitelow = std::min(range.finitelow, v);
    range.finitehigh = std::max(range.finitehigh, v);
  }
  range.count += count;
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

// Values are halved before they are subtracted: the span of two finite
// doubles may not be one. scale is 2 / slope, finite for a normal slope.
// Returns the values that are not finite.
template <typename T>
size_t
stretchInto(uint16_t * out, const T * values, size_t count, double slope,
            double intercept, double lo, double scale)
{
  size_t nonfinite = 0;
  for (size_t i = 0; i < count; i++) {
    const double v = double(values[i]) * slope + intercept;
    if (!std::isfinite(v)) {
      out[i] = 0;
      nonfinite++;
      continue;
    }
    const double scaled = std::floor((v * 0.5 - lo * 0.5) * scale + 0.5);
    out[i] = uint16_t(std::min(65535.0, std::max(0.0, scaled)));
  }
  return nonfinite;
}

template <typename T>
uint8_t *
convertTyped(PyxValueMapping & m, const T * values, size_t count,
             double fileslope, double fileintercept, const PyxValueMapping::Range & whole)
{
  const bool narrow = sizeof(T) == 1;
  if (std::is_integral<T>::value && fileslope == 1.0 && isWhole(fileintercept) &&
      whole.int64fits) {
    const int64_t lo = whole.low, hi = whole.high;
    const int64_t voxelmax = narrow ? 255 : 65535;
    // hi - lo cannot overflow: both lie in the range of T, at most 32 bits
    // apart unless T is 64 bits, where int64fits and the range test hold.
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

  double lo = whole.finitelow, hi = whole.finitehigh;
  if (!(lo <= hi)) lo = hi = 0.0;  // none is finite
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
    m.nonfinite = stretchInto(out, values, count, fileslope, fileintercept, lo,
                              resolved ? 2.0 / step : 0.0);
  }
  return reinterpret_cast<uint8_t *>(out);
}

} // namespace

void
PyxValueMapping::Range::merge(const Range & other)
{
  this->low = std::min(this->low, other.low);
  this->high = std::max(this->high, other.high);
  this->finitelow = std::min(this->finitelow, other.finitelow);
  this->finitehigh = std::max(this->finitehigh, other.finitehigh);
  this->count += other.count;
  this->nonfinite += other.nonfinite;
  this->int64fits = this->int64fits && other.int64fits;
}

PyxValueMapping::PyxValueMapping(void)
  : voxeltype(SoVolumeData::UNSIGNED_8BIT), slope(1.0), intercept(0.0),
    nonfinite(0)
{
}

#define PYX_FOR_EACH_TYPE(CASE) \
  CASE(UINT8, uint8_t); CASE(INT8, int8_t); CASE(UINT16, uint16_t); \
  CASE(INT16, int16_t); CASE(UINT32, uint32_t); CASE(INT32, int32_t); \
  CASE(UINT64, uint64_t); CASE(INT64, int64_t); CASE(FLOAT32, float); \
  CASE(FLOAT64, double)

void
PyxValueMapping::measure(const void * values, FR::FileValueType type, size_t count,
                         double fileslope, double fileintercept, Range & range)
{
  if (count == 0) return;
  switch (type) {
#define PYX_MEASURE(code, ctype) \
  case FR::code: \
    measureTyped(static_cast<const ctype *>(values), count, fileslope, fileintercept, range); \
    break
  PYX_FOR_EACH_TYPE(PYX_MEASURE);
#undef PYX_MEASURE
  }
}

uint8_t *
PyxValueMapping::convert(const void * values, FR::FileValueType type,
                         size_t count, double fileslope, double fileintercept)
{
  Range whole;
  measure(values, type, count, fileslope, fileintercept, whole);
  return this->convert(values, type, count, fileslope, fileintercept, whole);
}

uint8_t *
PyxValueMapping::convert(const void * values, FR::FileValueType type, size_t count,
                         double fileslope, double fileintercept, const Range & whole)
{
  if (count == 0) return NULL;
  switch (type) {
#define PYX_CONVERT(code, ctype) \
  case FR::code: \
    return convertTyped(*this, static_cast<const ctype *>(values), count, \
                        fileslope, fileintercept, whole)
  PYX_FOR_EACH_TYPE(PYX_CONVERT);
#undef PYX_CONVERT
  }
  return NULL;
}

size_t
PyxValueMapping::valueBytes(FR::FileValueType type)
{
  switch (type) {
#define PYX_BYTES(code, ctype) case FR::code: return sizeof(ctype)
  PYX_FOR_EACH_TYPE(PYX_BYTES);
#undef PYX_BYTES
  }
  return 1;
}

#undef PYX_FOR_EACH_TYPE
