// LCD controller driver; sequences and rules in display.h.
#include "drivers/display.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/spi_bus.h"
#include "drivers/display_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint8_t kInit[] = {0xE2, 0x40, 0xB0, 0x10, 0x00, 0xA1, 0xC0, 0xA2, 0x2F, 0x24, 0x81, 0x27, 0xAF, 0xE3};
constexpr uint8_t kNormal[] = {0xA4, 0xE3};
constexpr uint8_t kOff[] = {0xAE, 0xAE};
constexpr uint8_t kMax = 53;
constexpr uint8_t kMin = 23;
constexpr uint8_t kStartContrast = 39;
constexpr uint32_t kResetPulseMs = 1;
constexpr uint32_t kResetSettleMs = 5;
constexpr uint32_t kPatternMs = 100;

KernMutex g_mutex;
bool g_lock_ready;
uint8_t g_disabled;
uint8_t g_contrast = kStartContrast;
uint8_t g_frame[IO_DISPLAY_FRAME];
SwTimer* g_pattern;
uint32_t g_pattern_offset;

void Send(uint32_t device, const uint8_t* bytes, uint32_t count) {
  if (g_disabled != 0) return;
  io_SpiTransfer(bytes, nullptr, static_cast<uint16_t>(count), device);
}

void SendContrast() {
  const uint8_t c[2] = {0x81, static_cast<uint8_t>(g_contrast & 0x3F)};
  Send(IO_DISPLAY_SPI_COMMAND, c, sizeof c);
}

void UcInitialise() {
  io_DisplayLock();
  if (g_disabled == 0) {
    // Both waits are minimums, and a task delay rounds to the nearest 10 ms
    // tick (1 ms would be no wait at all): the pulse is timed by a busy wait
    // and the settle time by whole ticks rounded up.
    io_SpiSelect(IO_DISPLAY_SPI_RESET);
    sys_BusyWaitUs(kResetPulseMs * 1000);
    io_SpiRelease(IO_DISPLAY_SPI_RESET);
    io_SpiClearDeviceOwner(IO_DISPLAY_SPI_RESET);
    kern_ThreadDelay(sys_MsToTicks(kResetSettleMs));
  }
  Send(IO_DISPLAY_SPI_COMMAND, kNormal, sizeof kNormal);
  Send(IO_DISPLAY_SPI_COMMAND, kInit, sizeof kInit);
  io_DisplayUnlock();
}

void UcOff() {
  io_DisplayLock();
  Send(IO_DISPLAY_SPI_COMMAND, kOff, sizeof kOff);
  io_DisplayUnlock();
}

void UcNormal() {
  io_DisplayLock();
  Send(IO_DISPLAY_SPI_COMMAND, kNormal, sizeof kNormal);
  io_DisplayUnlock();
}

uint32_t UcWritePages(uint32_t first, uint32_t count, const uint8_t* data) {
  io_DisplayLock();
  if (g_disabled != 0) {
    io_DisplayUnlock();
    return first;
  }
  Send(IO_DISPLAY_SPI_COMMAND, kInit, sizeof kInit);
  SendContrast();
  const uint32_t end = first + count < IO_DISPLAY_PAGES ? first + count : IO_DISPLAY_PAGES;
  uint32_t page = first;
  for (; page < end; ++page) {
    const uint8_t address[4] = {0x10, 0x00, static_cast<uint8_t>(0xB0 | page), 0x40};
    Send(IO_DISPLAY_SPI_COMMAND, address, sizeof address);
    Send(IO_DISPLAY_SPI_DATA, data + (page - first) * IO_DISPLAY_COLUMNS, IO_DISPLAY_COLUMNS);
  }
  io_DisplayUnlock();
  return page > first ? page : first;
}

void UcSetContrast(uint8_t value) {
  io_DisplayLock();
  if (value < kMin) log_Error(IO_DISPLAY_LOG_CONTRAST, HAL_HERE(), value, kMin);
  if (value > kMax) log_Error(IO_DISPLAY_LOG_CONTRAST, HAL_HERE(), value, kMax);
  g_contrast = value;
  SendContrast();
  io_DisplayUnlock();
}

void UcSendCommands(uint32_t count, const uint8_t* bytes) {
  io_DisplayLock();
  Send(IO_DISPLAY_SPI_COMMAND, bytes, count);
  io_DisplayUnlock();
}

void NullVoid() {}
uint32_t NullWrite(uint32_t first, uint32_t, const uint8_t*) { return first; }
void NullContrast(uint8_t) {}
void NullCommands(uint32_t, const uint8_t*) {}

constexpr DisplayDriver kUc1701 = {kMax, kMin, UcInitialise, UcOff, UcNormal, UcWritePages, UcSetContrast,
                                   UcSendCommands};
constexpr DisplayDriver kNull = {0, 0, NullVoid, NullVoid, NullVoid, NullWrite, NullContrast, NullCommands};
const DisplayDriver* g_active = &kNull;

// The stored picture of value 10: a frame border with a diagonal cross.
void FillPicture() {
  for (uint32_t p = 0; p < IO_DISPLAY_PAGES; ++p) {
    for (uint32_t c = 0; c < IO_DISPLAY_COLUMNS; ++c) {
      uint8_t b = 0;
      if (c == 0 || c == IO_DISPLAY_COLUMNS - 1) b = 0xFF;
      if (p == 0) b |= 0x01;
      if (p == IO_DISPLAY_PAGES - 1) b |= 0x80;
      const uint32_t row = c / 2;  // 128 columns over 64 rows
      if (row / 8 == p) b |= static_cast<uint8_t>(1u << (row % 8));
      const uint32_t back = 63 - c / 2;
      if (back / 8 == p) b |= static_cast<uint8_t>(1u << (back % 8));
      g_frame[p * IO_DISPLAY_COLUMNS + c] = b;
    }
  }
}

void FillSquares() {
  for (uint32_t p = 0; p < IO_DISPLAY_PAGES; ++p) {
    const bool even_pair = (p / 2) % 2 == 0;
    for (uint32_t c = 0; c < IO_DISPLAY_COLUMNS; ++c) {
      const bool bit4 = ((g_pattern_offset + c) & 0x10) != 0;
      g_frame[p * IO_DISPLAY_COLUMNS + c] = bit4 == even_pair ? 0xFF : 0x00;
    }
  }
}

void PatternStep(void*) {
  FillSquares();
  io_DisplayWritePages(0, IO_DISPLAY_PAGES, g_frame);
  g_pattern_offset = (g_pattern_offset + 1) % 32;
}

void PatternTimer() { sys_PostCallNoArgs(TASK_PERS, PatternStep); }

}  // namespace

void io_DisplayLockInit() {
  if (g_lock_ready) SYS_FATAL(0, 1);
  kern_MutexInit(&g_mutex);
  g_lock_ready = true;
  io_SpiSetDeviceGuard(IO_DISPLAY_SPI_DATA, &g_mutex);
  io_SpiSetDeviceGuard(IO_DISPLAY_SPI_COMMAND, &g_mutex);
}

void io_DisplayLock() {
  if (!g_lock_ready) SYS_FATAL(0, 2);
  kern_MutexLock(&g_mutex);
}

void io_DisplayUnlock() {
  if (!g_lock_ready) SYS_FATAL(0, 2);
  kern_MutexUnlock(&g_mutex);
}

void io_DisplaySelect() {
  if (g_active == &kNull) g_active = &kUc1701;
  g_active->initialise();
}

const DisplayDriver* io_DisplayActive() { return g_active; }
void io_DisplayOff() { g_active->display_off(); }
void io_DisplaySetContrast(uint8_t value) { g_active->set_contrast(value); }
// Neither display controller of this board has modes: a mode request (0..3)
// changes nothing.
void io_DisplayModeSet(uint32_t) {}
uint8_t io_DisplayMaxContrast() { return g_active->max_contrast; }
uint8_t io_DisplayMinContrast() { return g_active->min_contrast; }
uint32_t io_DisplayWritePages(uint32_t first, uint32_t count, const uint8_t* data) {
  return g_active->write_pages(first, count, data);
}
void io_DisplaySendCommands(uint32_t count, const uint8_t* bytes) { g_active->send_commands(count, bytes); }
void io_DisplaySetDisabled(uint8_t disabled) { g_disabled = disabled; }
uint8_t io_DisplayIsDisabled() { return g_disabled; }
uint8_t io_DisplayContrast() { return g_contrast; }

void io_DisplayTestPattern(int32_t value) {
  if (value == 1) {
    if (g_pattern == nullptr) g_pattern = sys_TimerCreate(PatternTimer);
    if (sys_TimerIsRunning(g_pattern) == 0) sys_TimerStartPeriodic(g_pattern, kPatternMs);
    return;
  }
  if (g_pattern != nullptr) sys_TimerStop(g_pattern);
  for (uint32_t i = 0; i < IO_DISPLAY_FRAME; ++i) {
    const uint32_t c = i % IO_DISPLAY_COLUMNS;
    uint8_t b = 0;
    switch (value) {
      case 3: b = 0xFF; break;
      case 4: b = c % 2 == 0 ? 0xFF : 0x00; break;
      case 5: b = c % 2 == 1 ? 0xFF : 0x00; break;
      case 6: b = 0x55; break;
      case 7: b = 0xAA; break;
      case 8: b = c % 2 == 0 ? 0x55 : 0xAA; break;
      case 9: b = c % 2 == 0 ? 0xAA : 0x55; break;
      default: b = 0; break;
    }
    g_frame[i] = b;
  }
  if (value == 10) FillPicture();
  io_DisplayWritePages(0, IO_DISPLAY_PAGES, g_frame);
}

bool io_DisplayPatternRunning() { return g_pattern != nullptr && sys_TimerIsRunning(g_pattern) != 0; }

void io_DisplayTestReset() {
  g_lock_ready = false;
  g_disabled = 0;
  g_contrast = kStartContrast;
  g_active = &kNull;
  g_pattern = nullptr;
  g_pattern_offset = 0;
}
