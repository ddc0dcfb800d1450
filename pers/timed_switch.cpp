#include "pers/timed_switch.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "pers/pers_post.h"
#include "pers/relay_state.h"
#include "pers/core/pers_startup.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_event_report.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

struct Switch {
  uint8_t initialised;
  uint8_t started;
  uint8_t enabled;
  uint32_t interval_ms;
  uint8_t on;
  uint8_t suspended;
  uint8_t keep;
  uint32_t last_request;
  uint32_t kind = PERS_SWITCH_KIND_TIMED;
  SwTimer* timer;
};
Switch g = {};

void StoreOn() {
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing to keep yet
  nv_Write(PERS_SWITCH_NV_ITEM, &g.on, 1);
  nv_EndUpdate(nullptr);
}

void Report() {
  if (!pers_IsRunning()) return;
  const ScpEventReport r = {PERS_SWITCH_EVENT_CODE, g.on, 0xFFFFFFFFu};
  scp_PostEventReport(&r);
}

// On the PERS task: the return timer ran out, or the relay left its lapsed
// phase.
void ReturnCheck(void*) {
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  if (!g.on && g.last_request != PERS_SWITCH_REQUEST_OFF && pers_RelayNotLapsed()) pers_SwitchSet(1, 1);
}

// Timer context: the check runs on the PERS task.
void ReturnTimerFired() { sys_PostCallNoArgs(TASK_PERS, ReturnCheck); }

void OnRequest(void* args) {
  PersSwitchRequest r;
  std::memcpy(&r, args, sizeof r);
  g.last_request = r.on ? PERS_SWITCH_REQUEST_ON : PERS_SWITCH_REQUEST_OFF;
  const uint8_t on = r.on ? 1 : 0;
  if (!g.started || !g.enabled || on == g.on) return;
  pers_SwitchSet(on, 1);
  if (on || r.value == -1) return;
  alignas(8) uint8_t buf[PERS_SWITCH_OFF_VALUE_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  m->size = PERS_SWITCH_OFF_VALUE_SIZE;
  m->id = PERS_MSG_SWITCH_OFF_VALUE;
  sys_PutBe16(buf + MSG_OFF_VALUE_AT_VALUE, static_cast<uint16_t>(r.value));
  pers_PostToPers(m);
}

}  // namespace

void pers_SwitchInitWith(uint8_t enabled, uint32_t interval_ms, uint8_t serial_source, uint32_t hold_ms) {
  g.started = 0;
  g.initialised = 0;
  g.enabled = enabled ? 1 : 0;
  if (g.enabled) {
    g.kind = PERS_SWITCH_KIND_TIMED;
    g.interval_ms = interval_ms;
    uint8_t on = 0;
    g.on = nv_Read(PERS_SWITCH_NV_ITEM, &on, 1) ? on : 1;
  }
  pers_RelayInitWith(g.enabled, serial_source, hold_ms);
  g.initialised = 1;
}

// Without instance 1 (one that failed validation) the radio still has to
// reach service mode: the switch and the relay stay off instead of stopping
// the system.
void pers_SwitchInit() {
  g.started = 0;
  g.initialised = 0;
  if (!db_IsInstanceOpen(1)) {
    g.enabled = 0;
    log_Error(PERS_SWITCH_LOG_NO_CODEPLUG, HAL_HERE(), 1, 0);
    pers_RelayInit(0);
    return;
  }
  g.enabled = db_ReadField(nullptr, PERS_SWITCH_ENABLE_FIELD, 0, 0, 32, 0, 0) & 1;
  if (g.enabled) {
    g.kind = PERS_SWITCH_KIND_TIMED;
    const uint32_t interval_s = db_ReadField(nullptr, PERS_SWITCH_INTERVAL_FIELD, 0, 0, 32, 0, 0);
    g.interval_ms = static_cast<uint16_t>(interval_s) * 1000u;
    uint8_t on = 0;
    g.on = nv_Read(PERS_SWITCH_NV_ITEM, &on, 1) ? on : 1;
  }
  pers_RelayInit(g.enabled);
  g.initialised = 1;
}

void pers_SwitchStart() {
  if (!g.initialised || !g.enabled) return;
  if (!(g.on && g.keep)) {
    if (g.last_request == PERS_SWITCH_REQUEST_OFF) {
      g.on = 0;
    } else if (!g.keep) {
      g.on |= g.interval_ms != 0 ? 1 : 0;
    }
  }
  StoreOn();
  if (!g.on) pers_SwitchTimerStart();
  pers_SendStatusEvent(PERS_SWITCH_STATUS_CATEGORY, g.on ? 0 : 1, 0, 0);
  Report();
  pers_RelayStart();
  g.started = 1;
}

void pers_SwitchSet(uint8_t on, uint8_t notify) {
  g.on = on;
  StoreOn();
  pers_SendStatusEvent(PERS_SWITCH_STATUS_CATEGORY, on ^ 1u, 0, notify);
  Report();
  pers_RelayReport(PERS_RELAY_REASON_CHANGE);
}

void pers_SwitchRequestPost(const PersSwitchRequest* request) {
  void* args = sys_PostCall(TASK_PERS, OnRequest, sizeof(PersSwitchRequest));
  std::memcpy(args, request, sizeof(PersSwitchRequest));
  sys_PostCommit(TASK_PERS);
}

uint32_t pers_SwitchResume(uint32_t how) {
  if (!g.enabled || (g.suspended && how != 1)) return how ^ 1;
  g.suspended = 0;
  pers_SwitchSet(1, how != 1 ? 1 : 0);
  return 0;
}

void pers_SwitchOff(uint32_t how) {
  if (!g.enabled) return;
  if (!((g.on && (how != 0 || g.kind == PERS_SWITCH_KIND_TIMED)) || (!g.on && how == 2))) return;
  pers_SwitchSet(0, 0);
  if (how != 2) {
    pers_SwitchTimerStart();
  } else {
    g.suspended = 1;
    if (g.timer != nullptr) sys_TimerStop(g.timer);
  }
}

void pers_SwitchActivity(const TaskMessage* message) {
  if (message->size < 16) return;
  if (sys_GetBe32(reinterpret_cast<const uint8_t*>(message) + 12) != 0) return;
  if (!g.enabled || g.on || g.suspended || g.timer == nullptr || !sys_TimerIsRunning(g.timer)) return;
  sys_TimerStart(g.timer, g.interval_ms);
}

void pers_SwitchTimerStart() {
  if (g.interval_ms == 0 || g.on || g.suspended) return;
  if (g.timer == nullptr) g.timer = sys_TimerCreate(ReturnTimerFired);
  sys_TimerStart(g.timer, g.interval_ms);
}

void pers_SwitchReturnCheckPost() {
  if (g.interval_ms != 0 && g.timer == nullptr) sys_PostCallNoArgs(TASK_PERS, ReturnCheck);
}

uint8_t pers_SwitchIsOn() { return g.on; }
uint8_t pers_SwitchIsSuspended() { return g.suspended; }
uint8_t pers_SwitchIsEnabled() { return g.enabled; }
void pers_SwitchKeepSet(uint8_t flag) { g.keep = flag; }
void pers_SwitchKindSet(uint32_t kind) { g.kind = kind; }

void pers_SwitchTestReset() { g = Switch{}; }

void sys_IntervalServiceInit() { pers_SwitchInit(); }
void sys_IntervalServiceSetFlag(uint8_t flag) { pers_SwitchKeepSet(flag); }
uint32_t sys_IntervalServiceFlag() { return pers_SwitchIsOn(); }
void sys_IntervalServiceStep() { pers_SwitchStart(); }
bool sys_IntervalServiceIsIdle() { return pers_SwitchIsSuspended() != 0; }
bool sys_IntervalServiceIsActive() { return pers_SwitchIsOn() != 0; }
void sys_IntervalServiceStart(uint32_t value) { (void)pers_SwitchResume(value); }
void sys_IntervalServiceOnMode(uint32_t value) { pers_SwitchOff(value); }
void sys_IntervalServiceMessage1C71(TaskMessage* m) { pers_SwitchActivity(m); }
void sys_IntervalServiceInputPost(const PersSwitchRequest* request) { pers_SwitchRequestPost(request); }
