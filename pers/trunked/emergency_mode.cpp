#include "pers/trunked/emergency_mode.h"

#include "calls/arbiter/activity_arbiter.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/emergency/emergency_cycle.h"
#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg_forms.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/netscan/net_scan_queries.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/trunked_call_steps.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_network.h"
#include "trunking/group_crypto_state.h"
#include "trunking/selected_group.h"
#include "trunking/activity_links.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint32_t kFieldEmergencyAllowed = 0x1C809;  // network, 1 bit: the toggle may set the flag
constexpr uint32_t kGroupOffset = 40;                 // event 42018: u16 talkgroup
constexpr uint32_t kIntentCancel = 2;
constexpr uint32_t kToggleOn = 5;
constexpr uint32_t kToggleOff = 6;
constexpr uint8_t kReplyPort = 2;
constexpr uint32_t kResultIgnored = 4;
constexpr uint32_t kResultRetry = 5;

struct State {
  uint8_t flag;
  uint8_t toggle;
  uint32_t state;
  SwTimer* window;
  SwStartCount windowStarts;
  SwTimer* retry;
  SwStartCount retryStarts;
  uint16_t handle;
};
State g;
void SendNoticeOwn(uint32_t, const TaskMessage*) {}
PersEmergencySendNoticeFn g_send_notice = SendNoticeOwn;
PersService6Fn g_service6 = trk_RequestServiceType6;

void Send(uint32_t task, const uint8_t* bytes) {
  pers_EmergencyModeSend(task, reinterpret_cast<const TaskMessage*>(bytes));
}

void Head(uint8_t* b, uint16_t size, uint16_t id) { *reinterpret_cast<TaskMessage*>(b) = {size, id, 0}; }

/// Timers ///

void OnWindowExpired(void* args);
void OnRetryExpired(void* args);

void DeleteTimer(SwTimer** timer, SwStartCount* starts) {
  sys_StartCountBump(starts);
  if (*timer != nullptr) sys_TimerDelete(timer);
  *timer = nullptr;
}

void OnWindowExpired(void* args) {
  if (!sys_StartCountCurrent(&g.windowStarts, pers_PostedCopy<uint32_t>(args))) return;
  DeleteTimer(&g.window, &g.windowStarts);
}

/// Steps ///

void Fail() {
  g.state = EMERGENCY_MODE_FAILED;
  call_SessionAbort();
}

void OnResult(void* args);
constexpr ServiceRequest kRequest = {pers_EmergencyModeServiceResult, EMERGENCY_MODE_SERVICE, 1};

void RequestStep() {
  DeleteTimer(&g.retry, &g.retryStarts);
  if (g.state != EMERGENCY_MODE_ARMED) return;
  g.state = EMERGENCY_MODE_REQUESTED;
  call_ArbiterRequestService(&kRequest);
}

void OnRetryExpired(void* args) {
  if (!sys_StartCountCurrent(&g.retryStarts, pers_PostedCopy<uint32_t>(args))) return;
  RequestStep();
}

bool WindowRunning() { return g.window != nullptr && sys_TimerIsRunning(g.window) != 0; }

void OnResult(void* args) {
  const ServiceResult r = pers_PostedCopy<ServiceResult>(args);
  if (g.state == EMERGENCY_MODE_ARMED) return;
  if (g.state != EMERGENCY_MODE_REQUESTED) return Fail();
  switch (r.value) {
    case kResultIgnored:
      return;
    case kResultRetry:
      if (!pers_IsTrunkedScope() || !WindowRunning()) return Fail();
      g.state = EMERGENCY_MODE_ARMED;
      if (g.retry == nullptr) {
        g.retry = sys_TimerCreate([] { pers_PostCopy(OnRetryExpired, sys_StartCountNow(&g.retryStarts)); });
        sys_StartCountBump(&g.retryStarts);
        sys_TimerStart(g.retry, EMERGENCY_MODE_RETRY_MS);
      }
      return;
    case ARBITER_SERVICE_REFUSED:
      g.state = EMERGENCY_MODE_PROCEED;
      call_SessionProceed();
      return;
    default:
      return Fail();
  }
}

void OnGroupEvent(void* args) {
  const TrkEvent e = pers_PostedCopy<TrkEvent>(args);
  if (trk_EventRead(&e, kGroupOffset, 2) != trk_GetSelectedGroupId() || !call_EmergencyIsBusy()) return;
  alignas(8) uint8_t b[16] = {};
  Head(b, sizeof b, EMERGENCY_MSG_INTENT);
  b[8] = sys_LocalNodeId();
  b[10] = sys_LocalNodeId();
  sys_PutBe32(b + 12, kIntentCancel);
  Send(TASK_PERS, b);
}

// Bus context: the event is copied to the PERS task.
void GroupEventAdapter(const TrkEvent* e) { pers_PostCopy(OnGroupEvent, *e); }

}  // namespace

void pers_SetEmergencyFlag(uint8_t flag) {
  alignas(8) uint8_t b[MSG_EVENT_BYTES];
  sys_EventPut(b, PERS_MSG_EMERGENCY_FLAG, flag);
  Send(TASK_CP, b);
  g.flag = flag;
  if (flag != 0) {
    alert_ConditionClear(ALERT_CONDITION_8);
    trk_GroupOverrideApply();
  } else {
    trk_GroupOverrideRemove();
  }
}

uint8_t pers_GetEmergencyFlag() { return g.flag; }
uint8_t pers_GetEmergencyToggle() { return g.toggle; }

void pers_EmergencyToggle(uint32_t action, uint8_t arg, uint8_t node, uint8_t port) {
  if (action == 0) g.toggle = 0;
  else if (action == 1) g.toggle = 1;
  else if (action == 2) g.toggle = g.toggle != 0 ? 0 : 1;
  const uint8_t allowed = static_cast<uint8_t>(cfg_Read(kFieldEmergencyAllowed, trk_GetCurrentNetworkIndex(), 1));
  const uint8_t flag = g.toggle != 0 && allowed != 0 ? 1 : 0;
  pers_SetEmergencyFlag(flag);
  if (flag != 0) pers_EmergencyRequestService6(false, true, nullptr);
  alignas(8) uint8_t b[PERS_TOGGLE_REPLY_BYTES];
  sys_AddressedPut(b, sizeof b, PERS_MSG_EMERGENCY_TOGGLE_REPLY, MSG_KIND_PLAIN,
                   {node, port, sys_LocalNodeId(), kReplyPort});
  b[PERS_TOGGLE_REPLY_AT_TOGGLE] = g.toggle;
  b[PERS_TOGGLE_REPLY_AT_ARG] = arg;
  Send(TASK_PERS, b);
}

void pers_EmergencyToggleRequest(TaskMessage* m) {
  if (m->size < 16) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t action = sys_GetBe32(b + 12);
  if (action != kToggleOn && action != kToggleOff) return;
  pers_EmergencyToggle(action == kToggleOn ? 1 : 0, 1, b[8], b[9]);
}

void pers_EmergencyModeStart() {
  trk_ResetActivityLinks();
  pers_ActivitySetScanBoost(EMERGENCY_MODE_SCAN_BOOST);
  g.state = EMERGENCY_MODE_STARTED;
  pers_SetEmergencyFlag(1);
  if (g.handle != 0) return;
  g.handle = trk_EventHandleAlloc();
  if (!trk_EventSubscribe(GroupEventAdapter, EMERGENCY_MODE_GROUP_EVENT, g.handle))
    log_Error(PERS_LOG_EMERGENCY_SUBSCRIBE, HAL_HERE(), EMERGENCY_MODE_GROUP_EVENT, g.handle);
}

void pers_EmergencyModeArm() {
  if (pers_IsTrunkedScope() && g.window == nullptr) {
    g.window = sys_TimerCreate([] { pers_PostCopy(OnWindowExpired, sys_StartCountNow(&g.windowStarts)); });
    sys_StartCountBump(&g.windowStarts);
    sys_TimerStart(g.window, EMERGENCY_MODE_WINDOW_MS);
  }
  if (!trk_IsP25DigitalActive()) {
    call_SessionProceed();
    return;
  }
  g.state = EMERGENCY_MODE_ARMED;
  pers_PostCopy([](void*) { RequestStep(); }, uint8_t{0});
}

void pers_EmergencyModeWithdraw() {
  const uint32_t service = EMERGENCY_MODE_SERVICE;
  call_ArbiterWithdrawService(&service);
}

void pers_EmergencyModeStop() {
  DeleteTimer(&g.window, &g.windowStarts);
  pers_ActivitySetScanBoost(0);
  pers_SetEmergencyFlag(0);
  g.state = EMERGENCY_MODE_IDLE;
  if (g.handle == 0) return;
  (void)trk_EventUnsubscribe(EMERGENCY_MODE_GROUP_EVENT, g.handle);
  trk_EventHandleFree(g.handle);
  g.handle = 0;
}

void pers_EmergencyModeServiceResult(const ServiceResult* result) { pers_PostCopy(OnResult, *result); }

void pers_EmergencyModeSend(uint32_t task, const TaskMessage* m) {
  g_send_notice(task, m);
  sys_SendCopy(task, m);
}

void pers_EmergencyRequestService6(bool awaitGroup, bool sendLocation, UnitResultFn fn) {
  g_service6(awaitGroup, sendLocation, fn);
}

PersService6Fn pers_EmergencyService6TestSet(PersService6Fn fn) {
  return sys_HookSet(g_service6, fn, &trk_RequestServiceType6);
}

PersEmergencySendNoticeFn pers_EmergencyModeSendNoticeTestSet(PersEmergencySendNoticeFn fn) {
  return sys_HookSet(g_send_notice, fn, SendNoticeOwn);
}

EmergencyModeView pers_EmergencyModeTestView() {
  return {g.state,
          g.handle,
          g.window != nullptr,
          WindowRunning(),
          g.retry != nullptr,
          g.windowStarts.stale + g.retryStarts.stale};
}

void pers_EmergencyModeTestSetFlag(uint8_t flag) { g.flag = flag; }

// The hooks stay: a test puts them in before the machine it resets.
void pers_EmergencyModeTestReset() { g = {}; }
