// Programmable actions: connected devices and other units make the radio run
// one of 49 numbered actions, asked for by number, by a key number that
// ACTION_KEY_TABLE maps to a code, or by an action record of the codeplug.
// The module also runs the sub-commands of message 0x280F and keeps the
// flags they set.
//
// Action records (codeplug instance 1, table 0x0C; record count 0x10CFF):
//   0x10C00 action id (16 bits)     0x10C01 enabled when 1 (8 bits)
//   0x10C03 action code (16 bits)   0x10C04 / 0x10C05 parameters 1 / 2 (16 bits)
//   0x10C06 label (counted text, at most 80 characters are used)
// A lookup while the codeplug is closed finds nothing: every request comes
// from outside and must never stop the radio.
//
// Results: 0 done, 1 refused, 2 failed, 3 pending (the result follows from a
// completion).
//
// Messages (big-endian; node = this node; a request carries the requester's
// node and port at 8 and 9, a reply puts them back there). All are copies
// to the PERS task, which routes them by their address bytes.
//   Id      Size Fields after the 8-byte head
//   0x1C76  req  8 node, 9 port; 12 u8 n; 14 n x {u16 id, u8 tag, u8 -}
//   0x1C77  528  8 node, 9 port, 10 node, 11 2; 12 u8 n (at most 64);
//                14 n x {u16 id, u8 tag, u8 code, u16 param1, u8 param2, u8 0}
//   0x1C78  req  8 node, 9 port; 12 u16 id; 16 u32 mode (0 run, 1 label); 20 u8
//   0x1C79  20   8 node, 9 port, 10 node, 11 2; 12 u16 id; 16 u32 result
//   0x1C7A  100  8 node, 9 port, 10 node, 11 2; 12 u16 id; 14 label, NUL
//                terminated; 95 u8 label length; 96 u8 the request's byte 20
//   0x1D21  req  8 node, 9 port; 12 u32 key; 16 u8
//   0x1D52  req  8 node, 9 port; 12 u16 channel; 16 u32 key; 20 u8;
//                24 u32 param1; 28 u32 param2
//   0x1D53  20   8 node, 9 port, 10 node, 11 0; 12 u32 key; 16 u32 result
//   0x1D51  32   8 node, 9 0, 10 node, 11 this port; 12 u16 channel; 16 u32 94;
//                20 u8; 24 u32 param1; 28 u32 param2 (action 48 handed on)
//   0x1D5D  20   8 node, 9 0, 10 node, 11 0; 12 u32 1 - flag; 16 u32 value
//   0x2C33  12   8 node, 9 port; 10 u16 0x402 (the alert outputs' toggle)
//   0x280F  req  8 u32 sub-command; 12 u8 flag; 14 u16 value; 16 u16 second
//   0x283F  20   8 address 6, 1, 6, 1; 12 u32 value; 16 u32 0xFFFF
//   0x2840  16   8 address 3, 1, 3, 1; 12 u16 value
//   0x1CCA  20   8 node, 9 2, 10 node, 11 2; 12 u32 0; 16 u8 flag; 17 u8 0
// Example: action id 1 done, asked by (9, 2), on node 1:
//   00 14 1C 79 00 00 00 00 | 09 02 01 02 | 00 01 00 00 | 00 00 00 00
// A request shorter than what its handler reads is logged and dropped.
//
// PERS task only. The hardware-flag listener runs on the CP task and only
// posts.
#pragma once

#include <cstdint>

#include "calls/service_sessions.h"
#include "core/msg.h"
#include "core/msg_forms.h"
#include "messages/pers.h"

enum : uint16_t {
  PERS_MSG_ACTION_DESCRIBE = MSG_ID_BUTTON_VALUES,  // layout: messages/pers.h
  PERS_MSG_ACTION_DESCRIPTION = 0x1C77,
  PERS_MSG_ACTION_RUN = 0x1C78,
  PERS_MSG_ACTION_RESULT = 0x1C79,
  PERS_MSG_ACTION_LABEL = 0x1C7A,
  PERS_MSG_ACTION_KEY = 0x1D21,
  PERS_MSG_ACTION_KEY_PARAMS = MSG_ID_LOCATION_INFO,  // layout: messages/pers.h
  PERS_MSG_ACTION_KEY_RESULT = 0x1D53,
  PERS_MSG_ACTION_HANDED_ON = 0x1D51,
  PERS_MSG_ACTION_SUBCOMMAND = 0x280F,
  PERS_MSG_ACTION_SUB23_ON = MSG_ID_SERVICE_SESSION_OPEN,
  PERS_MSG_ACTION_SUB23_OFF = 0x2840,
  PERS_MSG_ACTION_SUB37 = 0x1CCA,
  PERS_EVT_ACTION_NOTICE_ON = 0x2C3E,
  PERS_EVT_ACTION_NOTICE_OFF = 0x2C3F,
  PERS_EVT_ACTION_OUTPUT_NOTICE = 0x2C40,
  CP_EVT_OUTPUT_STAGE = 0x1854,
};

// The answers in the addressed form (core/msg_forms.h), one definition for
// the builders here and their readers (the heads' location requests, the
// user feedback, the call services):
constexpr uint16_t PERS_ACTION_RESULT_BYTES = 20;      // 0x1C79
constexpr uint32_t PERS_ACTION_RESULT_AT_ID = 12;      // u16
constexpr uint32_t PERS_ACTION_RESULT_AT_RESULT = 16;  // u32
constexpr uint16_t PERS_KEY_RESULT_BYTES = 20;         // 0x1D53
constexpr uint32_t PERS_KEY_RESULT_AT_KEY = 12;        // u32
constexpr uint32_t PERS_KEY_RESULT_AT_RESULT = 16;     // u32
constexpr uint16_t PERS_HANDED_ON_BYTES = 32;          // 0x1D51
constexpr uint32_t PERS_HANDED_ON_AT_CHANNEL = 12;     // u16
constexpr uint32_t PERS_HANDED_ON_AT_RESULT = 16;      // u32 94
constexpr uint32_t PERS_HANDED_ON_AT_BYTE = 20;        // u8
constexpr uint32_t PERS_HANDED_ON_AT_PARAM1 = 24;      // u32
constexpr uint32_t PERS_HANDED_ON_AT_PARAM2 = 28;      // u32
constexpr uint32_t PERS_HANDED_ON_RESULT = 94;
constexpr uint16_t PERS_SUB23_ON_BYTES = SERVICE_SESSION_OPEN_BYTES;         // 0x283F (messages/pers.h)
constexpr uint32_t PERS_SUB23_ON_AT_VALUE = SERVICE_SESSION_OPEN_AT_VALUE;    // u32 the entry
constexpr uint32_t PERS_SUB23_ON_AT_SECOND = SERVICE_SESSION_OPEN_AT_SECOND;  // u32 0xFFFF
constexpr uint16_t PERS_SUB23_OFF_BYTES = 16;          // 0x2840, address {3, 1, 3, 1}
constexpr uint32_t PERS_SUB23_OFF_AT_VALUE = 12;       // u16
constexpr uint16_t PERS_SUB37_BYTES = 20;              // 0x1CCA
constexpr uint32_t PERS_SUB37_AT_WORD = 12;            // u32 0
constexpr uint32_t PERS_SUB37_AT_FLAG = 16;            // u8
static_assert(PERS_ACTION_RESULT_AT_ID == MSG_ADDRESSED_AT_BODY && PERS_ACTION_RESULT_AT_RESULT + 4 == PERS_ACTION_RESULT_BYTES);
static_assert(PERS_KEY_RESULT_AT_KEY == MSG_ADDRESSED_AT_BODY && PERS_KEY_RESULT_AT_RESULT + 4 == PERS_KEY_RESULT_BYTES);
static_assert(PERS_HANDED_ON_AT_CHANNEL == MSG_ADDRESSED_AT_BODY && PERS_HANDED_ON_AT_PARAM2 + 4 == PERS_HANDED_ON_BYTES);
static_assert(PERS_SUB23_ON_AT_SECOND + 4 == PERS_SUB23_ON_BYTES && PERS_SUB23_OFF_AT_VALUE + 4 == PERS_SUB23_OFF_BYTES);
static_assert(PERS_SUB37_AT_WORD == MSG_ADDRESSED_AT_BODY && PERS_SUB37_AT_FLAG + 4 == PERS_SUB37_BYTES);

constexpr uint32_t PERS_ACTION_DESCRIBE_MAX = 64;  // entries 0x1C77 holds
constexpr uint32_t PERS_ACTION_LABEL_CHARS = 80;
// 0x1C7A's fields, for the sender here and its reader, the heads'
// notification handler (mmi/heads/head_state).
constexpr uint16_t PERS_ACTION_LABEL_BYTES = 100;
constexpr uint32_t PERS_ACTION_LABEL_AT_ID = 12;
constexpr uint32_t PERS_ACTION_LABEL_AT_TEXT = 14;
constexpr uint32_t PERS_ACTION_LABEL_AT_LENGTH = 95;
constexpr uint32_t PERS_ACTION_LABEL_AT_BUTTON = 96;
static_assert(PERS_ACTION_LABEL_AT_TEXT + PERS_ACTION_LABEL_CHARS < PERS_ACTION_LABEL_AT_LENGTH, "room for the NUL");
static_assert(PERS_ACTION_LABEL_AT_BUTTON < PERS_ACTION_LABEL_BYTES);
constexpr uint16_t PERS_ACTION_NONE = 0xFFFF;

enum ActionResult : uint32_t {
  ACTION_DONE = 0,
  ACTION_REFUSED = 1,
  ACTION_FAILED = 2,
  ACTION_PENDING = 3,
};

enum : uint32_t {
  PERS_LOG_ACTION_LOOKUP_MODE = 91670,     // a record lookup while the PERS mode is above 2 (id, mode)
  PERS_LOG_ACTION_RUN_MODE = 91671,        // 0x1C78 with a mode other than 0 and 1 (mode, id)
  PERS_LOG_ACTION_DESCRIBE_MANY = 91672,   // 0x1C76 with more than 64 entries: the first 64 described (n, 64)
  PERS_LOG_ACTION_DESCRIBE_SHORT = 91673,  // 0x1C76 shorter than its count says: dropped (n, size)
  PERS_LOG_ACTION_KIND = 91674,            // an emergency request kind above 2: refused (kind, code)
  PERS_LOG_ACTION_SUBCOMMAND = 91675,      // an unknown 0x280F sub-command (sub-command, flag)
};

// The enabled record whose id matches; PERS_ACTION_NONE when none.
uint16_t pers_ActionFindRecord(uint16_t id);
// The action code of a key number; 0 (none) for numbers the table lacks.
uint32_t pers_ActionKeyCode(uint32_t key);

uint32_t pers_ActionExecute(uint8_t node, uint8_t port, uint16_t channel, uint32_t code, uint32_t param1,
                            uint32_t param2, uint8_t byte, uint16_t id);
// As pers_ActionExecute, but code 48 is handed on as 0x1D51 with result 0.
uint32_t pers_ActionExecuteOrPost(uint8_t node, uint8_t port, uint16_t channel, uint32_t code, uint32_t param1,
                                  uint32_t param2, uint8_t byte, uint16_t id);
// The call request completions of codes 4 and 49 (result 2 failed).
void pers_ActionCallDone4(uint32_t result, uint32_t handle, uint32_t node, uint32_t port, uint32_t user);
void pers_ActionCallDone49(uint32_t result, uint32_t handle, uint32_t node, uint32_t port, uint32_t user);
// Service request completions: post the request result 0x1C17 to the record's
// requester with the record's kind and code.
void pers_ActionRequestDoneA(const CallServiceRecord* record, uint32_t kind, uint32_t code);
void pers_ActionRequestDoneB(const CallServiceRecord* record, uint32_t kind, uint32_t code);
// The channel service request 0x1C29 of codes 9, 10, 20, 21 and 24.
void pers_ActionChannelService(uint8_t node, uint8_t port, uint16_t channel, uint32_t type, uint32_t flag,
                               uint32_t param1);
// Sub-command 6: CP mode flags by type (0: {2}; 3: {4}; 4: {2} then {4}).
void pers_ActionModeFlagSet(uint32_t type, uint32_t flag);
void pers_ActionChannelFlagA(uint32_t mode, uint32_t value);
void pers_ActionChannelFlagB(uint32_t mode, uint32_t value);
// Sets or clears one bit of the listen mask; the hardware-flag listener is
// registered with the CP task while the mask is not zero. Bit 0: sub-command
// 37; bit 1: the 0x1CCB listen request.
void pers_HwListenMaskSet(bool on, uint32_t bit);

// Handlers of the PERS common dispatch and of the system messages.
void pers_ActionMessage1C76(TaskMessage* m);
void pers_ActionMessage1C78(TaskMessage* m);
void pers_ActionMessage1D21(TaskMessage* m);
void pers_ActionMessage1D52(TaskMessage* m);
void pers_ActionMessage280F(TaskMessage* m);
// 0x1C80 and 0x2C03: the +16 word becomes the 0x2840 value when word +8 is 6.
void pers_ActionMessage1C80(TaskMessage* m);
void pers_ActionMessage2C03(TaskMessage* m);
// 0x1C08 enables the 0x1CCB listen request; 0x1CCB then runs pers_ActionRun.
void pers_ActionSetFlag(uint32_t flag);
bool pers_ActionFlag();
void pers_ActionRun(bool on);
bool pers_ActionOutputFlag();
// Category 18 of the service switches: event 0x2C3E (on) or 0x2C3F (off)
// with the value, then the output notice flag and event 0x2C40.
void pers_ActionServiceNotice(uint32_t on, bool value);

// Test support.
struct ActionStateView {
  uint8_t run_flag;
  uint16_t listen_mask;
  uint32_t mode_flag_a, mode_flag_b;
  uint16_t remembered_mode;
  uint32_t remembered_value;
  uint8_t sub23_on;
  uint16_t value2840;
  uint8_t output_notice;
};
ActionStateView pers_ActionStateView();
void pers_ActionsTestReset();
