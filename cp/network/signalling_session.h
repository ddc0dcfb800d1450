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
// the pool, four hold-table entries {word, key, channel} say which channel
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

struct SessionObject {
  void* owner_fn;
  void* owner_data;
  uint32_t words_a[3];
  uint32_t kind;
  uint8_t bytes[7];
  uint32_t words_b[2];
  uint16_t channel;  // CP_SESSION_NO_CHANNEL: none
  uint8_t flags;
  SwTimer* timer;  // deleted at free
  void* heap;      // freed at free
  uint32_t words_c[2];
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
SessionObject* cp_SessionActiveHead();
SessionObject* cp_SessionNext(const SessionObject* session);

// Hold table and activity.
void cp_SessionSlotSet(uint32_t index, uint32_t word, uint16_t key);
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
