// The signal monitor and channel mode commands on a booted radio: the
// monitor's mode, level and RF settings they change, the hardware flag
// resets, the channel mode abort's deferred prompt and the forced trunking
// mode.
#include <gtest/gtest.h>

#include <utility>
#include <string>
#include <vector>

#include "cp/audio/audio_arbiter.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "core/msg.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/shared_state_record.h"
#include "radio_hw/upcalls.h"
#include "test_console/signal_monitor_commands.h"
#include "tests/test_console/test_mode_console.h"

namespace signal_monitor_commands_test {

uint8_t g_busy;
uint32_t g_aborts;
uint8_t g_arg;

// A channel mode that reports g_busy and takes the abort without answering.
const ChannelModeOps kHeldMode{CP_MODE_NONE, [](void*) {}, nullptr, nullptr, nullptr, nullptr, nullptr,
                               [] { g_aborts++; },   [] { return g_busy; }, nullptr, nullptr, nullptr};

class SignalMonitorCommands : public test_mode_console::TestModeConsole {
 protected:
  void SetUp() override {
    TestModeConsole::SetUp();
    Codeplug(0);
  }
  static CpMonitorView Monitor() {
    CpMonitorView v{};
    RunOnTask(TASK_CP, [&] { v = cp_SignalMonitorView(); });
    return v;
  }
  static void HoldMode(uint8_t busy) {
    g_busy = busy;
    g_aborts = 0;
    RunOnTask(TASK_CP, [] {
      (void)cp_SetChannelModeOps(3, &kHeldMode);
      (void)cp_SelectChannelMode(3, &g_arg, nullptr);
      cp_OnChannelModeEvent(3, CP_MODE_SELECTED, 0);
    });
  }
};

class TestModeConsoleNoCodeplug : public test_mode_console::TestModeConsole {};

// Mode selection through 84-86 and 303 (whose extra forms the handler
// refuses), read back with 87; the level through 88.
TEST_F(SignalMonitorCommands, ModesAndLevels) {
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"84", kTmPrompt},    {"87", " 2\r-"},        {"85", kTmPrompt},       {"87", " 1\r-"},
      {"86", kTmPrompt},    {"87", " 0\r-"},        {"303 3", kTmPrompt},    {"87", " 2\r-"},
      {"303 1", kTmPrompt}, {"87", " 0\r-"},        {"303 4", kTmBad},       {"303 5", kTmBad},
      {"303 2 7", kTmBad},  {"303 3 1 2", kTmBad},  {"87", " 0\r-"},         {"87 3", kTmPrompt},
      {"87", " 3\r-"},      {"87 4", kTmBad},       {"88 2", kTmPrompt},     {"88", " 2\r-"},
      {"88 3", kTmBad},     {"25", " 0\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
}

// A stopped monitor stays stopped; a running one is configured and started
// again with the new setting.
TEST_F(SignalMonitorCommands, ReconfigurationKeepsTheRunState) {
  RunOnTask(TASK_CP, [] { cp_SignalMonitorStop(0); });
  EXPECT_EQ(TypeLine("87 2"), kTmPrompt);
  EXPECT_EQ(Monitor().running, 0u);
  EXPECT_EQ(Monitor().config.mode, 2u);
  RunOnTask(TASK_CP, [] { cp_SignalMonitorStart(); });
  tk::RunFor(10);
  EXPECT_EQ(TypeLine("87 1"), kTmPrompt);
  EXPECT_EQ(Monitor().running, 1u);
  EXPECT_EQ(Monitor().config.mode, 1u);
  RunOnTask(TASK_CP, [] { cp_SignalMonitorTestSet(1, 1); });
  EXPECT_EQ(TypeLine("25"), " 1\r-");
  RunOnTask(TASK_CP, [] { cp_SignalMonitorTestSet(2, 1); });
  EXPECT_EQ(TypeLine("25"), " 0\r-");
}

// 118 presets the level pair and makes its value the alternate RF value of
// the monitor, which the reconfiguration sends (mode 0); 119 gives the next
// threshold build its pair (mode 1).
TEST_F(SignalMonitorCommands, LevelAndThresholdSettings) {
  EXPECT_EQ(TypeLine("87 0"), kTmPrompt);
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("118 12"), kTmPrompt);
  const CpMonitorView v = Monitor();
  EXPECT_EQ(v.config.level, 3u);
  EXPECT_EQ(v.config.alt_request, 1u);
  EXPECT_EQ(v.config.alt_rf_value, 12u);
  EXPECT_EQ(DspSent({73}).size(), 1u);
  EXPECT_EQ(TypeLine("118"), " 12\r-");
  EXPECT_EQ(TypeLine("118 7"), kTmBad);
  EXPECT_EQ(TypeLine("118 21"), kTmBad);

  EXPECT_EQ(TypeLine("87 1"), kTmPrompt);
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("119 -110 4"), kTmPrompt);
  const std::vector<Sent> pairs = DspSent({45});
  ASSERT_EQ(pairs.size(), 1u);
  const std::vector<uint16_t>& w = pairs[0].words;
  bool found = false;
  for (size_t i = 0; i + 1 < w.size(); i++) {
    found = found || (int16_t(w[i]) == -1140 && int16_t(w[i + 1]) == -1100);
  }
  EXPECT_TRUE(found) << "the custom pair (-114, -110) dBm x 10";
}

// 24 and 26 clear request flag 3 and inhibit flag 4 and switch the path
// arbiter's monitor request.
TEST_F(SignalMonitorCommands, HardwareFlagResetAndPathRequests) {
  for (const char* line : {"24", "26"}) {
    SCOPED_TRACE(line);
    RunOnTask(TASK_CP, [] {
      cp_HwFlagsRequest(3, 1);
      cp_HwFlagsInhibit(4, 1);
    });
    EXPECT_EQ(TypeLine(line), kTmPrompt);
    CpArbiterView a{};
    uint32_t path = 0;
    RunOnTask(TASK_CP, [&] {
      a = cp_AudioArbiterView();
      path = path_MonitorModeGet();
    });
    EXPECT_EQ(a.request & (1u << 3), 0u);
    EXPECT_EQ(a.inhibit & (1u << 4), 0u);
    EXPECT_EQ(path, std::string(line) == "24" ? PATH_MONITOR_MODE_ON : PATH_MONITOR_MODE_OFF);
  }
}

// A radio without its codeplug cannot configure the monitor: the settings
// are refused, the readings still answer.
TEST_F(TestModeConsoleNoCodeplug, MonitorSettingsRefused) {
  for (const char* line : {"87 1", "88 1", "118 12", "119 -110 4"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(TypeLine(line), kTmRefused);
  }
  EXPECT_EQ(TypeLine("87"), " 0\r-");
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// Without a mode to abort the prompt comes at once; a mode that takes the
// abort holds it until PERS gets 0x0C06.
TEST_F(SignalMonitorCommands, AbortPromptWaitsForTheModes) {
  EXPECT_EQ(TypeLine("32"), kTmPrompt);
  HoldMode(0);
  EXPECT_EQ(TypeLine("32"), "");
  EXPECT_EQ(g_aborts, 1u);
  RunOnTask(TASK_CP, [] { sys_SendEvent(TASK_PERS, 0x0C06, 0); });
  tk::RunFor(50);
  EXPECT_EQ(console_port::Take(), kTmPrompt);
}

// The channel kind, and the forced mode refused while a mode is busy (before
// the value 3 is refused).
TEST_F(SignalMonitorCommands, ForcedTrunkingMode) {
  for (const auto& c : std::vector<std::pair<uint32_t, std::string>>{
           {2, " 1\r-"}, {3, " 3\r-"}, {0, " 0\r-"}, {1, " 0\r-"}}) {
    const uint32_t kind = c.first;
    RunOnTask(TASK_CP, [kind] { cp_SharedStateModify()->ChannelKind = kind; });
    EXPECT_EQ(TypeLine("700"), c.second) << kind;
  }
  EXPECT_EQ(TypeLine("700 3"), kTmBad);
  EXPECT_EQ(TypeLine("700 4"), kTmBad);
  EXPECT_EQ(TypeLine("700 1"), kTmPrompt);
  HoldMode(1);
  EXPECT_EQ(TypeLine("700 3"), kTmRefused);
  EXPECT_EQ(TypeLine("700 1"), kTmRefused);
}

}  // namespace signal_monitor_commands_test
