// Backlight control on the virtual clock: the output map, the start-up
// settings, the timed mode with activity and holds, the toggles, suppression,
// levels asked for before start, and the stale timer expiry.
#include <gtest/gtest.h>

#include "tests/mmi/feedback_fixture.h"

namespace {

using Calls = std::vector<std::string>;

const Calls kOn2 = {"out A 2", "out D 2", "out K 2"};
const Calls kOff = {"out A 0", "out D 0", "out K 3"};

class BacklightTest : public FeedbackTest {
 protected:
  // Init from the codeplug and the store, then start in the given mode.
  void StartIn(uint32_t mode) {
    Do([=] {
      mmi_BacklightInit();
      mmi_BacklightModeSet(mode);
      mmi_BacklightStart();
    });
    Clear();
  }
  static bool Lit() {
    uint32_t d = 0, copy = 0, k = 0;
    mmi_BacklightOutputs(&d, &copy, &k);
    return d != 0;
  }
  static const BacklightState& S() { return *mmi_BacklightStateGet(); }
};

TEST_F(BacklightTest, OutputMap) {
  struct Case {
    uint32_t on, level, suppress, display, keypad;
    bool logged;
  };
  const Case cases[] = {
      {1, 1, 0, 1, 1, false}, {1, 2, 0, 2, 2, false}, {1, 3, 0, 3, 3, false}, {1, 7, 0, 2, 2, false},
      {1, 0, 0, 0, 3, true},  {0, 3, 0, 0, 3, false}, {1, 3, 4, 0, 3, false}, {0, 0, 0, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << " " << c.level << " " << c.suppress);
    tk::ClearLogs();
    const BacklightOutput o = mmi_BacklightMap(c.on, c.level, c.suppress);
    EXPECT_EQ(o.display, c.display);
    EXPECT_EQ(o.keypad, c.keypad);
    EXPECT_EQ(tk::LogCount(MMI_LOG_BACKLIGHT_LEVEL0), c.logged ? 1u : 0u);
  }
}

// The factory settings: timed mode (kept in the store from then on), level
// 2, 10 s, activity and holds enabled.
TEST_F(BacklightTest, StartUpSettings) {
  Do([] { mmi_BacklightInit(); });
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_TIMED);
  EXPECT_EQ(Var32(MMI_NV_BACKLIGHT_MODE), 1);
  EXPECT_EQ(S().level, 2u);
  EXPECT_EQ(S().timeoutMs, 10'000u);
  EXPECT_EQ(S().activityTurnsOn, 1);
  EXPECT_EQ(S().holdEnabled, 1);
  EXPECT_EQ(S().active, 0);
  EXPECT_EQ(S().pendingLevel, MMI_BACKLIGHT_NO_LEVEL);
  // The stored variables win over the codeplug; a stored level 0 is kept and
  // logged when it reaches the outputs.
  SetVar32(MMI_NV_BACKLIGHT_MODE, 2);
  SetVar32(MMI_NV_BACKLIGHT_LEVEL, 0);
  Do([] {
    mmi_BacklightInit();
    mmi_BacklightStart();
  });
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_ON);
  EXPECT_EQ(S().level, 0u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_BACKLIGHT_LEVEL0), 1u);
}

TEST_F(BacklightTest, CodeplugTimeouts) {
  struct Case {
    uint32_t seconds, level, mode, activity;
    uint32_t timeoutMs, wantLevel;
    uint8_t wantActivity;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 1000, 1, 0},                 // 0 s gives 1000 ms; level 0 reads as 1
      {1, 3, 0, 1, 1000, 3, 1},
      {4'294'967, 2, 1, 0, 4'294'967'000u, 2, 1},  // timed mode forces activity on
      {4'294'968, 2, 0, 0, 0xFFFFFFFFu, 2, 0},  // saturates instead of wrapping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Codeplug({{MMI_FIELD_BACKLIGHT_TIMEOUT, c.seconds},
              {MMI_FIELD_BACKLIGHT_LEVEL, c.level},
              {MMI_FIELD_BACKLIGHT_MODE, c.mode},
              {MMI_FIELD_ACTIVITY_LIGHTS, c.activity}});
    Engine([] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Invalidate(MMI_NV_BACKLIGHT_MODE);
      nv_EndUpdate(nullptr);
      mmi_BacklightInit();
    });
    EXPECT_EQ(S().timeoutMs, c.timeoutMs);
    EXPECT_EQ(S().level, c.wantLevel);
    EXPECT_EQ(S().mode, c.mode);
    EXPECT_EQ(S().activityTurnsOn, c.wantActivity);
  }
  // 1000 ms on the clock.
  Codeplug({{MMI_FIELD_BACKLIGHT_TIMEOUT, 0}});
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] { mmi_BacklightOnActivity(); });
  tk::RunFor(950);
  EXPECT_TRUE(Lit());
  tk::RunFor(100);
  EXPECT_FALSE(Lit());
}

// Timed mode: activity lights for the timeout; a hold keeps the light past
// it and the last release starts the timer again.
TEST_F(BacklightTest, TimedModeActivityAndHolds) {
  StartIn(MMI_BACKLIGHT_TIMED);
  EXPECT_EQ(Record([] { mmi_BacklightOnActivity(); }), kOn2);
  tk::RunFor(9'950);
  EXPECT_TRUE(Lit());
  Clear();
  tk::RunFor(100);
  EXPECT_EQ(calls_, kOff);

  EXPECT_EQ(Record([] { EXPECT_TRUE(mmi_BacklightHold(1)); }), kOn2);
  Do([] { EXPECT_TRUE(mmi_BacklightHold(1)); });
  tk::RunFor(30'000);
  EXPECT_TRUE(Lit());
  Do([] { EXPECT_TRUE(mmi_BacklightHold(0)); });
  tk::RunFor(30'000);
  EXPECT_TRUE(Lit()) << "one hold is left";
  Do([] { EXPECT_TRUE(mmi_BacklightHold(0)); });  // the last: the timer starts again
  EXPECT_FALSE(mmi_BacklightStateGet()->holdCount);
  tk::RunFor(9'950);
  EXPECT_TRUE(Lit());
  tk::RunFor(100);
  EXPECT_FALSE(Lit());
  // A release without a hold changes nothing.
  EXPECT_EQ(Record([] { EXPECT_FALSE(mmi_BacklightHold(0)); }), Calls{});
}

// A hold asked for while the control did not count it (before start) is not
// released later: only the holds that counted end, so another part's hold
// keeps the light on.
TEST_F(BacklightTest, UncountedHoldReleaseDoesNotEndAnotherHold) {
  Do([] { mmi_BacklightInit(); });
  bool callHold = true;
  Do([&] { callHold = mmi_BacklightHold(1); });  // not started: not counted
  EXPECT_FALSE(callHold);
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] { EXPECT_TRUE(mmi_BacklightHold(1)); });  // another part's hold
  Do([&] {
    if (callHold) (void)mmi_BacklightHold(0);  // the caller's rule: release only what counted
  });
  EXPECT_EQ(S().holdCount, 1u);
  tk::RunFor(20'000);
  EXPECT_TRUE(Lit());
  // With holds not counting (codeplug), nothing counts.
  Codeplug({{MMI_FIELD_HOLDS_COUNT, 0}});
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] { EXPECT_FALSE(mmi_BacklightHold(1)); });
  EXPECT_EQ(S().holdCount, 0u);
}

TEST_F(BacklightTest, ModeToggles) {
  StartIn(MMI_BACKLIGHT_ON);
  // Toggle 2 while on: off, popup 4, indication 34 off; stored.
  Calls want = kOff;
  want.insert(want.end(), {"ind 0 34 0", "ui_ShowPopupText 4"});
  EXPECT_EQ(Record([] { mmi_BacklightToggle(2); }), want);
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_OFF);
  EXPECT_EQ(Var32(MMI_NV_BACKLIGHT_MODE), 0);
  // Toggle 0 means 2: on, popup 3, indication 34 on.
  want = kOn2;
  want.insert(want.end(), {"ind 1 34 0", "ui_ShowPopupText 3"});
  EXPECT_EQ(Record([] { mmi_BacklightToggle(0); }), want);
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_ON);
  // Timed from on: lit by the restart, dark after the timeout.
  Do([] { mmi_BacklightToggle(1); });
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_TIMED);
  EXPECT_EQ(Var32(MMI_NV_BACKLIGHT_MODE), 1);
  tk::RunFor(10'100);
  EXPECT_FALSE(Lit());
  // Not started: the toggle does nothing.
  Do([] { mmi_BacklightStop(); });
  EXPECT_EQ(Record([] { mmi_BacklightToggle(1); }), Calls{});
  // Mode items.
  const std::pair<uint32_t, uint32_t> items[] = {{0, 1}, {1, 84}, {2, 85}};
  for (const auto& [mode, item] : items) {
    Do([m = mode] { mmi_BacklightModeSet(m); });
    EXPECT_EQ(mmi_BacklightModeItem(), item);
    EXPECT_EQ(mmi_BacklightModeFromItem(item), mode);
  }
  EXPECT_EQ(mmi_BacklightModeFromItem(7), MMI_BACKLIGHT_OFF);
}

TEST_F(BacklightTest, StartShowsTheModeAndOnForms) {
  Do([] {
    mmi_BacklightInit();
    mmi_BacklightModeSet(MMI_BACKLIGHT_ON);
  });
  Calls want = {"ind 1 34 1"};
  want.insert(want.end(), kOn2.begin(), kOn2.end());
  EXPECT_EQ(Record([] { mmi_BacklightStart(); }), want);
  // Off mode: no indication, dark.
  Do([] {
    mmi_BacklightInit();
    mmi_BacklightModeSet(MMI_BACKLIGHT_OFF);
  });
  EXPECT_EQ(Record([] { mmi_BacklightStart(); }), kOff);
  // ToTimed from off lights and times; On is not stored.
  Do([] { mmi_BacklightToTimed(); });
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_TIMED);
  tk::RunFor(10'100);
  EXPECT_FALSE(Lit());
  Do([] { mmi_BacklightOn(); });
  EXPECT_TRUE(Lit());
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_ON);
  EXPECT_EQ(Var32(MMI_NV_BACKLIGHT_MODE), 0);
  tk::RunFor(20'000);
  EXPECT_TRUE(Lit());
}

TEST_F(BacklightTest, SuppressAndSuspend) {
  StartIn(MMI_BACKLIGHT_ON);
  EXPECT_EQ(Record([] { mmi_BacklightSuppress(1); }), kOff);
  EXPECT_EQ(Record([] { mmi_BacklightApply(1); }), kOff) << "suppressed";
  // Unsuppress without restart: on again (mode on).
  EXPECT_EQ(Record([] { mmi_BacklightUnsuppress(1, 0); }), kOn2);

  // Timed mode: unsuppress without restart lights (mode not off) but no timer
  // runs; with restart the timer darkens it again.
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] {
    mmi_BacklightSuppress(2);
    mmi_BacklightUnsuppress(2, 0);
  });
  tk::RunFor(20'000);
  EXPECT_TRUE(Lit());
  Do([] {
    mmi_BacklightSuppress(2);
    mmi_BacklightUnsuppress(2, 1);
  });
  tk::RunFor(10'100);
  EXPECT_FALSE(Lit());

  // Suspend in timed mode: off mode, suppressed, the timer stopped; an
  // unsuppress with restart lights it (the mode stays off).
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] {
    mmi_BacklightOnActivity();
    mmi_BacklightSuspend(8);
  });
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_OFF);
  EXPECT_EQ(S().suppress, 8u);
  EXPECT_FALSE(Lit());
  Do([] { mmi_BacklightUnsuppress(8, 0); });
  EXPECT_FALSE(Lit()) << "off mode, no restart";
  Do([] { mmi_BacklightUnsuppress(0, 1); });
  EXPECT_TRUE(Lit());
  // Suspend while on keeps the light.
  StartIn(MMI_BACKLIGHT_ON);
  Do([] { mmi_BacklightSuspend(8); });
  EXPECT_TRUE(Lit());
  EXPECT_EQ(S().suppress, 0u);
}

TEST_F(BacklightTest, ForceAndRelease) {
  StartIn(MMI_BACKLIGHT_ON);
  EXPECT_EQ(Record([] { mmi_BacklightForce(3); }), (Calls{"out A 3", "out D 3", "out K 3"}));
  EXPECT_EQ(Record([] { mmi_BacklightApply(0); }), Calls{}) << "pinned";
  EXPECT_EQ(Record([] { mmi_BacklightSuppress(1); }), Calls{});
  EXPECT_EQ(Record([] { mmi_BacklightRelease(); }), kOff);
}

TEST_F(BacklightTest, Levels) {
  // Asked for before start: kept, applied and stored at start.
  Do([] {
    mmi_BacklightInit();
    mmi_BacklightModeSet(MMI_BACKLIGHT_ON);
    EXPECT_FALSE(mmi_BacklightLevelSet(3, 1));
  });
  EXPECT_EQ(S().pendingLevel, 3u);
  EXPECT_EQ(S().level, 2u);
  const Calls calls = Record([] { mmi_BacklightStart(); });
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Calls(calls.end() - 3, calls.end()), (Calls{"out A 3", "out D 3", "out K 3"}));
  EXPECT_EQ(S().level, 3u);
  EXPECT_EQ(S().pendingLevel, MMI_BACKLIGHT_NO_LEVEL);
  EXPECT_EQ(Var32(MMI_NV_BACKLIGHT_LEVEL), 3);
  // After start: 0 reads as 1; not persisted; dark light only remembers it.
  EXPECT_EQ(Record([] { EXPECT_TRUE(mmi_BacklightLevelSet(0, 0)); }), (Calls{"out A 1", "out D 1", "out K 1"}));
  EXPECT_EQ(mmi_BacklightLevel(), 1u);
  EXPECT_EQ(Var32(MMI_NV_BACKLIGHT_LEVEL), 3);
  Do([] { mmi_BacklightApply(0); });
  EXPECT_EQ(Record([] { EXPECT_TRUE(mmi_BacklightLevelSet(2, 0)); }), Calls{});
  EXPECT_EQ(mmi_BacklightMinLevel(), 1u);
}

// An expiry already posted when a key press restarts the timer is dropped:
// the light stays on for the whole new timeout.
TEST_F(BacklightTest, StaleExpiryAfterActivityDoesNotDarken) {
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] { mmi_BacklightOnActivity(); });
  const uint32_t stale = mmi_BacklightStaleExpiries();
  Do([] {
    mmi_BacklightExpireNow();    // the old timer ran out, its expiry queued
    mmi_BacklightOnActivity();   // a key press before the engine takes it
  });
  EXPECT_EQ(mmi_BacklightStaleExpiries(), stale + 1);
  EXPECT_TRUE(Lit());
  tk::RunFor(9'950);
  EXPECT_TRUE(Lit());
  tk::RunFor(100);
  EXPECT_FALSE(Lit());
}

// The expiry adopts a changed stored mode unless suppression bit 4 is set.
TEST_F(BacklightTest, ExpiryRereadsTheStoredMode) {
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] { mmi_BacklightOnActivity(); });
  SetVar32(MMI_NV_BACKLIGHT_MODE, 2);
  tk::RunFor(10'100);
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_ON);
  EXPECT_TRUE(Lit());
  StartIn(MMI_BACKLIGHT_TIMED);
  Do([] {
    mmi_BacklightOnActivity();
    mmi_BacklightSuppress(MMI_BACKLIGHT_SUPPRESS_KEEP_MODE);
    mmi_BacklightUnsuppress(0, 1);  // still suppressed, timer running
  });
  SetVar32(MMI_NV_BACKLIGHT_MODE, 2);
  tk::RunFor(10'100);
  EXPECT_EQ(S().mode, MMI_BACKLIGHT_TIMED);
}

}  // namespace
