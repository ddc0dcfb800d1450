// Bit sets of 16-bit words.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/bit_set.h"
#include "platform/testkit/testkit.h"

namespace {

class BitSetTest : public tk::MachineTest {};

TEST_F(BitSetTest, SetClearTestAddressWordAndBit) {
  uint16_t w[2] = {};
  sys_BitSet(w, 17);
  sys_BitSet(w, 0);
  EXPECT_EQ(w[0], 0x0001);
  EXPECT_EQ(w[1], 0x0002);
  EXPECT_EQ(sys_BitTest(w, 17), 1);
  EXPECT_EQ(sys_BitTest(w, 16), 0);
  sys_BitClear(w, 17);
  EXPECT_EQ(w[1], 0);
}

TEST_F(BitSetTest, FindFirst) {
  struct Case {
    uint16_t w0, w1;
    uint32_t start, count;
    int find_set;
    uint32_t expect;
  };
  const Case cases[] = {
      {0xFFFF, 0x0004, 0, 32, 1, 0},
      {0xFFFF, 0x0004, 0, 32, 0, 16},
      {0xFFFF, 0x0000, 5, 10, 0, 10},   // none below count
      {0xFFFF, 0x0004, 1, 32, 1, 1},
      {0x0001, 0x0004, 1, 32, 1, 18},   // bits below start ignored
      {0x0000, 0x0004, 0, 18, 1, 18},   // bits at or above count ignored
      {0x0000, 0x0004, 0, 19, 1, 18},
      {0x0000, 0xFFFF, 20, 32, 0, 32},
      {0x8000, 0x0000, 15, 16, 1, 15},  // count at a word boundary
      {0xFFFF, 0xFFFF, 3, 3, 0, 3},     // start == count
      {0xFFFF, 0xFFFF, 0, 0, 1, 0},     // count 0
  };
  for (const Case& c : cases) {
    const uint16_t w[2] = {c.w0, c.w1};
    EXPECT_EQ(sys_BitFindFirst(w, c.start, c.count, c.find_set), c.expect)
        << std::hex << c.w0 << " " << c.w1 << std::dec << " start " << c.start << " count " << c.count;
  }
}

}  // namespace
