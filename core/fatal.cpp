#include "core/fatal.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/fatal_test_hooks.h"
#include "core/upcalls.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

static_assert(sizeof(CrashDump) <= HAL_CRASH_AREA_SIZE);

CrashDump* Record() { return static_cast<CrashDump*>(hal_BootAddr(HAL_CRASH_AREA)); }

// Start-up flags, fresh at every start.
bool g_pending_at_start;  // a record was pending when log_ErrorDumpSave ran
bool g_saved_previous;    // the previous run saved its record

/// Dump ranges ///

template <uint32_t Task>
const uint32_t* Handling() {
  return &sys_TaskControlBlock(Task)->handling;
}

const uint32_t* HeapCounts() { return &sys_HeapCounters()->live_blocks; }
const uint32_t* HeapHighMarks() { return &sys_HeapCounters()->highest_blocks; }
const uint32_t* HeapLargest() { return &sys_HeapCounters()->largest_block; }

}  // namespace

// The handling word of every task with a ring, then the core's state words.
constexpr CrashDumpRange g_CrashDumpRanges[SYS_CRASH_DUMP_RANGES] = {
    {Handling<TASK_DATABASE>, 1},
    {Handling<TASK_FILESYSTEM>, 1},
    {Handling<TASK_FS_CLIENT>, 1},
    {Handling<TASK_IO_HI>, 1},
    {Handling<TASK_CP>, 1},
    {Handling<TASK_UILOW>, 1},
    {Handling<TASK_UIMMI_ENGINE>, 1},
    {Handling<TASK_HAL>, 1},
    {Handling<TASK_SISCM_LOW_LATENCY>, 1},
    {Handling<TASK_PERS>, 1},
    {Handling<TASK_BLUETOOTH_MAIN>, 1},
    {Handling<TASK_BUSY_BEE>, 1},
    {path_PowerDownStateWord, 1}, // power-down sequence state
    {sys_ShutdownTargetWord, 1},  // shutdown loop target state
    {sys_ContextCellWord, 1},     // current-context cell
    {sys_SequenceWord, 1},        // causal sequence counter
    {sys_PendingMessageWord, 1},  // committed and unreleased messages
    {HeapCounts, 4},              // live blocks, live bytes, quarantine bytes, quarantine full
    {HeapHighMarks, 2},           // highest live blocks, highest live bytes
    {HeapLargest, 1},             // largest block requested
    {sys_TimerRunningWord, 1},    // running software timers
    {log_RingWriteWord, 1},       // fault log write position
    {log_RingReadWord, 1},        // fault log read position (where flushed records are cleared)
    {sys_MsgHistoryNextWord, 1},  // next message history entry
};

namespace {

constexpr uint32_t RangeWords() {
  uint32_t n = 0;
  for (const CrashDumpRange& r : g_CrashDumpRanges) n += r.words;
  return n;
}
static_assert(RangeWords() == 28 && RangeWords() <= SYS_CRASH_DUMP_WORDS);

/// Recording ///

// Restart through the reset entry: quiet timers and interrupts, give the
// restart a full watchdog period, flush the caches, then reset.
[[noreturn]] void ResetEntry() {
  hal_Write32(BOARD_TIMER1_CONTROL, 0);
  hal_Write32(BOARD_TIMER2_CONTROL, 0);
  hal_Write32(BOARD_IRQ_MASK, 0);
  hal_Write32(BOARD_WATCHDOG, BOARD_WATCHDOG_KICK);
  hal_Write32(BOARD_CACHE_CTRL, SYS_CRASH_CACHE_FLUSH);
  // A flush that never ends is ended by the watchdog.
  while ((hal_Read32(BOARD_CACHE_CTRL) & BOARD_CACHE_FLUSH_BUSY) != 0) hal_CpuRelax();
  hal_BoardReset(HAL_RESET_FATAL);
}

void CopyRanges(CrashDump* d) {
  uint32_t n = 0;
  for (const CrashDumpRange& r : g_CrashDumpRanges) {
    if (n >= SYS_CRASH_DUMP_WORDS) break;
    const uint32_t take = r.words < SYS_CRASH_DUMP_WORDS - n ? r.words : SYS_CRASH_DUMP_WORDS - n;
    std::memcpy(&d->dump[n], r.first(), take * sizeof(uint32_t));
    n += take;
  }
}

/// JSON ///

// Appends to a caller's buffer, cutting the text at size - 1 characters and
// keeping it zero-terminated.
class Text {
 public:
  Text(char* dst, uint32_t size) : dst_(dst), size_(size) { dst_[0] = '\0'; }

  __attribute__((format(printf, 2, 3))) void Add(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(dst_ + len_, size_ - len_, fmt, ap);
    va_end(ap);
    if (n < 0) SYS_FATAL(0, 0);
    len_ = static_cast<uint64_t>(len_) + static_cast<uint32_t>(n) < size_ ? len_ + static_cast<uint32_t>(n) : size_ - 1;
  }

  void Words(const uint32_t* w, uint32_t n) {
    for (uint32_t k = 0; k < n; k++) Add("%" PRIu32 ", ", w[k]);
    DropComma();
  }

  // Removes a trailing ", " (and only that: after an empty list the text ends in "[").
  void DropComma() {
    if (len_ >= 2 && dst_[len_ - 2] == ',' && dst_[len_ - 1] == ' ') {
      len_ -= 2;
      dst_[len_] = '\0';
    }
  }

  uint32_t Length() const { return len_; }

 private:
  char* dst_;
  uint32_t size_;
  uint32_t len_ = 0;
};

constexpr char kNoDump[] = "\"No error dump found\"";

}  // namespace

/// Fatal stop ///

__attribute__((noinline)) void sys_Fatal(uint32_t info1, uint32_t info2, uint32_t pc) {
  kern_InterruptRaiseToMax();
  hal_TraceFatal(info1, info2, pc);
  // A call to a noreturn function stays a call, so this frame is still in
  // place while the recorder reads it.
  sys_CrashRecord(info1, info2, pc, SYS_CRASH_ERROR, __builtin_frame_address(0));
}

__attribute__((noinline)) void sys_CrashRecord(uint32_t info1, uint32_t info2, uint32_t pc, uint32_t type,
                                               const void* frame) {
  kern_InterruptRaiseToMax();
  hal_Write32(BOARD_WATCHDOG, BOARD_WATCHDOG_KICK);
  // The boot loader's argument count: the restart is a plain one.
  std::memset(hal_BootAddr(HAL_BOOT_AREA), 0, sizeof(uint32_t));

  CrashDump* d = Record();
  // Checked before it is raised: the fifth stop without a save ends here.
  if (d->nesting > SYS_CRASH_NESTING_MAX) {
    hal_Write32(BOARD_WATCHDOG, SYS_CRASH_WATCHDOG_SHORT);
    for (;;) hal_CpuRelax();
  }
  // A record is already pending: keep it, only count this stop.
  if (d->nesting++ != 0) ResetEntry();

  d->type = static_cast<uint8_t>(type);
  d->pc = pc;
  d->info1 = info1;
  d->info2 = info2;
  d->thread = kern_ThreadId(kern_ThreadSelf());
  d->uptime_us = sys_NowUs();
  std::memset(d->l, 0, sizeof d->l);
  std::memset(d->i, 0, sizeof d->i);
  std::memset(d->g, 0, sizeof d->g);
  std::memset(d->o, 0, sizeof d->o);
  std::memset(d->back_trace, 0, sizeof d->back_trace);

  const void* walk_from = nullptr;
  if (type == SYS_CRASH_ERROR) {
    if (frame != nullptr) {
      // x86-64 frames: [fp] the caller's frame pointer, [fp + 8] the return
      // address; the failing function's stack pointer at its call into
      // sys_Fatal is just above that return address.
      const auto* fatal_frame = static_cast<const uintptr_t*>(frame);
      walk_from = reinterpret_cast<const void*>(fatal_frame[0]);
      d->o[6] = hal_DataAddr32(fatal_frame + 2);
    }
  } else {
    if (const auto* tf = static_cast<const KernTrapFrame*>(frame)) {
      std::memcpy(d->l, tf->l, sizeof d->l);
      std::memcpy(d->i, tf->i, sizeof d->i);
      std::memcpy(d->g, tf->g, sizeof d->g);
      std::memcpy(d->o, tf->o, sizeof d->o);
    }
    // The trapped context has no host frame of its own: the walk starts at
    // the one that delivered the trap to its handler.
    walk_from = *static_cast<void* const*>(__builtin_frame_address(0));
  }
  const int n = walk_from != nullptr ? hal_BackTrace(walk_from, d->back_trace, SYS_CRASH_BACK_TRACE_MAX) : 0;
  d->back_trace_count = static_cast<uint32_t>(n);
  if (type == SYS_CRASH_ERROR && n > 0) d->o[7] = d->back_trace[0];

  CopyRanges(d);
  ResetEntry();
}

__attribute__((noinline)) void sys_CrashTrap(uint32_t, KernTrapFrame* frame) {
  const uint32_t tt = frame != nullptr ? frame->tt : 0;
  const uint32_t psr = frame != nullptr ? frame->psr : 0;
  const uint32_t pc = frame != nullptr ? frame->pc : 0;
  kern_InterruptRaiseToMax();
  hal_TraceFatal(tt, psr, pc);
  sys_CrashRecord(tt, psr, pc, SYS_CRASH_TRAP, frame);
}

void sys_CrashTrapInstall() {
  for (uint32_t v = SYS_CRASH_TRAP_FIRST; v <= SYS_CRASH_TRAP_LAST; v++) kern_ExceptionSet(v, sys_CrashTrap, nullptr);
}

CrashDump* sys_CrashDump() { return Record(); }

/// Start-up and the dump file ///

uint32_t log_CrashDumpPending() { return Record()->nesting != 0 || g_pending_at_start ? 1 : 0; }

uint32_t log_CrashDumpWord2() { return Record()->pc; }

uint32_t log_ErrorDumpSaved() { return g_saved_previous ? 1 : 0; }

uint32_t log_ErrorDumpExists() { return fs_DumpFileExists() ? 1 : 0; }

// The start-up flags as a fresh start finds them.
void log_FatalTestReset() {
  g_pending_at_start = false;
  g_saved_previous = false;
}

void log_ErrorDumpSave() {
  CrashDump* d = Record();
  if (d->nesting == 0) {
    g_saved_previous = d->saved != 0;
    d->saved = 0;
    return;
  }
  g_pending_at_start = true;
  // Without a mounted file system the record stays pending (count and
  // contents untouched), so start-up takes the crash path without waiting
  // for a mount that never comes.
  if (fs_ClientReady() != 0) return;
  auto* text = static_cast<char*>(sys_Malloc(LOG_ERROR_DUMP_TEXT_SIZE));
  const uint32_t n = log_ErrorDumpJson(text, LOG_ERROR_DUMP_TEXT_SIZE);
  const bool saved = fs_DumpFileSave(text, n);
  sys_Free(text);
  if (!saved) SYS_FATAL(0, 0);
  d->nesting = 0;
  d->saved = 1;
}

uint32_t log_ErrorDumpRead(char* dst, uint32_t offset, uint32_t size) {
  if (size == 0) return 0;
  if (log_ErrorDumpExists() == 0) {
    if (offset != 0) {
      dst[0] = '\0';
      return 0;
    }
    const uint32_t len = sizeof kNoDump - 1;
    const uint32_t n = len < size - 1 ? len : size - 1;
    std::memcpy(dst, kNoDump, n);
    dst[n] = '\0';
    return n;
  }
  uint32_t copied = 0;
  if (!fs_DumpFileRead(dst, offset, size, &copied)) {
    dst[0] = '\0';
    return 0;
  }
  return copied;
}

uint32_t log_ErrorDumpJson(char* dst, uint32_t size) {
  if (size == 0) return 0;
  const CrashDump& d = *Record();
  const bool trap = d.type == SYS_CRASH_TRAP;
  Text t(dst, size);
  t.Add("{\"platform\": \"%s\",\"version\": \"%s\", \"deliverable\": \"%s\", \"type\": \"%s\", \"pc\": %" PRIu32
        ", \"%s\": %" PRIu32 ", \"%s\": %" PRIu32 ", \"thread\": %" PRIu32 ", \"time\": %" PRIu64
        ", \"registers\": { \"l\": [",
        sys_PlatformName(), sys_FirmwareVersion(), sys_DeliverableName(), trap ? "trap" : "error", d.pc,
        trap ? "trapType" : "info1", d.info1, trap ? "psr" : "info2", d.info2, d.thread, d.uptime_us);
  t.Words(d.l, 8);
  t.Add("], \"i\": [");
  t.Words(d.i, 8);
  if (trap) {
    t.Add("], \"g\": [");
    t.Words(d.g, 8);
    t.Add("], \"o\": [");
    t.Words(d.o, 8);
    t.Add("]}, ");
  } else {
    t.Add("], \"sp\": %" PRIu32 "}, ", d.o[6]);
  }
  t.Add("\"backTrace\": [");
  t.Words(d.back_trace, d.back_trace_count < SYS_CRASH_BACK_TRACE_MAX ? d.back_trace_count : SYS_CRASH_BACK_TRACE_MAX);
  t.Add("], \"dump_ranges\": [");
  uint32_t printed = 0;
  for (const CrashDumpRange& r : g_CrashDumpRanges) {
    if (printed >= SYS_CRASH_DUMP_WORDS) break;
    const uint32_t n = r.words < SYS_CRASH_DUMP_WORDS - printed ? r.words : SYS_CRASH_DUMP_WORDS - printed;
    t.Add("{\"base_address\": %" PRIu32 ", \"data\": [", hal_DataAddr32(r.first()));
    t.Words(&d.dump[printed], n);
    t.Add("]}, ");
    printed += n;
  }
  t.DropComma();
  t.Add("]}\n");
  return t.Length();
}
