// Start-up reports and modes: report sequences through the engine's handler
// (mode path, power state, messages, fault lines), the power notification,
// the mode 0 leave, the start-up screen's hold and the light mode changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "drivers/logical_inputs.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/remote_display.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "mmi/low/key_input.h"
#include "mmi/texts/ui_texts.h"
#include "mmi/ui_tasks.h"
#include "storage/nv_store.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "ui/status_bar/status_bar.h"
#include "tests/ui/ui_taps.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

// A notification addressed from and to a node.
struct StartNote {
  Bytes b;
  StartNote(uint16_t id, uint32_t size, uint8_t node) : b(size, 0) {
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = static_cast<uint16_t>(size);
    m->id = id;
    b[8] = node;
    b[9] = 8;
    b[10] = node;
  }
  StartNote& W(uint32_t at, uint32_t v) {
    sys_PutBe32(b.data() + at, v);
    return *this;
  }
  StartNote& B(uint32_t at, uint8_t v) {
    b[at] = v;
    return *this;
  }
  TaskMessage* m() const { return reinterpret_cast<TaskMessage*>(const_cast<uint8_t*>(b.data())); }
};

StartNote StartReport(uint32_t kindCode, uint32_t reduced, uint32_t light = 0, uint32_t service = 0, uint32_t display = 1) {
  return StartNote(0x1C6A, 36, sys_LocalNodeId()).W(12, kindCode).W(16, reduced).W(20, light).W(24, service).W(28, display).B(32, 1);
}

StartNote ModeReport(uint32_t kind, uint8_t source = 0, uint32_t code = 0, uint32_t range = 0) {
  return StartNote(0x1C6B, 28, sys_LocalNodeId()).W(12, kind).B(16, source).W(20, code).W(24, range);
}

StartNote Power(uint32_t subKind, uint8_t indicator = 1, uint8_t headId = 3, uint8_t node = 0) {
  return StartNote(0x1C00, 28, node != 0 ? node : sys_LocalNodeId()).W(12, subKind).B(17, indicator).B(18, headId).B(26, 9);
}

std::vector<uint32_t>& Modes() {
  static std::vector<uint32_t> modes;
  return modes;
}

class StartupModesTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    BuildChangedInstance(2, [this](FcValue& v) {
      if (v.id == MMI_FIELD_START_HOLD) v.number = hold_;
    });
    Fresh();
  }
  void TearDown() override {
    // A start that reached normal operation started the update entity
    // (0x1D40): its storage work ends before the machine stops.
    if (mmi_EngineMode() == MMI_MODE_OPERATION) tk::RunFor(2'000);
    UntapBoth();
    mmi_EngineModeTap(nullptr);
    mmi_EventRecordTap(nullptr);
    ui_TestTaps()->log = nullptr;
    BootedTest::TearDown();
  }
  // The engine as a start finds it: mode 0, no head, no report seen.
  void Fresh() {
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_EngineTestReset(); });
    ui_TestTapsReset();
    calls_.clear();
    ui_TestTaps()->log = &calls_;
    static Calls* calls;
    calls = &calls_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION) calls->push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value));
    });
    Modes().clear();
    mmi_EngineModeTap([](uint32_t mode) { Modes().push_back(mode); });
    TapBoth();
    tk::ClearLogs();
  }
  static void ToEngine(const StartNote& n) {
    static const StartNote* note;
    note = &n;
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeMessage(note->m()); });
    tk::RunFor(20);
  }
  static void Engine(std::function<void()> fn) {
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
  }
  bool Made(const std::string& call) const { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); }
  uint32_t hold_ = 1;
  Calls calls_;
};

// ---- Report sequences --------------------------------------------------------------

TEST_F(StartupModesTest, ReportSequences) {
  struct Row {
    const char* name;
    uint32_t kindCode;
    uint32_t reduced;
    std::vector<uint32_t> persKinds;
    std::vector<uint32_t> modes;
    int32_t state;
    uint32_t nameSends;   // 0x1CEB
    uint32_t readySends;  // 0x1CBF
    std::vector<uint32_t> logs;
  };
  const std::vector<Row> rows = {
      {"code 0, none", 0, 2, {0}, {2, 4, 6}, 2, 1, 1, {}},
      {"code 1, reduced 0", 1, 0, {0}, {2, 4, 6}, 0, 1, 1, {}},
      {"code 2, reduced 1, two operation reports", 2, 1, {0, 0}, {2, 4, 6}, 1, 1, 2, {}},
      {"code 2 then service B", 2, 2, {1}, {2, 8}, 2, 2, 0, {}},
      {"code 3 waits for service B", 3, 2, {1, 0}, {8}, 2, 2, 1, {}},
      {"code 4 waits, kind 2 then kind 1", 4, 0, {2, 1}, {9}, 0, 2, 0, {}},
      {"code 5 waits, kind 3, kind 9", 5, 1, {3, 9}, {7}, 1, 2, 0, {}},
      {"code 6: logged, a start-up screen without a head", 6, 2, {0}, {2, 4, 6}, 2, 1, 1,
       // Normal operation shares the head control: no head to tell.
       {MMI_LOG_HEAD_KIND_CODE, MMI_LOG_KIND_CODE_HIGH, MMI_LOG_REPORT_NO_HEAD, MMI_LOG_HEAD_NOTIFY_EARLY}},
  };
  const uint8_t n = sys_LocalNodeId();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fresh();
    ToEngine(StartReport(r.kindCode, r.reduced));
    for (const uint32_t kind : r.persKinds) ToEngine(ModeReport(kind));
    EXPECT_EQ(Modes(), r.modes);
    EXPECT_EQ(mmi_PowerRecord().state, r.state);
    EXPECT_EQ(mmi_PowerRecord().powerFlag, r.reduced <= 1 ? 1 : 0);
    EXPECT_EQ(mmi_StartKind(), r.kindCode);
    const std::vector<Heard> start = HeardOf(TASK_PERS, MSG_ID_START_MODE);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].body, (Bytes{n, 0, n, 0, 0, 0, 0, 0}));
    EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_PLATFORM_NAME).size(), r.nameSends);
    const std::vector<Heard> ready = HeardOf(TASK_PERS, 0x1CBF);
    ASSERT_EQ(ready.size(), r.readySends);
    if (!ready.empty()) {
      EXPECT_EQ(ready[0].body, (Bytes{n, 0, n, 0, 0, 0, 0, 0}));
    }
    // (The factory texts lack the record's default aliases, 319 and 320.
    // The engine's own logs only: the services a start of normal operation
    // sets going log their missing settings on this bare machine.)
    std::vector<uint32_t> logs;
    for (const HalLogRecord& l : tk::Logs())
      if (l.line != UI_LOG_TEXT_MISSING && l.line >= 1000 && l.line < 2000) logs.push_back(l.line);
    EXPECT_EQ(logs, r.logs);
  }
}

// The default start's words 2, 2, 0, 0, 1: the start-up screen, the record's
// values, no service copy; a second report only registers again (logged as
// a duplicate) and sends the platform name.
TEST_F(StartupModesTest, DefaultBootAndASecondReport) {
  EXPECT_FALSE(mmi_HeadClassIsTwo());
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_CLASS_UNKNOWN), 1u);
  ToEngine(StartReport(2, 2, 0, 0, 1));
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{2}));
  EXPECT_TRUE(mmi_HeadClassIsTwo());
  EXPECT_EQ(mmi_ReducedState(), 2u);
  EXPECT_EQ(mmi_DisplayOption(), 1u);
  EXPECT_FALSE(mmi_DisplayOptionZero());
  EXPECT_TRUE(mmi_PowerStateRunning());
  EXPECT_EQ(mmi_SavedMode(), 2u);
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_SERVICE_START).empty());
  ToEngine(StartReport(0, 1, 0, 0, 0));
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(mmi_ReducedState(), 2u) << "the first report's values stay";
  EXPECT_EQ(mmi_DisplayOption(), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_DUPLICATE), 1u);
  EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_PLATFORM_NAME).size(), 2u);
}

// Service option 1 sends the 12-byte 0x1C07 copy (the UILOW task hands it to
// the PERS task), and every later report does too.
TEST_F(StartupModesTest, ServiceOptionOnceOnAlwaysSent) {
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  ToEngine(StartReport(2, 2, 0, 1));
  ToEngine(StartReport(2, 2, 0, 0));
  const std::vector<Heard> copies = HeardOf(TASK_PERS, MSG_ID_SERVICE_START);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].body, (Bytes{n, p, n, p}));
}

// A report arriving in a later mode stores nothing and chooses nothing.
TEST_F(StartupModesTest, ReportInMode6OnlyRegisters) {
  mmi_EngineModeStore(MMI_MODE_OPERATION);
  ToEngine(StartReport(2, 0));
  EXPECT_TRUE(Modes().empty());
  EXPECT_EQ(mmi_EngineMode(), static_cast<uint32_t>(MMI_MODE_OPERATION));
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_START_MODE).empty());
  EXPECT_EQ(mmi_HeadCount(), 1u);
  EXPECT_EQ(mmi_PowerRecord().state, 0) << "the first report's reduced state";
}

// PERS-mode kind 0 every time: mode range, refreshes; kind 1 the first time:
// fault information and delivery; short reports are logged and dropped.
TEST_F(StartupModesTest, PersModeReportRows) {
  ToEngine(StartReport(3, 2));
  ToEngine(ModeReport(0, 0, 0, 6));
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{4, 6})) << "no start screen on this bare machine";
  EXPECT_TRUE(mmi_ModeChosen());
  EXPECT_TRUE(mmi_ModeRangeIsService());
  EXPECT_TRUE(mmi_OperationFlag());
  const uint8_t n = sys_LocalNodeId();
  EXPECT_FALSE(HeardOf(TASK_PERS, 0x1C6E).empty()) << "the head report of node " << int(n);
  EXPECT_FALSE(HeardOf(TASK_PERS, 0x1C76).empty()) << "the button values";
  EXPECT_EQ(mmi_RemoteDisplayState().peerNode, n) << "the local node is the remote display peer";
  ToEngine(ModeReport(0, 0, 0, 3));
  EXPECT_FALSE(mmi_ModeRangeIsService());

  Fresh();
  ToEngine(StartReport(3, 2));
  ToEngine(ModeReport(1, 4, 0x1234));
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{8}));
  EXPECT_EQ(mmi_FaultInfoCode(), 0x1234u);
  EXPECT_EQ(mmi_FaultInfoSource(), 4u);
  EXPECT_TRUE(Made("ui_EventDeliver 0x1C6B"));

  Fresh();
  ToEngine(StartReport(3, 2));
  StartNote shortReport = ModeReport(1);
  shortReport.b.resize(27);
  shortReport.m()->size = 27;
  ToEngine(shortReport);
  EXPECT_TRUE(Modes().empty());
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
  EXPECT_FALSE(mmi_ModeChosen());
}

// ---- Power state -------------------------------------------------------------------------

TEST_F(StartupModesTest, PowerNotification) {
  struct Row {
    const char* name;
    uint32_t subKind;
    int32_t state;   // before (2, or reported by a start-up report: 0 / 1)
    bool fromReport; // powerFlag set with the state
    int32_t after;
    Calls calls;
    bool group;    // the indications 0x36..0x3D may be raised after it (set clear before)
    bool notices;  // indication requests are taken after it (set clear before)
  };
  const std::vector<Row> rows = {
      {"0 running", 0, 2, false, 0, {"ind 1 112", "ind 1 105"}, true, false},
      {"0 in 1", 0, 1, false, 1, {}, false, false},
      {"0 in 1 reported", 0, 1, true, 0, {"ind 1 112", "ind 1 105"}, true, false},
      {"1 running", 1, 2, false, 1, {}, false, false},
      {"1 in 0", 1, 0, false, 1, {}, false, false},
      {"1 in 0 reported", 1, 0, true, 1, {}, false, false},
      {"2 in 0", 2, 0, true, 2, {"ind 0 112", "ind 1 105"}, false, true},
      {"13", 13, 2, false, 2, {"ind 1 76", "ui_ShowPopupText 0"}, false, false},
      {"14", 14, 0, false, 0, {"ind 1 77", "ui_ShowPopupText 76"}, false, false},
      {"15", 15, 2, false, 2, {"ind 1 112"}, false, false},
      {"16", 16, 2, false, 2, {"ind 0 112"}, false, false},
      {"3", 3, 1, false, 1, {}, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fresh();
    RegisterLocalHead();
    if (r.fromReport) {
      mmi_PowerStateFromReport(static_cast<uint32_t>(r.state));
    } else {
      mmi_StartupModesTestSet(static_cast<uint32_t>(r.state), true);
    }
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_GroupDisable();
      mmi_NoticesDisable();
    });
    calls_.clear();
    static StartNote note = Power(0);
    note = Power(r.subKind);
    Engine([] { mmi_PowerNotify(note.m()); });
    EXPECT_EQ(mmi_PowerRecord().state, r.after);
    EXPECT_EQ(calls_, r.calls);
    EXPECT_EQ(mmi_GroupEnabled(), r.group);
    EXPECT_EQ(mmi_NoticesEnabled(), r.notices);
    EXPECT_EQ(mmi_HeadStateOf(0)->displayPhase, r.subKind == 2 ? 2 : r.subKind) << "the head's display phase";
  }
  // The light hold follows 15 and 16; sub-kind 0 keeps the head id and
  // auxiliary byte, sub-kind 2 clears them.
  mmi_StartupModesTestSet(2, true);
  Engine([] { mmi_PowerNotify(Power(15).m()); });
  EXPECT_EQ(mmi_PowerRecord().lightHold, 1);
  Engine([] { mmi_PowerNotify(Power(0, 1, 3).m()); });
  EXPECT_EQ(mmi_PowerRecord().headId, 3);
  EXPECT_EQ(mmi_PowerRecord().auxFlag, 9);
  Engine([] { mmi_PowerNotify(Power(2).m()); });
  EXPECT_EQ(mmi_PowerRecord().headId, 0);
  EXPECT_EQ(mmi_PowerRecord().lightHold, 1);
}

// Sub-kind 2 restarts the radio only from state 1.
TEST_F(StartupModesTest, SwitchOnFromStateOneRestarts) {
  RegisterLocalHead();
  mmi_PowerStateFromReport(1);
  static StartNote note = Power(2);
  EXPECT_BOARD_RESET(Engine([] { mmi_PowerNotify(note.m()); }), HAL_RESET_SOFTWARE);
}

// Sub-kind 4: with a head not in phase 4 the switch-on is asked for and
// the 500 ms timer refreshes the heads; with every head in phase 4 it is
// switched on at once.
TEST_F(StartupModesTest, SwitchOnRequestAndItsTimer) {
  RegisterLocalHead();
  mmi_HeadClassSet(1);  // class 1: the notification leaves the display phase alone
  mmi_PowerStateFromReport(0);
  calls_.clear();
  Engine([] { mmi_PowerNotify(Power(4).m()); });
  EXPECT_FALSE(mmi_SwitchOnFlag());
  const std::vector<Heard> asks = HeardOf(TASK_PERS, 0x1C7E);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].body[0], sys_LocalNodeId());
  mmi_StartupModesTestSet(2, false);
  mmi_HeadStateOf(0)->displayPhase = 5;
  tk::RunFor(400);
  EXPECT_FALSE(Made("ind 0 112"));
  tk::RunFor(120);
  EXPECT_TRUE(Made("ind 0 112")) << "the power indication ends";
  EXPECT_EQ(mmi_HeadStateOf(0)->displayPhase, 2u);

  mmi_HeadClassSet(2);
  mmi_PowerStateFromReport(1);
  calls_.clear();
  Engine([] { mmi_PowerNotify(Power(4).m()); });
  EXPECT_TRUE(mmi_SwitchOnFlag());
  EXPECT_TRUE(mmi_PowerStateRunning());
  EXPECT_EQ(calls_, (Calls{"ind 0 112"}));
}

// Sub-kind 17 makes the reporting head current; the power key of the
// reduced state: restart prepared with a head id, then confirmed; without
// a head id mode 1.
TEST_F(StartupModesTest, HeadSwitchAndIdlePowerKey) {
  RegisterLocalHead();
  const uint8_t other = sys_LocalNodeId() == 7 ? 8 : 7;
  RegisterHead(other, 2);
  Engine([] { mmi_HeadActivate(0); });
  calls_.clear();
  static StartNote note = Power(17, 0, 0, other);
  Engine([] { mmi_PowerNotify(note.m()); });
  EXPECT_EQ(mmi_CurrentHeadIndex(), 1u);

  mmi_PowerStateFromReport(0);
  Engine([] { mmi_PowerNotify(Power(1, 0, 5).m()); });
  calls_.clear();
  Engine([] { mmi_IdlePowerKey(); });
  EXPECT_EQ(mmi_PowerRecord().pendingRestart, 1);
  EXPECT_EQ(calls_, (Calls{"ind 1 14"}));
  EXPECT_EQ(HeardOf(TASK_PERS, 0x1CC1).size(), 2u);
  calls_.clear();
  static bool barEnabled;
  Engine([] {
    ui_StatusBarDisable();
    mmi_NoticesDisable();
    mmi_IdlePowerKey();
    barEnabled = ui_StatusBarEnabled();
  });
  EXPECT_EQ(mmi_PowerRecord().pendingRestart, 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(mmi_NoticesEnabled()) << "indication requests are taken again";
  EXPECT_TRUE(barEnabled) << "the status bar is enabled again";
  EXPECT_EQ(HeardOf(TASK_PERS, 0x1C88).size(), 1u);
}

// ---- Mode 0 leave, the start-up screen ----------------------------------------------------

TEST_F(StartupModesTest, LeavingMode0SamplesThePositionInput) {
  for (const bool asserted : {false, true}) {
    SCOPED_TRACE(asserted);
    Fresh();
    static uint32_t value;
    value = asserted ? 0 : io_InputMask(IO_INPUT_HOOK);
    RunOnTask(TASK_PERS, [] { io_InputApply(io_InputMask(IO_INPUT_HOOK), value); });
    ASSERT_EQ(io_IsInputAsserted(IO_INPUT_HOOK), asserted ? 1 : 0);
    ToEngine(StartReport(2, 2));
    EXPECT_EQ(mmi_StartInputAsserted(), asserted);
    EXPECT_EQ(mmi_StartInputUsed(), !asserted);
    // Not asserted: the position switch is reported pressed at position 1.
    const std::vector<Heard> keys = HeardOf(TASK_PERS, MSG_ID_REMOTE_KEY);
    ASSERT_EQ(keys.size(), asserted ? 0u : 1u);
    if (!asserted) {
      EXPECT_EQ(keys[0].body[4], 1) << "pressed";
      EXPECT_EQ(keys[0].body[14], 1) << "position";
    }
  }
}

// The start-up screen holds the screens (bit 2) when 0x22611 is 0, unless the
// power state is reduced with reduced state 1 or the start leaves the light off.
TEST_F(StartupModesTest, StartupScreenHold) {
  struct Row {
    const char* name;
    uint32_t field;
    uint32_t reduced;
    uint32_t light;
    uint8_t savedLightOff;
    bool hold;
  };
  const std::vector<Row> rows = {
      {"field 1", 1, 2, 0, 0, false},
      {"field 0", 0, 2, 0, 0, true},
      {"field 0, reduced 1", 0, 1, 0, 0, false},
      {"field 0, reduced 0", 0, 0, 0, 0, true},
      {"field 0, light off kept", 0, 2, 2, 1, false},
      {"field 0, light mode 2 not kept", 0, 2, 2, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    hold_ = r.field;
    BuildChangedInstance(2, [this](FcValue& v) {
      if (v.id == MMI_FIELD_START_HOLD) v.number = hold_;
    });
    static uint8_t saved;
    saved = r.savedLightOff;
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(MMI_NV_LIGHT_OFF, &saved, 1);
      nv_EndUpdate(nullptr);
    });
    Fresh();
    ToEngine(StartReport(2, r.reduced, r.light));
    EXPECT_EQ(Modes(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(mmi_HoldActive(), r.hold) << "hold bit 2";
  }
}

// The start-up screen without the settings instance (a machine booted
// without a codeplug) is a fatal stop.
class StartupWithoutSettingsTest : public BootedTest {};

TEST_F(StartupWithoutSettingsTest, StartupScreenIsFatal) {
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_EngineTestReset(); });
  static StartNote note = StartReport(2, 2);
  EXPECT_FATAL(RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeMessage(note.m()); }), MMI_FIELD_START_HOLD, 2u);
}

// The start-up screen's keys: reject feedback only for a press without held.
TEST_F(StartupModesTest, StartupScreenKeys) {
  const auto key = [this](uint32_t code, uint32_t action, uint8_t held) {
    calls_.clear();
    static KeyEvent k;
    k = KeyEvent{code, action, 12, held, 0};
    Engine([] { mmi_StartupScreenKey(k); });
    return Made("ind 1 6");
  };
  EXPECT_TRUE(key(5, 0, 0));
  EXPECT_FALSE(key(5, 1, 0));
  EXPECT_FALSE(key(5, 0, 1));
  EXPECT_FALSE(key(23, 0, 0));
}

// ---- Light mode -----------------------------------------------------------------------------

TEST_F(StartupModesTest, LightModeChange) {
  struct Row {
    uint32_t mode;
    bool reduced;
    uint32_t line;
    Calls calls;
  };
  const std::vector<Row> rows = {
      {1, false, 0, {"ind 1 0", "ui_ShowPopupText 136"}},
      {1, true, MMI_LOG_LIGHT_MODE1_REDUCED, {"ind 1 0", "ui_ShowPopupText 136"}},
      {2, false, 0, {"ind 1 0", "ui_ShowPopupText 109"}},
      {2, true, MMI_LOG_LIGHT_MODE2_REDUCED, {"ind 1 0", "ui_ShowPopupText 109"}},
      {0, true, 0, {}},
  };
  RegisterLocalHead();
  mmi_HeadClassSet(0);  // not class 2: mode 2 shows its popup
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode * 10 + r.reduced);
    mmi_StartupModesTestSet(r.reduced ? 0 : 2, true);
    mmi_HeadClassSet(0);
    calls_.clear();
    tk::ClearLogs();
    static uint32_t mode;
    mode = r.mode;
    Engine([] { mmi_LightModeChange(mode); });
    EXPECT_EQ(calls_, r.calls);
    EXPECT_EQ(tk::LogCount(r.line), r.line != 0 ? 1u : 0u);
    EXPECT_EQ(mmi_LightModeIsTwo(), r.mode == 2);
  }
  // Class 2 outside radio mode 6: the light goes off and stays off (NV 82).
  mmi_HeadClassSet(2);
  calls_.clear();
  Engine([] { mmi_LightModeChange(2); });
  EXPECT_TRUE(calls_.empty());
  uint8_t stored = 0;
  ASSERT_TRUE(nv_Read(MMI_NV_LIGHT_OFF, &stored, 1));
  EXPECT_EQ(stored, 1);
  EXPECT_TRUE(mmi_StartupLightOff());
  // Storing light mode 0 with the flag kept clears it in NV 82 too.
  Engine([] { mmi_LightModeSet(0); });
  ASSERT_TRUE(nv_Read(MMI_NV_LIGHT_OFF, &stored, 1));
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(mmi_LightOffSaved(), 0);
  // The restore in radio mode 6 with the flag kept: acknowledged, on again.
  mmi_HeadStateOf(0)->radioMode = 6;
  Engine([] { mmi_LightOffSave(1); });
  calls_.clear();
  Engine([] { mmi_LightOffRestore(); });
  EXPECT_EQ(calls_, (Calls{"ind 1 0", "ind 1 2", "ui_ShowPopupText 108"}));
}

}  // namespace
