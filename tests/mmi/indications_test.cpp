// Indication processing on the virtual clock: the 100 ms refresh with the
// LED driver's ticks running, settings records on channels 0 (lamp 8) and 1
// (lamp 7), the lists, the follow-ups, the reports, the suspension and the
// driver's readiness; the lamp on the expander model.
#include <gtest/gtest.h>

#include "core/node_id.h"
#include "tests/mmi/indication_fixture.h"

namespace {

// Records of the indications used (map rows): 104 -> 52, 105 -> 53, 126 -> 64,
// 127 -> 65, 134 -> 75.
class IndicationsTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    Do([] { mmi_NoticesEnable(); });
  }
  static void Raise(uint32_t on, uint32_t id, uint32_t arg = 0) {
    Do([=] { mmi_IndicationEvent(on, id, arg); });
  }
};

TEST_F(IndicationsTest, LowerIdShowsThenTheNext) {
  Settings({{52, 0, 0, 0}, {53, 0, 0, 0}});
  Raise(1, 105);
  Raise(1, 104);
  tk::RunFor(100);
  EXPECT_EQ(Listed(0), (std::vector<uint32_t>{104, 105}));
  EXPECT_EQ(mmi_IndicatorShown(0), 104u);
  Raise(0, 104);
  EXPECT_EQ(Listed(0), (std::vector<uint32_t>{105}));
  tk::RunFor(100);
  EXPECT_EQ(mmi_IndicatorShown(0), 105u);
  EXPECT_TRUE(Lamp8Lit());
}

// Duration 2 ends after 10 refreshes; its code-2 follow-ups come on with
// argument 1 (no notice) while their chain code is 1.
TEST_F(IndicationsTest, DurationEndsAndFollowUpsComeOn) {
  mmi_IndicationMapTestRow(126, 1, 64, 0, 2);
  mmi_IndicationMapTestRow(127, 1, 65, 9, 1);
  mmi_IndicationMapTestRow(128, 0, 127, 9, 0);
  mmi_IndicationMapTestRow(129, 0, 127, 9, 0);
  Settings({{64, 0, 2, 0}, {65, 0, 0, 1}});
  Raise(1, 126);
  // On: 126 listed; its chain switches 127 and 128 off.
  EXPECT_EQ(Notices(), (std::vector<HeardNotice>{Off(127), Off(128)}));
  Clear();
  // Ten refreshes, each timer started again after the last refresh ran.
  tk::RunFor(890);
  EXPECT_TRUE(mmi_IndicationIsListed(126));
  tk::RunFor(300);
  EXPECT_FALSE(mmi_IndicationIsListed(126));
  EXPECT_EQ(Listed(1), (std::vector<uint32_t>{127}));
  EXPECT_TRUE(Notices().empty()) << "follow-ups come on without a notice";
  tk::RunFor(100);
  EXPECT_EQ(mmi_IndicatorShown(1), 127u);
}

TEST_F(IndicationsTest, OffBeforeShownIsRemovedAtTheNextRefresh) {
  Settings({{52, 0, 0, 0}});
  Do([] {
    mmi_IndicationEvent(1, 104, 0);
    mmi_IndicationEvent(0, 104, 0);
  });
  // The record runs on the engine; the refresh may not have come yet.
  EXPECT_TRUE(mmi_IndicationIsListed(104) || mmi_IndicatorShown(0) == 104u);
  tk::RunFor(100);
  EXPECT_FALSE(mmi_IndicationIsListed(104));
  tk::RunFor(100);
  EXPECT_EQ(mmi_IndicatorShown(0), MMI_INDICATION_NONE);
}

TEST_F(IndicationsTest, Indication134ComesBackAfterOff) {
  Settings({{75, 0, 0, 0}});
  Raise(1, 134);
  tk::RunFor(100);
  EXPECT_EQ(mmi_IndicatorShown(0), 134u);
  // Taken off the list, whichever phase of the 100 ms refresh the removal
  // meets, and back at a refresh after it.
  Engine([] { mmi_IndicationEvent(0, 134, 0); });
  bool removed = !mmi_IndicationIsListed(134);
  for (int ms = 0; ms < 20 && !removed; ms++) {
    tk::RunFor(1);
    removed = !mmi_IndicationIsListed(134);
  }
  EXPECT_TRUE(removed);
  // Back within two refreshes: the one that takes the removal off the
  // lamp, and the re-activation it leaves pending.
  tk::RunFor(200);
  EXPECT_TRUE(mmi_IndicationIsListed(134));
}

TEST_F(IndicationsTest, Chains) {
  struct Case {
    const char* name;
    uint32_t on, id;
    std::vector<HeardNotice> want;
  };
  mmi_IndicationMapTestRow(40, 0, 127, 1, 1);
  mmi_IndicationMapTestRow(41, 0, 127, 1, 1);
  mmi_IndicationMapTestRow(42, 0, 127, 1, 0);
  mmi_IndicationMapTestRow(43, 0, 127, 1, 0);
  mmi_IndicationMapTestRow(200, 0, 127, 1, 3);
  mmi_IndicationMapTestRow(201, 0, 127, 1, 3);
  mmi_IndicationMapTestRow(202, 0, 127, 1, 1);
  const std::vector<Case> cases = {
      {"1, 1, 0 on", 1, 40, {On(40), On(41), On(42)}},
      {"1, 1, 0 off", 0, 40, {Off(40), Off(41), Off(42)}},
      {"3 on: the next ones off", 1, 119, {On(119), Off(120)}},
      {"3 off: the next ones on", 0, 119, {Off(119), On(120)}},
      // 3, 3, 1 runs to the last id and stops there.
      {"3 to the last id", 1, 200, {On(200), Off(201), Off(202)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    Raise(c.on, c.id);
    EXPECT_EQ(Notices(), c.want);
  }
}

TEST_F(IndicationsTest, SettingsThatNameNoLightDoNothing) {
  for (const Setting s : {Setting{52, 0, 0, 7}, Setting{52, 4, 0, 0}}) {
    SCOPED_TRACE(s.channel * 10 + s.pattern);
    Settings({s});
    Raise(1, 104);
    tk::RunFor(100);
    EXPECT_FALSE(mmi_IndicationIsListed(104));
  }
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(IndicationsTest, ReportsOnShowAndDark) {
  Settings({{52, 2, 0, 0}});
  Do([] { mmi_SetOption1CE0(1); });
  Raise(1, 104);
  tk::RunFor(100);
  Raise(0, 104);
  tk::RunFor(100);
  EXPECT_EQ(Reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {0, 0}}));
  const std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_MEASURE_ANSWER);
  const uint8_t N = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{N, 0, N, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}));
  // Reports off: nothing; all channels on request.
  Clear();
  Do([] { mmi_SetOption1CE0(0); });
  Raise(1, 104);
  tk::RunFor(100);
  EXPECT_TRUE(Reports().empty());
  Do([] {
    mmi_SetOption1CE0(1);
    mmi_IndicatorReportAll();
  });
  EXPECT_EQ(Reports(), (std::vector<std::pair<uint32_t, uint32_t>>{
                           {0, 3}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
}

TEST_F(IndicationsTest, SuspendClearsOnceThenDrivesNothing) {
  Settings({{52, 0, 0, 0}, {53, 0, 0, 0}});
  Do([] { mmi_SetOption1CE0(1); });
  Raise(1, 104);
  tk::RunFor(200);  // a refresh, then the driver's tick
  ASSERT_TRUE(Lamp8Lit());
  Clear();
  Do([] { mmi_IndicatorsSuspend(1, 1); });
  EXPECT_FALSE(mmi_IndicationIsListed(104));
  EXPECT_EQ(Reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
  Do([] { mmi_IndicatorsSuspend(1, 2); });
  Raise(1, 105);
  tk::RunFor(300);
  EXPECT_FALSE(Lamp8Lit());
  EXPECT_EQ(Reports().size(), 1u) << "no report while suspended";
  Do([] { mmi_IndicatorsSuspend(0, 1); });
  Raise(1, 104);
  tk::RunFor(200);
  EXPECT_FALSE(Lamp8Lit()) << "one reason still set";
  Do([] { mmi_IndicatorsSuspend(0, 2); });
  Raise(0, 104);  // the head changes to 105 again: shown
  tk::RunFor(200);
  EXPECT_TRUE(Lamp8Lit());
  EXPECT_EQ(Reports().back(), (std::pair<uint32_t, uint32_t>{0, 1}));
}

// A lamp test switches the lamps behind the lists; the refresh pauses while
// the driver is not ready and lights the heads again after (they would stay
// dark if the refresh stopped or only lit changed heads).
TEST_F(IndicationsTest, RefreshPausesWhileTheDriverIsNotReady) {
  Settings({{52, 0, 0, 0}, {64, 0, 2, 1}});
  Raise(1, 104);
  tk::RunFor(200);  // a refresh, then the driver's tick
  ASSERT_TRUE(Lamp8Lit());
  Engine([] { io_LampReadyOff(); });
  Raise(1, 126);  // a head with a countdown, on channel 1
  tk::RunFor(3000);
  EXPECT_TRUE(mmi_IndicationIsListed(126)) << "no countdown while paused";
  EXPECT_EQ(mmi_IndicatorShown(1), MMI_INDICATION_NONE);
  Engine([] { io_LedOff(8); });  // what a direct control leaves behind
  Engine([] { io_LampReadyOn(); });
  tk::RunFor(150);
  EXPECT_EQ(mmi_IndicatorShown(1), 126u);
  EXPECT_TRUE(Lamp8Lit() || Lamp7Lit());
  EXPECT_EQ(io_LedIsOn(8), 1u) << "channel 0's head lit again";
  tk::RunFor(1000);
  EXPECT_FALSE(mmi_IndicationIsListed(126)) << "the countdown runs again";
}

TEST_F(IndicationsTest, ExpiryMessagesAndIndication14) {
  struct Case {
    std::vector<uint8_t> body;  // after the 8-byte head
    bool ended14;
    uint32_t logged;
  };
  const Case cases[] = {
      {{0, 0, 0, 14}, true, 0},
      {{0, 0, 0, 203}, false, 0},
      {{0, 0, 0, 204}, false, MMI_LOG_INDICATION_ID},
      {{0xFF, 0xFF, 0xFF, 0xFF}, false, MMI_LOG_INDICATION_ID},
      {{0, 0, 0}, false, MMI_LOG_EXPIRED_SHORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.size() * 1000 + c.body.back());
    Clear();
    SendBytes(TASK_UIMMI_ENGINE, MSG_ID_INDICATION_EXPIRED, c.body);
    tk::RunFor(20);
    EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_INDICATION14_ENDED).size(), c.ended14 ? 1u : 0u);
    if (c.logged != 0) {
      EXPECT_EQ(tk::LogCount(c.logged), 1u);
    } else {
      EXPECT_TRUE(tk::Logs().empty());
    }
  }
}

// Pattern 3 on channel 0 blinks lamp 8 (expander register 2 bit 0x8) on
// 100 ms, off 500 ms; the lamp time (duration x 250 ms) darkens it in the
// driver while the entry still holds the channel.
TEST_F(IndicationsTest, BlinkOnTheExpanderModel) {
  Settings({{52, 3, 8, 0}});  // lamp time 2000 ms, list time 4000 ms
  Raise(1, 104);
  ASSERT_EQ(tk::RunUntil([] { return Lamp8Lit(); }, 300), KERN_RUN_CONDITION);
  std::vector<int> lit;
  for (int t = 0; t < 24; t++) {
    tk::RunFor(50);
    lit.push_back(Lamp8Lit() ? 1 : 0);
  }
  const std::vector<int> want = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(lit, want);
  tk::RunFor(1500);
  EXPECT_FALSE(Lamp8Lit());
  EXPECT_EQ(io_LedIsOn(8), 0u) << "ended in the driver";
  EXPECT_TRUE(mmi_IndicationIsListed(104));
}

}  // namespace
