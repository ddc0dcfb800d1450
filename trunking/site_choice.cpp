#include "trunking/site_choice.h"

#include <algorithm>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/site_list.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/operation_state.h"

namespace {

constexpr uint32_t kFieldAcceptance = 0x1E612;  // dBm, signed
constexpr uint32_t kFieldHysteresis = 0x1E61F;  // dB
constexpr uint16_t kNone = 0xFFFF;
// The reports that carry a level: 0 and 1 the monitor's crossings, 2 its
// periodic report.
constexpr uint32_t kLastLevelCode = 2;

// margin[current rating][best rating]; 0 on the diagonal stands for the
// configured hysteresis.
constexpr int32_t kMargin[TRK_RATINGS][TRK_RATINGS] = {
    {0, 1000, 1000, 2000},
    {-2000, 0, 99, 2000},
    {-2000, -50, 0, 2000},
    {-2000, -1000, -1000, 0},
};

constexpr SiteChoiceView PowerUp() {
  SiteChoiceView v{};
  v.lastLevel = TRK_LEVEL_START;
  v.rssiAcceptance = TRK_ACCEPTANCE_START;
  v.hysteresis = TRK_HYSTERESIS_START;
  for (int32_t& s : v.samples) s = TRK_NO_SAMPLE;
  return v;
}
SiteChoiceView g = PowerUp();

int32_t Margin(uint32_t current, uint32_t best) {
  return current == best ? g.hysteresis : kMargin[current][best];
}

void LevelReceived(int16_t level, uint32_t inRange, uint32_t code) {
  if (code > kLastLevelCode) return;
  if (inRange == 0 && trk_GetHuntState() == TRK_HUNT_ON_CONTROL) trk_HuntControlChannelLost();
  const uint16_t current = trk_CurrentChannelEntry();
  if (current < TRK_TABLE_ENTRIES) {
    g.samples[current] = -level;
    trk_UpdateEntryLevel(current, -level);
  }
  g.lastLevel = level;
  g.levelValid = 1;
}

// Sends the ranking report and keeps the first six as the ranking record.
void Report(const int32_t* values, uint16_t chosen) {
  const uint16_t n = std::min<uint16_t>(trk_ChannelTableCount(), TRK_TABLE_ENTRIES);
  struct Pair {
    uint16_t index;
    int32_t value;
  };
  Pair pairs[TRK_TABLE_ENTRIES];
  for (uint16_t i = 0; i < TRK_TABLE_ENTRIES; i++) pairs[i] = {i, i < n ? values[i] : TRK_NO_SAMPLE};
  // Ascending, "no sample" last whatever the other values are.
  std::stable_sort(pairs, pairs + TRK_TABLE_ENTRIES, [](const Pair& a, const Pair& b) {
    const bool a_none = a.value == TRK_NO_SAMPLE, b_none = b.value == TRK_NO_SAMPLE;
    if (a_none != b_none) return b_none;
    return a.value < b.value;
  });
  uint16_t ranked = 0;
  while (ranked < std::min<uint32_t>(n, TRK_RANKED_MAX) && pairs[ranked].value != TRK_NO_SAMPLE) ranked++;
  uint16_t position = kNone;
  for (uint16_t k = 0; k < ranked; k++)
    if (pairs[k].index == chosen) position = k;

  struct {
    TaskMessage head;
    uint8_t body[TRK_SITE_RANKING_BYTES - sizeof(TaskMessage)];
  } m{};
  static_assert(sizeof m == TRK_SITE_RANKING_BYTES);
  m.head = {TRK_SITE_RANKING_BYTES, TRK_MSG_SITE_RANKING, MSG_KIND_PLAIN};
  // Offsets below count from the message start, as the layout gives them.
  const auto b = [&m](uint32_t offset) { return m.body + (offset - sizeof(TaskMessage)); };
  *b(8) = *b(10) = sys_LocalNodeId();
  *b(9) = *b(11) = sys_LocalPortId();
  sys_PutBe16(b(12), ranked);
  sys_PutBe16(b(14), position);
  for (uint16_t k = 0; k < TRK_RANKED_MAX; k++) {
    const Pair& p = pairs[k];
    const uint16_t value = static_cast<uint16_t>(p.value);
    sys_PutBe16(b(16 + 6 * k), trk_GetEntrySiteId(p.index));
    sys_PutBe16(b(18 + 6 * k), trk_GetEntryRfssId(p.index));
    sys_PutBe16(b(20 + 6 * k), value);
    g.ranking[k] = {trk_GetEntrySiteId(p.index), static_cast<uint16_t>(trk_GetEntryScoreSum(p.index)), value};
  }
  sys_SendCopy(TASK_PERS, &m.head);
}

// Stays on the current entry: completion 1, reported with the current one.
bool Stay(const int32_t* values, uint16_t current, TrkDoneFn done) {
  if (done != nullptr) done(1);
  Report(values, current);
  return true;
}

bool Move(const int32_t* values, uint16_t best, TrkDoneFn done) {
  const bool started = trk_TuneToEntry(best, done);
  Report(values, best);
  return started;
}

bool ChooseFromBody(const int32_t* values, TrkDoneFn done) {
  const uint16_t n = std::min<uint16_t>(trk_ChannelTableCount(), TRK_TABLE_ENTRIES);
  const uint16_t current = trk_CurrentChannelEntry();
  uint16_t best = kNone;
  int32_t best_key = 0;
  for (uint16_t i = 0; i < n; i++) {
    if (i == current || !trk_IsCandidateAcceptable(values, i)) continue;
    const uint32_t rating = trk_EntryRating(i);
    if (rating >= TRK_RATINGS) continue;
    const int32_t key = kTrkRatingBonus[rating] + values[i] + static_cast<int32_t>(trk_GetEntryScoreSum(i));
    if (best == kNone || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  const bool current_ok = current < n && trk_IsCandidateAcceptable(values, current);
  if (best == kNone) {
    if (current_ok) return Stay(values, current, done);
    Report(values, kNone);
    return false;
  }
  if (!current_ok) return Move(values, best, done);
  const uint32_t rc = trk_EntryRating(current), rb = trk_EntryRating(best);
  const int32_t margin = rc < TRK_RATINGS ? Margin(rc, rb) : 0;
  const int32_t cost_current = values[current] + static_cast<int32_t>(trk_GetEntryScoreSum(current));
  const int32_t cost_best = values[best] + static_cast<int32_t>(trk_GetEntryScoreSum(best));
  if (cost_current >= cost_best + margin) return Move(values, best, done);
  return Stay(values, current, done);
}

void ResetSamples() {
  for (int32_t& s : g.samples) s = TRK_NO_SAMPLE;
}

}  // namespace

void trk_SignalMonitorReset() {
  g.historyFull = 0;
  g.historyColumn = 0;
  std::memset(g.history, 0, sizeof g.history);
  ResetSamples();
  if (!trk_ConfigIsApplied()) return;
  const uint16_t network = trk_GetConfigNetworkIndex();
  const auto acceptance = static_cast<int16_t>(db_ReadField(nullptr, kFieldAcceptance, network, 0, 16, 1, 0));
  g.rssiAcceptance = acceptance * -10;
  g.hysteresis = static_cast<int32_t>(db_ReadField(nullptr, kFieldHysteresis, network, 0, 16, 0, 0)) * 10;
}

void trk_SignalMonitorStart(uint32_t rxFrequency) {
  if (trk_SiteListIsActive()) {
    trk_SignalMonitorStop();
    return;
  }
  if (g.monitorRunning != 0) return;
  g.lastLevel = TRK_LEVEL_START;
  g.levelValid = 0;
  iotxrx_AddSignalMonitor(static_cast<int16_t>(TRK_MONITOR_UPPER_OFFSET - g.rssiAcceptance),
                          static_cast<int16_t>(-g.rssiAcceptance), rxFrequency, TRK_MONITOR_WINDOW_MS,
                          TRK_MONITOR_REPEAT_MS, TRK_MONITOR_TIMEOUT_MS, trk_LevelReported);
  g.monitorRunning = 1;
}

void trk_SignalMonitorStop() {
  g.monitorRunning = 0;
  iotxrx_RemoveSignalMonitor(trk_LevelReported);
}

void trk_LevelReported(int16_t level, uint32_t inRange, uint32_t code) {
  struct Args {
    int16_t level;
    uint32_t inRange;
    uint32_t code;
  };
  auto* args = static_cast<Args*>(sys_PostCall(
      TASK_CP,
      [](void* a) {
        Args r;
        std::memcpy(&r, a, sizeof r);
        LevelReceived(r.level, r.inRange, r.code);
      },
      sizeof(Args)));
  const Args r{level, inRange, code};
  std::memcpy(args, &r, sizeof r);
  sys_PostCommit(TASK_CP);
}

bool trk_GetLastLevel(int32_t* level) {
  *level = -g.lastLevel;
  return g.levelValid != 0;
}

void trk_SetSample(uint16_t index, int32_t value) {
  if (index >= TRK_TABLE_ENTRIES) SYS_FATAL(TRK_FATAL_CHOICE_INDEX, index);
  g.samples[index] = value;
}

bool trk_HistoryFull() { return g.historyFull != 0; }
int32_t trk_GetAcceptance() { return g.rssiAcceptance; }
int32_t trk_GetHysteresis() { return g.hysteresis; }

void trk_CopyRanking(TrkRankingRecord* dst, uint32_t n) {
  if (n > TRK_RANKED_MAX) {
    log_Error(TRK_LOG_RANKING_COUNT, HAL_HERE(), n, 0);
    n = TRK_RANKED_MAX;
  }
  std::memcpy(dst, g.ranking, n * sizeof(TrkRankingRecord));
}

bool trk_IsCandidateAcceptable(const int32_t* values, uint16_t index) {
  if (index >= trk_ChannelTableCount() || index >= TRK_TABLE_ENTRIES) return false;
  if (values[index] > g.rssiAcceptance) return false;
  if (trk_DecodeThreshold() != 0 && trk_GetEntryScore(index, 0) > trk_DecodeScoreLimit()) return false;
  if (!trk_IsEntryUsable(index)) return false;
  const uint32_t mark = trk_GetEntryMark(index);
  return mark == 0 || mark == 1;
}

bool trk_ChooseSite(bool fresh, TrkDoneFn done) {
  if (fresh) return trk_ChooseFrom(g.samples, done);
  for (uint32_t i = 0; i < TRK_TABLE_ENTRIES; i++) g.history[i][g.historyColumn] = g.samples[i];
  if (++g.historyColumn == TRK_HISTORY_ROUNDS) {
    g.historyColumn = 0;
    g.historyFull = 1;
  }
  int32_t means[TRK_TABLE_ENTRIES];
  for (uint32_t i = 0; i < TRK_TABLE_ENTRIES; i++) {
    int32_t sum = 0, count = 0;
    for (int32_t v : g.history[i]) {
      if (v == 0 || v == TRK_NO_SAMPLE) continue;
      sum += v;
      count++;
    }
    means[i] = count != 0 ? sum / count : TRK_NO_SAMPLE;
  }
  if (g.historyFull == 0) {
    // The history is too short to choose from: report only.
    ResetSamples();
    return Stay(means, trk_CurrentChannelEntry(), done);
  }
  return trk_ChooseFrom(means, done);
}

bool trk_ChooseFrom(const int32_t* values, TrkDoneFn done) {
  // values may be the samples themselves: choose before they are reset.
  const bool result = ChooseFromBody(values, done);
  ResetSamples();
  return result;
}

SiteChoiceView* trk_SiteChoiceTestEdit() { return &g; }
void trk_SiteChoicePowerUp() { g = PowerUp(); }
void trk_SiteChoiceTestPowerUp() { trk_SiteChoicePowerUp(); }
