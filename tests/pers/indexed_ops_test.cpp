// The indexed PERS operations on the virtual clock: the forwarders' bytes,
// the channel selector, the emergency input, channel stepping over a list
// fixture (and a list whose links never reach its first item), the monitored
// lines, the held inputs and the status bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet_data/accessory/acc_connection.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/network/selected_channel.h"
#include "drivers/dio.h"
#include "drivers/dio_test_hooks.h"
#include "pers/core/indexed_ops.h"
#include "packet_data/pd_pers_services.h"
#include "pers/core/sys_messages.h"
#include "pers/services/io_functions.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/services/pers_posting.h"
#include "pers/status/status_listeners.h"
#include "platform/board/io_ports.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/doubles/pers/io_function_taps.h"
#include "tests/packet_data/acc_posts.h"
#include "tests/pers/hub_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "ui/lists/zone_lists.h"

namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Messages the CP and UILOW tasks received (their handlers wrapped).
struct Received {
  uint32_t task;
  uint16_t id;
  Bytes body;  // after the 8-byte head
};
std::vector<Received> g_received;
MsgHandler g_cp_handler;
MsgHandler g_uilow_handler;

void Keep(uint32_t task, const TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_received.push_back({task, m->id, Bytes(b + 8, b + m->size)});
}

std::vector<StatusChange> g_status;


}  // namespace

class IndexedOpsTest : public HubTest {
 protected:
  // Selector bits 0..4 on connector lines 23..27 (driver lines 5..9), each
  // on a pin no driver uses; the emergency, home and monitored inputs on
  // driver lines 10..13.
  static constexpr uint32_t kSelectorLine = 23;
  static constexpr uint16_t kPinBase = 40;

  void SetUp() override {
    HubTest::SetUp();
    g_received.clear();
    g_status.clear();
    TaskControlBlock* cp = sys_TaskControlBlock(TASK_CP);
    g_cp_handler = cp->handler;
    cp->handler = [](TaskMessage* m) {
      Keep(TASK_CP, m);
      g_cp_handler(m);
    };
    TaskControlBlock* uilow = sys_TaskControlBlock(TASK_UILOW);
    g_uilow_handler = uilow->handler;
    uilow->handler = [](TaskMessage* m) {
      Keep(TASK_UILOW, m);
      g_uilow_handler(m);
    };
    scp_tap::Taps()->reports.clear();
    Plugs() = {};
  }
  void TearDown() override {
    sys_TaskControlBlock(TASK_CP)->handler = g_cp_handler;
    sys_TaskControlBlock(TASK_UILOW)->handler = g_uilow_handler;
    RunOnTask(TASK_PERS, [] { pers_StatusListenerRemove(OnStatus); });
    HubTest::TearDown();
  }

  static void OnStatus(const StatusChange* c) { g_status.push_back(*c); }

  // A driver line as an input with a pin of its own, active high, at level.
  static void Input(uint32_t driver_line, bool level) {
    const auto pin = static_cast<uint16_t>(kPinBase + driver_line);
    io_DioTestSetLine(driver_line, pin, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
    board_IoPinSetInput(pin, level);
    (void)io_DioConfigureInput(static_cast<uint8_t>(driver_line), 1, 0, IO_DIO_DEBOUNCE_LEVEL);
  }
  static void Drive(uint32_t driver_line, bool level) { board_IoPinSetInput(kPinBase + driver_line, level); }
  // The codeplug plugged last and the input records of table 0x37 given
  // since; both are plugged together, the start configures the lines.
  struct PlugState {
    std::vector<Number> numbers, lines;
    std::vector<std::pair<uint8_t, uint16_t>> records;
    uint16_t line_records;
  };
  static PlugState& Plugs() {
    static PlugState s;
    return s;
  }
  static void PlugWithLines(const std::vector<Number>& numbers, const std::vector<std::pair<uint8_t, uint16_t>>& records) {
    Plugs().numbers = numbers;
    Plugs().records = records;
    Replug();
  }
  static void Replug() {
    std::vector<Number> n = Plugs().numbers;
    n.insert(n.end(), Plugs().lines.begin(), Plugs().lines.end());
    auto r = Plugs().records;
    if (Plugs().line_records != 0) r.push_back({0x37, Plugs().line_records});
    ASSERT_EQ(BuildCodeplugInstance(1, Plugged({}, n, {}, r)), 0u);
    tk::ClearLogs();
  }
  // An input record running the operation on a logical line, active high,
  // with a pin of its own; the start claims its driver line again.
  static void GiveLine(uint32_t op, uint32_t logical, uint16_t a1 = 0) {
    const auto driver_line = static_cast<uint8_t>(logical - 18);
    io_DioTestSetLine(driver_line, static_cast<uint16_t>(kPinBase + driver_line), IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
    (void)io_DioRelease(driver_line);
    const uint16_t r = Plugs().line_records++;
    for (const Number& x : {Number{IO_FIELD_LINE, r, logical}, Number{IO_FIELD_ROLE, r, op},
                            Number{IO_FIELD_DIRECTION, r, IO_DIRECTION_INPUT}, Number{IO_FIELD_LEVEL, r, 1},
                            Number{IO_FIELD_ARGUMENT_1, r, a1}})
      Plugs().lines.push_back(x);
    Replug();
  }
  static void ClearLines() {
    Plugs().lines.clear();
    Plugs().line_records = 0;
    Replug();
  }
  // The start again with the codeplug and lines given since the boot.
  static void Restart() {
    RunOnTask(TASK_PERS, [] {
      pers_IndexedOpsTestReset();
      pers_IndexedOpsStart();
    });
    tk::RunFor(20);
    tk::ClearLogs();
    Pers().clear();
    g_received.clear();
    Calls().clear();
  }
  // Runs the operation's table entry on the PERS task, as the dispatcher does.
  static void Op(uint32_t op, uint8_t asserted, uint16_t a1 = 0, uint16_t a2 = 0) {
    static uint32_t o;
    static uint8_t s;
    static uint16_t x, y;
    o = op, s = asserted, x = a1, y = a2;
    RunOnTask(TASK_PERS, [] { IndexedOpTable[o](o, s, x, y); });
  }
  // The selector code on its lines, then operation 25 (any bit re-reads all).
  static void Code(uint32_t code) {
    for (uint32_t i = 0; i < PERS_SELECTOR_LINES; ++i) Drive(kSelectorLine - 18 + i, (code >> i & 1) != 0);
    Op(25, 1);
  }
  static void PlugSelector(uint8_t enabled, const std::vector<std::pair<uint8_t, uint8_t>>& positions) {
    std::vector<Number> numbers = {{0x13A00, 0, enabled}};
    for (uint16_t i = 0; i < PERS_SELECTOR_LINES; ++i) {
      numbers.push_back({0x13900, i, kSelectorLine + i});
      Input(kSelectorLine - 18 + i, false);
    }
    for (uint16_t n = 0; n < positions.size(); ++n) {
      numbers.push_back({0x14600, n, positions[n].first});
      numbers.push_back({0x14601, n, positions[n].second});
    }
    PlugWithLines(numbers, {});
    Restart();
  }
  // A message as "id: body bytes".
  static std::string Line(uint16_t id, const Bytes& body) {
    char text[8];
    snprintf(text, sizeof text, "%04X:", id);
    std::string s = text;
    for (uint8_t b : body) s += " " + std::to_string(b);
    return s;
  }
  // The PERS messages heard of these ids, in that form.
  static Strings HeardIds(std::initializer_list<uint16_t> ids) {
    Strings out;
    for (const auto& h : Pers())
      for (uint16_t id : ids)
        if (h.id == id) out.push_back(Line(id, h.body));
    return out;
  }
};

// ---- Forwarders ----------------------------------------------------------------------

// What each forwarding operation sends, byte for byte (body after the head).
TEST_F(IndexedOpsTest, ForwardersGoldenBytes) {
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  struct Case {
    uint32_t op;
    uint8_t asserted;
    uint16_t a1, a2;
    std::vector<Received> want;
  };
  const Case cases[] = {
      {3, 1, 0x0102, 0x0304, {{TASK_PERS, 0x280F, {0, 0, 0, 3, 1, 0, 1, 2, 3, 4, 0, 0}}}},
      // (the programmable actions' sub-command 37 then tells the CP task: 0x1854 {0})
      {37, 0, 0xFFFF, 0, {{TASK_PERS, 0x280F, {0, 0, 0, 37, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}}, {TASK_CP, 0x1854, {0, 0, 0, 0}}}},
      {9, 1, 0x0506, 7, {{TASK_PERS, 0x1C9E, {6, 1, n, p, 0, 0, 0, 9, 1, 0, 5, 6}}}},
      {20, 1, 0, 0, {{TASK_PERS, 0x1C71, {n, 0, n, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 3, n, 0, 0, 0}}}},
      {30, 0, 0, 0, {{TASK_PERS, 0x1C71, {n, 0, n, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, n, 0, 0, 0}}}},
      {31, 1, 0, 0, {{TASK_PERS, 0x1CC2, {6, 0, n, p, 0, 0, 0, 1, 1, 0, 0, 0}}, {TASK_CP, 0x1831, {6, 0, n, 0, 1, 0, 0, 0}}}},
      {32, 0, 0, 0, {{TASK_PERS, 0x1CC2, {6, 0, n, p, 0, 0, 0, 0, 0, 0, 0, 0}}, {TASK_CP, 0x1830, {6, 0, n, 0, 0, 0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    Pers().clear();
    g_received.clear();
    Op(c.op, c.asserted, c.a1, c.a2);
    tk::RunFor(20);
    Strings got, want;
    for (const Received& r : c.want) want.push_back(std::to_string(r.task) + " " + Line(r.id, r.body));
    for (const auto& h : Pers())
      if (h.id == 0x280F || h.id == 0x1C9E || h.id == 0x1C71 || h.id == 0x1CC2)
        got.push_back(std::to_string(TASK_PERS) + " " + Line(h.id, h.body));
    for (const Received& r : g_received)
      if (r.task == TASK_CP) got.push_back(std::to_string(r.task) + " " + Line(r.id, r.body));
    EXPECT_EQ(got, want);
  }
}

// The packet data service steps, and the operations that change nothing.
TEST_F(IndexedOpsTest, PacketServiceAndEmptyOperations) {
  const acc_posts::Mark before = acc_posts::Now();
  Op(49, 1);
  Op(49, 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(acc_posts::Since(before), (Strings{"pd_AccConnRequestPost 3", "pd_AccRestartCommandPost"}));
  Calls().clear();
  Pers().clear();
  const acc_posts::Mark quiet = acc_posts::Now();
  for (uint32_t op : {0u, 17u, 33u, 35u, 39u, 40u, 48u, 50u}) {
    Op(op, 1, 1, 1);
    Op(op, 0, 1, 1);
  }
  tk::RunFor(2'000);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(acc_posts::Since(quiet).empty());
  EXPECT_TRUE(Pers().empty());
  EXPECT_TRUE(g_received.empty());
  EXPECT_TRUE(tk::Logs().empty());
}

// ---- Channel selector ----------------------------------------------------------------

// A code change acts 200 ms later; a line change that keeps the code does
// not restart the wait; two changes within 200 ms apply the last code once.
TEST_F(IndexedOpsTest, SelectorSettles) {
  PlugSelector(0, {{0, 0}, {1, 11}, {1, 12}, {1, 13}});
  Code(1);
  tk::RunFor(150);
  Op(27, 0);  // same code: no restart
  tk::RunFor(30);
  EXPECT_TRUE(HeardOf(0x2800).empty());
  tk::RunFor(40);
  ASSERT_EQ(HeardOf(0x2800).size(), 1u);
  EXPECT_EQ(HeardOf(0x2800)[0].body, (Bytes{6, 1, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0}));
  Pers().clear();
  Code(2);
  tk::RunFor(100);
  Code(3);
  tk::RunFor(150);
  EXPECT_TRUE(HeardOf(0x2800).empty());
  tk::RunFor(500);
  ASSERT_EQ(HeardOf(0x2800).size(), 1u);
  EXPECT_EQ(HeardOf(0x2800)[0].body.at(7), 13);
}

// Each position kind with the user notices on and off: a channel request
// (after notice 1), notice 2 alone, notice 2 and then the value; an unknown
// kind is logged and does nothing.
TEST_F(IndexedOpsTest, SelectorKinds) {
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  const Bytes notice1 = {6, 1, n, p, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1};
  const Bytes notice2 = {6, 1, n, p, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 2};
  const Bytes channel = {6, 1, 0, 0, 0, 0, 0, 21, 0, 0, 0, 0};
  struct Case {
    uint8_t enabled;
    uint8_t kind;
    Strings want;
    bool logged;
  };
  uint16_t selected = 0;
  RunOnTask(TASK_PERS, [&] { selected = cp_SelectedChannelGet(); });
  const Bytes value = {uint8_t(selected >> 8), uint8_t(selected), 21, 0};
  const Case cases[] = {
      {1, 1, {Line(0x1C0B, notice1), Line(0x2800, channel)}, false},
      {0, 1, {Line(0x2800, channel)}, false},
      {1, 0, {Line(0x1C0B, notice2)}, false},
      {0, 0, {}, false},
      {1, 2, {Line(0x1C0B, notice2), Line(0x2810, value)}, false},
      {0, 2, {Line(0x2810, value)}, false},
      {1, 3, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.enabled) + " kind " + std::to_string(c.kind));
    PlugSelector(c.enabled, {{1, 1}, {c.kind, 21}});
    Code(1);
    tk::RunFor(300);
    EXPECT_EQ(HeardIds({0x1C0B, 0x2800, 0x2810}), c.want);
    EXPECT_EQ(tk::Logged(PERS_LOG_SELECTOR_KIND), c.logged);
  }
}

// With hold set a channel position is remembered; clearing hold sends it
// once. Clearing hold with nothing remembered sends nothing.
TEST_F(IndexedOpsTest, SelectorHold) {
  PlugSelector(0, {{0, 0}, {1, 31}, {0, 0}});
  RunOnTask(TASK_PERS, [] { pers_SelectorHoldSet(1); });
  Code(1);
  tk::RunFor(300);
  EXPECT_TRUE(HeardOf(0x2800).empty());
  EXPECT_EQ(pers_IndexedOpsView().pending, 1);
  RunOnTask(TASK_PERS, [] { pers_SelectorHoldSet(0); });
  RunOnTask(TASK_PERS, [] { pers_SelectorHoldSet(0); });
  tk::RunFor(20);
  ASSERT_EQ(HeardOf(0x2800).size(), 1u);
  EXPECT_EQ(HeardOf(0x2800)[0].body.at(7), 31);
  Pers().clear();
  RunOnTask(TASK_PERS, [] { pers_SelectorHoldSet(1); });
  Code(2);  // a kind-0 position: nothing to remember
  tk::RunFor(300);
  RunOnTask(TASK_PERS, [] { pers_SelectorHoldSet(0); });
  tk::RunFor(20);
  EXPECT_TRUE(HeardOf(0x2800).empty());
}

// A settle expiry queued before the code changed again is dropped: only the
// restarted wait applies the code.
TEST_F(IndexedOpsTest, SelectorStaleSettleExpiryIsDropped) {
  PlugSelector(0, {{0, 0}, {1, 5}, {1, 6}});
  Code(1);
  const uint32_t stale = pers_IndexedOpsView().stale_expiries;
  for (uint32_t i = 0; i < PERS_SELECTOR_LINES; ++i) Drive(kSelectorLine - 18 + i, i == 1);
  RunOnTask(TASK_PERS, [] {
    pers_IndexedOpsTestExpireNow(0);  // queued behind this call
    IndexedOpTable[26](26, 1, 0, 0);
  });
  tk::RunFor(20);
  EXPECT_TRUE(HeardOf(0x2800).empty());
  EXPECT_EQ(pers_IndexedOpsView().stale_expiries, stale + 1);
  tk::RunFor(300);
  ASSERT_EQ(HeardOf(0x2800).size(), 1u);
  EXPECT_EQ(HeardOf(0x2800)[0].body.at(7), 6);
}

// The start-up channel: the home input first, then a channel position of
// the selector; position 0 never chooses one, although it is applied when
// the selector later reaches it.
TEST_F(IndexedOpsTest, InputsChooseChannel) {
  PlugSelector(0, {{1, 40}, {1, 41}});
  Input(10, true);
  GiveLine(24, 28, 77);
  Restart();
  bool chosen = false;
  RunOnTask(TASK_PERS, [&] { chosen = pers_InputsChooseChannel(); });
  tk::RunFor(20);
  EXPECT_TRUE(chosen);
  ASSERT_EQ(HeardOf(0x2800).size(), 1u);
  EXPECT_EQ(HeardOf(0x2800)[0].body, (Bytes{6, 1, 0, 0, 0, 0, 0, 77, 0, 0, 0xFF, 0xFF}));
  struct Case {
    uint32_t code;
    bool chosen;
    Strings want;
  };
  const Case cases[] = {
      {1, true, {Line(0x2800, {6, 1, 0, 0, 0, 0, 0, 41, 0, 0, 0, 0})}},
      {0, false, {}},
  };
  Drive(10, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Pers().clear();
    for (uint32_t i = 0; i < PERS_SELECTOR_LINES; ++i) Drive(kSelectorLine - 18 + i, (c.code >> i & 1) != 0);
    RunOnTask(TASK_PERS, [&] { chosen = pers_InputsChooseChannel(); });
    tk::RunFor(20);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(HeardIds({0x2800}), c.want);
  }
  // The selector left at code 1: reaching code 0 applies position 0.
  Pers().clear();
  Code(0);
  tk::RunFor(300);
  ASSERT_EQ(HeardOf(0x2800).size(), 1u);
  EXPECT_EQ(HeardOf(0x2800)[0].body.at(7), 40);
}

// ---- Emergency input ----------------------------------------------------------------

// Released before 500 ms: nothing. Held: one 0x1C88 with the action of its
// arguments (an argument 1 above 2 logged, action 0).
TEST_F(IndexedOpsTest, EmergencyInputActions) {
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  struct Case {
    uint16_t a1, a2;
    uint32_t action;
    bool alt;
  };
  const Case cases[] = {{1, 0, 4, true}, {0, 0, 3, false}, {0, 5, 0, false}, {2, 0, 2, false}, {7, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a1) + " " + std::to_string(c.a2));
    Restart();
    Op(4, 1, c.a1, c.a2);
    tk::RunFor(490);
    Op(4, 0, c.a1, c.a2);
    tk::RunFor(1'000);
    EXPECT_TRUE(HeardOf(0x1C88).empty());
    EXPECT_FALSE(pers_EmergencyInputActive());
    Op(4, 1, c.a1, c.a2);
    tk::RunFor(520);
    Op(4, 0, c.a1, c.a2);
    tk::RunFor(1'000);
    ASSERT_EQ(HeardOf(0x1C88).size(), 1u);
    EXPECT_EQ(HeardOf(0x1C88)[0].body, (Bytes{6, 1, n, p, 0, 0, 0, uint8_t(c.action)}));
    EXPECT_TRUE(pers_EmergencyInputActive());
    EXPECT_EQ(pers_EmergencyInputAction(), c.action);
    EXPECT_EQ(pers_EmergencyInputAltAction(), c.alt);
    EXPECT_EQ(tk::Logged(PERS_LOG_EMERGENCY_ARG), c.a1 > 2);
    // The emergency ended: only actions 0 and 3 end the input's activity.
    RunOnTask(TASK_PERS, [] { pers_EmergencyInputEnded(); });
    EXPECT_EQ(pers_EmergencyInputActive(), c.action != 0 && c.action != 3);
  }
}

// At start: the input's line asserted makes it active, reported 0 for
// argument 1 = 0 and 4 for 1; released or absent it stays inactive with 2.
TEST_F(IndexedOpsTest, EmergencyInputAtStart) {
  struct Case {
    bool configured, asserted;
    uint16_t a1;
    bool active;
    uint32_t reported;
  };
  const Case cases[] = {
      {false, true, 0, false, 2}, {true, true, 0, true, 0}, {true, true, 1, true, 4},
      {true, true, 2, true, 2},   {true, false, 1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.configured) + std::to_string(c.asserted) + std::to_string(c.a1));
    ClearLines();
    Input(10, c.asserted);
    if (c.configured) GiveLine(4, 28, c.a1);
    Restart();
    EXPECT_EQ(pers_EmergencyInputConfigured(), c.configured);
    EXPECT_EQ(pers_EmergencyInputAsserted(), c.configured && c.asserted);
    EXPECT_EQ(pers_EmergencyInputActive(), c.active);
    EXPECT_EQ(pers_EmergencyInputAction(), c.reported);
  }
}

// ---- Channel stepping ------------------------------------------------------------------

// A zone list of four channel items 2 -> 3 -> 4 -> 5 -> 2 (entries 0..3; the
// channel of entry 1 excluded) under zone record 1, whose value names the
// first item 2.
class EntryStepTest : public IndexedOpsTest {
 protected:
  static void PlugList(const std::vector<Number>& changes = {}) {
    std::vector<Number> numbers = {
        {0x14904, 1, 2},
        // Channel 1 is excluded; entries 0, 2, 3 are on channel 0.
        {0x10503, 1, 1},
    };
    const uint16_t next[] = {3, 4, 5, 2};
    const uint16_t previous[] = {5, 2, 3, 4};
    for (uint16_t e = 0; e < 4; ++e) {
      const auto item = static_cast<uint16_t>(2 + e);
      numbers.push_back({0x10700, e, 1});
      numbers.push_back({0x10701, e, e == 1 ? 1u : 0u});
      numbers.push_back({0x10703, e, item});
      numbers.push_back({0x14901, item, 2});
      numbers.push_back({0x14902, item, next[e]});
      numbers.push_back({0x14903, item, previous[e]});
      numbers.push_back({0x14904, item, e});
    }
    numbers.insert(numbers.end(), changes.begin(), changes.end());
    PlugWithLines(numbers, {{7, 4}, {73, 6}});
    Restart();
  }
  // The channel view's list start as notice 0x2C1D sets it.
  static void ListStart(uint16_t e) {
    alignas(8) static uint8_t b[16];
    std::memset(b, 0, sizeof b);
    *reinterpret_cast<TaskMessage*>(b) = {sizeof b, 0x2C1D, 0};
    sys_PutBe16(b + 12, e);
    RunOnTask(TASK_PERS, [] { ui_ChanViewSetListStart(reinterpret_cast<TaskMessage*>(b)); });
  }
  // Steps from entry e; the entry of the channel request sent.
  static int32_t Step(uint16_t e, int32_t direction) {
    ListStart(e);
    Pers().clear();
    Op(direction > 0 ? 22 : 21, 1);
    tk::RunFor(20);
    const auto heard = HeardOf(0x2800);
    if (heard.size() != 1) return -1;
    return heard[0].body.at(7);
  }
};

// Up skips the excluded channel and stops before it would wrap to the first
// item (the current entry again); down reaches the first item but not past
// it. A release steps nothing.
TEST_F(EntryStepTest, UpAndDown) {
  PlugList();
  struct Case {
    uint16_t from;
    int32_t direction;
    int32_t to;
  };
  const Case cases[] = {{0, +1, 2}, {2, +1, 3}, {3, +1, 3}, {2, -1, 0}, {3, -1, 2}, {0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.direction > 0 ? " up" : " down"));
    EXPECT_EQ(Step(c.from, c.direction), c.to);
    EXPECT_EQ(pers_IndexedOpsView().current_item, 2 + c.to);
  }
  EXPECT_EQ(HeardOf(0x2800)[0].body, (Bytes{6, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
  Pers().clear();
  Op(22, 0);
  Op(21, 0);
  ListStart(0xFFFF);
  Op(22, 1);
  tk::RunFor(20);
  EXPECT_TRUE(HeardOf(0x2800).empty());
  EXPECT_TRUE(tk::Logs().empty());
}

// Regression: links that cycle without reaching the first item (3 <-> 4
// here, neither an eligible channel) walked forever and the watchdog
// restarted the radio; a link to a record the table lacks stopped it. Both
// end the step with the current entry, logged.
TEST_F(EntryStepTest, BrokenListEndsTheStep) {
  struct Case {
    const char* name;
    std::vector<Number> changes;
    uint16_t from;
    int32_t direction;
    uint32_t logged;
  };
  const Case cases[] = {
      {"cycle up", {{0x14902, 4, 3}, {0x14901, 4, 0}}, 1, +1, PERS_LOG_STEP_UNBOUNDED},
      {"cycle down", {{0x14903, 3, 4}, {0x14901, 3, 0}, {0x14901, 4, 0}}, 3, -1, PERS_LOG_STEP_UNBOUNDED},
      {"no record", {{0x14902, 3, 99}}, 1, +1, PERS_LOG_STEP_NO_RECORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlugList(c.changes);
    EXPECT_EQ(Step(c.from, c.direction), c.from);
    EXPECT_TRUE(tk::Logged(c.logged));
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

// The home input: its item kept at start, and asserted requests its entry.
TEST_F(EntryStepTest, HomeEntry) {
  PlugList();
  GiveLine(24, 28, 3);
  Restart();
  EXPECT_EQ(pers_IndexedOpsView().home_item, 5);
  Op(24, 0, 3);
  Op(24, 1, 3);
  tk::RunFor(20);
  ASSERT_EQ(HeardOf(0x2800).size(), 1u);
  EXPECT_EQ(HeardOf(0x2800)[0].body.at(7), 3);
  EXPECT_EQ(pers_IndexedOpsView().current_item, 5);
}

// ---- Monitored lines --------------------------------------------------------------------

// Releasing line A while B is asserted keeps the radio on; releasing the
// only configured line asks for power-down kind 3, unless the emergency
// input is active or an inactivity period is set (then the activity notice).
TEST_F(IndexedOpsTest, MonitoredLines) {
  struct Case {
    const char* name;
    bool a, b;      // configured
    bool b_level;   // B at start
    uint32_t op;    // released
    bool emergency, auto_off;
    bool power_down, notice;
  };
  const Case cases[] = {
      {"A released, B asserted", true, true, true, 2, false, false, false, false},
      {"the only line A released", true, false, false, 2, false, false, true, false},
      {"the only line B released", false, true, false, 1, false, false, true, false},
      {"B released, A asserted", true, true, true, 1, false, false, false, false},
      {"emergency input active", true, false, false, 2, true, false, false, false},
      {"inactivity period set", true, false, false, 2, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An inactivity period of one minute, or none.
    Plugs().numbers = c.auto_off ? std::vector<Number>{{0x1220D, 0, 1}} : std::vector<Number>{};
    ClearLines();
    Input(11, true);
    Input(12, c.b_level);
    if (c.a) GiveLine(2, 29);
    if (c.b) GiveLine(1, 30);
    Restart();
    RunOnTask(TASK_PERS, [] {
      pers_AutoOffInit();
      pers_ActivityNoticeTestReset();
      pers_HubRepeatStart(PERS_EVT_HUB_REPEAT, 0, 0);
    });
    ASSERT_EQ(pers_AutoOffEnabled(), c.auto_off);
    EXPECT_EQ(pers_LineAConfigured(), c.a);
    EXPECT_EQ(pers_LineBConfigured(), c.b);
    EXPECT_EQ(pers_LineAAsserted(), c.a);
    EXPECT_EQ(pers_LineBAsserted(), c.b && c.b_level);
    if (c.emergency) pers_EmergencyInputTestSet(1, 0);
    scp_tap::Taps()->reports.clear();
    Drive(c.op == 2 ? 11 : 12, false);
    Op(c.op, 0);
    tk::RunFor(20);
    const uint32_t a = c.a ? (c.op == 2 ? 2 : 1) : 0;
    const uint32_t b = c.b ? (c.op == 1 || !c.b_level ? 2 : 1) : 0;
    EXPECT_EQ(scp_tap::Taps()->reports, (Strings{"scp_SendEventReport(38,1," + std::to_string(a) + ")",
                                                "scp_SendEventReport(38,2," + std::to_string(b) + ")"}));
    EXPECT_EQ(HeardOf(PERS_MSG_POWER_DOWN_REQUEST).size(), c.power_down ? 1u : 0u);
    if (c.power_down) {
      EXPECT_EQ(HeardOf(PERS_MSG_POWER_DOWN_REQUEST)[0].body.at(7), 3);
    }
    size_t notices = 0;
    for (const Received& r : g_received)
      if (r.task == TASK_UILOW && r.id == PERS_MSG_ACTIVITY_NOTICE) notices++;
    EXPECT_EQ(notices, c.notice ? 1u : 0u);
    // Line A's change goes out as event 0x282D.
    EXPECT_EQ(HeardOf(PERS_EVT_LINE_A).size(), c.op == 2 ? 1u : 0u);
  }
}

// ---- Held inputs --------------------------------------------------------------------

class HeldInputTest : public IndexedOpsTest {
 protected:
  // The held notices heard, as "pressed k" / "released k".
  static Strings Notices() {
    Strings out;
    for (const auto& h : HeardOf(PERS_MSG_HELD_INPUT)) {
      out.push_back(std::string(h.body.at(7) == 0 ? "pressed " : "released ") + std::to_string(h.body.at(11)));
    }
    return out;
  }
};

// Without a delay: pressed, released. With a release delay the released
// notice waits for the delay; pressing again within it cancels the notice
// and sends no new pressed notice.
TEST_F(HeldInputTest, ReleaseDelay) {
  const uint8_t n = sys_LocalNodeId();
  Op(18, 1);
  Op(18, 0);
  tk::RunFor(20);
  EXPECT_EQ(Notices(), (Strings{"pressed 1", "released 1"}));
  EXPECT_EQ(HeardOf(PERS_MSG_HELD_INPUT)[1].body, (Bytes{n, 0, n, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
  Pers().clear();
  Op(19, 1, 0, 300);
  Op(19, 0, 0, 300);
  tk::RunFor(280);
  EXPECT_EQ(Notices(), (Strings{"pressed 2"}));
  EXPECT_TRUE(pers_HeldReleasePending(2));
  tk::RunFor(40);
  EXPECT_EQ(Notices(), (Strings{"pressed 2", "released 2"}));
  Pers().clear();
  Op(19, 1, 0, 300);
  Op(19, 0, 0, 300);
  tk::RunFor(100);
  Op(19, 1, 0, 300);
  tk::RunFor(1'000);
  EXPECT_EQ(Notices(), (Strings{"pressed 2"}));
  Op(19, 0, 0, 300);
  tk::RunFor(320);
  EXPECT_EQ(Notices(), (Strings{"pressed 2", "released 2"}));
}

// A hold time-out releases the key once: the physical release after it
// sends nothing more, and the next press starts again.
TEST_F(HeldInputTest, HoldTimeoutReleasesOnce) {
  Op(18, 1, 2, 0);
  tk::RunFor(1'900);
  EXPECT_EQ(Notices(), (Strings{"pressed 1"}));
  tk::RunFor(200);
  EXPECT_EQ(Notices(), (Strings{"pressed 1", "released 1"}));
  Op(18, 0, 2, 0);
  tk::RunFor(3'000);
  EXPECT_EQ(Notices(), (Strings{"pressed 1", "released 1"}));
  Op(18, 1, 2, 0);
  Op(18, 0, 2, 0);
  tk::RunFor(3'000);
  EXPECT_EQ(Notices(), (Strings{"pressed 1", "released 1", "pressed 1", "released 1"}));
}

// Regression: a hold expiry queued before the release was taken as a
// time-out after it and sent a second released notice.
TEST_F(HeldInputTest, StaleHoldExpiryAfterReleaseSendsNothing) {
  const uint32_t stale = pers_IndexedOpsView().stale_expiries;
  RunOnTask(TASK_PERS, [] {
    IndexedOpTable[19](19, 1, 5, 0);
    pers_IndexedOpsTestExpireNow(2);  // queued behind this call
    IndexedOpTable[19](19, 0, 5, 0);
  });
  tk::RunFor(6'000);
  EXPECT_EQ(Notices(), (Strings{"pressed 2", "released 2"}));
  EXPECT_EQ(pers_IndexedOpsView().stale_expiries, stale + 1);
}

// ---- Status bits --------------------------------------------------------------------

// The first report of a bit notifies event 0 with the whole value; later
// ones event b + 1, only when the bit changes.
TEST_F(IndexedOpsTest, StatusBits) {
  RunOnTask(TASK_PERS, [] { pers_StatusListenerAdd(OnStatus); });
  g_status.clear();
  struct Step {
    uint32_t op;
    uint8_t asserted;
    std::vector<uint32_t> want;  // event, flag, value
  };
  const Step steps[] = {
      {51, 1, {0, 0, 0x01}},  // bit 0 first: event 0
      {51, 1, {}},            // no change
      {62, 1, {0, 0, 0x81}},  // bit 7 first
      {55, 0, {1, 0, 0x80}},  // bit 0 again (55 is bit 0)
      {58, 0, {0, 0, 0x80}},  // bit 3 first, released
      {54, 1, {4, 1, 0x88}},
      {55, 0, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.op);
    g_status.clear();
    Op(s.op, s.asserted);
    std::vector<uint32_t> got;
    for (const StatusChange& c : g_status) got.insert(got.end(), {c.event, c.flag, c.value});
    EXPECT_EQ(got, s.want);
  }
}

// ---- Path state -----------------------------------------------------------------------

// The path arbiter's call-back posts its state to the PERS task, which drives
// I/O function 5 only while the radio runs (not in mode 0 here).
TEST_F(IndexedOpsTest, PathStateWhileNotRunning) {
  static bool driven;
  driven = false;
  pers_IoFunctionDriveTap([](uint32_t, uint32_t) { driven = true; });
  const uint32_t on = 1;
  pers_PathStateListener(&on);
  tk::RunFor(20);
  EXPECT_FALSE(driven);
  pers_IoFunctionDriveTap(nullptr);
}

class IndexedOpsRunningTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
  }
};

TEST_F(IndexedOpsRunningTest, PathStateDrivesFunctionFive) {
  ASSERT_TRUE(pers_IsRunning());
  static Strings drives;
  drives.clear();
  pers_IoFunctionDriveTap([](uint32_t function, uint32_t value) {
    drives.push_back(std::to_string(function) + " " + std::to_string(value));
  });
  for (uint32_t state : {1u, 0u}) {
    pers_PathStateListener(&state);
    tk::RunFor(20);
  }
  EXPECT_EQ(drives, (Strings{"5 1", "5 0"}));
  pers_IoFunctionDriveTap(nullptr);
}
