#include "trunking/registration_records.h"
#include "core/start_hook.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"

#include <algorithm>
#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/arbiter/remote_commands.h"
#include "calls/data_support.h"
#include "calls/channel_selection.h"
#include "calls/call_requests.h"
#include "calls/indications.h"
#include "calls/session_machine.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/selected_channel.h"
#include "cp/network/service_records.h"
#include "location/loc_network_use.h"
#include "location/transports/transport_select.h"
#include "pers/services/hub_state.h"
#include "pers/trunked/interconnect_call.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/group_listeners.h"
#include "trunking/isp_queue.h"
#include "trunking/activity_links.h"
#include "trunking/announce_queue.h"
#include "trunking/group_activity.h"
#include "trunking/unit_services_send.h"
#include "trunking/trk_event_bus.h"
#include "trunking/group_crypto_state.h"
#include "trunking/trk_network_change.h"
#include "trunking/identity_texts.h"
#include "trunking/regroup.h"
#include "trunking/selected_group.h"
#include "trunking/unit_monitor.h"
#include "trunking/text_service.h"

namespace {

constexpr uint8_t kInstance = 1;

// Network record fields (tables 0x1C8, 0x115, 0x1E5, 0x1E6; record = network).
constexpr uint32_t kOwnUnit = 0x1C801;
constexpr uint32_t kFlag1C809 = 0x1C809;
constexpr uint32_t kConvRetryCount = 0x1C812;
constexpr uint32_t kConvRetryInterval = 0x1C813;
constexpr uint32_t kDigitalWord = 0x1C815;
constexpr uint32_t kFlag1C81A = 0x1C81A;
constexpr uint32_t kField1C81B = 0x1C81B;
constexpr uint32_t kFlag1C829 = 0x1C829;
constexpr uint32_t kOption1C841 = 0x1C841;
constexpr uint32_t kFlag1C842 = 0x1C842;
constexpr uint32_t kField1C843 = 0x1C843;
constexpr uint32_t kFlag11509 = 0x11509;
constexpr uint32_t kCodeA = 0x11549;
constexpr uint32_t kService1154B = 0x1154B;
constexpr uint32_t kOneFlag1154C = 0x1154C;
constexpr uint32_t kOption11554 = 0x11554;
constexpr uint32_t kCodeB = 0x1156C;
constexpr uint32_t kCodeC = 0x11572;
constexpr uint32_t kTrunkedService11576 = 0x11576;
constexpr uint32_t kOption11577 = 0x11577;
constexpr uint32_t kInterconnectTime = 0x1157A;
constexpr uint32_t kFlag1E500 = 0x1E500;
constexpr uint32_t kSystemId = 0x1E600;
constexpr uint32_t kWacnId = 0x1E601;
constexpr uint32_t kTrunkedRetry = 0x1E608;
constexpr uint32_t kResponseWait = 0x1E60B;
constexpr uint32_t kResponseTimeout = 0x1E60C;
constexpr uint32_t kFlag1E632 = 0x1E632;

constexpr uint32_t kAirInterfaceTypes = 0x4D;  // types 0, 2, 3 and 6

// Path event listener codes.
constexpr uint32_t kPathChannelChanged = 0;
constexpr uint32_t kPathConventionalReady = 2;
constexpr uint32_t kPathChangeStarted = 3;

// Status word bits of the channel status 0x1C84.
constexpr uint32_t kStatusOption = 0x2000;
constexpr uint32_t kStatusOptionNot3 = 0x14000;
constexpr uint32_t kStatusLocation = 0x20000;
constexpr uint32_t kStatus1C841One = 0x100000;
constexpr uint32_t kStatus1C841Two = 0x200000;

ChannelContext g_ctx;
uint32_t g_switchable_mode;
TrkChannelChangeFn g_callback;
volatile uint8_t g_change_held;

uint32_t Read(uint32_t id, uint16_t network, uint32_t bits) { return cfg_Read(id, network, bits); }
uint8_t Bit(uint32_t id, uint16_t network) { return static_cast<uint8_t>(Read(id, network, 1)); }

uint32_t Saturate32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }
uint16_t Saturate16(uint64_t v) { return v > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(v); }
uint32_t SecondsToMs(uint32_t seconds) { return Saturate32(uint64_t{seconds} * 1000u); }

uint8_t AirInterface(uint32_t type) { return type <= 6 ? static_cast<uint8_t>((kAirInterfaceTypes >> type) & 1u) : 0; }

uint32_t DigitalOf(uint32_t type, uint16_t network) {
  switch (type) {
    case 0:
    case 3:
      return 1;
    case 2:
      return Read(kDigitalWord, network, 16) == 1 ? 1 : 0;
    case 6:
      if (g_switchable_mode > 2) SYS_FATAL(g_switchable_mode, network);
      return g_switchable_mode == 2 ? 1 : 0;
    default:
      return 0;
  }
}

void NotifyPath(uint32_t code) { path_NotifyEventListeners(code); }

void LocationSetup(uint16_t network) {
  loc_TransportSelect(network);
  loc_ReportingReconfigure(network);
  loc_VoicePositionInit();
}

// Step 8: the per-network settings and the unit-service timing.
void LoadNetworkSettings(uint16_t network, uint8_t notify) {
  ChannelContext& c = g_ctx;
  c.net1C843 = static_cast<uint16_t>(Read(kField1C843, network, 16));
  c.flag1C842 = Bit(kFlag1C842, network);
  c.net1C81B = static_cast<uint16_t>(Read(kField1C81B, network, 16));
  c.interconnectTimeMs = SecondsToMs(Read(kInterconnectTime, network, 32));
  c.flag1C81A = Bit(kFlag1C81A, network);
  if (pers_IsTrunkedScope()) {
    const uint32_t x = Read(kTrunkedRetry, network, 16);
    c.unitRetryCount = static_cast<uint8_t>(x <= 1 ? 2 * x + 1 : 5);
    c.unitRetryIntervalMs = Saturate16(uint64_t{x} * 1000u / c.unitRetryCount);
    c.unitResponseTimeoutMs = SecondsToMs(Read(kResponseTimeout, network, 32));
    c.responseWaitMs = SecondsToMs(Read(kResponseWait, network, 32));
    if (c.unitRetryIntervalMs == 0) log_Error(TRK_LOG_RETRY_INTERVAL_ZERO, HAL_HERE(), network, 0);
    if (c.unitResponseTimeoutMs == 0) log_Error(TRK_LOG_RESPONSE_TIMEOUT_ZERO, HAL_HERE(), network, 0);
    if (c.responseWaitMs == 0) log_Error(TRK_LOG_RESPONSE_WAIT_ZERO, HAL_HERE(), network, 0);
    trk_SetRequestTiming(c.unitRetryCount, c.unitRetryIntervalMs, c.unitResponseTimeoutMs);
    trk_RegroupSetup(network);
  } else {
    c.unitRetryCount = static_cast<uint8_t>(Read(kConvRetryCount, network, 8));
    c.unitRetryIntervalMs = Saturate16(uint64_t{Read(kConvRetryInterval, network, 16)} * 1000u);
    if (c.unitRetryIntervalMs == 0) log_Error(TRK_LOG_CONV_INTERVAL_ZERO, HAL_HERE(), network, 0);
    c.unitResponseTimeoutMs = 1;
    c.responseWaitMs = 1;
    trk_SetRequestTiming(c.unitRetryCount, c.unitRetryIntervalMs, c.unitResponseTimeoutMs);
  }
  // The per-network step: the inhibit permissions and the talker alias.
  trk_LoadInhibitPermissions(network);
  trk_TalkerAliasUpdate();
  if (notify != 0) trk_LoadChannelGroup(c.channelIndex);
}

uint8_t SimplexFlag(uint16_t channel) { return call_IsSelectionHeld() ? 0 : cfg_IsSimplexChannel(channel); }

// The status word's bits that come from the codeplug and the location service.
uint32_t StatusBits(uint16_t network) {
  uint32_t word = 0;
  const uint32_t option = Read(kOption11554, network, 8);
  if (option != 0) word |= kStatusOption;
  if (option != 3) word |= kStatusOptionNot3;
  if (loc_QueryChannelFlagA() != 0) word |= kStatusLocation;
  const uint32_t o = Read(kOption1C841, network, 16);
  if (o == 1) word |= kStatus1C841One;
  if (o == 2) word |= kStatus1C841Two;
  return word;
}

uint32_t SubtypeMode(uint32_t subtype) { return subtype == 1 ? 6 : subtype == 5 ? 4 : 0; }

// Step 10: the reports to the PERS hub, call processing and the call services.
void Report(uint16_t channel, uint16_t network, uint32_t type) {
  ChannelContext& c = g_ctx;
  pers_ServiceStateClear();
  if (type == 4 || type == 5) {
    // Not loadable: refused instead of stopping the radio at every selection.
    log_Error(TRK_LOG_TYPE_REFUSED, HAL_HERE(), network, type);
    pers_PostChannelStatus(cfg_ChannelIndexToId(channel), 0, 0, 0, SimplexFlag(channel), 0, 0);
    return;
  }
  if (type == 3) pers_ServiceStateSet(trk_GetSiteServiceState);

  const bool type1_like = type == 1 || (type == 6 && g_switchable_mode == 1);
  uint32_t mode = 0;
  uint32_t subtype = 0;
  if (type1_like) {
    c.serviceMode = 0;
    subtype = cfg_GetNetworkSubtype(network);
    mode = SubtypeMode(subtype);
  } else if (type == 3) {
    if (!(call_IsChannelBusy() && c.serviceMode == 2)) {
      const bool held = trk_ChangeHeld() != 0;
      trk_ChangeHeldSet(0);
      if (held || trk_IsSiteEventActive()) {
        trk_MarkReReport();
        trk_ResendRegistrationStatus();
      }
    }
    mode = 2;
    c.serviceMode = mode;
  } else {
    mode = type == 0 ? 1 : type == 2 ? 3 : g_switchable_mode == 0 ? 5 : 1;
    c.serviceMode = mode;
  }

  // The service options.
  uint32_t codes[3] = {1, 1, 1};
  uint8_t one_flag = 0;
  uint8_t svc1 = 0;
  uint8_t trunked_svc = 0;
  uint8_t opt_a = 0;
  uint8_t opt_b = 0;
  uint8_t profile_flag = 0;
  uint32_t word = 0;
  if (!type1_like || subtype == 5) {
    codes[0] = call_MapContextCode(Read(kCodeA, network, 16));
    codes[1] = call_MapContextCode(Read(kCodeB, network, 16));
    codes[2] = call_MapContextCode(Read(kCodeC, network, 16));
    word = trk_GetUnitServiceMask();
  }
  if (!type1_like) {
    one_flag = Read(kOneFlag1154C, network, 8) == 1 ? 1 : 0;
    if (c.p25Digital == 1) {
      svc1 = Bit(kService1154B, network);
      const uint8_t trunked = mode == 2 ? 1 : 0;
      const uint32_t opt = Read(kOption11577, network, 16);
      opt_a = (opt == 2 || opt == 4) ? trunked : 0;
      opt_b = (opt == 3 || opt == 4) ? trunked : 0;
      trunked_svc = trunked & Bit(kTrunkedService11576, network);
    }
    profile_flag = cfg_GetNetProfileFlag6(network);
  }

  cp_ServiceRequestStart(network, 0, 0);
  PersChannelDetails details{};
  details.a = opt_a;
  details.b = opt_b;
  details.c = trunked_svc;
  details.d = profile_flag;
  pers_PostChannelDetails(details, 0);
  pers_PostChannelStatus(cfg_ChannelIndexToId(channel), mode, word | StatusBits(network), 0, SimplexFlag(channel), 0,
                         0);

  CallContextReport r{};
  r.a = codes[0];
  r.b = codes[1];
  r.context_code = codes[2];
  r.channel = static_cast<uint16_t>(cfg_GetChannelClassCode(channel));
  r.arg6 = one_flag;
  r.arg7 = c.flag1C81A;
  r.options = static_cast<uint8_t>(10 + (svc1 != 0 ? 1 : 0) + (Bit(kFlag1C809, network) != 0 ? 4 : 0) +
                                   (Bit(kFlag11509, network) != 0 ? 0x10 : 0));
  r.mask = 0x1FFF;
  r.arg10 = 1;
  char alias[TRK_ALIAS_CHARS + 1];
  uint8_t enabled = 0;
  uint16_t length = 0;
  trk_GetOwnAliasText(&enabled, alias, &length);
  r.text = alias;
  r.arg16 = cfg_GetNetField11551(network);
  r.arg17 = 1;
  call_SendChannelContextReport(r);
}

}  // namespace

void trk_LoadChannelContext(uint16_t entry, uint8_t notify) {
  // 1. The trunked scope before anything changes.
  const bool scope_before = pers_IsTrunkedScope();
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, entry);
  ChannelContext& c = g_ctx;

  // 2. Entry, channel, network. Before the first load there is no previous
  // channel: selecting channel 0 first is a new channel.
  const uint16_t channel = cfg_GetEntryChannel(entry);
  const uint16_t network = cfg_GetChannelNetworkRaw(channel);
  const uint16_t type = cfg_GetNetworkType(network);
  const uint16_t previous = c.contextLoaded != 0 ? c.channelIndex : TRK_CHANNEL_NONE;
  c.channelIndex = channel;
  c.networkIndex = network;
  c.contextLoaded = 1;

  // 3.
  if (!scope_before && type == TRK_NETWORK_P25_TRUNKED) trk_StartSiteEventTimer();

  // 4. Type and identity.
  c.networkType = type;
  c.p25AirInterface = AirInterface(type);
  const bool trunked = type == TRK_NETWORK_P25_TRUNKED;
  c.ownSuid.unitId = Read(kOwnUnit, network, 32);
  c.ownSuid.systemId = trunked ? static_cast<uint16_t>(Read(kSystemId, network, 16)) : 0;
  c.ownSuid.wacnId = trunked ? Read(kWacnId, network, 32) : 0;
  c.flag1E632 = trunked ? Bit(kFlag1E632, network) : 0;

  // 5.
  c.p25Digital = DigitalOf(type, network);

  // 6.
  c.flag1C829 = Bit(kFlag1C829, network);
  if (pers_GetEmergencyToggle() != 0) pers_SetEmergencyFlag(Bit(kFlag1C809, network));

  // 7.
  c.flag1E500 = 0;
  if (trunked) {
    if (channel != previous) {
      trk_RegroupChannelChanged();
      trk_RefreshGroupActivities();
    }
    c.flag1E500 = Bit(kFlag1E500, network);
    if (scope_before) trk_RefreshAffiliationTimer();
  }

  // 8.
  if (type != 1 || (call_IsChannelBusy() && !call_IsCallActive())) {
    LoadNetworkSettings(network, notify);
  } else {
    trk_ApplySelectedGroup(0);
  }

  // 9.
  c.contextLoaded = 1;
  if (type != 6) LocationSetup(network);
  // The remote unit command service registers afresh with each network.
  call_RemoteServiceRegister();

  // 10.
  const bool skip = call_IsChannelBusy() && !call_IsCallActive() && call_GetSelectedChannel() != channel &&
                    type != TRK_NETWORK_P25_TRUNKED;
  if (!skip) Report(channel, network, type);

  // 11.
  trk_OpenActivityLinks();
  pers_InterconnectReread();
  trk_RadioUnitMonitorUpdate();

  // 12.
  if (channel != previous) {
    NotifyPath(kPathChannelChanged);
    if (type <= 2) NotifyPath(kPathConventionalReady);
    call_ArbiterReevaluate();
    if (g_callback != nullptr) g_callback(channel);
  } else {
    call_ArbiterReevaluate();
  }
  // The text endpoint follows the channel: texts only while P25 digital
  // operation is active on a network that allows them.
  trk_TextServiceUpdate(!(trk_IsP25DigitalActive() && trk_IsUnitServiceFieldEnabled(TRK_FIELD_TEXT_ALLOWED)), channel);
}

void trk_SelectChannel(uint16_t entry, uint16_t reportChannel, uint8_t report, uint32_t a, uint32_t b,
                       uint8_t notify) {
  if (entry == TRK_CHANNEL_NONE) return;
  trk_LoadChannelContext(entry, notify);
  trk_NotifySelectionIfUnset(a, b);
  if (g_ctx.p25AirInterface != 0 && trk_IsP25DigitalActive() && !pers_IsTrunkedScope())
    trk_NotifyGroupChannel(g_ctx.networkIndex);
  if (report != 0) cp_SelectedChannelSet(cfg_ChannelIndexToId(reportChannel));
}

uint8_t trk_GetUnitCallNetworkByte() { return TRK_UNIT_CALL_NETWORK_BYTE; }
uint32_t trk_GetCallMarkHangMs() { return g_ctx.callMarkHangMs; }

namespace {
void MarkNoticeOwn(uint8_t) {}
TrkCallMarkNoticeFn g_mark_notice = MarkNoticeOwn;
}  // namespace

void trk_PostCallMark(uint8_t on) {
  sys_PostValue(
      TASK_CP,
      [](void* a) {
        const auto mark = sys_ValueOf<uint8_t>(a);
        cp_SharedStateModify()->CallMark = mark;
        g_mark_notice(mark);
      },
      on);
}

TrkCallMarkNoticeFn trk_CallMarkNoticeOwn() { return MarkNoticeOwn; }

TrkCallMarkNoticeFn trk_CallMarkNoticeTestSet(TrkCallMarkNoticeFn fn) {
  return sys_HookSet(g_mark_notice, fn, MarkNoticeOwn);
}

void trk_LoadStartupChannelContext() {
  trk_GroupCryptoStartup();
  SessionSummary s{};
  if (!call_GetSessionSummary(&s)) return;
  if (s.addrState == 0) {
    trk_LoadChannelContext(s.address, 0);
    return;
  }
  const uint16_t current = call_GetCurrentChannel();
  if (s.trunked != 0 && current != TRK_CHANNEL_NONE) trk_LoadChannelContext(current, 0);
}

void trk_ChannelContextInit() {
  trk_NetworkChangeHookRegister();
  trk_NetworkChangeInit();
}

TrkChannelChangeFn trk_SetChannelChangeCallback(TrkChannelChangeFn fn, uint16_t* outChannel) {
  const TrkChannelChangeFn old = g_callback;
  g_callback = fn;
  if (outChannel != nullptr) *outChannel = fn != nullptr ? g_ctx.channelIndex : TRK_CHANNEL_NONE;
  return old;
}

void trk_PostSwitchableMode(uint32_t mode) {
  auto* arg = static_cast<uint32_t*>(sys_PostCall(
      TASK_PERS, [](void* a) { trk_ApplySwitchableMode(*static_cast<uint32_t*>(a)); }, sizeof(uint32_t)));
  *arg = mode;
  sys_PostCommit(TASK_PERS);
}

void trk_ApplySwitchableMode(uint32_t mode) {
  g_switchable_mode = mode;
  ChannelContext& c = g_ctx;
  if (c.networkType != 6) return;
  const uint16_t network = c.networkIndex;
  loc_TransportStop();
  NotifyPath(kPathChangeStarted);
  uint32_t reported = 0;
  uint32_t word = 0;
  switch (mode) {
    case 0:
      c.p25Digital = 0;
      reported = 5;
      break;
    case 1:
      c.p25Digital = 0;
      LocationSetup(network);
      NotifyPath(kPathConventionalReady);
      break;
    case 2:
      c.p25Digital = 1;
      word = trk_GetUnitServiceMask();
      LocationSetup(network);
      NotifyPath(kPathConventionalReady);
      reported = 1;
      break;
    default:
      SYS_FATAL(mode, network);
  }
  pers_PostChannelStatus(cfg_ChannelIndexToId(c.channelIndex), reported, word, 0, SimplexFlag(c.channelIndex), 0, 0);
}

uint32_t trk_GetSwitchableMode() { return g_switchable_mode; }
bool trk_DeregistrationPending() { return g_switchable_mode == 2; }

uint8_t trk_IsP25AirInterfaceChannel() { return g_ctx.p25AirInterface; }
OwnSuid trk_GetOwnSuid() { return g_ctx.ownSuid; }
uint32_t trk_GetOwnUnitId() { return g_ctx.ownSuid.unitId; }
uint16_t trk_GetOwnSystemId() { return g_ctx.ownSuid.systemId; }
uint32_t trk_GetOwnWacnId() { return g_ctx.ownSuid.wacnId; }
uint16_t trk_GetCurrentNetworkType() { return static_cast<uint16_t>(g_ctx.networkType); }
uint16_t trk_GetCurrentNetworkIndex() { return g_ctx.networkIndex; }
uint16_t trk_GetCurrentChannelIndex() { return g_ctx.channelIndex; }
uint16_t trk_GetNetField1C843() { return g_ctx.net1C843; }
uint16_t trk_GetNetField1C81B() { return g_ctx.net1C81B; }
uint32_t trk_GetInterconnectTimeMs() { return g_ctx.interconnectTimeMs; }
uint8_t trk_GetNetFlag1C842() { return g_ctx.flag1C842; }
uint8_t trk_GetNetFlag1C829() { return g_ctx.flag1C829; }
uint8_t trk_GetNetFlag1E632() { return g_ctx.flag1E632; }
uint8_t trk_GetNetFlag1E500() { return g_ctx.flag1E500; }
uint32_t trk_GetUnitServiceTimeoutMs() { return g_ctx.unitResponseTimeoutMs; }
uint32_t trk_GetNetworkResponseWaitMs() { return g_ctx.responseWaitMs; }
uint32_t trk_GetP25DigitalFlag() { return g_ctx.p25Digital; }
bool trk_IsP25DigitalActive() { return g_ctx.contextLoaded == 1 && g_ctx.p25Digital == 1; }
uint8_t trk_GetUnitRetryCount() { return g_ctx.unitRetryCount; }
uint16_t trk_GetUnitRetryIntervalMs() { return g_ctx.unitRetryIntervalMs; }

void trk_ChangeHeldSet(uint8_t on) { g_change_held = on != 0 ? 1 : 0; }
uint8_t trk_ChangeHeld() { return g_change_held; }

bool trk_IsSameSystemAsCurrent(uint16_t channel) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, channel);
  const uint16_t other = cfg_GetChannelNetworkRaw(channel);
  const uint16_t current = g_ctx.networkIndex;
  return Read(kSystemId, other, 16) == Read(kSystemId, current, 16) &&
         Read(kWacnId, other, 32) == Read(kWacnId, current, 32) && Read(kOwnUnit, other, 32) == Read(kOwnUnit, current, 32);
}

bool trk_EntriesDifferInTrunking(uint16_t entryA, uint16_t entryB, uint16_t list) {
  if (cfg_IsEntryP25Trunked(entryA) == cfg_IsEntryP25Trunked(entryB)) return false;
  return !call_IsListUsableCached(list);
}

void trk_ChannelContextPowerUp() {
  g_ctx = {};
  g_switchable_mode = 0;
  g_callback = nullptr;
  g_change_held = 0;
  trk_NetworkChangePowerUp();
}
void trk_ChannelContextTestReset() { trk_ChannelContextPowerUp(); }

const ChannelContext& trk_ChannelContextGet() { return g_ctx; }

ChannelContext* trk_ChannelContextTestEdit() {
  g_ctx.contextLoaded = 1;
  return &g_ctx;
}
