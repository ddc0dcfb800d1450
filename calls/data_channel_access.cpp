#include "calls/data_channel_access.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/data_bearer.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "platform/hal/hal.h"
#include "trunking/isp_builders.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_traffic_clients.h"

namespace {

// Outbound opcodes (event ids).
constexpr uint32_t kGrant = 0x14;
constexpr uint32_t kPage = 0x15;
constexpr uint32_t kAnnouncement = 0x16;
constexpr uint32_t kAck = 0x20;
constexpr uint32_t kQueued = 0x21;
constexpr uint32_t kDeny = 0x27;
constexpr uint32_t kSystemServices = 0x38;
constexpr uint32_t kRfssStatus = 0x3A;
constexpr uint32_t kNetworkStatus = 0x3B;
// In the order they are subscribed.
constexpr uint32_t kSubscribed[] = {kGrant,  kPage,           kAnnouncement, kAck,          kDeny,
                                    kQueued, kSystemServices, kRfssStatus,   kNetworkStatus};
// The inbound requests an answer may name.
constexpr uint32_t kServiceDataChannel = 0x12;
constexpr uint32_t kServiceReconnect = 0x14;

// Event payload offsets (the decoders' layout).
constexpr uint32_t kEvOptions = TRK_EV_RAW + 2;      // the block's octet 2: data service options
constexpr uint32_t kEvPageOptions = TRK_EV_RAW + 2;  // octets 2-3: the page options word
constexpr uint32_t kEvChannelT = 36;
constexpr uint32_t kEvChannelR = 40;
constexpr uint32_t kEvDac = 44;  // 0x15, 0x16: data access control
constexpr uint32_t kEvExplicit = 48;
constexpr uint32_t kEvAutonomous = 49;  // 0x16: autonomous access allowed
constexpr uint32_t kEvRequested = 50;   // 0x16: requested access allowed
constexpr uint32_t kEvAvailable = 40;   // 0x38
constexpr uint32_t kEvSupported = 44;   // 0x38
constexpr uint32_t kDenyReasons[] = {16, 17, 18, 0xFF};

constexpr uint8_t kNoClient = 0xFF;
constexpr uint32_t kNoListener = 0xFF;
constexpr uint32_t kRegistered = 0;  // listener kind of a registration
constexpr uint32_t kTrafficKindData = 1;
constexpr uint32_t kRecordWords = 9;
constexpr uint32_t kRecordCompared = 3;

struct SenderDone {
  uint32_t handle;
  uint32_t result;
};

struct Access {
  uint32_t state;
  DataChannelAccessRequest request;
  DataChannelGrant grant;
  uint8_t outstanding;
  uint32_t handle;
  SwTimer* timer;
  SwStartCount starts;
  uint32_t resends;
};

struct Page {
  uint32_t state;
  uint16_t options;  // high byte: the data service options
  uint16_t dac;
  uint16_t matched;
  uint32_t answer;
  uint8_t outstanding;
  uint32_t handle;
};

struct Announcement {
  uint8_t present;
  uint8_t requested;
  uint8_t autonomous;
  DataChannelGrant channel;
};

struct SystemInfo {
  uint32_t supported;
  uint32_t available;
  uint8_t systemSeen;
  uint8_t serviceClass;
  uint8_t rfssSeen;
  uint8_t networkSeen;
};

struct State {
  Access access;
  Page page;
  Announcement announcement;
  SystemInfo info;
  uint16_t dac;
  uint8_t client = kNoClient;
  uint16_t subscriber;
  uint32_t listener = kNoListener;
  uint32_t record[kRecordWords];
};
State g;

void Finish(bool success, uint32_t code);

// ---- Grant record --------------------------------------------------------------------

DataChannelGrant GrantOf(const TrkEvent* e) {
  DataChannelGrant grant{};
  grant.options = e->bytes[kEvOptions];
  grant.explicitR = e->bytes[kEvExplicit];
  std::memcpy(grant.channelT, e->bytes + kEvChannelT, sizeof grant.channelT);
  std::memcpy(grant.channelR, e->bytes + kEvChannelR, sizeof grant.channelR);
  return grant;
}

TrkChannel ChannelOf(const uint8_t* record) {
  return TrkChannel{record[0], static_cast<uint16_t>(record[2] << 8 | record[3])};
}

// ---- Request timer -------------------------------------------------------------------

void SendRequest();

void TimerExpired(void* args) {
  if (!sys_StartCountCurrent(&g.access.starts, sys_ValueOf<uint32_t>(args))) return;
  if (g.access.state != DCA_REQUESTING) {
    log_Error(DCA_LOG_TIMER, HAL_HERE(), g.access.state, g.access.outstanding);
    return;
  }
  ++g.access.resends;
  SendRequest();
}

void TimerFired(uint32_t*) { sys_PostValue(TASK_PERS, TimerExpired, sys_StartCountNow(&g.access.starts)); }

void TimerStart() {
  if (g.access.timer == nullptr) g.access.timer = sys_TimerCreateArg(TimerFired, 0);
  sys_StartCountBump(&g.access.starts);
  sys_TimerStart(g.access.timer, DCA_REQUEST_MS);
}

void TimerDelete() {
  sys_StartCountBump(&g.access.starts);
  if (g.access.timer != nullptr) sys_TimerDelete(&g.access.timer);
}

// ---- Sender --------------------------------------------------------------------------

void CancelSender() {
  g.access.outstanding = 0;
  trk_CancelServiceRequest(&g.access.handle);
}

void AccessSenderDone(void* args) {
  const SenderDone d = sys_ValueOf<SenderDone>(args);
  if (g.access.outstanding == 0 || d.handle != g.access.handle) return;
  g.access.outstanding = 0;
  g.access.handle = 0;
  switch (d.result) {
    case ISP_STATUS_SENT:
      log_Error(DCA_LOG_SENDER_SENT, HAL_HERE(), g.access.state, 0);
      return;
    case ISP_STATUS_GIVEN_UP:
    case ISP_STATUS_NOT_GRANTED:
      if (g.access.state != DCA_REQUESTING) {
        log_Error(DCA_LOG_SENDER, HAL_HERE(), g.access.state, d.result);
        return;
      }
      Finish(false, d.result == ISP_STATUS_GIVEN_UP ? DCA_CODE_SENDER_GAVE_UP : DCA_CODE_NO_CONTROL);
      return;
    default:
      SYS_FATAL(DCA_FATAL_RESULT, d.result);
  }
}

void AccessSenderPosted(const IspResult* r) {
  sys_PostValue(TASK_PERS, AccessSenderDone, SenderDone{r->handle, r->status});
}

// SN-DATA_CHN_REQ (options = option B) or SN-REC_REQ (options = option A,
// 0x80 in its flag octet when option B is set); the builders set bit 0x10.
void SendRequest() {
  g.access.state = DCA_REQUESTING;
  TimerStart();
  trk_CancelServiceRequest(&g.access.handle);  // a request still queued from the last round
  const DataChannelAccessRequest& r = g.access.request;
  g.access.handle = r.type == DCA_REQUEST_DATA
                        ? trk_IspDataChannelRequest(r.optionB, g.dac, AccessSenderPosted)
                        : trk_IspDataReadyRequest(r.optionA, g.dac, r.optionB != 0, AccessSenderPosted);
  g.access.outstanding = 1;
}

// ---- Access machine ------------------------------------------------------------------

void Finish(bool success, uint32_t code) {
  g.access.state = DCA_IDLE;
  CancelSender();
  TimerDelete();
  if (success) {
    pd_DataChannelReached();
    return;
  }
  const uint8_t cancelNeeded = code == DCA_CODE_SENDER_GAVE_UP || code == DCA_CODE_REFUSED || code == DCA_CODE_ABORTED;
  const uint8_t dataChannelRequest = g.access.request.type != DCA_REQUEST_RECONNECT ? 1 : 0;
  pd_DataChannelFailed(DCA_SOURCE, code, cancelNeeded, dataChannelRequest);
}

void ChannelChange() {
  if (g.access.state != DCA_IDLE && g.access.state != DCA_CONFIRMING) {
    log_Error(DCA_LOG_CHANGE, HAL_HERE(), g.access.state, g.access.outstanding);
    return;
  }
  g.access.state = DCA_SWITCHING;
  TimerDelete();
  // The traffic channel clients tune the receiver to channel T and the
  // transmitter to channel R: the grant's octets 3-4 are the system's
  // transmit channel, 5-6 its receive channel.
  const TrafficRequest request = {g.client,
                                  1,
                                  ChannelOf(g.access.grant.channelR),
                                  g.access.grant.explicitR,
                                  0,
                                  ChannelOf(g.access.grant.channelT),
                                  kTrafficKindData};
  trk_PostClientRequest(&request);
}

void GrantAnswer(uint32_t refused) {
  if (refused == 0) {
    ChannelChange();
    return;
  }
  if (g.access.state != DCA_CONFIRMING) {
    log_Error(DCA_LOG_ANSWER, HAL_HERE(), g.access.state, g.access.outstanding);
    return;
  }
  Finish(false, DCA_CODE_REFUSED);
}

void Confirm(const DataChannelGrant& grant) {
  g.access.state = DCA_CONFIRMING;
  TimerDelete();
  g.access.grant = grant;
  pd_DataConfirmOffer(GrantAnswer, grant.options);
}

void OnGrant(const TrkEvent* e) {
  const DataChannelGrant grant = GrantOf(e);
  if (g.access.state != DCA_REQUESTING) {
    pd_DataGrantOffered(&grant);  // nobody asked: the packet data service makes it an entry of its own
    return;
  }
  CancelSender();
  Confirm(grant);
}

bool AnswersOurRequest(const TrkEvent* e) {
  const uint32_t service = trk_EventRead(e, TRK_EV_RESP_SERVICE, 1);
  return service == kServiceDataChannel || service == kServiceReconnect;
}

void OnDeny(const TrkEvent* e) {
  if ((trk_EventRead(e, TRK_EV_TARGET, 4) & 0xFFFFFF) != trk_GetActiveUnitId()) return;
  CancelSender();
  switch (g.access.state) {
    case DCA_IDLE:
      return;
    case DCA_REQUESTING: {
      const uint32_t reason = trk_EventRead(e, TRK_EV_RESP_REASON, 1);
      bool listed = false;
      for (uint32_t r : kDenyReasons) listed = listed || r == reason;
      Finish(false, listed ? DCA_CODE_DENIED_REASON : DCA_CODE_DENIED);
      return;
    }
    default:
      log_Error(DCA_LOG_DENY, HAL_HERE(), g.access.state, g.access.outstanding);
  }
}

void OnQueued() {
  CancelSender();
  TimerStart();
}

// ---- Page answer ---------------------------------------------------------------------

void PageSenderDone(void* args) {
  const SenderDone d = sys_ValueOf<SenderDone>(args);
  if (g.page.outstanding == 0 || d.handle != g.page.handle) return;
  if (d.result > ISP_STATUS_NOT_GRANTED) SYS_FATAL(DCA_FATAL_RESULT, d.result);
  if (d.result == ISP_STATUS_GIVEN_UP) log_Error(DCA_LOG_PAGE_SENDER, HAL_HERE(), g.page.state, d.result);
  g.page.outstanding = 0;
  g.page.handle = 0;
  if (g.page.state == 3) g.page.state = 0;
}

void PageSenderPosted(const IspResult* r) {
  sys_PostValue(TASK_PERS, PageSenderDone, SenderDone{r->handle, r->status});
}

void PageSend(uint32_t answer) {
  g.page.answer = answer;
  g.page.state = 3;
  g.page.handle = trk_IspDataPageResponse(static_cast<uint8_t>(answer), static_cast<uint8_t>(g.page.options >> 8),
                                          g.page.matched, PageSenderPosted);
  g.page.outstanding = 1;
}

void PageAnswer(uint32_t refused) {
  if (g.page.state != 1) {
    log_Error(DCA_LOG_PAGE_ANSWER, HAL_HERE(), g.page.state, 0);
    return;
  }
  if (refused != 0) {
    PageSend(DCA_PAGE_DENY);
    return;
  }
  g.page.state = 2;
  PageSend(call_ArbiterWinnerPriority() < 8 ? DCA_PAGE_PROCEED : DCA_PAGE_DENY);
}

void OnPage(const TrkEvent* e) {
  if (g.page.state != 0) return;
  g.page.options = static_cast<uint16_t>(trk_EventRead(e, kEvPageOptions, 2));
  g.page.dac = static_cast<uint16_t>(trk_EventRead(e, kEvDac, 2));
  g.page.answer = DCA_PAGE_DENY;
  g.page.matched = 0;
  g.page.state = 1;
  const uint16_t common = g.page.dac & g.dac;
  if (!pd_DataServiceAvailable() || common == 0) {
    PageSend(DCA_PAGE_DENY);
    return;
  }
  g.page.matched = common;
  pd_DataConfirmOffer(PageAnswer, static_cast<uint8_t>(g.page.options >> 8));
}

// ---- Broadcasts ----------------------------------------------------------------------

void OnAnnouncement(const TrkEvent* e) {
  if ((trk_EventRead(e, kEvDac, 2) & g.dac) == 0) return;  // not for this radio's data access
  g.announcement.present = 1;
  g.announcement.autonomous = e->bytes[kEvAutonomous];
  g.announcement.requested = e->bytes[kEvRequested];
  g.announcement.channel = GrantOf(e);
}

void OnEvent(void* args) {
  const TrkEvent e = sys_ValueOf<TrkEvent>(args);
  switch (trk_EventId(&e)) {
    case kGrant:
      OnGrant(&e);
      break;
    case kPage:
      OnPage(&e);
      break;
    case kAnnouncement:
      OnAnnouncement(&e);
      break;
    case kDeny:
      if (AnswersOurRequest(&e)) OnDeny(&e);
      break;
    case kQueued:
      if (AnswersOurRequest(&e)) OnQueued();
      break;
    case kSystemServices:
      g.info.available = trk_EventRead(&e, kEvAvailable, 4);
      g.info.supported = trk_EventRead(&e, kEvSupported, 4);
      g.info.systemSeen = 1;
      break;
    case kRfssStatus:
      g.info.serviceClass = e.bytes[TRK_EV_RFSS_CLASS];
      g.info.rfssSeen = 1;
      break;
    case kNetworkStatus:
      g.info.serviceClass = e.bytes[TRK_EV_NET_CLASS];
      g.info.networkSeen = 1;
      break;
    default:
      break;  // an acknowledgement: nothing to do
  }
}

// The bus delivers on the CP task.
void EventPosted(const TrkEvent* e) { sys_PostValue(TASK_PERS, OnEvent, *e); }

// ---- Trunking client -----------------------------------------------------------------

void ChangeResult(void* args) {
  const TrafficStatus s = sys_ValueOf<TrafficStatus>(args);
  switch (g.access.state) {
    case DCA_SWITCHING:
      Finish(s.klass == 0, DCA_CODE_SWITCH_FAILED);
      return;
    case DCA_IDLE:
      return;  // later statuses of a channel already reported
    default:
      log_Error(DCA_LOG_CHANGE_RESULT, HAL_HERE(), g.access.state, s.klass);
  }
}

void ControlResult(void* args) {
  const TrafficResult r = sys_ValueOf<TrafficResult>(args);
  if (g.access.state != DCA_WAIT_CONTROL) {
    log_Error(DCA_LOG_CONTROL, HAL_HERE(), g.access.state, g.access.outstanding);
    return;
  }
  if (r.klass != 0) {
    Finish(false, DCA_CODE_NO_CONTROL);
    return;
  }
  SendRequest();
}

void Notified(void* args) {
  if (sys_ValueOf<uint8_t>(args) != 0) pd_DataChannelLost();
}

void ClientStatus(const TrafficStatus* s) { sys_PostValue(TASK_PERS, ChangeResult, *s); }
void ClientResult(const TrafficResult* r) { sys_PostValue(TASK_PERS, ControlResult, *r); }
void ClientEnded(const uint8_t* released) { sys_PostValue(TASK_PERS, Notified, *released); }
const TrafficClientOps kClientOps = {ClientStatus, ClientResult, ClientEnded};

// ---- Registration listener -----------------------------------------------------------

void RegistrationRecordPosted(void* args) {
  uint32_t record[kRecordWords];
  std::memcpy(record, args, sizeof record);
  if (std::memcmp(record, g.record, kRecordCompared * sizeof record[0]) == 0) return;
  std::memcpy(g.record, record, sizeof record);
  g.announcement = Announcement{};
  pd_DataRegistrationChanged();
}

// The record: registered unit, Site, RFSS, System, WACN, the home System ID
// and home WACN, the network index, one word spare; compared on its first
// three words.
void OnRegistration(uint32_t kind, uint32_t) {
  if (kind != kRegistered) return;  // a loss changes nothing here
  const uint32_t record[kRecordWords] = {
      trk_GetActiveUnitId(),     trk_GetRegisteredField0(),    trk_GetRegisteredField1(),
      trk_GetRegisteredField2(), trk_GetRegisteredField3(),    trk_GetRegHomeSystemId(),
      trk_GetRegHomeWacnId(),    trk_GetCurrentNetworkIndex(), 0};
  void* args = sys_PostCall(TASK_PERS, RegistrationRecordPosted, sizeof record);
  std::memcpy(args, record, sizeof record);
  sys_PostCommit(TASK_PERS);
}

const RegistrationListenerOps kListenerOps = {OnRegistration, nullptr, nullptr};

// ---- Registration --------------------------------------------------------------------

void Register() {
  g.client = trk_RegisterClient(&kClientOps);
  g.listener = trk_AddRegistrationListener(&kListenerOps);
  g.subscriber = trk_EventHandleAlloc();
  for (uint32_t id : kSubscribed)
    if (!trk_EventSubscribe(EventPosted, id, g.subscriber)) SYS_FATAL(DCA_FATAL_SUBSCRIBE, id);
}

void Unregister() {
  if (g.client != kNoClient) trk_UnregisterClient(g.client);
  if (g.subscriber != 0) trk_EventHandleFree(g.subscriber);
  if (g.listener != kNoListener) trk_RemoveRegistrationListener(g.listener);
  g.client = kNoClient;
  g.subscriber = 0;
  g.listener = kNoListener;
}

// ---- Operations ----------------------------------------------------------------------

uint8_t Start(const DataChannelAccessRequest* request) {
  g.access.request = *request;
  if (!trk_HasRegistration()) return 0;
  const DataChannelAccessRequest& r = g.access.request;
  switch (r.type) {
    case DCA_REQUEST_CONFIRM:
      if (g.access.state > DCA_REQUESTING) {
        log_Error(DCA_LOG_START_BUSY, HAL_HERE(), g.access.state, g.access.outstanding);
        return 0;
      }
      Confirm(r.grant);
      return 1;
    case DCA_REQUEST_DATA:
      if (r.optionA == 0 && g.announcement.present != 0) {
        if (g.announcement.autonomous != 0) {
          g.access.grant = g.announcement.channel;
          ChannelChange();
          return g.announcement.autonomous;
        }
        if (g.announcement.requested == 0) return 0;
      }
      [[fallthrough]];
    case DCA_REQUEST_RECONNECT:
      if (g.access.state == DCA_CONFIRMING || g.access.state == DCA_SWITCHING) {
        log_Error(DCA_LOG_START_BUSY, HAL_HERE(), g.access.state, g.access.outstanding);
        return 0;
      }
      if (g.access.state == DCA_IDLE) {
        g.access.state = DCA_WAIT_CONTROL;
        const TrafficControl c = {g.client, 0};
        trk_PostClientControl(&c);
      }
      return 1;
    default:
      SYS_FATAL(DCA_FATAL_TYPE, r.type);
  }
}

void Abort() {
  if (g.access.state != DCA_IDLE) Finish(false, DCA_CODE_ABORTED);
}

void ChannelReset() {
  g.access.state = DCA_IDLE;
  CancelSender();
  TimerDelete();
}

void SystemInfoReset() {
  g.info = SystemInfo{};
  g.announcement = Announcement{};
  g.dac = 0;
}

bool ServiceAvailable() {
  if (!pd_DataEnabled()) return false;
  const bool byClass = (g.info.serviceClass & DCA_CLASS_DATA) != 0 && (g.info.rfssSeen != 0 || g.info.networkSeen != 0);
  const bool seen = g.info.systemSeen != 0;
  if ((g.info.supported & DCA_SERVICES_DATA) != 0) return seen ? (g.info.available & DCA_SERVICES_DATA) != 0 : byClass;
  return seen ? false : byClass;
}

void AccessControlSet(uint16_t dac) { g.dac = dac; }

constexpr DataChannelOps kOwnOps = {Register,        Unregister,       Start,           Abort, ChannelReset,
                                    SystemInfoReset, ServiceAvailable, AccessControlSet};
const DataChannelOps* g_ops = &kOwnOps;

}  // namespace

void pd_DataChannelRegister() { g_ops->registerClient(); }
void pd_DataChannelUnregister() { g_ops->unregisterClient(); }
uint8_t pd_DataChannelStart(const DataChannelAccessRequest* request) { return g_ops->start(request); }
void pd_DataChannelAbort() { g_ops->abort(); }
void pd_DataChannelReset() { g_ops->reset(); }
void pd_DataSystemInfoReset() { g_ops->systemInfoReset(); }
bool pd_DataServiceAvailable() { return g_ops->serviceAvailable(); }
uint16_t pd_DataAccessControlGet() { return g.dac; }
void pd_DataAccessControlSet(uint16_t dac) { g_ops->accessControlSet(dac); }

const DataChannelOps* pd_DataChannelOpsOwn() { return &kOwnOps; }

const DataChannelOps* pd_DataChannelOpsTestSet(const DataChannelOps* ops) { return sys_HookSet(g_ops, ops, &kOwnOps); }

uint8_t pd_DataChannelAnnounced() { return g.announcement.present; }

uint8_t pd_DataChannelAnnouncementCopy(DataChannelGrant* dst) {
  if (g.announcement.present == 0) return 0;
  *dst = g.announcement.channel;
  return g.announcement.autonomous;
}

uint8_t pd_DataChannelRequestAllowed() { return g.announcement.present != 0 ? g.announcement.requested : 1; }

// ---- Test support --------------------------------------------------------------------

DataAccessView pd_DataAccessView() {
  DataAccessView v{};
  v.state = g.access.state;
  v.request = g.access.request;
  v.grant = g.access.grant;
  v.outstanding = g.access.outstanding;
  v.handle = g.access.handle;
  v.timerRunning = g.access.timer != nullptr && sys_TimerIsRunning(g.access.timer) != 0 ? 1 : 0;
  v.resends = g.access.resends;
  v.pageState = g.page.state;
  v.pageAnswer = g.page.answer;
  v.pageMatched = g.page.matched;
  v.pageOutstanding = g.page.outstanding;
  v.client = g.client;
  v.subscriber = g.subscriber;
  v.listener = g.listener;
  v.supported = g.info.supported;
  v.available = g.info.available;
  v.systemSeen = g.info.systemSeen;
  v.serviceClass = g.info.serviceClass;
  v.rfssSeen = g.info.rfssSeen;
  v.networkSeen = g.info.networkSeen;
  v.announced = g.announcement.present;
  std::memcpy(v.record, g.record, sizeof v.record);
  return v;
}

void pd_DataAccessTestReset() {
  pd_DataChannelUnregister();
  TimerDelete();
  g = State{};
}
