#include "cp/scan/vote_sample.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/core/cp_messages.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_lines.h"
#include "cp/scan/scan_reports.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_channel.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_scan.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"

namespace {

constexpr uint32_t kFieldDwell = 0x11014;        // tens of ms
constexpr uint32_t kFieldThresholdOn = 0x11022;  // 1: on
constexpr uint32_t kFieldThreshold = 0x11023;    // signed, tenths of the DSP level unit x 10
constexpr int16_t kThresholdSuspect = -499;      // levels from here on are logged
constexpr uint32_t kSession = 0;
constexpr uint32_t kSample = 1;
constexpr uint32_t kChannel = 2;
constexpr uint32_t kStates = 23;
constexpr uint32_t kFirstEvent = 5;
constexpr uint32_t kEvents = 19;  // 5..23
constexpr uint32_t kInhibitBit = 8;
constexpr uint32_t kStepMs = 750;
constexpr uint32_t kPauseMs = 100;
constexpr int16_t kNoThreshold = -200;
constexpr uint32_t kSweepRefused = 0x125;
constexpr uint16_t kRepPass = CP_SCAN_REP_PASS;

struct VoteSample {
  uint32_t state;
  uint8_t recording;
  uint16_t dwell_ms;
  uint8_t threshold_on;
  int16_t threshold;
  uint16_t current;
  VoteChannelTuning tuning;
  uint8_t signal_seen;
  uint8_t valid;
  int16_t level;
  uint8_t above;
  uint32_t signal_class;
  uint32_t dwell_class;
};

struct State {
  VoteSample* rec;
  SwTimer* dwell;
  SwTimer* step;
  uint8_t sweeping;  // a sweep this machine started or continued may run
};
State g;

void DwellExpiry() { cp_SendWords(TASK_CP, CP_MSG_VOTE_SAMPLE_DWELL, nullptr, 0); }
void StepExpiry() { cp_SendWords(TASK_CP, CP_MSG_VOTE_SAMPLE_STEP, nullptr, 0); }

// The DSP's level, or `failed` when it gives none.
int16_t Level(int16_t failed) {
  uint8_t b[2] = {0, 0};
  if (iotxrx_QueryDsp39(b) != 0) return failed;
  return static_cast<int16_t>(b[0] << 8 | b[1]);
}

VoteSample& Need() {
  if (g.rec == nullptr) SYS_FATAL(0, kStates);
  return *g.rec;
}

bool Handover() { return cp_ConvScanVoteHandoverGet() != 0; }
bool DigitalPreamble() { return cp_VoteNoDigitalPreamble() == 0; }
void Post(uint32_t machine, uint32_t event) { (void)cp_VoteEventPost(machine, event); }
void PostNext(uint32_t event) { (void)cp_VoteEventPostNext(kSample, event); }

// 1: no decodable signal, 2: the preferred kind, 3: the other decodable kind.
uint32_t SignalClass() {
  const uint32_t kind = cp_VoteSignalKindGet();
  return kind == 1 ? 2 : kind == 2 ? 3 : 1;
}

// Tunes the current member with its sampling (or measuring) request; a
// failed tune is taken up as event 10.
void Tune(bool sampling) {
  VoteSample& r = *g.rec;
  r.tuning = cp_VoteSampleTuningBuild(r.current, sampling);
  if (!cp_VoteMemberTune(r.current, &r.tuning)) Post(kSample, 10);
}

// Stores the current member's sample and writes its event line.
void StoreSample(bool line) {
  const VoteSample& r = *g.rec;
  cp_VoteMemberSampleSet(r.current, r.valid, r.level);
  if (line) cp_ScanLineVoted(r.current, r.signal_class, r.level);
}

void Forget() {
  VoteSample& r = *g.rec;
  r.signal_seen = 0;
  r.valid = 0;
  r.above = 0;
  r.signal_class = 0;
  r.level = VOTE_NO_LEVEL;
}

void Start(const SweepParams& params, SweepResultFn result, SweepEndFn end) {
  const uint32_t err = cp_ChannelSweepStart(params, cp_VoteListCountGet(), cp_VoteMeasureTableGet(),
                                            cp_VoteResultTableGet(), result, end, cp_VoteSampleSweepEntry);
  if (err != 0) SYS_FATAL(err, kSweepRefused);
  g.sweeping = 1;
}

void Continue(const SweepControl& control, const SweepParams& params, SweepResultFn result, SweepEndFn end) {
  if (!cp_ChannelSweepContinue(control, params, result, end, cp_VoteSampleSweepEntry))
    SYS_FATAL(control.how, kSweepRefused);
  g.sweeping = 1;
}

void SweepAborted() {
  Post(kSample, 8);
  cp_VoteEventRun();
}

// ---- Entry handlers ----------------------------------------------------------------

void EnterNothing() {}

void EnterAbort() {
  if (cp_VoteFullPreamble() != 0) return;
  if (cp_ChannelSweepActive() == 0) return;
  g.sweeping = 0;
  cp_ChannelSweepAbort(SweepAborted);
}

void EnterHandOver() {
  sys_TimerStopIfActive(g.step);
  Post(kChannel, 29);
}

void EnterWaiting() {
  VoteSample& r = *g.rec;
  r.current = cp_VoteListCurrentGet();
  r.dwell_class = 0;
}

// A pass over the members: the sweep visits them without a digital
// preamble, else they are tuned one after the other from the first.
void EnterPass() {
  VoteSample& r = *g.rec;
  sys_TimerStopIfActive(g.step);
  cp_VoteCallLandingClear();
  cp_VoteVisitedClear();
  if (!DigitalPreamble()) {
    cp_VoteListenersSet(true);
    cp_VoteMeasureEnableAll();
    const SweepParams params{0, 0, 1, kNoThreshold, 0, 0};
    if (cp_ChannelSweepStopped() != 0) {
      Continue({1, 1, 1, 1, 1, 0}, params, cp_VoteSampleSweepResult, nullptr);
    } else {
      Start(params, cp_VoteSampleSweepResult, nullptr);
    }
    Post(kSample, 7);
  } else {
    cp_VoteListenersSet(false);
    cp_VoteListFirstUsable(&r.current);
    r.signal_seen = 0;
    Tune(true);
  }
  cp_ScanReportSend(kRepPass, {});
}

void EnterNextMember() {
  VoteSample& r = *g.rec;
  cp_HwFlagsInhibit(kInhibitBit, 1);
  sys_TimerStopIfActive(g.step);
  (void)cp_VoteListNextUnvisited(&r.current);
  r.signal_seen = 0;
  Tune(true);
}

void EnterStep() {
  sys_TimerStart(g.step, kStepMs);
  cp_ScanLineRate();
}

void EnterClearCurrent() { cp_VoteListCurrentClear(); }

// Activity found: with a kind-2 signal on a digital preamble the member is
// measured at once and ranked; otherwise the dwell runs first.
void EnterDwell() {
  VoteSample& r = *g.rec;
  cp_ScanLineVoteTime(true);
  sys_TimerStopIfActive(g.step);
  r.dwell_class = SignalClass();
  if (r.dwell_class == 3 && DigitalPreamble()) {
    cp_VoteSamplesClear();
    (void)cp_VoteSampleMeasure();
    StoreSample(true);
    PostNext(19);
    return;
  }
  if (r.dwell_ms == 0) {
    Post(kSample, 21);
    return;
  }
  sys_TimerStart(g.dwell, r.dwell_ms);
}

// The dwell is over: every usable member is measured. Without a full
// preamble the sweep measures them (the current member first, or directly
// when the DSP gives its level); with a full one they are tuned in turn.
void EnterMeasure() {
  VoteSample& r = *g.rec;
  cp_ScanLineVoteTime(true);
  sys_TimerStopIfActive(g.step);
  cp_VoteSamplesClear();
  if (cp_VoteFullPreamble() != 0) {
    cp_VoteListenersSet(false);
    cp_VoteListPositionSet(r.current, &r.current);
    Forget();
    PostNext(11);
    return;
  }
  const int16_t threshold = r.threshold_on != 0 ? static_cast<int16_t>(r.threshold / 10) : kNoThreshold;
  const SweepParams params{1, 1, 1, threshold, 0, cp_VoteChannelCurrentGet()};
  cp_VoteListenersSet(true);
  cp_VoteMeasureEnableAll();
  if (!DigitalPreamble() && cp_ChannelSweepStopped() != 0) {
    Continue({1, 1, 1, 1, 1, 4}, params, nullptr, cp_VoteSampleSweepEnd);
    Post(kSample, 7);
    return;
  }
  uint8_t b[2] = {0, 0};
  if (iotxrx_QueryDsp39(b) == 0) {
    (void)cp_VoteSampleMeasure();
    StoreSample(true);
    if (r.above != 0) {
      PostNext(19);
      return;
    }
    cp_VoteMeasureDisable(r.current);
  }
  Start(params, nullptr, cp_VoteSampleSweepEnd);
  Post(kSample, 7);
}

void EnterListen() { sys_TimerStart(g.step, kStepMs); }

void EnterSignal() {
  VoteSample& r = *g.rec;
  r.level = Level(VOTE_NO_LEVEL);
  if (r.tuning.rx.rule == 0) {
    PostNext(11);
  } else if (DigitalPreamble() && cp_VoteBetterMemberExists(r.current, r.level) != 0) {
    PostNext(16);
  }
}

void EnterMeasured() { PostNext(cp_VoteSampleMeasure() ? 11 : 16); }

// The current member's sample is kept; the next unmeasured member is tuned
// unless this one is above the threshold or none is left.
void EnterNextMeasure() {
  VoteSample& r = *g.rec;
  sys_TimerStopIfActive(g.step);
  StoreSample(false);
  if (r.above != 0 || !cp_VoteListNextUnmeasured(&r.current)) {
    PostNext(19);
    return;
  }
  Forget();
  Tune(false);
}

uint16_t FirstRanked() {
  for (uint16_t i = 0; i < cp_VoteListCountGet(); ++i)
    if (cp_VoteMemberRankGet(i) == 1) return i;
  return VOTE_NONE;
}

void EnterRank() {
  const VoteSample& r = *g.rec;
  cp_ScanLineVoteTime(false);
  cp_ScanLineChannelTime(0);
  if (Handover()) cp_VoteTimerStop();
  cp_VoteDwellStart();
  cp_VoteListRank();
  const uint16_t first = FirstRanked();
  if (first == VOTE_NONE) {
    PostNext(cp_VoteHoldPendingGet() != 0 ? 19 : 20);
    return;
  }
  cp_VoteChannelPendingSet(first);
  PostNext(19);
  if (DigitalPreamble() && first == r.current && r.dwell_class == 3) Post(kChannel, 35);
}

void EnterStopped() {
  cp_HwFlagsInhibit(kInhibitBit, 0);
  Post(kSession, 2);
}

void EnterPause() { sys_TimerStart(g.step, kPauseMs); }

void EnterStopRequest() { Post(kSession, 1); }

using Entry = void (*)();
constexpr Entry kEntry[kStates] = {
    &EnterNothing,    &EnterNothing, &EnterAbort,        &EnterHandOver,    &EnterWaiting,      &EnterPass,
    &EnterNextMember, &EnterStep,    &EnterClearCurrent, &EnterDwell,       &EnterMeasure,      &EnterListen,
    &EnterNothing,    &EnterSignal,  &EnterMeasured,     &EnterNextMeasure, &EnterClearCurrent, &EnterRank,
    &EnterAbort,      &EnterStopped, &EnterPause,        &EnterPause,       &EnterStopRequest};

// ---- Event table -------------------------------------------------------------------

// Cells: the new state, N for nothing; H marks a cell decided at run time
// (the hand-over flag or the sweep).
constexpr int8_t N = -1;
constexpr int8_t H = -2;
// Rows: states 0..22; columns: events 5..23 (15 acts apart from the table).
// clang-format off
constexpr int8_t kCells[kStates][kEvents] = {
    //         5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21  22  23
    /*  0 */ { N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N},
    /*  1 */ { 5,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N},
    /*  2 */ { N,  N,  N,  3,  3,  3,  N,  N,  N,  N,  N,  N,  3,  N,  N,  N,  N,  N,  N},
    /*  3 */ { H,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  H,  N,  N,  N,  N,  4,  N},
    /*  4 */ {10,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N},
    /*  5 */ { N,  2,  8,  N,  7, 20,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N,  N},
    /*  6 */ { N,  2,  N,  N,  7, 20,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N,  N},
    /*  7 */ { N,  3,  N,  N,  N,  N,  9,  6,  6,  N,  N,  N, 19,  N,  N,  N,  N,  N,  6},
    /*  8 */ { N,  2,  N,  N,  N,  N,  9,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N,  N},
    /*  9 */ { N,  2,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  H,  N, 17,  N, 10,  N,  N},
    /* 10 */ { N,  2, 16,  N, 11, 21, 14,  N,  N,  N,  N,  N, 18,  N, 17,  N,  N,  N,  N},
    /* 11 */ { N,  3,  N,  N,  N,  N, 12, 15, 15, 13,  N,  N, 19,  N,  N,  N,  N,  N, 15},
    /* 12 */ { N,  3,  N,  N,  N,  N,  N,  N,  N, 14,  N,  N, 19,  N,  N,  N,  N,  N, 15},
    /* 13 */ { N,  3,  N,  N,  N,  N, 14, 15, 15,  N,  N, 15, 19,  N,  N,  N,  N,  N, 15},
    /* 14 */ { N,  N,  N,  N,  N,  N, 15,  N,  N,  N,  N, 15,  N,  N,  N,  N,  N,  N,  N},
    /* 15 */ { N,  2,  N,  N, 11, 21,  N,  N,  N,  N,  N,  N, 18,  N, 17,  5,  N,  N,  N},
    /* 16 */ { N,  2,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N, 18,  N, 17,  N,  N,  N,  N},
    /* 17 */ { N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  3,  H,  N,  N,  N},
    /* 18 */ {19,  N,  N, 19, 19, 19,  N,  N,  N,  N,  N,  N,  N,  5,  N,  N,  N,  N, 19},
    /* 19 */ { N,  3,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  5,  N,  N,  N,  N,  N},
    /* 20 */ { N,  2,  N,  N,  6,  N,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N, 22},
    /* 21 */ { N,  2,  N,  N, 10,  N,  N,  N,  N,  N,  N,  N, 18,  N,  N,  N,  N,  N, 22},
    /* 22 */ { N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N, 19,  N,  N,  N,  N,  N,  N},
};
// clang-format on

int8_t Cell(uint32_t state, uint32_t event) {
  const int8_t cell = kCells[state][event - kFirstEvent];
  if (cell != H) return cell;
  if (state == 3 && event == 5) return Handover() ? 22 : 5;
  if (state == 3) return Handover() ? 19 : N;  // event 17
  if (state == 9) return !DigitalPreamble() && cp_ChannelSweepActive() != 0 ? 18 : 19;
  return Handover() ? 22 : 5;  // state 17, event 20
}

// The lines and result records written before a move on events 11-13 and
// 16.
void Lines(uint32_t state, uint32_t event) {
  VoteSample& r = *g.rec;
  const uint16_t m = r.current;
  if (event == 11) {
    if (state == 7) cp_ScanLinePeriodic(m, true, true);
    if (state == 14) cp_ScanLineVoted(m, r.signal_class, r.level);
    return;
  }
  if (event == 16) {
    if (state == 13) cp_ScanLineSignalDsp(m);
    if (state == 14) cp_ScanLineVoted(m, r.signal_class, r.level);
    return;
  }
  if (event != 12 && event != 13) return;
  const bool signal = event == 12;
  if (state == 7) {
    cp_ScanLinePeriodic(m, signal, false);
  } else if (state == 11) {
    if (signal) {
      cp_ScanLineSignalDsp(m);
    } else {
      cp_ScanLineNoSignalDsp(m);
    }
  } else if (signal) {
    cp_ScanLineSignal(m, r.level);
  } else {
    cp_ScanLineNoSignal(m, r.level);
  }
  if (r.recording != 0) cp_VoteMemberResultRecord(m, false, r.signal_seen != 0);
}

}  // namespace

void cp_VoteSampleCreate() {
  if (g.rec == nullptr) g.rec = static_cast<VoteSample*>(sys_Malloc(sizeof(VoteSample)));
  VoteSample& r = *g.rec;
  r = VoteSample{};
  r.recording = static_cast<uint8_t>(cp_VoteSampleRecordingGet());
  r.dwell_ms = static_cast<uint16_t>(cp_VoteListFieldGet(kFieldDwell) * 10);
  r.threshold_on = cp_VoteListFieldGet(kFieldThresholdOn) == 1 ? 1 : 0;
  r.threshold = static_cast<int16_t>(cp_VoteListFieldGetSigned(kFieldThreshold) * 10);
  if (r.threshold >= kThresholdSuspect)
    log_Error(CP_LOG_VOTE_THRESHOLD, HAL_HERE(), static_cast<uint32_t>(r.threshold), 0);
  r.level = VOTE_NO_LEVEL;
  r.current = VOTE_NONE;
  (void)sys_TimerEnsureFn(&g.dwell, DwellExpiry);
  (void)sys_TimerEnsureFn(&g.step, StepExpiry);
  r.state = 1;
}

void cp_VoteSampleFree() {
  // A sweep still running writes into the vote list's result table, which
  // the session frees with the list: it ends here (a stop without the
  // machine's own stop states, such as a new selection during a handover).
  if (g.sweeping != 0 && cp_ChannelSweepActive() != 0) cp_ChannelSweepAbort(nullptr);
  g.sweeping = 0;
  if (g.dwell != nullptr) sys_TimerDelete(&g.dwell);
  if (g.step != nullptr) sys_TimerDelete(&g.step);
  sys_Free(g.rec);
  g.rec = nullptr;
}

void cp_VoteSampleEvent(uint32_t event) {
  cp_VoteScanNote("sample", event);
  if (event < kFirstEvent || event >= kFirstEvent + kEvents) return;
  VoteSample& r = Need();
  const uint32_t state = r.state;
  if (state >= kStates) SYS_FATAL(state, kStates);
  if (event == 19 && Handover()) cp_VoteTimerStop();
  if (event == 15) {
    if ((state == 7 || state == 11 || state == 13) && cp_VoteSampleIgnoreMatch(r.current) != 0) PostNext(13);
    return;
  }
  const int8_t cell = Cell(state, event);
  if (cell == N) return;
  // An activity report before the sweep stopped on any member (someone
  // keying up as the scan starts) has no member to measure: the sweep goes
  // on and finds the active member itself.
  if ((event == 11 || event == 12 || event == 13) && r.current >= VOTE_LIST_CAPACITY) {
    log_Error(CP_LOG_VOTE_NO_CURRENT, HAL_HERE(), state, event);
    return;
  }
  Lines(state, event);
  if (event == 5 && state == 1 && Handover()) cp_VoteTimerStart();
  cp_VoteSampleStateSet(static_cast<uint32_t>(cell));
}

void cp_VoteSampleStateSet(uint32_t state) {
  if (state >= kStates) SYS_FATAL(state, kStates);
  Need().state = state;
  kEntry[state]();
}

bool cp_VoteSampleMeasure() {
  VoteSample& r = Need();
  r.valid = 1;
  r.signal_class = SignalClass();
  r.level = Level(VOTE_NO_LEVEL);
  if (r.level == VOTE_NO_LEVEL) log_Error(CP_LOG_VOTE_SAMPLE_NO_LEVEL, HAL_HERE(), r.current, r.state);
  r.above = r.threshold_on != 0 && r.level > r.threshold ? 1 : 0;
  return cp_VoteBetterMemberExists(r.current, r.level) == 0;
}

void cp_VoteSampleSweepResult(uint16_t index, int16_t) {
  if (g.rec == nullptr || g.rec->state != 8) return;
  if (cp_VoteSampleIgnoreMatch(index) == 0) {
    g.rec->current = index;
    Post(kSample, 11);
    cp_VoteEventRun();
    return;
  }
  // An ignored member inside its window: go on at the entry after it.
  const SweepControl next{0, 0, 0, 0, 0, 2};
  const SweepParams params{0, 0, 0, kNoThreshold, 0, 0};
  if (!cp_ChannelSweepContinue(next, params, nullptr, nullptr, nullptr)) SYS_FATAL(index, kSweepRefused);
}

void cp_VoteSampleSweepEntry(uint16_t index) {
  if (g.rec == nullptr) return;
  const uint32_t state = g.rec->state;
  if (state != 8 && state != 10 && state != 16) return;
  if (state != 8) cp_VoteMemberResultCopy(index);
  const uint32_t value = !cp_VoteResultActivityAny(index) ? 0 : cp_VoteResultActivityHit(index) ? 1 : 2;
  cp_VoteSignalSet(value, 0, 0);
  const bool word = cp_VoteResultWordAny(index);
  const bool one = cp_VoteResultWordOne(index);
  if (g.rec->recording != 0 && word && !one) cp_VoteMemberResultRecord(index, false, false);
  if (state == 8) {
    cp_ScanLineRate();
    cp_ScanLinePeriodic(index, word, one);
    return;
  }
  int16_t level = VOTE_NO_LEVEL;
  const bool has_level = cp_VoteResultLevelGet(index, &level);
  if (word && one) {
    if (has_level) {
      cp_ScanLineVoted(index, g.rec->signal_class, level);
    } else {
      cp_ScanLineVotedDsp(index, g.rec->signal_class);
    }
  } else if (word) {
    if (has_level) {
      cp_ScanLineSignal(index, level);
    } else {
      cp_ScanLineSignalDsp(index);
    }
  } else if (has_level) {
    cp_ScanLineNoSignal(index, level);
  } else {
    cp_ScanLineNoSignalDsp(index);
  }
}

void cp_VoteSampleSweepEnd() {
  if (g.rec == nullptr) return;
  Post(kSample, 19);
  cp_VoteEventRun();
}

void cp_VoteSampleTimerMessage(TaskMessage* m) {
  if (cp_VoteScanActive() == 0) return;
  (void)cp_VoteEventPost(kSample, m->id == CP_MSG_VOTE_SAMPLE_DWELL ? 21 : 23);
  cp_VoteEventRun();
}

void cp_VoteSampleSignalSeenSet() {
  if (g.rec != nullptr) g.rec->signal_seen = 1;
}

uint16_t cp_VoteSampleDwellGet() { return g.rec != nullptr ? g.rec->dwell_ms : 0; }

uint32_t cp_VoteSampleLevelAbove() {
  if (g.rec == nullptr) return 0;
  const int16_t level = Level(0);
  return g.rec->threshold < level ? g.rec->threshold_on : 0;
}

uint8_t cp_VoteSampleIgnoreMatch(uint16_t member) {
  int16_t ignore_level = VOTE_NO_LEVEL;
  const uint8_t ignored = cp_VoteMemberIgnoreGet(member, &ignore_level);
  if (ignored == 0 || cp_VoteSignalValueGet() != 1) return 0;
  const int16_t level = Level(VOTE_NO_LEVEL);
  const int32_t t = 10 * static_cast<int32_t>(cp_VoteIgnoreTolerance(ignore_level));
  return ignore_level - t <= level && level <= ignore_level + t ? ignored : 0;
}

VoteChannelTuning cp_VoteSampleTuningBuild(uint16_t member, bool sampling) {
  VoteChannelTuning s{};
  s.alt_request = cp_VoteMemberPenaltyEnabledGet(member);
  s.alt_value = cp_VoteMemberPenaltyGet(member);
  s.rx.rule = 2;
  s.rx.keep_trunking_quiet = 1;
  const uint32_t type = cp_VotePreambleTypeGet();
  bool split = true;
  if (sampling && (type == 2 || type == 3)) {
    s.rx.miss_delay_ms = 25;
    split = false;
  } else if (!sampling && type == 3 && g.rec != nullptr && g.rec->dwell_class == 2) {
    s.rx.miss_delay_ms = 10;
    split = false;
  }
  s.rx.carrier_hit = split ? 1 : 0;
  s.rx.no_carrier_miss = split ? 1 : 0;
  return s;
}

VoteSampleView cp_VoteSampleView() {
  if (g.rec == nullptr) return {0, 0xFFFFFFFF, 0, 0, 0, 0, 0, VOTE_NONE, 0, VOTE_NO_LEVEL, 0, 0, {}, 0, 0};
  const VoteSample& r = *g.rec;
  return {1,
          r.state,
          r.dwell_ms,
          r.threshold_on,
          r.threshold,
          r.signal_seen,
          r.dwell_class,
          r.current,
          r.valid,
          r.level,
          r.above,
          r.signal_class,
          r.tuning,
          static_cast<uint8_t>(sys_TimerActive(g.step) ? 1 : 0),
          static_cast<uint8_t>(sys_TimerActive(g.dwell) ? 1 : 0)};
}

void cp_VoteSampleTestPlace(uint8_t threshold_on, int16_t threshold) {
  if (g.rec == nullptr) {
    g.rec = static_cast<VoteSample*>(sys_Malloc(sizeof(VoteSample)));
    *g.rec = VoteSample{};
    g.rec->state = 1;
    g.rec->current = VOTE_NONE;
    g.rec->level = VOTE_NO_LEVEL;
  }
  g.rec->threshold_on = threshold_on;
  g.rec->threshold = threshold;
}

void cp_VoteSampleTestState(uint32_t state, uint16_t current, uint16_t dwell_ms, uint32_t dwell_class) {
  cp_VoteSampleTestPlace(0, 0);
  (void)sys_TimerEnsureFn(&g.dwell, DwellExpiry);
  (void)sys_TimerEnsureFn(&g.step, StepExpiry);
  g.rec->state = state;
  g.rec->current = current;
  g.rec->dwell_ms = dwell_ms;
  g.rec->dwell_class = dwell_class;
}

// The heap and the timers start fresh with the machine: nothing is freed here.
void cp_VoteSampleTestReset() { g = {}; }
