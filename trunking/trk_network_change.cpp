#include "trunking/registration_records.h"
#include "trunking/trk_network_change.h"

#include <cstring>

#include "calls/data_support.h"
#include "calls/channel_selection.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/timer_start_count.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_queries.h"
#include "location/transports/transport_select.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/group_listeners.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_context.h"
#include "trunking/activity_links.h"
#include "trunking/hunt_controller.h"

namespace {

constexpr uint32_t kPathChangeDone = 1;
constexpr uint32_t kPathChangeStarted = 3;
constexpr uint32_t kKindSelect = 0;
constexpr uint32_t kKindShutdown = 1;
constexpr uint32_t kKindSecond = 2;
constexpr uint32_t kSlots = 2;

constexpr int32_t I = sm_Ignore(TRK_NC_STATES);
constexpr int32_t F = static_cast<int32_t>(TRK_NC_STATES) + 3;

constexpr int32_t kCells[TRK_NC_STATES * TRK_NC_EVENTS] = {
    // 0 need, 1 released, 2 switched, 3 settled, 4 done, 5 guard, 6 new request
    1, I, I, I, 0, I, F,  // Idle
    F, 2, I, I, F, 2, 1,  // Prepare
    F, I, 3, I, F, I, 1,  // Switch
    F, I, I, 4, F, 4, 1,  // Settle
    F, I, I, I, 0, I, 1,  // Complete
};
static_assert(sizeof kCells / sizeof kCells[0] == TRK_NC_STATES * TRK_NC_EVENTS);

void EnterIdle();
void EnterPrepare();
void EnterSwitch();
void EnterSettle();
void EnterComplete();

constexpr SmEntryFn kEntries[TRK_NC_STATES] = {EnterIdle, EnterPrepare, EnterSwitch, EnterSettle, EnterComplete};
constexpr SmCellDef kMachine = {TRK_NC_STATES, TRK_NC_EVENTS, kCells, kEntries, TRK_LOG_NC_INVALID_EVENT, 0};

struct State {
  SmCellMachine machine;
  uint32_t pending_kind;
  TrkNcCallback slots[kSlots];
  SwTimer* guard;
  SwStartCount guard_starts;  // a posted expiry carries its count
  bool started;
  bool hook_registered;
};
State g;

void Feed(uint32_t event) { sm_CellDispatch(&g.machine, kMachine, event); }

/// Guard timer ///

void GuardPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.guard_starts, starts)) return;  // stopped or started again since
  trk_NcOnTimeout();
}

// Timer context: only posts.
void GuardExpired() {
  const uint32_t starts = sys_StartCountNow(&g.guard_starts);
  void* args = sys_PostCall(TASK_PERS, GuardPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_PERS);
}

void GuardStart(uint32_t ms) {
  if (g.guard == nullptr) g.guard = sys_TimerCreateFn(GuardExpired);
  sys_StartCountBump(&g.guard_starts);
  sys_TimerStart(g.guard, ms);
}

void GuardStop() {
  sys_StartCountBump(&g.guard_starts);
  sys_TimerStopIfActive(g.guard);
}

void GuardDelete() {
  sys_StartCountBump(&g.guard_starts);
  if (g.guard != nullptr) sys_TimerDelete(&g.guard);
}

/// Entry handlers ///

void EnterIdle() {
  if (g.slots[0] != nullptr || g.slots[1] != nullptr) {
    trk_PostAffiliationCleared();
    if (g.pending_kind == kKindShutdown && pers_NetScanStateGet().active != 0) pers_NetScanStopRequest();
    for (TrkNcCallback& slot : g.slots) {
      const TrkNcCallback fn = slot;
      slot = nullptr;
      if (fn != nullptr) fn();
    }
  }
  GuardDelete();
}

void EnterPrepare() {
  GuardStart(TRK_NC_GUARD_MS);
  trk_ResetActivityLinks();
  // The CP task routes this event only in its alternate state; in the
  // running state an id without a route stops the radio.
  if (cp_CpStateGet() == CP_STATE_ALTERNATE) sys_SendEvent(TASK_CP, TRK_NC_CP_EVENT, 0);
  if (call_IsChannelBusy() && g.pending_kind == kKindSecond) return Feed(TRK_NC_EV_RELEASED);
  bool asked = false;
  switch (trk_GetCurrentNetworkType()) {
    case 0:
    case 2:
    case 6:
      asked = trk_PrepareGroupListeners();
      break;
    case 3:
      asked = trk_ReleaseRegistrationListeners();
      break;
    default:
      break;
  }
  if (!asked) Feed(TRK_NC_EV_RELEASED);
}

void EnterSwitch() {
  const uint32_t remaining = g.guard != nullptr ? sys_TimerRemainingMs(g.guard) : 0;
  GuardStop();
  trk_ChangeHeldSet(0);
  const uint32_t kind = g.pending_kind;
  if (kind > kKindSecond) SYS_FATAL(kind, 0);
  if (kind == kKindSecond && call_IsChannelHeld() && trk_IsAffiliated()) trk_ChangeHeldSet(1);
  TrkHuntStopRequest request{kind, remaining > TRK_NC_MIN_WAIT_MS ? remaining : TRK_NC_MIN_WAIT_MS};
  void* args = sys_PostCall(
      TASK_CP,
      [](void* a) {
        TrkHuntStopRequest r;
        std::memcpy(&r, a, sizeof r);
        trk_HuntStop(r);
      },
      sizeof request);
  std::memcpy(args, &request, sizeof request);
  sys_PostCommit(TASK_CP);
}

void EnterSettle() {
  if (!trk_IsIspQueueBusy()) return Feed(TRK_NC_EV_SETTLED);
  GuardStart(TRK_NC_SETTLE_RECHECK_MS);
}

void EnterComplete() {
  loc_TransportStop();
  path_NotifyEventListeners(kPathChangeStarted);
  const uint16_t type = trk_GetCurrentNetworkType();
  if (type == 0 || type == 2 || type == 6) trk_NotifyGroupComplete();
  path_NotifyEventListeners(kPathChangeDone);
  Feed(TRK_NC_EV_DONE);
}

/// Shutdown hook ///

void ShutdownPosted(void* args) {
  PathHookDone done = nullptr;
  std::memcpy(&done, args, sizeof done);
  trk_SubmitNetworkChange(kKindShutdown, done, 0, 0);
}

void ShutdownHook(PathHookDone done) {
  void* args = sys_PostCall(TASK_PERS, ShutdownPosted, sizeof done);
  std::memcpy(args, &done, sizeof done);
  sys_PostCommit(TASK_PERS);
}

bool Busy() { return g.machine.state != TRK_NC_IDLE; }

// The trunked predicate without the channel's own type.
bool TrunkedPredicate(uint32_t kind, uint16_t channel, uint8_t force) {
  if (kind == kKindShutdown) return true;
  if (kind > kKindSecond) {
    log_Error(TRK_LOG_NC_TRUNKED_KIND, HAL_HERE(), kind, 0);
    return false;
  }
  if (kind == kKindSelect && force != 0) return true;
  if (kind == kKindSecond) return call_IsChannelHeld() && pers_NetScanTrunkedSide();
  if (channel == TRK_CHANNEL_NONE) return true;
  if (!db_IsInstanceOpen(1)) SYS_FATAL(1, channel);
  if (cfg_GetChannelNetworkRaw(channel) == trk_GetCurrentNetworkIndex()) return false;
  const uint16_t type = trk_GetCurrentNetworkType();
  switch (type) {
    case 3:
      if (cfg_GetChannelNetworkType(channel) != 3) return true;
      return !trk_IsSameSystemAsCurrent(channel);
    case 0:
    case 1:
    case 2:
    case 6:
      return true;
    default:
      log_Error(TRK_LOG_NC_TRUNKED_TYPE, HAL_HERE(), type, 0);
      return false;
  }
}

}  // namespace

void trk_SubmitNetworkChange(uint32_t kind, TrkNcCallback callback, uint8_t force, uint16_t channel) {
  // 1. The completion slot.
  if (g.slots[0] == nullptr) {
    g.slots[0] = callback;
  } else if (g.slots[1] == nullptr) {
    g.slots[1] = callback;
  } else {
    SYS_FATAL(kind, 0);
  }
  // 2. The pending kind. While the shutdown's change runs, every request
  // only waits for it: a second kind would turn the power-down's stop into
  // one that leaves the radio registered.
  const bool busy = Busy();
  if (busy && g.pending_kind == kKindShutdown) return;
  if (kind != kKindSelect) {
    g.pending_kind = kind;
  } else if (!busy) {
    g.pending_kind = kKindSelect;
  } else if (g.pending_kind == kKindSecond) {
    g.pending_kind = kKindSelect;
    return Feed(TRK_NC_EV_NEW_REQUEST);
  } else {
    SYS_FATAL(0, g.machine.state);
  }
  // 3.
  if (!trk_IsNetworkChangeNeeded(kind, channel, force)) return Feed(TRK_NC_EV_DONE);
  if (call_IsSelectionHeld()) call_MarkRefresh();
  Feed(busy ? TRK_NC_EV_NEW_REQUEST : TRK_NC_EV_NEEDED);
}

bool trk_IsNetworkChangeNeeded(uint32_t kind, uint16_t channel, uint8_t force) {
  const uint16_t type = trk_GetCurrentNetworkType();
  if (type == 3) return TrunkedPredicate(kind, channel, force);
  if (type == 4 || type == 5) return false;
  switch (kind) {
    case kKindShutdown:
      return true;
    case kKindSecond:
      return TrunkedPredicate(kind, channel, force);
    case kKindSelect:
      return force != 0 || call_IsSelectionHeld() || channel != trk_GetCurrentChannelIndex();
    default:
      log_Error(TRK_LOG_NC_KIND, HAL_HERE(), g.machine.state, kind);
      return false;
  }
}

bool trk_IsChangeToTrunkedNeeded(uint32_t kind, uint16_t channel, uint8_t force) {
  return TrunkedPredicate(kind, channel, force) && cfg_GetChannelNetworkType(channel) == 3;
}

void trk_NcPrepared() { Feed(TRK_NC_EV_RELEASED); }

void trk_NcPostSwitched() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { Feed(TRK_NC_EV_SWITCHED); });
}

void trk_NcPostSettled() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { Feed(TRK_NC_EV_SETTLED); });
}

void trk_NcOnTimeout() {
  if (g.machine.state != TRK_NC_PREPARE && path_IsShuttingDown() == 0)
    log_Error(TRK_LOG_NC_LATE_GUARD, HAL_HERE(), g.machine.state, 0);
  Feed(TRK_NC_EV_GUARD);
}

void trk_NetworkChangeHookRegister() {
  if (g.hook_registered) return;
  g.hook_registered = true;
  path_AddShutdownHook(ShutdownHook);
}

void trk_NetworkChangeInit() {
  g.pending_kind = 0;
  GuardDelete();
  g.slots[0] = nullptr;
  g.slots[1] = nullptr;
  if (g.started) return;
  g.started = true;
  sm_CellStart(&g.machine, kMachine);
}

bool trk_IsNetworkChangeStarted() { return g.started; }

uint32_t trk_NetworkChangeState() { return g.machine.state; }
uint32_t trk_NetworkChangePendingKind() { return g.pending_kind; }
void trk_NetworkChangeDispatch(uint32_t event) { Feed(event); }

// The machine as a fresh power-up finds it. The timer of a previous boot
// belongs to that boot's heap: forgotten, not deleted.
void trk_NetworkChangePowerUp() { g = {}; }

void trk_NetworkChangeTestSetState(uint32_t state, uint32_t pending_kind) {
  g.machine.state = state;
  g.pending_kind = pending_kind;
}
