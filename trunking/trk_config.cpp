#include "trunking/trk_config.h"

#include <cstring>

#include "calls/tx_level_limit.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/network/data_service.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "p25/diag/link_log.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/p25_cp_handlers.h"
#include "p25/phase2/ph2_link.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/subaudible.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/registration_requests.h"
#include "trunking/site_list.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/channel_table.h"
#include "trunking/operation_state.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_site.h"
#include "trunking/hunt_controller.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kFieldNetwork = 0x10518;
constexpr uint32_t kFieldRxNac = 0x10522;
constexpr uint32_t kFieldTxNac = 0x10523;
constexpr uint32_t kFieldGroupRecord = 0x10525;
constexpr uint32_t kFieldChannelKind = 0x10526;
constexpr uint32_t kFieldChannelBit = 0x1052B;
constexpr uint32_t kFieldSignallingBit = 0x11500;
constexpr uint32_t kFieldChannelFlag = 0x11560;
constexpr uint32_t kFieldOwnUnit = 0x1C801;
constexpr uint32_t kFieldNetFlag = 0x1C806;
constexpr uint32_t kFieldUnmuteMode = 0x1C814;
constexpr uint32_t kFieldDigitalSwitch = 0x1C815;
constexpr uint32_t kFieldNetWords[4] = {0x1C816, 0x1C817, 0x1C818, 0x1C819};
constexpr uint32_t kFieldTime1 = 0x1C824;
constexpr uint32_t kFieldTime2 = 0x1C825;
constexpr uint32_t kFieldRetries = 0x1C827;
constexpr uint32_t kFieldResponseTime = 0x1C828;
constexpr uint32_t kFieldTgWacn = 0x1CA00;
constexpr uint32_t kFieldTgSystem = 0x1CA01;
constexpr uint32_t kFieldTgGroup = 0x1CA02;
constexpr uint32_t kFieldTgList = 0x1CA03;
constexpr uint32_t kFieldUnitWacn = 0x1CC00;
constexpr uint32_t kFieldUnitSystem = 0x1CC01;
constexpr uint32_t kFieldUnitId = 0x1CC02;
constexpr uint32_t kFieldUnitList = 0x1CC03;
constexpr uint32_t kFieldSysWacn = 0x1D600;
constexpr uint32_t kFieldSysGroup = 0x1D601;
constexpr uint32_t kFieldSysSystem = 0x1D602;
constexpr uint32_t kFieldSysList = 0x1D603;
constexpr uint32_t kFieldSysValue = 0x1D605;
constexpr uint32_t kFieldSystemId = 0x1E600;
constexpr uint32_t kFieldWacn = 0x1E601;
constexpr uint32_t kFieldTxLevel = 0x1E605;
constexpr uint32_t kFieldBandHigh = 0x02B13;  // instance 0
constexpr uint32_t kFieldBandLow = 0x02B14;
constexpr uint32_t kPathRxMode = 16;  // the path request of a receive mode change
constexpr uint16_t kAlgorithmClear = 0x80;

struct Registered {
  uint32_t rx_frequency;
  uint32_t tx_frequency;
  uint32_t unit_word;
  uint16_t channel_number;
  uint8_t flag;
  TrkConfigDoneFn take_over;
};

struct State {
  TrunkingConfig applied;
  bool has_applied;
  uint32_t talkaround;
  uint32_t forced_mode;
  bool forced_requested;
  TrkConfigDoneFn forced_done;
  uint16_t last_control_channel = kNone;
  Registered registered;
  uint16_t link_parameters[TRK_LINK_PARAMETER_WORDS];
  // The records handed to the physical channel; the link machine keeps each
  // until the descriptor's release.
  ChannelConfigRecord forced_record;
  ChannelConfigRecord registered_record;
};
State g;

uint32_t Read(uint32_t id, uint16_t record) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

uint16_t Read16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(Read(id, record)); }

uint16_t RecordCount(uint32_t table) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, table);
  return db_GetRecordCount(nullptr, table);
}

bool IsP25Type(uint32_t type) { return type == 0 || type == 2 || type == 3 || type == 6; }

// The network of a channel (0x10518), none for a channel the codeplug lacks.
uint16_t NetworkOf(uint16_t channel) {
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return kNone;
  return Read16(kFieldNetwork, channel);
}

// The shared state's encryption mode: the radio's calls are not clear.
uint8_t EncryptionMode() {
  const uint16_t alg = cp_SharedStateGet()->AlgorithmId;
  return alg != 0 && alg != kAlgorithmClear ? 1 : 0;
}

// A copy of *arg posted to fn on the CP task.
template <class T>
void PostToCp(void (*fn)(void*), const T& arg) {
  void* block = sys_PostCall(TASK_CP, fn, sizeof(T));
  std::memcpy(block, &arg, sizeof(T));
  sys_PostCommit(TASK_CP);
}

void RefreshEventIdentities() {
  const uint32_t unit = g.applied.own_unit_id;
  // The radio's full identity is its home system's: the WACN and System ID
  // of the trunked network's configuration, which every registration
  // request carries and the site's answers repeat (the site being served
  // may belong to another system, and is not known yet when this runs).
  if (g.applied.network_type == 3) {
    trk_EventSetOwnSuid(g.applied.wacn, g.applied.system_id, unit);
  } else {
    trk_EventSetOwnSuid(0, 0, unit);
  }
  trk_EventSetOwnUnitId(unit);
}

// The home identity of a channel: its group record's talkgroup; on a type-3
// network the record's System ID and WACN ID, else the network's own.
TrkHomeIdentity HomeIdentityOf(uint16_t channel) {
  const uint16_t network = NetworkOf(channel);
  if (network == kNone) return {};
  const uint16_t group = Read16(kFieldGroupRecord, channel);
  TrkHomeIdentity id{};
  id.talkgroup = Read16(kFieldTgGroup, group);
  if (cfg_GetNetworkType(network) == 3) {
    id.system_id = Read16(kFieldTgSystem, group);
    id.wacn = Read(kFieldTgWacn, group);
  } else {
    id.system_id = Read16(kFieldSystemId, network);
    id.wacn = Read(kFieldWacn, network);
  }
  return id;
}

/// Upcall kinds ///

void SignalType(uint32_t context, uint32_t code) {
  if (code > 3) SYS_FATAL(TRK_FATAL_UPCALL_CODE, code);
  trk_OnTrafficActivity(code);
  trk_OnLinkModeChange(context, code);
}

void ReceiveModeChanged(uint32_t changed) {
  p25_LogChannelType(cp_SharedStateGet()->ChannelKind);
  if (changed != 0) path_Request(kPathRxMode);
  trk_RunPairA();
}

// Kind 6: the link's note of a frame or block, a time-stamped entry of the
// link event log. P25: {direction, NAC, DUID, length, data}; Phase 2:
// {status 2, block kind, logical channel, length, bytes}.
void LinkLogEntry(uint32_t context, const void* record) {
  P25LinkReport r{};
  const uint8_t* data = nullptr;
  if (context == TRK_CONTEXT_PH2) {
    const auto* n = static_cast<const P25Ph2BlockNote*>(record);
    r.flag = n->status_is_2;
    r.word1 = n->block_kind;
    r.word2 = n->logical_channel;
    r.length = n->length;
    data = n->bytes;
  } else {
    const auto* n = static_cast<const P25FrameNote*>(record);
    r.flag = n->direction;
    r.word1 = n->nac;
    r.word2 = n->duid;
    r.length = n->length;
    data = n->data;
  }
  if (data == nullptr) r.length = 0;
  if (r.length > P25_LINK_REPORT_DATA) r.length = P25_LINK_REPORT_DATA;
  if (r.length != 0) std::memcpy(r.data, data, r.length);
  p25_LinkReportToSerial(context, &r);
}

// Kind 7 on the Phase 2 link carries its decision record: the key load
// answers through it. The P25 link's kind 7 carries no completion.
void TransmitKey(uint32_t context, uint32_t data) {
  if (context != TRK_CONTEXT_PH2) {
    trk_KeyLoadTransmit(nullptr);
    return;
  }
  const auto* d = static_cast<const P25Ph2Decision*>(p25_LinkReportRecord(data));
  trk_KeyLoadTransmit(d != nullptr ? d->decide : nullptr);
}

/// Owner-mode-2 descriptors ///

void ApplyForcedMode() {
  RadioSharedState* s = cp_SharedStateModify();
  const SubaudibleSetup off{};
  switch (g.forced_mode) {
    case 0:
      sig_EncoderSetup(&off);
      sig_DecoderSetup(&off);
      s->NetworkType = 1;
      break;
    case 1:
      s->NetworkType = 0;
      if (s->TxTalkgroup == 0) s->TxTalkgroup = g.applied.talkgroup;
      break;
    case 2:
      sig_EncoderSetup(&off);
      sig_DecoderSetup(&off);
      s->NetworkType = 2;
      s->DigitalActive = 1;
      s->DigitalCapable = 1;
      break;
    default:
      log_Error(TRK_LOG_FORCED_MODE, HAL_HERE(), g.forced_mode, 0);
      break;
  }
}

// The mode record: channel mode 0 (conventional) for forced mode 0, the P25
// link (1) for modes 1 and 2. A hand-over copies the rest from the record of
// the running owner.
ChannelConfigRecord* ForcedGetConfig() {
  if (g.forced_mode > 2) log_Error(TRK_LOG_FORCED_MODE, HAL_HERE(), g.forced_mode, 0);
  g.forced_record = ChannelConfigRecord{};
  g.forced_record.kind = g.forced_mode == 0 ? 0 : 1;
  g.forced_record.self = &g.forced_record;
  return &g.forced_record;
}
void ForcedPrepare(ChannelConfigRecord*) { ApplyForcedMode(); }
void ForcedRunning(ChannelConfigRecord*) {
  const TrkConfigDoneFn done = g.forced_done;
  g.forced_done = nullptr;
  if (done != nullptr) done();
}
void ForcedRelease(ChannelConfigRecord* record) {
  if (record != nullptr) record->self = nullptr;
}
const ChannelOwnerOps kForcedOps = {nullptr, ForcedGetConfig, ForcedPrepare, ForcedRunning, nullptr, ForcedRelease};

// The registered channel's record {owner kind 2, modem configuration, flag,
// receive frequency, active 1, transmit frequency, transmit level}.
ChannelConfigRecord* RegisteredGetConfig() {
  ChannelConfigRecord& r = g.registered_record;
  r = ChannelConfigRecord{};
  r.kind = 2;
  r.modem_index = cp_GetModemConfigIndex();
  r.channel_number = g.registered.flag;
  r.rx_frequency = g.registered.rx_frequency;
  r.rx_option1 = 1;
  r.has_tx = 1;
  r.tx_frequency = g.registered.tx_frequency;
  r.tx_level = cp_GetTxLevel();
  r.self = &r;
  return &r;
}
// Take over the shared state with the values the registered channel keeps
// fixed: WACN 1, System 1, NAC 1, clear transmit, flags word 1.
void RegisteredPrepare(ChannelConfigRecord*) {
  RadioSharedState* s = cp_SharedStateModify();
  s->CurrentWacn = 1;
  s->CurrentSystem = 1;
  s->RxNac = 1;
  s->TxNac = 1;
  s->SiteByte1 = 1;
  s->NetWord3 = 2;
  s->AlgorithmId = kAlgorithmClear;
  s->KeyId = 0;
  s->StateFlags = 1;
  s->TrunkWord3 = 0;
  s->TrunkWord5 = 1;
  s->OwnUnitId = g.registered.unit_word;
  s->TxTalkgroup = g.registered.channel_number;
}
void RegisteredRunning(ChannelConfigRecord*) {
  const TrkConfigDoneFn done = g.registered.take_over;
  g.registered.take_over = nullptr;
  if (done != nullptr) done();
}
void RegisteredRelease(ChannelConfigRecord* record) {
  if (record != nullptr) record->self = nullptr;
}
const ChannelOwnerOps kRegisteredOps = {nullptr,           RegisteredGetConfig, RegisteredPrepare,
                                        RegisteredRunning, nullptr,             RegisteredRelease};

constexpr uint32_t kOwnerModeHandOver = 2;

/// Lookups ///

// A record's WACN / System ID of 0 stands for the network's own when
// defaults are allowed.
bool IdentityMatches(uint32_t record_wacn, uint16_t record_system, uint32_t wacn, uint16_t system,
                     uint32_t own_wacn, uint16_t own_system, bool defaults) {
  if (defaults && record_wacn == 0) record_wacn = own_wacn;
  if (defaults && record_system == 0) record_system = own_system;
  return record_wacn == wacn && record_system == system;
}

}  // namespace

/// Link upcall ///

// Kind | data               | action
//  0   | locked (non-zero)  | stop the control channel supervision
//  1   | activity code 0..3 | traffic activity, then the link mode change
//  2   | receive mode flag  | log the channel kind; path request 16 when set; pair A
//  3   | boolean            | traffic sync, or back to the control channel (0x37)
//  4   | value              | the link's sync changed (value non-zero)
//  5   | record number      | the TrkEvent published on the event bus
//  6   | record number      | the frame note appended to the link event log
//  7   | record (Phase 2)   | load the transmit key (Phase 2: its decision answers)
//  8   | -                  | release the transmit key
//  9   | -                  | select and load the receive key
//  10  | -                  | release the receive key
void trk_LinkUpcall(uint32_t context, uint32_t kind, uint32_t data) {
  switch (kind) {
    case 0:
      if (data != 0) trk_StopSupervision();
      break;
    case 1:
      SignalType(context, data);
      break;
    case 2:
      ReceiveModeChanged(data);
      break;
    case 3:
      if (data != 0) {
        trk_OnTrafficSync();
      } else {
        (void)trk_ReturnToControlChannel(0x37, nullptr);
      }
      break;
    case 4:
      trk_OnLinkSyncChange(data != 0);
      break;
    case 5: {
      const auto* event = static_cast<const TrkEvent*>(p25_LinkReportRecord(data));
      if (event == nullptr) SYS_FATAL(TRK_FATAL_UPCALL_NO_RECORD, kind);
      trk_EventPublish(event);
      break;
    }
    case 6: {
      const void* note = p25_LinkReportRecord(data);
      if (note == nullptr) SYS_FATAL(TRK_FATAL_UPCALL_NO_RECORD, kind);
      LinkLogEntry(context, note);
      break;
    }
    case 7:
      TransmitKey(context, data);
      break;
    case 8:
      trk_KeyReleaseTransmit();
      break;
    case 9:
      trk_KeySelectReceive();
      break;
    case 10:
      trk_KeyReleaseReceive();
      break;
    default:
      break;
  }
}

void trk_Ph2TxDecision(uint32_t data) { trk_LinkUpcall(TRK_CONTEXT_PH2, 7, data); }
void trk_Ph2TxOver(uint32_t data) { trk_LinkUpcall(TRK_CONTEXT_PH2, 8, data); }
void trk_Ph2CryptoReceived(uint32_t data) { trk_LinkUpcall(TRK_CONTEXT_PH2, 9, data); }
void trk_Ph2Status(uint32_t data) { trk_LinkUpcall(TRK_CONTEXT_PH2, 10, data); }

/// Configuration ///

void trk_CompleteNetworkRecord(NetworkRecord* r) {
  TrunkingConfig& t = r->trunking;
  const uint16_t channel = r->channel;
  const uint16_t network = r->network;
  const uint32_t type = cfg_GetNetworkType(network);
  t = TrunkingConfig{};
  t.network_type = type;
  uint32_t mode_report = 0;
  if (type == 6) {
    mode_report = cp_SharedStateGet()->TrunkWord4;
    if (mode_report > 2) SYS_FATAL(mode_report, network);
  }
  switch (type) {
    case 0:
      t.p25_digital = 1;
      break;
    case 1:
      t.second_digital = r->params.subtype == 5 ? 1 : 0;
      break;
    case 3:
      t.p25_digital = 1;
      trk_NetworkConfigure(network);
      break;
    case 6:
      t.p25_digital = mode_report == 2 ? 1 : 0;
      t.second_digital = mode_report <= 1 ? 1 : 0;
      t.digital_mode = mode_report == 2 ? 1 : 0;
      break;
    default:
      break;
  }
  t.own_unit_id = Read(kFieldOwnUnit, network);
  if (type == 3) {
    t.wacn = Read(kFieldWacn, network);
    t.system_id = Read16(kFieldSystemId, network);
  }
  for (uint32_t i = 0; i < 4; i++) t.net_words[i] = Read16(kFieldNetWords[i], network);
  t.flag_1052b = Read(kFieldChannelBit, channel) != 0 ? 1 : 0;
  pd_ArqSetTimeout(Read(kFieldResponseTime, network));
  pd_ArqSetRetries(Read(kFieldRetries, network));
  t.rx_nac = Read16(kFieldRxNac, channel);
  t.tx_nac = Read16(kFieldTxNac, channel);
  t.talkgroup = Read16(kFieldTgGroup, Read16(kFieldGroupRecord, channel));
  t.flag_1c806 = Read(kFieldNetFlag, network) != 0 ? 1 : 0;
  t.flag_11560 = Read(kFieldChannelFlag, network) != 0 ? 1 : 0;
  t.time1 = trk_SymbolPeriods(Read(kFieldTime1, network));
  t.time2 = trk_SymbolPeriods(Read(kFieldTime2, network));
  t.word_1c814 = Read(kFieldUnmuteMode, network) & 0xFFFF;
  if (t.word_1c814 == 0 && type == 0) t.flag_11500 = Read(kFieldSignallingBit, network) != 0 ? 1 : 0;
  if (type == 2) t.digital_mode = Read(kFieldDigitalSwitch, network) & 0xFFFF;
  // A trunked network's word is the network set-up's (configured above).
  t.channel_word = type == 3 ? trk_GetNetworkChannelWord() : Read(kFieldChannelKind, channel) & 0xFFFF;
  t.channel = channel;
  t.network = network;
  if (type == 3) {
    // The frequencies of the next hunt, each kept inside the radio's band
    // (instance 0's lower and upper limit), and the trunked transmit level.
    const uint32_t band_low = db_ReadField(nullptr, kFieldBandLow, 0, 0, 32, 0, 0);
    const uint32_t band_high = db_ReadField(nullptr, kFieldBandHigh, 0, 0, 32, 0, 0);
    const TrkHuntFrequencies f = trk_GetNextHuntFrequencies();
    r->conv.base.rx_frequency = f.rx >= band_low && f.rx <= band_high ? f.rx : band_low;
    r->conv.base.tx_frequency = f.tx >= band_low && f.tx <= band_high ? f.tx : band_low;
    r->conv.base.tx_level = Read(kFieldTxLevel, network) & 0xFFFF;
  }
  // A channel of kind 2 on a frequency the conventional plan refuses keeps
  // no frequencies.
  if (t.channel_word == 2 && !cp_FrequencyAllowed(r->conv.base.rx_frequency)) {
    r->conv.base.rx_frequency = 0;
    r->conv.base.tx_frequency = 0;
  }
  if (type != 1) r->conv.base.kind = 1;
  t.simplex = type != 3 && r->conv.base.rx_frequency == r->conv.base.tx_frequency ? 1 : 0;
}

void trk_ApplyConfiguration(const TrunkingConfig* c) {
  g.applied = *c;
  g.has_applied = true;
  RadioSharedState* s = cp_SharedStateModify();
  const uint32_t type = c->network_type;
  s->NetworkType = type;
  if (type != 3) {
    s->TxTalkgroup = c->talkgroup;
    s->OwnUnitId = c->own_unit_id;
  }
  s->RegisteredUnitId = c->own_unit_id;
  s->HomeSystem = c->system_id;
  s->HomeWacn = c->wacn;
  s->RxNac = c->rx_nac;
  s->NetFlag = c->flag_11500;
  s->NetWord2 = c->word_1c814;
  s->TxNac = c->tx_nac;
  s->TxNacCopy = c->tx_nac;
  s->DigitalActive = c->digital_mode;
  s->DigitalCapable = c->digital_mode;
  s->ChannelConfigWord = c->channel_word;
  s->NetWord1 = c->net_words[0];
  s->TrunkWord3 = static_cast<uint32_t>(c->net_words[0]) << 16 | c->net_words[1];
  s->NetWord3 = static_cast<uint16_t>(c->word_o);
  s->CurrentSystem = trk_SiteGetSystemId();
  s->CurrentWacn = trk_SiteGetWacn();
  if (type != 6) s->NacOverride = 0xFFFF;

  cp_SetReceiveAcceptTest(trk_IsReceiveAllowedOrGroup);
  RefreshEventIdentities();
  // The unmute mode means nothing without a selected talkgroup.
  if (s->TxTalkgroup == 0) s->NetWord2 = 0;

  g.link_parameters[0] = c->time1;
  g.link_parameters[1] = c->time2;
  g.link_parameters[2] = c->time3;

  if (IsP25Type(type)) {
    p25_LinkInit();
    (void)cp_SetLinkUpcall(trk_LinkUpcall);
    if (type == 3 && s->NetWord2 == 1) s->NetWord2 = 0;
  }

  p25_LogChannelConfig(c->channel);
  if (s->CallMode <= 2) dsp_Cmd125(static_cast<uint16_t>(s->CallMode));
  trk_SetSecureAudioPath(c->simplex, EncryptionMode());
  trk_UpdateEventRestriction();

  uint8_t vocoder = 0;
  if (IsP25Type(type)) vocoder = s->VoiceMode == 0 ? 2 : s->VoiceMode == 1 ? 3 : 0;
  dsp_Cmd124(vocoder);  // after the secure audio path's 124: the voice mode holds

  trk_CountersArm();
  // Wiring of this system: the site list selection follows every applied
  // configuration (a channel or network change).
  trk_SiteListConfigure();
}

bool trk_ConfigIsApplied() { return g.has_applied; }
void trk_ConfigClearApplied() { g.has_applied = false; }
uint16_t trk_GetConfigChannelIndex() { return g.applied.channel; }
uint16_t trk_GetConfigNetworkIndex() { return g.applied.network; }
uint32_t trk_ConfigGetOwnUnitId() { return g.applied.own_unit_id; }
uint16_t trk_ConfigGetOwnSystemId() { return g.applied.system_id; }
uint32_t trk_ConfigGetOwnWacnId() { return g.applied.wacn; }
uint8_t trk_ConfigGetAnalogFlag() { return g.applied.second_digital; }
uint8_t trk_ConfigGetFlagC() { return g.applied.trunked_extra; }
uint8_t trk_ConfigGetChannelFlag() { return g.applied.flag_11560; }
uint8_t trk_ConfigGetDirectFlag() { return g.applied.simplex; }
uint8_t trk_ConfigGetChannelBit() { return g.applied.flag_1052b; }

TrkHomeIdentity trk_ConfigGetHomeIdentity() {
  return {g.applied.talkgroup, g.applied.talkgroup_word2, g.applied.talkgroup_word3};
}

TrkConfigWords trk_ConfigGetNetWords() {
  const TrunkingConfig& c = g.applied;
  return {{c.net_words[0], c.net_words[1], c.net_words[2], c.net_words[3], c.word_1e60a, c.word_1c834}};
}

void trk_ConfigSetOwnUnitId(uint32_t unit) {
  g.applied.own_unit_id = unit;
  RefreshEventIdentities();
}

TrkSystemId trk_SystemIdGet() { return {g.applied.wacn, g.applied.system_id, {0, 0}}; }

void trk_SystemIdSet(const TrkSystemId& id) {
  g.applied.wacn = id.wacn;
  g.applied.system_id = id.system_id;
}

const uint16_t* trk_LinkParameterRecord() { return g.link_parameters; }

void trk_SetModeReport(uint32_t report) {
  cp_SharedStateModify()->TrunkWord4 = report;
  trk_UpdateEventRestriction();
  trk_PostSwitchableMode(report);
}

void trk_UpdateEventRestriction() {
  const RadioSharedState* s = cp_SharedStateGet();
  bool restricted = false;
  if (s->NetworkType == 6) {
    if (s->TrunkWord4 > 2) SYS_FATAL(s->TrunkWord4, s->NetworkType);
    restricted = s->TrunkWord4 <= 1;
  }
  trk_EventSetRestricted(restricted);
  pd_ServiceGateSet(restricted ? 1 : 0);
}

/// Owner mode 2 ///

void trk_SetForcedModeRequest(uint32_t mode) {
  const TrkForcedModeRequest r{mode, nullptr};
  trk_RequestForcedMode(&r);
}

void trk_RequestForcedMode(const TrkForcedModeRequest* request) {
  if (request->mode > 2) {
    log_Error(TRK_LOG_FORCED_MODE, HAL_HERE(), request->mode, 0);
    return;
  }
  g.forced_mode = request->mode;
  g.forced_requested = true;
  g.forced_done = request->done;
  (void)cp_RegisterChannelOwner(kOwnerModeHandOver, &kForcedOps);
}

void trk_PostForcedModeRequest(const TrkForcedModeRequest* request) {
  PostToCp(
      [](void* a) {
        TrkForcedModeRequest r;
        std::memcpy(&r, a, sizeof r);
        trk_RequestForcedMode(&r);
      },
      *request);
}

void trk_SetRegisteredChannel(const TrkRegisteredChannel* channel) {
  Registered& r = g.registered;
  r.rx_frequency = cp_GetRxFrequency();
  r.tx_frequency = cp_GetTxFrequency();
  r.unit_word = channel->unit_word;
  r.channel_number = channel->channel_number;
  r.flag = channel->flag == 1 ? 1 : 0;
  r.take_over = channel->take_over;
  cp_SharedStateModify()->NetworkType = 0;
  (void)cp_RegisterChannelOwner(kOwnerModeHandOver, &kRegisteredOps);
}

void trk_PostRegisteredChannel(const TrkRegisteredChannel* channel) {
  PostToCp(
      [](void* a) {
        TrkRegisteredChannel c;
        std::memcpy(&c, a, sizeof c);
        trk_SetRegisteredChannel(&c);
      },
      *channel);
}

void trk_PostSharedDefaultGroup(uint16_t group) {
  PostToCp(
      [](void* a) {
        uint16_t v;
        std::memcpy(&v, a, sizeof v);
        cp_SharedStateModify()->TxTalkgroup = v;
      },
      group);
}

void trk_PostSharedGroupFlag(uint8_t flag) {
  PostToCp([](void* a) { cp_SharedStateModify()->SiteFlag = *static_cast<uint8_t*>(a); }, flag);
}

/// Channel selection ///

void trk_OnChannelChanged(uint8_t refresh) {
  if (refresh == 0) {
    g.applied.channel = g.last_control_channel;
    const TrkHomeIdentity id = HomeIdentityOf(g.last_control_channel);
    g.applied.talkgroup = id.talkgroup;
    g.applied.talkgroup_word2 = id.system_id;
    g.applied.talkgroup_word3 = id.wacn;
  }
  const uint32_t op = trk_GetTrunkingOperation();
  if (op == TRK_OP_UNINITIALISED || op == TRK_OP_STOPPED) trk_SetTrunkingOperation(TRK_OP_INITIALISE);
  cp_RadioStateSet(5);
  // A change without refresh is a selection of the trunked network that
  // already runs (the hunt keeps its search): no network service is opened,
  // so nothing else reports that the selected channel runs, and the session
  // that asked for it with 0x1800 would wait until its supervision fails it.
  // The network context's report of a running channel (event 0x0C10) tells
  // it, as the network change's completion does for a new network. A refresh
  // follows that completion, which has reported already.
  if (refresh == 0) sys_SendEvent(TASK_PERS, CP_EVT_CHANNEL_RUNNING, 0);
}

void trk_PostChannelChanged(uint8_t refresh) {
  PostToCp([](void* a) { trk_OnChannelChanged(*static_cast<uint8_t*>(a)); }, refresh);
}

// A network type the radio cannot run (4, 5 or above 6) selects nothing: the
// channel is logged, as the channel context refuses to load it; stopping the
// radio would repeat at every start on such a codeplug.
void trk_SelectTrunkingChannel(const TrkSelectRequest* request) {
  const uint16_t channel = request->channel;
  call_ClearTxOverride();  // the override of 0x180D ends with the selection
  g.last_control_channel = channel;
  trk_AuthChannelChanged(channel);  // the authentication identity follows the selection
  if (request->refresh != 0) cp_ChannelListenersNotify();
  const uint16_t network = NetworkOf(channel);
  const uint16_t type = network == kNone ? kNone : cfg_GetNetworkType(network);
  ChannelRequest r{};
  r.channel = channel;
  switch (type) {
    case 3:
      trk_HuntSelectChannel(network, channel);
      break;
    case 0:
    case 2:
      r.start_option = request->start_option;
      (void)trk_ChannelRequestSubmit(0, r);
      break;
    case 1:
      r.start_option = request->start_option;
      r.analog = 1;
      (void)trk_ChannelRequestSubmit(0, r);
      break;
    case 6:
      (void)trk_ChannelRequestSubmit(0, r);
      break;
    default:
      log_Error(TRK_LOG_SELECT_TYPE, HAL_HERE(), channel, type);
      return;
  }
  trk_PostReportControlChannel();
}

void trk_SelectConventionalChannel(uint16_t channel) {
  if (channel == kNone) return;
  ChannelRequest r{};
  r.channel = channel;
  r.analog = cfg_GetChannelNetworkType(channel) == 1 ? 1 : 0;
  (void)trk_ChannelRequestSubmit(0, r);
}

void trk_ChannelSelectRequest(uint16_t channel, uint8_t talkaround) {
  if (cfg_GetChannelNetworkType(channel) == 3) {
    const TrkSelectRequest r{channel, 0, talkaround};
    trk_SelectTrunkingChannel(&r);
    return;
  }
  if (channel == kNone) return;
  ChannelRequest r{};
  r.channel = channel;
  r.analog = cfg_GetChannelNetworkType(channel) == 1 ? 1 : 0;
  r.start_option = talkaround;
  (void)trk_ChannelRequestSubmit(0, r);
}

void trk_TalkaroundSet() { g.talkaround = 1; }

void trk_TalkaroundClear() { g.talkaround = 0; }

uint32_t trk_TalkaroundGet() { return g.talkaround; }

/// Lookups ///

uint16_t trk_FindTalkgroupRecord(const TrkHomeIdentity& sgid, uint16_t list, bool defaults) {
  const uint16_t count = RecordCount(0x1CAFF);
  const uint16_t network = g.applied.network;
  const uint32_t own_wacn = network == kNone ? 0 : Read(kFieldWacn, network);
  const uint16_t own_system = network == kNone ? 0 : Read16(kFieldSystemId, network);
  for (uint16_t i = 0; i < count; ++i) {
    if (Read16(kFieldTgList, i) != list || Read16(kFieldTgGroup, i) != sgid.talkgroup) continue;
    if (!defaults) return i;
    if (IdentityMatches(Read(kFieldTgWacn, i), Read16(kFieldTgSystem, i), sgid.wacn, sgid.system_id, own_wacn,
                        own_system, true))
      return i;
  }
  return kNone;
}

uint16_t trk_FindTalkgroupRecordForChannel(const TrkHomeIdentity& sgid, uint16_t channel) {
  if (NetworkOf(channel) == kNone) return kNone;
  const uint16_t list = Read16(kFieldTgList, Read16(kFieldGroupRecord, channel));
  return trk_FindTalkgroupRecord(sgid, list, true);
}

uint16_t trk_FindSystemRecord(const TrkSystemQuery& q, uint16_t network) {
  const uint16_t count = RecordCount(0x1D6FF);
  const uint32_t own_wacn = network == kNone ? 0 : Read(kFieldWacn, network);
  const uint16_t own_system = network == kNone ? 0 : Read16(kFieldSystemId, network);
  for (uint16_t i = 0; i < count; ++i) {
    if (Read16(kFieldSysList, i) != q.list || Read16(kFieldSysValue, i) != q.value ||
        Read16(kFieldSysGroup, i) != q.group)
      continue;
    if (IdentityMatches(Read(kFieldSysWacn, i), Read16(kFieldSysSystem, i), q.wacn, q.system_id, own_wacn, own_system,
                        q.defaults))
      return i;
  }
  return kNone;
}

uint16_t trk_FindSiteRecordForChannel(const TrkSystemQuery& q, uint16_t channel) {
  const uint16_t network = NetworkOf(channel);
  if (network == kNone) return kNone;
  const bool own = q.wacn == Read(kFieldWacn, network) && q.system_id == Read16(kFieldSystemId, network);
  const bool site = trk_SiteIsNetworkValid() && q.wacn == trk_SiteGetWacn() && q.system_id == trk_SiteGetSystemId();
  return own || site ? trk_FindSystemRecord(q, network) : kNone;
}

uint16_t trk_FindUnitRecord(const TrkUnitQuery& q, uint16_t channel) {
  const uint16_t network = NetworkOf(channel);
  if (network == kNone) return kNone;
  const uint16_t count = RecordCount(0x1CCFF);
  const uint32_t own_wacn = Read(kFieldWacn, network);
  const uint16_t own_system = Read16(kFieldSystemId, network);
  for (uint16_t i = 0; i < count; ++i) {
    if (Read16(kFieldUnitList, i) != q.list || (Read(kFieldUnitId, i) & 0xFFFFFF) != q.unit) continue;
    if (IdentityMatches(Read(kFieldUnitWacn, i), Read16(kFieldUnitSystem, i), q.wacn, q.system_id, own_wacn,
                        own_system, true))
      return i;
  }
  return kNone;
}

TrkHomeIdentity trk_GetChannelHomeIdentity(uint16_t channel) { return HomeIdentityOf(channel); }

const TrunkingConfig* trk_AppliedConfig() { return g.has_applied ? &g.applied : nullptr; }
uint16_t* trk_LinkParameterRecordEdit() { return g.link_parameters; }
int32_t trk_ForcedModeTestGet() { return g.forced_requested ? static_cast<int32_t>(g.forced_mode) : -1; }
const ChannelOwnerOps* trk_ConfigForcedOwnerOps() { return &kForcedOps; }
const ChannelOwnerOps* trk_ConfigRegisteredOwnerOps() { return &kRegisteredOps; }
void trk_ConfigPowerUp() { g = State{}; }
void trk_ConfigTestReset() { trk_ConfigPowerUp(); }
void trk_ConfigTestSetFlags(uint8_t channelFlag, uint8_t flagC) {
  g.applied.flag_11560 = channelFlag;
  g.applied.trunked_extra = flagC;
}
