#include "core/tea.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;
constexpr uint32_t kDecryptSum = kDelta * kCycles;  // 0xC6EF3720, wrapping
static_assert(kDecryptSum == 0xC6EF3720);

}  // namespace

void sys_TeaEncrypt(uint32_t v[2], const uint32_t key[4]) {
  uint32_t l = v[0];
  uint32_t r = v[1];
  uint32_t sum = 0;
  for (int i = 0; i < kCycles; i++) {
    sum += kDelta;
    l += ((r << 4) + key[0]) ^ (r + sum) ^ ((r >> 5) + key[1]);
    r += ((l << 4) + key[2]) ^ (l + sum) ^ ((l >> 5) + key[3]);
  }
  v[0] = l;
  v[1] = r;
}

void sys_TeaDecrypt(uint32_t v[2], const uint32_t key[4]) {
  uint32_t l = v[0];
  uint32_t r = v[1];
  uint32_t sum = kDecryptSum;
  for (int i = 0; i < kCycles; i++) {
    r -= ((l << 4) + key[2]) ^ (l + sum) ^ ((l >> 5) + key[3]);
    l -= ((r << 4) + key[0]) ^ (r + sum) ^ ((r >> 5) + key[1]);
    sum -= kDelta;
  }
  v[0] = l;
  v[1] = r;
}
