// Key slot store: replacement by id, the full store, login questions, clear.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "core/fatal.h"
#include "drivers/key_slot.h"
#include "platform/testkit/testkit.h"

namespace {

using Key = std::array<uint8_t, IO_KEY_SLOT_DATA_MAX>;

// Key material is made per test from a seeded generator, never spelled out.
Key MakeKey(uint32_t seed) {
  std::mt19937 gen(seed);
  Key k{};
  for (uint8_t& b : k) b = static_cast<uint8_t>(gen());
  return k;
}

class KeySlotTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    io_KeySlotClear();
  }
};

TEST_F(KeySlotTest, StoreReplacesByIdAndRefusesAFifthId) {
  for (uint32_t i = 0; i < IO_KEY_SLOT_COUNT; ++i) {
    const Key k = MakeKey(i);
    EXPECT_TRUE(io_KeySlotStore(3, 100 + i, k.data(), 20));
  }
  const Key fifth = MakeKey(9);
  EXPECT_FALSE(io_KeySlotStore(3, 200, fifth.data(), 8));

  // Same id again: data and length replaced, no slot used up; the shorter key
  // leaves none of the old bytes behind.
  const Key longer = MakeKey(7);
  const Key shorter = MakeKey(8);
  EXPECT_TRUE(io_KeySlotStore(3, 102, longer.data(), IO_KEY_SLOT_DATA_MAX));
  EXPECT_TRUE(io_KeySlotStore(3, 102, shorter.data(), 5));
  Key out{};
  out.fill(0xEE);
  ASSERT_EQ(io_KeySlotGet(102, out.data()), 5);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 5, shorter.begin()));
  EXPECT_EQ(out[5], 0xEE);

  const Key first = MakeKey(0);
  ASSERT_EQ(io_KeySlotGet(100, out.data()), 20);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 20, first.begin()));
}

TEST_F(KeySlotTest, LoginQuestionsFollowKindAndLength) {
  struct Case {
    uint8_t kind;
    uint8_t length;
    bool login;
    bool challenge;
  };
  const Case cases[] = {
      {0, 16, false, false}, {3, 16, false, false}, {1, 15, true, false},
      {1, 17, true, false},  {2, 16, true, false},  {1, 16, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " length " << int(c.length));
    io_KeySlotClear();
    const Key k = MakeKey(c.kind * 100u + c.length);
    ASSERT_TRUE(io_KeySlotStore(c.kind, 0x11223344, k.data(), c.length));
    EXPECT_EQ(io_KeySlotLoginNeeded(), c.login);
    uint32_t id = 0xFFFFFFFF;
    EXPECT_EQ(io_KeySlotFindKey(&id), c.challenge);
    EXPECT_EQ(id, c.challenge ? 0x11223344u : 0u);
  }

  // The first matching slot answers; after a clear nothing does.
  io_KeySlotClear();
  const Key k = MakeKey(1);
  ASSERT_TRUE(io_KeySlotStore(2, 5, k.data(), 16));
  ASSERT_TRUE(io_KeySlotStore(1, 6, k.data(), 16));
  ASSERT_TRUE(io_KeySlotStore(1, 7, k.data(), 16));
  uint32_t id = 0;
  EXPECT_TRUE(io_KeySlotFindKey(&id));
  EXPECT_EQ(id, 6u);
  io_KeySlotClear();
  EXPECT_FALSE(io_KeySlotLoginNeeded());
  id = 0xFFFFFFFF;
  EXPECT_FALSE(io_KeySlotFindKey(&id));
  EXPECT_EQ(id, 0u);
}

TEST_F(KeySlotTest, MisuseIsFatal) {
  const Key k = MakeKey(3);
  EXPECT_TRUE(io_KeySlotStore(1, 1, k.data(), IO_KEY_SLOT_DATA_MAX));
  EXPECT_FATAL(io_KeySlotStore(1, 2, k.data(), IO_KEY_SLOT_DATA_MAX + 1), 73u, 0u);
  Key out{};
  EXPECT_FATAL(io_KeySlotGet(0x55, out.data()), 0x55u, 0u);
  io_KeySlotClear();
  EXPECT_FATAL(io_KeySlotGet(1, out.data()), 1u, 0u);  // cleared slots are not found
}

}  // namespace
