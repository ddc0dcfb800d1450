// The PERS system messages on a booted radio (factory codeplug, start-up
// skipped): each row of the id table reaches its neighbour, the services
// start sends its notices, and the inactivity power-off runs on the virtual
// clock. What the rows post to the PERS task is heard through its tap and
// consumed before routing, so a power-down request is seen, not carried out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/core/cp_pers_services.h"
#include "drivers/dio.h"
#include "drivers/radio_inhibit.h"
#include "drivers/dio_test_hooks.h"
#include "platform/board/io_ports.h"
#include "location/loc_pers_reporting.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_routing.h"
#include "pers/core/sys_messages.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/accessory_sessions.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/io_functions.h"
#include "pers/status/small_services.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/ui/list_slots_tap.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/sup_entry_log.h"
#include "tests/storage/codeplug_build.h"
#include "ui/lists/zone_lists.h"

namespace {

struct SysHeard {
  uint64_t ms;
  uint16_t id;
  std::vector<uint8_t> body;  // from byte 8
};
std::vector<SysHeard> g_sys_heard;
std::vector<std::string> g_sys_calls;

// What the rows send to the PERS task: heard, then consumed.
const std::set<uint16_t> kSent = {0x1C66, 0x1C65, 0x1C69, 0x2841, 0x1C88, 0x1C68, 0x1C5C,
                                  0x2814, 0x2C2E, 0x1C6A, 0x1C6B, 0x1C6C, 0x1CCA, 0x2C4D};

}  // namespace

class SysMessagesTest : public tk::MachineTest {
 protected:
  using Bytes = std::vector<uint8_t>;

  enum LineA { kNoLineA, kLineAReleased, kLineAAsserted };
  // Line A (operation 2, active high), when given: asserted, line 19 on a
  // pin of its own held active; released, line 36, which the board lacks
  // (a released line on a pin would ask for the power-down at the start).
  void Start(uint32_t auto_off_minutes = 0, LineA line_a = kNoLineA) {
    std::map<std::pair<uint32_t, uint16_t>, uint32_t> values = {{{0x1220D, 0}, auto_off_minutes}};
    if (line_a != kNoLineA) {
      values[{IO_FIELD_LINE, 0}] = line_a == kLineAAsserted ? 19 : 36;
      values[{IO_FIELD_ROLE, 0}] = 2;
      values[{IO_FIELD_DIRECTION, 0}] = IO_DIRECTION_INPUT;
      values[{IO_FIELD_LEVEL, 0}] = 1;
    }
    FirstStartWithFactoryCodeplug(values);
    if (HasFatalFailure()) return;
    BootFirmware(BOOTLDR_POWER_UP);
    constexpr uint16_t kPin = 40;
    io_DioTestSetLine(1, kPin, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
    board_IoPinSetInput(kPin, line_a == kLineAAsserted);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    g_sys_heard.clear();
    g_sys_calls.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (kSent.count(id) != 0) g_sys_heard.push_back({kern_Now() / KERN_COUNTS_PER_MS, id, {b, b + n}});
    });
    loc_PreFilterTestSet([](uint16_t id) { return kSent.count(id) != 0; });
    SupEntryLogInto(&g_sys_calls);
    ui_ListSlotsEventTap([](const TaskMessage* m) {
      g_sys_calls.push_back("ui_ListSlotsOnEvent " + tk_MessageIdShort(m) + " " + std::to_string(m->size));
    });
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    ui_ListSlotsEventTap(nullptr);
    loc_PreFilterTestSet(nullptr);
    tk::MachineTest::TearDown();
  }

  struct Msg {
    uint16_t id;
    uint16_t size = 32;
    std::vector<std::pair<uint32_t, uint32_t>> words = {};
    std::vector<std::pair<uint32_t, uint8_t>> bytes = {};
  };
  static Bytes Build(const Msg& m) {
    Bytes b(std::max<size_t>(m.size, 32), 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {m.size, m.id, 0};
    for (const auto& [at, v] : m.words) sys_PutBe32(b.data() + at, v);
    for (const auto& [at, v] : m.bytes) b[at] = v;
    return b;
  }
  // Runs the step on the PERS task, then lets what it posted arrive.
  static void Sys(const Msg& m) {
    static Bytes b;
    b = Build(m);
    RunOnTask(TASK_PERS, [] { pers_SysMessage(reinterpret_cast<TaskMessage*>(b.data())); });
    tk::RunFor(20);
  }
  static std::vector<uint16_t> HeardIds() {
    std::vector<uint16_t> out;
    for (const SysHeard& h : g_sys_heard) out.push_back(h.id);
    return out;
  }
  static std::vector<SysHeard> HeardOf(uint16_t id) {
    std::vector<SysHeard> out;
    for (const SysHeard& h : g_sys_heard)
      if (h.id == id) out.push_back(h);
    return out;
  }
  static uint32_t HistoryCount(uint16_t id) {
    uint32_t n = 0;
    for (uint32_t age = 0; const MsgHistoryEntry* e = sys_MsgHistoryAt(age); ++age) n += e->handler == id ? 1 : 0;
    return n;
  }
};

// The rows that keep the channel view: 0x1C80 (word 20 = 1) and 0x1CAA
// (word 20 = 1) forget the selected channel, group and group flag; 0x1C89
// stores the mode from word 12 (4 as 2, 9 ignored); 0x1CAE with word 12 = 0
// clears the pending change.
TEST_F(SysMessagesTest, ChannelViewRows) {
  Start();
  const auto dirty = [] {
    RunOnTask(TASK_PERS, [] {
      ui_ChanViewSetSelectedChannel(7);
      ui_ChanViewSetSelectedGroup(8);
      ui_ChanViewSetGroupFlag(1);
    });
  };
  for (uint16_t id : {uint16_t{0x1C80}, uint16_t{0x1CAA}}) {
    dirty();
    Sys({id, 28, {{20, 1}}});
    EXPECT_EQ(ui_ChanViewSelectedChannel(), 0xFFFF) << std::hex << id;
    EXPECT_EQ(ui_ChanViewSelectedGroup(), 0xFFFF) << std::hex << id;
    EXPECT_EQ(ui_ChanViewGroupFlag(), 0) << std::hex << id;
    dirty();
    Sys({id, 28, {{20, 2}}});
    EXPECT_EQ(ui_ChanViewSelectedChannel(), 7) << std::hex << id;
  }
  for (const auto& [word, mode] : std::vector<std::pair<uint32_t, uint8_t>>{{0, 0}, {1, 1}, {9, 1}, {4, 2}}) {
    Sys({0x1C89, 16, {{12, word}}});
    EXPECT_EQ(ui_ChanViewMode(), mode) << word;
    EXPECT_EQ(ui_ChanViewModeIsOther(), mode != 2) << word;
  }
  alignas(8) static uint8_t pending[16] = {0, 16, 0x2C, 0x19};
  pending[13] = 5;
  RunOnTask(TASK_PERS, [] { ui_ChanViewSetPending(reinterpret_cast<TaskMessage*>(pending)); });
  Sys({0x1CAE, 16, {{12, 1}}});
  EXPECT_EQ(ui_ChanViewPending(), 1);
  Sys({0x1CAE, 16, {{12, 0}}});
  EXPECT_EQ(ui_ChanViewPending(), 0);
}

// One row of the id table after another: the neighbour it reaches (its
// calls) and what it posts (heard ids), including the conditions that keep a
// row from acting.
TEST_F(SysMessagesTest, EveryRowReachesItsNeighbour) {
  Start();
  using Strings = std::vector<std::string>;
  using Ids = std::vector<uint16_t>;
  const uint8_t node = sys_LocalNodeId();
  struct Case {
    const char* name;
    Msg msg;
    Strings calls;
    Ids heard;
  };
  const Case cases[] = {
      {"0x0401", {0x0401, 8}, {}, {0x1C66}},
      {"0x0403", {0x0403, 8}, {}, {0x1C66}},
      {"0x1C3D 10", {0x1C3D, 20, {{16, 10}}}, {"sup_Message1C3D"}, {}},
      {"0x1C3D 9", {0x1C3D, 20, {{16, 9}}}, {}, {}},
      {"0x1C5D", {0x1C5D}, {"sup_Message1C5D 1C5D"}, {}},
      {"0x1C5E", {0x1C5E}, {"sup_Message1C5E 1C5E"}, {}},
      {"0x1C67 to this node", {0x1C67, 16, {}, {{10, node}}}, {}, {0x1C69}},
      {"0x1C67 to another node", {0x1C67, 16, {}, {{10, static_cast<uint8_t>(node + 1)}}}, {}, {}},
      {"0x1C72 0", {0x1C72, 20, {{16, 0}}}, {"sup_Message1C72Off"}, {}},
      {"0x1C72 1", {0x1C72, 20, {{16, 1}}}, {"sup_Message1C72On"}, {}},
      {"0x1C72 2", {0x1C72, 20, {{16, 2}}}, {}, {}},
      {"0x1C80 action", {0x1C80, 28, {{20, 4}, {24, 1}}}, {}, {}},
      {"0x1C80 cursor", {0x1C80, 28, {{20, 1}}}, {}, {}},
      {"0x1C87 4", {0x1C87, 16, {{12, 4}}}, {"sup_Request 3 3"}, {}},
      {"0x1C87 3", {0x1C87, 16, {{12, 3}}}, {"sup_Request 2 3"}, {}},
      {"0x1C87 5", {0x1C87, 16, {{12, 5}}}, {}, {}},
      {"0x1C89 2", {0x1C89, 16, {{12, 2}}}, {"sup_Request 3 3", "sup_Message1C89 1C89"}, {}},
      {"0x1C89 0", {0x1C89, 16, {{12, 0}}}, {"sup_Message1C89 1C89"}, {}},
      {"0x1CAA 1", {0x1CAA, 24, {{20, 1}}}, {}, {}},
      {"0x1CAD 5", {0x1CAD, 20, {{16, 5}}}, {"ui_ListSlotsOnEvent 1CAD 20", "call services drop 1CAD"}, {}},
      {"0x1CAD 6", {0x1CAD, 20, {{16, 6}}}, {"call services drop 1CAD"}, {}},
      {"0x1CAE 0", {0x1CAE, 16, {{12, 0}}}, {}, {}},
      {"0x1CAE 1", {0x1CAE, 16, {{12, 1}}}, {}, {}},
      {"0x2001", {0x2001, 12, {}, {{8, 7}}}, {"sup_Event2001 7"}, {}},
      {"0x2002", {0x2002, 12}, {"sup_Event2002"}, {}},
      {"0x2C03", {0x2C03}, {}, {}},
      {"0x2C26", {0x2C26, 16, {}, {{12, 1}, {13, 2}}}, {"sup_Message2C26 1 2"}, {}},
      {"0x2C27", {0x2C27, 16, {}, {{12, 3}, {13, 4}}}, {"sup_Message2C27 3 4"}, {}},
      {"0x2C28", {0x2C28, 16, {}, {{12, 5}, {13, 6}}}, {"sup_Message2C28 5 6"}, {}},
      {"0x2C2F", {0x2C2F, 20, {}, {{12, 2}}}, {}, {0x1C6A}},
      {"0x2C30 mode 2", {0x2C30, 24, {{12, 2}}}, {}, {0x1C6B, 0x2814}},
      {"0x2C30 mode 4", {0x2C30, 24, {{12, 4}}}, {}, {0x1C6B}},
      {"0x2C31", {0x2C31, 12, {{8, 5}}}, {}, {}},
      // The LED pair notice on, then off: a toggle each.
      {"0x2C3E", {0x2C3E, 12, {}, {{8, 1}}}, {}, {0x1CCA}},
      {"0x2C3F", {0x2C3F, 12, {}, {{8, 0}}}, {}, {0x1CCA}},
      {"0x2C40", {0x2C40, 12}, {}, {}},
      // A received text's notice: the tracked units take it (0x2C4D).
      {"0x2C41", {0x2C41, 60, {{8, 0x123}, {44, 4}}}, {}, {0x2C4D}},
      {"0x2C5D", {0x2C5D, 12, {}, {{8, 3}}}, {"sup_Message2C5D 3"}, {}},
      {"an id of no row", {0x1C05}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_sys_calls.clear();
    g_sys_heard.clear();
    const uint32_t steps = cp_RadioModeStepCount();
    const uint32_t dropped = call_DroppedCount(CALL_DROPPED_1CAD);
    Sys(c.msg);
    // The call services take 0x1CAD and count it dropped.
    for (uint32_t n = dropped; n < call_DroppedCount(CALL_DROPPED_1CAD); ++n)
      g_sys_calls.push_back("call services drop 1CAD");
    EXPECT_EQ(g_sys_calls, c.calls);
    EXPECT_EQ(HeardIds(), c.heard);
    EXPECT_EQ(cp_RadioModeStepCount() - steps, c.msg.id == 0x2C30 && c.heard.size() == 2 ? 1u : 0u);
  }
  EXPECT_TRUE(tk::Logs().empty());
  EXPECT_TRUE(pers_IoReportReceived()) << "0x2C40";
  EXPECT_EQ(pers_AccessorySessionView(0).client, 5u) << "0x2C31 registers the client";

  // The replies' bytes: 0x1C69 and the power-down request of 0x0401.
  g_sys_heard.clear();
  Sys({0x1C67, 16, {}, {{10, node}}});
  Sys({0x0401, 8});
  ASSERT_EQ(g_sys_heard.size(), 2u);
  const uint8_t port = sys_LocalPortId();
  EXPECT_EQ(g_sys_heard[0].body, (Bytes{node, port, node, port, 1, 0, 0, 0}));
  EXPECT_EQ(sys_GetBe32(g_sys_heard[1].body.data() + 4), 2u);

  // The selection report's bytes 12..18 become the words of 0x1C6A; the hub
  // flag is set by 0x2C32.
  g_sys_heard.clear();
  Sys({0x2C2F, 20, {}, {{8, 4}, {12, 2}, {13, 1}, {14, 0}, {15, 9}, {16, 1}, {17, 1}, {18, 0}}});
  ASSERT_EQ(HeardOf(0x1C6A).size(), 1u);
  const Bytes w = HeardOf(0x1C6A)[0].body;
  EXPECT_EQ(w[0], 4);
  EXPECT_EQ(sys_GetBe32(w.data() + 4), 2u);
  EXPECT_EQ(sys_GetBe32(w.data() + 16), 9u);
  EXPECT_EQ(w[24], 1);
  EXPECT_EQ(pers_HubFlag(), 0u);
  Sys({0x2C32, 8});
  EXPECT_EQ(pers_HubFlag(), 1u);

  // A message shorter than its row reads is logged and dropped.
  g_sys_calls.clear();
  Sys({0x1C87, 12, {{12, 4}}});
  EXPECT_TRUE(g_sys_calls.empty());
  EXPECT_TRUE(tk::Logged(PERS_LOG_SHORT_MESSAGE));
}

// 0x0402: the CP event at once; the radio state notice and the 3 s power-down
// request only when the hub's timer does not run yet.
TEST_F(SysMessagesTest, PowerOffNoticeStartsTheHubTimerOnce) {
  Start();
  const uint32_t cp_events = HistoryCount(PERS_EVT_CP_POWER_OFF);
  Sys({0x0402, 8});
  EXPECT_EQ(HistoryCount(PERS_EVT_CP_POWER_OFF) - cp_events, 1u);
  const auto state = HeardOf(0x1C65);
  ASSERT_EQ(state.size(), 1u);
  const uint8_t node = sys_LocalNodeId();
  EXPECT_EQ(state[0].body, (Bytes{node, 0, node, 0, 0, 0, 0, 6, 0, 0, 0, 0}));
  EXPECT_TRUE(pers_HubPowerDownTimerRunning());
  g_sys_heard.clear();
  Sys({0x0402, 8});
  EXPECT_EQ(HistoryCount(PERS_EVT_CP_POWER_OFF) - cp_events, 2u);
  EXPECT_TRUE(g_sys_heard.empty()) << "only the CP event while the timer runs";
  tk::RunFor(3'000);
  const auto request = HeardOf(0x1C66);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(sys_GetBe32(request[0].body.data() + 4), 2u);
}

// The services start on 0x2C2D, by what the radio's state adds to it.
TEST_F(SysMessagesTest, ServicesStart) {
  Start();
  const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
  struct Case {
    const char* name;
    bool emergency, inhibited, hub_flag;
    std::vector<uint16_t> heard;
    uint16_t notice;  // the notice whose bytes are checked, 0 none
    Bytes body;
  };
  const Case cases[] = {
      {"plain", false, false, false, {0x2C2E, 0x1C6C}, 0, {}},
      {"emergency input active", true, false, false, {0x2C2E, 0x1C88, 0x1C6C}, 0x1C88, {3, 0, node, port, 0, 0, 0, 4}},
      {"inhibited, whatever the emergency input", true, true, false, {0x2C2E, 0x2841, 0x1C6C}, 0x2841,
       {4, 2, 0, 0, 0, 0, 0, 1}},
      {"hub flag", false, false, true, {0x2C2E, 0x1C6C, 0x1C5C}, 0x1C5C,
       {node, 0, node, port, 0, 0, 0, 11, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static bool emergency;
    emergency = c.emergency;
    RunOnTask(TASK_PERS, [] { pers_EmergencyInputTestSet(emergency ? 1 : 0, 4, emergency ? 4 : 0); });
    static bool inhibited, flag;
    inhibited = c.inhibited;
    flag = c.hub_flag;
    RunOnTask(TASK_PERS, [] {
      (void)io_SetInhibitState(inhibited ? IO_INHIBIT_STUNNED : IO_INHIBIT_NORMAL, 0);
      if (flag) pers_HubFlagSet();
    });
    g_sys_calls.clear();
    g_sys_heard.clear();
    Sys({0x2C2D, 12});
    EXPECT_EQ(HeardIds(), c.heard);
    if (c.notice != 0 && !HeardOf(c.notice).empty()) {
      EXPECT_EQ(HeardOf(c.notice)[0].body, c.body);
    }
    EXPECT_EQ(g_sys_calls, (std::vector<std::string>{"sup_Reset 0 0"}));
  }
}

// The inactivity power-off with 0x1220D = 1: armed by the services start
// for 50 s, then the warning, 10 s later the power-down request.
TEST_F(SysMessagesTest, AutoOffWarnsThenAsksForThePowerDown) {
  struct Case {
    const char* name;
    bool line_a_configured, line_a_asserted;
    uint64_t activity_at;  // ms after the start, 0 none
    uint64_t warn_at;      // 0: none within 120 s
    uint32_t kind;
  };
  const Case cases[] = {
      {"idle", false, false, 0, 50'000, 0},
      {"line A configured and released", true, false, 0, 50'000, 3},
      {"line A asserted", true, true, 0, 0, 0},
      {"activity at 45 s", false, false, 45'000, 95'000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    Start(1, !c.line_a_configured ? kNoLineA : c.line_a_asserted ? kLineAAsserted : kLineAReleased);
    ASSERT_EQ(pers_LineAConfigured(), c.line_a_configured);
    Sys({0x2C2D, 12});
    const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS - 20;
    EXPECT_EQ(pers_AutoOffTestPeriod(), 50'000u);
    EXPECT_EQ(pers_AutoOffTestRunning(), c.warn_at != 0);
    if (c.activity_at != 0) {
      tk::RunFor(c.activity_at - 20);
      Sys({0x1C04, 16});
    }
    if (c.warn_at == 0) {
      Sys({PERS_EVT_AUTO_OFF, 12});  // an expiry while not allowed is not acted upon
      tk::RunFor(120'000);
      EXPECT_TRUE(HeardOf(PERS_MSG_POWER_OFF_WARNING).empty());
      EXPECT_TRUE(HeardOf(0x1C66).empty());
      continue;
    }
    tk::RunFor(c.warn_at + 10'100 - (kern_Now() / KERN_COUNTS_PER_MS - t0));
    const auto warning = HeardOf(PERS_MSG_POWER_OFF_WARNING);
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_NEAR(static_cast<double>(warning[0].ms - t0), static_cast<double>(c.warn_at), 40.0);
    const uint8_t node = sys_LocalNodeId(), port = sys_LocalPortId();
    EXPECT_EQ(warning[0].body, (Bytes{node, port, node, port, 0, 0, 0, 1, 1, 0, 0, 0}));
    const auto request = HeardOf(0x1C66);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_NEAR(static_cast<double>(request[0].ms - warning[0].ms), 10'000.0, 30.0);
    EXPECT_EQ(sys_GetBe32(request[0].body.data() + 4), c.kind);
  }
}

// Field 0x1220D = 0: nothing is armed, and an activity notice arms nothing.
TEST_F(SysMessagesTest, AutoOffOffNeverArms) {
  Start(0);
  Sys({0x2C2D, 12});
  EXPECT_FALSE(pers_AutoOffEnabled());
  Sys({0x1C04, 16});
  EXPECT_FALSE(pers_AutoOffTestRunning());
  tk::RunFor(70'000);
  EXPECT_TRUE(HeardOf(PERS_MSG_POWER_OFF_WARNING).empty());
}

// A radio without a codeplug (service mode with a damaged one): the services
// start, an alert trigger and the enable toggle, which other nodes can send,
// are logged or done without the codeplug, never fatal.
TEST_F(SysMessagesTest, ClosedCodeplugIsNoStop) {
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  ASSERT_FALSE(db_IsInstanceOpen(1));
  tk::ClearLogs();
  Sys({0x2C2D, 12});
  EXPECT_TRUE(tk::Logged(PERS_LOG_AUTO_OFF_DB_CLOSED));
  EXPECT_FALSE(pers_AutoOffEnabled());
  static Bytes trigger;
  trigger = Build({PERS_MSG_ALERT_TRIGGER_ALWAYS, 24, {{12, 1}}});
  static Bytes toggle;
  toggle = Build({PERS_MSG_ALERT_TOGGLE, 12});
  RunOnTask(TASK_PERS, [] {
    pers_AlertsOnMessage(reinterpret_cast<TaskMessage*>(trigger.data()));
    pers_AlertsOnMessage(reinterpret_cast<TaskMessage*>(toggle.data()));
  });
  EXPECT_TRUE(tk::Logged(PERS_LOG_ALERT_DB_CLOSED));
  EXPECT_EQ(pers_AlertsTestView(0).stage, 0u);
  EXPECT_EQ(pers_AlertsDisabled(), 0u) << "switched on, not kept";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// An expiry queued while the PERS task was busy, then the user's activity
// notice restarts the timer: the queued expiry is dropped, and the warning
// comes a full period after the notice.
TEST_F(SysMessagesTest, ExpiryQueuedBeforeActivityIsDropped) {
  Start(1);
  Sys({0x2C2D, 12});
  tk::RunFor(49'900);
  static Bytes activity;
  activity = Build({0x1C04, 16});
  RunOnTask(TASK_PERS, [] {
    kern_ThreadDelay(30);  // the 50 s expiry falls in here: its event is queued
    pers_SysMessage(reinterpret_cast<TaskMessage*>(activity.data()));
  });
  const uint64_t restarted = kern_Now() / KERN_COUNTS_PER_MS;
  tk::RunFor(1'000);
  EXPECT_TRUE(HeardOf(PERS_MSG_POWER_OFF_WARNING).empty());
  tk::RunFor(50'000);
  const auto warning = HeardOf(PERS_MSG_POWER_OFF_WARNING);
  ASSERT_EQ(warning.size(), 1u);
  EXPECT_NEAR(static_cast<double>(warning[0].ms - restarted), 50'000.0, 40.0);
}

// A radio started as in the field, to PERS mode 2: the selection report
// takes the hub to mode 2, the mode notice runs the services start, and the
// mode report, with no selector or home input, posts the power-up
// selection 0x2814 after it.
class ServicesStartEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug();
    if (HasFatalFailure()) return;
    order_.clear();
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
      if (id == 0x2C2F || id == 0x1C6A || id == 0x2C2D || id == 0x2C2E || id == 0x2C30 || id == 0x2814)
        order_.push_back(id);
    });
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static std::vector<uint16_t> order_;
};
std::vector<uint16_t> ServicesStartEndToEndTest::order_;

TEST_F(ServicesStartEndToEndTest, ModeTwoReachesHubModeTwoAndStartsTheServices) {
  tk::RunFor(2'000);
  ASSERT_EQ(pers_GetMode(), 2u);
  EXPECT_EQ(pers_HubMode(), 2u);
  auto at = [](uint16_t id) {
    return std::find(order_.begin(), order_.end(), id) - order_.begin();
  };
  for (uint16_t id : {0x2C2F, 0x1C6A, 0x2C2D, 0x2C2E, 0x2C30, 0x2814})
    EXPECT_EQ(std::count(order_.begin(), order_.end(), id), 1) << std::hex << id;
  EXPECT_LT(at(0x2C2F), at(0x1C6A));
  EXPECT_LT(at(0x2C2D), at(0x2C2E)) << "the services start's first step";
  EXPECT_LT(at(0x2C30), at(0x2814));
  EXPECT_FALSE(pers_AutoOffEnabled()) << "the factory codeplug has no inactivity power-off";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}
