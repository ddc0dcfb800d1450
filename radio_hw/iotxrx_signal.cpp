#include "radio_hw/iotxrx_signal.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/lap_timer.h"
#include "core/msg.h"
#include "core/ptr_array.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 0;
constexpr uint32_t kFieldThresholds = 0x02A0B;
constexpr uint32_t kFieldHysteresis = 0x02A0C;
// Squelch pairs 0..3: threshold and hysteresis fields.
constexpr uint32_t kFieldSquelch[4][2] = {
    {0x02A13, 0x02A14}, {0x02A0D, 0x02A0E}, {0x02A0F, 0x02A10}, {0x02A11, 0x02A12}};
constexpr uint32_t kFieldSecond = 0x02A15;
constexpr uint32_t kFieldSecondHyst = 0x02A16;
constexpr uint32_t kFieldOptional = 0x02A17;
constexpr uint32_t kFieldOptionalHyst = 0x02A18;
constexpr uint32_t kFieldOptionalOn = 0x02B15;

constexpr int16_t kDefaultNormal = -110;
constexpr int16_t kDefaultHyst = 4;
constexpr int16_t kDefaultSquelch = -115;
constexpr int16_t kDefaultSecond = -120;
constexpr int16_t kNoSquelchPair[2] = {-119, -115};
constexpr int16_t kFixedPair[2] = {-124, -120};
constexpr int16_t kDefaultOptional = -30;
constexpr int16_t kDefaultOptionalHyst = 20;
constexpr uint32_t kNoPair = 5;
constexpr uint32_t kObserverKinds = 6;  // kinds 0..5; a registered 6 is stored as 1

constexpr uint32_t kRunningBit = 12;
constexpr uint32_t kLockedBit = 4;

const char* const kTimingNames[IOTXRX_TIMING_POINTS] = {
    "RX_ON", "RSSI", "SQUELCH", "SUB_SIG", "DIG_SYNC_INVALID", "DIG_SYNC_VALID", "DIG_PREAMBLE", "UNMUTE",
};
const char* const kLockTexts[4] = {"LOCK", "0LOCK", "LD FAILED TO REGISTER", "LD ALREADY REGISTERED"};

struct Pair {
  int16_t threshold;
  int16_t hysteresis;
};

struct Observer {
  uint8_t report_always;
  uint32_t frequency;
  uint32_t kind;
  SignalObserverFn callback;
};

struct Listener {
  uint32_t kind;
  ThresholdListenerFn callback;
};

struct SignalMonitor {
  int16_t upper;
  int16_t lower;
  uint8_t state;
  uint32_t frequency;
  uint32_t n;
  int16_t* ring;
  uint32_t index;
  bool filled;
  bool decided;
  int16_t average;
  uint32_t repeat;
  uint32_t counter;
  uint32_t timeout_ms;
  SwTimer* timer;
  uint32_t id;
  SignalMonitorFn callback;
};

struct LockMonitor {
  bool armed;
  uint32_t counter;
  uint8_t status[6];  // running, running, locked, bit 5, bit 7, bit 6
  uint32_t reported;  // 0xFF before any report
  uint32_t period;
  SwTimer* timer;
  LockDetectFn slots[IOTXRX_LOCK_SLOTS];
};

struct Config {
  int16_t normal[3] = {kDefaultNormal, kDefaultNormal, kDefaultNormal};
  int16_t normal_hyst[3] = {kDefaultHyst, kDefaultHyst, kDefaultHyst};
  Pair squelch[4] = {{kDefaultSquelch, kDefaultHyst},
                     {kDefaultSquelch, kDefaultHyst},
                     {kDefaultSquelch, kDefaultHyst},
                     {kDefaultSquelch, kDefaultHyst}};
  Pair second = {kDefaultSecond, kDefaultHyst};
  bool optional_on = false;
  Pair optional = {kDefaultOptional, kDefaultOptionalHyst};
};

struct State {
  Config cfg;
  uint32_t selected = kNoPair;
  bool custom_set = false;
  Pair custom{};
  int16_t pairs[IOTXRX_PAIRS][2] = {};
  uint32_t kinds[IOTXRX_PAIRS] = {};
  uint32_t count = 0;
  uint32_t configured = 0;
  uint32_t reported = 0;
  uint32_t last_crossing = 0;
  uint32_t report_bits = 0;  // the threshold bits of the latest signal report
  bool active = false;
  int16_t latest = IOTXRX_SIGNAL_NONE;
  uint32_t latest_hz = 0;
  uint32_t rx_hz = 0;
  Observer observers[IOTXRX_OBSERVERS] = {};
  Listener listeners[IOTXRX_LISTENERS] = {};
  PtrArray* monitors = nullptr;
  uint32_t next_monitor_id = 1;
  uint8_t squelch_reported = 0;
  uint8_t squelch_open = 0;
  SquelchListenerFn squelch_listeners[IOTXRX_SQUELCH_LISTENERS] = {};
  LockMonitor lock[2] = {};
  LapTimer* timing = nullptr;
};

State g_s;

int16_t ReadS16(uint32_t id, uint16_t element = 0) {
  return static_cast<int16_t>(db_ReadField(nullptr, id, 0, static_cast<uint8_t>(element), 16, 1, 0));
}

// Reads one value when its field exists; the default stays otherwise.
void ReadOptional(uint32_t id, int16_t* out, bool negate) {
  if (!db_FieldExists(nullptr, id, 0)) return;
  const int16_t v = ReadS16(id);
  *out = negate ? static_cast<int16_t>(-v) : v;
}

/// Reports ///

void NotifyObservers(int16_t signal, uint32_t bits) {
  uint32_t state[kObserverKinds];
  for (uint32_t& s : state) s = 0;
  for (uint32_t i = 0; i < g_s.count; i++) state[g_s.kinds[i]] = (bits >> i & 1) != 0 ? 2 : 1;
  Observer copy[IOTXRX_OBSERVERS];
  {
    KernSchedLockGuard lock;
    for (uint32_t i = 0; i < IOTXRX_OBSERVERS; i++) copy[i] = g_s.observers[i];
  }
  for (const Observer& o : copy) {
    if (o.callback == nullptr) continue;
    if (o.frequency != 0 && o.frequency != g_s.rx_hz) continue;
    if (!g_s.active && o.report_always == 0) continue;
    o.callback(signal, g_s.rx_hz, o.kind, state[o.kind]);
  }
}

void NotifyListeners(int16_t signal, uint32_t changed, uint32_t bits) {
  Listener copy[IOTXRX_LISTENERS];
  {
    KernSchedLockGuard lock;
    for (uint32_t i = 0; i < IOTXRX_LISTENERS; i++) copy[i] = g_s.listeners[i];
  }
  for (uint32_t i = 0; i < g_s.count; i++) {
    if ((changed >> i & 1) == 0) continue;
    const uint32_t kind = g_s.kinds[i];
    if (kind != IOTXRX_KIND_NORMAL && kind != IOTXRX_KIND_SECOND && iotxrx_GetRfMode() == 1) continue;
    for (const Listener& l : copy) {
      if (l.callback != nullptr && l.kind == kind) l.callback(signal, g_s.rx_hz, kind, bits >> i & 1);
    }
  }
}

void KeepLatest(int16_t signal) {
  if (cp_SignalHoldActive()) return;
  g_s.latest = signal;
  g_s.latest_hz = g_s.rx_hz;
}

void FeedMonitor(SignalMonitor* m, int16_t v) {
  if (m->frequency != g_s.rx_hz) return;
  m->ring[m->index] = v;
  if (m->timeout_ms != 0) sys_TimerStart(m->timer, m->timeout_ms);
  if (++m->index == m->n) {
    m->index = 0;
    m->filled = true;
  }
  if (!m->filled) return;
  int32_t sum = 0;  // at most 500 x 32768: within 32 bits
  for (uint32_t i = 0; i < m->n; i++) sum += m->ring[i];
  m->average = static_cast<int16_t>(sum / static_cast<int32_t>(m->n));
  if (!m->decided) {
    m->decided = true;
    m->state = m->average > m->lower ? 1 : 0;
    m->counter = m->repeat;
    m->callback(m->average, m->state, IOTXRX_MON_FIRST);
    return;
  }
  if (m->state == 1 && m->average < m->lower) {
    m->state = 0;
    m->callback(m->average, 0, IOTXRX_MON_CROSSING);
  } else if (m->state == 0 && m->average > m->upper) {
    m->state = 1;
    m->callback(m->average, 1, IOTXRX_MON_CROSSING);
  }
  if (m->repeat == 0) return;
  if (m->counter <= 1) {
    m->counter = m->repeat;
    m->callback(m->average, m->state, IOTXRX_MON_REPEAT);
  } else {
    m->counter--;
  }
}

void FeedMonitors(int16_t v) {
  if (g_s.monitors == nullptr) return;
  for (uint32_t i = 0; i < sys_PtrArrayCount(g_s.monitors); i++) {
    FeedMonitor(static_cast<SignalMonitor*>(sys_PtrArrayAt(g_s.monitors, i)), v);
  }
}

void Crossing(uint32_t bits, int16_t signal) {
  if (!g_s.active) return;
  const uint32_t now = bits & g_s.reported;
  if (now != g_s.last_crossing && g_s.count != 0) {
    const uint32_t changed = now ^ g_s.last_crossing;
    g_s.last_crossing = now;
    NotifyListeners(signal, changed, now);
  }
}

void Report(uint32_t id, const void* record) {
  const auto* p = static_cast<const uint8_t*>(record);
  const uint32_t bits = sys_GetBe16(p);
  const auto signal = static_cast<int16_t>(sys_GetBe16(p + 2));
  switch (id) {
    case 1:
      iotxrx_TimingMark(IOTXRX_T_RSSI);
      g_s.report_bits = bits;
      NotifyObservers(signal, bits);
      if (g_s.active && g_s.configured != 0 && (g_s.reported & g_s.configured) == 0) {
        g_s.reported = g_s.configured;
        g_s.last_crossing = bits & g_s.configured;
        NotifyListeners(signal, g_s.configured, g_s.last_crossing);
      }
      FeedMonitors(signal);
      break;
    case 3:
      Crossing(bits, signal);
      FeedMonitors(signal);
      break;
    default:
      Crossing(bits, signal);
      break;
  }
  KeepLatest(signal);
}

/// Monitors ///

int FindMonitor(void* element, void* user) {
  return static_cast<SignalMonitor*>(element)->callback == *static_cast<SignalMonitorFn*>(user) ? 1 : 0;
}

int FindMonitorId(void* element, void* user) {
  return static_cast<SignalMonitor*>(element)->id == *static_cast<uint32_t*>(user) ? 1 : 0;
}

void ReleaseMonitor(void* element) {
  auto* m = static_cast<SignalMonitor*>(element);
  if (m->timer != nullptr) sys_TimerDelete(&m->timer);
  sys_Free(m->ring);
  sys_Free(m);
}

void MonitorTimeoutInIoHi(void* args) {
  uint32_t id = *static_cast<uint32_t*>(args);
  if (g_s.monitors == nullptr) return;
  auto* m = static_cast<SignalMonitor*>(sys_PtrArrayFindIf(g_s.monitors, &FindMonitorId, &id));
  if (m == nullptr) return;
  m->index = 0;
  m->filled = false;
  m->decided = false;
  m->callback(IOTXRX_SIGNAL_TIMEOUT, 0, IOTXRX_MON_TIMEOUT);
}

void MonitorTimeout(uint32_t* arg) {
  auto* args = static_cast<uint32_t*>(sys_PostCall(TASK_IO_HI, &MonitorTimeoutInIoHi, sizeof(uint32_t)));
  *args = *arg;
  sys_PostCommit(TASK_IO_HI);
}

struct MonitorArgs {
  int16_t upper;
  int16_t lower;
  uint32_t frequency;
  uint32_t window_ms;
  uint32_t repeat_ms;
  uint32_t timeout_ms;
  SignalMonitorFn callback;
};

void AddMonitorInIoHi(void* args) {
  const MonitorArgs& a = *static_cast<const MonitorArgs*>(args);
  if (g_s.monitors == nullptr || a.callback == nullptr) SYS_FATAL(g_s.monitors != nullptr ? 1 : 0, 0);
  SignalMonitorFn key = a.callback;
  if (sys_PtrArrayFindIf(g_s.monitors, &FindMonitor, &key) != nullptr) return;
  auto* m = static_cast<SignalMonitor*>(sys_Malloc(sizeof(SignalMonitor)));
  *m = SignalMonitor{};
  m->upper = a.upper;
  m->lower = a.lower;
  m->frequency = a.frequency;
  m->n = iotxrx_MonitorWindow(a.window_ms);
  m->ring = static_cast<int16_t*>(sys_Malloc(m->n * sizeof(int16_t)));
  m->average = IOTXRX_SIGNAL_NONE;
  m->repeat = iotxrx_MonitorRepeat(a.repeat_ms);
  m->timeout_ms = a.timeout_ms;
  m->id = g_s.next_monitor_id++;
  m->callback = a.callback;
  if (a.timeout_ms != 0) m->timer = sys_TimerCreateArg(&MonitorTimeout, m->id);
  sys_PtrArrayAppend(g_s.monitors, m);
}

int MatchKey(void* element, void* user) { return FindMonitor(element, user); }

void RemoveMonitorInIoHi(void* args) {
  SignalMonitorFn key = *static_cast<SignalMonitorFn*>(args);
  if (g_s.monitors == nullptr) return;
  sys_PtrArrayRemoveIf(g_s.monitors, &MatchKey, &key, 1);
}

/// Lock detect ///

uint32_t StatusReg(uint32_t side) { return side == IOTXRX_SIDE_RX ? IOTXRX_REG_RX_STATUS : IOTXRX_REG_TX_STATUS; }

constexpr uint32_t kNeverReported = 0xFF;  // the lock state before a first report

void LockReport(uint32_t side, uint32_t code) {
  LockMonitor& l = g_s.lock[side];
  if (iotxrx_CalActive()) code = l.reported;  // frozen while calibration runs
  if (code == l.reported) return;
  l.reported = code;
  for (LockDetectFn fn : l.slots) {
    if (fn != nullptr) fn(&code);
  }
}

void SetPeriod(LockMonitor& l, uint32_t ms) {
  if (l.period == ms) return;
  l.period = ms;
  sys_TimerStartPeriodic(l.timer, ms);
}

void LockPoll(uint32_t side) {
  LockMonitor& l = g_s.lock[side];
  if (l.armed) {
    const uint32_t v = iotxrx_FieldRead(StatusReg(side), 32, 0);
    if ((v >> kRunningBit & 1) == 0) {
      l.armed = false;
      l.counter = 0;
    } else {
      l.status[0] = 1;
      l.status[1] = 1;
      l.status[2] = static_cast<uint8_t>(v >> kLockedBit & 1);
      l.status[3] = static_cast<uint8_t>(v >> 5 & 1);
      l.status[4] = static_cast<uint8_t>(v >> 7 & 1);
      l.status[5] = static_cast<uint8_t>(v >> 6 & 1);
    }
  }
  if (l.counter < UINT32_MAX) l.counter++;
  if (!l.armed && l.counter > 3) {
    l.status[2] = 1;
    SetPeriod(l, IOTXRX_LOCK_SLOW_MS);
    LockReport(side, IOTXRX_LOCK);
    return;
  }
  SetPeriod(l, l.status[2] != 0 ? IOTXRX_LOCK_SLOW_MS : IOTXRX_LOCK_FAST_MS);
  LockReport(side, l.status[2] != 0 ? IOTXRX_LOCK : IOTXRX_UNLOCK);
}

void RxPollInIoHi(void*) { LockPoll(IOTXRX_SIDE_RX); }
void TxPollInIoHi(void*) { LockPoll(IOTXRX_SIDE_TX); }
void RxPollTimer() { sys_PostCallNoArgs(TASK_IO_HI, &RxPollInIoHi); }
void TxPollTimer() { sys_PostCallNoArgs(TASK_IO_HI, &TxPollInIoHi); }

struct LockArgs {
  uint32_t side;
  LockDetectFn callback;
  bool add;
};

void LockRegisterInIoHi(void* args) {
  const LockArgs& a = *static_cast<const LockArgs*>(args);
  LockMonitor& l = g_s.lock[a.side];
  if (!a.add) {
    for (LockDetectFn& fn : l.slots) {
      if (fn == a.callback) fn = nullptr;
    }
    return;
  }
  uint32_t code = IOTXRX_LD_FAILED;
  bool present = false;
  for (LockDetectFn fn : l.slots) present = present || fn == a.callback;
  if (present) {
    code = IOTXRX_LD_ALREADY;
  } else {
    for (LockDetectFn& fn : l.slots) {
      if (fn == nullptr) {
        fn = a.callback;
        // A synthesizer that has never run has reported nothing: it is not
        // unlocked (as a stopped one reports locked), or the transmitter side
        // would hold every transmit request off until a first transmission.
        code = l.reported == IOTXRX_LOCK || l.reported == kNeverReported ? IOTXRX_LOCK : IOTXRX_UNLOCK;
        break;
      }
    }
  }
  if (a.callback != nullptr) a.callback(&code);
}

void PostLock(uint32_t side, LockDetectFn fn, bool add) {
  auto* args = static_cast<LockArgs*>(sys_PostCall(TASK_IO_HI, &LockRegisterInIoHi, sizeof(LockArgs)));
  *args = LockArgs{side, fn, add};
  sys_PostCommit(TASK_IO_HI);
}

void LockedInIoHi(void* args) { LockReport(*static_cast<uint32_t*>(args), IOTXRX_LOCK); }

void PostLocked(uint32_t side) {
  auto* args = static_cast<uint32_t*>(sys_PostCall(TASK_IO_HI, &LockedInIoHi, sizeof(uint32_t)));
  *args = side;
  sys_PostCommit(TASK_IO_HI);
}

void ResetLocks() {
  for (LockMonitor& l : g_s.lock) {
    if (l.timer == nullptr) l = LockMonitor{};
    l.reported = kNeverReported;
  }
}

}  // namespace

/// Start-up ///

void iotxrx_SignalThresholdsInit() {
  g_s.cfg = Config{};
  if (!db_IsInstanceOpen(kInstance)) return;
  if (!db_FieldExists(nullptr, kFieldThresholds, 0)) SYS_FATAL(kFieldThresholds, 0);
  if (!db_FieldExists(nullptr, kFieldHysteresis, 0)) SYS_FATAL(kFieldHysteresis, 0);
  for (uint16_t i = 0; i < 3; i++) {
    g_s.cfg.normal[i] = static_cast<int16_t>(-ReadS16(kFieldThresholds, i));
    g_s.cfg.normal_hyst[i] = ReadS16(kFieldHysteresis, i);
  }
  for (uint32_t p = 0; p < 4; p++) {
    ReadOptional(kFieldSquelch[p][0], &g_s.cfg.squelch[p].threshold, true);
    ReadOptional(kFieldSquelch[p][1], &g_s.cfg.squelch[p].hysteresis, false);
  }
  ReadOptional(kFieldSecond, &g_s.cfg.second.threshold, true);
  ReadOptional(kFieldSecondHyst, &g_s.cfg.second.hysteresis, false);
  g_s.cfg.optional_on =
      db_FieldExists(nullptr, kFieldOptionalOn, 0) && db_ReadField(nullptr, kFieldOptionalOn, 0, 0, 32, 0, 0) == 1;
  ReadOptional(kFieldOptional, &g_s.cfg.optional.threshold, true);
  ReadOptional(kFieldOptionalHyst, &g_s.cfg.optional.hysteresis, false);
}

void iotxrx_SignalSideInit() {
  g_s.selected = kNoPair;
  g_s.custom_set = false;
  g_s.count = 0;
  g_s.configured = 0;
  g_s.reported = 0;
  g_s.last_crossing = 0;
  g_s.report_bits = 0;
  g_s.active = false;
  g_s.latest = IOTXRX_SIGNAL_NONE;
  {
    KernSchedLockGuard lock;
    for (Observer& o : g_s.observers) o = Observer{};
    for (Listener& l : g_s.listeners) l = Listener{};
    for (SquelchListenerFn& fn : g_s.squelch_listeners) fn = nullptr;
  }
  if (g_s.monitors == nullptr) {
    g_s.monitors = sys_PtrArrayCreateDefault();
    sys_PtrArraySetDestructor(g_s.monitors, &ReleaseMonitor);
  }
  g_s.squelch_reported = 0;
  g_s.squelch_open = 0;
  ResetLocks();
  dsp_MessageEntrySet(1, &iotxrx_SignalReportEntry1);
  dsp_MessageEntrySet(2, &iotxrx_SignalReportEntry2);
  dsp_MessageEntrySet(3, &iotxrx_SignalReportEntry3);
  dsp_MessageEntrySet(4, &iotxrx_SignalReportEntry4);
  dsp_MessageEntrySet(5, &iotxrx_SquelchReportEntry);
}

void iotxrx_SignalSideStop() {
  if (g_s.monitors != nullptr) {
    sys_PtrArrayClear(g_s.monitors, 1);
    sys_PtrArrayFree(g_s.monitors);
    g_s.monitors = nullptr;
  }
  sys_LapTimerDestroy(&g_s.timing);
}

/// Thresholds ///

void iotxrx_SetThresholds(const ThresholdRequest& r) {
  uint32_t n = 0;
  auto add = [&n](int16_t low, int16_t high, uint32_t kind) {
    g_s.pairs[n][0] = low;
    g_s.pairs[n][1] = high;
    g_s.kinds[n] = kind;
    n++;
  };
  if (r.selected != 0) {
    if (g_s.selected < 4) {
      const Pair& p = g_s.cfg.squelch[g_s.selected];
      add(static_cast<int16_t>(p.threshold - p.hysteresis), p.threshold, IOTXRX_KIND_SQUELCH);
    } else {
      add(kNoSquelchPair[0], kNoSquelchPair[1], IOTXRX_KIND_SQUELCH);
    }
  }
  if (r.normal != 0) {
    if (g_s.custom_set) {
      g_s.custom_set = false;
      add(static_cast<int16_t>(g_s.custom.threshold - g_s.custom.hysteresis), g_s.custom.threshold, IOTXRX_KIND_NORMAL);
    } else {
      if (r.index > 2) SYS_FATAL(r.index, 2);
      const int16_t t = r.use_codeplug != 0 ? g_s.cfg.normal[r.index] : r.explicit_dbm;
      add(static_cast<int16_t>(t - g_s.cfg.normal_hyst[r.index]), t, IOTXRX_KIND_NORMAL);
    }
  }
  if (r.second != 0) {
    const int16_t t = r.use_codeplug != 0 ? g_s.cfg.second.threshold : r.explicit_dbm;
    add(static_cast<int16_t>(t - g_s.cfg.second.hysteresis), t, IOTXRX_KIND_SECOND);
  }
  if (r.fixed != 0) add(kFixedPair[0], kFixedPair[1], IOTXRX_KIND_FIXED);
  if (g_s.cfg.optional_on) {
    add(static_cast<int16_t>(g_s.cfg.optional.threshold - g_s.cfg.optional.hysteresis), g_s.cfg.optional.threshold,
        IOTXRX_KIND_OPTIONAL);
  }
  // Five kinds at most one pair each: n never exceeds the DSP's five pairs.
  uint8_t values[20] = {};
  const uint8_t zeros[10] = {};
  for (uint32_t i = 0; i < n; i++) {
    sys_PutBe16(&values[4 * i], static_cast<uint16_t>(g_s.pairs[i][0] * 10));
    sys_PutBe16(&values[4 * i + 2], static_cast<uint16_t>(g_s.pairs[i][1] * 10));
  }
  dsp_Cmd41();
  dsp_Cmd45(1, values, zeros, static_cast<uint16_t>(n));
  g_s.count = n;
  g_s.configured = (1u << n) - 1;
  g_s.reported = 0;
  g_s.last_crossing = 0;
  g_s.latest = IOTXRX_SIGNAL_NONE;
}

uint32_t iotxrx_ThresholdPairs(int16_t (*pairs)[2], uint32_t* kinds) {
  for (uint32_t i = 0; i < g_s.count; i++) {
    if (pairs != nullptr) {
      pairs[i][0] = g_s.pairs[i][0];
      pairs[i][1] = g_s.pairs[i][1];
    }
    if (kinds != nullptr) kinds[i] = g_s.kinds[i];
  }
  return g_s.count;
}

void iotxrx_SetCustomThreshold(int16_t threshold, int16_t hysteresis) {
  g_s.custom = Pair{threshold, hysteresis};
  g_s.custom_set = true;
}

void iotxrx_SelectSquelchPair(uint32_t index) {
  if (index > 3) {
    log_Error(IOTXRX_LINE_SQUELCH_INDEX, HAL_HERE(), index, 0);
    SYS_FATAL(index, 3);
  }
  if (g_s.selected > 3 || g_s.cfg.squelch[index].threshold < g_s.cfg.squelch[g_s.selected].threshold) {
    g_s.selected = index;
  }
}

void iotxrx_ClearSquelchPair() { g_s.selected = kNoPair; }

void iotxrx_StartSignalReports() {
  dsp_Cmd41();
  g_s.reported = 0;
  g_s.last_crossing = 0;
  g_s.latest = IOTXRX_SIGNAL_NONE;
  g_s.active = true;
  ioapas_M1Route4On();
  ioapas_ApplyAllRoutes();
}

void iotxrx_StopSignalReports() {
  g_s.active = false;
  ioapas_M1Route4Off();
  ioapas_ApplyAllRoutes();
}

/// Observers and listeners ///

void iotxrx_AddSignalObserver(SignalObserverFn callback, uint32_t frequency, uint32_t kind, uint8_t report_always) {
  if (kind > kObserverKinds) SYS_FATAL(kind, kObserverKinds);
  if (kind == kObserverKinds) kind = IOTXRX_KIND_NORMAL;
  KernSchedLockGuard lock;
  Observer* slot = nullptr;
  for (Observer& o : g_s.observers) {
    if (o.callback == callback) slot = &o;
  }
  for (Observer& o : g_s.observers) {
    if (slot == nullptr && o.callback == nullptr) slot = &o;
  }
  if (slot == nullptr) SYS_FATAL(IOTXRX_OBSERVERS, 0);
  *slot = Observer{report_always, frequency, kind, callback};
}

void iotxrx_RemoveSignalObserver(SignalObserverFn callback) {
  KernSchedLockGuard lock;
  for (Observer& o : g_s.observers) {
    if (o.callback == callback) o = Observer{};
  }
}

void iotxrx_AddThresholdListener(uint32_t kind, ThresholdListenerFn callback) {
  KernSchedLockGuard lock;
  for (const Listener& l : g_s.listeners) {
    if (l.callback == callback && l.kind == kind) return;
  }
  for (Listener& l : g_s.listeners) {
    if (l.callback == nullptr) {
      l = Listener{kind, callback};
      return;
    }
  }
  SYS_FATAL(IOTXRX_LISTENERS, 0);
}

void iotxrx_RemoveThresholdListener(uint32_t kind, ThresholdListenerFn callback) {
  KernSchedLockGuard lock;
  for (Listener& l : g_s.listeners) {
    if (l.callback == callback && l.kind == kind) l = Listener{};
  }
}

/// Monitors ///

uint32_t iotxrx_MonitorWindow(uint32_t window_ms) {
  const uint32_t n = (window_ms + 25) / 50;
  return n < 1 ? 1 : n > IOTXRX_MONITOR_MAX_N ? IOTXRX_MONITOR_MAX_N : n;
}

uint32_t iotxrx_MonitorRepeat(uint32_t repeat_ms) {
  const uint32_t n = (repeat_ms + 25) / 50;
  return n == 0 && repeat_ms != 0 ? 1 : n;
}

void iotxrx_AddSignalMonitor(int16_t upper, int16_t lower, uint32_t frequency, uint32_t window_ms, uint32_t repeat_ms,
                             uint32_t timeout_ms, SignalMonitorFn callback) {
  auto* args = static_cast<MonitorArgs*>(sys_PostCall(TASK_IO_HI, &AddMonitorInIoHi, sizeof(MonitorArgs)));
  *args = MonitorArgs{upper, lower, frequency, window_ms, repeat_ms, timeout_ms, callback};
  sys_PostCommit(TASK_IO_HI);
}

void iotxrx_RemoveSignalMonitor(SignalMonitorFn callback) {
  auto* args = static_cast<SignalMonitorFn*>(sys_PostCall(TASK_IO_HI, &RemoveMonitorInIoHi, sizeof callback));
  *args = callback;
  sys_PostCommit(TASK_IO_HI);
}

int16_t iotxrx_GetRssi() { return g_s.latest; }
uint32_t iotxrx_GetRssiFrequency() { return g_s.latest_hz; }

uint32_t iotxrx_GetStatValue() { return static_cast<uint32_t>(static_cast<int32_t>(g_s.latest)); }

// The state the observers of the kind were last told: 2 above its
// threshold, 1 below, 0 when no threshold of the kind is in force.
uint32_t iotxrx_GetStateValue(uint32_t kind) {
  uint32_t state = 0;
  for (uint32_t i = 0; i < g_s.count; i++) {
    if (g_s.kinds[i] == kind) state = (g_s.report_bits >> i & 1) != 0 ? 2 : 1;
  }
  return state;
}
int16_t iotxrx_GetCalWord() { return g_s.latest; }
uint32_t iotxrx_ReadStatusWord() { return iotxrx_FieldRead(IOTXRX_REG_RX_STATUS, 32, 0); }
void iotxrx_SignalSetFrequency(uint32_t hz) { g_s.rx_hz = hz; }

/// DSP entries ///

void iotxrx_SignalReportEntry1(void* record) { Report(1, record); }
void iotxrx_SignalReportEntry2(void* record) { Report(2, record); }
void iotxrx_SignalReportEntry3(void* record) { Report(3, record); }
void iotxrx_SignalReportEntry4(void* record) { Report(4, record); }

void iotxrx_SquelchReportEntry(void* record) {
  iotxrx_TimingMark(IOTXRX_T_SQUELCH);
  g_s.squelch_reported = 1;
  g_s.squelch_open = sys_GetBe16(static_cast<const uint8_t*>(record)) == 1 ? 1 : 0;
  SquelchListenerFn copy[IOTXRX_SQUELCH_LISTENERS];
  {
    KernSchedLockGuard lock;
    for (uint32_t i = 0; i < IOTXRX_SQUELCH_LISTENERS; i++) copy[i] = g_s.squelch_listeners[i];
  }
  const uint8_t open = g_s.squelch_open;
  for (SquelchListenerFn fn : copy) {
    if (fn != nullptr) fn(&open);
  }
}

/// Squelch ///

uint32_t iotxrx_GetSquelch(uint8_t* open) {
  if (g_s.squelch_reported == 0) return 1;
  if (open != nullptr) *open = g_s.squelch_open;
  return 0;
}

void iotxrx_ClearSquelchReport() {
  g_s.squelch_reported = 0;
  g_s.squelch_open = 0;
}

void iotxrx_AddSquelchListener(SquelchListenerFn callback) {
  KernSchedLockGuard lock;
  for (SquelchListenerFn fn : g_s.squelch_listeners) {
    if (fn == callback) return;
  }
  for (SquelchListenerFn& fn : g_s.squelch_listeners) {
    if (fn == nullptr) {
      fn = callback;
      return;
    }
  }
  SYS_FATAL(IOTXRX_SQUELCH_LISTENERS, 0);
}

void iotxrx_RemoveSquelchListener(SquelchListenerFn callback) {
  KernSchedLockGuard lock;
  for (SquelchListenerFn& fn : g_s.squelch_listeners) {
    if (fn == callback) fn = nullptr;
  }
}

/// Lock detect ///

void iotxrx_LockArm(uint32_t side) {
  LockMonitor& l = g_s.lock[side & 1];
  l.armed = true;
  l.counter = 0;
  if (l.timer == nullptr) {
    l.timer = sys_TimerCreateFn((side & 1) == IOTXRX_SIDE_RX ? &RxPollTimer : &TxPollTimer);
    l.period = IOTXRX_LOCK_SLOW_MS;
    sys_TimerStartPeriodic(l.timer, IOTXRX_LOCK_SLOW_MS);
  }
  LockPoll(side & 1);
}

void iotxrx_RegisterRxLockDetect(LockDetectFn callback) { PostLock(IOTXRX_SIDE_RX, callback, true); }
void iotxrx_RegisterTxLockDetect(LockDetectFn callback) { PostLock(IOTXRX_SIDE_TX, callback, true); }
void iotxrx_DeregisterRxLockDetect(LockDetectFn callback) { PostLock(IOTXRX_SIDE_RX, callback, false); }
void iotxrx_DeregisterTxLockDetect(LockDetectFn callback) { PostLock(IOTXRX_SIDE_TX, callback, false); }
void iotxrx_ReportRxLocked() { PostLocked(IOTXRX_SIDE_RX); }
void iotxrx_ReportTxLocked() { PostLocked(IOTXRX_SIDE_TX); }

const char* iotxrx_LockCodeText(uint32_t code) { return code < 4 ? kLockTexts[code] : ""; }
uint32_t iotxrx_LockPeriodMs(uint32_t side) { return g_s.lock[side & 1].period; }
uint32_t iotxrx_LockState(uint32_t side) { return g_s.lock[side & 1].reported; }

/// Timing statistics ///

void iotxrx_TimingCreate(uint16_t points) { sys_LapTimerCreate(&g_s.timing, points); }
void iotxrx_TimingMark(uint32_t point) { sys_LapTimerMark(g_s.timing, point); }
LapTimer* iotxrx_Timing() { return g_s.timing; }
const char* const* iotxrx_TimingNames() { return kTimingNames; }

/// DSP queries ///

uint16_t iotxrx_QueryDsp39(uint8_t (&out)[2]) { return dsp_Query39(out); }

uint16_t iotxrx_GetDsp42() {
  uint16_t a = 0;
  uint16_t b = 0;
  dsp_Query42(&a, &b);
  return a;
}

uint16_t iotxrx_QueryDsp155() { return dsp_Cmd155(); }
uint16_t iotxrx_QueryDsp76() { return dsp_Cmd76(); }

void iotxrx_SignalTestReset() {
  for (LockMonitor& l : g_s.lock) l.timer = nullptr;  // the timers went with the machine
  g_s = State{};
  ResetLocks();
}
