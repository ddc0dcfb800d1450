#include "trunking/learning_scan.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/phys_channel.h"
#include "cp/scan/channel_sweep.h"
#include "p25/diag/link_override.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/operation_state.h"
#include "trunking/roaming_list.h"
#include "trunking/site_choice.h"
#include "trunking/trk_config.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_site.h"

namespace {

/// Table ///

constexpr int32_t S = static_cast<int32_t>(TRK_LEARNING_STATES);
constexpr int32_t I = S;      // ignored
constexpr int32_t X = S + 2;  // invalid, logged
constexpr int32_t F = S + 3;  // fatal

// Events: 0 start, 1 stop, 2 batch done or finish, 3 results in, 4 list
// exhausted, 5 tuned, 6 tuning failed, 7 found, 8 hunt event, 9 dwell
// timeout, 10 hunt released.
constexpr int32_t kCells[TRK_LEARNING_STATES * TRK_LEARNING_EVENTS] = {
    // 0  1  2  3  4  5  6  7  8  9 10
    1, 8, F, X, F, X, X, 8, I, X, F,  // 0 idle
    X, 2, 8, 1, 3, X, X, I, I, X, F,  // 1 measure batch
    X, I, F, 7, F, X, X, I, I, X, I,  // 2 measuring (stop pending)
    X, 6, F, F, F, X, X, I, I, X, 4,  // 3 await hunt release
    X, 6, 8, F, F, 5, 4, I, I, I, F,  // 4 choose and tune
    X, 8, F, F, F, F, F, 8, 4, 4, F,  // 5 dwell
    X, X, F, F, F, 8, 8, I, I, I, 8,  // 6 stopping
    X, X, F, F, F, I, I, I, I, I, 8,  // 7 stop after measurement
    F, F, 0, F, F, F, F, F, F, F, F,  // 8 report
};
static_assert(sizeof kCells / sizeof kCells[0] == TRK_LEARNING_STATES * TRK_LEARNING_EVENTS);

void EnterIdle();
void EnterMeasure();
void EnterMeasuring() {}
void EnterAwaitRelease();
void EnterChoose();
void EnterDwell();
void EnterStopping();
void EnterStopAfterMeasure();
void EnterReport();
void PostResult();

constexpr SmEntryFn kEntries[TRK_LEARNING_STATES] = {
    EnterIdle,     EnterMeasure,  EnterMeasuring,        EnterAwaitRelease, EnterChoose,
    EnterDwell,    EnterStopping, EnterStopAfterMeasure, EnterReport,
};
constexpr SmCellDef kMachine = {TRK_LEARNING_STATES, TRK_LEARNING_EVENTS, kCells, kEntries,
                                TRK_LOG_LEARNING_INVALID, 0};

// Network field (instance 1, the configured network's record): 0 asks the
// measurement to detect a control channel on each frequency.
constexpr uint32_t kFieldLearningDetect = 0x1E606;

constexpr uint8_t kTypeNotMeasured = 2;
constexpr uint32_t kHeardDetected = 1;
constexpr uint32_t kHeardNoCandidate = 2;

/// State ///

struct State {
  SmCellMachine machine;
  TrkSearchDoneFn done;
  LearningView v;
  SwTimer* dwell;  // made on first use, deleted in idle
  SwStartCount dwellStarts;
  const TrkSystemFrequency* list;
  int16_t* level;   // per list index; heap, capacity records
  uint32_t* heard;  // per list index; heap, capacity records
  uint16_t capacity;
  SweepEntry records[TRK_LEARNING_BATCH];
  SweepResult results[TRK_LEARNING_BATCH];
};
State g;

void Feed(uint32_t event) { sm_CellDispatch(&g.machine, kMachine, event); }

/// Posting ///

void EventPosted(void* args) {
  uint32_t e;
  std::memcpy(&e, args, sizeof e);
  Feed(e);
}

void PostEvent(uint32_t e) {
  void* args = sys_PostCall(TASK_CP, EventPosted, sizeof e);
  std::memcpy(args, &e, sizeof e);
  sys_PostCommit(TASK_CP);
}

struct CompletionArgs {
  TrkSearchDoneFn done;
  uint32_t result;
};

void CompletionPosted(void* args) {
  CompletionArgs a;
  std::memcpy(&a, args, sizeof a);
  a.done(a.result);
}

void DwellPosted(void* args) {
  uint32_t starts;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.dwellStarts, starts)) return;
  Feed(TRK_LEARN_EV_DWELL);
}

// Timer context: only posts.
void DwellExpired() {
  const uint32_t starts = sys_StartCountNow(&g.dwellStarts);
  void* args = sys_PostCall(TASK_CP, DwellPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

void StopDwell() {
  sys_StartCountBump(&g.dwellStarts);
  sys_TimerStopIfActive(g.dwell);
}

// The scan measurement's end (CP task): the batch's results are copied
// before the event, so a later batch cannot overwrite them first.
void ResultsIn() {
  for (uint32_t j = 0; j < g.v.batchSize; ++j) {
    const uint32_t index = g.v.batchStart + j;
    if (index >= g.v.count) break;
    g.level[index] = g.results[j].strength;
    g.heard[index] = g.results[j].word;
  }
  PostEvent(TRK_LEARN_EV_RESULTS);
}

// status 0: on the frequency.
void Tuned(uint32_t status) { PostEvent(status == 0 ? TRK_LEARN_EV_TUNED : TRK_LEARN_EV_TUNE_FAILED); }
void Released(uint32_t) { PostEvent(TRK_LEARN_EV_RELEASED); }

/// Frequency list ///

bool InChannelTable(uint32_t rx) {
  const uint16_t n = trk_ChannelTableCount();
  for (uint16_t i = 0; i < n; ++i)
    if (trk_IsValidChannelEntry(i) && trk_EntryRxFrequency(i) == rx) return true;
  return false;
}

// The level arrays hold at least count records; a longer list replaces them.
void Grow(uint16_t count) {
  if (count <= g.capacity) return;
  sys_Free(g.level);
  sys_Free(g.heard);
  g.level = static_cast<int16_t*>(sys_Malloc(count * static_cast<uint32_t>(sizeof *g.level)));
  g.heard = static_cast<uint32_t*>(sys_Malloc(count * static_cast<uint32_t>(sizeof *g.heard)));
  for (uint16_t i = 0; i < count; ++i) {
    g.level[i] = TRK_LEARNING_NO_LEVEL;
    g.heard[i] = 0;
  }
  g.capacity = count;
}

// An earlier list index with the same frequency that is in this batch or
// was measured before it.
bool Repeats(uint32_t index, uint32_t rx) {
  for (uint32_t k = 0; k < index; ++k) {
    if (g.list[k].rx != rx) continue;
    if (k >= g.v.batchStart) {
      if (g.records[k - g.v.batchStart].enabled != 0) return true;
    } else if (g.level[k] != TRK_LEARNING_NO_LEVEL) {
      return true;
    }
  }
  return false;
}

// Fills the batch buffers from batchStart on, skipping whole batches with
// nothing to measure; the number of records included. The first batch takes
// the list afresh.
uint32_t BuildBatch() {
  uint32_t start = g.v.batchStart + TRK_LEARNING_BATCH;
  if (g.v.firstBatch != 0) {
    g.v.count = trk_SystemFrequencyList(&g.list);
    Grow(g.v.count);
    start = 0;
  }
  for (;;) {
    // A start past the list (u16 batchStart) is an exhausted list.
    g.v.batchStart = static_cast<uint16_t>(start < g.v.count ? start : g.v.count);
    g.v.batchSize = 0;
    uint32_t included = 0;
    for (uint32_t j = 0; j < TRK_LEARNING_BATCH; ++j) {
      g.records[j] = SweepEntry{};
      g.results[j] = SweepResult{0, CP_SWEEP_NO_STRENGTH, 0, 0};
      const uint32_t index = g.v.batchStart + j;
      if (index >= g.v.count) continue;
      const TrkSystemFrequency& f = g.list[index];
      g.records[j].rx_frequency = f.rx;
      g.level[index] = TRK_LEARNING_NO_LEVEL;
      g.heard[index] = 0;
      ++g.v.batchSize;
      const bool include = f.cchType != kTypeNotMeasured && trk_IsFrequencyInBand(f.rx) && !InChannelTable(f.rx) &&
                           !Repeats(index, f.rx);
      g.records[j].enabled = include ? 1 : 0;
      included += include ? 1 : 0;
    }
    if (included != 0 || g.v.batchStart + TRK_LEARNING_BATCH >= g.v.count) return included;
    start = g.v.batchStart + TRK_LEARNING_BATCH;
  }
}

// The template's detection byte: 1 when the network's field is 0 and no
// roaming-list system has option A.
uint8_t RequireDetection() {
  const uint32_t detect = db_ReadField(nullptr, kFieldLearningDetect, trk_GetConfigNetworkIndex(), 0, 16, 0, 0);
  return detect == 0 && !trk_SystemListHasOptionA() ? 1 : 0;
}

// One pass measuring the strength (with the RF activity test when a control
// channel must be detected); a threshold (-200, stored x10) no reading
// reaches.
SweepParams LearningParams(uint8_t requireDetection) {
  return SweepParams{1, 1, requireDetection, static_cast<int16_t>(0xFF38), 0, 0};
}

/// Entry handlers ///

void EnterIdle() {
  g.v.firstBatch = 1;
  sys_StartCountBump(&g.dwellStarts);
  if (g.dwell != nullptr) sys_TimerDelete(&g.dwell);
}

void EnterMeasure() {
  if (BuildBatch() == 0 && (g.v.firstBatch == 0 || !trk_ScanMeasureActive())) {
    if (g.v.firstBatch != 0) {
      g.v.result = TRK_SEARCH_NOT_FOUND;
      Feed(TRK_LEARN_EV_FINISH);
    } else {
      Feed(TRK_LEARN_EV_EXHAUSTED);
    }
    return;
  }
  if (!db_IsInstanceOpen(1)) SYS_FATAL(TRK_FATAL_LEARNING_DB, 0);
  g.v.requireDetection = RequireDetection();
  const uint8_t first = g.v.firstBatch;
  g.v.firstBatch = 0;
  // Refused while a call context, a channel mode, the link or another
  // measurement holds the receiver, all of which happen at run time: the
  // scan ends without a find instead of stopping the radio.
  if (trk_RequestScanMeasurement(LearningParams(g.v.requireDetection), first, g.v.batchSize, g.records, g.results,
                                 ResultsIn, nullptr) != 0) {
    g.v.result = TRK_SEARCH_NOT_FOUND;
    Feed(TRK_LEARN_EV_FINISH);
  }
}

void EnterAwaitRelease() { trk_RequestNetworkStart(Released); }

// The strongest remaining index; with detection required only indices not
// ruled out compete after index 0. Ties keep the first.
uint16_t Strongest() {
  uint16_t best = 0;
  for (uint16_t i = 1; i < g.v.count; ++i) {
    if (g.v.requireDetection != 0 && g.heard[i] == kHeardNoCandidate) continue;
    if (g.level[i] > g.level[best]) best = i;
  }
  return best;
}

void EnterChoose() {
  StopDwell();
  if (p25_LinkOverrideIsActive() != 0 || g.v.count == 0) {
    g.v.result = TRK_SEARCH_NOT_FOUND;
    Feed(TRK_LEARN_EV_FINISH);
    return;
  }
  const uint16_t best = Strongest();
  const bool acceptable = g.v.requireDetection != 0 ? g.heard[best] == kHeardDetected
                                                    : g.level[best] >= -trk_GetAcceptance();
  if (!acceptable) {
    g.v.result = TRK_SEARCH_NOT_FOUND;
    Feed(TRK_LEARN_EV_FINISH);
    return;
  }
  g.level[best] = TRK_LEARNING_NO_LEVEL;
  g.heard[best] = 0;
  g.v.cursor = best;
  // Refused while another tuning is pending: this candidate failed, the
  // next one is tried.
  if (trk_TuneToControlChannel(g.list[best].rx, 1, g.list[best].tx, Tuned) == 0)
    PostEvent(TRK_LEARN_EV_TUNE_FAILED);
}

void EnterDwell() {
  trk_SiteClear();
  if (g.v.cursor < g.v.count) trk_SetCchType(g.list[g.v.cursor].cchType);
  trk_SetHuntState(0);
  sys_TimerEnsureFn(&g.dwell, DwellExpired);
  sys_StartCountBump(&g.dwellStarts);
  sys_TimerStart(g.dwell, TRK_LEARNING_DWELL_MS);
}

void EnterStopping() { g.v.result = TRK_SEARCH_STOPPED; }

void EnterStopAfterMeasure() {
  g.v.result = TRK_SEARCH_STOPPED;
  trk_RequestNetworkStart(Released);
}

void PostResult() {
  if (g.done == nullptr) {
    log_Error(TRK_LOG_LEARNING_NO_COMPLETION, HAL_HERE(), g.v.result, 0);
    return;
  }
  const CompletionArgs a{g.done, g.v.result};
  void* args = sys_PostCall(TASK_CP, CompletionPosted, sizeof a);
  std::memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_CP);
}

// The completion is posted: the machine is idle again before it runs, so a
// start it makes is taken.
void EnterReport() {
  PostResult();
  g.v.result = TRK_SEARCH_STOPPED;
  Feed(TRK_LEARN_EV_FINISH);
}

}  // namespace

// Until the system tables provide a frequency list, an idle scan without one
// waits where the radio is for a stop (3) or a control channel (0) instead
// of finding nothing at once: the hunt has tuned the fallback frequency, and
// a scan ending at once would leave LEARNING before the site there is heard.
void trk_LearningStart(TrkSearchDoneFn done) {
  g.done = done;
  if (!sm_CellStarted(&g.machine)) sm_CellStart(&g.machine, kMachine);
  const TrkSystemFrequency* records = nullptr;
  if (g.machine.state == TRK_LEARN_IDLE && trk_SystemFrequencyList(&records) == 0) {
    g.v.waitingWithoutList = 1;
    return;
  }
  Feed(TRK_LEARN_EV_START);
}

void trk_LearningEvent(uint32_t event) {
  if (g.v.waitingWithoutList != 0) {
    if (event != TRK_LEARN_EV_STOP && event != TRK_LEARN_EV_FOUND) return;
    g.v.waitingWithoutList = 0;
    g.v.result = event == TRK_LEARN_EV_STOP ? TRK_SEARCH_STOPPED : TRK_SEARCH_FOUND;
    PostResult();
    g.v.result = TRK_SEARCH_STOPPED;
    return;
  }
  if (event == TRK_LEARN_EV_FOUND) g.v.result = TRK_SEARCH_FOUND;
  PostEvent(event);
}

bool trk_LearningNextCandidate(TrkLearningSlot* slot) {
  if (g.v.count == 0) {
    g.v.firstBatch = 1;
    const uint32_t found = BuildBatch();
    g.v.firstBatch = 1;
    if (found == 0) return false;
  }
  const uint32_t rxNow = cp_GetRxFrequency();
  uint32_t index = slot->index + 1u;
  for (uint32_t n = 0; n < g.v.count; ++n, ++index) {
    if (index >= g.v.count) index = 0;
    const TrkSystemFrequency& f = g.list[index];
    if (f.rx == rxNow || InChannelTable(f.rx)) continue;
    *slot = TrkLearningSlot{static_cast<uint16_t>(index), f.rx, f.tx, f.cchType};
    return true;
  }
  return false;
}

LearningView* trk_LearningTestEdit() { return &g.v; }
uint32_t trk_LearningTestState() { return g.machine.state; }
int16_t trk_LearningTestLevel(uint16_t index) { return index < g.capacity ? g.level[index] : TRK_LEARNING_NO_LEVEL; }
uint32_t trk_LearningTestHeard(uint16_t index) { return index < g.capacity ? g.heard[index] : 0; }
void trk_LearningTestSetMeasured(uint16_t index, int16_t level, uint32_t heard) {
  if (index >= g.capacity) return;
  g.level[index] = level;
  g.heard[index] = heard;
}
uint8_t trk_LearningTestIncluded(uint32_t j) { return j < TRK_LEARNING_BATCH ? g.records[j].enabled : 0; }

void trk_LearningTestSet(uint32_t state) {
  if (!sm_CellStarted(&g.machine)) sm_CellStart(&g.machine, kMachine);
  g.machine.state = state;
  g.machine.previous = state;
}

const SmCellDef& trk_LearningDef() { return kMachine; }
void trk_LearningTestDispatch(uint32_t event) { Feed(event); }

void trk_LearningPowerUp() {
  g = {};
}
void trk_LearningTestPowerUp() { trk_LearningPowerUp(); }
