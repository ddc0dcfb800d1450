#include "mmi/heads/buttons.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/list_mode.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/supervision.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/indications.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/line_requests.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/output_notices.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"
#include "ui/lists/list_instances.h"
#include "ui/lists/list_screens.h"
#include "ui/menus/choice_builders.h"

namespace {

constexpr uint8_t kInstance = 2;
constexpr uint32_t kNoRecord = 0xFFFF;

// Function number 1..52 -> button function code (index 0 unused).
constexpr std::array<uint8_t, 53> kFunctionCode = {
    0,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 0,  29, 30, 31, 32, 33, 34, 36, 37,
    39, 40, 35, 9,  50, 51, 52, 87, 57, 24, 25, 43, 0,  0,  0,  0,  0,  0,  0,  0,  69, 0,  0,  0,  0,  97};
static_assert(kFunctionCode.size() == 53, "function numbers 1..52");

// Codeplug function value 1..48 -> button function code (index 0 unused).
constexpr std::array<uint8_t, 49> kButtonFunctionCode = {
    0, 1,  2,  3,  4,  5,  6, 7,  8, 0, 38, 0, 0, 41, 42, 0, 48, 49, 45, 44, 46, 47, 53, 54, 55,
    0, 0,  56, 70, 0,  0,  0, 0,  58, 59, 0, 0, 61, 0, 60, 0, 0,  0,  0,  0,  0,  0,  0,  68};
static_assert(kButtonFunctionCode.size() == 49, "function values 1..48");

// Menu key position 1..68 -> menu function code (index 0 unused).
constexpr std::array<uint8_t, 69> kMenuKey = [] {
  std::array<uint8_t, 69> t{};
  for (uint8_t i = 1; i <= 8; ++i) t[i] = i;
  t[38] = 10, t[41] = 13, t[42] = 14, t[44] = 19, t[45] = 18, t[46] = 20, t[47] = 21, t[48] = 16, t[49] = 17;
  t[53] = 22, t[54] = 23, t[55] = 24, t[56] = 27, t[58] = 33, t[59] = 34, t[60] = 39, t[61] = 37, t[68] = 48;
  return t;
}();
static_assert(kMenuKey.size() == 69, "menu key positions 1..68");

// Key code 0..22 -> button (0xFF none): 17 -> 0, 18..22 -> 1..5, 1..10 -> 6..15.
constexpr std::array<uint8_t, 23> kKeyButton = {0xFF, 6,    7,    8,    9,    10,   11,   12,
                                                13,   14,   15,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0,    1,    2,    3,    4,    5};
static_assert(kKeyButton.size() == 23, "key codes 0..22");

// Press kind 0..3 -> its assignment field.
constexpr std::array<uint32_t, 4> kPressField = {MMI_FIELD_BUTTON_PRESS0, MMI_FIELD_BUTTON_PRESS0 + 1,
                                                 MMI_FIELD_BUTTON_PRESS0 + 2, MMI_FIELD_BUTTON_PRESS0 + 3};
static_assert(kPressField.size() == 4, "press kinds 0..3");

constexpr uint32_t kFunctionOutput = 24;
constexpr uint32_t kFunctionMode2Value = 25;
constexpr uint32_t kFunctionButtonMessage = 23;
constexpr uint32_t kFunctionFirstAccept = 35;
constexpr uint32_t kFunctionRepeatA = 50;
constexpr uint32_t kFunctionRepeatB = 51;
constexpr uint32_t kFunctionNotPress3 = 56;
constexpr uint32_t kFunction16 = 16;
constexpr uint32_t kFunctionBacklight = 4;
constexpr uint16_t kEventFunction53 = MSG_ID_DISPLAY_FLIP;
constexpr uint16_t kMsgActionRun = MSG_ID_ACTION_RUN;
constexpr uint32_t kActionRunSize = ACTION_RUN_BYTES;
constexpr uint32_t kUpdateEntries = 14;
constexpr uint32_t kUpdateEntrySize = 8;
constexpr uint32_t kOutputIndications = 126;
constexpr uint32_t kOutputNameAt = 21;
constexpr uint32_t kOutputNameChars = 15;
constexpr uint32_t kOutputTextAt = 36;
// The PERS task's report ends after the name and its length byte (40
// bytes): it needs the name; the text is taken only from a message long
// enough to hold all of it.
constexpr uint32_t kOutputSize = kOutputNameAt + kOutputNameChars;
constexpr uint32_t kOutputTextEnd = kOutputTextAt + MMI_OUTPUT_TEXT_CHARS;
constexpr uint32_t kReportedPairs = 2;
constexpr uint8_t kReportedInitialNode = 12;

// Screen items.
constexpr uint32_t kItemDefault = 125;
constexpr uint32_t kItemList210 = 210;
constexpr uint32_t kItem278 = 278;
constexpr uint32_t kItem382 = 382;
constexpr uint32_t kItemChoice384 = 384;
constexpr uint32_t kTitle384 = 29;
constexpr uint32_t kItemTitle384 = 151;

struct Reported {
  uint8_t node;
  uint8_t pending;
};

struct State {
  uint8_t pressConsumed;
  uint8_t buttonActed;
  uint8_t headButtonsUpdated[MMI_HEAD_SLOTS];
  uint8_t loadProfile[MMI_HEAD_SLOTS];
  uint32_t outputButton;
  uint8_t outputShown;
  char outputText[MMI_OUTPUT_TEXT_CHARS + 1];
  uint8_t outputBound;
  uint16_t mode2Value;
  Reported reportedNodes[kReportedPairs];
};

State g = [] {
  State s{};
  s.outputButton = 16;
  for (Reported& r : s.reportedNodes) r = {kReportedInitialNode, 1};
  return s;
}();
SwTimer* g_repeatTimer;

void RepeatExpired() {}  // the timer only measures time

void RequireOpen() {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, 0);
}

uint32_t Read(uint32_t field, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, field, record, 0, width, 0, 0);
}

// The assignment record of (button, profile) in table 0x20F.
bool FindAssignment(uint32_t button, uint32_t profile, uint16_t* record) {
  const uint16_t count = db_GetRecordCount(nullptr, MMI_FIELD_BUTTON_INDEX | 0xFF);
  for (uint16_t r = 0; r < count; ++r) {
    if (Read(MMI_FIELD_BUTTON_INDEX, r, 16) == button && Read(MMI_FIELD_BUTTON_PROFILE, r, 16) == profile) {
      *record = r;
      return true;
    }
  }
  return false;
}

// The entry record a press kind's field names: non-zero and below the count.
bool EntryOf(uint16_t assignment, uint32_t pressKind, uint16_t* entry) {
  const uint32_t value = Read(kPressField[pressKind], assignment, 16);
  if (value == 0 || value >= db_GetRecordCount(nullptr, MMI_FIELD_ENTRY_COUNT)) return false;
  *entry = static_cast<uint16_t>(value);
  return true;
}

// The menu-function record of (profile, key value) in table 0x218.
bool FindFunction(uint32_t profile, uint32_t key, uint16_t* record) {
  const uint16_t count = db_GetRecordCount(nullptr, MMI_FIELD_FUNCTION_COUNT);
  for (uint16_t r = 0; r < count; ++r) {
    if (Read(MMI_FIELD_FUNCTION_PROFILE, r, 8) == profile && Read(MMI_FIELD_FUNCTION_KEY, r, 16) == key) {
      *record = r;
      return true;
    }
  }
  return false;
}

PressEntry* EntryFor(ButtonRecord* b, uint32_t pressKind) {
  switch (pressKind) {
    case 0: return &b->press0;
    case 1: return &b->press1;
    case 2: return &b->press2;
    default: return &b->press3;
  }
}

ButtonRecord* CurrentButton(uint32_t button) {
  if (button >= MMI_BUTTONS_PER_HEAD) return nullptr;
  const uint8_t slot = mmi_CurrentHeadIndex();
  const ControlHead* h = mmi_HeadRecord(slot);
  return h != nullptr && h->buttons != nullptr ? &h->buttons[button] : nullptr;
}

// The press entry a mask chooses: bit 1 press3, else bit 0 press2, else
// bit 2 press0, else bit 3 press1.
const PressEntry* ByMask(const ButtonRecord* b, uint32_t mask) {
  if ((mask & MMI_PRESS3_BIT) != 0) return &b->press3;
  if ((mask & MMI_PRESS2_BIT) != 0) return &b->press2;
  if ((mask & MMI_PRESS0_BIT) != 0) return &b->press0;
  if ((mask & MMI_PRESS1_BIT) != 0) return &b->press1;
  return nullptr;
}

uint32_t PressProfile() { return mmi_StartupNotDone() ? 1 : 2; }

bool Home() {
  const uint32_t kind = ui_CurrentScreenKind();
  return kind == 1 || kind == 2;
}

void Refuse() { mmi_IndicateReject(); }

void RefuseWithPopup() {
  mmi_IndicateReject();
  (void)ui_ShowPopupText(MMI_BUTTON_NOT_AVAILABLE_TEXT);
}

// A two-state user setting flipped through its own getter and setter.
void SettingToggle(uint32_t kind) {
  switch (kind) {
    case 1: mmi_SettingKind1Set(0, 1, mmi_SettingKind1Get() ? 0 : 1, 0, 0, 0); break;
    case 2: mmi_SettingKind2Set(1, mmi_SettingKind2Get() != 0 ? 0 : 1); break;
    case 3: mmi_SettingKind3Set(mmi_SettingKind3Get() != 0 ? 0 : 1); break;
    case 13: mmi_SettingKind13Set(mmi_SettingKind13Get() != 0 ? 0 : 1); break;
    case 14: mmi_SettingKind14Set(mmi_SettingKind14Get() != 0 ? 0 : 1); break;
    default: SYS_FATAL(kind, 0);  // only the dispatcher's own kinds reach here
  }
}

// The home screen's refresh option (setting kind 15): stored, then the home
// screen refreshed with it as its setter does.
void HomeRefreshOptionToggle() {
  const uint32_t on = mmi_SettingKind15Get() != 0 ? 0 : 1;
  mmi_SettingKind15Store(on);
  mmi_HomeRefresh(on);
}

// Opens a screen item on the top screen; false when the framework cannot.
bool Open(uint32_t item) { return ui_ScreenOpen(ui_TopScreen(), item, 0) != nullptr; }

uint32_t ScreenOf(uint32_t code) {
  switch (code) {
    case 18: return 182;
    case 19: return 180;
    case 20: return 156;
    case 21: return 175;
    case 33: return 284;
    case 41: return 245;
    case 49: return 278;
    case 50: return 216;
    default: return kItemDefault;
  }
}

// Opens the function's screen when home, else refuses.
void ScreenWhenHome(uint32_t code, bool also) {
  if (Home() && also) {
    mmi_FunctionScreen(code, 0);
  } else {
    Refuse();
  }
}

void BacklightCycle(uint32_t argument) {
  if (mmi_BacklightStateGet()->active == 0) return;
  const uint32_t mode = argument == 0 ? 2 : argument;
  if (mmi_BacklightMode() == mode) {
    mmi_BacklightModeSet(0);
    mmi_IndicationEvent(0, 34, 0);
    (void)ui_ShowPopupText(4);
  } else {
    mmi_BacklightModeSet(mode);
    mmi_IndicationEvent(1, 34, 0);
    (void)ui_ShowPopupText(3);
  }
}

void Function49() {
  if (!ui_ItemAvailable(kItem278, 0, 0) || ui_ScreenFindById(kItem278)) {
    Refuse();
    return;
  }
  mmi_HomeRefresh(0);
  switch (db_ReadField(nullptr, MMI_FIELD_PENDING_OPTION, 0, 0, 8, 0, 0)) {
    case 1:
      ScreenWhenHome(49, true);
      break;
    case 2:
      if (Open(kItem382)) {
        mmi_IndicateAccept();
      } else {
        Refuse();
      }
      break;
    case 3: {
      ChoiceListTemplate t;
      // The chosen screen opens on the list, which stays beneath it.
      ui_ChoiceTemplateInit(&t, kItemChoice384, kTitle384, [](QwWindow*, uint32_t v) -> uint32_t {
        mmi_Choice384Selected(v);
        return 2;
      });
      ui_ChoiceTemplateAddOptionId(&t, 73, 0);
      ui_ChoiceTemplateAddOptionId(&t, 74, 0);
      QwWindow* list = ui_ChoiceTemplateOpen(&t, 0);
      if (list == nullptr) {
        Refuse();
      } else if (ui_ScreenRecord(list) != nullptr) {
        ui_ScreenSetTitleItem(list, kItemTitle384);  // the header: item 151's title, 21 characters
      }
      break;
    }
    default:
      Refuse();
      break;
  }
}

// While the engine is restricted: with the current head present only the
// head-control and lock functions are refused; otherwise, once the radio
// runs (or in the first start kind), every function that changes the
// radio's set-up or reaches outside it.
bool RestrictedRefuses(uint32_t f) {
  static constexpr uint8_t kPresent[] = {13, 15, 16, 17};
  static constexpr uint8_t kRunning[] = {0, 9, 11, 12, 13, 15, 16, 17, 22, 27, 29, 32, 53, 54};
  const HeadState* h = mmi_HeadStateCurrent();
  if (h != nullptr && h->presence != 0) return std::find(std::begin(kPresent), std::end(kPresent), f) != std::end(kPresent);
  if (mmi_PowerStateIdle() && mmi_StartKind() != 1) return false;
  return std::find(std::begin(kRunning), std::end(kRunning), f) != std::end(kRunning);
}

void DirectPress(const PressEntry& entry, uint32_t button) {
  const uint32_t f = entry.mode == 1 ? entry.function : 0;
  const bool repeatKind = f == kFunctionRepeatA || f == kFunctionRepeatB;
  if (repeatKind && mmi_OptionByte() != 0) {
    mmi_IndicateReject();
    return;
  }
  if (mmi_EngineRestricted() && RestrictedRefuses(f)) {
    RefuseWithPopup();
    return;  // the caller still marks the button as acted
  }
  if (entry.value == g.mode2Value) {
    if (g.outputShown != 0) mmi_HomeRefresh(0);
  } else if (!repeatKind) {
    if (f == kFunctionFirstAccept) {
      // The engine's flag: programmable functions are enabled.
      if (mmi_FunctionsEnabled()) {
        mmi_IndicateAccept();
      } else {
        mmi_IndicateReject();
      }
    }
    mmi_ButtonValueAction(entry.value, button, 0);
    g.pressConsumed = 1;
  } else if (sys_TimerActive(g_repeatTimer)) {
    sys_TimerStart(g_repeatTimer, MMI_BUTTON_REPEAT_MS);
    mmi_ButtonValueAction(entry.value, button, 0);
    g.pressConsumed = 1;
  } else {
    // The first press only opens the 5000 ms window: the action runs on the
    // second press within it.
    sys_TimerStart(sys_TimerEnsureFn(&g_repeatTimer, RepeatExpired), MMI_BUTTON_REPEAT_MS);
  }
}

void LoadButton(ButtonRecord* b, uint32_t button, uint32_t profile) {
  *b = ButtonRecord{};
  b->buttonIndex = static_cast<uint8_t>(button);
  (void)ui_TextGet(MMI_BUTTON_DEFAULT_NAME_TEXT, b->name, sizeof b->name);
  uint16_t assignment = 0;
  if (profile == 0 || !FindAssignment(button, profile, &assignment)) return;
  for (const uint32_t kind : {3u, 2u, 0u, 1u}) {
    uint16_t entry = 0;
    if (!EntryOf(assignment, kind, &entry)) continue;
    PressEntry* p = EntryFor(b, kind);
    p->value = static_cast<uint16_t>(Read(MMI_FIELD_ENTRY_VALUE, entry, 16));
    p->mode = Read(MMI_FIELD_ENTRY_MODE, entry, 8);
    if (p->mode != 2) continue;
    uint16_t fn = 0;
    if (!FindFunction(profile, p->value, &fn)) continue;
    p->function = mmi_ButtonFunctionCode(Read(MMI_FIELD_FUNCTION_NUMBER, fn, 8));
    p->paramA = static_cast<uint16_t>(Read(MMI_FIELD_FUNCTION_PARAM_A, fn, 16));
    p->paramB = static_cast<uint16_t>(Read(MMI_FIELD_FUNCTION_PARAM_B, fn, 16));
    // The read writes no terminator: end the name at the count read, or a
    // name shorter than the one before it keeps that one's tail.
    const uint16_t n = db_ReadString(nullptr, MMI_FIELD_FUNCTION_TEXT, fn, MMI_BUTTON_NAME_CHARS, 0, b->name, 0);
    b->name[n < MMI_BUTTON_NAME_CHARS ? n : MMI_BUTTON_NAME_CHARS] = '\0';
  }
}

}  // namespace

uint32_t mmi_FunctionCode(uint32_t number) { return number < kFunctionCode.size() ? kFunctionCode[number] : 0; }

uint32_t mmi_ButtonFunctionCode(uint32_t value) {
  return value < kButtonFunctionCode.size() ? kButtonFunctionCode[value] : 0;
}

uint32_t mmi_MenuKeyFunction(uint32_t position) { return position < kMenuKey.size() ? kMenuKey[position] : 0; }

bool mmi_ButtonKeyIndex(uint32_t code, uint32_t* button) {
  if (code >= kKeyButton.size() || kKeyButton[code] == 0xFF) return false;
  *button = kKeyButton[code];
  return true;
}

void mmi_ButtonsReset() {
  for (uint8_t& u : g.headButtonsUpdated) u = 0;
  g.buttonActed = 0;
  g.outputText[0] = '\0';
  g.outputShown = 0;
  g.pressConsumed = 0;
  g.outputBound = 0;
  g.outputButton = 16;
  g.mode2Value = 0;
  for (Reported& r : g.reportedNodes) r = {kReportedInitialNode, 1};
  // An earlier run's timer (an in-process restart) is forgotten with its heap.
  g_repeatTimer = nullptr;
}

void mmi_ButtonsLoad(ButtonRecord* table, uint32_t kindCode) {
  const uint8_t profile = kindCode == 1 ? 2 : 1;
  for (uint8_t slot = 0; slot < MMI_HEAD_SLOTS; ++slot) {
    const ControlHead* h = mmi_HeadRecord(slot);
    if (h != nullptr && h->buttons == table) g.loadProfile[slot] = profile;
  }
  // Without the settings (a head that registers before they open) the
  // buttons keep their names and bind nothing.
  const bool open = db_IsInstanceOpen(kInstance);
  if (!open) log_Error(MMI_LOG_BUTTONS_CLOSED, HAL_HERE(), kindCode, 0);
  for (uint32_t button = 0; button < MMI_BUTTONS_PER_HEAD; ++button) LoadButton(&table[button], button, open ? profile : 0);
}

ButtonRecord* mmi_ButtonTableAlloc() {
  auto* t = static_cast<ButtonRecord*>(sys_Malloc(sizeof(ButtonRecord) * MMI_BUTTONS_PER_HEAD));
  for (uint32_t i = 0; i < MMI_BUTTONS_PER_HEAD; ++i) t[i] = ButtonRecord{};
  return t;
}

void mmi_ButtonPress(const KeyEvent& key) {
  uint32_t button = 0;
  if (!mmi_ButtonKeyIndex(key.code, &button) || g.pressConsumed != 0 || key.action > 3) return;
  // Without the settings no button is bound.
  if (!db_IsInstanceOpen(kInstance)) return;
  const uint32_t profile = PressProfile();
  uint16_t assignment = 0;
  uint16_t entry = 0;
  if (!FindAssignment(button, profile, &assignment) || !EntryOf(assignment, key.action, &entry)) return;
  const uint32_t mode = Read(MMI_FIELD_ENTRY_MODE, entry, 8);
  const uint32_t value = Read(MMI_FIELD_ENTRY_VALUE, entry, 16);
  ButtonRecord* b = CurrentButton(button);
  if (mode == 1) {
    PressEntry stored{};
    if (b != nullptr) stored = *EntryFor(b, key.action);
    stored.value = static_cast<uint16_t>(value);
    if (stored.mode != 1) stored.function = 0, stored.mode = 1;
    DirectPress(stored, button);
  } else if (mode == 2) {
    uint16_t fn = 0;
    if (FindFunction(profile, value, &fn)) {
      mmi_MenuFunction(Read(MMI_FIELD_FUNCTION_NUMBER, fn, 8), Read(MMI_FIELD_FUNCTION_PARAM_A, fn, 16));
    }
  }
  g.buttonActed = 1;
}

void mmi_ButtonValueAction(uint32_t value, uint32_t button, uint32_t flag) {
  uint8_t* p = mmi_RequestBuild(kActionRunSize);
  sys_PutBe16(p + ACTION_RUN_AT_ID, static_cast<uint16_t>(value));
  sys_PutBe32(p + ACTION_RUN_AT_MODE, flag);
  p[ACTION_RUN_AT_FLAG] = static_cast<uint8_t>(button);
  mmi_RequestSend(kMsgActionRun, p);
}

void mmi_ButtonRunValue(uint32_t button) {
  RequireOpen();
  uint16_t assignment = 0;
  if (!FindAssignment(button, PressProfile(), &assignment)) return;
  for (const uint32_t kind : {2u, 3u, 0u, 1u}) {
    uint16_t entry = 0;
    if (!EntryOf(assignment, kind, &entry)) continue;
    mmi_ButtonValueAction(Read(MMI_FIELD_ENTRY_VALUE, entry, 32), button, 1);
    return;
  }
}

void mmi_MenuFunction(uint32_t code, uint32_t argument) {
  switch (code) {
    case 1:
    case 2:
    case 3:
      SettingToggle(code);
      break;
    case 4:
      BacklightCycle(argument);
      break;
    case 5:
      mmi_SettingKind6Enable(mmi_SettingKind6Enabled() != 0 ? 0 : 1, 0);
      break;
    case 6:
      mmi_SettingKind6Set(mmi_SettingKind6Get() != 0 ? 0 : 1);
      break;
    case 7:
      if (mmi_BacklightMode() != 2) mmi_BacklightOn();
      break;
    case 8:
      mmi_LockInput(9);
      break;
    case 9:
    case 11:
      RefuseWithPopup();
      break;
    case 10:
      mmi_HeadSwitch();
      break;
    case 13:
      mmi_HeadControlKey();
      break;
    case 14:
      mmi_HeadControlRelease();
      break;
    case 16:
      mmi_IndicateAccept();
      mmi_KeypadLockToggle();
      break;
    case 17:
      if (!mmi_SupervisionToggle()) Refuse();
      break;
    case 18:
    case 20:
    case 22:
    case 23:
      ScreenWhenHome(code, true);
      break;
    case 19:
      if (mmi_CallIsUnit() && !ui_ScreenFindById(0)) {
        ScreenWhenHome(code, true);
      } else {
        Refuse();
      }
      break;
    case 21:
      ScreenWhenHome(code, ui_ItemAvailable(175, 0, 0));
      break;
    case 24:
      ScreenWhenHome(code, true);
      break;
    case 26:
    case 27:
      Refuse();
      break;
    case 28:
      // Setting 13 has no separate enable: it is always there to toggle.
      SettingToggle(13);
      break;
    case 29:
      if (!mmi_ListModeEnabled() || !mmi_ListModeRestart()) RefuseWithPopup();
      break;
    case 30:
      if (!mmi_ListModeEnabled() || !mmi_ListModeStart(MMI_LIST_MODE_VALUE, mmi_ListModeValue())) RefuseWithPopup();
      break;
    case 52:
      if (!mmi_ListModeEnabled() || !mmi_ListModeStart(MMI_LIST_MODE_SEARCH, 0)) RefuseWithPopup();
      break;
    case 31:
      SettingToggle(14);
      break;
    case 32:
      mmi_IndicateAccept();
      HomeRefreshOptionToggle();
      break;
    case 33:
      ScreenWhenHome(code, ui_ItemAvailable(284, 0, 0));
      break;
    case 34: {
      const HeadState* s = mmi_HeadStateCurrent();
      if (mmi_HeadKind(mmi_CurrentHeadIndex()) == 2 && s != nullptr) {
        mmi_SettingKind43Set(s->settingMode != 1 ? 1 : 0);
        mmi_IndicateAccept();
      } else {
        Refuse();
      }
      break;
    }
    case 41:
      ScreenWhenHome(code, ui_ItemAvailable(245, 0, 0));
      break;
    case 49:
      Function49();
      break;
    case 50: {
      const uint32_t top = ui_TopScreenItem();
      const bool place = Home() || top == 245 || top == 218 || top == 213;
      if (ui_ItemAvailable(216, 0, 0) && place) {
        mmi_FunctionScreen(code, 0);
      } else {
        Refuse();
      }
      break;
    }
    case 53:
      sys_SendEvent(TASK_UIMMI_ENGINE, kEventFunction53, 0);
      break;
    default:
      break;  // 25 and unknown codes: nothing
  }
}

void mmi_MenuKeyPosition(uint32_t position) {
  if (position == 0 || position >= kMenuKey.size()) return;
  mmi_MenuFunction(kMenuKey[position], 0);
}

void mmi_FunctionScreen(uint32_t code, uint32_t) {
  switch (code) {
    case 22:
      mmi_PostEngineEvent(134, 0);
      return;
    case 23:
      mmi_PostEngineEvent(132, 0);
      return;
    case 24:
      if (ui_OpenList210(ui_TopScreen(), kItemList210, 0, sys_LocalNodeId()) == nullptr) Refuse();
      return;
    default:
      break;
  }
  mmi_IndicateAccept();
  if (!Open(ScreenOf(code))) mmi_RejectNotAvailable();
}

void mmi_Choice384Selected(uint32_t value) {
  if (value == 73 || value == 74) {
    mmi_IndicateAccept();
    (void)Open(value == 73 ? kItem278 : kItem382);
  } else {
    log_Error(MMI_LOG_CHOICE_384, HAL_HERE(), value, 0);
  }
}

void mmi_ButtonsUpdate(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (m->size < kUpdateEntries) {
    log_Error(MMI_LOG_BUTTON_UPDATE_COUNT, HAL_HERE(), m->size, 0);
    return;
  }
  uint8_t slot = MMI_HEAD_NONE;
  if (!mmi_HeadIndexForNode(p[10], &slot)) return;
  ControlHead* h = mmi_HeadRecord(slot);
  if (h == nullptr || h->buttons == nullptr) return;
  const uint32_t count = sys_GetBe16(p + 12);
  const uint32_t room = (m->size - kUpdateEntries) / kUpdateEntrySize;
  const uint32_t entries = count < room ? count : room;
  if (count > room) log_Error(MMI_LOG_BUTTON_UPDATE_COUNT, HAL_HERE(), count, room);
  for (uint32_t button = 0; button < MMI_BUTTONS_PER_HEAD; ++button) {
    ButtonRecord* b = &h->buttons[button];
    for (uint32_t e = 0; e < entries; ++e) {
      const uint8_t* q = p + kUpdateEntries + e * kUpdateEntrySize;
      const uint16_t value = sys_GetBe16(q);
      for (const uint32_t kind : {3u, 2u, 0u, 1u}) {
        PressEntry* pe = EntryFor(b, kind);
        if (pe->mode != 1 || pe->value != value) continue;
        pe->function = mmi_FunctionCode(q[3]);
        pe->paramA = sys_GetBe16(q + 4);
        pe->paramB = q[6];
        if (kind == 3 && pe->function == kFunctionOutput) {
          g.outputBound = 1;
          g.outputButton = button;
        } else if (kind == 2 && pe->function == kFunctionMode2Value) {
          g.mode2Value = value;
        } else if (kind == 0 && pe->function == kFunctionButtonMessage) {
          auto* msg = static_cast<uint8_t*>(sys_Calloc(1, KEY_OVERRIDE_BYTES));
          msg_KeyOverridePut(msg, MSG_KIND_HEAP_BUILT, button);
          sys_SendMessage(TASK_UIMMI_ENGINE, MSG_ID_KEY_OVERRIDE, reinterpret_cast<TaskMessage*>(msg));
        }
      }
    }
  }
  g.headButtonsUpdated[slot] = 1;
  mmi_IndicatorRefresh();
}

void mmi_PostHeadReport(uint8_t node) {
  // The PERS side takes +12..+29 as its alert settings (tones on, the second
  // enable, restrictions B and A, selection mode, level selection): they are
  // the user feedback settings whose changes the setting notices report.
  uint8_t* p = mmi_RequestBuild(HEAD_REPORT_BYTES, node);
  p[11] = sys_LocalPortId();
  p[HEAD_REPORT_AT_TONES] = mmi_S1Reporting() ? 1 : 0;
  sys_PutBe32(p + HEAD_REPORT_AT_ENABLE2, mmi_S3Get() != 0 ? 1 : 0);
  p[HEAD_REPORT_AT_RESTRICT_B] = mmi_T2Get() != 0 ? 1 : 0;
  sys_PutBe32(p + HEAD_REPORT_AT_MODE, mmi_S2Get());
  p[HEAD_REPORT_AT_RESTRICT_A] = mmi_T1Get() != 0 ? 1 : 0;
  p[HEAD_REPORT_AT_LEVEL] = mmi_S1Get() != 0 ? 1 : 0;
  // The PERS side turns +30 into the alert service's inhibit (command 4):
  // registering a head restates no inhibit, so its calls stay allowed.
  p[HEAD_REPORT_AT_INHIBIT] = 0;
  uint8_t active = 0;
  p[HEAD_REPORT_AT_ACTIVE] = mmi_HeadActiveNode(&active) && active == node ? 1 : 0;
  mmi_RequestSend(MSG_ID_HEAD_REPORT, p);
}

void mmi_PostButtonValues(uint8_t node) {
  for (const Reported& r : g.reportedNodes) {
    if (r.pending == 0 && r.node == node) return;
  }
  for (Reported& r : g.reportedNodes) {
    if (r.pending != 0) {
      r = {node, 0};
      break;
    }
  }
  // A head can register before the codeplug is open: no values to send yet.
  if (!db_IsInstanceOpen(kInstance)) {
    log_Error(MMI_LOG_BUTTONS_CLOSED, HAL_HERE(), node, 1);
    return;
  }
  const uint32_t profile = PressProfile();
  uint8_t* p = mmi_RequestBuild(BUTTON_VALUES_BYTES, node);
  p[9] = 4;
  const uint16_t records = db_GetRecordCount(nullptr, MMI_FIELD_ENTRY_COUNT);
  uint32_t n = 0;
  for (uint16_t r = 0; r < records && n < MMI_BUTTON_VALUES_MAX; ++r) {
    if (Read(MMI_FIELD_ENTRY_PROFILE, r, 8) != profile || Read(MMI_FIELD_ENTRY_MODE, r, 8) != 1) continue;
    msg_ButtonValuesEntryPut(p, n, static_cast<uint8_t>(profile),
                             static_cast<uint16_t>(Read(MMI_FIELD_ENTRY_VALUE, r, 16)));
    ++n;
  }
  p[BUTTON_VALUES_AT_COUNT] = static_cast<uint8_t>(n);
  mmi_RequestSend(MSG_ID_BUTTON_VALUES, p);
}

void mmi_OutputDisplay(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (m->size < kOutputSize) {
    log_Error(MMI_LOG_OUTPUT_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  uint32_t output = 0;
  switch (sys_GetBe32(p + 12)) {
    case 13: output = 0; break;
    case 14: output = 1; break;
    case 15: output = 2; break;
    case 16: output = 3; break;
    case 48: output = 4; break;
    case 49: output = 5; break;
    default: return;
  }
  char name[kOutputNameChars + 1] = {};
  std::memcpy(name, p + kOutputNameAt, kOutputNameChars);
  if (p[16] == 0) {
    ui_OutputSelectPopup(output, p[17], name);
    return;
  }
  const ButtonRecord* b = CurrentButton(output);
  if (b != nullptr) {
    const PressEntry* carrier = nullptr;
    for (const PressEntry* e : {&b->press0, &b->press1, &b->press2, &b->press3}) {
      if (e->function == kFunctionButtonMessage) {
        carrier = e;
        break;
      }
    }
    if (carrier != nullptr && carrier->mode == 1) {
      if (output <= 3) mmi_IndicationEvent(p[17] != 0 ? 1 : 0, kOutputIndications + output, 0);
      if (p[20] != 0) mmi_IndicationEvent(1, p[17] != 0 ? 117 : 118, 0);
    }
  }
  if (p[20] != 0) ui_OutputStatePopup(output, p[18], p[17], p[19], name);
  if (g.outputBound != 0 && output == g.outputButton) {
    g.outputShown = 1;
    if (m->size >= kOutputTextEnd && p[kOutputTextAt] != 0) {
      std::memcpy(g.outputText, p + kOutputTextAt, MMI_OUTPUT_TEXT_CHARS);
      g.outputText[MMI_OUTPUT_TEXT_CHARS] = '\0';
    }
  } else {
    g.outputShown = 0;
  }
}

bool mmi_ButtonFindFunction(uint32_t button, uint32_t function, uint32_t* mask) {
  *mask = 0;
  const ButtonRecord* b = CurrentButton(button);
  if (b == nullptr) return false;
  if (b->press0.function == function) *mask |= MMI_PRESS0_BIT;
  if (b->press1.function == function) *mask |= MMI_PRESS1_BIT;
  if (b->press2.function == function) *mask |= MMI_PRESS2_BIT;
  if (b->press3.function == function && function != kFunctionNotPress3) *mask |= MMI_PRESS3_BIT;
  return *mask != 0;
}

bool mmi_Function16Present() {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < MMI_BUTTONS_PER_HEAD; ++i)
    if (mmi_ButtonFindFunction(i, kFunction16, &mask)) return true;
  return false;
}

bool mmi_ButtonFunction16Setting(uint32_t* button, uint32_t* value) {
  for (uint32_t i = 0; i < MMI_BUTTONS_PER_HEAD; ++i) {
    const ButtonRecord* b = CurrentButton(i);
    if (b == nullptr) return false;
    for (const PressEntry* e : {&b->press3, &b->press2, &b->press0, &b->press1}) {
      if (e->function == kFunction16 && e->paramB >= 1 && e->paramB <= 3) {
        *button = i;
        *value = e->paramA;
        return true;
      }
    }
  }
  return false;
}

uint32_t mmi_ButtonParamA(uint32_t button, uint32_t mask) {
  const ButtonRecord* b = CurrentButton(button);
  const PressEntry* e = b != nullptr ? ByMask(b, mask) : nullptr;
  if (e == nullptr) {
    log_Error(MMI_LOG_BUTTON_PARAM_MASK, HAL_HERE(), button, mask);
    return 0;
  }
  return e->paramA;
}

uint32_t mmi_ButtonParamB(uint32_t button, uint32_t mask) {
  const ButtonRecord* b = CurrentButton(button);
  const PressEntry* e = b != nullptr ? ByMask(b, mask) : nullptr;
  return e != nullptr ? e->paramB : 0;
}

bool mmi_ButtonNameInfo(uint32_t flag, uint32_t button, char* text, uint32_t size) {
  const ButtonRecord* b = CurrentButton(button);
  if (b == nullptr || size == 0) return false;
  const uint32_t n = static_cast<uint32_t>(strnlen(b->name, MMI_BUTTON_NAME_CHARS));
  const uint32_t copy = n < size - 1 ? n : size - 1;
  std::memcpy(text, b->name, copy);
  text[copy] = '\0';
  for (const PressEntry* e : {&b->press3, &b->press2, &b->press0, &b->press1}) {
    if (e->mode == 2 || (flag != 0 && e->mode == 1)) return false;
  }
  return true;
}

void mmi_ButtonNameSet(uint8_t slot, uint32_t button, const char* name) {
  if (slot >= MMI_HEAD_SLOTS || button >= MMI_BUTTONS_PER_HEAD) return;
  ControlHead* h = mmi_HeadRecord(slot);
  if (h == nullptr || h->buttons == nullptr) return;
  char* out = h->buttons[button].name;
  const uint32_t n = static_cast<uint32_t>(strnlen(name, MMI_BUTTON_NAME_CHARS));
  std::memcpy(out, name, n);
  out[n] = '\0';
}

uint32_t mmi_ButtonFunctionOf(uint32_t slot, uint32_t button, uint32_t pressKind) {
  if (slot >= MMI_HEAD_SLOTS || button >= MMI_BUTTONS_PER_HEAD || pressKind > 3) return 0;
  ControlHead* h = mmi_HeadRecord(static_cast<uint8_t>(slot));
  if (h == nullptr || h->buttons == nullptr) return 0;
  return EntryFor(&h->buttons[button], pressKind)->function;
}

void mmi_ButtonActedSet() { g.buttonActed = 1; }
bool mmi_ButtonActed() { return g.buttonActed != 0; }
void mmi_PressConsumedClear() { g.pressConsumed = 0; }
uint32_t mmi_OutputButton() { return g.outputButton; }

void mmi_ButtonCount(uint32_t* count, uint32_t* flag) {
  *count = MMI_BUTTONS_PER_HEAD;
  *flag = 0;
}

bool mmi_ButtonCallMatch(uint32_t button, uint32_t mask) {
  const ButtonRecord* b = CurrentButton(button);
  const PressEntry* e = b != nullptr ? ByMask(b, mask) : nullptr;
  const HeadState* s = mmi_HeadStateCurrent();
  if (e == nullptr || s == nullptr) return false;
  return (e->paramB == 2 && s->call.callWord1 == 2) || e->paramA == s->call.callKind;
}

bool mmi_ButtonValueMatch(uint32_t button, uint32_t mask) {
  const ButtonRecord* b = CurrentButton(button);
  const PressEntry* e = b != nullptr ? ByMask(b, mask) : nullptr;
  if (e == nullptr) return false;
  // For a backlight binding (function 4) the selected value is the backlight
  // mode that its paramA selects; for the others (function 16) the current
  // head's current value, the value of its selected slot.
  if (e->function == kFunctionBacklight) return mmi_BacklightMode() == e->paramA;
  const HeadSlots* slots = mmi_HeadSlotsOf(mmi_CurrentHeadIndex());
  return slots != nullptr && slots->current == e->paramA;
}

bool mmi_HeadButtonsUpdated(uint8_t slot) { return slot < MMI_HEAD_SLOTS && g.headButtonsUpdated[slot] != 0; }

uint16_t mmi_ButtonRecord(uint32_t button) {
  if (!db_IsInstanceOpen(kInstance)) return kNoRecord;
  const uint8_t slot = mmi_CurrentHeadIndex();
  const uint8_t profile = slot < MMI_HEAD_SLOTS && g.loadProfile[slot] != 0 ? g.loadProfile[slot] : 1;
  uint16_t record = 0;
  return FindAssignment(button, profile, &record) ? record : kNoRecord;
}

bool mmi_OutputShown() { return g.outputShown != 0; }
const char* mmi_OutputText() { return g.outputText; }
