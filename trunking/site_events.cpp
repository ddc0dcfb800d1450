#include "trunking/site_events.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/session_slots.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_queries.h"
#include "pers/pers_post.h"
#include "trunking/cfg_network.h"
#include "trunking/identity_texts.h"
#include "trunking/regroup.h"
#include "trunking/registration_records.h"
#include "trunking/selected_group.h"
#include "trunking/trk_config.h"
#include "trunking/channel_table.h"
#include "trunking/trk_hunt_state.h"

namespace {

constexpr uint32_t kSiteEventSeconds = 0x12625;  // global, 8 bits
constexpr uint32_t kStatusHoldSeconds = 0x1262D;  // global, 16 bits
constexpr uint32_t kRefreshOff = 0x1D204;         // global bit
constexpr uint32_t kRefreshMinutes = 0x1E607;     // network, 16 bits
constexpr uint32_t kReportBit = 0x1E60E;          // network bit
constexpr uint32_t kOutOfRangeUsed = 0x1E61B;     // network
constexpr uint32_t kChannelGroupRecord = 0x10525; // channel: its talkgroup record
constexpr uint32_t kGroupRefresh = 0x1CA08;       // talkgroup bit
constexpr uint32_t kGroupRefreshChannel = 0x1CA09; // talkgroup, 16 bits signed

constexpr uint32_t kReportStatusUnregistered = 1;
constexpr uint32_t kReportStatusRegistered = 2;
constexpr uint32_t kReportStatusAffiliated = 3;
constexpr uint32_t kRefreshResultGranted = 2;

struct Timer {
  SwTimer* timer;
  SwStartCount starts;
};

// The one service wait: its call-back, mode and timer.
struct ServiceWait {
  TrkServiceWaitFn done;
  uint32_t mode;
  Timer timer;
};

struct State {
  SiteEventsView v;
  Timer siteEvent;
  Timer report;
  Timer refresh;
  ServiceWait wait;
};
State g;

uint16_t Network() { return trk_GetCurrentNetworkIndex(); }

uint32_t NetworkField(uint32_t id, uint32_t bits) {
  const uint16_t network = Network();
  return cfg_HasRecord(id, network) ? cfg_Read(id, network, bits) : 0;
}

uint32_t SiteEventPeriodMs() { return cfg_Read(kSiteEventSeconds, 0, 8) * 1000; }

/// Timers: each expiry posts its start count; a stale one is dropped ///

void PostExpiry(Timer* t, DeferredFn fn) {
  const uint32_t now = sys_StartCountNow(&t->starts);
  void* args = sys_PostCall(TASK_PERS, fn, sizeof now);
  std::memcpy(args, &now, sizeof now);
  sys_PostCommit(TASK_PERS);
}

bool IsCurrent(Timer* t, const void* args) {
  uint32_t posted = 0;
  std::memcpy(&posted, args, sizeof posted);
  return sys_StartCountCurrent(&t->starts, posted);
}

void Start(Timer* t, uint32_t ms) {
  sys_StartCountBump(&t->starts);
  sys_TimerStart(t->timer, ms);
}

void Stop(Timer* t) {
  if (t->timer == nullptr) return;
  sys_StartCountBump(&t->starts);
  (void)sys_TimerStop(t->timer);
}

bool Running(Timer* t) { return t->timer != nullptr && sys_TimerIsRunning(t->timer) != 0; }

uint32_t RemainingMs(Timer* t) { return Running(t) ? sys_TimerRemainingMs(t->timer) : 0; }

void SiteEventPosted(void* args);
void ReportPosted(void* args);
void OnHuntState(uint32_t inService, uint32_t state);
void RefreshPosted(void* args);

/// Trunked status ///

uint32_t StatusWord() {
  if (trk_GetCurrentNetworkType() != TRK_NETWORK_P25_TRUNKED) return TRK_STATUS_NOT_TRUNKED;
  if (g.v.outOfRangeFlag != 0) return TRK_STATUS_OUT_OF_RANGE;
  if (trk_HasRegistration()) return TRK_STATUS_REGISTERED;
  if (g.v.serviceHold != TRK_SERVICE_IN) return TRK_STATUS_OUT_OF_SERVICE;
  return TRK_STATUS_NONE;
}

/// Service hold ///

void SetHold(uint32_t hold) {
  if (hold == g.v.serviceHold) return;
  g.v.serviceHold = hold;
  trk_SendTrunkedStatus();
  if (g.report.timer == nullptr) return;
  if (hold == TRK_SERVICE_OUT_FLAGGED) {
    trk_SendRegistrationStatus();
  } else {
    trk_RestartReportTimer();
  }
}

/// Registration status report ///

bool ScanSuppresses(uint32_t status) {
  return status != kReportStatusAffiliated && pers_NetScanStateGet().active != 0;
}

// The site name of the registration site in the report's record.
void SiteNameRecord(uint8_t* record) {
  std::memset(record, 0, TRK_REPORT_RECORD_BYTES);
  char name[TRK_SITE_NAME_CHARS + 1] = {};
  uint8_t length = 0;
  const uint16_t site = static_cast<uint16_t>(trk_GetRegisteredField0() & ~0x0101u);
  (void)trk_GetSiteName(trk_GetRegisteredField3(), trk_GetRegisteredField2(), site, trk_GetRegisteredField1(), name,
                        sizeof name, &length);
  std::memcpy(record, name, length <= TRK_SITE_NAME_CHARS ? length : TRK_SITE_NAME_CHARS);
}

void PostReport(uint32_t status, const uint8_t* record, uint16_t group, uint32_t hold, uint8_t outOfRange) {
  if (ScanSuppresses(status)) return;
  const bool affiliated = status == kReportStatusAffiliated;
  const uint8_t bit = affiliated ? static_cast<uint8_t>(NetworkField(kReportBit, 1)) : 0;
  pers_PostUnitReport1C82(0, 1, record, affiliated ? group : 0, status, bit, 0, hold, outOfRange,
                          trk_GetRegistrationKind() != 0 ? 1 : 0, "",
                          static_cast<uint16_t>(trk_GetStatusHoldMs()));
}

/// Service wait ///

// Ends the wait (timer stopped, watch released) and answers its call-back.
void EndWait(bool arrived) {
  const TrkServiceWaitFn done = g.wait.done;
  g.wait.done = nullptr;
  Stop(&g.wait.timer);
  if (done != nullptr) done(arrived);
}

void WaitExpired(void* args) {
  if (!IsCurrent(&g.wait.timer, args) || g.wait.done == nullptr) return;
  EndWait(false);
}

void WatchService() {
  if (g.wait.done != nullptr && trk_GetSiteServiceState() == 1) EndWait(true);
}

/// Hunt reports ///

void OnHuntReport(uint32_t inService, uint32_t state) {
  OnHuntState(inService, state);
  WatchService();
}

void OnHuntState(uint32_t inService, uint32_t state) {
  if (inService != 0) {
    Stop(&g.siteEvent);
    Stop(&g.refresh);
    const bool changed = state != g.v.siteHuntState;
    g.v.siteHuntState = state;
    if (changed) trk_SendTrunkedStatus();
    if (g.v.siteEventActive == 0) {
      g.v.siteEventActive = 1;
      if (g.v.serviceHold != TRK_SERVICE_IN && state == TRK_HUNT_ON_CONTROL) SetHold(TRK_SERVICE_IN);
      pers_SendTrunkingState(0, 3);
    }
    return;
  }
  if (g.v.siteEventActive != 0) trk_StartSiteEventTimer();
  g.v.siteEventActive = 0;
}

void HuntListener(const HuntNotice* n) {
  // CP task: the notice goes to the PERS task by copy.
  if (n == nullptr) return;
  sys_PostValue(
      TASK_PERS,
      [](void* a) {
        const HuntNotice notice = sys_ValueOf<HuntNotice>(a);
        OnHuntReport(notice.in_service, notice.state);
      },
      *n);
}

const TrkHuntListenerRequest kHuntListener = {0, HuntListener};

/// Expiries ///

void SiteEventPosted(void* args) {
  if (!IsCurrent(&g.siteEvent, args)) return;
  g.v.siteEventActive = 0;
  trk_SendTrunkedStatus();
  g.v.siteHuntState = TRK_HUNT_UNKNOWN;
  pers_SendTrunkingState(0, 4);
  trk_RefreshAffiliationTimer();
}

void ReportPosted(void* args) {
  if (IsCurrent(&g.report, args)) trk_SendRegistrationStatus();
}

void RefreshDone(uint32_t result, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (result == kRefreshResultGranted) trk_RefreshAffiliationTimer();
}

void RefreshPosted(void* args) {
  if (!IsCurrent(&g.refresh, args)) return;
  if (g.v.siteEventActive != 0 || g.v.refreshSuspended != 0) {
    SetHold(TRK_SERVICE_IN);
    trk_RefreshAffiliationTimer();
    return;
  }
  const uint16_t record = trk_GetSelectedGroupRecord();
  const auto channel = cfg_HasRecord(kGroupRefreshChannel, record)
                           ? static_cast<uint16_t>(cfg_Read(kGroupRefreshChannel, record, 16))
                           : CFG_NONE;
  if (call_IsSessionNotIdle()) return;
  call_SubmitCallRequest(1, 4, 2, 0, nullptr, RefreshDone, nullptr, channel, 0, 0, 0xFFFF, 0);
}

}  // namespace

void trk_SetServiceHold(uint8_t flag) {
  sys_PostValue(
      TASK_PERS,
      [](void* a) { SetHold(sys_ValueOf<uint8_t>(a) != 0 ? TRK_SERVICE_OUT_FLAGGED : TRK_SERVICE_OUT); }, flag);
}

void trk_ClearServiceHold() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { SetHold(TRK_SERVICE_IN); });
}

void trk_SuspendAffiliationRefresh() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { g.v.refreshSuspended = 1; });
}

void trk_ResumeAffiliationRefresh() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { g.v.refreshSuspended = 0; });
}

void trk_PostChannelInfo(uint16_t identifier, uint16_t number) {
  const TrkSiteChannelInfo info = {static_cast<uint8_t>(identifier), number};
  sys_PostValue(TASK_PERS, [](void* a) { g.v.channelInfo = sys_ValueOf<TrkSiteChannelInfo>(a); }, info);
}

void trk_PostServiceReport(const TrkServiceReport* report) {
  sys_PostValue(TASK_PERS, [](void* a) { g.v.serviceReport = sys_ValueOf<TrkServiceReport>(a); }, *report);
}

void trk_PostSystemFlag(const TrkSystemFlag* flag) {
  sys_PostValue(TASK_PERS, [](void* a) { g.v.systemFlag = sys_ValueOf<TrkSystemFlag>(a); }, *flag);
}

void trk_PostOutOfRangeByte(uint8_t inRange) {
  sys_PostValue(
      TASK_PERS,
      [](void* a) {
        const bool used = Network() != CFG_NONE && NetworkField(kOutOfRangeUsed, 1) != 0;
        g.v.outOfRangeFlag = used && sys_ValueOf<uint8_t>(a) == 0 ? 1 : 0;
        trk_SendTrunkedStatus();
        trk_RestartReportTimer();
      },
      inRange);
}

void trk_SetTalkgroupHint(uint16_t hint) {
  sys_PostValue(TASK_PERS, [](void* a) { g.v.talkgroupHint = sys_ValueOf<uint16_t>(a); }, hint);
}

bool trk_IsSiteEventActive() { return g.v.siteEventActive != 0; }
bool trk_IsOnControlChannel() { return g.v.siteHuntState == TRK_HUNT_ON_CONTROL; }

uint32_t trk_GetSiteServiceState() {
  switch (g.v.siteHuntState) {
    case TRK_HUNT_ON_CONTROL:
      return 1;
    case TRK_HUNT_GOTO_CONTROL:
    case TRK_HUNT_GOTO_TRAFFIC:
    case TRK_HUNT_ON_TRAFFIC:
      return 2;
    default:
      return 0;
  }
}

uint32_t trk_GetSiteHuntState() { return g.v.siteHuntState; }
bool trk_IsOutOfTrunkedService() { return g.v.serviceHold != TRK_SERVICE_IN; }
bool trk_GetOutOfRangeFlag() { return g.v.outOfRangeFlag != 0; }
TrkSiteChannelInfo trk_GetChannelInfo() { return g.v.channelInfo; }
uint8_t trk_GetServiceReportMode() { return g.v.serviceReport.mode; }
bool trk_GetServiceReportFlag() { return g.v.serviceReport.mode != 0 && g.v.serviceReport.flag != 0; }
uint32_t trk_GetReportedServiceMode() { return g.v.serviceReport.modeWord; }
uint8_t trk_GetSystemFlagByte() { return g.v.systemFlag.flag; }
bool trk_HasSystemValue() { return g.v.systemFlag.flag != 0 && g.v.systemFlag.value != 0; }
uint32_t trk_GetSystemValue() { return g.v.systemFlag.flag != 0 ? g.v.systemFlag.value : 0; }
uint16_t trk_GetTalkgroupHint() { return trk_GetRegistrationKind() != 0 ? 0 : g.v.talkgroupHint; }

uint32_t trk_GetStatusHoldMs() {
  // 66 s and more would wrap in the report's 16-bit field: the longest it
  // can carry stands for them.
  const uint32_t ms = cfg_Read(kStatusHoldSeconds, 0, 16) * 1000;
  return ms < TRK_STATUS_HOLD_MAX_MS ? ms : TRK_STATUS_HOLD_MAX_MS;
}

void trk_SiteEventsInit() {
  (void)sys_TimerEnsureFn(&g.report.timer, [] { PostExpiry(&g.report, ReportPosted); });
  (void)sys_TimerEnsureFn(&g.refresh.timer, [] { PostExpiry(&g.refresh, RefreshPosted); });
  g.v.refreshEnabled = 1;
  trk_AddHuntListener(&kHuntListener);
}

void trk_StartSiteEventTimer() {
  (void)sys_TimerEnsureFn(&g.siteEvent.timer, [] { PostExpiry(&g.siteEvent, SiteEventPosted); });
  Start(&g.siteEvent, SiteEventPeriodMs());
}

void trk_RefreshAffiliationTimer() {
  if (g.refresh.timer == nullptr) return;
  const uint16_t channel = trk_GetCurrentChannelIndex();
  const uint16_t record =
      cfg_HasRecord(kChannelGroupRecord, channel) ? static_cast<uint16_t>(cfg_Read(kChannelGroupRecord, channel, 16))
                                                  : CFG_NONE;
  const bool groupRefreshes = cfg_HasRecord(kGroupRefresh, record) && cfg_Read(kGroupRefresh, record, 1) != 0;
  const uint32_t minutes = NetworkField(kRefreshMinutes, 16);
  if (g.v.siteEventActive != 0 || cfg_Read(kRefreshOff, 0, 1) != 0 || !groupRefreshes || minutes == 0 ||
      Running(&g.refresh)) {
    Stop(&g.refresh);
    return;
  }
  Start(&g.refresh, minutes * 60000);
}

void trk_SendTrunkedStatus() {
  const bool registered = trk_HasRegistration();
  // The hub's reply form: a heap-built message its post tap sees; the
  // address bytes are this message's RFSS and Site ID.
  uint8_t* b = pers_ReplyAlloc(TRK_MSG_TRUNKED_STATUS, TRK_TRUNKED_STATUS_BYTES, 0, 0);
  std::memset(b + 8, 0, TRK_TRUNKED_STATUS_BYTES - 8);
  sys_PutBe16(b + TRUNKED_STATUS_AT_RFSS, trk_GetRegisteredField1());
  sys_PutBe16(b + TRUNKED_STATUS_AT_SITE, trk_GetRegisteredField0());
  sys_PutBe16(b + TRUNKED_STATUS_AT_GROUP, trk_GetSelectedGroupId());
  if (registered) {
    b[TRUNKED_STATUS_AT_IDENTIFIER] = g.v.channelInfo.identifier;
    sys_PutBe16(b + TRUNKED_STATUS_AT_CHANNEL, g.v.channelInfo.number);
    sys_PutBe32(b + TRUNKED_STATUS_AT_HUNT, g.v.siteHuntState);
  }
  sys_PutBe32(b + TRUNKED_STATUS_AT_STATUS, StatusWord());
  pers_ReplySend(b);  // takes it
}

void trk_RestartReportTimer() {
  if (g.report.timer == nullptr) return;
  uint32_t ms = SiteEventPeriodMs();
  if ((trk_HasRegistration() && trk_IsAffiliated()) || g.v.serviceHold != TRK_SERVICE_IN) {
    ms = TRK_REPORT_FAST_MS;
  } else if (g.v.systemFlag.flag != 0) {
    ms = TRK_REPORT_SYSTEM_MS;
  }
  Start(&g.report, ms);
}

void trk_SendRegistrationStatus() {
  if (g.report.timer == nullptr) return;
  Stop(&g.report);
  const uint16_t site = trk_GetRegisteredField0();
  if (site != g.v.lastSiteId) trk_SendTrunkedStatus();
  g.v.lastSiteId = site;
  const uint16_t group = trk_GetAffiliationGroup();
  uint32_t status = kReportStatusUnregistered;
  if (trk_HasRegistration()) {
    status = trk_IsAffiliated() && group != 0 ? kReportStatusAffiliated : kReportStatusRegistered;
  }
  if (status == kReportStatusAffiliated) {
    SiteNameRecord(g.v.keptRecord);
  } else {
    std::memset(g.v.keptRecord, 0, sizeof g.v.keptRecord);
  }
  g.v.keptGroup = status == kReportStatusAffiliated ? group : 0;
  g.v.keptServiceHold = g.v.serviceHold;
  g.v.keptOutOfRange = g.v.outOfRangeFlag;
  PostReport(status, g.v.keptRecord, g.v.keptGroup, g.v.keptServiceHold, g.v.keptOutOfRange);
}

void trk_ResendRegistrationStatus() {
  const uint32_t status = g.v.keptGroup != 0 ? kReportStatusAffiliated : kReportStatusUnregistered;
  if (status == kReportStatusAffiliated) SiteNameRecord(g.v.keptRecord);
  if (ScanSuppresses(status)) return;
  PostReport(status, g.v.keptRecord, g.v.keptGroup, g.v.keptServiceHold, g.v.keptOutOfRange);
  if (status == kReportStatusAffiliated) pers_SendTrunkingState(0, 3);
}

// The regroup case: the stored regroup group replaces the talkgroup on the
// regroup channel while regroup is enabled.
static bool IsRegroupCase(uint16_t channel) {
  return trk_IsRegroupEnabled() && channel == trk_GetRegroupChannel();
}

Sgid trk_GetGroupSgid(uint16_t channel) {
  const TrkHomeIdentity id = trk_GetChannelHomeIdentity(channel);
  const uint16_t talkgroup = IsRegroupCase(channel) ? trk_GetRegroupGroup() : id.talkgroup;
  return {talkgroup, id.system_id, id.wacn};
}

Sgid trk_GetChannelGroupSgid(uint16_t channel) {
  const Sgid id = trk_GetGroupSgid(channel);
  if (!IsRegroupCase(channel) && cfg_HasRecord(kChannelGroupRecord, channel))
    trk_SetSelectedGroupRecord(static_cast<uint16_t>(cfg_Read(kChannelGroupRecord, channel, 16)));
  return id;
}

namespace {
uint32_t g_interconnect;  // CP task
}  // namespace

void trk_CoreInterconnectValue(uint32_t value) { g_interconnect = value; }
uint32_t trk_GetInterconnectValue() { return g_interconnect; }

void trk_ForwardHuntValue(uint32_t v) {
  sys_PostValue(TASK_CP, [](void* a) { trk_CoreInterconnectValue(sys_ValueOf<uint32_t>(a)); }, v);
}

SiteEventsView* trk_SiteEventsTestEdit() { return &g.v; }

uint32_t trk_SiteEventsTestTimerMs(uint32_t which) {
  Timer* timers[] = {&g.siteEvent, &g.report, &g.refresh};
  return which < 3 ? RemainingMs(timers[which]) : 0;
}

void trk_WaitForService(uint32_t mode, uint32_t ms, TrkServiceWaitFn done) {
  if (!pers_IsTrunkedScope()) {
    if (done != nullptr) done(true);
    return;
  }
  if (g.wait.done != nullptr || ms == 0 || done == nullptr) SYS_FATAL(TRK_FATAL_SERVICE_WAIT, ms);
  // Already on a control channel: the service is there, and the next hunt
  // report (which would end the wait) may be long in coming on a steady site.
  if (trk_GetSiteServiceState() == 1) {
    done(true);
    return;
  }
  g.wait.done = done;
  g.wait.mode = mode;
  (void)sys_TimerEnsureFn(&g.wait.timer.timer, [] { PostExpiry(&g.wait.timer, WaitExpired); });
  Start(&g.wait.timer, ms);
}

void trk_CancelServiceWait(TrkServiceWaitFn done) {
  if (done == nullptr || done != g.wait.done) return;
  g.wait.done = nullptr;
  Stop(&g.wait.timer);
}

bool trk_IsServiceWaitRunning() { return g.wait.done != nullptr; }

void trk_SiteEventsPowerUp() {
  g = State{};
  g_interconnect = 0;
}
void trk_SiteEventsTestPowerUp() { trk_SiteEventsPowerUp(); }
