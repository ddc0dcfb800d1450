// On-chip device models of the board's processor: memory configuration, cache
// control, the two timers and the watchdog, the interrupt controller and the
// board configuration register. Each is a HalRegModel in the HAL's register
// file; the firmware reaches them only through hal_Read32/hal_Write32.
//
// Lifecycle: board_Init() is the board's power-up. It maps every model and
// resets it, and must follow kern_Init() (the models' timed events and
// interrupt lines live in the kernel, which kern_Init forgets). Nothing here
// is freed; the models are static.
//
// Time: all counters count at 1.024 MHz (KernCounts) and are computed from
// kern_Now(), so the virtual clock drives them exactly.
//
// Registers (32-bit; a 16-bit access to any of them stops loudly):
//
//   0x80000000 memory configuration: stored. Bits 16..19 are the RAM bank
//              size field, bank = 8 KiB << field; reset value: field 9 (4 MiB).
//   0x80000014 cache control: stored; the flush-busy bits 0xC000 always read 0
//              (a flush completes at once).
//   0x80000040 timer 1 counter (24 bits, counts down; writable)
//   0x80000044 timer 1 reload (24 bits)
//   0x80000048 timer 1 control: bit 0 enable, bit 1 reload at underflow,
//              bit 2 interrupt enable; a write with bit 2 set also loads the
//              counter from the reload register (the processor's load bit,
//              which shares the position), so control 7 starts a fresh period.
//              At an underflow with bit 1 set the counter reloads, and with
//              bit 2 set vector 8 becomes pending (bit 0x100 of 0x80000094)
//              until acknowledged. Without bit 1 the counter wraps to 0xFFFFFF
//              and keeps counting, without an interrupt. The period with
//              reload is reload + 1 counts. Reset: enabled, no reload, counter
//              0xFFFFFF at power-up (free-running).
//   0x8000004C watchdog: writing v arms it to count down from v (24 bits);
//              reaching 0 resets the board (hal_BoardReset(HAL_RESET_WATCHDOG)).
//              Reads give the counts left (the last value written when not
//              counting). Not counting after board_Init until first written.
//              0x190000 is 1.6 s.
//   0x80000050 timer 2 counter (24 bits, counts down while enabled; writable)
//   0x80000058 timer 2 control: bit 0 enable, bit 2 interrupt enable (bit 1
//              is kept but has no effect: the timer is one-shot). When the
//              counter reaches 0 the timer stops (bit 0 clears, counter 0)
//              and, with bit 2 set, vector 9 becomes pending. Reset: stopped,
//              counter 0.
//   0x80000090 interrupt mask (bit n = vector n enabled): the kernel's mask
//   0x80000094 interrupt pending: the kernel's pending bits (read only)
//   0x8000009C interrupt clear: writing 1s clears those pending bits; reads 0
//   0x80000198 board configuration: stored, except the strap bits
//              BOARD_CONFIG_STRAPS, which read the board's straps (set with
//              board_SetConfigStraps, 0 at power-up) and ignore writes.
//   0x800001C0 board option byte (an address of this model's own choosing):
//              bits 0..7 read the option byte (board_SetOptionByte, 0xC0 at
//              power-up), bits 8..31 read 0; writes are ignored.
#pragma once

#include <cstdint>

constexpr uint32_t BOARD_MEMCFG = 0x80000000;
constexpr uint32_t BOARD_CACHE_CTRL = 0x80000014;
constexpr uint32_t BOARD_TIMER1_COUNTER = 0x80000040;
constexpr uint32_t BOARD_TIMER1_RELOAD = 0x80000044;
constexpr uint32_t BOARD_TIMER1_CONTROL = 0x80000048;
constexpr uint32_t BOARD_WATCHDOG = 0x8000004C;
constexpr uint32_t BOARD_TIMER2_COUNTER = 0x80000050;
constexpr uint32_t BOARD_TIMER2_CONTROL = 0x80000058;
constexpr uint32_t BOARD_IRQ_MASK = 0x80000090;
constexpr uint32_t BOARD_IRQ_PENDING = 0x80000094;
constexpr uint32_t BOARD_IRQ_CLEAR = 0x8000009C;
constexpr uint32_t BOARD_CONFIG = 0x80000198;
constexpr uint32_t BOARD_OPTION = 0x800001C0;
constexpr uint8_t BOARD_OPTION_RESET = 0xC0;

constexpr uint32_t BOARD_MEMCFG_BANK_SHIFT = 16;
constexpr uint32_t BOARD_MEMCFG_BANK_MASK = 0xF;
constexpr uint32_t BOARD_MEMCFG_RESET = 9u << BOARD_MEMCFG_BANK_SHIFT;  // 8 KiB << 9 = 4 MiB

constexpr uint32_t BOARD_CACHE_FLUSH_BUSY = 0xC000;

constexpr uint32_t BOARD_TIMER_ENABLE = 0x1;
constexpr uint32_t BOARD_TIMER_RELOAD = 0x2;
constexpr uint32_t BOARD_TIMER_IRQ = 0x4;  // interrupt enable; timer 1: also loads the counter
constexpr uint32_t BOARD_TIMER_MAX = 0xFFFFFF;
constexpr uint32_t BOARD_VEC_TIMER1 = 8;
constexpr uint32_t BOARD_VEC_TIMER2 = 9;

constexpr uint32_t BOARD_WATCHDOG_KICK = 0x190000;  // 1,638,400 counts: 1.6 s

constexpr uint32_t BOARD_CONFIG_STRAPS = 0x8810;  // bits 4, 11 and 15

// The system tick until the firmware's clock set-up exists.
constexpr uint32_t BOARD_TICK_RELOAD = 0x27FF;  // underflow every 10240 counts (10 ms)

void board_Init();

// Whether device models keep the logs that tests read (DSP commands and host
// frames, RF FPGA register accesses, LCD commands, expander output bytes and
// reset pulses, accelerometer writes); on at start, and board_Init keeps the
// setting. The simulator, which never reads them, turns them off, so that a
// long run neither grows them nor pays for them.
void board_ModelLogsKeep(bool on);
bool board_ModelLogsKept();

// The stored board configuration value, for device models wired to its bits.
uint32_t board_ConfigValue();

// Programs timer 1 with reload 0x27FF and control 7 and attaches a kernel
// interrupt on vector 8 (unmasked) whose ISR acknowledges and whose DSR
// advances the kernel's real-time clock once per tick. Call after board_Init;
// the firmware's own tick set-up replaces it.
void board_StartSystemTick();

// Tests: off, the watchdog stops counting and ignores writes; on (the state
// after board_Init), the next write arms it.
void board_WatchdogEnable(bool on);
// Writes to the watchdog register since board_Init, counted also while it is
// disabled.
uint32_t board_WatchdogKicks();

// Tests: the values of the strap bits (only BOARD_CONFIG_STRAPS are used).
void board_SetConfigStraps(uint32_t bits);
// Tests: the board option byte (kept until the next board_Init).
void board_SetOptionByte(uint8_t value);
