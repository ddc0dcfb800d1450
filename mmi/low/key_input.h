// Key input: raw key transitions become key events of the MMI engine.
//
// Keys arrive as local key codes (0x804A), as keys of a linked unit relayed
// by the PERS task (0x1CA5, key from its group and bit), and as keypad
// indices (0x805C, handed to the accessory key link). Each key id 1..29 is
// timed in one of ten slots; by the key's behaviour flags a press reports
// KeyEvents (0x8401) for press (action 0), release (1), short press (2),
// long press (3) and hold (4):
//
//   key id  code     slot  flags
//   1..12   11..22   2     0x0F
//   13, 14  30, 31   2     0x0B
//   15, 16  3, 4     2     0x0B
//   17..22  5..10    4..9  configured (programmable buttons 0..5)
//   23      0        0     3, codes 0 and 1 go straight to a KeyEvent
//   24      1        1     3
//   25      2        3     0x13
//   26, 27  -        3     3, released at once after each press
//   28, 29  -        2     3
//
//   flag  0x01 release  0x02 press  0x04 short press  0x08 long press at
//   750 ms  0x10 hold at 750 ms  0x40 timed press at the configured time
//   (action 2, or 3 with 0x08)
//
// A programmable button's flags come from codeplug instance 2, table 0x0F,
// record = button: 0x20F00 press, 0x20F01 release, 0x20F02 short, 0x20F03
// long, 0x20F06 timed (1 bit), 0x20F07 the time in 250 ms (0 or no record:
// 20 ms). A configured button always reports press and release; with the
// buttons switched off only those two; an override entry (0x804B) adds 0x0F.
//
// KeyEvent (0x8401, 24 bytes, to the UIMMI_ENGINE task): u32 8 key, u32 12
// action, u8 16 source, u8 17 extra, 18..23 zero.
// Example: key 5 pressed on node 1 gives
//   00 18 84 01 | kind | 00 00 00 05 | 00 00 00 00 | 01 00 00 00 00 00 00 00
//
// Messages from outside (0x1CA5 from a linked unit, 0x804A from the key
// driver) shorter than their fields are logged and dropped; a key id that
// names no key (0 or above 29) is logged (line 521) and dropped.
//
// UIMMI_ENGINE task; the slot timers' expiries only post 0x8048.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/sw_timer.h"
#include "messages/uimmi_engine.h"

constexpr uint16_t MSG_ID_REMOTE_KEY = 0x1CA5;
constexpr uint16_t MSG_ID_MMI_EVENT = 0x8401;
constexpr uint16_t MSG_ID_KEY_DOWN = 0x8041;
constexpr uint16_t MSG_ID_KEY_UP = 0x8042;
constexpr uint16_t MSG_ID_KEY24_UP = 0x8043;
constexpr uint16_t MSG_ID_KEY_NOTICE = 0x8044;
constexpr uint16_t MSG_ID_KEY_UNASSIGNED = 0x8400;
constexpr uint32_t KEY_EVENT_SIZE = 24;
constexpr uint32_t KEY_NOTICE_SIZE = 24;

constexpr uint32_t KEY_ID_MAX = 29;
constexpr uint32_t KEY_SLOTS = 10;
constexpr uint32_t KEY_OVERRIDES = 16;
constexpr uint32_t KEY_PROG_FIRST = 17;
constexpr uint32_t KEY_PROG_BUTTONS = 6;
constexpr uint32_t KEY_LONG_MS = 750;
constexpr uint32_t KEY_TIMED_UNIT_MS = 250;
constexpr uint32_t KEY_TIMED_DEFAULT_MS = 20;
constexpr uint32_t KEY_POWER_UP_MS = 2200;
constexpr uint32_t KEY_POWER_UP_SLOT = 5;
constexpr uint8_t KEY_SOURCE_NONE = 12;
constexpr uint32_t KEY_LOCAL_CODE_MAX = 31;

// Behaviour flags.
enum : uint32_t {
  KEY_FLAG_RELEASE = 0x01,
  KEY_FLAG_PRESS = 0x02,
  KEY_FLAG_SHORT = 0x04,
  KEY_FLAG_LONG = 0x08,
  KEY_FLAG_HOLD = 0x10,
  KEY_FLAG_TIMED = 0x40,
};

enum : uint32_t {
  KEY_ACTION_PRESS = 0,
  KEY_ACTION_RELEASE = 1,
  KEY_ACTION_SHORT = 2,
  KEY_ACTION_LONG = 3,
  KEY_ACTION_HOLD = 4,
};

enum : uint8_t { KEY_SLOT_IDLE = 0, KEY_SLOT_DOWN = 1, KEY_SLOT_CONFIRMED = 2, KEY_SLOT_TIMED_OUT = 3 };

// Programmable-button fields (instance 2, table 0x0F).
constexpr uint32_t KEY_FIELD_PRESS = 0x20F00;
constexpr uint32_t KEY_FIELD_RELEASE = 0x20F01;
constexpr uint32_t KEY_FIELD_SHORT = 0x20F02;
constexpr uint32_t KEY_FIELD_LONG = 0x20F03;
constexpr uint32_t KEY_FIELD_TIMED = 0x20F06;
constexpr uint32_t KEY_FIELD_TIME = 0x20F07;

enum : uint32_t {
  KEY_LOG_BAD_KEY = 521,       // a key id naming no key (key, source)
  KEY_LOG_BAD_UP = 522,        // an up value above 1 (key, up)
  KEY_LOG_KEY23_NONE = 469,    // key 23 from source 12 (extra, up)
  KEY_LOG_PRESS_RANGE = 1109,  // mmi_KeyPress with a key outside 1..29 (key, slot)
  KEY_LOG_TIMER_SLOT = 1110,   // a key-timer message for a slot above 9 (slot, 0)
};

struct KeySlot {
  uint8_t state;
  uint8_t keyId;
  uint8_t source;
  uint32_t flags;
  SwTimer* timer;
};

void mmi_KeyInit();
// Takes the key messages (0x804A, 0x804B, 0x8048, 0x805C, 0x1CA5); false
// for any other id.
bool mmi_KeyMessage(const TaskMessage* m);
void mmi_KeyInput(uint32_t key, uint32_t up, uint8_t source);
void mmi_KeyEvent(uint32_t key, uint32_t pressed, uint8_t source);
void mmi_KeyPress(uint32_t slot, uint32_t key, uint8_t source);
void mmi_KeyConfirm(uint32_t slot);
void mmi_KeyRelease(uint32_t slot);
void mmi_KeyTimerExpired(uint32_t slot);
void mmi_RemoteKey(uint32_t key, uint32_t up, uint8_t extra, uint8_t source);
void mmi_ProgKeysEnable(bool on);
bool mmi_ProgKeysEnabled();
void mmi_ProgKeyRefresh(uint32_t button);
bool mmi_KeyIsProgrammable(uint32_t key);
bool mmi_KeyIsBusy(uint32_t key);
void mmi_SendKeyNotice(uint32_t up, uint32_t key);

// Tests: a slot's state.
const KeySlot& mmi_KeySlot(uint32_t slot);
bool mmi_KeyPowerUpTimerExists();
