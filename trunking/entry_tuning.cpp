#include "trunking/entry_tuning.h"

#include <cstring>

#include "core/fatal.h"
#include "core/time_base.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan.h"
#include "cp/scan/scan_list.h"
#include "drivers/structured_log.h"
#include "p25/diag/link_override.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/channel_table.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/site_choice.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_quality.h"
#include "trunking/site_evaluation.h"
#include "trunking/trk_site.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kNoRate = TRK_QUALITY_UNKNOWN;
constexpr uint32_t kFieldParameter = 0x1E611;  // network: the measurement parameter word
// Channel fields of a conventional scan member's measurement record.
constexpr uint32_t kFieldMemberModem = 0x10511;
constexpr uint32_t kFieldMemberRx = 0x10510;
constexpr uint32_t kFieldMemberOption1 = 0x10500;
constexpr uint32_t kFieldMemberOption2 = 0x10504;
constexpr uint32_t kFieldMemberParameter = 0x10513;
constexpr uint16_t kTrunkedNetworkType = 3;
constexpr uint32_t kActivityDetected = 1;
constexpr int32_t kNoActivityScore = 30;
constexpr uint16_t kScanNone = 0xFFFF;

// One pass measuring every entry's strength; the threshold (-200, stored
// x10) is one no reading reaches, so no entry ends the sweep early.
constexpr SweepParams MeasureParams(uint8_t parameterPresent) {
  return SweepParams{1, 1, parameterPresent, static_cast<int16_t>(0xFF38), 0, 0};
}

struct SavedRequest {
  SweepParams params;
  uint16_t count;
  const SweepEntry* records;
  SweepResult* results;
  SweepEndFn done;
  SweepEntryFn entry;
};

struct Module {
  EntryTuningView v;
  TrkDoneFn tuningDone;
  TrkDoneFn measureDone;
  SweepEntry memberRecords[TRK_SCAN_MEMBERS_MAX];
  SavedRequest saved;
};
Module g;

void PostDone(TrkDoneFn done, uint32_t ok) {
  struct Args {
    TrkDoneFn done;
    uint32_t ok;
  };
  auto* a = static_cast<Args*>(sys_PostCall(
      TASK_CP,
      [](void* p) {
        Args r;
        std::memcpy(&r, p, sizeof r);
        r.done(r.ok);
      },
      sizeof(Args)));
  const Args r{done, ok};
  std::memcpy(a, &r, sizeof r);
  sys_PostCommit(TASK_CP);
}

// The tune service's completion: status 0 is success.
void ControlChannelTuned(uint32_t status) { trk_EntryTuned(status == 0 ? 1 : 0); }

void NetworkStarted(uint32_t) {
  g.v.contextWaitPending = 0;
  const TrkDoneFn done = g.measureDone;
  if (done != nullptr) done(1);
}

// A scan member's result goes to the network scan (PERS task).
void MemberMeasured(uint16_t index) {
  if (index >= g.v.members) return;
  struct Args {
    uint32_t entry;
    uint8_t valid;
    int16_t level;
  };
  const SweepResult& r = g.v.memberResults[index];
  const Args args{g.v.memberChannels[index], static_cast<uint8_t>(r.strength != CP_SWEEP_NO_STRENGTH ? 1 : 0),
                  r.strength};
  auto* a = sys_PostCall(
      TASK_PERS,
      [](void* p) {
        Args r2;
        std::memcpy(&r2, p, sizeof r2);
        pers_NetScanMeasureResult(r2.entry, r2.valid, r2.level);
      },
      sizeof(Args));
  std::memcpy(a, &args, sizeof args);
  sys_PostCommit(TASK_PERS);
}

void IssueSaved() {
  const SavedRequest& s = g.saved;
  (void)cp_ChannelSweepStart(s.params, s.count, s.records, s.results, nullptr, s.done, s.entry);
}

void MembersMeasured() { cp_ChannelSweepWhenIdle(IssueSaved); }

// The conventional scan list's members (network type other than trunked),
// at most ten.
uint16_t CollectMembers() {
  if (!db_IsInstanceOpen(1)) SYS_FATAL(TRK_FATAL_MEMBERS_DB, 0);
  uint16_t n = 0;
  uint16_t cursor = 0;
  for (uint16_t ch = cp_ScanMemberFirst(&cursor); ch != kScanNone && n < TRK_SCAN_MEMBERS_MAX;
       ch = cp_ScanMemberNext(&cursor)) {
    if (cfg_GetChannelNetworkType(ch) == kTrunkedNetworkType) continue;
    g.v.memberChannels[n] = ch;
    SweepEntry& e = g.memberRecords[n];
    e = SweepEntry{};
    e.modem_index = db_ReadField(nullptr, kFieldMemberModem, ch, 0, 16, 0, 0);
    e.rx_frequency = db_ReadField(nullptr, kFieldMemberRx, ch, 0, 32, 0, 0);
    e.rx_option1 = static_cast<uint8_t>(db_ReadField(nullptr, kFieldMemberOption1, ch, 0, 1, 0, 0));
    e.rx_option2 = static_cast<uint8_t>(db_ReadField(nullptr, kFieldMemberOption2, ch, 0, 1, 0, 0));
    e.rf_param_b = db_ReadField(nullptr, kFieldMemberParameter, ch, 0, 16, 0, 0);
    e.enabled = 1;
    g.v.memberResults[n] = SweepResult{0, CP_SWEEP_NO_STRENGTH, 0, 0};
    n++;
  }
  return n;
}

}  // namespace

bool trk_TuneToEntry(uint16_t index, TrkDoneFn done) {
  if (index >= trk_ChannelTableCount()) return false;
  const uint32_t rx = trk_EntryRxFrequency(index);
  const uint32_t tx = trk_EntryTxFrequency(index);
  if (trk_ChannelRequestDiffers(rx, tx, 1, 1) == 0) {
    trk_SetCchType(trk_GetEntryCchType(index));
    if (done != nullptr) PostDone(done, 1);
    return true;
  }
  trk_ClearCurrentChannelEntry();
  trk_SiteClear();
  // The link diagnostics hold the channel: no tuning.
  if (p25_LinkOverrideIsActive() != 0) return false;
  // Set before the request: its completion may not find the tuning unset.
  g.v.tuning = 1;
  g.v.tuningEntry = index;
  g.tuningDone = done;
  if (trk_TuneToControlChannel(rx, 1, tx, ControlChannelTuned) == 0) {
    g.v.tuning = 0;
    g.tuningDone = nullptr;
    trk_MarkCurrentFrequency(3);
    log_Error(TRK_LOG_TUNE_REFUSED, HAL_HERE(), index, rx);
    return false;
  }
  trk_SetCchType(trk_GetEntryCchType(index));
  trk_ClearSecondaryControlChannels();
  trk_SignalMonitorStop();
  return true;
}

void trk_EntryTuned(uint32_t ok) {
  if (g.v.tuning == 0) SYS_FATAL(TRK_FATAL_TUNING_DONE, ok);
  g.v.tuning = 0;
  const TrkDoneFn done = g.tuningDone;
  g.tuningDone = nullptr;
  if (ok != 0) {
    const uint16_t index = g.v.tuningEntry;
    trk_AdvanceSearchStates();
    trk_SignalMonitorStart(trk_EntryRxFrequency(index));
    trk_EnableControlWindow(1);
    trk_SetNextHuntFrequencies(trk_EntryRxFrequency(index), trk_EntryTxFrequency(index));
  }
  if (done != nullptr) done(ok);
}

bool trk_TuningInProgress() { return g.v.tuning != 0; }

bool trk_WaitForCallContext() {
  if (g.v.contextWaitPending != 0) return false;
  if (cp_ChannelSweepActive() == 0) return true;
  cp_ChannelSweepWhenIdle(trk_CallContextEnded);
  return false;
}

void trk_CallContextEnded() {
  const uint16_t current = trk_CurrentChannelEntry();
  if (current == kNone) {
    uint16_t first = kNone;
    trk_SetCchType(trk_FirstUsableEntry(&first) ? trk_GetEntryCchType(first) : 0);
    trk_SetHuntState(TRK_HUNT_UNKNOWN);
  } else {
    trk_SetCchType(trk_GetEntryCchType(current));
  }
  g.v.contextWaitPending = 1;
  trk_RequestNetworkStart(NetworkStarted);
}

uint32_t trk_FillMeasurementList() {
  uint32_t included = 0;
  for (uint16_t i = 0; i < TRK_MEASURE_ENTRIES; i++) {
    SweepEntry& e = g.v.list[i];
    e = SweepEntry{};
    e.rx_frequency = trk_EntryRxFrequency(i);
    e.enabled = trk_IsEntrySearchable(i) ? 1 : 0;
    included += e.enabled;
  }
  return included;
}

uint32_t trk_MeasureCandidates(TrkDoneFn done) {
  if (cp_IsChannelModeBusy()) return TRK_MEASURE_MODE_BUSY;
  const bool present = trk_GetTrunkingOperation() != TRK_OP_BACKGROUND && cp_SharedStateGet()->ForcedMode == 0;
  g.v.parameterPresent = present ? 1 : 0;
  if (present) {
    const uint32_t parameter = db_ReadField(nullptr, kFieldParameter, trk_GetConfigNetworkIndex(), 0, 16, 0, 0);
    for (SweepEntry& e : g.v.list) e.rf_param_b = parameter;
  }
  g.measureDone = done;
  for (SweepResult& r : g.v.results) r = SweepResult{0, CP_SWEEP_NO_STRENGTH, 0, 0};
  const uint16_t count = static_cast<uint16_t>(trk_ChannelTableCount());
  if (trk_RequestScanMeasurement(MeasureParams(g.v.parameterPresent), 1, count, g.v.list, g.v.results,
                                 trk_CallContextEnded, trk_EntryMeasured) != 0)
    return TRK_MEASURE_REFUSED;
  trk_StopSupervision();
  return TRK_MEASURE_STARTED;
}

void trk_EntryMeasured(uint16_t index) {
  if (index >= TRK_MEASURE_ENTRIES) SYS_FATAL(TRK_FATAL_MEASURE_INDEX, index);
  const SweepResult& r = g.v.results[index];
  trk_SetSample(index, -r.strength);
  trk_UpdateEntryLevel(index, -r.strength);
  trk_SetEntryScore(index, 1, 0);
  if (g.v.parameterPresent != 0 && r.activity != kActivityDetected) trk_SetEntryScore(index, 1, kNoActivityScore);
}

uint32_t trk_RequestScanMeasurement(const SweepParams& params, uint8_t first, uint16_t count,
                                    const SweepEntry* records, SweepResult* results, SweepEndFn done,
                                    SweepEntryFn entry) {
  g.v.members = 0;
  if (first != 0 && g.v.scanMeasureAllowed != 0 && cp_ScanListCountGet() != 0) g.v.members = CollectMembers();
  if (g.v.members == 0) return cp_ChannelSweepStart(params, count, records, results, nullptr, done, entry);
  g.saved = SavedRequest{params, count, records, results, done, entry};
  SweepParams memberParams = params;
  memberParams.use_rf_activity = 0;
  return cp_ChannelSweepStart(memberParams, g.v.members, g.memberRecords, g.v.memberResults, nullptr,
                              MembersMeasured, MemberMeasured);
}

void trk_SetScanMeasureAllowed(uint8_t flag) { g.v.scanMeasureAllowed = flag; }
bool trk_ScanMeasureActive() { return g.v.scanMeasureAllowed != 0 && cp_ScanListCountGet() != 0; }

bool trk_IsFrequencyInBand(uint32_t hz) { return iotxrx_GetRangeLow() <= hz && hz <= iotxrx_GetRangeHigh(); }
uint32_t trk_GetDefaultFrequency() { return iotxrx_GetRangeLow(); }
bool trk_IsBand13() { return iotxrx_GetBandIndex() == TRK_BAND_13; }

void trk_PackWacn(uint32_t wacn, uint16_t* cells) {
  cells[0] = static_cast<uint16_t>(wacn >> 12 & 0xFF);
  cells[1] = static_cast<uint16_t>(wacn >> 4 & 0xFF);
  cells[2] = static_cast<uint16_t>((cells[2] & 0x0F) | (wacn & 0x0F) << 4);
}

void trk_PackSystemId(uint16_t systemId, uint16_t* cells) {
  cells[0] = static_cast<uint16_t>((cells[0] & 0xF0) | (systemId >> 8 & 0x0F));
  cells[1] = static_cast<uint16_t>(systemId & 0xFF);
}

void trk_PackChannel(uint8_t identifier, uint16_t number, uint16_t* cells) {
  cells[0] = static_cast<uint16_t>((identifier & 0x0F) << 4 | (number >> 8 & 0x0F));
  cells[1] = static_cast<uint16_t>(number & 0xFF);
}

void trk_PackOpcode(uint8_t opcode, uint16_t* cell, bool isProtected) {
  *cell = static_cast<uint16_t>(0x80 | (isProtected ? 0x40 : 0) | (opcode & 0x3F));
}

bool trk_QosEdge(uint16_t rate, bool onTraffic) {
  if (rate == kNoRate) return false;
  uint8_t& below = onTraffic ? g.v.belowTrafficThreshold : g.v.belowControlThreshold;
  const uint16_t threshold = onTraffic ? TRK_QOS_TRAFFIC_THRESHOLD : TRK_QOS_CONTROL_THRESHOLD;
  if (rate > threshold) {
    below = 0;
    return false;
  }
  if (below != 0) return false;
  below = 1;
  return true;
}

void trk_LogQos(uint8_t reason) {
  uint8_t* c = nullptr;
  SmlogRecord* record = log_SmlogRecordAlloc(&LOG_SMLOG_P25_TRUNK_QOS, &c);
  if (record == nullptr) return;
  int32_t positive = 0;
  int16_t level = TRK_QOS_NO_LEVEL;
  uint8_t dsp[2];
  if (trk_GetLastLevel(&positive)) {
    level = static_cast<int16_t>(-positive);
  } else if (iotxrx_QueryDsp39(dsp) == 0) {
    level = static_cast<int16_t>(dsp[0] << 8 | dsp[1]);
  }
  const uint32_t hunt = trk_GetHuntState();
  log_SmlogPutU32(&c, static_cast<uint32_t>(sys_NowMs()));
  log_SmlogPutPosition(&c);
  log_SmlogPutU8(&c, reason);
  log_SmlogPutU8(&c, 0);
  log_SmlogPutU32(&c, trk_ConfigGetOwnUnitId());
  log_SmlogPutU16(&c, trk_SiteGetSiteId());
  log_SmlogPutU16(&c, trk_SiteGetRfssId());
  log_SmlogPutS16(&c, level);
  log_SmlogPutU32(&c, cp_GetRxFrequency());
  log_SmlogPutU16(&c, trk_GetControlChannelRate());
  log_SmlogPutU8(&c, trk_HuntIsInService() ? 1 : 0);
  log_SmlogPutU8(&c, hunt == TRK_HUNT_GOTO_TRAFFIC || hunt == TRK_HUNT_ON_TRAFFIC ? 1 : 0);
  TrkRankingRecord ranking[TRK_RANKED_MAX];
  trk_CopyRanking(ranking, TRK_RANKED_MAX);
  for (const TrkRankingRecord& r : ranking) {
    log_SmlogPutU16(&c, r.site_id);
    log_SmlogPutS16(&c, static_cast<int16_t>(r.value));
    log_SmlogPutS16(&c, static_cast<int16_t>(r.score_sum));
  }
  log_SmlogRecordSubmit(record);
}

EntryTuningView* trk_EntryTuningTestEdit() { return &g.v; }
void trk_EntryTuningPowerUp() { g = Module{}; }
void trk_EntryTuningTestPowerUp() { trk_EntryTuningPowerUp(); }
