// Engine helpers: the keypad lock's per-key rules and lock key, the lock's
// persistence and feedback, the two-position switch, the fault information,
// the number formats, the call display glue, the status notification, the
// frequency dialog and the display test screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/output_route.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "mmi/engine/service_modes.h"
#include "sim/board_commands.h"
#include "storage/nv_store.h"
#include "tests/mmi/engine_state_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/display/frame_buffer.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/framework/bars.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"
#include "mmi/low/display_layout.h"
#include "ui/home/home_content.h"
#include "ui/status_bar/status_bar.h"
#include "ui/status_bar/status_bar_test_hooks.h"
#include "tests/ui/ui_taps.h"
#include "ui/window_system/qw_window.h"

namespace engine_helpers_test {

class EngineHelpersTest : public EngineStateTest {
 protected:
  EngineHelpersTest() : EngineStateTest({MMI_NV_KEYPAD_LOCK}) {}
};

// The verdict of the lock for key, extra, the codeplug's per-key bits and
// the lock's bits, and which key is the lock key.
TEST_F(EngineHelpersTest, KeypadLockRules) {
  struct Case {
    const char* name;
    uint32_t field;  // set to 1 (0: none)
    uint32_t lockBits;
    uint32_t code;
    uint32_t extra;
    bool blocked;
  };
  const std::vector<Case> cases = {
      {"unlocked", 0x2E107, 0, 5, 0, false},
      {"digit with its bit", 0x2E107, 4, 1, 0, true},
      {"digit 12 with its bit", 0x2E107, 4, 12, 0, true},
      {"digit without its bit", 0x2E108, 4, 5, 0, false},
      {"key 13", 0x2E108, 4, 13, 0, true},
      {"key 29", 0x2E108, 4, 29, 0, true},
      {"key 17", 0x2E102, 4, 17, 0, true},
      {"key 22", 0x2E109, 4, 22, 0, true},
      {"key 22 other bit", 0x2E106, 4, 22, 0, false},
      {"switch extra 0", 0x2E100, 4, 23, 0, true},
      {"switch extra 1", 0x2E101, 4, 23, 1, true},
      {"switch extra 2 no bit", 0x2E100, 4, 23, 2, false},
      {"switch extra 3", 0x2E101, 4, 23, 3, false},
      {"key 24 never", 0x2E107, 4, 24, 0, false},
      {"another reason", 0, 4 | 1, 24, 0, true},
      {"another reason only", 0, 8, 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the case's bit of the lock's table is set.
    BuildChangedInstance(2, [&c](FcValue& v) {
      if ((v.id >> 8) == 0x2E1 && v.id != MMI_FIELD_LOCK_ICON && v.id != MMI_FIELD_LOCK_NOTICE) v.number = 0;
      if (v.id == c.field) v.number = 1;
    });
    bool blocked = false;
    bool digits = false;
    OnEngine([&c, &blocked, &digits] {
      mmi_LockBitsClear(~0u);
      mmi_LockBitsSet(c.lockBits);
      blocked = mmi_KeyLockBlocked(c.code, c.extra);
      digits = mmi_KeypadDigitsAllowed();
    });
    EXPECT_EQ(blocked, c.blocked);
    // The restricted keypad lets digits pass unless the digit rule blocks
    // them under the user's lock, or another reason locks every key.
    const bool digitRule = c.field == 0x2E107 && c.lockBits == 4;
    EXPECT_EQ(digits, c.lockBits == 0 || (c.lockBits == 4 && !digitRule));
  }
  // The lock key: 14 with 0x22616, 13 with 0x25304 = 18; none while another
  // reason holds.
  struct KeyCase {
    uint32_t key14;
    uint32_t key13;
    uint32_t lockBits;
    bool is13;
    bool is14;
  };
  for (const KeyCase& k : {KeyCase{0, 0, 0, false, false}, KeyCase{1, 0, 0, false, true},
                           KeyCase{0, 18, 4, true, false}, KeyCase{1, 17, 4, false, true},
                           KeyCase{1, 18, 4 | 2, false, false}}) {
    SCOPED_TRACE(std::to_string(k.key14) + " " + std::to_string(k.key13) + " " + std::to_string(k.lockBits));
    BuildChangedInstance(2, [&k](FcValue& v) {
      if (v.id == MMI_FIELD_LOCK_KEY_14) v.number = k.key14;
      if (v.id == MMI_FIELD_LOCK_KEY_13) v.number = k.key13;
    });
    bool is13 = false;
    bool is14 = false;
    OnEngine([&] {
      mmi_LockBitsClear(~0u);
      mmi_LockBitsSet(k.lockBits);
      is13 = mmi_KeyIsLockKey(13);
      is14 = mmi_KeyIsLockKey(14);
    });
    EXPECT_EQ(is13, k.is13);
    EXPECT_EQ(is14, k.is14);
  }
}

// The factory codeplug's lock: the keypad lock alone holds the digits, the
// soft, menu and arrow keys, and leaves the transmit key, the programmable
// buttons (button 0 unlocks) and keys 24..27 free; another reason holds
// every key; unlocked, none.
TEST_F(EngineHelpersTest, FactoryKeypadLockBlocksKeysByState) {
  struct Key {
    uint32_t code;
    uint32_t extra;
    bool userLock;  // blocked by the keypad lock alone
  };
  std::vector<Key> keys;
  for (uint32_t k = 1; k <= 16; ++k) keys.push_back({k, 0, true});
  for (uint32_t k = 17; k <= 22; ++k) keys.push_back({k, 0, false});
  for (const uint32_t extra : {0u, 1u, 2u, 3u}) keys.push_back({23, extra, false});
  for (uint32_t k = 24; k <= 27; ++k) keys.push_back({k, 0, false});
  keys.push_back({28, 0, true});
  keys.push_back({29, 0, true});
  for (const uint32_t bits : {0u, MMI_LOCK_BIT_USER, MMI_LOCK_BIT_USER | 1u}) {
    for (const Key& k : keys) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " key " + std::to_string(k.code) + " extra " +
                   std::to_string(k.extra));
      bool blocked = false;
      OnEngine([&] {
        mmi_LockBitsClear(~0u);
        mmi_LockBitsSet(bits);
        blocked = mmi_KeyLockBlocked(k.code, k.extra);
      });
      const bool want = bits == 0 ? false : (bits == MMI_LOCK_BIT_USER ? k.userLock : true);
      EXPECT_EQ(blocked, want);
    }
  }
}

// Every change of the lock's bits shows the lock as its state asks: the
// padlock in the status bar and the home notice "Keypad locked" (notice
// slot 4), by state and by the two codeplug bits of the keypad lock alone.
TEST_F(EngineHelpersTest, LockBitsShowThePadlockAndTheNotice) {
  struct Case {
    const char* name;
    uint32_t iconBit;    // 0x2E10A
    uint32_t noticeBit;  // 0x2E10B
    uint32_t bits;
    bool icon;
    bool notice;
  };
  const std::vector<Case> cases = {
      {"state 0", 1, 1, 0, false, false},
      {"state 1, both bits", 1, 1, MMI_LOCK_BIT_USER, true, true},
      {"state 1, padlock bit only", 1, 0, MMI_LOCK_BIT_USER, true, false},
      {"state 1, notice bit only", 0, 1, MMI_LOCK_BIT_USER, false, true},
      {"state 1, neither", 0, 0, MMI_LOCK_BIT_USER, false, false},
      {"state 2, neither bit", 0, 0, MMI_LOCK_BIT_USER | 8, true, true},
      {"state 2, another reason alone", 0, 0, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildChangedInstance(2, [&c](FcValue& v) {
      if (v.id == MMI_FIELD_LOCK_ICON) v.number = c.iconBit;
      if (v.id == MMI_FIELD_LOCK_NOTICE) v.number = c.noticeBit;
    });
    bool icon = true;
    bool notice = true;
    OnEngine([&] {
      // From the opposite picture, so each case shows its own change.
      mmi_LockIconShow(c.icon ? 0 : 1);
      mmi_LockDisplay(c.notice ? 0 : 1);
      mmi_LockBitsClear(~0u);
      mmi_LockBitsSet(c.bits);
      icon = ui_StatusLockShown();
      notice = ui_NoticeSlotPending(UI_NOTICE_SLOT_KEYPAD_LOCK);
    });
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(notice, c.notice);
    // Clearing every bit takes both away.
    OnEngine([&] {
      mmi_LockBitsClear(~0u);
      icon = ui_StatusLockShown();
      notice = ui_NoticeSlotPending(UI_NOTICE_SLOT_KEYPAD_LOCK);
    });
    EXPECT_FALSE(icon);
    EXPECT_FALSE(notice);
  }
}

// The user's lock: states, NV 47, the popups of a change in normal
// operation, and the restore.
TEST_F(EngineHelpersTest, KeypadLockSetAndRestore) {
  OnEngine([] { mmi_EngineModeSet(MMI_MODE_OPERATION, false); });
  tk::RunFor(50);
  Posted().clear();
  uint32_t state = 9;
  OnEngine([&state] {
    mmi_KeypadLockSet(1, 1);
    state = mmi_KeypadLockState();
  });
  EXPECT_EQ(state, 1u);
  OnEngine([] { mmi_KeypadLockSet(1, 1); });  // no change: no popup
  OnEngine([] { mmi_LockBitsSet(1); });
  OnEngine([&state] { state = mmi_KeypadLockState(); });
  EXPECT_EQ(state, 2u);
  OnEngine([] { mmi_LockBitsClear(1); });
  OnEngine([] { mmi_KeypadLockToggle(); });
  tk::RunFor(50);
  EXPECT_EQ(Posted(), (std::vector<uint32_t>{MMI_TEXT_KEYPAD_LOCKED, MMI_TEXT_KEYPAD_UNLOCKED}));
  uint8_t nv = 9;
  OnEngine([&nv] { (void)nv_Read(MMI_NV_KEYPAD_LOCK, &nv, 1); });
  EXPECT_EQ(nv, 0u);
  OnEngine([] {
    mmi_KeypadLockSet(1, 0);
    mmi_LockBitsClear(~0u);
    mmi_KeypadLockRestore();
  });
  OnEngine([&state] { state = mmi_KeypadLockState(); });
  EXPECT_EQ(state, 1u);
}

TEST_F(EngineHelpersTest, DualSwitchAndFaultInformation) {
  struct Step {
    uint32_t action;
    uint8_t position;
    bool changed;
    bool idle;
  };
  const std::vector<Step> steps = {
      {1, 3, true, false},  {0, 3, true, true},    {1, 4, true, false},
      {1, 3, false, false}, {1, 5, false, false},  {0, 4, false, false},
      {0, 3, true, true},   {1, 12, false, true},
  };
  OnEngine([] { mmi_EngineHelpersInit(); });
  tk::ClearLogs();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.action) + " " + std::to_string(s.position));
    bool changed = false;
    bool idle = false;
    OnEngine([&] {
      changed = mmi_DualSwitchUpdate(s.action, s.position);
      idle = mmi_DualSwitchIdle();
    });
    EXPECT_EQ(changed, s.changed);
    EXPECT_EQ(idle, s.idle);
  }
  EXPECT_EQ(tk::LogCount(MMI_LOG_SWITCH_THIRD), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_SWITCH_FREE_POSITION), 1u);

  // The fault information keeps the first, unless a non-zero code replaces
  // an empty one of kind 0 or one of kind 1.
  struct Fault {
    uint32_t code;
    uint32_t kind;
    uint32_t keptCode;
  };
  const std::vector<std::vector<Fault>> runs = {
      {{5, 0, 5}, {6, 1, 5}},
      {{0, 0, 0}, {6, 1, 6}, {7, 0, 7}, {0, 1, 7}},
      {{5, 1, 5}, {8, 0, 8}, {9, 1, 8}},
  };
  for (const auto& run : runs) {
    OnEngine([] { mmi_EngineHelpersInit(); });
    for (const Fault& f : run) {
      uint32_t code = 0;
      OnEngine([&] {
        mmi_FaultInfoStore(2, f.code, f.kind);
        code = mmi_FaultInfoCode();
      });
      EXPECT_EQ(code, f.keptCode);
    }
  }
}

TEST_F(EngineHelpersTest, NumberFormats) {
  struct Suffix {
    uint32_t value;
    uint32_t size;
    const char* text;
    uint32_t count;
    bool shown;
  };
  // A size of 4 or less writes nothing and leaves the flag as it was.
  for (const Suffix& s : {Suffix{0x4123, 8, "291A", 4, true}, Suffix{0x0007, 8, "7", 1, false},
                          Suffix{0x4123, 4, "", 0, false}, Suffix{0x8FFF, 8, "4095B", 5, true},
                          Suffix{0x1007, 8, "7X", 2, false}, Suffix{0x4123, 5, "291A", 4, true}, Suffix{0x4FFF, 5, "4095", 4, true}}) {
    SCOPED_TRACE(s.value * 100 + s.size);
    char out[16] = "junk";
    EXPECT_EQ(mmi_FormatNumberSuffix(s.value, out, s.size), s.count);
    EXPECT_STREQ(out, s.text);
    EXPECT_EQ(mmi_SuffixShown(), s.shown);
  }
  struct Id {
    uint32_t value;
    bool b;
    const char* text;
    uint32_t middle;
  };
  for (const Id& i : {Id{0x8005, false, "L 0 1 1", 1}, Id{0x0000, false, "T 0 0 0", 0},
                      Id{0x3FFF, false, "T 511 7 3", 7}, Id{0x7FFF, false, "S 127 31 3", 31},
                      Id{0xFFFF, false, "H 3 1023 3", 1023}, Id{0x7FFF, true, "N 3 511 7", 511},
                      Id{0x3FFF, true, "R 127 15 7", 15}}) {
    SCOPED_TRACE(i.value);
    char out[24];
    EXPECT_EQ(i.b ? mmi_FormatId16B(i.value, out, sizeof out) : mmi_FormatId16(i.value, out, sizeof out), i.middle);
    EXPECT_STREQ(out, i.text);
  }
  char freq[20];
  mmi_FormatFrequency(851012500, freq, sizeof freq);
  EXPECT_STREQ(freq, "851.012500");
}

// ---- Call display glue, status notifications, dialogs -------------------------------------

using Calls = std::vector<std::string>;

// The stand-ins' calls and the indications, in order.
class EngineGlueTest : public EngineStateTest {
 protected:
  EngineGlueTest() : EngineStateTest({}) {}
  void SetUp() override {
    EngineStateTest::SetUp();
    ui_TestTapsReset();
    ui_TestTaps()->log = &calls_;
  }
  void TearDown() override {
    ui_TestTaps()->log = nullptr;
    EngineStateTest::TearDown();
  }
  // What fn made: the stand-ins' calls, then the indications.
  Calls Made(const std::function<void()>& fn) {
    calls_.clear();
    IndicationEvents().clear();
    OnEngine(fn);
    Calls out = calls_;
    out.insert(out.end(), IndicationEvents().begin(), IndicationEvents().end());
    return out;
  }
  static void Call(uint32_t active, uint32_t kind, uint32_t cls, uint32_t slot8) {
    HeadState& s = CurrentHeadRecord();
    s.call.callActive = static_cast<uint8_t>(active);
    s.call.callWord0 = kind;
    s.call.callWord1 = cls;
    s.call.callDisplayState = slot8;
  }
  static void Privacy(uint32_t on) {
    BuildChangedInstance(2, [on](FcValue& v) {
      if (v.id == MMI_FIELD_CALL_PRIVACY) v.number = on;
    });
  }
  // The screens up, as in normal operation.
  static void UiUp() {
    OnEngine([] {
      ui_Stop(0);
      mmi_DisplayOnNow();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
      mmi_EngineModeStore(MMI_MODE_OPERATION);
    });
    tk::RunFor(UI_KEY_GUARD_MS + 50);
    ASSERT_NE(ui_TopScreen(), nullptr);
  }
  Calls calls_;
};

// The call display: the icon cleared first; with a call the animation (or,
// a kind-1 call without the privacy field and `on` 0, indication 0x65), the
// call indicator and the icon unless the slot-8 mode is 3.
TEST_F(EngineGlueTest, CallDisplayShow) {
  const uint8_t n = sys_LocalNodeId();
  const std::string node = std::to_string(n);
  struct Case {
    const char* name;
    uint32_t active, kind, slot8, privacy, on;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"no call", 0, 0, 0, 0, 1, {}},
      {"call", 1, 0, 1, 0, 1, {"ui_StatusAnimShow 0"}},
      {"slot-8 mode 3", 1, 0, 3, 0, 0, {"ui_StatusAnimShow 0"}},
      {"kind 1 private", 1, 1, 1, 1, 1, {"ui_StatusAnimShow 0"}},
      {"kind 1 not private", 1, 1, 1, 0, 0, {"ind 1 101 0"}},
      {"kind 1 not private on", 1, 1, 1, 0, 1, {}},
  };
  for (const uint32_t privacy : {0u, 1u}) {
    if (privacy != 0) {  // the factory's field is clear
      Privacy(privacy);
      LocalHeadOperating();
    }
    for (const Case& c : cases) {
      if (c.privacy != privacy) continue;
      SCOPED_TRACE(c.name);
      Call(c.active, c.kind, 0, c.slot8);
      EXPECT_EQ(Made([&c, n] { mmi_CallDisplayShow(c.on, n); }), c.calls);
    }
  }
}

TEST_F(EngineGlueTest, CallQueriesAndEndSteps) {
  Call(1, 0, 2, 1);
  uint32_t value = 0;
  OnEngine([&value] { value = mmi_CallKindValue(); });
  EXPECT_EQ(value, 2u);
  Call(1, 3, 2, 1);
  OnEngine([&value] { value = mmi_CallKindValue(); });
  EXPECT_EQ(value, 0u);
  // The state test's three kinds.
  struct St {
    uint32_t kind, a, b, c;
    bool want;
  };
  for (const St& t : {St{0, 0, 3, 0, true}, St{0, 3, 2, 0, true}, St{0, 1, 2, 0, false}, St{1, 1, 2, 0, true},
                      St{1, 1, 3, 0, false}, St{2, 0, 2, 1, true}, St{2, 0, 2, 0, false}, St{3, 3, 3, 1, false}}) {
    SCOPED_TRACE(t.kind * 1000 + t.a * 100 + t.b * 10 + t.c);
    EXPECT_EQ(mmi_CallStateTest(t.kind, t.a, t.b, t.c), t.want);
  }
  EXPECT_EQ(mmi_CallModeMap(1), 1u);
  EXPECT_EQ(mmi_CallModeMap(2), 2u);
  EXPECT_EQ(mmi_CallModeMap(3), 0u);
  // End reasons: 2, 3, 8 and 13 are not rejected; 12 shows popup 539.
  const auto end = [this](uint32_t reason) {
    std::vector<uint8_t> b(28, 0);
    b[24] = static_cast<uint8_t>(reason >> 24);
    b[27] = static_cast<uint8_t>(reason);
    static std::vector<uint8_t> bytes;
    bytes = b;
    reinterpret_cast<TaskMessage*>(bytes.data())->size = 28;
    return Made([] { mmi_CallEndCheck(reinterpret_cast<const TaskMessage*>(bytes.data())); });
  };
  EXPECT_EQ(end(2), Calls{});
  EXPECT_EQ(end(13), Calls{});
  EXPECT_EQ(end(5), Calls{"ind 1 6 0"});
  EXPECT_EQ(end(12), (Calls{"ui_ShowPopupText 539", "ind 1 6 0"}));
  // A call record shown: 0x1C81 to the engine itself, then the display
  // for the record's node with `on` the inverse of its flag.
  const uint8_t n = sys_LocalNodeId();
  static MmiCallShowRecord record;
  record = MmiCallShowRecord{{n, 0, n, 0}, 3, "Unit 7", 0x01020304, 1};
  HeardList().clear();
  // (The engine's own handling of the 0x1C81 it receives follows.)
  Calls made = Made([] { mmi_CallRecordShow(record); });
  made.resize(std::min<size_t>(made.size(), 1));
  EXPECT_EQ(made, (Calls{"ui_StatusAnimShow 0"}));
  const auto shown = HeardOf(TASK_UIMMI_ENGINE, MSG_ID_CALL_SHOW);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].body.size(), MMI_CALL_SHOW_SIZE - 8);
  EXPECT_EQ(shown[0].body[8], 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(shown[0].body.data() + 9), "Unit 7");
  EXPECT_EQ(sys_GetBe32(shown[0].body.data() + 56), 0x01020304u);
}

// The call's pictures in the status bar's slot 4: the animation while the
// head shows a call, the call icon ("v", no state) after the call's end,
// and neither once the head is idle.
TEST_F(EngineGlueTest, CallPicturesInSlotFour) {
  UiUp();
  const auto slot4 = [] {
    int found = 0;  // 0 none, 1 the animation, 2 the icon
    OnEngine([&found] {
      const StatusIconEntry* e = ui_StatusIconEntries();
      for (uint32_t i = 0; e != nullptr && i < STATUS_ICON_MAX; i++) {
        if (e[i].slot == 4) found = e[i].state != nullptr ? 1 : 2;
      }
    });
    return found;
  };
  const uint8_t n = sys_LocalNodeId();
  Call(1, 0, 0, 1);
  OnEngine([n] { mmi_CallDisplayShow(1, n); });
  EXPECT_EQ(slot4(), 1) << "the animation (the icon waits behind it)";
  OnEngine([] { mmi_CallAnimStop(0, 0); });
  EXPECT_EQ(slot4(), 0);
  OnEngine([] { mmi_CallEndIcon(); });
  EXPECT_EQ(slot4(), 2);
  OnEngine([] { mmi_CallIdleCheck(); });
  EXPECT_EQ(slot4(), 2) << "the head still shows the call";
  Call(0, 0, 0, 1);
  OnEngine([] { mmi_CallIdleCheck(); });
  EXPECT_EQ(slot4(), 0);
}

// The status notification: nothing without byte 20; the secure-call
// indication by bit 0 of byte 39; the refresh display once per change of bit 1.
TEST_F(EngineGlueTest, StatusNotifyApply) {
  const auto note = [this](uint8_t b20, uint8_t b39, uint32_t size = MMI_STATUS_NOTIFY_SIZE) {
    static std::vector<uint8_t> bytes;
    bytes.assign(size, 0);
    reinterpret_cast<TaskMessage*>(bytes.data())->size = static_cast<uint16_t>(size);
    if (size > 39) {
      bytes[20] = b20;
      bytes[39] = b39;
    }
    return Made([] { mmi_StatusNotifyApply(reinterpret_cast<const TaskMessage*>(bytes.data())); });
  };
  EXPECT_EQ(note(0, 3), Calls{});
  EXPECT_EQ(note(1, 0), (Calls{"ui_StatusIconUpdate 1", "ind 0 91 0"}));
  EXPECT_EQ(note(1, 2), (Calls{"ui_StatusIconUpdate 1", "ind 0 91 0"}));
  EXPECT_EQ(note(1, 2), (Calls{"ui_StatusIconUpdate 1", "ind 0 91 0"}));
  // A call of kind 0 on a head outside radio mode 2: the indication is set.
  Call(1, 0, 0, 1);
  EXPECT_EQ(note(1, 1), (Calls{"ui_StatusIconUpdate 1", "ind 1 91 0"}));
  tk::ClearLogs();
  EXPECT_EQ(note(1, 1, 40), Calls{});
  EXPECT_EQ(tk::LogCount(MMI_LOG_STATUS_NOTIFY_SHORT), 1u);
}

// Notification 0x1C87 ends with the status refresh: the output mode from
// the stored settings is applied again and the status output goes off.
TEST_F(EngineGlueTest, LightNotificationRefreshesTheStatusOutput) {
  static std::vector<uint8_t> note;
  note.assign(16, 0);
  reinterpret_cast<TaskMessage*>(note.data())->size = 16;
  uint32_t before = 0;
  OnEngine([&before] {
    mmi_RouteSelectB(0);
    before = mmi_RouteModeApplies();
    mmi_OnNotify1C87(reinterpret_cast<const TaskMessage*>(note.data()));
  });
  EXPECT_EQ(mmi_RouteModeApplies(), before + 1);
  EXPECT_EQ(mmi_RouteCurrent(), 0u) << "the status output off";
}

// Accept and reject helpers, the word notification and the status indicator.
TEST_F(EngineGlueTest, AcceptRejectAndSmallSteps) {
  HeardList().clear();
  OnEngine([] {
    mmi_SelectIfSame(4, 4);
    mmi_SelectIfSameB(4, 5);
    mmi_SelectThree(9);
    EXPECT_TRUE(mmi_SelectTwoIfSame(6, 6));
    EXPECT_FALSE(mmi_SelectTwoIfSame(6, 7));
    mmi_FeedbackOk(true);
  });
  tk::RunFor(20);
  std::vector<std::pair<uint32_t, uint32_t>> sent;
  for (const Heard& h : HeardOf(TASK_PERS, 0x1CB4)) sent.emplace_back(sys_GetBe32(h.body.data() + 4), h.body[8]);
  EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {3, 9}, {2, 6}}));
  EXPECT_EQ(Raised(), (std::vector<uint32_t>{6, 5}));
  const uint8_t n = sys_LocalNodeId();
  static std::vector<uint8_t> word;
  word = {0, 0, 0, 0, 0, 0, 0, 0, n, 0, n, 0, 0, 0, 0, 7};
  reinterpret_cast<TaskMessage*>(word.data())->size = 16;
  EXPECT_EQ(Made([] { mmi_OnNotifyWord(reinterpret_cast<const TaskMessage*>(word.data())); }), Calls{"ind 1 5 7"});
  word[9] = 1;
  EXPECT_EQ(Made([] { mmi_OnNotifyWord(reinterpret_cast<const TaskMessage*>(word.data())); }), Calls{});
  uint8_t node = 0;
  OnEngine([&node] { node = mmi_StatusIndicatorRefresh(); });
  EXPECT_EQ(node, n);
  EXPECT_TRUE(mmi_OptionQueryA());
  EXPECT_FALSE(mmi_OptionQueryB() || mmi_OptionQueryC() || mmi_OptionQueryD());
  EXPECT_EQ(mmi_SecondArg(1, 2), 2u);
}

// The glass as the board's `display` answer gives it (64 rows of 128 `#`
// black / `.` white) against a golden file of tests/sim/golden/, whose
// bars are optional. A missing or different golden fails the test and
// leaves the run's glass beside the test's temporary files, to be looked at.
void ExpectGlassIs(const std::string& name) {
  const std::string text = sim_BoardCommand("display", 7);
  std::vector<std::string> got;
  for (size_t at = text.find('\n'); at != std::string::npos && got.size() < 64;) {
    const size_t end = text.find('\n', at + 1);
    const std::string row = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (row.size() == 130 && row.front() == '|') got.push_back(row.substr(1, 128));
    at = end;
  }
  ASSERT_EQ(got.size(), 64u) << text.substr(0, 200);
  const std::string here = __FILE__;
  const std::string golden = here.substr(0, here.rfind("/tests/")) + "/tests/sim/golden/" + name + ".txt";
  std::vector<std::string> want;
  std::ifstream in(golden);
  for (std::string row; std::getline(in, row);) {
    if (row.size() == 130 && row.front() == '|') row = row.substr(1, 128);
    if (!row.empty()) want.push_back(row);
  }
  if (want != got) {
    const std::string out = testing::TempDir() + name + ".got.txt";
    std::ofstream o(out);
    for (const std::string& row : got) o << '|' << row << "|\n";
    ADD_FAILURE() << "the glass differs from " << golden << "; the run's glass is in " << out;
  }
}

// The frequency dialog: the two frequencies through texts 390 and 389 as
// formats, the status pair on line 2; the timer asks the PERS task again.
TEST_F(EngineGlueTest, FrequencyDialog) {
  static QwWindow* dialog;
  dialog = nullptr;
  UiUp();
  OnEngine([] { dialog = mmi_FrequencyDialogOpen(ui_TopScreen(), 150, 0); });
  ASSERT_NE(dialog, nullptr);
  const uint8_t n = sys_LocalNodeId();
  const auto answer = [n](uint32_t sub) {
    std::vector<uint8_t> b = {n, 0, n, 0};
    for (const uint32_t w : {sub, 851012500u, 806000000u, 0x21u})
      for (int i = 3; i >= 0; i--) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    SendBytes(TASK_UIMMI_ENGINE, MSG_ID_MEASURE_ANSWER, b);
    tk::RunFor(20);
  };
  // The dialog asked on gaining the focus; another measurement's answer
  // leaves its lines.
  DialogRecord* d = ui_GetDialogRecord(dialog);
  ASSERT_NE(d, nullptr);
  const std::string before = d->lines[1];
  answer(11);
  EXPECT_EQ(d->lines[1], before);
  answer(MMI_MEASURE_FREQUENCY);
  EXPECT_STREQ(d->lines[1], "Rx 851.012500");
  EXPECT_STREQ(d->lines[0], "Tx 806.000000");
  char pair[32];
  OnEngine([&pair] { mmi_FormatStatusPair(pair, sizeof pair, 0x21); });
  EXPECT_STREQ(d->lines[2], pair);
  tk::RunFor(UI_DISPLAY_TIMER_MS * 2);  // the glass takes the frame
  ExpectGlassIs("frequency_dialog");
  HeardList().clear();
  tk::RunFor(MMI_FREQ_TIMER_MS + 100);
  const auto asked = HeardOf(TASK_PERS, 0x1CE5);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(sys_GetBe32(asked[0].body.data() + 4), MMI_MEASURE_FREQUENCY);
}

// A codeplug text with conversions the dialog does not pass: they are
// copied as written, never read beyond the one argument nor write (%n).
TEST_F(EngineGlueTest, FrequencyTextIsASafeFormat) {
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == 0x25A00 && v.record == MMI_TEXT_FREQ_RX) v.text = "%s %s %n %x";
  });
  LocalHeadOperating();
  static QwWindow* dialog;
  UiUp();
  OnEngine([] { dialog = mmi_FrequencyDialogOpen(ui_TopScreen(), 150, 0); });
  ASSERT_NE(dialog, nullptr);
  const uint8_t n = sys_LocalNodeId();
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_MEASURE_ANSWER,
            {n, 0, n, 0, 0, 0, 0, 10, 0x32, 0xB9, 0x6B, 0x94, 0, 0, 0, 0, 0, 0, 0, 0});
  tk::RunFor(20);
  const DialogRecord* d = ui_GetDialogRecord(dialog);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->lines[1], "851.012500 %s %n %x");
}

// The display test screen on the radio's monochrome display, opened on the
// home screen: it takes the top bars and the soft-key bar down and covers
// the home screen's whole area (the rows under the soft-key bar too). The
// black band (3 rows) at three quarters of its height and the white band
// (2 rows) below it, drawn over the bars and circles; label 1 is drawn where
// the soft-key bar puts a left label (its red ink, like the bars' and the
// circles' colours, clears pixels on this glass: the golden shows the band
// alone). A key other than the left
// soft key is refused and leaves it open; the left soft key closes it with
// accept feedback and the home screen's bars come back.
TEST_F(EngineGlueTest, DisplayTestScreen) {
  static QwWindow* screen;
  static QwWindow* home;
  UiUp();
  OnEngine([] {
    home = ui_TopScreen();
    screen = mmi_DisplayTestOpen(home, 150, 0, 0);
  });
  ASSERT_NE(screen, nullptr);
  tk::RunFor(500);
  EXPECT_TRUE(ui_ScreenHasFocus(screen));
  ASSERT_FALSE(ui_DisplayIsColour());
  EXPECT_EQ(screen->rect.y, home->rect.y);
  EXPECT_EQ(screen->rect.h, home->rect.h);
  ASSERT_NE(ui_OverlayWindow(), nullptr);
  EXPECT_EQ(ui_OverlayWindow()->mapped, 0u);
  EXPECT_FALSE(ui_TitleBarMapped());
  ASSERT_NE(ui_StatusBarWindow(), nullptr);
  EXPECT_EQ(ui_StatusBarWindow()->mapped, 0u);
  const uint32_t x = static_cast<uint32_t>(screen->rect.x) + 1;
  const uint32_t band = static_cast<uint32_t>(screen->rect.y) + static_cast<uint32_t>(screen->rect.h) * 3 / 4;
  std::vector<uint32_t> column;
  for (uint32_t y = band; y < band + 5; y++) column.push_back(ui_FrameBufferTestPixel(x, y));
  EXPECT_EQ(column, (std::vector<uint32_t>{1, 1, 1, 0, 0}));
  UiLabel label{};
  OnEngine([&label] { (void)ui_LabelTextGet(1, &label); });
  ASSERT_NE(label.text[0], '\0');
  // The texts the screens draw, with their pens: the label at the soft-key
  // bar's left label place, in the label font, on the test screen.
  static std::vector<std::string> drawn;
  drawn.clear();
  OnEngine([] {
    ui_ScreensRedrawTexts([](const QwGc* gc, int32_t x, int32_t y, const char* t) {
      if (gc->window == screen && gc->font == ui_GcFont(gc, UI_LABEL_FONT))
        drawn.push_back(std::to_string(x) + " " + std::to_string(y) + " " + t);
    });
  });
  const int32_t labelX = screen->rect.x + ui_SoftKeyLabelX(screen, label.text, false);
  const int32_t labelY = screen->rect.y + ui_SoftKeyLabelBaseline(screen);
  EXPECT_EQ(drawn, (std::vector<std::string>{std::to_string(labelX) + " " + std::to_string(labelY) + " " + label.text}));
  EXPECT_GE(labelY, static_cast<int32_t>(band) + 5) << "the label lies below the bands";
  ExpectGlassIs("display_test");

  const auto board = [](const std::string& line) {
    ASSERT_EQ(sim_BoardCommand(line.data(), line.size()), "ok");
    tk::RunFor(100);
  };
  IndicationEvents().clear();
  board("key 31 down");  // the right soft key
  board("key 31 up");
  EXPECT_TRUE(ui_ScreenHasFocus(screen));
  // The framework's key feedback, then the screen's answer.
  EXPECT_EQ(Raised(), (std::vector<uint32_t>{MMI_IND_ACCEPT, MMI_IND_REJECT}));
  Raised().clear();
  board("key 30 down");  // the left soft key
  board("key 30 up");
  EXPECT_EQ(Raised(), (std::vector<uint32_t>{MMI_IND_ACCEPT, MMI_IND_ACCEPT}));
  EXPECT_EQ(ui_TopScreen(), home);
  EXPECT_NE(ui_OverlayWindow()->mapped, 0u);
  EXPECT_NE(ui_StatusBarWindow()->mapped, 0u);
}
// The keypad lock end to end in normal operation, keys from the board's
// control line (its key 31 is key 14), with key 14 the lock key (0x22616)
// and the digits blocked by the lock (0x2E107): key 14 held locks (text
// 284), a digit then shows text 286 and is not reported, key 14 held again
// unlocks (text 285).
TEST_F(EngineGlueTest, KeypadLockEndToEnd) {
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == MMI_FIELD_LOCK_KEY_14 || v.id == 0x2E107) v.number = 1;
  });
  LocalHeadOperating();
  OnEngine([] { mmi_EngineModeSet(MMI_MODE_OPERATION, false); });
  UiUp();
  const auto board = [](const std::string& line, uint64_t ms) {
    ASSERT_EQ(sim_BoardCommand(line.data(), line.size()), "ok");
    tk::RunFor(ms);
  };
  // The popups as the stand-ins' tap records them.
  const auto popups = [this] {
    Calls out;
    for (const std::string& c : calls_)
      if (c.rfind("ui_ShowPopupText", 0) == 0) out.push_back(c);
    calls_.clear();
    return out;
  };
  calls_.clear();
  board("key 31 down", 900);
  board("key 31 up", 100);
  EXPECT_EQ(mmi_KeypadLockState(), 1u);
  EXPECT_EQ(popups(), Calls{"ui_ShowPopupText 284"});
  HeardList().clear();
  board("key 15 down", 100);  // digit 5
  board("key 15 up", 100);
  EXPECT_EQ(popups(), Calls{"ui_ShowPopupText 286"});
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_KEY_PRESS_REPORT).empty());
  board("key 31 down", 900);
  board("key 31 up", 100);
  EXPECT_EQ(mmi_KeypadLockState(), 0u);
  EXPECT_EQ(popups(), Calls{"ui_ShowPopupText 285"});
}

}  // namespace engine_helpers_test
