#include "cp/channel/background_sweep.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/rf_owner_requests.h"

namespace {

constexpr uint32_t kOwnerTake = 0;
constexpr uint32_t kOwnerTakeOver = 2;
constexpr uint32_t kRecordListen = 0;
constexpr uint32_t kRecordProbe = 1;
constexpr uint32_t kObserverMode = 6;
constexpr uint32_t kLinkModePhase2 = 2;
constexpr uint32_t kActiveModeP25 = 1;

struct Sweep {
  uint32_t state = CP_BSWEEP_IDLE;
  ChannelConfigRecord* record = nullptr;  // allocated on first use, kept
  uint32_t low = 0, high = 0;
  uint8_t gap = 0;
  uint32_t current = 0, origin = 0;
  uint16_t progress = 0;
  uint64_t progress_ms = 0;
  uint16_t quiet = 0;
  uint32_t result = 0;
  uint8_t stop = 0;
  uint32_t limit_ms = 0;
  SwTimer* limit_timer = nullptr;
  SwTimer* probe_timer = nullptr;
  CpSweepDoneFn done = nullptr;
  CpSweepProgressFn on_progress = nullptr;
  uint8_t started = 0;
};
Sweep g;

void Step();
void Listen();
void End();
void Report();

void Register(uint32_t type) {
  const uint32_t answer = cp_RegisterChannelOwner(type, cp_BackgroundSweepOwnerOps());
  if (answer != 0) SYS_FATAL(g.state, answer);
}

void StartLimitTimer() {
  if (sys_TimerIsRunning(g.limit_timer) == 0) sys_TimerStart(g.limit_timer, g.limit_ms);
}

// Percent of the band covered since the origin; 64-bit so that a wide band
// cannot overflow, and a span below 1024 Hz (limits not read) gives 0.
void UpdateProgress() {
  uint64_t distance = g.current >= g.origin ? static_cast<uint64_t>(g.current) - g.origin
                                            : static_cast<uint64_t>(g.current) + (g.high - g.low) - g.origin;
  uint64_t span = static_cast<uint64_t>(g.high) - g.low;
  if (g.gap != 0) {
    span = iotxrx_GetRangeSpan();
    if (distance > span) distance -= iotxrx_GetLimit74M();
  }
  const uint64_t units = span / 1024;
  const uint64_t percent = units == 0 ? 0 : (100 * (distance / 1024)) / units;
  if (percent > g.progress) {
    g.progress = static_cast<uint16_t>(percent);
    g.progress_ms = sys_NowMs();
    if (g.on_progress != nullptr) g.on_progress(g.progress);
  } else if (percent <= 1 && g.progress > 98) {
    g.progress = 0;
    g.progress_ms = sys_NowMs();
    if (g.on_progress != nullptr) g.on_progress(0);
  }
}

/// RF call-backs (IO_HI), posted to the CP task ///

struct LevelRecord {
  int16_t level;
  uint32_t frequency;
};

struct RxEventRecord {
  uint32_t reserved;
  uint32_t code;
  uint32_t value;
};

// Nothing heard here: the next step, or after ten in a row the finish. The
// report of the finish follows once the system is quiet; the state stays 7 so
// that the next run continues from here.
void Quiet() {
  g.quiet++;
  if (g.quiet < CP_SWEEP_QUIET_LIMIT) {
    Step();
    return;
  }
  g.quiet = 0;
  g.state = CP_BSWEEP_FINISHING;
  sys_RunWhenIdle([](void*) { Report(); }, nullptr);
}

void OnLevel(void* arg) {
  const auto* r = static_cast<const LevelRecord*>(arg);
  if (g.state != CP_BSWEEP_MEASURING || r->frequency != g.current) return;
  if (-static_cast<int32_t>(r->level) > trk_GetAcceptance()) {
    Quiet();
    return;
  }
  g.quiet = 0;
  g.state = CP_BSWEEP_PROBE_REQUESTED;
  Register(kOwnerTakeOver);
}

void LevelCallback(int16_t signal, uint32_t frequency, uint32_t, uint32_t) {
  auto* r = static_cast<LevelRecord*>(sys_PostCall(TASK_CP, &OnLevel, sizeof(LevelRecord)));
  r->level = signal;
  r->frequency = frequency;
  sys_PostCommit(TASK_CP);
}

// The answer to a receive restart: 0 when the receiver runs at the frequency
// (a level report follows), else the RF control refused the start (no
// frequency, or the receiver held by another client). A refused start moves
// on like a quiet reading, so that a receiver that refuses every start (no
// band limits, frequency 0) ends in the finish after ten instead of stepping
// without end.
void OnRxEvent(void* arg) {
  const auto* e = static_cast<const RxEventRecord*>(arg);
  if (e->value == 0) return;
  switch (g.state) {
    case CP_BSWEEP_IDLE:
      log_Error(CP_BSWEEP_LOG_RX_EVENT, HAL_HERE(), e->code, e->value);
      return;
    case CP_BSWEEP_LISTENING:
    case CP_BSWEEP_PROBE_REQUESTED:
      return;
    default:
      Quiet();
  }
}

void RxCallback(const RfEvent* event) {
  auto* r = static_cast<RxEventRecord*>(sys_PostCall(TASK_CP, &OnRxEvent, sizeof(RxEventRecord)));
  r->reserved = event->client;
  r->code = event->type;
  r->value = event->status;
  sys_PostCommit(TASK_CP);
}

/// Timers (timer context), posted to the CP task ///

void ProbeExpiredOnCp(void*) {
  if (g.state == CP_BSWEEP_PROBING || g.state == CP_BSWEEP_PROBING_LONG) {
    Listen();
  } else if (g.state == CP_BSWEEP_FINISHING) {
    Step();
  }
}
void ProbeExpired() { sys_PostCallNoArgs(TASK_CP, &ProbeExpiredOnCp); }

void LimitExpiredOnCp(void*) {
  g.result = 1;
  if (g.state >= CP_BSWEEP_STEPPING) g.stop = 1;
}
void LimitExpired() { sys_PostCallNoArgs(TASK_CP, &LimitExpiredOnCp); }

/// Steps ///

void Listen() {
  g.state = CP_BSWEEP_LISTENING;
  StartLimitTimer();
  if (g.stop != 0) {
    End();
    return;
  }
  Register(kOwnerTakeOver);
}

void Step() {
  g.state = CP_BSWEEP_STEPPING;
  if (g.stop != 0) {
    g.stop = 0;
    End();
    return;
  }
  g.current += CP_SWEEP_STEP_HZ;
  if (g.current > g.high) g.current = g.low;
  StartLimitTimer();
  if (g.gap != 0 && g.current > iotxrx_GetLimit776M() && g.current < iotxrx_GetLimit850M())
    g.current = iotxrx_GetLimit850M();
  UpdateProgress();
  g.state = CP_BSWEEP_MEASURING;
  cp_SetRxFrequency(g.current);
  iotxrx_RxStart(cp_GetRxClientHandle(), &RxCallback);
}

void Begin() {
  g.progress = 100;  // the first report wraps to 0
  const TrkKnownChannel* known = nullptr;
  const uint32_t count = trk_KnownChannelList(&known);
  uint32_t start = g.low;
  if (count != 0) {
    start = known[0].frequency;
    for (uint32_t i = 1; i < count; ++i)
      if (known[i].frequency < start) start = known[i].frequency;
  }
  if (start < g.low) start = g.low;
  if (start > g.high) start = g.high;
  g.current = start;
  g.origin = start;
  UpdateProgress();
  iotxrx_SetOwnerRequest(&LevelCallback, 1, kObserverMode, 0);
  Listen();
}

void Report() {
  iotxrx_ClearOwnerRequest(&LevelCallback);
  if (g.on_progress != nullptr) g.on_progress(CP_SWEEP_PROGRESS_END);
  if (g.done != nullptr) g.done(g.result);
}

void End() {
  g.state = CP_BSWEEP_IDLE;
  g.stop = 0;
  (void)sys_TimerStop(g.limit_timer);
  (void)sys_TimerStop(g.probe_timer);
  if (cp_GetActiveChannelMode() != kActiveModeP25) {
    Register(kOwnerTake);  // its running reports the end
    return;
  }
  Report();
}

/// Owner operations ///

ChannelConfigRecord* GetConfig() {
  if (g.record == nullptr) {
    g.record = static_cast<ChannelConfigRecord*>(sys_Malloc(sizeof(ChannelConfigRecord)));
    *g.record = ChannelConfigRecord{};
    g.record->self = g.record;
  }
  if (g.state == CP_BSWEEP_LISTENING) {
    g.record->kind = kRecordListen;
  } else if (g.state == CP_BSWEEP_PROBE_REQUESTED) {
    g.record->kind = kRecordProbe;
  } else {
    log_Error(CP_BSWEEP_LOG_CONFIG, HAL_HERE(), g.state, 0);
  }
  return g.record;
}

void Running(ChannelConfigRecord*) {
  switch (g.state) {
    case CP_BSWEEP_LISTENING:
      Step();
      return;
    case CP_BSWEEP_PROBE_REQUESTED:
      g.state = CP_BSWEEP_PROBING;
      trk_SetHuntState(0);
      sys_TimerStart(g.probe_timer, CP_SWEEP_PROBE_MS);
      return;
    case CP_BSWEEP_IDLE:
      Report();
      return;
    default:
      log_Error(CP_BSWEEP_LOG_RUNNING, HAL_HERE(), g.state, 0);
  }
}

void ReleaseConfig(ChannelConfigRecord* record) {
  if (g.state != CP_BSWEEP_IDLE || record == nullptr || record != g.record) return;
  sys_Free(g.record);
  g.record = nullptr;
}

const ChannelOwnerOps kOps{nullptr, &GetConfig, nullptr, &Running, nullptr, &ReleaseConfig};

}  // namespace

void trk_SweepStart(CpSweepDoneFn done, CpSweepProgressFn progress, uint32_t limit_ms) {
  if (g.started != 0) return;
  g.high = iotxrx_GetRangeHigh();
  g.low = iotxrx_GetRangeLow();
  g.gap = iotxrx_GetBandIndex() == CP_SWEEP_GAP_BAND ? 1 : 0;
  g.done = done;
  g.on_progress = progress;
  g.limit_ms = limit_ms;
  g.limit_timer = sys_TimerCreate(&LimitExpired);
  g.probe_timer = sys_TimerCreate(&ProbeExpired);
  trk_AddChannelListener(&trk_SweepOnTrunkingChange, 0);
  g.started = 1;
}

void trk_SweepRun() {
  if (g.started == 0 || cp_IsChannelModeBusy()) return;
  switch (g.state) {
    case CP_BSWEEP_IDLE:
      Begin();
      return;
    case CP_BSWEEP_LISTENING:
    case CP_BSWEEP_PROBE_REQUESTED:
      return;
    case CP_BSWEEP_STEPPING:
    case CP_BSWEEP_MEASURING:
      log_Error(CP_BSWEEP_LOG_RUN, HAL_HERE(), g.state, 0);
      return;
    default:
      Step();
  }
}

void trk_SweepStop() {
  g.result = 0;
  switch (g.state) {
    case CP_BSWEEP_PROBING:
    case CP_BSWEEP_PROBING_LONG:
      End();
      return;
    case CP_BSWEEP_LISTENING:
    case CP_BSWEEP_PROBE_REQUESTED:
      return;
    default:
      log_Error(CP_BSWEEP_LOG_STOP, HAL_HERE(), g.state, 0);
  }
}

bool trk_SweepIsActive() { return g.state != CP_BSWEEP_IDLE; }

void trk_SweepCancel(uint32_t result) {
  if (g.state == CP_BSWEEP_IDLE) return;
  g.result = result;
  g.stop = 1;
}

void trk_SweepProbeNow() {
  if (g.started == 0) return;
  (void)sys_TimerStop(g.probe_timer);
  sys_PostCallNoArgs(TASK_CP, &ProbeExpiredOnCp);
}

void trk_SweepOnTrunkingChange(const TrkChannelReport*, uint32_t) {
  if (cp_SharedStateGet()->LinkMode != kLinkModePhase2 || g.state != CP_BSWEEP_PROBING) return;
  g.state = CP_BSWEEP_PROBING_LONG;
  sys_TimerStart(g.probe_timer, CP_SWEEP_PROBE_LONG_MS);
}

const ChannelOwnerOps* cp_BackgroundSweepOwnerOps() { return &kOps; }

CpSweepView cp_SweepView() {
  return {g.state, g.low, g.high, g.gap, g.current, g.origin, g.progress, g.quiet, g.result, g.stop, g.started};
}

// After a boot: the heap and the timers of the last run are gone with it.
void cp_SweepTestReset() { g = Sweep{}; }
