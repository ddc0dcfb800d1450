// Scan and vote event routing: each message with and without a vote session,
// the deferral while a priority measurement is outstanding, starts, the
// hand-over records and the vote event queue.
#include <gtest/gtest.h>

#include <string>

#include "core/bitfield.h"
#include "tests/cp/network_fixture.h"
#include "tests/cp/vote_event_tap.h"

namespace {

using Calls = std::vector<std::string>;

Calls ConvLog() {
  Calls out;
  const ConvScanTrace& f = *cp_ConvScanTestTrace();
  for (uint32_t i = 0; i < f.count; ++i) out.push_back(std::string(f.log[i].op) + ":" + std::to_string(f.log[i].arg));
  return out;
}
Calls VoteLog() {
  Calls out;
  const VoteScanTrace& f = *cp_VoteScanTestTrace();
  for (uint32_t i = 0; i < f.count; ++i) out.push_back(std::string(f.log[i].op) + ":" + std::to_string(f.log[i].arg));
  return out;
}

class ScanRouterTest : public NetworkFixture {
 protected:
  void Clear() {
    cp_ConvScanTestTrace()->count = 0;
    cp_VoteScanTestTrace()->count = 0;
  }
  void Send(uint16_t id, std::vector<uint8_t> body = {}) {
    std::vector<uint8_t> m(sizeof(TaskMessage) + body.size());
    TaskMessage head = {static_cast<uint16_t>(m.size()), id, MSG_KIND_PLAIN};
    std::memcpy(m.data(), &head, sizeof head);
    std::copy(body.begin(), body.end(), m.begin() + sizeof head);
    OnCp([&] { cp_ScanEventMessage(reinterpret_cast<TaskMessage*>(m.data())); });
  }
};

TEST_F(ScanRouterTest, MessagesWithAndWithoutAVoteSession) {
  struct Case {
    uint16_t id;
    std::vector<uint8_t> body;
    Calls conv;       // no vote session
    Calls with_vote;  // vote session: the vote log, or "conv:" and the conventional log
  };
  const Case cases[] = {
      {0x1013, {}, {"event:7"}, {"route:4115"}},
      {0x1014, {}, {"event:8"}, {"route:4116"}},
      {0x1017, {}, {}, {}},  // the vote hold (vote_hold_test.cpp)
      {0x1018, {}, {"event:20"}, {"conv:event:20"}},
      {0x1028, {0, 0, 0, 0}, {"retune:0"}, {"route:4136"}},
      {0x1029, {}, {"tune_complete:0", "event:6"}, {"route:4137"}},
      {0x1076, {1, 2}, {"priority_result:2"}, {"conv:priority_result:2"}},
      {0x1820, {}, {"hang_hold:1"}, {}},                    // the vote hold
      {0x1821, {}, {"hang_hold:0", "hang_restart:0"}, {}},  // the vote hold
      {0x1824, {}, {"stop_request:0", "event:22"}, {"route:6180"}},
      {0x1825, {0, 9}, {"new_selection:9", "event:28"}, {}},
      {0x1826, {0, 3}, {}, {}},
      {0x1827, {}, {"event:24"}, {"route:6183"}},
      {0x1828, {}, {"hold:1", "event:3"}, {"route:6184"}},
      {0x182b, {}, {"event:23"}, {"route:6187"}},
      {0x182c, {}, {"resume:0", "event:21"}, {"route:6188"}},
      {0x182d, {}, {"call_hold:0", "event:11"}, {"route:6189"}},
  };
  Build({});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    cp_ConvScanTestReset();  // a re-tune pending from the case before would find no channel
    cp_VoteSessionTestFree();
    Clear();
    Send(c.id, c.body);
    EXPECT_EQ(ConvLog(), c.conv);
    EXPECT_EQ(VoteLog(), Calls{});
    (void)cp_VoteSessionTestCreate(1);
    Clear();
    Send(c.id, c.body);
    if (!c.with_vote.empty() && c.with_vote[0].rfind("conv:", 0) == 0) {
      EXPECT_EQ(ConvLog(), Calls{c.with_vote[0].substr(5)});
    } else {
      EXPECT_EQ(VoteLog(), c.with_vote);
      EXPECT_EQ(ConvLog(), Calls{});
    }
  }
  // 0x1825 reaches the conventional scan during a vote session only while a
  // conventional vote handover runs; 0x1824 then sets the hand-back flag.
  cp_ConvScanTestVoteHandoverSet(1);
  Clear();
  Send(0x1825, {0, 9});
  EXPECT_EQ(ConvLog(), (Calls{"new_selection:9", "event:28"}));
  Clear();
  Send(0x1824);
  EXPECT_EQ(VoteLog(), (Calls{"hand_back:0", "route:6180"}));
}

TEST_F(ScanRouterTest, ConventionalDetails) {
  Build({{{0x1101C, 0}, 1}, {{0x1100C, 0}, 1}, {{0x11103, 0}, 1}});
  // Results while tuning (state 3) are latched.
  cp_ConvScanTestStateSet(3);
  Clear();
  Send(0x1013);
  Send(0x1014);
  EXPECT_EQ(ConvLog(), (Calls{"latch:1", "latch:2"}));
  // The hang timer's message raises 19 only with the expired flag, which it clears.
  cp_ConvScanTestHangExpiredSet(1);
  Clear();
  Send(0x1017);
  EXPECT_EQ(ConvLog(), (Calls{"hang_expired_clear:0", "event:19"}));
  // Deferred while a priority measurement is outstanding.
  cp_ConvScanTestStateSet(13);
  cp_ConvScanTestDeferSet(1);
  Clear();
  Send(0x1827);
  Send(0x1828);
  EXPECT_EQ(ConvLog(), (Calls{"deferred:24", "hold:1", "deferred:3"}));
  cp_ConvScanTestDeferSet(0);
  cp_ConvScanTestStateSet(3);
  // Resume from hold: rule 1 with an activity member stays; variant 1 goes on.
  cp_ConvScanTestActivitySet({4, 0, 0}, {SCAN_NONE, 0, 0});
  cp_ConvScanTestHangExpiredSet(0);
  Clear();
  Send(0x1829);
  EXPECT_EQ(ConvLog(), (Calls{"hold:0"}));
  Clear();
  Send(0x182a);
  EXPECT_EQ(ConvLog(), (Calls{"hold:0", "hang_expired_clear:0", "event:19"}));
  // 0x1826 only with vote lists expanded (include-selected and 0x11103).
  cp_ConvScanTestStateSet(0);  // idle: event 28 is only logged
  Clear();
  Send(0x1826, {0, 3});
  EXPECT_EQ(ConvLog(), Calls{}) << "no list loaded: not expanded";
  OnCp([] { (void)cp_ScanListBuild(0, 1); });
  Clear();
  Send(0x1826, {0, 3});
  EXPECT_EQ(ConvLog(), (Calls{"new_vote_list:3", "event:28"}));
  // A short body is logged and dropped; a re-tune word other than 0 stops.
  Clear();
  Send(0x1825, {9});
  EXPECT_TRUE(tk::Logged(CP_LOG_SCAN_SHORT));
  EXPECT_EQ(ConvLog(), Calls{});
  EXPECT_FATAL(Send(0x1028, {0, 0, 0, 1}), 1u, 0x1028u);
}

TEST_F(ScanRouterTest, StartsBusyVoteAndConventional) {
  Build({{{0x11002, 1}, 1}}, {{16, 2}});
  cp_ConvScanCallHoldSet(1);
  Bodies().clear();
  Send(0x1822, {0, 0, 0, 5});
  ASSERT_EQ(Bodies().size(), 1u);
  EXPECT_EQ(Bodies()[0].first, CP_MSG_SCAN_REFUSED);
  EXPECT_EQ(Bodies()[0].second, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 2}));
  cp_ConvScanCallHoldSet(0);
  Clear();
  Send(0x1822, {0, 0, 0, 5});
  Send(0x1823, {0, 0, 0, 5});
  EXPECT_EQ(ConvLog(), (Calls{"start:5", "event:1", "start_held:5", "event:1"}));
  Send(0x1822, {0, 1, 0, 5});
  Send(0x1823, {0, 1, 0, 5});
  // A vote list without two usable members: each start is refused.
  EXPECT_EQ(VoteLog(), (Calls{"start_scan:1", "stop:0", "start_held:1", "stop:0"}));
}

TEST_F(ScanRouterTest, HandOverRecordsAndQueries) {
  Build({});
  ScanRxConfig rx{};
  OnCp([&] {
    const ScanRxConfig set = {0, 0, 3, 0, 1, 1, 1, 250};
    cp_ScanRxConfigSet(&set);
    cp_ScanRxConfigTake(&rx);
  });
  EXPECT_EQ(rx.rule, 3u);
  EXPECT_EQ(rx.miss_delay_ms, 250u);
  OnCp([&] { cp_ScanRxConfigTake(&rx); });
  EXPECT_EQ((std::vector<uint32_t>{rx.enabled, rx.clear_check, rx.rule, rx.decoder_check, rx.carrier_hit,
                                   rx.no_carrier_miss, rx.keep_trunking_quiet, rx.miss_delay_ms}),
            (std::vector<uint32_t>{1, 1, 2, 1, 0, 0, 0, 0}))
      << "take restores the default";
  ScanTuneHints h{};
  uint8_t ret = 0;
  OnCp([&] {
    cp_ScanTuneHintResumeSet(7);
    cp_ScanTuneHintCheckSet(9);
    cp_ScanTuneHintsTake(&h);
    cp_ScanPriorityReturnSet(1);
    cp_ScanPriorityReturnTake(&ret);
  });
  EXPECT_EQ((std::vector<uint32_t>{h.resume_set, h.resume, h.check_set, h.check}), (std::vector<uint32_t>{1, 7, 1, 9}));
  EXPECT_EQ(ret, 1);
  OnCp([&] {
    cp_ScanTuneHintsTake(&h);
    cp_ScanPriorityReturnTake(&ret);
  });
  EXPECT_EQ(h.resume_set + h.check_set + ret, 0u) << "taken once";
  // Roaming by state.
  struct Case {
    uint32_t valid, state;
    uint8_t suspended;
    uint32_t roaming;
  };
  for (const Case& c :
       {Case{0, 0, 0, 1}, Case{1, 0, 0, 0}, Case{1, 2, 0, 0}, Case{1, 10, 0, 1}, Case{1, 10, 1, 0}, Case{1, 5, 1, 1}}) {
    cp_ConvScanTestReset();
    cp_ConvScanTestStateSet(c.state);
    cp_ConvScanTestValidSet(static_cast<uint8_t>(c.valid));
    cp_ConvScanTestSuspendedSet(c.suspended);
    EXPECT_EQ(cp_ConvScanRoaming(), c.roaming) << c.valid << " " << c.state;
  }
}

TEST_F(ScanRouterTest, StartUpRunsOnce) {
  Build({});
  // The network context's start-up and the CP start-up both run it: the
  // conventional scan starts once, the path owner is registered once.
  OnCp([] {
    cp_ScanRouterInit();
    cp_ScanRouterInit();
  });
  tk::RunFor(5);
  uint32_t inits = 0;
  const ConvScanTrace& t = *cp_ConvScanTestTrace();
  for (uint32_t i = 0; i < t.count; ++i) inits += std::string(t.log[i].op) == "init";
  EXPECT_EQ(inits, 1u);
}

TEST_F(ScanRouterTest, VoteEventQueue) {
  Build({});
  (void)cp_VoteSessionTestCreate(0xFFFFFFFF);  // a session whose machine takes no event
  OnCp([] {
    EXPECT_EQ(cp_VoteEventPost(0, 1), 0u) << "no queue";
    cp_VoteEventQueueCreate();
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(cp_VoteEventPost(i % 3, i), 1u);
    EXPECT_EQ(cp_VoteEventQueueView().full, 0);
    EXPECT_EQ(cp_VoteEventPost(2, 9), 1u) << "the tenth";
    EXPECT_EQ(cp_VoteEventQueueView().full, 1);
    EXPECT_EQ(cp_VoteEventPost(0, 10), 0u) << "the eleventh is refused";
    cp_VoteEventQueueCreate();  // zeroed again
    EXPECT_EQ(cp_VoteEventQueueView().non_empty, 0);
    // A next-slot event posted before the drain is discarded by it.
    EXPECT_EQ(cp_VoteEventPostNext(1, 50), 1u);
    EXPECT_EQ(cp_VoteEventPostNext(1, 51), 0u) << "one pending already";
    EXPECT_EQ(cp_VoteEventPost(0, 1), 1u);
    EXPECT_EQ(cp_VoteEventPost(2, 2), 1u);
  });
  // The first dispatched event posts into the next slot: it runs before the
  // following ring entry.
  vote_tap::OnEvent([](uint32_t machine, uint32_t event) {
    if (machine == 0 && event == 1) (void)cp_VoteEventPostNext(1, 60);
  });
  Clear();
  OnCp([] { cp_VoteEventRun(); });
  EXPECT_EQ(VoteLog(), (Calls{"session:1", "sample:60", "channel:2"}));
  vote_tap::OnEvent(nullptr);
  // A drain of an empty queue that may finish stops the session.
  cp_VoteSessionTestFree();
  Clear();
  OnCp([] { cp_VoteEventRun(); });
  EXPECT_EQ(VoteLog(), (Calls{"stop:0", "done_callback:0"}));
  EXPECT_EQ(cp_VoteEventQueueView().running, 0);
  OnCp([] { cp_VoteEventQueueFree(); });
  EXPECT_EQ(cp_VoteEventQueueView().exists, 0);
}

}  // namespace
