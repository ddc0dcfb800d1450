// Indexed PERS operations: the 64 operations an input line can run, and the
// small input services behind them.
//
// The codeplug gives each input line an operation number (0..63) and two
// 16-bit arguments; the I/O line dispatcher (pers_IndexedOpDispatch) checks
// whether the operation may run and calls IndexedOpTable[operation] with
// (operation, asserted, argument 1, argument 2), asserted 1 while the line is
// active. Behind the entries:
// - a channel selector of five lines (code 0..31 -> one of 32 positions from
//   0x14600/0x14601, lines from 0x13900, user notices when 0x13A00 is set),
//   acting 200 ms after its last code change;
// - an emergency input that reports EmergencyIntent 0x1C88 after 500 ms;
// - channel stepping over the zone's list (table 0x149) and a home channel;
// - two monitored lines (A: operation 2, B: operation 1) that keep the radio
//   powered while either is asserted;
// - two held inputs (keys 1 and 2) with a hold time-out and a release delay;
// - eight status bits for the status listeners;
// - forwarders that turn an operation into a message for another service.
//
// Line numbers: an input line found for an operation is a logical line
// (18..39); the selector's lines and every level read here are the digital
// I/O driver's lines (0..20, 21 none), mapped with io_DioLineFromPinNumber.
//
// Messages sent (big-endian; bytes 0..7 the head; copies are built on the
// stack and copied into the ring, heap messages are kind 126 and taken by the
// ring; N/P the local node and port; unwritten bytes 0):
//   OFFSET SIZE FIELD
//   0x2800 20 copy to PERS (selector): 8 = 6, 9 = 1, 12 u32 entry, 16 = 0
//          (step and home: call_PostChannelRequest(entry, 6, 1, 0, 0xFFFF, 0))
//   0x2810 12 copy to PERS: 8 u16 selected channel, 10 position value
//   0x1C0B 24 copy to PERS: 8..11 = 6, 1, N, P; 12 u32 7; 20 u32 1 (channel
//          position) or 2 (any other)
//   0x1C88 16 copy to PERS: 8..11 = 6, 1, N, P; 12 u32 action 0..4
//   0x282D event to PERS: byte 8 = asserted (monitored line A)
//   0x280F 20 heap to PERS: 8 u32 operation; 12 asserted; 14 u16 arg 1;
//          16 u16 arg 2
//   0x1C9E 20 heap to PERS: 8..11 = 6, 1, N, P; 12 u32 operation;
//          16 asserted; 18 u16 arg 1
//   0x1D5D 20 heap to PERS: 8..11 = N, 0, N, 0; 12 u32 0 pressed / 1
//          released; 16 u32 key (1, 2)
//   0x1C71 28 heap to PERS: 8..11 = N, 0, N, 0; 12 u32 command; 16 asserted;
//          20 u32 3; 24 = N; 25 = 0
//   0x1CC2 20 heap to PERS: 8..11 = 6, 0, N, P; 12 u32 1 (op 31) / 0 (op 32);
//          16 asserted
//   0x1831 / 0x1830 16 copy to CP: 4 u32 0; 8..11 = 6, 0, N, 0; 12 asserted
// Example: the emergency input with action 4 on node 8, port 0 sends
//   00 10 1C 88 00 00 00 00 | 06 01 08 00 | 00 00 00 04
//
// Channel stepping walks the list from the entry's item (0x10703) through
// next (0x14902, up) or previous (0x14903, down) links until it meets the
// zone's first item; a walk is bounded by table 0x149's record count, so a
// list whose links cycle without reaching the first item (or name a record
// the table lacks) ends, logged, without a candidate instead of looping the
// PERS task until the watchdog restarts the radio.
//
// Tasks: everything runs on the PERS task, except the emergency input's
// timer, which sets active and reported and sends 0x1C88 in the timer
// context, and the queries, which the shutdown sequence also calls from its
// own task (they read the inputs directly, without a lock). The scheduler
// lock guards the selector's code with its timer restart, the hold and
// pending flags, and the monitored line states with their report. Posted
// expiries (selector settle, hold and release timers) carry the timer's start
// count, so one queued before a restart or stop is dropped.
#pragma once

#include <cstdint>

#include "drivers/io_lo_hp_task.h"
#include "messages/cp.h"

// An operation handler: (operation, asserted, argument 1, argument 2).
using IndexedOpHandler = void (*)(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);

constexpr uint32_t PERS_INDEXED_OPS = 64;
// Indexed by the operation number; every entry is set.
extern const IndexedOpHandler IndexedOpTable[PERS_INDEXED_OPS];

constexpr uint16_t PERS_MSG_SELECTOR_NOTICE = 0x1C0B;
constexpr uint16_t PERS_MSG_SELECTOR_VALUE = 0x2810;
constexpr uint16_t PERS_MSG_EMERGENCY_INTENT = 0x1C88;
constexpr uint16_t PERS_EVT_LINE_A = 0x282D;
constexpr uint16_t PERS_MSG_FORWARD_ACTION = 0x280F;
constexpr uint16_t PERS_MSG_INPUT_NOTICE = 0x1C9E;
constexpr uint16_t PERS_MSG_HELD_INPUT = IO_LO_HP_MSG_ACCESSORY;  // layout: drivers/io_lo_hp_task.h
constexpr uint16_t PERS_MSG_ALERT_REQUEST = 0x1C71;
constexpr uint16_t PERS_MSG_CP_CONTROL_NOTICE = 0x1CC2;
// 0x1830 / 0x1831: the addressed form's head and address {6, 0, N, 0}, then
// the asserted byte; defined in the CP task's catalogue (messages/cp.h).
constexpr uint16_t PERS_MSG_CP_CONTROL_1831 = MSG_ID_STATUS_SLOT_FLAG_B;
constexpr uint16_t PERS_MSG_CP_CONTROL_1830 = MSG_ID_STATUS_SLOT_FLAG_A;
constexpr uint16_t PERS_CP_CONTROL_BYTES = STATUS_SLOT_FLAG_BYTES;
constexpr uint32_t PERS_CP_CONTROL_AT_NODE = STATUS_SLOT_FLAG_AT_NODE;
constexpr uint32_t PERS_CP_CONTROL_AT_ASSERTED = STATUS_SLOT_FLAG_AT_ASSERTED;
// 0x280F: no address; the operation where the address would be.
constexpr uint16_t PERS_FORWARD_ACTION_BYTES = 20;
constexpr uint32_t PERS_FORWARD_ACTION_AT_OP = 8;         // u32
constexpr uint32_t PERS_FORWARD_ACTION_AT_ASSERTED = 12;  // u8
constexpr uint32_t PERS_FORWARD_ACTION_AT_ARG1 = 14;      // u16
constexpr uint32_t PERS_FORWARD_ACTION_AT_ARG2 = 16;      // u16
static_assert(PERS_FORWARD_ACTION_AT_OP == 8 && PERS_FORWARD_ACTION_AT_ARG2 + 4 == PERS_FORWARD_ACTION_BYTES);

constexpr uint32_t PERS_SELECTOR_POSITIONS = 32;
constexpr uint32_t PERS_SELECTOR_LINES = 5;
constexpr uint32_t PERS_SELECTOR_SETTLE_MS = 200;
constexpr uint32_t PERS_EMERGENCY_INPUT_MS = 500;
constexpr uint32_t PERS_LINE_NONE = 21;  // the driver's "no line"
constexpr uint16_t PERS_ITEM_NONE = 0xFFFF;

// Selector position kinds.
enum : uint32_t {
  PERS_SELECTOR_NONE = 0,
  PERS_SELECTOR_CHANNEL = 1,
  PERS_SELECTOR_VALUE = 2,
};

// Monitored line states.
enum : uint32_t {
  PERS_LINE_UNCONFIGURED = 0,
  PERS_LINE_ASSERTED = 1,
  PERS_LINE_RELEASED = 2,
};

// Log line codes.
enum : uint32_t {
  PERS_LOG_SELECTOR_KIND = 91081,     // a selector position of a kind above 2 (code, kind)
  PERS_LOG_EMERGENCY_ARG = 91082,     // an emergency input argument 1 above 2: action 0 (argument, 0)
  PERS_LOG_STEP_UNBOUNDED = 91083,    // a list walk met no first item within the table (item, first)
  PERS_LOG_STEP_NO_RECORD = 91084,    // an entry or list item names no record (field id, index)
};

// Start-up, once, from the PERS start-up sequence.
void pers_IndexedOpsStart();

// The operation handlers (only IndexedOpTable's callers call them).
void pers_OpNone(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpMonitoredLine(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpForwardAction(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpEmergencyInput(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpNotifyUi(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpHeldInput(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpAlertCommand2(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpAlertCommand1(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpEntryDown(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpEntryUp(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpHomeEntry(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpSelectorBit(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpCpControl1831(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpCpControl1830(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpLinkControl(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpPacketService(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpStatusBit(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);
void pers_OpIntervalInput(uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2);

// Channel selector.
void pers_SelectorInit();
uint8_t pers_SelectorReadCode();
void pers_SelectorApply();
void pers_SelectorRequestChannel();
// From message 0x2072 (through the dispatcher): 1 holds a channel position
// back, 0 sends a held one.
void pers_SelectorHoldSet(uint8_t hold);
void pers_SelectorApplyNow();
// The channel entry of the position the lines show now; false for code 0 and
// for a position that is not a channel.
bool pers_SelectorChannel(uint16_t* entry);

// The start-up channel from the inputs (home input, then selector); false
// when neither chooses one and the call services choose it.
bool pers_InputsChooseChannel();
bool pers_HomeInputAsserted(uint16_t* entry);

// Emergency input.
void pers_EmergencyInputInit();
bool pers_EmergencyInputConfigured();
bool pers_EmergencyInputAsserted();
bool pers_EmergencyInputActive();
uint32_t pers_EmergencyInputAction();  // the reported action 0..4
bool pers_EmergencyInputAltAction();   // the pending action is 1 or 4
// The emergency ended: active is cleared when the pending action is 0 or 3.
void pers_EmergencyInputEnded();

// Channel stepping and home channel.
void pers_HomeEntryInit();
void pers_EntryStep(int32_t direction);  // +1 up, -1 down

// Monitored lines.
void pers_MonitoredLinesInit();
// Sends both states as serial command event reports; true when line A or B
// is asserted, or neither is configured.
bool pers_MonitoredLinesReport();
bool pers_LineAConfigured();
bool pers_LineBConfigured();
bool pers_LineAAsserted();
bool pers_LineBAsserted();

// Held inputs.
bool pers_HeldReleasePending(uint32_t key);

// AlertRequest 0x1C71 with the command and the asserted flag.
void pers_AlertCommandPost(uint32_t command, uint8_t asserted);

// The path arbiter's owner call-back: 1 when the path switches on, 0 off.
// Any task: it only posts the state to the PERS task.
void pers_PathStateListener(const uint32_t* state);

// ---- Tests --------------------------------------------------------------------------

struct IndexedOpsView {
  uint8_t code, hold, pending, enabled;
  uint32_t selector_kind[PERS_SELECTOR_POSITIONS];
  uint16_t selector_value[PERS_SELECTOR_POSITIONS];
  uint32_t selector_line[PERS_SELECTOR_LINES];
  uint8_t emergency_configured, emergency_active;
  uint32_t emergency_pending, emergency_reported;
  uint16_t home_item, current_item;
  uint32_t line_a_state, line_b_state;
  uint16_t status_seen, status_value;
  uint32_t stale_expiries;  // posted expiries dropped as stale, all timers
};
IndexedOpsView pers_IndexedOpsView();
// Sets the emergency input's active flag, pending and reported actions.
void pers_EmergencyInputTestSet(uint8_t active, uint32_t pending, uint32_t reported = 0);
// Posts the expiry of a timer now, with its current start count, as its
// expiry would: 0 the selector's settle timer, 1 and 2 the hold timers of
// keys 1 and 2. From the PERS task it is queued behind the running call.
void pers_IndexedOpsTestExpireNow(uint32_t timer);
// Forgets the state and drops (does not delete) the timers: the test machine
// may have started a new heap.
void pers_IndexedOpsTestReset();
