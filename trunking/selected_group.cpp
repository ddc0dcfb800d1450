#include "trunking/selected_group.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/radio_inhibit.h"
#include "platform/hal/hal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/hunt_controller.h"
#include "trunking/report_hooks.h"
#include "trunking/site_events.h"
#include "trunking/trk_admission.h"
#include "trunking/group_crypto_state.h"
#include "trunking/trk_channel_context.h"
#include "trunking/unit_monitor.h"
#include "trunking/trk_traffic_clients.h"
#include "ui/lists/system_lists.h"

namespace {

constexpr uint32_t kChannelGroup = 0x10525;
constexpr uint32_t kNetListKey = 0x11550;
constexpr uint32_t kNetGroupKeyRule = 0x1C80A;
constexpr uint32_t kNetUnitCallKey = 0x1C822;
constexpr uint32_t kNetTalkgroupHint = 0x1E604;
constexpr uint32_t kGroupWacn = 0x1CA00;
constexpr uint32_t kGroupSystem = 0x1CA01;
constexpr uint32_t kGroupId = 0x1CA02;
constexpr uint32_t kGroupCount = 0x1CAFF;
constexpr uint16_t kNoChannel = 0xFFFF;
constexpr uint32_t kRecordOffset = 12;

struct State {
  uint16_t selectedRecord;
  uint16_t listKey;
  Sgid selectedSgid;
  Sgid pendingSgid;
  bool guardRunning;  // pendingSgid waits for the guard timer
  SwTimer* guard;
  SwStartCount guardStarts;
  TrkRememberedGroup remembered{kNoChannel, 0};
  uint8_t callTargetMode;
  bool clientRegistered;
  bool ownerRegistered;
  bool pathHeld;
  TrkSelectGroupView view;
  const TrkGroupModuleOps* groupOps;
};
State g;

uint16_t R16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(cfg_Read(id, record, 16)); }

uint16_t GroupCount() {
  cfg_CheckOpen(kGroupCount);
  return db_GetRecordCount(nullptr, kGroupCount);
}

uint16_t NetworkOf(uint16_t channel) {
  return cfg_IsValidChannelIndex(channel, nullptr) ? cfg_GetChannelNetworkRaw(channel) : CFG_NONE;
}

void WriteRemembered(const TrkRememberedGroup& v) {
  g.remembered = v;
  uint8_t b[4];
  trk_EncodeRememberedGroup(v, b);
  if (!nv_BeginUpdate()) return;  // the store is not loaded yet: nothing can be kept
  nv_Write(TRK_NV_SELECTED_GROUP, b, sizeof b);
  nv_EndUpdate(nullptr);
}

// A record beyond the table (kept under an earlier codeplug) is no choice.
void ReadRemembered() {
  uint8_t b[4];
  (void)nv_Read(TRK_NV_SELECTED_GROUP, b, sizeof b);
  g.remembered = trk_DecodeRememberedGroup(b);
  if (g.remembered.channel != kNoChannel && g.remembered.record >= GroupCount()) g.remembered = {kNoChannel, 0};
}

void AnnounceOnCp(void* args) {
  Sgid id;
  std::memcpy(&id, args, sizeof id);
  trk_HuntIdentityChanged(id);
}

void Announce() {
  void* args = sys_PostCall(TASK_CP, AnnounceOnCp, sizeof(Sgid));
  std::memcpy(args, &g.pendingSgid, sizeof(Sgid));
  sys_PostCommit(TASK_CP);
  trk_GroupTargetPost(g.pendingSgid.group);
}

void GuardPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.guardStarts, starts)) return;
  g.guardRunning = false;
  Announce();
}

void GuardExpired() {
  const uint32_t starts = sys_StartCountNow(&g.guardStarts);
  void* args = sys_PostCall(TASK_PERS, GuardPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_PERS);
}

void ReannounceOnPers(void*) { Announce(); }

// Stops the guard timer; a posted expiry of it is stale from now on.
void StopGuard() {
  if (g.guard != nullptr) sys_TimerStop(g.guard);
  sys_StartCountBump(&g.guardStarts);
  g.guardRunning = false;
}

// The trunking client's callback (CP task): back on the control channel,
// the pending identity is announced again.
void ClientEnded(const uint8_t*) {
  sys_PostCallNoArgs(TASK_PERS, ReannounceOnPers);
}
void ClientStatus(const TrafficStatus*) {}
void ClientResult(const TrafficResult*) {}
constexpr TrafficClientOps kClientOps = {ClientStatus, ClientResult, ClientEnded};

void PathOnPers(void* args) {
  uint32_t on = 0;
  std::memcpy(&on, args, sizeof on);
  g.pathHeld = on == 1;
  trk_PostReport(g.pathHeld ? 0 : 1);
}

void PathNotified(const uint32_t* on) {
  void* args = sys_PostCall(TASK_PERS, PathOnPers, sizeof *on);
  std::memcpy(args, on, sizeof *on);
  sys_PostCommit(TASK_PERS);
}
constexpr PathListenerFn kPathOwner = PathNotified;

void PostTarget(uint16_t kind, const Suid* suid, uint32_t unit, uint16_t group) {
  const TrkSuid s = suid == nullptr ? TrkSuid{} : TrkSuid{suid->unitId, suid->systemId, suid->wacnId};
  trk_PostTalkgroupInfo(kind, s, unit, group);
}

void UnitCallKeySelection() {
  const uint16_t network = trk_GetCurrentNetworkIndex();
  if (network != CFG_NONE && cfg_Read(kNetGroupKeyRule, network, 1) != 0) {
    trk_ApplySelectedGroup(g.selectedRecord);
    return;
  }
  uint16_t key = 0;
  if (trk_IsP25DigitalActive()) {
    if (trk_IsIndividualMonitorTransmitting() != 0) {
      key = trk_GetRadioUnitMonitorKeyRef();
    } else if (network != CFG_NONE) {
      key = R16(kNetUnitCallKey, network);
    }
  }
  trk_SetUnitCallKeySelection(key);
}

// The record source of the talkgroup ring lists: the selected group's
// record (their start) and list key (their ring), whatever the list's
// parameter.
uint16_t GroupRecordFor(uint16_t) { return trk_GetSelectedGroupRecord(); }
uint16_t GroupListKeyFor(uint16_t) { return trk_GetSelectedGroupListKey(); }

}  // namespace

uint16_t trk_GetSelectedGroupRecord() { return g.selectedRecord; }
void trk_SetSelectedGroupRecord(uint16_t record) { g.selectedRecord = record; }
uint16_t trk_GetSelectedGroupListKey() { return g.listKey; }
uint16_t trk_GetSelectedGroupId() { return g.selectedSgid.group; }
Sgid trk_GetSelectedSgid() { return g.selectedSgid; }

void trk_SelectGroup(const Sgid* sgid, uint32_t delayMs) {
  const Sgid id = io_IsInhibited() ? Sgid{0, trk_GetOwnSystemId(), trk_GetOwnWacnId()} : *sgid;
  g.selectedSgid = id;
  ++g.view.count;
  g.view.lastDelayMs = delayMs;
  trk_ApplySelectedGroup(g.selectedRecord);
  StopGuard();
  g.pendingSgid = id;
  // A delayed selection before the start-up's timer creation makes it.
  if (delayMs == 0 || !sys_TimerEnsureFn(&g.guard, GuardExpired)) {
    Announce();
    return;
  }
  g.guardRunning = true;
  sys_TimerStart(g.guard, delayMs);
}

uint16_t trk_PendingGroupGet() { return g.guardRunning ? g.pendingSgid.group : uint16_t{0}; }

void trk_PendingGroupForget() { StopGuard(); }

void trk_SelectGroupNow(const Sgid* sgid) { trk_SelectGroup(sgid, 0); }

// The record comes from the user interface, the serial command protocol or
// the device API: one beyond the table would stop the radio in the codeplug
// read, so it is logged and ignored.
void trk_SelectGroupRecord(TaskMessage* m) {
  if (m->size < kRecordOffset + 2) {
    log_Error(TRK_LOG_GROUP_RECORD_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  // A half-word, as both senders write it (the serial port's UB and the
  // record ring list); the half-word after it is theirs, not read here.
  const uint32_t record = sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + kRecordOffset);
  const uint16_t count = GroupCount();
  if (record >= count) {
    log_Error(TRK_LOG_GROUP_RECORD_RANGE, HAL_HERE(), record, count);
    return;
  }
  const auto r = static_cast<uint16_t>(record);
  const Sgid id{R16(kGroupId, r), R16(kGroupSystem, r), cfg_Read(kGroupWacn, r, 32)};
  g.selectedRecord = r;
  trk_SelectGroupNow(&id);
  WriteRemembered({trk_GetCurrentChannelIndex(), r});
}

void trk_LoadChannelGroup(uint16_t channel) {
  const uint16_t network = NetworkOf(channel);
  if (network == CFG_NONE) return;
  trk_SetTalkgroupHint(R16(kNetTalkgroupHint, network));
  Sgid id{};
  if (cfg_GetNetworkType(network) == TRK_NETWORK_P25_TRUNKED) {
    id = trk_GetChannelGroupSgid(channel);
  } else {
    ReadRemembered();
    const uint16_t channelDefault = R16(kChannelGroup, channel);
    if (g.remembered.channel == kNoChannel) {
      g.selectedRecord = channelDefault;
    } else if (g.remembered.channel == channel) {
      g.selectedRecord = g.remembered.record;
    } else {
      WriteRemembered({kNoChannel, 0});
      g.selectedRecord = channelDefault;
    }
    // The channel's default comes from the codeplug too: a record beyond
    // the table selects group 0.
    id.group = g.selectedRecord < GroupCount() ? R16(kGroupId, g.selectedRecord) : uint16_t{0};
  }
  g.listKey = R16(kNetListKey, network);
  ui_ListProviderTalkgroupEntry(cfg_GetChannelLinkedRecord(channel));
  trk_SelectGroupNow(&id);
}

void trk_SelectedGroupInit(uint32_t) {
  (void)sys_TimerEnsureFn(&g.guard, GuardExpired);
  g.selectedRecord = 0;
  g.selectedSgid.group = 0;
  ReadRemembered();
  ui_RecordSourceSet(GroupRecordFor, GroupListKeyFor);
  if (!g.clientRegistered) {
    g.clientRegistered = true;
    (void)trk_RegisterClient(&kClientOps);
  }
}

/// Call target ///

void trk_CallTargetStart() {
  g.callTargetMode = TRK_TARGET_GROUP;
  PostTarget(TRK_TALKGROUP_INFO_GROUP, nullptr, 0, g.selectedSgid.group);
}

void trk_CallTargetGroup() {
  trk_CallTargetStart();
  trk_ApplySelectedGroup(g.selectedRecord);
}

void trk_CallTargetOther(const Suid* suid, uint32_t unit) { PostTarget(TRK_TALKGROUP_INFO_UNIT, suid, unit, 0); }

void trk_CallTargetUnit(const Suid* suid, uint32_t unit) {
  g.callTargetMode = TRK_TARGET_UNIT;
  PostTarget(TRK_TALKGROUP_INFO_UNIT, suid, unit, 0);
  UnitCallKeySelection();
}

void trk_CallTargetPhone() {
  g.callTargetMode = TRK_TARGET_PHONE;
  PostTarget(TRK_TALKGROUP_INFO_PHONE, nullptr, 0, 0);
  trk_ClearKeySelection(trk_IsP25DigitalActive() ? 0 : 1);
}

void trk_GroupTargetPost(uint16_t group) {
  if (g.callTargetMode == TRK_TARGET_GROUP) trk_PostTalkgroupInfo(TRK_TALKGROUP_INFO_GROUP, TrkSuid{}, 0, group);
}

bool trk_IsCallTargetPhone() { return g.callTargetMode == TRK_TARGET_PHONE; }
uint8_t trk_GetCallTargetMode() { return g.callTargetMode; }

/// Audio path owner ///

void trk_PathOwnerRegister() {
  if (g.ownerRegistered) return;
  g.ownerRegistered = true;
  path_RegisterOwner(&kPathOwner);
}

bool trk_IsPathHeld() { return g.pathHeld; }

/// Variable 55 ///

void trk_EncodeRememberedGroup(const TrkRememberedGroup& v, uint8_t* out) {
  sys_PutBe16(out, v.channel);
  sys_PutBe16(out + 2, v.record);
}

TrkRememberedGroup trk_DecodeRememberedGroup(const uint8_t* in) { return {sys_GetBe16(in), sys_GetBe16(in + 2)}; }

/// The talkgroup module ///

void trk_GroupModuleRegister(const TrkGroupModuleOps* ops) { g.groupOps = ops; }
const TrkGroupModuleOps* trk_GetGroupModuleOps() { return g.groupOps; }

// Nothing in the radio sets these: the group call runs with the grant wait
// timed, no renewal, never blocked, requests allowed and no offered group.
bool trk_GrantWaitFlagGet() { return false; }
bool trk_RenewFlagGet() { return false; }
bool trk_BlockedModeGet() { return false; }
bool trk_RequestTest() { return true; }
uint16_t trk_OfferedGroupGet() { return 0; }

TrkSelectGroupView trk_SelectedGroupTestView() { return g.view; }
void trk_SelectedGroupTestSetSgid(const Sgid& sgid) { g.selectedSgid = sgid; }
void trk_SelectedGroupPowerUp() { g = State{}; }
void trk_SelectedGroupTestReset() { trk_SelectedGroupPowerUp(); }
