// Piecewise-linear tables.

#include "core/linear_table.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"

namespace {

// Both forms share one body; T is the point type (u32 or s32). The entry keeps
// the point as its 32-bit pattern, which converts back exactly.
template <typename T>
T point_x(const LinearSegment& e) {
  return static_cast<T>(e.x);
}

template <typename T>
int table_init(uint32_t count, const T* x, const T* y, LinearSegment* out, uint32_t pc) {
  if (count < 2) {
    sys_Fatal(count, 0, pc);
  }
  for (uint32_t i = 1; i < count; ++i) {
    if (x[i] < x[i - 1]) {
      return 0;
    }
  }
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const float x0 = static_cast<float>(x[i]);
    const float y0 = static_cast<float>(y[i]);
    const float dx = static_cast<float>(x[i + 1]) - x0;
    const float dy = static_cast<float>(y[i + 1]) - y0;
    float slope = 0.0f;
    float offset = y0;
    // Calibration data may repeat an x value, and two distinct large x values
    // may round to the same float: a zero-width segment is flat instead of a
    // division by zero that would poison every evaluation near it with inf/NaN.
    if (dx != 0.0f) {
      slope = dy / dx;
      const float rise = x0 * slope;
      offset = y0 - rise;
    }
    out[i].x = static_cast<uint32_t>(x[i]);
    out[i].y = static_cast<uint32_t>(y[i]);
    out[i].slope = slope;
    out[i].offset = offset;
  }
  LinearSegment& last = out[count - 1];
  last.x = static_cast<uint32_t>(x[count - 1]);
  last.y = static_cast<uint32_t>(y[count - 1]);
  last.slope = out[count - 2].slope;
  last.offset = out[count - 2].offset;
  return 1;
}

// The entry whose segment covers x: segment 0 at or below the first point, the
// first segment with x[i] <= x <= x[i+1] inside, the last entry beyond.
template <typename T>
const LinearSegment& find_segment(T x, uint32_t count, const LinearSegment* table) {
  if (x <= point_x<T>(table[0])) {
    return table[0];
  }
  if (x < point_x<T>(table[count - 1])) {
    for (uint32_t i = 0; i + 1 < count; ++i) {
      if (point_x<T>(table[i]) <= x && x <= point_x<T>(table[i + 1])) {
        return table[i];
      }
    }
  }
  return table[count - 1];
}

template <typename T>
float table_eval(T x, uint32_t count, const LinearSegment* table, uint32_t pc) {
  if (count < 2) {
    sys_Fatal(count, 0, pc);
  }
  const LinearSegment& e = find_segment<T>(x, count, table);
  const float product = static_cast<float>(x) * e.slope;
  return product + e.offset;
}

// Float-to-integer conversion is undefined on the host for NaN and for values
// outside the target type, so the range is tested first. 2^32 and 2^31 are
// exact floats; every float below them truncates into range.
constexpr float TWO_POW_32 = 4294967296.0f;
constexpr float TWO_POW_31 = 2147483648.0f;

uint32_t to_u32(float v) {
  if (!(v > 0.0f)) {  // negative, zero or NaN
    return 0;
  }
  if (v >= TWO_POW_32) {
    return UINT32_MAX;
  }
  return static_cast<uint32_t>(v);
}

int32_t to_s32(float v) {
  if (v != v) {  // NaN
    return 0;
  }
  if (v >= TWO_POW_31) {
    return INT32_MAX;
  }
  if (v < -TWO_POW_31) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

int sys_LinearTableInit(uint32_t count, const uint32_t* x, const uint32_t* y, LinearSegment* out) {
  return table_init<uint32_t>(count, x, y, out, HAL_CALLER());
}

int sys_LinearTableInitSigned(uint32_t count, const int32_t* x, const int32_t* y, LinearSegment* out) {
  return table_init<int32_t>(count, x, y, out, HAL_CALLER());
}

uint32_t sys_LinearTableEval(uint32_t x, uint32_t count, const LinearSegment* table) {
  return to_u32(table_eval<uint32_t>(x, count, table, HAL_CALLER()));
}

int32_t sys_LinearTableEvalSigned(int32_t x, uint32_t count, const LinearSegment* table) {
  return to_s32(table_eval<int32_t>(x, count, table, HAL_CALLER()));
}
