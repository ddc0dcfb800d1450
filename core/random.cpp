#include "core/random.h"

namespace {

// 64-bit linear congruential generator (Knuth's MMIX multiplier); a draw is
// bits 32..62 of the state, so its range is exactly 0..SYS_RANDOM_MAX.
constexpr uint64_t kMultiplier = 6364136223846793005ull;
uint64_t g_state = 1;

uint32_t Draw() {
  g_state = g_state * kMultiplier + 1;
  return static_cast<uint32_t>(g_state >> 32) & SYS_RANDOM_MAX;
}

}  // namespace

void sys_RandomSeed(uint32_t seed) { g_state = seed; }

uint32_t sys_Random(uint32_t n) {
  if (n == 0) return 0;
  if (n <= 0x80000000u) {
    // Reject the top (0x80000000 mod n) values of the range, which would make
    // the low results more likely. At most half the range is rejected, so the
    // expected number of draws is below 2.
    const uint32_t limit = SYS_RANDOM_MAX - 0x80000000u % n;
    uint32_t r;
    do {
      r = Draw();
    } while (r > limit);
    return r % n;
  }
  // One draw has only 31 bits: for n above 2^31 the single-draw limit would
  // go negative (a draw loop that never ends, or in unsigned arithmetic no
  // value at or above 2^31 at all). Two draws give 62 bits; the same
  // rejection keeps them uniform.
  const uint64_t span = uint64_t{1} << 62;
  const uint64_t limit = span - 1 - span % n;
  uint64_t r;
  do {
    r = static_cast<uint64_t>(Draw()) << 31 | Draw();
  } while (r > limit);
  return static_cast<uint32_t>(r % n);
}

uint32_t sys_RandomRange(uint32_t lo, uint32_t hi) { return lo + sys_Random(hi - lo + 1); }

int16_t sys_RandomShort() { return static_cast<int16_t>(Draw() & 0xFFFF); }
