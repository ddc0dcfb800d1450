#include "packet_data/sndcp/sndcp_state.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "keymgmt/kmm_inhibit.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_userdata.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "platform/hal/hal.h"

namespace {

struct Timing {
  SndcpState state;
  SwTimer* ready;    // created on first start
  SwTimer* standby;  // created on first start
  int32_t readyMs;   // SNDCP_INDEFINITE: never started
  int32_t standbyMs;
  SwStartCount readyStarts;
  SwStartCount standbyStarts;
};
Timing g{SNDCP_STATE_CLOSED, nullptr, nullptr, SNDCP_DEFAULT_DURATION_MS, SNDCP_DEFAULT_DURATION_MS, {}, {}};

bool Ready(SndcpState s) { return s == SNDCP_STATE_READY || s == SNDCP_STATE_READY_ROAMING; }

void LogTag(uint32_t tag) {
  if (tag != 0) log_Error(SNDCP_LOG_STATE_TAG, HAL_HERE(), tag, 0);
}

// Timer context: only posts the expiry with the count it was started with.
void PostExpiry(SwStartCount* starts, void (*fn)(uint32_t)) {
  struct Args {
    void (*fn)(uint32_t);
    uint32_t count;
  } a{fn, sys_StartCountNow(starts)};
  void* args = sys_PostCall(TASK_PERS, [](void* p) {
    Args b;
    std::memcpy(&b, p, sizeof b);
    b.fn(b.count);
  }, sizeof a);
  std::memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_PERS);
}

// The Ready timer ran out: ask for the channel to be released; the state
// changes when the release is confirmed. User data already on its way (in
// transmission, or waiting for its turn and free to go) keeps the channel:
// released now, the bearer would refuse that data's access while it winds
// down and the datagram would be lost. The timer starts again instead; the
// data's own link confirm restarts it too. Data held back by a block waits
// for what the release brings, so it does not keep the channel.
void ReadyExpired(uint32_t count) {
  if (!sys_StartCountCurrent(&g.readyStarts, count)) return;
  if (sndcp_TxActive() || sndcp_LinkTxBusy() || (!sndcp_PendingEmpty() && !sndcp_UserDataBlocked())) {
    sndcp_ReadyTimerRefresh();
    return;
  }
  sndcp_ChannelRelease(0, LogTag);
}
// The Standby timer ran out: every context goes; the emptied table takes the
// engine to IDLE.
void StandbyExpired(uint32_t count) {
  if (!sys_StartCountCurrent(&g.standbyStarts, count)) return;
  sndcp_ContextDestroyAll(1);
}
void ReadyFired() { PostExpiry(&g.readyStarts, ReadyExpired); }
void StandbyFired() { PostExpiry(&g.standbyStarts, StandbyExpired); }

void StartReady() {
  if (g.readyMs == SNDCP_INDEFINITE) return;
  if (g.ready == nullptr) g.ready = sys_TimerCreate(ReadyFired);
  sys_StartCountBump(&g.readyStarts);
  sys_TimerStart(g.ready, static_cast<uint32_t>(g.readyMs));
}
// Callers check for INDEFINITE first.
void StartStandby() {
  if (g.standby == nullptr) g.standby = sys_TimerCreate(StandbyFired);
  sys_StartCountBump(&g.standbyStarts);
  sys_TimerStart(g.standby, static_cast<uint32_t>(g.standbyMs));
}
bool Running(SwTimer* t) { return t != nullptr && sys_TimerActive(t); }

void DeleteTimers() {
  sys_StartCountBump(&g.readyStarts);
  sys_StartCountBump(&g.standbyStarts);
  if (g.ready != nullptr) sys_TimerDelete(&g.ready);
  if (g.standby != nullptr) sys_TimerDelete(&g.standby);
  g.ready = g.standby = nullptr;
}

int32_t Duration(const int32_t (&table)[16], uint32_t code, uint32_t which) {
  if (code == 0) log_Error(SNDCP_LOG_TIMER_CODE_0, HAL_HERE(), which, 0);
  return code < 16 ? table[code] : SNDCP_INDEFINITE;
}

void AskDone(uint32_t tag, uint32_t value, uint32_t*) {
  LogTag(tag);
  if (value != 0 || !(sndcp_TxBusy() || sndcp_ContextWorkPending() != 0)) sndcp_ChannelRelease(0, LogTag);
}

}  // namespace

void sndcp_StateSet(SndcpState state) {
  g.state = state;
  sndcp_TraceState(state);
}

SndcpState sndcp_StateGet() { return g.state; }

void sndcp_GoIdle() {
  sndcp_StateSet(SNDCP_STATE_IDLE);
  sndcp_ReadyTimerStop();
  sndcp_StandbyTimerStop();
  sndcp_ContextDestroyAll(1);
}

void sndcp_Close() {
  sndcp_StateSet(SNDCP_STATE_CLOSED);
  sndcp_ReadyTimerStop();
  sndcp_StandbyTimerStop();
  sndcp_GuardTimerDelete();
  sndcp_ContextDestroyAll(1);
}

void sndcp_StandbyToIdle() {
  if (g.state == SNDCP_STATE_STANDBY) sndcp_GoIdle();
}

void sndcp_EnterStandby() {
  sndcp_StateSet(SNDCP_STATE_STANDBY);
  if (g.standbyMs != SNDCP_INDEFINITE) StartStandby();
  sndcp_ReadyTimerStop();
  if (sndcp_ContextAnyInUse() == 0) sndcp_StandbyToIdle();
  kmm_PacketDataStandbyNotify();
}

void sndcp_LeaveReady() {
  if (Ready(g.state)) sndcp_EnterStandby();
}

void sndcp_LeaveReadyAndAsk() {
  if (!Ready(g.state)) return;
  sndcp_EnterStandby();
  uint8_t pending = 0;
  if (sndcp_TxBusy()) {
    pending = 1;
  } else if (sndcp_ProcActive() != 0 || sndcp_ContextWorkPending() != 0) {
    pending = 1;
  }
  sndcp_AccessStandby(0, AskDone, 0, pending);
}

void sndcp_EnterReady() {
  if (g.state != SNDCP_STATE_IDLE && g.state != SNDCP_STATE_STANDBY) return;
  sndcp_StateSet(SNDCP_STATE_READY);
  sndcp_StandbyTimerStop();
  // An outstanding PDU starts the Ready timer with its confirm.
  if (!sndcp_LinkTxBusy()) StartReady();
}

void sndcp_EnterReadyRoaming() {
  if (g.state == SNDCP_STATE_CLOSED) return;
  if (g.state != SNDCP_STATE_READY) {
    log_Error(SNDCP_LOG_ROAMING_STATE, HAL_HERE(), g.state, 0);
    return;
  }
  sndcp_StateSet(SNDCP_STATE_READY_ROAMING);
  sndcp_StandbyTimerStop();
  if (!Running(g.ready)) StartReady();
}

void sndcp_ReadyTimerRefresh() {
  if (Ready(g.state)) StartReady();
}

void sndcp_ReadyTimerStop() {
  if (!Running(g.ready)) return;
  sys_StartCountBump(&g.readyStarts);
  sys_TimerStop(g.ready);
}

void sndcp_StandbyTimerStop() {
  if (!Running(g.standby)) return;
  sys_StartCountBump(&g.standbyStarts);
  sys_TimerStop(g.standby);
}

void sndcp_ReadyTimerSet(uint32_t code) {
  g.readyMs = Duration(kSndcpReadyMs, code, 0);
  if (!Running(g.ready)) return;
  sndcp_ReadyTimerStop();
  StartReady();
}

void sndcp_StandbyTimerSet(uint32_t code) {
  g.standbyMs = Duration(kSndcpStandbyMs, code, 1);
  if (!Running(g.standby)) return;
  sndcp_StandbyTimerStop();
  if (g.standbyMs != SNDCP_INDEFINITE) StartStandby();
}

void sndcp_StateInit() {
  DeleteTimers();
  g.readyMs = g.standbyMs = SNDCP_DEFAULT_DURATION_MS;
  sndcp_StateSet(SNDCP_STATE_CLOSED);
}

void sndcp_StateReset() {
  DeleteTimers();
  g.readyMs = g.standbyMs = SNDCP_DEFAULT_DURATION_MS;
  sndcp_StateSet(SNDCP_STATE_CLOSED);
}

void sndcp_StateTestReset() {
  g = Timing{SNDCP_STATE_CLOSED, nullptr, nullptr, SNDCP_DEFAULT_DURATION_MS, SNDCP_DEFAULT_DURATION_MS, {}, {}};
}

SndcpTimingView sndcp_TimingView() {
  return {g.readyMs, g.standbyMs, Running(g.ready), Running(g.standby),
          g.ready != nullptr ? sys_TimerRemainingMs(g.ready) : 0, g.readyStarts.stale + g.standbyStarts.stale};
}
