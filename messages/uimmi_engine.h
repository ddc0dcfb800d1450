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
#include "core/msg_forms.h"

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

// ==== The engine's own messages and events (mmi/engine, mmi/heads) ====================

// ---- 0x8027 the start screen ------------------------------------------------------------
// Delivered by the engine's start (mmi/engine/operation_modes.cpp) straight
// to the screens through ui_EventDeliverId (ui/framework/screens.cpp: the
// word form, the id itself as the value); the text view's ui_Event8027
// (ui/dialogs/level_dialogs.cpp) delivers the same. The home screen opens
// item 72 (ui/home/home_events.cpp).
//   the word form (core/msg_forms.h): 12 bytes, +8 u32 0x8027
constexpr uint16_t MSG_ID_START_SCREEN = 0x8027;

// ---- 0x8032 the control shared ----------------------------------------------------------
// Engine event: control of the radio became shared between the heads. Posted
// by mmi_HeadControlShare (mmi/engine/head_control.cpp); handled by the home
// screen (ui/home/home_events.cpp: start kind 0 or 2 to the call flag; the
// overlay's ui/home/home_content.cpp as HOME_EVENT_CALL_FLAG).
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_CONTROL_SHARED = 0x8032;

// ---- 0x803B the periodic notice ---------------------------------------------------------
// Engine event after each notice the PERS hub's repeat timer sends
// (pers/services/pers_hub_modes.cpp, started by the engine with 0x803A and
// 0x803B for this task: mmi/engine/operation_modes.cpp,
// mmi/engine/service_modes.cpp); handled by the dialogs
// (ui/dialogs/dialog_events.cpp: item 152 closes).
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_PERIODIC_NOTICE = 0x803B;

// ---- 0x8056 the home screen's focus ------------------------------------------------------
// Engine event: the home screen took the focus. Posted by the home screen's
// focus-in step and handled by its own update (ui/home/home_events.cpp).
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_HOME_FOCUS = 0x8056;

// ---- 0x805B the display flip ------------------------------------------------------------
// Engine event: button function 53 (mmi/heads/buttons.cpp); handled by the
// home screen (ui/home/home_events.cpp: ui_DisplayFlipToggle and the accept
// feedback).
//   the event form: 12 bytes, +8 u8 value 0
constexpr uint16_t MSG_ID_DISPLAY_FLIP = 0x805B;

// ---- 0x1C6C the heads' ping ----------------------------------------------------------------
// Sent by the PERS system messages and the accessory sessions through
// pers_PostPing1C6C (pers/pers_post.cpp: a copy, {the client's node, 4, the
// local node, 4}); the hub copies it to this task, whose notification
// dispatch (mmi_OnNotify1C6C) tells the other heads they are inactive when
// more than one is registered. No field after the address.
constexpr uint16_t MSG_ID_HEAD_PING = 0x1C6C;
constexpr uint16_t HEAD_PING_BYTES = 12;
static_assert(HEAD_PING_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- 0x1D26 the zone selection request ------------------------------------------------------
// Sent by the serial command port (serial_cmd/scp_commands.cpp,
// scp_EncodeZoneSelect: {3, 1, the local node, 1}); handled by the
// notification dispatch (mmi_OnNotify1D26), which answers 0x1D27 with the
// two words (messages/pers.h).
//   +12 u32 the zone, +16 u32 the channel
// e.g. zone 2, channel 5, from byte 8: 03 01 01 01 00 00 00 02 00 00 00 05
constexpr uint16_t MSG_ID_ZONE_SELECT_REQUEST = 0x1D26;
constexpr uint16_t ZONE_SELECT_REQUEST_BYTES = 20;
constexpr uint32_t ZONE_SELECT_REQUEST_AT_ZONE = 12;
constexpr uint32_t ZONE_SELECT_REQUEST_AT_CHANNEL = 16;
static_assert(ZONE_SELECT_REQUEST_AT_ZONE == MSG_ADDRESSED_AT_BODY &&
              ZONE_SELECT_REQUEST_AT_CHANNEL + 4 == ZONE_SELECT_REQUEST_BYTES);
// ==== The Bluetooth manager's, the device API's, the heads', the low user
// ==== interface's and the accessory data link's (Bluetooth, device_api,
// ==== device_api/resources, mmi/heads, mmi/low, packet_data/accessory) ======

// ---- 0x1CA1 a setting's notice -----------------------------------------------------------
// A user feedback setting changed. Sent by the engine's event records
// (mmi_SettingNoticeSend, mmi/low/event_records.cpp; heap, kind 126) to the
// PERS task, which hands it to the announcement queue (zone_Message1CA1,
// trunking/announce_queue.cpp: codes 0..11) and on to this task's
// notification dispatch (mmi_OnNotify1CA1: codes 12 and 13 pick the top
// choice).
//   +8  .. +11 the address: local node, port 0, local node, port 0
//   +12 u32 the code
// e.g. tones off, from byte 12: 00 00 00 05
constexpr uint16_t MSG_ID_UI_SETTING_NOTICE = 0x1CA1;
constexpr uint16_t UI_SETTING_NOTICE_BYTES = 16;
constexpr uint32_t UI_SETTING_NOTICE_AT_CODE = 12;
static_assert(UI_SETTING_NOTICE_AT_CODE == sizeof(TaskMessage) + 4 &&
              UI_SETTING_NOTICE_AT_CODE + 4 == UI_SETTING_NOTICE_BYTES);

// ---- 0x1CCF an accessory key -------------------------------------------------------------
// A key of an accessory pressed or released. Sent to the PERS task by the
// Bluetooth accessory commands (Bluetooth/accessory_commands.cpp: keys 9, 10,
// 3, 4) and by the serial command port's alert tone setting
// (serial_cmd/settings_command.cpp: the tone id as the key, on and off);
// the PERS task hands it to this task's link event relay
// (mmi_LinkEventNotify, mmi/heads/call_alerts.cpp), which posts the local key
// code 0x804A with the key and the pressed byte.
//   +8  the address: node 3, port 1, the local node, the local port
//   +12 u32 the key code
//   +16 u8  1 pressed, 0 released; +17 .. +19 zero
// e.g. key 9 pressed, from byte 12: 00 00 00 09 01 00 00 00
constexpr uint16_t MSG_ID_ACCESSORY_KEY = 0x1CCF;
constexpr uint16_t ACCESSORY_KEY_BYTES = 20;
constexpr uint32_t ACCESSORY_KEY_AT_CODE = 12;
constexpr uint32_t ACCESSORY_KEY_AT_PRESSED = 16;
// The relay reads up to the pressed byte.
constexpr uint32_t ACCESSORY_KEY_NEEDS = ACCESSORY_KEY_AT_PRESSED + 1;
constexpr uint8_t ACCESSORY_KEY_NODE = 3;
constexpr uint8_t ACCESSORY_KEY_PORT = 1;
static_assert(ACCESSORY_KEY_AT_CODE == sizeof(TaskMessage) + 4 && ACCESSORY_KEY_AT_PRESSED == 16 &&
              ACCESSORY_KEY_NEEDS + 3 == ACCESSORY_KEY_BYTES);

struct AccessoryKey {
  uint32_t code = 0;
  bool pressed = false;
};

// m: ACCESSORY_KEY_BYTES bytes with its head and address; fills the fields.
inline void msg_AccessoryKeyPut(uint8_t* m, const AccessoryKey& k) {
  sys_PutBe32(m + ACCESSORY_KEY_AT_CODE, k.code);
  m[ACCESSORY_KEY_AT_PRESSED] = k.pressed ? 1 : 0;
  m[ACCESSORY_KEY_AT_PRESSED + 1] = m[ACCESSORY_KEY_AT_PRESSED + 2] = m[ACCESSORY_KEY_AT_PRESSED + 3] = 0;
}
// m holds at least ACCESSORY_KEY_NEEDS bytes.
inline AccessoryKey msg_AccessoryKeyGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + ACCESSORY_KEY_AT_CODE), p[ACCESSORY_KEY_AT_PRESSED] != 0};
}

// ---- 0x1D22 the connection manager's status, 0x1D61 its notice --------------------------
// The Bluetooth connection manager (Bluetooth/connection_manager.cpp, on the
// PERS task; none while it is suspended) reports to the user interface; the
// PERS task hands both to this task's connection operation dialogs
// (mmi/engine/mode_dialogs.cpp). Heap, kind 126, address {local node, 0,
// local node, 0}. The manager's names of the 0x1D22 fields are in brackets.
// 0x1D22, 56 bytes (the dialogs read up to +52):
//   +12 u32 the item permission flags
//   +16 u32 the operation mode (the manager's status code)
//   +20 u32 the kind (the reason)
//   +24 u32 the status bar's state (the link indication)
//   +28 u32 the value
//   +32 the text (the device's name): up to 15 characters, NUL-terminated
//   +47 u8  the text's length
//   +48 u32 the selection 0..2 (the manager's mode)
//   +52 u8  the option 0..1 (always confirm), +53 .. +55 zero
// 0x1D61, 36 bytes (a result; the dialogs check only that the value is there):
//   +12 u32 the notice, +16 u32 the value
//   +20 the device's name (up to 15 characters), +35 u8 its length
// e.g. 0x1D22 powering on (flags 0x40, status 1, reason 1, link 1), from byte 12:
//   00 00 00 40 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00 00 .. 00
constexpr uint16_t MSG_ID_MODE_DIALOG_TEXT = 0x1D22;
constexpr uint16_t MODE_DIALOG_TEXT_BYTES = 56;
constexpr uint32_t MODE_DIALOG_TEXT_AT_FLAGS = 12;
constexpr uint32_t MODE_DIALOG_TEXT_AT_MODE = 16;
constexpr uint32_t MODE_DIALOG_TEXT_AT_KIND = 20;
constexpr uint32_t MODE_DIALOG_TEXT_AT_STATE = 24;
constexpr uint32_t MODE_DIALOG_TEXT_AT_VALUE = 28;
constexpr uint32_t MODE_DIALOG_TEXT_AT_TEXT = 32;
constexpr uint32_t MODE_DIALOG_TEXT_ROOM = 16;  // 15 characters and the terminator
constexpr uint32_t MODE_DIALOG_TEXT_AT_LENGTH = 47;
constexpr uint32_t MODE_DIALOG_TEXT_AT_SELECTION = 48;
constexpr uint32_t MODE_DIALOG_TEXT_AT_OPTION = 52;
// The dialogs read up to the option byte.
constexpr uint32_t MODE_DIALOG_TEXT_NEEDS = MODE_DIALOG_TEXT_AT_OPTION + 1;
static_assert(MODE_DIALOG_TEXT_AT_FLAGS == sizeof(TaskMessage) + 4 && MODE_DIALOG_TEXT_AT_MODE == 16 &&
              MODE_DIALOG_TEXT_AT_KIND == 20 && MODE_DIALOG_TEXT_AT_STATE == 24 && MODE_DIALOG_TEXT_AT_VALUE == 28 &&
              MODE_DIALOG_TEXT_AT_TEXT + MODE_DIALOG_TEXT_ROOM == MODE_DIALOG_TEXT_AT_SELECTION &&
              MODE_DIALOG_TEXT_AT_LENGTH == MODE_DIALOG_TEXT_AT_SELECTION - 1 && MODE_DIALOG_TEXT_AT_OPTION == 52 &&
              MODE_DIALOG_TEXT_NEEDS + 3 == MODE_DIALOG_TEXT_BYTES);
constexpr uint16_t MSG_ID_MODE_DIALOG_RESULT = 0x1D61;
constexpr uint16_t MODE_DIALOG_RESULT_BYTES = 36;
constexpr uint32_t MODE_DIALOG_RESULT_AT_NOTICE = 12;
constexpr uint32_t MODE_DIALOG_RESULT_AT_VALUE = 16;
constexpr uint32_t MODE_DIALOG_RESULT_AT_NAME = 20;
constexpr uint32_t MODE_DIALOG_RESULT_NAME_CHARS = 15;
constexpr uint32_t MODE_DIALOG_RESULT_AT_LENGTH = 35;
// The dialogs check the message holds the value.
constexpr uint32_t MODE_DIALOG_RESULT_NEEDS = MODE_DIALOG_RESULT_AT_VALUE + 4;
static_assert(MODE_DIALOG_RESULT_AT_NOTICE == sizeof(TaskMessage) + 4 && MODE_DIALOG_RESULT_AT_VALUE == 16 &&
              MODE_DIALOG_RESULT_AT_NAME + MODE_DIALOG_RESULT_NAME_CHARS == MODE_DIALOG_RESULT_AT_LENGTH &&
              MODE_DIALOG_RESULT_AT_LENGTH + 1 == MODE_DIALOG_RESULT_BYTES);

// ---- 0x1D5D a held input -----------------------------------------------------------------
// Defined with its sender in the drivers layer (drivers/io_lo_hp_task.h,
// IO_LO_HP_MSG_ACCESSORY), below this catalogue; every other sender and the
// notification dispatch use that definition.

// ---- 0x1D29 the accessory network's attach report -------------------------------------
// Sent to the PERS task by the accessory network attach supervision
// (packet_data/accessory/acc_attach.cpp, heap, kind 126): 1 on entering
// confirming; 0 on entering attached, confirmed or holding, and when stopped
// from confirming. The PERS task hands it to this task's screens: the
// dialogs close item 267 on a report of 0 (ui/dialogs/dialog_events.cpp).
//   +8  .. +11 the address: the local node, port 0, the local node, port 0
//   +12 u32 the value
// e.g. confirming, from byte 8 on node 1: 01 00 01 00 00 00 00 01
constexpr uint16_t MSG_ID_ACC_ATTACH = 0x1D29;
constexpr uint16_t ACC_ATTACH_BYTES = 16;
constexpr uint32_t ACC_ATTACH_AT_VALUE = 12;
static_assert(ACC_ATTACH_AT_VALUE == sizeof(TaskMessage) + 4 && ACC_ATTACH_AT_VALUE + 4 == ACC_ATTACH_BYTES);

// ---- 0x1CE0 a user interface option ----------------------------------------------------
// Sent to the PERS task by the device API's talk resource
// (device_api/resources/voice_talk.cpp: kind 3 before its push-to-talk, this
// node, port 1) and by the serial command port's indication
// (scp_EncodeIndication, serial_cmd/scp_commands.cpp); the PERS task hands it
// to this task's notification dispatch (mmi_OnNotify1CE0): kind 0 sets the
// indicator reports from the value, 2 reports every indicator, 3 returns
// the display home; another kind is ignored.
//   +8  .. +11 the sender's address
//   +12 u32 the kind
//   +16 u16 the value, +18 .. +19 zero
// e.g. kind 3 with value 1, from byte 12: 00 00 00 03 00 01 00 00
constexpr uint16_t MSG_ID_UI_OPTION = 0x1CE0;
constexpr uint16_t UI_OPTION_BYTES = 20;
constexpr uint32_t UI_OPTION_AT_KIND = 12;
constexpr uint32_t UI_OPTION_AT_VALUE = 16;
static_assert(UI_OPTION_AT_KIND == sizeof(TaskMessage) + 4 && UI_OPTION_AT_VALUE == 16 &&
              UI_OPTION_AT_VALUE + 4 == UI_OPTION_BYTES);

// m: UI_OPTION_BYTES bytes with its head and address; fills the fields.
inline void msg_UiOptionPut(uint8_t* m, uint32_t kind, uint16_t value) {
  sys_PutBe32(m + UI_OPTION_AT_KIND, kind);
  sys_PutBe16(m + UI_OPTION_AT_VALUE, value);
  m[UI_OPTION_AT_VALUE + 2] = m[UI_OPTION_AT_VALUE + 3] = 0;
}
