// The signalling request session and the session objects.
//
// A signalling request of the call and message services runs as a session:
// one table machine (5 states x 6 events) starts it in one of the call
// services' session slots, follows its acceptance, completion or failure,
// reports the outcome to the owner's operations and returns to idle.
//   states: 0 idle, 1 starting, 2 running, 3 failed, 4 done
//   events: 0 start, 1 accepted, 2 failed, 3 done, 4 empty, 5 reported
// Cell actions: 0-4 enter that state, 5 and 6 nothing, 7 log an invalid
// event, 8 and 9 log an unexpected event. Owner status: 0 success, 1 empty
// sequence (results 2048 and 0x80000), 2 none/failed.
//
// Session objects: a pool of four on a free list and an active list (new
// objects at the head). An empty free list gives null and is logged. Beside
// the pool, four hold-table entries {key, channel} (key 0 free) say which channel
// services hold the channel (cp_SessionSlotsBusy); the activity update turns
// them into the call services' indications and busy/idle steps.
//
// The names on the right are the same operations as the names on the left:
//   cp_SessionRelease = cp_SessionFree, cp_SessionReleaseIfIdle =
//   cp_SessionFreeIfIdle, cp_SessionFirst = cp_SessionActiveHead,
//   cp_SessionIsLive = cp_SessionIsActive, cp_SessionPoolClear =
//   cp_SessionPoolInit, cp_ChannelServiceCallRunning = cp_SessionSlotsBusy,
//   cp_SessionHoldEvaluate = cp_SessionActivityUpdate.
//
// Runs on the task of the call services that own the sessions (PERS). The
// session object and the owner operations stay the caller's; a freed
// object's heap block is freed here.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"

constexpr uint32_t CP_SESSION_POOL = 4;
constexpr uint32_t CP_SESSION_STATES = 5;
constexpr uint32_t CP_SESSION_EVENTS = 6;
constexpr uint16_t CP_SESSION_NO_CHANNEL = 0xFFFF;

enum : uint32_t {
  CP_SESSION_IDLE = 0,
  CP_SESSION_STARTING = 1,
  CP_SESSION_RUNNING = 2,
  CP_SESSION_FAILED = 3,
  CP_SESSION_DONE = 4,
};

enum : uint32_t {
  CP_SESSION_EV_START = 0,
  CP_SESSION_EV_ACCEPTED = 1,
  CP_SESSION_EV_FAILED = 2,
  CP_SESSION_EV_DONE = 3,
  CP_SESSION_EV_EMPTY = 4,
  CP_SESSION_EV_REPORTED = 5,
  CP_SESSION_EV_NONE = 7,  // the last-event word after every event
};

enum : uint32_t {
  CP_SESSION_STATUS_OK = 0,
  CP_SESSION_STATUS_EMPTY = 1,
  CP_SESSION_STATUS_NONE = 2,
};

struct SessionObject;
// Report call-back of a call session: {result kind, result code, requester
// node, requester port, extra (low byte), tag}.
struct SessionReport {
  uint32_t kind;
  uint32_t code;
  uint32_t node;
  uint32_t port;
  uint8_t extra;
  uint8_t tag;
};
using SessionReportFn = void (*)(const SessionReport* report);
// A call session's owner: entry 0 when the channel service confirms, entry 1
// when the session closes.
struct SessionOwnerTable {
  void (*confirmed)(SessionObject* session, uint32_t value);
  void (*closed)(SessionObject* session, uint32_t value);
};

// One call session record (the call services fill and read it; allocation
// clears every field). The call request manager's table already uses the
// name CallSession, so the record keeps its pool's name.
struct SessionObject {
  SessionReportFn report;
  const SessionOwnerTable* owner;  // may be null
  uint32_t state;                  // 0 idle, 1 on (mode 2), 2 on (mode 0), 3 established, 4 on again (mode 1)
  uint32_t mode;                   // 0, 1 or 2
  uint32_t type;                   // 0 text, 1 plain, 2 address
  uint32_t key;                    // service key (221 for text and plain)
  uint8_t closePending;            // a close asked while switching on
  uint8_t merged;                  // another activity of the same key was merged into this one
  uint32_t requesterNode;
  uint32_t requesterPort;
  uint16_t channel;  // CP_SESSION_NO_CHANNEL: none
  uint16_t extra;
  uint32_t cls;         // the session class (16 in every open)
  SwTimer* closeTimer;  // deleted at release
  char* text;           // heap copy (type 0); freed at release
  uint32_t resultKind;
  uint32_t resultCode;
  uint8_t tag;
  uint32_t generation;  // bumped at each allocation; names the record in handles
  SessionObject* next;
};

struct SessionOwnerOps {
  void (*started)(SessionObject* session);
  void (*finished)(SessionObject* session, uint32_t status);
};

// Machine.
void cp_SignallingSessionInit();
void cp_SignallingSessionStart(uint32_t a, uint32_t b, uint32_t c, const void* data, const SessionOwnerOps* owner,
                               SessionObject* session);
void cp_SignallingSessionEvent(uint32_t event);
// Started and in its idle state: a new session may start.
bool cp_SignallingSessionIdle();

// Session slot call-backs (handed to the call services' slot start).
void cp_SignallingSlotAccepted(uint32_t unused);
void cp_SignallingSlotFinished(uint32_t result);
void cp_SignallingSlotFailed(uint32_t unused);
void cp_SignallingSlotDone(uint32_t unused);
void cp_SignallingSlotEmpty(uint32_t unused);

// Session objects.
void cp_SessionPoolInit();
SessionObject* cp_SessionAlloc();
void cp_SessionFree(SessionObject* session);
void cp_SessionFreeIfIdle(SessionObject* session);
bool cp_SessionIsActive(const SessionObject* session);
// A record's handle: its pool index in bits 0-7, its generation in bits 8-31.
uint32_t cp_SessionHandle(const SessionObject* session);
// The live record a handle names, or null when that record was released (or
// released and allocated again since the handle was made).
SessionObject* cp_SessionFromHandle(uint32_t handle);
SessionObject* cp_SessionActiveHead();
SessionObject* cp_SessionNext(const SessionObject* session);

// Hold table and activity: four entries {key, channel}, key 0 = free.
void cp_SessionSlotSet(uint32_t index, uint32_t key, uint16_t channel);
// False for an index outside 0..3.
bool cp_SessionSlotGet(uint32_t index, uint32_t* key, uint16_t* channel);
bool cp_SessionSlotsBusy();
void cp_SessionActivityUpdate(bool force);
bool cp_SessionChannelAllowsText();

// The same operations under the call services' names.
void cp_SessionRelease(SessionObject* session);
void cp_SessionReleaseIfIdle(SessionObject* session);
SessionObject* cp_SessionFirst();
bool cp_SessionIsLive(const SessionObject* session);
void cp_SessionPoolClear();
bool cp_ChannelServiceCallRunning();
void cp_SessionHoldEvaluate(bool force);

// For tests.
struct SignallingSessionView {
  uint8_t started;
  uint32_t state;
  uint32_t previous;
  uint32_t last_event;
  uint32_t status;
  uint8_t result;  // the slot start's result byte
  uint32_t a, b, c;
  const void* data;
  uint16_t channel;
  uint8_t slot_flag;  // set by accepted, cleared by the other call-backs
  uint8_t held;       // the hold state the activity update last recorded
  uint32_t free_count;
};
SignallingSessionView cp_SignallingSessionView();
void cp_SignallingSessionTestReset();
// Puts the machine in a state without its entry (to reach every cell).
void cp_SignallingSessionTestSetState(uint32_t state);

enum : uint32_t {
  CP_LOG_SESSION_INVALID = 5680,     // an invalid event (state, event)
  CP_LOG_SESSION_UNEXPECTED = 5681,  // an unexpected event (state, event)
  CP_LOG_SESSION_POOL_EMPTY = 5682,  // an allocation with no free object (0, 0)
  CP_LOG_SESSION_UNKNOWN = 5683,     // a null or unlisted object freed or walked (0, 0)
  CP_LOG_SESSION_SLOT = 5684,        // a hold-table index outside 0..3 (index, 0)
};
