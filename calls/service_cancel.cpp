#include "calls/service_cancel.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_network.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_traffic_clients.h"

namespace {

constexpr uint32_t kTrunked = 3;  // network type of a P25 trunked system
constexpr uint32_t kHuntGotoTraffic = 3;
constexpr uint32_t kHuntOnTraffic = 4;
constexpr uint32_t kCallGroup = 1;
constexpr uint32_t kCallUnit = 2;
constexpr uint32_t kEventAck = 0x20;
constexpr uint32_t kEventDeny = 0x27;
constexpr uint8_t kNoClient = 0xFF;
constexpr uint16_t kNoNetwork = 0xFFFF;
constexpr uint8_t kGroupInfo = 0x80;  // a talkgroup's additional information: 0x80, then the group id

using Handler = bool (*)(uint32_t event);

struct SenderDone {
  uint32_t handle;
  uint32_t result;
};

struct GroupCancel {
  uint16_t emergencyPending;
  uint8_t groupCall;
  ServiceCancelDoneFn done;
};

bool Uninitialised(uint32_t event);

struct Machine {
  Handler state = Uninitialised;
  ServiceCancelRequest current{};
  ServiceCancelRequest incoming{};
  SwTimer* timer = nullptr;
  SwStartCount starts{};
  uint16_t subscriber = 0;
  uint8_t client = kNoClient;
  uint32_t outstanding = 0;
  uint32_t timeoutMs = SCR_TIMEOUT_DEFAULT_MS;
  uint16_t timeoutNetwork = kNoNetwork;
  uint32_t resends = 0;
  // The group/emergency sequence, outside the state machine.
  uint16_t emergencyPending = 0;
  ServiceCancelDoneFn emergencyDone = nullptr;
  ServiceTarget groupTarget{};
  uint32_t groupHandle = 0;
};
Machine m;

bool Run(uint32_t event);

// ---- Response time-out -------------------------------------------------------------

void ReadTimeout() {
  const uint16_t network = trk_GetCurrentNetworkIndex();
  m.timeoutNetwork = network;
  m.timeoutMs = SCR_TIMEOUT_DEFAULT_MS;
  if (network == kNoNetwork || !cfg_HasRecord(SCR_FIELD_TIMEOUT, network)) return;
  // u32 arithmetic: 70 s is 70000 ms, not a 16-bit wrap. A field of 0 would
  // re-send on a traffic channel without pause; it keeps the default.
  const uint32_t seconds = cfg_Read(SCR_FIELD_TIMEOUT, network, 16);
  if (seconds != 0) m.timeoutMs = seconds * 1000u;
}

uint32_t ResponseTimeout() {
  if (trk_GetCurrentNetworkIndex() != m.timeoutNetwork) ReadTimeout();
  return m.timeoutMs;
}

// ---- Timer ---------------------------------------------------------------------------

void TimerExpired(void* args) {
  if (!sys_StartCountCurrent(&m.starts, sys_ValueOf<uint32_t>(args))) return;
  Run(SCR_EV_TIMEOUT);
}

void TimerFired(uint32_t*) { sys_PostValue(TASK_CP, TimerExpired, sys_StartCountNow(&m.starts)); }

void TimerStart(uint32_t ms) {
  if (m.timer == nullptr) return;  // its creation failed and was logged
  sys_StartCountBump(&m.starts);
  sys_TimerStart(m.timer, ms);
}

void TimerStop() {
  sys_StartCountBump(&m.starts);
  if (m.timer != nullptr) sys_TimerStopIfActive(m.timer);
}

// ---- Sender --------------------------------------------------------------------------

void SenderDoneOnCp(void* args) {
  const SenderDone d = sys_ValueOf<SenderDone>(args);
  if (d.handle == 0 || d.handle != m.outstanding) return;
  m.outstanding = 0;
  Run(d.result == ISP_STATUS_SENT ? SCR_EV_ACK : SCR_EV_TIMEOUT);
}

// The inbound request queue completes on the PERS task.
void SenderDonePosted(const IspResult* r) { sys_PostValue(TASK_CP, SenderDoneOnCp, SenderDone{r->handle, r->status}); }

void Send(uint8_t option) {
  const ServiceTarget target = m.current.target;
  m.outstanding =
      trk_IspCancelServiceRequest(target, static_cast<uint8_t>(m.current.reason),
                                  static_cast<uint8_t>(m.current.serviceType), IspSend{option, 0, SenderDonePosted});
}

void CancelSender() { trk_CancelServiceRequest(&m.outstanding); }

// ---- Common steps --------------------------------------------------------------------

void Disable() {
  if (m.subscriber != 0) (void)trk_EventHandleDisable(m.subscriber);
}

void Complete(const ServiceCancelRequest& request, uint32_t result) {
  if (request.completion != nullptr) request.completion(&result);
}

bool Idle(uint32_t event);
bool WaitChannelFree(uint32_t event);
bool WaitControlChannel(uint32_t event);
bool WaitResponse(uint32_t event);
bool SentOnTraffic(uint32_t event);

void Finish(uint32_t result, bool cancelSender) {
  m.state = Idle;
  Disable();
  if (cancelSender) CancelSender();
  TimerStop();
  Complete(m.current, result);
}

void PostControl() {
  const TrafficControl c = {m.client, 0};
  trk_PostClientControl(&c);
}

bool Trunked() { return cp_SharedStateGet()->NetworkType == kTrunked; }

void ControlCheck() {
  if (!Trunked() || trk_HoldActive()) {
    Finish(CANCEL_ACKNOWLEDGED, true);
    return;
  }
  m.state = WaitControlChannel;
  PostControl();
}

// True when a busy channel mode was asked to abort; the answer is taken again
// 250 ms later.
bool ChannelBusy() {
  if (!cp_IsChannelModeBusy()) return false;
  TimerStart(SCR_BUSY_RETEST_MS);
  cp_AbortChannelModes();
  return true;
}

void TakeRequest() {
  m.current = m.incoming;
  if (m.subscriber != 0) (void)trk_EventHandleEnable(m.subscriber);
}

// A deny or time-out on a traffic channel: the request goes again, without
// limit, until the notification or an abort ends it.
void ResendOnTraffic() {
  CancelSender();
  TimerStop();
  if (m.current.sendMode == SCR_SEND_NOTHING) return;
  TimerStart(ResponseTimeout());
  ++m.resends;
  Send(0);
}

// ---- States --------------------------------------------------------------------------

bool SentOnTraffic(uint32_t event) {
  switch (event) {
    case SCR_EV_DENY:
    case SCR_EV_TIMEOUT:
      ResendOnTraffic();
      return true;
    case SCR_EV_TRUNKING_NOTIFY:
      m.state = WaitControlChannel;
      Disable();
      CancelSender();
      TimerStop();
      PostControl();
      return true;
    case SCR_EV_ABORT:
      m.state = Idle;
      Disable();
      CancelSender();
      TimerStop();
      return true;
    default:
      return false;
  }
}

bool Idle(uint32_t event) {
  switch (event) {
    case SCR_EV_NEW_REQUEST:
      TakeRequest();
      if (ChannelBusy()) {
        m.state = WaitChannelFree;
        return true;
      }
      ControlCheck();
      return true;
    case SCR_EV_NEW_REQUEST_ON_TRAFFIC:
      TakeRequest();
      m.state = SentOnTraffic;
      if (cp_IsChannelModeBusy()) cp_AbortChannelModes();
      if (m.current.sendMode == SCR_SEND_NOTHING) return SentOnTraffic(SCR_EV_TRUNKING_NOTIFY);
      TimerStart(ResponseTimeout());
      Send(0);
      return true;
    case SCR_EV_ACK:
    case SCR_EV_DENY:
      return false;
    default:
      return true;  // taken, nothing to do
  }
}

bool WaitChannelFree(uint32_t event) {
  switch (event) {
    case SCR_EV_DENY:
      return true;
    case SCR_EV_TIMEOUT:
    case SCR_EV_TRUNKING_NOTIFY:
      TimerStop();
      if (!ChannelBusy()) ControlCheck();
      return true;
    case SCR_EV_ABORT:
      m.state = Idle;
      TimerStop();
      Disable();
      CancelSender();
      return true;
    default:
      return false;
  }
}

bool WaitControlChannel(uint32_t event) {
  switch (event) {
    case SCR_EV_DENY:
    case SCR_EV_TRUNKING_NOTIFY:
      return true;
    case SCR_EV_CONTROL_READY:
      if (m.current.sendMode == SCR_SEND_NOTHING) {
        Finish(CANCEL_ACKNOWLEDGED, true);
        return true;
      }
      m.state = WaitResponse;
      // The answer comes on the bus: a request that came here from a traffic
      // channel had its handle disabled on the way, and would never hear it.
      if (m.subscriber != 0) (void)trk_EventHandleEnable(m.subscriber);
      Send(m.current.sendMode == SCR_SEND_OPTION_SET ? 1 : 0);
      return true;
    case SCR_EV_CONTROL_FAILED:
      Finish(CANCEL_FAILED, true);
      return true;
    case SCR_EV_ABORT:
      m.state = Idle;
      Disable();
      return true;
    default:
      return false;
  }
}

bool WaitResponse(uint32_t event) {
  switch (event) {
    case SCR_EV_ACK:
      Finish(CANCEL_ACKNOWLEDGED, true);
      return true;
    case SCR_EV_DENY:
      Finish(CANCEL_DENIED, true);
      return true;
    case SCR_EV_TIMEOUT:
      Finish(CANCEL_FAILED, false);
      return true;
    case SCR_EV_ABORT:
      m.state = Idle;
      Disable();
      CancelSender();
      return true;
    default:
      return false;
  }
}

// ---- Set-up --------------------------------------------------------------------------

template <uint32_t Event>
void AnswerOnCp(const TrkEvent* e) {
  if (trk_EventRead(e, TRK_EV_RESP_SERVICE, 1) != SCR_OPCODE) return;  // another service's answer
  Run(Event);
}

void ClientStatus(const TrafficStatus*) {}

void ControlResultOnCp(void* args) {
  Run(sys_ValueOf<TrafficResult>(args).klass == 0 ? SCR_EV_CONTROL_READY : SCR_EV_CONTROL_FAILED);
}
void ClientResult(const TrafficResult* r) { sys_PostValue(TASK_CP, ControlResultOnCp, *r); }

void NotifyOnCp(void* args) {
  if (sys_ValueOf<uint8_t>(args) != 0) m.current.sendMode = SCR_SEND_NOTHING;
  Run(SCR_EV_TRUNKING_NOTIFY);
}
void ClientEnded(const uint8_t* released) { sys_PostValue(TASK_CP, NotifyOnCp, *released); }

const TrafficClientOps kClientOps = {ClientStatus, ClientResult, ClientEnded};

void Initialise() {
  ReadTimeout();
  m.timer = sys_TimerCreateArg(TimerFired, 0);
  if (m.timer == nullptr) log_Error(SCR_LOG_TIMER, HAL_HERE(), 0, 0);
  m.subscriber = trk_EventHandleAlloc();
  if (m.subscriber == 0) {
    log_Error(SCR_LOG_HANDLE, HAL_HERE(), 0, 0);
  } else {
    (void)trk_EventHandleDisable(m.subscriber);
    if (!trk_EventSubscribe(trk_EventDeferToCp<AnswerOnCp<SCR_EV_DENY>>, kEventDeny, m.subscriber))
      log_Error(SCR_LOG_SUBSCRIBE, HAL_HERE(), kEventDeny, m.subscriber);
    if (!trk_EventSubscribe(trk_EventDeferToCp<AnswerOnCp<SCR_EV_ACK>>, kEventAck, m.subscriber))
      log_Error(SCR_LOG_SUBSCRIBE, HAL_HERE(), kEventAck, m.subscriber);
  }
  m.client = trk_RegisterClient(&kClientOps);
  if (m.client >= TRK_TRAFFIC_CLIENTS) log_Error(SCR_LOG_CLIENT, HAL_HERE(), m.client, 0);
  m.state = Idle;
}

bool Uninitialised(uint32_t event) {
  Initialise();
  return Idle(event);
}

constexpr Handler kHandlers[SCR_STATES] = {Uninitialised,      Idle,         WaitChannelFree,
                                           WaitControlChannel, WaitResponse, SentOnTraffic};

ScrState StateOf(Handler h) {
  for (uint32_t i = 0; i < SCR_STATES; ++i)
    if (kHandlers[i] == h) return static_cast<ScrState>(i);
  return SCR_UNINITIALISED;
}

bool Run(uint32_t event) {
  const ScrState before = StateOf(m.state);
  const bool taken = m.state(event);
  if (!taken && event != SCR_EV_NEW_REQUEST && event != SCR_EV_NEW_REQUEST_ON_TRAFFIC)
    log_Error(SCR_LOG_NOT_TAKEN, HAL_HERE(), before, event);
  return taken;
}

// ---- Entry points on the CP task -----------------------------------------------------

bool OnTraffic() {
  if (!Trunked() || trk_HoldActive()) return false;
  const uint32_t hunt = trk_GetHuntState();
  if (hunt != kHuntGotoTraffic && hunt != kHuntOnTraffic) return false;
  const uint32_t call = cp_SharedStateGet()->CallType;
  return call == kCallGroup || call == kCallUnit;
}

void PostOnCp(void* args) {
  m.incoming = sys_ValueOf<ServiceCancelRequest>(args);
  if (!Run(OnTraffic() ? SCR_EV_NEW_REQUEST_ON_TRAFFIC : SCR_EV_NEW_REQUEST)) Complete(m.incoming, CANCEL_BUSY);
}

void AbortOnCp(void* args) {
  if (sys_ValueOf<uint32_t>(args) == m.current.serviceType) Run(SCR_EV_ABORT);
}

// The group/emergency sequence: each send's completion (PERS task) comes
// here; the emergency alarm follows the group request when it is pending.
void GroupSend(uint32_t serviceType);

void GroupDone() {
  m.groupHandle = 0;
  const ServiceCancelDoneFn done = m.emergencyDone;
  m.emergencyDone = nullptr;
  const uint32_t result = 0;
  if (done != nullptr) done(&result);
}

void GroupSentOnCp(void* args) {
  const SenderDone d = sys_ValueOf<SenderDone>(args);
  if (d.handle == 0 || d.handle != m.groupHandle) return;
  m.groupHandle = 0;
  if (m.emergencyPending != 0) {
    m.emergencyPending = 0;
    GroupSend(SCR_SERVICE_EMERGENCY_ALARM);
    return;
  }
  GroupDone();
}

void GroupSentPosted(const IspResult* r) { sys_PostValue(TASK_CP, GroupSentOnCp, SenderDone{r->handle, r->status}); }

void GroupSend(uint32_t serviceType) {
  m.groupHandle = trk_IspCancelServiceRequest(m.groupTarget, 0, static_cast<uint8_t>(serviceType),
                                              IspSend{0, SCR_GROUP_CLASS, GroupSentPosted});
}

void GroupCancelOnCp(void* args) {
  const GroupCancel c = sys_ValueOf<GroupCancel>(args);
  m.groupTarget = ServiceTarget{1, kGroupInfo, trk_GetAffiliationGroup(), 0, 0, 0, 0};
  m.emergencyDone = c.done;
  m.emergencyPending = c.emergencyPending;
  if (c.groupCall != 0) {
    GroupSend(SCR_SERVICE_GROUP_VOICE);
  } else if (c.emergencyPending != 0) {
    m.emergencyPending = 0;
    GroupSend(SCR_SERVICE_EMERGENCY_ALARM);
  } else {
    GroupDone();  // nothing to withdraw
  }
}

void PostToCp(const ServiceCancelRequest* request) { sys_PostValue(TASK_CP, PostOnCp, *request); }
void AbortToCp(uint32_t serviceType) { sys_PostValue(TASK_CP, AbortOnCp, serviceType); }
constexpr ServiceCancelEntries kOwnEntries = {PostToCp, AbortToCp};
const ServiceCancelEntries* g_entries = &kOwnEntries;

}  // namespace

void call_ServiceCancelPost(const ServiceCancelRequest* request) { g_entries->post(request); }

void call_ServiceCancelAbort(uint32_t serviceType) { g_entries->abort(serviceType); }

const ServiceCancelEntries* call_ServiceCancelEntriesOwn() { return &kOwnEntries; }

const ServiceCancelEntries* call_ServiceCancelEntriesTestSet(const ServiceCancelEntries* entries) {
  return sys_HookSet(g_entries, entries, &kOwnEntries);
}

uint16_t call_GroupEmergencyCancel(uint16_t emergencyPending, bool groupCall, ServiceCancelDoneFn done) {
  sys_PostValue(TASK_CP, GroupCancelOnCp, GroupCancel{emergencyPending, static_cast<uint8_t>(groupCall ? 1 : 0), done});
  return emergencyPending;
}

// ---- Test support --------------------------------------------------------------------

ServiceCancelView call_ServiceCancelView() {
  const uint8_t running = m.timer != nullptr && sys_TimerIsRunning(m.timer) != 0 ? 1 : 0;
  return {StateOf(m.state), m.current,        m.outstanding, m.subscriber,  m.client,
          m.timeoutMs,      m.timeoutNetwork, m.resends,     m.groupHandle, running};
}

void call_ServiceCancelTestSet(ScrState state, const ServiceCancelRequest& current, uint32_t outstanding) {
  if (m.state == Uninitialised) Initialise();
  TimerStop();
  m.current = current;
  m.incoming = current;
  m.outstanding = outstanding;
  m.state = kHandlers[state < SCR_STATES ? state : SCR_IDLE];
}

bool call_ServiceCancelTestEvent(uint32_t event) { return Run(event); }

void call_ServiceCancelTestReset() {
  if (m.state != Uninitialised) {
    if (m.subscriber != 0) trk_EventHandleFree(m.subscriber);
    if (m.client < TRK_TRAFFIC_CLIENTS) trk_UnregisterClient(m.client);
    if (m.timer != nullptr) sys_TimerDelete(&m.timer);
  }
  m = Machine{};
}
