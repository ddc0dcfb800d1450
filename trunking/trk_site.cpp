#include "trunking/registration_machine.h"
#include "trunking/trk_site.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/diag/link_override.h"
#include "platform/hal/hal.h"
#include "trunking/channel_table.h"
#include "trunking/operation_state.h"
#include "trunking/roaming_list.h"
#include "trunking/site_choice.h"
#include "trunking/site_evaluation.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/hunt_controller.h"

namespace {

constexpr uint16_t kUnset = 0xFFFF;
constexpr TrkChannel kNoChannel = {0xFF, 0xFFFF};
constexpr uint32_t kLearning = 6;  // the trunking operation LEARNING
constexpr uint16_t kListenersMax = 65534;

// Event ids (decimal as the broadcasts are known).
enum : uint32_t {
  kSccbExplicit = 41,
  kSccb = 57,
  kRfss = 58,
  kNet = 59,
  kAdj = 60,
  kAdjMulti = 62,
  kNetLc = 75,
  kRfssLc = 76,
};

struct State {
  SiteRecord site;
  uint16_t handle;
  TrkSiteListenerFn* listeners;
  uint16_t listener_capacity;
  uint16_t listener_count;
  bool listeners_present;
  TrkNetworkActiveFn network_active_fn;
};
State g;

SiteRecord FreshSite() {
  SiteRecord s{};
  s.wacn = 0xFFFFFFFF;
  s.systemId = s.lra = s.rfssId = s.siteId = s.serviceClass = s.nac = kUnset;
  s.networkActive = 0;  // no site: no network connection to report
  s.channelT = s.channelR = kNoChannel;
  return s;
}

bool Trunked() { return cp_SharedStateGet()->NetworkType == 3; }

bool Suppressed() { return !Trunked() || trk_OverrideModeHoldsChannel(); }

uint32_t Read(const TrkEvent* e, uint32_t at, uint32_t width) { return trk_EventRead(e, at, width); }

TrkChannel ChannelAt(const TrkEvent* e, uint32_t at) {
  return {static_cast<uint8_t>(Read(e, at, 1)), static_cast<uint16_t>(Read(e, at + 2, 2))};
}

// The fields every status broadcast carries.
void CommonFields(SiteRecord* r, const TrkEvent* e, uint32_t explicit_at) {
  r->nac = static_cast<uint16_t>(Read(e, TRK_EV_NAC, 2));
  r->explicitChannels = static_cast<uint8_t>(Read(e, explicit_at, 1));
  r->channelT = ChannelAt(e, TRK_EV_STS_CHANNEL_T);
  r->channelR = ChannelAt(e, TRK_EV_STS_CHANNEL_R);
}

SiteRecord RfssRecord(const TrkEvent* e) {
  SiteRecord r = FreshSite();
  r.systemId = static_cast<uint16_t>(Read(e, TRK_EV_RFSS_SYSTEM, 2));
  r.lra = static_cast<uint16_t>(Read(e, TRK_EV_RFSS_LRA, 1));
  r.rfssId = static_cast<uint16_t>(Read(e, TRK_EV_RFSS_ID, 1));
  r.siteId = static_cast<uint16_t>(Read(e, TRK_EV_RFSS_SITE, 1));
  r.serviceClass = static_cast<uint16_t>(Read(e, TRK_EV_RFSS_CLASS, 1));
  r.networkActive = static_cast<uint16_t>(Read(e, TRK_EV_RFSS_ACTIVE, 1));
  CommonFields(&r, e, TRK_EV_RFSS_EXPLICIT);
  return r;
}

SiteRecord NetRecord(const TrkEvent* e) {
  SiteRecord r = FreshSite();
  r.wacn = Read(e, TRK_EV_NET_WACN, 4);
  r.systemId = static_cast<uint16_t>(Read(e, TRK_EV_NET_SYSTEM, 2));
  r.lra = static_cast<uint16_t>(Read(e, TRK_EV_NET_LRA, 1));
  r.serviceClass = static_cast<uint16_t>(Read(e, TRK_EV_NET_CLASS, 1));
  CommonFields(&r, e, TRK_EV_NET_EXPLICIT);
  return r;
}

bool SameDescription(const SiteRecord& a, const SiteRecord& b) {
  return a.systemId == b.systemId && a.lra == b.lra && a.serviceClass == b.serviceClass &&
         a.explicitChannels == b.explicitChannels && a.channelT == b.channelT && a.channelR == b.channelR;
}

void TellNetworkActive(uint16_t active) {
  if (g.network_active_fn == nullptr) return;
  const uint8_t byte = active != 0 ? 1 : 0;
  g.network_active_fn(&byte);
}

uint32_t ChannelTFrequency(const SiteRecord& s) { return trk_ChannelRxFrequency(s.channelT, s.systemId, s.wacn); }

bool SystemAcceptable(uint32_t wacn, uint16_t system) {
  return (wacn == trk_GetHomeWacn() && system == trk_GetHomeSystemId()) || trk_IsSystemAllowed(wacn, system);
}

void ClearFlags() { g.site.rfssValid = g.site.networkValid = g.site.onPrimary = 0; }

void Evaluate() {
  SiteRecord& s = g.site;
  if (s.networkValid == 0) return;
  if (!SystemAcceptable(s.wacn, s.systemId)) {
    ClearFlags();
    return;
  }
  if (s.rfssValid == 0) return;
  if (ChannelTFrequency(s) != cp_GetRxFrequency()) return;
  s.onPrimary = 1;
  if (trk_GetOverrideMode() != 0) return;  // outside its override mode every site is accepted
  trk_LearnChannelEntry(&s);
  if (s.networkActive == 0) {
    const uint32_t rating = trk_RatingByKey(s.siteId, s.rfssId, s.systemId, s.wacn);
    if (trk_GetTrunkingOperation() != kLearning && (rating == 1 || rating == 2)) {
      trk_SetControlState(trk_FindChannelEntry(s.siteId, s.rfssId, s.systemId, s.wacn), 3);
      const bool keep_hunt = (trk_SystemRegistrationOption(s.systemId, s.wacn) & 2) != 0 &&
                             trk_ChannelEntryIsSite(trk_CurrentChannelEntry(), &s) && trk_IsRegistered();
      if (!keep_hunt) trk_HuntControlChannelLost();
      s.rfssValid = 0;
      return;
    }
  }
  const uint32_t kind = trk_CchTypeFromServiceClass(s.serviceClass);
  if (kind != 2) trk_AddSecondaryControlChannel(ChannelTFrequency(s));
  trk_SetCchType(kind);
}

void CallListeners() {
  if (!g.listeners_present) return;
  if (g.listeners == nullptr) {
    log_Error(TRK_LOG_SITE_LISTENERS_LOST, HAL_HERE(), g.listener_count, 0);
    g.listeners_present = false;
    g.listener_count = g.listener_capacity = 0;
    return;
  }
  g.site.nac = cp_SharedStateGet()->RxNac;
  const SiteRecord copy = g.site;
  for (uint16_t i = 0; i < g.listener_count; ++i) g.listeners[i](&copy);
}

void OfferSecondary(TrkChannel channel, uint32_t service_class) {
  if ((service_class & 4) == 0) return;  // not a backup control channel
  trk_AddSecondaryControlChannel(trk_SiteChannelRxFrequency(channel));
}

void BeU16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}
void BeU32(uint8_t* at, uint32_t v) {
  BeU16(at, v >> 16);
  BeU16(at + 2, v);
}

}  // namespace

void trk_SiteInit() {
  g.site = FreshSite();
  if (g.handle != 0) return;
  g.handle = trk_EventHandleAlloc();
  struct Sub {
    TrkEventFn fn;
    uint32_t id;
  };
  const Sub subs[] = {
      {trk_EventDeferToCp<trk_SiteOnRfssStatus>, kRfss},
      {trk_EventDeferToCp<trk_SiteOnRfssStatus>, kRfssLc},
      {trk_EventDeferToCp<trk_SiteOnNetworkStatus>, kNet},
      {trk_EventDeferToCp<trk_SiteOnNetworkStatus>, kNetLc},
      {trk_EventDeferToCp<trk_SiteOnAdjacentStatus>, kAdj},
      {trk_EventDeferToCp<trk_SiteOnAdjacentStatus>, kAdjMulti},
      {trk_EventDeferToCp<trk_SiteOnSecondaryChannels>, kSccb},
      {trk_EventDeferToCp<trk_SiteOnSecondaryChannels>, kSccbExplicit},
  };
  for (const Sub& s : subs) (void)trk_EventSubscribe(s.fn, s.id, g.handle);
}

bool trk_SiteIsKnown() { return g.site.rfssValid != 0 && g.site.networkValid != 0 && g.site.onPrimary != 0; }

bool trk_IsCurrentSite(uint32_t wacn, uint16_t systemId, uint16_t rfssId, uint16_t siteId) {
  return trk_SiteIsKnown() && g.site.wacn == wacn && g.site.systemId == systemId && g.site.rfssId == rfssId &&
         g.site.siteId == siteId;
}

bool trk_SiteIsNetworkValid() { return g.site.networkValid != 0; }
uint32_t trk_SiteGetWacn() { return g.site.wacn; }
uint16_t trk_SiteGetSystemId() { return g.site.systemId; }
uint16_t trk_SiteGetSiteId() { return g.site.siteId; }
uint16_t trk_SiteGetRfssId() { return g.site.rfssId; }
uint16_t trk_SiteGetLra() { return g.site.lra; }
uint16_t trk_SiteGetServiceClass() { return g.site.serviceClass; }
uint8_t trk_SiteGetExplicit() { return g.site.explicitChannels; }
TrkChannel trk_SiteGetChannelT() { return g.site.channelT; }
TrkChannel trk_SiteGetChannelR() { return g.site.channelR; }
bool trk_SiteNetworkActive() { return g.site.networkActive != 0; }

uint32_t trk_CchTypeFromServiceClass(uint16_t serviceClass) {
  return (serviceClass & 0x100) != 0 ? 2 : serviceClass & 1;
}

void trk_SiteApplyRfssStatus(const SiteRecord* r) {
  SiteRecord& s = g.site;
  if (s.rfssValid == 0 && s.networkValid != 0 && !SameDescription(s, *r)) s.networkValid = 0;
  if (r->networkActive != s.networkActive) TellNetworkActive(r->networkActive);
  cp_SharedStateModify()->RxNac = r->nac;
  s.nac = r->nac;
  s.lra = r->lra;
  s.networkActive = r->networkActive;
  s.systemId = r->systemId;
  s.rfssId = r->rfssId;
  s.siteId = r->siteId;
  s.channelT = r->channelT;
  s.channelR = r->channelR;
  s.serviceClass = r->serviceClass;
  s.explicitChannels = r->explicitChannels;
  s.rfssValid = 1;
  Evaluate();
}

void trk_SiteApplyNetworkStatus(const SiteRecord* r) {
  SiteRecord& s = g.site;
  if (s.networkValid == 0 && s.rfssValid != 0 && !SameDescription(s, *r)) s.rfssValid = 0;
  RadioSharedState* st = cp_SharedStateModify();
  s.nac = r->nac;
  st->RxNac = r->nac;
  s.wacn = r->wacn;
  s.systemId = r->systemId;
  st->CurrentWacn = r->wacn;
  st->CurrentSystem = r->systemId;
  s.lra = r->lra;
  s.channelT = r->channelT;
  s.channelR = r->channelR;
  s.serviceClass = r->serviceClass;
  s.explicitChannels = r->explicitChannels;
  s.networkValid = 1;
  Evaluate();
  if (trk_SiteIsKnown()) CallListeners();
}

void trk_SiteOnRfssStatus(const TrkEvent* e) {
  if (Suppressed()) return;
  SiteRecord r = RfssRecord(e);
  if (trk_EventId(e) == kRfssLc) {
    const SiteRecord& s = g.site;
    if (Read(e, TRK_EV_STS_ABSENT, 1) != 0) r.systemId = s.systemId;
    if (r.systemId != s.systemId || r.lra != s.lra || r.rfssId != s.rfssId || r.siteId != s.siteId) return;
    r.wacn = s.wacn;
    r.nac = cp_SharedStateGet()->RxNac;
    r.networkActive = s.networkActive;
    r.rfssValid = r.networkValid = r.onPrimary = 1;
    trk_LearnChannelEntry(&r);
    return;
  }
  trk_SiteApplyRfssStatus(&r);
  p25_LogRfssStatus(e);
  trk_HuntEvaluateSite();
}

void trk_SiteOnNetworkStatus(const TrkEvent* e) {
  if (Suppressed()) return;
  SiteRecord r = NetRecord(e);
  if (trk_EventId(e) == kNetLc) {
    const SiteRecord& s = g.site;
    if (Read(e, TRK_EV_STS_ABSENT, 1) != 0) {
      r.lra = s.lra;
      r.serviceClass = s.serviceClass;
    }
    if (r.wacn != s.wacn || r.systemId != s.systemId || r.lra != s.lra) return;
    r.nac = cp_SharedStateGet()->RxNac;
    r.networkActive = s.networkActive;
    r.rfssId = s.rfssId;
    r.siteId = s.siteId;
    r.rfssValid = s.rfssValid;
    r.networkValid = r.onPrimary = 1;
    trk_LearnChannelEntry(&r);
    return;
  }
  trk_SiteApplyNetworkStatus(&r);
  p25_LogNetStatus(e);
  trk_HuntEvaluateSite();
}

void trk_SiteOnAdjacentStatus(const TrkEvent* e) {
  if (!Trunked() || !trk_SiteIsKnown() || trk_GetCchType() == 2 || !trk_SiteInChannelTable(&g.site)) return;
  SiteRecord r = FreshSite();
  const uint32_t wacn = Read(e, TRK_EV_ADJ_WACN, 4);
  r.wacn = wacn != 0 ? wacn : g.site.wacn;
  r.systemId = static_cast<uint16_t>(Read(e, TRK_EV_ADJ_SYSTEM, 2));
  r.lra = static_cast<uint16_t>(Read(e, TRK_EV_ADJ_LRA, 1));
  r.rfssId = static_cast<uint16_t>(Read(e, TRK_EV_ADJ_RFSS, 1));
  r.siteId = static_cast<uint16_t>(Read(e, TRK_EV_ADJ_SITE, 1));
  r.serviceClass = static_cast<uint16_t>(Read(e, TRK_EV_ADJ_CLASS, 1));
  r.networkActive = static_cast<uint16_t>(Read(e, TRK_EV_ADJ_ACTIVE, 1));
  CommonFields(&r, e, TRK_EV_ADJ_EXPLICIT);
  r.rfssValid = g.site.rfssValid;
  r.networkValid = g.site.networkValid;
  r.onPrimary = g.site.onPrimary;
  if (!trk_IsSiteAcceptable() || !SystemAcceptable(r.wacn, r.systemId)) return;
  if (trk_IsCurrentSite(r.wacn, r.systemId, r.rfssId, r.siteId) || r.serviceClass <= 0x5F) return;
  trk_LearnChannelEntry(&r);
  trk_BackgroundMeasurementDone(&r);
}

void trk_SiteOnSecondaryChannels(const TrkEvent* e) {
  if (!trk_SiteIsKnown()) return;
  if (trk_EventId(e) == kSccb) {
    OfferSecondary(ChannelAt(e, TRK_EV_SCCB_FIRST), Read(e, TRK_EV_SCCB_FIRST_CLASS, 1));
    OfferSecondary(ChannelAt(e, TRK_EV_SCCB_SECOND), Read(e, TRK_EV_SCCB_SECOND_CLASS, 1));
    return;
  }
  // The explicit form names one control channel: its outbound channel.
  OfferSecondary(ChannelAt(e, TRK_EV_SCCB_EXP_CHANNEL_T), Read(e, TRK_EV_SCCB_EXP_CLASS, 1));
}

void trk_SiteClear() {
  ClearFlags();
  CallListeners();
  // Acquisition starts the signal monitor; a lost site ends it.
  trk_SignalMonitorStop();
}

void trk_AddSiteListener(TrkSiteListenerFn fn) {
  if (fn == nullptr) return;
  uint16_t i = 0;
  while (i < g.listener_count && g.listeners[i] != fn) ++i;
  if (i < g.listener_count) {
    for (; i + 1 < g.listener_count; ++i) g.listeners[i] = g.listeners[i + 1];
    g.listeners[i] = fn;
    return;
  }
  if (g.listener_count == kListenersMax) return;
  if (g.listener_count == g.listener_capacity) {
    g.listener_capacity = static_cast<uint16_t>(g.listener_capacity + 2);
    auto* grown = static_cast<TrkSiteListenerFn*>(sys_Calloc(g.listener_capacity, sizeof(TrkSiteListenerFn)));
    if (g.listener_count != 0) std::memcpy(grown, g.listeners, g.listener_count * sizeof(TrkSiteListenerFn));
    sys_Free(g.listeners);
    g.listeners = grown;
  }
  g.listeners[g.listener_count++] = fn;
  g.listeners_present = true;
}

void trk_SetNetworkActiveCallback(TrkNetworkActiveFn fn) {
  g.network_active_fn = fn;
  TellNetworkActive(g.site.networkActive);
}

void trk_SendSiteReport() {
  struct {
    TaskMessage head;
    uint8_t body[TRK_SITE_REPORT_BYTES - sizeof(TaskMessage)];
  } m{};
  static_assert(sizeof m == TRK_SITE_REPORT_BYTES);
  m.head = {TRK_SITE_REPORT_BYTES, TRK_MSG_SITE_REPORT, MSG_KIND_PLAIN};
  // Offsets below count from the message start, as the layout gives them.
  const auto b = [&m](uint32_t offset) { return m.body + (offset - sizeof(TaskMessage)); };
  const SiteRecord& s = g.site;
  *b(8) = *b(10) = sys_LocalNodeId();
  *b(9) = *b(11) = sys_LocalPortId();
  *b(12) = trk_SiteIsKnown() ? 1 : 0;
  BeU32(b(16), s.wacn);
  BeU16(b(20), s.systemId);
  BeU16(b(22), s.lra);
  BeU16(b(24), s.rfssId);
  BeU16(b(26), s.siteId & ~0x100u);
  BeU16(b(28), s.serviceClass & ~0x100u);
  BeU16(b(30), s.networkActive);
  *b(32) = s.explicitChannels;
  BeU16(b(34), trk_GetSignalStrength());
  sys_SendCopy(TASK_PERS, &m.head);
}

SiteRecord trk_SiteGetCurrent() { return g.site; }

bool trk_SiteStateCheckA(uint16_t siteId, uint16_t rfssId, uint32_t, uint32_t) {
  return g.site.rfssValid != 0 && g.site.siteId == siteId && g.site.rfssId == rfssId;
}
bool trk_SiteStateCheckB(uint16_t siteId, uint16_t rfssId, uint32_t, uint32_t) {
  return g.site.networkValid != 0 && g.site.siteId == siteId && g.site.rfssId == rfssId;
}

uint32_t trk_GetOverrideMode() { return p25_LinkOverrideIsActive() != 0 ? TRK_OVERRIDE_MODE_ACTIVE : 0; }

bool trk_OverrideModeHoldsChannel() { return p25_LinkOverrideOnUplink() != 0; }

SiteRecord trk_SiteTestCurrent() { return g.site; }

uint32_t trk_SiteTestListeners(TrkSiteListenerFn* out, uint32_t max) {
  for (uint32_t i = 0; i < g.listener_count && i < max; ++i) out[i] = g.listeners[i];
  return g.listener_count;
}

void trk_SitePowerUp() {
  g = State{};
  g.site = FreshSite();
}
void trk_SiteTestPowerUp() { trk_SitePowerUp(); }
