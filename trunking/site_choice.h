// Signal monitor and site choice (CP task): the signal level of the control
// channel the radio listens to, one level sample per channel table entry
// while the neighbours are measured, a four-round history for the background
// measurement, and the choice of the site to go to.
//
// Levels are tenths of a dB. The RF level monitor reports the signed form
// (-950 = -95.0 dBm); samples, entry levels and thresholds use the positive
// form (950). TRK_NO_SAMPLE means no sample.
//
// Choosing ranks the acceptable entries (level within rssiAcceptance, decode
// score within the limit when a decode threshold is set, usable, mark 0 or
// 1) by bonus(rating) + level + penalty score sum, the first winning ties,
// and compares the best with the current entry: the best must beat the
// current entry by margin[rating(current)][rating(best)] (H = hysteresis):
//   current \ best    0      1      2      3
//        0            H    1000   1000   2000
//        1        -2000      H      99   2000
//        2        -2000    -50       H   2000
//        3        -2000  -1000   -1000      H
// so a rating-0 candidate replaces a rating-1 entry even 200 dB weaker.
//
// Site ranking report, message 0x1CE9 to the PERS task (52 bytes,
// big-endian):
//   OFFSET SIZE FIELD
//        0    2 size 52
//        2    2 id 0x1CE9
//        4    4 kind 0
//        8    4 MessageAddress {local node, local port, local node, local port}
//       12    2 number of ranked entries (0..6)
//       14    2 position of the chosen entry in the ranking (0xFFFF none)
//       16   36 six records {u16 Site ID, u16 RFSS ID, u16 value}, ascending
//               by value; past the ranked ones the records carry what sorts
//               there: value 20000, Site and RFSS 0xFFFF outside the table
// Example: two entries, sites 5 (RFSS 1, 800) and 3 (RFSS 1, 950), entry of
// site 3 chosen: 00 34 1C E9 00 00 00 00 <address> 00 02 00 01 00 05 00 01
// 03 20 00 03 00 01 03 B6 then four records FF FF FF FF 4E 20.
//
// Fatal stops (info1, info2): a sample index beyond the table (0x7B85,
// index).
#pragma once

#include <cstdint>

#include "trunking/trk_hunt_state.h"  // TrkDoneFn
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr int32_t TRK_NO_SAMPLE = 20000;
constexpr int32_t TRK_LEVEL_START = -1300;
constexpr int32_t TRK_ACCEPTANCE_START = 1100;
constexpr int32_t TRK_HYSTERESIS_START = 100;
constexpr uint32_t TRK_TABLE_ENTRIES = 70;
constexpr uint32_t TRK_HISTORY_ROUNDS = 4;
constexpr uint32_t TRK_RANKED_MAX = 6;
constexpr uint32_t TRK_RATINGS = 4;

// The RF level monitor's thresholds and times.
constexpr int32_t TRK_MONITOR_UPPER_OFFSET = 100;
constexpr uint32_t TRK_MONITOR_WINDOW_MS = 5000;
constexpr uint32_t TRK_MONITOR_REPEAT_MS = 200;
constexpr uint32_t TRK_MONITOR_TIMEOUT_MS = 2000;

constexpr uint32_t TRK_FATAL_CHOICE_INDEX = 0x7B85;

enum : uint32_t {
  TRK_LOG_RANKING_COUNT = 759,  // trk_CopyRanking asked for more than six records (n, 0)
};

// Added to a candidate's level when ranking, by rating.
constexpr int32_t kTrkRatingBonus[TRK_RATINGS] = {-2000, -99, 0, 1000};

// One record of the last ranking: the positive level as value.
struct TrkRankingRecord {
  uint16_t site_id;
  uint16_t score_sum;
  uint16_t value;
};

void trk_SignalMonitorReset();
void trk_SignalMonitorStart(uint32_t rxFrequency);
void trk_SignalMonitorStop();
// The RF level monitor's call-back (any task): posts the report to the CP
// task. Reason codes above 2 (the monitor's time-out) are ignored there.
void trk_LevelReported(int16_t level, uint32_t inRange, uint32_t code);
// Whether a level was reported since the monitor started; *level the
// positive form.
bool trk_GetLastLevel(int32_t* level);
void trk_SetSample(uint16_t index, int32_t value);
bool trk_HistoryFull();
int32_t trk_GetHysteresis();
// Copies the first n (at most six) records of the last ranking.
void trk_CopyRanking(TrkRankingRecord* dst, uint32_t n);
bool trk_IsCandidateAcceptable(const int32_t* values, uint16_t index);
// fresh: the current samples; else a background round into the history.
// done gets 1 when the radio stays or has tuned, 0 when tuning failed.
// True when the choice stands or tuning started.
bool trk_ChooseSite(bool fresh, TrkDoneFn done);
bool trk_ChooseFrom(const int32_t* values, TrkDoneFn done);

// Test support.
struct SiteChoiceView {
  int32_t lastLevel;
  uint8_t levelValid;
  uint8_t monitorRunning;
  uint8_t historyFull;
  uint16_t historyColumn;
  int32_t rssiAcceptance;
  int32_t hysteresis;
  int32_t samples[TRK_TABLE_ENTRIES];
  int32_t history[TRK_TABLE_ENTRIES][TRK_HISTORY_ROUNDS];
  TrkRankingRecord ranking[TRK_RANKED_MAX];
};
SiteChoiceView* trk_SiteChoiceTestEdit();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_SiteChoicePowerUp();
void trk_SiteChoiceTestPowerUp();
