#include "mmi/engine/engine_helpers.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_standins.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/selectors.h"
#include "mmi/low/backlight.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/dialogs/popups.h"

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
};

Helpers g;
IoDevice* g_serialDevice;  // the engine's serial port while it owns it

// A 1-bit (or wider) setting; 0 while the settings instance is closed.
uint32_t Setting(uint32_t id, uint32_t width = 1) {
  return db_IsInstanceOpen(kSettingsInstance) ? db_ReadField(nullptr, id, 0, 0, width, 0, 0) : 0;
}

void LockDisplayApply() {
  switch (mmi_KeypadLockState()) {
    case 0:
      mmi_LockIconShow(0);
      mmi_LockDisplay(0);
      break;
    case 1:
      mmi_LockIconShow(Setting(MMI_FIELD_LOCK_ICON) != 0 && !mmi_ToggleKindIs8Or10Or12() ? 1 : 0);
      mmi_LockDisplay(Setting(MMI_FIELD_LOCK_DISPLAY) != 0 ? 1 : 0);
      break;
    default:
      mmi_LockIconShow(1);
      mmi_LockDisplay(1);
      break;
  }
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
    return !(mmi_CallActive() && mmi_CallStateOne()) || Setting(MMI_FIELD_LOCK_CALL_KEY) == 0;
  }
  const uint32_t field = KeyField(code);
  return field != 0 && Setting(field) != 0;
}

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
    mmi_LightFlagClear();
    mmi_LightFlagClear2();
    mmi_BacklightSuppress(MMI_BACKLIGHT_SUPPRESS_KEEP_MODE);
    mmi_DisplayDeactivate();
  }
  mmi_StatusRefresh();
}

// ---- Serial port -------------------------------------------------------------------------

void mmi_SerialPortClaim() {
  if (io_PortGetOwner(MMI_SERIAL_PORT) == MMI_SERIAL_OWNER) return;
  io_PortPostEvent(MMI_SERIAL_PORT);
  alignas(8) uint8_t p[16] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = sizeof p;
  m->id = MSG_ID_SERIAL_CLAIM;
  sys_PutBe32(p + 8, 8);
  sys_PutBe32(p + 12, MMI_SERIAL_CLAIM_EVENTS);
  sys_SendCopy(TASK_PERS, m);
  io_PortPostAssign(MMI_SERIAL_PORT, MMI_SERIAL_OWNER, &kSerialOps);
}
