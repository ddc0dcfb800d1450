// TEA: the published vector and round trips.
#include <gtest/gtest.h>

#include "core/tea.h"

namespace {

TEST(Tea, ZeroBlockWithZeroKey) {
  uint32_t v[2] = {0, 0};
  const uint32_t key[4] = {0, 0, 0, 0};
  sys_TeaEncrypt(v, key);
  EXPECT_EQ(v[0], 0x41EA3A0Au);
  EXPECT_EQ(v[1], 0x94BAA940u);
  sys_TeaDecrypt(v, key);
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[1], 0u);
}

TEST(Tea, RoundTripsAndDependsOnEveryKeyWord) {
  const uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
  const uint32_t blocks[][2] = {{0, 1}, {0xFFFFFFFF, 0xFFFFFFFF}, {0xDEADBEEF, 0x0BADF00D}};
  for (const auto& b : blocks) {
    uint32_t v[2] = {b[0], b[1]};
    sys_TeaEncrypt(v, key);
    const uint32_t c0 = v[0], c1 = v[1];
    EXPECT_FALSE(c0 == b[0] && c1 == b[1]);
    sys_TeaDecrypt(v, key);
    EXPECT_EQ(v[0], b[0]);
    EXPECT_EQ(v[1], b[1]);
    for (int k = 0; k < 4; k++) {
      uint32_t other[4] = {key[0], key[1], key[2], key[3]};
      other[k] ^= 0x80000000u;
      uint32_t w[2] = {b[0], b[1]};
      sys_TeaEncrypt(w, other);
      EXPECT_FALSE(w[0] == c0 && w[1] == c1) << "key word " << k;
    }
  }
}

}  // namespace
