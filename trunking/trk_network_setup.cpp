#include "trunking/trk_network_setup.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/conv_adapter.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_context.h"
#include "p25/diag/link_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_band.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_config.h"
#include "trunking/roaming_list.h"
#include "p25/diag/link_override.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/operation_state.h"
#include "trunking/site_evaluation.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_site.h"
#include "trunking/hunt_controller.h"

namespace {

constexpr uint32_t kInstance = 1;
constexpr uint16_t kNone = 0xFFFF;
// The channel kind of a trunked channel's record, which selects its channel
// mode: the network's mode word 1, the P25 link (the control channel's
// signalling blocks and a single-slot traffic channel's voice go through its
// receive path); a multi-slot (TDMA) traffic carrier runs on the Phase 2 link.
constexpr uint32_t kP25ChannelKind = 1;
constexpr uint32_t kPhase2ChannelKind = 2;
constexpr uint32_t kHuntFailed = 1;  // the operation's hunt event "search failed"
// The link override's traffic link: its listen and talk settings choose a
// single-frequency tune on the receive (1) or transmit (2) frequency; the
// override is then told link kind 3 or 4.
constexpr uint32_t kSingleRx = 1;
constexpr uint32_t kSingleTx = 2;
constexpr uint32_t kLinkKindRx = 3;
constexpr uint32_t kLinkKindTx = 4;

// Codeplug fields (instance 1).
enum : uint32_t {
  kChanNetwork = 0x10518,
  kChanOption = 0x10511,
  kChanFlags0 = 0x10500,
  kChanFlags4 = 0x10504,
  kChanFlags7 = 0x10507,
  kChanFlags8 = 0x10508,
  kChanFlags1D = 0x1051D,
  kNetTime24 = 0x1C824,
  kNetTime25 = 0x1C825,
  kNetWord34 = 0x1C834,
  kNetTrunked = 0x1E500,
  kNetTrunked01 = 0x1E501,
  kTrkSystem = 0x1E600,
  kTrkWacn = 0x1E601,
  kTrkGroupList = 0x1E602,
  kTrkLevel = 0x1E605,
  kTrkValue06 = 0x1E606,
  kTrkWord0A = 0x1E60A,
  kTrkHoldS = 0x1E615,
  kTrkTime1D = 0x1E61D,
  kTrkNacCheck = 0x1E623,
  kTrkPresets = 0x1E630,
  kNetworkTable = 0x1E6FF,  // record count of the network records
  kNetFlag11500 = 0x11500,
  kSysWacn = 0x1D600,
  kSysGroup = 0x1D601,
  kSysSystem = 0x1D602,
  kSysList = 0x1D603,
  kSysValue = 0x1D605,
  kSysType = 0x1D606,
  kSiteTimeoutFlag = 0x1D203,
  kSystemTable = 0x1D6FF,  // record count of table 0x1D6
};

// The network service's state (heap, one per opened service). The record
// comes first: it is the handle the sequencer and the channel adapter keep.
struct NetworkState {
  ConvChannelRecord record;
  NetworkState* self;
  uint16_t channel;
  uint16_t network;
  uint32_t mode_word;
  uint16_t option_word;
  uint8_t flags[5];  // channel fields 0x10500, 0x10504, 0x10507, 0x10508, 0x1051D
  uint16_t times[3];  // 0x1C824, 0x1C825, 0x1E61D in symbol periods
  uint16_t word_1e60a;
  uint16_t word_1c834;
  uint8_t trunked;  // 0x1E500 not 0
  uint32_t value_1e501;
  uint8_t flag_11500;
  uint16_t level;
  TrkHuntFrequencies next;
};

// What every tuning request starts from, copied from the network state.
struct Summary {
  bool valid;
  uint32_t mode_word;
  uint16_t option_word;
  uint8_t flags[2];
};

// A pending tuning completion: the caller's, and which kind of tune.
enum PendingKind : uint32_t { kPendingNone, kPendingControl, kPendingTraffic };

struct State {
  HomeSystem home;
  NetworkState* network;
  Summary summary;
  uint16_t pending_channel = kNone;
  TrkDoneFn start_done;
  PendingKind pending;
  TrkDoneFn pending_done;
  TrkChannel last_t = {0xFF, kNone};
  TrkChannel last_r = {0xFF, kNone};
  TrkHuntFrequencies next;
  uint16_t groups_network = kNone;
  uint16_t channel_word;  // 0x1E606 of the configured network, 1 when a listed system has option A
  SwTimer* site_timer;
  SwStartCount site_starts;
  bool started_once;  // a trunked start since power-up
  bool refuses_two_slot;  // nothing in the radio sets it (tests do)
};
State g;

bool Trunked() { return cp_SharedStateGet()->NetworkType == 3; }
bool OverrideMode() { return trk_GetOverrideMode() != 0; }

// The single-frequency mode of a traffic tune while the link override is
// active: receive-only (listen), transmit-only (talk), else 0.
uint32_t SingleFrequencyMode() {
  if (p25_LinkOverrideIsActive() == 0) return 0;
  if (p25_LinkOverrideListen() == 1) return kSingleRx;
  if (p25_LinkOverrideTalk() == 1) return kSingleTx;
  return 0;
}

uint32_t Read(uint32_t id, uint16_t record) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(TRK_FATAL_NETWORK_DB, id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}
uint16_t Read16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(Read(id, record)); }

// The RF settings' frequency for a hunt without a valid one: the band's
// lower limit (instance 0's 0x2B14).
uint32_t DefaultFrequency() { return db_ReadField(nullptr, 0x02B14, 0, 0, 32, 0, 0); }

/// Tuning ///

// Builds a request of the given type from the summary and hands it to the
// sequencer; logs the receive frequency of an accepted one.
uint32_t Submit(uint32_t type, uint32_t rx, uint32_t tx, uint32_t slots, uint32_t slot, uint32_t value,
                TrkRequestFn done) {
  if (!g.summary.valid) log_Error(TRK_LOG_NO_SUMMARY, HAL_HERE(), type, rx);
  ChannelRequest r{};
  ChannelConfigRecord& c = r.config.channel;
  // The transmit-only retune reads the transmit frequency from the first word.
  if (type == TRK_OWNER_RETUNE) {
    c.kind = tx;
  } else {
    c.kind = slots > 1 ? kPhase2ChannelKind : kP25ChannelKind;
  }
  c.modem_index = g.summary.option_word;
  c.channel_number = static_cast<uint16_t>(slot);
  c.rx_frequency = rx;
  c.rx_option1 = iotxrx_IsFrequencyOnRaster(rx) ? 1 : 0;
  c.rx_option2 = static_cast<uint8_t>(slots);
  c.has_tx = tx != 0 ? 1 : 0;
  c.tx_frequency = tx;
  c.tx_level = cp_GetTxLevel();
  r.config.data_mode = value;  // the channel's data mode
  r.done = done;
  if (trk_ChannelRequestSubmit(type, r) != 0) return 0;
  p25_LogRxFrequency(type == TRK_OWNER_RETUNE ? cp_GetRxFrequency() : rx);
  return 1;
}

bool FrequencyRefused(uint32_t kind, uint32_t hz) {
  if (trk_IsFrequencyInBand(hz)) return false;
  log_Error(TRK_LOG_BAD_FREQUENCY, HAL_HERE(), kind, hz);
  return true;
}

// The sequencer's completion of a tune: finished (done 1) is success.
void ControlTuneDone(uint32_t done, uint32_t) {
  const TrkDoneFn fn = g.pending_done;
  g.pending = kPendingNone;
  g.pending_done = nullptr;
  trk_RestartSupervision();
  if (done != 0) trk_SetHuntState(OverrideMode() ? TRK_HUNT_ON_CONTROL : TRK_HUNT_GOTO_CONTROL);
  if (fn != nullptr) fn(done != 0 ? 0 : 1);
}

void TrafficTuneDone(uint32_t done, uint32_t) {
  const TrkDoneFn fn = g.pending_done;
  g.pending = kPendingNone;
  g.pending_done = nullptr;
  if (done != 0) {
    trk_SetHuntState(TRK_HUNT_ON_TRAFFIC);
    // Every count of slots above 1 is a multi-slot (TDMA) channel.
    cp_ChannelLoadNotify(trk_SiteSlotsPerCarrier(g.last_t.identifier) > 1 ? 1 : 0);
  }
  if (fn != nullptr) fn(done != 0 ? 0 : 1);
}

/// Roaming systems ///

// The network record whose home system is the pair, kNone when none (the
// site list finds a roaming system's list key the same way).
uint16_t NetworkOfSystem(uint16_t systemId, uint32_t wacn) {
  const uint16_t networks = db_GetRecordCount(nullptr, kNetworkTable);
  for (uint16_t n = 0; n < networks; ++n)
    if (Read16(kTrkSystem, n) == systemId && Read(kTrkWacn, n) == wacn) return n;
  return kNone;
}

/// Group lists ///

// Adds the records of table 0x1D6 on list `list`; true when one joined. A
// record of type 2 joins only when a record of an earlier list joined.
bool LoadGroupList(uint16_t list, uint16_t count, bool earlier) {
  bool joined = false;
  for (uint16_t i = 0; i < count; ++i) {
    if (Read16(kSysList, i) != list) continue;
    const uint16_t type = Read16(kSysType, i);
    if (type == 2 && !earlier) continue;
    const uint32_t wacn = Read(kSysWacn, i);
    const uint16_t system = Read16(kSysSystem, i);
    TrkRoamingGroup r{};
    r.group = Read16(kSysGroup, i);
    r.wacn = wacn != 0 ? wacn : g.home.wacn;
    r.system_id = system != 0 ? system : g.home.system_id;
    r.value = Read16(kSysValue, i);
    r.type = type;
    trk_RoamingGroupAdd(r);
    joined = true;
  }
  return joined;
}

// The lists of the roaming systems' own network records (at most ten), then
// the network's own.
void LoadGroupLists(uint16_t network) {
  if (network == g.groups_network) return;
  g.groups_network = network;
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(TRK_FATAL_NETWORK_DB, kSystemTable);
  const uint16_t count = db_GetRecordCount(nullptr, kSystemTable);
  trk_RoamingGroupsReset(count);
  bool earlier = false;
  uint32_t lists = 0;
  SystemListIterator it{};
  for (bool more = trk_SystemListFirst(&it); more && lists < TRK_ROAMING_LISTS_MAX; more = trk_SystemListNext(&it)) {
    const uint16_t own = NetworkOfSystem(it.system.systemId, it.system.wacn);
    if (own == kNone) continue;
    ++lists;
    earlier = LoadGroupList(Read16(kTrkGroupList, own), count, earlier) || earlier;
  }
  (void)LoadGroupList(Read16(kTrkGroupList, network), count, earlier);
}

/// Network service operations ///

ChannelConfigRecord* Create() {
  const uint16_t channel = g.pending_channel;
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(TRK_FATAL_NETWORK_DB, kChanNetwork);
  auto* s = static_cast<NetworkState*>(sys_Calloc(1, sizeof(NetworkState)));
  s->self = s;
  s->channel = channel;
  s->network = Read16(kChanNetwork, channel);
  const uint16_t n = s->network;
  s->mode_word = kP25ChannelKind;
  s->option_word = Read16(kChanOption, channel);
  const uint32_t flag_fields[5] = {kChanFlags0, kChanFlags4, kChanFlags7, kChanFlags8, kChanFlags1D};
  for (uint32_t i = 0; i < 5; ++i) s->flags[i] = Read(flag_fields[i], channel) != 0 ? 1 : 0;
  s->times[0] = trk_SymbolPeriods(Read(kNetTime24, n));
  s->times[1] = trk_SymbolPeriods(Read(kNetTime25, n));
  s->times[2] = trk_SymbolPeriods(Read(kTrkTime1D, n));
  s->word_1e60a = Read16(kTrkWord0A, n);
  s->word_1c834 = Read16(kNetWord34, n);
  s->trunked = Read(kNetTrunked, n) != 0 ? 1 : 0;
  s->value_1e501 = Read(kNetTrunked01, n);
  s->next = g.next;
  // The record the channel adapter prepares: the P25 link on the next hunt's
  // frequencies.
  ChannelConfigRecord& b = s->record.base;
  b.kind = s->mode_word;
  b.modem_index = s->option_word;
  b.rx_frequency = s->next.rx;
  b.rx_option1 = iotxrx_IsFrequencyOnRaster(s->next.rx) ? 1 : 0;
  b.has_tx = s->next.tx != 0 ? 1 : 0;
  b.tx_frequency = s->next.tx;
  b.tx_level = cp_GetTxLevel();
  b.self = &b;
  g.network = s;
  g.summary = {true, s->mode_word, s->option_word, {s->flags[0], s->flags[1]}};
  return &b;
}

NetworkState* StateOf(ChannelConfigRecord* handle) {
  return handle != nullptr ? reinterpret_cast<NetworkState*>(handle) : g.network;
}

void Release(ChannelConfigRecord*) {
  cp_RadioStateSet(5);
  trk_ConfigClearApplied();
}

void Deactivate(ChannelConfigRecord*) {}

void Destroy(ChannelConfigRecord* handle) {
  NetworkState* s = StateOf(handle);
  if (s == nullptr) {
    log_Error(TRK_LOG_NO_STATE, HAL_HERE(), 0, 0);
    return;
  }
  if (s == g.network) g.network = nullptr;
  sys_Free(s);
}

uint16_t NetworkOf(ChannelConfigRecord* handle) {
  const NetworkState* s = StateOf(handle);
  return s != nullptr ? s->network : trk_GetConfigNetworkIndex();
}

// The sequencer's completion: finished (done 1) when the network runs, else
// (0, reason) when it could not start.
void TakenStart(uint32_t done, uint32_t status, ChannelConfigRecord* handle) {
  const bool ok = done != 0;
  if (ok) LoadGroupLists(NetworkOf(handle));
  const TrkDoneFn fn = g.start_done;
  if (fn == nullptr) SYS_FATAL(TRK_FATAL_TAKEN_NO_START, 0);
  if (!ok) SYS_FATAL(TRK_FATAL_START_FAILED, status);
  g.start_done = nullptr;
  fn(0);
}

void TakenChange(uint32_t done, uint32_t status, ChannelConfigRecord* handle) {
  if (done != 0) {
    LoadGroupLists(NetworkOf(handle));
    trk_HuntCandidateFound();
    // The selection's session on the PERS task waits for the channel to run
    // before it loads the channel context; a trunked channel never runs as
    // the network context's channel, so without this its session would stay
    // requesting and the context unloaded (own unit 0, services off).
    sys_SendEvent(TASK_PERS, CP_EVT_CHANNEL_RUNNING, 0);
    return;
  }
  // The sequencer's failure reasons: 0 refused, 1 and 2 busy.
  if (status > 2) SYS_FATAL(TRK_FATAL_CHANGE_REASON, status);
  sys_SendWord(TASK_PERS, TRK_MSG_NETWORK_REFUSED, status == 0 ? 1 : 2);
}

// Slot position: open = create, close = release, completion = taken,
// resume = deactivate, release = destroy.
constexpr TrkChannelClientOps kStartOps = {Create, Release, TakenStart, Deactivate, Destroy};
constexpr TrkChannelClientOps kChangeOps = {Create, Release, TakenChange, Deactivate, Destroy};

uint32_t SubmitNetwork(const TrkChannelClientOps* ops) {
  ChannelRequest r{};
  r.client = ops;
  return trk_ChannelRequestSubmit(1, r);
}

/// Site time-out ///

void SiteTimeoutPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.site_starts, starts)) return;
  if (Trunked() && !trk_SiteIsKnown()) trk_OperationHuntEvent(kHuntFailed);
}

// Timer context: only posts.
void SiteTimeoutExpired() {
  const uint32_t starts = sys_StartCountNow(&g.site_starts);
  void* args = sys_PostCall(TASK_CP, SiteTimeoutPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

}  // namespace

/// Home system ///

HomeSystem trk_GetHomeSystemRecord() { return g.home; }
uint16_t trk_GetHomeSystemId() { return Trunked() ? g.home.system_id : 0xFFFF; }
uint32_t trk_GetHomeWacn() { return Trunked() ? g.home.wacn : 0xFFFFFFFF; }
uint16_t trk_GetNetworkChannelWord() { return g.channel_word; }

bool trk_IsSystemAllowed(uint32_t wacn, uint16_t systemId) {
  if (!Trunked()) return false;
  if (wacn == g.home.wacn && systemId == g.home.system_id) return true;
  return g.home.roaming_list != 0 && trk_IsSystemListed(systemId, wacn);
}

/// Network service ///

void trk_NetworkConfigure(uint16_t network) {
  HomeSystem& h = g.home;
  h.wacn = Read(kTrkWacn, network);
  h.system_id = Read16(kTrkSystem, network);
  h.nac_check_off = Read(kTrkNacCheck, network) == 0 ? 1 : 0;
  h.roaming_list = trk_LoadSystemList(network) ? 1 : 0;
  // The trunked record's channel word: read here whether or not a network
  // state exists yet (the record is filled before the state is opened).
  g.channel_word = trk_SystemListHasOptionA() ? 1 : Read16(kTrkValue06, network);
  NetworkState* s = g.network;
  if (s != nullptr) {
    if (cfg_GetNetworkSubtypeRaw(network) == 3) s->flag_11500 = Read(kNetFlag11500, network) != 0 ? 1 : 0;
    s->level = Read16(kTrkLevel, network);
  }
  // Kept in 16 bits: a configured time above 65 s saturates, and the control
  // window follows the saturated value.
  const uint32_t hold = Read(kTrkHoldS, network) * 1000;
  const uint16_t hold_ms = static_cast<uint16_t>(hold > TRK_HOLD_MAX_MS ? TRK_HOLD_MAX_MS : hold);
  trk_SetHoldTime(hold_ms);
  trk_SetControlWindowTime(hold_ms);
  const uint16_t presets = Read16(kTrkPresets, network);
  (void)trk_IdenLoadPresets(presets, h.system_id, h.wacn);
  // Each roaming system with its own network record takes that record's
  // preset set, any other the home set.
  SystemListIterator it{};
  for (bool more = trk_SystemListFirst(&it); more; more = trk_SystemListNext(&it)) {
    const uint16_t own = NetworkOfSystem(it.system.systemId, it.system.wacn);
    (void)trk_IdenLoadPresets(own != kNone ? Read16(kTrkPresets, own) : presets, it.system.systemId, it.system.wacn);
  }
  if (!trk_IsFrequencyInBand(g.next.rx)) g.next.rx = DefaultFrequency();
  if (!trk_IsFrequencyInBand(g.next.tx)) g.next.tx = DefaultFrequency();
  // The roaming parameters come from the same network record (no step of
  // the configuration names their load).
  trk_LoadRoamingParameters(network);
}

void trk_RequestNetworkStart(TrkDoneFn done) {
  g.pending_channel = trk_GetConfigChannelIndex();
  if (g.start_done != nullptr) SYS_FATAL(TRK_FATAL_START_TWICE, 0);
  g.start_done = done;
  const uint32_t r = SubmitNetwork(&kStartOps);
  if (r != 0) SYS_FATAL(TRK_FATAL_START_REFUSED, r);
}

void trk_RequestNetworkChange(uint16_t channel) {
  const uint16_t before = g.pending_channel;
  g.pending_channel = channel;
  const uint32_t r = SubmitNetwork(&kChangeOps);
  if (r == 0) {
    const TaskMessage m = {8, TRK_MSG_NETWORK_ACCEPTED, MSG_KIND_PLAIN};
    sys_SendCopy(TASK_PERS, &m);
    return;
  }
  if (r != 1 && r != 2) SYS_FATAL(TRK_FATAL_CHANGE_CODE, r);
  // Nothing was opened for the refused channel.
  g.pending_channel = before;
  sys_SendWord(TASK_PERS, TRK_MSG_NETWORK_REFUSED, r == 1 ? 0 : 1);
}

const TrkChannelClientOps* trk_NetworkStartOps() { return &kStartOps; }
const TrkChannelClientOps* trk_NetworkChangeOps() { return &kChangeOps; }

/// Tuning ///

void trk_SetNextHuntFrequencies(uint32_t rx, uint32_t tx) { g.next = {rx, tx}; }
TrkHuntFrequencies trk_GetNextHuntFrequencies() { return g.next; }

uint32_t trk_TuneSingle(uint32_t rx, uint32_t value, TrkRequestFn done) {
  if (FrequencyRefused(TRK_OWNER_TRAFFIC, rx)) return 0;
  return Submit(TRK_OWNER_TRAFFIC, rx, 0, 1, 0, value, done);
}

uint32_t trk_TuneTraffic(uint32_t slots, uint32_t rx, uint32_t tx, uint32_t value, uint32_t slot,
                         TrkRequestFn done) {
  if (FrequencyRefused(TRK_OWNER_CONTROL, rx) || (tx != 0 && FrequencyRefused(TRK_OWNER_CONTROL, tx))) return 0;
  return Submit(TRK_OWNER_CONTROL, rx, tx, slots, slot, value, done);
}

uint32_t trk_TuneTransmit(uint32_t tx, uint32_t value, TrkRequestFn done) {
  if (FrequencyRefused(TRK_OWNER_RETUNE, tx)) return 0;
  return Submit(TRK_OWNER_RETUNE, 0, tx, 1, 0, value, done);
}

uint32_t trk_TuneToControlChannel(uint32_t rx, uint8_t explicit_tx, uint32_t tx, TrkDoneFn done) {
  if (g.pending != kPendingNone) return 0;
  const uint32_t accepted =
      explicit_tx != 0 ? trk_TuneTraffic(1, rx, tx, 0, 0, ControlTuneDone) : trk_TuneSingle(rx, 0, ControlTuneDone);
  if (accepted == 0) return 0;
  g.pending = kPendingControl;
  g.pending_done = done;
  return 1;
}

uint32_t trk_GotoTrafficChannel(TrkChannel channelT, uint8_t explicit_r, const TrkChannel* channelR, uint32_t kind,
                                TrkDoneFn done) {
  const uint32_t slots = trk_SiteSlotsPerCarrier(channelT.identifier);
  // The refusal of two-slot channels covers every multi-slot count (2 and 4).
  if ((slots > 1 && g.refuses_two_slot) || g.pending != kPendingNone) return 0;
  uint32_t rx = trk_SiteChannelRxFrequency(channelT);
  uint32_t tx = 0;
  if (channelR != nullptr)
    tx = explicit_r != 0 ? trk_SiteChannelRxFrequency(*channelR) : trk_SiteChannelTxFrequency(*channelR);
  const uint32_t slot = trk_SiteChannelSlot(channelT);
  trk_SetTrafficKind(kind);
  const TrkChannel r = channelR != nullptr ? *channelR : TrkChannel{0xFF, kNone};
  p25_LinkOverrideSetTrafficChannel(channelT.identifier, channelT.number);
  p25_LinkOverrideSetTrafficChannel2(r.identifier, r.number);
  const uint32_t single = SingleFrequencyMode();
  if (single != 0) {
    if (trk_TuneSingle(single == kSingleRx ? rx : tx, 0, TrafficTuneDone) == 0) return 0;
    p25_LinkOverrideSetLinkKind(single == kSingleRx ? kLinkKindRx : kLinkKindTx);
  } else {
    if (OverrideMode()) {
      rx = trk_EntryRxFrequency(trk_CurrentChannelEntry());
      tx = trk_EntryTxFrequency(trk_CurrentChannelEntry());
    }
    if (trk_TuneTraffic(slots, rx, tx, 0, slot, TrafficTuneDone) == 0) return 0;
  }
  trk_SetHuntState(TRK_HUNT_GOTO_TRAFFIC);
  g.last_t = channelT;
  g.last_r = r;
  g.pending = kPendingTraffic;
  g.pending_done = done;
  return 1;
}

uint32_t trk_Tune(const TrkTuneChannel& channel, uint32_t direction) {
  uint32_t accepted = 0;
  if (channel.control != 0) {
    // The operation's own tune to the current entry (its start) already
    // moves the radio to the control channel downlink.
    if (direction != 0 && trk_TuningInProgress()) return 0;
    const uint16_t entry = trk_CurrentChannelEntry();
    const uint32_t rx = direction != 0 ? trk_EntryRxFrequency(entry) : trk_EntryTxFrequency(entry);
    accepted = trk_TuneToControlChannel(rx, 1, trk_EntryTxFrequency(entry), nullptr);
  } else {
    accepted = trk_TuneSingle(trk_IdenFrequencyGet(channel.identifier, channel.number, direction), 0, nullptr);
  }
  return accepted != 0 ? 0 : 1;
}

TrkChannel trk_GetLastTrafficChannel() { return g.last_t; }
bool trk_TuningPending() { return g.pending != kPendingNone; }

void trk_NetworkTuningReset() {
  g.pending = kPendingNone;
  g.pending_done = nullptr;
  g.last_t = g.last_r = {0xFF, kNone};
  g.pending_channel = kNone;
  g.summary = {};
}

/// Site time-out ///

void trk_StartSiteTimeout() {
  if (g.started_once) return;
  g.started_once = true;
  if (Read(kSiteTimeoutFlag, 0) == 0) return;
  SwTimer* t = sys_TimerEnsureFn(&g.site_timer, SiteTimeoutExpired);
  sys_StartCountBump(&g.site_starts);
  sys_TimerStart(t, TRK_SITE_TIMEOUT_MS);
}

void trk_StopSiteTimeout() {
  sys_StartCountBump(&g.site_starts);
  if (g.site_timer != nullptr) sys_TimerDelete(&g.site_timer);
}

void trk_NetworkSetupTestSetHome(const HomeSystem& home) { g.home = home; }
void trk_NetworkSetupTestRefuseTwoSlot(bool refuse) { g.refuses_two_slot = refuse; }

void trk_NetworkSetupPowerUp() { g = State{}; }
void trk_NetworkSetupTestPowerUp() { trk_NetworkSetupPowerUp(); }
