// Sliding and running means.

#include "core/mean.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

void sys_SlidingMeanAdd(uint16_t* samples, SlidingMean* mean) {
  // A next index outside the window would write past the caller's array.
  if (mean->window == 0 || mean->next >= mean->window) {
    sys_Fatal(mean->next, mean->window, HAL_CALLER());
  }
  samples[mean->next] = mean->newest;
  if (mean->next == mean->window - 1) {
    mean->full = 1;
  }
  if (mean->full != 0) {
    // At most 65535 samples of at most 65535: the sum fits in 32 bits.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < mean->window; ++i) {
      sum += samples[i];
    }
    mean->mean = static_cast<uint16_t>(sum / mean->window);
  }
  mean->next = static_cast<uint16_t>(mean->next + 1 == mean->window ? 0 : mean->next + 1);
}

void call_MeanClear(MeanAccumulator* acc) {
  acc->high = 0;
  acc->low = 0;
  acc->count = 0;
}

void call_MeanAdd(MeanAccumulator* acc, uint32_t sample) {
  const uint32_t pc = HAL_CALLER();
  acc->low += sample;
  if (acc->low < sample) {  // carry out of the low word
    ++acc->high;
    if (acc->high == 0) {
      log_Error(MEAN_LOG_SUM_WRAP, pc, acc->low, acc->count);
    }
  }
  ++acc->count;
  if (acc->count == 0) {
    log_Error(MEAN_LOG_COUNT_WRAP, pc, acc->high, acc->low);
  }
}

uint16_t call_MeanCount(const MeanAccumulator* acc) {
  return acc->count;
}

uint32_t call_MeanValue(const MeanAccumulator* acc) {
  const uint32_t c = acc->count;
  if (c == 0) {
    sys_Fatal(0, 0, HAL_CALLER());
  }
  // (high * 2^32 + low + c / 2) / c in 32-bit steps, modulo 2^32.
  uint32_t low = acc->low + c / 2;
  uint32_t high = acc->high + (low < acc->low ? 1u : 0u);
  // high = qh * c + rh: qh * c * 2^32 / c contributes a multiple of 2^32.
  const uint32_t rh = high % c;
  // rh * 2^32 = 2 * rh * (q31 * c + r31), with 2^31 = q31 * c + r31.
  const uint32_t q31 = 0x80000000u / c;
  const uint32_t r31 = 0x80000000u % c;
  // a = rh * r31 < c * c < 2^32; the part of 2 * a + low beyond multiples of c
  // is gathered from the remainders, each below c.
  const uint32_t a = rh * r31;
  const uint32_t tail = 2 * (a % c) + low % c;  // < 3c
  return 2 * rh * q31 + 2 * (a / c) + low / c + tail / c;
}
