#include "core/reboot.h"

#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/test_hooks.h"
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

void sys_PreRestart() {
  kern_SchedLock();
  sys_TaskKillOthers();
  sys_UsCallbacksReset();
  sys_TimersShutdown();
  io_BoardPowerDown();
  hal_Write32(BOARD_CACHE_CTRL, hal_Read32(BOARD_CACHE_CTRL) & ~kCacheEnableBits);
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

// Until the loop's input handling exists: stop the application and keep the
// board alive by kicking the watchdog every 10 ms. Every other task is dead
// and every timer stopped, so the loop gives back the lock the pre-restart
// took and waits in the kernel: a wait under the lock is a busy-wait that
// never lets the machine's run loop in.
void system_shutdown() {
  PLACEHOLDER("system_shutdown");
  sys_PreRestart();
  kern_SchedUnlock();
  for (;;) {
    pers_SetWatchdogPeriod();
    sys_TaskDelayMs(10);
    hal_CpuRelax();
  }
}

void sys_RebootTestReset() {
  g_req = kFresh;
  g_shutdown_mode = 0;
  g_shutdown_flag = 0;
}
