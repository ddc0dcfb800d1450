// Voted channel machine: its table, the member chosen in state 4, the
// reports and flags of the held state, the tuning of a voted member and the
// failed tune that ends in a stop request.
#include <gtest/gtest.h>

#include "cp/scan/vote_scan.h"
#include "tests/cp/vote_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class VoteChannelTest : public VoteFixture {
 protected:
  // Vote list 0 with three members, a session (state 1), member 0 tuned and
  // current.
  void Ready(Rows more = {}) {
    Plug(3, std::move(more));
    ASSERT_EQ(Load(), 3u);
    OnCp([] {
      (void)cp_VoteSessionTestCreate(1);
      const VoteChannelTuning tuning{};
      ASSERT_TRUE(cp_VoteMemberTune(0, &tuning));
      cp_VoteListCurrentRestore();
    });
  }
};

TEST_F(VoteChannelTest, Table) {
  Ready();
  constexpr int N = -1;
  // Rows: states 0..13; columns: events 24..35 (26 in state 2 without a
  // vote handover: unchanged).
  const int cells[14][12] = {
      {N, N, N, N, N, N, N, N, N, N, N, N},   {3, 2, N, N, N, N, N, N, N, N, N, N},
      {3, N, N, N, N, 4, N, N, N, N, N, 5},   {N, N, 8, N, N, 4, N, N, N, N, N, N},
      {N, N, 8, N, N, N, 12, 10, N, N, N, N}, {5, 7, 9, 5, 6, N, N, N, N, N, N, N},
      {N, 7, N, N, N, N, N, N, N, N, N, N},   {N, 2, N, N, N, N, N, N, N, N, N, N},
      {4, N, N, N, N, 9, 9, 9, N, N, 9, N},   {4, 2, N, 4, N, N, N, N, N, N, N, N},
      {N, N, 8, N, N, N, 4, N, N, N, 11, N},  {N, N, 9, N, N, N, N, N, N, N, N, N},
      {4, N, 9, N, N, N, N, N, 5, 13, 5, N},  {N, 7, N, N, 6, N, N, N, N, 4, N, N},
  };
  for (uint32_t s = 0; s < 14; ++s) {
    for (uint32_t e = 24; e <= 35; ++e) {
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e);
      uint32_t got = 0;
      OnCp([&] {
        cp_VoteEventQueueCreate();
        cp_VoteListCurrentRestore();
        cp_VoteChannelTestPlace(s, 0, 0);
        cp_VoteChannelEvent(e);
        got = cp_VoteChannelView().state;
      });
      const int want = cells[s][e - 24];
      EXPECT_EQ(got, want == N ? s : static_cast<uint32_t>(want));
    }
  }
  // Events outside 24..35 do nothing; a state above 13 stops the radio.
  OnCp([] {
    cp_VoteChannelTestPlace(1);
    cp_VoteChannelEvent(23);
    cp_VoteChannelEvent(36);
    EXPECT_EQ(cp_VoteChannelView().state, 1u);
  });
  EXPECT_FATAL(OnCp([] { cp_VoteChannelStateSet(14); }), 14u, 14u);
}

TEST_F(VoteChannelTest, TuningAndHolding) {
  Ready();
  // State 4: a return member wins over the one handed over, whose pending
  // flag stays; the return member is taken without an activity rule.
  OnCp([] {
    cp_VoteChannelTestPlace(9);
    cp_VoteChannelPendingSet(1);
    cp_VoteChannelReturnSet(2);  // member 2 is on entry 2
    cp_VoteChannelStateSet(4);
  });
  VoteChannelView v = cp_VoteChannelView();
  EXPECT_EQ(v.pending, 1u);
  EXPECT_EQ(v.return_member, VOTE_NONE);
  EXPECT_EQ(v.tuning.rx.rule, 0u);
  EXPECT_EQ(cp_VoteListTunedGet(), 2u);
  // Next time the member handed over, with its rule.
  OnCp([] { cp_VoteChannelStateSet(4); });
  v = cp_VoteChannelView();
  EXPECT_EQ(v.pending, 0u);
  EXPECT_EQ(v.tuning.rx.rule, 1u);
  EXPECT_EQ(cp_VoteListTunedGet(), 1u);
  // Tuned (0x1029): state 12 starts the 750 ms timer; with rule 0 it goes
  // on to state 5 at once.
  Bodies().clear();
  (void)Posts();
  OnCp([] {
    cp_VoteChannelReturnSet(2);
    cp_VoteChannelStateSet(4);
    cp_VoteListCurrentRestore();
    (void)cp_VoteEventPost(2, 30);
    cp_VoteEventRun();
  });
  v = cp_VoteChannelView();
  EXPECT_EQ(v.state, 5u);
  EXPECT_EQ(v.held, 1u);
  EXPECT_EQ(v.current, 2u);
  EXPECT_FALSE(v.timer_running);
  ASSERT_EQ(Sent(CP_REP_VOTE_MEMBER).size(), 1u) << "the member changed";
  EXPECT_EQ(Sent(CP_REP_VOTE_MEMBER)[0], (Bytes{0, 2, 0, 0}));
  ASSERT_EQ(Sent(CP_REP_VOTE_ACTIVITY).size(), 1u);
  EXPECT_EQ(Sent(CP_REP_VOTE_ACTIVITY)[0], (Bytes{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  // Held again on the same member: no 0x0C22.
  Bodies().clear();
  OnCp([] { cp_VoteChannelStateSet(5); });
  EXPECT_TRUE(Sent(CP_REP_VOTE_MEMBER).empty());
  EXPECT_EQ(Sent(CP_REP_VOTE_ACTIVITY).size(), 1u);
  // Released (state 7): 0x0C21, not held, next event 25 back to state 2.
  Bodies().clear();
  OnCp([] {
    (void)cp_VoteEventPost(2, 25);
    cp_VoteEventRun();
  });
  EXPECT_EQ(Sent(0x0C21).size(), 1u);
  EXPECT_EQ(cp_VoteChannelView().held, 0u);
  EXPECT_EQ(cp_VoteChannelView().state, 2u);
}

TEST_F(VoteChannelTest, FailedTuneEndsInAStopRequest) {
  Ready();
  OnCp([] {
    cp_VoteChannelTestPlace(9, 0, 5);  // a current member outside the list
    cp_VoteChannelStateSet(4);
    cp_VoteEventRun();
  });
  EXPECT_EQ(cp_VoteChannelView().state, 10u);
  EXPECT_TRUE(cp_VoteChannelView().timer_running);
  (void)Posts();
  tk::RunFor(110);
  // 10 -> 11 asks the session to stop; its state 4 stops this machine
  // (26: 11 -> 9), whose report ends the session.
  EXPECT_EQ(cp_VoteScanActive(), 0u);
  EXPECT_EQ(cp_VoteChannelView().exists, 0u);
}

TEST_F(VoteChannelTest, Tuning) {
  struct Case {
    uint32_t alt;
    uint32_t subtype;  // of member 1's network
    uint32_t rule;
    uint8_t split;
  };
  const Case cases[] = {{0, 0, 1, 0}, {1, 0, 2, 0}, {0, 6, 1, 1}, {1, 6, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alt << " " << c.subtype);
    Ready({{{0x1C800, 1}, 1}, {{0x11527, 1}, c.subtype}});  // network 1 of type 1
    VoteChannelTuning s{};
    OnCp([&] {
      cp_VoteSessionTestGet()->alt_mode = static_cast<uint8_t>(c.alt);
      s = cp_VoteChannelTuningBuild(1);
    });
    EXPECT_EQ(s.mode2_request, 0u);
    EXPECT_EQ(s.rx.rule, c.rule);
    EXPECT_EQ(s.rx.decoder_check, 1u);
    EXPECT_EQ(s.rx.carrier_hit, c.split);
    EXPECT_EQ(s.rx.no_carrier_miss, c.split);
    EXPECT_EQ(s.rx.keep_trunking_quiet, 0u);
    EXPECT_EQ(s.rx.miss_delay_ms, 0u);
  }
}

}  // namespace
