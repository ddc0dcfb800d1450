// Machine kit: the machine of a test or fuzz input and the stop mechanism
// (see machine.h).
#include "platform/testkit/machine.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/board/nor_flash.h"
#include "platform/board/p25_site_model.h"

namespace tk {
namespace {

struct KitState {
  std::vector<HalLogRecord> logs;
  bool reported = false;  // hal_TraceFatal seen since the last stop
  FatalStop report;       // its words
  bool stopped = false;
  FatalStop last;
  bool keep_crash_record = false;  // see tk::KeepCrashRecord
};
KitState g_kit;

void LogSink(const HalLogRecord& rec) { g_kit.logs.push_back(rec); }

void FatalSink(uint32_t info1, uint32_t info2, uint32_t pc) {
  g_kit.reported = true;
  g_kit.report = FatalStop(info1, info2, pc, HAL_RESET_FATAL);
}

// Halts the machine and leaves the current context for good: a fiber goes
// back to the driver's Run call, the driver itself unwinds by exception.
[[noreturn]] void Stop(const FatalStop& stop) {
  g_kit.stopped = true;
  g_kit.last = stop;
  g_kit.reported = false;
  if (kern_OnFiber()) kern_HaltFromFiber(stop.reason);
  kern_Halt(stop.reason);
  throw stop;
}

void ResetHook(uint32_t reason) {
  if (reason == HAL_RESET_FATAL && g_kit.reported) Stop(g_kit.report);
  Stop(FatalStop(0, 0, 0, reason));
}

void KernelFatal(uint32_t code, const char* what) {
  Stop(FatalStop(TK_KERNEL_FATAL | code, 0, 0, HAL_RESET_FATAL, what != nullptr ? what : "kernel fatal"));
}

void CollectName(const char* name, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->emplace_back(name); }

}  // namespace

FatalStop::FatalStop(uint32_t i1, uint32_t i2, uint32_t code_pc, uint32_t why, const char* detail)
    : info1(i1), info2(i2), pc(code_pc), reason(why) {
  static const char* const kWhy[] = {"board reset", "software reset", "watchdog reset", "fatal stop"};
  std::snprintf(text_, sizeof text_, "%s: info1 0x%08" PRIX32 " info2 0x%08" PRIX32 " pc 0x%08" PRIX32 "%s%s",
                why < 4 ? kWhy[why] : kWhy[0], info1, info2, pc, detail != nullptr ? " - " : "",
                detail != nullptr ? detail : "");
}

void MachinePowerUp() {
  kern_Init(KERN_CLOCK_VIRTUAL);
  kern_SetFatalHandler(&KernelFatal);
  board_Init();
  board_P25SiteOff();  // the air model is on only where a test turns it on
  hal_SurvivingPowerUp();
  g_kit.logs.clear();
  g_kit.reported = false;
  g_kit.stopped = false;
  g_kit.keep_crash_record = false;
  hal_SetLogSink(&LogSink);
  hal_SetFatalSink(&FatalSink);
  hal_SetResetHook(&ResetHook);
  hal_PlaceholdersClear();
  hal_BackTraceAllowDriver(true);
}

bool MachinePowerDown() {
  kern_Init(KERN_CLOCK_VIRTUAL);
  const bool no_threads = kern_ThreadNext(nullptr) == nullptr;
  const bool no_ranges = hal_MemUnregisterAllRam() == 0;
  hal_RegUnmapAll();
  hal_SetLogSink(nullptr);
  hal_SetFatalSink(nullptr);
  hal_SetResetHook(nullptr);
  hal_BackTraceAllowDriver(false);
  kern_SetFatalHandler(nullptr);
  return no_threads && no_ranges;
}

void MachineReset() {
  const bool kept = board_FlashContentsKept();
  kern_Init(KERN_CLOCK_VIRTUAL);
  kern_SetFatalHandler(&KernelFatal);
  board_FlashKeepContents(true);
  board_Init();
  board_FlashKeepContents(kept);
  g_kit.reported = false;
  g_kit.stopped = false;
}

const std::vector<HalLogRecord>& Logs() { return g_kit.logs; }

void ClearLogs() { g_kit.logs.clear(); }

size_t LogCount(uint32_t line) {
  size_t n = 0;
  for (const HalLogRecord& r : g_kit.logs) n += r.line == line ? 1 : 0;
  return n;
}

bool Logged(uint32_t line) { return LogCount(line) != 0; }

const FatalStop* LastFatal() { return g_kit.stopped ? &g_kit.last : nullptr; }

std::vector<std::string> Placeholders() {
  std::vector<std::string> names;
  hal_PlaceholdersReached(&CollectName, &names);
  return names;
}

bool PlaceholderReached(const char* name) {
  for (const std::string& n : Placeholders()) {
    if (n == name) return true;
  }
  return false;
}

namespace {
KernRunResult Finish(KernRunResult r) {
  if (r == KERN_RUN_HALTED && g_kit.stopped) throw g_kit.last;
  return r;
}
}  // namespace

void KeepCrashRecord(bool keep) { g_kit.keep_crash_record = keep; }

namespace detail {
void BeforeExpectedStop() {
  if (g_kit.keep_crash_record) return;
  memset(hal_BootAddr(HAL_CRASH_AREA), 0, HAL_CRASH_AREA_SIZE);
}

KernRunResult RunHeld(bool (*pred)(void*), void* ctx, KernCounts deadline) {
  // A busy event at the deadline: the virtual clock goes on to it through
  // stretches where only background events (tick, watchdog) are armed.
  KernEvent hold{};
  kern_EventSchedule(&hold, deadline, [](KernEvent*, uintptr_t) {}, 0, true);
  KernRunResult r;
  try {
    r = pred != nullptr ? kern_RunUntilPred(pred, ctx, deadline) : kern_RunUntil(deadline);
  } catch (...) {
    kern_EventCancel(&hold);  // a stop thrown on the driver
    throw;
  }
  kern_EventCancel(&hold);
  return Finish(r);
}
}  // namespace detail

KernRunResult RunFor(uint64_t ms) { return detail::RunHeld(nullptr, nullptr, kern_Now() + ms * KERN_COUNTS_PER_MS); }

KernRunResult RunTo(KernCounts when) { return detail::RunHeld(nullptr, nullptr, when); }

KernRunResult RunUntilQuiescent(uint64_t limit_ms) {
  return Finish(kern_RunUntil(kern_Now() + limit_ms * KERN_COUNTS_PER_MS));
}

}  // namespace tk
