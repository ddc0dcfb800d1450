#include "trunking/registration_machine.h"

#include <cstring>

#include "core/msg.h"
#include "core/random.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/registration_records.h"
#include "trunking/roaming_list.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_site.h"

namespace {

/// Table ///

constexpr int32_t S = static_cast<int32_t>(TRK_REG_STATES);
constexpr int32_t I = S + 1;  // ignored, not recorded
constexpr int32_t X = S + 2;  // invalid, logged
constexpr int32_t F = S + 3;  // fatal

// Events: 0 reset, 1 continue, 2 back-off expired, 3 registration accepted,
// 4 failed, 5 denied (or an unmapped result), 6 refused, 7 affiliation
// accepted, 8 failed, 9 denied, 10 refused, 11 settle expired, 12 location
// accepted, 13 failed, 14 denied (or refused without a group), 15 refused
// with a group, 16 de-registration requested, 17 acknowledged, 18 wait
// expired (or no wait), 19 register again, 20 extended function done,
// 21 new system or identity, 22 another site, 23 another site of the same
// area on a designated control channel, 24 same site with a new identity,
// 25 same site and identity, 26 retry expired, 27 deny of a service,
// 28 deny without a service, 29 no registration needed.
constexpr int32_t kCells[TRK_REG_STATES * TRK_REG_EVENTS] = {
    // 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29
    0, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, 15, I, I, I, I, 1, 2, 2, 2, 2, I, I, I, 10,      // 0 idle
    0, I, 2, I, I, I, I, I, I, I, I, I, I, I, I, I, 15, I, I, I, I, I, I, I, I, I, I, I, I, 10,      // 1 back-off
    0, I, I, 3, 3, 4, 5, I, I, I, I, I, I, I, I, I, 15, I, I, 2, 2, 2, 2, 2, 2, I, I, I, I, 10,      // 2 registering
    F, 6, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,        // 3 accepted
    0, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, 15, I, I, 2, 2, 2, 2, 2, 4, 2, I, I, I, 10,      // 4 failed
    0, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, 15, I, I, 2, 2, 5, 5, 5, 2, 2, I, I, I, 10,      // 5 refused
    0, I, I, I, I, 4, I, 10, 10, 8, 9, I, I, I, I, I, 14, I, I, 2, 2, 2, 2, 2, 7, I, I, 16, I, 10,   // 6 affiliating
    0, I, I, I, I, 4, I, I, I, I, I, I, I, I, I, I, 14, I, I, 2, 2, 2, 2, 2, I, I, 6, 16, I, 10,     // 7 retry wait
    0, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, 14, I, I, 2, 2, 2, 2, 2, 6, 6, I, I, I, 10,      // 8 aff. denied
    0, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, 14, I, I, 2, 2, 2, 2, 2, 6, 6, I, I, I, 10,      // 9 aff. refused
    0, I, I, I, I, 4, I, I, I, I, I, 11, I, I, I, I, 14, I, I, 2, 2, 2, 13, 12, 7, 10, I, 6, 6, 10,  // 10 affiliated
    0, I, I, I, I, 4, I, I, I, I, I, I, I, I, I, I, 14, I, I, 2, 2, 2, 13, 12, 6, 10, I, 6, 6, 10,   // 11 settled
    0, I, 13, I, I, I, I, I, I, I, I, I, I, I, I, I, 14, I, I, 2, 2, 2, 2, 2, 2, I, I, I, I, 10,     // 12 loc. back-off
    0, I, I, I, I, 4, I, I, I, I, I, I, 10, 10, 8, 5, 14, I, I, 2, 2, 2, 2, 2, 2, I, I, 16, I, 10,   // 13 location
    0, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, 14, 15, 15, I, I, X, X, X, X, X, I, I, I, 10,    // 14 de-registering
    F, 0, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,        // 15 de-registered
    0, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, 14, I, I, 2, 2, 2, 2, 2, 6, 6, I, 16, I, 10,     // 16 unavailable
};
static_assert(sizeof kCells / sizeof kCells[0] == TRK_REG_STATES * TRK_REG_EVENTS);

void EnterIdle();
void EnterBackoff();
void EnterRegistering();
void EnterAccepted();
void EnterFailed();
void EnterRefused();
void EnterAffiliating();
void EnterRetryWait();
void EnterAffiliationDenied();
void EnterAffiliationRefused();
void EnterAffiliated();
void EnterSettled() {}
void EnterLocation();
void EnterDeregistering();
void EnterDeregistered();
void EnterUnavailable();

constexpr SmEntryFn kEntries[TRK_REG_STATES] = {
    EnterIdle,     EnterBackoff,     EnterRegistering,        EnterAccepted,           EnterFailed,
    EnterRefused,  EnterAffiliating, EnterRetryWait,          EnterAffiliationDenied,  EnterAffiliationRefused,
    EnterAffiliated, EnterSettled,   EnterBackoff,            EnterLocation,           EnterDeregistering,
    EnterDeregistered, EnterUnavailable,
};
constexpr SmCellDef kMachine = {TRK_REG_STATES, TRK_REG_EVENTS, kCells, kEntries, TRK_LOG_REG_INVALID_EVENT, 0};

enum : uint32_t {
  EV_RESET = 0,
  EV_CONTINUE = 1,
  EV_BACKOFF = 2,
  EV_REG_ACCEPTED = 3,
  EV_REG_FAILED = 4,
  EV_REG_DENIED = 5,
  EV_REG_REFUSED = 6,
  EV_AFF_ACCEPTED = 7,
  EV_AFF_FAILED = 8,
  EV_AFF_DENIED = 9,
  EV_AFF_REFUSED = 10,
  EV_SETTLE = 11,
  EV_LOC_ACCEPTED = 12,
  EV_LOC_FAILED = 13,
  EV_LOC_DENIED = 14,
  EV_LOC_REFUSED_GROUP = 15,
  EV_DEREGISTER = 16,
  EV_DEREG_ACK = 17,
  EV_DEREG_DONE = 18,
  EV_REREGISTER = 19,
  EV_EXTENDED = 20,
  EV_NEW_SYSTEM = 21,
  EV_OTHER_SITE = 22,
  EV_SAME_AREA = 23,
  EV_SAME_SITE_NEW_ID = 24,
  EV_SAME_SITE = 25,
  EV_RETRY = 26,
  EV_SERVICE_DENIED = 27,
  EV_DENIED = 28,
  EV_NO_REGISTRATION = 29,
};

// Acquisition and hunt codes.
constexpr uint32_t kAcquired = 0;
constexpr uint32_t kAcquisitionFailed = 2;
constexpr uint32_t kAcquisitionRefused = 4;
constexpr uint32_t kOutcomeRegistering = 0;
constexpr uint32_t kOutcomeFailed = 1;
constexpr uint32_t kOutcomeRefused = 2;
constexpr uint32_t kOutcomeAffiliated = 3;
constexpr uint32_t kOutcomeAffiliationLost = 4;
constexpr uint32_t kCchDesignated = 2;
constexpr uint16_t kInvalidGroup = 0xFFFF;

/// State ///

// The four one-shot timers and the event each posts.
enum : uint32_t { T_BACKOFF, T_SETTLE, T_RETRY, T_DEREGISTER, T_COUNT };
constexpr uint32_t kTimerEvents[T_COUNT] = {EV_BACKOFF, EV_SETTLE, EV_RETRY, EV_DEREG_DONE};

struct MachineTimer {
  SwTimer* timer;
  SwStartCount starts;
};

const RegistrationRequestService kRequests = {
    trk_RegInstall,
    trk_RegUninstall,
    trk_RegSendUnitRegistration,
    trk_RegSendGroupAffiliation,
    trk_RegSendAffiliationQueryResponse,
    trk_RegSendLocationRegistration,
    trk_RegSendDeregistration,
    trk_RegCancel,
};

struct State {
  SmCellMachine machine;
  RegistrationMachineView v;
  uint16_t locationGroup;  // the group a location registration carried
  MachineTimer timers[T_COUNT];
  const RegistrationRequestService* requests = &kRequests;
};
State g;

void Feed(uint32_t event) { sm_CellDispatch(&g.machine, kMachine, event); }

/// Timers ///

struct TimerPost {
  uint32_t index;
  uint32_t starts;
};

void TimerPosted(void* args) {
  TimerPost p;
  std::memcpy(&p, args, sizeof p);
  if (p.index >= T_COUNT || !sys_StartCountCurrent(&g.timers[p.index].starts, p.starts)) return;
  // The hunt hears that de-registration ended by the wait, not by an answer.
  if (p.index == T_DEREGISTER) g.v.timedOut = 1;
  Feed(kTimerEvents[p.index]);
}

// Timer context: only posts.
void TimerExpired(uint32_t* arg) {
  const TimerPost p{*arg, sys_StartCountNow(&g.timers[*arg % T_COUNT].starts)};
  void* args = sys_PostCall(TASK_CP, TimerPosted, sizeof p);
  std::memcpy(args, &p, sizeof p);
  sys_PostCommit(TASK_CP);
}

void TimerStart(uint32_t index, uint32_t ms) {
  MachineTimer& t = g.timers[index];
  if (t.timer == nullptr) t.timer = sys_TimerCreateArg(TimerExpired, index);
  sys_StartCountBump(&t.starts);
  sys_TimerStart(t.timer, ms);
}

void StopTimers() {
  for (MachineTimer& t : g.timers) {
    sys_StartCountBump(&t.starts);
    if (t.timer != nullptr) sys_TimerStopIfActive(t.timer);
  }
}

void DeleteTimers() {
  for (MachineTimer& t : g.timers) {
    sys_StartCountBump(&t.starts);
    if (t.timer != nullptr) sys_TimerDelete(&t.timer);
  }
}

/// Helpers ///

void RequestDone(uint32_t kind, uint32_t status);

// The configured identity and the current site, as the requests carry them.
void TakeSnapshot() {
  g.v.configured = OwnSuid{trk_ConfigGetOwnUnitId(), trk_ConfigGetOwnSystemId(), trk_ConfigGetOwnWacnId()};
  g.v.siteWacn = trk_SiteGetWacn();
  g.v.siteSystem = trk_SiteGetSystemId();
  g.v.siteRfss = trk_SiteGetRfssId();
  g.v.siteId = trk_SiteGetSiteId();
}

void StopAndCancel() {
  StopTimers();
  g.requests->cancel();
}

void ClearGroups() {
  g.v.affiliatedGroup = 0;
  g.v.announcementGroup = 0;
}

void SetCurrentUnit(uint32_t unit) { cp_SharedStateModify()->OwnUnitId = unit; }

void RecordAcquisition(uint32_t status) {
  trk_RecordAcquisition(g.v.siteWacn, g.v.siteSystem, g.v.siteRfss, g.v.siteId, status);
}

void RecordSecondary(uint32_t status) {
  trk_RecordSecondaryAcquisition(g.v.siteWacn, g.v.siteSystem, g.v.siteRfss, g.v.siteId, status);
}

void PublishRegistration() {
  RegistrationRecord r{};
  r.regField0 = g.v.siteId;
  r.regField1 = g.v.siteRfss;
  r.regSystemId = g.v.siteSystem;
  r.regWacnId = g.v.siteWacn;
  r.regUnitId = g.v.registeredUnit;
  r.homeSuid = g.v.configured;
  r.listenerValue = trk_GetConfigNetworkIndex();
  r.regKind = trk_SystemClass(g.v.siteSystem, g.v.siteWacn);
  cp_SharedStateModify()->SystemClass = r.regKind;
  trk_PostRegistration(&r);
}

Sgid AsSgid(const TrkHomeIdentity& id) { return Sgid{id.talkgroup, id.system_id, id.wacn}; }

void ResultValueGroups(uint32_t value) {
  g.v.pendingGroup = trk_RegValueGroup(value);
  g.v.pendingAnnouncement = trk_RegValueAnnouncement(value);
}

/// Entry handlers ///

void EnterIdle() {
  StopAndCancel();
  DeleteTimers();
  g.requests->uninstall();
  g.v = {};
  g.locationGroup = 0;
  cp_SharedStateModify()->SystemClass = 0;
}

void EnterBackoff() {
  TimerStart(T_BACKOFF, sys_RandomRange(1, TRK_REG_BACKOFF_STEPS) * TRK_REG_BACKOFF_STEP_MS);
}

void EnterRegistering() {
  StopAndCancel();
  g.requests->install(trk_RegistrationResult);
  TakeSnapshot();
  g.v.registeredUnit = 0;
  ClearGroups();
  trk_EventSetOwnUnitId(0);
  SetCurrentUnit(g.v.configured.unitId);
  trk_HuntOutcome(kOutcomeRegistering);
  g.requests->sendUnit(RequestDone, g.v.configured);
  trk_PostRegistrationLost(0);
  trk_PostAffiliationCleared();
}

void EnterAccepted() {
  g.v.registeredUnit = g.v.pendingUnit;
  Feed(EV_CONTINUE);
}

void EnterFailed() {
  StopAndCancel();
  RecordAcquisition(kAcquisitionFailed);
  trk_HuntOutcome(kOutcomeFailed);
  trk_PostRegistrationLost(1);
}

void EnterRefused() {
  StopAndCancel();
  RecordAcquisition(kAcquisitionRefused);
  trk_HuntOutcome(kOutcomeRefused);
  trk_PostRegistrationLost(1);
}

void EnterAffiliating() {
  StopAndCancel();
  TakeSnapshot();
  ClearGroups();
  trk_EventSetOwnUnitId(g.v.registeredUnit);
  RecordAcquisition(kAcquired);
  g.requests->sendGroup(RequestDone, g.v.registeredUnit, g.v.identity);
  PublishRegistration();
  trk_PostAffiliationCleared();
}

void EnterRetryWait() {
  StopAndCancel();
  TimerStart(T_RETRY, TRK_REG_RETRY_MS);
}

void EnterAffiliationDenied() {
  StopAndCancel();
  RecordSecondary(kAcquisitionFailed);
  trk_HuntOutcome(kOutcomeFailed);
  trk_PostAffiliationRefused();
}

void EnterAffiliationRefused() {
  StopAndCancel();
  RecordSecondary(kAcquisitionRefused);
  trk_HuntOutcome(kOutcomeRefused);
  trk_PostAffiliationRefused();
}

void EnterAffiliated() {
  StopAndCancel();
  g.v.affiliatedGroup = g.v.pendingGroup;
  g.v.announcementGroup = g.v.pendingAnnouncement;
  g.v.pendingUnit = 0;
  g.v.pendingGroup = 0;
  g.v.pendingAnnouncement = 0;
  trk_EventSetOwnUnitId(g.v.registeredUnit);
  SetCurrentUnit(g.v.registeredUnit);
  RecordSecondary(kAcquired);
  trk_HuntOutcome(kOutcomeAffiliated);
  PublishRegistration();
  const AffiliationRecord a{g.v.affiliatedGroup, g.v.announcementGroup, AsSgid(g.v.identity)};
  trk_PostAffiliation(&a);
  TimerStart(T_SETTLE, TRK_REG_SETTLE_MS);
}

void EnterLocation() {
  StopAndCancel();
  TakeSnapshot();
  g.locationGroup = g.v.affiliatedGroup;
  g.v.affiliatedGroup = 0;
  g.requests->sendLocation(RequestDone, g.v.configured, g.v.registeredUnit, g.locationGroup, g.v.lra,
                           g.v.previousLra, g.v.locationAreaFlag);
  trk_PostRegistrationLost(0);
  trk_PostAffiliationCleared();
}

void EnterDeregistering() {
  if (g.v.deregistrationWaitMs == 0) {
    g.v.timedOut = 1;
    return Feed(EV_DEREG_DONE);
  }
  StopAndCancel();
  TimerStart(T_DEREGISTER, g.v.deregistrationWaitMs);
  g.v.timedOut = 0;
  TakeSnapshot();
  g.requests->sendDeregistration(RequestDone, g.v.configured);
}

void EnterDeregistered() {
  g.v.registeredUnit = 0;
  ClearGroups();
  SetCurrentUnit(g.v.configured.unitId);
  trk_PostRegistrationLost(1);
  trk_PostAffiliationCleared();
  trk_HuntDeregistered(g.v.timedOut);
  Feed(EV_CONTINUE);
}

void EnterUnavailable() {
  StopAndCancel();
  trk_HuntOutcome(kOutcomeRefused);
}

/// Request completion ///

// Status 0 answered, 1 failed, 2 given up by the queue.
void RequestDone(uint32_t kind, uint32_t status) {
  if (status == REG_DONE_ANSWERED) return;
  if (kind == REG_KIND_UNIT || kind == REG_KIND_LOCATION) return Feed(EV_RESET);
  const uint32_t cch = trk_GetCchType();
  if (kind == REG_KIND_GROUP) {
    // The next settle affiliates again.
    const uint16_t old = g.v.identity.talkgroup;
    g.v.identity.talkgroup = kInvalidGroup;
    if (status == REG_DONE_GIVEN_UP && cch != 0) {
      g.v.affiliatedGroup = old;
      const AffiliationRecord a{old, g.v.announcementGroup, Sgid{old, g.v.identity.system_id, g.v.identity.wacn}};
      trk_PostAffiliation(&a);
      trk_HuntOutcome(kOutcomeAffiliationLost);
      return;
    }
  }
  if (cch == kCchDesignated) trk_HuntOutcome(kOutcomeAffiliationLost);
}

}  // namespace

/// Entries ///

void trk_RegistrationStart() {
  if (!sm_CellStarted(&g.machine)) return sm_CellStart(&g.machine, kMachine);
  Feed(EV_RESET);
}

void trk_RegistrationMachine(uint32_t event) { Feed(event); }

void trk_RegistrationSiteSettled(const TrkHomeIdentity& identity) {
  RegistrationMachineView& v = g.v;
  if (trk_IsRegistrationOff() != 0) {
    TakeSnapshot();
    v.registeredUnit = v.configured.unitId;
    v.identity = identity;
    v.pendingGroup = identity.talkgroup;
    v.pendingAnnouncement = 0;
    return Feed(EV_NO_REGISTRATION);
  }
  const uint16_t lra = trk_SiteGetLra();
  if (g.machine.state == TRK_REG_IDLE || trk_SiteGetSystemId() != v.siteSystem || trk_SiteGetWacn() != v.siteWacn) {
    v.siteWacn = trk_SiteGetWacn();
    v.siteSystem = trk_SiteGetSystemId();
    v.siteRfss = trk_SiteGetRfssId();
    v.siteId = trk_SiteGetSiteId();
    v.lra = lra;
    v.identity = identity;
    return Feed(EV_NEW_SYSTEM);
  }
  if (trk_SiteGetSiteId() == v.siteId && trk_SiteGetRfssId() == v.siteRfss && lra == v.lra) {
    if (identity == v.identity) {
      v.pendingGroup = v.affiliatedGroup;
      v.pendingAnnouncement = v.announcementGroup;
      return Feed(EV_SAME_SITE);
    }
    v.identity = identity;
    return Feed(EV_SAME_SITE_NEW_ID);
  }
  v.siteId = trk_SiteGetSiteId();
  v.siteRfss = trk_SiteGetRfssId();
  if (!(identity == v.identity)) {
    v.lra = lra;
    v.identity = identity;
    return Feed(EV_NEW_SYSTEM);
  }
  v.previousLra = v.lra;
  if (lra == v.lra) return Feed(trk_GetCchType() == kCchDesignated ? EV_SAME_AREA : EV_OTHER_SITE);
  v.lra = lra;
  switch (trk_SystemRegistrationOption(v.siteSystem, v.siteWacn)) {
    case 0:
      return Feed(EV_NEW_SYSTEM);
    case 1:
      v.locationAreaFlag = 0;
      return Feed(EV_OTHER_SITE);
    case 2:
      v.locationAreaFlag = 1;
      return Feed(EV_OTHER_SITE);
    default:
      return;
  }
}

void trk_RegistrationDeregister(uint32_t waitMs) {
  g.v.deregistrationWaitMs = waitMs;
  Feed(EV_DEREGISTER);
}

void trk_RegistrationResult(const RegResult* result) {
  if (trk_IsRegistrationOff() != 0) return;
  const uint32_t value = result->value;
  const bool affiliated = g.machine.state == TRK_REG_AFFILIATED || g.machine.state == TRK_REG_SETTLED;
  switch (result->code) {
    case 0:
      g.v.pendingUnit = value;
      return Feed(EV_REG_ACCEPTED);
    case 1:
      g.v.pendingUnit = value;
      return Feed(EV_REG_FAILED);
    case 2:
      return Feed(EV_REG_REFUSED);
    case 3:
      return Feed(EV_REG_DENIED);
    case 4:
      ResultValueGroups(value);
      return Feed(EV_AFF_ACCEPTED);
    case 5:
      ResultValueGroups(value);
      if (g.v.pendingGroup == 0) g.v.pendingGroup = g.v.identity.talkgroup;
      return Feed(EV_AFF_FAILED);
    case 6:
      return Feed(EV_AFF_REFUSED);
    case 7:
      return Feed(EV_AFF_DENIED);
    case 8:
      g.v.pendingGroup = trk_RegValueGroup(value);
      return Feed(EV_LOC_ACCEPTED);
    case 9:
      g.v.pendingGroup = trk_RegValueGroup(value);
      return Feed(EV_LOC_FAILED);
    case 10:
      if (trk_RegValueGroup(value) == 0) return Feed(EV_LOC_DENIED);
      g.v.pendingGroup = trk_RegValueGroup(value);
      return Feed(EV_LOC_REFUSED_GROUP);
    case 11:
      return Feed(EV_LOC_DENIED);
    case 12:
      trk_PostRegistrationLost(1);
      return Feed(EV_REREGISTER);
    case 13:
      return Feed(EV_DEREG_ACK);
    case 14:
      if (affiliated) g.requests->cancel();
      return;
    case 15:
      if (affiliated)
        g.requests->sendQueryAnswer(RequestDone, g.v.registeredUnit, g.v.affiliatedGroup, g.v.announcementGroup);
      return;
    case 16:
      return Feed(EV_REG_DENIED);
    case 17:
      trk_HuntOutcome(kOutcomeAffiliationLost);
      return Feed(EV_RESET);
    case 18:
    case 19:
      return Feed(EV_SERVICE_DENIED);
    case 20:
      return Feed(EV_DENIED);
    case 21:
      trk_PostRegistrationLost(1);
      return Feed(EV_EXTENDED);
    default:
      return Feed(EV_REG_DENIED);
  }
}

/// Getters ///

uint16_t trk_GetAffiliatedGroup() { return g.v.affiliatedGroup; }
uint16_t trk_GetAnnouncementGroup() { return g.v.announcementGroup; }
uint32_t trk_GetRegisteredUnitId() { return g.v.registeredUnit; }
uint32_t trk_GetWorkingAddress() { return g.v.registeredUnit; }
uint32_t trk_GetLinkIdentity() {
  constexpr uint32_t kP25Trunked = 3;  // the shared state's network type
  const uint32_t working = g.v.registeredUnit;
  if (cp_SharedStateGet()->NetworkType == kP25Trunked && working != 0) return working;
  return trk_ConfigGetOwnUnitId();
}
bool trk_IsRegistered() { return g.v.registeredUnit != 0; }
TrkHomeIdentity trk_GetRegistrationIdentity() { return g.v.identity; }
uint16_t trk_GetAffiliatedGroupOrNone() { return trk_HoldActive() ? kInvalidGroup : g.v.affiliatedGroup; }

/// Test support ///

void trk_RegistrationTestUseRequests(const RegistrationRequestService* service) {
  g.requests = service != nullptr ? service : &kRequests;
}

RegistrationMachineView* trk_RegistrationTestEdit() { return &g.v; }
uint32_t trk_RegistrationState() { return g.machine.state; }

bool trk_PendingRegistration() {
  const uint32_t s = g.machine.state;
  return s == TRK_REG_BACKOFF || s == TRK_REG_REGISTERING || s == TRK_REG_AFFILIATING ||
         s == TRK_REG_AFFILIATION_RETRY;
}

bool trk_IsRegistrationPending() {
  const uint32_t s = g.machine.state;
  return s == TRK_REG_BACKOFF || s == TRK_REG_REGISTERING || s == TRK_REG_LOCATION_BACKOFF ||
         s == TRK_REG_LOCATION;
}
const int32_t* trk_RegistrationTable() { return kCells; }

void trk_RegistrationTestSetState(uint32_t state) {
  g.machine.state = state;
  g.machine.self = &g.machine;
  g.machine.last_event = TRK_REG_EVENTS + 1;
}

void trk_RegistrationPowerUp() {
  const RegistrationRequestService* requests = g.requests;
  g = {};
  g.requests = requests;
}
void trk_RegistrationTestReset() { trk_RegistrationPowerUp(); }
