// PERS task start and start-up modes.
//
// pers_TaskStart, the entry of task 11, creates the services the task hosts
// in a fixed order and starts the decision of how the radio runs. While it is
// pending the task is in mode 0; the decision posts a verdict to the task
// itself (0x2839..0x283C), the mode-0 handler turns it into a selection,
// asks the CP task for the matching radio mode (0x1837, 0x1838, 0x1859) and,
// on the CP task's one answer 0x0C36, enters the final mode and gives the
// serial ports to their owners. Service and key-fill are entered at once.
//
//   PersMode  name            entered
//   0         start-up        initial value
//   1         radio           selection 1, after CP accepts
//   2         radio+location  selection 2, after CP accepts
//   3         test            selection 0, after CP accepts
//   4         service         selection 3, at once (also when CP refuses)
//   5         key-fill        selection 4, at once
//   6         power-down      pers_SetPowerDownMode, by the power-down
//
// Messages of the start-up (offsets from the message start, big-endian):
//   0x2839..0x283C  12 bytes, kind 0, address 0, 1, 0, 1: the verdicts
//   0x1837/38/59    12 bytes, heap kind 126, byte 8 = 0: to CP
//   0x2C2F          20 bytes: address (local node, local port) twice; byte 12
//                   selection code, 13 emergency input kind, 14 inhibit
//                   state, 15 NV 58, 16 boot option flag, 17 = 1, 18 = 0
//   0x2C30          24 bytes: address as 0x2C2F; u32 12 mode, u32 16 reason,
//                   byte 20 local node (0 in mode 4)
//   0x9001          8 bytes, head only, to IO_HI
// Example: selection 2 entered on node 1, port 2 sends 0x2C30 as
//   00 18 2C 30 | kind | 01 02 01 02 | 00 00 00 02 | 00 00 00 07 | 01 00 00 00
// (head fields are host words; the body is what the table says).
//
// Everything here runs on the PERS task, except pers_CpStartSet (before the
// boot) and the read-only queries.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "messages/pers.h"

enum PersMode : uint32_t {
  PERS_MODE_STARTUP = 0,
  PERS_MODE_RADIO = 1,
  PERS_MODE_RADIO_LOCATION = 2,
  PERS_MODE_TEST = 3,
  PERS_MODE_SERVICE = 4,
  PERS_MODE_KEYFILL = 5,
  PERS_MODE_POWERDOWN = 6,
  PERS_MODE_COUNT = 7,
};

enum PersSelection : uint32_t {
  PERS_SELECT_TEST = 0,
  PERS_SELECT_RADIO = 1,
  PERS_SELECT_RADIO_LOCATION = 2,
  PERS_SELECT_SERVICE = 3,
  PERS_SELECT_KEYFILL = 4,
};

enum : uint16_t {
  PERS_MSG_VERDICT_NORMAL = 0x2839,
  PERS_MSG_VERDICT_TEST = 0x283A,
  PERS_MSG_VERDICT_SERVICE = 0x283B,
  PERS_MSG_VERDICT_KEYFILL = 0x283C,
  PERS_MSG_SELECT_REQUEST = 0x1D4F,  // from UILOW: u32 12 = 1 asks for service
  PERS_MSG_CP_MODE_ANSWER = 0x0C36,  // from CP: byte 8 nonzero accepted
  PERS_MSG_SELECTION_REPORT = 0x2C2F,
  PERS_MSG_MODE_REPORT = 0x2C30,
  PERS_MSG_TEST_ENTERED = 0x1834,    // event to CP
  PERS_MSG_STARTUP_IGNORED = MSG_ID_START_MODE,  // messages/pers.h
};

// The two reports in the addressed form (core/msg_forms.h), one definition
// for the builders here and the system messages' handlers.
constexpr uint16_t PERS_SELECTION_REPORT_BYTES = 20;
constexpr uint32_t PERS_SELECTION_REPORT_AT_CODE = 12;  // then emergency kind, inhibit, NV 58, option, 1, 0
constexpr uint32_t PERS_SELECTION_REPORT_FIELDS = 7;    // bytes 12..18
constexpr uint16_t PERS_MODE_REPORT_BYTES = 24;
constexpr uint32_t PERS_MODE_REPORT_AT_MODE = 12;    // u32
constexpr uint32_t PERS_MODE_REPORT_AT_REASON = 16;  // u32
constexpr uint32_t PERS_MODE_REPORT_AT_NODE = 20;    // u8
static_assert(PERS_SELECTION_REPORT_AT_CODE == MSG_ADDRESSED_AT_BODY &&
              PERS_SELECTION_REPORT_AT_CODE + PERS_SELECTION_REPORT_FIELDS < PERS_SELECTION_REPORT_BYTES);
static_assert(PERS_MODE_REPORT_AT_MODE == MSG_ADDRESSED_AT_BODY && PERS_MODE_REPORT_AT_NODE < PERS_MODE_REPORT_BYTES);

// StartupReason values (why the service selection was made).
enum : uint32_t {
  PERS_REASON_LETTER_HASH = 0,
  PERS_REASON_OTP_UNLOCKED = 1,
  PERS_REASON_DB_MISSING = 2,  // also: CP refused the requested mode
  PERS_REASON_DB_PARTIAL = 3,
  PERS_REASON_LETTER_HASH_TILDE = 5,
  PERS_REASON_DSP_BITS = 6,
  PERS_REASON_RUN = 7,  // the reason reported in modes 1, 2, 3 and 5
  PERS_REASON_OTAP = 8,
  PERS_REASON_RF_NOT_READY = 9,
  PERS_REASON_DSP_FAULT = 10,
  PERS_REASON_LETTER_BANG = 11,
  PERS_REASON_LETTER_STAR = 12,
};

// Persistent variables of the start-up.
enum : uint16_t {
  PERS_NV_STARTED = 58,       // byte
  PERS_NV_RESTART_VALUE = 67, // u16
  PERS_NV_SELECTION = 68,     // u16: 1, 2, or 0 for service
  PERS_NV_PORT_UPDATE = 70,   // byte flag
  PERS_NV_SCP_API_TYPE = 71,  // u32
  PERS_NV_SAVED_MODE = 72,    // u16
};

// Codeplug fields the start-up reads (instance 1).
constexpr uint32_t PERS_FIELD_PERSONALITY = 0x1220A;    // 8-bit array
constexpr uint32_t PERS_FIELD_INHIBIT_START = 0x12213;  // u16 array
constexpr uint32_t PERS_FIELD_SERVICE_FLAG = 0x19103;   // 1 bit
constexpr uint32_t PERS_FIELD_STACK_OPTION = 0x1EC08;   // 8-bit array

// Log line codes.
enum : uint32_t {
  PERS_LOG_DSP_FAULT = 9101,        // the DSP reports its fault bit (info word, 0)
  PERS_LOG_SELECTION_RANGE = 9102,  // a selection above 4 at mode entry (selection, 4)
  PERS_LOG_PORTS_MODE = 9103,       // radio ports assigned outside modes 1 and 2 (mode, 0)
  PERS_LOG_API_TYPE = 9104,         // an API type above 12 from the codeplug (type, owner kind)
  PERS_LOG_PORT_TAKEN = 9105,       // a second owner for one port (port, first kind << 16 | second kind)
};

void pers_TaskStart();
uint32_t pers_GetMode();
// The mode logic told whether the service request holds the radio (1) or
// not (0); kept, readable.
void pers_SetModeLogicState(uint32_t state);
uint32_t pers_ModeLogicState();
void pers_SetPowerDownMode();
bool pers_IsRunning();
uint32_t pers_GetStartupReason();
void pers_SetStartupReason(uint32_t reason);
uint32_t pers_GetStartupSelection();
uint32_t pers_GetPersonality();
uint16_t pers_GetSavedMode();
void pers_SaveMode(uint16_t mode);
void pers_StartupModeMessage(TaskMessage* m);
// Message 0x9001 (8 bytes, head only) to IO_HI.
void pers_NotifyIoStart();
uint32_t pers_QueryFalse();
bool pers_ServiceFlag();

// Start-up seam: PERS_CP_START_DECIDE (the default) runs the real decision.
// 0x1837, 0x1859 or 0x1838 skip it: that start message is sent at the start
// and the selection and PersMode become 1, 2 or 3; 0 sends nothing and stays
// in mode 0 (the user interface's 0x1D4F starts nothing either).
// PERS_CP_START_NO_VERDICT skips the decision only: no verdict comes, and a
// 0x1D4F starts the selection. No verdict, report, port or service start is
// made, except that 0x1837 with codeplug instance 1 open runs the power-up
// channel selection. Set before the boot (tests, fuzz kits, the simulator's
// --cp-start).
constexpr uint16_t PERS_CP_START_DECIDE = 0xFFFF;
constexpr uint16_t PERS_CP_START_NO_VERDICT = 0xFFFE;
void pers_CpStartSet(uint16_t id);
uint16_t pers_CpStartGet();

// Test support: the start-up's state and that of the PERS task's routing,
// dispatch and status modules back to their power-up values (the seam to
// PERS_CP_START_DECIDE; the message taps stay).
void pers_StartupTestReset();
// Test support: PersMode set directly (the routing's tests).
void pers_ModeTestSet(uint32_t mode);
