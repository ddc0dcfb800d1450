// Entry tuning, measurement list and quality log (CP task): small services
// the roaming modules share.
// - Tuning the radio to a channel table entry with a completion.
// - Waiting for a call context (a running channel sweep) to end before a
//   search stops.
// - The measurement list through which the channel sweep measures the
//   signal of every searchable entry (and, when allowed, first the members
//   of the conventional scan list).
// - The band-limit test, the fallback frequency (the band's lower edge) and
//   the band-13 test.
// - The octet packers of outbound trunking messages.
// - The quality log, structured log "SMLOG/1/P25_TRUNK_QOS-2".
//
// Measurement request: the sweep runs one pass measuring the strength, with
// the RF activity test when the entries carry their parameter word, and a
// threshold no reading reaches, so every entry is measured.
//
// Quality log record, after the structured log header (68 bytes,
// big-endian):
//   OFFSET SIZE FIELD
//        0    4 uptime ms
//        4    8 GPS position (log_SmlogPutPosition)
//       12    1 reason: 0 control channel quality fell, 1 in service or
//               suspended, 2 hunt pass, 4 traffic channel quality fell
//       13    1 0
//       14    4 own unit ID
//       18    2 Site ID
//       20    2 RFSS ID
//       22    2 level, signed tenths of a dBm (the signal monitor's, else
//               the DSP's, else -1300)
//       24    4 receive frequency (Hz)
//       28    2 control channel decode rate (0..10000)
//       30    1 1 in service
//       31    1 1 on (or going to) a traffic channel
//       32   36 six {u16 Site ID, s16 value, s16 score sum} of the last
//               site ranking
// Example: reason 2, unit 0x123456, site 1 RFSS 2, level -850 at 452.5 MHz,
// rate 10000, hunting, no ranking yet: <time> <position> 02 00 00 12 34 56
// 00 01 00 02 FC AE 1A F8 9A 20 27 10 00 00 then 36 zero bytes.
//
// Fatal stops (info1, info2): a tuning completion without a tuning
// (0x7B82, ok); the scan members read with the codeplug closed (0x7B83, 0);
// a measured index beyond the list (0x7B84, index).
#pragma once

#include <cstdint>

#include "cp/scan/channel_sweep.h"
#include "trunking/trk_hunt_state.h"  // TrkDoneFn

constexpr uint32_t TRK_MEASURE_ENTRIES = 70;
constexpr uint32_t TRK_SCAN_MEMBERS_MAX = 10;
constexpr uint16_t TRK_QOS_TRAFFIC_THRESHOLD = 9499;
constexpr uint16_t TRK_QOS_CONTROL_THRESHOLD = 6999;
constexpr uint32_t TRK_QOS_RECORD_BYTES = 68;
constexpr int16_t TRK_QOS_NO_LEVEL = -1300;
constexpr uint32_t TRK_BAND_13 = 13;

constexpr uint32_t TRK_FATAL_TUNING_DONE = 0x7B82;
constexpr uint32_t TRK_FATAL_MEMBERS_DB = 0x7B83;
constexpr uint32_t TRK_FATAL_MEASURE_INDEX = 0x7B84;

// Answers of trk_MeasureCandidates.
enum : uint32_t {
  TRK_MEASURE_STARTED = 0,
  TRK_MEASURE_MODE_BUSY = 3,
  TRK_MEASURE_REFUSED = 8,
};

enum : uint32_t {
  TRK_LOG_TUNE_REFUSED = 204,  // tuning to an entry refused; its frequency marked (index, rx Hz)
};

// done gets 1 tuned, 0 not; it is posted when the radio is on the entry
// already. False when the index is not in the table or tuning did not
// start.
bool trk_TuneToEntry(uint16_t index, TrkDoneFn done);
void trk_EntryTuned(uint32_t ok);
bool trk_TuningInProgress();

// True when no call context holds the radio; else the wait is registered
// and the measurement completion follows its end.
bool trk_WaitForCallContext();
void trk_CallContextEnded();

// Each entry's receive frequency, included when searchable; the count of
// included entries.
uint32_t trk_FillMeasurementList();
uint32_t trk_MeasureCandidates(TrkDoneFn done);
void trk_EntryMeasured(uint16_t index);
// The channel sweep's answer (0 accepted). With first set, the scan-list
// measurement allowed and a scan running, the scan list's conventional
// members are measured first and the request follows once the sweep is
// idle.
uint32_t trk_RequestScanMeasurement(const SweepParams& params, uint8_t first, uint16_t count,
                                    const SweepEntry* records, SweepResult* results, SweepEndFn done,
                                    SweepEntryFn entry);
void trk_SetScanMeasureAllowed(uint8_t flag);
bool trk_ScanMeasureActive();

bool trk_IsFrequencyInBand(uint32_t hz);
uint32_t trk_GetDefaultFrequency();
bool trk_IsBand13();

// Octet packers: each octet of an outbound message in a 16-bit cell.
void trk_PackWacn(uint32_t wacn, uint16_t* cells);
void trk_PackSystemId(uint16_t systemId, uint16_t* cells);
void trk_PackChannel(uint8_t identifier, uint16_t number, uint16_t* cells);
void trk_PackOpcode(uint8_t opcode, uint16_t* cell, bool isProtected);

// True once per fall of the rate to or below the threshold (9499 on a
// traffic channel, 6999 on the control channel); 0xF0FF is no rate.
bool trk_QosEdge(uint16_t rate, bool onTraffic);
void trk_LogQos(uint8_t reason);

// Test support.
struct EntryTuningView {
  uint8_t tuning;
  uint16_t tuningEntry;
  uint8_t contextWaitPending;
  uint8_t scanMeasureAllowed;
  uint8_t parameterPresent;
  uint8_t belowTrafficThreshold;
  uint8_t belowControlThreshold;
  uint16_t members;  // scan members of the last request
  uint16_t memberChannels[TRK_SCAN_MEMBERS_MAX];
  SweepResult memberResults[TRK_SCAN_MEMBERS_MAX];
  SweepEntry list[TRK_MEASURE_ENTRIES];
  SweepResult results[TRK_MEASURE_ENTRIES];
};
EntryTuningView* trk_EntryTuningTestEdit();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_EntryTuningPowerUp();
void trk_EntryTuningTestPowerUp();
