// The slot job machines: the alert slots' jobs, one at a time, on the PERS
// task.
//
// The three-slot alert service submits each activated slot as a SlotJob
// (copied into the job table entry of its slot) and releases it when the slot
// ends. Two cell-coded machines run the jobs:
//   SlotJobMachine (16 states x 14 events) makes the highest-priority job
//   current (CP 0x183B selects its hardware profile, PERS 0x1CCB tells the
//   service choice), posts its session command through a request slot
//   (CP 0x1804 via call_PostSessionCommand) and ends it;
//   StepSequencer (5 states x 6 events) runs one of three fixed step lists
//   for the current job and reports its result (0 done, 1 cancelled, 2
//   stopped, 3 aborted) back as job machine events 7, 10, 9, 8.
//
// Request slots: the job machine holds at most one (the request slot byte, 6
// for none) with the job call-backs attached, keyed by the job entry's index
// 0..2 (a 32-bit key; no address goes into it). It may also take over the
// emergency transmit cycle's outstanding slot when a job arrives while the
// cycle holds one on a P25 digital channel.
//
// State 9 re-sends the held request (CP 0x1806) only while the slot is still
// the job machine's (pers_RequestSlotIsActive with the job call-backs): a
// 0x141E/0x0C0A or a 0x0C09 answered in states 6-8 released it in the gate,
// and a free slot's re-send would arm its 3500 ms timer for nobody, or end
// another service's command that took the slot since. Then the slot byte
// becomes 6 and event 5 follows event 11: the command is over.
//
// Supervision: one SwTimer, 3500 ms in the waiting states 2-5, 9-11, 14, 15
// (started only when not running), 25000 ms while a step list runs (states
// 1, 6, 8, 12, 13 stop it first), stopped in states 0 and 7. Its expiry is
// posted to the PERS task with the timer's start count; a count that is no
// longer current (the timer was stopped or started again since) is dropped
// and counted. A current one stops the radio:
//   info1 = job state (0xFFFFFFFF before the start); in states 1, 6, 8, 12,
//           13 bits 8-23 hold the sequencer's status (its state | step count
//           << 4, low byte; 0xFFFF before its start); in states 3-5 bits 8-15
//           hold the request gate state;
//   info2 = pers_RequestSlotsActive (bit 0) | call_IsCallPending (bit 1) |
//           network type << 24.
//
// CP 0x183B (16 bytes, big-endian): +8 u32 profile (slot 0-2, 3 none), +12
// u32 0. Example, slot 1: 00 10 18 3B 00 00 00 00 | 00 00 00 01 | 00 00 00 00
//
// Location step (lists A with variant 1, B and C with variant 0): sends a
// short location report (kind 3) only off network type 3, with flagE clear
// (variant 0), not on network type 0 while the list-B flag is set, with GPS
// in use, location reporting on, a location available and channel status bit
// 13, when the kind's location mode allows the variant (0: variant 0, 1:
// variant 1, other: none) and the minimum interval has passed since the last
// send (sys_NowMs, 0 never). Otherwise the step is skipped.
//
// Everything runs on the PERS task; the timer's call-back only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/state_machine.h"
#include "messages/cp.h"

struct RequestSlotOps;

// One slot's job, copied by value.
struct SlotJob {
  uint32_t slot;      // slot 0-2, also the hardware profile index
  uint32_t mode;      // 0x11909: driven only when 1 or 2
  uint32_t priority;  // 0x1190A: the highest wins
  uint32_t kind;      // request kind 0-2 (the slot index)
  uint8_t flagD;      // the alert service's flag D at submission
  uint8_t flagE;      // the activity path was used: the steps needing it are skipped
  uint8_t flagF;      // P25 digital at submission
  uint8_t flagG;      // flagF and the tracked network's raw sub-type is 3
};
static_assert(sizeof(SlotJob) == 20);

constexpr uint32_t SLOTJOB_STATES = 16;
constexpr uint32_t SLOTJOB_EVENTS = 14;
constexpr uint32_t STEPSEQ_STATES = 5;
constexpr uint32_t STEPSEQ_EVENTS = 6;
constexpr uint32_t SLOTJOB_ENTRIES = 3;
constexpr uint16_t CP_MSG_SELECT_PROFILE = MSG_ID_SELECT_PROFILE;
constexpr uint32_t SLOTJOB_PROFILE_NONE = 3;
constexpr uint8_t SLOTJOB_NO_REQUEST_SLOT = 6;
constexpr uint32_t SLOTJOB_WAIT_MS = 3500;
constexpr uint32_t SLOTJOB_LIST_MS = 25000;
constexpr uint32_t SLOTJOB_LOCATION_KIND = 3;  // the short data kind of a location report
constexpr uint16_t SLOTJOB_LOCATION_MODE_DEFAULT = 2;
constexpr uint16_t SLOTJOB_LOCATION_INTERVAL_DEFAULT = 30;  // s
constexpr uint32_t SLOTJOB_FIELD_LOCATION_MODE0 = 0x1450C;  // +kind, 16 bits
constexpr uint32_t SLOTJOB_FIELD_LOCATION_INTERVAL = 0x14512;  // 16 bits, s

// Job machine events.
enum : uint32_t {
  SLOTJOB_EV_CURRENT = 0,        // a job became current (mode 1 or 2)
  SLOTJOB_EV_RELEASED = 1,       // last job released
  SLOTJOB_EV_RELEASED_STOP = 2,  // last job released with stop
  SLOTJOB_EV_OP0 = 3,            // request accepted
  SLOTJOB_EV_OP1 = 4,            // request result
  SLOTJOB_EV_OP2 = 5,            // request done
  SLOTJOB_EV_OP3 = 6,            // request done with flags
  SLOTJOB_EV_SEQ_DONE = 7,
  SLOTJOB_EV_SEQ_ABORTED = 8,
  SLOTJOB_EV_SEQ_STOPPED = 9,
  SLOTJOB_EV_SEQ_CANCELLED = 10,
  SLOTJOB_EV_CONTINUE = 11,
  SLOTJOB_EV_TAKEN_OVER = 12,    // the cycle was not in its state 2
  SLOTJOB_EV_TAKEN_OVER_2 = 13,
};

// Sequencer events.
enum : uint32_t {
  STEPSEQ_EV_RUN = 0,
  STEPSEQ_EV_ABORT = 1,
  STEPSEQ_EV_STOP = 2,
  STEPSEQ_EV_STEP_DONE = 3,
  STEPSEQ_EV_CANCEL = 4,
  STEPSEQ_EV_LIST = 5,  // list begins or is exhausted
};

// Sequencer results.
enum : uint32_t {
  STEPSEQ_DONE = 0,
  STEPSEQ_CANCELLED = 1,
  STEPSEQ_STOPPED = 2,
  STEPSEQ_ABORTED = 3,
};

// The step lists.
enum StepSeqList : uint32_t {
  STEPSEQ_LIST_A = 0,
  STEPSEQ_LIST_B = 1,
  STEPSEQ_LIST_C = 2,
};

enum : uint32_t {
  SLOTJOB_LOG_INVALID_EVENT = 2240,  // a "log" cell of the job machine (state, event)
  STEPSEQ_LOG_INVALID_EVENT = 2241,  // kept for the engine; the sequencer's table has no log cells
  SLOTJOB_LOG_BAD_SLOT = 2242,       // a job submitted for a slot above 2: dropped (slot, 0)
};

// Clears the job context, request slot 6, state 0 (its entry runs), then
// starts the sequencer with slotjob_OnSequencerResult.
void slotjob_Start();
// The alert service's slot is ready; job is copied.
void slotjob_Submit(const SlotJob* job);
// The alert service's slot ended; stop 1 when a trigger condition forced it.
void slotjob_Release(uint32_t slot, uint32_t stop);
void slotjob_SetHold(uint8_t hold);
void slotjob_SetDeferred();
// Defaults (modes 2, 30 s, never sent), then fields 0x1450C-0x1450E and
// 0x14512 of the instance; a closed instance keeps the defaults.
void slotjob_LoadLocationSettings(uint8_t instance);
// Sends CP 0x183B with the profile.
void slotjob_SelectProfile(uint32_t profile);
// The sequencer's result call-back: results 0-3 become events 7, 10, 9, 8.
void slotjob_OnSequencerResult(uint32_t result);
// The job call-backs attached to every request slot the machine holds.
const RequestSlotOps* slotjob_RequestOps();

using StepSeqResultFn = void (*)(uint32_t result);
void stepseq_Start(StepSeqResultFn result);
void stepseq_RunList(const SlotJob* job, StepSeqList list);
void stepseq_Abort();
void stepseq_Stop();
void stepseq_Cancel();
// A step's request completed: event 3 when the slot is the running step's.
bool stepseq_OnRequestDone(uint8_t slot);

// Test support.
struct SlotJobView {
  int32_t state;          // -1 before the start
  int32_t seqState;       // -1 before the start
  uint8_t requestSlot;
  uint32_t current;
  uint32_t result;
  uint8_t stopRequested;
  uint8_t hold;
  uint8_t deferred;
  bool valid[SLOTJOB_ENTRIES];
  bool timerRunning;
  uint32_t timerMs;       // remaining
  uint32_t staleExpiries;
  uint32_t seqSteps;
  uint8_t seqSlot;        // the running step's request slot
  uint8_t seqListB;
  uint32_t seqResult;
  uint16_t locationMode[SLOTJOB_ENTRIES];
  uint16_t locationIntervalSec;
  uint64_t lastLocationMs;
};
SlotJobView slotjob_TestView();
// Every job machine dispatch goes to the ring (null: none).
void slotjob_TestSetHistory(SmHistory* history);
// The send notice: each CP 0x183B just before it is sent. At start-up the
// module's own, which does nothing; a test that watches the profile
// selections puts its own in (null: the own again; the test reset keeps
// it); the one before is returned.
using SlotJobSendNoticeFn = void (*)(const TaskMessage* m);
SlotJobSendNoticeFn slotjob_SendNoticeOwn();
SlotJobSendNoticeFn slotjob_SendNoticeTestSet(SlotJobSendNoticeFn fn);
// Posts the supervision expiry now, with the timer's current start count.
void slotjob_TestExpireNow();
// Raises a job machine event, as its callers do.
void slotjob_TestRaise(uint32_t event);
// Back to before the start (the start counter is kept: a queued expiry stays stale).
void slotjob_TestReset();
