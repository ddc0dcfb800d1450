// The MMI engine: the mode machine over a recording mode table, the shared
// message and key handlers, the refresh pacing and the platform name.
#include <gtest/gtest.h>

#include "mmi/heads/location_requests.h"
#include "mmi/heads/buttons.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/identity.h"
#include "core/reboot.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/low/uilow_task.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/event_records.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "ui/status_bar/status_bar.h"
#include "tests/ui/ui_taps.h"

namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// ---- A recording mode table: every operation notes "op mode [value]" ----------

Calls& Steps() {
  static Calls steps;
  return steps;
}

template <uint32_t M>
void RecEnter(int32_t prev) {
  Steps().push_back("enter " + std::to_string(M) + " " + std::to_string(prev));
}
template <uint32_t M>
int32_t RecLeave() {
  Steps().push_back("leave " + std::to_string(M));
  return static_cast<int32_t>(100 + M);
}
template <uint32_t M>
void RecEvent(const KeyEvent& key) {
  Steps().push_back("event " + std::to_string(M) + " " + std::to_string(key.code));
}
template <uint32_t M>
void RecMessage(const TaskMessage* m) {
  Steps().push_back("message " + std::to_string(M) + " " + std::to_string(m->id));
}
// Mode 5's enter goes on to mode 6 (as the access code entry does without a code).
void Enter5ThenSix(int32_t prev) {
  RecEnter<5>(prev);
  mmi_EngineModeSet(6, false);
}

#define REC_ROW(m) {RecEnter<m>, RecLeave<m>, RecEvent<m>, RecMessage<m>}
const MmiModeOps kRecording[MMI_MODES] = {
    REC_ROW(0), REC_ROW(1), REC_ROW(2), REC_ROW(3),
    REC_ROW(4), {Enter5ThenSix, RecLeave<5>, RecEvent<5>, RecMessage<5>},
    REC_ROW(6), REC_ROW(7), REC_ROW(8), REC_ROW(9), REC_ROW(10), REC_ROW(11), REC_ROW(12), REC_ROW(13),
};
#undef REC_ROW

// A message of id with body (from byte 8) in a static buffer.
TaskMessage* Make(uint16_t id, const Bytes& body) {
  static Bytes buf;
  buf.assign(8, 0);
  buf.insert(buf.end(), body.begin(), body.end());
  auto* m = reinterpret_cast<TaskMessage*>(buf.data());
  m->size = static_cast<uint16_t>(buf.size());
  m->id = id;
  return m;
}

// A notification body: the address (local node both ways), then payload.
Bytes NoteBody(const Bytes& payload, uint32_t size = 0) {
  const uint8_t n = sys_LocalNodeId();
  Bytes b = {n, 0, n, 0};
  b.insert(b.end(), payload.begin(), payload.end());
  if (size > 8 && b.size() < size - 8) b.resize(size - 8);
  return b;
}

Bytes WordBytes(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

class EngineModesTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    ui_TestTapsReset();
    calls_.clear();
    ui_TestTaps()->log = &calls_;
    static Calls* calls;
    calls = &calls_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION) calls->push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value));
    });
    TapBoth();
    tk::ClearLogs();
  }
  void TearDown() override {
    UntapBoth();
    mmi_EventRecordTap(nullptr);
    mmi_EngineModeTap(nullptr);
    mmi_EngineModeTableSet(nullptr);
    ui_TestTaps()->log = nullptr;
    mmi_StartupModesTestSet(2, false);
    BootedTest::TearDown();
  }
  static void Engine(std::function<void()> fn) {
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
  }
  void Clear() {
    calls_.clear();
    HeardList().clear();
    tk::ClearLogs();
    hal_PlaceholdersClear();
  }
  Calls calls_;
};

// ---- Mode machine --------------------------------------------------------------------

TEST_F(EngineModesTest, ModeSwitchesOverTheTable) {
  static std::vector<uint32_t> tapped;
  tapped.clear();
  mmi_EngineModeTap([](uint32_t mode) { tapped.push_back(mode); });
  mmi_EngineModeTableSet(kRecording);
  mmi_EngineModeStore(3);
  struct Case {
    uint32_t mode;
    bool skip;
    Calls steps;
    int32_t result;
    uint32_t after;
  };
  const std::vector<Case> cases = {
      {3, false, {}, 3, 3},                                                       // same mode: nothing
      {4, false, {"leave 3", "enter 4 103"}, 64, 4},                              // leave's result to enter
      {7, true, {"enter 7 0"}, 112, 7},                                           // skipped leave: 0
      {5, false, {"leave 7", "enter 5 107", "leave 5", "enter 6 105"}, 80, 6},  // nested switch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Steps().clear();
    EXPECT_EQ(mmi_EngineModeSet(c.mode, c.skip), c.result);
    EXPECT_EQ(Steps(), c.steps);
    EXPECT_EQ(mmi_EngineMode(), c.after);
  }
  EXPECT_EQ(tapped, (std::vector<uint32_t>{4, 7, 5, 6}));
  // The handler and key events reach the current row; 0x1C01 switches to 12
  // without the leave.
  Steps().clear();
  Engine([] {
    mmi_ModeMessage(Make(0x1234, {}));
    mmi_PostModeEvent(9, 0, 12, 0);
    mmi_CommonMessage(Make(0x1C01, NoteBody({})));
  });
  EXPECT_EQ(Steps(), (Calls{"message 6 4660", "event 6 9", "enter 12 0"}));
  EXPECT_EQ(mmi_EngineMode(), 12u);
}

TEST_F(EngineModesTest, ModeAboveThirteenIsFatal) {
  mmi_EngineModeStore(14);
  EXPECT_FATAL(mmi_ModeMessage(Make(0x1C04, NoteBody({}))), 14u, MMI_MODES);
}

// ---- Shared message handler -----------------------------------------------------------

// One row per id of the notification, engine-event and UILOW tables: what
// it reaches (screens, a stand-in still to be built, a log line, a mode).
TEST_F(EngineModesTest, RoutingTable) {
  struct Row {
    const char* name;
    uint16_t id;
    Bytes body;
    Calls calls;                // screens' and indication calls
    const char* placeholder;    // reached, or nullptr
    uint32_t log;               // logged once, or 0 for no log at all
    uint32_t mode;              // the engine mode after (from 4)
  };
  const uint32_t M4 = MMI_MODE_START_OPERATION;
  const char* P = nullptr;
  const auto deliver = [](uint16_t id) {
    char text[32];
    snprintf(text, sizeof text, "ui_EventDeliver 0x%04X", id);
    return Calls{text};
  };
  const std::vector<Row> rows = {
      {"id 0", 0, {}, {}, P, 0, M4},
      {"1C01 off", 0x1C01, NoteBody({}), {}, P, 0, MMI_MODE_OFF},
      {"1C04", 0x1C04, NoteBody({}), deliver(0x1C04), P, 0, M4},
      {"1C06", 0x1C06, NoteBody({}), {}, P, 0, M4},
      {"1C08", 0x1C08, NoteBody({3}), {}, P, 0, M4},
      {"1C08 short", 0x1C08, NoteBody({}), {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"1C09", 0x1C09, NoteBody({}), {"ind 1 6", "ui_ShowPopupText 425"}, P, 0, M4},
      {"1C0C", 0x1C0C, NoteBody(WordBytes(2)), {}, P, 0, M4},
      {"1C0C short", 0x1C0C, NoteBody({0, 0, 2}), {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"1C67 1", 0x1C67, NoteBody(WordBytes(1)), {}, P, 0, MMI_MODE_HALT},
      {"1C6A the local head again", 0x1C6A, NoteBody({}, 36), {}, P, MMI_LOG_HEAD_DUPLICATE, M4},
      {"1C6B kind 1", 0x1C6B, NoteBody(WordBytes(1), 28), Calls{"ind 1 15", "ui_EventDeliver 0x1C6B"}, P, 0, MMI_MODE_SERVICE_B},
      {"1C77", 0x1C77, NoteBody({}), {}, nullptr, MMI_LOG_BUTTON_UPDATE_COUNT, M4},
      {"1C7D word 11", 0x1C7D, NoteBody(WordBytes(11), 28), {}, P, 0, M4},
      {"1C7D word 11 short", 0x1C7D, NoteBody(WordBytes(11), 27), {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"1C7D word 3", 0x1C7D, NoteBody(WordBytes(3)), deliver(0x1C7D), P, 0, M4},
      {"1CA5 short", 0x1CA5, NoteBody({}, 22), {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"1CC2 only announces the CP task's slot value", 0x1CC2, NoteBody({}), {}, P, 0, M4},
      {"1CCD", 0x1CCD, NoteBody({}), {}, P, 0, M4},
      {"1CFE short: the location store drops it", 0x1CFE, NoteBody({}), deliver(0x1CFE), P, MMI_LOG_LOCATION_SHORT, M4},
      {"1CFF", 0x1CFF, NoteBody({}), deliver(0x1CFF), P, 0, M4},
      {"1D01", 0x1D01, NoteBody({}), {}, P, MMI_LOG_1D01, M4},
      {"unlisted 1C50", 0x1C50, NoteBody({}), {}, P, 0, M4},
      {"3000", 0x3000, NoteBody({}), {}, P, 0, M4},
      {"8000", 0x8000, {}, deliver(0x8000), P, 0, M4},
      {"8001", 0x8001, {}, deliver(0x8001), P, 0, M4},
      {"8002", 0x8002, {}, deliver(0x8002), P, 0, M4},
      {"8013", 0x8013, {1}, {}, P, 0, M4},
      {"801D outside mode 1", 0x801D, {}, {}, P, 0, M4},
      {"801E", 0x801E, {}, deliver(0x801E), P, 0, M4},
      {"8023", 0x8023, {}, deliver(0x8023), P, 0, M4},
      {"8051", 0x8051, {}, deliver(0x8051), P, 0, M4},
      {"8053", 0x8053, {}, deliver(0x8053), P, 0, M4},
      {"8055", 0x8055, {}, deliver(0x8055), P, 0, M4},
      {"8057", 0x8057, {}, deliver(0x8057), P, 0, M4},
      {"805E", 0x805E, {}, deliver(0x805E), P, 0, M4},
      {"8048 to the key input", 0x8048, {}, {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"804A to the key input", 0x804A, {}, {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"804B to the key input", 0x804B, {}, {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"805C to the key input", 0x805C, {}, {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"805D 0", 0x805D, {0}, {}, P, 0, M4},
      {"805D 1", 0x805D, {1}, {}, P, 0, M4},
      {"8003", 0x8003, {}, {}, P, 0, M4},
      {"8402", 0x8402, {1}, {}, P, 0, M4},
      {"8403", 0x8403, {}, {}, P, 0, M4},
      {"8404", 0x8404, {}, {}, P, 0, M4},
      {"8405 1", 0x8405, {1}, {"ind 1 5"}, P, 0, M4},
      {"8405 0", 0x8405, {0}, {"ind 1 6"}, P, 0, M4},
      {"8406 word 2", 0x8406, Bytes{1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 0}, {}, P, 0, M4},
      {"8406 short", 0x8406, Bytes(12, 0), {}, P, PERS_LOG_SHORT_MESSAGE, M4},
      {"8408 outside mode 1", 0x8408, {}, {}, P, 0, M4},
      {"8409", 0x8409, {}, {}, P, 0, M4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    mmi_EngineModeStore(M4);
    Clear();
    static const Row* row;
    row = &r;
    Engine([] { mmi_CommonMessage(Make(row->id, row->body)); });
    EXPECT_EQ(calls_, r.calls);
    if (r.placeholder != nullptr) { EXPECT_TRUE(tk::PlaceholderReached(r.placeholder)); }
    if (r.log != 0) {
      EXPECT_EQ(tk::LogCount(r.log), 1u);
    } else {
      EXPECT_TRUE(tk::Logs().empty()) << "line " << tk::Logs().front().line << " aux " << tk::Logs().front().aux1;
    }
    EXPECT_EQ(mmi_EngineMode(), r.mode);
  }
  EXPECT_EQ(mmi_DisplayVariant(), 0u);
  EXPECT_EQ(mmi_HeadPresence(), 1u);
}

// The keypad port's event 0x805D with byte 0: the PERS task hears that the
// user interface is up (0x1D4F with 3).
TEST_F(EngineModesTest, KeypadPortWordZeroReportsTheUserInterfaceUp) {
  Clear();
  Engine([] { mmi_CommonMessage(Make(0x805D, {0})); });
  const auto sent = HeardOf(TASK_PERS, MSG_ID_UI_READY);
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (Bytes{n, sys_LocalPortId(), n, sys_LocalPortId(), 0, 0, 0, UI_READY_VALUE}));
}

// Notification 0x1D01: its word at byte 28 sets the state the feature switch
// reads (clear from the start and after a 0); one too short to carry the
// word leaves it as it is. Each is also logged.
TEST_F(EngineModesTest, Notice1D01WordKeepsItsState) {
  EXPECT_TRUE(mmi_State1D01Clear());
  Bytes words(20, 0);
  words[19] = 1;  // the word at byte 28
  Engine([&words] { mmi_CommonMessage(Make(0x1D01, NoteBody(words))); });
  EXPECT_FALSE(mmi_State1D01Clear());
  Engine([] { mmi_CommonMessage(Make(0x1D01, NoteBody({}))); });
  EXPECT_FALSE(mmi_State1D01Clear()) << "a short message changes nothing";
  words[19] = 0;
  Engine([&words] { mmi_CommonMessage(Make(0x1D01, NoteBody(words))); });
  EXPECT_TRUE(mmi_State1D01Clear());
  EXPECT_EQ(tk::LogCount(MMI_LOG_1D01), 3u);
}

// The landed handlers the table forwards to each get the message: a short
// one is logged by them, a key query is answered, an oversized geometry of
// another unit's display is logged.
TEST_F(EngineModesTest, NotificationsForwardedToTheirModules) {
  const uint8_t n = sys_LocalNodeId();
  Bytes geometry = {9, 0, n, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  geometry.resize(26 - 8, 0);
  const std::vector<std::pair<uint16_t, Bytes>> rows = {
      {0x1C96, {}}, {0x1CA3, NoteBody({})}, {0x1CA4, {}}, {0x1CA6, {}}, {0x1CB2, geometry}, {0x1CB5, {}}, {0x1CB7, {}},
      {0x1CB9, {}}, {0x1CFA, {}},       {0x1CFB, {}},  {0x1D12, NoteBody({7}, 20)}, {0x1D13, {}},       {0x1D15, {}},
  };
  for (const auto& [id, body] : rows) {
    SCOPED_TRACE(id);
    Clear();
    static const Bytes* b;
    static uint16_t current;
    current = id;
    b = &body;
    Engine([] { mmi_CommonMessage(Make(current, *b)); });
    bool answered = false;
    for (const Heard& h : HeardList()) answered = answered || h.task == TASK_PERS;
    EXPECT_TRUE(!tk::Logs().empty() || answered);
  }
}

// 0x8407: request 0x1C67 (1) to the PERS task, then mode 10; 0x1C02 and
// 0x8406 word 5 restart the radio.
TEST_F(EngineModesTest, HaltAndRestarts) {
  Clear();
  Engine([] { mmi_CommonMessage(Make(0x8407, {})); });
  const uint8_t n = sys_LocalNodeId();
  const std::vector<Heard> sent = HeardOf(TASK_PERS, 0x1C67);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].body, (Bytes{n, 0, n, 0, 0, 0, 0, 1}));
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_HALT);
  // Built here: the restart leaves the engine task's frame behind.
  static TaskMessage* reboot;
  reboot = Make(0x1C02, NoteBody({}));
  EXPECT_BOARD_RESET(Engine([] { mmi_CommonMessage(reboot); }), HAL_RESET_SOFTWARE);
}

TEST_F(EngineModesTest, UiStartKind5Restarts) {
  static TaskMessage* start;
  start = Make(0x8406, Bytes{1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0x6D});
  EXPECT_BOARD_RESET(Engine([] { mmi_CommonMessage(start); }), HAL_RESET_SOFTWARE);
}

// ---- Keys -----------------------------------------------------------------------

TEST_F(EngineModesTest, KeysInAModeWithTheSharedKeyHandler) {
  mmi_EngineModeStore(MMI_MODE_SERVICE_B);
  const auto key = [this](uint32_t code, uint32_t action, uint8_t position, uint8_t held) {
    Clear();
    static KeyEvent k;
    k = KeyEvent{code, action, position, held, 0};
    Engine([] { mmi_ModeEvent(k); });
    return calls_;
  };
  // A held key of no meaning here: seen, no reject; without held: reject.
  EXPECT_EQ(key(5, 0, 12, 1), Calls{});
  EXPECT_TRUE(mmi_KeySeen(5));
  EXPECT_EQ(key(5, 0, 12, 0), Calls{"ind 1 6"});
  Engine([] { mmi_KeySeenClear(); });
  EXPECT_FALSE(mmi_KeySeen(5));
  // The position switch: position 3 (no node's) selects route B; its
  // release forgets the position.
  EXPECT_EQ(key(23, 0, 3, 0), Calls{});
  EXPECT_EQ(mmi_PositionSwitchValue(), 3);
  EXPECT_TRUE(mmi_PositionSwitchKnown());
  EXPECT_EQ(mmi_RouteCurrent(), 1u);
  EXPECT_EQ(key(23, 1, 3, 0), Calls{});
  EXPECT_EQ(mmi_PositionSwitchValue(), MMI_SWITCH_POSITION_NONE);
  EXPECT_FALSE(mmi_PositionSwitchKnown());
  // The power key's press starts its hold timer (power_modes_test); its
  // release does nothing here.
  EXPECT_EQ(key(26, 0, 12, 0), Calls{});
  EXPECT_EQ(key(27, 0, 12, 0), Calls{});
  // A code above 29 with held is a fatal bounds stop.
  EXPECT_FATAL(key(30, 0, 12, 1), 30u, MMI_KEY_CODES);
}

// Code 25 action 4 asks for power-off; what follows depends on the mode.
TEST_F(EngineModesTest, PowerOffRequestByMode) {
  struct Case {
    uint32_t mode;
    uint32_t powerState;
    bool startupNotDone;
    uint32_t after;
    bool idleKey;  // the reduced state's power key ran (light flag, status bar, 0x1C88)
  };
  const std::vector<Case> cases = {
      {2, 2, false, 1, false},  {4, 2, false, 1, false}, {8, 2, false, 1, false},  {5, 2, true, 1, false},
      {6, 0, false, 1, false},  {5, 0, true, 1, true},   {6, 1, true, 1, true},    {0, 2, false, 0, false},
      {10, 2, false, 10, false}, {12, 2, false, 12, false}, {13, 2, false, 13, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.powerState);
    mmi_EngineModeStore(c.mode);
    mmi_StartupModesTestSet(c.powerState, c.startupNotDone);
    mmi_ModeRequestFlagSet(1);
    Clear();
    static bool flagAfter;
    static bool barEnabled;
    Engine([] {
      ui_StatusBarDisable();
      mmi_CommonKeyEvent(KeyEvent{25, 4, 12, 0, 0});
      flagAfter = mmi_ModeRequestFlag();
      barEnabled = ui_StatusBarEnabled();
    });
    EXPECT_EQ(mmi_EngineMode(), c.after);
    EXPECT_EQ(barEnabled, c.idleKey);
    EXPECT_EQ(flagAfter, c.after == c.mode);  // cleared on the way to mode 1
  }
  // Other actions of code 25: nothing.
  mmi_EngineModeStore(2);
  Engine([] { mmi_CommonKeyEvent(KeyEvent{25, 0, 12, 0, 0}); });
  EXPECT_EQ(mmi_EngineMode(), 2u);
  // In the error display the radio shuts down at once.
  mmi_EngineModeStore(MMI_MODE_ERROR);
  sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { mmi_PowerOffRequest(); });
  tk::RunFor(50);
  EXPECT_EQ(sys_ShutdownEntryMode(), 1u);
}

// ---- Refresh pacing ----------------------------------------------------------------

TEST_F(EngineModesTest, RefreshAtMostOnePer100Ms) {
  const auto times = [] {
    std::vector<uint64_t> out;
    for (const Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_ID_REFRESH)) out.push_back(h.ms);
    return out;
  };
  Clear();
  const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
  // Three requests within 100 ms: one event at once, one at the tick.
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_RefreshTimerStart(); });
  tk::RunFor(30);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_RefreshTimerStart(); });
  tk::RunFor(30);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_RefreshTimerStart(); });
  tk::RunFor(200);
  std::vector<uint64_t> got = times();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_LE(got[0] - t0, 10u);
  EXPECT_GE(got[1] - got[0], 100u);
  EXPECT_LE(got[1] - got[0], 120u);
  // After the tick a request posts at once again; a request from another
  // task's call-back while the timer runs counts for the tick.
  HeardList().clear();
  const uint64_t t1 = kern_Now() / KERN_COUNTS_PER_MS;
  RunOnTask(TASK_PERS, [] { mmi_RefreshTimerStart(); });
  tk::RunFor(20);
  RunOnTask(TASK_PERS, [] { mmi_RefreshTimerStart(); });
  tk::RunFor(200);
  got = times();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_LE(got[0] - t1, 10u);
  EXPECT_GE(got[1] - got[0], 100u);
  // A single request: no event at the tick.
  HeardList().clear();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_RefreshTimerStart(); });
  tk::RunFor(300);
  EXPECT_EQ(times().size(), 1u);
}

// ---- Platform name and the UI notification list -------------------------------------

TEST_F(EngineModesTest, PlatformNameMessage) {
  const uint8_t n = sys_LocalNodeId();
  const std::string saved = sys_PlatformName();
  // The identity keeps up to 32 characters: the longest name fits the 33.
  for (const std::string& name : {std::string("KR5100"), std::string(SYS_IDENTITY_TEXT_MAX, 'N')}) {
    SCOPED_TRACE(name.size());
    sys_PlatformNameSet(name.c_str());
    Clear();
    Engine([] { mmi_PostPlatformName(9); });
    const std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_PLATFORM_NAME);
    ASSERT_EQ(sent.size(), 1u);
    Bytes want = {9, 0, n, 0, static_cast<uint8_t>(name.size())};
    want.insert(want.end(), name.begin(), name.end());
    want.resize(MMI_PLATFORM_NAME_SIZE - 8, 0);
    EXPECT_EQ(sent[0].body, want);
  }
  sys_PlatformNameSet(saved.c_str());
}

TEST_F(EngineModesTest, UiNotificationList) {
  const std::set<uint16_t> listed = {
      0x1C00, 0x1C01, 0x1C02, 0x1C03, 0x1C04, 0x1C0F, 0x1C11, 0x1C12, 0x1C13, 0x1C14, 0x1C21, 0x1C29,
      0x1C3D, 0x1C3F, 0x1C40, 0x1C42, 0x1C5D, 0x1C5E, 0x1C5F, 0x1C60, 0x1C62, 0x1C63, 0x1C67, 0x1C6B,
      0x1C6C, 0x1C72, 0x1C74, 0x1C75, 0x1C77, 0x1C7F, 0x1C86, 0x1C87, 0x1C89, 0x1C9E, 0x1CCD, 0x1CCF,
      0x1CDB, 0x1CF7, 0x1D26, 0x1D29};
  for (uint16_t id = 0x1C00; id <= 0x1D6F; ++id) {
    EXPECT_EQ(mmi_IsUiNotification(Make(id, {})), listed.count(id) != 0) << std::hex << id;
  }
}

// ---- Hold bits ---------------------------------------------------------------------

TEST_F(EngineModesTest, HoldBitsReleaseWhenEmpty) {
  Clear();
  Engine([] {
    mmi_HoldSet(true, 0x12);
    mmi_HoldSet(false, 0x02);
  });
  EXPECT_TRUE(mmi_HoldActive());
  Engine([] { mmi_HoldSet(false, 0x10); });
  EXPECT_FALSE(mmi_HoldActive());
}

}  // namespace
