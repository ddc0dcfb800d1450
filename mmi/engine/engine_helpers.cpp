#include "mmi/engine/engine_helpers.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/selectors.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/dialogs/info_screens.h"
#include "ui/dialogs/popups.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/bars.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/status_bar/status_bar.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/framework/format_text.h"
#include "ui/window_system/qw_draw.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;
constexpr int32_t kFree = MMI_SWITCH_POSITION_NONE;
constexpr uint32_t kStatusTextBytes = 26;

struct SwitchEntry {
  int32_t position = kFree;
  int32_t active;
};

struct Helpers {
  uint32_t lockBits;
  SwitchEntry entries[2];
  int32_t combined = 2;
  uint8_t faultSource;
  uint32_t faultCode;
  uint32_t faultKind;
  uint8_t faultStored;
  uint8_t flagsA;
  uint8_t flagsB;
  uint8_t suffixShown;
  uint8_t refreshShown;  // the refresh display of the status notification's bit 1
};

Helpers g;
IoDevice* g_serialDevice;  // the engine's serial port while it owns it

// A 1-bit (or wider) setting; 0 while the settings instance is closed.
uint32_t Setting(uint32_t id, uint32_t width = 1) {
  return db_IsInstanceOpen(kSettingsInstance) ? db_ReadField(nullptr, id, 0, 0, width, 0, 0) : 0;
}

// The per-key field of keys 1..22 and 28, 29 (0: no field).
uint32_t KeyField(uint32_t code) {
  static constexpr uint32_t kKeys17To22[] = {0x2E102, 0x2E103, 0x2E104, 0x2E105, 0x2E106, 0x2E109};
  if (code >= 1 && code <= 12) return 0x2E107;
  if ((code >= 13 && code <= 16) || code == 28 || code == 29) return 0x2E108;
  if (code >= 17 && code <= 22) return kKeys17To22[code - 17];
  return 0;
}

uint32_t SerialOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  g_serialDevice = device;
  return 0;
}

void SerialClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { g_serialDevice = nullptr; }

constexpr PortOwnerOps kSerialOps = {SerialOpen, SerialClose};

const char* StatusText(uint32_t id, char* buffer) {
  buffer[0] = '\0';
  return ui_TextGet(id, buffer, kStatusTextBytes);
}

}  // namespace

void mmi_EngineHelpersInit() { g = Helpers{}; }

// ---- Two-position switch -------------------------------------------------------------

bool mmi_DualSwitchUpdate(uint32_t action, uint8_t position) {
  const int32_t before = g.combined;
  SwitchEntry* entry = nullptr;
  if (position == kFree) {
    log_Error(MMI_LOG_SWITCH_FREE_POSITION, HAL_HERE(), action, 0);
  } else {
    for (SwitchEntry& e : g.entries)
      if (e.position == position) entry = &e;
    for (SwitchEntry& e : g.entries) {
      if (entry == nullptr && e.position == kFree) {
        entry = &e;
        e.position = position;
      }
    }
    if (entry == nullptr) log_Error(MMI_LOG_SWITCH_THIRD, HAL_HERE(), position, action);
  }
  if (entry != nullptr) entry->active = action != 0 ? 1 : 0;
  g.combined = 0;
  for (const SwitchEntry& e : g.entries)
    if (e.position != kFree && e.active != 0) g.combined = 1;
  return g.combined != before;
}

bool mmi_DualSwitchIdle() { return g.combined == 0; }

// ---- Fault information ---------------------------------------------------------------

void mmi_FaultInfoStore(uint32_t source, uint32_t code, uint32_t kind) {
  if (g.faultStored != 0) {
    const bool replace = code != 0 && ((g.faultCode == 0 && g.faultKind == 0) || (g.faultCode != 0 && g.faultKind == 1));
    if (!replace) return;
  }
  g.faultSource = static_cast<uint8_t>(source);
  g.faultCode = code;
  g.faultKind = kind;
  g.faultStored = 1;
}

uint8_t mmi_FaultInfoSource() { return g.faultSource; }
uint32_t mmi_FaultInfoCode() { return g.faultCode; }
uint32_t mmi_FaultInfoKind() { return g.faultKind; }

// ---- Display flag sets -----------------------------------------------------------------

void mmi_DisplayFlagsClear() {
  g.flagsA = 0;
  g.flagsB = 0;
}
void mmi_FlagsASet(uint8_t bits) { g.flagsA |= bits; }
void mmi_FlagsAClear(uint8_t bits) { g.flagsA &= static_cast<uint8_t>(~bits); }
bool mmi_FlagsAFree(uint8_t bits) { return (g.flagsA & bits) == 0; }
void mmi_FlagsBSet(uint8_t bits) { g.flagsB |= bits; }
void mmi_FlagsBClear(uint8_t bits) { g.flagsB &= static_cast<uint8_t>(~bits); }
bool mmi_FlagsBFree(uint8_t bits) { return (g.flagsB & bits) == 0; }

// ---- Keypad lock -------------------------------------------------------------------------

uint32_t mmi_KeypadLockState() {
  if (g.lockBits == 0) return 0;
  return g.lockBits == MMI_LOCK_BIT_USER ? 1 : 2;
}

namespace {

// The lock's picture after every change of the bits: nothing while unlocked,
// the padlock and the home notice while another reason locks every key, and
// for the user's keypad lock alone what the settings ask for (no padlock
// while the toggle's special menu owns the lock).
void LockDisplayApply() {
  switch (mmi_KeypadLockState()) {
    case 0:
      mmi_LockIconShow(0);
      mmi_LockDisplay(0);
      break;
    case 1:
      mmi_LockIconShow(Setting(MMI_FIELD_LOCK_ICON) != 0 && !mmi_ToggleKindIs8Or10Or12() ? 1 : 0);
      mmi_LockDisplay(Setting(MMI_FIELD_LOCK_NOTICE) != 0 ? 1 : 0);
      break;
    case 2:
      mmi_LockIconShow(1);
      mmi_LockDisplay(1);
      break;
    default:
      SYS_FATAL(g.lockBits, 0);
  }
}

}  // namespace

void mmi_LockBitsSet(uint32_t bits) {
  g.lockBits |= bits;
  LockDisplayApply();
}

void mmi_LockBitsClear(uint32_t bits) {
  g.lockBits &= ~bits;
  LockDisplayApply();
}

void mmi_KeypadLockSet(uint32_t on, uint32_t notify) {
  const uint32_t before = mmi_KeypadLockState();
  if (on != 0) {
    mmi_LockBitsSet(MMI_LOCK_BIT_USER);
  } else {
    mmi_LockBitsClear(MMI_LOCK_BIT_USER);
  }
  if (nv_BeginUpdate()) {
    const uint8_t value = on != 0 ? 1 : 0;
    nv_Write(MMI_NV_KEYPAD_LOCK, &value, 1);
    nv_EndUpdate(nullptr);
  }
  if (before == mmi_KeypadLockState() || notify == 0 || !mmi_OperationFlag()) return;
  mmi_BacklightRestart(1);
  (void)ui_ShowPopupText(on != 0 ? MMI_TEXT_KEYPAD_LOCKED : MMI_TEXT_KEYPAD_UNLOCKED);
  if (on != 0) {
    mmi_LockIndicationOn();
  } else {
    mmi_LockIndicationOff();
  }
}

void mmi_KeypadLockToggle() { mmi_KeypadLockSet((g.lockBits & MMI_LOCK_BIT_USER) == 0 ? 1 : 0, 1); }

void mmi_KeypadLockRestore() {
  if (mmi_ToggleKindIs8Or10Or12()) return;
  uint8_t value = 0;
  (void)nv_Read(MMI_NV_KEYPAD_LOCK, &value, 1);
  mmi_KeypadLockSet(value, 1);
}

bool mmi_KeyIsLockKey(uint32_t code) {
  if ((g.lockBits & ~MMI_LOCK_BIT_USER) != 0) return false;
  if (code == 13) return Setting(MMI_FIELD_LOCK_KEY_13, 32) == 18;
  if (code == 14) return Setting(MMI_FIELD_LOCK_KEY_14) != 0;
  return false;
}

bool mmi_KeyLockBlocked(uint32_t code, uint32_t extra) {
  switch (mmi_KeypadLockState()) {
    case 0:
      return false;
    case 1:
      break;
    case 2:
      return true;
    default:
      SYS_FATAL(g.lockBits, 0);
  }
  if (code == 23) {
    if (extra == 1 || extra == 2) return Setting(0x2E101) != 0;
    if (extra != 0 || Setting(0x2E100) == 0) return false;
    return !(mmi_CallActive() && mmi_CallClassIs1()) || Setting(MMI_FIELD_LOCK_CALL_KEY) == 0;
  }
  const uint32_t field = KeyField(code);
  return field != 0 && Setting(field) != 0;
}

bool mmi_KeypadDigitsAllowed() { return !mmi_KeyLockBlocked(1, 0); }

// ---- Number formats ----------------------------------------------------------------------

uint32_t mmi_FormatNumberSuffix(uint32_t value, char* out, uint32_t size) {
  if (size <= 4) {
    if (size > 0) out[0] = '\0';
    return 0;
  }
  const int n = std::snprintf(out, size, "%u", value & 0xFFFu);
  const auto digits = static_cast<uint32_t>(n > 0 ? n : 0);
  const uint32_t rest = value & ~0xFFFu;
  char letter = 'X';
  if (rest == 0x4000) {
    letter = 'A';
  } else if (rest == 0x8000) {
    letter = 'B';
  } else if (rest == 0) {
    letter = '\0';
  }
  g.suffixShown = letter == 'A' || letter == 'B' ? 1 : 0;
  if (letter == '\0' || size <= digits + 1) return digits;
  out[digits] = letter;
  out[digits + 1] = '\0';
  return digits + 1;
}

bool mmi_SuffixShown() { return g.suffixShown != 0; }

uint32_t mmi_FormatId16(uint32_t value, char* out, uint32_t size) {
  static constexpr char kLetters[] = {'T', 'S', 'L', 'H'};
  static constexpr uint32_t kMiddleBits[] = {3, 5, 8, 10};  // from bit 2
  const uint32_t top = (value >> 14) & 3;
  const uint32_t low = value & 3;
  const uint32_t middle = (value >> 2) & ((1u << kMiddleBits[top]) - 1);
  const uint32_t high = (value & 0x3FFF) >> (2 + kMiddleBits[top]);
  if (out != nullptr && size > 0) std::snprintf(out, size, "%c %u %u %u", kLetters[top], high, middle, low);
  return middle;
}

uint32_t mmi_FormatId16B(uint32_t value, char* out, uint32_t size) {
  const bool n = ((value >> 14) & 3) == 1;
  const uint32_t middleBits = n ? 9 : 4;  // from bit 3
  const uint32_t low = value & 7;
  const uint32_t middle = (value >> 3) & ((1u << middleBits) - 1);
  const uint32_t high = (value & 0x3FFF) >> (3 + middleBits);
  if (out != nullptr && size > 0) std::snprintf(out, size, "%c %u %u %u", n ? 'N' : 'R', high, middle, low);
  return middle;
}

void mmi_FormatFrequency(uint32_t hz, char* out, uint32_t size) {
  if (size == 0) return;
  std::snprintf(out, size, "%lu.%06lu", static_cast<unsigned long>(hz / 1000000), static_cast<unsigned long>(hz % 1000000));
}

void mmi_FormatStatusPair(char* out, uint32_t size, uint32_t value) {
  if (size == 0) return;
  char first[kStatusTextBytes];
  char second[kStatusTextBytes];
  const uint32_t low = value & 0xF;
  const char* a = low >= 1 && low <= 4 ? StatusText(848 + low, first) : "------";
  const uint32_t mid = (value >> 4) & 0xF;
  const char* b = "---";
  if (mid <= 1) {
    b = StatusText(845, second);
  } else if (mid == 2) {
    const uint32_t high = (value >> 8) & 0xF;
    b = StatusText(high == 1 ? 847 : (high == 2 ? 848 : 846), second);
  }
  char text[2 * kStatusTextBytes + 2];
  std::snprintf(text, sizeof text, "%s %s", b, a);
  text[24] = '\0';
  std::snprintf(out, size, "%s", text);
}

// ---- Notifications ----------------------------------------------------------------------

namespace {

// The head record of the notification's receiver node, when the message
// holds the block.
HeadState* BlockHead(const TaskMessage* m, uint32_t blockBytes) {
  if (m->size < 12 + blockBytes) return nullptr;  // a shorter one carries no block
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(reinterpret_cast<const uint8_t*>(m)[10], &slot)) return nullptr;
  return mmi_HeadStateOf(slot);
}

}  // namespace

void mmi_OnNotify1C2B(const TaskMessage* m) {
  HeadState* s = BlockHead(m, sizeof s->blockB);
  if (s != nullptr) std::memcpy(s->blockB, reinterpret_cast<const uint8_t*>(m) + 12, sizeof s->blockB);
}

void mmi_OnNotify1C1B(const TaskMessage* m) {
  HeadState* s = BlockHead(m, sizeof s->blockA);
  if (s != nullptr) std::memcpy(s->blockA, reinterpret_cast<const uint8_t*>(m) + 12, sizeof s->blockA);
}

void mmi_OnNotify1C87(const TaskMessage* m) {
  if (m->size >= 16 && sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12) == 1) {
    mmi_NoticesDisable();
    mmi_LightFlagClear2();
    mmi_BacklightSuppress(MMI_BACKLIGHT_SUPPRESS_KEEP_MODE);
    mmi_DisplayDeactivate();
  }
  // The status event from the stored output settings, the status output off.
  mmi_RouteModeFromSettings();
}

// ---- Serial port -------------------------------------------------------------------------

void mmi_SerialPortClaim() {
  if (io_PortGetOwner(MMI_SERIAL_PORT) == MMI_SERIAL_OWNER) return;
  io_PortPostEvent(MMI_SERIAL_PORT);
  alignas(8) uint8_t p[IO_ACC_TARGET_BYTES] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = sizeof p;
  m->id = MSG_ID_SERIAL_CLAIM;
  sys_PutBe32(p + IO_ACC_TARGET_AT_TASK, 8);
  sys_PutBe16(p + IO_ACC_TARGET_AT_EVENT, MMI_SERIAL_LINK_EVENT);
  sys_PutBe16(p + IO_ACC_TARGET_AT_KEY, MMI_SERIAL_KEY_REPORT);
  sys_SendCopy(TASK_PERS, m);
  io_PortPostAssign(MMI_SERIAL_PORT, MMI_SERIAL_OWNER, &kSerialOps);
}

// ---- Call display glue ----------------------------------------------------------------------

namespace {

uint8_t Head() { return mmi_CurrentHeadIndex(); }
bool ShowsCall() { return mmi_HeadCallActive(Head()); }

}  // namespace

bool mmi_CurrentHeadCallActive() { return ShowsCall(); }

bool mmi_CallKindNotOne() { return ShowsCall() && mmi_HeadCallKind(Head()) != 1; }

uint32_t mmi_CallKindValue() {
  if (!ShowsCall() || mmi_HeadCallKind(Head()) != 0) return 0;
  const uint32_t cls = mmi_HeadCallClass(Head());
  if (cls > 3) SYS_FATAL(cls, 3);
  return cls;
}

bool mmi_CallPrivacyOk() {
  if (mmi_HeadCallKind(Head()) != 1) return true;
  if (!db_IsInstanceOpen(kSettingsInstance)) SYS_FATAL(kSettingsInstance, MMI_FIELD_CALL_PRIVACY);
  return Setting(MMI_FIELD_CALL_PRIVACY) != 0;
}

void mmi_CallDisplayShow(uint32_t on, uint8_t target) {
  mmi_CallIconClear(0);
  if (!ShowsCall()) return;
  if (mmi_CallPrivacyOk()) {
    mmi_CallAnimShow(on, target);
  } else if (on == 0) {
    mmi_IndicationEvent(1, MMI_INDICATION_CALL_PRIVACY, 0);
  }
  mmi_IndicatorOn(MMI_CALL_INDICATOR, target);
  if (mmi_HeadSlot8Mode(Head()) != 3 && mmi_CallPrivacyOk()) mmi_CallIconOn();
}

void mmi_CallRecordShow(const MmiCallShowRecord& record) {
  alignas(8) uint8_t p[MMI_CALL_SHOW_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = sizeof p;
  m->id = MSG_ID_CALL_SHOW;
  std::memcpy(p + 8, record.address, sizeof record.address);
  p[16] = record.count;
  std::memcpy(p + 17, record.text, sizeof record.text);
  sys_PutBe32(p + 64, record.value);
  sys_SendCopy(TASK_UIMMI_ENGINE, m);
  mmi_CallDisplayShow(record.flag == 0 ? 1 : 0, record.address[2]);  // the head's (receiver) node
}

void mmi_CallEndCheck(const TaskMessage* m) {
  if (m->size < 28) {
    log_Error(MMI_LOG_CALL_END_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const uint32_t reason = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 24);
  mmi_CallEndFeedback(reason);
  if (reason == 12) (void)ui_ShowPopupText(MMI_TEXT_CALL_END);
}

// A call that ended on its own (no answer, a fault, a refusal) is rejected
// to the user; ends the user or the far end asked for (reasons 2, 3, 8 and
// 13) give no feedback.
void mmi_CallEndFeedback0() { mmi_CallEndReject(); }
void mmi_CallEndFeedback1() { mmi_CallEndReject(); }
void mmi_CallEndFeedback4() { mmi_CallEndReject(); }
void mmi_CallEndFeedback5() { mmi_CallEndReject(); }
void mmi_CallEndFeedbackOther(uint32_t reason) {
  if (reason != 2 && reason != 3 && reason != 8 && reason != 13) mmi_CallEndReject();
}

void mmi_CallEndFeedback(uint32_t reason) {
  switch (reason) {
    case 0:
      mmi_CallEndFeedback0();
      break;
    case 1:
      mmi_CallEndFeedback1();
      break;
    case 4:
      mmi_CallEndFeedback4();
      break;
    case 5:
      mmi_CallEndFeedback5();
      break;
    default:
      mmi_CallEndFeedbackOther(reason);
      break;
  }
}

void mmi_CallEndReject() { mmi_IndicateReject(); }
void mmi_CallEndRejectB() { mmi_IndicateReject(); }

// The animation and the icon take turns in slot 4: the status bar keeps the
// first entry of a slot, so the icon shows only once the animation is gone.
void mmi_CallAnimShow(uint32_t, uint8_t) { ui_StatusAnimShow(0); }
void mmi_CallAnimHide(uint32_t, uint32_t) { ui_StatusAnimHide(); }
void mmi_CallIconOn() { ui_StatusSlot4VShow(); }
void mmi_CallIconOff() { ui_StatusSlot4VHide(); }
void mmi_CallIconClear(uint32_t) { ui_StatusSlot4VHide(); }

void mmi_CallAnimStop(uint32_t a, uint32_t b) {
  mmi_CallAnimHide(a, b);
  mmi_CallIconOff();
  mmi_CallIconClear(mmi_HeadCallFlagA(Head()));
}

void mmi_CallIdleCheck() {
  if (!ShowsCall()) mmi_CallIconClear(0);
}

void mmi_CallEndIcon() {
  if (mmi_CallPrivacyOk()) mmi_CallIconOn();
}

void mmi_CallIconOffW() { mmi_CallIconOff(); }

bool mmi_CallStateTest(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
  switch (kind) {
    case 0:
      return b == 3 || (b == 2 && a == 3);
    case 1:
      return b == 2 && a == 1;
    case 2:
      return b == 2 && c == 1;
    default:
      return false;
  }
}

uint32_t mmi_CallModeMap(uint32_t v) { return v == 1 || v == 2 ? v : 0; }

// ---- Accept and reject helpers -------------------------------------------------------------

void mmi_FeedbackOk(bool ok) {
  if (ok) {
    mmi_IndicateAccept();
  } else {
    mmi_IndicateReject();
  }
}

void mmi_AcceptWord(uint32_t word) { mmi_IndicationEvent(1, MMI_IND_ACCEPT, word); }

void mmi_SelectIfSame(uint32_t a, uint32_t b) {
  if (a == b) {
    mmi_PostPersRequest1CB4(0, static_cast<uint8_t>(b));
  } else {
    mmi_IndicateReject();
  }
}

void mmi_SelectIfSameB(uint32_t a, uint32_t b) {
  if (a == b) {
    mmi_PostPersRequest1CB4(1, static_cast<uint8_t>(b));
  } else {
    mmi_IndicateReject();
  }
}

void mmi_SelectThree(uint32_t a) { mmi_PostPersRequest1CB4(3, static_cast<uint8_t>(a)); }

bool mmi_SelectTwoIfSame(uint32_t a, uint32_t b) {
  if (a != b) return false;
  mmi_PostPersRequest1CB4(2, static_cast<uint8_t>(a));
  return true;
}

// ---- Status notifications -------------------------------------------------------------------

// The secure-call indication on (its argument passed through).
void mmi_SecureIndicationOn(uint32_t arg) { mmi_IndicationEvent(1, MMI_INDICATION_SECURE, arg); }

// The secure-call indication off (every caller clears it with 0).
void mmi_SecureIndication(uint32_t arg) { mmi_IndicationEvent(0, MMI_INDICATION_SECURE, arg); }

namespace {

// The secure-call indication from a status notification's word 40.
void SecureIndicationDecide(uint32_t word40) {
  const uint8_t head = Head();
  const bool call = ShowsCall();
  const bool own = call ? mmi_HeadCallKind(head) != 1 : mmi_HeadSlot8Mode(head) != 3;
  if (!own) return;
  if (mmi_HeadRadioMode(head) == 2) {
    if (word40 == 1) {
      mmi_SecureIndication(0);
    } else if (mmi_HeadSlot11Hidden(head) && !mmi_CallActive()) {
      mmi_SecureIndicationOn(0);
    } else {
      mmi_SecureIndication(0);
    }
  } else if (mmi_CurrentHeadCallActive() && mmi_CallKindNotOne()) {
    mmi_SecureIndicationOn(0);
  } else {
    mmi_SecureIndication(0);
  }
}

}  // namespace

void mmi_StatusNotifyApply(const TaskMessage* m) {
  if (m->size < MMI_STATUS_NOTIFY_SIZE) {
    log_Error(MMI_LOG_STATUS_NOTIFY_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (p[20] == 0) return;
  ui_StatusIconUpdate(1);
  if ((p[39] & 1) != 0) {
    SecureIndicationDecide(sys_GetBe32(p + 40));
  } else {
    mmi_SecureIndication(0);
  }
  const uint8_t refresh = (p[39] >> 1) & 1;
  if (refresh == g.refreshShown) return;
  g.refreshShown = refresh;
  ui_HomeIndicationSuppress(refresh);
  mmi_BacklightFollow(refresh);  // the light follows the refresh display on
}

void mmi_OnNotifyWord(const TaskMessage* m) {
  if (m->size < 16) {
    log_Error(MMI_LOG_WORD_NOTIFY_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (p[9] != 1) mmi_AcceptWord(sys_GetBe32(p + 12));
}

// ---- Other helpers -------------------------------------------------------------------------

uint8_t mmi_StatusIndicatorRefresh() {
  mmi_RouteSelectA(0);
  return sys_LocalNodeId();
}

// The application has no step to run after a frame was sent: the display's
// call-back is cleared so none runs.
// Nothing of the engine waits on a sent frame (the remote display session
// ends its cycle on the screen framework's refresh outcome, the power-down
// on its own flags), so the call-back has no work; it is installed so the
// display driver's hook is the engine's and not an empty slot.
void mmi_FrameSent(uint32_t, uint32_t) {}

// ui_FrameSentSetCallback swaps the pointer under the scheduler lock: the
// display driver runs the call-back from its own context.
void mmi_FrameCallbackInstall() { ui_FrameSentSetCallback(mmi_FrameSent); }

bool mmi_OptionQueryA() { return true; }
bool mmi_OptionQueryB() { return false; }
bool mmi_OptionQueryC() { return false; }
bool mmi_OptionQueryD() { return false; }
uint32_t mmi_SecondArg(uint32_t, uint32_t b) { return b; }

// ---- Frequency dialog -------------------------------------------------------------------------

namespace {

constexpr uint32_t kFreqLabel = 1;
constexpr uint32_t kFreqCloseMode = 4;  // timed, the expiry goes to the handler only
constexpr uint32_t kFreqIconKind = 14;
constexpr uint32_t kFreqFormatBytes = 27;  // a format text with room for 26 characters
constexpr uint32_t kFreqLineBytes = 36;

// "<format of text id> with the frequency" into the dialog line.
void FrequencyLine(DialogRecord* d, uint32_t line, uint32_t textId, uint32_t hz) {
  char value[20];
  mmi_FormatFrequency(hz, value, sizeof value);
  char format[kFreqFormatBytes] = {};
  (void)ui_TextGet(textId, format, sizeof format);
  char text[kFreqLineBytes + 1] = {};
  (void)ui_FormatText(text, sizeof text, format, {value});
  char* out = ui_DialogLine(d, line);
  if (out != nullptr) std::snprintf(out, ui_DialogLineSize(line), "%s", text);
}

// The screen handler: the answer to the frequency measurement fills the lines.
int FrequencyEvent(QwEvent* event) {
  if (event->type == QW_EVENT_ENGINE) {
    const auto* m = reinterpret_cast<const TaskMessage*>(event->arg1);
    const auto* p = reinterpret_cast<const uint8_t*>(m);
    if (m != nullptr && m->id == MSG_ID_MEASURE_ANSWER && m->size >= 28 &&
        sys_GetBe32(p + 12) == MMI_MEASURE_FREQUENCY) {
      QwWindow* dialog = event->window;
      DialogRecord* d = ui_GetDialogRecord(dialog);
      if (d == nullptr) return 0;
      FrequencyLine(d, 1, MMI_TEXT_FREQ_RX, sys_GetBe32(p + 16));
      FrequencyLine(d, 0, MMI_TEXT_FREQ_TX, sys_GetBe32(p + 20));
      char* out = ui_DialogLine(d, 2);
      if (out != nullptr) mmi_FormatStatusPair(out, ui_DialogLineSize(2), sys_GetBe32(p + 24));
      ui_WindowInvalidate(dialog);
      return 1;
    }
  }
  return ui_DialogEvent(event);
}

uint32_t FrequencyHandler(QwWindow*, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_TIMER:
      mmi_PostPersRequest1CE5(MMI_MEASURE_FREQUENCY);
      return UI_DLG_CODE_RESTART;
    case UI_DLG_EVENT_FOCUS:
      if (mmi_HeadMeasureFlag(Head())) {
        mmi_PostPersRequest1CE5(MMI_MEASURE_FREQUENCY);
        *out = 0;
      } else {
        *out = 255;
      }
      return UI_DLG_CODE_SILENT;
    default: {
      const uint32_t code = ui_MeasureDialogEvent(event, out);
      return code == UI_DLG_CODE_NOT_HANDLED ? 0 : code;
    }
  }
}

}  // namespace

QwWindow* mmi_FrequencyDialogOpen(QwWindow* parent, uint32_t item, uint32_t value) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, 0, value);
  if (dialog == nullptr) return nullptr;
  ui_ScreenSetLabel1(dialog, kFreqLabel);
  ui_SetDialogCloseMode(dialog, kFreqCloseMode);
  ui_SetDialogIconKind(dialog, kFreqIconKind);
  ui_SetDialogDisplayTime(dialog, MMI_FREQ_TIMER_MS);
  dialog->eventHandler = FrequencyEvent;
  ui_SetDialogHandler(dialog, FrequencyHandler);
  return dialog;
}

// ---- Display test screen -------------------------------------------------------------------------

namespace {

constexpr uint32_t kBarColours[8] = {0xADD8E6, 0x00FF00, 0x8B0000, 0x00008B, 0xFF4500, 0x90EE90, 0x006400, 0xFFA500};
constexpr uint32_t kSquareColours[3] = {0xD3D3D3, 0x808080, 0xA9A9A9};
constexpr uint32_t kDisplayTestLabel = 1;
constexpr uint32_t kDisplayTestCloseKey = 13;  // the left soft key

void Fill(QwGc* gc, uint32_t rgb, int32_t x, int32_t y, int32_t w, int32_t h) {
  gc->colour = ui_PaletteColour(rgb);
  Qw_GcFillRect(gc, x, y, w, h);
}

// The test picture over the whole screen; it owns its area, so the screen
// is cleared first (on the monochrome glass every colour but black clears a
// pixel, and the rows below the band would otherwise keep the screen below).
// Label 1, the key that leaves the test, sits where the soft-key bar puts a
// left label: the bar itself is taken down while the test has the focus.
void DisplayTestDraw(QwGc* gc) {
  ui_DisplayForceMode3(true);
  const int32_t w = gc->window->rect.w;
  const int32_t h = gc->window->rect.h;
  Fill(gc, 0xFFFFFF, 0, 0, w, h);
  const int32_t barHeight = h * 3 / 4;
  for (int32_t i = 0; i < 8; i++) Fill(gc, kBarColours[i], i * w / 8, 0, w / 8, barHeight);
  gc->colour = ui_PaletteColour(0xFF0000);
  Qw_GcFillCircle(gc, w / 2, barHeight, h / 3);
  gc->colour = ui_PaletteColour(0x0000FF);
  Qw_GcFillCircle(gc, w / 2, barHeight, h / 4);
  const bool colour = ui_DisplayIsColour();
  if (colour) {
    for (int32_t i = 0; i < 12; i++) Fill(gc, kSquareColours[i % 3], i * w / 12, h - h / 4, w / 12, h / 4);
  }
  const int32_t black = colour ? 6 : 3;
  Fill(gc, 0x000000, 0, barHeight, w, black);
  Fill(gc, 0xFFFFFF, 0, barHeight + black, w, 2);
  UiLabel label{};
  (void)ui_LabelTextGet(kDisplayTestLabel, &label);
  ui_GcSetFont(gc, UI_LABEL_FONT);
  gc->colour = ui_PaletteColour(0xFF0000);
  ui_GcDrawTextCaptured(gc, ui_SoftKeyLabelX(gc->window, label.text, false), ui_SoftKeyLabelBaseline(gc->window),
                        label.text);
  ui_DisplayForceMode3(false);
}

// The left soft key leaves the test (accept feedback); any other key is
// refused. Releases are consumed; on gaining the focus the top bars and the
// soft-key bar are taken down, so the picture is all that is on the glass.
int DisplayTestEvent(QwEvent* event) {
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      if (ui_ScreenParamValue(static_cast<uint32_t>(event->arg1)) == kDisplayTestCloseKey) {
        mmi_IndicateAccept();
        (void)ui_ScreenClose(event->window);
      } else {
        mmi_IndicateReject();
      }
      return 1;
    case QW_EVENT_KEY_UP:
      return 1;
    case QW_EVENT_FOCUS_IN:
      ui_StatusAndOverlayHide();
      ui_OverlayHide();
      return 1;
    default:
      return ui_ScreenEventDefault(event);
  }
}

}  // namespace

QwWindow* mmi_DisplayTestOpen(QwWindow* parent, uint32_t item, uint32_t, uint32_t) {
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, 0, 0);
  ui_ScreenDescFromItem(&desc, item);
  QwWindow* w = ui_WindowCreate(parent, 0, 0, parent->rect.w, parent->rect.h, &desc, sizeof(ScreenRecord));
  if (w == nullptr) return nullptr;
  ui_ScreenSetDrawFn(w, DisplayTestDraw, DisplayTestEvent);
  w->focusable = 1;
  ui_ScreenMapRaise(w);
  return w;
}
