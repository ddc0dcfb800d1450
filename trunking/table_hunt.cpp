#include "trunking/table_hunt.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "platform/hal/hal.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/operation_state.h"
#include "trunking/site_choice.h"
#include "trunking/traffic_hold.h"
#include "trunking/trk_hunt_state.h"

namespace {

/// Table ///

constexpr int32_t S = static_cast<int32_t>(TRK_TABLE_HUNT_STATES);
constexpr int32_t I = S;      // ignored
constexpr int32_t X = S + 2;  // invalid, logged

// Events: 0 start, 1 retry, 2 stop, 3 step, 4 candidates tuned, 5 done.
// A stop while stopping (4, 2) is logged, not fatal: every deferral of the
// operation state posts a stop, and the one stopped result serves them all.
constexpr int32_t kCells[TRK_TABLE_HUNT_STATES * TRK_TABLE_HUNT_EVENTS] = {
    // 0  1  2  3  4  5
    1, I, 4, I, X, X,  // 0 idle
    I, X, 4, 2, X, 0,  // 1 prepare
    I, X, 4, X, 3, 0,  // 2 tune over the candidates
    I, 1, 4, X, X, 0,  // 3 measure and choose
    I, I, X, I, 4, 0,  // 4 stopping
};
static_assert(sizeof kCells / sizeof kCells[0] == TRK_TABLE_HUNT_STATES * TRK_TABLE_HUNT_EVENTS);

void EnterIdle();
void EnterPrepare();
void EnterTune();
void EnterMeasure();
void EnterStopping();

constexpr SmEntryFn kEntries[TRK_TABLE_HUNT_STATES] = {EnterIdle, EnterPrepare, EnterTune, EnterMeasure,
                                                       EnterStopping};
constexpr SmCellDef kMachine = {TRK_TABLE_HUNT_STATES, TRK_TABLE_HUNT_EVENTS, kCells, kEntries,
                                TRK_LOG_TABLE_HUNT_INVALID, 0};

enum : uint32_t { kExtended = 0, kShort = 1, kBackground = 2, kAlwaysSite = 3 };

/// State ///

struct State {
  SmCellMachine machine;
  TrkSearchDoneFn done;
  SwTimer* step;
  SwStartCount stepStarts;
  TableHuntView v;
  uint32_t startsPosted;  // starts posted and not yet dispatched
  bool initialised;
};
State g;

void Feed(uint32_t event) { sm_CellDispatch(&g.machine, kMachine, event); }

/// Posting ///

void EventPosted(void* args) {
  uint32_t e;
  std::memcpy(&e, args, sizeof e);
  if (e == TRK_HUNT_EV_START && g.startsPosted != 0) --g.startsPosted;
  Feed(e);
}

void PostEvent(uint32_t e) {
  void* args = sys_PostCall(TASK_CP, EventPosted, sizeof e);
  std::memcpy(args, &e, sizeof e);
  sys_PostCommit(TASK_CP);
}

void StepPosted(void* args) {
  uint32_t starts;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.stepStarts, starts)) return;
  Feed(TRK_HUNT_EV_STEP);
}

// Timer context: only posts.
void StepExpired() {
  if (!g.initialised) {
    log_Error(TRK_LOG_TABLE_HUNT_STEP_EARLY, HAL_HERE(), 0, 0);
    return;
  }
  const uint32_t starts = sys_StartCountNow(&g.stepStarts);
  void* args = sys_PostCall(TASK_CP, StepPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

void StartStep() {
  sys_StartCountBump(&g.stepStarts);
  sys_TimerStart(g.step, TRK_TABLE_HUNT_STEP_MS);
}

void StopStep() {
  sys_StartCountBump(&g.stepStarts);
  if (g.step != nullptr) sys_TimerStopIfActive(g.step);
}

// The measurement list's completion.
void CandidatesTuned(uint32_t) {
  if (!g.initialised) {
    log_Error(TRK_LOG_TABLE_HUNT_TUNED_EARLY, HAL_HERE(), 0, 0);
    return;
  }
  PostEvent(TRK_HUNT_EV_TUNED);
}

void MeasuredPosted(void* args) {
  uint32_t ok;
  std::memcpy(&ok, args, sizeof ok);
  trk_HuntMeasured(ok);
}

// The site choice's completion.
void ChoiceDone(uint32_t ok) {
  void* args = sys_PostCall(TASK_CP, MeasuredPosted, sizeof ok);
  std::memcpy(args, &ok, sizeof ok);
  sys_PostCommit(TASK_CP);
}

void CompletionPosted(void* args) {
  struct Args {
    TrkSearchDoneFn done;
    uint32_t result;
  } a;
  std::memcpy(&a, args, sizeof a);
  a.done(a.result);
}

// The completion is posted ahead of event 5, so a start it makes arrives
// after the machine is idle again.
void Finish(uint32_t result) {
  if (g.done == nullptr) {
    log_Error(TRK_LOG_TABLE_HUNT_NO_COMPLETION, HAL_HERE(), result, 0);
  } else {
    struct Args {
      TrkSearchDoneFn done;
      uint32_t result;
    } a{g.done, result};
    void* args = sys_PostCall(TASK_CP, CompletionPosted, sizeof a);
    std::memcpy(args, &a, sizeof a);
    sys_PostCommit(TASK_CP);
  }
  PostEvent(TRK_HUNT_EV_DONE);
}

void RetryWhenIdle(void*) { Feed(TRK_HUNT_EV_RETRY); }

// Tuning to the chosen entry failed after it started: a pass without a
// site. Mode 0 takes another pass until the marks were cleared, every other
// mode gives up.
void PassWithoutSite() {
  if (g.v.activeMode == kExtended && g.v.marksCleared == 0) {
    sys_RunWhenIdle(RetryWhenIdle, nullptr);
    return;
  }
  Finish(TRK_SEARCH_NOT_FOUND);
}

/// Entry handlers ///

void EnterIdle() { g.v.attempts = 0; }

void EnterPrepare() {
  g.v.activeMode = g.v.requestedMode;
  switch (g.v.activeMode) {
    case kShort:
      StartStep();
      return;
    case kBackground:
    case kAlwaysSite:
      PostEvent(TRK_HUNT_EV_STEP);
      return;
    case kExtended:
      break;
    default:
      return;
  }
  if (g.v.attempts == 0) {
    if (trk_CurrentEntryValid()) {
      g.v.emptyPasses = 0;
      g.v.marksCleared = 0;
      trk_ClearCurrentChannelEntry();
    }
    if (trk_SelectUsableEntries() == 0) {
      Finish(TRK_SEARCH_NOT_FOUND);
      return;
    }
    if (trk_HoldActive()) {
      PostEvent(TRK_HUNT_EV_STEP);
    } else {
      StartStep();
    }
    return;
  }
  if (trk_HoldActive() || g.v.attempts >= trk_ChannelTableCount()) {
    Finish(TRK_SEARCH_NOT_FOUND);
    return;
  }
  StartStep();
}

void EnterTune() {
  if (g.v.activeMode == kExtended) trk_SetHuntState(0);
  uint32_t candidates = trk_FillMeasurementList();
  if (g.v.activeMode == kShort && candidates <= 1) {
    Finish(TRK_SEARCH_NOT_FOUND);
    return;
  }
  if (candidates == 0 && g.v.activeMode == kExtended) {
    if (g.v.marksCleared == 0) {
      trk_ClearMarks(0);
      g.v.marksCleared = 1;
      candidates = trk_FillMeasurementList();
    }
    if (candidates == 0) {
      Finish(TRK_SEARCH_NOT_FOUND);
      return;
    }
  }
  // Any answer but a started tuning leaves nothing to wait for.
  if (trk_MeasureCandidates(CandidatesTuned) != TRK_MEASURE_STARTED) PostEvent(TRK_HUNT_EV_TUNED);
}

void EnterMeasure() {
  ++g.v.attempts;
  g.v.measuring = 1;
  if (trk_ChooseSite(g.v.activeMode != kBackground, ChoiceDone)) return;
  g.v.measuring = 0;
  if (g.v.activeMode == kShort || (g.v.activeMode == kExtended && g.v.marksCleared != 0)) {
    Finish(TRK_SEARCH_NOT_FOUND);
    return;
  }
  sys_RunWhenIdle(RetryWhenIdle, nullptr);
}

void EnterStopping() {
  StopStep();
  if (trk_WaitForCallContext() && g.v.measuring == 0) Finish(TRK_SEARCH_STOPPED);
}

}  // namespace

void trk_TableHuntInit(TrkSearchDoneFn done) {
  if (g.initialised) return;
  g.done = done;
  g.step = sys_TimerCreate(StepExpired);
  g.v.attempts = 0;
  g.initialised = true;
  sm_CellStart(&g.machine, kMachine);
}

void trk_TableHuntStart(uint32_t mode) {
  if (!g.initialised) SYS_FATAL(TRK_FATAL_TABLE_HUNT_UNINITIALISED, 0);
  g.v.requestedMode = mode;
  ++g.startsPosted;
  PostEvent(TRK_HUNT_EV_START);
}

void trk_TableHuntStop() {
  if (!g.initialised) SYS_FATAL(TRK_FATAL_TABLE_HUNT_UNINITIALISED, 1);
  PostEvent(TRK_HUNT_EV_STOP);
}

uint32_t trk_TableHuntMode() { return g.v.requestedMode; }

// A start still in the queue counts: a stop asked for meanwhile must reach
// the hunt that start begins.
bool trk_TableHuntActive() {
  return g.initialised &&
         (!sm_CellStarted(&g.machine) || g.machine.state != TRK_HUNT_IDLE || g.startsPosted != 0);
}

void trk_TableHuntEvent(uint32_t e) { PostEvent(e); }

void trk_HuntMeasured(uint32_t ok) {
  g.v.measuring = 0;
  if (g.machine.state == TRK_HUNT_STOPPING) {
    Finish(TRK_SEARCH_STOPPED);
    return;
  }
  if (ok == 0) {
    PassWithoutSite();
    return;
  }
  if (g.v.activeMode != kExtended || trk_CountGoodCandidates() != 0) {
    Finish(TRK_SEARCH_FOUND);
    return;
  }
  // Mode 0 without good candidates: the second such measurement gives up.
  if (++g.v.emptyPasses >= 2) {
    g.v.emptyPasses = 0;
    Finish(TRK_SEARCH_NOT_FOUND);
    return;
  }
  Finish(TRK_SEARCH_FOUND);
}

TableHuntView* trk_TableHuntTestEdit() { return &g.v; }
uint32_t trk_TableHuntTestState() { return g.machine.state; }

void trk_TableHuntPowerUp() { g = {}; }
void trk_TableHuntTestPowerUp() { trk_TableHuntPowerUp(); }
