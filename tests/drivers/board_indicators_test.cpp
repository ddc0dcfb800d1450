// The user-facing indicators on a booted machine: the LED blink engine and
// test cycle, the knob's volume mapping served by the HAL task, and the
// display description.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/task.h"
#include "drivers/board_identity.h"
#include "drivers/display.h"
#include "drivers/display_level.h"
#include "drivers/io_expander.h"
#include "drivers/leds.h"
#include "drivers/board_identity_test_hooks.h"
#include "drivers/display_level_test_hooks.h"
#include "drivers/leds_test_hooks.h"
#include "drivers/volume_knob_test_hooks.h"
#include "drivers/volume_knob.h"
#include "platform/board/shared_part_model.h"
#include "tests/drivers/board_fixture.h"

namespace {

using BoardIndicatorsTest = BoardTest;

bool Led7Lit() { return io_ExpanderBitsSet(0, 0x8); }
bool Led8Lit() { return io_ExpanderBitsSet(2, 0x8); }

// Each case: io_LedSet times, then the lamp (key 7) after each 50 ms service.
TEST_F(BoardIndicatorsTest, BlinkEngineFollowsItsTicks) {
  struct Case {
    uint32_t on_ms, off_ms, total_ms;
    std::vector<int> lit;
  };
  const Case cases[] = {
      // 60 ms rounds up to 2 ticks, 1 ms to 1 tick; endless.
      {60, 1, 0, {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0}},
      // No off time: stays lit, the whole pattern ends it (3 ticks after the start).
      {50, 0, 150, {1, 1, 1, 0, 0, 0}},
      // On time 0: the countdown wraps, so the lamp stays lit.
      {0, 100, 0, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    io_LedOff(7);
    io_LedSet(7, 1, c.on_ms, c.off_ms, c.total_ms);
    std::vector<int> lit;
    for (size_t t = 0; t < c.lit.size(); ++t) {
      io_LedService();
      lit.push_back(Led7Lit() ? 1 : 0);
    }
    EXPECT_EQ(lit, c.lit) << c.on_ms << "/" << c.off_ms << "/" << c.total_ms;
  }
  // Switched off through the engine at its next service; unknown keys ignored.
  io_LedSet(7, 0, 0, 0, 0);
  EXPECT_TRUE(Led7Lit()) << "not before the service";
  io_LedService();
  EXPECT_FALSE(Led7Lit());
  EXPECT_EQ(io_LedIsOn(7), 0u);
  io_LedSet(3, 1, 50, 50, 0);
  io_LedOn(3);
  io_LedService();
  EXPECT_EQ(io_LedIsOn(3), 0u);
  EXPECT_FALSE(Led7Lit());
  EXPECT_FALSE(Led8Lit());
}

// Keys follow 0, 3, 6, 7, 8, 0 at one step per 20 polls; only 7 and 8 are
// fitted. A restart request switches the current LED off and goes back to key 0.
TEST_F(BoardIndicatorsTest, LedTestCycleStepsOncePerSecondThroughTheKeys) {
  io_LedTestBegin();
  EXPECT_TRUE(io_LedTestRunning());
  EXPECT_FALSE(io_LedOverride());
  std::vector<std::pair<int, int>> lit;  // (key 7, key 8) after each step
  for (int step = 0; step < 6; ++step) {
    for (uint32_t p = 0; p < IO_LED_TEST_STEP_POLLS; ++p) io_LedTestStep();
    lit.emplace_back(Led7Lit() ? 1 : 0, Led8Lit() ? 1 : 0);
  }
  // Steps to keys 3, 6, 7, 8, 0, 3.
  const std::vector<std::pair<int, int>> want = {{0, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 0}};
  EXPECT_EQ(lit, want);

  // Walk on to key 8 (3 -> 6 -> 7 -> 8), then restart.
  for (uint32_t p = 0; p < 3 * IO_LED_TEST_STEP_POLLS; ++p) io_LedTestStep();
  ASSERT_TRUE(Led8Lit());
  io_LedTestRestart();
  EXPECT_TRUE(io_LedOverride());
  io_LedTestStep();
  EXPECT_FALSE(Led8Lit()) << "the current test LED goes off";
  for (uint32_t p = 0; p < 3 * IO_LED_TEST_STEP_POLLS; ++p) io_LedTestStep();
  EXPECT_TRUE(Led7Lit()) << "from key 0 again: 3, 6, 7";
  EXPECT_FALSE(Led8Lit());
  io_LedTestReset();
  io_LedInit();
}

// The lamp test as the MMI engine drives it: not ready while it runs; its
// stop darkens the lamp in use and makes the driver ready again.
TEST_F(BoardIndicatorsTest, LampTestAndReadyFlag) {
  EXPECT_TRUE(io_IndicatorDriverReady());
  io_LampTestStart();
  EXPECT_FALSE(io_IndicatorDriverReady());
  for (uint32_t p = 0; p < 1 + 3 * IO_LED_TEST_STEP_POLLS; ++p) io_LedTestStep();  // from key 0: 3, 6, 7
  ASSERT_TRUE(Led7Lit());
  io_LampTestStop();
  EXPECT_FALSE(Led7Lit());
  EXPECT_FALSE(io_LedTestRunning());
  EXPECT_TRUE(io_IndicatorDriverReady());
  for (uint32_t p = 0; p < 2 * IO_LED_TEST_STEP_POLLS; ++p) io_LedTestStep();
  EXPECT_FALSE(Led7Lit() || Led8Lit()) << "the cycle has ended";
  io_LampReadyOff();
  EXPECT_FALSE(io_IndicatorDriverReady());
  io_LampReadyOn();
  EXPECT_TRUE(io_IndicatorDriverReady());
}

TEST_F(BoardIndicatorsTest, IndicatorPatternAboveThreeIsLoggedShowIsNot) {
  io_IndicatorShow(4);
  io_IndicatorPattern(3);
  EXPECT_EQ(tk::LogCount(IO_LED_LOG_PATTERN), 0u);
  io_IndicatorPattern(4);
  EXPECT_EQ(tk::LogCount(IO_LED_LOG_PATTERN), 1u);
}

std::vector<std::pair<int, int>> g_hook_calls;  // (volume, changed)

// Base 55: the hook gets 55 + (200 x level) / 255; knob moves of 7 or less
// are not reported, a move to 0 is.
TEST_F(BoardIndicatorsTest, KnobLevelMapsOntoTheVolumeRangeThroughTheHalTask) {
  g_hook_calls.clear();
  OnTask(TASK_PERS, [] {
    io_SetVolumeMapping(55, 9, [](uint8_t v, uint8_t changed) { g_hook_calls.emplace_back(v, changed); });
  });
  ASSERT_FALSE(g_hook_calls.empty()) << "HAL applied message 0x8805";
  EXPECT_EQ(g_hook_calls.front(), std::make_pair(static_cast<int>(io_VolumeMap(55, io_VolumeLevel())), 0));

  // From here the test drives the poll step with the clock stopped.
  const uint8_t start = io_VolumeLevel() < 128 ? 255 : 0;
  io_VolumeUpdate(start);
  const struct {
    uint8_t reading;
    int volume;  // -1: not reported
  } cases[] = {
      {100, 133}, {107, -1}, {93, -1}, {108, 139}, {255, 255}, {248, -1}, {5, 58}, {0, 55}, {0, -1}, {7, -1}, {8, 61},
  };
  for (const auto& c : cases) {
    g_hook_calls.clear();
    io_VolumeUpdate(c.reading);
    if (c.volume < 0) {
      EXPECT_TRUE(g_hook_calls.empty()) << int(c.reading);
    } else {
      EXPECT_EQ(g_hook_calls, (std::vector<std::pair<int, int>>{{c.volume, 1}})) << int(c.reading);
    }
  }
  io_VolumeSuppress();
  g_hook_calls.clear();
  io_VolumeUpdate(200);
  EXPECT_TRUE(g_hook_calls.empty()) << "suppressed";
  io_VolumeTestReset();
}

// The description is filled only with flag N (identity byte bit 3 clear on
// an expander board); otherwise only the board constant.
TEST_F(BoardIndicatorsTest, DisplayInfoDescribesThePanelOnlyWithFlagN) {
  OnTask(TASK_IO_HI, [] { io_DisplayStart(); });
  EXPECT_EQ(io_DisplayRefreshPeriod(), 20u);
  for (const auto& [identity, filled] : {std::pair{uint8_t{0xC0}, true}, {uint8_t{0xC8}, false}}) {
    static DisplayInfo info;
    static uint8_t id;
    id = identity;
    info = DisplayInfo{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFF, 0xFF, 0xFF};
    OnTask(TASK_IO_HI, [] {
      io_BoardIdentityTestReset();
      board_SetIdentityByte(id);
      io_DisplayInfo(&info);
    });
    ASSERT_EQ(io_BoardFlagN(), filled ? 1u : 0u) << int(identity);
    EXPECT_EQ(info.board_constant, 1u);
    EXPECT_EQ(info.zero, 0u);
    if (filled) {
      EXPECT_EQ(info.width, 128u);
      EXPECT_EQ(info.height, 60u);
      EXPECT_EQ(info.pixel_width, 252u);
      EXPECT_EQ(info.pixel_height, 252u);
      EXPECT_EQ(info.present, 1u);
      EXPECT_EQ(info.level_range, 53u - 23u);
    } else {
      EXPECT_EQ(std::vector<uint32_t>({info.width, info.height, info.pixel_width, info.pixel_height, info.present,
                                       info.level_range}),
                std::vector<uint32_t>(6, 0u));
    }
  }
}

// At the minimum a step down clamps with result 0; a lock stops later applies.
TEST_F(BoardIndicatorsTest, DisplayLevelClampsAtTheMinimumAndLocks) {
  OnTask(TASK_IO_HI, [] { io_DisplayStart(); });
  io_DisplayLevelReset(0);
  ASSERT_EQ(io_DisplayLevel(), 23);
  EXPECT_EQ(io_DisplayLevelStep(IO_DISPLAY_STEP_DOWN), 0u);
  EXPECT_EQ(io_DisplayLevel(), 23);
  EXPECT_EQ(io_DisplayLevelStep(IO_DISPLAY_STEP_UP), 1u);
  EXPECT_EQ(io_DisplayContrast(), 24u);
  EXPECT_EQ(io_DisplayLevelStep(7), 0u) << "other ops do nothing";
  EXPECT_EQ(io_DisplayLevel(), 24);
  io_DisplayMinAndLock();
  EXPECT_EQ(io_DisplayContrast(), 23u);
  io_DisplayLevelReset(100);
  EXPECT_EQ(io_DisplayContrast(), 23u) << "locked";
  io_DisplayLevelTestReset();
}

}  // namespace
