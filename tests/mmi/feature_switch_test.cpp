// The persistent feature switch on a booted machine: what the codeplug
// allows, the load from persistent variable 104, switching on and off, the
// level gate, the start 2000 ms after the first request notification on the
// virtual clock, and the start by head class and 0x1D01 state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "mmi/engine/startup_modes.h"
#include "mmi/engine/battery_record.h"
#include "mmi/engine/feature_switch.h"
#include "storage/nv_store.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/engine_link_fixture.h"
#include "tests/mmi/mode2_radio_fixture.h"

namespace {

// category, type, value1, value2, forced
using FsNotice = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

class FeatureSwitchTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    // The factory's channels (the current one has its record); entries 0, 1
    // and 2 in zones 3, 5 and 6: channel indices 2, 4 and 5.
    BuildEntryZones({3, 5, 6});
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_FeatureSwitchTestReset();
      mmi_EventRecordsTestReset();
      mmi_BatteryRecordTestReset();
    });
    // The reset took the fixture's tap away: indications as "ind on id arg".
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION)
        Calls()->push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value) + " " +
                           std::to_string(r.arg));
    });
  }
  // Instance 2 with the feature's settings as given (the others 0), then
  // the switch as a start loads it.
  static void Load(std::initializer_list<std::pair<uint32_t, uint32_t>> settings) {
    BuildWith(2, settings);
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_FeatureSwitchTestReset();
      mmi_FeatureToggleLoad();
    });
    tk::RunFor(20);
  }
  static uint8_t Variable104() {
    uint8_t v = 0xEE;
    (void)nv_Read(MMI_NV_FEATURE, &v, 1);
    return v;
  }
  static void Variable104Set(uint8_t value) {
    static uint8_t v;
    v = value;
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(MMI_NV_FEATURE, &v, 1);
      nv_EndUpdate(nullptr);
    });
  }
  // The notices the PERS side heard since the last mark.
  static std::vector<FsNotice> FeatureNotices() {
    std::vector<FsNotice> out;
    for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_UI_NOTICE)) {
      const uint8_t* b = h.body.data();
      if (sys_GetBe32(b + 4) != 2) continue;
      out.emplace_back(2, sys_GetBe32(b + 8), sys_GetBe16(b + 12), sys_GetBe16(b + 14), sys_GetBe32(b + 16));
    }
    return out;
  }
  static bool Sent(const std::vector<FsNotice>& notices, const FsNotice& n) {
    return std::find(notices.begin(), notices.end(), n) != notices.end();
  }
  // A battery report whose charge reading gives the level class.
  static void Battery(uint8_t reading) {
    static uint8_t r;
    r = reading;
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      Bytes m(28, 0);
      auto* msg = reinterpret_cast<TaskMessage*>(m.data());
      msg->size = 28;
      msg->id = 0x1C6F;
      m[23] = r;
      mmi_OnNotify1C6F(msg);
      mmi_FeatureLevelUpdate();
    });
  }
  static void RequestNotification() { ToEngine(0x1C81, 104, {0}); }
};

TEST_F(FeatureSwitchTest, NotAllowedTogglesNothing) {
  // Instance 2 closed (a fresh radio) and instance 2 with 0x2261D clear.
  for (const bool build : {false, true}) {
    SCOPED_TRACE(build);
    if (build) BuildWith(2, {});
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_FeatureSwitchTestReset();
      mmi_FeatureToggleLoad();
    });
    EXPECT_FALSE(mmi_FeatureAllowed());
    const auto calls = CallsOf([] {
      mmi_FeatureToggle();
      mmi_FeatureSet(1);
    });
    EXPECT_TRUE(calls.empty()) << calls.front();
    EXPECT_FALSE(mmi_FeatureOn());
    EXPECT_EQ(Variable104(), 0);
    EXPECT_FALSE(mmi_FeatureIndexSetting());
    EXPECT_FALSE(mmi_FeatureChannelSetting());
    EXPECT_FALSE(mmi_FeatureEndLevelSetting());
  }
}

TEST_F(FeatureSwitchTest, LoadTakesTheKeptOrTheDefaultState) {
  struct Case {
    const char* name;
    uint32_t clear1D01, keep, defaultOn;
    uint8_t stored;
    bool on;
  };
  const Case cases[] = {
      {"no 0x1D01 value: the stored state", 1, 0, 1, 0, false},
      {"no 0x1D01 value: stored on", 1, 0, 0, 1, true},
      {"kept", 0, 1, 0, 1, true},
      {"not kept: the default on", 0, 0, 1, 0, true},
      {"not kept: the default off", 0, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variable104Set(c.stored);
    State1D01Set(c.clear1D01);
    Load({{MMI_FIELD_FEATURE_ALLOWED, 1}, {MMI_FIELD_FEATURE_KEEP, c.keep}, {MMI_FIELD_FEATURE_DEFAULT, c.defaultOn}});
    EXPECT_TRUE(mmi_FeatureAllowed());
    EXPECT_EQ(mmi_FeatureOn(), c.on);
    EXPECT_EQ(Variable104(), c.on ? 1 : 0) << "written through";
  }
}

TEST_F(FeatureSwitchTest, SwitchingOnAndOff) {
  CurrentHeadRecord().channelEntry = 0;  // channel index 2
  mmi_HeadClassSet(1);
  Load({{MMI_FIELD_FEATURE_ALLOWED, 1}});
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_NoticesEnable();
    mmi_FeatureEndCheck();  // head class 1: started
  });
  ASSERT_TRUE(mmi_FeatureStarted());
  EXPECT_EQ(CallsOf([] { mmi_FeatureToggle(); }), (std::vector<std::string>{"ind 1 133 0", "ui_ShowPopupText 506"}));
  EXPECT_TRUE(mmi_FeatureOn());
  EXPECT_EQ(Variable104(), 1);
  EXPECT_EQ(mmi_FeatureIndex(), 3u);
  // Off: the forced reports go out while the feature is still on (the index
  // report is sent only while on).
  HeardList().clear();
  EXPECT_EQ(CallsOf([] { mmi_FeatureToggle(); }), (std::vector<std::string>{"ind 1 132 0", "ui_ShowPopupText 507"}));
  EXPECT_TRUE(Sent(FeatureNotices(), FsNotice{2, 3, 3, 0, 1})) << "forced index report";
  EXPECT_FALSE(mmi_FeatureOn());
  EXPECT_EQ(Variable104(), 0);
}

// With the gate on a falling level is held back unless the level check
// reports permission (the feature on and the head's permission byte set); a
// rising level is always taken. Without the gate every level is taken.
TEST_F(FeatureSwitchTest, LevelGate) {
  struct Step {
    uint8_t reading;  // 10 -> level 2, 50 -> 3, 90 -> 4
    bool featureOn;
    uint8_t stored;
  };
  struct Case {
    uint32_t gate;
    uint8_t headAllows;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {1, 1, {{10, false, 2}, {90, false, 4}, {50, false, 4}, {10, true, 2}}},
      {1, 0, {{90, true, 4}, {10, true, 4}}},
      {0, 0, {{90, false, 4}, {50, false, 3}, {10, false, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gate << " " << int{c.headAllows});
    CurrentHeadRecord().featureAllowed = c.headAllows;
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_BatteryRecordTestReset(); });
    Load({{MMI_FIELD_FEATURE_ALLOWED, 1}, {MMI_FIELD_FEATURE_LEVEL_GATE, c.gate}});
    EXPECT_EQ(mmi_FeatureStoredLevel(), MMI_FEATURE_LEVEL_NONE);
    for (const Step& s : c.steps) {
      if (s.featureOn != mmi_FeatureOn()) RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_FeatureToggle(); });
      Battery(s.reading);
      EXPECT_EQ(mmi_FeatureStoredLevel(), s.stored) << int{s.reading};
    }
  }
}

// Two request notifications within 2000 ms start the feature once, 2000 ms
// after the first; after the start each one runs the automatic check.
TEST_F(FeatureSwitchTest, StartsOnce2000MsAfterTheFirstRequestNotification) {
  CurrentHeadRecord().channelEntry = 1;  // channel index 4
  Variable104Set(1);  // no 0x1D01 value: the stored state, on
  Load({{MMI_FIELD_FEATURE_ALLOWED, 1}, {MMI_FIELD_FEATURE_INDEX, 1}});
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_NoticesEnable(); });
  ASSERT_TRUE(mmi_FeatureOn());
  const uint64_t first = kern_Now() / KERN_COUNTS_PER_MS;
  RequestNotification();
  tk::RunFor(1000);
  RequestNotification();
  tk::RunTo((first + MMI_FEATURE_START_MS - 30) * KERN_COUNTS_PER_MS);
  EXPECT_FALSE(mmi_FeatureStarted());
  tk::RunTo((first + MMI_FEATURE_START_MS + 30) * KERN_COUNTS_PER_MS);
  EXPECT_TRUE(mmi_FeatureStarted());
  // The automatic check at the start reported the index (index setting on).
  EXPECT_TRUE(Sent(FeatureNotices(), FsNotice{2, 3, 5, 0, 0}));
  tk::RunFor(3000);
  EXPECT_EQ(mmi_FeatureStartStaleExpiries(), 0u);
  // Started: the next notification checks again at once (a new index).
  CurrentHeadRecord().channelEntry = 2;  // channel index 5
  HeardList().clear();
  RequestNotification();
  tk::RunFor(20);
  EXPECT_TRUE(Sent(FeatureNotices(), FsNotice{2, 3, 6, 0, 0}));
}

TEST_F(FeatureSwitchTest, StaleStartExpiryIsDropped) {
  Load({{MMI_FIELD_FEATURE_ALLOWED, 1}});
  // An expiry already posted when the start has run and deleted the timer.
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_FeatureAutoCheck();
    mmi_FeatureStartExpireNow();
    mmi_FeatureStart();
  });
  tk::RunFor(MMI_FEATURE_START_MS + 100);
  EXPECT_EQ(mmi_FeatureStartStaleExpiries(), 1u);
}

// The start by head class and 0x1D01 state: the start steps and the start
// flag (with the feature on, a start flag of 1 makes the activity report go
// out: a live type-8 notice).
TEST_F(FeatureSwitchTest, StartByHeadClassAnd1D01State) {
  struct Case {
    const char* name;
    uint32_t clear1D01, classNot1, active, busy, startFlagSetting;
    bool started, activityReported, resetReported;
  };
  const Case cases[] = {
      {"no 0x1D01 value, active only: A xor B", 1, 1, 1, 0, 0, true, true, false},
      {"no 0x1D01 value, active and busy", 1, 1, 1, 1, 1, true, false, false},
      {"no 0x1D01 value, head class 1", 1, 0, 0, 1, 0, false, true, false},
      {"0x1D01 value: the start flag setting", 0, 1, 1, 1, 1, true, true, true},
      {"0x1D01 value: start flag clear", 0, 1, 1, 0, 0, true, false, true},
      {"0x1D01 value, head class 1", 0, 0, 0, 0, 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State1D01Set(c.clear1D01);
    // The supervision of the current head: phase 1 is active; state 1 runs.
    HeadState* hs = mmi_HeadStateCurrent();
    ASSERT_NE(hs, nullptr);
    hs->supervision[7] = c.active;
    hs->supervision[2] = c.busy;
    mmi_HeadClassSet(c.classNot1 != 0 ? 0 : 1);
    Variable104Set(1);  // on while no 0x1D01 value holds
    Load({{MMI_FIELD_FEATURE_ALLOWED, 1},
          {MMI_FIELD_FEATURE_KEEP, 0},
          {MMI_FIELD_FEATURE_DEFAULT, 1},
          {MMI_FIELD_FEATURE_RESET_START, 1},
          {MMI_FIELD_FEATURE_MODE_START, 1},
          {MMI_FIELD_FEATURE_START_FLAG, c.startFlagSetting}});
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_EventRecordsTestReset();
      mmi_NoticesEnable();
    });
    mmi_EventRecordTap(nullptr);
    ASSERT_TRUE(mmi_FeatureOn());
    HeardList().clear();
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_FeatureStart(); });
    tk::RunFor(20);
    const std::vector<FsNotice> sent = FeatureNotices();
    EXPECT_EQ(mmi_FeatureStarted(), c.started);
    EXPECT_EQ(Sent(sent, FsNotice{2, 8, 49, c.busy, 0}), c.activityReported);
    EXPECT_EQ(Sent(sent, FsNotice{2, 9, 0, 0, 0}), c.resetReported);
    EXPECT_TRUE(Sent(sent, FsNotice{2, 10, 1, 0, 0})) << "mode report at start";
  }
}

// The switch loads at the engine start, when codeplug instance 2 and the
// persistent store are readable: a radio whose feature was on starts again
// with it on.
using FeatureSwitchStartTest = Mode2RadioTest;

TEST_F(FeatureSwitchStartTest, LoadsAtTheEngineStart) {
  EXPECT_FALSE(mmi_FeatureAllowed()) << "the factory codeplug does not allow the feature";
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == MMI_FIELD_FEATURE_ALLOWED) v.number = 1;
  });
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    const uint8_t on = 1;
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(MMI_NV_FEATURE, &on, 1);
    nv_EndUpdate(nullptr);
  });
  tk::RunFor(500);
  tk::MachineReset();
  bootldr_PowerUpLetterSet('-');
  BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  tk::RunFor(500);
  EXPECT_TRUE(mmi_FeatureAllowed());
  EXPECT_TRUE(mmi_FeatureOn());
  EXPECT_FALSE(mmi_FeatureStarted());
}

}  // namespace
