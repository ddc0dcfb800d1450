// Trunked activity rows: the three activities that compete for the radio in
// trunked operation, each with one row: kind 0 the trunked group call (the
// network scan's activity, cp/netscan/group_call.h), kind 1 the unit-to-unit
// call, kind 2 the telephone interconnect call.
//
// A row asks the activity arbiter for the radio on its activity's behalf
// (priority 12, or 24 with the scan boost, for kind 0; 17; 16), starts and
// stops the activity through the operations the kind installs, supervises a
// pending request for 1000 ms, tells the trunking side's hook which activity
// is current, and takes service requesters routed by the arbiter's service
// handler table into three service slots, handed to the activity once it is
// granted. It also sends the call-party report 0x2C49.
//
// Row state: 0 idle, 1 requesting, 2 granted (activity started), 3
// connected, 4 ending normally, 5 ending by abort. The activity reports back
// through the three call-backs it gets at initialisation (incoming, connected,
// ended), on the PERS task.
//
// Ownership: each row is a heap block made on first use and never freed. A
// request or data block passed in is copied whole (36 bytes) before the call
// returns; the activity's start gets a copy that lives during the call.
//
// PERS task only; the arbiter's call-backs and the supervision expiry are
// posted to it (with the kind). The supervision expiry carries its start
// count, so one posted before a grant or a stop is dropped.
#pragma once

#include <cstdint>

#include "calls/arbiter/activity_arbiter.h"
#include "core/msg.h"

constexpr uint32_t ACTIVITY_KIND_SCAN = 0;
constexpr uint32_t ACTIVITY_KIND_UNIT_CALL = 1;
constexpr uint32_t ACTIVITY_KIND_INTERCONNECT = 2;
constexpr uint32_t ACTIVITY_KINDS = 3;
constexpr uint32_t ACTIVITY_KIND_NONE = 4;  // the trunking side's "no activity"

enum : uint32_t {
  ACTIVITY_IDLE = 0,
  ACTIVITY_REQUESTING = 1,
  ACTIVITY_GRANTED = 2,
  ACTIVITY_CONNECTED = 3,
  ACTIVITY_ENDING = 4,
  ACTIVITY_ABORTING = 5,
};

constexpr uint32_t ACTIVITY_PRIORITY_SCAN = 12;
constexpr uint32_t ACTIVITY_PRIORITY_SCAN_BOOST = 24;
constexpr uint32_t ACTIVITY_PRIORITY_UNIT_CALL = 17;
constexpr uint32_t ACTIVITY_PRIORITY_INTERCONNECT = 16;
constexpr uint32_t ACTIVITY_SUPERVISION_MS = 1000;
constexpr uint32_t ACTIVITY_SLOTS = 3;

// The 36-byte request of an activity; its content belongs to the activity
// (the rows read only the scan's first word, its arbiter priority).
struct ActivityRequest {
  uint32_t words[9];
};
static_assert(sizeof(ActivityRequest) == 36);

// The row call-backs an activity gets at initialisation: (kind, request or data).
using ActivityCallbackFn = void (*)(uint32_t kind, const ActivityRequest* data);
// The trunking side's hook: told the kind of the activity that became current.
using ActivityHookFn = void (*)(uint32_t kind);

// The operations a kind installs in its row.
struct ActivityOps {
  // (ended, connected, incoming, kind) -> the kind.
  uint32_t (*init)(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn incoming,
                   uint32_t kind);
  uint32_t (*start)(const ActivityRequest* request);
  void (*stop)(uint32_t abort);                             // 1 abort, 0 normal end
  void (*aux)();                                            // null: none
  void (*slot_handover)(const ServiceSlot* slot, uint32_t take);
  void (*on_grant)();                                       // null: none
};

enum : uint32_t {
  ACTIVITY_FATAL_KIND = 0x2940,      // a kind above 2 or a row not made yet (kind, 0)
  ACTIVITY_FATAL_STATE = 0x2941,     // a row state above 5 (kind, state)
  ACTIVITY_FATAL_PRIORITY = 0x2942,  // the connected scan asked again with priority 0 (kind, 0)
};
enum : uint32_t {
  ACTIVITY_LOG_STATE = 2940,   // an entry in a state where it makes no sense (kind << 8 | entry, state)
  ACTIVITY_LOG_RESULT4 = 2941, // a service slot told value 4 (kind, slot)
};
// The entries ACTIVITY_LOG_STATE names in its first word's low byte.
enum : uint32_t {
  ACTIVITY_ENTRY_START = 1,
  ACTIVITY_ENTRY_PREEMPTED = 2,
  ACTIVITY_ENTRY_DENIED = 3,
  ACTIVITY_ENTRY_CONNECTED = 4,
};

// Makes the row if absent (registered with the arbiter, tag = kind; its
// service handler added with the mask all ones), installs the kind's
// priority and operations, enables the scan's handler, and initialises the
// activity with the row's call-backs; returns the initialisation's result.
uint32_t pers_ActivityRowCreate(uint32_t kind);
// Stores the hook, resets the call-party memory and attaches the unit call to
// trunking event 58; clearing detaches it and the call mark again.
void pers_ActivitySetHook(ActivityHookFn hook);
void pers_ActivityClearHook();
// Stores the boost; with the scan row made, its priority becomes 24 (on) or
// 12 (off) at once, else when the row is made.
void pers_ActivitySetScanBoost(uint32_t on);
// Start on behalf of the local user (only from idle): the request is copied.
void pers_ActivityStartOutgoing(uint32_t kind, const ActivityRequest* request, uint8_t start_flag);
void pers_ActivityStop(uint32_t kind, uint32_t abort);
// The row's state; idle for a row not made yet.
uint32_t pers_ActivityRowState(uint32_t kind);
// Posts a deferred call that runs the row's aux when it has one (any task).
void pers_ActivityPostAux(const uint32_t* kind);
// The activity's call-backs.
void pers_ActivityIncoming(uint32_t kind, const ActivityRequest* request);
void pers_ActivityConnected(uint32_t kind, const ActivityRequest* data);
void pers_ActivityEnded(uint32_t kind, const ActivityRequest* data);
void pers_ActivityRelease(uint32_t kind);
// The arbiter's service handler of all three rows (argument = kind).
void pers_ActivityServiceHandler(const ServiceRequest* request, uint32_t kind, uint32_t on);

// The call-party report 0x2C49 to the PERS task, sent unless mode, unit and
// the emergency flag (as zero or non-zero) equal the last one sent.
constexpr uint16_t PERS_MSG_CALL_PARTY = 0x2C49;
constexpr uint16_t PERS_CALL_PARTY_SIZE = 420;
// Its fields (big-endian), one definition for the senders and the serial
// command port's call report that reads them:
constexpr uint32_t PERS_CALL_PARTY_AT_CALL_TYPE = 8;      // u32 4
constexpr uint32_t PERS_CALL_PARTY_AT_ACTIVITY = 12;      // u32 the report's type
constexpr uint32_t PERS_CALL_PARTY_AT_DIRECTION = 16;     // u32 2 with the emergency flag, else 0
constexpr uint32_t PERS_CALL_PARTY_AT_CLASS = 20;         // u32 mode
constexpr uint32_t PERS_CALL_PARTY_AT_DIGITS = 28;        // u8 digit count
constexpr uint32_t PERS_CALL_PARTY_AT_SOURCE_LENGTH = 31;  // u8
constexpr uint32_t PERS_CALL_PARTY_AT_SOURCE = 32;        // the unit ID's hex digits, no terminator
constexpr uint32_t PERS_CALL_PARTY_AT_UNIT = 48;          // u32 unit ID
constexpr uint32_t PERS_CALL_PARTY_AT_NETWORK = 416;      // u16 current network index
static_assert(PERS_CALL_PARTY_AT_CALL_TYPE == sizeof(TaskMessage) && PERS_CALL_PARTY_AT_SOURCE + 16 == PERS_CALL_PARTY_AT_UNIT &&
              PERS_CALL_PARTY_AT_NETWORK + 4 == PERS_CALL_PARTY_SIZE);
void pers_ReportCallParty(uint32_t mode, uint8_t emergency, uint32_t unit_id);
// The one encoder of 0x2C49's head (every sender of the report uses it): a
// zeroed 420-byte heap message with size, id, kind 126, u32 4 at 8, `type`
// at 12, `mode` at 20 and the current network at 416. The caller fills its
// own fields and sends it with sys_SendMessage, which frees it.
TaskMessage* pers_CallPartyReportAlloc(uint32_t type, uint32_t mode);

// Tests.
struct ActivityRowView {
  bool exists;
  uint32_t state;
  uint32_t priority;
  uint8_t incoming;
  uint8_t start_flag;
  uint32_t handler_index;
  const ArbiterClient* client;
  ServiceSlot slots[ACTIVITY_SLOTS];
  ActivityRequest request;
  bool timer_running;
  uint32_t stale_expiries;
};
ActivityRowView pers_ActivityRowTestView(uint32_t kind);
ActivityHookFn pers_ActivityHookGet();
// Replaces a kind's operations for the rows made from now on (null: the
// kind's own); a row already made takes them at its next create.
void pers_ActivityRowsTestOps(uint32_t kind, const ActivityOps* ops);
// Forgets the rows (their heap blocks went with the heap), the hook, the
// boost and the memory, and the test operations.
void pers_ActivityRowsTestReset();
