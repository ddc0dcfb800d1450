#include "cp/scan/channel_sweep.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/rf_owner_requests.h"

namespace {

// A sweep record: the receive-only configuration the channel link takes for
// the current entry.
struct SweepRecord {
  uint8_t in_use;
  ChannelConfigRecord record;
};

struct RfState {
  uint8_t owner_request;
  uint8_t test_prepared;
  uint8_t config_applied;
  uint8_t test_on;
  IotxrxRfConfig last;
};

struct Sweep {
  uint32_t state;
  uint16_t index;
  uint16_t start;
  uint16_t count;
  uint16_t passes_left;
  uint8_t restart;
  uint8_t finish_requested;
  uint8_t stop_requested;
  SweepParams params;
  SweepEntry* list;
  SweepResult* results;
  SwTimer* timer;
  SweepResultFn result_cb;
  SweepEndFn end_cb;
  SweepFinishFn finish_cb;
  SweepStopFn stop_cb;
  SweepEntryFn entry_cb;
  RfState rf;
  SweepRecord* records[2];
};

Sweep g;
// The one-shot that runs once the sweep is idle (cp_ChannelSweepWhenIdle).
SweepWhenIdleFn g_when_idle;

void RunWhenIdle() {
  if (g.state != CP_SWEEP_IDLE || g_when_idle == nullptr) return;
  const SweepWhenIdleFn fn = g_when_idle;
  g_when_idle = nullptr;
  fn();
}

// The stop and end as posted: what they call is fixed when they are posted.
struct PostedStop {
  uint8_t code;
  uint16_t index;
  int16_t strength;
  SweepStopFn stop_cb;
  SweepResultFn result_cb;
};
struct PostedEnd {
  uint8_t code;
  uint8_t finish_requested;
  uint16_t index;
  int16_t strength;
  SweepResultFn result_cb;
  SweepEndFn end_cb;
  SweepFinishFn finish_cb;
};

void Step();
void RunningStep();
void Stop(uint8_t code);
void Finish(uint8_t code);

int16_t CurrentStrength() { return g.results != nullptr ? g.results[g.index].strength : CP_SWEEP_NO_STRENGTH; }

void ResetResult(SweepResult* r) { *r = SweepResult{0, CP_SWEEP_NO_STRENGTH, 0, 0}; }

void ClearDone() {
  for (uint16_t i = 0; i < g.count; i++) g.results[i].done = 0;
}

bool AnyEnabled() {
  for (uint16_t i = 0; i < g.count; i++) {
    if (g.list[i].enabled != 0) return true;
  }
  return false;
}

bool AnyToVisit() {
  for (uint16_t i = 0; i < g.count; i++) {
    if (g.list[i].enabled != 0 && g.results[i].done == 0) return true;
  }
  return false;
}

// A disabled start entry becomes the first enabled one (when there is one).
uint16_t ResolveStart(uint32_t index) {
  if (index >= g.count) SYS_FATAL(index, g.count);
  if (g.list[index].enabled != 0) return static_cast<uint16_t>(index);
  for (uint16_t i = 0; i < g.count; i++) {
    if (g.list[i].enabled != 0) return i;
  }
  return static_cast<uint16_t>(index);
}

uint16_t NextToVisit(uint16_t from) {
  if (g.results[g.start].done == 0) return g.start;
  for (uint16_t k = 1; k <= g.count; k++) {
    const uint16_t i = static_cast<uint16_t>((from + k) % g.count);
    if (g.list[i].enabled != 0 && g.results[i].done == 0) return i;
  }
  for (uint16_t k = 1; k <= g.count; k++) {
    const uint16_t i = static_cast<uint16_t>((from + k) % g.count);
    if (g.list[i].enabled != 0) return i;
  }
  return from;
}

void TimerStop() {
  if (g.timer != nullptr) (void)sys_TimerStop(g.timer);
}

void Complete(uint16_t index, uint32_t activity) {
  g.results[index].done = 1;
  g.results[index].activity = activity;
  if (g.entry_cb != nullptr) g.entry_cb(index);
}

void MoveOn() {
  g.index = NextToVisit(g.index);
  Step();
}

// ---- RF state ---------------------------------------------------------------------------

void LevelReportOnCp(void* args);
void LevelReport(int16_t signal, uint32_t frequency, uint32_t kind, uint32_t state) {
  auto* words = static_cast<uint32_t*>(sys_PostCall(TASK_CP, LevelReportOnCp, 16));
  words[0] = static_cast<uint32_t>(static_cast<int32_t>(signal));
  words[1] = frequency;
  words[2] = kind;
  words[3] = state;
  sys_PostCommit(TASK_CP);
}

void RfOwnerOnCp(void* args);
void RfOwner(const uint8_t* activity) {
  auto* b = static_cast<uint8_t*>(sys_PostCall(TASK_CP, RfOwnerOnCp, 1));
  b[0] = *activity;
  sys_PostCommit(TASK_CP);
}

void MakeOwnerRequest() {
  if (g.rf.owner_request != 0) return;
  iotxrx_SetOwnerRequest(LevelReport, 0, 6, 0);
  g.rf.owner_request = 1;
}

void PrepareAudioTest() {
  iotxrx_StartSignalReports();
  g.rf.test_prepared = 1;
}

void AudioTestOn() {
  iotxrx_AudioTestOn();
  g.rf.test_on = 1;
}

void AudioTestOff() {
  iotxrx_AudioTestOff();
  g.rf.test_on = 0;
}

// The RF configuration of the current entry: kind RF parameter A, index the
// modem index, value RF parameter B. One outside RF control's ranges would
// stop the radio there: it is logged and not applied.
void ApplyRfConfig() {
  MakeOwnerRequest();
  if (g.params.use_rf_activity == 0) return;
  const SweepEntry& e = g.list[g.index];
  const IotxrxRfConfig c{e.rf_param_a, e.modem_index, e.rf_param_b};
  if (g.rf.config_applied != 0 && c.kind == g.rf.last.kind && c.index == g.rf.last.index &&
      c.value == g.rf.last.value) {
    return;
  }
  if (!iotxrx_RfConfigInRange(c.kind, c.index, c.value)) {
    log_Error(CP_LINE_SWEEP_RF_RANGE, HAL_HERE(), c.kind << 16 | c.index, c.value);
    return;
  }
  iotxrx_SetRfConfig(c.kind, c.index, c.value);
  iotxrx_AddRfOwner(RfOwner);
  g.rf.last = c;
  g.rf.config_applied = 1;
}

// ---- Measurement and decision ---------------------------------------------------------

void Measure() {
  SweepResult& r = g.results[g.index];
  r.strength = CP_SWEEP_NO_STRENGTH;
  if (g.params.measure_strength != 0) {
    MakeOwnerRequest();
    if (g.rf.test_prepared == 0) PrepareAudioTest();
    uint8_t level[2] = {};
    if (iotxrx_QueryDsp39(level) == 0) r.strength = static_cast<int16_t>(level[0] << 8 | level[1]);
  }
  r.activity = 0;
  if (g.params.use_rf_activity != 0) {
    ApplyRfConfig();
    if (g.rf.test_on == 0) AudioTestOn();
    uint8_t open = 0;
    if (iotxrx_GetSquelch(&open) == 0) r.activity = open != 0 ? 1 : 2;
  }
}

// Returns false when the current entry is undecided.
bool Decide() {
  const uint16_t i = g.index;
  const SweepResult& r = g.results[i];
  if (g.params.measure_strength != 0 && r.strength == CP_SWEEP_NO_STRENGTH) return false;
  if (g.params.use_rf_activity != 0 && r.activity == 0) return false;
  const int16_t threshold =
      g.params.use_entry_threshold != 0 ? cp_SignalMonitorThreshold(g.list[i].rf_param_b) : g.params.threshold;
  const bool above = threshold != CP_SWEEP_NO_STRENGTH && r.strength > threshold;
  const bool qualifies = above || r.activity == 1;
  Complete(i, qualifies ? 1 : 2);
  if (above) {
    Finish(2);
  } else if (qualifies && g.result_cb != nullptr) {
    Stop(1);
  } else if (g.state == CP_SWEEP_RUNNING) {
    MoveOn();
  } else if (g.state == CP_SWEEP_STOPPED) {
    RunningStep();
  }
  return true;
}

void LevelReportOnCp(void* args) {
  if (g.state != CP_SWEEP_RUNNING) return;
  const auto* words = static_cast<const uint32_t*>(args);
  g.results[g.index].strength = static_cast<int16_t>(words[0]);
  (void)Decide();
}

void RfOwnerOnCp(void* args) {
  if (g.state != CP_SWEEP_RUNNING) return;
  g.results[g.index].activity = *static_cast<const uint8_t*>(args) == 1 ? 1 : 2;
  (void)Decide();
}

// ---- Timer -------------------------------------------------------------------------------

void TimerOnCp(void*) {
  if (g.timer != nullptr && g.timer->state == SW_TIMER_RUNNING) {
    // Posted before the timer was started again: stale.
    log_Error(CP_LINE_SWEEP_STALE_TIMER, HAL_HERE(), g.state, g.index);
    return;
  }
  if (g.state == CP_SWEEP_SWITCHING) SYS_FATAL(g.state, g.index);
  if (g.state != CP_SWEEP_RUNNING) return;
  // An entry a measurement completed meanwhile is not completed again.
  if (g.results[g.index].done == 0) Complete(g.index, 2);
  MoveOn();
}

void TimerExpired() { sys_PostCallNoArgs(TASK_CP, TimerOnCp); }

void TimerStart(uint32_t ms) {
  if (g.timer == nullptr) g.timer = sys_TimerCreate(TimerExpired);
  sys_TimerStart(g.timer, ms);
}

// ---- Owner -------------------------------------------------------------------------------

void RecordFatal() { SYS_FATAL(0, 0); }  // a sweep never transmits
void RecordNothing() {}

// In record-operation order: activity_reset, activity_arm, idle,
// activity_stop, transmit_begin, transmit_end, link_lost.
const ConvStateHooks kSweepRecordOps{&RecordNothing, &RecordNothing, &RecordNothing, &RecordFatal,
                                     &RecordFatal,   &RecordFatal,   &RecordFatal};

ChannelConfigRecord* GetConfig() {
  SweepRecord* free_record = nullptr;
  for (int i = 1; i >= 0 && free_record == nullptr; i--) {
    if (g.records[i] == nullptr) {
      g.records[i] = static_cast<SweepRecord*>(sys_Malloc(sizeof(SweepRecord)));
      g.records[i]->in_use = 0;
    }
    if (g.records[i]->in_use == 0) free_record = g.records[i];
  }
  if (free_record == nullptr) SYS_FATAL(2, 0);
  const SweepEntry& e = g.list[g.index];
  free_record->in_use = 1;
  ChannelConfigRecord& r = free_record->record;
  r = ChannelConfigRecord{};
  r.kind = e.channel_kind;
  r.modem_index = e.modem_index;
  r.rx_frequency = e.rx_frequency;
  r.rx_option1 = e.rx_option1;
  r.rx_option2 = e.rx_option2;
  r.has_tx = 1;
  r.self = &r;
  r.conv_hooks = &kSweepRecordOps;
  return &r;
}

void Prepare(ChannelConfigRecord* record) {
  if (record == nullptr) log_Error(CP_LINE_SWEEP_NO_RECORD, HAL_HERE(), 2, 0);
  ApplyRfConfig();
}

void Running(ChannelConfigRecord* record) {
  if (record == nullptr) log_Error(CP_LINE_SWEEP_NO_RECORD, HAL_HERE(), 3, 0);
  PrepareAudioTest();
  if (g.params.use_rf_activity != 0) AudioTestOn();
  if (g.state != CP_SWEEP_SWITCHING) SYS_FATAL(g.state, 1);
  RunningStep();
}

uint32_t Handover(ChannelConfigRecord*, ChannelOwnerDoneFn done) {
  if (done == nullptr) log_Error(CP_LINE_SWEEP_NO_DONE, HAL_HERE(), 0, 0);
  AudioTestOff();
  return 1;
}

// A record the channel link still holds (taken just before the sweep ended)
// stays until its own release.
void FreeRecords() {
  for (SweepRecord*& r : g.records) {
    if (r == nullptr || r->in_use != 0) continue;
    sys_Free(r);
    r = nullptr;
  }
}

void ReleaseConfig(ChannelConfigRecord* record) {
  if (record == nullptr) {
    log_Error(CP_LINE_SWEEP_NO_RECORD, HAL_HERE(), 5, 0);
    return;
  }
  SweepRecord* owner = nullptr;
  for (SweepRecord* r : g.records) {
    if (r != nullptr && &r->record == record) owner = r;
  }
  if (owner == nullptr) SYS_FATAL(5, 0);
  owner->in_use = 0;
  if (g.state == CP_SWEEP_IDLE) FreeRecords();
}

const ChannelOwnerOps kSweepOwnerOps{nullptr, &GetConfig, &Prepare, &Running, &Handover, &ReleaseConfig};

// ---- Steps -------------------------------------------------------------------------------

void WaitOnIdle(void*) {
  if (g.state == CP_SWEEP_WAITING) Step();
}

void WaitForQuiet() {
  if (g.state != CP_SWEEP_SWITCHING) return;
  g.state = CP_SWEEP_WAITING;
  sys_RunWhenIdle(WaitOnIdle, nullptr);
}

void Step() {
  g.state = CP_SWEEP_SWITCHING;
  g.restart = 0;
  TimerStop();
  if (AnyToVisit()) {
    ResetResult(&g.results[g.index]);
    if (cp_RegisterChannelOwner(0, &kSweepOwnerOps) != 0) SYS_FATAL(g.index, 0);
    TimerStart(CP_SWEEP_SWITCH_MS);
    return;
  }
  // Without any enabled entry a new pass would find none again, for ever.
  if (!AnyEnabled() || g.passes_left == 1) {
    Finish(1);
    return;
  }
  if (g.passes_left != 0) g.passes_left--;
  ClearDone();
  WaitForQuiet();
}

void Restart() {
  g.restart = 1;
  g.finish_requested = 0;
  g.stop_requested = 0;
  if (g.state == CP_SWEEP_SWITCHING) return;
  g.index = g.start;
  Step();
}

void RunningStep() {
  g.state = CP_SWEEP_RUNNING;
  TimerStop();
  if (g.restart != 0) {
    Restart();
    return;
  }
  if (g.stop_requested != 0) {
    Stop(0);
  } else if (g.finish_requested != 0) {
    Finish(0);
  } else {
    TimerStart(CP_SWEEP_DWELL_MS);
  }
}

void StopOnCp(void* args) {
  PostedStop p;
  memcpy(&p, args, sizeof p);
  if (p.code == 0) {
    g.stop_requested = 0;
    if (p.stop_cb != nullptr) p.stop_cb();
  } else if (p.result_cb != nullptr) {
    p.result_cb(p.index, p.strength);
  }
}

void Stop(uint8_t code) {
  if (code > 1) SYS_FATAL(code, 1);
  if (code == 0) g.stop_requested = 1;
  if (g.state == CP_SWEEP_IDLE) SYS_FATAL(g.state, code);
  if (g.state == CP_SWEEP_SWITCHING) return;  // the running step takes it up
  g.state = CP_SWEEP_STOPPED;
  TimerStop();
  const PostedStop p{code, g.index, CurrentStrength(), g.stop_cb, g.result_cb};
  memcpy(sys_PostCall(TASK_CP, StopOnCp, sizeof p), &p, sizeof p);
  sys_PostCommit(TASK_CP);
}

void EndOnCp(void* args) {
  PostedEnd p;
  memcpy(&p, args, sizeof p);
  if (p.code == 2 && p.result_cb != nullptr) p.result_cb(p.index, p.strength);
  if (p.code != 0 && p.end_cb != nullptr) p.end_cb();
  if (p.finish_requested != 0 && p.finish_cb != nullptr) p.finish_cb();
  RunWhenIdle();
}

void Finish(uint8_t code) {
  if (code > 2) SYS_FATAL(code, 2);
  if (code == 0) g.finish_requested = 1;
  g.restart = 0;
  g.stop_requested = 0;
  if (g.state == CP_SWEEP_SWITCHING && code != 1) return;  // the running step takes it up
  const PostedEnd p{code, g.finish_requested, g.index, CurrentStrength(), g.result_cb, g.end_cb, g.finish_cb};
  g.finish_requested = 0;
  g.state = CP_SWEEP_IDLE;
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  if (g.list != nullptr) sys_Free(g.list);
  g.list = nullptr;
  g.results = nullptr;
  memcpy(sys_PostCall(TASK_CP, EndOnCp, sizeof p), &p, sizeof p);
  sys_PostCommit(TASK_CP);
}

void TakeSettings(const SweepParams& params) {
  g.params = params;
  g.params.threshold = static_cast<int16_t>(params.threshold * 10);
  g.passes_left = params.passes;
}

}  // namespace

uint32_t cp_ChannelSweepStart(const SweepParams& params, uint16_t count, const SweepEntry* entries,
                              SweepResult* results, SweepResultFn result_cb, SweepEndFn end_cb, SweepEntryFn entry_cb) {
  if (g.state != CP_SWEEP_IDLE) return CP_SWEEP_ERR_ACTIVE;
  if (count == 0) return CP_SWEEP_ERR_COUNT;
  if (g.list != nullptr) return CP_SWEEP_ERR_LIST_HELD;
  if (g.results != nullptr) return CP_SWEEP_ERR_RESULTS_HELD;
  if (cp_IsChannelLinkBusy()) return CP_SWEEP_ERR_LINK_BUSY;
  if (cp_IsChannelModeBusy()) return CP_SWEEP_ERR_MODE_BUSY;
  TakeSettings(params);
  g.count = count;
  g.rf = RfState{};
  g.list = static_cast<SweepEntry*>(sys_Malloc(sizeof(SweepEntry) * count));
  memcpy(g.list, entries, sizeof(SweepEntry) * count);
  g.results = results;
  for (uint16_t i = 0; i < count; i++) ResetResult(&g.results[i]);
  g.result_cb = result_cb;
  g.end_cb = end_cb;
  g.entry_cb = entry_cb;
  g.finish_cb = nullptr;
  g.stop_cb = nullptr;
  if (g.timer == nullptr) g.timer = sys_TimerCreate(TimerExpired);
  g.start = ResolveStart(params.start);
  Restart();
  return 0;
}

bool cp_ChannelSweepContinue(const SweepControl& control, const SweepParams& params, SweepResultFn result_cb,
                             SweepEndFn end_cb, SweepEntryFn entry_cb) {
  if (g.state != CP_SWEEP_STOPPED || cp_IsChannelModeBusy() || cp_IsChannelLinkBusy() || g.list == nullptr) {
    return false;
  }
  if (control.how > 4) SYS_FATAL(control.how, 4);
  if (control.apply != 0) {
    TakeSettings(params);
    g.rf.config_applied = 0;
    ApplyRfConfig();
    if (g.params.use_rf_activity != 0) {
      AudioTestOn();
    } else {
      AudioTestOff();
      iotxrx_RemoveRfOwner(RfOwner);
    }
  }
  if (control.replace_result != 0) g.result_cb = result_cb;
  if (control.replace_end != 0) g.end_cb = end_cb;
  if (control.replace_entry != 0) g.entry_cb = entry_cb;
  if (control.clear_done != 0) ClearDone();
  const uint32_t next = (g.index + 1u) % g.count;
  if (control.how <= 2) {
    const uint32_t at = control.how == 0 ? 0 : control.how == 1 ? g.index : next;
    g.start = ResolveStart(at);
    g.restart = 0;
    g.finish_requested = 0;
    g.stop_requested = 0;
    g.index = NextToVisit(g.start);
    Step();
    return true;
  }
  const uint32_t at = control.how == 3 ? next : control.apply != 0 ? params.start : 0;
  g.index = ResolveStart(at);
  Measure();
  if (!Decide()) MoveOn();
  return true;
}

void cp_ChannelSweepStop(uint8_t code) { Stop(code); }

void cp_ChannelSweepFinish(uint8_t code) { Finish(code); }

void cp_ChannelSweepAbort(SweepFinishFn finish_cb) {
  g.finish_cb = finish_cb;
  Finish(0);
}

void cp_ChannelSweepWhenIdle(SweepWhenIdleFn fn) {
  if (g_when_idle != nullptr) log_Error(CP_LINE_SWEEP_WHEN_IDLE_REPLACED, HAL_HERE(), 0, 0);
  g_when_idle = fn;
  RunWhenIdle();
}

uint32_t cp_ChannelSweepActive() { return g.state != CP_SWEEP_IDLE ? 1 : 0; }
uint32_t cp_ChannelSweepStopped() { return g.state == CP_SWEEP_STOPPED ? 1 : 0; }
uint32_t cp_ChannelSweepRunning() { return g.state == CP_SWEEP_RUNNING ? 1 : 0; }

uint32_t cp_ChannelSweepStatusWord() {
  return (g.count & 0xFu) << 12 | (g.passes_left & 0xFu) << 8 | (g.state & 0xFFu) | (g.start & 0xFu) << 16 |
         (g.index & 0xFu) << 20 | uint32_t{g.restart != 0} << 28 | uint32_t{g.finish_requested != 0} << 29 |
         uint32_t{g.stop_requested != 0} << 30 | uint32_t{g.timer != nullptr} << 31;
}

// A fresh start-up: whatever the last run held went with it.
void cp_ChannelSweepInit() {
  g = Sweep{};
  g_when_idle = nullptr;
}

uint32_t cp_ChannelSweepStateGet() { return g.state; }
uint16_t cp_ChannelSweepIndexGet() { return g.index; }
void cp_ChannelSweepTestStateSet(uint32_t state) { g.state = state; }
