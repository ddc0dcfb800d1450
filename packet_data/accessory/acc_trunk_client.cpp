#include "packet_data/accessory/acc_trunk_client.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/session_slots.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/framed_link.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_tsbk_relay.h"
#include "packet_data/accessory/acc_units.h"
#include "pers/status/request_gate.h"
#include "platform/hal/hal.h"
#include "trunking/registration_machine.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_traffic_clients.h"

namespace {

constexpr uint8_t kNoSlot = 0xFF;
constexpr uint32_t kPersSlotKey = 0xACC0;

struct Call {
  uint32_t state;
  SwTimer* timer;
  SwStartCount starts;
  bool timerRunning;
  uint8_t clientSlot = kNoSlot;
  uint8_t hasTarget;
  uint16_t channelIdent;
  uint16_t channelNumber;
  uint8_t stopPending;
  uint32_t unit;
  IspRequest* held;
  uint8_t requestHeld;
  uint32_t requestHandle;
  ArbiterClient client;
  bool clientReady;
  uint8_t persSlot = PD_ACC_PERS_SLOT_NONE;
  uint32_t priority;
};
Call g_k;

bool Mode3() { return pd_AccIsType6Mode(); }
// Messages from the accessory before the module start (and its unit table
// and relay) are dropped.
bool Started() { return g_k.timer != nullptr; }

void StateSet(uint32_t s);

/// Timer ///

void TimerStop() {
  if (g_k.timer == nullptr || !g_k.timerRunning) return;
  (void)sys_StartCountBump(&g_k.starts);
  (void)sys_TimerStop(g_k.timer);
  g_k.timerRunning = false;
}
void TimerStart(uint32_t ms) {
  TimerStop();
  if (ms == 0 || g_k.timer == nullptr) return;
  (void)sys_StartCountBump(&g_k.starts);
  sys_TimerStart(g_k.timer, ms);
  g_k.timerRunning = true;
}

void End();

void TimerRun(void* args) {
  if (!sys_StartCountCurrent(&g_k.starts, *static_cast<const uint32_t*>(args))) return;
  g_k.timerRunning = false;
  if (g_k.state == ACC_CALL_QUEUED || g_k.state == ACC_CALL_ACKNOWLEDGED) End();
}
void TimerFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, TimerRun, sizeof(uint32_t)));
  *n = sys_StartCountNow(&g_k.starts);
  sys_PostCommit(TASK_CP);
}

void StateSet(uint32_t s) {
  g_k.state = s;
  if (s == ACC_CALL_QUEUED)
    TimerStart(trk_GetNetworkResponseWaitMs());
  else if (s == ACC_CALL_ACKNOWLEDGED)
    TimerStart(trk_GetAckWaitMs());
  else
    TimerStop();
}

/// Held request ///

void FreeHeld() {
  if (g_k.held != nullptr) sys_Free(g_k.held);
  g_k.held = nullptr;
  g_k.requestHeld = 0;
}
void Hold(IspRequest* req, uint32_t unit) {
  FreeHeld();
  g_k.held = req;
  g_k.requestHeld = 1;
  g_k.unit = unit;
  g_k.hasTarget = 0;
}

/// PERS request slot ///

const RequestSlotOps kSlotOps = {
    [](uint8_t, uint32_t) {}, [](uint8_t, uint32_t, uint32_t*) {}, [](uint8_t, uint32_t) {},
    [](uint8_t, uint32_t, uint32_t*) {}, [](uint8_t, uint32_t) {},
};

void SlotKeptRun(void* args) { g_k.persSlot = *static_cast<const uint8_t*>(args); }
void SlotTakeRun(void*) {
  // A call the accessory asked for must not stop the radio when the slots
  // are all taken: it goes on without one (logged).
  if (!pers_RequestSlotAvailable()) {
    log_Error(PD_ACC_LOG_CALL_NO_SLOT, HAL_HERE(), 0, 0);
    return;
  }
  const uint8_t slot = pers_AllocRequestSlot(kPersSlotKey, &kSlotOps);
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_CP, SlotKeptRun, 1));
  *a = slot;
  sys_PostCommit(TASK_CP);
}
void SlotReleaseRun(void* args) { pers_ReleaseRequestSlot(*static_cast<const uint8_t*>(args)); }
void SlotRelease() {
  if (g_k.persSlot == PD_ACC_PERS_SLOT_NONE) return;
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_PERS, SlotReleaseRun, 1));
  *a = g_k.persSlot;
  sys_PostCommit(TASK_PERS);
  g_k.persSlot = PD_ACC_PERS_SLOT_NONE;
}

/// Arbiter ///

void Release() {
  if (g_k.clientReady) call_ArbiterRelease(&g_k.client);
}

void GrantedRun(void*);
void NoAccessRun(void*);

// PERS task.
void AskRun(void* args) {
  if (call_SessionsBusy()) {
    if (call_ArbiterIsWinner(&g_k.client)) call_ArbiterRelease(&g_k.client);
    sys_PostCallNoArgs(TASK_CP, NoAccessRun);
    return;
  }
  call_ArbiterRequest(&g_k.client, *static_cast<const uint32_t*>(args));
  if (call_ArbiterIsWinner(&g_k.client)) sys_PostCallNoArgs(TASK_CP, GrantedRun);
}

void AskAccess() {
  StateSet(ACC_CALL_ACCESS_WAIT);
  g_k.priority = g_k.hasTarget != 0 ? PD_ACC_CALL_PRIORITY_TARGET : PD_ACC_CALL_PRIORITY_OWN;
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_PERS, AskRun, sizeof(uint32_t)));
  *a = g_k.priority;
  sys_PostCommit(TASK_PERS);
}

/// Trunking client ///

void ReleaseClient() {
  StateSet(ACC_CALL_RELEASING);
  const TrafficControl c = {g_k.clientSlot, 0};
  trk_PostClientControl(&c);
}

void RequestChannel() {
  StateSet(ACC_CALL_CHANNEL_REQUESTED);
  TrafficRequest r{};
  r.slot = g_k.clientSlot;
  r.has_channel_r = g_k.hasTarget != 0 ? 0 : 1;
  const TrkChannel ch = {static_cast<uint8_t>(g_k.channelIdent & 0xF),
                         static_cast<uint16_t>(g_k.channelNumber & 0xFFF)};
  if (g_k.hasTarget == 0) r.channel_r = ch;
  r.channel_t = ch;
  trk_PostClientRequest(&r);
  if (g_k.hasTarget == 0 && g_k.persSlot == PD_ACC_PERS_SLOT_NONE) sys_PostCallNoArgs(TASK_PERS, SlotTakeRun);
}

void CompletionRun(void* args) {
  const auto* r = static_cast<const IspResult*>(args);
  if (r->handle != g_k.requestHandle || g_k.requestHandle == 0) return;
  g_k.requestHandle = 0;
  g_k.requestHeld = 0;
  if (r->status != 0) End();
}
void CompletionPost(const IspResult* result) {
  auto* a = static_cast<IspResult*>(sys_PostCall(TASK_CP, CompletionRun, sizeof(IspResult)));
  *a = *result;
  sys_PostCommit(TASK_CP);
}

void SendRequest() {
  StateSet(ACC_CALL_REQUEST_SENT);
  if (g_k.held == nullptr) {
    End();
    return;
  }
  IspRequest* req = g_k.held;
  g_k.held = nullptr;  // the queue owns it now
  g_k.requestHandle = trk_QueueIsp(req, CompletionPost);
  (void)pd_AccUnitRequestSet(g_k.unit, g_k.requestHandle);
}

void Stop() {
  StateSet(ACC_CALL_OFF);
  g_k.stopPending = 0;
  pd_AccTsbkDisable();
  if (Mode3()) (void)io_LinkSendMessage(ACC_MSG_CLIENT_STOP, nullptr);
}

void End() {
  StateSet(ACC_CALL_IDLE);
  FreeHeld();
  trk_CancelServiceRequest(&g_k.requestHandle);
  pd_AccTsbkPendingClear();
  Release();
  SlotRelease();
  if (g_k.stopPending != 0) Stop();
}

void GrantedRun(void*) {
  if (g_k.state == ACC_CALL_IDLE) {
    Release();
  } else if (g_k.state == ACC_CALL_ACCESS_WAIT) {
    if (g_k.held != nullptr)
      SendRequest();
    else
      RequestChannel();
  }
}

void LostRun(void*) {
  switch (g_k.state) {
    case ACC_CALL_OFF:
    case ACC_CALL_IDLE: Release(); break;
    case ACC_CALL_ACCESS_WAIT:
    case ACC_CALL_REQUEST_SENT:
    case ACC_CALL_QUEUED:
    case ACC_CALL_ACKNOWLEDGED: End(); break;
    case ACC_CALL_CHANNEL_REQUESTED:
    case ACC_CALL_ON_CHANNEL:
      FreeHeld();
      ReleaseClient();
      break;
    default: break;
  }
}

void NoAccessRun(void*) {
  if (g_k.state != ACC_CALL_ACCESS_WAIT) return;
  if (g_k.held != nullptr) {
    FreeHeld();
    pd_AccTsbkDenySend(g_k.unit, 0, 1);
  }
  End();
}

void Grant(const AccGrant& g) {
  const uint32_t own = trk_GetWorkingAddress();
  if (own != 0 && g.unit == own) return;
  if (g.hasTarget != 0 && g.group == trk_GetAffiliatedGroup()) return;
  const bool store = g_k.state == ACC_CALL_IDLE ||
                     (g_k.state >= ACC_CALL_REQUEST_SENT && g_k.state <= ACC_CALL_ACKNOWLEDGED);
  if (!store) return;
  g_k.hasTarget = g.hasTarget != 0 ? 1 : 0;
  g_k.channelIdent = g.channelIdent;
  g_k.channelNumber = g.channelNumber;
  if (g_k.state == ACC_CALL_IDLE)
    AskAccess();
  else
    RequestChannel();
}

// The trunking client's events (CP task, from the traffic client module).
void StatusEvent(const TrafficStatus* s) {
  if (g_k.state == ACC_CALL_CHANNEL_REQUESTED) {
    if (s->klass == 0)
      StateSet(ACC_CALL_ON_CHANNEL);
    else
      End();
  } else if (g_k.state == ACC_CALL_RELEASING) {
    if (s->klass != 0)
      End();
    else
      ReleaseClient();
  }
}
void EndedEvent(const uint8_t*) {
  SlotRelease();
  if (g_k.state != ACC_CALL_ON_CHANNEL && g_k.state != ACC_CALL_RELEASING) return;
  if (g_k.held == nullptr) {
    End();
    return;
  }
  Release();
  AskAccess();
}
void ResultEvent(const TrafficResult*) {
  if (g_k.state != ACC_CALL_RELEASING) return;
  const uint8_t zero = 0;
  EndedEvent(&zero);
}
const TrafficClientOps kClientOps = {StatusEvent, ResultEvent, EndedEvent};

void ReportEvent5Run(void*) {
  if (g_k.state == ACC_CALL_ON_CHANNEL && g_k.hasTarget == 0) ReleaseClient();
}
uint32_t ReportEvent5(uint32_t value) {
  sys_PostCallNoArgs(TASK_CP, ReportEvent5Run);
  return value;
}

void StartRun(void*) { pd_AccTrunkStartRx(nullptr); }
void StopRun(void*) { pd_AccTrunkStopRx(nullptr); }

}  // namespace

void pd_AccGrantEncode(const AccGrant& g, uint8_t* out) {
  std::memset(out, 0, PD_ACC_GRANT_BYTES);
  sys_PutBe16(out, g.channelIdent);
  sys_PutBe16(out + 2, g.channelNumber);
  out[4] = g.hasTarget;
  sys_PutBe32(out + 8, g.unit);
  sys_PutBe16(out + 12, g.group);
}

AccGrant pd_AccGrantDecode(const uint8_t* in) {
  return {sys_GetBe16(in), sys_GetBe16(in + 2), in[4], sys_GetBe32(in + 8), sys_GetBe16(in + 12)};
}

void pd_AccTrunkInit() {
  if (g_k.timer == nullptr) g_k.timer = sys_TimerCreate(TimerFired);
  if (!g_k.clientReady) {
    g_k.clientReady = true;
    call_ArbiterClientInit(
        &g_k.client, [](uint32_t) { sys_PostCallNoArgs(TASK_CP, GrantedRun); },
        [](uint32_t) { sys_PostCallNoArgs(TASK_CP, LostRun); }, [](uint32_t) {}, 0);
  }
  pd_AccUnitTableInit();
  pd_AccTsbkInit();
  pd_AccTsbkCallOpsSet(pd_AccTrunkCallRequest, pd_AccTrunkGrantEvent);
  trk_AddReportHook(5, ReportEvent5);
}

bool pd_AccTrunkCallRequest(IspRequest* req, uint32_t unit) {
  if (!Started()) {
    sys_Free(req);
    return false;
  }
  req->arbPriority = 0;  // this client holds the arbiter itself
  switch (g_k.state) {
    case ACC_CALL_IDLE:
      Hold(req, unit);
      AskAccess();
      return true;
    case ACC_CALL_REQUEST_SENT:
      sys_Free(req);
      return unit == g_k.unit;
    case ACC_CALL_QUEUED:
    case ACC_CALL_ACKNOWLEDGED:
      if (unit != g_k.unit) {
        sys_Free(req);
        return false;
      }
      Hold(req, unit);
      SendRequest();
      return true;
    case ACC_CALL_ON_CHANNEL:
      Hold(req, unit);
      ReleaseClient();
      return true;
    case ACC_CALL_RELEASING:
      Hold(req, unit);
      return true;
    default:
      sys_Free(req);
      return false;
  }
}

void pd_AccTrunkGrantEvent(const uint16_t* channel, uint32_t unit, uint16_t group, uint32_t type,
                           uint8_t toAccessory) {
  // A grant naming a group comes with a target.
  const AccGrant g = {channel[0], channel[1], static_cast<uint8_t>(group != 0 ? 1 : 0), unit, group};
  if (toAccessory != 0) {
    uint8_t b[PD_ACC_GRANT_BYTES];
    pd_AccGrantEncode(g, b);
    (void)io_LinkSendMessage(ACC_MSG_CLIENT_REPORT, b);
    return;
  }
  if (g_k.state < ACC_CALL_REQUEST_SENT || g_k.state > ACC_CALL_ACKNOWLEDGED) return;
  FreeHeld();
  switch (type) {
    case PD_ACC_ANSWER_DENIED: End(); break;
    case PD_ACC_ANSWER_GRANTED: Grant(g); break;
    case PD_ACC_ANSWER_ACKNOWLEDGED: StateSet(ACC_CALL_ACKNOWLEDGED); break;
    case PD_ACC_ANSWER_QUEUED: StateSet(ACC_CALL_QUEUED); break;
    default: break;
  }
}

void pd_AccTrunkLinkState(uint32_t linkState) {
  if (!Started()) return;
  if (linkState == 3) {
    pd_AccUnitTableClear();
    sys_PostCallNoArgs(TASK_CP, StartRun);
  } else {
    sys_PostCallNoArgs(TASK_CP, StopRun);
  }
}

void pd_AccTrunkLinkReset() {
  if (!Started()) return;
  pd_AccUnitTableClear();
  sys_PostCallNoArgs(TASK_CP, StopRun);
}

void pd_AccTrunkStartRx(const uint8_t*) {
  if (!Started() || g_k.state != ACC_CALL_OFF) return;
  StateSet(ACC_CALL_IDLE);
  pd_AccTsbkEnable();
  if (Mode3()) {
    (void)io_LinkSendMessage(ACC_MSG_CLIENT_START, nullptr);
  } else {
    g_k.stopPending = 0;
    if (g_k.clientSlot == kNoSlot) g_k.clientSlot = trk_RegisterClient(&kClientOps);
  }
  End();
}

void pd_AccTrunkStopRx(const uint8_t*) {
  switch (g_k.state) {
    case ACC_CALL_IDLE: Stop(); break;
    case ACC_CALL_ACCESS_WAIT:
    case ACC_CALL_REQUEST_SENT:
    case ACC_CALL_QUEUED:
    case ACC_CALL_ACKNOWLEDGED:
      g_k.stopPending = 1;
      End();
      break;
    case ACC_CALL_CHANNEL_REQUESTED:
    case ACC_CALL_ON_CHANNEL:
      g_k.stopPending = 1;
      ReleaseClient();
      break;
    case ACC_CALL_RELEASING: g_k.stopPending = 1; break;
    default: break;
  }
}

void pd_AccTrunkGrantRx(const uint8_t* payload) {
  if (Started()) Grant(pd_AccGrantDecode(payload));
}

AccTrunkView pd_AccTrunkView() {
  return {g_k.state,        g_k.clientSlot,   g_k.hasTarget,  g_k.channelIdent, g_k.channelNumber,
          g_k.stopPending,  g_k.unit,         g_k.held != nullptr, g_k.requestHeld, g_k.requestHandle,
          g_k.persSlot,     g_k.timerRunning, g_k.priority};
}

void pd_AccTrunkTestReset() { g_k = Call{}; }
