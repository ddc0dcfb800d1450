// The radio unit monitor: a dispatcher commands this radio to key up for a
// given time so that its surroundings can be heard (events 29 and 30 of the
// trunking event bus). The module acknowledges the command (0x20 with
// service type 29 or 30), switches to the commanded talkgroup when the
// command names one, asks for the transmitter (the arbiter's service
// request for a group command, the PERS call services' hand-off for an
// individual one), transmits for the commanded time and restores the
// previous talkgroup. It also sends the radio's own monitor request to
// another unit (0x1D, value 0x0083) and answers its result.
//
// States: 0 Idle, 1 Commanded (acknowledgement queued), 2 IndividualSetup
// (400 ms after the acknowledgement), 3 BusyWait (group command on a busy
// channel, 100 ms), 4 GroupSelect, 5 TxRequested, 6 Transmitting, 7
// Stopping, 8 GroupRestoreWait (50 ms), 9 Restoring. Every path out of a
// running monitor ends in Finish, which answers the queued service
// requests with {5, service}, restores the selected talkgroup and runs the
// kept deferred call-backs in the order they came.
//
// Command fields read from the 92-byte event (offsets, big-endian):
//   8 u32 target, 36 u32 source, 40 transmit time (s), 41 multiplier (2
//   bits), 42 announce flag, 44 the commander's u32 unit, 48 u16 System,
//   52 u32 WACN, 68 variant (0 individual acknowledgement 29, else 30),
//   72 u16 group, 74 u16 System, 76 u32 WACN, 80 u16 key ID, 82 algorithm.
// Example: time 5, multiplier 0 -> 5000 ms; time 0, multiplier 3 and
// network field 0x1155B = 10 -> 30000 ms.
//
// Timers (step, main, stop) are created on first use and deleted at
// Finish; their expiries only post to the PERS task with a start count, so
// a stale expiry is dropped. The bus callbacks copy the event into a
// deferred call to the PERS task.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "calls/arbiter/activity_arbiter.h"
#include "trunking/trk_channel_context.h"  // Sgid
#include "trunking/trk_event.h"
#include "trunking/unit_services.h"  // UnitResultFn

enum : uint32_t {
  RUM_IDLE = 0,
  RUM_COMMANDED = 1,
  RUM_INDIVIDUAL_SETUP = 2,
  RUM_BUSY_WAIT = 3,
  RUM_GROUP_SELECT = 4,
  RUM_TX_REQUESTED = 5,
  RUM_TRANSMITTING = 6,
  RUM_STOPPING = 7,
  RUM_GROUP_RESTORE_WAIT = 8,
  RUM_RESTORING = 9,
};

// Times in ms.
constexpr uint32_t RUM_ACK_GUARD_MS = 5000;
constexpr uint32_t RUM_INDIVIDUAL_SETUP_MS = 400;
constexpr uint32_t RUM_BUSY_WAIT_MS = 100;
constexpr uint32_t RUM_STOP_RETRY_MS = 120;
constexpr uint32_t RUM_RESTORE_SETTLE_MS = 50;
constexpr uint32_t RUM_REAFFILIATION_MS = 3000;
constexpr uint32_t RUM_AFFILIATED_STEP_MS = 30;
constexpr uint32_t RUM_ANNOUNCED_END_MS = 150;
// The arbitration priority of the acknowledgement, the own request and the
// arbiter handler's rank.
constexpr uint32_t RUM_PRIORITY = 19;
constexpr uint16_t RUM_REQUEST_VALUE = 0x0083;
// Deferred call-backs kept at once (two callers hand one each) and service
// requests queued while the monitor runs.
constexpr uint32_t RUM_DEFERRED_MAX = 4;
constexpr uint32_t RUM_QUEUED_MAX = 8;

// Log line codes (log_Error aux words in brackets).
enum : uint32_t {
  TRK_LOG_RUM_LISTENER_HELD = 7520,  // a command while a registration listener is still held (slot, state)
  TRK_LOG_RUM_STEP_STATE = 7521,     // the step timer in a state without a step (state, 0)
  TRK_LOG_RUM_DEFERRED_FULL = 7522,  // a deferred call-back beyond the kept ones, dropped (state, count)
  TRK_LOG_RUM_QUEUE_FULL = 7523,     // a service request beyond the queue, answered 5 at once (service, 0)
};

// A call-back run once the monitor is idle.
using TrkDeferredFn = void (*)();

// The network changed: the event handle (once) and event 32; events 29 and
// 30 follow network field 0x1155A. Clears callStarted and monitorUnit.
void trk_RadioUnitMonitorUpdate();

// The own request (service type 4): result 2 when not allowed; else 0x1D
// to unit, response expected, priority 19. Results: 0 acknowledged (event
// 32 of service type 29), 5 sent, 1 failed.
void trk_RadioUnitMonitorRequest(uint32_t unit, UnitResultFn resultFn);
// Cancels the own request without a result.
void trk_RadioUnitMonitorRequestEnd();
// The index of the monitor's activity arbiter handler, -1 before the first
// command added it.
int32_t trk_RadioUnitMonitorArbiterHandler();

// Runs fn at once while idle; during Stopping and the restore it waits for
// Finish; in any other state the monitor is aborted and fn runs at its
// Finish. Each function is kept once; several run in the order they came.
void trk_RunDeferredServiceCallback(TrkDeferredFn fn);

// Getters.
bool trk_IsRadioUnitMonitorActive();     // state != 0
bool trk_IsRadioUnitMonitorAnnounced();  // active with the announce flag (the state report waits)
uint16_t trk_GetRadioUnitMonitorKeyRef();
// In states 2 and 5 of an individual monitor: its variant; else 0.
uint8_t trk_IsIndividualMonitorTransmitting();
// Copies the commanded group; returns the group flag in states 2 and 5.
uint8_t trk_GetMonitorGroup(Sgid* out);

// The PERS-side handlers of the bus events (the bus callbacks post them).
void trk_OnRadioUnitMonitorCommand(const TrkEvent* e);  // events 29, 30
void trk_OnRadioUnitMonitorAnswer(const TrkEvent* e);   // event 32

// Tests.
struct RumTestView {
  uint32_t state;
  uint32_t monitorUnit;
  uint8_t ackVariant;
  uint8_t callStarted;
  uint8_t announce;
  uint8_t inTrunkedService;
  uint8_t groupCommand;
  uint8_t awaitAffiliation;
  uint8_t reaffiliated;
  uint8_t busyAtStart;
  uint8_t listenerSlot;
  uint32_t txTimeMs;
  uint16_t ownRequestKind;
  int32_t arbiterHandler;
  uint16_t keyRef;
  Sgid commandedGroup;
  Sgid savedGroup;
  uint16_t eventHandle;
  bool commandsSubscribed;
  uint32_t deferredCount;
  uint32_t queuedCount;
};
RumTestView trk_RadioUnitMonitorTestView();
// Puts the monitor in a state as a command would leave it (no timers run).
struct RumTestSetup {
  uint32_t state;
  uint8_t ackVariant;
  uint8_t groupCommand;
  uint8_t announce;
  uint16_t keyRef;
};
void trk_RadioUnitMonitorTestSet(const RumTestSetup& setup);
// The main timer's event, as its expiry delivers it.
void trk_RadioUnitMonitorTestMainTimer();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_RadioUnitMonitorPowerUp();
void trk_RadioUnitMonitorTestReset();
