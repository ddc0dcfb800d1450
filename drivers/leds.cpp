#include "drivers/leds.h"

#include "core/fault_log.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "drivers/leds_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

using LedSetFn = void (*)(uint8_t on);

struct Led {
  uint32_t key;
  LedSetFn set;
  uint8_t on;
  uint8_t dirty;
  uint8_t phase;  // 1: in the on part of a blink
  uint16_t on_ticks;
  uint16_t off_ticks;
  uint16_t countdown;
  uint16_t remaining;  // ticks of the whole pattern; 0 endless
};

void SetKey7(uint8_t on) { io_ExpanderSetBits(0, 0x8, on); }
void SetKey8(uint8_t on) { io_ExpanderSetBits(2, 0x8, on); }

Led g_leds[IO_LED_COUNT];
bool g_led_init;
bool g_ready;

struct LedTest {
  bool running;
  bool restart;
  bool override;
  uint8_t key;
  uint8_t pattern;
  uint32_t polls;
};
LedTest g_test;

constexpr uint8_t kPattern[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
constexpr uint32_t kLinePin[2] = {IO_INDICATOR_PIN, IO_INDICATOR_PIN};

Led* Find(uint8_t key) {
  if (!g_led_init) return nullptr;
  for (Led& l : g_leds) {
    if (l.key == key) return &l;
  }
  return nullptr;
}

uint16_t Ticks(uint32_t ms) { return static_cast<uint16_t>((ms + IO_LED_TICK_MS - 1) / IO_LED_TICK_MS); }

void Drive(uint8_t line, uint8_t on) {
  if (on != 0) {
    io_PinSet(kLinePin[line]);
  } else {
    io_PinClear(kLinePin[line]);
  }
}

void ShowPattern(uint8_t p) {
  KernSchedLockGuard lock;
  Drive(IO_INDICATOR_A, kPattern[p][0]);
  Drive(IO_INDICATOR_B, kPattern[p][1]);
}

uint8_t NextTestKey(uint8_t key) {
  switch (key) {
    case 0: return 3;
    case 3: return 6;
    case 8: return 0;
    default: return static_cast<uint8_t>(key + 1);
  }
}

}  // namespace

void io_LedInit() {
  if (g_led_init) return;
  g_leds[0] = Led{7, SetKey7, 0, 0, 0, 0, 0, 0, 0};
  g_leds[1] = Led{8, SetKey8, 0, 0, 0, 0, 0, 0, 0};
  g_led_init = true;
  g_ready = true;
  for (Led& l : g_leds) l.set(0);
}

void io_LedSet(uint8_t key, uint8_t on, uint32_t on_ms, uint32_t off_ms, uint32_t total_ms) {
  Led* l = Find(key);
  if (l == nullptr) return;
  l->on = on;
  if (on != 0) {
    l->on_ticks = Ticks(on_ms);
    l->off_ticks = Ticks(off_ms);
    l->remaining = total_ms == 0 ? 0 : Ticks(total_ms);
  }
  l->dirty = 1;
}

void io_LedOn(uint8_t key) {
  if (Led* l = Find(key)) {
    l->on = 1;
    l->set(1);
  }
}

void io_LedOff(uint8_t key) {
  if (Led* l = Find(key)) {
    l->on = 0;
    l->set(0);
  }
}

uint8_t io_LedIsOn(uint8_t key) {
  const Led* l = Find(key);
  return l != nullptr ? l->on : 0;
}

uint8_t io_LedList(uint8_t* keys, uint8_t max, uint8_t* kind, uint8_t* count) {
  uint8_t n = 0;
  for (const Led& l : g_leds) {
    if (n >= max) break;
    keys[n++] = static_cast<uint8_t>(l.key);
  }
  *kind = IO_LED_LIST_KIND;
  *count = IO_LED_LIST_COUNT;
  return n;
}

void io_LedService() {
  if (!g_led_init) return;
  for (Led& l : g_leds) {
    if (l.dirty != 0) {
      l.dirty = 0;
      if (l.on == 0) {
        l.set(0);
      } else {
        l.phase = 1;
        l.countdown = l.on_ticks;
        l.set(1);
      }
      continue;
    }
    if (l.on == 0) continue;
    if (l.remaining != 0 && --l.remaining == 0) {
      l.on = 0;
      l.set(0);
      continue;
    }
    if (--l.countdown != 0) continue;
    if (l.phase != 0 && l.off_ticks != 0) {
      l.phase = 0;
      l.countdown = l.off_ticks;
      l.set(0);
    } else {
      l.phase = 1;
      l.countdown = l.on_ticks;
      l.set(1);
    }
  }
}

void io_LedTestBegin() {
  g_test.running = true;
  g_test.override = false;
}

void io_LedTestRestart() {
  g_test.restart = true;
  g_test.override = true;
}

bool io_LedTestRunning() { return g_test.running; }

void io_LedTestStep() {
  if (!g_test.running) return;
  if (g_test.restart) {
    g_test.restart = false;
    io_LedOff(g_test.key);
    g_test.key = 0;
    g_test.pattern = 0;
    g_test.polls = 0;
    io_IndicatorShow(0);
    return;
  }
  if (++g_test.polls < IO_LED_TEST_STEP_POLLS) return;
  g_test.polls = 0;
  io_LedOff(g_test.key);
  g_test.key = NextTestKey(g_test.key);
  io_LedOn(g_test.key);
  g_test.pattern = static_cast<uint8_t>((g_test.pattern + 1) & 3);
  io_IndicatorShow(g_test.pattern);
}

void io_LedOverrideSet() { g_test.override = true; }
void io_LedOverrideClear() { g_test.override = false; }
bool io_LedOverride() { return g_test.override; }

void io_IndicatorPattern(uint8_t p) {
  if (p > 3) {
    log_Error(IO_LED_LOG_PATTERN, HAL_CALLER(), p, 3);
    p = 3;
  }
  ShowPattern(p);
}

void io_IndicatorShow(uint8_t p) {
  if (p <= 3) ShowPattern(p);
}

void io_IndicatorLine(uint8_t on) { io_IndicatorLineSet(IO_INDICATOR_A, on); }

void io_IndicatorLineSet(uint8_t line, uint8_t on) {
  KernSchedLockGuard lock;
  Drive(line & 1, on);
}

void io_LampReadyOn() { g_ready = true; }
void io_LampReadyOff() { g_ready = false; }

void io_LampTestStart() {
  g_ready = false;
  io_LedTestBegin();
  io_LedTestRestart();
}

void io_LampTestStop() {
  io_LedOff(g_test.key);
  g_test.running = false;
  g_test.restart = false;
  g_ready = true;
}

bool io_IndicatorDriverReady() { return g_ready && !g_test.running; }

void io_LedTestReset() {
  for (Led& l : g_leds) l = Led{};
  g_led_init = false;
  g_ready = false;
  g_test = LedTest{};
}

void io_HeadLinkStarted() {}

void io_LightsOff() {
  for (const Led& l : g_leds) io_LedOff(static_cast<uint8_t>(l.key));
  ShowPattern(0);
}

void io_LightsOffIfSet() {
  if (g_led_init) io_LightsOff();
}
