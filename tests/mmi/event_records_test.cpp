// Event records and UI notices: the records' way to the engine, the notice
// bytes the PERS side sees, the switches, and the feature notice senders on
// the virtual clock.
#include <gtest/gtest.h>

#include "core/node_id.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/feature_switch.h"
#include "mmi/heads/head_state.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/indication_fixture.h"

namespace {

using EventRecordsTest = IndicationTest;

TEST_F(EventRecordsTest, EngineModeZeroDropsBothKinds) {
  std::vector<uint32_t> tapped;
  static std::vector<uint32_t>* seen;
  seen = &tapped;
  mmi_EventRecordTap([](const MmiEventRecord& r) { seen->push_back(r.kind); });
  mmi_EngineModeStore(0);
  Do([] {
    mmi_NoticesEnable();
    mmi_IndicationEvent(1, 119, 0);
    mmi_PostStateNotice(0, 1, 2, 1, 0);  // forced: would always be sent
  });
  EXPECT_EQ(tapped, (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(Notices().empty());
  mmi_EngineModeStore(MMI_MODE_START_OPERATION);
  Do([] {
    mmi_IndicationEvent(1, 119, 0);
    mmi_PostStateNotice(0, 1, 2, 1, 0);
  });
  // Indication 119 reaches the processing: its notice, and by its chain code
  // 3 indication 120 goes the other way.
  EXPECT_EQ(Notices(), (std::vector<HeardNotice>{On(119), Off(120), {2, 1, 1, 2, 1}}));
  mmi_EventRecordTap(nullptr);
}

TEST_F(EventRecordsTest, StateNoticeBytesByType) {
  struct Case {
    uint32_t type, a, b;
    uint16_t v1, v2;
  };
  const Case cases[] = {
      {1, 0x0102, 0x0304, 0x0102, 0x0304}, {2, 3, 9, 3, 0},  {3, 5, 9, 5, 0},    {4, 4, 9, 4, 0},
      {5, 5, 9, 5, 0},                     {6, 6, 9, 6, 0},  {7, 7, 9, 7, 0},    {8, 49, 7, 49, 1},
      {9, 7, 8, 0, 0},                     {10, 2, 9, 2, 0}, {11, 300, 9, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Clear();
    Do([&] { mmi_PostStateNotice(0, c.a, c.b, c.type, 0); });
    const std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_UI_NOTICE);
    ASSERT_EQ(sent.size(), 1u);
    const uint8_t N = sys_LocalNodeId();
    const std::vector<uint8_t> want = {N, 0, N, 0, 0, 0, 0, 2, 0, 0, 0, uint8_t(c.type),
                                       uint8_t(c.v1 >> 8), uint8_t(c.v1), uint8_t(c.v2 >> 8), uint8_t(c.v2),
                                       0, 0, 0, 1};
    EXPECT_EQ(sent[0].body, want);
  }
  // Types that name no values are logged, not sent.
  for (const uint32_t type : {0u, 12u}) {
    Clear();
    Do([type] { mmi_PostStateNotice(0, 1, 1, type, 0); });
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(tk::LogCount(MMI_LOG_NOTICE_TYPE), 1u);
  }
}

TEST_F(EventRecordsTest, LiveNoticesFollowHoldAndSwitch) {
  struct Case {
    const char* name;
    bool notices;
    uint32_t live, hold;
    bool sent;
    uint32_t forced;
  };
  const Case cases[] = {
      {"live, hold 1", true, 1, 1, false, 0}, {"forced, hold 1", true, 0, 1, true, 1},
      {"live, notices off", false, 1, 0, false, 0}, {"forced, notices off", false, 0, 0, true, 1},
      {"live", true, 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    Do([&] {
      if (c.notices) {
        mmi_NoticesEnable();
      } else {
        mmi_NoticesDisable();
      }
      mmi_PostStateNotice(c.live, 49, 1, 8, c.hold);
    });
    const std::vector<HeardNotice> want =
        c.sent ? std::vector<HeardNotice>{{2, 8, 49, 1, c.forced}} : std::vector<HeardNotice>{};
    EXPECT_EQ(Notices(), want);
  }
}

TEST_F(EventRecordsTest, SettingNoticesAndExpiry) {
  Do([] {
    for (uint32_t code = 0; code <= 11; code++) mmi_SettingNoticeSend(code);
    mmi_IndicationExpiredPost(0x0102);
  });
  const std::vector<Heard> codes = HeardOf(TASK_PERS, MSG_ID_UI_SETTING_NOTICE);
  ASSERT_EQ(codes.size(), 12u);
  const uint8_t N = sys_LocalNodeId();
  for (uint32_t code = 0; code <= 11; code++) {
    EXPECT_EQ(codes[code].body, (std::vector<uint8_t>{N, 0, N, 0, 0, 0, 0, uint8_t(code)}));
  }
  const std::vector<Heard> expired = HeardOf(TASK_UIMMI_ENGINE, MSG_ID_INDICATION_EXPIRED);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].body, (std::vector<uint8_t>{0, 0, 1, 2}));
}

TEST_F(EventRecordsTest, SwitchesGateSwitchingOn) {
  struct Case {
    const char* name;
    bool notices, group;
    uint32_t on, id;
    std::vector<HeardNotice> want;
  };
  const std::vector<Case> cases = {
      {"14 on with notices off", false, true, 1, 14, {On(14)}},
      {"20 on with notices off", false, true, 1, 20, {}},
      {"20 on: its chain turns 21 off", true, true, 1, 20, {Off(21)}},
      {"off with notices off", false, true, 0, 119, {Off(119), On(120)}},
      {"61 on with the group off", true, false, 1, 61, {}},
      {"61 on with the group on", true, true, 1, 61, {On(61)}},
      {"54 off with the group off", true, false, 0, 54, {Off(54)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    Do([&] {
      c.notices ? mmi_NoticesEnable() : mmi_NoticesDisable();
      c.group ? mmi_GroupEnable() : mmi_GroupDisable();
      mmi_IndicationEvent(c.on, c.id, 0);
    });
    EXPECT_EQ(Notices(), c.want);
  }
}

// ---- Feature notices ---------------------------------------------------------

class FeatureNoticeTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    // The factory's channels (the current one has its record); entries 1
    // and 2 in zones 4 and 5: channel indices 3 and 4.
    BuildEntryZones({1, 4, 5});
    Answers();
    SwitchOn();
    Do([] { mmi_NoticesEnable(); });
  }
  // Channel 12, index 3; the head allows the feature.
  static void Answers() {
    CurrentHeadRecord().channelValue = 12;
    CurrentHeadRecord().channelEntry = 1;
    CurrentHeadRecord().featureAllowed = 1;
  }
  // A usable feature: allowed by the codeplug with channel reports
  // (0x22620) and mode reports (0x22638) as given, loaded and switched on.
  static void SwitchOn(uint32_t channelReports = 1, uint32_t modeReports = 0) {
    BuildInstance2([&](FcValue& v) {
      if (v.id == MMI_FIELD_FEATURE_ALLOWED) v.number = 1;
      if (v.id == MMI_FIELD_FEATURE_CHANNEL) v.number = channelReports;
      if (v.id == MMI_FIELD_FEATURE_MODE) v.number = modeReports;
    });
    Engine([] {
      mmi_FeatureSwitchInit();
      mmi_FeatureToggleLoad();
      mmi_FeatureSet(1);
    });
    tk::RunFor(20);
  }
  // The feature notices (category 2) among the notices.
  static std::vector<HeardNotice> FeatureNotices() {
    std::vector<HeardNotice> out;
    for (const HeardNotice& n : Notices())
      if (std::get<0>(n) == 2) out.push_back(n);
    return out;
  }
};

TEST_F(FeatureNoticeTest, ChannelReportConditions) {
  struct Case {
    const char* name;
    void (*setup)();
    uint32_t onlyOnChange;
    bool sent;
    uint32_t channelReports = 1;
  };
  const Case cases[] = {
      {"all met", nullptr, 0, true},
      {"settle timer exists",
       [] {
         mmi_FeatureReasonSet(MMI_FEATURE_REASON_SETTLE);
         mmi_FeatureReasonClear(MMI_FEATURE_REASON_SETTLE);
       },
       0, false},
      {"reason bit 2", [] { mmi_FeatureReasonSet(MMI_FEATURE_REASON_SETTLE); }, 0, false},
      {"feature off", [] { mmi_FeatureSet(0); }, 0, false},
      {"unchanged, only on change", [] { mmi_FeatureChannelInit(); }, 1, false},
      {"index changed, only on change",
       [] {
         mmi_FeatureChannelInit();
         CurrentHeadRecord().channelEntry = 2;  // index 4
       },
       1, true},
      {"no channel", [] { CurrentHeadRecord().channelValue = 0xFFFF; }, 0, false},
      {"reports off", nullptr, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine([] { mmi_EventRecordsTestReset(); });
    Answers();
    SwitchOn(c.channelReports);
    Clear();
    Do([&] {
      mmi_NoticesEnable();
      if (c.setup != nullptr) c.setup();
      mmi_FeatureChannelCheck(c.onlyOnChange);
    });
    const uint32_t index = CurrentHeadRecord().channelEntry == 2 ? 5 : 4;  // entry 2 is in zone 5
    const std::vector<HeardNotice> want =
        c.sent ? std::vector<HeardNotice>{{2, 1, 12, index, 0}} : std::vector<HeardNotice>{};
    EXPECT_EQ(FeatureNotices(), want);
  }
}

TEST_F(FeatureNoticeTest, ModeSelect) {
  Do([] { EXPECT_EQ(mmi_FeatureModeSelect(0), 0u); });
  EXPECT_EQ(tk::LogCount(MMI_LOG_FEATURE_MODE), 1u);
  EXPECT_TRUE(Notices().empty());
  SwitchOn(1, 1);
  Clear();
  Do([] { EXPECT_EQ(mmi_FeatureModeSelect(2), 1u); });
  EXPECT_EQ(Notices(), (std::vector<HeardNotice>{{2, 10, 1, 0, 1}, {2, 10, 2, 0, 1}, {2, 10, 3, 0, 1}, {2, 10, 2, 0, 0}}));
  // A head that does not allow the feature: only the forced reports.
  Clear();
  CurrentHeadRecord().featureAllowed = 0;
  Do([] { EXPECT_EQ(mmi_FeatureModeSelect(3), 0u); });
  EXPECT_EQ(Notices().size(), 3u);
}

TEST_F(FeatureNoticeTest, ActivityDebounce) {
  // Started with the start flag: activity 0 reported; then two changes within
  // 2000 ms give one report of the last state, 2000 ms after the last change.
  Do([] { mmi_FeatureStartEvent(1, 0); });
  Clear();
  Do([] { mmi_FeatureActiveEvent(1, 1); });
  tk::RunFor(1000);
  Do([] { mmi_FeatureActiveEvent(0, 1); });
  tk::RunFor(1000);
  Engine([] { mmi_FeatureActiveEvent(1, 1); });
  const uint64_t changed = kern_Now() / KERN_COUNTS_PER_MS;
  tk::RunFor(1900);
  EXPECT_TRUE(Notices().empty());
  tk::RunFor(200);
  const std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_UI_NOTICE);
  EXPECT_EQ(Notices(), (std::vector<HeardNotice>{{2, 8, 49, 0, 1}, {2, 8, 49, 1, 0}}));
  ASSERT_FALSE(sent.empty());
  EXPECT_GE(sent.back().ms, changed + MMI_FEATURE_DEBOUNCE_MS);
  // The same state again reports nothing.
  Clear();
  Do([] { mmi_FeatureActiveEvent(1, 2); });
  Do([] { mmi_FeatureActiveEvent(1, 1); });
  tk::RunFor(2500);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(FeatureNoticeTest, StaleDebounceExpiryIsDropped) {
  Do([] { mmi_FeatureStartEvent(1, 0); });
  Clear();
  // An expiry on its way to the engine when a change restarts the timer.
  Do([] {
    mmi_FeatureActiveEvent(1, 1);
    mmi_FeatureDebounceExpireNow();
    mmi_FeatureActiveEvent(0, 1);
  });
  EXPECT_EQ(mmi_FeatureStaleExpiries(), 1u);
  EXPECT_TRUE(Notices().empty()) << "the stale expiry reported nothing";
  // The restarted timer's own expiry runs: the pending state is the reported
  // one, so nothing is reported.
  tk::RunFor(MMI_FEATURE_DEBOUNCE_MS + 50);
  EXPECT_EQ(mmi_FeatureStaleExpiries(), 1u);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(FeatureNoticeTest, ReasonClearRefreshesOrForgetsTheChannel) {
  CurrentHeadRecord().channelValue = 12;
  // Bits 2 and 1: the stored channel is refreshed, so the settle expiry's
  // check (only on change) reports nothing.
  Do([] {
    mmi_FeatureReasonSet(MMI_FEATURE_REASON_SETTLE | MMI_FEATURE_REASON_REFRESH);
    mmi_FeatureReasonClear(MMI_FEATURE_REASON_SETTLE | MMI_FEATURE_REASON_REFRESH);
  });
  tk::RunFor(MMI_FEATURE_SETTLE_MS + 50);
  EXPECT_TRUE(Notices().empty());
  // Bit 2 alone: the channel is forgotten, the settle expiry reports it.
  Do([] {
    mmi_FeatureReasonSet(MMI_FEATURE_REASON_SETTLE);
    mmi_FeatureReasonClear(MMI_FEATURE_REASON_SETTLE);
  });
  tk::RunFor(MMI_FEATURE_SETTLE_MS - 100);
  EXPECT_TRUE(Notices().empty());
  tk::RunFor(150);
  EXPECT_EQ(Notices(), (std::vector<HeardNotice>{{2, 1, 12, 4, 0}}));
}

}  // namespace
