#include "drivers/position_selector.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/io_expander.h"
#include "drivers/position_selector_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

struct Selector {
  uint8_t position;  // 1-based
  uint8_t reported;  // 0: force a report
  int8_t steps;
  SwTimer* timer;
};

struct Params {
  uint8_t positions;
  bool wraps;
};

constexpr Params kParams[2] = {{16, true}, {3, false}};

Selector g_sel[IO_SELECTORS];
SelectorFn g_fn;
KernMutex g_mutex;
bool g_init;

void Lock() {
  if (g_init) kern_MutexLock(&g_mutex);
}
void Unlock() {
  if (g_init) kern_MutexUnlock(&g_mutex);
}

uint8_t KnobPosition(uint32_t value) { return static_cast<uint8_t>(((value >> 24) & 0xF) + 1); }
uint8_t SwitchPosition(uint32_t value) { return static_cast<uint8_t>((value & 0xFF) + 1); }

void SettleCall(void* args) { io_SelectorSettle(*static_cast<uint8_t*>(args)); }

void Expired(uint32_t* arg) {
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_IO_HI, SettleCall, 1));
  *a = static_cast<uint8_t>(*arg);
  sys_PostCommit(TASK_IO_HI);
}

void Restart(uint8_t entry) {
  if (g_sel[entry].timer == nullptr) g_sel[entry].timer = sys_TimerCreateArg(Expired, entry);
  sys_TimerStart(g_sel[entry].timer, IO_SELECTOR_SETTLE_MS);
}

struct ChannelChange {
  uint8_t entry;
  uint32_t value;
};

void ChannelCall(void* args) {
  const auto* c = static_cast<const ChannelChange*>(args);
  if (c->entry == 0) {
    io_SelectorKnobChanged(c->value);
  } else {
    io_SelectorSwitchChanged(c->value);
  }
}

void PostChannel(uint8_t entry, uint32_t value) {
  auto* c = static_cast<ChannelChange*>(sys_PostCall(TASK_IO_HI, ChannelCall, sizeof(ChannelChange)));
  c->entry = entry;
  c->value = value;
  sys_PostCommit(TASK_IO_HI);
}

void OnKnob(uint32_t value) { PostChannel(0, value); }
void OnSwitch(uint32_t value) { PostChannel(1, value); }

}  // namespace

void io_SelectorInit() {
  kern_MutexInit(&g_mutex);
  g_init = true;
  Lock();
  g_sel[0].position = KnobPosition(io_ExpanderInputValue(IO_SELECTOR_KNOB_INPUT));
  g_sel[1].position = SwitchPosition(io_ExpanderInputValue(IO_SELECTOR_SWITCH_INPUT));
  for (uint8_t e = 0; e < 2; ++e) {
    g_sel[e].reported = g_sel[e].position;
    g_sel[e].steps = 0;
  }
  Unlock();
  (void)io_ExpanderSetInputCallback(IO_SELECTOR_KNOB_INPUT, OnKnob);
  (void)io_ExpanderSetInputCallback(IO_SELECTOR_SWITCH_INPUT, OnSwitch);
}

void io_SelectorKnobChanged(uint32_t value) {
  Lock();
  Selector& s = g_sel[0];
  s.position = KnobPosition(value);
  if ((value & 0x80000000u) != 0) ++s.steps;
  if ((value & 0x8000u) != 0) --s.steps;
  Unlock();
  Restart(0);
}

void io_SelectorSwitchChanged(uint32_t value) {
  Lock();
  g_sel[1].position = SwitchPosition(value);
  Unlock();
  Restart(1);
}

void io_SelectorSettle(uint8_t entry) {
  if (entry > 1) return;
  Lock();
  Selector& s = g_sel[entry];
  if (s.steps == 0 && s.reported == s.position) {
    Unlock();
    return;
  }
  const int steps = s.steps;
  s.steps = 0;
  const int old_pos = s.reported;
  const int new_pos = s.position;
  s.reported = s.position;
  Unlock();
  const int n = kParams[entry].positions;
  uint8_t direction = IO_SELECTOR_NO_DIRECTION;
  int count = 0;
  if (kParams[entry].wraps) {
    if (steps > 0 || (steps == 0 && old_pos < new_pos)) {
      direction = IO_SELECTOR_UP;
      count = steps == 0 ? new_pos - old_pos : new_pos + steps * n - old_pos;
    } else {
      direction = IO_SELECTOR_DOWN;
      count = steps == 0 ? old_pos - new_pos : -steps * n + old_pos - new_pos;
    }
  }
  if (g_fn != nullptr) g_fn(entry, static_cast<uint8_t>(new_pos), direction, static_cast<uint8_t>(count));
}

uint8_t io_SelectorPosition(uint8_t entry) {
  if (entry >= IO_SELECTORS) return 0;
  return g_sel[entry].reported != 0 ? g_sel[entry].reported : g_sel[entry].position;
}

SelectorFn io_SelectorSetCallback(SelectorFn fn) {
  const SelectorFn previous = g_fn;
  g_fn = fn;
  if (fn != nullptr) {
    fn(1, io_SelectorPosition(1), IO_SELECTOR_NO_DIRECTION, 0);
    fn(0, io_SelectorPosition(0), IO_SELECTOR_NO_DIRECTION, 0);
  }
  return previous;
}

void io_SelectorForce(uint8_t entry) {
  if (entry >= IO_SELECTORS) {
    log_Error(IO_SELECTOR_LOG_ENTRY, HAL_CALLER(), entry, IO_SELECTORS - 1);
    return;
  }
  g_sel[entry].reported = 0;
  if (entry < 2) Restart(entry);
}

void io_SelectorConfig(uint8_t entry, uint8_t out[2]) {
  const bool open = db_IsInstanceOpen(3);
  if (entry == 0) {
    const uint32_t wrap = open ? db_ReadField(nullptr, IO_SELECTOR_WRAP_FIELD, 0, 0, 32, 0, 0) : 1;
    out[0] = 16;
    out[1] = wrap == 1 ? 1 : 0;
  } else if (entry == 1) {
    const uint32_t on = open ? db_ReadField(nullptr, IO_SELECTOR_SWITCH_FIELD, 0, 0, 32, 0, 0) : 0;
    out[0] = on == 1 ? 3 : 0;
    out[1] = 0;
  }
}

void io_SelectorTestReset() {
  for (Selector& s : g_sel) s = Selector{};
  g_fn = nullptr;
  g_init = false;
}
