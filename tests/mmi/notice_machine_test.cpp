// The notice repeat machine on the virtual clock: the announcements each
// kind of notice makes and when, the waiting and interrupting rules, suspend
// and resume, the configuration's logs and a sample of the table's nothing
// and invalid cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sw_timer.h"
#include "mmi/engine/notice_machine.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/indication_fixture.h"

namespace {

// A state notice of type 11 as the machine posted it.
struct Announcement {
  uint64_t ms;
  uint32_t live;
  uint32_t id;
  uint32_t hold;
  bool operator==(const Announcement&) const = default;
};

struct NoticeConfig {
  uint16_t record;
  uint32_t continuous, count, seconds, fixed;
};

class NoticeMachineTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    static std::vector<Announcement>* seen;
    seen = &seen_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_STATE && r.type == MMI_NOTICE_TYPE)
        seen->push_back({kern_Now() / KERN_COUNTS_PER_MS, r.on, r.value >> 16, r.arg});
    });
    Engine([] {
      mmi_NoticeMachineTestReset();
      mmi_NoticeMachineInit();
    });
  }
  // Instance 1 with the given notice records (the others ask for none).
  static void Configure(const std::vector<NoticeConfig>& rows) {
    BuildChangedInstance(1, [&](FcValue& v) {
      for (const NoticeConfig& c : rows) {
        if (v.record != c.record) continue;
        if (v.id == MMI_FIELD_NOTICE_CONTINUOUS) v.number = c.continuous;
        if (v.id == MMI_FIELD_NOTICE_COUNT) v.number = c.count;
        if (v.id == MMI_FIELD_NOTICE_SECONDS) v.number = c.seconds;
        if (v.id == MMI_FIELD_NOTICE_NOT_INTERRUPTIBLE) v.number = c.fixed;
      }
    });
    tk::ClearLogs();
  }
  static uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }
  static NoticeMachineView View() { return mmi_NoticeMachineView(); }
  std::vector<Announcement> Take() {
    std::vector<Announcement> out;
    out.swap(seen_);
    return out;
  }

  std::vector<Announcement> seen_;
};

TEST_F(NoticeMachineTest, TimedNoticeIsOnForItsSeconds) {
  Configure({{2, 0, 0, 5, 0}});
  Engine([] { mmi_NoticeRequest(2); });
  const uint64_t t0 = NowMs();
  EXPECT_EQ(Take(), (std::vector<Announcement>{{t0, 1, 2, 0}}));
  tk::RunFor(4990);
  EXPECT_TRUE(Take().empty());
  tk::RunFor(100);
  const std::vector<Announcement> off = Take();
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].live, 0u);
  EXPECT_EQ(off[0].id, 2u);
  EXPECT_EQ(off[0].hold, 1u);
  EXPECT_GE(off[0].ms, t0 + 5000);
  EXPECT_EQ(View().state, MMI_NOTICE_IDLE);
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(NoticeMachineTest, CountedNoticeFollowsTheAcknowledgements) {
  Configure({{4, 0, 3, 0, 0}});
  Engine([] { mmi_NoticeRequest(4); });
  EXPECT_EQ(Take().size(), 2u);  // two at once
  // (acknowledgement, announcements it brings, state after)
  const struct {
    uint32_t id;
    size_t announced;
    uint32_t state;
  } steps[] = {
      {5, 0, MMI_NOTICE_NEXT_COUNT},  // another notice's acknowledgement counts nothing
      {4, 1, MMI_NOTICE_NEXT_COUNT},
      {4, 0, MMI_NOTICE_NEXT_COUNT},
      {4, 0, MMI_NOTICE_IDLE},
  };
  for (const auto& s : steps) {
    Engine([&] { mmi_NoticeAnnounced(s.id); });
    const std::vector<Announcement> got = Take();
    EXPECT_EQ(got.size(), s.announced);
    for (const Announcement& a : got) EXPECT_EQ((a.live << 8) | a.id, (1u << 8) | 4u);
    EXPECT_EQ(View().state, s.state);
  }
  EXPECT_EQ(View().current.kind, MMI_NOTICE_NONE);
}

TEST_F(NoticeMachineTest, NonInterruptibleNoticeMakesTheNewOneWait) {
  Configure({{0, 1, 0, 0, 1}, {1, 1, 0, 0, 0}});
  Engine([] { mmi_NoticeRequest(0); });
  Engine([] { mmi_NoticeRequest(1); });
  std::vector<Announcement> got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 0u);
  EXPECT_EQ(View().waiting.id, 1u);
  Engine([] { mmi_NoticeCancel(0); });
  got = Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ((std::vector<uint32_t>{got[0].live, got[0].id, got[0].hold}), (std::vector<uint32_t>{0, 0, 1}));
  EXPECT_EQ((std::vector<uint32_t>{got[1].live, got[1].id}), (std::vector<uint32_t>{1, 1}));
  // An interruptible one is ended at once by the next request.
  Engine([] { mmi_NoticeRequest(0); });
  got = Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ((std::vector<uint32_t>{got[0].live, got[0].id}), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ((std::vector<uint32_t>{got[1].live, got[1].id}), (std::vector<uint32_t>{1, 0}));
}

TEST_F(NoticeMachineTest, SuspendKeepsTheRestOfATimedNotice) {
  Configure({{3, 0, 0, 5, 0}});
  Engine([] { mmi_NoticeRequest(3); });
  tk::RunFor(2500);
  Take();
  Engine([] { mmi_NoticeSuspend(); });
  EXPECT_EQ(View().saved.amount, 3u);
  EXPECT_EQ(View().state, MMI_NOTICE_SUSPENDED);
  ASSERT_EQ(Take().size(), 1u);  // the forced end
  tk::RunFor(10'000);
  EXPECT_TRUE(Take().empty());
  Engine([] { mmi_NoticeResume(); });
  const uint64_t resumed = NowMs();
  tk::RunFor(1990);
  EXPECT_TRUE(Take().empty());
  tk::RunFor(30);
  std::vector<Announcement> got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].live, 1u);
  EXPECT_GE(got[0].ms, resumed + 2000);
  tk::RunFor(3100);
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].live, 0u);
}

// The timer's expiry is posted to the engine: a suspend that runs after the
// whole time but before the posted expiry keeps nothing (the seconds left
// would wrap into a huge count).
TEST_F(NoticeMachineTest, SuspendAfterTheEndBeforeTheExpiryKeepsNothing) {
  Configure({{3, 0, 0, 5, 0}});
  static uint32_t state_at_suspend;
  state_at_suspend = 0;
  static SwTimer* probe;
  Engine([] {
    // Started first with the same time: it fires in the same tick, before
    // the notice's timer, and queues the suspend ahead of the expiry.
    probe = sys_TimerCreateFn([] {
      sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) {
        state_at_suspend = mmi_NoticeMachineView().state;
        mmi_NoticeSuspend();
      });
    });
    sys_TimerStart(probe, 5000);
    mmi_NoticeRequest(3);
  });
  tk::RunFor(5100);
  EXPECT_EQ(state_at_suspend, MMI_NOTICE_RUNNING);
  EXPECT_EQ(View().saved.kind, MMI_NOTICE_NONE);
  Engine([] { mmi_NoticeResume(); });
  Take();
  tk::RunFor(5000);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(View().state, MMI_NOTICE_IDLE);
  Engine([] { sys_TimerDelete(&probe); });
}

TEST_F(NoticeMachineTest, SuspendKeepsCountedAndContinuousNotices) {
  Configure({{0, 0, 3, 0, 0}, {1, 1, 0, 0, 0}});
  Engine([] {
    mmi_NoticeRequest(0);
    mmi_NoticeAnnounced(0);
    mmi_NoticeSuspend();
  });
  NoticeMachineView v = View();
  EXPECT_EQ((std::vector<uint32_t>{v.saved.id, v.saved.amount, v.saved.remaining, v.saved.announced}),
            (std::vector<uint32_t>{0, 3, 2, 0}));
  // A request while suspended waits for the resume; a saved interruptible
  // notice gives way to it.
  Engine([] { mmi_NoticeRequest(1); });
  Take();
  Engine([] { mmi_NoticeResume(); });
  tk::RunFor(2100);
  std::vector<Announcement> got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 1u);
  EXPECT_EQ(View().saved.kind, MMI_NOTICE_NONE);
  // Cancelling the saved notice while suspended.
  Engine([] {
    mmi_NoticeSuspend();
    mmi_NoticeCancel(1);
    mmi_NoticeResume();
  });
  tk::RunFor(2100);
  Take();
  EXPECT_EQ(View().current.kind, MMI_NOTICE_NONE);
}

TEST_F(NoticeMachineTest, ConfigurationLogs) {
  Configure({{0, 1, 2, 0, 0}, {1, 0, 4, 7, 0}, {2, 1, 0, 6, 0}, {3, 0, 0, 0, 0}});
  const struct {
    uint32_t id;
    uint32_t line;
    uint32_t kind;
  } rows[] = {
      {0, MMI_LOG_NOTICE_COUNT_AND, MMI_NOTICE_COUNTED},
      {1, MMI_LOG_NOTICE_COUNT_AND, MMI_NOTICE_COUNTED},
      {2, MMI_LOG_NOTICE_SECONDS_AND, MMI_NOTICE_TIMED},
      {3, MMI_LOG_NOTICE_NONE, MMI_NOTICE_NONE},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    Engine([] { mmi_NoticeCancelAll(); });
    tk::ClearLogs();
    Engine([&] { mmi_NoticeRequest(r.id); });
    EXPECT_EQ(tk::LogCount(r.line), 1u);
    EXPECT_EQ(View().current.kind, r.kind);
  }
}

TEST_F(NoticeMachineTest, NothingAndInvalidCells) {
  // (state, event, cell): a sample of the table's dashes and inv cells.
  const int32_t kNothing = sm_Ignore(MMI_NOTICE_STATES);
  const int32_t kInvalid = sm_Invalid(MMI_NOTICE_STATES);
  const struct {
    uint32_t state, event;
    int32_t cell;
  } cells[] = {
      {0, 3, kNothing}, {0, 8, kInvalid}, {1, 7, kNothing}, {2, 3, kNothing}, {3, 0, kInvalid},
      {4, 7, kInvalid}, {5, 5, kInvalid}, {6, 3, kInvalid}, {6, 7, 7},        {7, 4, 0},
  };
  for (const auto& c : cells) EXPECT_EQ(mmi_NoticeCell(c.state, c.event), c.cell) << c.state << " " << c.event;
  // A resume (event 7) during a counted notice: nothing in state 1, logged
  // with line 199 in state 4; neither changes the state.
  Configure({{0, 0, 1, 0, 0}, {1, 0, 3, 0, 0}});
  Engine([] { mmi_NoticeRequest(0); });
  EXPECT_EQ(View().state, MMI_NOTICE_FIRST_COUNT);
  Engine([] { mmi_NoticeResume(); });
  EXPECT_EQ(View().state, MMI_NOTICE_FIRST_COUNT);
  EXPECT_TRUE(tk::Logs().empty());
  Engine([] { mmi_NoticeRequest(1); });
  EXPECT_EQ(View().state, MMI_NOTICE_NEXT_COUNT);
  Engine([] { mmi_NoticeResume(); });
  EXPECT_EQ(View().state, MMI_NOTICE_NEXT_COUNT);
  EXPECT_EQ(tk::LogCount(MMI_LOG_NOTICE_INVALID), 1u);
}

}  // namespace
