#include "packet_data/accessory/acc_attach.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/audio/signal_monitor.h"
#include "cp/core/shared_state.h"
#include "drivers/framed_link.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_connection.h"
#include "packet_data/accessory/acc_registration.h"
#include "packet_data/accessory/acc_services.h"
#include "packet_data/accessory/acc_traffic.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint32_t kType6Link = 3;
constexpr uint32_t kSignalGood = 2;

struct Attach {
  bool started;
  uint32_t state;
  JitterTimer timer;
  uint32_t value;
  SwTimer* heard;
  SwStartCount heardStarts;
  uint32_t heardState;
  uint16_t heardCount;
  uint32_t linkState = 1;
  uint32_t verdict;
  bool listening;
  uint32_t keepalivesTaken;  // keep-alive words posted by the PERS task, as run here
  uint32_t lastKeepalive;    // the last of them
};
Attach g_a;

bool Mode3() { return pd_AccIsType6Mode(); }
bool Attached(uint32_t s) { return s >= PD_ACC_ATTACH_ATTACHED && s <= PD_ACC_ATTACH_HOLDING; }

void SendValue(uint32_t v) {
  uint8_t b[4];
  sys_PutBe32(b, v);
  (void)io_LinkSendMessage(ACC_MSG_ATTACH_VALUE, b);
}

void PersReport(uint32_t v) {
  TaskMessage* m = pd_AccPersMessageNew(PD_ACC_ATTACH_MSG_SIZE, PD_MSG_ACC_ATTACH);
  sys_PutBe32(reinterpret_cast<uint8_t*>(m) + ACC_ATTACH_AT_VALUE, v);
  sys_SendMessage(TASK_PERS, PD_MSG_ACC_ATTACH, m);
}

void Event(int32_t a) { scp_SendEventReport(PD_ACC_EVENT_ATTACH, a, -1); }

uint32_t SignalGet() {
  const uint32_t monitor = cp_SignalMonitorValueGet();
  if (g_a.linkState != kType6Link) return monitor;
  switch (cp_SharedStateGet()->LinkMode) {
    case 2: return 1;
    case 1:
    case 3: return 2;
    default: return monitor == kSignalGood ? 2 : 0;
  }
}

/// Listeners ///

void SignalRun(void*) { pd_AccAttachSignal(SignalGet()); }
void SignalListener(uint32_t) { sys_PostCallNoArgs(TASK_CP, SignalRun); }
void ChannelListener(const TrkChannelReport*, uint32_t) { sys_PostCallNoArgs(TASK_CP, SignalRun); }

void ListenersAdd() {
  if (g_a.listening) return;
  g_a.listening = true;
  cp_SignalMonitorListenerAdd(SignalListener, PD_ACC_SIGNAL_ORDER);
  trk_AddChannelListener(ChannelListener, PD_ACC_SIGNAL_ORDER);
}
void ListenersRemove() {
  if (!g_a.listening) return;
  g_a.listening = false;
  cp_SignalMonitorListenerRemove(SignalListener);
  trk_RemoveChannelListener(ChannelListener);
}

/// Heard bookkeeping ///

void HeardStart() {
  if (g_a.heard == nullptr) return;
  (void)sys_StartCountBump(&g_a.heardStarts);
  sys_TimerStart(g_a.heard, PD_ACC_HEARD_MS);
}
void HeardReset() {
  g_a.heardState = 0;
  g_a.heardCount = 0;
  HeardStart();
}
void HeardRun(void* args) {
  if (!sys_StartCountCurrent(&g_a.heardStarts, *static_cast<const uint32_t*>(args))) return;
  if (g_a.heardState == 0 || g_a.heardState == 2) g_a.heardState = 1;
  g_a.heardCount = 0;
}
void HeardFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, HeardRun, sizeof(uint32_t)));
  *n = sys_StartCountNow(&g_a.heardStarts);
  sys_PostCommit(TASK_CP);
}

/// States ///

void RequestsGate() {
  if (pd_AccNetSetting32Get() == 0 && g_a.linkState != kType6Link)
    pd_AccRegStop();
  else
    pd_AccRegResume();
}

void Enter(uint32_t s);

void EnterOff() {
  g_a.state = PD_ACC_ATTACH_OFF;
  pd_JitterTimerStop(&g_a.timer);
  if (g_a.heard != nullptr) {
    (void)sys_StartCountBump(&g_a.heardStarts);
    (void)sys_TimerStop(g_a.heard);
  }
  ListenersRemove();
  pd_AccRegStop();
  pd_AccTrafficStop();
  pd_AccTrunkLinkReset();
  Event(0);
}

void NotAttachedSteps(uint32_t timerMs, int32_t event) {
  pd_AccStatusCodeSet(2, 0);
  pd_AccRegStop();
  pd_AccTrunkLinkReset();
  pd_AccTrafficStop();
  if (timerMs != 0)
    pd_JitterTimerStart(&g_a.timer, timerMs);
  else
    pd_JitterTimerStop(&g_a.timer);
  Event(event);
}

void Enter(uint32_t s) {
  const uint32_t before = g_a.state;
  switch (s) {
    case PD_ACC_ATTACH_OFF:
      EnterOff();
      return;
    case PD_ACC_ATTACH_CHECKING:
      g_a.state = s;
      NotAttachedSteps(PD_ACC_CHECK_MS, 2);
      if (pd_AccNetSetting32Get() == 0)
        Enter(PD_ACC_ATTACH_ATTACHED);
      else if (g_a.heardState == 1)
        Enter(PD_ACC_ATTACH_MONITORING);
      return;
    case PD_ACC_ATTACH_MONITORING:
      g_a.state = s;
      pd_JitterTimerStart(&g_a.timer, PD_ACC_MONITOR_MS);
      ListenersAdd();
      g_a.verdict = SignalGet();
      if (g_a.verdict != kSignalGood) pd_JitterTimerPause(&g_a.timer);
      return;
    case PD_ACC_ATTACH_ATTACHED:
      g_a.state = s;
      pd_JitterTimerStop(&g_a.timer);
      PersReport(0);
      if (Attached(before)) return;
      pd_AccStatusCodeSet(0, 0);
      ListenersRemove();
      RequestsGate();
      pd_AccTrunkLinkState(g_a.value);
      pd_AccTrafficKindSet(g_a.value);
      Event(1);
      return;
    case PD_ACC_ATTACH_CONFIRMING:
      g_a.state = s;
      pd_JitterTimerStart(&g_a.timer, PD_ACC_CONFIRM_MS);
      PersReport(1);
      return;
    case PD_ACC_ATTACH_CONFIRMED:
      g_a.state = s;
      pd_JitterTimerStart(&g_a.timer, PD_ACC_CONFIRM_MS);
      PersReport(0);
      return;
    case PD_ACC_ATTACH_HOLDING:
      g_a.state = s;
      NotAttachedSteps(pd_AccNetSettingSecondsGet() * 1000u, 2);
      PersReport(0);
      return;
    default:
      return;
  }
}

void TimerRun(void* args) {
  if (!pd_JitterTimerExpiryCurrent(&g_a.timer, *static_cast<const uint32_t*>(args))) return;
  g_a.timer.state = 0;
  switch (g_a.state) {
    case PD_ACC_ATTACH_CHECKING: Enter(PD_ACC_ATTACH_MONITORING); break;
    case PD_ACC_ATTACH_MONITORING: Enter(PD_ACC_ATTACH_ATTACHED); break;
    case PD_ACC_ATTACH_CONFIRMING:
    case PD_ACC_ATTACH_CONFIRMED:
      Enter(g_a.heardState == 2 ? PD_ACC_ATTACH_CONFIRMING : PD_ACC_ATTACH_ATTACHED);
      break;
    case PD_ACC_ATTACH_HOLDING: Enter(PD_ACC_ATTACH_MONITORING); break;
    default: break;
  }
}
void TimerFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, TimerRun, sizeof(uint32_t)));
  *n = pd_JitterTimerStartCount(&g_a.timer);
  sys_PostCommit(TASK_CP);
}

/// Posts ///

void HeardRunPosted(void* args) {
  const auto* e = static_cast<const TrkEvent*>(args);
  const uint32_t id = trk_EventId(e);
  uint32_t kind = 2;
  if (id == 0xD80B || id == 0x34 || id == 0x3A || id == 0x3B)
    kind = 0;
  else if (id == 0xD80C)
    kind = 1;
  else if (id != 0xD80D)
    log_Error(PD_ACC_LOG_ATTACH_EVENT, HAL_HERE(), id, 0);
  pd_AccNetworkHeard(kind);
}

void ValueRun(void* args) {
  const auto* payload = static_cast<const uint8_t*>(args);
  ++g_a.keepalivesTaken;
  g_a.lastKeepalive = sys_GetBe32(payload);
  pd_AccAttachValueRx(payload);
}

void ReportEvent0Run(void*) {
  if (pd_AccIsStandardMode()) SendValue(0);
}
uint32_t ReportEvent0Hook(uint32_t value) {
  sys_PostCallNoArgs(TASK_CP, ReportEvent0Run);
  return value;
}

}  // namespace

void pd_AccAttachInit() {
  if (g_a.started) {
    log_Error(PD_ACC_LOG_ATTACH_TWICE, HAL_HERE(), 0, 0);
    return;
  }
  g_a.started = true;
  pd_AccRegInit();
  pd_AccTrafficInit();
  pd_AccTrunkInit();
  if (Mode3()) {
    if (g_a.timer.timer == nullptr) g_a.timer.timer = sys_TimerCreate(TimerFired);
    if (g_a.heard == nullptr) g_a.heard = sys_TimerCreate(HeardFired);
    EnterOff();
    HeardReset();
    pd_AccSearchInit();
  } else {
    trk_AddReportHook(0, ReportEvent0Hook);
  }
}

void pd_AccAttachStart(uint32_t value) {
  g_a.value = value;
  HeardReset();
  Enter(PD_ACC_ATTACH_CHECKING);
}

void pd_AccAttachRestart() {
  if (g_a.state <= PD_ACC_ATTACH_OFF) return;
  HeardReset();
  Enter(PD_ACC_ATTACH_CHECKING);
}

void pd_AccAttachStopAlias() {
  if (g_a.state == PD_ACC_ATTACH_NONE) return;
  if (g_a.state == PD_ACC_ATTACH_CONFIRMING) PersReport(0);
  Enter(PD_ACC_ATTACH_OFF);
}

void pd_AccLinkStateSet(uint32_t state) {
  g_a.linkState = state;
  if (!Attached(g_a.state)) return;
  RequestsGate();
  pd_AccTrunkLinkState(state);
}

void pd_AccTrafficForward() {
  if (Mode3()) pd_AccTrafficKindSet(g_a.value);
}

bool pd_AccIsAttached() { return Attached(g_a.state); }

void pd_AccKeepaliveRxPost(uint32_t word) {
  auto* b = static_cast<uint8_t*>(sys_PostCall(TASK_CP, ValueRun, 4));
  sys_PutBe32(b, word);
  sys_PostCommit(TASK_CP);
}

void pd_AccReportEvent0Post() { sys_PostCallNoArgs(TASK_CP, ReportEvent0Run); }

void pd_AccAttachHeardEvent(const TrkEvent* event) { trk_EventPostCopy(HeardRunPosted, event); }

void pd_AccNetworkHeard(uint32_t kind) {
  if (!Mode3()) return;
  if (kind == 1) {
    if (Attached(g_a.state) && !pd_AccRegFirstPass()) pd_AccRegKickPost();
    return;
  }
  if (kind != 0) return;
  g_a.heardState = 2;
  HeardStart();
  const uint16_t limit = pd_AccNetSettingAGet();
  if (g_a.heardCount < limit) g_a.heardCount++;
  if (!Attached(g_a.state)) {
    if (g_a.state == PD_ACC_ATTACH_CHECKING)
      pd_JitterTimerStart(&g_a.timer, PD_ACC_CHECK_MS);
    else if (g_a.state == PD_ACC_ATTACH_MONITORING)
      Enter(PD_ACC_ATTACH_CHECKING);
    return;
  }
  if (g_a.heardCount != limit) return;
  if (g_a.state == PD_ACC_ATTACH_ATTACHED) {
    const uint32_t s32 = pd_AccNetSetting32Get();
    if (s32 == 1)
      Enter(PD_ACC_ATTACH_HOLDING);
    else if (s32 == 2)
      Enter(PD_ACC_ATTACH_CONFIRMING);
  } else if (g_a.state == PD_ACC_ATTACH_HOLDING) {
    const uint32_t ms = pd_AccNetSettingSecondsGet() * 1000u;
    if (ms != 0) pd_JitterTimerStart(&g_a.timer, ms);
  }
}

void pd_AccAttachValueRx(const uint8_t* payload) {
  const uint32_t v = sys_GetBe32(payload);
  if (pd_AccIsStandardMode()) {
    SendValue(v);
    return;
  }
  if (!Mode3() || g_a.state != PD_ACC_ATTACH_CONFIRMING) return;
  if (v == 0)
    Enter(PD_ACC_ATTACH_CONFIRMED);
  else if (v == 1)
    Enter(PD_ACC_ATTACH_HOLDING);
  else
    log_Error(PD_ACC_LOG_ATTACH_ANSWER, HAL_HERE(), v, 0);
}

void pd_AccAttachSignal(uint32_t value) {
  if (g_a.state != PD_ACC_ATTACH_MONITORING || value == g_a.verdict) return;
  g_a.verdict = value;
  if (value == kSignalGood)
    pd_JitterTimerResume(&g_a.timer);
  else
    pd_JitterTimerPause(&g_a.timer);
}

AccAttachView pd_AccAttachView() {
  return {g_a.state,     g_a.value,   g_a.heardState,    g_a.heardCount,
          g_a.linkState, g_a.verdict, g_a.timer.state,   g_a.timer.base, g_a.keepalivesTaken, g_a.lastKeepalive};
}

void pd_AccAttachTestReset() { g_a = Attach{}; }
