// Time base: timer counts at 1.024 MHz (1024 per millisecond, 10240 per 10 ms
// kernel tick) and the conversions between counts, microseconds, milliseconds
// and kernel ticks. Every time stamp and measured duration is in counts.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_COUNTS_PER_MS = 1024;
constexpr uint32_t SYS_COUNTS_PER_TICK = 10240;
constexpr uint32_t SYS_MS_PER_TICK = 10;

uint64_t sys_TimerTicksNow();             // counts since power-up
uint64_t sys_MsToTicksRound(uint64_t ms); // nearest tick
uint64_t sys_MsToTicks(uint64_t ms);      // ceil, 0 ms taken as 1 ms (at least one tick)
uint64_t sys_TicksToMs(uint64_t ticks);
uint64_t sys_CountsToMs(uint64_t counts); // nearest millisecond
