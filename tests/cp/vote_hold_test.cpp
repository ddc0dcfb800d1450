// The vote hold: hang times, when the hang may run, the hang and dwell timers
// and their CP messages, call landing and release, user and deferred holds,
// the path states, and the record's absence.
#include <gtest/gtest.h>

#include <functional>

#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/cp/vote_fixture.h"
#include "trunking/channel_activity.h"

namespace {

using Posted = std::vector<uint32_t>;

class VoteHoldTest : public VoteFixture {
 protected:
  // Vote list 0 with list fields {call hang, hang, move-on, dwell limit,
  // resume}, the hold record made, a channel held and the path off.
  void Hold(uint32_t call_hang, uint32_t hang, uint32_t move_on = 0, uint32_t dwell = 0, uint32_t resume = 0) {
    Plug(3, {{{0x11004, 0}, call_hang},
             {{0x11005, 0}, hang},
             {{0x11013, 0}, move_on},
             {{0x11015, 0}, dwell},
             {{0x1101C, 0}, resume}});
    cp_VoteSessionTestCreate(1)->busy = 0;
    cp_VoteChannelTestPlace(0, 1);  // held; state 0 takes no event
    cp_SharedStateModify()->LinkMode = 0;
    OnCp([] { cp_VoteHoldCreate(); });
  }
  void Path(bool on) {
    // On a conventional channel the path follows the exclusive request 3.
    OnCp([on] {
      cp_SquelchOverrideTestSet(on ? 3 : 0);
      path_Request(PATH_REEVALUATE);
    });
    ASSERT_EQ(path_IsOff(), !on);
    (void)Posts();
  }
  void Send(uint16_t id) {
    TaskMessage m = {sizeof(TaskMessage), id, MSG_KIND_PLAIN};
    OnCp([&] { cp_TaskMessage(&m); });
  }
  static bool HangRunning() { return cp_VoteHoldView().hang_running != 0; }
};

TEST_F(VoteHoldTest, HangTimesAndTheAlternateMode) {
  struct Case {
    uint32_t call_hang, hang, alt;
    uint16_t want_call_hang, want_hang;
  };
  const Case cases[] = {{300, 200, 0, 500, 500}, {300, 200, 1, 300, 200}, {4000, 600, 0, 4000, 600}, {0, 0, 1, 0, 0}};
  for (const Case& c : cases) {
    cp_VoteSessionTestCreate(1)->alt_mode = c.alt;
    Hold(c.call_hang, c.hang, 1, 7, 1);
    const VoteHoldView v = cp_VoteHoldView();
    EXPECT_EQ(v.call_hang_ms, c.want_call_hang) << c.call_hang;
    EXPECT_EQ(v.hang_ms, c.want_hang) << c.hang;
    EXPECT_EQ((std::vector<uint32_t>{v.move_on_rule, v.dwell_limit_s, v.resume_rule, v.dwell_armed}),
              (std::vector<uint32_t>{1, 7, 1, 1}));
  }
  // A hang of 0 with the alternate mode continues at once.
  bool allowed = false;
  OnCp([&] { allowed = cp_VoteHangStart(); });
  EXPECT_TRUE(allowed);
  EXPECT_EQ(Posts(), Posted{25});
  EXPECT_FALSE(HangRunning());
  // Without it the same list runs 500 ms; the expiry (0x1017 with a
  // session) continues.
  cp_VoteSessionTestCreate(1)->alt_mode = 0;
  (void)cp_VoteSessionTestCreate(1);
  Hold(0, 0);
  OnCp([] { (void)cp_VoteHangStart(); });
  EXPECT_TRUE(HangRunning());
  tk::RunFor(480);
  EXPECT_EQ(Posts(), Posted{});
  tk::RunFor(40);
  EXPECT_EQ(Posts(), Posted{25});
  EXPECT_EQ(cp_VoteHoldView().hang_expired, 0u);
  // A landing call takes the call hang time (0x11004).
  Hold(4000, 600);
  OnCp([] {
    cp_VoteCallLanding();
    cp_VoteChannelIdle();  // the call ends: the hang runs with the call time
  });
  EXPECT_TRUE(HangRunning());
  tk::RunFor(3950);
  EXPECT_EQ(Posts(), Posted{});
  tk::RunFor(70);
  EXPECT_EQ(Posts(), Posted{25});
}

TEST_F(VoteHoldTest, HangAllowedAndHangStart) {
  Hold(1000, 1000);
  struct Case {
    const char* what;
    std::function<void()> set;
    bool allowed;
  };
  const Case cases[] = {
      {"idle", [] {}, true},
      {"session busy", [] { cp_VoteSessionTestGet()->busy = 1; }, false},
      {"hold pending", [] { cp_VoteHoldRequest(); }, false},
      {"call busy", [] { cp_VoteCallLanding(); }, false},
      {"no channel held", [] { cp_VoteChannelTestPlace(0, 0); }, false},
      {"user hold", [] { cp_VoteUserHoldOn(); }, false},
      {"trunking activity hit", [] { cp_SharedStateModify()->LinkMode = 1; }, false},
      {"trunking activity miss",
       [] {
         cp_SharedStateModify()->LinkMode = 2;
         trk_ChannelActivityTestSetFlags(0, 1);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hold(1000, 1000);
    trk_ChannelActivityTestSetFlags(1, 0);
    bool allowed = !c.allowed;
    bool started = !c.allowed;
    OnCp([&] {
      c.set();
      allowed = cp_VoteHangAllowed();
      cp_VoteHangExpired();  // with the flag set: continues when allowed
      started = cp_VoteHoldView().hang_expired == 0;
    });
    EXPECT_EQ(allowed, c.allowed);
    EXPECT_TRUE(started) << "hang expired cleared either way";
    const Posted posts = Posts();
    EXPECT_EQ(posts.empty() || posts.back() != 25, !c.allowed);
  }
  // The path on: not allowed.
  Hold(1000, 1000);
  Path(true);
  EXPECT_FALSE(cp_VoteHangAllowed());
  Path(false);
  EXPECT_TRUE(cp_VoteHangAllowed());
  // Not allowed stops a running hang.
  OnCp([] { (void)cp_VoteHangStart(); });
  EXPECT_TRUE(HangRunning());
  OnCp([] {
    cp_VoteUserHoldOn();
    cp_VoteUserHoldOff();
  });
  EXPECT_TRUE(HangRunning()) << "hold off restarts it";
  cp_VoteSessionTestGet()->busy = 1;
  OnCp([] { EXPECT_FALSE(cp_VoteHangStart()); });
  EXPECT_FALSE(HangRunning());
}

TEST_F(VoteHoldTest, MessagesAndPathStatesWithASession) {
  Hold(1000, 1000, 0, 2);
  (void)cp_VoteSessionTestCreate(1);
  // 0x1820 holds (the hang stops), 0x1821 releases and restarts it.
  OnCp([] { (void)cp_VoteHangStart(); });
  Send(0x1820);
  EXPECT_EQ(cp_VoteHoldView().user_hold, 1u);
  EXPECT_FALSE(HangRunning());
  Send(0x1821);
  EXPECT_EQ(cp_VoteHoldView().user_hold, 0u);
  EXPECT_TRUE(HangRunning());
  // 0x1017: hang expired, the hang start continues and the queue runs.
  Send(0x1017);
  EXPECT_EQ(Posts(), Posted{25});
  // Path state 1 stops the hang and checks the dwell (the path now on).
  Path(true);
  OnCp([] { (void)cp_VoteHangStart(); });
  uint32_t state = 1;
  cp_ScanPathStatePost(&state);
  tk::RunFor(5);
  EXPECT_FALSE(HangRunning());
  EXPECT_EQ(Posts(), Posted{28}) << "the level not above: move on";
  // Path state 0 (path off) starts the hang.
  Path(false);
  state = 0;
  cp_ScanPathStatePost(&state);
  tk::RunFor(5);
  EXPECT_TRUE(HangRunning());
  // Without a session the router takes them to the conventional scan.
  cp_VoteSessionTestFree();
  Send(0x1820);
  EXPECT_EQ(cp_VoteHoldView().user_hold, 0u);
}

TEST_F(VoteHoldTest, Dwell) {
  Hold(1000, 1000, 0, 0);
  OnCp([] { cp_VoteDwellStart(); });
  EXPECT_FALSE(cp_VoteHoldView().dwell_running) << "limit 0 starts nothing";
  EXPECT_EQ(cp_VoteHoldView().dwell_armed, 0u);

  // 0x101b with a session: the level above starts a new dwell, not above
  // moves on.
  Hold(1000, 1000, 0, 2);
  Path(true);
  (void)cp_VoteSessionTestCreate(1);
  cp_VoteSampleTestPlace(1, VOTE_NO_LEVEL);  // any level is above
  OnCp([] { cp_VoteDwellStart(); });
  EXPECT_TRUE(cp_VoteHoldView().dwell_running);
  tk::RunFor(2030);
  EXPECT_EQ(Posts(), Posted{});
  EXPECT_TRUE(cp_VoteHoldView().dwell_running) << "a new dwell";
  EXPECT_EQ(cp_VoteHoldView().dwell_armed, 0u);
  cp_VoteSampleTestPlace(0, 0);
  tk::RunFor(2000);
  EXPECT_EQ(Posts(), Posted{28});
  EXPECT_EQ(cp_VoteHoldView().dwell_armed, 1u);

  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const Case refusals[] = {
      {"dwell limit 0", [] {}},
      {"not armed", [] { cp_VoteDwellStart(); }},
      {"no channel held", [] { cp_VoteChannelTestPlace(0, 0); }},
      {"path off",
       [] {
         cp_SquelchOverrideTestSet(0);
         path_Request(PATH_REEVALUATE);
       }},
      {"call busy", [] { cp_VoteCallLanding(); }},
      {"session busy", [] { cp_VoteSessionTestGet()->busy = 1; }},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    Hold(1000, 1000, 0, c.what == refusals[0].what ? 0 : 2);
    Path(true);
    cp_VoteSessionTestGet()->busy = 0;
    bool checked = true;
    OnCp([&] {
      c.set();
      checked = cp_VoteDwellCheck();
    });
    EXPECT_FALSE(checked);
    EXPECT_EQ(Posts(), Posted{});
  }
}

TEST_F(VoteHoldTest, CallRelease) {
  enum Outcome { NOTHING, MOVE_ON, HANG };
  struct Case {
    const char* what;
    uint32_t move_on;
    bool arg;
    std::function<void()> set;
    Outcome outcome;
    uint8_t call_busy_after;
  };
  const Case cases[] = {
      {"move-on rule, hold release", 1, true, [] {}, MOVE_ON, 0},
      {"move-on rule, configuration", 1, false, [] {}, MOVE_ON, 0},
      {"dwell armed and idle", 0, true, [] {}, MOVE_ON, 0},
      {"dwell running", 0, true, [] { cp_VoteDwellStart(); }, HANG, 0},
      {"hold pending: the hang may not run", 0, false, [] { cp_VoteHoldRequest(); }, NOTHING, 0},
      {"no channel held", 1, true, [] { cp_VoteChannelTestPlace(0, 0); }, NOTHING, 0},
      {"session busy", 1, true, [] { cp_VoteSessionTestGet()->busy = 1; }, NOTHING, 0},
      {"no record", 1, true, [] { cp_VoteHoldFree(); }, NOTHING, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cp_VoteSessionTestGet()->busy = 0;
    Hold(1000, 1000, c.move_on, 5);
    OnCp([&] {
      cp_VoteCallLanding();
      c.set();
      (void)cp_VoteEventRun();
      cp_VoteScanTestTrace()->count = 0;
      cp_VoteCallRelease(c.arg);
    });
    const Posted posts = Posts();
    EXPECT_EQ(posts, c.outcome == MOVE_ON ? Posted{28} : Posted{});
    EXPECT_EQ(HangRunning(), c.outcome == HANG);
    EXPECT_EQ(cp_VoteHoldView().call_busy, c.call_busy_after);
  }
}

TEST_F(VoteHoldTest, HoldsDeferredAndEnded) {
  Hold(1000, 1000, 0, 0, 1);
  // Requested while the session is busy: deferred, taken up when the
  // channel mode is idle again.
  cp_VoteSessionTestGet()->busy = 1;
  OnCp([] { cp_VoteHoldRequest(); });
  EXPECT_EQ(cp_VoteHoldView().deferred_hold, 1u);
  EXPECT_EQ(Posts(), Posted{});
  cp_VoteSessionTestGet()->busy = 0;
  OnCp([] { cp_VoteChannelIdle(); });
  EXPECT_EQ(cp_VoteHoldView().deferred_hold, 0u);
  EXPECT_EQ(Posts(), Posted{24});
  // Ended with the resume rule while the hang may run: continue at once.
  OnCp([] { cp_VoteHoldEnd(); });
  EXPECT_EQ(cp_VoteHoldPendingGet(), 0u);
  EXPECT_EQ(Posts(), Posted{25});
  // Without the rule: the hang starts.
  Hold(1000, 1000, 0, 0, 0);
  OnCp([] {
    cp_VoteHoldRequest();
    cp_VoteHoldEnd();
  });
  EXPECT_EQ(Posts(), Posted{24});
  EXPECT_TRUE(HangRunning());
  // A call ends on the held channel: move on with the rule, else the hang.
  Hold(1000, 1000, 1);
  OnCp([] {
    cp_VoteCallLanding();
    cp_VoteChannelIdle();
  });
  EXPECT_EQ(Posts(), Posted{28});
  EXPECT_EQ(cp_VoteHoldView().call_busy, 0u);
}

// A refused session start frees the record before its held wrapper asks for
// the hold: every operation then does nothing.
TEST_F(VoteHoldTest, NothingWithoutTheRecord) {
  Hold(1000, 1000, 1, 2, 1);
  OnCp([] { cp_VoteHoldFree(); });
  (void)cp_VoteSessionTestCreate(1);
  OnCp([] {
    cp_VoteHoldRequest();
    cp_VoteCallLanding();
    cp_VoteDwellStart();
    cp_VoteDwellOver();
    cp_VoteUserHoldOn();
    cp_VoteUserHoldOff();
    EXPECT_FALSE(cp_VoteHangStart());
    cp_VoteHangResume();
    cp_VoteHangExpired();
    cp_VotePathState(0);
    cp_VotePathState(1);
    cp_VoteHoldEnd();
    cp_VoteChannelIdle();
    cp_VoteCallRelease(true);
    EXPECT_FALSE(cp_VoteDwellCheck());
    cp_VoteDwellCheckOrHang();
    cp_VoteDwellExpired();
    EXPECT_EQ(cp_VoteHoldPendingGet(), 0u);
    EXPECT_EQ(cp_VoteCallBusyGet(), 0u);
  });
  EXPECT_EQ(Posts(), Posted{});
  EXPECT_EQ(cp_VoteHoldView().exists, 0u);
}

}  // namespace
