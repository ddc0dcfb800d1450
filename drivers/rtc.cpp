// Real-time clock; chip layout and rules in rtc.h.
#include "drivers/rtc.h"

#include "core/fatal.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/spi_bus.h"
#include "drivers/rtc_test_hooks.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint8_t kReadCmd = 0x90;
constexpr uint8_t kWriteCmd = 0x10;
constexpr uint8_t kFault = 0x04;
constexpr uint8_t kHold = 0x20;
constexpr uint8_t kStopped = 0x80;
constexpr uint8_t kAfterStop0 = 0x58;
constexpr uint8_t kAfterStop14 = 0x70;
constexpr uint32_t kRegs = 16;

uint8_t g_shadow[kRegs];
KernMutex g_mutex;
uint32_t g_base;       // seconds since 1970; 0: not valid
uint64_t g_set_us;     // time base when g_base was set
bool g_write_pending;
bool g_sync_enabled;
bool g_synchronised;
bool g_reported_once;
RtcListenerFn g_listener;
SwTimer* g_report_timer;

uint8_t ToBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0xF); }

void Lock() {
  if (!kern_MutexLock(&g_mutex)) SYS_FATAL(0, 1);
}

void ReadRegs(uint32_t r, uint32_t n) {
  uint8_t tx[1 + kRegs] = {};
  uint8_t rx[1 + kRegs] = {};
  tx[0] = static_cast<uint8_t>(kReadCmd | r);
  io_SpiTransfer(tx, rx, static_cast<uint16_t>(1 + n), IO_RTC_SPI);
  for (uint32_t i = 0; i < n; ++i) g_shadow[r + i] = rx[1 + i];
}

void WriteRegs(uint32_t r, uint32_t n) {
  uint8_t tx[1 + kRegs] = {};
  tx[0] = static_cast<uint8_t>(kWriteCmd | r);
  for (uint32_t i = 0; i < n; ++i) tx[1 + i] = g_shadow[r + i];
  io_SpiTransfer(tx, nullptr, static_cast<uint16_t>(1 + n), IO_RTC_SPI);
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {  // m 1..12
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void SetBase(uint32_t seconds) {
  KernSchedLockGuard lock;
  g_base = seconds;
  g_set_us = sys_NowUs();
}

// Loads the software clock from the chip, unless the chip has no valid time.
void ReadChip() {
  struct tm t {};
  t.tm_mday = 1;
  t.tm_isdst = -1;
  Lock();
  ReadRegs(0, 1);
  ReadRegs(2, 7);
  kern_MutexUnlock(&g_mutex);
  if ((g_shadow[2] & kStopped) != 0) return;
  if ((g_shadow[0] & kFault) != 0) SYS_FATAL(g_shadow[0], 2);
  t.tm_sec = FromBcd(g_shadow[2] & 0x7F);
  t.tm_min = FromBcd(g_shadow[3] & 0x7F);
  t.tm_hour = FromBcd(g_shadow[4] & 0x3F);
  t.tm_mday = FromBcd(g_shadow[5] & 0x3F);
  t.tm_mon = FromBcd(g_shadow[7] & 0x1F) - 1;
  t.tm_year = FromBcd(g_shadow[8]) + 100;
  const int64_t s = io_RtcMakeTime(&t);
  if (s != -1) SetBase(static_cast<uint32_t>(s));
}

void Report() {
  struct tm t {};
  const int32_t s = io_RtcGetTime(&t);
  if (g_listener != nullptr) g_listener(&t, io_RtcGetSyncState(), s != -1 ? 1 : 0);
}

void ReportOnPers(void*) { Report(); }
void ReportTimer() { sys_PostCallNoArgs(TASK_PERS, ReportOnPers); }

}  // namespace

int64_t io_RtcMakeTime(const struct tm* t) {
  int64_t month = t->tm_mon;
  int64_t year = int64_t{t->tm_year} + 1900 + (month >= 0 ? month / 12 : (month - 11) / 12);
  month -= (month >= 0 ? month / 12 : (month - 11) / 12) * 12;
  const int64_t days = DaysFromCivil(year, month + 1, 1) + t->tm_mday - 1;
  const int64_t s = days * 86400 + int64_t{t->tm_hour} * 3600 + int64_t{t->tm_min} * 60 + t->tm_sec;
  if (s < 0 || s > 0xFFFFFFFELL) return -1;
  return s;
}

void io_RtcBreakTime(uint32_t seconds, struct tm* out) {
  const int64_t days = seconds / 86400;
  const int64_t rem = seconds % 86400;
  *out = {};
  out->tm_hour = static_cast<int>(rem / 3600);
  out->tm_min = static_cast<int>(rem / 60 % 60);
  out->tm_sec = static_cast<int>(rem % 60);
  out->tm_wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  out->tm_year = static_cast<int>(y - 1900);
  out->tm_mon = static_cast<int>(m - 1);
  out->tm_mday = static_cast<int>(d);
  out->tm_yday = static_cast<int>(days - DaysFromCivil(y, 1, 1));
}

void io_RtcEncode(const struct tm* t, uint8_t regs[7]) {
  regs[0] = ToBcd(t->tm_sec > 59 ? 59 : t->tm_sec);
  regs[1] = ToBcd(t->tm_min);
  regs[2] = ToBcd(t->tm_hour);
  regs[3] = ToBcd(t->tm_mday);
  regs[4] = static_cast<uint8_t>(t->tm_wday & 0x7);
  regs[5] = ToBcd(t->tm_mon + 1);
  regs[6] = ToBcd(t->tm_year - 100);
}

void io_RtcStart() {
  kern_MutexInit(&g_mutex);
  Lock();
  ReadRegs(2, 1);
  const bool stopped = (g_shadow[2] & kStopped) != 0;
  if (stopped) {
    g_shadow[0] = kAfterStop0;
    WriteRegs(0, 1);
    g_shadow[14] |= kAfterStop14;
    WriteRegs(14, 1);
  }
  kern_MutexUnlock(&g_mutex);
  if (stopped) {
    SetBase(0);
  } else {
    ReadChip();
  }
  io_SpiSetDeviceGuard(IO_RTC_SPI, &g_mutex);
}

int32_t io_RtcGetTime(struct tm* out) {
  uint32_t base = 0;
  uint64_t elapsed = 0;
  {
    KernSchedLockGuard lock;
    base = g_base;
    elapsed = sys_NowUs() - g_set_us;
  }
  if (base == 0) return -1;
  const auto seconds = static_cast<uint32_t>(base + elapsed / 1'000'000);
  if (out != nullptr) io_RtcBreakTime(seconds, out);
  return static_cast<int32_t>(seconds);
}

int32_t io_RtcSetTime(const struct tm* time) {
  if (!io_RtcTimeValid(time)) return -1;
  const int64_t s = io_RtcMakeTime(time);
  if (s <= 0) return -1;
  SetBase(static_cast<uint32_t>(s));
  g_write_pending = true;
  return static_cast<int32_t>(static_cast<uint32_t>(s));
}

void io_RtcService() {
  struct tm now {};
  if (g_write_pending && io_RtcGetTime(&now) != -1) {
    uint8_t regs[7];
    io_RtcEncode(&now, regs);
    Lock();
    for (uint32_t i = 0; i < 7; ++i) g_shadow[2 + i] = regs[i];
    ReadRegs(0, 1);
    g_shadow[0] = static_cast<uint8_t>((g_shadow[0] & 0xDB) | kHold);
    WriteRegs(0, 1);
    WriteRegs(2, 7);
    g_shadow[0] &= static_cast<uint8_t>(~kHold);
    WriteRegs(0, 1);
    g_shadow[2] &= static_cast<uint8_t>(~kStopped);
    WriteRegs(2, 1);
    ReadRegs(2, 1);
    if ((g_shadow[2] & kStopped) == 0) g_write_pending = false;
    kern_MutexUnlock(&g_mutex);
  }
  uint64_t since = 0;
  uint32_t base = 0;
  {
    KernSchedLockGuard lock;
    base = g_base;
    since = sys_NowUs() - g_set_us;
  }
  if (base != 0 && since >= IO_RTC_RESYNC_US) ReadChip();
}

bool io_RtcTimeValid(const struct tm* t) {
  return t != nullptr && t->tm_year >= 100 && t->tm_year <= 199 && t->tm_mon >= 0 && t->tm_mon <= 11 &&
         t->tm_mday >= 1 && t->tm_mday <= 31;
}

void io_RtcSetSyncReporting(uint8_t on) { g_sync_enabled = on != 0; }

void io_RtcSetListener(RtcListenerFn fn) {
  if (g_sync_enabled) g_listener = fn;
}

void io_RtcStartPeriodicReport(uint32_t seconds, RtcListenerFn fn) {
  g_listener = fn;
  if (g_report_timer == nullptr) g_report_timer = sys_TimerCreate(ReportTimer);
  sys_TimerStartPeriodic(g_report_timer, seconds * 1000);
}

uint32_t io_RtcGetSyncState() {
  if (!g_sync_enabled) return 0;
  return g_synchronised ? 2 : 1;
}

void io_RtcSetSynchronised(uint8_t flag) {
  g_synchronised = flag != 0;
  if (g_sync_enabled && !g_reported_once && g_listener != nullptr) {
    Report();
    g_reported_once = true;
  }
}

void io_RtcTestReset() {
  for (uint8_t& r : g_shadow) r = 0;
  g_base = 0;
  g_set_us = 0;
  g_write_pending = false;
  g_sync_enabled = false;
  g_synchronised = false;
  g_reported_once = false;
  g_listener = nullptr;
  g_report_timer = nullptr;
}
