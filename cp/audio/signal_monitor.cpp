#include "cp/audio/signal_monitor.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/audio_units.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/shared_state_record.h"
#include "radio_hw/tone_test.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"


namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldHangMs = 0x11402;
constexpr uint32_t kFieldMode = 0x11504;
constexpr uint32_t kFieldLevel = 0x10513;
constexpr uint32_t kFieldChannelRecord = 0x10701;
constexpr uint32_t kFieldThresholdSource = 0x11109;
constexpr uint32_t kFieldThreshold[3] = {0x11108, 0x11107, 0x11106};
constexpr uint32_t kFieldRadioThreshold = 0x02A15;
constexpr uint32_t kThresholdKind = 1;  // RF control's detector listener
constexpr uint32_t kMonitorUnread = 5;
constexpr uint32_t kRfIndexMax = 2;
constexpr uint32_t kLinkBit = 1;

enum : uint32_t { kHangIdle = 0, kHangOpen = 1, kHangHanging = 2, kHangClosed = 3 };
enum : uint32_t { kOverrideNone = 0, kOverrideFixed = 1, kOverrideTemporary = 2 };

struct Listener {
  CpMonitorListenerFn fn;
  uint32_t order;
};

struct State {
  SignalMonitorConfig cfg{};
  uint32_t running = 0, active = 0, detected = 0;
  uint32_t override_mode = kOverrideNone, override_value = 2;
  uint32_t seen = 0, hang = kHangIdle, reported = 0;
  uint8_t absent_pending = 1, first_report = 0;
  uint32_t hang_ms = 0;
  SwTimer* hang_timer = nullptr;
  uint32_t detect_bits = 0;
  Listener listeners[CP_MONITOR_LISTENERS]{};
  CpMonitorHookFn hooks[2]{};
  int16_t thresholds[3] = {CP_MONITOR_UNLOADED, CP_MONITOR_UNLOADED, CP_MONITOR_UNLOADED};
};
State g;

uint32_t ReadField(uint32_t id, uint16_t record, uint8_t is_signed = 0) {
  return db_ReadField(nullptr, id, record, 0, 32, is_signed, 0);
}

uint32_t OverrideValue(uint32_t v) { return v == 1 ? 1 : 2; }

void SendPers(uint16_t id) { sys_SendEvent(TASK_PERS, id, 0); }

void RunHooks() {
  if (g.first_report) return;
  g.first_report = 1;
  uint32_t r = 0;
  if (g.hooks[0] != nullptr) r = g.hooks[0](0);
  if (g.hooks[1] != nullptr) (void)g.hooks[1](r);
}

void Notify(uint32_t v) {
  switch (v) {
    case 0:
      if (g.reported != kHangClosed) {
        SendPers(CP_MONITOR_EVENT_ABSENT);
        g.reported = kHangClosed;
      }
      path_Request(2);
      break;
    case 1:
      if (g.cfg.burst) cp_AudioUnitBurst(4);
      RunHooks();
      if (g.reported != 1) {
        SendPers(CP_MONITOR_EVENT_PRESENT);
        g.reported = 1;
        cp_Inhibit7HoldStart(path_HoldDurationGet());
      }
      path_Request(0);
      break;
    case 2:
      RunHooks();
      if (g.reported != kHangClosed) {
        SendPers(CP_MONITOR_EVENT_ABSENT);
        g.absent_pending = 0;
        cp_Inhibit7HoldStop();
        g.reported = kHangClosed;
      } else if (g.absent_pending) {
        SendPers(CP_MONITOR_EVENT_ABSENT);
        g.absent_pending = 0;
      }
      path_Request(1);
      break;
    default: SYS_FATAL(v, 2);
  }
  for (uint32_t order = 0; order <= 2; ++order) {
    for (const Listener& l : g.listeners) {
      if (l.fn != nullptr && l.order == order) l.fn(v);
    }
  }
  cp_AudioToneEvaluate();
}

void Report(uint32_t v) {
  if (!g.active) return;
  g.detected = v;
  if (g.override_mode == kOverrideTemporary) g.override_mode = kOverrideNone;
  if (g.override_mode == kOverrideNone) Notify(v);
}

void CloseHang() {
  sig_ToneTestSignalReport();
  g.hang = kHangClosed;
  Report(2);
}

void OnHangExpired(void*) {
  if (g.active && g.hang == kHangHanging) CloseHang();
}

void HangTimerExpired() { sys_PostCallNoArgs(TASK_CP, OnHangExpired); }

void StartHang() {
  uint32_t ms = g.hang_ms;
  if (g.cfg.mode == 3 && ms < CP_MONITOR_MIN_HANG_MS) ms = CP_MONITOR_MIN_HANG_MS;
  if (ms == 0) {
    sys_PostCallNoArgs(TASK_CP, OnHangExpired);
    return;
  }
  if (g.hang_timer == nullptr) g.hang_timer = sys_TimerCreateFn(HangTimerExpired);
  sys_TimerStart(g.hang_timer, ms);
}

// Decides what the detect bits say on the current channel: 1 present,
// 0 absent, -1 not relevant.
int Relevance() {
  const RadioSharedState* s = cp_SharedStateGet();
  switch (s->ChannelKind) {
    case 1: return (g.detect_bits & 1) != 0 ? 1 : 0;
    case 0:
      if (s->NetworkType != 2 && s->NetworkType != 6) return -1;
      return g.detect_bits != 0 ? 1 : 0;
    case 2:
    case 3: return g.detect_bits != 0 ? 1 : 0;
    default: return -1;
  }
}

}  // namespace

void cp_SignalMonitorDetect(uint32_t bit, uint8_t on) {
  if (on) {
    g.detect_bits |= 1u << bit;
  } else {
    g.detect_bits &= ~(1u << bit);
  }
  const int present = Relevance();
  if (present < 0 || !g.active) return;
  if (present == 1) {
    if (g.hang == kHangIdle || g.hang == kHangClosed) {
      g.hang = kHangOpen;
      Report(1);
    } else if (g.hang == kHangHanging) {
      g.hang = kHangOpen;
    }
    return;
  }
  if (g.hang == kHangIdle) {
    CloseHang();
  } else if (g.hang == kHangOpen) {
    g.hang = kHangHanging;
    StartHang();
  }
}

namespace {

void OnDetectPosted(void* args) {
  uint8_t a[2];
  std::memcpy(a, args, sizeof a);
  cp_SignalMonitorDetect(a[0], a[1]);
}

void PostDetect(uint8_t bit, uint8_t on) {
  const uint8_t a[2] = {bit, static_cast<uint8_t>(on != 0)};
  void* args = sys_PostCall(TASK_CP, OnDetectPosted, sizeof a);
  std::memcpy(args, a, sizeof a);
  sys_PostCommit(TASK_CP);
}

void SquelchDetect(const uint8_t* open) { PostDetect(0, *open); }

void ThresholdDetect(int16_t, uint32_t, uint32_t, uint32_t crossed) {
  PostDetect(0, static_cast<uint8_t>(crossed & 0xFF));
}

void OnActivation(void*) {
  if (!g.running) return;
  g.active = 1;
  if (g.override_mode != kOverrideNone) Notify(g.override_value);
}

void LoadThresholds() {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, 0);
  if (ReadField(kFieldThresholdSource, 0) == 0) {
    const int32_t t = -10 * static_cast<int32_t>(ReadField(kFieldRadioThreshold, 0));
    for (int16_t& v : g.thresholds) v = static_cast<int16_t>(t);
  } else {
    for (uint32_t i = 0; i < 3; ++i) {
      g.thresholds[i] = static_cast<int16_t>(10 * static_cast<int32_t>(ReadField(kFieldThreshold[i], 0, 1)));
    }
  }
}

void SendSettings() {
  const SignalMonitorConfig& c = g.cfg;
  ThresholdRequest r{};
  r.normal = (c.mode == 1 || c.mode == 3) ? 1 : 0;
  r.index = c.level == 3 ? 0 : c.level;
  r.selected = c.rf_setting;
  r.unused = kMonitorUnread;
  r.second = c.option1;
  r.fixed = c.option2;
  r.use_codeplug = ReadField(kFieldThresholdSource, 0) == 0 ? 1 : 0;
  r.explicit_dbm = static_cast<int16_t>(cp_SignalMonitorThreshold(c.level) / 10);
  iotxrx_SetThresholds(r);
}

}  // namespace

void cp_SignalMonitorInit() {
  SwTimer* timer = g.hang_timer;
  g = State{};
  g.hang_timer = timer;
  if (timer != nullptr) (void)sys_TimerStop(timer);
  // A radio not yet programmed starts without instance 1 (and must, to be
  // programmed): no hang time then.
  if (!db_IsInstanceOpen(kInstance)) {
    log_Error(CP_LOG_MONITOR_NO_CODEPLUG, HAL_HERE(), kInstance, 0);
    return;
  }
  g.hang_ms = ReadField(kFieldHangMs, 0);
}

void cp_SignalMonitorConfigLoad(uint16_t channel, uint16_t record, SignalMonitorConfig* c, uint32_t keep) {
  const uint32_t raw = ReadField(kFieldMode, record);
  switch (raw) {
    case 0: c->mode = 0; break;
    case 1: c->mode = 1; break;
    case 2: c->mode = 3; break;
    default:
      log_Error(CP_LOG_MONITOR_MODE_FIELD, HAL_HERE(), raw, record);
      c->mode = 0;
  }
  c->level = ReadField(kFieldLevel, channel);
  c->rf_setting = 1;
  c->burst = 1;
  if (keep != 0) {
    if (c->mode2_request) c->mode = 2;
    if (c->alt_request) c->level = 3;
  } else {
    c->option1 = c->option2 = 0;
    c->temp_override_request = c->fixed_override_request = 0;
    c->mode2_request = c->alt_request = 0;
  }
}

void cp_SignalMonitorConfigure(const SignalMonitorConfig* config, uint32_t index) {
  cp_SignalMonitorStop(0);
  g.cfg = *config;
  g.seen = 0;
  g.first_report = 0;
  if (g.cfg.fixed_override_request) {
    g.override_mode = kOverrideFixed;
    g.override_value = OverrideValue(g.cfg.fixed_override_value);
    Notify(cp_SignalMonitorValueGet());
  } else if (g.cfg.temp_override_request) {
    cp_SignalMonitorOverride(g.cfg.temp_override_value);
  } else {
    g.override_mode = kOverrideNone;
  }
  SendSettings();
  if (g.cfg.mode != 0 && g.cfg.mode != 2) return;
  const uint32_t kind = (g.cfg.mode == 2 ? 2 : 0) + (g.cfg.alt_request ? 1 : 0);
  if (index > kRfIndexMax) {
    // RF control takes three configuration indices; a fourth would stop the
    // radio at every configuration of the channel.
    log_Error(CP_LOG_MONITOR_RF_INDEX, HAL_HERE(), index, kind);
    return;
  }
  iotxrx_SetRfConfig(kind, index, g.cfg.alt_request ? g.cfg.alt_rf_value : g.cfg.level);
}

void cp_SignalMonitorRestart(uint32_t index) {
  const SignalMonitorConfig copy = g.cfg;
  cp_SignalMonitorConfigure(&copy, index);
}

void cp_SignalMonitorStart() {
  g.running = 1;
  g.active = 0;
  g.hang = kHangIdle;
  g.detect_bits = 0;
  sys_PostCallNoArgs(TASK_CP, OnActivation);
  switch (g.cfg.mode) {
    case 0:
    case 2:
      iotxrx_AddSquelchListener(SquelchDetect);
      iotxrx_AudioTestOn();
      break;
    case 1:
    case 3: iotxrx_AddThresholdListener(kThresholdKind, ThresholdDetect); break;
    default: log_Error(CP_LOG_MONITOR_MODE, HAL_HERE(), g.cfg.mode, 0);
  }
  iotxrx_StartSignalReports();
}

void cp_SignalMonitorStop(uint32_t cancel) {
  if (!g.running) return;
  g.running = g.active = g.detected = g.detect_bits = 0;
  g.hang = kHangIdle;
  iotxrx_RemoveThresholdListener(kThresholdKind, ThresholdDetect);
  if (cancel) iotxrx_StopSignalReports();
  iotxrx_RemoveSquelchListener(SquelchDetect);
  iotxrx_AudioTestOff();
  Notify(0);
  sig_ToneTestSignalReport();
}

void cp_SignalMonitorOverride(uint32_t value) {
  g.override_mode = kOverrideTemporary;
  g.override_value = OverrideValue(value);
  Notify(cp_SignalMonitorValueGet());
}

void cp_SignalMonitorDetectLinkPost(uint8_t detect) { PostDetect(kLinkBit, detect); }

uint32_t cp_SignalMonitorValueGet() {
  if (!g.active) return 0;
  return g.override_mode != kOverrideNone ? g.override_value : g.detected;
}

bool cp_SignalMonitorIsPresent() { return g.active && cp_SignalMonitorValueGet() == 1; }
bool cp_SignalMonitorIsActive() { return g.active == 1; }
bool cp_SignalMonitorIsRunning() { return g.running != 0; }
uint32_t cp_SignalMonitorModeGet() { return g.cfg.mode; }
void cp_SignalMonitorModeSet(uint32_t mode) { g.cfg.mode = mode; }
uint32_t cp_SignalMonitorLevelGet() { return g.cfg.level; }
void cp_SignalMonitorLevelSet(uint32_t level) { g.cfg.level = level; }

void cp_SignalMonitorAltValueSet(uint32_t value) {
  g.cfg.alt_request = 1;
  g.cfg.alt_rf_value = value;
}

void cp_SignalMonitorSeenUpdate() {
  const uint32_t v = cp_SignalMonitorValueGet();
  if (v == 1) g.seen = 1;
  if (v == 2) g.seen = 0;
}

uint32_t cp_SignalMonitorSeenGet() { return g.seen; }

void cp_SignalMonitorListenerAdd(CpMonitorListenerFn callback, uint32_t order) {
  for (const Listener& l : g.listeners) {
    if (l.fn == callback) return;
  }
  for (Listener& l : g.listeners) {
    if (l.fn == nullptr) {
      l = {callback, order};
      return;
    }
  }
  SYS_FATAL(CP_MONITOR_LISTENERS, order);
}

void cp_SignalMonitorListenerRemove(CpMonitorListenerFn callback) {
  for (Listener& l : g.listeners) {
    if (l.fn == callback) l = {};
  }
}

void cp_SignalMonitorHookAdd(CpMonitorHookFn fn) {
  g.first_report = 0;
  if (g.hooks[0] == fn || g.hooks[1] == fn) return;
  if (g.hooks[0] == nullptr) {
    g.hooks[0] = fn;
  } else if (g.hooks[1] == nullptr) {
    g.hooks[1] = fn;
  } else {
    SYS_FATAL(2, 0);
  }
}

void cp_SignalMonitorHookRemove(CpMonitorHookFn fn) {
  for (CpMonitorHookFn& h : g.hooks) {
    if (h == fn) h = nullptr;
  }
}

int16_t cp_SignalMonitorThreshold(uint32_t level) {
  bool unloaded = false;
  for (int16_t v : g.thresholds) unloaded = unloaded || v == CP_MONITOR_UNLOADED;
  if (unloaded) LoadThresholds();
  if (level > 2) {
    // Level 3 selects the alternate RF value; its settings go out as level 0.
    log_Error(CP_LOG_MONITOR_LEVEL, HAL_HERE(), level, 0);
    level = 0;
  }
  if (g.thresholds[level] == CP_MONITOR_UNLOADED) {
    log_Error(CP_LOG_MONITOR_UNLOADED, HAL_HERE(), level, static_cast<uint32_t>(g.thresholds[level]));
  }
  return g.thresholds[level];
}

int16_t cp_SignalMonitorChannelThreshold(uint16_t channel) {
  if (channel == CP_MONITOR_NO_CHANNEL) {
    log_Error(CP_LOG_MONITOR_NO_CHANNEL, HAL_HERE(), channel, 0);
    return cp_SignalMonitorThreshold(0);
  }
  const uint16_t record = static_cast<uint16_t>(ReadField(kFieldChannelRecord, channel));
  return cp_SignalMonitorThreshold(ReadField(kFieldLevel, record));
}

CpMonitorView cp_SignalMonitorView() {
  return {g.running,     g.active, g.detected,    g.override_mode,  g.override_value, g.hang,
          g.reported,    g.detect_bits, g.hang_ms, g.absent_pending, g.first_report,    g.cfg};
}

// A new boot has a new heap: the hang timer is created again.
void cp_SignalMonitorTestReset() { g = State{}; }

void cp_SignalMonitorTestSet(uint32_t value, uint32_t mode) {
  g.active = value != 0 ? 1 : 0;
  g.detected = value;
  g.override_mode = kOverrideNone;
  g.cfg.mode = mode;
}
