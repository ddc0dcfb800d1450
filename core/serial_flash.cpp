#include "core/serial_flash.h"

#include "core/bitfield.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kData = 0x80000200;
constexpr uint32_t kShift = 0x100;
constexpr uint32_t kEndCommand = 0x200;

constexpr uint8_t kCmdSfdp = 0x5A;
constexpr uint8_t kCmdStatus = 0x05;
constexpr uint8_t kCmdWriteEnable = 0x06;
constexpr uint8_t kCmdWriteStatus = 0x01;
constexpr uint8_t kCmdRead = 0x03;
constexpr uint8_t kCmdProgram = 0x02;
constexpr uint8_t kCmdErase = 0xD8;
constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kProtection = 0x9C;
constexpr uint32_t kPage = 256;

constexpr uint32_t kMinSize = 0x80000;
constexpr uint32_t kMaxSize = 0x1000000;
// Polls of a received byte and of the busy bit before the device counts as
// dead (fatal): a block erase takes well under a second of polls.
constexpr uint32_t kMaxPolls = 10'000'000;

KernMutex g_mutex;
uint32_t g_size = SYS_SPI_FLASH_DEFAULT_SIZE;

void Lock() {
  if (!kern_MutexLock(&g_mutex)) SYS_FATAL(0, 0);
}
void Unlock() { kern_MutexUnlock(&g_mutex); }

uint8_t ReceiveByte() {
  for (uint32_t n = 0; n < kMaxPolls; n++) {
    const uint32_t v = hal_Read32(kData);
    if ((v & kShift) != 0) return static_cast<uint8_t>(v);
    hal_CpuRelax();
  }
  SYS_FATAL(0, 0);
}

// The end of [address, address + length) in 64 bits, so that it cannot wrap.
void CheckAccess(uint32_t address, uint32_t length) {
  if (static_cast<uint64_t>(address) + length > g_size) SYS_FATAL(0, 0);
}

uint8_t ReadStatusLocked() {
  uint8_t s = 0;
  const uint8_t cmd = kCmdStatus;
  sys_SpiTransfer(0, &cmd, 1, &s, 1);
  return s;
}

void WaitReadyLocked() {
  for (uint32_t n = 0; n < kMaxPolls; n++) {
    if ((ReadStatusLocked() & kBusy) == 0) return;
    hal_CpuRelax();
  }
  SYS_FATAL(0, 0);
}

void WriteEnableLocked() {
  const uint8_t cmd = kCmdWriteEnable;
  sys_SpiTransfer(0, &cmd, 1, nullptr, 0);
}


void Expect(uint8_t found, uint8_t expected) {
  if (found != expected) sys_Fatal(found, expected, HAL_CALLER());
}

}  // namespace

void sys_SpiTransfer(uint32_t command_address, const uint8_t* transmit, uint32_t transmit_length, uint8_t* receive,
                     uint32_t receive_length) {
  const uint32_t head = command_address != 0 ? 4 : 0;
  const uint64_t total = static_cast<uint64_t>(head) + transmit_length + receive_length;
  uint64_t sent = 0;
  auto shift_out = [&](uint8_t b) {
    if (++sent == total) hal_Write32(kData, 0);  // the next byte is the last
    hal_Write32(kData, kShift | b);
  };
  for (uint32_t i = 0; i < head; i++) shift_out(static_cast<uint8_t>(command_address >> (24 - 8 * i)));
  for (uint32_t i = 0; i < transmit_length; i++) shift_out(transmit[i]);
  hal_Write32(kData, kEndCommand);
  for (uint32_t i = 0; i < receive_length; i++) {
    shift_out(0xFF);
    receive[i] = ReceiveByte();
  }
}

void sys_SpiFlashInit() {
  kern_MutexInit(&g_mutex);
  sys_SpiFlashIdentify();
}

void sys_SpiFlashIdentify() {
  Lock();
  g_size = SYS_SPI_FLASH_DEFAULT_SIZE;
  uint8_t h[17];
  const uint8_t dummy = 0;
  sys_SpiTransfer(static_cast<uint32_t>(kCmdSfdp) << 24, &dummy, 1, h, sizeof h);
  if (h[0] == 'S' && h[1] == 'F' && h[2] == 'D' && h[3] == 'P') {
    Expect(h[5], 1);     // major revision
    Expect(h[7], 0xFF);  // access protocol
    Expect(h[8], 0);     // first parameter header: the basic table
    Expect(h[10], 1);
    if (h[11] < 5) SYS_FATAL(h[11], 5);
    const uint32_t table = static_cast<uint32_t>(h[12]) | static_cast<uint32_t>(h[13]) << 8 |
                           static_cast<uint32_t>(h[14]) << 16;
    uint8_t d[4];
    sys_SpiTransfer(static_cast<uint32_t>(kCmdSfdp) << 24 | ((table + 4) & 0xFFFFFF), &dummy, 1, d, 4);
    const uint64_t bytes = (static_cast<uint64_t>(sys_GetLe32(d)) + 1) / 8;
    if (bytes < kMinSize || bytes > kMaxSize) SYS_FATAL(static_cast<uint32_t>(bytes), kMaxSize);
    g_size = static_cast<uint32_t>(bytes);
  }
  if ((ReadStatusLocked() & kProtection) != 0) {
    WriteEnableLocked();
    const uint8_t ws[2] = {kCmdWriteStatus, 0x00};
    sys_SpiTransfer(0, ws, 2, nullptr, 0);
    WaitReadyLocked();
  }
  Unlock();
}

uint32_t sys_SpiFlashSize() { return g_size; }

void sys_SpiFlashRead(uint32_t address, void* destination, uint32_t length) {
  CheckAccess(address, length);
  Lock();
  sys_SpiTransfer(static_cast<uint32_t>(kCmdRead) << 24 | address, nullptr, 0, static_cast<uint8_t*>(destination),
                  length);
  Unlock();
}

void sys_SpiFlashProgram(uint32_t address, const void* source, uint32_t length) {
  CheckAccess(address, length);
  Lock();
  const auto* src = static_cast<const uint8_t*>(source);
  while (length > 0) {
    const uint32_t room = kPage - (address % kPage);
    const uint32_t piece = length < room ? length : room;
    WriteEnableLocked();
    sys_SpiTransfer(static_cast<uint32_t>(kCmdProgram) << 24 | address, src, piece, nullptr, 0);
    WaitReadyLocked();
    address += piece;
    src += piece;
    length -= piece;
  }
  Unlock();
}

void sys_SpiFlashErase(uint32_t address) {
  if (address >= g_size) SYS_FATAL(0, 0);
  Lock();
  WriteEnableLocked();
  sys_SpiTransfer(static_cast<uint32_t>(kCmdErase) << 24 | address, nullptr, 0, nullptr, 0);
  WaitReadyLocked();
  Unlock();
}

void sys_SpiFlashWaitReady() {
  Lock();
  WaitReadyLocked();
  Unlock();
}
