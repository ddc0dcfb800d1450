// Traffic channel hold on a booted radio with a small channel table (a
// preferred entry on F1, a non-preferred one on F2): activity inside and
// after the window, the hold entry that failed, the talkgroup channel
// answer, verification and retry timing on the virtual clock, holding a
// channel (keep-alives, the service hold, the demotion), interrupts and
// pre-emptions in each state, and the PERS side's codeplug reads. The test
// plays the arbiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/trunking/hunt_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/table_kit.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/site_events.h"
#include "trunking/site_evaluation.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace traffic_hold_test {

using Strings = std::vector<std::string>;

const uint32_t kF1 = TableKitRxHz(1);  // entry 0, rating 0 (preferred)
const uint32_t kF2 = TableKitRxHz(2);  // entry 1, rating 2
const uint32_t kTx = 5'000'000;        // transmit above receive
const uint32_t kPairRx = TableKitRxHz(9);
const uint32_t kPairTx = TableKitRxHz(9) + kTx;

Strings g_arbiter;
Strings g_hunt;
void ArbiterTap(const std::string& call, ArbiterClient*) { g_arbiter.push_back(call); }
void HuntTap(const char* input, uint32_t, const uint32_t*) { g_hunt.emplace_back(input); }

bool HoldSaw(const Strings& calls, const std::string& call) {
  return std::count(calls.begin(), calls.end(), call) != 0;
}
bool Lost() { return HoldSaw(g_hunt, "trk_HuntControlChannelLost"); }

TrkEvent Activity(uint32_t id, uint8_t first, uint8_t second) {
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, id);
  e.bytes[TRK_EV_RAW + 2] = first;
  e.bytes[TRK_EV_RAW + 3] = second;
  return e;
}

class TrafficHoldTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TableKitRadio();
    g_arbiter.clear();
    g_hunt.clear();
    call_ArbiterTestTap(ArbiterTap, true);
    Cp([] {
      TableKitStart();
      ASSERT_EQ(TableKitAdd(1, 1, 0), 0u);
      ASSERT_EQ(TableKitAdd(2, 2, 2), 1u);
      cp_SharedStateModify()->NetworkType = 3;
      trk_HuntTestEdit()->state = TRK_CTL_STOPPED;  // the hunt takes its inputs without moving
      trk_HuntTestSetInputTap(HuntTap);
      trk_OperationTestSet(TRK_OP_IDLE);
      trk_HoldInstall();
      Tune(kF1);
    });
  }
  void TearDown() override {
    call_ArbiterTestTap(nullptr, false);
    Cp([] { trk_HuntTestSetInputTap(nullptr); });
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static void Tune(uint32_t rx) {
    cp_SetRxFrequency(rx);
    cp_SetTxFrequency(rx + kTx);
  }
  static TrafficHoldView& V() { return *trk_HoldTestEdit(); }
  static uint32_t State() {
    uint32_t s = 0;
    Cp([&s] { s = V().holdState; });
    return s;
  }
  static void Clear() {
    g_arbiter.clear();
    g_hunt.clear();
  }
  // Activity on F2 once the window ran out: the hold waits for the arbiter
  // (state 1) with the first channel F2.
  static void WaitingOnF2() {
    Cp([] {
      trk_HoldStartWindow(0);  // a window that does not run
      Tune(kF2);
      TrkEvent e = Activity(0x9049, 0, 0);
      trk_HoldActivity(&e);
      ASSERT_EQ(V().holdState, TRK_HOLD_WAITING);
      Clear();
    });
  }
  // The hold asked the operation state to search for its pair (state 2),
  // then granted: verifying (state 4) with the radio still on F2.
  static void VerifyingPairFromF2() {
    WaitingOnF2();
    Cp([] {
      trk_HoldGroupChannel(kPairRx, kPairTx);
      ASSERT_EQ(V().holdState, TRK_HOLD_SEARCHING);
      Clear();
      trk_HoldGranted();
      ASSERT_EQ(V().holdState, TRK_HOLD_VERIFYING);
    });
  }
};

// Activity while the window runs: only a preferred control channel (or the
// usable hold entry with flags bit 0) lets the hold start, through a
// deferral; any other channel is marked and the hunt restarts; AVOIDANCE
// restarts the hunt; a failed hold entry gives up at once.
TEST_F(TrafficHoldTest, ActivityInsideTheWindow) {
  struct Case {
    const char* what;
    uint32_t rx;
    uint32_t operation;
    uint32_t failedEntry;  // control state 4 of the hold entry (entry 0)
    uint32_t want;
    bool lost;
    Strings arbiter;
  };
  const Case cases[] = {
      {"preferred control channel: state 1", kF1, TRK_OP_IDLE, 0, TRK_HOLD_WAITING, false, {"call_ArbiterRequest 28"}},
      {"not preferred: marked, hunt restarts", kF2, TRK_OP_IDLE, 0, TRK_HOLD_IDLE, true, {}},
      {"AVOIDANCE: hunt restarts", kF1, TRK_OP_AVOIDANCE, 0, TRK_HOLD_IDLE, true, {}},
      {"the hold entry failed: given up at once", kF1, TRK_OP_IDLE, 1, TRK_HOLD_GIVEN_UP, true,
       {"call_ArbiterRelease"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_HoldForget();
      V().holdEntry = 0;
      trk_SetControlState(0, c.failedEntry != 0 ? 4 : 8);
      trk_HoldStartWindow(1);
      trk_OperationTestSet(c.operation);
      Tune(c.rx);
      Clear();
      TrkEvent e = Activity(0x1849, 0, 0);
      trk_HoldActivity(&e);
    });
    tk::RunFor(10);
    Cp([&c] {
      EXPECT_EQ(V().holdState, c.want);
      EXPECT_EQ(Lost(), c.lost);
      EXPECT_EQ(g_arbiter, c.arbiter);
      EXPECT_EQ(trk_HoldTestWindowRunning(), c.rx != kF1) << "stopped when the hold may start";
      if (c.rx == kF2) {
        EXPECT_EQ(trk_GetEntryMark(1), 6u);
      }
      if (c.want == TRK_HOLD_WAITING) {
        EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_GOTO_TRAFFIC);
      }
      EXPECT_EQ(cp_SharedStateGet()->RoamHold, 0u);
    });
  }
}

// The talkgroup channel answer in state 1 picks the hold channel: the pair
// given, else the usable hold entry, else the first channel; a channel that
// is not preferred makes the operation state search (state 2).
TEST_F(TrafficHoldTest, TalkgroupChannelAnswer) {
  struct Case {
    const char* what;
    uint32_t rx, tx;
    bool entryUsable;
    uint32_t wantRx, wantTx;
  };
  const Case cases[] = {
      {"a pair given", kPairRx, kPairTx, true, kPairRx, kPairTx},
      {"no pair, the hold entry usable", 0, 0, true, kF1, kF1 + kTx},
      {"neither: the first channel", 0, 0, false, kF2, kF2 + kTx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitingOnF2();
    Cp([&c] {
      V().holdEntry = 0;
      trk_SetSecondaryState(0, c.entryUsable ? 8 : 4);
      trk_HoldGroupChannel(c.rx, c.tx);
      EXPECT_EQ(V().holdRx, c.wantRx);
      EXPECT_EQ(V().holdTx, c.wantTx);
      EXPECT_EQ(V().holdState, TRK_HOLD_SEARCHING);
      EXPECT_EQ(V().lastTried, kF2);
      EXPECT_TRUE(trk_HoldTestRetryRunning());
      trk_HoldForget();
    });
  }
  // Outside state 1 the answer is only kept.
  Cp([] {
    trk_HoldGroupChannel(kPairRx, kPairTx);
    EXPECT_EQ(V().holdState, TRK_HOLD_IDLE);
    EXPECT_EQ(V().groupRx, kPairRx);
  });
}

// Verification on the virtual clock: back on the first channel it gives up
// after 1500 ms; without any answer the retry resets the hold 9000 ms after
// the window ran out and the hunt restarts.
TEST_F(TrafficHoldTest, VerifyAndRetryTimers) {
  VerifyingPairFromF2();
  Cp([] {
    EXPECT_EQ(g_arbiter, (Strings{"call_ArbiterRequest 6"}));
    // No talkgroup pair: the first channel gives up.
    V().groupRx = V().groupTx = 0;
  });
  tk::RunFor(TRK_HOLD_VERIFY_MS - 100);
  EXPECT_EQ(State(), TRK_HOLD_VERIFYING);
  tk::RunFor(200);
  EXPECT_EQ(State(), TRK_HOLD_IDLE);
  EXPECT_TRUE(Lost());
  Cp([] { EXPECT_EQ(V().firstRx, 0u); });

  // The retry: the search asked for never ends.
  Cp([] { trk_HoldForget(); });
  WaitingOnF2();
  Cp([] {
    trk_HoldGroupChannel(kPairRx, kPairTx);
    trk_StopSupervision();  // its own loss would restart the hunt first
  });
  ASSERT_EQ(State(), TRK_HOLD_SEARCHING);
  tk::RunFor(TRK_HOLD_RETRY_MS - 100);
  EXPECT_EQ(State(), TRK_HOLD_SEARCHING);
  EXPECT_FALSE(Lost());
  tk::RunFor(200);
  EXPECT_EQ(State(), TRK_HOLD_IDLE);
  EXPECT_TRUE(Lost());
  Cp([] { EXPECT_TRUE(trk_HoldTestWindowRunning()) << "the window starts again"; });
}

// Holding: the channel's entries demoted and AVOIDANCE, the hunt on traffic,
// the shared state's hold flag and own unit; keep-alives through the bus
// restart supervision; the first flag byte asks a site measurement, the
// second byte's zero/non-zero changes set the service hold. A reset frees
// only the keep-alive handle: activity still reaches the hold.
TEST_F(TrafficHoldTest, HoldingTheChannel) {
  VerifyingPairFromF2();
  Cp([] {
    TableKitAdd(3, 9, 0);  // the pair is an entry, rated preferred
    Tune(kPairRx);
    Clear();
    TrkEvent e = Activity(0x9049, 0, 0);
    trk_HoldActivity(&e);
    ASSERT_EQ(V().holdState, TRK_HOLD_HOLDING);
    EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_ON_TRAFFIC);
    EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_IDLE) << "a preferred channel";
    EXPECT_EQ(g_arbiter, (Strings{"call_ArbiterRelease"}));
    EXPECT_EQ(cp_SharedStateGet()->RoamHold, 1u);
    EXPECT_EQ(cp_SharedStateGet()->OwnUnitId, trk_ConfigGetOwnUnitId());
    EXPECT_FALSE(trk_HoldTestVerifyRunning());
    EXPECT_FALSE(trk_HoldTestRetryRunning());
    EXPECT_TRUE(HoldSaw(g_hunt, "trk_HuntTrafficChannel"));
  });

  tk::RunFor(10);
  EXPECT_EQ(trk_SiteEventsTestEdit()->serviceHold, TRK_SERVICE_OUT) << "the hold's service state, no reason";

  // Keep-alives through the bus.
  for (uint32_t id : {0x43u, 0x9047u}) {
    SCOPED_TRACE(id);
    Cp([id] {
      trk_StopSupervision();
      TrkEvent e = Activity(id, 0, 0);
      trk_EventPublish(&e);
    });
    tk::RunFor(10);
    Cp([] { EXPECT_NE(trk_HuntTestTimerMs(0), 0u); });
  }

  // Flag bytes of the activity.
  // A due site measurement is asked of the arbiter (priority 5) when the
  // first flag byte is set.
  // The service state the site events hold after the step (kUnset: not told).
  constexpr uint32_t kUnset = 9;
  struct Step {
    uint8_t first, second;
    uint32_t service;
    bool activityFlag;
  };
  const Step steps[] = {
      {0, 5, TRK_SERVICE_OUT_FLAGGED, true},
      {0, 7, kUnset, true},
      {1, 7, kUnset, false},
      {1, 0, TRK_SERVICE_OUT, false},
  };
  for (const Step& s : steps) {
    trk_SiteEventsTestEdit()->serviceHold = kUnset;
    Cp([&s] {
      Clear();
      trk_OperationTestSetEnabled(true);
      trk_SiteMeasurementTestSetPending(true);
      TrkEvent e = Activity(0x9049, s.first, s.second);
      trk_HoldActivity(&e);
      trk_SiteMeasurementTestSetPending(false);
      EXPECT_EQ(g_arbiter, s.first != 0 ? Strings{"call_ArbiterRequest 5"} : Strings{}) << int{s.first};
      EXPECT_EQ(V().activityFlag != 0, s.activityFlag);
      EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_ON_TRAFFIC);
    });
    tk::RunFor(10);
    EXPECT_EQ(trk_SiteEventsTestEdit()->serviceHold, s.service) << int{s.first} << " " << int{s.second};
  }

  // The end: the keep-alive handle goes, the activity handle stays.
  Cp([] {
    EXPECT_EQ(trk_HoldEnd(), 1u);
    EXPECT_EQ(V().holdState, TRK_HOLD_IDLE);
    EXPECT_EQ(V().keepAliveHandle, 0u);
    EXPECT_EQ(cp_SharedStateGet()->RoamHold, 0u);
    trk_StopSupervision();
    TrkEvent k = Activity(0x43, 0, 0);
    trk_EventPublish(&k);
    Tune(kF2);
    trk_HoldStartWindow(1);
    Clear();
    TrkEvent e = Activity(0x9049, 0, 0);
    trk_EventPublish(&e);
  });
  tk::RunFor(10);
  Cp([] {
    EXPECT_EQ(trk_HuntTestTimerMs(0), 0u) << "no keep-alive after the end";
    EXPECT_TRUE(Lost()) << "activity on F2 inside the window still heard";
  });
}

// A channel that is not preferred: its entries demoted to rating 3 and the
// operation AVOIDANCE.
TEST_F(TrafficHoldTest, HoldingANonPreferredChannelAvoids) {
  VerifyingPairFromF2();
  Cp([] {
    const uint16_t pair = TableKitAdd(3, 9, 1);
    Tune(kPairRx);
    TrkEvent e = Activity(0x9049, 0, 0);
    trk_HoldActivity(&e);
    ASSERT_EQ(V().holdState, TRK_HOLD_HOLDING);
    EXPECT_EQ(trk_EntryRating(pair), 3u);
    EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_AVOIDANCE);
  });
}

// An interrupt by state: 2 and 4 keep going; 0 and 5 only mark and restart
// the hunt; 1, 3 and 6 end first.
TEST_F(TrafficHoldTest, InterruptInEachState) {
  struct Case {
    uint32_t state;
    uint32_t want;
    bool lost;
  };
  const Case cases[] = {
      {TRK_HOLD_IDLE, TRK_HOLD_IDLE, true},           {TRK_HOLD_WAITING, TRK_HOLD_IDLE, true},
      {TRK_HOLD_SEARCHING, TRK_HOLD_SEARCHING, false}, {TRK_HOLD_TUNING, TRK_HOLD_IDLE, true},
      {TRK_HOLD_VERIFYING, TRK_HOLD_VERIFYING, false}, {TRK_HOLD_GIVEN_UP, TRK_HOLD_GIVEN_UP, true},
      {TRK_HOLD_HOLDING, TRK_HOLD_IDLE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Cp([&c] {
      Tune(kF2);
      V().holdState = c.state;
      Clear();
      trk_HoldInterrupt();
      EXPECT_EQ(V().holdState, c.want);
      EXPECT_EQ(Lost(), c.lost);
      EXPECT_EQ(trk_GetEntryMark(1), c.lost ? 6u : 0u);
      trk_ClearMarks(0);
    });
  }
}

// A pre-emption releases the claim at once in every state (the arbiter
// would stop the radio 6000 ms later); in state 4 away from the hold
// channel the hold goes to tune it. Not granted: nothing.
TEST_F(TrafficHoldTest, WithdrawReleasesAtOnce) {
  struct Case {
    uint32_t state;
    uint8_t granted;
    bool released;
    bool leavesVerify;
  };
  const Case cases[] = {
      {TRK_HOLD_WAITING, 1, true, false},   {TRK_HOLD_SEARCHING, 1, true, false},
      {TRK_HOLD_VERIFYING, 1, true, true},  {TRK_HOLD_HOLDING, 1, true, false},
      {TRK_HOLD_VERIFYING, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Cp([&c] {
      Tune(kF2);
      V().holdState = c.state;
      V().holdRx = kPairRx;
      V().holdTx = kPairTx;
      V().granted = c.granted;
      V().withdrawn = 0;
      Clear();
      trk_HoldWithdrawn();
      EXPECT_EQ(HoldSaw(g_arbiter, "call_ArbiterRelease"), c.released);
      EXPECT_EQ(V().holdState != c.state, c.leavesVerify);
      // Kept for the later steps (leaving state 4, the hold took a channel
      // and released everything).
      if (!c.leavesVerify) {
        EXPECT_EQ(V().withdrawn, c.released ? 1u : 0u);
      }
      (void)trk_HoldEnd();
    });
  }
}

// The tuning's end in state 3: tuned → verifying with the claim released
// when withdrawn; failed → holding the current channel.
TEST_F(TrafficHoldTest, TuningEnd) {
  struct Case {
    uint32_t ok;
    uint8_t withdrawn;
    uint32_t want;
    Strings arbiter;
  };
  const Case cases[] = {
      {1, 0, TRK_HOLD_VERIFYING, {"call_ArbiterRequest 6"}},
      {1, 1, TRK_HOLD_VERIFYING, {"call_ArbiterRelease"}},
      {0, 0, TRK_HOLD_HOLDING, {"call_ArbiterRelease"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Cp([&c] {
      Tune(kF1);
      V().holdState = TRK_HOLD_TUNING;
      V().withdrawn = c.withdrawn;
      Clear();
      trk_HoldTuned(c.ok);
      EXPECT_EQ(V().holdState, c.want);
      EXPECT_EQ(g_arbiter, c.arbiter);
      (void)trk_HoldEnd();
    });
  }
}

// The end of the search the hold asked for: found → ask the arbiter again
// (verifying at once when it is granted); nothing found → the hold channel's
// entries demoted and a new start through the deferral; idle → only the
// talkgroup pair is consulted again next time.
TEST_F(TrafficHoldTest, SearchDone) {
  struct Case {
    const char* what;
    uint32_t state;
    uint8_t granted;
    uint8_t again;
    uint32_t want;
    Strings arbiter;
    uint32_t wantRating;  // of entry 1 (on the hold channel F2)
  };
  const Case cases[] = {
      {"found, not granted", TRK_HOLD_SEARCHING, 0, 0, TRK_HOLD_SEARCHING, {"call_ArbiterRequest 28"}, 2},
      {"found, granted", TRK_HOLD_SEARCHING, 1, 0, TRK_HOLD_VERIFYING,
       {"call_ArbiterRequest 28", "call_ArbiterRequest 6"}, 2},
      {"nothing found", TRK_HOLD_SEARCHING, 0, 1, TRK_HOLD_WAITING, {"call_ArbiterRequest 28"}, 3},
      {"idle", TRK_HOLD_IDLE, 0, 1, TRK_HOLD_IDLE, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_RateEntry(1, 2);
      trk_ApplyAnnouncedPriorities();
      Tune(kF1);
      V().holdState = c.state;
      V().granted = c.granted;
      V().holdRx = kF2;
      V().useGroupChannel = 0;
      Clear();
      trk_HoldSearchDone(c.again);
      EXPECT_EQ(V().holdState, c.want);
      EXPECT_EQ(g_arbiter, c.arbiter);
      EXPECT_EQ(trk_EntryRating(1), c.wantRating);
      EXPECT_EQ(V().useGroupChannel, c.again);
      (void)trk_HoldEnd();
    });
  }
}

// The PERS side: the factory codeplug (bit 0x1D204 clear) gives up (state 1
// becomes 5); with the bit set the current channel's talkgroup record gives
// the pair.
TEST_F(TrafficHoldTest, PersSideAnswer) {
  WaitingOnF2();
  RunOnTask(TASK_PERS, [] {
    trk_ChannelContextTestEdit()->networkType = 3;
    pers_HoldTalkgroupChannel();
  });
  tk::RunFor(10);
  EXPECT_EQ(State(), TRK_HOLD_GIVEN_UP);
  EXPECT_TRUE(Lost());

  ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, {{{0x1D204, 0}, 1},
                                                             {{0x10525, 0}, 0},
                                                             {{0x1CA0A, 0}, kPairRx},
                                                             {{0x1CA0B, 0}, kPairTx}})),
            0u);
  Cp([] { trk_HoldSearchDone(1); });  // state 5: starts over
  ASSERT_EQ(State(), TRK_HOLD_IDLE);
  WaitingOnF2();
  RunOnTask(TASK_PERS, [] {
    trk_ChannelContextTestEdit()->networkType = 3;
    trk_ChannelContextTestEdit()->channelIndex = 0;
    pers_HoldTalkgroupChannel();
  });
  tk::RunFor(10);
  Cp([] {
    EXPECT_EQ(V().holdState, TRK_HOLD_SEARCHING);
    EXPECT_EQ(V().holdRx, kPairRx);
    EXPECT_EQ(V().holdTx, kPairTx);
  });
}

}  // namespace traffic_hold_test
