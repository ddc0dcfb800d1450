#include "calls/slots/slot_jobs.h"

#include <initializer_list>

#include "Bluetooth/bt_alert_audio.h"
#include "calls/data_support.h"
#include "calls/call_pending.h"
#include "calls/emergency/emergency_cycle.h"
#include "calls/message_requests.h"
#include "calls/slots/alert_service.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/network/selected_channel.h"
#include "location/gps/gps_engine.h"  // gps_IsReceiverInUse
#include "location/gps/gps_fix.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/pers_post.h"
#include "pers/services/location_relay.h"
#include "pers/services/short_data.h"
#include "pers/status/request_gate.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_channel_context.h"

namespace {

// A step runs its request for the job: true when it waits for a completion
// (the request slot it used in *slot, 6 for the location report), false when
// it was skipped.
using StepFn = bool (*)(const SlotJob& job, uint8_t* slot);

struct JobEntry {
  uint8_t valid;
  SlotJob job;
};

struct Jobs {
  SmCellMachine sm;
  uint8_t requestSlot;
  uint32_t current;
  JobEntry entries[SLOTJOB_ENTRIES];
  uint32_t result;
  uint8_t stopRequested;
};

struct Sequencer {
  SmCellMachine sm;
  const StepFn* step;  // the next step of the running list
  uint8_t steps;
  uint8_t requestSlot;  // of the running step; 6 none
  uint32_t result;
  uint8_t listB;
  StepSeqResultFn done;
  const SlotJob* job;
  uint8_t locationPending;  // the running step waits for its location report
};

struct Location {
  uint16_t mode[SLOTJOB_ENTRIES];
  uint16_t intervalSec;
  uint64_t lastMs;  // 0: never sent
};

Jobs g;
Sequencer q;
Location loc;
uint8_t g_hold;
uint8_t g_deferred;
SwTimer* g_timer;       // created at its first use
SwStartCount g_starts;  // kept across resets: a queued expiry stays stale
void SendNoticeOwn(const TaskMessage*) {}
SlotJobSendNoticeFn g_send_notice = SendNoticeOwn;

constexpr uint32_t kNetworkNone = 0;
constexpr uint32_t kNetworkType3 = 3;

const SmCellDef& JobDef();
const SmCellDef& SeqDef();
void Raise(uint32_t event) { sm_CellDispatch(&g.sm, JobDef(), event); }
void SeqRaise(uint32_t event) { sm_CellDispatch(&q.sm, SeqDef(), event); }
uint32_t State() { return g.sm.state; }
bool InState(std::initializer_list<uint32_t> states) {
  for (uint32_t s : states)
    if (State() == s) return true;
  return false;
}
bool ListState() { return InState({1, 6, 8, 12, 13}); }
const SlotJob& Current() { return g.entries[g.current].job; }

// ---- Supervision ------------------------------------------------------------------

uint32_t SequencerStatus() {
  if (!sm_CellStarted(&q.sm)) return 0xFFFF;
  return (q.sm.state & 0x0F) | ((static_cast<uint32_t>(q.steps) << 4) & 0xF0);
}

void SupervisionExpired(void* args) {
  if (!sys_StartCountCurrent(&g_starts, sys_ValueOf<uint32_t>(args))) return;
  uint32_t info1 = sm_CellStarted(&g.sm) ? State() : 0xFFFFFFFFu;
  if (sm_CellStarted(&g.sm)) {
    if (ListState()) info1 |= SequencerStatus() << 8;
    if (InState({3, 4, 5})) info1 |= (pers_RequestGateState() & 0xFFu) << 8;
  }
  const uint32_t info2 = (pers_RequestSlotsActive() ? 1u : 0u) | (call_IsCallPending() ? 2u : 0u) |
                         (static_cast<uint32_t>(trk_GetCurrentNetworkType()) & 0xFFu) << 24;
  sys_Fatal(info1, info2, HAL_HERE());
}

void SupervisionFired(uint32_t*) { sys_PostValue(TASK_PERS, SupervisionExpired, sys_StartCountNow(&g_starts)); }

bool SupervisionRunning() { return g_timer != nullptr && sys_TimerActive(g_timer); }

void SupervisionStart(uint32_t ms) {
  if (g_timer == nullptr) g_timer = sys_TimerCreateArg(SupervisionFired, 0);
  sys_StartCountBump(&g_starts);
  sys_TimerStart(g_timer, ms);
}

// The waiting states' timer: a stay counts from the first of them.
void SupervisionWait() {
  if (!SupervisionRunning()) SupervisionStart(SLOTJOB_WAIT_MS);
}

void SupervisionDelete() {
  sys_StartCountBump(&g_starts);
  if (g_timer != nullptr) sys_TimerStop(g_timer);
}

// ---- Messages ---------------------------------------------------------------------

// Steps 1-3 of making a job current; the release path leaves out the
// Bluetooth audio check.
void MakeCurrent(uint32_t index, bool audioCheck) {
  g.current = index;
  g.stopRequested = 0;
  const uint32_t slot = g.entries[index].job.slot;
  slotjob_SelectProfile(slot);
  const uint32_t value = slot_ProfileValue(slot);
  if (audioCheck) (void)bt_AlertAudioCheck(value);
  pers_PostServiceChoice(slot, value);
}

void SelectNone() {
  slotjob_SelectProfile(SLOTJOB_PROFILE_NONE);
  pers_PostServiceChoice(SLOTJOB_PROFILE_NONE, 0);
}

// ---- Request call-backs --------------------------------------------------------------

constexpr uint32_t kFlagsPlain2 = 0x10 | 0x20 | 0x2000;
constexpr uint32_t kFlagsResult4 = 0x20000;
constexpr uint32_t kFlagsResult5 = 0x40000;

void OpAccepted(uint8_t, uint32_t) { Raise(SLOTJOB_EV_OP0); }

void OpResult(uint8_t, uint32_t, uint32_t* value) {
  g.result = (*value & kFlagsPlain2) != 0 ? 2 : 1;
  Raise(SLOTJOB_EV_OP1);
}

void OpDoneA(uint8_t, uint32_t) { Raise(SLOTJOB_EV_OP2); }

void OpDoneB(uint8_t, uint32_t, uint32_t* value) {
  const uint32_t flags = *value;
  if ((flags & kFlagsPlain2) != 0) {
    g.result = 2;
  } else if ((flags & kFlagsResult4) != 0) {
    g.result = 4;
  } else if ((flags & kFlagsResult5) != 0) {
    g.result = 5;
  } else {
    g.result = 1;
  }
  if (ListState()) {
    stepseq_Cancel();
  } else {
    Raise(SLOTJOB_EV_OP3);
  }
}

constexpr RequestSlotOps kOps = {OpAccepted, OpResult, OpDoneA, OpDoneB, nullptr};

// ---- Location step ------------------------------------------------------------------

void LocationDone(uint32_t) {
  loc.lastMs = sys_NowMs();
  if (q.locationPending == 0) return;  // the list it belonged to is gone
  q.locationPending = 0;
  SeqRaise(STEPSEQ_EV_STEP_DONE);
}

bool LocationAllowed(const SlotJob& job, uint32_t variant) {
  const uint32_t network = trk_GetCurrentNetworkType();
  if (network == kNetworkType3) return false;
  if (variant == 0 && job.flagE != 0) return false;
  if (q.listB != 0 && network == kNetworkNone) return false;
  if (!gps_IsReceiverInUse() || !pers_IsLocationReportingOn() || pers_LocationAvailable() == 0 ||
      !pers_ChannelStatusBit13())
    return false;
  if (job.kind >= SLOTJOB_ENTRIES) return false;
  const uint16_t mode = loc.mode[job.kind];
  if (!((mode == 0 && variant == 0) || (mode == 1 && variant == 1))) return false;
  return loc.lastMs == 0 || sys_NowMs() - loc.lastMs >= static_cast<uint64_t>(loc.intervalSec) * 1000u;
}

bool Location(const SlotJob& job, uint32_t variant, uint8_t* slot) {
  if (!LocationAllowed(job, variant)) return false;
  *slot = SLOTJOB_NO_REQUEST_SLOT;
  q.locationPending = 1;
  pers_QueueShortData(LocationDone, SLOTJOB_LOCATION_KIND, 0, 0, nullptr);
  return true;
}

// ---- Step lists ---------------------------------------------------------------------

bool NetworkType3() { return trk_GetCurrentNetworkType() == kNetworkType3; }

bool StepMessageA(const SlotJob& job, uint8_t* slot) {
  return call_MsgRequestPost(job.kind, 1, slot, cp_SelectedChannelGet());
}
bool StepLocationA(const SlotJob& job, uint8_t* slot) { return Location(job, 1, slot); }
bool StepTypeRequest(const SlotJob& job, uint8_t* slot) { return call_MsgTypeRequest(job.kind, slot); }

bool CommandIfPending(uint32_t value, uint8_t* slot) {
  return call_IsCommandPending(value) && call_PostCommand(0, 0, slot);
}
bool StepCommand1(const SlotJob&, uint8_t* slot) { return CommandIfPending(1, slot); }
bool StepTypeRequestCb(const SlotJob& job, uint8_t* slot) {
  return job.flagE == 0 && call_MsgTypeRequestCb(job.kind, stepseq_OnRequestDone, slot);
}
bool StepMessageB(const SlotJob& job, uint8_t* slot) {
  return !NetworkType3() && job.flagE == 0 && call_MsgRequestPost(job.kind, 0, slot, cp_SelectedChannelGet());
}
bool StepCommand2(const SlotJob&, uint8_t* slot) { return CommandIfPending(2, slot); }
bool StepLocationB(const SlotJob& job, uint8_t* slot) { return Location(job, 0, slot); }
bool StepPendingValue(const SlotJob& job, uint8_t* slot) {
  return job.flagE == 0 && call_PendingValueRequest(cp_SelectedChannelGet(), slot);
}

constexpr StepFn kListA[] = {StepMessageA, StepLocationA, StepTypeRequest, nullptr};
constexpr StepFn kListB[] = {StepCommand1,  StepTypeRequestCb, StepMessageB, StepCommand2,
                             StepLocationB, StepPendingValue,  nullptr};
constexpr StepFn kListC[] = {StepLocationB, nullptr};
constexpr const StepFn* kLists[] = {kListA, kListB, kListC};
static_assert(sizeof kLists / sizeof kLists[0] == STEPSEQ_LIST_C + 1);

void RunList(const SlotJob* job, StepSeqList list) {
  SupervisionStart(SLOTJOB_LIST_MS);
  stepseq_RunList(job, list);
}

// ---- StepSequencer entries ------------------------------------------------------------

void SeqIdle() {
  if (q.job != nullptr && q.done != nullptr) q.done(q.result);
}

void SeqBegin() {
  q.steps = 0;
  q.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
  q.locationPending = 0;
  SeqRaise(STEPSEQ_EV_LIST);
}

void SeqStep() {
  if (q.step == nullptr || *q.step == nullptr) {
    SeqRaise(STEPSEQ_EV_LIST);
    return;
  }
  const StepFn fn = *q.step++;
  ++q.steps;
  uint8_t slot = SLOTJOB_NO_REQUEST_SLOT;
  if (!fn(*q.job, &slot)) {
    SeqRaise(STEPSEQ_EV_STEP_DONE);
    return;
  }
  q.requestSlot = slot;
}

// Stopping and restart pending do their work in the cells; an empty entry
// lets the engine take the transitions into them.
void SeqNothing() {}

constexpr SmEntryFn kSeqEntry[STEPSEQ_STATES] = {SeqIdle, SeqBegin, SeqStep, SeqNothing, SeqNothing};

constexpr int32_t QI = sm_Ignore(STEPSEQ_STATES);
constexpr int32_t QF = sm_Invalid(STEPSEQ_STATES) + 1;

// clang-format off
constexpr int32_t kSeqCells[STEPSEQ_STATES * STEPSEQ_EVENTS] = {
    //       E0  E1  E2  E3  E4  E5
    /* 0 */   1,  0,  0, QI,  0, QF,
    /* 1 */  QF, QF, QF, QF,  0,  2,
    /* 2 */  QI, QI,  3,  2,  0,  0,
    /* 3 */   4, QI, QI,  0,  0, QF,
    /* 4 */  QI, QI,  3,  1,  0, QF,
};
// clang-format on
static_assert(sizeof kSeqCells / sizeof kSeqCells[0] == STEPSEQ_STATES * STEPSEQ_EVENTS);

constexpr SmCellDef kSeqDef{STEPSEQ_STATES, STEPSEQ_EVENTS, kSeqCells, kSeqEntry, STEPSEQ_LOG_INVALID_EVENT, 0};
const SmCellDef& SeqDef() { return kSeqDef; }

// ---- SlotJobMachine entries -----------------------------------------------------------

void EnterIdle() {
  SelectNone();
  SupervisionDelete();
  g.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
  call_EmergencyCycleResume();
}

// A list state's entry: the supervision ends, then the list runs for the
// current job, or the state is passed as if it had run.
void EnterList(bool run, StepSeqList list) {
  SupervisionDelete();
  if (run) {
    RunList(&Current(), list);
  } else {
    Raise(SLOTJOB_EV_SEQ_DONE);
  }
}

void EnterListC() { EnterList(Current().flagF != 0 && g_hold == 0, STEPSEQ_LIST_C); }

void EnterPost() {
  SupervisionWait();
  call_EmergencyCycleYield(0);
  const SlotJob& job = Current();
  g.requestSlot = call_PostSessionCommand(g.current, &kOps, false, job.flagD != 0, job.kind);
  Raise(SLOTJOB_EV_CONTINUE);
}

void EnterWait() { SupervisionWait(); }

void EnterListB() { EnterList(Current().flagF == 0 || Current().flagG != 0, STEPSEQ_LIST_B); }

void EnterEnd() {
  slot_AlertEnd(1);
  SupervisionDelete();
  g_deferred = 0;
}

void EnterListA() { EnterList(Current().flagF == 0, STEPSEQ_LIST_A); }

void EnterResend() {
  SupervisionWait();
  bool resent = false;
  if (g.requestSlot != SLOTJOB_NO_REQUEST_SLOT) {
    if (pers_RequestSlotIsActive(g.requestSlot, &kOps)) {
      pers_SendRequestSlot(g.requestSlot);
      resent = true;
    } else {
      g.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
    }
  }
  Raise(SLOTJOB_EV_CONTINUE);
  // Nothing outstanding any more: the command is over.
  if (!resent) Raise(SLOTJOB_EV_OP2);
}

void EnterListAHeld() {
  if (g.stopRequested != 0) {
    SupervisionDelete();
    Raise(SLOTJOB_EV_SEQ_STOPPED);
    return;
  }
  EnterList(Current().flagF != 0 && g_hold == 0 && g_deferred == 0, STEPSEQ_LIST_A);
}

void EnterListATaken() { EnterList(Current().flagF != 0, STEPSEQ_LIST_A); }

void EnterFinish() {
  SupervisionWait();
  for (JobEntry& e : g.entries) e.valid = 0;
  slot_FinishAll(g.result);
  Raise(SLOTJOB_EV_CONTINUE);
}

constexpr SmEntryFn kJobEntry[SLOTJOB_STATES] = {
    EnterIdle,  EnterListC,  EnterPost, EnterWait, EnterWait,      EnterWait,       EnterListB,  EnterEnd,
    EnterListA, EnterResend, EnterWait, EnterWait, EnterListAHeld, EnterListATaken, EnterFinish, EnterFinish,
};

constexpr int32_t I = sm_Ignore(SLOTJOB_STATES);
constexpr int32_t X = sm_Invalid(SLOTJOB_STATES);
constexpr int32_t F = sm_Invalid(SLOTJOB_STATES) + 1;

// clang-format off
constexpr int32_t kJobCells[SLOTJOB_STATES * SLOTJOB_EVENTS] = {
    //        E0  E1  E2  E3  E4  E5  E6  E7  E8  E9 E10 E11 E12 E13
    /*  0 */   1,  I,  X,  X,  X,  I,  X,  X,  X,  X,  X,  F,  7,  3,
    /*  1 */   I,  I,  I,  X,  X,  X,  I,  2, 12,  0, 14,  F,  X,  X,
    /*  2 */   F,  F,  F,  F,  F,  F,  F,  F,  F,  F,  F,  3,  X,  X,
    /*  3 */   X,  4,  5,  6, 15,  X,  X,  X,  X,  X,  X,  F,  X,  X,
    /*  4 */   3,  X,  5,  9, 15,  X,  X,  X,  X,  X,  X,  F,  X,  X,
    /*  5 */   3,  I,  I,  9, 15,  X,  X,  X,  X,  X,  X,  F,  X,  X,
    /*  6 */   I,  I,  I,  X,  X,  X,  I,  7,  8,  9, 14,  F,  X,  X,
    /*  7 */   X,  8,  9,  X,  X,  0, 14,  X,  X,  X,  X,  F,  X,  X,
    /*  8 */   I,  I,  I,  X,  X,  X,  I,  9,  6,  9, 14,  F,  X,  X,
    /*  9 */   F,  F,  F,  F,  F,  F,  F,  F,  F,  F,  F, 10,  X,  X,
    /* 10 */  11,  X,  I,  X,  X, 12,  0,  X,  X,  X,  X,  F,  X,  X,
    /* 11 */   X, 10, 10,  X,  X, 13, 13,  X,  X,  X,  X,  F,  X,  X,
    /* 12 */   I,  I,  I,  X,  X,  X,  I,  0,  1,  0, 14,  F,  X,  X,
    /* 13 */   I,  I,  I,  X,  X,  X,  I,  1,  1,  0, 14,  F,  X,  X,
    /* 14 */   F,  F,  F,  F,  F,  F,  F,  F,  F,  F,  F,  0,  X,  X,
    /* 15 */   F,  F,  F,  F,  F,  F,  F,  F,  F,  F,  F,  0,  X,  X,
};
// clang-format on
static_assert(sizeof kJobCells / sizeof kJobCells[0] == SLOTJOB_STATES * SLOTJOB_EVENTS);

constexpr SmCellDef kJobDef{SLOTJOB_STATES, SLOTJOB_EVENTS, kJobCells, kJobEntry, SLOTJOB_LOG_INVALID_EVENT, 0};
const SmCellDef& JobDef() { return kJobDef; }

// A field id of instance 1 moved to the given instance.
uint32_t InInstance(uint8_t instance, uint32_t id) {
  constexpr uint32_t kTableAndField = 0xFFFF;
  return static_cast<uint32_t>(instance) << 16 | (id & kTableAndField);
}

// The cycle's outstanding request becomes the job's (submission step 3).
bool TakeOver(uint32_t index) {
  uint8_t notIn2 = 0;
  const uint8_t held = call_EmergencyCycleHeldSlot(&notIn2);
  if (held == EMERGENCY_CYCLE_NO_SLOT || !trk_IsP25DigitalActive() || State() != 0) return false;
  const SlotJob& job = g.entries[index].job;
  g.requestSlot = held;
  uint8_t data[PERS_REQUEST_SLOT_DATA] = {};
  sys_PutBe32(data, job.kind);
  data[4] = held;
  data[5] = static_cast<uint8_t>(0x10u | (job.flagD != 0 ? 0x40u : 0u));
  pers_SetRequestSlotData(held, data);
  pers_SetRequestSlotOps(held, index, &kOps);
  call_EmergencyCycleYield(1);
  // The lists and entries that follow read the current job.
  g.current = index;
  if (notIn2 != 0) {
    slot_AlertEnd(1);
    Raise(SLOTJOB_EV_TAKEN_OVER);
  } else {
    Raise(SLOTJOB_EV_TAKEN_OVER_2);
  }
  return true;
}

}  // namespace

void slotjob_Start() {
  g = {};
  g.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
  sm_CellStart(&g.sm, kJobDef);
  stepseq_Start(slotjob_OnSequencerResult);
}

void slotjob_SelectProfile(uint32_t profile) {
  alignas(8) uint8_t m[SELECT_PROFILE_BYTES] = {};
  msg_SelectProfilePut(m, profile);
  const auto* msg = reinterpret_cast<const TaskMessage*>(m);
  g_send_notice(msg);
  sys_SendCopy(TASK_CP, msg);
}

void slotjob_Submit(const SlotJob* job) {
  if (job->slot >= SLOTJOB_ENTRIES) {
    log_Error(SLOTJOB_LOG_BAD_SLOT, HAL_HERE(), job->slot, 0);
    return;
  }
  const uint32_t index = job->slot;
  g.entries[index] = {1, *job};
  bool others = false;
  bool highest = true;
  for (uint32_t i = 0; i < SLOTJOB_ENTRIES; ++i) {
    if (i == index || g.entries[i].valid == 0) continue;
    others = true;
    if (job->priority < g.entries[i].job.priority) highest = false;
  }
  if (others) {
    // "At least": an equal newcomer becomes current.
    if (highest) MakeCurrent(index, true);
    slot_AlertEnd(0);
    return;
  }
  if (TakeOver(index)) return;
  MakeCurrent(index, true);
  if (job->mode != 1 && job->mode != 2) return;
  const SlotJob* current = &g.entries[index].job;
  if (State() == 1) {
    stepseq_RunList(current, STEPSEQ_LIST_C);
  } else if (State() == 6) {
    stepseq_RunList(current, STEPSEQ_LIST_B);
  } else if (InState({8, 12, 13})) {
    stepseq_Abort();
  } else {
    Raise(SLOTJOB_EV_CURRENT);
  }
}

void slotjob_Release(uint32_t slot, uint32_t stop) {
  if (slot >= SLOTJOB_ENTRIES || g.entries[slot].valid == 0) return;
  g.entries[slot].valid = 0;
  int32_t best = -1;
  for (uint32_t i = 0; i < SLOTJOB_ENTRIES; ++i) {
    if (g.entries[i].valid == 0) continue;
    if (best < 0 || g.entries[i].job.priority > g.entries[best].job.priority) best = static_cast<int32_t>(i);
  }
  if (best >= 0) {
    if (static_cast<uint32_t>(best) != g.current) MakeCurrent(static_cast<uint32_t>(best), false);
    return;
  }
  if (stop != 0) {
    g.stopRequested = 1;
    if (ListState()) {
      stepseq_Stop();
    } else {
      Raise(SLOTJOB_EV_RELEASED_STOP);
    }
  } else if (InState({8, 12, 13})) {
    stepseq_RunList(&g.entries[slot].job, STEPSEQ_LIST_A);
  } else if (InState({1, 6})) {
    stepseq_Abort();
  } else {
    Raise(SLOTJOB_EV_RELEASED);
  }
  SelectNone();
}

void slotjob_SetHold(uint8_t hold) { g_hold = hold; }
void slotjob_SetDeferred() { g_deferred = 1; }

void slotjob_LoadLocationSettings(uint8_t instance) {
  for (uint16_t& m : loc.mode) m = SLOTJOB_LOCATION_MODE_DEFAULT;
  loc.intervalSec = SLOTJOB_LOCATION_INTERVAL_DEFAULT;
  loc.lastMs = 0;
  if (!db_IsInstanceOpen(instance)) return;
  for (uint32_t k = 0; k < SLOTJOB_ENTRIES; ++k) {
    const uint32_t id = InInstance(instance, SLOTJOB_FIELD_LOCATION_MODE0 + k);
    loc.mode[k] = static_cast<uint16_t>(db_ReadField(nullptr, id, 0, 0, 16, 0, 0));
  }
  loc.intervalSec = static_cast<uint16_t>(
      db_ReadField(nullptr, InInstance(instance, SLOTJOB_FIELD_LOCATION_INTERVAL), 0, 0, 16, 0, 0));
}

void slotjob_OnSequencerResult(uint32_t result) {
  constexpr uint32_t kEvents[] = {SLOTJOB_EV_SEQ_DONE, SLOTJOB_EV_SEQ_CANCELLED, SLOTJOB_EV_SEQ_STOPPED,
                                  SLOTJOB_EV_SEQ_ABORTED};
  if (result < sizeof kEvents / sizeof kEvents[0]) Raise(kEvents[result]);
}

const RequestSlotOps* slotjob_RequestOps() { return &kOps; }

void stepseq_Start(StepSeqResultFn result) {
  q = {};
  q.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
  q.done = result;
  sm_CellStart(&q.sm, kSeqDef);
}

void stepseq_RunList(const SlotJob* job, StepSeqList list) {
  q.job = job;
  q.step = kLists[list];
  q.result = STEPSEQ_DONE;
  if (list == STEPSEQ_LIST_B) q.listB = 1;
  if (list == STEPSEQ_LIST_C) q.listB = 0;
  SeqRaise(STEPSEQ_EV_RUN);
}

void stepseq_Abort() {
  q.result = STEPSEQ_ABORTED;
  SeqRaise(STEPSEQ_EV_ABORT);
}

void stepseq_Stop() {
  q.result = STEPSEQ_STOPPED;
  SeqRaise(STEPSEQ_EV_STOP);
}

void stepseq_Cancel() {
  q.result = STEPSEQ_CANCELLED;
  SeqRaise(STEPSEQ_EV_CANCEL);
}

bool stepseq_OnRequestDone(uint8_t slot) {
  if (slot == SLOTJOB_NO_REQUEST_SLOT || slot != q.requestSlot) return false;
  q.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
  SeqRaise(STEPSEQ_EV_STEP_DONE);
  return true;
}

SlotJobView slotjob_TestView() {
  SlotJobView v{};
  v.state = sm_CellStarted(&g.sm) ? static_cast<int32_t>(g.sm.state) : -1;
  v.seqState = sm_CellStarted(&q.sm) ? static_cast<int32_t>(q.sm.state) : -1;
  v.requestSlot = g.requestSlot;
  v.current = g.current;
  v.result = g.result;
  v.stopRequested = g.stopRequested;
  v.hold = g_hold;
  v.deferred = g_deferred;
  for (uint32_t i = 0; i < SLOTJOB_ENTRIES; ++i) v.valid[i] = g.entries[i].valid != 0;
  v.timerRunning = SupervisionRunning();
  v.timerMs = v.timerRunning ? sys_TimerRemainingMs(g_timer) : 0;
  v.staleExpiries = g_starts.stale;
  v.seqSteps = q.steps;
  v.seqSlot = q.requestSlot;
  v.seqListB = q.listB;
  v.seqResult = q.result;
  for (uint32_t i = 0; i < SLOTJOB_ENTRIES; ++i) v.locationMode[i] = loc.mode[i];
  v.locationIntervalSec = loc.intervalSec;
  v.lastLocationMs = loc.lastMs;
  return v;
}

void slotjob_TestSetHistory(SmHistory* history) { g.sm.history = history; }
SlotJobSendNoticeFn slotjob_SendNoticeOwn() { return SendNoticeOwn; }
SlotJobSendNoticeFn slotjob_SendNoticeTestSet(SlotJobSendNoticeFn fn) {
  return sys_HookSet(g_send_notice, fn, SendNoticeOwn);
}
void slotjob_TestExpireNow() { SupervisionFired(nullptr); }
void slotjob_TestRaise(uint32_t event) { Raise(event); }

void slotjob_TestReset() {
  // The timer belongs to the machine being torn down: forgotten, not
  // touched; an expiry it still posts is stale.
  sys_StartCountBump(&g_starts);
  g = {};
  g.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
  q = {};
  q.requestSlot = SLOTJOB_NO_REQUEST_SLOT;
  loc = {};
  g_hold = 0;
  g_deferred = 0;
  g_timer = nullptr;
}
