// The board tasks on a booted machine: the HAL tick, IO_LO_HP's wait phase
// and poll cycle, and the user-facing hardware services they run.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/node_id.h"
#include "drivers/adc.h"
#include "drivers/battery_gauge.h"
#include "drivers/display.h"
#include "drivers/display_level.h"
#include "drivers/io_expander.h"
#include "drivers/io_lo_hp_task.h"
#include "drivers/io_tasks.h"
#include "drivers/leds.h"
#include "drivers/logical_inputs.h"
#include "drivers/position_selector.h"
#include "drivers/volume_knob.h"
#include "platform/board/adc_model.h"
#include "platform/board/board.h"
#include "platform/board/dsp_model.h"
#include "platform/board/shared_part_model.h"
#include "drivers/board_bringup.h"
#include "platform/board/io_ports.h"
#include "tests/drivers/board_fixture.h"

namespace {

using BoardTasksTest = BoardTest;

TEST_F(BoardTasksTest, IoHiStartLeavesTheBoardUp) {
  EXPECT_TRUE(board_DspRunning());
  std::vector<uint16_t> ops;
  for (const DspLoggedCommand& c : board_DspCommands()) {
    if (c.opcode == 0 || c.opcode == 35 || c.opcode == 146) ops.push_back(c.opcode);
  }
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(std::vector<uint16_t>(ops.begin(), ops.begin() + 3), (std::vector<uint16_t>{0, 35, 146}))
      << "alive check, audio variant, then the audio mode last";
  EXPECT_TRUE(io_ExpanderIsInitialised());
  EXPECT_EQ(board_ExpanderOutput(1), 5) << "4 (mask 0xF), then 1 (mask 0xB)";
  EXPECT_NE(board_ConfigValue() & IO_BOARD_CONFIG_IO_HI, 0u);
  EXPECT_EQ(hal_Read32(IO_BOARD_CONTROL) & 0x3u, 0u);
}

TEST_F(BoardTasksTest, HalTickKicksTheWatchdogEvery100MsAndLogsUnknownIds) {
  // Only the HAL tick kicks between the WDOG task's own periods: count over
  // one second in the steady state.
  const uint32_t before = board_WatchdogKicks();
  tk::RunFor(1000);
  EXPECT_GE(board_WatchdogKicks() - before, 10u);
  for (uint16_t id : {IO_HAL_MSG_FLAG, IO_HAL_MSG_NOP_A, IO_HAL_MSG_NOP_B, IO_HAL_MSG_LINE_A_ON, IO_HAL_MSG_LINE_A_OFF,
                      IO_HAL_MSG_LINES_OFF, IO_HAL_MSG_LINE_B_ON_A_OFF, IO_HAL_MSG_LINES_ON}) {
    sys_SendEvent(TASK_HAL, id, 0);
  }
  tk::RunFor(10);
  EXPECT_EQ(tk::LogCount(IO_HAL_LOG_UNKNOWN), 0u);
  sys_SendEvent(TASK_HAL, 0x8806, 0);
  tk::RunFor(10);
  EXPECT_EQ(tk::LogCount(IO_HAL_LOG_UNKNOWN), 1u);
}

// 5000 mV steps down from band 2 into band 1 but not up from band 0: not the
// middle band.
TEST_F(BoardTasksTest, WaitPhaseHoldsUntilTheSupplyIsInItsMiddleBand) {
  EXPECT_EQ(io_IsInputAsserted(IO_INPUT_SUPPLY_READY), IO_INPUT_ASSERTED);
  EXPECT_FALSE(board_IoPinLatch(IO_LO_HP_HOLD_PIN)) << "released after boot";
  board_AdcSetInputMv(2, 5000);
  io_AdcSampleAll(0);
  EXPECT_FALSE(io_IoLoHpWaitPass());
  EXPECT_TRUE(board_IoPinLatch(IO_LO_HP_HOLD_PIN));
  board_AdcSetInputMv(2, 7400);
  io_AdcSampleAll(0);
  EXPECT_TRUE(io_IoLoHpWaitPass());
}

TEST_F(BoardTasksTest, PollCycleCountsTwentyPolls) {
  // Counted by the task itself: the counter stays within 1..20 and steps once
  // per 50 ms.
  const uint16_t a = io_IoLoHpPollCounter();
  tk::RunFor(IO_LO_HP_POLL_MS);
  const uint16_t b = io_IoLoHpPollCounter();
  EXPECT_GE(a, 1u);
  EXPECT_LE(a, 20u);
  EXPECT_EQ(b, a == 20 ? 1 : a + 1);
}

TEST_F(BoardTasksTest, AccessorySignalZeroOffGivesValueOne) {
  alignas(4) uint8_t m[IO_LO_HP_MSG_ACCESSORY_SIZE] = {};
  io_AccessoryMessageFill(reinterpret_cast<TaskMessage*>(m), 0);
  const uint8_t body[12] = {8, 0, 8, 0, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<uint8_t>(m + 8, m + 20), std::vector<uint8_t>(body, body + 12));
  io_AccessoryMessageFill(reinterpret_cast<TaskMessage*>(m), 1);
  EXPECT_EQ(m[11 + 4], 0u);
  EXPECT_EQ(reinterpret_cast<TaskMessage*>(m)->id, IO_LO_HP_MSG_ACCESSORY);
}

TEST_F(BoardTasksTest, NodeIdFollowsThePlatformVariant) {
  EXPECT_EQ(sys_LocalNodeId(), 8u);
  const std::tuple<uint32_t, uint8_t> map[] = {{1, 8}, {2, 7}, {3, 9}, {4, 10}, {5, 11}, {0, 12}, {6, 12}};
  for (const auto& [variant, node] : map) EXPECT_EQ(sys_NodeIdFromVariant(variant), node) << variant;
  EXPECT_EQ(sys_VariantFromNodeId(9), 3u);
  EXPECT_EQ(sys_VariantFromNodeId(12), 6u);
}

std::vector<std::pair<uint8_t, uint8_t>> g_inputs;
void OnInput(uint8_t input, uint8_t asserted) { g_inputs.emplace_back(input, asserted); }

TEST_F(BoardTasksTest, LineZeroFlipsTwoBitsAndReportsInputs26And27) {
  g_inputs.clear();
  (void)io_InputSetChangeCallback(OnInput);
  static uint32_t before, after;
  OnTask(TASK_PERS, [] {
    before = io_InputBitmap();
    io_InputApply(IO_INPUT_LINE_MASK, IO_INPUT_LINE_OTHER);
    after = io_InputBitmap();
  });
  EXPECT_EQ((after ^ before) & IO_INPUT_LINE_MASK, IO_INPUT_LINE_MASK);
  EXPECT_EQ(g_inputs, (std::vector<std::pair<uint8_t, uint8_t>>{{26, 1}, {27, 0}}));
  (void)io_InputSetChangeCallback(nullptr);

  uint32_t list[32];
  EXPECT_EQ(io_InputList(list, 32), 25u) << "set 2 (the factory codeplug): every input with a mask";
  EXPECT_EQ(io_InputList(list, 3), 3u);
  EXPECT_EQ(list[2], 3u);
  EXPECT_EQ(io_IsInputAsserted(0), IO_INPUT_NONE);
  EXPECT_EQ(io_IsInputAsserted(30), IO_INPUT_NONE);
  EXPECT_TRUE(tk::Logged(IO_INPUT_LOG_RANGE));
}

TEST_F(BoardTasksTest, InputMonitorInstallsOnceAndRestores) {
  (void)io_InputSetChangeCallback(OnInput);
  CmdValue args{};
  const auto run = [&](std::initializer_list<int32_t> ints) {
    cctm_ValueInit(&args, sidata_FLAVOUR_INT_32S);
    for (int32_t v : ints) cctm_IntListAppend(&args, v);
    ConsoleReply reply{};
    const uint32_t r = io_InputMonitorCommand(&args, &reply);
    EXPECT_EQ(reply.status, r);
    return r;
  };
  EXPECT_EQ(run({2}), IO_CMD_BAD_ARGUMENT);
  EXPECT_EQ(run({}), IO_CMD_BAD_ARGUMENT);
  EXPECT_EQ(run({1}), IO_CMD_OK);
  EXPECT_EQ(run({1}), IO_CMD_OK) << "already installed";
  EXPECT_NE(io_InputSetChangeCallback(nullptr), OnInput);
  (void)io_InputSetChangeCallback(OnInput);
  tk::RunFor(50);  // the selector replies reach the console
  EXPECT_EQ(run({0}), IO_CMD_OK);
  EXPECT_EQ(io_InputSetChangeCallback(nullptr), OnInput) << "the previous call-back is back";
}

std::vector<std::vector<int>> g_selector;
void OnSelector(uint8_t e, uint8_t p, uint8_t d, uint8_t n) { g_selector.push_back({e, p, d, n}); }

TEST_F(BoardTasksTest, SelectorWrapsWithItsSteps) {
  g_selector.clear();
  io_SelectorKnobChanged(14u << 24);  // position 15
  io_SelectorSettle(0);
  io_SelectorSwitchChanged(1);        // position 2
  io_SelectorSettle(1);
  (void)io_SelectorSetCallback(OnSelector);
  EXPECT_EQ(g_selector, (std::vector<std::vector<int>>{{1, 2, 0, 0}, {0, 15, 0, 0}}));
  g_selector.clear();
  io_SelectorKnobChanged((1u << 24) | 0x80000000u);  // position 2 after one step up
  io_SelectorSettle(0);
  io_SelectorSettle(0);  // nothing left to report
  io_SelectorSwitchChanged(0);
  io_SelectorSettle(1);
  EXPECT_EQ(g_selector, (std::vector<std::vector<int>>{{0, 2, 1, 3}, {1, 1, 0, 0}}));
  (void)io_SelectorSetCallback(nullptr);
}

bool NotBusy() { return false; }
bool Busy() { return true; }

TEST_F(BoardTasksTest, BatteryPercentFromTheTableAndItsCaps) {
  io_BatteryTestReset();
  io_BatteryInit(NotBusy);
  const struct {
    uint16_t mv;
    uint8_t percent;
    uint8_t cold;
  } table[] = {{7420, 18, 10}, {7250, 11, 3}, {6600, 0, 0}, {8400, 100, 100}, {7600, 45, 45}};
  for (const auto& c : table) {
    EXPECT_EQ(io_BatteryCapped(io_BatteryPercentOf(c.mv, false), c.mv), c.percent) << c.mv;
    EXPECT_EQ(io_BatteryPercentOf(c.mv, true), c.cold) << c.mv;
  }
  EXPECT_EQ(io_BatteryCapped(60, 7599), 60u) << "row 7600 caps at 80";
  EXPECT_EQ(io_BatteryCapped(60, 7299), 30u) << "rows 7600 and 7300 both lie above";
  EXPECT_EQ(io_BatteryCapped(60, 6100), 4u);
  // Through the ADC (its steps are about 2 mV at the battery).
  const struct {
    uint32_t mv;
    uint8_t percent;
    uint8_t present;
  } cases[] = {{6600, 0, 1}, {8400, 100, 1}, {2990, 0, 0}};
  for (const auto& c : cases) {
    io_BatteryTestReset();
    io_BatteryInit(NotBusy);
    board_AdcSetInputMv(2, c.mv);
    io_BatteryMeasure();
    BatteryRecord r{};
    EXPECT_EQ(io_BatteryRead(&r), 1u) << c.mv;
    EXPECT_EQ(r.percent, c.percent) << c.mv;
    EXPECT_EQ(r.voltage_present, c.present) << c.mv;
    EXPECT_EQ(r.kind, IO_BATTERY_KIND);
  }
  EXPECT_FALSE(io_BatteryInRange()) << "2990 mV";
  board_AdcSetInputMv(2, 7400);
  EXPECT_TRUE(io_BatteryInRange());
}

TEST_F(BoardTasksTest, BatteryMeasuresOncePer200CallsAndHoldsWhileBusy) {
  static uint32_t records;
  records = 0;
  io_BatteryTestReset();
  io_BatteryInit(NotBusy);
  (void)io_BatterySetReportHook([](const BatteryRecord*) { ++records; });
  board_AdcSetInputMv(2, 7420);
  for (int i = 0; i < 401; ++i) io_BatteryMeasure();
  EXPECT_EQ(records, 3u) << "calls 1, 201 and 401";
  BatteryRecord first{};
  (void)io_BatteryRead(&first);
  io_BatteryInit(Busy);
  board_AdcSetInputMv(2, 8400);
  for (int i = 0; i < 200; ++i) io_BatteryMeasure();
  BatteryRecord r{};
  (void)io_BatteryRead(&r);
  EXPECT_EQ(records, 4u);
  EXPECT_EQ(r.percent, first.percent) << "the gauge does not move while transmitting";
  EXPECT_GE(first.percent, 17u);
  (void)io_BatterySetReportHook(nullptr);
}

TEST_F(BoardTasksTest, DisplayLevelMapsOntoThePanelRange) {
  OnTask(TASK_IO_HI, [] { io_DisplayStart(); });
  for (const auto& [percent, level] : {std::pair{0, 23}, {50, 31}, {100, 53}, {120, 53}}) {
    io_DisplayLevelReset(static_cast<uint8_t>(percent));
    EXPECT_EQ(io_DisplayLevel(), level) << percent;
  }
  EXPECT_EQ(io_DisplayLevelStep(IO_DISPLAY_STEP_UP), 0u) << "at the maximum";
  EXPECT_EQ(io_DisplayLevel(), 53);
  EXPECT_EQ(io_DisplayLevelStep(IO_DISPLAY_STEP_DOWN), 1u);
  EXPECT_EQ(io_DisplayLevel(), 52);
}

std::vector<uint8_t> g_levels;

TEST_F(BoardTasksTest, VolumeKnobReportsChangesBeyondSeven) {
  io_VolumeTestReset();
  g_levels.clear();
  (void)io_VolumeSetCallback([](uint8_t l) { g_levels.push_back(l); });
  for (uint8_t r : {100, 107, 93, 108, 5, 0, 0}) io_VolumeUpdate(r);
  EXPECT_EQ(g_levels, (std::vector<uint8_t>{100, 108, 5, 0}));
  EXPECT_EQ(io_VolumeMap(55, 255), 255u);
  EXPECT_EQ(io_VolumeMap(55, 0), 55u);
}

TEST_F(BoardTasksTest, LedBlinksTwoOnFourOffAndStopsAfterItsTotal) {
  io_LedSet(7, 1, 100, 200, 1000);
  std::vector<int> on;
  for (int t = 0; t < 24; ++t) {
    io_LedService();
    on.push_back(io_ExpanderBitsSet(0, 0x8) ? 1 : 0);
  }
  const std::vector<int> want = {1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(on, want);
  EXPECT_EQ(io_LedIsOn(7), 0u) << "stopped after 20 ticks";
  io_LedOn(8);
  EXPECT_TRUE(io_ExpanderBitsSet(2, 0x8));
  io_LedOff(8);
  EXPECT_FALSE(io_ExpanderBitsSet(2, 0x8));
}

}  // namespace
