// Time base: a 64-bit count of timer counts at 1.024 MHz kept from the system
// tick, and the conversions between counts, microseconds, milliseconds and
// 10 ms kernel ticks. Every time stamp and measured duration is in counts.
//
// Units: 1024 counts per millisecond, 10240 counts (one timer-1 period) per
// kernel tick.
//
// The tick count belongs to the tick interrupt: sys_TickIsr adds one period
// per underflow of timer 1 and sys_TimerTicksNow combines it with the running
// counter under masked interrupts, so readings never go backwards across a
// reload that the interrupt has not counted yet.
//
// Conversions round to the nearest whole result with ties up (5 ms is 1 tick
// by sys_MsToTicksRound); sys_MsToTicks rounds up and gives at least one tick,
// so a timer never fires early.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_COUNTS_PER_MS = 1024;
constexpr uint32_t SYS_COUNTS_PER_TICK = 10240;
constexpr uint32_t SYS_MS_PER_TICK = 10;

// Timer 1 as the system tick: reload 0x27FF underflows every 10240 counts.
constexpr uint32_t SYS_TICK_RELOAD = 0x27FF;
constexpr uint32_t SYS_TICK_VECTOR = 8;
constexpr uint32_t SYS_TICK_PENDING_BIT = 1u << SYS_TICK_VECTOR;  // in the interrupt pending register

// Log line codes.
enum : uint32_t {
  TIME_LOG_BUSY_WAIT_LONG = 184,  // a busy-wait of more than one tick (counts, 0)
};

// Called once by the application start before the scheduler runs: takes the
// counts since reset from the free-running timer 1, restarts it as the 10 ms
// tick and attaches sys_TickIsr to the tick vector.
void sys_ClockInit();
// The tick interrupt: one period more, acknowledge, ask for the kernel's
// deferred tick processing (which advances the alarms).
uint32_t sys_TickIsr(uint32_t vector, uintptr_t data);

uint64_t sys_TimerTicksNow();  // counts since reset
uint64_t sys_NowUs();          // microseconds, nearest
uint64_t sys_NowMs();          // milliseconds, nearest

uint64_t sys_UsToCounts(uint64_t us);      // us x 1.024, nearest
uint64_t sys_MsToCounts(uint64_t ms);      // ms x 1024, exact
uint64_t sys_CountsToUs(uint64_t counts);  // counts / 1.024, nearest
uint64_t sys_CountsToMs(uint64_t counts);  // counts / 1024, nearest
uint64_t sys_MsToTicksRound(uint64_t ms);  // ms / 10, nearest
uint64_t sys_TicksToMs(uint64_t ticks);    // ticks x 10, exact
uint64_t sys_MsToTicks(uint64_t ms);       // ceil(ms / 10), 0 ms taken as 1 ms

// Spins with the scheduler locked until the count reaches now + us; a wait of
// more than one tick is logged (TIME_LOG_BUSY_WAIT_LONG) and still performed.
void sys_BusyWaitUs(uint64_t us);
