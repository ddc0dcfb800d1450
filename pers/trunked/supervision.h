// The timed supervision machines of the PERS task.
//
// Two machines watch the user: the inactivity machine A (main period
// restarted by user and call activity) and the tilt machine B (armed while
// the accelerometer reports the radio tilted). A machine whose main period
// runs out gives a pre-alert period, then performs the configured alarm
// action; activity or the user's response puts it back. Both are configured
// from one record of codeplug table 0x1D7 (sup_Reset).
//
// Machine states (SupState) and their durations, in ms, by state:
//   state  meaning            A                      B
//   0      off                0                      0
//   1      main period        0x1D704 s (3600 s)     0x1D707 s (30 s)
//   2      pre-alert          0x1D705 s (10 s)       0x1D708 s (10 s)
//   3      alarm, waiting     20 s                   20 s
//   4      repeating alarm    0x1D70B s (2 s)        0x1D70B s (2 s)
//   5      suspended          -                      -
//   6      held by the user   -                      -
//   7      no service         -                      -
//
// Messages to the PERS task (heap, kind 126, address local/local unless
// noted; big-endian):
//   0x1C60 20  12 u32 enable code (SupEnableCode), 16 u32 requester
//   0x1C62 16  12 u32 combined state (the larger of the two)
//   0x1C5F 20  12 u16 progress 0..1000 (1998: remaining counted as twice
//              the period), 14 two reserved, 16 u32 remaining seconds
//   0x1C63 36  12 mode, 16 machines, 20 action, 24 A's main period in ms
//              (0 when mode is 0), 28 u8 flagA, 29 u8 enabled, 30 two
//              reserved, 32 u32 persistent variable 49
//   0x2844 20  copy (kind 0): 12 u32 accelerometer flag, 16 u16 tilt angles
//              (high byte trigger, low byte release degrees)
//   0x1C88 16  EmergencyIntent, address {3, 0, local, local}: 12 u32 action
//   0x1435 32  address {local node, 0, 0, 0}: 12 u32 12, 16 u16 selected
//              channel, the rest 0
//   event 0x2827 with the retry count (action 3)
// Example, 0x1C62 with state 3 on node 1 port 0:
//   00 10 1C 62 00 00 00 7E | 01 00 01 00 | 00 00 00 03
//
// The state timers only send events to the PERS task: A's 0x2001 and B's
// 0x2C5D, whose value byte is the low byte of the timer's start count.
// Every start, stop and delete bumps the count, so an expiry that was
// queued before activity restarted or stopped the timer is dropped and
// counted, not acted on in the state the activity set. The progress timer
// (500 ms) posts sup_Progress to the PERS task; the tilt-hold timer
// (2000 ms) sends event 0x2002.
//
// PERS task only (the timers' expiry functions only read and post).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

enum SupState : uint32_t {
  SUP_OFF = 0,
  SUP_MAIN = 1,
  SUP_PRE_ALERT = 2,
  SUP_ALARM = 3,
  SUP_REPEAT = 4,
  SUP_SUSPENDED = 5,
  SUP_USER_HELD = 6,
  SUP_NO_SERVICE = 7,
  SUP_STATE_COUNT = 8,
};

enum SupEnableCode : uint32_t {
  SUP_ENABLE_OFF = 0,
  SUP_ENABLE_ON = 1,
  SUP_ENABLE_REFUSED = 2,  // a disable while a machine is alarmed
  SUP_ENABLE_NOT_CONFIGURED = 3,
  SUP_ENABLE_NO_SERVICE = 4,
  SUP_SERVICE_AVAILABLE = 5,
  SUP_SERVICE_UNAVAILABLE = 6,
};

constexpr uint16_t SUP_MSG_ENABLE = 0x1C60;
constexpr uint16_t SUP_MSG_STATE = 0x1C62;
constexpr uint16_t SUP_MSG_PROGRESS = 0x1C5F;
constexpr uint16_t SUP_MSG_CONFIG = 0x1C63;
constexpr uint16_t SUP_MSG_TILT_ANGLES = 0x2844;
constexpr uint16_t SUP_MSG_CHANNEL_ALARM = 0x1435;
constexpr uint16_t SUP_EVT_A_EXPIRED = 0x2001;
constexpr uint16_t SUP_EVT_TILT_HOLD = 0x2002;
constexpr uint16_t SUP_EVT_B_EXPIRED = 0x2C5D;
constexpr uint16_t SUP_EVT_ACTION_RETRIES = 0x2827;
// The reports' fields (the addressed form), one definition for the builders
// here and their readers (the heads' supervision, the home screen).
constexpr uint16_t SUP_STATE_BYTES = 16;
constexpr uint32_t SUP_STATE_AT_STATE = 12;          // u32
constexpr uint16_t SUP_PROGRESS_BYTES = 20;
constexpr uint32_t SUP_PROGRESS_AT_PROGRESS = 12;    // u16
constexpr uint32_t SUP_PROGRESS_AT_SECONDS = 16;     // u32
static_assert(SUP_STATE_AT_STATE == MSG_ADDRESSED_AT_BODY && SUP_STATE_AT_STATE + 4 == SUP_STATE_BYTES);
static_assert(SUP_PROGRESS_AT_PROGRESS == MSG_ADDRESSED_AT_BODY && SUP_PROGRESS_AT_SECONDS + 4 == SUP_PROGRESS_BYTES);
// 0x2844's fields (the addressed form, core/msg_forms.h); its handler turns
// them into the motion detector's configuration (drivers/motion.h).
constexpr uint16_t SUP_TILT_ANGLES_BYTES = 20;
constexpr uint32_t SUP_TILT_ANGLES_AT_FLAG = 12;    // u32 accelerometer flag: the motion request, 0 or 1
constexpr uint32_t SUP_TILT_ANGLES_AT_ANGLES = 16;  // u16: high byte trigger, low byte release degrees
static_assert(SUP_TILT_ANGLES_AT_FLAG == MSG_ADDRESSED_AT_BODY && SUP_TILT_ANGLES_AT_ANGLES + 4 == SUP_TILT_ANGLES_BYTES);
// 0x1C60's and 0x1C63's fields (the addressed form), one definition for the
// builders here and the heads' supervision, which reads them on the
// UIMMI_ENGINE task (the PERS hub copies the 0x1C00 class there). 0x1C63's
// heads read the mode as the service's availability, the action as their
// mode, the period as their word, flagA as the alert flag and the saved
// state as the phase.
constexpr uint16_t SUP_ENABLE_BYTES = 20;
constexpr uint32_t SUP_ENABLE_AT_CODE = 12;       // u32 SupEnableCode
constexpr uint32_t SUP_ENABLE_AT_REQUESTER = 16;  // u32
constexpr uint16_t SUP_CONFIG_BYTES = 36;
constexpr uint32_t SUP_CONFIG_AT_MODE = 12;       // u32
constexpr uint32_t SUP_CONFIG_AT_MACHINES = 16;   // u32
constexpr uint32_t SUP_CONFIG_AT_ACTION = 20;     // u32
constexpr uint32_t SUP_CONFIG_AT_PERIOD = 24;     // u32 A's main period in ms
constexpr uint32_t SUP_CONFIG_AT_FLAG_A = 28;     // u8
constexpr uint32_t SUP_CONFIG_AT_ENABLED = 29;    // u8, then two reserved bytes
constexpr uint32_t SUP_CONFIG_AT_SAVED = 32;      // u32 persistent variable 49
static_assert(SUP_ENABLE_AT_CODE == MSG_ADDRESSED_AT_BODY && SUP_ENABLE_AT_REQUESTER + 4 == SUP_ENABLE_BYTES);
static_assert(SUP_CONFIG_AT_MODE == MSG_ADDRESSED_AT_BODY && SUP_CONFIG_AT_MACHINES == 16 && SUP_CONFIG_AT_ACTION == 20 &&
              SUP_CONFIG_AT_PERIOD == 24 && SUP_CONFIG_AT_FLAG_A == 28 && SUP_CONFIG_AT_ENABLED == 29 &&
              SUP_CONFIG_AT_SAVED == 32 && SUP_CONFIG_AT_SAVED + 4 == SUP_CONFIG_BYTES);
constexpr uint32_t SUP_PROGRESS_PERIOD_MS = 500;
constexpr uint32_t SUP_TILT_HOLD_PERIOD_MS = 2000;

enum : uint32_t {
  PERS_LOG_SUP_ZERO_PERIOD = 6460,   // a main or pre-alert period of 0 s (field id, record)
  PERS_LOG_SUP_MACHINES = 6461,      // field 0x1D702 above 4: the flags kept (value, record)
  PERS_LOG_SUP_ANGLES = 6462,        // field 0x1D70D above 3: selector 0's angles sent (value, record)
  PERS_LOG_SUP_ZERO_DURATION = 6463, // A entered a state whose duration is 0 (state, 0)
  PERS_LOG_SUP_DB_CLOSED = 6464,     // configuration without codeplug instance 1 (holdOnAlarm, anyService)
};

// Configuration at the services start: holdOnAlarm keeps a machine's timer
// from running in the alarm state; anyService takes every channel as served
// and picks the 0x1D7 record whose 0x1D70A is 1. Without codeplug instance 1
// the call is logged and supervision stays unconfigured.
void sup_Reset(uint8_t hold_on_alarm, uint8_t any_service);
// op 1 enable, 0 disable, 2 suspend, 3 resume; only once configured.
void sup_Request(uint32_t op, uint32_t requester);

// The machines' steps (also reached from the entries below).
void sup_SetStateA(uint32_t s);
void sup_SetStateB(uint32_t s);
void sup_ReportState();
void sup_Progress();
void sup_Expire();
void sup_Activity(uint32_t a, uint32_t force);
bool sup_ServiceAvailable();
// The call request manager's channel-change call-back.
void sup_SetChannel(uint16_t channel);

// Message and event entries. The messages stay the caller's.
void sup_Message1C3D();
void sup_Message1C5D(TaskMessage* m);  // 12 u32 the user's response
// 0x1C5E, the supervision switch, one definition for its senders (the
// heads' supervision key, the location areas' actions) and this handler:
// the addressed form (core/msg_forms.h), 20 bytes: +12 u8 wanted (1 on,
// 0 off; +13..+15 zero), +16 u32 requester (0 the user).
constexpr uint16_t SUP_MSG_SWITCH = 0x1C5E;
constexpr uint16_t SUP_SWITCH_BYTES = 20;
constexpr uint32_t SUP_SWITCH_AT_WANTED = 12;
constexpr uint32_t SUP_SWITCH_AT_REQUESTER = 16;
static_assert(SUP_SWITCH_AT_WANTED == MSG_ADDRESSED_AT_BODY && SUP_SWITCH_AT_REQUESTER + 4 == SUP_SWITCH_BYTES);
void sup_Message1C5E(TaskMessage* m);
void sup_Message1C72On();
void sup_Message1C72Off();
void sup_Message1C89(TaskMessage* m);  // 12 u32 the hold word
void sup_Message2C5E(uint8_t value);   // tilt report: 2 tilted, 1 upright
void sup_Message2C26(uint8_t a, uint8_t b);
void sup_Message2C27(uint8_t a, uint8_t b);
void sup_Message2C28(uint8_t a, uint8_t b);
// The state timers' events with their start-count byte.
void sup_Event2001(uint8_t value);
void sup_Message2C5D(uint8_t value);
void sup_Event2002();

// Tests.
struct SupView {
  uint32_t stateA, stateB;
  uint32_t mode, machines, action;
  uint8_t enabled, configured, aEnabled, bEnabled, tiltArmed, held, aHold, bHold;
  uint8_t deferAction, actionPending, retries, requestPending;
  uint32_t reported;
  uint16_t lastProgress;
  uint32_t profileA[SUP_STATE_COUNT], profileB[SUP_STATE_COUNT];
  uint32_t accelFlag;
  bool timerA, timerB, progressRunning, tiltHoldRunning;
  uint32_t staleExpiries;
};
SupView sup_TestView();
// The state of a fresh start (the PERS start-up of each test machine).
void sup_TestReset();
// The notice of every entry as it is called (name, the message or null, up
// to two arguments and their count). At start-up the machines' own, which
// does nothing; a routing test that watches the entries puts its own here
// (null, or the test reset: the own again); the one in place before is
// returned.
using SupEntryNoticeFn = void (*)(const char* name, const TaskMessage* m, uint32_t a, uint32_t b, uint32_t argc);
SupEntryNoticeFn sup_EntryNoticeTestSet(SupEntryNoticeFn fn);
