// Real-time clock: a software clock (seconds since 1970 UTC plus the elapsed
// microsecond time base) loaded from and written back to the battery-backed
// clock chip on SPI device 8.
//
// Chip registers (BCD; the driver keeps a 16-byte shadow):
//   0  control: bit 2 must read 0 (fatal), bit 5 holds the time while written,
//      0x58 after an oscillator stop
//   2  seconds, bit 7 oscillator stopped (time not valid)
//   3  minutes  4 hours (24 h)  5 day  6 day of week (bits 2..0)
//   7  month 1..12  8 year 00..99 (2000..2099)
//   14 bits 6..4 set after an oscillator stop
// Commands: 0x90 | r reads from r, 0x10 | r writes from r (auto-increment),
// under the clock mutex, which is also SPI device 8's guard.
//
// Readers take the base and its set time under the scheduler lock; a set time
// reaches the chip on the next io_RtcService (IO_LO_HP), which also reloads
// the software clock from the chip every 120 s. The microsecond difference is
// kept in 64 bits: with a chip that never reads valid the set time is never
// renewed, and a 32-bit difference would wrap every 4295 s.
#pragma once

#include <cstdint>
#include <ctime>

constexpr uint32_t IO_RTC_SPI = 8;
constexpr uint64_t IO_RTC_RESYNC_US = 120'000'000;

using RtcListenerFn = void (*)(const struct tm* time, uint32_t sync_state, uint32_t valid);

// Fatal stops: register 0 bit 2 set (register 0, 2); the clock mutex not
// taken (0, 1).

void io_RtcStart();
int32_t io_RtcGetTime(struct tm* out);        // -1 when not valid
int32_t io_RtcSetTime(const struct tm* time);  // -1 when invalid
void io_RtcService();
bool io_RtcTimeValid(const struct tm* time);   // year 2000..2099, month 0..11, day 1..31

void io_RtcSetSyncReporting(uint8_t on);
void io_RtcSetListener(RtcListenerFn fn);
void io_RtcStartPeriodicReport(uint32_t seconds, RtcListenerFn fn);
uint32_t io_RtcGetSyncState();  // 0 not enabled, 1 not synchronised, 2 synchronised
void io_RtcSetSynchronised(uint8_t flag);

// UTC conversions of this clock (the C library's follow the host's zone).
// io_RtcMakeTime: seconds since 1970, -1 when before 1970 or beyond 32 bits;
// the fields are taken as they are (tm_sec 60 is the next minute's 0).
int64_t io_RtcMakeTime(const struct tm* time);
void io_RtcBreakTime(uint32_t seconds, struct tm* out);
// Registers 2..8 of a time; seconds above 59 are written as 59.
void io_RtcEncode(const struct tm* time, uint8_t regs[7]);
