// The data path support services in a booted radio: the channel mode latch,
// the status number service on a status network fixture, the status events
// with their indicator nodes on the virtual clock, the inhibit state, the
// status sender's ring and the request results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "calls/data_support.h"
#include "calls/service_requests.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "tests/core/boot_resets.h"
#include "cp/network/received_records.h"
#include "drivers/radio_inhibit.h"
#include "pers/core/pers_startup.h"
#include "pers/relay_state.h"
#include "pers/status/request_gate.h"
#include "pers/timed_switch.h"
#include "radio_hw/tone_test.h"
#include "tests/doubles/calls/data_support_cp_tap.h"
#include "trunking/trunked_indication.h"
#include "ui/lists/zone_lists.h"
#include "tests/calls/calls_fixture.h"

namespace {

std::vector<std::string>& CpSent() {
  static std::vector<std::string> v;
  return v;
}

}  // namespace

class DataSupportTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    pers_ModeTestSet(PERS_MODE_RADIO_LOCATION);  // the request dispatch takes 0x140F
    FreeSlots();
    Fresh();
    msg_DataSupportCpTap([](const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      std::string s = Hex16(m->id);
      for (uint32_t i = 8; i < m->size; ++i) s += (i == 8 ? ":" : ".") + std::to_string(b[i]);
      CpSent().push_back(s);
    });
  }
  // The slot layer started with every slot free; the test plays the slots'
  // air side.
  static void FreeSlots() {
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
  }
  // A slot in use makes the call session layer busy.
  static void TakeSlot() {
    OnPers([] {
      const SessionSlotParams p{};
      (void)call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
    });
  }
  void TearDown() override {
    msg_DataSupportCpTap(nullptr);
    OnPers([] { msg_DataSupportTestReset(); });
    CallsTest::TearDown();
  }
  static void Fresh() {
    OnPers([] {
      msg_DataSupportTestReset();
      if (nv_BeginUpdate()) {
        for (uint16_t item = 60; item <= 62; ++item) nv_Invalidate(item);
        nv_EndUpdate(nullptr);
      }
      (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0);
    });
    CpSent().clear();
    Bodies().clear();
    tk::ClearLogs();
  }
  static std::string Hex16(uint16_t v) {
    char b[8];
    snprintf(b, sizeof b, "%04X", v);
    return b;
  }
  // The PERS messages of `id` the PERS task took, bodies after the head.
  static std::vector<Bytes> PersSent(uint16_t id) {
    std::vector<Bytes> out;
    for (const auto& [i, body] : Bodies())
      if (i == id) out.push_back(body);
    return out;
  }
  // The indicator events (indicator, value) in order.
  static std::vector<std::pair<uint32_t, uint32_t>> Indicators() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Bytes& b : PersSent(0x1C9C)) out.emplace_back(sys_GetBe32(b.data() + 8), b[12]);
    return out;
  }
  static void Msg(uint16_t id, std::vector<uint8_t> body, void (*fn)(TaskMessage*)) {
    static std::vector<uint8_t> buf;
    buf.assign(8, 0);
    buf.insert(buf.end(), body.begin(), body.end());
    auto* m = reinterpret_cast<TaskMessage*>(buf.data());
    *m = {static_cast<uint16_t>(buf.size()), id, 0};
    OnPers([fn, m] { fn(m); });
  }
  // The report as the tone test sends it (its own definition: the test
  // once built the reader's big-endian words while the sender wrote host
  // words, so codes 1 and 2 never arrived).
  static void Op0C40(uint32_t op) {
    uint8_t m[TONE_TEST_REPORT_BYTES];
    sig_ToneTestReportPut(m, {op, 7});
    Msg(TONE_TEST_PERS_REPORT, std::vector<uint8_t>(m + 8, m + sizeof m), call_OnEvent0C40);
  }
  // Network 0 as a status network (sub-type 1, sub-type record 0): two
  // status digit positions, and code entries {number, action, flagA, flagB}.
  struct Code {
    uint32_t number, action, flagA, flagB;
  };
  void StatusNetwork(const std::vector<Code>& codes, Rows extra = {}, Arrays arrays = {}) {
    Rows rows = extra;
    rows[{0x11527, 0}] = 1;
    for (uint16_t r = 0; r < codes.size(); ++r) {
      rows[{0x12000, r}] = 0;
      rows[{0x12001, r}] = codes[r].number;
      rows[{0x12002, r}] = codes[r].action;
      rows[{0x12003, r}] = codes[r].flagA;
      rows[{0x12004, r}] = codes[r].flagB;
    }
    if (arrays.count({0x11D01, 0}) == 0) arrays[{0x11D01, 0}] = {0, 2, 2};
    Plug(rows, arrays, {{0x20, static_cast<uint16_t>(codes.empty() ? 1 : codes.size())}});
    Fresh();
  }
};

// The 0x0C40 table cell by cell: each state is reached, then each op applied.
TEST_F(DataSupportTest, ChannelModeLatchTable) {
  struct Case {
    uint32_t state, op;
    std::vector<std::string> cp;
    std::vector<uint16_t> events;
    uint32_t after;
  };
  const Case cases[] = {
      {0, 0, {"183C:1.0.0.0"}, {}, 0},
      {0, 1, {}, {}, 0},
      {0, 2, {"183C:0.0.0.0"}, {}, 0},
      {0, 5, {}, {}, 0},
      {1, 0, {"183C:1.0.0.0"}, {0x2C54, 0x2C52}, 2},
      {1, 1, {}, {}, 1},
      {1, 2, {}, {}, 1},
      {2, 0, {"183C:1.0.0.0"}, {0x2C54}, 2},
      {2, 1, {}, {0x2C53}, 3},
      {2, 2, {"183C:0.0.0.0"}, {0x2C53}, 1},
      {2, 5, {"183C:1.0.0.0"}, {0x2C54}, 2},
      {3, 0, {"183C:1.0.0.0"}, {0x2C54}, 3},
      {3, 1, {}, {}, 3},
      {3, 2, {"183C:0.0.0.0"}, {}, 1},
      {3, 5, {}, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " op " + std::to_string(c.op));
    Fresh();
    if (c.state >= 1) OnPers([] { msg_ChannelModeChange(3, false); });  // 0 -> 1
    if (c.state >= 2) Op0C40(0);
    if (c.state >= 3) Op0C40(1);
    uint32_t state = 0;
    OnPers([&] { state = msg_LatchState(); });
    ASSERT_EQ(state, c.state);
    CpSent().clear();
    Bodies().clear();
    Op0C40(c.op);
    EXPECT_EQ(CpSent(), c.cp);
    std::vector<uint16_t> events;
    for (const auto& [id, body] : Bodies())
      if (id >= 0x2C52 && id <= 0x2C54) events.push_back(id);
    EXPECT_EQ(events, c.events);
    OnPers([&] { state = msg_LatchState(); });
    EXPECT_EQ(state, c.after);
  }
}

// The channel change step: the latched channel comes back (state 3), another
// channel forgets it, an end returns to state 0 and a change in states 2/3
// resets the latch.
TEST_F(DataSupportTest, ChannelChangeStep) {
  Fresh();
  OnPers([] { msg_ChannelModeChange(3, false); });  // 0 -> 1
  Op0C40(0);                                          // 1 -> 2, latch 7
  CpSent().clear();
  Bodies().clear();
  OnPers([] { msg_ChannelModeChange(4, true); });  // 2, ended -> 0 with 0x2C53
  EXPECT_EQ(PersSent(0x2C53).size(), 1u);
  OnPers([] { msg_ChannelModeChange(7, false); });  // the latched channel
  uint32_t state = 0;
  OnPers([&] { state = msg_LatchState(); });
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(CpSent(), (std::vector<std::string>{"183C:1.0.0.0"}));
  CpSent().clear();
  OnPers([] { msg_ChannelModeChange(8, false); });  // state 3, not ended: reset
  EXPECT_EQ(CpSent(), (std::vector<std::string>{"183C:0.0.0.0"}));
  OnPers([&] { state = msg_LatchState(); });
  EXPECT_EQ(state, 1u);
  OnPers([] { msg_ChannelModeChange(8, true); });  // 1, ended -> 0
  OnPers([] { msg_ChannelModeChange(9, false); });  // another channel: 1
  OnPers([&] { state = msg_LatchState(); });
  EXPECT_EQ(state, 1u);
}

// msg_StatusSet: 100 at once, 101 logged then stored, a number with an
// action refused; 0x2C0F carries the number and the channel.
TEST_F(DataSupportTest, StatusSetStoresOrRefuses) {
  StatusNetwork({{5, 2, 0, 0}, {7, 13, 0, 0}});
  struct Case {
    uint32_t number;
    bool stored;
    uint32_t logs;
  };
  const Case cases[] = {{100, true, 0}, {101, true, 1}, {5, false, 0}, {7, true, 0}, {42, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Fresh();
    bool ok = false;
    OnPers([&] { ok = msg_StatusSet(0, c.number); });
    EXPECT_EQ(ok, c.stored);
    EXPECT_EQ(tk::LogCount(MSG_LOG_NUMBER_RANGE), c.logs);
    const std::vector<Bytes> stored = PersSent(MSG_STATUS_STORED);
    ASSERT_EQ(stored.size(), c.stored ? 1u : 0u);
    if (c.stored) {
      EXPECT_EQ(stored[0], (Bytes{static_cast<uint8_t>(c.number), 0, 0, 0}));
    }
  }
  // 0x1C24 answers in 0x1C25; the golden 0x2C0F for channel 5.
  Fresh();
  Msg(0x1C24, {4, 2, 0, 0, 0, 5, 42, 0}, call_OnMsg1C24);
  EXPECT_EQ(PersSent(MSG_STATUS_STORED), (std::vector<Bytes>{{42, 0, 0, 5}}));
  EXPECT_EQ(PersSent(0x1C25).size(), 1u);
}

// msg_StatusForRequest over type x digits x path room: codes 18/19, the
// path lookup's room and the code entry's refusals.
TEST_F(DataSupportTest, StatusForRequestTable) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint32_t> digits;  // 0x1310A of record 0
    std::vector<uint32_t> layout;  // 0x11D01 of the sub-type record
    uint32_t value;
    uint8_t result, number, count;
  };
  const Case cases[] = {
      {"type 3, two digits", 3, {4, 2}, {2, 2}, 0, 0, 42, 2},
      {"type 3, one digit", 3, {9}, {2, 2}, 0, 0, 9, 1},
      {"empty field", 3, {}, {2, 2}, 0, 0, 100, 0},
      {"type 2 never", 2, {4, 2}, {2, 2}, 0, 0, 100, 0},
      {"type 8 never", 8, {4, 2}, {2, 2}, 0, 0, 100, 0},
      {"code 19: the value", 5, {19}, {2, 2}, 33, 0, 33, 1},
      {"code 18: the stored event number (none)", 5, {18}, {2, 2}, 0, 0, 100, 0},
      {"no status digits: no path", 3, {4, 2}, {0, 1}, 0, 2, 100, 0},
      {"one digit room, 12 fits", 3, {1, 2}, {2}, 0, 0, 12, 2},
      {"one digit room, 16 does not", 3, {1, 6}, {2}, 0, 2, 100, 0},
      {"type 0: an action number not the event's", 0, {5}, {2, 2}, 0, 1, 100, 0},
      {"type 0: a plain number", 0, {6}, {2, 2}, 0, 0, 6, 1},
      {"type 7: an action without flag B", 7, {5}, {2, 2}, 0, 1, 100, 0},
      {"type 4: an action with flag B", 4, {8}, {2, 2}, 0, 0, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arrays arrays = {{{0x1310A, 0}, c.digits}, {{0x11D01, 0}, c.layout}};
    if (c.type == 4 || c.type == 7) arrays = {{{0x14C03, 0}, {1}}, {{0x11E02, 1}, c.digits}, {{0x11D01, 0}, c.layout}};
    StatusNetwork({{5, 2, 0, 0}, {6, 13, 0, 0}, {8, 3, 0, 1}}, {}, arrays);
    uint8_t number = 0;
    uint8_t count = 0;
    uint8_t result = 9;
    OnPers([&] { result = msg_StatusForRequest(0, 0, c.value, c.type, &number, &count); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(count, c.count);
  }
}

// Events 2..7: the indicator at once without a node life, or after it;
// 0x11D0B sends 0x1C23 and lifts a life of 0 to 500 ms.
TEST_F(DataSupportTest, StatusEventIndicatorNodes) {
  StatusNetwork({});
  OnPers([] { msg_StatusEvent(0, 3); });
  OnPers([] { msg_StatusEvent(0, 6); });
  EXPECT_EQ(Indicators(), (std::vector<std::pair<uint32_t, uint32_t>>{{27, 1}, {27, 0}}));
  uint32_t nodes = 9;
  OnPers([&] { nodes = msg_StatusNodeCount(); });
  EXPECT_EQ(nodes, 0u);

  StatusNetwork({}, {{{0x11D0C, 0}, 2}});
  OnPers([] { msg_StatusEvent(0, 2); });
  EXPECT_TRUE(Indicators().empty());
  tk::RunFor(1900);
  EXPECT_TRUE(Indicators().empty());
  tk::RunFor(200);
  EXPECT_EQ(Indicators(), (std::vector<std::pair<uint32_t, uint32_t>>{{26, 1}}));

  StatusNetwork({}, {{{0x11D0B, 0}, 1}});
  OnPers([] { msg_StatusEvent(0, 7); });
  EXPECT_EQ(PersSent(0x1C23).size(), 1u);
  tk::RunFor(480);
  EXPECT_TRUE(Indicators().empty());
  tk::RunFor(100);
  EXPECT_EQ(Indicators(), (std::vector<std::pair<uint32_t, uint32_t>>{{28, 0}}));
}

// A 17th node ends the oldest first (its indicator included) instead of
// growing the list without bound.
TEST_F(DataSupportTest, SeventeenthNodeEndsTheOldest) {
  StatusNetwork({}, {{{0x11D0C, 0}, 60}});
  OnPers([] {
    msg_StatusEvent(0, 4);
    for (uint32_t i = 0; i < MSG_STATUS_NODES_MAX; ++i) msg_StatusEvent(0, 2);
  });
  EXPECT_EQ(Indicators(), (std::vector<std::pair<uint32_t, uint32_t>>{{28, 1}}));
  EXPECT_EQ(tk::LogCount(MSG_LOG_NODE_DROPPED), 1u);
  uint32_t nodes = 0;
  OnPers([&] { nodes = msg_StatusNodeCount(); });
  EXPECT_EQ(nodes, MSG_STATUS_NODES_MAX);
}

// Kill, stun and normal: event 8 while the session layer is busy does
// nothing; 9 after 8 does nothing; 10 clears; 15..27 send 0x1D65.
TEST_F(DataSupportTest, InhibitEventsAndMessageActions) {
  StatusNetwork({});
  TakeSlot();
  OnPers([] { msg_StatusEvent(0, 8); });
  EXPECT_FALSE(io_IsKilled());
  EXPECT_TRUE(CpSent().empty());
  FreeSlots();
  OnPers([] { msg_StatusEvent(0, 8); });
  EXPECT_TRUE(io_IsKilled());
  EXPECT_EQ(CpSent(), (std::vector<std::string>{"182F:0.0.0.2.0.0.0.0", "182E:0.0.0.2.0.0.0.1"}));
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  EXPECT_EQ(PersSent(0x1C0B).size(), 1u);
  CpSent().clear();
  OnPers([] { msg_StatusEvent(0, 9); });
  EXPECT_TRUE(io_IsKilled());
  EXPECT_TRUE(CpSent().empty());
  OnPers([] { msg_StatusEvent(0, 10); });
  EXPECT_FALSE(io_IsInhibited());
  EXPECT_EQ(CpSent(), (std::vector<std::string>{"182F:0.0.0.2.0.0.0.0", "182E:0.0.0.2.0.0.0.0"}));
  uint32_t type = 0;
  OnPers([&] { type = msg_StatusCurrentType(); });
  EXPECT_EQ(type, 10u);

  OnPers([] { msg_StatusEvent(0, 27); });
  EXPECT_EQ(PersSent(0x1D65), (std::vector<Bytes>{{n, p, n, p, 0, 0, 0, 13}}));
}

// The status sender: values queued while the session opens go out in
// order once it is granted; a 17th unsent value is dropped and logged.
TEST_F(DataSupportTest, StatusSenderRing) {
  auto value = [](uint8_t v) {
    // network kind 3: the opener has no session for it, so the sender stays opening
    Msg(0x1C43, {4, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, v, 0, 0, 0}, call_OnMsg1C43);
  };
  for (uint8_t v = 1; v <= MSG_SENDER_RING + 1; ++v) value(v);
  EXPECT_EQ(tk::LogCount(MSG_LOG_SENDER_FULL), 1u);
  EXPECT_TRUE(CpSent().empty());
  OnPers([] { msg_StatusSenderGranted(); });
  ASSERT_EQ(CpSent().size(), MSG_SENDER_RING);
  for (uint32_t i = 0; i < MSG_SENDER_RING; ++i)
    EXPECT_EQ(CpSent()[i], "1843:" + std::to_string(i + 1) + ".0.0.0.0.0.0.0.0.0.0.0");
  // Open: values go out at once; the end goes out as 0x1844; finished with
  // a result empties and idles.
  CpSent().clear();
  value(99);
  Msg(0x1C43, {4, 2, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}, call_OnMsg1C43);
  EXPECT_EQ(CpSent(), (std::vector<std::string>{"1843:99.0.0.0.0.0.0.0.0.0.0.0", "1844"}));
  OnPers([] { msg_StatusSenderFinished(true, 1); });
  uint32_t state = 9;
  OnPers([&] { state = msg_StatusSenderState(); });
  EXPECT_EQ(state, 0u);
}

// 0x1C16 with a value above 100: reference 1, code 5 and the result by type.
// The body as the engine's request by number lays it out (kind 1): channel
// 0x0102 at 12, kind at 16, the type at 20, the status number at 24.
TEST_F(DataSupportTest, StatusRequestWithABadValue) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 0}};
  for (const auto& [type, result] : cases) {
    SCOPED_TRACE(type);
    Fresh();
    std::vector<uint8_t> body = {4, 2, 1, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 101, 0, 0, 0};
    sys_PutBe32(body.data() + 12, type);
    Msg(0x1C16, body, call_OnMsg1C16);
    const std::vector<Bytes> r = PersSent(0x1C17);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(sys_GetBe32(r[0].data() + r[0].size() - 4), result);
  }
}

// The arbiter data state client: a kind-1 request is granted (no handler
// takes service 1) and opens the data state slot {15, status word}; the slot
// layer's refusal indicates {7, 37, 2}; the slot's reports end the state.
TEST_F(DataSupportTest, DataStateClient) {
  auto indications = [] {
    std::vector<std::vector<uint32_t>> out;
    for (const Bytes& b : PersSent(0x1C0F))
      out.push_back({sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 8), sys_GetBe32(b.data() + 12)});
    return out;
  };
  OnPers([] {
    trk_IndicationTestReset();
    pers_RequestGateInit(&call_RequestGatePolicy);
  });
  OnPers([] { msg_DataStateRequest(12, 1); }, 50);
  bool session = false;
  OnPers([&] { session = trk_IndicationTestView().sessionActive; });
  EXPECT_TRUE(session);
  ASSERT_EQ(call_SessionSlotsTestView().opens, 1u);
  const SessionSlotRecord open = call_SessionSlotsTestView().slots[0];
  EXPECT_EQ(open.params.kind, 15u);
  EXPECT_EQ(open.params.record, 12u);
  EXPECT_EQ(open.slotClass, 7u);
  bool pending = false;
  OnPers([&] { pending = msg_DataStateArbitrationPending(); });
  EXPECT_TRUE(pending);
  OnPers([] { call_SessionSlotsTestReportLast(SLOT_REPORT_STARTED, 0); });
  OnPers([] { call_SessionSlotsTestReportLast(SLOT_REPORT_FAILURE, 0); });  // suspended
  EXPECT_EQ(indications(), (std::vector<std::vector<uint32_t>>{{3, 36, 2}, {4, 37, 2}}));
  OnPers([&] {
    pending = msg_DataStateArbitrationPending();
    session = trk_IndicationTestView().sessionActive;
  });
  EXPECT_FALSE(pending);
  EXPECT_FALSE(session);  // the end closed the indication session

  Fresh();
  FreeSlots();
  for (int i = 0; i < 3; ++i) TakeSlot();  // every slot in use: the layer refuses
  OnPers([] { msg_DataStateRequest(12, 1); }, 50);
  EXPECT_EQ(call_SessionSlotsTestView().opens, 3u) << "no slot opened for the request";
  EXPECT_EQ(indications(), (std::vector<std::vector<uint32_t>>{{7, 37, 2}}));
  // The clear with a status word set indicates {1, 25, 0}; without one nothing.
  Bodies().clear();
  OnPers([] { msg_DataStateClear(); });
  EXPECT_EQ(indications(), (std::vector<std::vector<uint32_t>>{{1, 25, 0}}));
  Bodies().clear();
  OnPers([] { msg_DataStateClear(); });
  EXPECT_TRUE(indications().empty());
}

// 0x1D1A answers 0x1D1B with the zone list (table 0x110) of (zone, number),
// not a zone-channel entry: the factory's list 0 is number 1 of zone 1,
// while zone 1 also holds channel entries 0..2 with the numbers 1..3.
TEST_F(DataSupportTest, ZoneEntryReplyNamesTheZoneList) {
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  const struct {
    uint16_t zone, number, entry;
  } cases[] = {{1, 1, 0}, {1, 2, 0xFFFF}, {1, 200, 0xFFFF}, {300, 1, 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.zone) + "/" + std::to_string(c.number));
    Fresh();
    std::vector<uint8_t> body = {9, 4, 0, 0, 0, 0, 0, 0};
    sys_PutBe16(body.data() + 4, c.zone);
    sys_PutBe16(body.data() + 6, c.number);
    Msg(0x1D1A, body, [](TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      call_OnMsg1D1A(m, b[8], b[9]);
    });
    const Bytes want = {n, p, 9, 4, static_cast<uint8_t>(c.entry >> 8), static_cast<uint8_t>(c.entry), 0, 0};
    EXPECT_EQ(PersSent(MSG_ZONE_ENTRY_REPLY), (std::vector<Bytes>{want}));
  }
}

// A text request 0x283E of a network kind without a session: {1, 5, kind};
// a short 0x1C43 is logged and dropped.
TEST_F(DataSupportTest, TextRequestOfAnotherKindAndShortMessages) {
  std::vector<uint8_t> body(80, 0);
  body[0] = 9;
  body[1] = 4;
  sys_PutBe32(body.data() + 72, 3);
  Msg(0x283E, body, call_OnMsg283E);
  const std::vector<Bytes> r = PersSent(0x1C17);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(Bytes(r[0].begin() + 4, r[0].end()), (Bytes{0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 3}));
  Msg(0x1C43, {9, 4, 0, 0}, call_OnMsg1C43);
  EXPECT_EQ(tk::LogCount(MSG_LOG_SHORT_MESSAGE), 1u);
  EXPECT_TRUE(CpSent().empty());
}

// ---- Channel selection retry --------------------------------------------------------

// A received record's length: the two hex digits after a leading 's',
// either case; anything else is no length (0). The release empties only
// the first buffer.
TEST(DataRecords, LengthAndRelease) {
  struct Case {
    const char* record;
    bool ok;
    uint32_t length;
  };
  const Case cases[] = {{"s1Fab", true, 0x1F}, {"s00", true, 0}, {"sffx", true, 0xFF}, {"a1F", false, 0},
                        {"s1G", false, 0},     {"s\0\0", false, 0}, {"S10", false, 0}};
  for (const Case& c : cases) {
    uint32_t length = 99;
    EXPECT_EQ(msg_DataRecordLength(c.record, &length), c.ok) << c.record;
    EXPECT_EQ(length, c.length) << c.record;
  }
  cp_DataQueueHigh()->fill = 20;
  cp_DataQueueLow()->fill = 30;
  msg_DataQueueRelease();
  EXPECT_EQ(cp_DataQueueHigh()->fill, 0);
  EXPECT_EQ(cp_DataQueueLow()->fill, 30);
  cp_DataQueueLow()->fill = 0;
}

class SelectionRetryTest : public DataSupportTest {
 protected:
  // One retry period and the timer tick's slack.
  static constexpr uint64_t kStep = MSG_RETRY_PERIOD_MS + 20;
  void SetUp() override {
    DataSupportTest::SetUp();
    ui_ZoneOverrideSet(1);
  }
  void TearDown() override {
    ui_ZoneOverrideSet(ZONE_NONE);
    DataSupportTest::TearDown();
  }
  // The relayed mode state 0x1436 as pers/relay_state.cpp sends it.
  static void Retry(uint32_t kind, bool retryFlag, std::vector<uint16_t> values) {
    std::vector<uint8_t> body(52, 0);
    sys_PutBe32(body.data(), 2);
    sys_PutBe32(body.data() + 4, kind);
    body[8] = retryFlag ? 1 : 0;
    body[9] = static_cast<uint8_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i) sys_PutBe16(body.data() + 10 + 2 * i, values[i]);
    Msg(0x1436, body, call_OnRequest1436);
  }
  // A conventional session on channel 0 at the head: the current session
  // every step asks for.
  static void BaseSession() {
    uint32_t h = 5;
    OnPers([&h] { (void)call_OpenSession(3, 4, 2, 0, &h, nullptr, 0, 0, 0); });
    OnPers([] { call_OnEvent0C10(); }, 20);
  }
  static uint32_t State() {
    uint32_t v = 9;
    OnPers([&v] { v = msg_SelectionRetryState(); });
    return v;
  }
  // The preview's messages the PERS task heard, in order.
  static std::vector<uint16_t> PreviewOrder() {
    std::vector<uint16_t> out;
    for (const auto& [id, body] : Bodies())
      if (id == 0x1C12 || id == 0x2C1B || id == 0x1C84 || id == 0x1C11) out.push_back(id);
    return out;
  }
  // The slot layer's selections since the last look ("channel entry").
  static std::vector<std::string> Selections() {
    static uint32_t seen = 0;
    const SessionSlotsView v = call_SessionSlotsTestView();
    if (v.selects < seen) seen = 0;  // the layer was reset
    std::vector<std::string> out;
    for (uint32_t i = v.selects - seen > 4 ? v.selects - 4 : seen; i < v.selects; ++i)
      out.push_back(std::to_string(v.selected[i % 4][0]) + " " + std::to_string(v.selected[i % 4][1]));
    seen = v.selects;
    return out;
  }
};

// What each kind of 0x1436 selects, on the factory zone 1 (entries 0..2 are
// its numbers 1..3 on channels 0..2; list 0 is its list number 1, whose
// home entry 0x11018 is set to 2 here). Without the retry flag or without a
// usable selection the retry does not start.
TEST_F(SelectionRetryTest, KindsSelectAfterOneSecond) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool flag;
    std::vector<uint16_t> values;
    Rows rows;
    uint32_t state;                   // right after 0x1436
    std::vector<std::string> select;  // the selection a second later
  };
  const Rows home2 = {{{0x11018, 0}, 2}};
  const Case cases[] = {
      {"1: number 2 of the shown zone", 1, true, {2}, {}, RETRY_SELECT, {"1 1"}},
      {"1: no number", 1, true, {}, {}, RETRY_IDLE, {}},
      {"2: entry 2", 2, true, {2}, {}, RETRY_SELECT, {"2 2"}},
      {"2: entry beyond the table", 2, true, {300}, {}, RETRY_IDLE, {}},
      {"2: no retry flag", 2, false, {2}, {}, RETRY_IDLE, {}},
      {"3: list 0's home entry", 3, true, {0}, home2, RETRY_SELECT, {"2 2"}},
      {"3: list beyond the table", 3, true, {9}, home2, RETRY_IDLE, {}},
      {"8: default entry 1", 8, true, {}, {{{0x1261C, 0}, 0}, {{0x1261D, 0}, 1}}, RETRY_SELECT, {"1 1"}},
      {"8: default list 0", 8, true, {}, {{{0x1261C, 0}, 1}, {{0x1261D, 0}, 0}, {{0x11018, 0}, 2}}, RETRY_SELECT,
       {"2 2"}},
      {"8: the shown zone's list 1", 8, true, {}, {{{0x1261C, 0}, 2}, {{0x1261D, 0}, 1}, {{0x11018, 0}, 2}},
       RETRY_SELECT, {"2 2"}},
      {"8: the shown zone has no list 2", 8, true, {}, {{{0x1261C, 0}, 2}, {{0x1261D, 0}, 2}}, RETRY_IDLE, {}},
      {"8: an unknown default kind", 8, true, {}, {{{0x1261C, 0}, 3}}, RETRY_IDLE, {}},
      {"7: stop", 7, true, {}, {}, RETRY_STOP, {}},
      {"5: a listed selection", 5, true, {4}, {}, RETRY_LISTED, {}},
      {"0: a listed selection", 0, true, {}, {}, RETRY_LISTED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    Fresh();
    BaseSession();
    (void)Selections();
    Retry(c.kind, c.flag, c.values);
    EXPECT_EQ(State(), c.state);
    tk::RunFor(kStep);
    EXPECT_EQ(Selections(), c.select);
    EXPECT_EQ(State(), RETRY_IDLE) << "every state ends at its first free step";
    EXPECT_EQ(tk::LogCount(MSG_LOG_RETRY_KIND), std::string(c.name) == "8: an unknown default kind" ? 1u : 0u);
  }
}

// A step waits while any of its conditions holds and selects at the first
// free second after; a refused selection is retried every second.
TEST_F(SelectionRetryTest, StepWaitsForAFreeRadio) {
  ServiceRequestRecord running{};
  uint8_t requestSlot = 0;
  struct Case {
    const char* name;
    std::function<void()> block, unblock;
  };
  const Case cases[] = {
      {"no current session", [] {}, [] { BaseSession(); }},
      {"a call pending", [] { BaseSession(); OnPers([] { call_OnEvent0C07(CallPending()); }); },
       [] { OnPers([] { call_ClearCallPending(); }); }},
      {"a request slot in use",
       [&] {
         BaseSession();
         OnPers([&] {
           pers_RequestGateInit(nullptr);
           requestSlot = pers_AllocRequestSlot(7, nullptr);
         });
       },
       [&] { OnPers([&] { pers_ReleaseRequestSlot(requestSlot); }); }},
      // A slot in use keeps the session layer busy too: both go.
      {"a data request in the current slot",
       [&] {
         BaseSession();
         TakeSlot();
         OnPers([&] { call_ServiceRequestsTestSetSlot(SVC_CLASS_DATA, &running); });
       },
       [] {
         OnPers([] { call_ServiceRequestsTestSetSlot(SVC_CLASS_DATA, nullptr); });
         FreeSlots();
       }},
      // The layer never accepts a re-selection: the step waits for it to go idle.
      {"the session layer busy, no re-selection", [] { BaseSession(); TakeSlot(); }, [] { FreeSlots(); }},
      {"every slot in use",
       [] {
         BaseSession();
         for (int i = 0; i < 3; ++i) TakeSlot();
       },
       [] { FreeSlots(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetSavedSelection();
    FreeSlots();
    Fresh();
    c.block();
    Retry(2, true, {2});
    tk::RunFor(3 * kStep);
    std::vector<std::string> picked = Selections();
    EXPECT_EQ(State(), RETRY_SELECT);
    c.unblock();
    tk::RunFor(kStep);
    for (const std::string& s : Selections()) picked.push_back(s);
    EXPECT_EQ(picked.back(), "2 2");
    EXPECT_EQ(State(), RETRY_IDLE);
  }
}

// A listed selection waits for the call session layer to go idle.
TEST_F(SelectionRetryTest, ListedSelectionEndsWhenTheLayerIsIdle) {
  BaseSession();
  TakeSlot();
  Retry(4, true, {});
  tk::RunFor(2 * kStep);
  EXPECT_EQ(State(), RETRY_LISTED);
  FreeSlots();
  tk::RunFor(kStep);
  EXPECT_EQ(State(), RETRY_IDLE);
  EXPECT_TRUE(Selections().empty());
}

// The off request's value (0x1437) goes out at once in 0x2900 with the shown
// zone kept; a later number (kind 1) is looked up in that kept zone even
// after the shown zone changed, and a selection in it forgets it.
TEST_F(SelectionRetryTest, OffValueReportsAndKeepsTheZone) {
  BaseSession();
  std::vector<uint8_t> value = {0x01, 0x02, 0, 0};
  Msg(0x1437, value, call_OnRequest1437);
  EXPECT_EQ(PersSent(MSG_ZONE_REPORT), (std::vector<Bytes>{{0x06, 0x01, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0}}));
  EXPECT_EQ(State(), RETRY_IDLE);
  uint16_t kept = 0;
  OnPers([&kept] { kept = msg_SelectionRetryKeptZone(); });
  EXPECT_EQ(kept, 1);

  ui_ZoneOverrideSet(300);  // no entry has number 3 in zone 300
  Retry(1, true, {3});
  tk::RunFor(kStep);
  EXPECT_EQ(Selections(), (std::vector<std::string>{"2 2"}));
  OnPers([&kept] { kept = msg_SelectionRetryKeptZone(); });
  EXPECT_EQ(kept, 0xFFFF);
}

// A stop while a selection waits: the waiting step is dropped, nothing is
// selected later.
TEST_F(SelectionRetryTest, ClearedRetrySelectsNothing) {
  Retry(2, true, {2});  // no session yet: the step waits
  tk::RunFor(kStep);
  Retry(2, false, {1});
  BaseSession();
  tk::RunFor(3 * kStep);
  EXPECT_TRUE(Selections().empty());
  EXPECT_EQ(State(), RETRY_IDLE);
}

// The preview request 0x1C10: armed (0x1C12) with the channel, the channel
// reported (0x2C1B, whose names the hub answers) and its service started
// (0x1C84), then the result 0x1C11 {value 1, value 2, channel, 0}. A
// channel the codeplug lacks is armed and answered without the rest.
TEST_F(SelectionRetryTest, PreviewRequestArmsReportsAndAnswers) {
  const auto request = [](uint16_t channel) {
    std::vector<uint8_t> body(28, 0);
    body[0] = N();
    sys_PutBe32(body.data() + 8, 2);
    sys_PutBe32(body.data() + 12, 5);
    sys_PutBe32(body.data() + 20, channel);
    sys_PutBe32(body.data() + 24, 6);
    Msg(0x1C10, body, call_OnMsg1C10);
  };
  request(1);
  EXPECT_EQ(PreviewOrder(), (std::vector<uint16_t>{0x1C12, 0x2C1B, 0x1C84, 0x1C11}));
  EXPECT_EQ(Sent(0x1C12), (std::vector<Bytes>{{N(), 0, N(), P(), 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3}}));
  EXPECT_EQ(Sent(0x1C11), (std::vector<Bytes>{{N(), 0, N(), P(), 0, 0, 0, 5, 0, 0, 0, 6, 0, 1, 0, 0}}));
  EXPECT_EQ(Sent(0x2C1B).at(0).at(5), 1);
  Bodies().clear();
  request(900);
  EXPECT_EQ(PreviewOrder(), (std::vector<uint16_t>{0x1C12, 0x1C11}));
}

// End to end on the virtual clock: the relayed mode (position area kind 2,
// entry 2) reaches the retry through the PERS dispatch as 0x1436 and is
// selected a second later; the timed switch's off request with a value then
// reports the zone in 0x2900.
TEST_F(SelectionRetryTest, RelayedSelectionEndToEnd) {
  BaseSession();
  OnPers([] {
    ResetRelaySwitch();
    pers_SwitchInitWith(1, 0, 0, 0);
    pers_SwitchStart();
  });
  tk::RunFor(kStep);  // the start's own report settles
  Selections();
  const uint16_t entry = 2;
  OnPers([&entry] { pers_RelayStateSet(2, 1, &entry); });
  EXPECT_EQ(State(), RETRY_SELECT);
  tk::RunFor(MSG_RETRY_PERIOD_MS / 2);
  EXPECT_TRUE(Selections().empty());
  tk::RunFor(MSG_RETRY_PERIOD_MS / 2 + 20);
  EXPECT_EQ(Selections(), (std::vector<std::string>{"2 2"}));

  Bodies().clear();
  OnPers([] {
    const PersSwitchRequest off = {0, 0, 0x0203};
    pers_SwitchRequestPost(&off);
  }, 50);
  EXPECT_EQ(PersSent(MSG_ZONE_REPORT), (std::vector<Bytes>{{0x06, 0x01, 0, 0, 0, 0, 0x02, 0x03, 0, 0, 0, 0}}));
}
