#include "drivers/accessory_keys.h"

#include <algorithm>

#include "core/msg.h"
#include "core/task.h"
#include "drivers/accessory_keys_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kPresent = IO_ACCKEY_BASE;
constexpr uint32_t kEvent = IO_ACCKEY_BASE + 0x04;
constexpr uint32_t kIrqEnable = IO_ACCKEY_BASE + 0x08;
constexpr uint32_t kLight = IO_ACCKEY_BASE + 0x0C;
constexpr uint32_t kSwitchOut = IO_ACCKEY_BASE + 0x10;
constexpr uint32_t kSwitchState = IO_ACCKEY_BASE + 0x14;
constexpr uint32_t kEventValid = 1u << 31;
constexpr uint32_t kEventReleased = 1u << 8;
constexpr uint32_t kEventKey = 0x1F;
constexpr uint32_t kLevelLines = 3;
constexpr uint32_t kOnLine = 1u << 2;
constexpr uint32_t kMaxLevel = 3;

struct Driver {
  KeyFn callback = nullptr;
  AccessoryFn accessory = nullptr;
  bool created = false;
  KernInterrupt intr{};
};

Driver g;

// IO_HI: every waiting event to the call-back.
void Drain(void*) {
  for (uint32_t e = hal_Read32(kEvent); (e & kEventValid) != 0; e = hal_Read32(kEvent)) {
    const KeyFn fn = g.callback;
    if (fn != nullptr) fn(e & kEventKey, (e & kEventReleased) != 0 ? 1 : 0);
  }
}

uint32_t Isr(uint32_t vector, uintptr_t) {
  kern_InterruptMask(vector);
  kern_InterruptAcknowledge(vector);
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}

void Dsr(uint32_t vector, uint32_t, uintptr_t) {
  sys_PostCallNoArgs(TASK_IO_HI, &Drain);
  kern_InterruptUnmask(vector);
}

}  // namespace

uint32_t io_KeyList(uint32_t max, uint8_t* list) {
  const uint32_t present = hal_Read32(kPresent);
  uint32_t n = 0;
  for (uint32_t key = 0; key < 32 && n < max; key++) {
    if ((present & (1u << key)) != 0) list[n++] = static_cast<uint8_t>(key);
  }
  return n;
}

AccessoryFn io_AccessoryCallbackSet(AccessoryFn fn) {
  const AccessoryFn previous = g.accessory;
  g.accessory = fn;
  return previous;
}

AccessoryFn io_AccessoryCallback() { return g.accessory; }

KeyFn io_KeyCallbackSet(KeyFn fn) {
  const KeyFn previous = g.callback;
  g.callback = fn;
  if (fn != nullptr && !g.created) {
    kern_InterruptCreate(&g.intr, IO_ACCKEY_VECTOR, 0, 0, &Isr, &Dsr);
    kern_InterruptAttach(&g.intr);
    kern_InterruptUnmask(IO_ACCKEY_VECTOR);
    g.created = true;
  }
  hal_Write32(kIrqEnable, fn != nullptr ? 1 : 0);
  return previous;
}

void io_AccessoryLightLevel(uint32_t level) {
  const uint32_t v = hal_Read32(kLight);
  hal_Write32(kLight, (v & ~kLevelLines) | std::min(level, kMaxLevel));
}

void io_AccessoryLightOn(uint32_t on) {
  const uint32_t v = hal_Read32(kLight);
  hal_Write32(kLight, on != 0 ? v | kOnLine : v & ~kOnLine);
}

void io_AccessorySwitchSet(uint32_t value) { hal_Write32(kSwitchOut, value & 0xFF); }

uint8_t io_AccessoryStateRead() { return static_cast<uint8_t>(hal_Read32(kSwitchState)); }

void io_AccessoryKeysTestReset() { g = Driver{}; }
