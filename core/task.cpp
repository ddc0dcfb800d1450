#include "core/task.h"

#include "core/fatal.h"
#include "core/startup.h"
#include "core/time_base.h"
#include "core/upcalls.h"
#include "core/watchdog.h"
#include "platform/hal/hal.h"

namespace {

MsgHistoryEntry g_history[MSG_HISTORY_ENTRIES];
KernSem g_task_ready;
uint32_t g_context_cell = SYS_CONTEXT_NONE;
uint32_t g_sequence = 1;  // a u16 value, kept in a word that the crash dump copies

void Check(bool ok, uint32_t info1, uint32_t info2, uint32_t pc) {
  if (!ok) sys_Fatal(info1, info2, pc);
}

}  // namespace

// ---- Framework state ----------------------------------------------------------

uint32_t sys_ContextCellGet() { return g_context_cell; }
void sys_ContextCellSet(uint32_t ctx) { g_context_cell = ctx; }
const uint32_t* sys_ContextCellWord() { return &g_context_cell; }
const uint32_t* sys_SequenceWord() { return &g_sequence; }
uint16_t sys_SequenceNow() { return static_cast<uint16_t>(g_sequence); }
void sys_SequenceSet(uint16_t value) { g_sequence = value; }

uint16_t sys_SequenceAdvance() {
  g_sequence = g_sequence == 0xFFFF ? 0x1000 : g_sequence + 1;
  return static_cast<uint16_t>(g_sequence);
}

void sys_TaskFrameworkInit() {
  g_context_cell = SYS_CONTEXT_NONE;
  g_sequence = 1;
  sys_MsgHistoryInit(g_history, MSG_HISTORY_ENTRIES);
  kern_SemInit(&g_task_ready, 0);
  for (const TaskRow& row : g_TaskTable) {
    TaskControlBlock& tcb = *row.tcb;
    tcb.guard = SYS_TCB_GUARD;
    tcb.index = SYS_TCB_FREE;
    tcb.thread = nullptr;
    tcb.queue = MsgQueue{};
    tcb.loop = nullptr;
    tcb.handler = nullptr;
    tcb.handling = 0;
    kern_SemInit(&tcb.start, 0);
  }
}

const TaskRow* sys_TaskRowGet(uint32_t task) {
  Check(task < SYS_TASK_COUNT, 0, 0, HAL_CALLER());
  return &g_TaskTable[task];
}

TaskControlBlock* sys_TaskControlBlock(uint32_t task) { return sys_TaskRowGet(task)->tcb; }

MsgQueue* sys_TaskQueue(uint32_t task) {
  Check(task < SYS_TASK_COUNT, 0, 0, HAL_CALLER());
  return &g_TaskTable[task].tcb->queue;
}

uint32_t sys_TaskHasQueue(uint32_t task) { return sys_TaskRowGet(task)->ring != nullptr ? 1 : 0; }

uint32_t sys_TaskCurrentHandler(uint32_t task) { return sys_MsgQueueCurrentHandler(sys_TaskQueue(task)); }

namespace {

// Common checks and thread creation of both create forms.
void CreateThread(uint32_t task, KernThreadEntry entry, uint32_t pc) {
  const TaskRow* row = &g_TaskTable[task];
  row->tcb->thread = kern_ThreadCreate(&row->tcb->thread_obj, static_cast<int>(row->priority), entry,
                                       reinterpret_cast<uintptr_t>(row), row->name, row->stack, row->stack_size);
  Check(row->tcb->thread != nullptr, 0, 0, pc);
}

}  // namespace

void sys_TaskCreate(uint32_t task, MsgHandler handler) {
  const uint32_t pc = HAL_CALLER();
  Check(task < SYS_TASK_COUNT, 0, 0, pc);
  const TaskRow* row = &g_TaskTable[task];
  TaskControlBlock* tcb = row->tcb;
  Check(tcb->index == SYS_TCB_FREE, 0, 0, pc);
  Check(row->ring != nullptr, 0, 0, pc);
  tcb->index = task;
  tcb->handler = handler;
  sys_MsgQueueInit(&tcb->queue, row->ring, row->ring_units, row->times[0] * SYS_COUNTS_PER_MS,
                   row->times[1] * SYS_COUNTS_PER_MS, row->times[2] * SYS_COUNTS_PER_MS);
  CreateThread(task, sys_TaskLoop, pc);
}

void sys_TaskCreateLoop(uint32_t task, TaskLoopFn loop) {
  const uint32_t pc = HAL_CALLER();
  Check(task < SYS_TASK_COUNT, 0, 0, pc);
  TaskControlBlock* tcb = g_TaskTable[task].tcb;
  Check(tcb->index == SYS_TCB_FREE, 0, 0, pc);
  tcb->index = task;
  tcb->loop = loop;
  CreateThread(task, sys_TaskRunLoop, pc);
}

void sys_TaskResume(uint32_t task) { kern_ThreadResume(sys_TaskRowGet(task)->tcb->thread); }

void sys_WaitTaskReady() { kern_SemWait(&g_task_ready); }

void sys_TaskStartRelease(uint32_t task) { kern_SemPost(&sys_TaskRowGet(task)->tcb->start); }

// ---- Context id ----------------------------------------------------------------

uint32_t sys_CurrentContextId() {
  // A dispatcher at interrupt or timer level holds the lock and has set the
  // cell: its pseudo context is what the posting functions must record.
  kern_SchedLock();
  if (kern_SchedLockCount() > 1 && g_context_cell != SYS_CONTEXT_NONE) {
    const uint32_t cell = g_context_cell;
    kern_SchedUnlock();
    return cell;
  }
  kern_SchedUnlock();
  const uintptr_t arg = kern_ThreadEntryArg(kern_ThreadSelf());
  const auto first = reinterpret_cast<uintptr_t>(&g_TaskTable[0]);
  const auto end = reinterpret_cast<uintptr_t>(&g_TaskTable[SYS_TASK_COUNT]);
  if (arg < first || arg >= end || (arg - first) % sizeof(TaskRow) != 0) return SYS_CONTEXT_OTHER;
  const auto* row = reinterpret_cast<const TaskRow*>(arg);
  const uint32_t index = row->tcb->index;
  Check(index < SYS_TASK_COUNT && &g_TaskTable[index] == row, 0, 0, HAL_HERE());
  return index;
}

void sys_AssertContext(uint32_t task) {
  const uint32_t current = sys_CurrentContextId();
  if (current != task) sys_Fatal(current, task, HAL_CALLER());
}

// ---- Task threads --------------------------------------------------------------

void sys_TaskLoop(uintptr_t arg) {
  const auto* row = reinterpret_cast<const TaskRow*>(arg);
  TaskControlBlock* tcb = row->tcb;
  const uint32_t task = tcb->index;
  MsgQueue* q = &tcb->queue;

  if (row->entry != nullptr) {
    // The entry call is recorded in the history as if it had come through the
    // ring, from the application start routine.
    MsgEnvelope pseudo{};
    pseudo.sender_ctx = SYS_CONTEXT_ENTRY;
    pseudo.sender_pc = hal_CodeAddr32(reinterpret_cast<const void*>(&sys_AppStart));
    pseudo.stamp = sys_TimerTicksNow();
    pseudo.wait = 1;
    kern_SchedLock();
    g_context_cell = task;
    sys_SequenceAdvance();
    kern_SchedUnlock();
    row->entry();
    kern_SchedLock();
    g_context_cell = SYS_CONTEXT_NONE;
    kern_SchedUnlock();
    sys_MsgHistoryAddCall(q, &pseudo, hal_CodeAddr32(reinterpret_cast<const void*>(row->entry)));
  }
  kern_SemPost(&g_task_ready);
  kern_SemWait(&tcb->start);

  for (;;) {
    TaskMessage* m = sys_MsgReceive(q);
    switch (m->id) {
      case MSG_ID_EXIT:
        kern_SchedLock();
        sys_MsgRelease(q, m);
        sys_MsgQueueClose(q);
        kern_SchedUnlock();
        kern_SemPost(&g_task_ready);
        return;
      case MSG_ID_CALL: {
        auto* call = reinterpret_cast<DeferredCall*>(m);
        tcb->handling = hal_CodeAddr32(reinterpret_cast<const void*>(call->fn));
        call->fn(call->args);
        tcb->handling = 0;
        break;
      }
      case MSG_ID_STOP:
        if (row->stop_hook != nullptr) {
          row->stop_hook(m);
        } else {
          sys_SendEvent(task, MSG_ID_EXIT, 0);
        }
        tcb->handling = 0;
        break;
      default:
        tcb->handling = m->id;
        tcb->handler(m);
        tcb->handling = 0;
        break;
    }
    sys_MsgRelease(q, m);
  }
}

void sys_TaskRunLoop(uintptr_t arg) {
  const auto* row = reinterpret_cast<const TaskRow*>(arg);
  TaskControlBlock* tcb = row->tcb;
  if (row->entry != nullptr) row->entry();
  kern_SemPost(&g_task_ready);
  kern_SemWait(&tcb->start);
  tcb->loop();
  kern_SemPost(&g_task_ready);
}

void sys_TaskKillOthers() {
  kern_SchedLock();
  KernThread* self = kern_ThreadSelf();
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    TaskControlBlock* tcb = g_TaskTable[i].tcb;
    if (tcb->index != i) {
      kern_SchedUnlock();
      SYS_FATAL(0, 0);
    }
    if (tcb->thread != self) kern_ThreadKill(tcb->thread);
  }
  kern_SchedUnlock();
}

namespace {

MsgQueue* OwnQueue(uint32_t pc) {
  const uint32_t ctx = sys_CurrentContextId();
  Check(ctx < SYS_TASK_COUNT && g_TaskTable[ctx].ring != nullptr, ctx, 0, pc);
  return &g_TaskTable[ctx].tcb->queue;
}

}  // namespace

TaskMessage* sys_MsgReceiveOwn() { return sys_MsgReceive(OwnQueue(HAL_CALLER())); }

void sys_MsgReleaseOwn(TaskMessage* m) { sys_MsgRelease(OwnQueue(HAL_CALLER()), m); }

void sys_UnexpectedMessage(TaskMessage* m) { sys_Fatal(m->id, 0, HAL_CALLER()); }

void sys_TaskDelayMs(uint32_t ms) { kern_ThreadDelay(sys_MsToTicksRound(ms)); }

void* sys_AtExitIgnore(void* a, void*, void*) { return a; }
