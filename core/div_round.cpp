// Rounded integer division.

#include "core/div_round.h"

#include <climits>

#include "core/fatal.h"
#include "platform/hal/hal.h"

namespace {

// 2r > d without forming 2r, which overflows once d passes 2^31 (r < d).
bool more_than_half(uint32_t r, uint32_t d) {
  return r > d - r;
}

uint32_t magnitude(int v) {
  // Through unsigned arithmetic so that INT_MIN has its magnitude 2^31.
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

}  // namespace

int sys_DivRound(int a, int b) {
  if (b == 0 || (a == INT_MIN && b == -1)) {
    sys_Fatal(static_cast<uint32_t>(a), static_cast<uint32_t>(b), HAL_CALLER());
  }
  const int q = a / b;
  const int r = a % b;
  // Beyond the half, step away from zero in the direction of the true quotient,
  // whatever the signs of a and b. |q| + 1 cannot overflow: |b| >= 2 here.
  if (more_than_half(magnitude(r), magnitude(b))) {
    return ((a < 0) != (b < 0)) ? q - 1 : q + 1;
  }
  return q;
}

uint32_t sys_DivRoundUnsigned(uint32_t a, uint32_t b) {
  if (b == 0) {
    sys_Fatal(a, 0, HAL_CALLER());
  }
  const uint32_t q = a / b;
  return more_than_half(a % b, b) ? q + 1 : q;
}
