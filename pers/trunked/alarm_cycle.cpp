#include "pers/trunked/alarm_cycle.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/trunked/trunked_call_steps.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_event_bus.h"
#include "trunking/unit_services_send.h"

namespace {

constexpr uint32_t kFieldPeriod = 0x13506;  // emergency profile table, 16 bits, ms
constexpr uint32_t kMsgKindHeap = 126;
constexpr uint8_t kPort = 2;
constexpr uint32_t kQueryMode = 2;
constexpr uint32_t kDeniedAnswer = 1;  // the answer byte of a denial: no 0x1C72

void Granted(uint32_t);
void Preempted(uint32_t);
void Denied(uint32_t);

struct State {
  uint32_t state;
  uint16_t period = ALARM_CYCLE_DEFAULT_PERIOD_MS;
  SwTimer* timer;
  SwStartCount tickStarts;
  uint8_t initialised;
  uint16_t handle;
  // Set from the arbiter request until the client is given back: a cycle
  // that ends before its answer still gives the radio back.
  uint8_t holdsClient;
};
State g;
ArbiterClient g_client = {Granted, Preempted, Denied, 0, ARBITER_NO_SLOT};

bool Running() { return g.state >= ALARM_CYCLE_REQUESTING && g.state <= ALARM_CYCLE_STOPPED; }

/// Posting adapters (foreign contexts) ///

void OnAnswer(void* args);
void OnNothing(void*) {}
void OnAck(void* args);
void OnTick(void* args);
void OnProprietary(void* args);

void PostAnswer(uint8_t first) { pers_PostCopy(OnAnswer, first); }
void PostNothing(uint8_t) { pers_PostCopy(OnNothing, uint8_t{0}); }
void Granted(uint32_t) {
  pers_PostCopy([](void*) { nmea_StartOneShotClient(0, PostAnswer, 0); }, uint8_t{0});
}
void Preempted(uint32_t) { pers_PostCopy(OnNothing, uint8_t{0}); }
void Denied(uint32_t) { PostAnswer(kDeniedAnswer); }
void AckAdapter(const TrkEvent* e) { pers_PostCopy(OnAck, *e); }
void TimerExpired() { pers_PostCopy(OnTick, sys_StartCountNow(&g.tickStarts)); }
void Proprietary(const NmeaProprietary* sentence) { pers_PostCopy(OnProprietary, *sentence); }

void Switch(uint32_t flag) {
  if (flag != 0) pers_PostCopy([](void*) { pers_AlarmCycleOn(); }, uint8_t{0});
  else pers_PostCopy([](void*) { pers_AlarmCycleOff(); }, uint8_t{0});
}
void Query(uint32_t) { nmea_StartQueryClient(kQueryMode, PostNothing, 1); }

void ServiceDone(uint8_t) { trk_CancelServiceType6(); }

/// Steps ///

void Idle() {
  g.state = ALARM_CYCLE_IDLE;
  sys_StartCountBump(&g.tickStarts);
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  g.timer = nullptr;
  if (g.holdsClient != 0) {
    g.holdsClient = 0;
    call_ArbiterClientDone(&g_client, nullptr);
  }
}

void Begin() {
  g.state = ALARM_CYCLE_REQUESTING;
  pers_SetEmergencyFlag(1);
  loc_ReceivedViewState(LOC_VIEW_OPEN, nullptr);
  g.holdsClient = 1;
  call_ArbiterRequest(&g_client, ALARM_CYCLE_PRIORITY);
}

void SendEmpty() {
  alignas(8) uint8_t b[ALARM_CYCLE_MSG_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(b) = {ALARM_CYCLE_MSG_BYTES, PERS_MSG_ALARM_CYCLE_EMPTY, kMsgKindHeap};
  b[8] = sys_LocalNodeId();
  b[9] = kPort;
  b[10] = sys_LocalNodeId();
  b[11] = kPort;
  sys_PutBe32(b + 16, 2);
  pers_EmergencyModeSend(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

void OnAnswer(void* args) {
  if (g.state != ALARM_CYCLE_REQUESTING) return;
  g.holdsClient = 0;
  call_ArbiterClientDone(&g_client, nullptr);
  if (pers_PostedCopy<uint8_t>(args) == 0) SendEmpty();
  g.state = ALARM_CYCLE_WAITING;
  pers_EmergencyRequestService6(false, true, ServiceDone);
  if (g.timer == nullptr) g.timer = sys_TimerCreate(TimerExpired);
  sys_StartCountBump(&g.tickStarts);
  sys_TimerStartPeriodic(g.timer, g.period);
}

void OnAck(void*) {
  if (Running()) g.state = ALARM_CYCLE_ACKNOWLEDGED;
}

void OnTick(void* args) {
  if (!sys_StartCountCurrent(&g.tickStarts, pers_PostedCopy<uint32_t>(args))) return;
  if (g.state == ALARM_CYCLE_WAITING || g.state == ALARM_CYCLE_ACKNOWLEDGED) Begin();
}

void OnProprietary(void* args) {
  if (!Running()) return;
  const NmeaProprietary s = pers_PostedCopy<NmeaProprietary>(args);
  PositionResult r = {};
  r.id = s.value;
  // The text is bounded by its 12 bytes whether or not it is terminated.
  r.nameLength = static_cast<uint8_t>(strnlen(s.text, sizeof s.text));
  std::memcpy(r.name, s.text, r.nameLength);
  pers_AlarmCycleResult(&r);
}

}  // namespace

void pers_AlarmCycleInit() {
  if (g.initialised != 0) {
    pers_AlarmCycleOff();
    return;
  }
  g.handle = trk_EventHandleAlloc();
  if (!trk_EventSubscribe(AckAdapter, ALARM_CYCLE_ACK_EVENT, g.handle))
    log_Error(PERS_LOG_ALARM_CYCLE_SUBSCRIBE, HAL_HERE(), ALARM_CYCLE_ACK_EVENT, g.handle);
  g.initialised = 1;
  loc_ReceivedCallbacksSet(Switch, Query, pers_AlarmCycleResult);
  nmea_SetProprietaryListener(Proprietary);
  Idle();
}

void pers_AlarmCycleOn() {
  if (g.state != ALARM_CYCLE_IDLE) return;
  uint16_t network = 0;
  if (!call_GetTrackedNetwork(&network)) return;
  // cfg_Read stops the radio when codeplug instance 1 is not open.
  const uint16_t period = static_cast<uint16_t>(cfg_Read(kFieldPeriod, network, 16));
  // A zero period would make the periodic timer spin: logged, the last kept.
  if (period == 0) log_Error(PERS_LOG_ALARM_CYCLE_PERIOD, HAL_HERE(), network, g.period);
  else g.period = period;
  Begin();
}

void pers_AlarmCycleOff() {
  if (!Running()) return;
  g.state = ALARM_CYCLE_STOPPED;
  loc_ReceivedViewState(LOC_VIEW_CLOSED_OFF, nullptr);
  pers_SetEmergencyFlag(0);
  Idle();
}

void pers_AlarmCycleResult(const PositionResult* result) {
  // The view's own result (0x1CFA mode 3) comes back through the view's
  // request handler to this call-back after the cycle has ended; acting on
  // it again would clear an emergency flag someone else may hold by now.
  if (!Running()) return;
  g.state = ALARM_CYCLE_RESULT;
  loc_ReceivedViewState(LOC_VIEW_CLOSED_RESULT, result);
  pers_SetEmergencyFlag(0);
  Idle();
}

AlarmCycleView pers_AlarmCycleTestView() {
  return {g.state,       g.period, g.initialised != 0, g.handle, g.timer != nullptr,
          g.timer != nullptr && sys_TimerIsRunning(g.timer) != 0, g.tickStarts.stale};
}

void pers_AlarmCycleTestReset() {
  g = {};
  g_client = {Granted, Preempted, Denied, 0, ARBITER_NO_SLOT};
}
