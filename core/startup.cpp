#include "core/startup.h"

#include "Bluetooth/Clarinox21/private/bt_main_task.h"
#include "core/heap.h"
#include "core/task.h"
#include "core/watchdog.h"
#include "cp/cp_task.h"
#include "drivers/io_lo_hp_task.h"
#include "drivers/io_tasks.h"
#include "drivers/periodic_indicator.h"
#include "mmi/ui_tasks.h"
#include "pers/pers_task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int kStartupPriority = 30;
alignas(8) uint8_t g_startup_stack[8704];
KernThreadObj g_startup_obj;
bool g_released;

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

}  // namespace

void sys_AppStart() {
  PLACEHOLDER("sys_AppStart");
  g_released = false;
  sys_HeapInit();
  KernThread* t = kern_ThreadCreate(&g_startup_obj, kStartupPriority, sys_StartTasks, 0, "startup",
                                    g_startup_stack, sizeof g_startup_stack);
  kern_ThreadResume(t);
}

void sys_StartTasks(uintptr_t) {
  PLACEHOLDER("sys_StartTasks");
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
  }
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) sys_TaskStartRelease(i);
  g_released = true;
}

uint32_t sys_TasksReleased() { return g_released ? 1 : 0; }
