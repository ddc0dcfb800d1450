#include "drivers/supply_switch.h"

#include "core/fault_log.h"
#include "drivers/dio.h"
#include "platform/hal/hal.h"
#include "drivers/supply_switch_test_hooks.h"
#include "platform/kernel/kernel.h"

namespace {

uint32_t g_a;
uint32_t g_b;
bool g_started;

void CheckStarted(uint32_t which, uint32_t bits, uint32_t pc) {
  if (!g_started) log_Error(IO_SUPPLY_LOG_NOT_STARTED, pc, which, bits);
}

void HoldA(uint32_t bits) {
  const uint32_t level = kern_InterruptDisable();
  const bool was_empty = g_a == 0;
  g_a |= bits;
  if (was_empty && g_a != 0) io_PinSet(IO_DIO_SUPPLY_PIN);
  kern_InterruptRestore(level);
}

void ReleaseA(uint32_t bits) {
  const uint32_t level = kern_InterruptDisable();
  const bool was_held = g_a != 0;
  g_a &= ~bits;
  if (was_held && g_a == 0) io_PinClear(IO_DIO_SUPPLY_PIN);
  kern_InterruptRestore(level);
}

void ReleaseAll() {
  const uint32_t level = kern_InterruptDisable();
  g_a = 0;
  g_b = 0;
  io_PinClear(IO_DIO_SUPPLY_PIN);
  kern_InterruptRestore(level);
}

}  // namespace

void io_SupplyStart() {
  g_started = true;
  ReleaseAll();
}

void io_SupplyStop() {
  ReleaseAll();
  g_started = false;
}

void io_SupplyHoldA(uint32_t bits) {
  CheckStarted(0, bits, HAL_CALLER());
  HoldA(bits);
}

void io_SupplyReleaseA(uint32_t bits) {
  CheckStarted(0, bits, HAL_CALLER());
  ReleaseA(bits);
}

void io_SupplyHoldB(uint32_t bits) {
  CheckStarted(1, bits, HAL_CALLER());
  const bool was_empty = g_b == 0;
  g_b |= bits;
  if (was_empty && g_b != 0) HoldA(IO_SUPPLY_B_IN_A);
}

void io_SupplyReleaseB(uint32_t bits) {
  CheckStarted(1, bits, HAL_CALLER());
  const bool was_held = g_b != 0;
  g_b &= ~bits;
  if (was_held && g_b == 0) ReleaseA(IO_SUPPLY_B_IN_A);
}

uint32_t io_SupplyIsOn() { return g_a != 0 ? 1 : 0; }
uint32_t io_SupplyHeldA() { return g_a; }
uint32_t io_SupplyHeldB() { return g_b; }

void io_SupplyTestReset() {
  g_a = 0;
  g_b = 0;
  g_started = false;
}
