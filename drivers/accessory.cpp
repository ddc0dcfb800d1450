// Accessory detection; signals and ordering in accessory.h.
#include "drivers/accessory.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/adc.h"
#include "drivers/board_profile.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "drivers/accessory_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint8_t kWindowChannel = 4;
constexpr uint32_t kWindowGapMs = 2;
constexpr uint16_t kFloor = 13759;  // at or below: nothing decided
constexpr uint16_t kWindow1Low = 13760;
constexpr uint16_t kWindow1High = 28544;
constexpr uint16_t kWindow2Low = 28608;
constexpr uint16_t kWindow2High = 41984;
constexpr uint8_t kUndecided = 2;
constexpr uint8_t kNoLevel = 2;
constexpr uint8_t kMismatchLimit = 10;
constexpr uint32_t kSignal0Input = 2;
constexpr uint32_t kSignal3Input = 1;
constexpr uint8_t kExpanderReg = 2;
constexpr uint8_t kExpanderBits = 0x3;

uint8_t g_signal[IO_ACCESSORY_SIGNALS];
AccessorySignalFn g_fn[IO_ACCESSORY_SIGNALS];
KernMutex g_mutex;
bool g_mutex_ready;
uint8_t g_detector;
uint8_t g_prev_level = kNoLevel;
uint8_t g_mismatch;

uint32_t ValueBits() {
  uint32_t v = 0;
  for (uint32_t i = 0; i < IO_ACCESSORY_SIGNALS; ++i) v |= uint32_t{g_signal[i] != 0} << i;
  return v;
}

// Stores the new states (kUndecided keeps a signal) and reports the changes:
// off changes first, then on changes, each in signal order.
void Apply(const uint8_t next[IO_ACCESSORY_SIGNALS]) {
  uint8_t changed[IO_ACCESSORY_SIGNALS] = {};
  AccessorySignalFn fn[IO_ACCESSORY_SIGNALS];
  bool any = false;
  kern_MutexLock(&g_mutex);
  for (uint32_t i = 0; i < IO_ACCESSORY_SIGNALS; ++i) {
    fn[i] = g_fn[i];
    if (next[i] == kUndecided || next[i] == g_signal[i]) continue;
    g_signal[i] = next[i];
    changed[i] = 1;
    any = true;
  }
  uint8_t state[IO_ACCESSORY_SIGNALS];
  for (uint32_t i = 0; i < IO_ACCESSORY_SIGNALS; ++i) state[i] = g_signal[i];
  if (any) io_BoardStoreAccessoryValue(ValueBits());
  kern_MutexUnlock(&g_mutex);
  for (uint8_t on = 0; on <= 1; ++on) {
    for (uint8_t i = 0; i < IO_ACCESSORY_SIGNALS; ++i) {
      if (changed[i] != 0 && state[i] == on && fn[i] != nullptr) fn[i](i, on);
    }
  }
}

void Set(uint8_t signal, uint8_t value) {
  uint8_t next[IO_ACCESSORY_SIGNALS];
  for (uint8_t& n : next) n = kUndecided;
  next[signal] = value;
  Apply(next);
}

void DetectorStart() {
  const uint32_t r = io_DioConfigureInput(IO_ACCESSORY_LINE, 0, 25, 0);
  if (r != 0) {
    log_Error(IO_ACCESSORY_LOG_LINE_CLAIM, HAL_HERE(), r, 0);
    g_detector = IO_ACCESSORY_DETECTOR_GIVEN_UP;
    return;
  }
  g_detector = IO_ACCESSORY_DETECTOR_WATCHING;
  g_mismatch = 0;
}

void DetectorStop() {
  io_DioRelease(IO_ACCESSORY_LINE);
  g_detector = IO_ACCESSORY_DETECTOR_OFF;
  g_prev_level = kNoLevel;
}

// IO_HI: expander input changes.
struct InputChange {
  uint8_t signal;
  uint8_t value;
};
void InputChanged(void* arg) {
  const auto* c = static_cast<const InputChange*>(arg);
  const uint8_t before = g_signal[c->signal];
  Set(c->signal, c->value);
  if (c->signal == 3 && before != c->value) {
    if (c->value != 0) {
      DetectorStart();
    } else {
      DetectorStop();
    }
  }
}

void Post(uint8_t signal, uint32_t value) {
  auto* c = static_cast<InputChange*>(sys_PostCall(TASK_IO_HI, InputChanged, sizeof(InputChange)));
  c->signal = signal;
  c->value = value != 0 ? 1 : 0;
  sys_PostCommit(TASK_IO_HI);
}

void OnInput2(uint32_t value) { Post(0, value); }
void OnInput1(uint32_t value) { Post(3, value); }

uint8_t Window(uint16_t a, uint16_t b, uint16_t low, uint16_t high) {
  const bool in_a = a >= low && a <= high;
  const bool in_b = b >= low && b <= high;
  if (in_a && in_b) return 1;
  if (!in_a && !in_b) return 0;
  return kUndecided;
}

}  // namespace

void io_AccessoryInit() {
  kern_MutexInit(&g_mutex);
  g_mutex_ready = true;
  if (!io_ExpanderIsInitialised()) io_ExpanderInit();
  const uint32_t s0 = io_ExpanderSetInputCallback(kSignal0Input, OnInput2);
  const uint32_t s3 = io_ExpanderSetInputCallback(kSignal3Input, OnInput1);
  Set(0, s0 != 0 ? 1 : 0);
  Set(3, s3 != 0 ? 1 : 0);
  io_ExpanderSetBits(kExpanderReg, kExpanderBits, 1);
  if (g_signal[3] != 0) DetectorStart();
}

void io_AccessoryPoll() {
  if (g_detector == IO_ACCESSORY_DETECTOR_OFF) return;
  const uint16_t a = io_AdcRead(kWindowChannel, IO_ADC_FORM_SAMPLE, 1);
  kern_ThreadDelay(sys_MsToTicks(kWindowGapMs));  // at least 2 ms: a task delay would round to 0 ticks
  const uint16_t b = io_AdcRead(kWindowChannel, IO_ADC_FORM_SAMPLE, 1);
  uint8_t w1 = kUndecided;
  uint8_t w2 = kUndecided;
  if (a > kFloor && b > kFloor) {
    w1 = Window(a, b, kWindow1Low, kWindow1High);
    w2 = Window(a, b, kWindow2Low, kWindow2High);
  }
  uint8_t next[IO_ACCESSORY_SIGNALS];
  for (uint8_t& n : next) n = kUndecided;
  next[2] = w2;
  if (g_detector == IO_ACCESSORY_DETECTOR_WATCHING) {
    const uint8_t line = io_DioGetInput(IO_ACCESSORY_LINE) != 0 ? 1 : 0;
    if (g_prev_level == kNoLevel) {
      next[1] = w1 != kUndecided ? w1 : line;
    } else if (line != g_prev_level) {
      next[1] = line;
    } else {
      next[1] = w1;
    }
    g_prev_level = line;
    if (line == 1 && w1 == 0) {
      if (++g_mismatch > kMismatchLimit) {
        g_detector = IO_ACCESSORY_DETECTOR_GIVEN_UP;
        g_prev_level = kNoLevel;
      }
    } else {
      g_mismatch = 0;
    }
  } else {
    next[1] = w1;
  }
  Apply(next);
}

uint8_t io_AccessorySetSignalCallback(uint8_t signal, AccessorySignalFn fn) {
  if (signal >= IO_ACCESSORY_SIGNALS) {
    log_Error(IO_ACCESSORY_LOG_BAD_SIGNAL, HAL_HERE(), signal, IO_ACCESSORY_SIGNALS - 1);
    return 0;
  }
  if (!g_mutex_ready) {
    KernSchedLockGuard lock;
    g_fn[signal] = fn;
    return 0;
  }
  kern_MutexLock(&g_mutex);
  g_fn[signal] = fn;
  const uint8_t state = g_signal[signal];
  kern_MutexUnlock(&g_mutex);
  return state;
}

uint8_t io_AccessoryGetSignal(uint8_t signal) {
  if (signal >= IO_ACCESSORY_SIGNALS) {
    log_Error(IO_ACCESSORY_LOG_BAD_SIGNAL, HAL_HERE(), signal, IO_ACCESSORY_SIGNALS - 1);
    return 0;
  }
  return g_signal[signal];
}

uint8_t io_AccessoryDetectorState() { return g_detector; }

void io_AccessoryTestReset() {
  for (uint32_t i = 0; i < IO_ACCESSORY_SIGNALS; ++i) {
    g_signal[i] = 0;
    g_fn[i] = nullptr;
  }
  g_mutex_ready = false;
  g_detector = IO_ACCESSORY_DETECTOR_OFF;
  g_prev_level = kNoLevel;
  g_mismatch = 0;
}
