#include "trunking/registration_records.h"

#include <cstring>

#include "calls/data_support.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/netscan/net_scan_queries.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/site_events.h"
#include "trunking/roaming_list.h"
#include "trunking/scan_queries.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_network_change.h"
#include "trunking/selected_group.h"

namespace {

constexpr uint32_t kKindNow = 0;  // registered / affiliated
constexpr uint32_t kKindLost = 1;
constexpr uint32_t kKindReset = 2;
constexpr uint32_t kAffiliationRefused = 2;
constexpr uint32_t kTrunked = 3;
constexpr uint16_t kNoNetwork = 0xFFFF;

RegistrationRecordsView g;
const RegistrationRecordHooks* g_hooks;

bool SameRegistration(const RegistrationRecord& a, const RegistrationRecord& b) {
  return a.regField0 == b.regField0 && a.regField1 == b.regField1 && a.regSystemId == b.regSystemId &&
         a.regWacnId == b.regWacnId && a.regUnitId == b.regUnitId && a.homeSuid.unitId == b.homeSuid.unitId &&
         a.homeSuid.systemId == b.homeSuid.systemId && a.homeSuid.wacnId == b.homeSuid.wacnId &&
         a.listenerValue == b.listenerValue && a.regKind == b.regKind;
}

bool SameAffiliation(const AffiliationRecord& a, const AffiliationRecord& b) {
  return a.group == b.group && a.affField1 == b.affField1 && a.identity == b.identity;
}

// The listener calls run on a copy of the slot's pointer: an operation may
// remove its own slot.
void NotifyRegistration(uint32_t kind, uint32_t value) {
  for (const RegistrationListenerOps* ops : g.listeners)
    if (ops != nullptr && ops->onRegistration != nullptr) ops->onRegistration(kind, value);
}

void NotifyAffiliation(uint32_t kind) {
  for (const RegistrationListenerOps* ops : g.listeners)
    if (ops != nullptr && ops->onAffiliation != nullptr) ops->onAffiliation(kind);
}

/// Posted entries (PERS task) ///

void Registration(const RegistrationRecord& record) {
  g.reReport = 1;
  if (g.registered != 0 && SameRegistration(record, g.registration)) return;
  g.registered = 1;
  g.registration = record;
  g.registration.padding = 0;
  NotifyRegistration(kKindNow, g.registration.listenerValue);
  trk_SendRegistrationStatus();
  if (g_hooks != nullptr && g_hooks->registered != nullptr) g_hooks->registered(&g.registration);
}

void RegistrationLost(uint8_t resetIdentity) {
  const uint32_t kind = resetIdentity != 0 ? kKindReset : kKindLost;
  if (resetIdentity != 0) {
    g.registration.regSystemId = 0;
    g.registration.regWacnId = 0;
    g.registration.regUnitId = 0;
  }
  if (trk_HasRegistration()) {
    g.registration.regField0 = 0;
    g.registration.regField1 = 0;
    g.registered = resetIdentity != 0 ? 0 : 1;
    NotifyRegistration(kind, g.registration.listenerValue);
    trk_RestartReportTimer();
  } else if (g.registered != 0 && resetIdentity != 0) {
    g.registered = 0;
    NotifyRegistration(kind, g.registration.listenerValue);
  }
}

void Affiliation(const AffiliationRecord& record) {
  g.reReport = 1;
  if (trk_IsAffiliated() && SameAffiliation(record, g.affiliation)) return;
  g.affiliation = record;
  NotifyAffiliation(kKindNow);
  trk_SendRegistrationStatus();
  trk_SendTrunkedStatus();
  if (g_hooks != nullptr && g_hooks->affiliated != nullptr) g_hooks->affiliated(&g.affiliation);
}

void AffiliationCleared() {
  const bool was = trk_IsAffiliated();
  g.affiliation = {};
  if (!was) return;
  NotifyAffiliation(kKindLost);
  trk_RestartReportTimer();
}

void AffiliationRefused() {
  if (trk_IsAffiliated()) log_Error(TRK_LOG_AFFILIATION_REFUSED, HAL_HERE(), g.affiliation.group, 0);
  NotifyAffiliation(kAffiliationRefused);
}

// A new listener hears the present state: registered only when the current
// session's channel is on a trunked network.
void FirstNotification(uint32_t slot) {
  const RegistrationListenerOps* ops = g.listeners[slot];
  if (ops == nullptr) return;  // removed before the notice ran
  uint16_t network = kNoNetwork;
  bool trunked = false;
  SessionSummary s{};
  uint16_t channel = 0;
  if (call_GetSessionSummary(&s) != 0 && s.addrState == 0 && cfg_IsValidChannelIndex(s.address, &channel)) {
    network = cfg_GetChannelNetworkRaw(channel);
    trunked = cfg_GetNetworkType(network) == kTrunked;
  }
  if (ops->onRegistration != nullptr) ops->onRegistration(trunked && g.registered != 0 ? kKindNow : kKindLost, network);
  if (ops->onAffiliation != nullptr) ops->onAffiliation(trunked && trk_IsAffiliated() ? kKindNow : kKindLost);
}

void ReleaseConfirmed(uint32_t slot) {
  if (slot >= TRK_REG_LISTENERS) SYS_FATAL(slot, 0);
  g.pending[slot] = 0;
  for (uint8_t p : g.pending)
    if (p != 0) return;
  trk_NcPrepared();
}

template <typename T>
void PostCopy(DeferredFn fn, const T& value) {
  sys_PostValue(TASK_PERS, fn, value);
}

template <typename T>
T Arg(const void* args) {
  return sys_ValueOf<T>(args);
}

}  // namespace

/// Posts ///

void trk_PostRegistration(const RegistrationRecord* record) {
  PostCopy([](void* a) { Registration(Arg<RegistrationRecord>(a)); }, *record);
}

void trk_PostRegistrationLost(uint8_t resetIdentity) {
  PostCopy([](void* a) { RegistrationLost(Arg<uint8_t>(a)); }, resetIdentity);
}

void trk_PostAffiliation(const AffiliationRecord* record) {
  PostCopy([](void* a) { Affiliation(Arg<AffiliationRecord>(a)); }, *record);
}

void trk_PostAffiliationCleared() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { AffiliationCleared(); });
}

void trk_PostAffiliationRefused() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { AffiliationRefused(); });
}

void trk_PostSiteLost() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    g.reReport = 0;
    RegistrationLost(0);
    AffiliationCleared();
  });
}

/// Listener table ///

uint32_t trk_AddRegistrationListener(const RegistrationListenerOps* ops) {
  uint32_t slot = 0;
  while (slot < TRK_REG_LISTENERS && g.listeners[slot] != nullptr) ++slot;
  if (slot == TRK_REG_LISTENERS) SYS_FATAL(0, 0);
  g.listeners[slot] = ops;
  g.pending[slot] = 0;
  PostCopy([](void* a) { FirstNotification(Arg<uint32_t>(a)); }, slot);
  return slot;
}

void trk_RemoveRegistrationListener(uint32_t slot) {
  if (slot >= TRK_REG_LISTENERS) return;
  g.listeners[slot] = nullptr;
  g.pending[slot] = 0;
}

bool trk_ReleaseRegistrationListeners() {
  bool any = false;
  for (uint32_t i = 0; i < TRK_REG_LISTENERS; ++i) {
    const RegistrationListenerOps* ops = g.listeners[i];
    if (ops == nullptr || ops->release == nullptr) continue;
    g.pending[i] = 1;
    any = true;
    ops->release();
  }
  return any;
}

void trk_ConfirmListenerRelease(uint32_t slot) {
  PostCopy([](void* a) { ReleaseConfirmed(Arg<uint32_t>(a)); }, slot);
}

/// Getters ///

bool trk_HasRegistration() { return g.registered != 0 && g.registration.regField0 != 0; }
bool trk_IsRegisteredFlag() { return g.registered != 0; }
bool trk_GetReReportFlag() { return g.reReport != 0; }
bool trk_GetDataTunnelFlag() { return false; }
bool trk_GetServiceMaskFlag() { return false; }

void trk_MarkReReport() {
  if (g.registered != 0) g.reReport = 1;
}

uint16_t trk_GetRegisteredField0() { return g.registered != 0 ? g.registration.regField0 : 0; }
uint16_t trk_GetRegisteredField1() { return g.registered != 0 ? g.registration.regField1 : 0; }
uint16_t trk_GetRegisteredField2() { return g.registered != 0 ? g.registration.regSystemId : 0; }
uint32_t trk_GetRegisteredField3() { return g.registered != 0 ? g.registration.regWacnId : 0; }
uint16_t trk_GetRegHomeSystemId() { return g.registered != 0 ? g.registration.homeSuid.systemId : 0; }
uint32_t trk_GetRegHomeWacnId() { return g.registered != 0 ? g.registration.homeSuid.wacnId : 0; }

OwnSuid trk_GetRegHomeSuid() {
  if (g.registered != 0) return g.registration.homeSuid;
  return OwnSuid{trk_GetOwnUnitId(), 0, 0};
}

uint32_t trk_GetRegistrationKind() { return g.registered != 0 ? g.registration.regKind : 0; }

uint32_t trk_GetActiveUnitId() {
  return pers_IsTrunkedInService() ? g.registration.regUnitId : trk_GetOwnUnitId();
}

uint16_t trk_GetActiveGroupId() {
  return pers_IsTrunkedInService() ? g.affiliation.group : trk_GetSelectedGroupId();
}

bool trk_IsAffiliated() {
  return g.registered != 0 && (g.affiliation.group != 0 || trk_GetSelectedGroupId() == 0);
}

uint16_t trk_GetAffiliationGroup() { return g.registered != 0 ? g.affiliation.group : 0; }
uint16_t trk_GetAffiliationField1() { return g.registered != 0 ? g.affiliation.affField1 : 0; }
Sgid trk_GetAffiliatedSgid() { return g.registered != 0 ? g.affiliation.identity : Sgid{}; }

/// Group identity ///

Sgid trk_GetEffectiveSgid(uint16_t group) {
  const Sgid& affiliated = g.affiliation.identity;
  if (!(affiliated == Sgid{}) && group != trk_GetActiveGroupId()) {
    if (g.registration.regKind == 1)
      return Sgid{group, g.registration.homeSuid.systemId, g.registration.homeSuid.wacnId};
    return Sgid{group, g.registration.regSystemId, g.registration.regWacnId};
  }
  return Sgid{g.affiliation.group != 0 ? g.affiliation.group : group, affiliated.systemId, affiliated.wacnId};
}

uint16_t trk_ResolveSgidGroup(const Sgid& sgid) {
  if (sgid == g.affiliation.identity) return g.affiliation.group;
  if (sgid.systemId == g.registration.regSystemId && sgid.wacnId == g.registration.regWacnId) return sgid.group;
  if (g.registration.regKind == 2 ||
      trk_FindSystemClass(sgid.systemId, sgid.wacnId, trk_GetCurrentNetworkIndex()) == 2)
    return sgid.systemId == 0 && sgid.wacnId == 0 ? sgid.group : 0;
  return sgid.group;
}

bool trk_NeedsReaffiliation() {
  return pers_IsTrunkedInService() && !(trk_GetSelectedSgid() == g.affiliation.identity);
}

uint32_t trk_CheckAffiliationForScan() {
  if (!trk_IsSiteEventActive() || !trk_IsAffiliated()) return 0;
  if (trk_GetSelectedSgid() == g.affiliation.identity) return 1;
  return call_IsChannelHeld() ? 1 : 0;
}

uint32_t trk_AffiliateSelectedGroup() {
  uint32_t answer = 0;
  if (trk_IsSiteEventActive() && g.registered != 0) {
    const Sgid selected = trk_GetSelectedSgid();
    if (trk_IsAffiliated() && (selected == g.affiliation.identity || call_IsChannelHeld())) {
      answer = 1;
    } else {
      void* args = sys_PostCall(
          TASK_CP, [](void* a) { trk_HuntIdentityChanged(Arg<Sgid>(a)); }, sizeof selected);
      std::memcpy(args, &selected, sizeof selected);
      sys_PostCommit(TASK_CP);
    }
  } else {
    sys_PostCallNoArgs(TASK_CP, [](void*) { trk_HuntRoamRequest(2); });
  }
  trk_SendRegistrationStatus();
  return answer;
}

/// Simulator and tests ///

void trk_RegistrationRecordsHookSet(const RegistrationRecordHooks* hooks) { g_hooks = hooks; }

RegistrationRecordsView* trk_RegistrationRecordsTestEdit() { return &g; }
void trk_RegistrationRecordsPowerUp() { g = {}; }
void trk_RegistrationRecordsTestReset() { trk_RegistrationRecordsPowerUp(); }
