// I/O expander; registers, inputs and rules in io_expander.h.
#include "drivers/io_expander.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/board_identity.h"
#include "drivers/serial_irq.h"
#include "drivers/spi_bus.h"
#include "drivers/io_expander_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kNoResult = 0xFFFF;
constexpr uint32_t kFirstScanWaitMs = 100;
constexpr uint32_t kFirstScanStepMs = 10;

struct InputField {
  uint32_t mask;
  uint32_t shift;
};
constexpr InputField kInputs[IO_EXPANDER_INPUTS] = {
    {0x003F7FFF, 0}, {0x10000000, 28}, {0x20000000, 29}, {0x40000000, 30}, {0x8F008000, 0}, {0x00C00000, 22},
};
constexpr uint32_t kBtInput = 3;

uint8_t g_shadow[IO_EXPANDER_REGS];
KernMutex g_mutex;
bool g_init;
uint32_t g_last[IO_EXPANDER_INPUTS];
ExpanderInputFn g_fn[IO_EXPANDER_INPUTS];
volatile bool g_first_scan_wait;
bool g_input3_enabled;
BtLineFn g_bt_fn;

void CheckArgs(uint32_t reg, uint8_t value, uint8_t mask) {
  if (reg >= IO_EXPANDER_REGS) SYS_FATAL(reg, IO_EXPANDER_REGS);
  if (value > 0xF || mask > 0xF) SYS_FATAL(value, mask);
}

uint8_t Merge(uint32_t reg, uint8_t value, uint8_t mask) {
  return static_cast<uint8_t>((value & mask) | (g_shadow[reg] & ~mask & 0xF));
}

uint8_t WireByte(uint32_t reg, uint8_t value) { return static_cast<uint8_t>((0x10u << reg) | value); }

// IO_HI: the Bluetooth request line was seen set.
void BtRequest(void*) {
  if (g_bt_fn != nullptr) g_bt_fn();
}

void OnInput3(uint32_t value) {
  if (value == 0) return;
  sys_PostCallNoArgs(TASK_IO_HI, BtRequest);
}

uint8_t BtLineBit(uint32_t n) { return n == 0 ? 0x4 : 0x8; }
uint8_t BtAuxBit(uint32_t n) { return n == 0 ? 0x1 : 0x2; }
void CheckBt(uint32_t n) {
  if (n > 1) SYS_FATAL(n, 2);
}

}  // namespace

void io_ExpanderWrite(uint32_t reg, uint8_t value, uint8_t mask) {
  CheckArgs(reg, value, mask);
  if (!g_init) SYS_FATAL(reg, 0x10);
  kern_MutexLock(&g_mutex);
  const uint8_t next = Merge(reg, value, mask);
  if (next != g_shadow[reg]) {
    g_shadow[reg] = next;
    const uint8_t byte = WireByte(reg, next);
    io_SpiTransfer(&byte, nullptr, 1, IO_EXPANDER_SPI_OUTPUTS);
  }
  kern_MutexUnlock(&g_mutex);
}

bool io_ExpanderTryWrite(uint32_t reg, uint8_t value, uint8_t mask) {
  CheckArgs(reg, value, mask);
  if (!g_init) return false;
  if (!kern_MutexTryLock(&g_mutex)) {
    log_Error(IO_EXPANDER_LOG_BUSY, HAL_HERE(), reg, value);
    return false;
  }
  const uint8_t next = Merge(reg, value, mask);
  bool sent = true;
  if (next != g_shadow[reg]) {
    const uint8_t byte = WireByte(reg, next);
    sent = io_SpiTryTransfer(&byte, nullptr, 1, IO_EXPANDER_SPI_OUTPUTS);
    if (sent) g_shadow[reg] = next;
  }
  kern_MutexUnlock(&g_mutex);
  return sent;
}

void io_ExpanderSetBits(uint32_t reg, uint8_t bits, uint8_t on) {
  io_ExpanderWrite(reg, on != 0 ? bits : 0, bits);
}

bool io_ExpanderBitsSet(uint32_t reg, uint8_t bits) {
  if (reg >= IO_EXPANDER_REGS) SYS_FATAL(reg, IO_EXPANDER_REGS);
  return (g_shadow[reg] & bits) == bits;
}

uint8_t io_ExpanderShadow(uint32_t reg) { return reg < IO_EXPANDER_REGS ? g_shadow[reg] : 0; }

void io_ExpanderInit() {
  kern_MutexInit(&g_mutex);
  io_SpiSetDeviceGuard(IO_EXPANDER_SPI_OUTPUTS, &g_mutex);
  g_init = true;
}

bool io_ExpanderIsInitialised() { return g_init; }

void io_ExpanderLockRemake() {
  if (!g_init) return;
  kern_MutexDestroy(&g_mutex);
  kern_MutexInit(&g_mutex);
}

void io_ExpanderInputStart() {
  if (io_BoardIdentity() != IO_BOARD_IDENTITY_EXPANDER) return;
  const uint32_t level = kern_InterruptDisable();
  hal_Write32(IO_EXPANDER_SCAN_HIGH, 0);
  for (uint32_t& v : g_last) v = 0;
  g_first_scan_wait = true;
  kern_InterruptRestore(level);
  io_SerialIrqEnable(IO_SERIAL_BIT_EXPANDER);
  io_SpiTransfer(nullptr, nullptr, 0, IO_EXPANDER_SPI_SCAN);
  for (uint32_t waited = 0; g_first_scan_wait && waited < kFirstScanWaitMs; waited += kFirstScanStepMs) {
    sys_TaskDelayMs(kFirstScanStepMs);
  }
}

uint32_t io_ExpanderInputValue(uint32_t input) {
  if (input >= IO_EXPANDER_INPUTS) return 0;
  const uint32_t level = kern_InterruptDisable();
  const uint32_t last = g_last[input];
  kern_InterruptRestore(level);
  return last;
}

uint32_t io_ExpanderSetInputCallback(uint32_t input, ExpanderInputFn fn) {
  if (input >= IO_EXPANDER_INPUTS) {
    log_Error(IO_EXPANDER_LOG_BAD_INPUT, HAL_HERE(), input, IO_EXPANDER_INPUTS - 1);
    return 0;
  }
  if (fn == nullptr) log_Error(IO_EXPANDER_LOG_NULL_CALLBACK, HAL_HERE(), input, 0);
  const uint32_t level = kern_InterruptDisable();
  g_fn[input] = fn;
  const uint32_t last = g_last[input];
  kern_InterruptRestore(level);
  return last;
}

void io_ExpanderScanDsr() {
  const uint32_t level = kern_InterruptDisable();
  const uint32_t high = hal_Read32(IO_EXPANDER_SCAN_HIGH) & 0xFFFF;
  const uint32_t low = hal_Read32(IO_EXPANDER_SCAN_LOW) & 0xFFFF;
  if (high == kNoResult || low == kNoResult) {
    kern_InterruptRestore(level);
    return;
  }
  hal_Write32(IO_EXPANDER_SCAN_HIGH, 0);
  kern_InterruptRestore(level);
  g_first_scan_wait = false;
  const uint32_t word = high << 16 | low;
  kern_SchedLock();
  const uint32_t saved = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_EXPANDER_SCAN);
  for (uint32_t i = 0; i < IO_EXPANDER_INPUTS; ++i) {
    const uint32_t value = (word & kInputs[i].mask) >> kInputs[i].shift;
    if (value != g_last[i] && g_fn[i] != nullptr) g_fn[i](value);
    g_last[i] = value;
  }
  g_last[kBtInput] = 0;
  sys_ContextCellSet(saved);
  kern_SchedUnlock();
}

void io_ExpanderInput3Enable() {
  if (g_input3_enabled) SYS_FATAL(kBtInput, 1);
  g_input3_enabled = true;
  io_ExpanderSetInputCallback(kBtInput, OnInput3);
  io_ExpanderWrite(3, 0, 0x4 | 0x8);
}

void io_BtLineSet(uint32_t n, BtLineFn fn) {
  CheckBt(n);
  if (n == 0) g_bt_fn = fn;
  io_ExpanderSetBits(3, BtLineBit(n), 1);
}

void io_BtLineClear(uint32_t n) {
  CheckBt(n);
  if (n == 0) g_bt_fn = nullptr;
  io_ExpanderSetBits(3, BtLineBit(n), 0);
}

void io_BtAuxSet(uint32_t n) {
  CheckBt(n);
  io_ExpanderSetBits(3, BtAuxBit(n), 1);
}

void io_BtAuxClear(uint32_t n) {
  CheckBt(n);
  io_ExpanderSetBits(3, BtAuxBit(n), 0);
}

void io_BtPowerUpSequence() {
  const BtLineFn fn = g_bt_fn;  // line 0's clear forgets it; its set keeps it again
  io_BtLineClear(0);
  io_BtLineClear(1);
  io_BtAuxClear(1);
  sys_TaskDelayMs(20);
  io_BtLineSet(0, fn);
  sys_TaskDelayMs(20);
  io_BtAuxSet(1);
  sys_TaskDelayMs(50);
  io_BtLineSet(1, nullptr);
  sys_TaskDelayMs(100);
  io_BtLineClear(0);
}

void io_ExpanderTestReset() {
  for (uint8_t& s : g_shadow) s = 0;
  for (uint32_t i = 0; i < IO_EXPANDER_INPUTS; ++i) {
    g_last[i] = 0;
    g_fn[i] = nullptr;
  }
  g_init = false;
  g_first_scan_wait = false;
  g_input3_enabled = false;
  g_bt_fn = nullptr;
}
