// SPI bus; device table and rules in spi_bus.h.
#include "drivers/spi_bus.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/time_base.h"
#include "drivers/spi_bus_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kFinished = 0x1;
constexpr uint32_t kFifoEmpty = 0x2;
constexpr uint32_t kNoSub = 0x100;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kTxOnly = 0x10;

enum Bus : uint8_t { kA = 0, kB = 1, kC = 2, kBuses = 3 };

struct DeviceRow {
  uint8_t bus;
  uint8_t active_high;
  uint8_t mode;
  uint16_t select;
  uint32_t sub;  // kNoSub: none
};
constexpr DeviceRow kDevices[IO_SPI_DEVICES] = {
    {kA, 0, 0x41, 0x0001, kNoSub}, {kC, 0, 0x43, 0x0004, 6},  {kC, 0, 0x43, 0x0004, 2},
    {kC, 0, 0x43, 0x0004, 8},      {kC, 0, 0x43, 0x0004, 16}, {kC, 0, 0x43, 0x0004, 1},
    {kC, 0, 0x43, 0x0004, 128},    {kC, 0, 0x43, 0x0004, 0},  {kB, 1, 0x46, 0x0020, kNoSub},
    {kB, 0, 0xC6, 0x0040, kNoSub},
};
constexpr bool kShared[kBuses] = {false, true, true};

struct BusState {
  uint32_t current;  // device, or kNone
  uint32_t sub;      // pending sub-select byte, or kNoSub
  uint8_t started;
  KernMutex mutex;
};

bool g_init;
KernMutex g_controller;
uint32_t g_controller_bus;  // kNone while free
uint16_t g_shadow;
BusState g_bus[kBuses];
KernMutex* g_guard[IO_SPI_DEVICES];
KernThread* g_owner[IO_SPI_DEVICES];

const DeviceRow& Row(uint32_t device) {
  if (device >= IO_SPI_DEVICES) SYS_FATAL(device, IO_SPI_DEVICES);
  if (!g_init) SYS_FATAL(device, 0);
  return kDevices[device];
}

// Locks m; in try mode only when free. False: held by another thread.
bool Take(KernMutex* m, bool try_only) {
  if (try_only) return kern_MutexTryLock(m);
  kern_MutexLock(m);
  return true;
}

bool TakeController(uint32_t device, uint32_t bus, bool try_only) {
  if (!Take(&g_controller, try_only)) return false;
  if (g_controller_bus != kNone) SYS_FATAL(device, 4);
  g_controller_bus = bus;
  return true;
}

void GiveController() {
  g_controller_bus = kNone;
  kern_MutexUnlock(&g_controller);
}

void WriteShadow() { hal_Write32(IO_SPI_SELECT, g_shadow); }

void DriveSelect(const DeviceRow& r, bool active) {
  const bool high = active == (r.active_high != 0);
  if (high) {
    g_shadow = static_cast<uint16_t>(g_shadow | r.select);
  } else {
    g_shadow = static_cast<uint16_t>(g_shadow & ~r.select);
  }
  WriteShadow();
}

void StartMode(uint8_t mode, bool tx_only) {
  hal_Write32(IO_SPI_CONTROL, 0);
  hal_Write32(IO_SPI_CONTROL, mode & 0xC0);
  hal_Write32(IO_SPI_CONTROL, tx_only ? (mode | kTxOnly) : mode);
}

void EndMode(uint8_t mode) {
  hal_Write32(IO_SPI_CONTROL, mode & 0x3F);
  hal_Write32(IO_SPI_CONTROL, 0);
}

// False only in try mode, with nothing held.
bool Select(uint32_t device, bool tx_only, bool try_only) {
  const DeviceRow& r = Row(device);
  BusState& b = g_bus[r.bus];
  if (kShared[r.bus] && !Take(&b.mutex, try_only)) {
    log_Error(IO_SPI_LOG_BUSY_AT_POWER_DOWN, HAL_HERE(), device, 1);
    return false;
  }
  if (b.current != kNone) SYS_FATAL(device, b.current);
  b.current = device;
  KernThread* self = kern_ThreadSelf();
  if (g_guard[device] != nullptr) {
    if (kern_MutexOwner(g_guard[device]) != self) SYS_FATAL(device, 2);
  } else {
    if (g_owner[device] == nullptr) g_owner[device] = self;
    if (g_owner[device] != self) SYS_FATAL(device, 3);
  }
  if (!TakeController(device, r.bus, try_only)) {
    log_Error(IO_SPI_LOG_BUSY_AT_POWER_DOWN, HAL_HERE(), device, 2);
    b.current = kNone;
    if (kShared[r.bus]) kern_MutexUnlock(&b.mutex);
    return false;
  }
  StartMode(r.mode, tx_only);
  DriveSelect(r, true);
  GiveController();
  return true;
}

void Release(uint32_t device) {
  const DeviceRow& r = Row(device);
  BusState& b = g_bus[r.bus];
  // The controller was free when the bus was selected and this bus holds the
  // select, so the wait is short; the power-down path found it free.
  TakeController(device, r.bus, false);
  DriveSelect(r, false);
  EndMode(r.mode);
  GiveController();
  b.started = 0;
  b.current = kNone;
  if (kShared[r.bus]) kern_MutexUnlock(&b.mutex);
}

void Exchange(uint32_t device, const uint8_t* tx, uint8_t* rx, uint32_t len) {
  const DeviceRow& r = Row(device);
  BusState& b = g_bus[r.bus];
  if (b.current != device) SYS_FATAL(device, 5);
  if (kShared[r.bus] && kern_MutexOwner(&b.mutex) != kern_ThreadSelf()) SYS_FATAL(device, 5);
  b.sub = r.sub;
  b.started = 1;
  while (len != 0 || b.sub != kNoSub) {
    TakeController(device, r.bus, false);
    const bool sub = b.sub != kNoSub;
    const uint32_t room = IO_SPI_FIFO_DEPTH - (sub ? 1 : 0);
    const uint32_t n = len < room ? len : room;

    uint32_t level = kern_InterruptDisable();
    if ((hal_Read32(IO_SPI_STATUS) & kFifoEmpty) == 0) SYS_FATAL(device, 6);
    if (sub) hal_Write32(IO_SPI_FIFO, b.sub);
    for (uint32_t i = 0; i < n; ++i) hal_Write32(IO_SPI_FIFO, tx != nullptr ? tx[i] : 0);
    kern_InterruptRestore(level);

    const uint64_t start = sys_NowUs();
    while ((hal_Read32(IO_SPI_STATUS) & kFinished) == 0) {
      const uint64_t elapsed = sys_NowUs() - start;
      if (elapsed > IO_SPI_POLL_LIMIT_US) SYS_FATAL(elapsed, IO_SPI_POLL_LIMIT_US);
      hal_CpuRelax();
    }

    level = kern_InterruptDisable();
    if (sub) hal_Read32(IO_SPI_FIFO);
    for (uint32_t i = 0; i < n; ++i) {
      const auto byte = static_cast<uint8_t>(hal_Read32(IO_SPI_FIFO));
      if (rx != nullptr) rx[i] = byte;
    }
    if ((hal_Read32(IO_SPI_STATUS) & kFifoEmpty) == 0) SYS_FATAL(device, 7);
    kern_InterruptRestore(level);

    b.sub = kNoSub;
    len -= n;
    if (tx != nullptr) tx += n;
    if (rx != nullptr) rx += n;
    GiveController();
  }
}

bool Transfer(const void* tx, void* rx, uint16_t len, uint32_t device, bool try_only) {
  if (!Select(device, rx == nullptr, try_only)) return false;
  Exchange(device, static_cast<const uint8_t*>(tx), static_cast<uint8_t*>(rx), len);
  Release(device);
  return true;
}

}  // namespace

void io_SpiInit() {
  if (g_init) SYS_FATAL(0, 1);
  g_shadow = 0;
  hal_Write32(IO_SPI_SELECT, g_shadow);
  for (uint32_t i = 0; i < IO_SPI_FIFO_DEPTH; ++i) hal_Read32(IO_SPI_FIFO);
  g_controller_bus = kNone;
  kern_MutexInit(&g_controller);
  for (BusState& b : g_bus) {
    b.current = kNone;
    b.sub = kNoSub;
    b.started = 0;
    kern_MutexInit(&b.mutex);
  }
  g_init = true;
}

void io_SpiShutdown() {
  if (!g_init) SYS_FATAL(0xFFFFFFFF, 0);
  g_init = false;
  for (uint32_t i = 0; i < kBuses; ++i) {
    if (g_bus[i].current != kNone) log_Error(IO_SPI_LOG_BUS_BUSY_AT_SHUTDOWN, HAL_HERE(), i, g_bus[i].current);
    kern_MutexDestroy(&g_bus[i].mutex);
  }
  kern_MutexDestroy(&g_controller);
}

bool io_SpiIsInitialised() { return g_init; }

void io_SpiLocksRemake() {
  if (!g_init) return;
  kern_MutexDestroy(&g_controller);
  kern_MutexInit(&g_controller);
  g_controller_bus = kNone;
  for (BusState& b : g_bus) {
    kern_MutexDestroy(&b.mutex);
    kern_MutexInit(&b.mutex);
    b.current = kNone;
    b.sub = kNoSub;
  }
  for (KernThread*& owner : g_owner) owner = nullptr;
}

void io_SpiTransfer(const void* tx, void* rx, uint16_t len, uint32_t device) { Transfer(tx, rx, len, device, false); }

bool io_SpiTryTransfer(const void* tx, void* rx, uint16_t len, uint32_t device) {
  return Transfer(tx, rx, len, device, true);
}

void io_SpiSelect(uint32_t device) { Select(device, false, false); }
void io_SpiRelease(uint32_t device) { Release(device); }

void io_SpiSetDeviceGuard(uint32_t device, KernMutex* guard) {
  if (device >= IO_SPI_DEVICES) SYS_FATAL(device, IO_SPI_DEVICES);
  g_guard[device] = guard;
}

void io_SpiClearDeviceOwner(uint32_t device) {
  if (device >= IO_SPI_DEVICES) SYS_FATAL(device, IO_SPI_DEVICES);
  g_owner[device] = nullptr;
}

void io_SpiTestReset() {
  g_init = false;
  g_shadow = 0;
  for (uint32_t d = 0; d < IO_SPI_DEVICES; ++d) {
    g_guard[d] = nullptr;
    g_owner[d] = nullptr;
  }
}
