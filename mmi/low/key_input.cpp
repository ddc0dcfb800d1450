#include "mmi/low/key_input.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "drivers/logical_inputs.h"
#include "mmi/engine/access_code.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/engine/key_codes.h"
#include "mmi/engine/key_link.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;

struct KeyRow {
  uint8_t slot;
  uint8_t flags;
};

constexpr uint8_t kConfigured = 0;  // programmable buttons: flags from the codeplug

// Key ids 0..29 (row 0 unused).
constexpr KeyRow kKeys[KEY_ID_MAX + 1] = {
    {2, 0},           {2, 0x0F},        {2, 0x0F},        {2, 0x0F},        {2, 0x0F},        {2, 0x0F},
    {2, 0x0F},        {2, 0x0F},        {2, 0x0F},        {2, 0x0F},        {2, 0x0F},        {2, 0x0F},
    {2, 0x0F},        {2, 0x0B},        {2, 0x0B},        {2, 0x0B},        {2, 0x0B},        {4, kConfigured},
    {5, kConfigured}, {6, kConfigured}, {7, kConfigured}, {8, kConfigured}, {9, kConfigured}, {0, 3},
    {1, 3},           {3, 0x13},        {3, 3},           {3, 3},           {2, 3},           {2, 3},
};
static_assert(sizeof kKeys / sizeof kKeys[0] == KEY_ID_MAX + 1);
static_assert(kKeys[KEY_PROG_FIRST].slot == 4 && kKeys[22].slot == 9 && kKeys[25].flags == 0x13);

// Local key codes 0..31: the key id, 0 for none.
constexpr uint8_t kLocalCodes[KEY_LOCAL_CODE_MAX + 1] = {
    23, 24, 25, 15, 16, 17, 18, 19, 20, 21, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 13, 14,
};

constexpr uint32_t kTimerFlags = KEY_FLAG_LONG | KEY_FLAG_HOLD | KEY_FLAG_TIMED;

struct Override {
  uint32_t keyId;
  uint8_t set;
};

struct State {
  KeySlot slots[KEY_SLOTS];
  Override overrides[KEY_OVERRIDES];
  bool progKeys = true;
  SwTimer* powerUp;
  uint8_t key23Holder = KEY_SOURCE_NONE;
  uint8_t key23Released = 2;
};

State g;

uint32_t SlotOf(uint32_t key) { return key <= KEY_ID_MAX ? kKeys[key].slot : 2; }
bool Programmable(uint32_t key) { return key >= KEY_PROG_FIRST && key < KEY_PROG_FIRST + KEY_PROG_BUTTONS; }

// A zeroed heap message of kind 0x7E; the caller fills it and sends it.
uint8_t* NewMessage(uint32_t size) {
  auto* p = static_cast<uint8_t*>(sys_Malloc(size));
  std::memset(p, 0, size);
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = static_cast<uint16_t>(size);
  m->kind = MSG_KIND_HEAP_BUILT;
  return p;
}

void Send(uint16_t id, uint8_t* p) { sys_SendMessage(TASK_UIMMI_ENGINE, id, reinterpret_cast<TaskMessage*>(p)); }

void SendKeyEvent(uint32_t key, uint32_t action, uint8_t source, uint8_t extra) {
  uint8_t* p = NewMessage(KEY_EVENT_SIZE);
  sys_PutBe32(p + 8, key);
  sys_PutBe32(p + 12, action);
  p[16] = source;
  p[17] = extra;
  Send(MSG_ID_MMI_EVENT, p);
}

void SlotEvent(const KeySlot& s, uint32_t action) { SendKeyEvent(s.keyId, action, s.source, 0); }

// Timer context: the expiry only posts the slot's timer message.
void SlotTimerFired(uint32_t* arg) {
  uint8_t* p = NewMessage(KEY_TIMER_BYTES);
  msg_KeyTimerPut(p, MSG_KIND_HEAP_BUILT, static_cast<uint16_t>(*arg));
  Send(MSG_ID_KEY_TIMER, p);
}

void PowerUpTimerEnd(void*) { sys_TimerDelete(&g.powerUp); }
void PowerUpTimerFired() { sys_PostCallNoArgs(TASK_UIMMI_ENGINE, PowerUpTimerEnd); }

uint32_t ButtonField(uint32_t field, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, field, record, 0, width, 0, 0);
}

// Flags of a configured button (0x40 from the timed field, then press and
// release), 0 without a record.
uint32_t ButtonFlags(uint32_t button) {
  const uint16_t record = mmi_ButtonRecord(button);
  if (record == 0xFFFF) return 0;
  uint32_t flags = 0;
  if (ButtonField(KEY_FIELD_PRESS, record, 16) != 0) flags |= KEY_FLAG_PRESS;
  if (ButtonField(KEY_FIELD_RELEASE, record, 16) != 0) flags |= KEY_FLAG_RELEASE;
  if (ButtonField(KEY_FIELD_SHORT, record, 16) != 0) flags |= KEY_FLAG_SHORT;
  if (ButtonField(KEY_FIELD_LONG, record, 16) != 0) flags |= KEY_FLAG_LONG;
  if (ButtonField(KEY_FIELD_TIMED, record, 1) != 0) flags |= KEY_FLAG_TIMED;
  return flags | KEY_FLAG_PRESS | KEY_FLAG_RELEASE;
}

uint32_t TimedMs(uint32_t key) {
  const uint16_t record = Programmable(key) ? mmi_ButtonRecord(key - KEY_PROG_FIRST) : 0xFFFF;
  const uint32_t units = record != 0xFFFF ? ButtonField(KEY_FIELD_TIME, record, 16) : 0;
  return units != 0 ? units * KEY_TIMED_UNIT_MS : KEY_TIMED_DEFAULT_MS;
}

bool OverrideSet(uint32_t key) {
  for (const Override& o : g.overrides) {
    if (o.set != 0 && o.keyId == key) return true;
  }
  return false;
}

void StopTimer(KeySlot& s) { sys_TimerStopIfActive(s.timer); }

void Notice(uint32_t key, uint16_t id) {
  if (key == 27 && !mmi_Key27NoticeEnabled()) return;
  sys_SendEvent(TASK_UIMMI_ENGINE, id, 0);
}

void OnKeyCode(const TaskMessage* m) {
  const KeyCodeMessage k = msg_KeyCodeGet(m);
  const uint32_t code = k.code;
  const bool pressed = k.pressed;
  if (code > KEY_LOCAL_CODE_MAX || kLocalCodes[code] == 0) return;
  const uint32_t key = kLocalCodes[code];
  if (key == 23 || key == 24) {
    SendKeyEvent(key, pressed ? KEY_ACTION_PRESS : KEY_ACTION_RELEASE, sys_LocalNodeId(), 0);
    return;
  }
  mmi_KeyInput(key, pressed ? 0 : 1, sys_LocalNodeId());
}

}  // namespace

void mmi_KeyInit() {
  for (uint32_t i = 0; i < KEY_SLOTS; i++) {
    g.slots[i] = KeySlot{};
    g.slots[i].timer = sys_TimerCreateArg(SlotTimerFired, i);
  }
  for (Override& o : g.overrides) o = Override{};
  // The state a start finds.
  g.progKeys = true;
  g.key23Holder = KEY_SOURCE_NONE;
  g.key23Released = 2;
  g.powerUp = sys_TimerCreateFn(PowerUpTimerFired);
  sys_TimerStart(g.powerUp, KEY_POWER_UP_MS);
  mmi_KeyLinkInit();
}

bool mmi_KeyMessage(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  uint32_t need = 0;
  switch (m->id) {
    case MSG_ID_KEY_CODE:
      need = KEY_CODE_NEEDS;
      break;
    case MSG_ID_KEY_OVERRIDE:
      need = KEY_OVERRIDE_NEEDS;
      break;
    case MSG_ID_KEY_TIMER:
      need = KEY_TIMER_NEEDS;
      break;
    case MSG_ID_KEYPAD_INDEX:
      need = KEYPAD_INDEX_BYTES;
      break;
    case MSG_ID_REMOTE_KEY:
      need = 23;
      break;
    default:
      return false;
  }
  if (!pers_MessageHas(m, need)) return true;
  switch (m->id) {
    case MSG_ID_KEY_CODE:
      OnKeyCode(m);
      break;
    case MSG_ID_KEY_OVERRIDE: {
      const uint32_t index = msg_KeyOverrideIndex(m);
      if (index < KEY_PROG_BUTTONS) g.overrides[index] = Override{KEY_PROG_FIRST + index, 1};
      break;
    }
    case MSG_ID_KEY_TIMER:
      mmi_KeyTimerExpired(msg_KeyTimerSlot(m));
      break;
    case MSG_ID_KEYPAD_INDEX: {
      const KeypadIndexMessage k = msg_KeypadIndexGet(m);
      if (k.index < 16) mmi_PostKeyEvent(k.index + 1, k.state == 0 ? 1 : 0, 0);
      break;
    }
    case MSG_ID_REMOTE_KEY: {
      const uint32_t key = mmi_KeyFromCode(sys_GetBe16(p + 20), sys_GetBe32(p + 16));
      mmi_RemoteKey(key, p[12] != 0 ? 0 : 1, p[22], p[10]);
      break;
    }
    default:
      break;
  }
  return true;
}

void mmi_KeyInput(uint32_t key, uint32_t up, uint8_t source) {
  // Key 0 is what a linked unit's code that names no key turns into: it has
  // no row, so it is dropped like a key above 29.
  if (key == 0 || key > KEY_ID_MAX) {
    log_Error(KEY_LOG_BAD_KEY, HAL_CALLER(), key, source);
    return;
  }
  if (up > 1) {
    log_Error(KEY_LOG_BAD_UP, HAL_CALLER(), key, up);
    return;
  }
  mmi_KeyEvent(key, up == 0 ? 1 : 0, source);
  if (key == 26 || key == 27) mmi_KeyEvent(key, 0, source);
}

void mmi_KeyEvent(uint32_t key, uint32_t pressed, uint8_t source) {
  const uint32_t slot = SlotOf(key);
  KeySlot& s = g.slots[slot];
  if (pressed != 0) {
    if (s.state != KEY_SLOT_IDLE) return;
    Notice(key, MSG_ID_KEY_DOWN);
    mmi_KeyPress(slot, key, source);
    return;
  }
  if (g.powerUp != nullptr && slot == KEY_POWER_UP_SLOT) {
    // A button held through the start: its release is reported once.
    sys_TimerDelete(&g.powerUp);
    SendKeyEvent(key, KEY_ACTION_RELEASE, s.source, 1);
  } else if (s.keyId != key || s.source != source) {
    return;
  }
  Notice(key, MSG_ID_KEY_UP);
  if (s.state == KEY_SLOT_DOWN) {
    mmi_KeyConfirm(slot);
  } else if (s.state == KEY_SLOT_CONFIRMED || s.state == KEY_SLOT_TIMED_OUT) {
    mmi_KeyRelease(slot);
  }
}

void mmi_KeyPress(uint32_t slot, uint32_t key, uint8_t source) {
  if (slot >= KEY_SLOTS) return;
  KeySlot& s = g.slots[slot];
  s.state = KEY_SLOT_DOWN;
  s.keyId = static_cast<uint8_t>(key);
  s.source = source;
  if (key == 0 || key > KEY_ID_MAX) {
    log_Error(KEY_LOG_PRESS_RANGE, HAL_CALLER(), key, slot);
  } else if (!Programmable(key)) {
    s.flags = kKeys[key].flags;
  } else if (!g.progKeys) {
    s.flags = KEY_FLAG_PRESS | KEY_FLAG_RELEASE;
  } else if (OverrideSet(key)) {
    s.flags |= 0x0F;
  } else {
    s.flags = ButtonFlags(key - KEY_PROG_FIRST);
  }
  if (s.flags == 0 && !Programmable(key)) sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_KEY_UNASSIGNED, 0);
  if ((s.flags & KEY_FLAG_PRESS) != 0) SlotEvent(s, KEY_ACTION_PRESS);
  uint32_t ms = 0;
  if ((s.flags & KEY_FLAG_HOLD) != 0) {
    ms = KEY_LONG_MS;
  } else if ((s.flags & KEY_FLAG_TIMED) != 0) {
    ms = TimedMs(key);
  } else if ((s.flags & KEY_FLAG_LONG) != 0) {
    ms = KEY_LONG_MS;
  }
  if (ms != 0) {
    sys_TimerStart(s.timer, ms);
  } else {
    mmi_KeyConfirm(slot);
  }
}

void mmi_KeyConfirm(uint32_t slot) {
  KeySlot& s = g.slots[slot];
  s.state = KEY_SLOT_CONFIRMED;
  StopTimer(s);
  if ((s.flags & KEY_FLAG_SHORT) != 0) SlotEvent(s, KEY_ACTION_SHORT);
  if ((s.flags & kTimerFlags) != 0) mmi_KeyRelease(slot);
}

void mmi_KeyRelease(uint32_t slot) {
  KeySlot& s = g.slots[slot];
  StopTimer(s);
  if ((s.flags & KEY_FLAG_RELEASE) != 0) SlotEvent(s, KEY_ACTION_RELEASE);
  s.state = KEY_SLOT_IDLE;
}

void mmi_KeyTimerExpired(uint32_t slot) {
  if (slot >= KEY_SLOTS) {
    log_Error(KEY_LOG_TIMER_SLOT, HAL_CALLER(), slot, 0);
    return;
  }
  KeySlot& s = g.slots[slot];
  if (s.state == KEY_SLOT_DOWN) {
    // Restarted after this expiry was posted: the new run decides.
    if (sys_TimerActive(s.timer)) return;
    s.state = KEY_SLOT_TIMED_OUT;
    uint32_t action = KEY_ACTION_LONG;
    if ((s.flags & KEY_FLAG_HOLD) != 0) {
      action = KEY_ACTION_HOLD;
    } else if ((s.flags & KEY_FLAG_TIMED) != 0) {
      action = (s.flags & KEY_FLAG_LONG) != 0 ? KEY_ACTION_LONG : KEY_ACTION_SHORT;
    }
    SlotEvent(s, action);
  } else if (s.state == KEY_SLOT_CONFIRMED) {
    mmi_KeyConfirm(slot);
  }
}

void mmi_RemoteKey(uint32_t key, uint32_t up, uint8_t extra, uint8_t source) {
  const uint32_t action = up != 0 ? KEY_ACTION_RELEASE : KEY_ACTION_PRESS;
  if (key == 23) {
    if (source == KEY_SOURCE_NONE) log_Error(KEY_LOG_KEY23_NONE, HAL_CALLER(), extra, up);
    bool changed = false;
    if (g.key23Released != 0 && up == 0) {
      g.key23Released = 0;
      g.key23Holder = source;
      changed = true;
    } else if (g.key23Released == 0 && up != 0 && source == g.key23Holder) {
      g.key23Released = 1;
      g.key23Holder = KEY_SOURCE_NONE;
      changed = true;
    }
    if (!changed && extra == 0) return;
    g.slots[0].source = source;
    g.slots[0].state = up != 0 ? KEY_SLOT_IDLE : KEY_SLOT_DOWN;
    SendKeyEvent(23, action, source, extra);
    return;
  }
  if (key == 24) {
    if (up != 0) sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_KEY24_UP, 0);
    g.slots[1].source = source;
    g.slots[1].state = up != 0 ? KEY_SLOT_IDLE : KEY_SLOT_DOWN;
    SendKeyEvent(24, action, source, 0);
    return;
  }
  mmi_KeyInput(key, up, source);
}

void mmi_ProgKeysEnable(bool on) { g.progKeys = on; }
bool mmi_ProgKeysEnabled() { return g.progKeys; }

void mmi_ProgKeyRefresh(uint32_t button) {
  if (button >= KEY_PROG_BUTTONS) return;
  const uint32_t key = KEY_PROG_FIRST + button;
  // A key of the access code is left as it is (none without the settings).
  if (db_IsInstanceOpen(kSettingsInstance) && mmi_AccessCodeHasKey(key)) return;
  const uint32_t slot = SlotOf(key);
  KeySlot& s = g.slots[slot];
  if (s.state != KEY_SLOT_IDLE) {
    StopTimer(s);
    mmi_KeyPress(slot, key, s.source);
  } else if (io_IsInputAsserted(static_cast<uint8_t>(key)) != IO_INPUT_ASSERTED) {
    mmi_PostKeyEvent(key, 0, 0);
  }
}

bool mmi_KeyIsProgrammable(uint32_t key) { return Programmable(key); }
bool mmi_KeyIsBusy(uint32_t key) { return g.slots[SlotOf(key)].state != KEY_SLOT_IDLE; }

void mmi_SendKeyNotice(uint32_t up, uint32_t key) {
  uint8_t* p = NewMessage(KEY_NOTICE_SIZE);
  sys_PutBe32(p + 8, key);
  sys_PutBe32(p + 12, up);
  p[16] = sys_LocalNodeId();
  Send(MSG_ID_KEY_NOTICE, p);
}

const KeySlot& mmi_KeySlot(uint32_t slot) { return g.slots[slot < KEY_SLOTS ? slot : 0]; }
bool mmi_KeyPowerUpTimerExists() { return g.powerUp != nullptr; }
