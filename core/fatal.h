// Fatal stop and crash record.
//
// sys_Fatal is the one routine for conditions that must never happen. It
// never returns: it masks every interrupt (level 15, never lowered again),
// reports the stop to the platform's trace sink, records the case in the
// CrashDump record in surviving memory and restarts the firmware through its
// reset entry. info1 and info2 describe the case (each module documents its
// pair); pc is the code word of the failing check, usually HAL_CALLER() or
// HAL_HERE(). Information words that carry a data pointer use its 32-bit
// form from the memory map (hal_DataAddr32). Processor exceptions (traps on
// vectors 16..26) go through the same recorder via sys_CrashTrap.
//
// The record survives restarts until the FS_CLIENT task has saved it as
// "err/1". Further fatal stops while it is pending only raise its nesting
// count and restart; a stop that finds the count above 3 lets the watchdog
// reset the board instead.
//
// On the host there are no register windows: an error record holds the
// failing function's stack pointer (as a data word) and return address (as a
// code word) in o[6] and o[7]; a trap record copies the trap frame; the other
// register words are 0. pc and the back trace are code words (hal_CodeAddr32).
#pragma once

#include <cstdint>

#include "platform/hal/hal.h"

struct KernTrapFrame;

constexpr uint8_t SYS_CRASH_ERROR = 0;  // record type: sys_Fatal
constexpr uint8_t SYS_CRASH_TRAP = 1;   // record type: processor exception
constexpr uint32_t SYS_CRASH_BACK_TRACE_MAX = 15;
constexpr uint32_t SYS_CRASH_DUMP_WORDS = 60;    // words copied from the dump ranges at most
constexpr uint32_t SYS_CRASH_DUMP_RANGES = 24;
constexpr uint32_t SYS_CRASH_NESTING_MAX = 3;    // a stop finding more pending stops than this lets the watchdog reset
constexpr uint32_t SYS_CRASH_WATCHDOG_SHORT = 2; // counts: the watchdog expires almost at once
constexpr uint32_t SYS_CRASH_CACHE_FLUSH = 0x610003;
constexpr uint32_t SYS_CRASH_TRAP_FIRST = 16;    // vectors sys_CrashTrapInstall takes
constexpr uint32_t SYS_CRASH_TRAP_LAST = 26;

// In surviving memory at HAL_CRASH_AREA; cleared only by a cold start.
struct CrashDump {
  uint32_t nesting;      // 0: no record pending; raised by every stop until the record is saved
  uint8_t saved;         // 1 once the record was written to "err/1"
  uint8_t type;          // SYS_CRASH_ERROR or SYS_CRASH_TRAP
  uint16_t spare;
  uint32_t pc;           // code word of the failing check, or the trapped pc
  uint32_t info1;        // error: info1; trap: the trap type
  uint32_t info2;        // error: info2; trap: the processor status register
  uint32_t thread;       // kernel thread id of the running thread (0: none)
  uint64_t uptime_us;
  uint32_t l[8];
  uint32_t i[8];
  uint32_t g[8];
  uint32_t o[8];         // error: o[6] stack pointer, o[7] return address of the failing function
  uint32_t back_trace[SYS_CRASH_BACK_TRACE_MAX];  // code words, innermost first
  uint32_t back_trace_count;
  uint32_t dump[SYS_CRASH_DUMP_WORDS];             // copies of the dump ranges, in table order
};
static_assert(sizeof(CrashDump) == 464);

// One range of words the recorder copies: where its first word is, and how many.
struct CrashDumpRange {
  const uint32_t* (*first)();
  uint16_t words;
};
// The registered ranges (28 words in all), in the order of the record and the
// printed dump.
extern const CrashDumpRange g_CrashDumpRanges[SYS_CRASH_DUMP_RANGES];

[[noreturn]] void sys_Fatal(uint32_t info1, uint32_t info2, uint32_t pc);
// The usual form of a fatal check: the two information words, with the code
// word of the check itself as pc. The words are converted to uint32_t, so
// enums and counts pass as they are.
#define SYS_FATAL(info1, info2) \
  sys_Fatal(static_cast<uint32_t>(info1), static_cast<uint32_t>(info2), HAL_HERE())
// The recorder behind sys_Fatal and sys_CrashTrap; never returns. frame: for
// an error, sys_Fatal's own frame (the failing function's frame is the one it
// links to); for a trap, the KernTrapFrame.
[[noreturn]] void sys_CrashRecord(uint32_t info1, uint32_t info2, uint32_t pc, uint32_t type, const void* frame);
// Handler of the exception vectors 16..26: records a trap and restarts.
void sys_CrashTrap(uint32_t vector, KernTrapFrame* frame);
void sys_CrashTrapInstall();
// The record itself (in surviving memory).
CrashDump* sys_CrashDump();

// 1 when a record is pending, or was pending at this start (before it was saved).
uint32_t log_CrashDumpPending();
// The record's pc word (the error screen shows it).
uint32_t log_CrashDumpWord2();
// 1 when the previous run saved a record to "err/1" (taken over at this start).
uint32_t log_ErrorDumpSaved();
// Whether "err/1" exists.
uint32_t log_ErrorDumpExists();
// Run by the FS_CLIENT task entry: takes over the saved marker when nothing is
// pending; otherwise marks the record as pending at this start and saves it.
void log_ErrorDumpSave();
// Copies up to size - 1 bytes of "err/1" from offset into dst and ends them
// with a zero byte; returns the bytes copied (size 0: nothing, 0). Without the
// file: "\"No error dump found\"" at offset 0 (bounded the same way), else 0.
uint32_t log_ErrorDumpRead(char* dst, uint32_t offset, uint32_t size);

// The record as its JSON text, cut at size - 1 characters and ended with a
// zero byte (size 0: nothing); returns the length. The file is written from a
// buffer of LOG_ERROR_DUMP_TEXT_SIZE bytes.
constexpr uint32_t LOG_ERROR_DUMP_TEXT_SIZE = 3072;
uint32_t log_ErrorDumpJson(char* dst, uint32_t size);
