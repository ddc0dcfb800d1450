// The messages the UIMMI_ENGINE task receives, each defined once: its id, its
// size, the offset and width of every field (big-endian, after the 8-byte
// head), who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

// ---- 0x804A the local key code ---------------------------------------------------
// A key of the unit's own keypad or buttons pressed or released. Sent by the
// key driver from outside the tasks (on the simulator, the board control
// line's `key` command) and by the link event relay for 0x1CCF
// (mmi/heads/call_alerts.cpp); handled by the key input
// (mmi/low/key_input.cpp), which the engine's modes hand it to.
//   +8  u32 the local key code (0..31)
//   +12 u8  1 pressed, 0 released
//   +13 .. +15 zero
// e.g. code 15 pressed, from byte 8: 00 00 00 0F 01 00 00 00
constexpr uint16_t MSG_ID_KEY_CODE = 0x804A;
constexpr uint16_t KEY_CODE_BYTES = 16;
constexpr uint32_t KEY_CODE_AT_CODE = 8;
constexpr uint32_t KEY_CODE_AT_PRESSED = 12;
// The handler takes a message that holds the pressed byte.
constexpr uint32_t KEY_CODE_NEEDS = KEY_CODE_AT_PRESSED + 1;
static_assert(KEY_CODE_AT_CODE == sizeof(TaskMessage) && KEY_CODE_AT_PRESSED == KEY_CODE_AT_CODE + 4 &&
              KEY_CODE_BYTES == 16);

struct KeyCodeMessage {
  uint32_t code = 0;
  bool pressed = false;
};

// m: KEY_CODE_BYTES bytes; the whole message, head included.
inline void msg_KeyCodePut(uint8_t* m, uint32_t kind, const KeyCodeMessage& k) {
  *reinterpret_cast<TaskMessage*>(m) = {KEY_CODE_BYTES, MSG_ID_KEY_CODE, kind};
  sys_PutBe32(m + KEY_CODE_AT_CODE, k.code);
  m[KEY_CODE_AT_PRESSED] = k.pressed ? 1 : 0;
  m[KEY_CODE_AT_PRESSED + 1] = m[KEY_CODE_AT_PRESSED + 2] = m[KEY_CODE_AT_PRESSED + 3] = 0;
}
// m holds at least KEY_CODE_NEEDS bytes.
inline KeyCodeMessage msg_KeyCodeGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + KEY_CODE_AT_CODE), p[KEY_CODE_AT_PRESSED] != 0};
}

// ---- 0x804B the button override ---------------------------------------------------
// A programmable button given every press kind for its next use. Sent by the
// head buttons' function 23 (mmi/heads/buttons.cpp); handled by the key input.
//   +8  u32 the button index (0..5; others are ignored)
//   +12 .. +15 zero
constexpr uint16_t MSG_ID_KEY_OVERRIDE = 0x804B;
constexpr uint16_t KEY_OVERRIDE_BYTES = 16;
constexpr uint32_t KEY_OVERRIDE_AT_INDEX = 8;
constexpr uint32_t KEY_OVERRIDE_NEEDS = KEY_OVERRIDE_AT_INDEX + 4;
static_assert(KEY_OVERRIDE_AT_INDEX == sizeof(TaskMessage) && KEY_OVERRIDE_NEEDS <= KEY_OVERRIDE_BYTES);

// m: KEY_OVERRIDE_BYTES bytes; the whole message, head included.
inline void msg_KeyOverridePut(uint8_t* m, uint32_t kind, uint32_t index) {
  *reinterpret_cast<TaskMessage*>(m) = {KEY_OVERRIDE_BYTES, MSG_ID_KEY_OVERRIDE, kind};
  sys_PutBe32(m + KEY_OVERRIDE_AT_INDEX, index);
  sys_PutBe32(m + KEY_OVERRIDE_AT_INDEX + 4, 0);
}
// m holds at least KEY_OVERRIDE_NEEDS bytes.
inline uint32_t msg_KeyOverrideIndex(const TaskMessage* m) {
  return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + KEY_OVERRIDE_AT_INDEX);
}

// ---- 0x8048 a key slot's timer --------------------------------------------------
// A key slot's timer ran out. Posted by the slot's timer expiry in the key
// input itself (timer context posts only this); handled by the key input.
//   +8  u16 the slot (0..9), +10 .. +11 zero
constexpr uint16_t MSG_ID_KEY_TIMER = 0x8048;
constexpr uint16_t KEY_TIMER_BYTES = 12;
constexpr uint32_t KEY_TIMER_AT_SLOT = 8;
constexpr uint32_t KEY_TIMER_NEEDS = KEY_TIMER_AT_SLOT + 2;
static_assert(KEY_TIMER_AT_SLOT == sizeof(TaskMessage) && KEY_TIMER_NEEDS <= KEY_TIMER_BYTES);

// m: KEY_TIMER_BYTES bytes; the whole message, head included.
inline void msg_KeyTimerPut(uint8_t* m, uint32_t kind, uint16_t slot) {
  *reinterpret_cast<TaskMessage*>(m) = {KEY_TIMER_BYTES, MSG_ID_KEY_TIMER, kind};
  sys_PutBe16(m + KEY_TIMER_AT_SLOT, slot);
  m[KEY_TIMER_AT_SLOT + 2] = m[KEY_TIMER_AT_SLOT + 3] = 0;
}
// m holds at least KEY_TIMER_NEEDS bytes.
inline uint16_t msg_KeyTimerSlot(const TaskMessage* m) {
  return sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + KEY_TIMER_AT_SLOT);
}

// ---- 0x805C a keypad index ---------------------------------------------------
// A key of the keypad port given as its index. Sent from outside the tasks
// (no firmware module posts it); the engine's modes route it to
// mmi_DatabaseRefresh (mmi/engine/app_services.cpp), which hands it to the
// key input (mmi/low/key_input.cpp): index i is key i + 1, pressed when the
// state is 0, released otherwise, to the accessory key link; an index of 16
// or more does nothing.
//   +8  u32 the index (0..15)
//   +12 u32 the state (0 pressed)
// e.g. index 4 released, from byte 8: 00 00 00 04 00 00 00 01
constexpr uint16_t MSG_ID_KEYPAD_INDEX = 0x805C;
constexpr uint16_t KEYPAD_INDEX_BYTES = 16;
constexpr uint32_t KEYPAD_INDEX_AT_INDEX = 8;
constexpr uint32_t KEYPAD_INDEX_AT_STATE = 12;
static_assert(KEYPAD_INDEX_AT_INDEX == sizeof(TaskMessage) && KEYPAD_INDEX_AT_STATE == KEYPAD_INDEX_AT_INDEX + 4 &&
              KEYPAD_INDEX_AT_STATE + 4 == KEYPAD_INDEX_BYTES);

struct KeypadIndexMessage {
  uint32_t index = 0;
  uint32_t state = 0;
};

// m: KEYPAD_INDEX_BYTES bytes; the whole message, head included.
inline void msg_KeypadIndexPut(uint8_t* m, uint32_t kind, const KeypadIndexMessage& k) {
  *reinterpret_cast<TaskMessage*>(m) = {KEYPAD_INDEX_BYTES, MSG_ID_KEYPAD_INDEX, kind};
  sys_PutBe32(m + KEYPAD_INDEX_AT_INDEX, k.index);
  sys_PutBe32(m + KEYPAD_INDEX_AT_STATE, k.state);
}
// m holds at least KEYPAD_INDEX_BYTES bytes.
inline KeypadIndexMessage msg_KeypadIndexGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + KEYPAD_INDEX_AT_INDEX), sys_GetBe32(p + KEYPAD_INDEX_AT_STATE)};
}

// ---- 0x1CEC a pairing's status ---------------------------------------------------
// The pairing list's answer to a client. Sent through the PERS task by the
// pairing list (ui_PairingSet on a pairing notice, ui_PairingSelect on an
// update of the list; ui/lists/store_lists.cpp) and by the call services'
// relay of event 0x0C30 (calls/emergency/message_relays.cpp: status 0, no
// values); handled by the engine's notification dispatch (status 0 shows
// popup 151, 1..3 go to the top screen) and the list screens
// (ui/lists/list_screens.cpp: 2 answers 0x1CED with the two values, 3 opens
// the entry's item 76, 1 binds list 17 on the entry).
//   +8  .. +11 the address (the client's node and port, the local node and port)
//   +12 u32 the status: 0 relayed, 1 pending, 2 a selection, 3 settled
//   +16 u16 the entry's value (0 from ui_PairingSet)
//   +18 u16 the chosen value
// e.g. a selection of entry 0 with value 9, from byte 12: 00 00 00 02 00 00 00 09
constexpr uint16_t MSG_ID_PAIRING_STATUS = 0x1CEC;
constexpr uint16_t PAIRING_STATUS_BYTES = 20;
constexpr uint32_t PAIRING_STATUS_AT_STATUS = 12;
constexpr uint32_t PAIRING_STATUS_AT_ENTRY = 16;
constexpr uint32_t PAIRING_STATUS_AT_CHOSEN = 18;
// The notification dispatch reads the status word only.
constexpr uint32_t PAIRING_STATUS_NEEDS_STATUS = PAIRING_STATUS_AT_STATUS + 4;
static_assert(PAIRING_STATUS_AT_STATUS == sizeof(TaskMessage) + 4 && PAIRING_STATUS_AT_ENTRY == 16 &&
              PAIRING_STATUS_AT_CHOSEN == 18 && PAIRING_STATUS_AT_CHOSEN + 2 == PAIRING_STATUS_BYTES);

struct PairingStatus {
  uint32_t status = 0;
  uint16_t entry = 0;
  uint16_t chosen = 0;
};

// m: PAIRING_STATUS_BYTES bytes with its head and address; fills the fields.
inline void msg_PairingStatusPut(uint8_t* m, const PairingStatus& s) {
  sys_PutBe32(m + PAIRING_STATUS_AT_STATUS, s.status);
  sys_PutBe16(m + PAIRING_STATUS_AT_ENTRY, s.entry);
  sys_PutBe16(m + PAIRING_STATUS_AT_CHOSEN, s.chosen);
}
// m holds PAIRING_STATUS_BYTES bytes.
inline PairingStatus msg_PairingStatusGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + PAIRING_STATUS_AT_STATUS), sys_GetBe16(p + PAIRING_STATUS_AT_ENTRY),
          sys_GetBe16(p + PAIRING_STATUS_AT_CHOSEN)};
}

// ---- 0x8038, 0x8039 indicator 30 on and off ----------------------------------------------
// Engine events (core/msg_forms.h's event form: the value byte at +8 names
// the target head's node). Sent by the dialogs (0x8038 when the position
// reply turns item 74 into item 75, 0x8039 on a local 0x1C74;
// ui/dialogs/dialog_events.cpp) and the home screen (0x8038 when the reply
// opens item 75; ui/home/home_events.cpp); handled by the screens (the
// dialogs and the home screen), which switch programmable indicator 30 on or
// off for the head named.
constexpr uint16_t MSG_ID_INDICATOR30_ON = 0x8038;
constexpr uint16_t MSG_ID_INDICATOR30_OFF = 0x8039;

// ==== The serial command port's and trunking's (serial_cmd, trunking) ================

// ---- 0x1D4C a display type from a key ------------------------------------------------
// Sent by the extension groups' G 6 S 2 (serial_cmd/extension_groups.cpp:
// the key id of the value, the port's own address twice); handled by the
// engine's notification dispatch (mmi/engine/notification_dispatch.cpp):
// kind 4 applies the value as the display type and asks the PERS task for
// it (0x1D21). 20 bytes, the addressed form:
//   +8  the address {own node, own port, own node, own port}
//   +12 u32 the kind (4)
//   +16 u32 the value (the key id)
// e.g. key 66, from byte 12: 00 00 00 04 00 00 00 42
constexpr uint16_t MSG_ID_DISPLAY_TYPE = 0x1D4C;
constexpr uint16_t DISPLAY_TYPE_BYTES = 20;
constexpr uint32_t DISPLAY_TYPE_AT_KIND = 12;
constexpr uint32_t DISPLAY_TYPE_AT_VALUE = 16;
constexpr uint32_t DISPLAY_TYPE_KIND_KEY = 4;
static_assert(DISPLAY_TYPE_AT_KIND == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              DISPLAY_TYPE_AT_VALUE == DISPLAY_TYPE_AT_KIND + 4 && DISPLAY_TYPE_BYTES == DISPLAY_TYPE_AT_VALUE + 4);

struct DisplayType {
  uint32_t kind;
  uint32_t value;
};
// m: DISPLAY_TYPE_BYTES bytes; the whole message, head and address included.
inline void msg_DisplayTypePut(uint8_t* m, const MessageAddress& a, const DisplayType& v) {
  *reinterpret_cast<TaskMessage*>(m) = {DISPLAY_TYPE_BYTES, MSG_ID_DISPLAY_TYPE, MSG_KIND_PLAIN};
  m[8] = a.sender_node;
  m[9] = a.sender_port;
  m[10] = a.receiver_node;
  m[11] = a.receiver_port;
  sys_PutBe32(m + DISPLAY_TYPE_AT_KIND, v.kind);
  sys_PutBe32(m + DISPLAY_TYPE_AT_VALUE, v.value);
}
// m holds DISPLAY_TYPE_BYTES bytes.
inline DisplayType msg_DisplayTypeGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + DISPLAY_TYPE_AT_KIND), sys_GetBe32(p + DISPLAY_TYPE_AT_VALUE)};
}

// ---- 0x1CE6 a value report -----------------------------------------------------------
// One id for the value reports to the heads, each sender's code naming its
// words: trunking's operation state (trunking/operation_state.cpp: code 13
// the site locked, 14 the band scan's progress), trunking's registration
// (trunking/registration_requests.cpp: the authentication status, 40
// bytes), the call services' value reply (calls/radio_status.cpp) and the
// indicator reports (mmi/low/indications.cpp: code 9). Handled through the
// engine's notification dispatch (mmi/engine/notification_dispatch.cpp: the
// screens' measurement answer and progress report, ui/dialogs, ui/home; the
// engine's frequency dialog, mmi/engine/engine_helpers.cpp) and by the
// serial port's reports (serial_cmd/scp_reports.cpp, the selection line).
// The addressed form, 28 bytes at least:
//   +8  the address        +12 u32 the code
//   +16 u32 the value      +20 u32, +24 u32 the code's further words
// e.g. the band scan at 50 %, node 1 port 0, from byte 8:
//   01 00 01 00 00 00 00 0E 00 00 00 32 00 00 00 00 00 00 00 00
constexpr uint16_t MSG_ID_MEASURE_ANSWER = 0x1CE6;
constexpr uint16_t MEASURE_ANSWER_BYTES = 28;
constexpr uint32_t MEASURE_ANSWER_AT_CODE = 12;
constexpr uint32_t MEASURE_ANSWER_AT_VALUE = 16;
constexpr uint32_t MEASURE_ANSWER_AT_WORD_C = 20;
constexpr uint32_t MEASURE_ANSWER_AT_WORD_D = 24;
static_assert(MEASURE_ANSWER_AT_CODE == sizeof(TaskMessage) + sizeof(MessageAddress) &&
              MEASURE_ANSWER_AT_VALUE == MEASURE_ANSWER_AT_CODE + 4 &&
              MEASURE_ANSWER_AT_WORD_C == MEASURE_ANSWER_AT_VALUE + 4 &&
              MEASURE_ANSWER_AT_WORD_D == MEASURE_ANSWER_AT_WORD_C + 4 &&
              MEASURE_ANSWER_BYTES == MEASURE_ANSWER_AT_WORD_D + 4);
