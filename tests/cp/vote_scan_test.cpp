// Vote scan session: the session machine's table and entries, the start
// (preamble, flags, refusal), the stop freeing everything, the predicates,
// the message entries with and without a session, and the completion.
#include <gtest/gtest.h>

#include <functional>

#include "core/heap.h"
#include "core/sw_timer.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/core/shared_state.h"
#include "cp/scan/vote_scan.h"
#include "radio_hw/iotxrx_signal.h"
#include "tests/cp/vote_fixture.h"
#include "trunking/trk_admission.h"

namespace {

using Bytes = std::vector<uint8_t>;

class VoteScanTest : public VoteFixture {
 protected:
  void SetUp() override {
    VoteFixture::SetUp();
    OnCp([] { cp_VoteSessionTestFree(); });
  }
  static uint32_t State() { return cp_VoteSessionStateGet(); }
};

TEST_F(VoteScanTest, SessionTable) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  constexpr int X = -1;
  // Rows: states 0..7; columns: table events 1..5 (queue events 0..4).
  const int cells[8][5] = {
      {X, X, 0, X, X}, {2, 4, X, X, X}, {X, 4, 5, 3, X}, {X, 4, 7, X, X},
      {X, 4, 0, X, X}, {X, 0, X, 7, 6}, {X, 4, X, 7, 6}, {2, 4, X, X, X},
  };
  for (uint32_t s = 0; s < 8; ++s) {
    for (uint32_t e = 0; e < 5; ++e) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e + 1);
      tk::ClearLogs();
      OnCp([&] {
        cp_VoteEventQueueCreate();
        (void)cp_VoteSessionTestCreate(s);
        cp_VoteSessionEvent(e);
      });
      const int want = cells[s][e];
      EXPECT_EQ(State(), want == X ? s : static_cast<uint32_t>(want));
      EXPECT_EQ(tk::Logged(CP_LOG_VOTE_SESSION_INVALID), want == X);
    }
  }
  // Queue events above 4 are dropped; a detached machine takes nothing.
  tk::ClearLogs();
  OnCp([] {
    (void)cp_VoteSessionTestCreate(1);
    cp_VoteSessionEvent(5);
  });
  EXPECT_EQ(State(), 1u);
  OnCp([] {
    (void)cp_VoteSessionTestCreate(0xFFFFFFFF);
    cp_VoteSessionEvent(0);
  });
  EXPECT_FALSE(tk::Logged(CP_LOG_VOTE_SESSION_INVALID));
}

TEST_F(VoteScanTest, EntryHandlers) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  struct Case {
    uint32_t from, event;  // queue event
    uint8_t busy;
    std::vector<std::string> posts;
    uint16_t report;  // 0: none
  };
  const Case cases[] = {
      {1, 0, 1, {"channel:26", "sample:17"}, 0},                    // 1 -> 2
      {2, 3, 1, {}, 0},                                             // 2 -> 3
      {1, 1, 1, {"channel:26", "sample:17"}, 0},                    // 1 -> 4 (nothing held: no 0x0C21)
      {2, 2, 1, {}, CP_REP_VOTE_SUSPENDED},                         // 2 -> 5: suspended
      {5, 4, 1, {"channel:24"}, 0},                                 // 5 -> 6
      {5, 3, 0, {"channel:27", "sample:18"}, CP_REP_VOTE_RESUMED},  // 5 -> 7: resumed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.event);
    Bodies().clear();
    OnCp([&] {
      cp_VoteEventQueueCreate();
      (void)cp_VoteSessionTestCreate(c.from);
      cp_VoteSessionEvent(c.event);
    });
    (void)Machines();
    OnCp([] { cp_VoteEventRun(); });
    EXPECT_EQ(cp_VoteSessionBusy(), c.busy);
    EXPECT_EQ(Machines(), c.posts);
    if (c.report != 0) {
      ASSERT_EQ(Sent(c.report).size(), 1u);
      EXPECT_EQ(Sent(c.report)[0], (Bytes{0, 0, 0, 0}));
    }
    EXPECT_TRUE(Sent(c.report == CP_REP_VOTE_SUSPENDED ? CP_REP_VOTE_RESUMED : CP_REP_VOTE_SUSPENDED).empty());
  }
  // After state 4 both machines report stopped: 4 -> 0, then 0 -> 0 doing
  // nothing; the drained queue in state 0 stops the session and runs the
  // done callback once, 0x0C19 first.
  static uint32_t calls;
  calls = 0;
  Bodies().clear();
  OnCp([] {
    cp_VoteEventQueueCreate();
    (void)cp_VoteSessionTestCreate(4);
    cp_VoteDoneCallbackSet([](uint32_t) { ++calls; });
    (void)cp_VoteEventPost(0, 2);
    (void)cp_VoteEventPost(0, 2);
    cp_VoteEventRun();
  });
  EXPECT_EQ(cp_VoteScanActive(), 0u);
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(Sent(CP_REP_VOTE_IDLE).size(), 1u);
  EXPECT_FALSE(tk::Logged(CP_LOG_VOTE_SESSION_INVALID));
  // A done request without a session runs its callback at once.
  OnCp([] { cp_VoteDoneRequest([](uint32_t) { ++calls; }); });
  EXPECT_EQ(calls, 2u);
}

TEST_F(VoteScanTest, StartPreambleAndFlags) {
  struct Case {
    uint32_t on, d;
    uint32_t want;
  };
  // Three members, dwell 200 ms: full from 435, partial from 135.
  const Case cases[] = {{0, 999, 1}, {1, 435, 3}, {1, 434, 2}, {1, 135, 2}, {1, 134, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << " " << c.d);
    Plug(3, {{{0x11026, 0}, c.on}, {{0x11027, 0}, c.d}, {{0x11014, 0}, 20}, {{0x11028, 0}, 1}, {{0x11033, 0}, 1}});
    Bodies().clear();
    OnCp([] { cp_VoteScanStart(0); });
    EXPECT_EQ(cp_VotePreambleTypeGet(), c.want);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(cp_VoteSampleRecordingGet(), 1u);
    EXPECT_EQ(cp_VoteAltModeGet(), 1u);
    ASSERT_EQ(Sent(CP_REP_VOTE_STARTED).size(), 1u);
    EXPECT_EQ(Sent(CP_REP_VOTE_STARTED)[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));  // list 0, member 0 on entry 0
    OnCp([] { cp_VoteScanStop(); });
  }
}

TEST_F(VoteScanTest, StopFreesEverythingAndARefusedStart) {
  // A partial preamble: the sample machine tunes the first member itself.
  Plug(3, {{{0x11026, 0}, 1}, {{0x11027, 0}, 200}});
  uint32_t blocks = 0, timers = 0;
  OnCp([&] {
    cp_VoteSampleFree();
    cp_VoteEventQueueFree();
    cp_VoteListFree();
    cp_VoteHoldFree();
    sys_TimerFreeDeleted();
    blocks = sys_HeapLiveBlocks();
    timers = sys_TimerCount() - sys_TimerDeletedCount();
  });
  OnCp([] { cp_VoteScanStartScan(0); });
  ASSERT_EQ(cp_VoteScanActive(), 1u);
  OnCp([] { cp_VoteListenersSet(false); });
  OnCp([] { cp_VoteScanStop(); });
  OnCp([&] {
    sys_TimerFreeDeleted();
    EXPECT_EQ(sys_HeapLiveBlocks(), blocks);
    EXPECT_EQ(sys_TimerCount() - sys_TimerDeletedCount(), timers);
  });
  EXPECT_EQ(cp_VoteScanActive(), 0u);
  EXPECT_EQ(cp_VoteChannelView().exists, 0u);
  EXPECT_EQ(cp_VoteSampleView().exists, 0u);

  // One usable member: no session, 0x0C18 {list, 0}, and the held start
  // makes no hold request.
  Plug(1);
  Bodies().clear();
  (void)Machines();
  OnCp([] { cp_VoteScanStartHeld(0); });
  EXPECT_EQ(cp_VoteScanActive(), 0u);
  ASSERT_EQ(Sent(CP_REP_VOTE_REFUSED).size(), 1u);
  EXPECT_EQ(Sent(CP_REP_VOTE_REFUSED)[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Machines(), std::vector<std::string>{});
}

TEST_F(VoteScanTest, Predicates) {
  struct Case {
    int32_t state;  // -2 no session, -1 detached
    uint8_t held, busy;
    uint32_t preamble;
    std::vector<uint32_t> want;  // active, can finish, busy, holds channel, full, partial, none, not full, alt
  };
  const Case cases[] = {
      {-2, 0, 0, 0, {0, 1, 0, 0, 0, 0, 1, 1, 1}}, {-1, 0, 0, 3, {1, 0, 0, 1, 1, 0, 0, 0, 0}},
      {0, 0, 0, 2, {1, 1, 0, 1, 0, 1, 0, 1, 0}},  {5, 1, 1, 1, {1, 0, 1, 0, 0, 0, 1, 1, 0}},
      {6, 1, 1, 0, {1, 0, 1, 0, 0, 0, 1, 1, 0}},  {6, 0, 1, 0, {1, 0, 1, 1, 0, 0, 1, 1, 0}},
      {2, 1, 1, 3, {1, 0, 1, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    std::vector<uint32_t> got;
    tk::ClearLogs();
    OnCp([&] {
      if (c.state == -2) {
        cp_VoteSessionTestFree();
      } else {
        VoteScanSession& s = *cp_VoteSessionTestCreate(c.state < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(c.state));
        s.busy = c.busy;
        s.preamble = c.preamble;
      }
      cp_VoteChannelTestPlace(0, c.held);
      got = {cp_VoteScanActive(),        cp_VoteScanCanFinish(),   cp_VoteScanBusy(),
             cp_VoteScanHoldsChannel(),  cp_VoteFullPreamble(),    cp_VotePartialPreamble(),
             cp_VoteNoDigitalPreamble(), cp_VoteNotFullPreamble(), cp_VoteAltModeGet()};
      EXPECT_EQ(cp_VoteSignalValueGet(), 0u);
    });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(tk::Logged(CP_LOG_VOTE_NO_SESSION), c.state == -2) << "signal getters log without a session";
  }
}

TEST_F(VoteScanTest, MessagesWithAndWithoutASession) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  struct Case {
    uint16_t id;
    Bytes body;
    std::vector<std::string> posts;  // with a session in state 1
  };
  const Case cases[] = {
      {0x1013, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}, {"channel:32", "sample:11"}},
      {0x1014, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"channel:33", "sample:12"}},
      {0x1028, {0, 0, 0, 0}, {"channel:31", "sample:10"}},
      {0x1029, {}, {"channel:30", "sample:9"}},
      {0x1029, {0, 0, 0, 1}, {"channel:31", "sample:10"}},  // the busy refusal: a failed tune
      {0x101a, {}, {"sample:21"}},
      {0x101c, {}, {"channel:34"}},
      {0x101d, {}, {"sample:23"}},
      {0x101e, {}, {}},  // no vote handover
      {0x182b, {}, {"session:0", "channel:26", "sample:17"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    // Without a session there is no queue either: a stop frees both.
    OnCp([] {
      cp_VoteSessionTestFree();
      cp_VoteEventQueueFree();
    });
    (void)Machines();
    if (c.id >= 0x101a && c.id <= 0x101e) {
      Send(c.id, c.body);
      EXPECT_EQ(Machines(), std::vector<std::string>{}) << "timers without a session";
    }
    OnCp([] {
      (void)cp_VoteSessionTestCreate(1);
      cp_VoteEventQueueCreate();
    });
    Send(c.id, c.body);
    EXPECT_EQ(Machines(), c.posts);
  }
  // The report's three words are stored.
  Send(0x1013, {0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2});
  OnCp([] {
    EXPECT_EQ(cp_VoteSignalValueGet(), 1u);
    EXPECT_EQ(cp_VoteSignalKindGet(), 2u);
    EXPECT_EQ(cp_VoteSignalDecodable(), 1u);
    EXPECT_EQ(cp_VoteSignalPreferred(), 0u);
    cp_VoteSessionTestFree();
    cp_VoteEventQueueFree();
  });

  // 0x1827: refused 0x0C1F with the mapped code; without a session code 1,
  // and nothing else (no stop, no 0x0C19: the list stays).
  Bodies().clear();
  OnCp([] { cp_VoteScanRoute(0x1827, 0); });
  ASSERT_EQ(Sent(CP_REP_VOTE_EXCLUDE_REFUSED).size(), 1u);
  EXPECT_EQ(Sent(CP_REP_VOTE_EXCLUDE_REFUSED)[0], (Bytes{0, 0, 0, 1}));
  EXPECT_TRUE(Sent(CP_REP_VOTE_IDLE).empty());
  EXPECT_EQ(cp_VoteListUsableCountGet(), 3u);
  Bodies().clear();
  OnCp([] {
    (void)cp_VoteSessionTestCreate(1);
    cp_VoteEventQueueCreate();
    cp_VoteChannelTestPlace(0, 0);
    cp_VoteScanRoute(0x1827, 0);  // no channel held: code 2
  });
  ASSERT_EQ(Sent(CP_REP_VOTE_EXCLUDE_REFUSED).size(), 1u);
  EXPECT_EQ(Sent(CP_REP_VOTE_EXCLUDE_REFUSED)[0], (Bytes{0, 0, 0, 0}));
  Bodies().clear();
  OnCp([] {
    cp_VoteSessionTestGet()->busy = 1;
    cp_VoteScanRoute(0x1827, 0);  // session busy: code 3, not mapped
  });
  ASSERT_EQ(Sent(CP_REP_VOTE_EXCLUDE_REFUSED).size(), 1u);
  EXPECT_EQ(Sent(CP_REP_VOTE_EXCLUDE_REFUSED)[0], (Bytes{0, 0, 0, 9}));
  // Not busy, member 1 held among three: accepted (0x0C1E), member 1
  // excluded, the channel machine sent to the first usable member.
  Bodies().clear();
  OnCp([] {
    cp_VoteSessionTestGet()->busy = 0;
    cp_VoteChannelTestPlace(5, 1, 1);
    cp_VoteScanRoute(0x1827, 0);
  });
  EXPECT_EQ(Sent(CP_REP_VOTE_EXCLUDED).size(), 1u);
  EXPECT_TRUE(Sent(CP_REP_VOTE_EXCLUDE_REFUSED).empty());
  EXPECT_EQ(cp_VoteMemberGet(1).excluded, 1u);
  EXPECT_EQ(cp_VoteListUsableCountGet(), 2u);
  EXPECT_EQ(cp_VoteChannelCurrentGet(), 0u);
  // A 0x1028 with another word stops the radio.
  EXPECT_FATAL(OnCp([] { cp_VoteScanRoute(0x1028, 3); }), 3u, 0x1028u);
}

// The three call-backs the session registers: with a session each samples
// the signal and posts (RF owner 14, audio 15 to the sample machine; the
// trunking listener marks the signal seen for kinds 1 and 2); without one
// they do nothing.
TEST_F(VoteScanTest, CallBacksWithAndWithoutASession) {
  Plug(3);
  ASSERT_EQ(Load(), 3u);
  OnCp([] {
    iotxrx_SignalSideInit();
    iotxrx_StartSignalReports();
    cp_VoteListenersSet(false);
  });
  tk::RunFor(5);
  struct Trigger {
    const char* name;
    uint32_t link_mode;
    std::function<void()> fire;
    std::vector<std::string> posts;  // with a session
    uint8_t seen;                    // the signal flags afterwards
  };
  const auto level = [] {
    const uint8_t p[4] = {0, 0, 0xFC, 0x7C};  // -900
    board_DspInjectUnsolicited(1, p, 4);
    tk::RunFor(5);
  };
  static uint32_t bit = 0;
  const auto audio = [this] {
    OnCp([] { cp_HwFlagsRequest(0, (++bit & 1) != 0 ? 1 : 0); });
    tk::RunFor(5);
  };
  const auto trunking = [this] {
    OnCp([] {
      const TrkChannelReport r{1, 0};
      trk_ChannelListenersCall(&r);
    });
  };
  const Trigger triggers[] = {
      {"rf owner", 0, level, {"sample:14"}, 0}, {"audio", 0, audio, {"sample:15"}, 0},
      {"trunking kind 1", 1, trunking, {}, 1},  {"trunking kind 2", 2, trunking, {}, 1},
      {"trunking kind 3", 3, trunking, {}, 0},
  };
  for (const bool session : {true, false}) {
    for (const Trigger& t : triggers) {
      SCOPED_TRACE(testing::Message() << t.name << (session ? " with" : " without") << " a session");
      OnCp([&] {
        cp_SharedStateModify()->LinkMode = t.link_mode;
        // Fresh records: their signal flags clear.
        cp_VoteSampleFree();
        cp_VoteChannelFree();
        cp_VoteSampleTestState(0, 0);
        cp_VoteChannelTestPlace(0, 0);
        if (session) {
          (void)cp_VoteSessionTestCreate(1);
          cp_VoteEventQueueCreate();
        } else {
          cp_VoteSessionTestFree();
          cp_VoteEventQueueFree();
        }
      });
      (void)Machines();
      t.fire();
      EXPECT_EQ(Machines(), session ? t.posts : std::vector<std::string>{});
      EXPECT_EQ(cp_VoteSampleView().signal_seen, session ? t.seen : 0);
      EXPECT_EQ(cp_VoteChannelView().signal, session ? t.seen : 0);
      if (session) OnCp([&] { EXPECT_EQ(cp_VoteSignalKindGet(), t.link_mode); });
    }
  }
  OnCp([] { cp_VoteListenersSet(true); });
}

}  // namespace
