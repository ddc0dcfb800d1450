#include "core/startup.h"

#include <cstring>
#include <new>

#include "Bluetooth/Clarinox21/private/bt_main_task.h"
#include "core/boot_params.h"
#include "core/client_data.h"
#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/reboot.h"
#include "core/serial_flash.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/us_callback.h"
#include "core/watchdog.h"
#include "cp/cp_task.h"
#include "drivers/board_profile.h"
#include "drivers/io_lo_hp_task.h"
#include "drivers/io_tasks.h"
#include "drivers/periodic_indicator.h"
#include "drivers/supply_switch.h"
#include "mmi/error_screen.h"
#include "mmi/ui_tasks.h"
#include "pers/crash_restart.h"
#include "pers/pers_task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"
#include "storage/codeplug_db.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"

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

constexpr uint8_t kMainInstance = 1;

// Fresh at every start (set by sys_AppStart before anything runs).
KernThreadObj g_thread_obj;
StartupBlock* g_block;
SwTimer* g_cleanup_timer;
bool g_released;
bool g_crash_path;

// Message handler of each ring task, or the loop of a task without a ring.
struct TaskBody {
  MsgHandler handler;
  TaskLoopFn loop;
};
constexpr TaskBody kBodies[SYS_TASK_COUNT] = {
    {nullptr, sys_WdogLoop},          {sys_UnexpectedMessage, nullptr}, {sys_UnexpectedMessage, nullptr},
    {sys_UnexpectedMessage, nullptr}, {io_IoHiMessage, nullptr},        {nullptr, io_IoLoHpLoop},
    {cp_TaskMessage, nullptr},        {mmi_UilowMessage, nullptr},      {mmi_ModeMessage, nullptr},
    {io_HalMessage, nullptr},         {pers_IgnoreMessage, nullptr},    {pers_TaskMessage, nullptr},
    {bt_IgnoreMessage, nullptr},      {nullptr, io_PeriodicLoop},       {sys_UnexpectedMessage, nullptr},
};

// A crash record from the previous run is pending: no task is released.
[[noreturn]] void CrashPath() {
  const uint32_t flag =
      db_IsInstanceOpen(kMainInstance) ? db_ReadField(nullptr, SYS_CRASH_SCREEN_FIELD, 0, 0, 32, 0, 0) : 1;
  if (pers_CrashNvFlag() != 0) pers_CrashNextImage();
  if (flag == 0) mmi_ErrorShow(log_CrashDumpWord2());
  g_crash_path = true;
  sys_EnterShutdownLoop(flag != 0 ? 1 : 0);
}

// Everything here runs with the scheduler locked, so all tasks enter their
// loops together, after the commit of what their entries changed.
void ReleaseAll() {
  kern_SchedLock();
  sys_ContextCellSet(SYS_CONTEXT_ENTRY);
  sys_SequenceAdvance();
  nv_EndUpdate(nullptr);
  sys_ContextCellSet(SYS_CONTEXT_NONE);
  sys_SequenceSet(0x1000);
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) sys_TaskStartRelease(i);
  if (g_cleanup_timer == nullptr) g_cleanup_timer = sys_TimerCreateFn(&sys_StartupThreadCleanup);
  fs_LbmEnableErase();
  fs_StartRequests();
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

void sys_AppStart() {
  g_block = nullptr;
  g_cleanup_timer = nullptr;
  g_released = false;
  g_crash_path = false;

  // Raise the interrupt level around the register-window flush; the host has
  // no windows to flush.
  kern_InterruptRestore(kern_InterruptDisable());
  sys_HeapInit();
  sys_ClockInit();
  sys_FlashInit();
  io_SupplyStart();
  sys_SpiFlashInit();
  sys_ImageSlotInit();
  sys_BootFlagsRead();
  sys_ImageInfoRead();
  sys_BootDecideStart();
  // Client data follows the hand-over (kept unless this is a power-up), not
  // the cold or warm decision: a restart after a fatal stop hands over
  // nothing, and a cold start clears only the crash record.
  sys_ClientDataRegister(sys_BootNotPowerUp());
  sys_CrashTrapInstall();
  io_IoEarlyInit();
  sys_TimerServiceInit();
  sys_UsCallbackInit();
  io_BoardSerialInit();

  g_block = new (sys_Malloc(SYS_STARTUP_BLOCK_BYTES)) StartupBlock{};
  g_block->handle = kern_ThreadCreate(&g_thread_obj, SYS_STARTUP_PRIORITY, &sys_StartTasks,
                                      reinterpret_cast<uintptr_t>(g_block), "", g_block->stack,
                                      sizeof g_block->stack);
  kern_ThreadResume(g_block->handle);
}

void sys_StartTasks(uintptr_t) {
  sys_TaskFrameworkInit();
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    if (kBodies[i].loop != nullptr) {
      sys_TaskCreateLoop(i, kBodies[i].loop);
    } else {
      sys_TaskCreate(i, kBodies[i].handler);
    }
  }
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    sys_TaskResume(i);
    sys_WaitTaskReady();
    pers_SetWatchdogPeriod();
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
