#include "core/reboot.h"

#include <iterator>

#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/reboot_test_hooks.h"
#include "core/upcalls.h"
#include "core/us_callback.h"
#include "core/watchdog.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kCacheEnableBits = 0xC;

struct RestartRequest {
  uint32_t argument;  // 0 none, 1..4
  bool mode_m;
  char option;        // 'E', or 'N' once requested
  char image;         // next image letter
};
constexpr RestartRequest kFresh = {0, false, 'E', 'A'};
RestartRequest g_req = kFresh;

uint32_t g_shutdown_mode;  // 1..4 once entered
uint32_t g_shutdown_flag;

// The jump to the boot loader's entry, by the crash restart's steps: timers
// and interrupts quiet, a full watchdog period for the loader, caches flushed.
[[noreturn]] void JumpToLoader() {
  hal_Write32(BOARD_TIMER1_CONTROL, 0);
  hal_Write32(BOARD_TIMER2_CONTROL, 0);
  hal_Write32(BOARD_IRQ_MASK, 0);
  pers_SetWatchdogPeriod();
  hal_Write32(BOARD_CACHE_CTRL, SYS_CRASH_CACHE_FLUSH);
  // A flush that never ends is ended by the watchdog.
  while ((hal_Read32(BOARD_CACHE_CTRL) & BOARD_CACHE_FLUSH_BUSY) != 0) hal_CpuRelax();
  hal_BoardReset(HAL_RESET_SOFTWARE);
}

}  // namespace

void sys_RebootSetArgument(uint32_t value) { g_req.argument = value; }
void sys_RebootRequestModeM() { g_req.mode_m = true; }
void sys_RebootRequestOptionN() { g_req.option = 'N'; }
void sys_SetNextBootLetter(char ch) { g_req.image = ch; }

uint32_t sys_RebootArgument() { return g_req.argument; }
uint32_t sys_RebootModeMRequested() { return g_req.mode_m ? 1 : 0; }
char sys_RebootOptionChar() { return g_req.option; }
char sys_NextBootLetter() { return g_req.image; }
uint32_t sys_ShutdownEntryMode() { return g_shutdown_mode; }
uint32_t sys_ShutdownEntryFlag() { return g_shutdown_flag; }

namespace {

void CachesOff() { hal_Write32(BOARD_CACHE_CTRL, hal_Read32(BOARD_CACHE_CTRL) & ~kCacheEnableBits); }

// The message records go with the tasks that wrote them: a record naming a
// dead task's queue must not outlive it into the next run's diagnostics.
constexpr PreRestartStep kPreRestartSteps[] = {
    {"sys_TaskKillOthers", sys_TaskKillOthers},
    {"sys_MsgHistoryReset", sys_MsgHistoryReset},
    {"sys_UsCallbacksReset", sys_UsCallbacksReset},
    {"sys_TimersShutdown", sys_TimersShutdown},
    {"dsp_LinkStop", dsp_LinkStop},
    {"io_BoardPowerDown", io_BoardPowerDown},
    {"CachesOff", CachesOff},
};

}  // namespace

const PreRestartStep* sys_PreRestartSteps(uint32_t* count) {
  *count = static_cast<uint32_t>(std::size(kPreRestartSteps));
  return kPreRestartSteps;
}

void sys_PreRestart() {
  kern_SchedLock();
  for (const PreRestartStep& step : kPreRestartSteps) step.run();
}

void sys_Reboot() {
  sys_PreRestart();
  if (g_req.argument != 0) sys_RebootToLoader('n', g_req.argument);
  sys_RebootToLoader(g_req.mode_m ? 'm' : 'n', 0);
}

void sys_RebootNow() { sys_Reboot(); }

void sys_RebootToLoader(char letter, uint32_t arg) {
  kern_SchedLock();
  sys_BootAreaClear();
  sys_BootAreaAddText("QxxxF");
  const char triple[] = {letter, g_req.option, arg == 2 ? '~' : '-', '\0'};
  sys_BootAreaAddText(triple);
  const char image[] = {g_req.image, '\0'};
  if (arg != 0) {
    static constexpr char kSuffix[] = {'!', '#', '%', '$'};
    const char reason[] = {'C', '-', arg <= 4 ? kSuffix[arg - 1] : '\0', '\0'};
    sys_BootAreaAddText(image);
    sys_BootAreaAddText(reason);
  } else if (letter == 'm') {
    sys_BootAreaAddText("U");
    sys_BootAreaAddText("F");
  } else {
    sys_BootAreaAddText(image);
    sys_BootAreaAddText("L");
  }
  JumpToLoader();
}

// ---- Shutdown loop entries ---------------------------------------------------

void sys_Shutdown(uint32_t flag) {
  g_shutdown_mode = flag != 0 ? 2 : 1;
  g_shutdown_flag = flag;
  for (;;) {
    system_shutdown();
    hal_CpuRelax();
  }
}

void sys_EnterShutdownLoop(uint32_t flag) {
  for (;;) {
    if (flag == 0) {
      g_shutdown_mode = 3;
    } else {
      sys_RebootRequestOptionN();
      g_shutdown_mode = 4;
    }
    g_shutdown_flag = flag;
    system_shutdown();
    flag = 1;
    hal_CpuRelax();
  }
}

// ---- Shutdown loop ------------------------------------------------------------

namespace {

constexpr uint32_t kEntries = 7;
constexpr uint32_t kDebounceSamples = 10;
constexpr uint32_t kHoldOffSamples = 499;  // entry 0 low for more than this: 5 s
constexpr uint32_t kWaitSamples = 400;     // 4 s in target 3
constexpr uint32_t kDockSamples = 10;
constexpr uint32_t kInput25 = 25;
constexpr uint32_t kInput26 = 26;
constexpr uint32_t kOptionalA = 0;
constexpr uint32_t kOptionalB = 1;
constexpr uint32_t kOptionalC = 2;

struct Loop {
  uint32_t target;
  ShutdownEntry entry[kEntries];
  uint32_t hold_off;      // consecutive samples with entry 0 at 0
  uint32_t dock;          // 0 undecided, 1 docked (middle band), 2 not
  uint32_t dock_count;
  bool dock_on;
  uint32_t wait;          // samples in target 3
  bool outputs_low_done;
  char letter;
  uint32_t arg;
  uint32_t in_target;     // samples since the target last changed
};
constexpr Loop kFreshLoop = {};
Loop g_loop = kFreshLoop;

uint32_t OptionalA() { return pers_OptionalInputAsserted(kOptionalA); }
uint32_t OptionalB() { return pers_OptionalInputAsserted(kOptionalB); }
uint32_t OptionalC() { return pers_OptionalInputAsserted(kOptionalC); }

void DockOn() {
  if (!g_loop.dock_on) g_loop.dock = 0;
  g_loop.dock_on = true;
}

void DockUpdate() {
  switch (g_loop.dock) {
    case 0:
      if (io_ShutdownDockInMidBand()) {
        g_loop.dock = 1;
      } else if (!io_ShutdownDockStillMid()) {
        g_loop.dock = 2;
      }
      g_loop.dock_count = 0;
      break;
    case 1:
      g_loop.dock_count = io_ShutdownDockStillMid() ? 0 : g_loop.dock_count + 1;
      if (g_loop.dock_count >= kDockSamples) {
        g_loop.dock = 2;
        g_loop.dock_count = 0;
      }
      break;
    default:
      g_loop.dock_count = io_ShutdownDockStillMid() ? g_loop.dock_count + 1 : 0;
      if (g_loop.dock_count >= kDockSamples) {
        g_loop.dock = 1;
        g_loop.dock_count = 0;
      }
      break;
  }
}

uint32_t Configured(uint32_t which) { return pers_OptionalInputConfigured(which) != 0 ? 1 : 2; }

// Steps 2 and 3: entries from the inputs as they read now, target = mode.
void LoopStart(uint32_t mode) {
  g_loop = kFreshLoop;
  g_loop.letter = 'S';
  g_loop.arg = 0;
  const uint32_t in26 = io_ShutdownInputRead(kInput26);
  g_loop.entry[1] = {in26 <= 1 ? in26 : 2, 0, static_cast<uint8_t>(in26 == 0), 0};
  const uint32_t in25 = io_ShutdownInputRead(kInput25) != 0 ? 1 : 0;
  g_loop.entry[0] = {in25, 0, static_cast<uint8_t>(in25 == 0), 0};
  g_loop.entry[2] = {1, 0, 0, 0};
  g_loop.entry[3] = {Configured(kOptionalC), 0, 0, 0};
  g_loop.entry[4] = {Configured(kOptionalA), 0, 0, 0};
  g_loop.entry[5] = {Configured(kOptionalB), 0, 0, 0};
  const bool ab = g_loop.entry[4].state != 2 || g_loop.entry[5].state != 2;
  g_loop.entry[6] = {ab ? 1u : 2u, 0, 0, 0};
  g_loop.target = 0xFFFFFFFF;
  sys_SetShutdownMode(mode);
}

bool JustChangedTo(uint32_t entry, uint32_t value) {
  return g_loop.entry[entry].changed != 0 && g_loop.entry[entry].state == value;
}

void RestartPending(char letter, uint32_t arg) {
  g_loop.letter = letter;
  g_loop.arg = arg;
  sys_ShutdownSetState(4);
}

}  // namespace

uint32_t sys_InputSample25() { return io_ShutdownInputRead(kInput25) == 0 ? 1 : 0; }
uint32_t sys_InputSample26() { return io_ShutdownInputRead(kInput26) == 0 ? 1 : 0; }
bool sys_DebounceReleased() { return g_loop.entry[4].state == 0 || g_loop.entry[5].state == 0; }

void sys_ShutdownInput(uint32_t entry, uint32_t (*fn)(), uint32_t samples) {
  if (entry >= kEntries) SYS_FATAL(entry, kEntries);
  ShutdownEntry& e = g_loop.entry[entry];
  e.changed = 0;
  if (e.state == 2) return;
  const uint8_t c = fn() != 0 ? 1 : 0;
  const uint32_t value = c != 0 ? 0 : 1;
  if (e.state == value || c != e.last) {
    e.count = 0;
  } else if (++e.count >= samples) {
    e.state = value;
    e.count = 0;
    e.changed = 1;
  }
  e.last = c;
}

void sys_ShutdownSetState(uint32_t t) {
  if (t > 4) t = 2;
  if (t != g_loop.target) g_loop.in_target = 0;
  g_loop.target = t;
  if (t == 3) {
    g_loop.wait = 0;
    DockOn();
  } else if (t == 4) {
    DockOn();
    io_ShutdownPowerOutputs(true);
    g_loop.outputs_low_done = false;
  } else {
    g_loop.dock_on = false;
    g_loop.dock = 0;
    if (!g_loop.outputs_low_done) {
      io_ShutdownPowerOutputs(false);
      g_loop.outputs_low_done = true;
    }
  }
}

void sys_ShutdownLoopBegin(uint32_t mode, uint32_t flag) {
  g_shutdown_mode = mode;
  g_shutdown_flag = flag;
  sys_PreRestart();
  io_ShutdownBoardRestart();
  LoopStart(mode);
}

void sys_ShutdownSample() {
  pers_SetWatchdogPeriod();
  io_ShutdownAdcSample();
  sys_ShutdownInput(1, sys_InputSample26, kDebounceSamples);
  sys_ShutdownInput(0, sys_InputSample25, kDebounceSamples);
  g_loop.hold_off = g_loop.entry[0].state == 0 ? g_loop.hold_off + 1 : 0;
  g_loop.entry[2].state = g_loop.hold_off > kHoldOffSamples ? 0 : 1;
  sys_ShutdownInput(3, OptionalC, kDebounceSamples);
  sys_ShutdownInput(4, OptionalA, kDebounceSamples);
  sys_ShutdownInput(5, OptionalB, kDebounceSamples);
  ShutdownEntry& e6 = g_loop.entry[6];
  if (g_loop.entry[4].state == 2 && g_loop.entry[5].state == 2) {
    e6.state = 2;
  } else {
    e6.state = g_loop.entry[4].state == 0 || g_loop.entry[5].state == 0 ? 0 : 1;
  }
  if (g_loop.dock_on) DockUpdate();
  g_loop.in_target++;

  const uint32_t e1 = g_loop.entry[1].state;
  if (g_loop.entry[2].state == 0) {
    sys_ShutdownSetState(2);
  } else if (g_loop.entry[3].state == 0) {
    RestartPending('q', 0);
  } else {
    switch (g_loop.target) {
      case 1:
        if (e6.state == 0 || JustChangedTo(0, 0)) sys_ShutdownSetState(4);
        break;
      case 2:
        if (JustChangedTo(0, 0) || e1 == 0) sys_ShutdownSetState(4);
        break;
      case 3:
        if (JustChangedTo(0, 0) || e1 == 1) {
          sys_ShutdownSetState(2);
        } else if (g_loop.dock == 2) {
          sys_RebootRequestOptionN();
          sys_ShutdownSetState(4);
        } else if (g_shutdown_flag != 0 && ++g_loop.wait >= kWaitSamples) {
          sys_RebootRequestOptionN();
          sys_ShutdownSetState(4);
        }
        break;
      case 4:
        if (JustChangedTo(0, 1) || e1 == 1) sys_ShutdownSetState(2);
        break;
      default:
        break;
    }
  }
  if (g_loop.target == 4 && g_loop.dock == 1) {
    io_ShutdownPowerOutputs(true);
    sys_PreRestart();
    sys_RebootToLoader(g_loop.letter, g_loop.arg);
  }
}

// Every other task is dead and every timer stopped, so the loop gives back
// the lock the pre-restart took and waits in the kernel between samples: a
// wait under the lock is a busy-wait that never lets the machine's run loop in.
void system_shutdown() {
  sys_ShutdownLoopBegin(g_shutdown_mode, g_shutdown_flag);
  kern_SchedUnlock();
  for (;;) {
    sys_TaskDelayMs(10);
    sys_ShutdownSample();
  }
}

const uint32_t* sys_ShutdownTargetWord() { return &g_loop.target; }
uint32_t sys_ShutdownDockState() { return g_loop.dock; }
uint32_t sys_ShutdownSamplesInTarget() { return g_loop.in_target; }
const ShutdownEntry* sys_ShutdownEntry(uint32_t entry) { return entry < kEntries ? &g_loop.entry[entry] : nullptr; }

// The reboot's statics (requests, shutdown mode and loop).
void sys_RebootTestReset() {
  g_req = kFresh;
  g_shutdown_mode = 0;
  g_shutdown_flag = 0;
  g_loop = kFreshLoop;
}

void sys_ShutdownRequest() { sys_Shutdown(1); }

void sys_SetResetReasonN() { sys_RebootRequestOptionN(); }
