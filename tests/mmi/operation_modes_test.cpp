// Normal operation: mode 6's key pipeline (gates, report, routes), the key
// report's mapping and bytes, mode 4's start screens and start key check,
// the operation message table, the condition report, the platform
// information, and a booted radio reaching mode 6 through its start screen.
#include <gtest/gtest.h>

#include "mmi/heads/supervision.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/node_id.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/service_modes.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/event_records.h"
#include "pers/core/pers_startup.h"
#include "platform/board/boot_loader.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/doubles/ui/popups_tap.h"
#include "tests/doubles/ui/screens_text_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "ui/display/frame_buffer.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/lists/key_repeat.h"
#include "tests/ui/ui_taps.h"

namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// A 12-byte engine event of id, in a static buffer.
TaskMessage* EngineEvent(uint16_t id) {
  alignas(8) static uint8_t buf[12];
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  m->size = sizeof buf;
  m->id = id;
  return m;
}

Calls& Popups() {
  static Calls popups;
  return popups;
}

class OperationTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    mmi_EngineModeStore(MMI_MODE_OPERATION);
    mmi_StartupModesTestSet(2, false);
    ui_TestTapsReset();
    static Calls* calls;
    calls = &calls_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION) calls->push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value));
    });
    ui_PopupTapSet([](const PopupMessage& m, const char*) { Popups().push_back(std::to_string(m.request.textId)); });
    ui_DisplayTestSetType(1);  // a display is present
    TapBoth();
    Clear();
  }
  void TearDown() override {
    UntapBoth();
    mmi_EventRecordTap(nullptr);
    ui_PopupTapSet(nullptr);
    mmi_LightModeSet(0);
    mmi_StartupModesTestSet(2, false);
    ui_DisplayTestSetType(UI_DISPLAY_NONE);
    BootedTest::TearDown();
  }
  void Clear() {
    calls_.clear();
    Popups().clear();
    HeardList().clear();
    tk::ClearLogs();
    hal_PlaceholdersClear();
  }
  static void Engine(std::function<void()> fn) {
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
  }
  static void Key(uint32_t code, uint32_t action, uint8_t held = 0) {
    static KeyEvent k;
    k = KeyEvent{code, action, 12, held, 0};
    Engine([] { mmi_ModeEvent(k); });
  }
  // The key reports the PERS task received: "number action".
  static Calls Reports() {
    Calls out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_KEY_PRESS_REPORT))
      out.push_back(std::to_string(sys_GetBe32(h.body.data() + 8)) + " " + std::to_string(sys_GetBe32(h.body.data() + 4)));
    return out;
  }
  Calls calls_;
};

// ---- Key report -------------------------------------------------------------------------

// Every code 0..31 with every action 0..4: the number and the action sent.
TEST_F(OperationTest, KeyReportMapping) {
  for (uint32_t code = 0; code < 32; code++) {
    for (uint32_t action = 0; action <= 4; action++) {
      SCOPED_TRACE(code * 10 + action);
      int32_t want = -1;
      uint32_t wantAction = action;
      if (code >= 1 && code <= 12) want = static_cast<int32_t>(code + 10);
      if (code == 13) want = 30;
      if (code == 14) want = 31;
      if (code >= 15 && code <= 22) want = static_cast<int32_t>(code - 12);
      if (code == 23) want = 0;
      if (code == 24) want = 1;
      if (code == 25 && action == 4) {
        want = 2;
        wantAction = 3;
      }
      if (code == 28) want = 32;
      if (code == 29) want = 33;
      uint32_t a = action;
      uint32_t number = 99;
      EXPECT_EQ(mmi_KeyReportNumber(code, &a, &number), want >= 0);
      if (want >= 0) {
        EXPECT_EQ(number, static_cast<uint32_t>(want));
        EXPECT_EQ(a, wantAction);
      }
    }
  }
  // The bytes of one report: key 5 released; the action keeps its low 8 bits.
  Engine([] { mmi_KeyReport(5, 1); });
  Engine([] { mmi_KeyReport(25, 4); });
  Engine([] { mmi_KeyReport(14, 0x102); });
  Engine([] { mmi_KeyReport(26, 0); });
  const auto sent = HeardOf(TASK_PERS, MSG_ID_KEY_PRESS_REPORT);
  ASSERT_EQ(sent.size(), 3u);
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  EXPECT_EQ(sent[0].body, (Bytes{n, p, n, p, 0, 0, 0, 1, 0, 0, 0, 15}));
  EXPECT_EQ(sent[1].body, (Bytes{n, p, n, p, 0, 0, 0, 3, 0, 0, 0, 2}));
  EXPECT_EQ(sent[2].body, (Bytes{n, p, n, p, 0, 0, 0, 2, 0, 0, 0, 31}));
}

// ---- Mode 6 key pipeline ------------------------------------------------------------------

struct KeyCase {
  const char* name;
  uint32_t code;
  uint32_t action;
  uint8_t held;
  bool locked;        // the keypad lock blocks the key
  bool lightMode2;
  int32_t supervision;  // -1 none active, else the last state
  uint32_t power;       // power state (2 running)
  Calls reports;        // "number action"
  bool screen;          // reached the focused screen
  Calls feedback;       // indications raised and popups ("popup n")
  Calls made;           // supervision states sent ("mmi_SupervisionStateSet n")
  uint32_t modeAfter;
};

TEST_F(OperationTest, KeyPipeline) {
  const uint32_t M6 = MMI_MODE_OPERATION;
  const std::vector<KeyCase> cases = {
      {"held does nothing", 5, 0, 1, false, false, -1, 2, {}, false, {}, {}, M6},
      {"digit press", 5, 0, 0, false, false, -1, 2, {"15 0"}, true, {}, {}, M6},
      {"digit release", 5, 1, 0, false, false, -1, 2, {"15 1"}, true, {}, {}, M6},
      {"back key", 13, 0, 0, false, false, -1, 2, {"30 0"}, true, {}, {}, M6},
      {"programmable key with a slot", 17, 0, 0, false, false, -1, 2, {"5 0"}, true, {}, {}, M6},
      {"programmable key 18 (button 1)", 18, 0, 0, false, false, -1, 2, {"6 0"}, true, {}, {}, M6},
      {"position switch", 23, 0, 0, false, false, -1, 2, {"0 0"}, true, {}, {}, M6},
      {"power key pressed", 25, 0, 0, false, false, -1, 2, {}, false, {}, {}, M6},
      {"repeating key press", 28, 0, 0, false, false, -1, 2, {"32 0"}, true, {"ind 1 5"}, {}, M6},
      {"repeating key long", 29, 3, 0, false, false, -1, 2, {"33 3"}, false, {}, {}, M6},
      {"code 0", 0, 0, 0, false, false, -1, 2, {}, false, {"ind 1 6"}, {}, M6},
      {"light mode 2 press", 5, 0, 0, false, true, -1, 2, {}, false, {"ind 1 6"}, {}, M6},
      {"light mode 2 release", 5, 1, 0, false, true, -1, 2, {}, false, {}, {}, M6},
      {"light mode 2 switch release", 23, 1, 0, false, true, -1, 2, {"0 1"}, true, {}, {}, M6},
      {"light mode 2 switch press", 23, 0, 0, false, true, -1, 2, {}, false, {"ind 1 6"}, {}, M6},
      {"locked press", 5, 0, 0, true, false, -1, 2, {}, false, {"popup 286"}, {}, M6},
      {"locked release", 5, 1, 0, true, false, -1, 2, {}, false, {}, {}, M6},
      // Digit 5 is programmable button 10: the supervision's key gate lets
      // its press and release on.
      {"supervision 2 release", 5, 1, 0, false, false, 2, 2, {"15 1"}, true, {"ind 1 5"},
       {"mmi_SupervisionStateSet 0"}, M6},
      {"supervision 0 release", 5, 1, 0, false, false, 0, 2, {"15 1"}, true, {}, {"mmi_SupervisionStateSet 2"}, M6},
      {"supervision 2 press", 5, 0, 0, false, false, 2, 2, {"15 0"}, true, {}, {}, M6},
      {"supervision 3 press", 5, 0, 0, false, false, 3, 2, {"15 0"}, true, {}, {}, M6},
      {"supervision switch press", 23, 0, 0, false, false, 1, 2, {"0 0"}, true, {}, {"mmi_SupervisionStateSet 4"}, M6},
      {"reduced soft key", 13, 0, 0, false, false, -1, 0, {"30 0"}, false, {"ind 1 111"}, {}, M6},
      {"reduced digit", 5, 0, 0, false, false, -1, 0, {"15 0"}, false, {"ind 1 111"}, {}, M6},
      // Last: the power key's hold and the power-down they start go on.
      {"power button", 27, 0, 0, false, false, -1, 2, {}, false, {}, {}, M6},
      {"power key held long", 25, 4, 0, false, false, -1, 2, {"2 3"}, false, {"ind 1 14"}, {}, MMI_MODE_POWER_DOWN},
      {"light mode 2 power", 25, 4, 0, false, true, -1, 2, {"2 3"}, false, {"ind 1 14"}, {}, MMI_MODE_POWER_DOWN},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    mmi_EngineModeStore(M6);
    mmi_StartupModesTestSet(c.power, false);
    mmi_LightModeSet(c.lightMode2 ? 2 : 0);
    // Locked for another reason than the user's lock: every key is blocked.
    Engine([locked = c.locked] {
      mmi_LockBitsClear(~0u);
      if (locked) mmi_LockBitsSet(1);
    });
    // The supervision: enabled on the current head, its last state given.
    Engine([] { mmi_SupervisionReset(); });
    CurrentHeadRecord().supervision[3] = c.supervision >= 0 ? 1 : 0;
    CurrentHeadRecord().supervision[2] = 0;
    if (c.supervision > 0) {
      static std::vector<uint8_t> b;
      b.assign(16, 0);
      auto* m = reinterpret_cast<TaskMessage*>(b.data());
      m->size = 16;
      b[8] = b[10] = sys_LocalNodeId();
      sys_PutBe32(b.data() + 12, static_cast<uint32_t>(c.supervision));
      Engine([] { mmi_SupervisionStateNotify(reinterpret_cast<TaskMessage*>(b.data())); });
    }
    Clear();
    Key(c.code, c.action, c.held);
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(tk::LogCount(UI_LOG_NO_FOCUS) != 0, c.screen);
    Calls feedback = calls_;
    for (const std::string& p : Popups()) feedback.push_back("popup " + p);
    EXPECT_EQ(feedback, c.feedback);
    for (const std::string& call : c.made) {
      ASSERT_EQ(call.rfind("mmi_SupervisionStateSet ", 0), 0u) << call;
      const auto sent = HeardOf(TASK_PERS, 0x1C5D);
      ASSERT_FALSE(sent.empty()) << call;
      EXPECT_EQ(std::to_string(sys_GetBe32(sent.back().body.data() + 4)), call.substr(24)) << call;
    }
    EXPECT_EQ(mmi_EngineMode(), c.modeAfter);
  }
}

// A blocked press without a display gives reject feedback instead of the
// popup; the long press of the lock key passes and its release is consumed.
TEST_F(OperationTest, KeypadLockGate) {
  // The user's lock with digits and keys 13..16 blocked, key 14 its key.
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == 0x2E107 || v.id == 0x2E108 || v.id == MMI_FIELD_LOCK_KEY_14) v.number = 1;
  });
  Engine([] { mmi_KeypadLockSet(1, 0); });
  ui_DisplayTestSetType(UI_DISPLAY_NONE);
  Key(5, 0);
  EXPECT_EQ(calls_, Calls{"ind 1 6"});
  EXPECT_TRUE(Popups().empty());
  // The lock key held long unlocks, once per hold; held again it locks.
  Engine([] {
    EXPECT_TRUE(mmi_KeyAllowed(14, 3, 0));
    EXPECT_EQ(mmi_KeypadLockState(), 0u);
    EXPECT_TRUE(mmi_KeyAllowed(14, 3, 0));
    EXPECT_EQ(mmi_KeypadLockState(), 0u);
    EXPECT_TRUE(mmi_KeyAllowed(14, 0, 0));
    EXPECT_TRUE(mmi_KeyAllowed(14, 3, 0));
    EXPECT_EQ(mmi_KeypadLockState(), 1u);
  });
  Clear();
  EXPECT_FALSE(mmi_KeyAllowed(14, 1, 0));
  EXPECT_TRUE(calls_.empty()) << "the release after the long press is consumed silently";
  EXPECT_FALSE(mmi_KeyAllowed(14, 1, 0));
  EXPECT_EQ(calls_, Calls{"ind 1 6"}) << "a second blocked release is refused";
}

// Key 28 pressed, the repeat tick, then released: accept, the 500 ms
// restart with accept, the repeat stop; the tick without the key down
// schedules the next repeat.
TEST_F(OperationTest, RepeatingKeyAndTick) {
  const auto tick = [] { Engine([] { mmi_OperationMessage(EngineEvent(0x8004)); }); };
  Key(28, 0);
  tick();
  EXPECT_EQ(calls_, (Calls{"ind 1 5", "ind 1 5"}));
  Engine([] { EXPECT_TRUE(ui_KeyRepeatRunning()); });
  Key(28, 1);
  Engine([] { EXPECT_FALSE(ui_KeyRepeatRunning()); });
  Clear();
  tick();
  EXPECT_TRUE(calls_.empty());
  Engine([] { EXPECT_TRUE(ui_KeyRepeatRunning()); });
}

// ---- Messages ---------------------------------------------------------------------------

TEST_F(OperationTest, OperationMessageTable) {
  static std::vector<uint16_t> delivered;
  UiTextTap tap{};
  tap.deliver = [](const TaskMessage* m) { delivered.push_back(m->id); };
  ui_ScreensTextTapSet(tap);
  struct Case {
    uint16_t id;
    bool flag;
    bool deliver;
  };
  const std::vector<Case> cases = {
      {0x8005, false, true}, {0x800E, false, true}, {0x8010, false, false}, {0x8021, false, false},
      {0x8021, true, true},  {0x805A, false, false}, {0x805A, true, true},  {0x8027, false, true},
      {0x802B, false, false}, {0x805B, true, true},  {0x8040, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id * 2 + c.flag);
    mmi_OperationFlagSet(c.flag ? 1 : 0);
    delivered.clear();
    static uint16_t id;
    id = c.id;
    Engine([] { mmi_OperationMessage(EngineEvent(id)); });
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), c.id) == 1, c.deliver);
  }
  ui_ScreensTextTapSet(UiTextTap{});
}

// A notification from sender port 6 is not routed to a head unless it is
// 0x1C7F or 0x1D5F; a short one is logged and dropped.
TEST_F(OperationTest, HeadNotificationRouteDrops) {
  const uint8_t n = sys_LocalNodeId();
  static Bytes buf;
  const auto route = [&](uint16_t id, uint8_t port, uint32_t size) {
    buf.assign(std::max<uint32_t>(size, 8), 0);
    reinterpret_cast<TaskMessage*>(buf.data())->size = static_cast<uint16_t>(size);
    reinterpret_cast<TaskMessage*>(buf.data())->id = id;
    if (size >= 12) {
      buf[8] = n;
      buf[9] = port;
      buf[10] = n;
    }
    static bool out;
    Engine([] { out = mmi_HeadNotificationRoute(reinterpret_cast<TaskMessage*>(buf.data())); });
    return out;
  };
  EXPECT_FALSE(route(0x1C5C, 6, 24));
  EXPECT_TRUE(route(0x1C5C, 0, 10));
  EXPECT_EQ(tk::LogCount(MMI_LOG_OPERATION_SHORT), 1u);
}

// Condition 1 twice sends one 0x1CC5; back to 0 sends 0.
TEST_F(OperationTest, ConditionReportOnce) {
  Engine([] { mmi_ConditionSet(1); });
  Engine([] { mmi_ConditionSet(1); });
  EXPECT_TRUE(mmi_HoldActive()) << "hold bit 4";
  Engine([] { mmi_ConditionSet(0); });
  EXPECT_FALSE(mmi_HoldActive());
  const auto sent = HeardOf(TASK_PERS, MSG_ID_CONDITION_REPORT);
  ASSERT_EQ(sent.size(), 2u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (Bytes{n, 0, n, sys_LocalPortId(), 1, 0, 0, 0}));
  EXPECT_EQ(sent[1].body[4], 0);
}

// 0x1C7D: kinds 0 and 3 with their names (a 40-character name cut at 32),
// other kinds empty; 0x1C7C carries the kind at 12.
TEST_F(OperationTest, PlatformInformation) {
  const std::string original = sys_PlatformName();
  sys_PlatformNameSet("KR");
  // 40 characters that the board still reads as row 1 (digit at 12).
  const std::string forty = "ABCDEFGHIJKL1-" + std::string(26, 'N');
  static std::string keep;
  keep = forty;
  Engine([] { mmi_PostPlatformInfo(TASK_PERS, 3, 1, 0); });
  sys_PlatformNameSet(keep.c_str());
  Engine([] { mmi_PostPlatformInfo(TASK_PERS, 3, 1, 0); });
  Engine([] { mmi_PostPlatformInfo(TASK_PERS, 4, 2, 3); });
  Engine([] { mmi_PostPlatformInfo(TASK_PERS, 4, 2, 7); });
  const auto sent = HeardOf(TASK_PERS, MSG_ID_PLATFORM_INFO);
  ASSERT_EQ(sent.size(), 4u);
  const uint8_t n = sys_LocalNodeId();
  Bytes first(80, 0);
  first[0] = 3;
  first[1] = 1;
  first[2] = n;
  first[9] = 2;
  first[10] = 'K';
  first[11] = 'R';
  EXPECT_EQ(sent[0].body, first);
  EXPECT_EQ(sent[1].body[9], 32);
  EXPECT_EQ(std::string(sent[1].body.begin() + 10, sent[1].body.begin() + 42), forty.substr(0, 32));
  EXPECT_EQ(sent[1].body[42], 0);
  const std::string instance = sys_InstanceName();
  EXPECT_EQ(sent[2].body[7], 3);
  EXPECT_EQ(sent[2].body[9], std::min<size_t>(instance.size(), 32));
  EXPECT_EQ(sent[3].body[9], 0);
  sys_PlatformNameSet(original.c_str());
  Engine([] { mmi_PostPlatformInfoRequest(4); });
  const auto asked = HeardOf(TASK_PERS, MSG_ID_PLATFORM_INFO_REQUEST);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].body, (Bytes{n, 0, n, 0, 0, 0, 0, 4}));
}

// ---- Mode 4 ------------------------------------------------------------------------------

// Upgrade description valid or not x key 18 seen x reduced light: the start
// screen event and the start key check's first request.
TEST_F(OperationTest, StartOfOperationScreens) {
  BuildChangedInstance(2, [](FcValue&) {});  // start of operation reads the clock setting
  static std::vector<uint16_t> delivered;
  UiTextTap tap{};
  tap.deliver = [](const TaskMessage* m) { delivered.push_back(m->id); };
  ui_ScreensTextTapSet(tap);
  struct Case {
    bool upgrade;
    bool key18;
    uint32_t power;  // 0: reduced
    uint16_t event;  // 0 none
    bool waits;
  };
  const std::vector<Case> cases = {
      {true, false, 2, 0x8028, false}, {true, true, 2, 0x8028, false}, {false, true, 2, 0x8029, false},
      {false, false, 2, 0x8027, true}, {true, true, 0, 0, false},      {false, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upgrade * 100 + c.key18 * 10 + c.power);
    // The upgrade description: the notice record's word at 20.
    static std::vector<uint8_t> notice;
    notice.assign(MMI_RECORD_1D15_SIZE, 0);
    reinterpret_cast<TaskMessage*>(notice.data())->size = MMI_RECORD_1D15_SIZE;
    reinterpret_cast<TaskMessage*>(notice.data())->id = MSG_ID_RECORD_1D15;
    notice[23] = c.upgrade ? 7 : 0;
    Engine([] { mmi_OnNotify1D15(reinterpret_cast<const TaskMessage*>(notice.data())); });
    mmi_StartupModesTestSet(c.power, false);
    mmi_DisplayOptionSet(1);
    Engine([] { mmi_KeySeenClear(); });
    if (c.key18) Key(18, 0, 1);
    mmi_EngineModeStore(MMI_MODE_STARTUP_SCREEN);
    Engine([] {
      mmi_OperationInit();
      mmi_UserLockInit();
      ui_Stop(UI_START_NORMAL);  // each case starts the screens afresh
    });
    delivered.clear();
    Clear();
    Engine([] { mmi_EngineModeSet(MMI_MODE_START_OPERATION, false); });
    const bool startScreen = std::any_of(delivered.begin(), delivered.end(),
                                         [](uint16_t id) { return id >= 0x8027 && id <= 0x8029; });
    if (c.event != 0) {
      EXPECT_EQ(std::count(delivered.begin(), delivered.end(), c.event), 1);
    } else {
      EXPECT_FALSE(startScreen);
      EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_SESSION_END).size(), 1u) << "the session ends at once";
      EXPECT_EQ(mmi_EngineMode(), static_cast<uint32_t>(MMI_MODE_OPERATION));
    }
    EXPECT_EQ(mmi_StartKeyState(), c.waits ? 1 : 0);
    EXPECT_EQ(HeardOf(TASK_PERS, 0x1CBE).size(), c.waits ? 0u : 1u);
  }
  ui_ScreensTextTapSet(UiTextTap{});
}

// The start key timer: 1000 ms, then 0x1CBE with 10 (no key 18, letter not
// '+') or 8 (key 18 seen); an answer in state 2 confirms.
TEST_F(OperationTest, StartKeyCheckTimer) {
  struct Case {
    bool key18;
    uint32_t value;
    int32_t state;
  };
  for (const Case& c : {Case{false, 10, 0}, Case{true, 8, 2}}) {
    SCOPED_TRACE(c.value);
    Engine([] { mmi_KeySeenClear(); });
    if (c.key18) Key(18, 0, 1);
    Clear();
    Engine([] { mmi_StartKeyCheckBegin(true); });
    tk::RunFor(900);
    EXPECT_TRUE(HeardOf(TASK_PERS, 0x1CBE).empty());
    tk::RunFor(200);
    const auto asked = HeardOf(TASK_PERS, 0x1CBE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(sys_GetBe32(asked[0].body.data() + 4), c.value);
    EXPECT_EQ(mmi_StartKeyState(), c.state);
    EXPECT_EQ(tk::LogCount(MMI_LOG_START_KEY_STATE), 0u);
  }
  Engine([] { mmi_StartKeyAnswer(true); });
  EXPECT_EQ(mmi_StartKeyState(), 3);
  EXPECT_EQ(calls_, Calls{"ind 1 16"});
  // A restart of the check runs one timer from the restart; its expiry
  // outside state 1 (a refused answer in between) is logged and handled.
  Clear();
  Engine([] { mmi_StartKeyCheckBegin(true); });
  tk::RunFor(500);
  Engine([] { mmi_StartKeyCheckBegin(true); });
  tk::RunFor(700);
  EXPECT_TRUE(HeardOf(TASK_PERS, 0x1CBE).empty()) << "the first start's expiry is gone";
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_OperationFlagSet(1); });
  tk::RunFor(400);
  EXPECT_EQ(HeardOf(TASK_PERS, 0x1CBE).size(), 1u);
}

// The boot loader's restart letter '+': the start key check asks 9.
class StartKeyPlusTest : public tk::MachineTest {};

TEST_F(StartKeyPlusTest, PlusLetterAsksNine) {
  bootldr_PowerUpLetterSet('+');
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  TapBoth();
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_KeySeenClear();
    mmi_StartKeyCheckBegin(true);
  });
  tk::RunFor(1'100);
  const auto asked = HeardOf(TASK_PERS, 0x1CBE);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(sys_GetBe32(asked[0].body.data() + 4), 9u);
  EXPECT_EQ(mmi_StartKeyState(), 2);
  UntapBoth();
}

// ---- A booted radio ----------------------------------------------------------------------

// The factory codeplug's start: mode 4's start screen (item 72, empty
// texts) closes, the session ends (one 0x1D40 at the PERS task) and the
// user lock releases into mode 6; key 5 (board code 15) is reported as
// number 15 and reaches the home screen; key 25 held long powers off.
class NormalOperationRadioTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    UntapBoth();
    mmi_EngineModeTap(nullptr);
    tk::MachineTest::TearDown();
  }
};

std::vector<uint32_t>& OperationSeenModes() {
  static std::vector<uint32_t> modes;
  return modes;
}

TEST_F(NormalOperationRadioTest, StartScreenToModeSixAndKeys) {
  FirstStartWithFactoryCodeplug();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  OperationSeenModes().clear();
  mmi_EngineModeTap([](uint32_t mode) { OperationSeenModes().push_back(mode); });
  bootldr_PowerUpLetterSet('-');
  BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
  TapBoth();
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  tk::RunFor(2'000);
  EXPECT_EQ(OperationSeenModes(), (std::vector<uint32_t>{2, 4, 6}));
  EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_SESSION_END).size(), 1u);
  EXPECT_EQ(ui_TopScreenItem(), 1u) << "the home screen on top";
  HeardList().clear();
  // The board's key code message (0x804A): u32 code, u8 pressed.
  SendBytes(TASK_UIMMI_ENGINE, 0x804A, {0, 0, 0, 15, 1, 0, 0, 0});
  tk::RunFor(100);
  EXPECT_EQ(mmi_LastKeyCode(), 5u) << "the press reached the home screen";
  SendBytes(TASK_UIMMI_ENGINE, 0x804A, {0, 0, 0, 15, 0, 0, 0, 0});
  tk::RunFor(100);
  const auto reports = HeardOf(TASK_PERS, MSG_ID_KEY_PRESS_REPORT);
  ASSERT_FALSE(reports.empty());
  ASSERT_EQ(reports.size(), 3u) << "press, short press, release";
  for (const Heard& h : reports) EXPECT_EQ(sys_GetBe32(h.body.data() + 8), 15u);
  EXPECT_EQ(tk::LogCount(UI_LOG_NO_FOCUS), 0u);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeEvent(KeyEvent{25, 4, 12, 0, 0}); });
  tk::RunFor(50);
  EXPECT_EQ(OperationSeenModes().back(), static_cast<uint32_t>(MMI_MODE_POWER_DOWN));
}

}  // namespace
