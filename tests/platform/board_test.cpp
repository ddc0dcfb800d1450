// Board models: timers, watchdog, interrupt controller face, stored registers.
#include "platform/testkit/testkit.h"

namespace {

using BoardTest = tk::MachineTest;

void RunTo(KernCounts t) {
  ASSERT_LE(kern_Now(), t);
  ASSERT_EQ(tk::RunTo(t), KERN_RUN_DEADLINE);
  ASSERT_EQ(kern_Now(), t);
}

/// Timer 1 ///

TEST_F(BoardTest, Timer1FreeRunsFromPowerUp) {
  kern_Start();
  RunTo(1000);
  EXPECT_EQ(hal_Read32(BOARD_TIMER1_COUNTER), BOARD_TIMER_MAX - 1000);
  // Without reload it wraps and keeps counting, with no interrupt.
  RunTo(BOARD_TIMER_MAX + 1 + 5);
  EXPECT_EQ(hal_Read32(BOARD_TIMER1_COUNTER), BOARD_TIMER_MAX - 5);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_PENDING), 0u);
}

// The firmware's time base reads ticks + 0x2800 - counter, plus 0x2800 when
// the tick is pending and the counter is above 0x1400. With the counter and
// the pending bit consistent it runs on exactly with the clock while the tick
// interrupt is late by less than half a period.
TEST_F(BoardTest, Timer1CounterAndPendingBitAcrossUnderflows) {
  hal_Write32(BOARD_IRQ_MASK, 0);  // no interrupt is taken: the test plays the tick handler
  kern_Start();
  RunTo(100);
  hal_Write32(BOARD_TIMER1_RELOAD, BOARD_TICK_RELOAD);
  hal_Write32(BOARD_TIMER1_CONTROL, BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD | BOARD_TIMER_IRQ);
  const KernCounts t0 = kern_Now();

  struct Step {
    KernCounts dt;  // counts since the timer was started
    bool ack;       // the tick handler runs first: clears pending, counts the tick
    uint32_t counter;
    bool pending;
  };
  const Step steps[] = {
      {0, false, 0x27FF, false},
      {1, false, 0x27FE, false},
      {0x27FF, false, 0, false},
      {0x2800, false, 0x27FF, true},  // underflow: reloaded and pending together
      {0x2805, false, 0x27FA, true},
      {0x2806, true, 0x27F9, false},
      {0x4FFF, false, 0, false},
      {0x5000, false, 0x27FF, true},
      {0x5001, true, 0x27FE, false},
      {0x5000 + 3 * 0x2800 + 7, false, 0x27FF - 7, true},  // three periods unserved: still one pending bit
  };
  uint64_t ticks = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dt);
    RunTo(t0 + s.dt);
    if (s.ack) {
      hal_Write32(BOARD_IRQ_CLEAR, 1u << BOARD_VEC_TIMER1);
      ticks += 0x2800;
    }
    const uint32_t counter = hal_Read32(BOARD_TIMER1_COUNTER);
    const bool pending = (hal_Read32(BOARD_IRQ_PENDING) & 0x100) != 0;
    EXPECT_EQ(counter, s.counter);
    EXPECT_EQ(pending, s.pending);
    if (s.dt < 0x5000 + 0x2800) {
      const uint64_t now = ticks + 0x2800 - counter + (pending && counter > 0x1400 ? 0x2800 : 0);
      EXPECT_EQ(now, s.dt + 1);
    }
  }
  // The kernel's acknowledge clears the same bit.
  kern_InterruptAcknowledge(BOARD_VEC_TIMER1);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_PENDING) & 0x100, 0u);
}

TEST_F(BoardTest, SystemTickAdvancesTheKernelClockEveryTenMilliseconds) {
  board_StartSystemTick();
  kern_Start();
  EXPECT_EQ(tk::RunFor(95), KERN_RUN_DEADLINE);
  EXPECT_EQ(kern_RtcTicks(), 9u);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_PENDING) & 0x100, 0u);
  tk::RunFor(5);
  EXPECT_EQ(kern_RtcTicks(), 10u);
  // The tick alone keeps nothing busy.
  EXPECT_EQ(tk::RunUntilQuiescent(), KERN_RUN_QUIESCENT);
}

/// Timer 2 ///

KernCounts g_t2_fired_at;
uint32_t g_t2_fires;

uint32_t Timer2Isr(uint32_t vector, uintptr_t) {
  ++g_t2_fires;
  g_t2_fired_at = kern_Now();
  kern_InterruptAcknowledge(vector);
  return KERN_ISR_HANDLED;
}

TEST_F(BoardTest, Timer2IsAOneShotOnVector9) {
  struct Case {
    const char* what;
    uint32_t counter;
    uint32_t control;
    KernCounts stop_at;  // 0: never stopped
    bool fires;
  };
  const Case cases[] = {
      {"fires after counter counts", 1000, BOARD_TIMER_ENABLE | BOARD_TIMER_IRQ, 0, true},
      {"counter 0 fires at once", 0, BOARD_TIMER_ENABLE | BOARD_TIMER_IRQ, 0, true},
      {"reload bit changes nothing", 1, BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD | BOARD_TIMER_IRQ, 0, true},
      {"no interrupt enable", 1000, BOARD_TIMER_ENABLE, 0, false},
      {"not enabled", 1000, BOARD_TIMER_IRQ, 0, false},
      {"stopped before expiry", 1000, BOARD_TIMER_ENABLE | BOARD_TIMER_IRQ, 400, false},
  };
  KernInterrupt intr;
  kern_InterruptCreate(&intr, BOARD_VEC_TIMER2, 0, 0, &Timer2Isr, nullptr);
  kern_InterruptAttach(&intr);
  hal_Write32(BOARD_IRQ_MASK, 1u << BOARD_VEC_TIMER2);
  kern_Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_t2_fires = 0;
    hal_Write32(BOARD_TIMER2_CONTROL, 0);
    hal_Write32(BOARD_TIMER2_COUNTER, c.counter);
    const KernCounts t0 = kern_Now();
    hal_Write32(BOARD_TIMER2_CONTROL, c.control);
    if (c.stop_at != 0) {
      RunTo(t0 + c.stop_at);
      hal_Write32(BOARD_TIMER2_CONTROL, 0);
    }
    RunTo(t0 + 5000);
    EXPECT_EQ(g_t2_fires, c.fires ? 1u : 0u);
    if (c.fires) {
      EXPECT_EQ(g_t2_fired_at, t0 + c.counter);
      EXPECT_EQ(hal_Read32(BOARD_TIMER2_COUNTER), 0u);
      EXPECT_EQ(hal_Read32(BOARD_TIMER2_CONTROL) & BOARD_TIMER_ENABLE, 0u);
    } else if (c.stop_at != 0) {
      EXPECT_EQ(hal_Read32(BOARD_TIMER2_COUNTER), c.counter - c.stop_at);  // frozen
    }
  }
}

/// Watchdog ///

TEST_F(BoardTest, WatchdogResetsTheBoardUnlessKicked) {
  struct Case {
    const char* what;
    bool enabled;
    std::vector<std::pair<uint64_t, uint32_t>> writes;  // (ms, value)
    KernCounts reset_at;                                // 0: no reset within 10 s
  };
  const Case cases[] = {
      {"never written", true, {}, 0},
      {"kicked once", true, {{0, BOARD_WATCHDOG_KICK}}, BOARD_WATCHDOG_KICK},
      {"kicked again in time", true, {{0, BOARD_WATCHDOG_KICK}, {1500, BOARD_WATCHDOG_KICK}},
       1500 * KERN_COUNTS_PER_MS + BOARD_WATCHDOG_KICK},
      {"forced to expire", true, {{20, 2}}, 20 * KERN_COUNTS_PER_MS + 2},
      {"disabled for the test", false, {{0, BOARD_WATCHDOG_KICK}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kern_Init(KERN_CLOCK_VIRTUAL);
    board_Init();
    board_WatchdogEnable(c.enabled);
    kern_Start();
    for (const auto& [ms, value] : c.writes) {
      RunTo(ms * KERN_COUNTS_PER_MS);
      hal_Write32(BOARD_WATCHDOG, value);
    }
    if (c.reset_at == 0) {
      EXPECT_EQ(tk::RunFor(10'000), KERN_RUN_DEADLINE);
      continue;
    }
    RunTo(c.reset_at - 1);
    EXPECT_EQ(hal_Read32(BOARD_WATCHDOG), 1u);
    EXPECT_BOARD_RESET(tk::RunFor(1), HAL_RESET_WATCHDOG);
    EXPECT_EQ(kern_Now(), c.reset_at);
  }
}

/// Stored registers ///

TEST_F(BoardTest, StoredRegistersKeepWritesExceptTheirFixedBits) {
  EXPECT_EQ((hal_Read32(BOARD_MEMCFG) >> BOARD_MEMCFG_BANK_SHIFT) & BOARD_MEMCFG_BANK_MASK, 9u);
  board_SetConfigStraps(0x8000 | 0x10 | 0x1);  // bit 0 is not a strap
  struct Case {
    uint32_t addr;
    uint32_t write;
    uint32_t read;
  };
  const Case cases[] = {
      {BOARD_MEMCFG, 0x00090C00, 0x00090C00},
      {BOARD_CACHE_CTRL, 0x610003, 0x610003},
      {BOARD_CACHE_CTRL, 0x0000C00C, 0x0000000C},  // flush busy reads clear
      {BOARD_CONFIG, 0, 0x8010},                   // straps read through
      {BOARD_CONFIG, 0x00016000 | 0x800, 0x00016000 | 0x8010},
      {BOARD_IRQ_MASK, 0x1300, 0x1300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    hal_Write32(c.addr, c.write);
    EXPECT_EQ(hal_Read32(c.addr), c.read);
  }
  EXPECT_EQ(kern_IrqMaskBits(), 0x1300u);
  // Raised lines show in the pending register; the clear register drops them.
  // (Masked, so that no handler is asked for.)
  hal_Write32(BOARD_IRQ_MASK, 0);
  kern_IrqRaise(12);
  kern_IrqRaise(13);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_PENDING), 0x3000u);
  hal_Write32(BOARD_IRQ_CLEAR, 0x1000);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_PENDING), 0x2000u);
  EXPECT_EQ(hal_Read32(BOARD_IRQ_CLEAR), 0u);
}

}  // namespace
