// Normal operation: engine modes 4 (start of operation) and 6 (normal
// operation), and the message operation of modes 4, 5 and 6.
//
// Mode 4 prepares the home screen and the periodic engine events 0x803A /
// 0x803B, then asks the screens for a start screen: event 0x8028 while an
// upgrade description is valid, 0x8029 when key 18 was held during the
// start-up, else 0x8027 (item 72), whose close (0x8026) ends the start
// session and releases the user lock into mode 6. In the reduced power state
// (or with the light off at start, or the display option 0) no start screen
// opens and the session ends at once.
//
// Mode 6 filters every key, in this order: held keys are dropped; the
// two-key power-down; the power key (27 starts its hold timer, 26 stops
// it); the light mode 2 gate; the keypad-lock gate; the key report
// (0x1CD0); the supervision gate; then the route by code (keypad and soft
// keys to the focused screen, the programmable keys 17..22 through their
// function slot, 23 the position switch, 25 held long the power-off, 28 and
// 29 the repeating keys, the rest rejected).
//
// Start key check: with nothing to wait for the PERS task is asked at once
// (0x1CBE with 10); else a 1000 ms timer asks 9 when the boot loader's
// restart letter is '+', else 8 when key 18 was seen, else 10.
//
// 0x1C7D platform information (88 bytes, heap, to the task asked):
//   offset size field
//   8      1    node asked for          9   1  port asked for
//   10     1    local node              11  1  0
//   12     4    kind (0 platform name, 3 instance name, others no name)
//   16     1    0                       17  1  name length (at most 32)
//   18     32   name (not terminated)   50  2  0
// Example: kind 0 on node 8 for node 3 port 1 with platform "KR":
//   00 58 1C 7D 00 00 00 7E | 03 01 08 00 | 00 00 00 00 | 00 02 4B 52 ...
// 0x1C7C platform information request (16 bytes, request head): u32 12 kind.
// 0x1CC5 condition report (16 bytes, copy to PERS): local node, port 0,
// local node, local port; u8 12 the value.
//
// A notification shorter than the last field its step reads is logged and
// dropped (0x1C7D, 0x1C72 and 0x1C7C come from other nodes).
//
// UIMMI_ENGINE task; the start key timer posts its expiry to it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "mmi/engine/engine_modes.h"

constexpr uint16_t MSG_ID_PLATFORM_INFO = 0x1C7D;
constexpr uint16_t MSG_ID_PLATFORM_INFO_REQUEST = 0x1C7C;
constexpr uint32_t MMI_PLATFORM_INFO_SIZE = 88;
constexpr uint32_t MMI_PLATFORM_INFO_NAME_MAX = 32;
constexpr uint32_t MMI_START_KEY_MS = 1000;
constexpr uint32_t MMI_FIELD_HOME_DIGITS = 0x2262E;
constexpr uint32_t MMI_FIELD_REDUCED_POPUP = 0x21901;
constexpr uint32_t MMI_POPUP_KEYPAD_LOCKED = 286;
constexpr uint8_t MMI_SENDER_PORT_HEAD = 6;
constexpr uint16_t MMI_NV_USER_TEXT = 95;
constexpr uint32_t MMI_USER_TEXT_BYTES = 161;  // 160 characters and the terminator

enum : uint32_t {
  MMI_LOG_START_KEY_STATE = 107,    // the start key timer expired outside state 1 (state, 0)
  MMI_LOG_OPERATION_SHORT = 1250,   // a message shorter than its step reads (id, size)
};

// ---- Mode operations
void mmi_StartOperationEnter(int32_t prevResult);
// Mode 4's keys: key 14 to the screens while the upgrade text view (item
// 376) is on top, every other key as in mode 2.
void mmi_StartOperationKey(const KeyEvent& key);
void mmi_OperationEnter(int32_t prevResult);
void mmi_OperationKey(const KeyEvent& key);
void mmi_OperationMessage(const TaskMessage* m);

// ---- Gates and routes of a key
// The keypad-lock gate of a key (true: the key passes).
bool mmi_KeyAllowed(uint32_t code, uint32_t action, uint32_t extra);
// The supervision gate: true when the key's function action decides.
bool mmi_SupervisionKeyGate(uint32_t code, uint32_t action);
bool mmi_KeyFunctionActionOk(uint32_t code, uint32_t action);
void mmi_PositionSwitchKey(const KeyEvent& key);
// A key handed back by the application: lock gate, report, position switch.
void mmi_KeyReplay(const KeyEvent& key);

// ---- Notifications
// True when the route consumed the notification (a head's handler, the
// preview or the application's handler took it, or it was too short); the
// operation message then skips the shared handler.
bool mmi_HeadNotificationRoute(const TaskMessage* m);
void mmi_Notify1C72Handle(const TaskMessage* m);
void mmi_Feature1C72On(uint8_t value);
void mmi_Feature1C72Off();
void mmi_Feature1C72Denied();

// ---- Condition report 0x1C0C
void mmi_ConditionSet(uint32_t condition);
int32_t mmi_Condition();
void mmi_ConditionReport(uint8_t value);

// ---- Operation flag: set by mode 6 and the PERS-mode report, never cleared
void mmi_OperationFlagSet(uint8_t value);
bool mmi_OperationFlag();

// ---- Start key check and the start session
void mmi_StartKeyCheckBegin(bool wait);
void mmi_StartKeyAnswer(bool ok);
int32_t mmi_StartKeyState();
// Feeds input 8 to the user lock, then sends 0x1D40 (12 bytes, local node
// and port 0 both ways) to the PERS task.
void mmi_PostSessionEnd();

// ---- Platform information
void mmi_PostPlatformInfo(uint32_t task, uint8_t node, uint8_t port, uint32_t kind);
void mmi_PostPlatformInfoRequest(uint32_t value);
// The platform information of a unit: answered here when the unit is this
// radio and its own head is active, else asked of the PERS task.
void mmi_PlatformInfoFor(uint32_t unit, uint32_t value);

// ---- The user text (persistent variable 95, 161 bytes)
// True when the stored text is not empty; copies it (cut to size and
// terminated) when out is given. A stored text without terminator reads as
// its first 160 characters.
bool mmi_UserTextLoad(char* out, uint32_t size);
// Keeps at most 160 characters of text (null: empty) and writes them in an
// NV update session.
void mmi_UserTextSave(const char* text);

// The normal-operation record as a start finds it.
void mmi_OperationInit();
