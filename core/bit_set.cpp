// Bit sets of 16-bit words.

#include "core/bit_set.h"

namespace {

constexpr uint32_t WORD_BITS = 16;

uint16_t bit_mask(uint32_t k) {
  return static_cast<uint16_t>(1u << (k % WORD_BITS));
}

}  // namespace

void sys_BitSet(uint16_t* words, uint32_t k) {
  words[k / WORD_BITS] = static_cast<uint16_t>(words[k / WORD_BITS] | bit_mask(k));
}

void sys_BitClear(uint16_t* words, uint32_t k) {
  words[k / WORD_BITS] = static_cast<uint16_t>(words[k / WORD_BITS] & ~bit_mask(k));
}

int sys_BitTest(const uint16_t* words, uint32_t k) {
  return (words[k / WORD_BITS] & bit_mask(k)) != 0 ? 1 : 0;
}

uint32_t sys_BitFindFirst(const uint16_t* words, uint32_t start, uint32_t count, int findSet) {
  if (start >= count) {
    return count;
  }
  const uint32_t last = (count - 1) / WORD_BITS;
  for (uint32_t w = start / WORD_BITS; w <= last; ++w) {
    // Looking for a clear bit is looking for a set bit in the complement.
    uint32_t v = findSet != 0 ? words[w] : static_cast<uint16_t>(~words[w]);
    if (w == start / WORD_BITS) {
      v &= ~0u << (start % WORD_BITS);
    }
    if (w == last && count % WORD_BITS != 0) {
      v &= (1u << (count % WORD_BITS)) - 1;
    }
    if (v != 0) {
      return w * WORD_BITS + static_cast<uint32_t>(__builtin_ctz(v));
    }
  }
  return count;
}
