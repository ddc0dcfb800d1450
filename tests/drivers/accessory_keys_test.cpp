// The accessory key driver over the board's accessory key controller: the
// factory board has no accessory; with one attached, its keys are listed,
// presses and releases reach the call-back on the IO_HI task in order, and
// the light and switch lines are driven and read back.
#include "drivers/accessory_keys.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/task.h"
#include "platform/board/accessory_key_model.h"
#include "tests/drivers/driver_fixture.h"

namespace {

struct AccKeyHeard {
  uint32_t key;
  uint32_t state;
  uint32_t task;
  bool operator==(const AccKeyHeard&) const = default;
};

std::vector<AccKeyHeard> g_acckey_heard;

void AccKeyRecord(uint32_t key, uint32_t state) { g_acckey_heard.push_back({key, state, sys_CurrentContextId()}); }

using AccessoryKeysTest = DriverTest;

TEST_F(AccessoryKeysTest, FactoryBoardHasNoKeysAndReadsNoSwitch) {
  uint8_t list[30] = {};
  EXPECT_EQ(io_KeyList(30, list), 0u);
  EXPECT_EQ(io_AccessoryStateRead(), 0u);
  EXPECT_FALSE(board_AccessoryKeyEvent(0, 0)) << "no key to press";
}

TEST_F(AccessoryKeysTest, ListsThePresentKeysUpToMax) {
  board_AccessoryKeysAttach(1u << 0 | 1u << 5 | 1u << 29);
  const std::pair<uint32_t, std::vector<uint8_t>> cases[] = {{30, {0, 5, 29}}, {2, {0, 5}}, {0, {}}};
  for (const auto& [max, want] : cases) {
    SCOPED_TRACE(max);
    uint8_t list[30] = {};
    const uint32_t n = io_KeyList(max, list);
    EXPECT_EQ(std::vector<uint8_t>(list, list + n), want);
  }
}

TEST_F(AccessoryKeysTest, PressesAndReleasesReachTheCallBackInOrder) {
  g_acckey_heard.clear();
  board_AccessoryKeysAttach(1u << 3 | 1u << 29);
  EXPECT_EQ(io_KeyCallbackSet(&AccKeyRecord), nullptr);
  ASSERT_TRUE(board_AccessoryKeyEvent(3, 0));
  ASSERT_TRUE(board_AccessoryKeyEvent(29, 0));
  ASSERT_TRUE(board_AccessoryKeyEvent(3, 1));
  tk::RunFor(1);
  ASSERT_TRUE(board_AccessoryKeyEvent(29, 1));
  tk::RunFor(1);
  EXPECT_EQ(g_acckey_heard, (std::vector<AccKeyHeard>{
                                {3, 0, TASK_IO_HI}, {29, 0, TASK_IO_HI}, {3, 1, TASK_IO_HI}, {29, 1, TASK_IO_HI}}));
  EXPECT_EQ(board_AccessoryKeyEventsWaiting(), 0u);

  // Without a call-back the events wait in the controller; a new one hears them.
  EXPECT_EQ(io_KeyCallbackSet(nullptr), &AccKeyRecord);
  ASSERT_TRUE(board_AccessoryKeyEvent(3, 0));
  tk::RunFor(5);
  EXPECT_EQ(board_AccessoryKeyEventsWaiting(), 1u);
  g_acckey_heard.clear();
  (void)io_KeyCallbackSet(&AccKeyRecord);
  tk::RunFor(1);
  EXPECT_EQ(g_acckey_heard, (std::vector<AccKeyHeard>{{3, 0, TASK_IO_HI}}));
  (void)io_KeyCallbackSet(nullptr);
}

TEST_F(AccessoryKeysTest, LightAndSwitchLinesAreDrivenAndReadBack) {
  board_AccessoryKeysAttach(1u << 1);
  struct Step {
    uint32_t level;  // 99: the on line instead
    uint32_t on;
    uint32_t lines;  // level lines | 4 the on line
  };
  const Step steps[] = {{2, 0, 2}, {99, 1, 6}, {3, 0, 7}, {7, 0, 7}, {0, 0, 4}, {99, 0, 0}, {1, 0, 1}};
  for (const Step& s : steps) {
    if (s.level == 99) {
      io_AccessoryLightOn(s.on);
    } else {
      io_AccessoryLightLevel(s.level);
    }
    EXPECT_EQ(board_AccessoryLight(), s.lines) << s.level << " " << s.on;
  }
  io_AccessorySwitchSet(0x1A5);
  EXPECT_EQ(board_AccessorySwitchOutput(), 0xA5);
  io_AccessorySwitchSet(0);
  EXPECT_EQ(board_AccessorySwitchOutput(), 0);
  board_AccessorySwitchStateSet(0x5A);
  EXPECT_EQ(io_AccessoryStateRead(), 0x5A);
}

}  // namespace
