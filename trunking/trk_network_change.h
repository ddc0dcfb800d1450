// The network-change machine: takes the radio from one network to another in
// order (the old network's services let go, the link layer switches, the new
// channel settles, the listeners hear of it, the requester is called back),
// and the predicates that decide whether a requested channel needs a change.
//
// A cell-coded machine (core/state_machine.h), 5 states x 7 events, standard
// codes, invalid-event line 188, no history:
//
//   state \ event  0 need  1 released  2 switched  3 settled  4 done  5 guard  6 new request
//   0 Idle         1       -           -           -          0       -        F
//   1 Prepare      F       2           -           -          F       2        1
//   2 Switch       F       -           3           -          F       -        1
//   3 Settle       F       -           -           4          F       4        1
//   4 Complete     F       -           -           -          0       -        1
//   (- ignored, F fatal with state and event)
//
// Change kinds: 0 select a channel, 1 shutdown (the power-down's hook), 2 the
// call request manager's second kind. Two completion slots hold the
// requesters' callbacks until the machine is back in Idle.
//
// Everything runs on the PERS task: the guard timer's expiry and the
// events of other tasks are posted there; a guard expiry that arrives after
// the timer was started again or stopped is dropped (its start count).
//
// Fatal stops (info1, info2): both completion slots taken (kind, 0); a
// kind-0 request while a kind-0 change runs (0, state); a Switch entry with
// a kind above 2 (kind, 0); the fatal cells (state, event).
#pragma once

#include <cstdint>

#include "messages/cp.h"

enum : uint32_t {
  TRK_NC_IDLE = 0,
  TRK_NC_PREPARE = 1,
  TRK_NC_SWITCH = 2,
  TRK_NC_SETTLE = 3,
  TRK_NC_COMPLETE = 4,
};
constexpr uint32_t TRK_NC_STATES = 5;

enum : uint32_t {
  TRK_NC_EV_NEEDED = 0,
  TRK_NC_EV_RELEASED = 1,
  TRK_NC_EV_SWITCHED = 2,
  TRK_NC_EV_SETTLED = 3,
  TRK_NC_EV_DONE = 4,
  TRK_NC_EV_GUARD = 5,
  TRK_NC_EV_NEW_REQUEST = 6,
};
constexpr uint32_t TRK_NC_EVENTS = 7;

enum : uint32_t {
  TRK_LOG_NC_INVALID_EVENT = 188,  // an invalid cell (state, event)
  TRK_LOG_NC_KIND = 639,           // a change kind above 2 (state, kind)
  TRK_LOG_NC_TRUNKED_KIND = 736,   // a kind above 2 in the trunked predicate (kind, 0)
  TRK_LOG_NC_TRUNKED_TYPE = 718,   // the trunked predicate on a type-4 or type-5 network (type, 0)
  TRK_LOG_NC_LATE_GUARD = 758,     // a guard expiry outside Prepare (state, 0)
};

constexpr uint32_t TRK_NC_GUARD_MS = 2200;
constexpr uint32_t TRK_NC_SETTLE_RECHECK_MS = 50;
constexpr uint32_t TRK_NC_MIN_WAIT_MS = 500;
constexpr uint16_t TRK_NC_CP_EVENT = MSG_ID_NETWORK_CHANGE;

using TrkNcCallback = void (*)();

void trk_SubmitNetworkChange(uint32_t kind, TrkNcCallback callback, uint8_t force, uint16_t channel);
// True once trk_NetworkChangeInit started the machine (before, a change
// request would never complete).
bool trk_IsNetworkChangeStarted();
bool trk_IsNetworkChangeNeeded(uint32_t kind, uint16_t channel, uint8_t force);
bool trk_IsChangeToTrunkedNeeded(uint32_t kind, uint16_t channel, uint8_t force);
// Event sources: trk_NcPrepared feeds event 1 (PERS task); the two posts
// feed events 2 and 3 on the PERS task from any task.
void trk_NcPrepared();
void trk_NcPostSwitched();
void trk_NcPostSettled();
// The guard timer's expiry on the PERS task: event 5 (logged outside
// Prepare unless the power-down runs).
void trk_NcOnTimeout();

// Registers the shutdown hook with the power-down sequence the first time
// only: a second registration would post a second shutdown change that finds
// both completion slots taken.
void trk_NetworkChangeHookRegister();
// The machine as a fresh power-up finds it, not started (the trunking
// power-up runs it through the channel context's).
void trk_NetworkChangePowerUp();
// Clears the pending kind, the guard timer and both slots; the first time
// it also starts the machine (Idle).
void trk_NetworkChangeInit();

// Views for tests and diagnostics.
uint32_t trk_NetworkChangeState();
uint32_t trk_NetworkChangePendingKind();
void trk_NetworkChangeDispatch(uint32_t event);
// Puts the machine into a state as a test sets it (no entry handler runs).
void trk_NetworkChangeTestSetState(uint32_t state, uint32_t pending_kind);
