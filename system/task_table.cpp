// The task table and the task bodies: the rows the task framework creates
// its 15 threads from, with every stack and ring as static data, and the
// message handler or loop each task runs once released. This is the one place
// that names every task's entry, so it includes every layer that has one.
#include "system/task_table.h"

#include "Bluetooth/port/bt_main_task.h"
#include "core/capacities.h"
#include "core/startup.h"
#include "core/task.h"
#include "core/watchdog.h"
#include "cp/core/cp_task.h"
#include "drivers/io_lo_hp_task.h"
#include "drivers/io_tasks.h"
#include "drivers/periodic_indicator.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "storage/database_task.h"
#include "storage/fs_client_task.h"
#include "storage/fs_task.h"

namespace {

// Stacks and rings are static data, as the table requires. The kernel runs
// each thread on a host stack of its own; these arrays keep the target's
// memory budget visible.
alignas(8) uint8_t g_stack_wdog[SYS_STACK_WDOG];
alignas(8) uint8_t g_stack_database[SYS_STACK_DATABASE];
alignas(8) uint8_t g_stack_filesystem[SYS_STACK_FILESYSTEM];
alignas(8) uint8_t g_stack_fs_client[SYS_STACK_FS_CLIENT];
alignas(8) uint8_t g_stack_io_hi[SYS_STACK_IO_HI];
alignas(8) uint8_t g_stack_io_lo_hp[SYS_STACK_IO_LO_HP];
alignas(8) uint8_t g_stack_cp[SYS_STACK_CP];
alignas(8) uint8_t g_stack_uilow[SYS_STACK_UILOW];
alignas(8) uint8_t g_stack_uimmi[SYS_STACK_UIMMI];
alignas(8) uint8_t g_stack_hal[SYS_STACK_HAL];
alignas(8) uint8_t g_stack_siscm[SYS_STACK_SISCM];
alignas(8) uint8_t g_stack_pers[SYS_STACK_PERS];
alignas(8) uint8_t g_stack_bt[SYS_STACK_BLUETOOTH];
alignas(8) uint8_t g_stack_periodic[SYS_STACK_PERIODIC];
alignas(8) uint8_t g_stack_busy_bee[SYS_STACK_BUSY_BEE];

uint64_t g_ring_database[SYS_RING_SMALL];
uint64_t g_ring_filesystem[SYS_RING_NORMAL];
uint64_t g_ring_fs_client[SYS_RING_NORMAL];
uint64_t g_ring_io_hi[SYS_RING_NORMAL];
uint64_t g_ring_cp[SYS_RING_NORMAL];
uint64_t g_ring_uilow[SYS_RING_LARGE];
uint64_t g_ring_uimmi[SYS_RING_LARGE];
uint64_t g_ring_hal[SYS_RING_NORMAL];
uint64_t g_ring_siscm[SYS_RING_NORMAL];
uint64_t g_ring_pers[SYS_RING_LARGE];
uint64_t g_ring_bt[SYS_RING_NORMAL];
uint64_t g_ring_busy_bee[SYS_RING_SMALL];

TaskControlBlock g_tcb[SYS_TASK_COUNT];

template <size_t N>
constexpr uint16_t Size(const uint8_t (&)[N]) {
  return static_cast<uint16_t>(N);
}
template <size_t N>
constexpr uint16_t Units(const uint64_t (&)[N]) {
  return static_cast<uint16_t>(N);
}

}  // namespace

// One task per row, in index order.
// clang-format off
// index | name | priority | stack | ring | supervision times (ms) | entry | stop hook | control block
const TaskRow g_TaskTable[SYS_TASK_COUNT] = {
    {"WDOG task", g_stack_wdog, Size(g_stack_wdog), 2, {0, 0, 0}, nullptr, 0, sys_WdogTaskStart, nullptr,
     &g_tcb[0]},
    {"DATABASE task", g_stack_database, Size(g_stack_database), 29, {30000, 30000, 15000}, g_ring_database,
     Units(g_ring_database), db_TaskStart, nullptr, &g_tcb[1]},
    {"FILESYSTEM task", g_stack_filesystem, Size(g_stack_filesystem), 27, {15000, 10000, 5000},
     g_ring_filesystem, Units(g_ring_filesystem), fs_TaskStart, nullptr, &g_tcb[2]},
    {"FS_CLIENT task", g_stack_fs_client, Size(g_stack_fs_client), 28, {10000, 10000, 500}, g_ring_fs_client,
     Units(g_ring_fs_client), fs_ClientTaskStart, nullptr, &g_tcb[3]},
    {"IO_HI task", g_stack_io_hi, Size(g_stack_io_hi), 3, {500, 300, 250}, g_ring_io_hi, Units(g_ring_io_hi),
     io_IoHiTaskStart, nullptr, &g_tcb[4]},
    {"IO_LO_HP task", g_stack_io_lo_hp, Size(g_stack_io_lo_hp), 25, {0, 0, 0}, nullptr, 0, io_IoLoHpTaskStart,
     nullptr, &g_tcb[5]},
    {"CP task", g_stack_cp, Size(g_stack_cp), 12, {500, 300, 250}, g_ring_cp, Units(g_ring_cp), cp_TaskInit,
     nullptr, &g_tcb[6]},
    {"UILOW task", g_stack_uilow, Size(g_stack_uilow), 21, {1500, 300, 750}, g_ring_uilow, Units(g_ring_uilow),
     mmi_UilowTaskStart, nullptr, &g_tcb[7]},
    {"UIMMI_ENGINE task", g_stack_uimmi, Size(g_stack_uimmi), 23, {1000, 300, 1000}, g_ring_uimmi,
     Units(g_ring_uimmi), mmi_EngineTaskStart, nullptr, &g_tcb[8]},
    {"HAL task", g_stack_hal, Size(g_stack_hal), 20, {1500, 300, 750}, g_ring_hal, Units(g_ring_hal),
     io_HalTaskStart, nullptr, &g_tcb[9]},
    {"SISCM_LOW_LATENCY task", g_stack_siscm, Size(g_stack_siscm), 14, {500, 300, 250}, g_ring_siscm,
     Units(g_ring_siscm), nullptr, nullptr, &g_tcb[10]},
    {"PERS task", g_stack_pers, Size(g_stack_pers), 16, {6000, 5000, 5000}, g_ring_pers, Units(g_ring_pers),
     pers_TaskStart, nullptr, &g_tcb[11]},
    {"BLUETOOTH_MAIN task", g_stack_bt, Size(g_stack_bt), 15, {10000, 2000, 10000}, g_ring_bt, Units(g_ring_bt),
     bt_TaskStart, nullptr, &g_tcb[12]},
    {"PERIODIC_INDICATOR task", g_stack_periodic, Size(g_stack_periodic), 24, {0, 0, 0}, nullptr, 0,
     io_PeriodicTaskStart, nullptr, &g_tcb[13]},
    {"BUSY_BEE task", g_stack_busy_bee, Size(g_stack_busy_bee), 26, {1000, 300, 400}, g_ring_busy_bee,
     Units(g_ring_busy_bee), nullptr, nullptr, &g_tcb[14]},
};
// clang-format on

// Message handler of each ring task, or the loop of a task without a ring.
const TaskBody g_TaskBodies[SYS_TASK_COUNT] = {
    {nullptr, sys_WdogLoop},          {sys_UnexpectedMessage, nullptr}, {sys_UnexpectedMessage, nullptr},
    {sys_UnexpectedMessage, nullptr}, {io_IoHiMessage, nullptr},        {nullptr, io_IoLoHpLoop},
    {cp_TaskMessage, nullptr},        {mmi_UilowMessage, nullptr},      {mmi_ModeMessage, nullptr},
    {io_HalMessage, nullptr},         {pers_IgnoreMessage, nullptr},    {pers_TaskMessage, nullptr},
    {bt_IgnoreMessage, nullptr},      {nullptr, io_PeriodicLoop},       {sys_UnexpectedMessage, nullptr},
};
