// Restart into the boot loader, the pre-restart sequence and the entries of
// the shutdown loop.
//
// A restart writes an argument list into the boot hand-over area (layout in
// boot_params.h) and jumps to the boot loader:
//   0 "QxxxF"
//   1 the mode letter, the option character ('E', or 'N' once requested) and
//     '~' when the argument is 2, else '-'
//   then, with an argument (1..4, any non-zero value):
//   2 the next image letter      3 "C-" and '!', '#', '%', '$' for 1..4,
//                                   nothing for other values
//   with argument 0 and mode letter 'm':  2 "U"   3 "F"
//   with argument 0 otherwise:            2 the next image letter   3 "L"
//
// Request state (reboot argument, mode-m request, option character, next
// image letter) is set by anyone before the restart and read only by it.
// Everything that never returns ends in the board's reset into the boot
// loader, or loops kicking the watchdog.
#pragma once

#include <cstdint>

[[noreturn]] void sys_Reboot();
[[noreturn]] void sys_RebootNow();
void sys_RebootSetArgument(uint32_t value);
void sys_RebootRequestModeM();
void sys_RebootRequestOptionN();
void sys_SetNextBootLetter(char ch);
[[noreturn]] void sys_RebootToLoader(char letter, uint32_t arg);

// Locks the kernel, kills every task but the caller, clears the task
// framework's message records, resets the microsecond call-backs, stops the
// timers and frees deleted ones, stops the DSP link, quiets the board's
// drivers and turns the data cache off. The scheduler stays locked.
// sys_PreResetHook is the name the PERS services know it by: one body.
void sys_PreRestart();
inline void sys_PreResetHook() { sys_PreRestart(); }
// The steps after the lock, in the order sys_PreRestart runs them (names for
// diagnostics and tests; the table drives the sequence).
struct PreRestartStep {
  const char* name;
  void (*run)();
};
const PreRestartStep* sys_PreRestartSteps(uint32_t* count);

// Shutdown loop entries: sys_Shutdown runs it in mode 2 when flag is set,
// else mode 1; sys_EnterShutdownLoop (a pending crash record at start) in
// mode 3 when flag is 0, else with the N option requested in mode 4, and
// with flag 1 after any return.
[[noreturn]] void sys_Shutdown(uint32_t flag);
[[noreturn]] void sys_EnterShutdownLoop(uint32_t flag);
// The PERS task's shutdown request (0x1C01): the shutdown loop in mode 2
// (sys_Shutdown(1)).
[[noreturn]] void sys_ShutdownRequest();
// Reset reason 'N' for the next restart: the N option (sys_RebootRequestOptionN).
void sys_SetResetReasonN();
// The shutdown loop itself, in the mode set by the entries above: begins,
// gives the scheduler lock back, then samples every 10 ms. Never returns.
void system_shutdown();

// One entry of the loop's debounced input table. state: 0, 1, or 2 (not
// used); changed: the state changed at this sample.
struct ShutdownEntry {
  uint32_t state;
  uint16_t count;
  uint8_t last;     // last raw sample (1: the condition was true)
  uint8_t changed;
};
// The loop's steps, for system_shutdown and tests. Begin: the pre-restart
// sequence (the scheduler stays locked), the digital I/O defaults and the
// SPI controller again, the input table from the inputs as they read now,
// and the target set to mode. Sample: one 10 ms step (watchdog, ADC, inputs,
// dock state, decision); restarts into the boot loader when a restart is
// pending and the dock state is 1.
void sys_ShutdownLoopBegin(uint32_t mode, uint32_t flag);
void sys_ShutdownSample();
// Debounces entry (0..6) with fn's raw condition: the state becomes 0 when fn
// has reported true (1 when false) for samples samples after a change.
void sys_ShutdownInput(uint32_t entry, uint32_t (*fn)(), uint32_t samples);
// The PERS services' name for the same debouncer (entries 0..5 are sampled
// inputs; entry 6 is the loop's derived entry): one body.
inline void sys_DebounceStep(uint32_t index, uint32_t (*sample)(), uint32_t threshold) {
  sys_ShutdownInput(index, sample, threshold);
}
// True when optional input A or B (entries 4 and 5) is in state 0.
bool sys_DebounceReleased();
// The loop's raw samples: 1 when digital input 25 (26) reads low, i.e.
// inactive.
uint32_t sys_InputSample25();
uint32_t sys_InputSample26();
// The target 0..4 (others as 2) with its side effects: 3 clears the wait
// count and turns dock detection on; 4 turns it on and drives the power
// outputs high; 0, 1, 2 turn it off and drive the outputs low the first time.
// The "lines set once until cleared" of the shutdown modes is that first-time
// drive; mode 4's clear is the drive high with the flag cleared.
void sys_ShutdownSetState(uint32_t target);
inline void sys_SetShutdownMode(uint32_t mode) { sys_ShutdownSetState(mode); }

// Read-only views for diagnostics and tests.
uint32_t sys_RebootArgument();
uint32_t sys_RebootModeMRequested();
char sys_RebootOptionChar();
char sys_NextBootLetter();
uint32_t sys_ShutdownEntryMode();  // 0 until a shutdown entry ran
uint32_t sys_ShutdownEntryFlag();
const uint32_t* sys_ShutdownTargetWord();  // 0 until the loop runs
uint32_t sys_ShutdownDockState();
uint32_t sys_ShutdownSamplesInTarget();
const ShutdownEntry* sys_ShutdownEntry(uint32_t entry);  // null above 6
