// On-chip device models; register layout and behaviour in board.h.
//
// Counters are not stepped: each keeps the time and value of its last change
// (base) and computes its value from kern_Now() on demand. Timed effects
// (underflow interrupt, one-shot expiry, watchdog reset) are kernel events;
// every register read first catches up with effects that are already due, so
// a read between the due time and the event's delivery sees the same state as
// on the hardware (for example the tick-pending bit beside a reloaded counter).
#include "platform/board/board.h"

#include "platform/board/accessory_key_model.h"
#include "platform/board/bt_controller_model.h"
#include "platform/board/dsp_model.h"
#include "platform/board/io_ports.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/board/serial_block.h"
#include "platform/board/spi_controller.h"
#include "platform/board/storage_devices.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

void Need32(uint32_t addr, unsigned width) {
  if (width != 32) hal_Panic("%u-bit access to the 32-bit register 0x%08X", width, addr);
}

// A plain stored register with an optional read mask.
class StoredReg : public HalRegModel {
 public:
  uint32_t value = 0;
  uint32_t read_clear = 0;  // bits that always read 0
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    return value & ~read_clear;
  }
  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    Need32(addr, width);
    value = v;
  }
};

/// Timer 1: the periodic system timer ///

// While it interrupts, its underflows are the kernel's periodic line
// (kern_EventSchedulePeriodicIrq), which raises vector 8 at each one; the
// counter itself is arithmetic from the last rebase.
struct Timer1 {
  uint32_t control;
  uint32_t reload;
  KernCounts base_time;  // when the counter last held base_value
  uint32_t base_value;
  KernEvent event;
  bool scheduled;

  bool Interrupting() const {
    const uint32_t need = BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD | BOARD_TIMER_IRQ;
    return (control & need) == need;
  }

  uint32_t Counter(KernCounts now) const {
    if ((control & BOARD_TIMER_ENABLE) == 0) return base_value;
    const KernCounts elapsed = now - base_time;
    if (elapsed <= base_value) return static_cast<uint32_t>(base_value - elapsed);
    if ((control & BOARD_TIMER_RELOAD) != 0) {
      const KernCounts after = elapsed - base_value - 1;
      return static_cast<uint32_t>(reload - after % (static_cast<KernCounts>(reload) + 1));
    }
    return static_cast<uint32_t>((base_value - elapsed) & BOARD_TIMER_MAX);
  }

  // Rebases on the last underflow up to now. An underflow due and not yet
  // delivered sets the pending bit now, once however many periods passed (one
  // bit, as on the hardware), so a read sees it beside the reloaded counter.
  void CatchUp(KernCounts now) {
    if ((control & (BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD)) != (BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD)) return;
    const KernCounts first = base_time + base_value + 1;
    if (now < first) return;
    const KernCounts period = static_cast<KernCounts>(reload) + 1;
    base_time = first + (now - first) / period * period;
    base_value = reload;
    if (scheduled) kern_EventPeriodicCatchUp(&event);
  }

  // Keeps the underflow line in step with the state: only an interrupting
  // timer needs one.
  void Arm() {
    if (scheduled) kern_EventCancel(&event);
    scheduled = Interrupting();
    if (scheduled) {
      kern_EventSchedulePeriodicIrq(&event, base_time + base_value + 1, static_cast<KernCounts>(reload) + 1,
                                    BOARD_VEC_TIMER1);
    }
  }

  void SetReload(uint32_t v) {
    reload = v & BOARD_TIMER_MAX;  // used from the next underflow on
    if (scheduled) kern_EventSetPeriod(&event, static_cast<KernCounts>(reload) + 1);
  }

  void Rebase(KernCounts now, uint32_t value) {
    base_time = now;
    base_value = value & BOARD_TIMER_MAX;
  }
};

/// Timer 2: the one-shot timer ///

struct Timer2 {
  uint32_t control;
  KernCounts base_time;
  uint32_t base_value;
  KernEvent event;
  bool scheduled;

  static void OnEvent(KernEvent*, uintptr_t ctx);

  uint32_t Counter(KernCounts now) const {
    if ((control & BOARD_TIMER_ENABLE) == 0) return base_value;
    const KernCounts elapsed = now - base_time;
    return elapsed >= base_value ? 0 : static_cast<uint32_t>(base_value - elapsed);
  }

  void CatchUp(KernCounts now) {
    if ((control & BOARD_TIMER_ENABLE) == 0 || now < base_time + base_value) return;
    control &= ~BOARD_TIMER_ENABLE;
    base_time = base_time + base_value;
    base_value = 0;
    if (scheduled) kern_EventCancel(&event);
    scheduled = false;
    if ((control & BOARD_TIMER_IRQ) != 0) kern_IrqRaise(BOARD_VEC_TIMER2);
  }

  void Arm() {
    if (scheduled) kern_EventCancel(&event);
    scheduled = (control & BOARD_TIMER_ENABLE) != 0;
    if (scheduled) {
      kern_EventSchedule(&event, base_time + base_value, &Timer2::OnEvent, reinterpret_cast<uintptr_t>(this), true);
    }
  }
};

/// Watchdog ///

struct Watchdog {
  bool enabled;  // board_WatchdogEnable
  bool armed;    // counting down
  uint32_t value;
  uint32_t kicks;  // writes, counted also while disabled
  KernCounts expiry;
  KernEvent event;

  static void OnEvent(KernEvent*, uintptr_t ctx);

  void CatchUp(KernCounts now) {
    if (!armed || now < expiry) return;
    Disarm();
    hal_BoardReset(HAL_RESET_WATCHDOG);
  }

  void Disarm() {
    if (armed) kern_EventCancel(&event);
    armed = false;
  }

  // Not keeping the machine busy: a firmware that has gone quiet is reset only
  // when the run goes on to the expiry, as with the tick.
  void Kick(KernCounts now, uint32_t v) {
    value = v & BOARD_TIMER_MAX;
    ++kicks;
    if (!enabled) return;
    Disarm();
    armed = true;
    expiry = now + value;
    kern_EventSchedule(&event, expiry, &Watchdog::OnEvent, reinterpret_cast<uintptr_t>(this), false);
  }
};

Timer1 g_timer1;
Timer2 g_timer2;
Watchdog g_watchdog;

void Timer2::OnEvent(KernEvent*, uintptr_t ctx) {
  auto* t = reinterpret_cast<Timer2*>(ctx);
  t->scheduled = false;
  t->CatchUp(kern_Now());
}

void Watchdog::OnEvent(KernEvent*, uintptr_t ctx) {
  auto* w = reinterpret_cast<Watchdog*>(ctx);
  w->armed = false;
  hal_BoardReset(HAL_RESET_WATCHDOG);
}

void CatchUpAll(KernCounts now) {
  g_timer1.CatchUp(now);
  g_timer2.CatchUp(now);
  g_watchdog.CatchUp(now);
}

// Timers 1 and 2 and the watchdog: 0x80000040..0x80000053 and 0x80000058.
class TimerUnit : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    const KernCounts now = kern_Now();
    CatchUpAll(now);
    switch (addr) {
      case BOARD_TIMER1_COUNTER:
        return g_timer1.Counter(now);
      case BOARD_TIMER1_RELOAD:
        return g_timer1.reload;
      case BOARD_TIMER1_CONTROL:
        return g_timer1.control;
      case BOARD_WATCHDOG:
        return g_watchdog.armed ? static_cast<uint32_t>(g_watchdog.expiry - now) : g_watchdog.value;
      case BOARD_TIMER2_COUNTER:
        return g_timer2.Counter(now);
      case BOARD_TIMER2_CONTROL:
        return g_timer2.control;
      default:
        hal_Panic("read of the unmodelled timer register 0x%08X", addr);
    }
  }

  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    Need32(addr, width);
    const KernCounts now = kern_Now();
    CatchUpAll(now);
    switch (addr) {
      case BOARD_TIMER1_COUNTER:
        g_timer1.Rebase(now, v);
        g_timer1.Arm();
        return;
      case BOARD_TIMER1_RELOAD:
        g_timer1.SetReload(v);
        return;
      case BOARD_TIMER1_CONTROL: {
        const uint32_t value = (v & BOARD_TIMER_IRQ) != 0 ? g_timer1.reload : g_timer1.Counter(now);
        g_timer1.control = v & (BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD | BOARD_TIMER_IRQ);
        g_timer1.Rebase(now, value);
        g_timer1.Arm();
        return;
      }
      case BOARD_WATCHDOG:
        g_watchdog.Kick(now, v);
        return;
      case BOARD_TIMER2_COUNTER:
        g_timer2.base_time = now;
        g_timer2.base_value = v & BOARD_TIMER_MAX;
        g_timer2.Arm();
        return;
      case BOARD_TIMER2_CONTROL:
        g_timer2.base_value = g_timer2.Counter(now);
        g_timer2.base_time = now;
        g_timer2.control = v & (BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD | BOARD_TIMER_IRQ);
        g_timer2.Arm();
        return;
      default:
        hal_Panic("write of the unmodelled timer register 0x%08X", addr);
    }
  }
};

// The interrupt controller is the kernel's; this model is its register face.
class IrqController : public HalRegModel {
 public:
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    switch (addr) {
      case BOARD_IRQ_MASK:
        return kern_IrqMaskBits();
      case BOARD_IRQ_PENDING:
        CatchUpAll(kern_Now());
        return kern_IrqPendingBits();
      default:
        return 0;  // the clear register reads 0
    }
  }

  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    Need32(addr, width);
    switch (addr) {
      case BOARD_IRQ_MASK:
        kern_IrqSetMaskBits(v);
        return;
      case BOARD_IRQ_CLEAR:
        kern_IrqClearBits(v);
        return;
      default:
        hal_Panic("write of the read-only interrupt pending register 0x%08X", addr);
    }
  }
};

class BoardConfig : public HalRegModel {
 public:
  uint32_t stored = 0;
  uint32_t straps = 0;
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    return (stored & ~BOARD_CONFIG_STRAPS) | (straps & BOARD_CONFIG_STRAPS);
  }
  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    Need32(addr, width);
    stored = v;
  }
};

// Read-only: the option byte in bits 0..7.
class OptionByte : public HalRegModel {
 public:
  uint8_t value = BOARD_OPTION_RESET;
  uint32_t Read(uint32_t addr, unsigned width) override {
    Need32(addr, width);
    return value;
  }
  void Write(uint32_t addr, uint32_t, unsigned width) override { Need32(addr, width); }
};

OptionByte g_option;
StoredReg g_memcfg;
StoredReg g_cache;
TimerUnit g_timers;
IrqController g_irq;
BoardConfig g_config;

KernInterrupt g_tick;

uint32_t TickIsr(uint32_t vector, uintptr_t) {
  kern_InterruptAcknowledge(vector);
  return KERN_ISR_HANDLED | KERN_ISR_CALL_DSR;
}

}  // namespace

void board_Init() {
  // kern_Init has forgotten every event, so the models start from scratch
  // without cancelling anything.
  const KernCounts now = kern_Now();
  g_timer1 = Timer1{};
  g_timer1.control = BOARD_TIMER_ENABLE;
  g_timer1.Rebase(now, BOARD_TIMER_MAX);
  g_timer2 = Timer2{};
  g_timer2.base_time = now;
  g_watchdog = Watchdog{};
  g_watchdog.enabled = true;
  g_memcfg.value = BOARD_MEMCFG_RESET;
  g_cache.value = 0;
  g_cache.read_clear = BOARD_CACHE_FLUSH_BUSY;
  g_config.stored = 0;
  g_config.straps = 0;
  g_option.value = BOARD_OPTION_RESET;

  hal_RegUnmapAll();
  hal_RegMap(BOARD_MEMCFG, 4, &g_memcfg);
  hal_RegMap(BOARD_CACHE_CTRL, 4, &g_cache);
  hal_RegMap(BOARD_TIMER1_COUNTER, BOARD_TIMER2_COUNTER + 4 - BOARD_TIMER1_COUNTER, &g_timers);
  hal_RegMap(BOARD_TIMER2_CONTROL, 4, &g_timers);
  hal_RegMap(BOARD_IRQ_MASK, 8, &g_irq);  // mask and pending
  hal_RegMap(BOARD_IRQ_CLEAR, 4, &g_irq);
  hal_RegMap(BOARD_CONFIG, 4, &g_config);
  hal_RegMap(BOARD_OPTION, 4, &g_option);
  board_StorageInit();
  board_SerialBlockPowerUp();
  board_SpiPowerUp();
  board_IoPortsPowerUp();
  board_AccessoryKeysPowerUp();
  board_DspPowerUp();
  board_RfFpgaPowerUp();
  board_P25SitePowerUp();  // after the DSP: it re-attaches its transmit observer
  board_BtControllerPowerUp();
}

uint32_t board_ConfigValue() { return g_config.stored; }

namespace {
bool g_logs_kept = true;
}  // namespace

void board_ModelLogsKeep(bool on) { g_logs_kept = on; }
bool board_ModelLogsKept() { return g_logs_kept; }

void board_StartSystemTick() {
  kern_InterruptCreate(&g_tick, BOARD_VEC_TIMER1, 0, 0, &TickIsr, &kern_RtcTickDsr);
  kern_InterruptAttach(&g_tick);
  kern_InterruptUnmask(BOARD_VEC_TIMER1);
  hal_Write32(BOARD_TIMER1_RELOAD, BOARD_TICK_RELOAD);
  hal_Write32(BOARD_TIMER1_CONTROL, BOARD_TIMER_ENABLE | BOARD_TIMER_RELOAD | BOARD_TIMER_IRQ);
}

uint32_t board_WatchdogKicks() { return g_watchdog.kicks; }

void board_WatchdogEnable(bool on) {
  g_watchdog.enabled = on;
  if (!on) g_watchdog.Disarm();
}

void board_SetConfigStraps(uint32_t bits) { g_config.straps = bits; }
void board_SetOptionByte(uint8_t value) { g_option.value = value; }
