#include "core/startup.h"

#include <cstring>
#include <new>

#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/upcalls.h"
#include "core/watchdog.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

// The start-up thread's heap block. The kernel runs every thread on a host
// stack of its own and its thread record is larger than the target's, so the
// record lives in g_thread_obj and its place in the block stays unused.
struct StartupBlock {
  uint8_t stack[SYS_STARTUP_STACK_BYTES];
  KernThread* handle;
  uint8_t record[SYS_STARTUP_BLOCK_BYTES - SYS_STARTUP_STACK_BYTES - sizeof(KernThread*)];
};
static_assert(sizeof(StartupBlock) == SYS_STARTUP_BLOCK_BYTES);

// Fresh at every start (set by sys_StartupThreadCreate before anything runs).
KernThreadObj g_thread_obj;
StartupBlock* g_block;
SwTimer* g_cleanup_timer;
bool g_released;
bool g_crash_path;

// A crash record from the previous run is pending: no task is released.
[[noreturn]] void CrashPath() {
  const uint32_t flag = sys_StartupCrashScreen();
  g_crash_path = true;
  sys_EnterShutdownLoop(flag);
}

// Everything here runs with the scheduler locked, so all tasks enter their
// loops together, after the commit of what their entries changed.
void ReleaseAll() {
  kern_SchedLock();
  sys_ContextCellSet(SYS_CONTEXT_ENTRY);
  sys_SequenceAdvance();
  sys_StartupCommit();
  sys_ContextCellSet(SYS_CONTEXT_NONE);
  sys_SequenceSet(0x1000);
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) sys_TaskStartRelease(i);
  if (g_cleanup_timer == nullptr) g_cleanup_timer = sys_TimerCreateFn(&sys_StartupThreadCleanup);
  sys_StartupBackgroundStart();
  sys_TimerStart(g_cleanup_timer, SYS_STARTUP_CLEANUP_MS);
  g_released = true;
  kern_SchedUnlock();
}

}  // namespace

uint32_t sys_BootDecideStart() {
  const uint32_t tagged = sys_BootParamsParse();
  auto* marker = static_cast<uint8_t*>(hal_BootAddr(HAL_WARM_MARKER));
  // Only 1 means this RAM was set up since power-up; anything else, garbage
  // included, is a cold start.
  const bool cold = (tagged != 0 && sys_BootModeLetter() == 'H') || *marker != 1;
  if (cold) {
    std::memset(hal_BootAddr(HAL_CRASH_AREA), 0, HAL_CRASH_AREA_SIZE);
    *marker = 1;
  }
  return cold ? 1 : 0;
}

void sys_StartupThreadCreate() {
  g_block = nullptr;
  g_cleanup_timer = nullptr;
  g_released = false;
  g_crash_path = false;
  g_block = new (sys_Malloc(SYS_STARTUP_BLOCK_BYTES)) StartupBlock{};
  g_block->handle = kern_ThreadCreate(&g_thread_obj, SYS_STARTUP_PRIORITY, &sys_StartTasks,
                                      reinterpret_cast<uintptr_t>(g_block), "", g_block->stack, sizeof g_block->stack);
  kern_ThreadResume(g_block->handle);
}

void sys_StartTasks(uintptr_t) {
  sys_TaskFrameworkInit();
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    if (g_TaskBodies[i].loop != nullptr) {
      sys_TaskCreateLoop(i, g_TaskBodies[i].loop);
    } else {
      sys_TaskCreate(i, g_TaskBodies[i].handler);
    }
  }
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    sys_TaskResume(i);
    sys_WaitTaskReady();
    sys_StartupAfterTaskEntry(i);
  }
  if (log_CrashDumpPending() != 0) CrashPath();
  ReleaseAll();
}

void sys_StartupThreadCleanup() {
  if (StartupBlock* b = g_block) {
    g_block = nullptr;
    kern_ThreadDelete(b->handle);
    sys_Free(b);
  }
  sys_TimerDelete(&g_cleanup_timer);
}

uint32_t sys_TasksReleased() { return g_released ? 1 : 0; }

uint32_t sys_StartupCrashPath() { return g_crash_path ? 1 : 0; }
