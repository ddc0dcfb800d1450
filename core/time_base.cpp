#include "core/time_base.h"

#include "core/fault_log.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

// Counts since reset up to the last counted reload of timer 1. Written only
// by sys_ClockInit (before the scheduler) and the tick interrupt; read with
// interrupts masked.
uint64_t g_tick_counts;
KernInterrupt g_tick_interrupt;

// Before sys_ClockInit timer 1 counts down from 0xFFFFFF since reset; once it
// runs as the tick it never holds more than the reload value.
constexpr uint32_t kFreeRunningStart = 0x1000000;
constexpr uint32_t kPeriod = SYS_TICK_RELOAD + 1;  // 0x2800
constexpr uint32_t kHalfPeriod = kPeriod / 2;      // 0x1400

// n / d to the nearest whole number, ties up.
constexpr uint64_t DivNearest(uint64_t n, uint64_t d) { return n / d + ((n % d) * 2 >= d ? 1 : 0); }

constexpr uint64_t kMax = UINT64_MAX;

}  // namespace

void sys_ClockInit() {
  g_tick_counts = kFreeRunningStart - hal_Read32(BOARD_TIMER1_COUNTER);
  hal_Write32(BOARD_TIMER1_RELOAD, SYS_TICK_RELOAD);
  kern_InterruptCreate(&g_tick_interrupt, SYS_TICK_VECTOR, 0, 0, &sys_TickIsr, &kern_RtcTickDsr);
  kern_InterruptAttach(&g_tick_interrupt);
  kern_InterruptUnmask(SYS_TICK_VECTOR);
  // Enable, reload at underflow, interrupt: also loads the counter with the
  // reload value, so the first period is a whole one.
  hal_Write32(BOARD_TIMER1_CONTROL, BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD | BOARD_TIMER_IRQ);
}

uint32_t sys_TickIsr(uint32_t vector, uintptr_t) {
  g_tick_counts += kPeriod;
  kern_InterruptAcknowledge(vector);
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}

uint64_t sys_TimerTicksNow() {
  const uint32_t level = kern_InterruptDisable();
  const uint64_t ticks = g_tick_counts;
  const uint32_t counter = hal_Read32(BOARD_TIMER1_COUNTER);
  const uint32_t pending = hal_Read32(BOARD_IRQ_PENDING) & SYS_TICK_PENDING_BIT;
  kern_InterruptRestore(level);
  if (counter > kPeriod) return kFreeRunningStart - counter;  // the clock is not set up yet
  uint64_t now = ticks + kPeriod - counter;
  // A pending tick with a high counter: the timer has reloaded after the tick
  // count was read and the interrupt has not counted that period yet. A low
  // counter means the reload came after the counter was read.
  if (pending != 0 && counter > kHalfPeriod) now += kPeriod;
  return now;
}

uint64_t sys_NowUs() { return sys_CountsToUs(sys_TimerTicksNow()); }

uint64_t sys_NowMs() { return sys_CountsToMs(sys_TimerTicksNow()); }

// us x 1.024 = us x 128 / 125, split so that no intermediate overflows.
uint64_t sys_UsToCounts(uint64_t us) {
  const uint64_t q = us / 125;
  if (q > kMax / 128) return kMax;
  const uint64_t whole = q * 128;
  const uint64_t part = DivNearest((us % 125) * 128, 125);
  return part > kMax - whole ? kMax : whole + part;
}

uint64_t sys_MsToCounts(uint64_t ms) { return ms > kMax / SYS_COUNTS_PER_MS ? kMax : ms * SYS_COUNTS_PER_MS; }

// counts / 1.024 = counts x 125 / 128.
uint64_t sys_CountsToUs(uint64_t counts) { return counts / 128 * 125 + DivNearest((counts % 128) * 125, 128); }

uint64_t sys_CountsToMs(uint64_t counts) { return DivNearest(counts, SYS_COUNTS_PER_MS); }

uint64_t sys_MsToTicksRound(uint64_t ms) { return DivNearest(ms, SYS_MS_PER_TICK); }

uint64_t sys_TicksToMs(uint64_t ticks) { return ticks > kMax / SYS_MS_PER_TICK ? kMax : ticks * SYS_MS_PER_TICK; }

uint64_t sys_MsToTicks(uint64_t ms) {
  if (ms == 0) ms = 1;
  return ms / SYS_MS_PER_TICK + (ms % SYS_MS_PER_TICK != 0 ? 1 : 0);
}

void sys_BusyWaitUs(uint64_t us) {
  const uint64_t counts = sys_UsToCounts(us);
  if (counts > SYS_TICK_RELOAD) log_Error(TIME_LOG_BUSY_WAIT_LONG, HAL_CALLER(), static_cast<uint32_t>(counts), 0);
  kern_SchedLock();
  const uint64_t start = sys_TimerTicksNow();
  const uint64_t end = counts > kMax - start ? kMax : start + counts;
  while (sys_TimerTicksNow() < end) hal_CpuRelax();
  kern_SchedUnlock();
}
