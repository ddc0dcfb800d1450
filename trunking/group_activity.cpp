#include "trunking/group_activity.h"

#include <cstring>

#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "calls/session_slots.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/trunked/trunked_call_steps.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/group_crypto_state.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/scan_members.h"
#include "trunking/site_events.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/isp_builders.h"

namespace {

// Codeplug fields (instance 1).
constexpr uint32_t kNetHomeCallBit = 0x11509;    // network: home-call group configured (bit)
constexpr uint32_t kNetHomeCallProfile = 0x11524; // network: the 0x135 record (16)
constexpr uint32_t kProfileMode = 0x13501;       // 0x135: 1 the profile names a channel (8)
constexpr uint32_t kProfileChannel = 0x13502;    // 0x135: that channel (16)
constexpr uint32_t kGroupAddress = 0x1CA02;      // talkgroup: its address (16)
constexpr uint32_t kGroupKeyMode = 0x1CA05;      // talkgroup: key mode (8)
constexpr uint32_t kGroupKeyNumber = 0x1CA06;    // talkgroup: key number (16)
constexpr uint32_t kNetActivityKeyKind = 0x1E619;  // network: key kind of a key group call (8)
constexpr uint32_t kNetActivityKeyValue = 0x1E61A; // network: its key (16)

constexpr uint16_t kNoNetwork = 0xFFFF;
constexpr uint32_t kTrunkedType = 3;
constexpr uint32_t kCchDesignated = 2;
constexpr uint8_t kDenyReasonActivity = 48;

// The subscriptions, each posting a copy to the PERS task.
constexpr uint32_t kEvents[] = {0x9000, 0x9001, 0xA430, 0x9007, 45, 0x00, 0x02, 0x03, 77};

struct Module {
  GroupActivity* entries;
  uint16_t count;
  uint16_t capacity;
  uint16_t systemId;  // the system identity last registered on
  uint32_t wacn;
  uint16_t pendingNetwork;
  Sgid home;             // the home-call group (group 0: none)
  uint16_t homeNetwork;  // the pending network home was computed for
  uint16_t handle;       // event bus subscriber
  uint32_t nextTag;      // timer arguments, unique per entry
  SwStartCount timerStarts;
};

Module g = {nullptr, 0, 0, 0, 0, kNoNetwork, {0, 0, 0}, kNoNetwork, 0, 0, {}};

uint32_t NowMs() { return static_cast<uint32_t>(sys_NowMs()); }

/// Lookup ///

int32_t IndexOfKey(uint16_t key) {
  if (key == 0) return -1;
  for (uint16_t i = 0; i < g.count; ++i)
    if (g.entries[i].key == key) return i;
  return -1;
}

GroupActivity* Find(uint16_t key) {
  const int32_t i = IndexOfKey(key);
  return i < 0 ? nullptr : &g.entries[i];
}

int32_t MemberIndex(const GroupActivity& e, uint16_t address) {
  for (uint16_t m = 0; m < e.memberCount; ++m)
    if (e.members[m].address == address) return m;
  return -1;
}

GroupActivity* FindOfMember(uint16_t address) {
  if (address == 0) return nullptr;
  for (uint16_t i = 0; i < g.count; ++i)
    if (MemberIndex(g.entries[i], address) >= 0) return &g.entries[i];
  return nullptr;
}

/// Acceptance ///

uint16_t RegSystem() { return trk_GetRegisteredField2(); }
uint32_t RegWacn() { return trk_GetRegisteredField3(); }

bool IsHomeCallGroup(uint16_t address) {
  return g.home.group != 0 && address == g.home.group && g.home.systemId == RegSystem() &&
         g.home.wacnId == RegWacn();
}

bool Accepted(uint16_t address, uint32_t kind) {
  if (address == 0) return false;
  if (address == trk_GetAffiliationGroup()) return true;
  if (kind == TRK_ACTIVITY_ANNOUNCE || kind == TRK_ACTIVITY_UNIT) {
    if (address == trk_GetAffiliationField1()) return true;
    if (IsHomeCallGroup(address)) return true;
  }
  if (trk_ScanMemberCount() == 0) return false;
  const Sgid sgid = {address, RegSystem(), RegWacn()};
  return trk_ScanClassForGroup(&sgid) != 0;
}

uint16_t Pick(const GroupActivity& e) {
  const uint16_t affiliated = trk_GetAffiliationGroup();
  const uint16_t announcement = trk_GetAffiliationField1();
  const bool twoOrThree = e.kind == TRK_ACTIVITY_ANNOUNCE || e.kind == TRK_ACTIVITY_UNIT;
  bool announced = false;
  bool home = false;
  for (uint16_t m = 0; m < e.memberCount; ++m) {
    const uint16_t a = e.members[m].address;
    if (affiliated != 0 && a == affiliated) return affiliated;
    if (!twoOrThree) continue;
    if (announcement != 0 && a == announcement) announced = true;
    if (IsHomeCallGroup(a)) home = true;
  }
  if (announced) return announcement;
  if (home) return g.home.group;
  if (trk_ScanMemberCount() == 0) return 0;
  for (uint16_t m = 0; m < e.memberCount; ++m) {
    const TrkHomeIdentity id = {e.members[m].address, RegSystem(), RegWacn()};
    if (trk_ScanHasIdentity(&id)) return e.members[m].address;
  }
  return 0;
}

uint16_t ScanClassOf(const GroupActivity& e) {
  uint16_t groups[TRK_ACTIVITY_MEMBERS];
  for (uint16_t m = 0; m < e.memberCount; ++m) groups[m] = e.members[m].address;
  return trk_ScanClassForGroups(e.memberCount, groups, RegSystem(), RegWacn());
}

void TellScanClass(const GroupActivity& e) { (void)ScanClassOf(e); }

/// Entry timers ///
//
// An expiry is posted with the module's start count at the time it fired. An
// entry acts on it only when its own last start came before (its start value
// is not newer) and the timer was not stopped since: a restart or stop after
// the post makes the expiry stale. The entry is found again by its tag, since
// entries move in the array and may be gone.

struct Expiry {
  uint32_t tag;
  uint32_t count;
};

void OnExpiry(void* args);

void TimerFired(uint32_t* tag) { pers_PostCopy(OnExpiry, Expiry{*tag, sys_StartCountNow(&g.timerStarts)}); }

void StartTimer(GroupActivity& e) {
  e.timerStartedAt = sys_StartCountBump(&g.timerStarts);
  e.timerArmed = 1;
  if (e.timer != nullptr) sys_TimerStart(e.timer, TRK_ACTIVITY_LIFETIME_MS);
}

void StopTimer(GroupActivity& e) {
  e.timerStartedAt = sys_StartCountBump(&g.timerStarts);
  e.timerArmed = 0;
  if (e.timer != nullptr) sys_TimerStopIfActive(e.timer);
}

/// Entries ///

GroupActivity* Create(uint16_t key, uint32_t kind, uint8_t option) {
  if (g.count == g.capacity) {
    const uint16_t room = static_cast<uint16_t>(g.capacity + TRK_ACTIVITY_GROWTH);
    auto* grown = static_cast<GroupActivity*>(sys_Calloc(room, sizeof(GroupActivity)));
    if (g.count != 0) std::memcpy(grown, g.entries, g.count * sizeof(GroupActivity));
    sys_Free(g.entries);
    g.entries = grown;
    g.capacity = room;
  }
  GroupActivity& e = g.entries[g.count++];
  e = {};
  e.key = key;
  e.kind = kind;
  e.option = option;
  e.timerTag = ++g.nextTag;
  e.timer = sys_TimerCreateArg(TimerFired, e.timerTag);
  if (e.timer == nullptr) log_Error(TRK_LOG_ACTIVITY_TIMER, HAL_HERE(), key, kind);
  return &e;
}

void RemoveEntry(uint16_t key) {
  const int32_t i = IndexOfKey(key);
  if (i < 0) return;
  GroupActivity& e = g.entries[i];
  const uint16_t best = Pick(e);
  StopTimer(e);
  if (e.timer != nullptr) sys_TimerDelete(&e.timer);
  for (uint16_t j = static_cast<uint16_t>(i); j + 1 < g.count; ++j) g.entries[j] = g.entries[j + 1];
  g.count--;
  g.entries[g.count] = {};
  // The radio followed this activity with its own affiliated group: the
  // selected talkgroup is applied again now that the carrier is gone.
  const uint16_t affiliated = trk_GetAffiliationGroup();
  if (best != 0 && best == affiliated) (void)trk_ReapplySelectedGroup();
}

// After a member or the unit went: keep the entry while it still has a member
// to follow (or, for kind 3, a unit), else remove it.
void KeepOrRemove(uint16_t key, uint16_t countBefore) {
  GroupActivity* e = Find(key);
  if (e == nullptr) return;
  if (Pick(*e) == 0 && !(e->kind == TRK_ACTIVITY_UNIT && e->unitId != 0)) return RemoveEntry(key);
  if (e->memberCount != countBefore) TellScanClass(*e);
}

void RemoveMember(uint16_t key, uint16_t address) {
  GroupActivity* e = Find(key);
  if (e == nullptr) return;
  const int32_t m = MemberIndex(*e, address);
  if (m < 0) return;
  const uint16_t before = e->memberCount;
  for (uint16_t j = static_cast<uint16_t>(m); j + 1 < e->memberCount; ++j) e->members[j] = e->members[j + 1];
  e->memberCount--;
  e->members[e->memberCount] = {};
  KeepOrRemove(key, before);
}

void RemoveUnit(uint16_t key) {
  GroupActivity* e = Find(key);
  if (e == nullptr || e->unitId == 0) return;
  e->unitId = 0;
  KeepOrRemove(key, e->memberCount);
}

void RemoveAll() {
  while (g.count != 0) RemoveEntry(g.entries[g.count - 1].key);
}

// Adds or refreshes the accepted addresses of a key group's entry.
void Update(uint16_t key, uint32_t kind, uint8_t option, uint16_t n, const uint16_t* addresses) {
  if (key == 0) return;
  const GroupActivity* old = Find(key);
  if (old != nullptr && (old->option != option || old->kind != kind)) RemoveEntry(key);
  uint16_t accepted[TRK_ACTIVITY_MEMBERS];
  uint16_t na = 0;
  for (uint16_t i = 0; i < n && na < TRK_ACTIVITY_MEMBERS; ++i)
    if (Accepted(addresses[i], kind)) accepted[na++] = addresses[i];
  if (na == 0) return;
  GroupActivity* e = Find(key);
  if (e == nullptr) e = Create(key, kind, option);
  const uint16_t before = e->memberCount;
  const uint32_t now = NowMs();
  for (uint16_t i = 0; i < na; ++i) {
    e = Find(key);
    const int32_t m = MemberIndex(*e, accepted[i]);
    if (m >= 0) {
      e->members[m].heardMs = now;
    } else if (e->memberCount < TRK_ACTIVITY_MEMBERS) {
      e->members[e->memberCount++] = {accepted[i], 0, now};
    }
    // An address follows one key group: it leaves every other entry.
    for (;;) {
      GroupActivity* other = nullptr;
      for (uint16_t j = 0; j < g.count && other == nullptr; ++j)
        if (g.entries[j].key != key && MemberIndex(g.entries[j], accepted[i]) >= 0) other = &g.entries[j];
      if (other == nullptr) break;
      RemoveMember(other->key, accepted[i]);
    }
  }
  e = Find(key);
  if (e->memberCount != before) TellScanClass(*e);
  StartTimer(*e);
  if (e->kind == TRK_ACTIVITY_UNIT && now - e->stamp > TRK_ACTIVITY_LIFETIME_MS) e->unitId = 0;
}

void OnExpiry(void* args) {
  const auto x = pers_PostedCopy<Expiry>(args);
  for (uint16_t i = 0; i < g.count; ++i) {
    GroupActivity& e = g.entries[i];
    if (e.timerTag != x.tag) continue;
    if (e.timerArmed == 0 || static_cast<int32_t>(x.count - e.timerStartedAt) < 0) break;
    return RemoveEntry(e.key);
  }
  g.timerStarts.stale++;
}

/// Events ///

uint16_t Half(const TrkEvent* e, uint32_t at) { return static_cast<uint16_t>(trk_EventRead(e, at, 2)); }
uint8_t Byte(const TrkEvent* e, uint32_t at) { return static_cast<uint8_t>(trk_EventRead(e, at, 1)); }

void OnKeyGroupAdd(const TrkEvent* e) {
  uint16_t members[3];
  for (uint32_t i = 0; i < 3; ++i) members[i] = Half(e, TRK_EV_ACT_MEMBER + 2 * i);
  Update(Half(e, TRK_EV_ACT_KEY), TRK_ACTIVITY_KEY, 0, 3, members);
}

void OnKeyGroupRemove(const TrkEvent* e) {
  const uint16_t key = Half(e, TRK_EV_ACT_KEY);
  if (!trk_IsAffiliated() || Find(key) == nullptr) return;
  if (key == Half(e, TRK_EV_ACT_MEMBER)) return RemoveEntry(key);
  for (uint32_t i = 0; i < 3 && Find(key) != nullptr; ++i) {
    const uint16_t a = Half(e, TRK_EV_ACT_MEMBER + 2 * i);
    if (a != 0) RemoveMember(key, a);
  }
}

void OnAnnouncement(const TrkEvent* e) {
  const uint8_t flags = Byte(e, TRK_EV_ANN_FLAGS);
  const uint8_t option = flags & TRK_ANN_OPTION_MASK;
  const uint16_t key = Half(e, TRK_EV_ANN_KEY);
  const uint32_t kind = (flags & TRK_ANN_FIRST_SELECTOR) != 0 ? TRK_ACTIVITY_UNIT : TRK_ACTIVITY_ANNOUNCE;
  if (kind == TRK_ACTIVITY_ANNOUNCE && (flags & TRK_ANN_LIST) == 0) {
    log_Error(TRK_LOG_ACTIVITY_NO_LIST, HAL_HERE(), key, option);
    return;
  }
  if ((flags & TRK_ANN_SECOND_SELECTOR) != 0) {
    const GroupActivity* a = Find(key);
    if (a != nullptr && a->option == option) RemoveEntry(key);
    return;
  }
  if ((flags & TRK_ANN_UNIT_FORM) == 0) {
    const uint16_t member = Half(e, TRK_EV_ANN_MEMBER);
    Update(key, kind, option, 1, &member);
    GroupActivity* a = Find(key);
    if (kind == TRK_ACTIVITY_ANNOUNCE && a != nullptr) {
      a->serviceByte = Byte(e, TRK_EV_ANN_SERVICE_BYTE);
      a->serviceWord = Half(e, TRK_EV_ANN_SERVICE_WORD);
    }
    return;
  }
  const uint32_t unit = trk_EventRead(e, TRK_EV_ANN_UNIT, 3);
  if (kind != TRK_ACTIVITY_UNIT || key == 0 || unit != trk_GetActiveUnitId()) return;
  GroupActivity* a = Find(key);
  if (a == nullptr) a = Create(key, TRK_ACTIVITY_UNIT, option);
  if (a == nullptr) {
    log_Error(TRK_LOG_ACTIVITY_UNIT_ENTRY, HAL_HERE(), key, 0);
    return;
  }
  a->stamp = NowMs();
  if (a->unitId != unit) {
    a->unitId = unit;
    for (uint16_t i = 0; i < g.count; ++i)
      if (g.entries[i].key != key && g.entries[i].unitId == unit) {
        RemoveUnit(g.entries[i].key);
        i = static_cast<uint16_t>(-1);  // the array may have closed a gap: walk again
      }
  }
  StartTimer(*Find(key));
}

// Removes group as a key (its entry) or as a member; kind-3 entries only
// when allowUnitKind.
void RemoveGroup(uint16_t group, bool allowUnitKind) {
  if (group == 0) return;
  const GroupActivity* keyed = Find(group);
  if (keyed != nullptr) {
    if (allowUnitKind || keyed->kind != TRK_ACTIVITY_UNIT) RemoveEntry(group);
    return;
  }
  const GroupActivity* carrier = FindOfMember(group);
  if (carrier != nullptr && (allowUnitKind || carrier->kind != TRK_ACTIVITY_UNIT)) RemoveMember(carrier->key, group);
}

void OnDeny(const TrkEvent* e) {
  if (Byte(e, TRK_EV_RESP_SERVICE) != 0 || Byte(e, TRK_EV_RESP_INFO_VALID) == 0 ||
      Byte(e, TRK_EV_RESP_REASON) != kDenyReasonActivity)
    return;
  RemoveEntry(Half(e, TRK_EV_ACTIVITY_GROUP));
}

void RunEvent(void* args) {
  const auto event = pers_PostedCopy<TrkEvent>(args);
  trk_OnActivityEvent(&event);
}

void PostEvent(const TrkEvent* e) { pers_PostCopy(RunEvent, *e); }

/// Registration, affiliation and hunt ///

// The listeners' steps: a registration on another system forgets every
// entry; an affiliation refreshes; the hunt runs the timers only on the
// control channel.
void RegistrationStep(uint32_t kind, uint32_t value) {
  if (kind != 0) return;
  const uint16_t system = RegSystem();
  const uint32_t wacn = RegWacn();
  if (system != g.systemId || wacn != g.wacn) {
    RemoveAll();
    g.systemId = system;
    g.wacn = wacn;
  }
  g.pendingNetwork = static_cast<uint16_t>(value);
}

void AffiliationStep(uint32_t kind) {
  if (kind == 0) trk_RefreshGroupActivities();
}

void HuntStep(uint8_t inService, uint32_t state, uint32_t cchType) {
  if (inService == 0 || cchType == kCchDesignated) return;
  const uint32_t now = NowMs();
  for (uint16_t i = 0; i < g.count; ++i) {
    GroupActivity& e = g.entries[i];
    if (state != TRK_HUNT_ON_CONTROL) {
      StopTimer(e);
      continue;
    }
    StartTimer(e);
    for (uint16_t m = 0; m < e.memberCount; ++m) e.members[m].heardMs = now;
  }
}

struct RegistrationNote {
  uint32_t kind;
  uint32_t value;
};

void OnRegistrationPosted(void* args) {
  const auto n = pers_PostedCopy<RegistrationNote>(args);
  RegistrationStep(n.kind, n.value);
}

void OnAffiliationPosted(void* args) { AffiliationStep(pers_PostedCopy<uint32_t>(args)); }

void OnRegistration(uint32_t kind, uint32_t value) { pers_PostCopy(OnRegistrationPosted, RegistrationNote{kind, value}); }
void OnAffiliation(uint32_t kind) { pers_PostCopy(OnAffiliationPosted, kind); }

constexpr RegistrationListenerOps kRegistrationOps = {OnRegistration, OnAffiliation, nullptr};

void OnHuntPosted(void* args) {
  const auto n = pers_PostedCopy<HuntNotice>(args);
  HuntStep(n.in_service != 0 ? 1 : 0, n.state, n.cch_type);
}

void OnHunt(const HuntNotice* notice) { pers_PostCopy(OnHuntPosted, *notice); }

// The home-call group of the pending network: its 0x135 profile names a
// channel whose network also has the home-call bit and which is P25 trunked.
Sgid ComputeHomeCallGroup() {
  const uint16_t net = g.pendingNetwork;
  if (net == kNoNetwork || !cfg_HasRecord(kNetHomeCallBit, net) || cfg_Read(kNetHomeCallBit, net, 1) == 0)
    return {0, 0, 0};
  const auto profile = static_cast<uint16_t>(cfg_Read(kNetHomeCallProfile, net, 16));
  if (!cfg_HasRecord(kProfileMode, profile) || cfg_Read(kProfileMode, profile, 8) != 1) return {0, 0, 0};
  const auto channel = static_cast<uint16_t>(cfg_Read(kProfileChannel, profile, 16));
  if (cfg_GetChannelNetworkType(channel) != kTrunkedType) return {0, 0, 0};
  const uint16_t channelNet = cfg_GetChannelNetworkRaw(channel);
  if (!cfg_HasRecord(kNetHomeCallBit, channelNet) || cfg_Read(kNetHomeCallBit, channelNet, 1) == 0) return {0, 0, 0};
  return trk_GetChannelGroupSgid(channel);
}

}  // namespace

/// Start-up ///

void trk_GroupActivityInit() {
  if (g.entries == nullptr) {
    g.entries = static_cast<GroupActivity*>(sys_Calloc(TRK_ACTIVITY_INITIAL_ROOM, sizeof(GroupActivity)));
    g.capacity = TRK_ACTIVITY_INITIAL_ROOM;
  }
  g.handle = trk_EventHandleAlloc();
  (void)trk_AddRegistrationListener(&kRegistrationOps);
  const TrkHuntListenerRequest hunt = {0, OnHunt};
  trk_AddHuntListener(&hunt);
  for (const uint32_t id : kEvents) (void)trk_EventSubscribe(PostEvent, id, g.handle);
}

void trk_OnActivityEvent(const TrkEvent* e) {
  switch (trk_EventId(e)) {
    case 0x9000:
      return OnKeyGroupAdd(e);
    case 0x9001:
      return OnKeyGroupRemove(e);
    case 0xA430:
      return OnAnnouncement(e);
    case 0x9007:
      return OnDeny(e);
    case 45:
      return RemoveGroup(trk_GetAffiliatedGroup(), true);
    case 0x00:
    case 0x02:
    case 0x03:
    case 77:
      return RemoveGroup(Half(e, TRK_EV_ACTIVITY_GROUP), false);
    default:
      return;
  }
}

/// Queries ///

const GroupActivity* trk_FindGroupActivity(uint16_t key) { return Find(key); }
const GroupActivity* trk_FindActivityOfMember(uint16_t address) { return FindOfMember(address); }

uint16_t trk_GetActivityScanClass(uint16_t key) {
  const GroupActivity* e = Find(key);
  return e != nullptr ? ScanClassOf(*e) : uint16_t{0};
}

uint16_t trk_GetActivityKey(uint16_t address) {
  const GroupActivity* e = FindOfMember(address);
  return e != nullptr ? e->key : 0;
}

bool trk_IsActivityKey(uint16_t address) { return Find(address) != nullptr; }

bool trk_IsMemberOfGroupCall(uint32_t address) {
  if (address > 0xFFFF) return false;
  const GroupActivity* e = FindOfMember(static_cast<uint16_t>(address));
  return e != nullptr && (e->kind == TRK_ACTIVITY_ANNOUNCE || e->kind == TRK_ACTIVITY_UNIT);
}

uint32_t trk_GetActivityKind(uint16_t key) {
  const GroupActivity* e = Find(key);
  return e != nullptr ? e->kind : 0;
}

uint8_t trk_GetActivityMark(uint16_t key) {
  const GroupActivity* e = Find(key);
  return e != nullptr ? e->marked : 0;
}

void trk_MarkGroupActivity(uint16_t key) {
  GroupActivity* e = Find(key);
  if (e != nullptr) e->marked = 1;
}

bool trk_HasGroupActivity() { return g.count != 0; }
uint16_t trk_GroupActivityCount() { return g.count; }

uint16_t trk_GetUnitActivityKey() {
  const uint32_t unit = trk_GetActiveUnitId();
  for (uint16_t i = 0; i < g.count; ++i)
    if (g.entries[i].unitId != 0 && g.entries[i].unitId == unit) return g.entries[i].key;
  return 0;
}

GroupActivity trk_GetActivityCopy(uint16_t index) { return index < g.count ? g.entries[index] : GroupActivity{}; }

uint16_t trk_PickActivityGroup(uint16_t key) {
  const GroupActivity* e = Find(key);
  return e != nullptr ? Pick(*e) : 0;
}

/// Operations ///

void trk_RemoveGroupActivity(uint16_t key) { RemoveEntry(key); }

void trk_RefreshGroupActivities() {
  if (!trk_IsAffiliated()) return;
  if (!call_IsSessionNotIdle() && g.pendingNetwork != g.homeNetwork) {
    g.home = ComputeHomeCallGroup();
    g.homeNetwork = g.pendingNetwork;
  }
  // Walk by key: a removal closes gaps and may drop whole entries.
  for (uint16_t i = 0; i < g.count; ++i) {
    const uint16_t key = g.entries[i].key;
    for (uint16_t m = 0; m < TRK_ACTIVITY_MEMBERS;) {
      const GroupActivity* e = Find(key);
      if (e == nullptr || m >= e->memberCount) break;
      const uint16_t a = e->members[m].address;
      if (Accepted(a, e->kind)) {
        ++m;
        continue;
      }
      RemoveMember(key, a);
    }
    if (Find(key) == nullptr) i = static_cast<uint16_t>(i - 1);  // the next entry moved into slot i
  }
}

void trk_OfferGroupActivity(uint16_t key, uint16_t address, uint8_t onlyExisting) {
  if (address == key || FindOfMember(address) != nullptr) return;
  const GroupActivity* e = Find(key);
  if (e != nullptr && e->kind != TRK_ACTIVITY_ANNOUNCE) return;
  if (e == nullptr && onlyExisting != 0) return;
  Update(key, TRK_ACTIVITY_ANNOUNCE, e != nullptr ? e->option : 0, 1, &address);
}

uint32_t trk_StartActivityCall(TrkActivityCallFn fn, uint16_t address) {
  const GroupActivity* e = FindOfMember(address);
  if (e != nullptr && e->kind == TRK_ACTIVITY_KEY && pers_GetEmergencyFlag() == 0) {
    trk_PostSharedGroupFlag(1);
    return trk_GroupVoiceRequest(fn, e->key);
  }
  trk_PostSharedGroupFlag(0);
  if (e != nullptr && e->kind == TRK_ACTIVITY_ANNOUNCE) return trk_GroupVoiceRequest(fn, address);
  return 0;
}

void trk_ClearActivityBusy() { trk_PostSharedGroupFlag(0); }

bool trk_GetActivityAlias(uint16_t groupRecord, uint16_t network, uint32_t* outKind, uint32_t* outValue) {
  const auto address = static_cast<uint16_t>(cfg_Read(kGroupAddress, groupRecord, 16));
  const GroupActivity* e = FindOfMember(address);
  if (e == nullptr) return false;
  switch (e->kind) {
    case TRK_ACTIVITY_ANNOUNCE:
      if ((e->serviceByte & 0x7F) != 0) {
        // No key table answers an announcement's service values: the
        // announcement names key choice 0.
        *outKind = 2;
        *outValue = 0;
      } else {
        *outKind = 0;
        *outValue = 0;
      }
      return true;
    case TRK_ACTIVITY_UNIT:
      if (e->serviceByte != 0 || e->serviceWord != 0)
        log_Error(TRK_LOG_ACTIVITY_UNIT_SERVICE, HAL_HERE(), e->serviceByte, e->serviceWord);
      *outKind = 0;
      *outValue = 0;
      return true;
    case TRK_ACTIVITY_KEY: {
      uint32_t kind = cfg_Read(kNetActivityKeyKind, network, 8);
      uint32_t value = kind != 0 ? cfg_Read(kNetActivityKeyValue, network, 16) : 0;
      if (kind == 3) {
        kind = cfg_Read(kGroupKeyMode, groupRecord, 8);
        if (value == 0) value = cfg_Read(kGroupKeyNumber, groupRecord, 16);
      }
      *outKind = kind;
      *outValue = value;
      return true;
    }
    default:
      return false;
  }
}

/// Listener steps (PERS task) and test support ///

void trk_GroupActivityTestRegistration(uint32_t kind, uint32_t value) { RegistrationStep(kind, value); }
void trk_GroupActivityTestAffiliation(uint32_t kind) { AffiliationStep(kind); }
void trk_GroupActivityTestHunt(uint8_t inService, uint32_t state, uint32_t cchType) {
  HuntStep(inService, state, cchType);
}

void trk_GroupActivityTestAdd(uint16_t key, uint32_t kind, uint16_t n, const uint16_t* members, uint32_t unitId) {
  if (g.entries == nullptr) {
    g.entries = static_cast<GroupActivity*>(sys_Calloc(TRK_ACTIVITY_INITIAL_ROOM, sizeof(GroupActivity)));
    g.capacity = TRK_ACTIVITY_INITIAL_ROOM;
  }
  GroupActivity* e = Find(key);
  if (e == nullptr) e = Create(key, kind, 0);
  for (uint16_t i = 0; i < n && e->memberCount < TRK_ACTIVITY_MEMBERS; ++i)
    e->members[e->memberCount++] = {members[i], 0, NowMs()};
  if (unitId != 0) e->unitId = unitId;
  StartTimer(*e);
}

void trk_GroupActivityTestSetOption(uint16_t key, uint8_t option) {
  GroupActivity* e = Find(key);
  if (e != nullptr) e->option = option;
}

void trk_GroupActivityTestSetHome(const Sgid& home) { g.home = home; }

void trk_GroupActivityTestClear() { RemoveAll(); }

GroupActivityView trk_GroupActivityTestView() {
  return {g.count,       g.capacity,        g.systemId,   g.wacn,   g.pendingNetwork,         g.homeNetwork,
          g.home.group,  g.home.systemId,   g.home.wacnId, g.handle, g.timerStarts.stale};
}

void trk_GroupActivityPowerUp() { g = {nullptr, 0, 0, 0, 0, kNoNetwork, {0, 0, 0}, kNoNetwork, 0, 0, {}}; }
void trk_GroupActivityTestPowerUp() { trk_GroupActivityPowerUp(); }
