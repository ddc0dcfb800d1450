// The three-slot alert service: three configured alert slots (0..2) that
// commands in PERS message 0x1C71 turn on and off, each walking its checks
// (trigger conditions, inhibit modes, the trunking service mode, the
// channel, a call activity or the arbiter's service routing) until it is
// active and handed to the slot job machines as a SlotJob; and alert mode,
// which holds the slots of profile value 1 and 2 in a state of their own
// until the mode ends (codeplug timeout 0x12201, seconds; 0 none).
//
// Block, cleared at the start (alert_Init):
//   flags word  byte 0 kind-4-on; byte 1 flag D (an emergency holds the
//               channel); byte 2 flag G2 (the emergency alarm's data request
//               is out); byte 3 bits 3-7 the trigger conditions (values 1, 2,
//               4, 8, 16 from bit 3), bits 1-2 the inhibit modes (values 1, 2)
//   per slot    its state (AlertSlotState below), codeplug settings of record
//               i of table 0x119 (instance 1), requester, channel, flags
//   deferral    a mode byte and one deferred request copy per slot
//   mask        bit n while slot n is requested (remote activation)
//   alert mode  on, held-slot-active, leave-when-released, timeout, the 40 ms
//               notification kind
//
// Slot states: 0 idle, 1 checking, 2 session check, 3 starting, 4 channel,
// 5 active, 6 releasing, 7 forced stop, 8 closing, 9 ending (300 ms), 10
// restart pending, 11 held by alert mode.
//
// AlertRequest, PERS message 0x1C71 (28 bytes, big-endian):
//   +0  8  TaskMessage head
//   +8  4  MessageAddress; sender node and port are the requester
//   +12 u32 command 0..5
//   +16 u8  on (1) or off (0)
//   +20 u32 slot 0..2 (commands 0 and 2)
//   +24 u8  origin node filter (command 0 on: not 0 and not this node ->
//           ignored); command 5 off: non-zero replays the deferred requests
//   +25 u8  sub-flag selector of slot 1
//   e.g. slot 1 on from node 4 port 2, selector 1:
//   00 1C 1C 71 00 00 00 00 | 04 02 04 00 | 00 00 00 00 | 01 00 00 00 |
//   00 00 00 01 | 00 01 00 00
// A request shorter than 26 bytes, a command above 5 and a command-0 slot
// above 2 are logged and dropped: the bytes may come from another node.
//
// Slot report, PERS messages 0x2C05 then 0x142F (20 bytes each, defined in
// messages/pers.h): +8 u8 requester node, +9 u8 requester port, +10 two
// bytes 0, +12 u32 slot, +16 u32 value.
//
// Timers (each expiry is posted to the PERS task with its start count; an
// expiry of a timer stopped or restarted since is dropped and counted):
// 2000 ms channel supervision, 2000 ms result resend, 300 ms restart, 100 ms
// start retry, 40 ms notification, and the alert-mode timer.
//
// PERS task; the posting entries named below may be called from any task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/cp.h"
#include "messages/pers.h"

constexpr uint32_t ALERT_CONDITION_1 = 1;
constexpr uint32_t ALERT_CONDITION_2 = 2;
constexpr uint32_t ALERT_CONDITION_4 = 4;
constexpr uint32_t ALERT_CONDITION_8 = 8;
constexpr uint32_t ALERT_CONDITION_16 = 16;  // releases active slots instead of stopping them
constexpr uint32_t ALERT_INHIBIT_1 = 1;
constexpr uint32_t ALERT_INHIBIT_2 = 2;

constexpr uint32_t ALERT_SLOTS = 3;
constexpr uint32_t ALERT_NO_SLOT = 3;
constexpr uint32_t ALERT_REQUEST_SIZE = 28;
constexpr uint32_t ALERT_REQUEST_MIN = 26;  // the bytes the commands read
constexpr uint32_t ALERT_REQUEST_AT_COMMAND = 12;   // u32
constexpr uint32_t ALERT_REQUEST_AT_ON = 16;        // u8
constexpr uint32_t ALERT_REQUEST_AT_SLOT = 20;      // u32
constexpr uint32_t ALERT_REQUEST_AT_ORIGIN = 24;    // u8
constexpr uint32_t ALERT_REQUEST_AT_SELECTOR = 25;  // u8
static_assert(ALERT_REQUEST_AT_COMMAND == 12 && ALERT_REQUEST_AT_SELECTOR + 1 == ALERT_REQUEST_MIN &&
              ALERT_REQUEST_MIN + 2 == ALERT_REQUEST_SIZE);
constexpr uint16_t ALERT_MSG_REQUEST = 0x1C71;
constexpr uint16_t ALERT_MSG_REPORT = MSG_ID_ALERT_SLOT_REPORT;
constexpr uint16_t ALERT_MSG_REPORT_B = MSG_ID_ALERT_SLOT_REPORT_B;
constexpr uint32_t ALERT_REPORT_SIZE = ALERT_SLOT_REPORT_BYTES;
constexpr uint16_t ALERT_CP_TX_INTERVAL = MSG_ID_TX_INTERVAL_SWITCH;  // 12 bytes, byte 8: 1 first slot on, 0 last off
constexpr uint16_t ALERT_EVT_MODE_END = MSG_ID_ALERT_MODE_END;
constexpr uint16_t ALERT_EVT_FIRST_BUSY = MSG_ID_SERVICES_BUSY;
constexpr uint16_t ALERT_EVT_LAST_IDLE = MSG_ID_SERVICES_IDLE;
constexpr uint16_t ALERT_EVT_MODE_LEFT = MSG_ID_ALERT_MODE_LEFT;
constexpr uint16_t ALERT_EVT_HELD_ON = MSG_ID_ALERT_HELD_ON;
constexpr uint16_t ALERT_EVT_MODE2_ON = MSG_ID_RADIO_STATUS_ON;
constexpr uint16_t ALERT_EVT_MODE2_OFF = MSG_ID_RADIO_STATUS_OFF;
constexpr uint32_t ALERT_ACTIVATION_FIRST = 2;  // 0x1C70 code: the first slot became requested
constexpr uint32_t ALERT_ACTIVATION_LAST = 3;   // 0x1C70 code: the mask became empty
constexpr uint32_t ALERT_SUPERVISION_MS = 2000;
constexpr uint32_t ALERT_RESEND_MS = 2000;
constexpr uint32_t ALERT_RESTART_MS = 300;
constexpr uint32_t ALERT_RETRY_MS = 100;
constexpr uint32_t ALERT_NOTIFY_MS = 40;
constexpr uint32_t ALERT_RETRY_LIMIT = 9;  // more retries than this end the start with code 1

enum AlertSlotState : uint32_t {
  ALERT_IDLE = 0,
  ALERT_CHECKING = 1,
  ALERT_SESSION = 2,
  ALERT_STARTING = 3,
  ALERT_CHANNEL = 4,
  ALERT_ACTIVE = 5,
  ALERT_RELEASING = 6,
  ALERT_FORCED = 7,
  ALERT_CLOSING = 8,
  ALERT_ENDING = 9,
  ALERT_RESTART = 10,
  ALERT_HELD = 11,
};

enum : uint32_t {
  ALERT_LOG_SHORT = 2250,             // a 0x1C71 shorter than 26 bytes (size, 0)
  ALERT_LOG_COMMAND = 2251,           // a command above 5 (command, on)
  ALERT_LOG_SLOT = 2252,              // a slot above 2 in a command or a request (slot, command)
  ALERT_LOG_STATE = 2253,             // an end, release or condition in a state that does not take it (slot, state)
  ALERT_LOG_NETWORK = 2254,           // a network inhibit bit that could not be read (network, slot)
  ALERT_LOG_RESULT = 2255,            // a start result for a slot above 2 (code, slot)
  ALERT_FATAL_FIELD = 0x2250,         // a field of table 0x119 or 0x12201 not read once (field id, record)
  ALERT_FATAL_START_RESULT = 0x2251,  // a start result other than 0..5 (code, slot)
  ALERT_FATAL_SUPERVISION = 0x2252,   // a slot not held still in state 4 at the 2000 ms supervision (slot, state)
};

// Start: mode-2-allowed cleared, the request gate initialised with the
// request posting's policy, the block cleared, the slots and the alert-mode
// timeout loaded from the codeplug (a field not read once is fatal).
void alert_Init();

// PERS message handlers (request dispatch).
void alert_Command(TaskMessage* m);  // 0x1C71
void call_OnEvent0C33();             // mode-2-allowed on, event 0x2C36
void call_OnEvent0C34();             // mode-2-allowed off, message service back-off, event 0x2C37
void call_OnRequest141F();           // the alert-mode timeout
void call_OnMsg2849();               // direct-start-allowed on
void call_OnMsg284A();               // direct-start-allowed off

// Trigger conditions (values 1..16) and the emergency's session condition.
void alert_ConditionSet(uint32_t bits);
void alert_ConditionClear(uint32_t bits);
// which 0: flag D and condition 2; which 1: flag D and condition 4.
void alert_SessionCondition(uint32_t which);
// Clears flag D and conditions 2 and 4.
void alert_SessionConditionEnd();
// Sets (1) or clears (0) flag G2.
void alert_SetFlagG2(bool on);
// The inhibit modes (values 1, 2).
void alert_InhibitSet(uint32_t bits);
void alert_InhibitClear(uint32_t bits);
// Reloads each slot's inhibit enable value 2 from field 0x11501 + slot of
// the network (an unreadable bit is logged and reads 0).
void alert_ReloadNetworkInhibit(uint16_t network);

// Alert mode. Enter answers 0 accepted or 2 refused (a busy slot with a
// profile value, the radio killed, an emergency running, the override flag).
uint32_t alert_ModeEnter();
void alert_ModeLeave(uint32_t notify);
// Leaves with notify when on (0), else enters (0 or 2).
uint32_t alert_ModeToggle();
// As the toggle, but while a held slot is active the mode is only marked to
// end when that slot is released (0).
uint32_t alert_ModeToggleWhenReleased();

// Views.
bool alert_AnySlotActive();        // a slot in state 5
uint32_t alert_FirstActiveSlot();  // the first slot in state 5, 3 when none
uint8_t alert_Kind4On();           // byte 0 of the flags word
uint32_t alert_ModeState();        // 1 while alert mode is on
bool alert_FlagD();
bool alert_FlagG2();
uint32_t alert_Conditions();  // values 1..16
bool alert_Mode2Allowed();

// What the slot job machines call back.
void slot_FinishAll(uint32_t result);
void slot_AlertEnd(uint32_t now);
uint32_t slot_ProfileValue(uint32_t slot);

// A start result {code, slot} that other services post back (any task).
struct AlertStartResult {
  uint32_t code;
  uint32_t slot;
};
void slot_PostStartResult(uint32_t code, uint32_t slot);

// Test support.
struct AlertSlotView {
  uint32_t state;
  uint32_t modeHold;
  uint32_t priority;
  uint8_t requested;
  uint8_t enableBits;
  uint32_t mode;
  uint8_t sessionHeld;
  uint8_t directFlag;
  uint8_t activityUsed;
  uint32_t requesterNode;
  uint32_t requesterPort;
  uint16_t channel;
  uint32_t profileValue;
  uint8_t queued;
  uint8_t retries;
};
struct AlertView {
  AlertSlotView slots[ALERT_SLOTS];
  uint16_t mask;
  uint8_t deferral;
  uint8_t deferredValid[ALERT_SLOTS];
  uint32_t lastSlot;
  uint32_t lastCode;
  uint8_t modeOn;
  uint8_t heldActive;
  uint8_t leaveWhenReleased;
  uint32_t timeoutSec;
  uint8_t directStart;
  uint8_t subFlags;     // slot 1's two sub-flags, bits 0 and 1
  uint8_t indicator30;  // indicator 30 raised
  uint32_t inhibits;    // the inhibit modes (values 1, 2)
  uint32_t staleExpiries;
  // The job machines' call-backs so far: how many and the last argument.
  uint32_t finishAllCalls;
  uint32_t finishAllResult;
  uint32_t alertEndCalls;
  uint32_t alertEndNow;
};
AlertView alert_TestView();
// Two notices, each at start-up the module's own, which does nothing; a
// test that watches the service puts its own in (null: the own again; the
// test power-up puts the own back); the one before is returned. The send
// notice sees every CP and PERS message the service sends (events as their
// 12-byte messages) just before it goes; the enter notice sees every state
// a slot enters.
using AlertSendNoticeFn = void (*)(uint32_t task, const TaskMessage* m);
AlertSendNoticeFn alert_SendNoticeOwn();
AlertSendNoticeFn alert_SendNoticeTestSet(AlertSendNoticeFn fn);
using AlertEnterNoticeFn = void (*)(uint32_t slot, uint32_t state);
AlertEnterNoticeFn alert_EnterNoticeOwn();
AlertEnterNoticeFn alert_EnterNoticeTestSet(AlertEnterNoticeFn fn);
// Posts an expiry of the timer (0 supervision, 1 resend, 2 restart, 3 retry,
// 4 notification, 5 alert mode) as its timer call-back would, now.
void alert_TestPostExpiry(uint32_t timer);
void alert_TestReset();
// A power-up of the test kit: the block, the notices and the timers of an
// earlier heap forgotten (not deleted).
void alert_TestPowerUp();
// Byte 0 of the flags word as the network tracking's tests need it.
void alert_TestSetKind4On(uint8_t value);
