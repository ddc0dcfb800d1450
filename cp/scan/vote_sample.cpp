#include "cp/scan/vote_sample.h"

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/core/cp_messages.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_scan.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"

namespace {

constexpr uint32_t kFieldDwell = 0x11014;        // tens of ms
constexpr uint32_t kFieldThresholdOn = 0x11022;  // 1: on
constexpr uint32_t kFieldThreshold = 0x11023;    // signed, tenths of the DSP level unit x 10
constexpr int16_t kThresholdSuspect = -499;      // levels from here on are logged
constexpr uint32_t kSample = 1;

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
  if (g.dwell != nullptr) sys_TimerDelete(&g.dwell);
  if (g.step != nullptr) sys_TimerDelete(&g.step);
  sys_Free(g.rec);
  g.rec = nullptr;
}

void cp_VoteSampleEvent(uint32_t event) {
  PLACEHOLDER("cp_VoteSampleEvent");
  cp_VoteScanNote("sample", event);
  if (cp_VoteScanFake()->on_event != nullptr) cp_VoteScanFake()->on_event(kSample, event);
}

void cp_VoteSampleStateSet(uint32_t state) {
  PLACEHOLDER("cp_VoteSampleStateSet");
  if (g.rec != nullptr) g.rec->state = state;
}

bool cp_VoteSampleMeasure() {
  PLACEHOLDER("cp_VoteSampleMeasure");
  return false;
}

void cp_VoteSampleSweepResult(uint16_t) { PLACEHOLDER("cp_VoteSampleSweepResult"); }
void cp_VoteSampleSweepEntry(uint16_t) { PLACEHOLDER("cp_VoteSampleSweepEntry"); }
void cp_VoteSampleSweepEnd() { PLACEHOLDER("cp_VoteSampleSweepEnd"); }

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
  if (g.rec == nullptr) return {0, 0xFFFFFFFF, 0, 0, 0, 0, 0};
  const VoteSample& r = *g.rec;
  return {1, r.state, r.dwell_ms, r.threshold_on, r.threshold, r.signal_seen, r.dwell_class};
}

void cp_VoteSampleTestPlace(uint8_t threshold_on, int16_t threshold) {
  if (g.rec == nullptr) {
    g.rec = static_cast<VoteSample*>(sys_Malloc(sizeof(VoteSample)));
    *g.rec = VoteSample{};
    g.rec->state = 1;
  }
  g.rec->threshold_on = threshold_on;
  g.rec->threshold = threshold;
}

// The heap and the timers start fresh with the machine: nothing is freed here.
void cp_VoteSampleTestReset() { g = {}; }
