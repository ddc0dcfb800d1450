// The messages the UIMMI_ENGINE task receives, each defined once: its id, its
// size, the offset and width of every field (big-endian, after the 8-byte
// head), who sends it and who handles it. Senders build and the handler reads
// through these names only; a literal id at a post or a case label fails the
// layer check. No field is a host pointer: the same bytes whatever
// sizeof(void*) is.
#pragma once

#include <cstdint>
#include <cstring>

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

// ==== The call services' notifications (calls, calls/arbiter, calls/emergency) ====
// Posted as copies (or heap replies) to the PERS task, which hands the
// notification class (0x1C00..) to the engine's notification dispatch
// (mmi/engine/notification_dispatch.cpp) and the screens; the device API and
// the serial command port take copies on the PERS task. Every one begins
// with the address (core/msg_forms.h): +8 the client's node, +9 its port,
// +10 the sender's node, +11 its port. Bytes not named are zero.

// ---- 0x1C11 the channel preview's result ------------------------------------------
// Sent by the call services' preview request (call_OnMsg1C10,
// calls/data_support.cpp, through call_SendMessage1C11,
// calls/indications.cpp); handled by the engine's preview
// (mmi/engine/preview.cpp: the channel at +20 becomes the result value), and
// delivered to the screens.
//   +12 u32 a (the request's value 1)   +16 u32 b (its value 2)
//   +20 u16 c (the channel)             +22 u16 d (0)
// e.g. values 5 and 6 on channel 0x0102, from byte 12:
//   00 00 00 05 00 00 00 06 01 02 00 00
constexpr uint16_t MSG_ID_PREVIEW_RESULT = 0x1C11;
constexpr uint16_t PREVIEW_RESULT_BYTES = 24;
constexpr uint32_t PREVIEW_RESULT_AT_A = 12;
constexpr uint32_t PREVIEW_RESULT_AT_B = 16;
constexpr uint32_t PREVIEW_RESULT_AT_CHANNEL = 20;
constexpr uint32_t PREVIEW_RESULT_AT_D = 22;
static_assert(PREVIEW_RESULT_AT_A == sizeof(TaskMessage) + 4 && PREVIEW_RESULT_AT_B == 16 &&
              PREVIEW_RESULT_AT_CHANNEL == 20 && PREVIEW_RESULT_AT_D + 2 == PREVIEW_RESULT_BYTES);

struct PreviewResultMessage {
  uint32_t a = 0;
  uint32_t b = 0;
  uint16_t channel = 0;
  uint16_t d = 0;
};
// m: PREVIEW_RESULT_BYTES bytes with its head and address; fills the fields.
inline void msg_PreviewResultPut(uint8_t* m, const PreviewResultMessage& r) {
  sys_PutBe32(m + PREVIEW_RESULT_AT_A, r.a);
  sys_PutBe32(m + PREVIEW_RESULT_AT_B, r.b);
  sys_PutBe16(m + PREVIEW_RESULT_AT_CHANNEL, r.channel);
  sys_PutBe16(m + PREVIEW_RESULT_AT_D, r.d);
}
// m holds PREVIEW_RESULT_BYTES bytes.
inline PreviewResultMessage msg_PreviewResultGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + PREVIEW_RESULT_AT_A), sys_GetBe32(p + PREVIEW_RESULT_AT_B),
          sys_GetBe16(p + PREVIEW_RESULT_AT_CHANNEL), sys_GetBe16(p + PREVIEW_RESULT_AT_D)};
}

// ---- 0x1C12 the channel preview armed ---------------------------------------------
// Sent by the same preview request before the channel's notifications;
// handled by the engine's preview (mmi_OnPreviewArm: word +12 of 2 arms it
// for the channel, the u16 at +16).
//   +12 u32 2   +16 u16 the channel, +18 zero   +20 u32 4   +24 u32 3
// e.g. channel 0x0102, from byte 12: 00 00 00 02 01 02 00 00 00 00 00 04 00 00 00 03
constexpr uint16_t MSG_ID_PREVIEW_ARM = 0x1C12;
constexpr uint16_t PREVIEW_ARM_BYTES = 28;
constexpr uint32_t PREVIEW_ARM_AT_KIND = 12;
constexpr uint32_t PREVIEW_ARM_AT_CHANNEL = 16;
constexpr uint32_t PREVIEW_ARM_AT_C = 20;
constexpr uint32_t PREVIEW_ARM_AT_D = 24;
constexpr uint32_t PREVIEW_ARM_KIND = 2;
// The preview reads up to the channel.
constexpr uint32_t PREVIEW_ARM_NEEDS = PREVIEW_ARM_AT_CHANNEL + 2;
static_assert(PREVIEW_ARM_AT_KIND == sizeof(TaskMessage) + 4 && PREVIEW_ARM_AT_CHANNEL == 16 &&
              PREVIEW_ARM_AT_C == 20 && PREVIEW_ARM_AT_D + 4 == PREVIEW_ARM_BYTES);

// m: PREVIEW_ARM_BYTES bytes with its head and address; fills the fields.
inline void msg_PreviewArmPut(uint8_t* m, uint16_t channel) {
  sys_PutBe32(m + PREVIEW_ARM_AT_KIND, PREVIEW_ARM_KIND);
  sys_PutBe16(m + PREVIEW_ARM_AT_CHANNEL, channel);
  m[PREVIEW_ARM_AT_CHANNEL + 2] = m[PREVIEW_ARM_AT_CHANNEL + 3] = 0;
  sys_PutBe32(m + PREVIEW_ARM_AT_C, 4);
  sys_PutBe32(m + PREVIEW_ARM_AT_D, 3);
}
// m holds PREVIEW_ARM_NEEDS bytes.
inline uint16_t msg_PreviewArmChannel(const TaskMessage* m) {
  return sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + PREVIEW_ARM_AT_CHANNEL);
}

// ---- 0x1C13 the call/message frame --------------------------------------------------
// Sent by the frame builders of the call and message services
// (call_SendCallFrame, call_SendCallFrameFrom, calls/indications.cpp);
// handled by the engine (mmi_OnCallFrame), the home screen (its fields:
// ui/home/home_content.h's HOME_FRAME_*), the entry screens, the device API
// (the voice call report, the status resource) and the serial command port.
//   +12 the 620-byte frame: a 60-byte head, party blocks of 184 bytes at
//       +72, +256 and +440, u8 mode at +624, u32 service type at +628
//   +632 u8 1
constexpr uint16_t MSG_ID_CALL_FRAME = 0x1C13;
constexpr uint16_t CALL_FRAME_MSG_BYTES = 636;
constexpr uint32_t CALL_FRAME_AT_FRAME = 12;
constexpr uint32_t CALL_FRAME_FRAME_BYTES = 620;
constexpr uint32_t CALL_FRAME_AT_BLOCK0 = CALL_FRAME_AT_FRAME + 60;
constexpr uint32_t CALL_FRAME_AT_BLOCK1 = CALL_FRAME_AT_FRAME + 244;
constexpr uint32_t CALL_FRAME_AT_BLOCK2 = CALL_FRAME_AT_FRAME + 428;
constexpr uint32_t CALL_FRAME_AT_MODE = CALL_FRAME_AT_FRAME + 612;
constexpr uint32_t CALL_FRAME_AT_SERVICE_TYPE = CALL_FRAME_AT_FRAME + 616;
constexpr uint32_t CALL_FRAME_AT_SHOWN = 632;
static_assert(CALL_FRAME_AT_FRAME == sizeof(TaskMessage) + 4 && CALL_FRAME_AT_BLOCK1 == 256 &&
              CALL_FRAME_AT_BLOCK2 == 440 && CALL_FRAME_AT_SERVICE_TYPE == 628 &&
              CALL_FRAME_AT_FRAME + CALL_FRAME_FRAME_BYTES == CALL_FRAME_AT_SHOWN &&
              CALL_FRAME_AT_SHOWN + 4 == CALL_FRAME_MSG_BYTES);

// m: CALL_FRAME_MSG_BYTES bytes with its head and address; frame: 620 bytes.
inline void msg_CallFramePut(uint8_t* m, const uint8_t* frame) {
  std::memcpy(m + CALL_FRAME_AT_FRAME, frame, CALL_FRAME_FRAME_BYTES);
  m[CALL_FRAME_AT_SHOWN] = 1;
  m[CALL_FRAME_AT_SHOWN + 1] = m[CALL_FRAME_AT_SHOWN + 2] = m[CALL_FRAME_AT_SHOWN + 3] = 0;
}

// ---- 0x1C14 the alert took the indication slot -------------------------------------
// Sent by the indications' alert rule (calls/indications.cpp,
// call_SendAlertTaken: value 0); handled by the engine (mmi_OnCallEnded), the
// home screen (an update) and the list screens (the focus notice).
//   +12 u8 the value
constexpr uint16_t MSG_ID_ALERT_TAKEN = 0x1C14;
constexpr uint16_t ALERT_TAKEN_BYTES = 16;
constexpr uint32_t ALERT_TAKEN_AT_VALUE = 12;
static_assert(ALERT_TAKEN_AT_VALUE == sizeof(TaskMessage) + 4 && ALERT_TAKEN_AT_VALUE + 4 == ALERT_TAKEN_BYTES);

// ---- 0x1C17 a request's result ------------------------------------------------------
// Sent by the finishing services to the requester's token (node, port;
// call_SendRequestResult, calls/indications.cpp: the data request ends, the
// service requests, the programmable actions' completions); handled by the
// engine (delivered to the screens), the home screen's scan display (the code
// at +16 as its kind, the result at +20 as its argument), the position
// areas and the device API's voice sessions.
//   +12 u32 the request reference   +16 u32 the request code   +20 u32 the result
// e.g. reference 8, code 5, result 1, from byte 12: 00 00 00 08 00 00 00 05 00 00 00 01
constexpr uint16_t MSG_ID_REQUEST_RESULT = 0x1C17;
constexpr uint16_t REQUEST_RESULT_BYTES = 24;
constexpr uint32_t REQUEST_RESULT_AT_REFERENCE = 12;
constexpr uint32_t REQUEST_RESULT_AT_CODE = 16;
constexpr uint32_t REQUEST_RESULT_AT_RESULT = 20;
static_assert(REQUEST_RESULT_AT_REFERENCE == sizeof(TaskMessage) + 4 && REQUEST_RESULT_AT_CODE == 16 &&
              REQUEST_RESULT_AT_RESULT + 4 == REQUEST_RESULT_BYTES);

struct RequestResultMessage {
  uint32_t reference = 0;
  uint32_t code = 0;
  uint32_t result = 0;
};
// m: REQUEST_RESULT_BYTES bytes with its head and address; fills the fields.
inline void msg_RequestResultPut(uint8_t* m, const RequestResultMessage& r) {
  sys_PutBe32(m + REQUEST_RESULT_AT_REFERENCE, r.reference);
  sys_PutBe32(m + REQUEST_RESULT_AT_CODE, r.code);
  sys_PutBe32(m + REQUEST_RESULT_AT_RESULT, r.result);
}
// m holds REQUEST_RESULT_BYTES bytes.
inline RequestResultMessage msg_RequestResultGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + REQUEST_RESULT_AT_REFERENCE), sys_GetBe32(p + REQUEST_RESULT_AT_CODE),
          sys_GetBe32(p + REQUEST_RESULT_AT_RESULT)};
}

// ---- 0x1C18 the channel context report ----------------------------------------------
// This unit to itself. Sent by the channel context loader and the call
// request manager (call_SendChannelContextReport, calls/indications.cpp);
// handled by the engine (delivered; captured by the preview), the device
// API's text and emergency resources (the option word's bit 4).
//   +12 u32 a   +16 u32 b   +20 u32 the context code   +24 u16 the channel
//   +28 an 88-byte party record   +116 u8   +117 u8   +120 u32 the options
//   +124 u32 the mask   +128 u32   +132 the short text (a length byte, room 4)
//   +137 the text (a length byte, room 32)   +170 u8   +171 u8   +172 u8
//   +174 u16   +176 u8   +180 u32
constexpr uint16_t MSG_ID_CONTEXT_REPORT = 0x1C18;
constexpr uint16_t CONTEXT_REPORT_BYTES = 184;
constexpr uint32_t CONTEXT_REPORT_AT_A = 12;
constexpr uint32_t CONTEXT_REPORT_AT_B = 16;
constexpr uint32_t CONTEXT_REPORT_AT_CODE = 20;
constexpr uint32_t CONTEXT_REPORT_AT_CHANNEL = 24;
constexpr uint32_t CONTEXT_REPORT_AT_PARTY = 28;
constexpr uint32_t CONTEXT_REPORT_AT_ARG6 = 116;
constexpr uint32_t CONTEXT_REPORT_AT_ARG7 = 117;
constexpr uint32_t CONTEXT_REPORT_AT_OPTIONS = 120;
constexpr uint32_t CONTEXT_REPORT_AT_MASK = 124;
constexpr uint32_t CONTEXT_REPORT_AT_ARG10 = 128;
constexpr uint32_t CONTEXT_REPORT_AT_SHORT_TEXT = 132;
constexpr uint32_t CONTEXT_REPORT_SHORT_TEXT_ROOM = 4;
constexpr uint32_t CONTEXT_REPORT_AT_TEXT = 137;
constexpr uint32_t CONTEXT_REPORT_TEXT_ROOM = 32;
constexpr uint32_t CONTEXT_REPORT_AT_ARG13 = 170;
constexpr uint32_t CONTEXT_REPORT_AT_ARG14 = 171;
constexpr uint32_t CONTEXT_REPORT_AT_ARG15 = 172;
constexpr uint32_t CONTEXT_REPORT_AT_ARG16 = 174;
constexpr uint32_t CONTEXT_REPORT_AT_ARG17 = 176;
constexpr uint32_t CONTEXT_REPORT_AT_ARG18 = 180;
constexpr uint32_t CALL_PARTY_RECORD_BYTES = 88;
static_assert(CONTEXT_REPORT_AT_PARTY + CALL_PARTY_RECORD_BYTES == CONTEXT_REPORT_AT_ARG6 &&
              CONTEXT_REPORT_AT_SHORT_TEXT + 1 + CONTEXT_REPORT_SHORT_TEXT_ROOM == CONTEXT_REPORT_AT_TEXT &&
              CONTEXT_REPORT_AT_TEXT + 1 + CONTEXT_REPORT_TEXT_ROOM == CONTEXT_REPORT_AT_ARG13 &&
              CONTEXT_REPORT_AT_OPTIONS == 120 && CONTEXT_REPORT_AT_ARG18 + 4 == CONTEXT_REPORT_BYTES);

// ---- 0x1C1C the received short data's party ----------------------------------------
// Sent by the received short data report (call_SendMessage1C1C); the engine
// logs it as taken by no module, and the position areas read it.
//   +12 an 88-byte party record
constexpr uint16_t MSG_ID_SHORT_DATA_PARTY = 0x1C1C;
constexpr uint16_t SHORT_DATA_PARTY_BYTES = 100;
constexpr uint32_t SHORT_DATA_PARTY_AT_RECORD = 12;
static_assert(SHORT_DATA_PARTY_AT_RECORD == sizeof(TaskMessage) + 4 &&
              SHORT_DATA_PARTY_AT_RECORD + CALL_PARTY_RECORD_BYTES == SHORT_DATA_PARTY_BYTES);

// ---- 0x1C1D a requested service's outcome ---------------------------------------------
// Sent by the unit-to-unit services, the data packet transmit path and the
// request services (call_SendMessage1C1D); handled by the engine
// (mmi_OnNotify1C1D), the dialogs, the call result dialogs, the position
// areas and the serial command port (event report 0x1C from the value).
//   +12 u8 the value   +13 u8 0
constexpr uint16_t MSG_ID_SERVICE_OUTCOME = 0x1C1D;
constexpr uint16_t SERVICE_OUTCOME_BYTES = 16;
constexpr uint32_t SERVICE_OUTCOME_AT_VALUE = 12;
static_assert(SERVICE_OUTCOME_AT_VALUE == sizeof(TaskMessage) + 4 && SERVICE_OUTCOME_AT_VALUE + 4 == SERVICE_OUTCOME_BYTES);

// ---- 0x1C20 the received records ------------------------------------------------------
// Sent by the received message framing (call_SendReceivedRecords); handled
// by the engine (mmi_OnCallUpdate), the home screen's party view, the entry
// screens, the device API's voice talker and the serial command port (the
// text, forwarded only with the flag at +388; the message type at +392).
//   +16 u32 a   +20 record A (88)   +108 record B (184, a party block:
//   the name at +109, the id u32 at +156)   +292 record C (88); each zero
//   when absent   +380 u8 b   +381 u8 c   +384 u32   +388 u8 the flag
//   +392 u32 the message type (0..6)   +396 u16
constexpr uint16_t MSG_ID_RECEIVED_RECORDS = 0x1C20;
constexpr uint16_t RECEIVED_RECORDS_BYTES = 400;
constexpr uint32_t RECEIVED_RECORDS_AT_A = 16;
constexpr uint32_t RECEIVED_RECORDS_AT_RECORD_A = 20;
constexpr uint32_t RECEIVED_RECORDS_AT_RECORD_B = 108;
constexpr uint32_t RECEIVED_RECORDS_RECORD_B_BYTES = 184;
constexpr uint32_t RECEIVED_RECORDS_AT_RECORD_C = 292;
constexpr uint32_t RECEIVED_RECORDS_AT_B = 380;
constexpr uint32_t RECEIVED_RECORDS_AT_C = 381;
constexpr uint32_t RECEIVED_RECORDS_AT_VALUE = 384;
constexpr uint32_t RECEIVED_RECORDS_AT_FLAG = 388;
constexpr uint32_t RECEIVED_RECORDS_AT_TYPE = 392;
constexpr uint32_t RECEIVED_RECORDS_AT_LAST = 396;
static_assert(RECEIVED_RECORDS_AT_RECORD_A + CALL_PARTY_RECORD_BYTES == RECEIVED_RECORDS_AT_RECORD_B &&
              RECEIVED_RECORDS_AT_RECORD_B + RECEIVED_RECORDS_RECORD_B_BYTES == RECEIVED_RECORDS_AT_RECORD_C &&
              RECEIVED_RECORDS_AT_RECORD_C + CALL_PARTY_RECORD_BYTES == RECEIVED_RECORDS_AT_B &&
              RECEIVED_RECORDS_AT_TYPE == 392 && RECEIVED_RECORDS_AT_LAST + 4 == RECEIVED_RECORDS_BYTES);

// ---- 0x1C21 the called party ----------------------------------------------------------
// This unit to itself. Sent by the unit call and the telephone interconnect
// (call_SendMessage1C21, pers/trunked/); handled by the engine (delivered)
// and the home screen (the call text: a talkgroup call's text when +13 is
// set, else the unit's alias or the number, the u32 at +64).
//   +12 u8 a (1)   +13 u8 b (the talkgroup flag)
//   +16 an 88-byte party record: +16 the alias (a length byte, room 46),
//       +64 u32 the party's unit, +68 a text (a length byte, room 36)
constexpr uint16_t MSG_ID_PARTY_NOTICE = 0x1C21;
constexpr uint16_t PARTY_NOTICE_BYTES = 104;
constexpr uint32_t PARTY_NOTICE_AT_A = 12;
constexpr uint32_t PARTY_NOTICE_AT_TALKGROUP = 13;
constexpr uint32_t PARTY_NOTICE_AT_RECORD = 16;
constexpr uint32_t PARTY_NOTICE_AT_UNIT = PARTY_NOTICE_AT_RECORD + 48;
static_assert(PARTY_NOTICE_AT_A == sizeof(TaskMessage) + 4 && PARTY_NOTICE_AT_UNIT == 64 &&
              PARTY_NOTICE_AT_RECORD + CALL_PARTY_RECORD_BYTES == PARTY_NOTICE_BYTES);

// ---- 0x1C23 the data path's notice ---------------------------------------------------
// Sent by the data packet transmit path (call_SendMessage1C23); handled by
// the engine (mmi_Notify1C23: indication 117 on). The address alone.
constexpr uint16_t MSG_ID_DATA_PATH_NOTICE = 0x1C23;
constexpr uint16_t DATA_PATH_NOTICE_BYTES = 12;
static_assert(DATA_PATH_NOTICE_BYTES == MSG_ADDRESSED_AT_BODY);

// ---- 0x1C25 a request sent -------------------------------------------------------------
// Sent by the data packet transmit path (call_SendMessage1C25: the node
// bytes this unit's node, both ports 2); handled by the engine (popup 163,
// "Request sent").
//   +12 u8 the value
constexpr uint16_t MSG_ID_REQUEST_SENT = 0x1C25;
constexpr uint16_t REQUEST_SENT_BYTES = 16;
constexpr uint32_t REQUEST_SENT_AT_VALUE = 12;
constexpr uint8_t REQUEST_SENT_PORT = 2;
static_assert(REQUEST_SENT_AT_VALUE == sizeof(TaskMessage) + 4 && REQUEST_SENT_AT_VALUE + 4 == REQUEST_SENT_BYTES);

// ---- 0x1C29 a channel service request ---------------------------------------------------
// Sent by the list screens' selection and the programmable actions' codes
// 9, 10, 20, 21 and 24 (call_SendMessage1C29); handled by the engine
// (mmi_OnNotify1C29), the home screen's key feature and the dialogs.
//   +12 u16 the number   +14 u8 0   +15 u8 the feature   +16 u32 the id
//   +20 u8 quiet   +21 u8 the end   +22 u16 a value   +24 u8   +25 u8
//   +28 u32 the flags   +32 u8
constexpr uint16_t MSG_ID_CHANNEL_SERVICE_REQUEST = 0x1C29;
constexpr uint16_t CHANNEL_SERVICE_REQUEST_BYTES = 36;
constexpr uint32_t CHANNEL_SERVICE_AT_NUMBER = 12;
constexpr uint32_t CHANNEL_SERVICE_AT_FEATURE = 15;
constexpr uint32_t CHANNEL_SERVICE_AT_ID = 16;
constexpr uint32_t CHANNEL_SERVICE_AT_QUIET = 20;
constexpr uint32_t CHANNEL_SERVICE_AT_END = 21;
constexpr uint32_t CHANNEL_SERVICE_AT_VALUE = 22;
constexpr uint32_t CHANNEL_SERVICE_AT_G = 24;
constexpr uint32_t CHANNEL_SERVICE_AT_H = 25;
constexpr uint32_t CHANNEL_SERVICE_AT_FLAGS = 28;
constexpr uint32_t CHANNEL_SERVICE_AT_LAST = 32;
static_assert(CHANNEL_SERVICE_AT_NUMBER == sizeof(TaskMessage) + 4 && CHANNEL_SERVICE_AT_ID == 16 &&
              CHANNEL_SERVICE_AT_VALUE == 22 && CHANNEL_SERVICE_AT_FLAGS == 28 &&
              CHANNEL_SERVICE_AT_LAST + 4 == CHANNEL_SERVICE_REQUEST_BYTES);

// ---- 0x1CAA a channel change's result ----------------------------------------------------
// A heap reply (kind 0x7E). Sent by the channel selection
// (call_SendChangeResult, calls/channel_selection.cpp); handled by the
// engine (mmi_OnNotify1CAA: the kind, the status, the code), the home screen
// (+16 and +20), the list screens (kind 1 settles a pending digit jump by
// the status: 0 replays it, 1 and 2 cancel it), the PERS system messages
// (status 1 clears the list cursors) and the serial command port (error 005
// for kind 1, status 1).
//   +12 u16 the channel (or list)   +16 u32 the kind: 1 a change's result
//   +20 u32 the status: 0 started, 1 refused, 2 blocked
//   +24 u32 the result code (0 done, 2 blocked, 5 no address, 8 busy or
//   refused, ..)   +28 u8 the flag
// e.g. a refused change while busy, flag 1, from byte 12:
//   00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 08 01 00 00 00
constexpr uint16_t MSG_ID_CHANGE_RESULT = 0x1CAA;
constexpr uint16_t CHANGE_RESULT_BYTES = 32;
constexpr uint32_t CHANGE_RESULT_AT_CHANNEL = 12;
constexpr uint32_t CHANGE_RESULT_AT_KIND = 16;
constexpr uint32_t CHANGE_RESULT_AT_STATUS = 20;
constexpr uint32_t CHANGE_RESULT_AT_CODE = 24;
constexpr uint32_t CHANGE_RESULT_AT_FLAG = 28;
static_assert(CHANGE_RESULT_AT_CHANNEL == sizeof(TaskMessage) + 4 && CHANGE_RESULT_AT_KIND == 16 &&
              CHANGE_RESULT_AT_STATUS == 20 && CHANGE_RESULT_AT_CODE == 24 && CHANGE_RESULT_AT_FLAG + 4 == CHANGE_RESULT_BYTES);

struct ChangeResultMessage {
  uint16_t channel = 0;
  uint32_t kind = 0;
  uint32_t status = 0;
  uint32_t code = 0;
  uint8_t flag = 0;
};
// m: CHANGE_RESULT_BYTES bytes with its head and address; fills the fields.
inline void msg_ChangeResultPut(uint8_t* m, const ChangeResultMessage& r) {
  sys_PutBe16(m + CHANGE_RESULT_AT_CHANNEL, r.channel);
  m[CHANGE_RESULT_AT_CHANNEL + 2] = m[CHANGE_RESULT_AT_CHANNEL + 3] = 0;
  sys_PutBe32(m + CHANGE_RESULT_AT_KIND, r.kind);
  sys_PutBe32(m + CHANGE_RESULT_AT_STATUS, r.status);
  sys_PutBe32(m + CHANGE_RESULT_AT_CODE, r.code);
  m[CHANGE_RESULT_AT_FLAG] = r.flag;
}
// m holds CHANGE_RESULT_BYTES bytes.
inline ChangeResultMessage msg_ChangeResultGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe16(p + CHANGE_RESULT_AT_CHANNEL), sys_GetBe32(p + CHANGE_RESULT_AT_KIND),
          sys_GetBe32(p + CHANGE_RESULT_AT_STATUS), sys_GetBe32(p + CHANGE_RESULT_AT_CODE), p[CHANGE_RESULT_AT_FLAG]};
}

// ---- 0x1CAE an address's or a channel's details --------------------------------------------
// A heap reply (kind 0x7E). Sent by the channel selection
// (call_SendAddressResult: the two name records zero) and the PERS channel
// information (pers/services/pers_channel_info.cpp); handled by the engine
// (mmi_OnNotify1CAE), the home screen and the PERS system messages (kind 0
// clears the pending view), all by the kind at +12.
//   +12 u32 the kind (the code)   +16 a name record (88)   +104 a name record (88)
//   +192 u32 a   +196 u32 b   +200 u16 the value
constexpr uint16_t MSG_ID_ADDRESS_RESULT = 0x1CAE;
constexpr uint16_t ADDRESS_RESULT_BYTES = 204;
constexpr uint32_t ADDRESS_RESULT_AT_KIND = 12;
constexpr uint32_t ADDRESS_RESULT_AT_NAME1 = 16;
constexpr uint32_t ADDRESS_RESULT_AT_NAME2 = 104;
constexpr uint32_t ADDRESS_RESULT_AT_A = 192;
constexpr uint32_t ADDRESS_RESULT_AT_B = 196;
constexpr uint32_t ADDRESS_RESULT_AT_VALUE = 200;
static_assert(ADDRESS_RESULT_AT_KIND == sizeof(TaskMessage) + 4 &&
              ADDRESS_RESULT_AT_NAME1 + CALL_PARTY_RECORD_BYTES == ADDRESS_RESULT_AT_NAME2 &&
              ADDRESS_RESULT_AT_NAME2 + CALL_PARTY_RECORD_BYTES == ADDRESS_RESULT_AT_A &&
              ADDRESS_RESULT_AT_VALUE + 4 == ADDRESS_RESULT_BYTES);

// ---- 0x1D1B the zone entry reply ------------------------------------------------------------
// A heap reply (kind 0x7E). Sent by the call request manager
// (call_OnMsg1D1A, calls/data_support.cpp: the address is this unit's node
// and port, then the requester's); the engine takes it and does nothing.
//   +12 u16 the zone list entry of (zone, number), 0xFFFF none
constexpr uint16_t MSG_ID_ZONE_ENTRY_REPLY = 0x1D1B;
constexpr uint16_t ZONE_ENTRY_REPLY_BYTES = 16;
constexpr uint32_t ZONE_ENTRY_REPLY_AT_ENTRY = 12;
static_assert(ZONE_ENTRY_REPLY_AT_ENTRY == sizeof(TaskMessage) + 4 && ZONE_ENTRY_REPLY_AT_ENTRY + 4 == ZONE_ENTRY_REPLY_BYTES);

// ---- 0x1D42 the radio status reply ----------------------------------------------------------
// A heap reply (kind 0x7E). Sent by the radio status (call_RadioStatusCheck,
// calls/radio_status.cpp: the address the query's bytes 10 and 11, then this
// unit's); handled by the engine (mmi_OnNotify1D42: the kind, the first
// result).
//   +12 u32 the query kind   +16 u32 the first result   +20 u32 the second
// e.g. kind 1, active, from byte 12: 00 00 00 01 00 00 00 01 00 00 00 00
constexpr uint16_t MSG_ID_STATUS_REPLY = 0x1D42;
constexpr uint16_t STATUS_REPLY_BYTES = 24;
constexpr uint32_t STATUS_REPLY_AT_KIND = 12;
constexpr uint32_t STATUS_REPLY_AT_FIRST = 16;
constexpr uint32_t STATUS_REPLY_AT_SECOND = 20;
static_assert(STATUS_REPLY_AT_KIND == sizeof(TaskMessage) + 4 && STATUS_REPLY_AT_FIRST == 16 &&
              STATUS_REPLY_AT_SECOND + 4 == STATUS_REPLY_BYTES);

// ---- 0x1D5C a stored message's view report --------------------------------------------------
// Sent by the stored message lists (calls/arbiter/message_lists.cpp, a copy;
// the address {this node, 2, this node, 2}); handled by the engine
// (mmi_OnNotify1D5C: the message view), the device API's received text
// resource and the simulator's line.
//   +12 u32 the kind: 0 a new message, 1 the newest unread, 2 an entry of
//       list B, 3 of list A   +16 u16 the id   +18 u8 1
//   +19 u8 the unread count of list B (kinds 0 and 1)   +20 u8 1 for kinds 0 and 1
//   +24 u32 2 a group message, else 1   +28 u16 the text length   +30 the text (161)
//   +192 the sender text (a length byte, room 45; kinds 0..2)
//   +280 the party text (a length byte, room 45; kind 3)
//   +368 the time (hour, minute, second)   +372 the date (day, month, u16
//   years since 2000, u32 weekday)   +380 u8 1 when the time is known
//   +382 u16 the channel   +384 u16 the network value   +386 u16 the group list value
constexpr uint16_t MSG_ID_MESSAGE_VIEW = 0x1D5C;
constexpr uint16_t MESSAGE_VIEW_BYTES = 388;
constexpr uint32_t MESSAGE_VIEW_AT_KIND = 12;
constexpr uint32_t MESSAGE_VIEW_AT_ID = 16;
constexpr uint32_t MESSAGE_VIEW_AT_ONE = 18;
constexpr uint32_t MESSAGE_VIEW_AT_UNREAD = 19;
constexpr uint32_t MESSAGE_VIEW_AT_NEW = 20;
constexpr uint32_t MESSAGE_VIEW_AT_GROUP = 24;
constexpr uint32_t MESSAGE_VIEW_AT_TEXT_LENGTH = 28;
constexpr uint32_t MESSAGE_VIEW_AT_TEXT = 30;
constexpr uint32_t MESSAGE_VIEW_TEXT_ROOM = 161;
constexpr uint32_t MESSAGE_VIEW_AT_SENDER = 192;
constexpr uint32_t MESSAGE_VIEW_AT_PARTY = 280;
constexpr uint32_t MESSAGE_VIEW_PARTY_ROOM = 45;
constexpr uint32_t MESSAGE_VIEW_AT_TIME = 368;
constexpr uint32_t MESSAGE_VIEW_AT_DATE = 372;
constexpr uint32_t MESSAGE_VIEW_AT_TIME_KNOWN = 380;
constexpr uint32_t MESSAGE_VIEW_AT_CHANNEL = 382;
constexpr uint32_t MESSAGE_VIEW_AT_NETWORK = 384;
constexpr uint32_t MESSAGE_VIEW_AT_GROUP_LIST = 386;
static_assert(MESSAGE_VIEW_AT_KIND == sizeof(TaskMessage) + 4 &&
              MESSAGE_VIEW_AT_TEXT + MESSAGE_VIEW_TEXT_ROOM <= MESSAGE_VIEW_AT_SENDER &&
              MESSAGE_VIEW_AT_SENDER + 1 + MESSAGE_VIEW_PARTY_ROOM <= MESSAGE_VIEW_AT_PARTY &&
              MESSAGE_VIEW_AT_PARTY + 1 + MESSAGE_VIEW_PARTY_ROOM <= MESSAGE_VIEW_AT_TIME &&
              MESSAGE_VIEW_AT_DATE + 8 == MESSAGE_VIEW_AT_TIME_KNOWN &&
              MESSAGE_VIEW_AT_GROUP_LIST + 2 == MESSAGE_VIEW_BYTES);

// ---- 0x1D68 the stored message lists' reply ------------------------------------------------
// A heap reply (kind 0x7E) to a 0x1D67 request. Sent by the stored message
// lists (the address the request's bytes 10 and 11, then this unit's); the
// engine logs it as taken by no module.
//   +12 u32 the kind   +16 u32 the value   +20 u8 done
constexpr uint16_t MSG_ID_MESSAGE_LIST_REPLY = 0x1D68;
constexpr uint16_t MESSAGE_LIST_REPLY_BYTES = 24;
constexpr uint32_t MESSAGE_LIST_REPLY_AT_KIND = 12;
constexpr uint32_t MESSAGE_LIST_REPLY_AT_VALUE = 16;
constexpr uint32_t MESSAGE_LIST_REPLY_AT_DONE = 20;
static_assert(MESSAGE_LIST_REPLY_AT_KIND == sizeof(TaskMessage) + 4 && MESSAGE_LIST_REPLY_AT_VALUE == 16 &&
              MESSAGE_LIST_REPLY_AT_DONE + 4 == MESSAGE_LIST_REPLY_BYTES);

// ---- 0x1C87 the emergency started ----------------------------------------------------------
// Sent by the emergency channel step to the requester
// (calls/emergency/emergency_channel.cpp); handled by the engine
// (mmi_OnNotify1C87: kind 1 switches the light and the display off), the PERS
// system messages (the supervision hold) and the simulator's line.
//   +12 u32 1 for an emergency of kind 1, else 0
constexpr uint16_t MSG_ID_EMERGENCY_STARTED = 0x1C87;
constexpr uint16_t EMERGENCY_STARTED_BYTES = 16;
constexpr uint32_t EMERGENCY_STARTED_AT_KIND = 12;
static_assert(EMERGENCY_STARTED_AT_KIND == sizeof(TaskMessage) + 4 && EMERGENCY_STARTED_AT_KIND + 4 == EMERGENCY_STARTED_BYTES);

// ---- 0x1C89 the emergency's status ---------------------------------------------------------
// Sent by the emergency procedure to the requester
// (call_EmergencySendStatus, calls/emergency/emergency_machine.cpp); handled
// by the engine (A1C89, the code), the home screen (the code and the value
// byte), the PERS system messages and the simulator's line (code and word).
//   +12 u32 the status code   +16 u16 16   +18 u8 the value   +20 u32 the word
//   +24 u8 0   +25 u8 0   +26 u8 the extra byte
// e.g. code 0, value 0, word 4, extra 0, from byte 12:
//   00 00 00 00 00 10 00 00 00 00 00 04 00 00 00 00
constexpr uint16_t MSG_ID_EMERGENCY_STATUS = 0x1C89;
constexpr uint16_t EMERGENCY_STATUS_MSG_BYTES = 28;
constexpr uint32_t EMERGENCY_STATUS_AT_CODE = 12;
constexpr uint32_t EMERGENCY_STATUS_AT_SIXTEEN = 16;
constexpr uint32_t EMERGENCY_STATUS_AT_VALUE = 18;
constexpr uint32_t EMERGENCY_STATUS_AT_WORD = 20;
constexpr uint32_t EMERGENCY_STATUS_AT_EXTRA = 26;
static_assert(EMERGENCY_STATUS_AT_CODE == sizeof(TaskMessage) + 4 && EMERGENCY_STATUS_AT_VALUE == 18 &&
              EMERGENCY_STATUS_AT_WORD == 20 && EMERGENCY_STATUS_AT_EXTRA + 2 == EMERGENCY_STATUS_MSG_BYTES);

struct EmergencyStatusFields {
  uint32_t code = 0;
  uint8_t value = 0;
  uint32_t word = 0;
  uint8_t extra = 0;
};
// m: EMERGENCY_STATUS_MSG_BYTES bytes with its head and address, zero past it.
inline void msg_EmergencyStatusPut(uint8_t* m, const EmergencyStatusFields& f) {
  sys_PutBe32(m + EMERGENCY_STATUS_AT_CODE, f.code);
  sys_PutBe16(m + EMERGENCY_STATUS_AT_SIXTEEN, 16);
  m[EMERGENCY_STATUS_AT_VALUE] = f.value;
  sys_PutBe32(m + EMERGENCY_STATUS_AT_WORD, f.word);
  m[EMERGENCY_STATUS_AT_EXTRA] = f.extra;
}
// m holds EMERGENCY_STATUS_MSG_BYTES bytes.
inline EmergencyStatusFields msg_EmergencyStatusGet(const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  return {sys_GetBe32(p + EMERGENCY_STATUS_AT_CODE), p[EMERGENCY_STATUS_AT_VALUE],
          sys_GetBe32(p + EMERGENCY_STATUS_AT_WORD), p[EMERGENCY_STATUS_AT_EXTRA]};
}

// ---- 0x1D1C an emergency cycle's result ------------------------------------------------------
// Sent by the emergency transmit cycle to the requester when a cycle's
// command got its result (calls/emergency/emergency_cycle.cpp); handled by
// the engine (A1D1C: word 0 of 0 shows indication 56 and popup 337).
//   +12 u32 0
constexpr uint16_t MSG_ID_EMERGENCY_CYCLE_RESULT = 0x1D1C;
constexpr uint16_t EMERGENCY_CYCLE_RESULT_BYTES = 16;
constexpr uint32_t EMERGENCY_CYCLE_RESULT_AT_WORD = 12;
static_assert(EMERGENCY_CYCLE_RESULT_AT_WORD == sizeof(TaskMessage) + 4 &&
              EMERGENCY_CYCLE_RESULT_AT_WORD + 4 == EMERGENCY_CYCLE_RESULT_BYTES);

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
