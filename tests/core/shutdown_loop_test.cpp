// The shutdown loop as scripted runs: the board's inputs, the optional
// accessory inputs and the dock level per phase of 10 ms samples, then the
// target, the power outputs and the restart the loop ends in.
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/dio.h"
#include "drivers/shutdown_board.h"
#include "drivers/shutdown_board_test_hooks.h"
#include "pers/pers_power_services.h"
#include "platform/board/adc_model.h"
#include "platform/board/boot_loader.h"
#include "platform/board/io_ports.h"
#include "tests/core/boot_fixture.h"

namespace {

constexpr uint32_t kDocked = 7000;    // ADC channel 2, mV at the input: the middle band
constexpr uint32_t kUndocked = 2000;  // below it
constexpr uint32_t kInputC = 1u << 2;

struct Phase {
  uint32_t samples;
  uint32_t in25, in26;
  uint32_t asserted;  // optional inputs asserted (mask)
  uint32_t dock_mv;
  bool restarts;      // the loop restarts into the boot loader during the phase
};

struct LoopCase {
  const char* name;
  uint32_t mode, flag;
  uint32_t configured;  // optional inputs configured (mask)
  std::vector<Phase> phases;
  uint32_t target;
  uint32_t pin10;       // power output latch at the end
  std::vector<std::string> texts;  // handed to the boot loader (empty: no restart)
};

uint32_t g_mode;
uint32_t g_flag;

// The loop on a task, as the entries run it: other tasks killed, the lock
// given back, a sample every 10 ms.
void LoopOnTask(void*) {
  sys_ShutdownLoopBegin(g_mode, g_flag);
  kern_SchedUnlock();
  for (;;) {
    sys_TaskDelayMs(10);
    sys_ShutdownSample();
  }
}

// A started radio whose flash work is done, its power services fresh.
class ShutdownLoopFixture : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    RunUntilStartUpFlashIdle();
    pers_PowerServicesTestReset();
  }
  void TearDown() override {
    pers_PowerServicesTestReset();
    BootedTest::TearDown();
  }
};

class ShutdownLoopTest : public ShutdownLoopFixture, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(ShutdownLoopTest, Script) {
  const LoopCase& c = GetParam();
  pers_OptionalInputsTestSet(c.configured, 0);
  g_mode = c.mode;
  g_flag = c.flag;
  const Phase& first = c.phases.front();
  io_ShutdownInputsTestSet(first.in25, first.in26);
  board_AdcSetInputMv(2, first.dock_mv);
  sys_PostCallNoArgs(TASK_PERS, LoopOnTask);
  tk::RunFor(5);  // begun, before the first sample
  ASSERT_EQ(sys_ShutdownEntryMode(), c.mode);
  for (size_t i = 0; i < c.phases.size(); i++) {
    const Phase& p = c.phases[i];
    io_ShutdownInputsTestSet(p.in25, p.in26);
    pers_OptionalInputsTestSet(c.configured, p.asserted);
    board_AdcSetInputMv(2, p.dock_mv);
    if (p.restarts) {
      SCOPED_TRACE(std::string(c.name) + ", phase " + std::to_string(i));
      EXPECT_BOARD_RESET(tk::RunFor(p.samples * 10), HAL_RESET_SOFTWARE);
    } else {
      tk::RunFor(p.samples * 10);
      EXPECT_EQ(tk::LastFatal(), nullptr) << c.name << " phase " << i;
    }
  }
  EXPECT_EQ(*sys_ShutdownTargetWord(), c.target) << c.name;
  EXPECT_EQ(io_PinLatch(IO_SHUTDOWN_PIN_B), c.pin10) << c.name;
  if (!c.texts.empty()) {
    bootldr_Run(HAL_RESET_SOFTWARE);
    const BootLoaderRecord& r = bootldr_LastReceived();
    EXPECT_EQ(std::vector<std::string>(r.texts, r.texts + r.count), c.texts) << c.name;
  }
}

const LoopCase kCases[] = {
    // Entry 0 low for 10 samples is a fresh press (target 4, undocked: no
    // restart); more than 499 samples low is the forced off.
    {"input 25 held low for 5 s", 1, 0, 0,
     {{5, 1, 0, 0, kUndocked, false}, {30, 0, 0, 0, kUndocked, false}, {500, 0, 0, 0, kUndocked, false}},
     2, 0, {}},
    {"input 25 low for less than 5 s", 1, 0, 0,
     {{5, 1, 0, 0, kUndocked, false}, {480, 0, 0, 0, kUndocked, false}},
     4, 1, {}},
    {"input 25 low from the start", 1, 0, 0, {{300, 0, 0, 0, kUndocked, false}}, 1, 0, {}},
    {"entry 3 asserted, docked", 1, 0, kInputC,
     {{5, 1, 0, 0, kDocked, false}, {20, 1, 0, kInputC, kDocked, true}},
     4, 1, {"QxxxF", "qE-", "A", "L"}},
    // Mode 3 with the entry flag: option N after 400 samples in target 3.
    {"mode 3, flag 1", 3, 1, 0,
     {{390, 1, 0, 0, kDocked, false}, {20, 1, 0, 0, kDocked, true}},
     4, 1, {"QxxxF", "SN-", "A", "L"}},
    {"mode 3, flag 0", 3, 0, 0, {{450, 1, 0, 0, kDocked, false}}, 3, 0, {}},
    {"mode 3, undocked", 3, 0, 0, {{20, 1, 0, 0, kUndocked, false}}, 4, 1, {}},
    {"mode 3, input 26 high", 3, 0, 0, {{20, 1, 1, 0, kDocked, false}}, 2, 0, {}},
    // Target 4 restarts only once docked (10 samples in the middle band).
    {"mode 2, docking later", 2, 0, 0,
     {{50, 1, 0, 0, kUndocked, false}, {5, 1, 0, 0, kDocked, false}, {20, 1, 0, 0, kDocked, true}},
     4, 1, {"QxxxF", "SE-", "A", "L"}},
    {"mode 2, input 26 high", 2, 0, 0, {{50, 1, 1, 0, kDocked, false}}, 2, 0, {}},
    {"mode 1, input A asserted", 1, 0, 1u << 0, {{20, 1, 0, 1u << 0, kUndocked, false}}, 4, 1, {}},
    {"mode 1 stays off", 1, 0, 0, {{200, 1, 0, 0, kDocked, false}}, 1, 0, {}},
    {"mode 4 docked", 4, 1, 0, {{3, 1, 0, 0, kDocked, true}}, 4, 1, {"QxxxF", "SE-", "A", "L"}},
};

// Each case is named by its text: "input 25 low from the start" is Input25LowFromTheStart.
INSTANTIATE_TEST_SUITE_P(Loop, ShutdownLoopTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                           std::string name;
                           bool word_start = true;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             const unsigned char c = static_cast<unsigned char>(*p);
                             if (std::isalnum(c)) {
                               name += word_start ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
                             }
                             word_start = !std::isalnum(c);
                           }
                           return name;
                         });

// Without forced levels the loop reads the board's logical inputs: input 26
// is asserted while digital line 0 (the supply-ready pin) reads low; this
// board has no input 25, so entry 0 stays 1. In mode 2 the loop stays off
// while input 26 is asserted and arms the restart (outputs high) once the
// line has read high for 10 samples.
class ShutdownBoardInputsTest : public ShutdownLoopFixture {
 protected:
  void TearDown() override {
    board_IoPinSetInput(IO_PORTS_READY_PIN, true);
    ShutdownLoopFixture::TearDown();
  }
};

TEST_F(ShutdownBoardInputsTest, Mode2FollowsDigitalLineZero) {
  board_AdcSetInputMv(2, kUndocked);
  board_IoPinSetInput(IO_PORTS_READY_PIN, false);
  g_mode = 2;
  g_flag = 0;
  sys_PostCallNoArgs(TASK_PERS, LoopOnTask);
  tk::RunFor(5);
  EXPECT_EQ(sys_ShutdownEntry(1)->state, 1u) << "input 26 asserted at the start";
  EXPECT_EQ(sys_ShutdownEntry(0)->state, 1u) << "input 25: no such input";
  tk::RunFor(300);
  EXPECT_EQ(*sys_ShutdownTargetWord(), 2u);
  EXPECT_EQ(io_PinLatch(IO_SHUTDOWN_PIN_B), 0u);
  board_IoPinSetInput(IO_PORTS_READY_PIN, true);
  tk::RunFor(150);
  EXPECT_EQ(sys_ShutdownEntry(1)->state, 0u);
  EXPECT_EQ(sys_ShutdownEntry(0)->state, 1u);
  EXPECT_EQ(*sys_ShutdownTargetWord(), 4u);
  EXPECT_EQ(io_PinLatch(IO_SHUTDOWN_PIN_B), 1u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The debounce rule on an entry that reads its input directly (state =
// input): a change counts only after 10 equal samples; a flicker restarts the
// count.
using ShutdownInputTest = BootedTest;

TEST_F(ShutdownInputTest, Debounce) {
  sys_ShutdownLoopBegin(1, 0);
  kern_SchedUnlock();
  static uint32_t raw;
  auto low = [] { return raw; };
  const uint32_t script[] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint32_t changed_at = 0;
  for (uint32_t i = 0; i < sizeof script / sizeof script[0]; i++) {
    raw = script[i];
    sys_ShutdownInput(0, low, 10);
    if (sys_ShutdownEntry(0)->changed != 0) changed_at = i;
  }
  EXPECT_EQ(sys_ShutdownEntry(0)->state, 0u);
  EXPECT_EQ(changed_at, 16u) << "ten samples after the flicker at sample 5";
  EXPECT_EQ(sys_ShutdownEntry(7), nullptr);
  EXPECT_FATAL(sys_ShutdownInput(7, low, 10), 7, 7);
}

// The PERS services' names for the debouncer run the same body: with
// threshold 3, a sample that stays changed flips the state once and marks
// `changed` for exactly one step, whichever name steps it; an entry not in
// use (state 2) never changes.
TEST_F(ShutdownInputTest, DebounceStepAndShutdownInputAreOneDebouncer) {
  using Step = void (*)(uint32_t, uint32_t (*)(), uint32_t);
  const struct {
    const char* name;
    Step step;
  } names[] = {{"sys_DebounceStep", sys_DebounceStep}, {"sys_ShutdownInput", sys_ShutdownInput}};
  static uint32_t raw;
  auto sample = [] { return raw; };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    pers_OptionalInputsTestSet(1u << 0, 0);  // A configured (entry 4), B not (entry 5: state 2)
    sys_ShutdownLoopBegin(1, 0);
    kern_SchedUnlock();
    ASSERT_EQ(sys_ShutdownEntry(4)->state, 1u);
    ASSERT_EQ(sys_ShutdownEntry(5)->state, 2u);
    EXPECT_FALSE(sys_DebounceReleased());
    raw = 1;
    std::vector<uint32_t> changed;
    for (uint32_t i = 0; i < 6; i++) {
      n.step(4, sample, 3);
      n.step(5, sample, 3);
      if (sys_ShutdownEntry(4)->changed != 0) changed.push_back(i);
      EXPECT_EQ(sys_ShutdownEntry(5)->state, 2u);
      EXPECT_EQ(sys_ShutdownEntry(5)->changed, 0u);
    }
    EXPECT_EQ(changed, std::vector<uint32_t>{3}) << "the first sample only starts the count";
    EXPECT_EQ(sys_ShutdownEntry(4)->state, 0u);
    EXPECT_TRUE(sys_DebounceReleased());
    pers_PowerServicesTestReset();
  }
}

// The loop's raw samples of inputs 25 and 26 are 1 while the input reads low.
TEST_F(ShutdownInputTest, InputSamplesAreTheInputsReadLow) {
  const struct {
    uint32_t in25, in26, s25, s26;
  } cases[] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}, {1, 1, 0, 0}};
  for (const auto& c : cases) {
    io_ShutdownInputsTestSet(c.in25, c.in26);
    EXPECT_EQ(sys_InputSample25(), c.s25) << c.in25;
    EXPECT_EQ(sys_InputSample26(), c.s26) << c.in26;
  }
}

}  // namespace
