// The conventional scan machine: every cell of its table, starts and their
// refusals, the timers on the virtual clock, the deferral of events while a
// priority measurement is outstanding, and the stop back to idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/bitfield.h"
#include "cp/audio/signal_monitor.h"
#include "cp/core/cp_task.h"
#include "tests/cp/sample_script.h"
#include "radio_hw/subaudible.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/network_fixture.h"
#include "tests/doubles/cp/network_register_tap.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_requests.h"

namespace {

constexpr uint8_t kLists = 16;  // table 0x110
constexpr uint8_t kNodes = 18;  // table 0x112

// The machine's table as written down for it: 0..19 go to that state, 20 and
// 21 nothing, 22 logged, 23 and 24 fatal. Rows: states; columns: events.
constexpr uint8_t kTable[20][29] = {
    {21, 1, 22, 22, 23, 23, 21, 21, 21, 22, 22, 21, 23, 23, 23, 23, 21, 23, 23, 21, 21, 22, 22, 22, 22, 23, 23, 21, 22},
    {23, 23, 3, 8, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 0, 23, 23, 23, 23, 23, 23},
    {22, 22, 21, 21, 23, 23, 21, 21, 21, 21, 8, 22, 23, 23, 23, 23, 21, 23, 23, 21, 21, 15, 0, 21, 21, 23, 23, 22, 18},
    {22, 22, 21, 8, 23, 23, 4, 21, 21, 8, 22, 22, 23, 23, 23, 23, 21, 23, 23, 21, 21, 21, 16, 17, 22, 23, 23, 22, 18},
    {22, 22, 21, 8, 23, 23, 22, 5, 7, 8, 22, 22, 23, 23, 23, 23, 21, 23, 23, 21, 21, 21, 0, 2, 22, 23, 23, 22, 18},
    {22, 22, 21, 5, 23, 23, 21, 21, 21, 8, 22, 21, 23, 23, 23, 23, 21, 23, 12, 6, 13, 21, 0, 2, 19, 23, 23, 22, 18},
    {23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 7, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23},
    {23, 23, 23, 8, 10, 3, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 0, 23, 23, 23, 23, 23, 23},
    {22, 22, 21, 22, 23, 23, 10, 21, 21, 21, 22, 12, 23, 10, 23, 23, 21, 23, 8, 12, 21, 21, 16, 17, 22, 23, 23, 22, 18},
    {22, 22, 21, 8, 23, 23, 10, 21, 21, 21, 22, 12, 23, 23, 23, 23, 21, 23, 23, 12, 21, 21, 16, 17, 22, 23, 23, 22, 18},
    {22, 22, 21, 10, 23, 23, 21, 21, 21, 8, 8, 12, 23, 23, 23, 23, 12, 23, 8, 11, 14, 12, 0, 2, 19, 23, 23, 22, 18},
    {23, 23, 23, 23, 10, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 7, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23},
    {22, 22, 21, 8, 10, 3, 5, 21, 21, 8, 22, 22, 5, 23, 23, 23, 21, 23, 23, 21, 21, 21, 16, 17, 22, 23, 23, 22, 18},
    {22, 22, 21, 5, 23, 3, 22, 21, 21, 8, 22, 21, 23, 23, 23, 23, 21, 23, 23, 6, 21, 21, 0, 2, 19, 23, 23, 5, 18},
    {22, 22, 21, 10, 23, 3, 22, 21, 21, 8, 22, 12, 23, 23, 23, 23, 21, 23, 23, 11, 21, 21, 0, 2, 19, 23, 23, 10, 18},
    {23, 23, 23, 8, 10, 3, 23, 23, 23, 23, 23, 23, 23, 23, 9, 23, 23, 23, 23, 23, 7, 23, 23, 23, 23, 23, 23, 23, 23},
    {22, 22, 21, 22, 23, 23, 0, 21, 21, 21, 22, 21, 23, 23, 23, 23, 21, 23, 23, 21, 21, 21, 21, 22, 22, 23, 23, 22, 18},
    {22, 22, 21, 22, 23, 23, 2, 21, 21, 21, 22, 21, 23, 23, 23, 23, 21, 23, 23, 21, 21, 15, 16, 21, 22, 23, 23, 22, 18},
    {22, 22, 21, 8, 23, 23, 21, 21, 21, 8, 22, 22, 23, 23, 23, 23, 21, 23, 23, 21, 21, 15, 0, 2, 22, 23, 23, 22, 22},
    {23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 6, 5, 23, 23},
};

using Calls = std::vector<std::string>;

Calls Trace(const char* only = nullptr) {
  Calls out;
  const ConvScanTrace& t = *cp_ConvScanTestTrace();
  for (uint32_t i = 0; i < t.count; ++i)
    if (only == nullptr || std::string(t.log[i].op) == only)
      out.push_back(std::string(t.log[i].op) + ":" + std::to_string(t.log[i].arg));
  return out;
}

class ConvScanTest : public NetworkFixture {
 protected:
  void TearDown() override {
    cp_ConvScanTestEntriesOff(false);
    NetworkFixture::TearDown();
  }
  // List 0: priority kinds p1/p2, include-selected, the ring of members and
  // list fields as rows adds.
  void List(uint32_t p1, uint32_t p2, const std::vector<Member>& members, Rows more = {}, const Arrays& arrays = {},
            const std::vector<FcTable>& replaced = {}) {
    Rows rows = {{{0x11007, 0}, p1}, {{0x11008, 0}, p2}, {{0x1100C, 0}, 0}, {{0x11016, 0}, 20}, {{0x11017, 0}, 21}};
    Ring(&rows, 0, 1, members);
    for (const auto& [k, v] : more) rows[k] = v;
    Build(rows, {{7, 8}, {kLists, 4}, {kNodes, 20}}, arrays, replaced);  // zone-channel entries 0..7
    cp_CpStateSet(CP_STATE_RUNNING);                                     // the scan's CP messages are routed
    // The scan and the channel request sequencer start fresh (the taps of
    // these tests take channels that never run, so none ends its request).
    OnCp([] {
      cp_ConvScanInit();
      trk_ChannelRequestInit();
    });
    cp_ConvScanTestTrace()->count = 0;
    tk::ClearLogs();
    Bodies().clear();
  }
  // Runs fn on the CP task without running the clock on.
  void AtOnce(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  void Send(uint16_t id, std::vector<uint8_t> body = {}) {
    std::vector<uint8_t> m(sizeof(TaskMessage) + body.size());
    TaskMessage head = {static_cast<uint16_t>(m.size()), id, MSG_KIND_PLAIN};
    std::memcpy(m.data(), &head, sizeof head);
    std::copy(body.begin(), body.end(), m.begin() + sizeof head);
    OnCp([&] { cp_ScanEventMessage(reinterpret_cast<TaskMessage*>(m.data())); });
  }
  static std::vector<uint16_t> PersIds() {
    std::vector<uint16_t> out;
    for (const auto& b : Bodies())
      if (b.first >= 0x0C17 && b.first <= 0x0C21) out.push_back(b.first);
    return out;
  }
  static uint32_t BodyCount(uint16_t id) {
    uint32_t n = 0;
    for (const auto& b : Bodies()) n += b.first == id ? 1 : 0;
    return n;
  }
  static uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return b.size() >= at + 4 ? sys_GetBe32(b.data() + at) : 0xDEAD;
  }
  // A started scan landed (state 5) with the activity member given takes a
  // nuisance delete (event 24); the event it raised in answer.
  std::string NuisanceDeleteOn(const ScanMember& activity) {
    OnCp([] { cp_ConvScanStart(true, 0, 3); });  // activity valid from the start
    cp_ConvScanTestStateSet(5);
    cp_ConvScanTestActivitySet(activity, {SCAN_NONE, 0, 0});
    Bodies().clear();
    cp_ConvScanTestTrace()->count = 0;
    OnCp([] { cp_ConvScanEvent(24); });
    const Calls events = Trace("event");
    return events.size() >= 2 ? events[1] : "none";
  }
  static uint16_t Half(const std::vector<uint8_t>& b, size_t at) {
    return b.size() >= at + 2 ? sys_GetBe16(b.data() + at) : 0xDEAD;
  }
};

TEST_F(ConvScanTest, AllCells) {
  List(0, 0, {{1, 0}, {2, 0}});
  cp_ConvScanTestEntriesOff(true);
  for (uint32_t s = 0; s < 20; ++s) {
    for (uint32_t e = 0; e < 29; ++e) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      const uint8_t cell = kTable[s][e];
      cp_ConvScanTestStateSet(s);
      tk::ClearLogs();
      if (cell >= 23) {
        EXPECT_FATAL(cp_ConvScanEvent(e), s, e);
        continue;
      }
      cp_ConvScanEvent(e);
      const ConvScanView v = cp_ConvScanTestView();
      EXPECT_EQ(cp_ConvScanStateGet(), cell < 20 ? cell : s);
      EXPECT_EQ(v.last_event, 30u);
      if (cell < 20) {
        EXPECT_EQ(v.previous, s);
      }
      const bool logged = cell == 22 && e != 11;
      ASSERT_EQ(tk::LogCount(CP_LOG_CONV_SCAN_INVALID), logged ? 1u : 0u);
      if (logged) {
        EXPECT_EQ(tk::Logs().back().aux1, s);
        EXPECT_EQ(tk::Logs().back().aux2, e);
      }
    }
  }
  // Events above 28 are dropped in any state, without a log.
  for (const uint32_t e : {29u, 30u, 0xFFFFFFFFu}) {
    cp_ConvScanTestStateSet(5);
    cp_ConvScanEvent(e);
    EXPECT_EQ(cp_ConvScanStateGet(), 5u);
    EXPECT_EQ(tk::Logs().size(), 0u);
  }
  // Before cp_ConvScanInit nothing is taken: not even a start.
  cp_ConvScanTestReset();
  cp_ConvScanEvent(1);
  EXPECT_EQ(cp_ConvScanStateGet(), 0u);
  EXPECT_EQ(cp_ConvScanTestView().last_event, 0u);
}

TEST_F(ConvScanTest, StartRefusals) {
  List(0, 0, {{1, 0}});
  // A counted total of 1: {list, 11}, logged, back to idle with 0x0C19.
  OnCp([] { cp_ConvScanStart(true, 0, 60); });
  EXPECT_EQ(PersIds(), (std::vector<uint16_t>{0x0C18, 0x0C19}));
  EXPECT_EQ(Word(Body(0x0C18), 0), 0u);
  EXPECT_EQ(Word(Body(0x0C18), 4), 11u);
  EXPECT_TRUE(tk::Logged(CP_LOG_CONV_SCAN_SHORT));
  EXPECT_EQ(cp_ConvScanStateGet(), 0u);
  // A list whose fields cannot be read (beyond the table): {list, 10}.
  Bodies().clear();
  OnCp([] { cp_ConvScanStart(true, 40, 60); });
  EXPECT_EQ(PersIds(), (std::vector<uint16_t>{0x0C18, 0x0C19}));
  EXPECT_EQ(Word(Body(0x0C18), 0), 40u);
  EXPECT_EQ(Word(Body(0x0C18), 4), 10u);
  EXPECT_EQ(Word(Body(0x0C19), 0), 40u);
  EXPECT_TRUE(tk::Logged(CP_LOG_CONV_SCAN_FIELDS));
  // Not idle: {list, 15}, the state kept.
  cp_ConvScanTestStateSet(5);
  Bodies().clear();
  OnCp([] { cp_ConvScanStart(true, 2, 60); });
  EXPECT_EQ(PersIds(), (std::vector<uint16_t>{0x0C18}));
  EXPECT_EQ(Word(Body(0x0C18), 0), 2u);
  EXPECT_EQ(Word(Body(0x0C18), 4), 15u);
  EXPECT_EQ(cp_ConvScanStateGet(), 5u);
  cp_ConvScanTestStateSet(0);
}

// 0x0C17 {list, talkback entry, selected} by talkback kind; a held start goes
// to the talkback (event 3).
TEST_F(ConvScanTest, StartReportsTheTalkbackEntry) {
  struct Case {
    uint32_t kind, p1_follows, p2_follows;
    uint16_t want;
  };
  // Fixed talkback 0x11018 = 4, first slot 1 (without priority members),
  // selected 3. 0x11007/0x11008 = 2: that priority follows the selection.
  const Case cases[] = {{0, 0, 0, 4}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 3}, {4, 2, 0, 3},
                        {4, 1, 0, 4}, {5, 0, 2, 3}, {5, 0, 1, 4}, {6, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " follows " << c.p1_follows << c.p2_follows);
    List(0, 0, {{1, 0}, {2, 0}},
         {{{0x1100A, 0}, c.kind}, {{0x11018, 0}, 4}, {{0x11007, 0}, c.p1_follows}, {{0x11008, 0}, c.p2_follows}});
    cp_ConvScanTestEntriesOff(false);
    OnCp([] { cp_ConvScanStart(false, 0, 3); });
    const auto b = Body(0x0C17);
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ((std::vector<uint16_t>{Half(b, 0), Half(b, 2), Half(b, 4)}), (std::vector<uint16_t>{0, c.want, 3}));
    const Calls events = Trace("event");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "event:1");
    EXPECT_EQ(events[1], "event:3") << "held: the talkback";
    OnCp([] { cp_ConvScanStopRequest(nullptr); });
  }
}

// Timers on the virtual clock: each expiry comes at its time (one tick late at
// most), never before.
TEST_F(ConvScanTest, Timers) {
  struct Case {
    const char* what;
    Rows rows;
    uint32_t landing;  // call landing
    int32_t kind;      // -1 hang timer, else the priority sample kind
    uint32_t ms;
  };
  const Case cases[] = {
      {"hang 0x11005", {{{0x11005, 0}, 2000}}, 0, -1, 2000},
      {"hang below 100", {{{0x11005, 0}, 50}}, 0, -1, 100},
      {"call landing 0x11004", {{{0x11004, 0}, 3000}}, 1, -1, 3000},
      {"priority kind 0", {{{0x11012, 0}, 700}}, 0, 0, 700},
      {"priority kind 1", {{{0x11011, 0}, 800}}, 0, 1, 800},
      {"priority kind 2", {{{0x11010, 0}, 900}}, 0, 2, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List(1, 0, {{1, 0}, {2, 0}}, c.rows);
    cp_ConvScanTestEntriesOff(true);  // the expiry's event only
    cp_ConvScanTestStateSet(5);
    cp_ConvScanTestCandidateSet({1, 0, 0});
    cp_ConvScanTestActivitySet({1, 0, 0}, {SCAN_NONE, 0, 0});
    const uint16_t want_event = c.kind < 0 ? 19 : 20;
    AtOnce([&] {
      cp_ConvScanCallLandingSet(static_cast<uint8_t>(c.landing));
      if (c.kind < 0) {
        cp_ConvScanHangStartOrResume();
      } else {
        cp_ConvScanTestPriorityStart(static_cast<uint32_t>(c.kind));
      }
    });
    cp_ConvScanTestTrace()->count = 0;
    tk::RunFor(c.ms - 1);
    EXPECT_EQ(Trace("event"), Calls{}) << "early";
    tk::RunFor(12);
    EXPECT_EQ(Trace("event"), Calls{"event:" + std::to_string(want_event)});
  }
}

// The sample window opens on entry to sampling and runs 540 ms.
TEST_F(ConvScanTest, SampleWindow) {
  List(0, 0, {{1, 0}, {2, 0}});
  cp_ConvScanTestStateSet(3);
  cp_ConvScanTestCandidateSet({1, 0, 0});
  AtOnce([] { cp_ConvScanEvent(6); });
  ASSERT_EQ(cp_ConvScanStateGet(), 4u);
  tk::RunFor(539);
  EXPECT_EQ(cp_ConvScanTestView().window_state, 1u);
  tk::RunFor(12);
  EXPECT_EQ(cp_ConvScanTestView().window_state, 0u);
}

// A paused hang keeps what it had left; 0x1820 holds, 0x1821 restarts; an
// expiry while suspended only sets the flag.
TEST_F(ConvScanTest, HangPauseHoldAndSuspension) {
  List(0, 0, {{1, 0}, {2, 0}}, {{{0x11005, 0}, 2000}});
  cp_ConvScanTestEntriesOff(true);
  cp_ConvScanTestStateSet(5);
  cp_ConvScanTestCandidateSet({1, 0, 0});
  cp_ConvScanTestActivitySet({1, 0, 0}, {SCAN_NONE, 0, 0});
  AtOnce([] { cp_ConvScanHangStartOrResume(); });
  tk::RunFor(500);
  Send(0x1820);  // held: paused with 1500 left
  tk::RunFor(3000);
  cp_ConvScanTestTrace()->count = 0;
  Send(0x1821);
  tk::RunFor(1490);
  EXPECT_EQ(Trace("event"), Calls{}) << "the remaining time, not a fresh one";
  tk::RunFor(30);
  EXPECT_EQ(Trace("event"), Calls{"event:19"});
  // Suspended: the flag is set and nothing is posted.
  cp_ConvScanTestStateSet(5);
  AtOnce([] { cp_ConvScanHangStartOrResume(); });
  cp_ConvScanTestSuspendedSet(1);
  cp_ConvScanTestTrace()->count = 0;
  tk::RunFor(2100);
  EXPECT_EQ(Trace("event"), Calls{});
  EXPECT_EQ(cp_ConvScanHangExpiredGet(), 1);
  cp_ConvScanTestSuspendedSet(0);
}

// Events sent during a priority measurement act when its result arrives.
TEST_F(ConvScanTest, Deferral) {
  struct Case {
    uint16_t id;
    uint32_t event;
    uint32_t state;  // from state 13
  };
  const Case cases[] = {{0x1828, 3, 5}, {0x1824, 22, 0}, {0x182b, 23, 2}, {0x1827, 24, 19}};
  List(0, 0, {{1, 0}, {2, 0}});
  cp_ConvScanTestEntriesOff(true);
  const std::vector<uint8_t> result = {0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFA, 0xEC, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    cp_ConvScanTestStateSet(13);
    cp_ConvScanTestDeferSet(1);
    cp_ConvScanTestTrace()->count = 0;
    Send(c.id);
    EXPECT_EQ(cp_ConvScanStateGet(), 13u) << "kept back";
    Send(0x1076, result);
    EXPECT_EQ(Trace("event"), Calls{"event:" + std::to_string(c.event)});
    EXPECT_EQ(cp_ConvScanStateGet(), c.state);
    EXPECT_EQ(cp_ConvScanTestView().defer, 0);
  }
  // A result after the machine left 13/14 is dropped with its deferred event.
  cp_ConvScanTestStateSet(13);
  cp_ConvScanTestDeferSet(1);
  Send(0x1827);
  cp_ConvScanTestStateSet(5);
  cp_ConvScanTestTrace()->count = 0;
  Send(0x1076, result);
  EXPECT_EQ(Trace("event"), Calls{});
  EXPECT_EQ(cp_ConvScanStateGet(), 5u);
}

// Regression: a deferred stop was replaced by a later deferred event or
// dropped with a result arriving outside states 13/14; the scan kept running.
TEST_F(ConvScanTest, DeferredStopIsNeverLost) {
  List(0, 0, {{1, 0}, {2, 0}});
  cp_ConvScanTestEntriesOff(true);
  const std::vector<uint8_t> result(16, 0);
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "selection changed first" : "hold after the stop");
    cp_ConvScanTestStateSet(13);
    cp_ConvScanTestDeferSet(1);
    tk::ClearLogs();
    Send(0x1824);
    Send(0x1828);
    EXPECT_TRUE(tk::Logged(CP_LOG_CONV_SCAN_DEFER_DROPPED));
    EXPECT_EQ(cp_ConvScanTestView().deferred, 22u);
    if (leave) {
      Send(0x1825, {0, 9});  // event 28: 13 -> 18
      EXPECT_EQ(cp_ConvScanStateGet(), 18u);
    }
    Send(0x1076, result);
    EXPECT_EQ(cp_ConvScanStateGet(), 0u) << "stopped";
  }
}

// A stop returns to idle: 0x0C19 {list}, 0x0C21 when members were set, the
// timers stopped, the stop callback once. None of it at CP start.
TEST_F(ConvScanTest, StopToIdle) {
  List(0, 0, {{1, 0}, {2, 0}, {3, 0}});
  EXPECT_EQ(PersIds(), std::vector<uint16_t>{}) << "nothing at start-up";
  static uint32_t stops;
  stops = 0;
  cp_ConvScanTestEntriesOff(false);
  OnCp([] { cp_ConvScanStart(false, 0, 60); });
  ASSERT_NE(cp_ConvScanStateGet(), 0u);
  cp_ConvScanTestActivitySet({2, 0, 0}, {SCAN_NONE, 0, 0});
  AtOnce([] { cp_ConvScanHangStartOrResume(); });
  Bodies().clear();
  OnCp([] { cp_ConvScanStopRequest([] { stops++; }); });
  EXPECT_EQ(cp_ConvScanStateGet(), 16u) << "the talkback tune finishes first";
  EXPECT_EQ(stops, 0u);
  Send(0x1029);
  EXPECT_EQ(cp_ConvScanStateGet(), 0u);
  EXPECT_EQ(PersIds(), (std::vector<uint16_t>{0x0C19, 0x0C21}));
  EXPECT_EQ(Word(Body(0x0C19), 0), 0u);
  const ConvScanView v = cp_ConvScanTestView();
  EXPECT_EQ(v.hang_state + v.priority_state + v.window_state, 0u);
  EXPECT_EQ(v.activity.entry, SCAN_NONE);
  EXPECT_EQ(stops, 1u);
  OnCp([] { cp_ConvScanStopRequest(nullptr); });
  EXPECT_EQ(stops, 1u) << "called once";
}

// Regression: returning (12) and resuming (15) took the member at the cursor
// even when a nuisance delete had emptied that slot, and the tune to entry
// 0xFFFF stopped the radio. The next member after the cursor is taken,
// wrapping to the first.
TEST_F(ConvScanTest, EmptySlotAtTheCursorTakesTheNextMember) {
  struct Case {
    uint32_t from, event;  // into 12 (5, 18) or 15 (2, 21)
    uint16_t removed, cursor, want;
  };
  const Case cases[] = {{5, 18, 1, 0, 2}, {2, 21, 1, 0, 2}, {5, 18, 3, 2, 1}, {2, 21, 3, 2, 1}};
  List(0, 0, {{1, 0}, {2, 0}, {3, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " removed " << c.removed);
    OnCp([&] {
      (void)cp_ScanListBuild(0, 3);
      (void)cp_ScanMemberRemoveAll(c.removed);
    });
    cp_ConvScanTestStateSet(c.from);
    cp_ConvScanTestCursorSet(c.cursor);
    cp_ConvScanTestActivitySet({SCAN_NONE, 0, 0}, {SCAN_NONE, 0, 0});
    OnCp([&] { cp_ConvScanEvent(c.event); });
    EXPECT_EQ(cp_ConvScanTestView().candidate.entry, c.want);
    EXPECT_EQ(cp_ConvScanStateGet(), 3u) << "tuning to it";
  }
}

// The receive configuration handed over for a tune: a candidate (the first
// slot, priority or ordinary) or the home member (a held start), with the
// signalling check flag of its class.
TEST_F(ConvScanTest, TuningHandsOverTheReceiveConfiguration) {
  struct Case {
    bool priority, home;
    uint32_t check_ordinary, check_priority;
    std::vector<uint32_t> rx;  // enabled, clear check, rule, C, carrier hit, !C, quiet, delay
    uint8_t active, hint_check;
  };
  const Case cases[] = {
      {false, false, 1, 0, {1, 1, 2, 1, 0, 0, 0, 0}, 1, 0}, {false, false, 0, 1, {1, 1, 2, 0, 0, 1, 0, 0}, 1, 1},
      {true, false, 0, 1, {1, 1, 2, 1, 0, 0, 0, 0}, 1, 0},  {true, false, 1, 0, {1, 1, 2, 0, 0, 1, 0, 0}, 1, 1},
      {false, true, 1, 0, {0, 1, 3, 1, 0, 0, 0, 0}, 0, 0},  {false, true, 0, 1, {0, 1, 3, 0, 0, 1, 0, 0}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "priority " << c.priority << " home " << c.home << " checks " << c.check_ordinary
                                    << c.check_priority);
    List(c.priority ? 1 : 0, 0, {{1, 0}, {2, 0}},
         {{{0x11016, 0}, 5}, {{0x11018, 0}, 4}, {{0x1100E, 0}, c.check_ordinary}, {{0x1100F, 0}, c.check_priority}});
    ScanRxConfig rx{};
    ScanTuneHints h{};
    OnCp([&] {
      cp_ConvScanStart(!c.home, 0, 3);
      cp_ScanRxConfigTake(&rx);
      cp_ScanTuneHintsTake(&h);
    });
    EXPECT_EQ((std::vector<uint32_t>{rx.enabled, rx.clear_check, rx.rule, rx.decoder_check, rx.carrier_hit,
                                     rx.no_carrier_miss, rx.keep_trunking_quiet, rx.miss_delay_ms}),
              c.rx);
    EXPECT_EQ(cp_ScanHandoverView().active, c.active);
    EXPECT_EQ(h.check_set, c.hint_check);
    OnCp([] { cp_ConvScanStopRequest(nullptr); });
  }
}

// 0x1825: a new selected entry becomes home (0x0C1C) and, being scanned, the
// activity member (0x0C20 as a candidate); 0x1826 expands a vote list at home.
TEST_F(ConvScanTest, SelectionChanges) {
  Rows more = {{{0x1100C, 0}, 1}, {{0x11103, 0}, 1}, {{0x11002, 1}, 1}};
  Ring(&more, 1, 10, {{6, 0}, {7, 0}});
  List(0, 0, {{1, 0}, {2, 0}}, more);
  OnCp([] { cp_ConvScanStart(false, 0, 3); });
  Send(0x1029);  // the talkback tune done
  Bodies().clear();
  Send(0x1825, {0, 5});
  const auto home = Body(0x0C1C);
  ASSERT_EQ(home.size(), 8u);
  EXPECT_EQ(Half(home, 0), 5u);
  EXPECT_EQ(Word(home, 4), 0u);
  const auto act = Body(0x0C20);
  ASSERT_EQ(act.size(), 16u);
  EXPECT_EQ(Half(act, 0), 5u);
  EXPECT_EQ(Word(act, 4), 3u) << "the selected entry's level";
  EXPECT_EQ(Word(act, 8), 1u);
  EXPECT_EQ(act[12], 1);
  EXPECT_EQ(cp_ConvScanTestView().activity.entry, 5u);
  EXPECT_EQ(cp_ConvScanTestView().activity_side, 1u);
  // A vote list expanded at home: 0x0C1C names its first member.
  Bodies().clear();
  Send(0x1826, {0, 1});
  const auto vote = Body(0x0C1C);
  ASSERT_EQ(vote.size(), 8u);
  EXPECT_EQ(Half(vote, 0), 6u);
  OnCp([] { cp_ConvScanStopRequest(nullptr); });
}

// Landing on a member of a nested vote list hands the scan to the vote scan
// (suspended without 0x0C1A); the resume brings it back to that member, and
// the landing there ends the handover.
TEST_F(ConvScanTest, VoteHandover) {
  List(0, 0, {{1, 0}, {2, 0}}, {{{0x10701, 6}, 0}});
  const ScanMember vote = {6, 1, 1};
  OnCp([] {
    (void)cp_ScanListBuild(0, 3);
    (void)cp_NetworkChannelSelect(cfg_GetEntryChannel(6), 0, nullptr);  // the member's channel is current
  });
  ASSERT_EQ(cp_LastChannelGet(), cfg_GetEntryChannel(6));
  cp_ConvScanTestStateSet(4);
  cp_ConvScanTestCandidateSet(vote);
  cp_ConvScanTestActivitySet(vote, {SCAN_NONE, 0, 0});
  *cp_VoteScanTestTrace() = VoteScanTrace{};
  Bodies().clear();
  OnCp([] { cp_ConvScanEvent(7); });
  EXPECT_EQ(cp_ConvScanVoteHandoverGet(), 1u);
  EXPECT_EQ(Count(0x0C1A), 0u);
  ASSERT_GE(cp_VoteScanTestTrace()->count, 2u);
  EXPECT_STREQ(cp_VoteScanTestTrace()->log[0].op, "start_scan");
  EXPECT_EQ(cp_VoteScanTestTrace()->log[0].arg, 1u);
  // List 1 has no two usable members: the session is refused (0x0C18) and
  // the conventional scan, suspended for it, resumes at once.
  EXPECT_STREQ(cp_VoteScanTestTrace()->log[1].op, "stop");
  EXPECT_EQ(Count(0x0C18), 1u);
  EXPECT_EQ(Count(0x0C1B), 1u);
  EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 6u) << "back to the vote member";
  EXPECT_EQ(cp_ConvScanStateGet(), 3u);
  OnCp([] { cp_ConvScanEvent(6); });  // the channel change done
  EXPECT_EQ(cp_ConvScanVoteHandoverGet(), 0u) << "ended at the landing";
  const Calls events = Trace("event");
  EXPECT_NE(std::find(events.begin(), events.end(), "event:19"), events.end()) << "tone decoder idle: go on";
  OnCp([] { cp_ConvScanStopRequest(nullptr); });
}

// Nuisance delete of the activity member: the refusals in their order, and
// the removal (0x0C1E, event 25).
TEST_F(ConvScanTest, NuisanceDelete) {
  struct Case {
    const char* what;
    ScanMember activity;
    uint32_t delete_p1;  // 0x1101A
    int32_t reason;      // 0x0C1F reason, -1 removed
    uint32_t event;
  };
  const Case cases[] = {
      {"vote member", {6, 1, 1}, 1, 9, 26},     {"selected entry", {3, 0, 0}, 1, 6, 26},
      {"priority 1 kept", {5, 0, 0}, 0, 5, 26}, {"priority 1 removable", {5, 0, 0}, 1, -1, 25},
      {"ordinary", {1, 0, 0}, 0, -1, 25},       {"not in the list", {7, 0, 0}, 0, 4, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List(1, 0, {{1, 0}, {2, 0}}, {{{0x1100C, 0}, 1}, {{0x11016, 0}, 5}, {{0x1101A, 0}, c.delete_p1}});
    EXPECT_EQ(NuisanceDeleteOn(c.activity), "event:" + std::to_string(c.event));
    if (c.reason < 0) {
      EXPECT_EQ(BodyCount(0x0C1E), 1u);
      EXPECT_EQ(BodyCount(0x0C1F), 0u);
    } else {
      EXPECT_EQ(Word(Body(0x0C1F), 0), static_cast<uint32_t>(c.reason));
      EXPECT_EQ(BodyCount(0x0C1E), 0u);
    }
    OnCp([] { cp_ConvScanStopRequest(nullptr); });
    cp_ConvScanTestStateSet(0);
  }
  // Without recorded activity (a fresh machine): {7}, event 25.
  List(0, 0, {{1, 0}, {2, 0}});
  cp_ConvScanTestEntriesOff(true);
  cp_ConvScanTestStateSet(5);
  cp_ConvScanTestEntriesOff(false);
  OnCp([] { cp_ConvScanEvent(24); });
  EXPECT_EQ(Word(Body(0x0C1F), 0), 7u);
  EXPECT_EQ(Trace("event").at(1), "event:25");
}

// Nuisance delete of a priority-2 member (removable only with 0x1101B) and of
// the last distinct entry of the list; a removal moves on to the next member.
TEST_F(ConvScanTest, NuisanceDeletePriority2AndLastEntry) {
  struct Case {
    const char* what;
    std::vector<Member> members;
    uint32_t delete_p2;  // 0x1101B
    uint16_t activity;
    int32_t reason;  // 0x0C1F reason, -1 removed
    uint32_t event;
  };
  const Case cases[] = {
      {"priority 2 kept", {{1, 0}, {2, 0}}, 0, 4, 5, 26},
      {"priority 2 removable", {{1, 0}, {2, 0}}, 1, 4, -1, 25},
      {"one distinct entry", {{1, 0}, {1, 0}}, 1, 1, 4, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // P2 (0x11008 = 1) is entry 4 where the case has it.
    const uint32_t p2 = c.activity == 4 ? 1 : 0;
    List(0, p2, c.members, {{{0x11017, 0}, 4}, {{0x1101B, 0}, c.delete_p2}});
    EXPECT_EQ(NuisanceDeleteOn({c.activity, 0, 0}), "event:" + std::to_string(c.event));
    if (c.reason < 0) {
      EXPECT_EQ(BodyCount(0x0C1E), 1u);
      EXPECT_EQ(cp_ConvScanStateGet(), 3u) << "tuning to the next member";
      EXPECT_NE(cp_ConvScanTestView().candidate.entry, c.activity);
    } else {
      EXPECT_EQ(Word(Body(0x0C1F), 0), static_cast<uint32_t>(c.reason));
      EXPECT_EQ(BodyCount(0x0C1E), 0u);
    }
    OnCp([] { cp_ConvScanStopRequest(nullptr); });
    cp_ConvScanTestStateSet(0);
  }
}

// A measurement result in a priority check: without the signal flag -469 and
// above is activity, with it the level must exceed the selector's threshold.
// Activity makes the measured entry the candidate (event 5).
TEST_F(ConvScanTest, PriorityResultJudgesTheLevel) {
  struct Case {
    uint8_t signal;
    uint32_t selector;
    int32_t level;  // relative to -469, or to the threshold with the flag
    bool activity;
  };
  const Case cases[] = {{0, 0, -1, false}, {0, 0, 0, true},  {0, 0, 500, true}, {1, 0, 0, false},
                        {1, 0, 1, true},   {1, 3, 0, false}, {1, 3, 1, true}};
  List(0, 0, {{1, 0}, {2, 0}});
  cp_ConvScanTestEntriesOff(true);
  for (const Case& c : cases) {
    const int32_t base = c.signal != 0 ? cp_SignalMonitorThreshold(c.selector) : -469;
    const int32_t level = base + c.level;
    SCOPED_TRACE(testing::Message() << "signal " << int(c.signal) << " selector " << c.selector << " level " << level);
    cp_ConvScanTestStateSet(13);
    cp_ConvScanTestCandidateSet({1, 0, 0});
    cp_ConvScanTestActivitySet({1, 0, 0}, {SCAN_NONE, 0, 0});
    cp_ConvScanTestDeferSet(1);
    cp_ConvScanTestTrace()->count = 0;
    std::vector<uint8_t> body(16, 0);
    sys_PutBe32(body.data(), 7);
    body[4] = c.signal;
    sys_PutBe32(body.data() + 8, static_cast<uint32_t>(level));
    sys_PutBe32(body.data() + 12, c.selector);
    Send(0x1076, body);
    const Calls events = Trace("event");
    const bool raised = std::find(events.begin(), events.end(), "event:5") != events.end();
    EXPECT_EQ(raised, c.activity);
    if (c.activity) {
      EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 7u);
      EXPECT_EQ(cp_ConvScanStateGet(), 3u);
    } else {
      EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 1u);
    }
  }
}

// The sample window runs 1000 ms only with the decoder in digital-code mode
// and a candidate that needs a signalling check (never a vote member).
TEST_F(ConvScanTest, SampleWindowInDigitalCodeMode) {
  struct Case {
    uint8_t mode;
    uint32_t check;
    uint16_t kind;
    uint32_t ms;
  };
  const Case cases[] = {{2, 1, 0, 1000}, {2, 0, 0, 540}, {1, 1, 0, 540}, {0, 1, 0, 540}, {2, 1, 1, 540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " check " << c.check << " kind " << c.kind);
    List(0, 0, {{1, 0}, {2, 0}}, {{{0x1100E, 0}, c.check}, {{0x1100F, 0}, c.check}});
    OnCp([] { cp_ConvScanStart(true, 0, 3); });
    SubaudibleSetup setup{};
    setup.bytes[3] = c.mode;
    OnCp([&] { sig_DecoderSetup(&setup); });
    ASSERT_EQ(sig_ReceiveMode(), c.mode == 1 ? 1u : c.mode);
    cp_ConvScanTestStateSet(3);
    cp_ConvScanTestCandidateSet({1, c.kind, 0});
    AtOnce([] { cp_ConvScanEvent(6); });
    ASSERT_EQ(cp_ConvScanStateGet(), 4u);
    tk::RunFor(c.ms - 1);
    EXPECT_EQ(cp_ConvScanTestView().window_state, 1u);
    tk::RunFor(12);
    EXPECT_EQ(cp_ConvScanTestView().window_state, 0u);
    OnCp([] { cp_ConvScanStopRequest(nullptr); });
    cp_ConvScanTestStateSet(0);
  }
}

// Tune completion: in state 8 after a candidate tune, event 18; after a
// re-tune request (0x1028 {0}) the completion issues the change again instead
// of raising 6.
TEST_F(ConvScanTest, TuneCompletion) {
  List(0, 0, {{1, 0}, {2, 0}});
  OnCp([] { cp_ConvScanStart(true, 0, 3); });  // a candidate tune in progress
  ASSERT_EQ(cp_ConvScanStateGet(), 3u);
  cp_ConvScanTestEntriesOff(true);
  cp_ConvScanTestStateSet(8);
  cp_ConvScanTestTrace()->count = 0;
  Send(0x1029);
  EXPECT_EQ(Trace("event"), Calls{"event:18"});
  // With a re-tune request: no event, the change asked for again.
  cp_ConvScanTestStateSet(3);
  Send(0x1028, {0, 0, 0, 0});
  EXPECT_EQ(cp_ConvScanTestView().retune, 1u);
  cp_ConvScanTestTrace()->count = 0;
  Send(0x1029);
  const Calls calls = Trace();
  EXPECT_EQ(Trace("event"), Calls{});
  EXPECT_NE(std::find(calls.begin(), calls.end(), "tune_complete:0"), calls.end());
}

// A candidate taken from a nested vote list (kind 1) is tuned without a
// signalling check, whatever the class's flag.
TEST_F(ConvScanTest, VoteMemberCandidateTunesWithoutCheck) {
  List(0, 0, {{1, 0}, {2, 0}}, {{{0x1100E, 0}, 1}, {{0x1100F, 0}, 1}});
  OnCp([] { cp_ConvScanStart(true, 0, 3); });
  cp_ConvScanTestStateSet(12);
  cp_ConvScanTestCandidateSet({1, 1, 0});
  ScanRxConfig rx{};
  ScanTuneHints h{};
  OnCp([&] {
    cp_ConvScanEvent(5);
    cp_ScanRxConfigTake(&rx);
    cp_ScanTuneHintsTake(&h);
  });
  ASSERT_EQ(cp_ConvScanStateGet(), 3u);
  EXPECT_EQ(rx.enabled, 1u);
  EXPECT_EQ(rx.decoder_check, 0u);
  EXPECT_EQ(rx.no_carrier_miss, 1u);
  EXPECT_EQ(h.check_set, 1u);
  OnCp([] { cp_ConvScanStopRequest(nullptr); });
}

// A home member without an entry (fixed talkback 0xFFFF) is logged and
// raises the stop (22).
// Regression: the stop waited in state 16 for the end of a tune that was
// never asked for, and the scan stayed there for ever. It reaches idle at once.
TEST_F(ConvScanTest, HomeWithoutEntryStops) {
  List(0, 0, {{1, 0}, {2, 0}}, {{{0x1100A, 0}, 0}, {{0x11018, 0}, 0xFFFF}});
  OnCp([] { cp_ConvScanStart(false, 0, 3); });
  EXPECT_TRUE(tk::Logged(CP_LOG_CONV_SCAN_HOME_NONE));
  const Calls events = Trace("event");
  EXPECT_NE(std::find(events.begin(), events.end(), "event:22"), events.end());
  EXPECT_EQ(cp_ConvScanStateGet(), 0u);
  EXPECT_EQ(BodyCount(0x0C19), 1u);
  OnCp([] { cp_ConvScanStopRequest(nullptr); });
}

// The network context refuses a channel change while the channel mode is busy
// and answers 0x1029 {1}: the channel stays. A candidate is then sampled on
// the disarmed monitor (0x1019 answers 0x1014) and the scan moves on to the
// next member; a home tune finds the channel is not home's at the landing and
// selects again (event 18).
TEST_F(ConvScanTest, BusyRefusalOfAChannelChange) {
  static uint32_t selects;
  // The first selection is refused busy; later ones are taken (and run no
  // channel, so no completion follows).
  const NetworkRegisterTap tap = [](uint32_t, const ChannelOwnerOps*) -> uint32_t { return selects++ == 0 ? 2 : 0; };
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "home" : "candidate");
    List(0, 0, {{1, 0}, {2, 0}, {3, 0}}, {{{0x1100A, 0}, 0}, {{0x11018, 0}, 1}, {{0x10701, 2}, 4}});
    selects = 0;
    cp_NetworkRegisterTap(tap);
    OnCp([held] { cp_ConvScanStart(!held, 0, 3); });
    tk::RunFor(5);
    EXPECT_EQ(Trace("tune_complete"), Calls{"tune_complete:1"});
    if (held) {
      const Calls events = Trace("event");
      EXPECT_EQ(events, (Calls{"event:1", "event:3", "event:6", "event:18"}));
      EXPECT_EQ(cp_ConvScanStateGet(), 8u);
      EXPECT_EQ(selects, 2u) << "selected again";
    } else {
      ASSERT_EQ(cp_ConvScanStateGet(), 4u) << "sampling";
      tk::RunFor(560);
      const Calls events = Trace("event");
      EXPECT_EQ(events, (Calls{"event:1", "event:2", "event:6", "event:8", "event:5"}));
      EXPECT_EQ(cp_ConvScanStateGet(), 3u);
      EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 2u) << "the next member";
      EXPECT_EQ(cp_NetworkPendingGet(nullptr), 4u) << "its channel asked for";
    }
    Send(0x1824);
    Send(0x1029);
    EXPECT_EQ(cp_ConvScanStateGet(), 0u);
    cp_NetworkRegisterTap(nullptr);
  }
}

// Each list field the start reads, unreadable alone (a counted field with no
// element): {list, 10}, then 0x0C19. The same layout with the element
// present starts.
TEST_F(ConvScanTest, EachListFieldUnreadableAlone) {
  // The factory layout of the list table with one field made counted.
  static std::vector<FcFieldRun> runs;
  const auto layout = [](uint8_t field) {
    const FcInstance& inst = fc_FactoryInstance(1);
    const FcTable* lists = nullptr;
    for (uint32_t i = 0; i < inst.tableCount; ++i)
      if (inst.tables[i].table == kLists) lists = &inst.tables[i];
    runs.clear();
    uint8_t first = 0;
    for (uint8_t r = 0; r < lists->runCount; ++r) {
      const FcFieldRun& run = lists->runs[r];
      if (field < first || field >= first + run.fields) {
        runs.push_back(run);
      } else {
        if (field > first) runs.push_back({static_cast<uint8_t>(field - first), run.width, 0, 1});
        runs.push_back({1, run.width, 1, 1});
        const auto after = static_cast<uint8_t>(first + run.fields - field - 1);
        if (after != 0) runs.push_back({after, run.width, 0, 1});
      }
      first = static_cast<uint8_t>(first + run.fields);
    }
    return FcTable{kLists, 4, runs.data(), static_cast<uint8_t>(runs.size()), lists->fieldCount};
  };
  for (const uint32_t id : {0x11009u, 0x1100Eu, 0x1100Fu, 0x1100Au, 0x11007u, 0x11008u, 0x11018u, 0x11006u}) {
    for (const bool present : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << id << (present ? " present" : " empty"));
      const std::vector<uint32_t> words = present ? std::vector<uint32_t>{0} : std::vector<uint32_t>{};
      List(0, 0, {{1, 0}, {2, 0}}, {}, {{{id, 0}, words}}, {layout(static_cast<uint8_t>(id & 0xFF))});
      cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
      OnCp([] { cp_ConvScanStart(true, 0, 3); });
      if (present) {
        EXPECT_EQ(BodyCount(0x0C18), 0u);
        EXPECT_EQ(cp_ConvScanStateGet(), 3u);
        Send(0x1824);
        Send(0x1029);
      } else {
        EXPECT_EQ(PersIds(), (std::vector<uint16_t>{0x0C18, 0x0C19}));
        EXPECT_EQ(Word(Body(0x0C18), 4), 10u);
        EXPECT_TRUE(tk::Logged(CP_LOG_CONV_SCAN_FIELDS));
      }
      EXPECT_EQ(cp_ConvScanStateGet(), 0u);
      cp_NetworkRegisterTap(nullptr);
    }
  }
}

// A start goes straight to the talkback (event 3, network flag set) when the
// list kind is 1 or 2 and the selected entry's network has 0x11543 set.
TEST_F(ConvScanTest, NetworkFlagStart) {
  struct Case {
    uint32_t list_kind, net_flag;
    bool talkback;
  };
  const Case cases[] = {{0, 1, false}, {1, 1, true}, {2, 1, true}, {3, 1, false}, {1, 0, false}, {2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list kind " << c.list_kind << " flag " << c.net_flag);
    // The selected entry 0 is on channel 0 of network 0.
    List(0, 0, {{1, 0}, {2, 0}}, {{{0x11006, 0}, c.list_kind}, {{0x11543, 0}, c.net_flag}});
    cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
    OnCp([] { cp_ConvScanStart(true, 0, 0); });
    const Calls events = Trace("event");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], c.talkback ? "event:3" : "event:2");
    EXPECT_EQ(cp_ConvScanTestView().network_flag, c.talkback ? 1 : 0);
    Send(0x1824);
    Send(0x1029);
    EXPECT_EQ(cp_ConvScanStateGet(), 0u);
    cp_NetworkRegisterTap(nullptr);
  }
}

// The talkback chosen in state 8 without requested or activity members, by
// talkback kind: 0 fixed, 1 last landed, 2 second landed, 3 the home slot,
// 4/5 the home slot when that priority follows the selection else the fixed
// member; any other kind is logged and stops the scan.
TEST_F(ConvScanTest, TalkbackReturnPerKind) {
  struct Case {
    uint32_t kind, p1_follows, p2_follows;
    uint16_t want;  // 0xFFFF: stopped
  };
  // Fixed 4, last landed 2, second landed 3; the home slot is the selected 6.
  const Case cases[] = {{0, 0, 0, 4}, {1, 0, 0, 2}, {2, 0, 0, 3}, {3, 0, 0, 6},        {4, 2, 0, 6},
                        {4, 1, 0, 4}, {5, 0, 2, 6}, {5, 0, 1, 4}, {6, 0, 0, SCAN_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " follows " << c.p1_follows << c.p2_follows);
    Rows rows = {{{0x1100A, 0}, c.kind},       {{0x11018, 0}, 4}, {{0x11007, 0}, c.p1_follows},
                 {{0x11008, 0}, c.p2_follows}, {{0x11016, 0}, 4}, {{0x11017, 0}, 4}};
    for (uint16_t e = 2; e <= 6; ++e) rows[{0x10701, e}] = 1;  // all on channel 1, not the current one
    List(0, 0, {{2, 0}, {3, 0}}, rows);
    cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
    OnCp([] { cp_ConvScanStart(true, 0, 6); });
    ASSERT_EQ(cp_ConvScanStateGet(), 3u);
    cp_ConvScanTestStateSet(10);
    Send(0x1029);  // the candidate tune done (nothing in state 10)
    cp_ConvScanTestLandedSet({2, 0, 0}, {3, 0, 0});
    tk::ClearLogs();
    OnCp([] { cp_ConvScanEvent(18); });  // 10 -> 8
    if (c.want == SCAN_NONE) {
      EXPECT_TRUE(tk::Logged(CP_LOG_CONV_SCAN_TALKBACK_KIND));
      EXPECT_EQ(cp_ConvScanStateGet(), 0u) << "stopped, not waiting for a tune";
    } else {
      EXPECT_EQ(cp_ConvScanTestView().home.entry, c.want);
      EXPECT_EQ(cp_ConvScanStateGet(), 8u) << "tuning to it";
      Send(0x1824);
      Send(0x1029);
    }
    EXPECT_EQ(cp_ConvScanStateGet(), 0u);
    cp_NetworkRegisterTap(nullptr);
  }
}

// A candidate tune clears the path hold (path request 18) and, on a sub-type
// 6 network, takes carrier as activity; a home tune does neither. Both ask
// the network context for the entry's channel (zone-channel field 0x10701).
TEST_F(ConvScanTest, CandidateTuneSubtype6AndPathRelease) {
  struct Case {
    bool home;
    uint32_t subtype;
    uint8_t carrier_hit;
    Calls paths;
  };
  const Case cases[] = {{false, 6, 1, {"path:18"}}, {false, 0, 0, {"path:18"}}, {true, 6, 0, {}}, {true, 0, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.home ? "home" : "candidate") << " sub-type " << c.subtype);
    // Entries 2 and 3 on channel 1, which is moved onto network 0 (type 1).
    List(0, 0, {{2, 0}, {3, 0}},
         {{{0x10701, 2}, 1}, {{0x10701, 3}, 1}, {{0x10518, 1}, 0}, {{0x11527, 0}, c.subtype}, {{0x11018, 0}, 3}});
    cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
    ScanRxConfig rx{};
    OnCp([&] {
      cp_ConvScanStart(!c.home, 0, 0);
      cp_ScanRxConfigTake(&rx);
    });
    EXPECT_EQ(cp_ConvScanStateGet(), c.home ? 8u : 3u);
    EXPECT_EQ(rx.carrier_hit, c.carrier_hit);
    EXPECT_EQ(Trace("path"), c.paths);
    EXPECT_EQ(cp_NetworkPendingGet(nullptr), 1u);
    Send(0x1824);
    Send(0x1029);
    EXPECT_EQ(cp_ConvScanStateGet(), 0u);
    cp_NetworkRegisterTap(nullptr);
  }
}

// A priority check (event 20 from a landing) asks the measurement stand-in
// for the priority member's channel after path request 17, and judges its
// answer: without the signal flag -469 and above is activity (or the
// reference member's network is of sub-type 6), with it the level must exceed
// the selector's threshold. Activity makes the measured entry the candidate.
TEST_F(ConvScanTest, PriorityMeasurementThroughTheStandIn) {
  struct Case {
    uint32_t from;  // 5 (check 13, the candidate) or 10 (check 14, home)
    uint8_t signal;
    uint32_t selector;
    int32_t level;  // without the signal flag; with it relative to the threshold
    uint32_t subtype;
    bool activity;
  };
  const Case cases[] = {{5, 0, 0, -470, 0, false},  {5, 0, 0, -469, 0, true},  {10, 0, 0, -469, 0, true},
                        {5, 1, 0, 0, 0, false},     {5, 1, 0, 1, 0, true},     {5, 1, 3, 0, 0, false},
                        {5, 1, 3, 1, 0, true},      {5, 0, 0, -1300, 6, true}, {10, 0, 0, -1300, 6, true},
                        {10, 0, 0, -1300, 0, false}};
  for (const Case& c : cases) {
    const int32_t level = c.signal != 0 ? cp_SignalMonitorThreshold(c.selector) + c.level : c.level;
    SCOPED_TRACE(testing::Message() << "from " << c.from << " signal " << int(c.signal) << " selector " << c.selector
                                    << " level " << level << " sub-type " << c.subtype);
    // P1 is entry 5 on channel 1; the scanned member 2 (home after the start)
    // is on channel 0 of network 0.
    List(1, 0, {{2, 0}, {3, 0}},
         {{{0x11016, 0}, 5},
          {{0x10701, 5}, 1},
          {{0x10701, 2}, 0},
          {{0x10511, 1}, 77},
          {{0x10513, 1}, 88},
          {{0x11527, 0}, c.subtype}});
    cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
    sample_script::Clear();
    sample_script::Set(5, {c.selector, c.signal, level});
    OnCp([] { cp_ConvScanStart(true, 0, 3); });
    cp_ConvScanTestStateSet(c.from);
    cp_ConvScanTestCandidateSet({2, 0, 0});
    cp_ConvScanTestHomeSet({2, 0, 0});
    cp_ConvScanTestActivitySet({2, 0, 0}, {SCAN_NONE, 0, 0});
    cp_ConvScanTestTrace()->count = 0;
    OnCp([] { cp_ConvScanEvent(20); });
    ASSERT_EQ(sample_script::Count(), 1u);
    const SampleRequest r = sample_script::At(0);
    EXPECT_EQ((std::vector<uint32_t>{r.channelKey, r.index, r.value, r.switchRf, r.prepareDsp, r.configKind, r.context}),
              (std::vector<uint32_t>{452'000'000, 77, 88, 1, 1, 2, 5}));
    const Calls calls = Trace();
    EXPECT_EQ(calls.at(1), "path:17") << "before the request";
    // The event the result raised: 5 (candidate chosen) or, with nothing
    // left to measure, 27.
    auto it = std::find(calls.begin(), calls.end(), "priority_result:16");
    it = std::find_if(it, calls.end(), [](const std::string& x) { return x.rfind("event:", 0) == 0; });
    ASSERT_NE(it, calls.end());
    EXPECT_EQ(*it, c.activity ? "event:5" : "event:27");
    if (c.activity) {
      EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 5u);
      EXPECT_EQ(cp_ConvScanStateGet(), 3u);
    }
    OnCp([] { cp_ConvScanStopRequest(nullptr); });
    Send(0x1029);
    EXPECT_EQ(cp_ConvScanStateGet(), 0u);
    cp_NetworkRegisterTap(nullptr);
  }
}

}  // namespace
