// The external alert outputs on the virtual clock: a radio whose codeplug
// gives network record 0 a pattern for event 1 on both outputs (output 0
// blinks on 0.5 s / off 0.5 s three times, then pauses 2 s; output 1 has no
// off time), output 0 a more important pattern 1, and both outputs a 10 s
// duration after the 0.5 s delay. The outputs are seen through the I/O
// functions' drive tap, the messages through the PERS task's tap.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "drivers/dio.h"
#include "drivers/dio_test_hooks.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_routing.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/io_functions.h"
#include "pers/status/status_event.h"
#include "platform/board/io_ports.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/io_function_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_hooks.h"

namespace {

using AlertCodeplugRows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;

// Pattern table records: output, id, on, off (x 10 ms), repeat, pause (x 10 ms).
void AlertPatternRecord(AlertCodeplugRows* rows, uint16_t r, std::vector<uint32_t> v) {
  for (uint32_t f = 0; f < 6; ++f) (*rows)[{0x14700 + f, r}] = v[f];
}

AlertCodeplugRows AlertBaseRows() {
  AlertCodeplugRows rows = {{{0x11563, 0}, 2}, {{0x11564, 0}, 2}, {{0x13402, 0}, 10}, {{0x13402, 1}, 10},
                       {{0x1220C, 0}, 1}};
  AlertPatternRecord(&rows, 0, {0, 2, 50, 50, 3, 200});
  AlertPatternRecord(&rows, 1, {1, 2, 50, 0, 1, 0});
  AlertPatternRecord(&rows, 2, {0, 1, 20, 20, 1, 20});
  return rows;
}

struct AlertEdge {
  uint64_t ms;
  uint32_t output;
  uint32_t value;
};
// The drives of the output functions, as they come.
std::vector<AlertEdge>* g_edges;
struct AlertHeard {
  uint64_t ms;
  uint16_t id;
  std::vector<uint8_t> body;  // from byte 8
};
std::vector<AlertHeard> g_alert_heard;

uint64_t AlertNowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }

}  // namespace

class AlertOutputsTest : public tk::MachineTest {
 protected:
  using Bytes = std::vector<uint8_t>;

  // Driver line 1 (line 19) gets a pin of its own, held asserted.
  static constexpr uint16_t kLinePin = 40;
  void Start(const AlertCodeplugRows& rows = AlertBaseRows()) {
    FirstStartWithFactoryCodeplug(rows);
    if (HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP);
    io_DioTestSetLine(1, kLinePin, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
    board_IoPinSetInput(kLinePin, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    g_alert_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_alert_heard.push_back({AlertNowMs(), id, {b, b + n}}); });
    edges_.clear();
    g_edges = &edges_;
    pers_IoFunctionDriveTap([](uint32_t function, uint32_t value) { g_edges->push_back({AlertNowMs(), function, value}); });
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    pers_IoFunctionDriveTap(nullptr);
    tk::MachineTest::TearDown();
  }

  // A message of the given size with words and u16 values at their offsets.
  static Bytes Msg(uint16_t id, uint16_t size, std::vector<std::pair<uint32_t, uint32_t>> words,
                   std::vector<std::pair<uint32_t, uint16_t>> halves = {}) {
    Bytes b(size < 420 ? 420 : size, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {size, id, 0};
    for (const auto& [at, v] : words) sys_PutBe32(b.data() + at, v);
    for (const auto& [at, v] : halves) sys_PutBe16(b.data() + at, v);
    return b;
  }
  static Bytes Trigger(uint32_t event, uint32_t kind = 0, uint16_t record = 0) {
    return Msg(PERS_MSG_ALERT_TRIGGER_ALWAYS, 22, {{12, event}, {16, kind}}, {{20, record}});
  }
  // Hands the message to the alert outputs on the PERS task.
  void Deliver(const Bytes& m) {
    static Bytes b;
    b = m;
    RunOnTask(TASK_PERS, [] { pers_AlertsOnMessage(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static void Run(uint64_t ms) { tk::RunFor(ms); }
  // The changes of one output's level after `from` (repeats of a level dropped).
  std::vector<AlertEdge> Changes(uint32_t output, uint64_t from = 0) const {
    std::vector<AlertEdge> out;
    uint32_t level = 0;
    for (const AlertEdge& e : edges_) {
      if (e.output != output || e.ms < from) continue;
      if (e.value != level) out.push_back(e);
      level = e.value;
    }
    return out;
  }
  static std::vector<AlertHeard> HeardOf(uint16_t id) {
    std::vector<AlertHeard> out;
    for (const AlertHeard& h : g_alert_heard)
      if (h.id == id) out.push_back(h);
    return out;
  }
  static uint32_t Stage(uint32_t i) {
    uint32_t stage = 0;
    RunOnTask(TASK_PERS, [&stage, i] { stage = pers_AlertsTestView(i).stage; });
    return stage;
  }
  void Enable() {
    Deliver(Msg(PERS_MSG_ALERT_TOGGLE, 12, {}));
    ASSERT_EQ(pers_AlertsDisabled(), 0u);
  }

  std::vector<AlertEdge> edges_;
};

TEST_F(AlertOutputsTest, TimesFromTheCodeplug) {
  Start();
  const AlertPatternView a = pers_AlertsTestView(0), b = pers_AlertsTestView(1);
  EXPECT_EQ(a.magic, ALERT_PATTERN_MAGIC);
  EXPECT_EQ(a.delay, 500u);
  EXPECT_EQ(a.duration, 10'000u);
  EXPECT_EQ(b.delay, 500u);
  EXPECT_EQ(b.duration, 10'000u);
  EXPECT_EQ(pers_AlertsDisabled(), 1u) << "disabled until switched on";
  // The objects are made once per start.
  EXPECT_FATAL(pers_IndicatorInit(), ALERT_PATTERN_MAGIC, ALERT_PATTERN_MAGIC);
}

// Output 0 blinks 0.5 s on / 0.5 s off three times, pauses 2 s and starts
// again, until the duration ends; output 1 (off time 0) stays on throughout.
TEST_F(AlertOutputsTest, PatternRunsUntilTheDurationEnds) {
  Start();
  Enable();
  const uint64_t t0 = AlertNowMs();
  Deliver(Trigger(1));
  Run(11'000);
  // Each phase's timer fires at the first tick after its time: up to 10 ms
  // late, and the lateness adds up over the phases.
  const std::vector<std::pair<uint32_t, uint64_t>> want = {
      {1, 500}, {0, 1000}, {1, 1500}, {0, 2000}, {1, 2500}, {0, 3000},
      {1, 5500}, {0, 6000}, {1, 6500}, {0, 7000}, {1, 7500}, {0, 8000}};
  const auto a = Changes(ALERT_OUTPUT_A, t0);
  ASSERT_EQ(a.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].value, want[i].first);
    EXPECT_GE(a[i].ms - t0, want[i].second);
    EXPECT_LE(a[i].ms - t0, want[i].second + 10 * (i + 3));
  }
  const auto b = Changes(ALERT_OUTPUT_B, t0);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].value, 1u);
  EXPECT_EQ(b[1].value, 0u);
  EXPECT_NEAR(static_cast<double>(b[1].ms - b[0].ms), 10'000.0, 20.0) << "on for the whole duration";
  // One indication (kind 5) for the start, one 0x2A3D when both have ended.
  const auto indications = HeardOf(0x1C0F);
  ASSERT_EQ(indications.size(), 1u);
  EXPECT_EQ(sys_GetBe32(indications[0].body.data() + 4), ALERT_INDICATION_KIND);
  const auto ended = HeardOf(PERS_MSG_ALERTS_ENDED);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_GE(ended[0].ms + 10, b[1].ms) << "sent as output 1 switched off (seen within a 10 ms step)";
  EXPECT_EQ(ended[0].body, (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(Stage(0), 0u);
  EXPECT_EQ(Stage(1), 0u);
}

// The trigger forms and what each starts: 0x2C04 and 0x2C49 only while
// enabled, 0x2C34 always; a malformed or short one, or a network record
// that does not exist, starts nothing.
TEST_F(AlertOutputsTest, TriggerForms) {
  Start();
  struct Case {
    const char* name;
    bool enabled;
    Bytes msg;
    bool starts;
    bool ended;  // 0x2A3D at once
    uint32_t log;
  };
  const Case cases[] = {
      {"0x2C04 enabled", true, Msg(0x2C04, 26, {{12, 1}}, {{24, 0}}), true, false, 0},
      {"0x2C04 disabled", false, Msg(0x2C04, 26, {{12, 1}}, {{24, 0}}), false, true, 0},
      {"0x2C34 disabled", false, Trigger(1), true, false, 0},
      {"0x2C49 event 1", true, Msg(0x2C49, 420, {{8, 4}, {12, 0}}, {{416, 0}}), true, false, 0},
      {"0x2C49 word 20 set", true, Msg(0x2C49, 420, {{8, 4}, {12, 0}, {20, 1}}, {{416, 0}}), false, false, 0},
      {"0x2C49 word 8 not 4", true, Msg(0x2C49, 420, {{8, 3}, {12, 0}}, {{416, 0}}), false, false, 0},
      {"0x2C49 event 2 (no pattern)", true, Msg(0x2C49, 420, {{8, 4}, {12, 6}}, {{416, 0}}), false, false, 0},
      {"0x2C49 short", true, Msg(0x2C49, 400, {{8, 4}, {12, 0}}, {{416, 0}}), false, false, PERS_LOG_SHORT_MESSAGE},
      {"no such network", false, Trigger(1, 0, 9), false, false, PERS_LOG_ALERT_NO_RECORD},
      {"event 3 by the profile (no pattern)", false, Trigger(3), false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnTask(TASK_PERS, [&c] {
      pers_AlertsDisable();  // stops what the case before started
      pers_AlertsTestReset();
      pers_IndicatorInit();
      if (c.enabled) pers_AlertsEnable(0);
    });
    g_alert_heard.clear();
    tk::ClearLogs();
    Deliver(c.msg);
    tk::RunFor(20);
    EXPECT_EQ(Stage(0) != 0, c.starts);
    EXPECT_EQ(HeardOf(PERS_MSG_ALERTS_ENDED).size(), c.ended ? 1u : 0u);
    if (c.log != 0) {
      EXPECT_TRUE(tk::Logged(c.log));
    }
  }
}

// A lower pattern id is more important: a running pattern 1 refuses pattern
// 2 on its output; the other output, free, takes pattern 2. Events 14 and 15
// each leave one output alone.
TEST_F(AlertOutputsTest, MoreImportantPatternIsNotDisplaced) {
  Start();
  Deliver(Trigger(14));
  EXPECT_EQ(pers_AlertsTestView(0).priority, 1u);
  EXPECT_EQ(Stage(1), 0u) << "event 14 leaves output 1 alone";
  Deliver(Trigger(1));
  EXPECT_EQ(pers_AlertsTestView(0).priority, 1u) << "refused";
  EXPECT_EQ(pers_AlertsTestView(0).on, 200u);
  EXPECT_EQ(pers_AlertsTestView(1).priority, 2u);
  EXPECT_NE(Stage(1), 0u);
  // Pattern 1 on a running pattern 2 takes over.
  RunOnTask(TASK_PERS, [] {
    pers_AlertsDisable();
    pers_AlertsTestReset();
    pers_IndicatorInit();
  });
  Deliver(Trigger(1));
  Deliver(Trigger(14));
  EXPECT_EQ(pers_AlertsTestView(0).priority, 1u);
}

// The stop rule: an activity notice (flag A) and a call indication of kind
// 2 or kind 1 with code 5 or 25 (flag B) stop both only together; some
// indications stop both at once; a new trigger clears the flags.
TEST_F(AlertOutputsTest, StopRule) {
  Start();
  const Bytes activity = Msg(0x1C04, 16, {{12, 1}});
  auto indication = [](uint32_t kind, uint32_t code) { return Msg(0x1C0F, 32, {{12, kind}, {16, code}}); };
  struct Case {
    const char* name;
    std::vector<Bytes> msgs;
    bool stopped;
  };
  const Case cases[] = {
      {"activity alone", {activity}, false},
      {"kind 2 alone", {indication(2, 0)}, false},
      {"activity then kind 2", {activity, indication(2, 0)}, true},
      {"kind 1 code 25 then activity", {indication(1, 25), activity}, true},
      {"activity, a new trigger, kind 2", {activity, Trigger(1), indication(2, 0)}, false},
      {"kind 0", {indication(0, 0)}, true},
      {"kind 4", {indication(4, 0)}, true},
      {"kind 7", {indication(7, 0)}, true},
      {"kind 1 code 6", {indication(1, 6)}, true},
      {"kind 6 code 32", {indication(6, 32)}, false},
      {"kind 6 code 7", {indication(6, 7)}, true},
      {"0x1C49 code 16", {Msg(0x1C49, 20, {{16, 16}})}, true},
      {"0x1C49 code 15", {Msg(0x1C49, 20, {{16, 15}})}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(Trigger(1));
    ASSERT_NE(Stage(0), 0u);
    for (const Bytes& m : c.msgs) Deliver(m);
    EXPECT_EQ(Stage(0) == 0 && Stage(1) == 0, c.stopped);
    EXPECT_EQ(Stage(0) != 0 && Stage(1) != 0, !c.stopped);
    // End whatever runs before the next case.
    Deliver(indication(0, 0));
  }
}

// With the line check set, an asserted line A at the end of the delay ends
// the alert unseen; the line asserting during the delay ends it at once.
TEST_F(AlertOutputsTest, LineCheckedAlertNeverSwitchesOn) {
  AlertCodeplugRows rows = AlertBaseRows();
  rows[{0x12216, 0}] = 1;
  // Line A is line 19 (operation 2, active high); an inactivity period keeps
  // its release from asking for the power-down.
  rows[{IO_FIELD_LINE, 0}] = 19;
  rows[{IO_FIELD_ROLE, 0}] = 2;
  rows[{IO_FIELD_DIRECTION, 0}] = IO_DIRECTION_INPUT;
  rows[{IO_FIELD_LEVEL, 0}] = 1;
  rows[{0x1220D, 0}] = 1;
  Start(rows);
  ASSERT_EQ(pers_AlertsTestView(0).line_check, 1u);
  ASSERT_TRUE(pers_LineAAsserted());
  Deliver(Trigger(1));
  Run(1'000);
  EXPECT_TRUE(Changes(ALERT_OUTPUT_A).empty());
  EXPECT_TRUE(Changes(ALERT_OUTPUT_B).empty());
  EXPECT_EQ(HeardOf(PERS_MSG_ALERTS_ENDED).size(), 1u);
  EXPECT_EQ(Stage(0), 0u);

  board_IoPinSetInput(kLinePin, false);
  Run(100);
  ASSERT_FALSE(pers_LineAAsserted());
  g_alert_heard.clear();
  Deliver(Trigger(1));
  Run(200);
  RunOnTask(TASK_PERS, [] {
    pers_AlertsCancelLineChecked(0);
    pers_AlertsCancelLineChecked(1);
  });
  Run(1'000);
  EXPECT_TRUE(Changes(ALERT_OUTPUT_A).empty());
  EXPECT_EQ(HeardOf(PERS_MSG_ALERTS_ENDED).size(), 1u);
}

// 0x2C33 toggles the enable with its status events and keeps it in variable
// 78; the services start's step enables again (announce 0) what was saved.
TEST_F(AlertOutputsTest, ToggleReportsAndSaves) {
  Start();
  auto events = [] {
    std::vector<std::vector<uint32_t>> out;
    for (const AlertHeard& h : HeardOf(PERS_MSG_STATUS_EVENT))
      out.push_back({sys_GetBe32(h.body.data() + 4), sys_GetBe32(h.body.data() + 8), h.body[12], h.body[13]});
    return out;
  };
  Enable();
  tk::RunFor(20);
  EXPECT_EQ(cfg_AlertEnableSaved(), 1u);
  Deliver(Trigger(1));
  Deliver(Msg(PERS_MSG_ALERT_TOGGLE, 12, {}));
  tk::RunFor(20);
  EXPECT_EQ(pers_AlertsDisabled(), 1u);
  EXPECT_EQ(Stage(0), 0u) << "disabling stops the outputs";
  EXPECT_EQ(cfg_AlertEnableSaved(), 0u);
  EXPECT_EQ(events(), (std::vector<std::vector<uint32_t>>{{0, 0, 0, 1}, {0, 1, 0, 1}}));

  Enable();
  g_alert_heard.clear();
  RunOnTask(TASK_PERS, [] {
    pers_AlertsTestReset();
    pers_IndicatorInit();
    pers_AlertsRestore();
  });
  tk::RunFor(20);
  EXPECT_EQ(pers_AlertsDisabled(), 0u);
  EXPECT_EQ(events(), (std::vector<std::vector<uint32_t>>{{0, 0, 0, 0}}));
}

TEST_F(AlertOutputsTest, WrongMagicIsLogged) {
  Start();
  RunOnTask(TASK_PERS, [] { pers_AlertsTestReset(); });
  Deliver(Trigger(1));
  Run(1'000);
  EXPECT_TRUE(tk::Logged(PERS_LOG_ALERT_MAGIC));
  EXPECT_TRUE(edges_.empty());
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A blink step posted while the PERS task was busy, then a new start: the
// step belongs to the old run and is dropped, so the output stays as the new
// start left it until the new delay ends.
TEST_F(AlertOutputsTest, StaleBlinkStepAfterRestartChangesNothing) {
  Start();
  Deliver(Trigger(1));
  Run(600);
  ASSERT_EQ(pers_AlertsTestView(0).phase, 1u) << "on";
  static Bytes again;
  again = Trigger(1);
  const uint64_t restart = AlertNowMs();
  RunOnTask(TASK_PERS, [] {
    kern_ThreadDelay(60);  // the on time (500 ms) ends meanwhile: its step is queued
    pers_AlertsOnMessage(reinterpret_cast<TaskMessage*>(again.data()));
  });
  Run(400);
  EXPECT_EQ(pers_AlertsTestView(0).phase, 1u);
  EXPECT_EQ(pers_AlertsTestView(0).stage, 1u) << "still in the new delay";
  for (const AlertEdge& e : edges_)
    if (e.output == ALERT_OUTPUT_A && e.ms >= restart) {
      EXPECT_NE(e.value, 0u) << e.ms;
    }
}
