#include "pers/status/location_trigger.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/call_requests.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/selected_channel.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_zones.h"

namespace {

struct State {
  uint32_t state;
  uint8_t armed;
  uint8_t forced;
  uint8_t hold;
  SwTimer* timer;
  SwStartCount starts;
  uint32_t wait_ms;
  uint32_t interval_ms;
  uint32_t channel_kind;
};
State g;

void OnTimerExpired(void* args) {
  if (!sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(args))) return;
  pers_LocTriggerTick();
}

// Timer context: only reads the count and posts it.
void TimerExpired() { sys_PostValue(TASK_PERS, OnTimerExpired, sys_StartCountNow(&g.starts)); }

void StartTimer(uint32_t ms) {
  if (g.timer == nullptr) return;  // not armed: nothing to re-check
  sys_StartCountBump(&g.starts);
  sys_TimerStart(g.timer, ms);
}

void StopTimer() {
  sys_StartCountBump(&g.starts);
  if (g.timer != nullptr) sys_TimerStop(g.timer);
}

void EndOfActivity() {
  loc_TriggerReportDone();
  g.state = PERS_TRIGGER_IDLE;
}

uint16_t RequestChannel() {
  if (g.forced != 0) return PERS_TRIGGER_FORCED_CHANNEL;
  const LocChannelRecord record = loc_CurrentChannelRecord();
  if (record.kind == 3) return cfg_ChannelIndexToId(record.channel);
  if (record.kind == 4) {
    SessionSummary s{};
    if (call_GetSessionSummary(&s) != 0 && s.trunked != 0 && s.address == record.channel)
      return cp_SelectedChannelGet();
    uint16_t home = 0;
    if (cfg_GetListHomeEntry(record.channel, &home)) return cfg_ChannelIndexToId(home);
  }
  return cp_SelectedChannelGet();
}

void SendRequest(const LocTriggerEntry* entry) {
  uint8_t* b = pers_ReplyAlloc(PERS_MSG_TRIGGER_REQUEST, PERS_TRIGGER_REQUEST_BYTES, sys_LocalNodeId(),
                               PERS_TRIGGER_REQUEST_PORT);
  if (!loc_FillReportRequest(b, entry)) {
    sys_Free(b);  // no report is due: dropped without a word
    return;
  }
  const uint16_t channel = RequestChannel();
  sys_PutBe16(b + 16, channel);
  sys_PutBe16(b + 28, PERS_TRIGGER_REQUEST_WORD28);
  pers_ReplySend(b);
  g.channel_kind = cfg_GetChannelSubtype(channel);
  g.state = PERS_TRIGGER_SENT;
}

}  // namespace

void pers_LocTriggerArm() {
  if (g.timer == nullptr) g.timer = sys_TimerCreateFn(TimerExpired);
  g.armed = loc_TriggerEnabled() ? 1 : 0;
  g.forced = loc_TriggerForced() ? 1 : 0;
}

void pers_LocTriggerDisarm() {
  g.state = PERS_TRIGGER_IDLE;
  sys_StartCountBump(&g.starts);
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  g.armed = 0;
}

void pers_LocTriggerTimes(uint32_t wait_s, uint32_t interval_s) {
  g.wait_ms = wait_s * 1000;
  g.interval_ms = interval_s * 1000;
}

void pers_LocTriggerTick() {
  if (g.state != PERS_TRIGGER_IDLE && g.state != PERS_TRIGGER_WAITING) return;
  g.state = PERS_TRIGGER_IDLE;
  loc_TriggersEvaluate();
}

void pers_LocTriggerActivity(uint32_t kind, uint32_t on) {
  switch (kind) {
    case 1:
      if (on != 0 && g.state == PERS_TRIGGER_SENT) g.state = PERS_TRIGGER_ACTIVE_AFTER;
      return;
    case 2:
      if (on != 0) EndOfActivity();
      loc_TriggerRearm();
      return;
    case 3:
      if (on != 0 && (g.state == PERS_TRIGGER_SENT || g.state == PERS_TRIGGER_ACTIVE_AFTER)) {
        StopTimer();
        if (loc_TriggerAcceptWait(g.wait_ms)) {
          g.state = PERS_TRIGGER_WAITING;
          StartTimer(g.wait_ms);
          return;
        }
        EndOfActivity();  // the wait is refused: as an end of activity
      }
      loc_TriggerRearm();
      return;
    case 4:
      if (on != 0) {
        StopTimer();
        EndOfActivity();
      }
      loc_TriggerRearm();
      return;
    default:
      return;
  }
}

void pers_LocTriggerSourceKinds(const LocTriggerEntry* entries, uint32_t n, const uint8_t* record_a,
                                const uint8_t* record_b) {
  for (uint32_t i = 0; i < n; ++i) {
    const LocTriggerEntry entry = entries[i];
    if (entry.kind < 13 || entry.kind > 15) continue;
    uint8_t a[LOC_SOURCE_RECORD_BYTES];
    uint8_t b[LOC_SOURCE_RECORD_BYTES];
    std::memcpy(a, record_a, sizeof a);
    std::memcpy(b, record_b, sizeof b);
    loc_TriggerCheck(&entry, g.interval_ms, a, b);
  }
  loc_TriggersEvaluate();
}

void pers_LocTriggerEvaluate(const LocTriggerEntry* entry) {
  if (g.state != PERS_TRIGGER_IDLE) return;
  if (g.armed != 0 && (g.forced != 0 || loc_CurrentChannelValue() == loc_ActivityChannelValue())) {
    StopTimer();
    if (entry->kind == 14 || entry->kind == 15) {
      SendRequest(entry);
    } else {
      log_Error(PERS_LOG_TRIGGER_KIND, HAL_CALLER(), entry->kind, entry->value);
    }
    return;
  }
  StartTimer(PERS_TRIGGER_RECHECK_MS);
}

uint32_t pers_LocTriggerHold() {
  const uint32_t level = call_ArbiterWinnerPriority();
  if (g.state != PERS_TRIGGER_IDLE && level > PERS_TRIGGER_HOLD_LEVEL) {
    g.hold = 1;
    return 1;
  }
  if (g.hold != 0) {
    g.hold = 0;
    if (level != PERS_TRIGGER_HOLD_LEVEL) g.state = PERS_TRIGGER_IDLE;
  }
  if (g.state == PERS_TRIGGER_IDLE) {
    g.hold = level > PERS_TRIGGER_HOLD_LEVEL ? 1 : 0;
    if (g.hold != 0) return 1;
  }
  return g.state != PERS_TRIGGER_IDLE ? 1 : 0;
}

uint32_t pers_LocTriggerState() { return g.state; }
uint8_t pers_LocTriggerArmed() { return g.armed; }
uint32_t pers_LocTriggerChannelKind() { return g.channel_kind; }

void pers_EventStub(uint32_t) {}

PersTriggerView pers_LocTriggerView() {
  return {g.state,
          g.armed,
          g.forced,
          g.hold,
          g.timer != nullptr,
          g.timer != nullptr && sys_TimerActive(g.timer),
          g.wait_ms,
          g.interval_ms,
          g.channel_kind};
}

void pers_LocTriggerTestReset() { g = {}; }
