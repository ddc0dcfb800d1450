#include "pers/trunked/call_mark.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "calls/emergency/exclusive_level.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/radio_state.h"
#include "pers/status/status_event.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kCodeSet = 0;
constexpr uint32_t kCodeCleared = 1;

struct State {
  uint8_t mark_set;
  SwTimer* hang_timer;
  SwStartCount hang_starts;
};
State g;

bool CallReport() { return pers_SharedStateSnapshotGet()->CallReport != 0; }

// The mark is kept only for a tracked network of raw subtype 3.
bool MarkedNetwork() {
  uint16_t network = 0;
  return call_GetTrackedNetwork(&network) && cfg_GetNetworkSubtypeRaw(network) == CALL_MARK_SUBTYPE;
}

void SetMark() {
  trk_PostCallMark(1);
  if (CallReport()) pers_SendStatusEvent(CALL_MARK_CATEGORY, kCodeSet, 0, 0);
}

void OnHangExpired(void* args) {
  uint32_t posted;
  std::memcpy(&posted, args, sizeof posted);
  if (!sys_StartCountCurrent(&g.hang_starts, posted)) return;
  if (g.mark_set == 0 && g.hang_timer != nullptr) pers_CallMarkClear();
}

// Timer context: only reads the count and posts it.
void HangExpired() {
  const uint32_t count = sys_StartCountNow(&g.hang_starts);
  void* args = sys_PostCall(TASK_PERS, OnHangExpired, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_PERS);
}

bool HangRunning() { return g.hang_timer != nullptr && sys_TimerActive(g.hang_timer); }

}  // namespace

void pers_CallMarkConnected(uint32_t outgoing) {
  if (!MarkedNetwork()) return;
  if (pers_IsTrunkedScopeUnregistered()) cp_SeqToneHookPost(1);
  if (outgoing != 0) SetMark();
  g.mark_set = 1;
}

void pers_CallMarkHold(uint32_t set) {
  sys_StartCountBump(&g.hang_starts);
  if (HangRunning()) sys_TimerStop(g.hang_timer);
  else if (g.hang_timer != nullptr) sys_TimerDelete(&g.hang_timer);
  if (set != 0) SetMark();
}

void pers_CallMarkHangStart() {
  if (!MarkedNetwork()) return;
  cp_SeqToneHookPost(0);
  const uint32_t hang_ms = trk_GetCallMarkHangMs();
  if (hang_ms == 0) return;
  if (g.hang_timer == nullptr) g.hang_timer = sys_TimerCreateFn(HangExpired);
  sys_StartCountBump(&g.hang_starts);
  sys_TimerStart(g.hang_timer, hang_ms);
}

void pers_CallMarkClear() {
  trk_PostCallMark(0);
  pers_SendStatusEvent(CALL_MARK_CATEGORY, kCodeCleared, 0, 0);
  if (CallReport()) cp_ExclusiveRequestPost(call_ExclusiveLevelGet());
}

void pers_CallMarkReset() {
  const uint32_t hang_ms = trk_GetCallMarkHangMs();
  // Without a hang time nothing else would clear a mark a connected call set.
  if ((hang_ms != 0 && !HangRunning()) || (hang_ms == 0 && g.mark_set != 0)) pers_CallMarkClear();
  g.mark_set = 0;
  if (pers_IsTrunkedScopeUnregistered()) cp_SeqToneHookPost(0);
}

void pers_CallMarkDetach() {
  sys_StartCountBump(&g.hang_starts);
  if (g.hang_timer != nullptr) sys_TimerDelete(&g.hang_timer);
  g.mark_set = 0;
}

CallMarkView pers_CallMarkTestView() {
  return {g.mark_set, g.hang_timer != nullptr, HangRunning(), g.hang_starts.stale};
}

void pers_CallMarkTestReset() { g = State{}; }
