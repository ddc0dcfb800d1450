#include "calls/supervision.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "core/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kStateRaised = 10;
constexpr uint32_t kStateCleared = 11;
constexpr uint8_t kOwnPort = 2;
constexpr uint32_t kAlarmSize = 20;
constexpr uint32_t kPongSize = SUPERVISION_PONG_BYTES;
constexpr uint8_t kCodeplug = 1;

struct ActivitySupervision {
  uint32_t periodMs;
  uint8_t reportFlag;
  SwTimer* waitTimer;
  SwTimer* graceTimer;
  SwStartCount waitStarts;
  SwStartCount graceStarts;
  uint8_t alarmReported;
  uint8_t graceRunning;
};
ActivitySupervision g;

bool Running(SwTimer* t) { return t != nullptr && sys_TimerIsRunning(t) != 0; }

void SendAlarm(uint32_t state) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(kAlarmSize));
  auto* b = reinterpret_cast<uint8_t*>(m);
  std::memset(b, 0, kAlarmSize);
  m->size = kAlarmSize;
  m->kind = MSG_KIND_HEAP_BUILT;
  b[8] = sys_LocalNodeId();
  b[9] = kOwnPort;
  b[10] = sys_LocalNodeId();
  b[11] = kOwnPort;
  sys_PutBe32(b + 12, state);
  sys_PutBe16(b + 16, g.reportFlag);
  sys_SendMessage(TASK_PERS, CALL_MSG_SUPERVISION, m);  // frees m
}

void WaitExpired(void* args);
void GraceExpired(void* args);
// Timer context: only posts the expiry with the count it was started with.
void WaitFired(uint32_t*) { sys_PostValue(TASK_PERS, WaitExpired, sys_StartCountNow(&g.waitStarts)); }
void GraceFired(uint32_t*) { sys_PostValue(TASK_PERS, GraceExpired, sys_StartCountNow(&g.graceStarts)); }

void Indicator(uint32_t value) { pers_PostIndicatorEvent(CALL_SUPERVISION_INDICATOR, value); }

void WaitExpired(void* args) {
  if (!sys_StartCountCurrent(&g.waitStarts, sys_ValueOf<uint32_t>(args))) return;
  if (g.alarmReported == 0) {
    SendAlarm(kStateRaised);
    g.alarmReported = 1;
  }
  if (g.graceRunning != 0) {
    sys_SendEvent(TASK_PERS, CALL_EVT_SUPERVISION_END, 0);
    return;
  }
  g.graceRunning = 1;
  if (g.graceTimer == nullptr) g.graceTimer = sys_TimerCreateArg(GraceFired, 0);
  sys_StartCountBump(&g.graceStarts);
  sys_TimerStart(g.graceTimer, CALL_SUPERVISION_GRACE_MS);
  Indicator(0);
}

void GraceExpired(void* args) {
  if (!sys_StartCountCurrent(&g.graceStarts, sys_ValueOf<uint32_t>(args))) return;
  if (call_SupervisionArm(CALL_SUPERVISION_REARM_MS)) Indicator(1);
}

void StopTimer(SwTimer* t, SwStartCount* starts) {
  if (t != nullptr && sys_TimerIsRunning(t) != 0) (void)sys_TimerStop(t);
  sys_StartCountBump(starts);
}

void EventPosted(void* args) { call_SupervisionEvent(sys_ValueOf<uint32_t>(args)); }
// Runs in the notifying task with the listener list's mutex held: only posts.
void Listener(uint32_t event) { sys_PostValue(TASK_PERS, EventPosted, event); }

}  // namespace

void call_SupervisionStart() {
  g.alarmReported = 0;
  g.graceRunning = 0;
  if (db_IsInstanceOpen(kCodeplug)) {
    uint16_t seconds = 0;
    uint8_t flag = 0;
    const bool read = db_ReadArray(nullptr, CALL_FIELD_SUPERVISION_PERIOD, 0, 1, DB_ARRAY_U16, &seconds, 0) == 1 &&
                      db_ReadArray(nullptr, CALL_FIELD_SUPERVISION_REPORT, 0, 1, DB_ARRAY_BYTES, &flag, 0) == 1;
    if (read) {
      g.periodMs = seconds * 1000u;
      g.reportFlag = flag == 1 ? 1 : 0;
    }
  }
  if (g.periodMs == 0) return;
  if (path_AddEventListener(Listener) == 0) log_Error(CALL_LOG_SUPERVISION_LISTENER, HAL_HERE(), 0, 0);
}

bool call_SupervisionArm(uint32_t ms) {
  if (ms == 0 || Running(g.graceTimer) || Running(g.waitTimer)) return false;
  if (g.waitTimer == nullptr) g.waitTimer = sys_TimerCreateArg(WaitFired, 0);
  sys_StartCountBump(&g.waitStarts);
  sys_TimerStart(g.waitTimer, ms);
  return true;
}

void call_SupervisionEvent(uint32_t event) {
  switch (event) {
    case CALL_PATH_EVENT_START:
      (void)call_SupervisionArm(g.periodMs);
      break;
    case CALL_PATH_EVENT_REARM:
      if (call_SupervisionArm(CALL_SUPERVISION_REARM_MS)) Indicator(1);
      break;
    case CALL_PATH_EVENT_STOP:
      StopTimer(g.waitTimer, &g.waitStarts);
      StopTimer(g.graceTimer, &g.graceStarts);
      if (g.alarmReported != 0) {
        SendAlarm(kStateCleared);
        g.alarmReported = 0;
      }
      g.graceRunning = 0;
      Indicator(1);
      break;
    default:
      break;
  }
}

void call_HandleSupervisionPing() {
  uint8_t m[kPongSize] = {};
  const TaskMessage head = {static_cast<uint16_t>(kPongSize), CALL_MSG_SUPERVISION_PONG, 0};
  std::memcpy(m, &head, sizeof head);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

SupervisionView call_SupervisionView() {
  return {g.periodMs, g.reportFlag, g.alarmReported, g.graceRunning, g.waitStarts.stale + g.graceStarts.stale};
}

void call_SupervisionTestPostWaitExpiry() { WaitFired(nullptr); }

void call_SupervisionTestReset() {
  path_RemoveEventListener(Listener);
  if (g.waitTimer != nullptr) sys_TimerDelete(&g.waitTimer);
  if (g.graceTimer != nullptr) sys_TimerDelete(&g.graceTimer);
  g = {};
}
