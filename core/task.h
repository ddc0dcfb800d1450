// Task table and task framework.
//
// The firmware runs as 15 kernel threads, the tasks, described by one constant
// table. This module owns the table, the per-task control blocks, the creation
// of the task threads, the start-up handshake (each task runs its entry
// function in its own thread, reports ready and waits to be released), the
// generic message loop of every task with a ring, and the context id by which
// any code can ask which task, or which interrupt-level dispatcher, it runs in.
//
// The current-context cell and the sequence counter are written only with the
// scheduler locked, or by the owning thread before other tasks run. A task's
// handling word is written only by its own thread.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "platform/kernel/kernel.h"

enum TaskIndex : uint32_t {
  TASK_WDOG = 0,
  TASK_DATABASE = 1,
  TASK_FILESYSTEM = 2,
  TASK_FS_CLIENT = 3,
  TASK_IO_HI = 4,
  TASK_IO_LO_HP = 5,
  TASK_CP = 6,
  TASK_UILOW = 7,
  TASK_UIMMI_ENGINE = 8,
  TASK_HAL = 9,
  TASK_SISCM_LOW_LATENCY = 10,
  TASK_PERS = 11,
  TASK_BLUETOOTH_MAIN = 12,
  TASK_PERIODIC_INDICATOR = 13,
  TASK_BUSY_BEE = 14,
  SYS_TASK_COUNT = 15,
};

// Context ids (what sys_CurrentContextId returns and envelopes record).
enum : uint32_t {
  SYS_CONTEXT_OTHER = 15,         // a thread that is not one of the tasks
  SYS_CONTEXT_ENTRY = 18,         // a task entry call in the history; the commit at the end of start-up
  SYS_CONTEXT_TIMER = 19,         // software-timer expiry
  SYS_CONTEXT_US_CALLBACK = 20,   // microsecond call-backs from the hardware timer interrupt
  SYS_CONTEXT_DIN_CHANGE = 21,
  SYS_CONTEXT_DIN_DEBOUNCE_A = 22,
  SYS_CONTEXT_DIN_DEBOUNCE_B = 23,
  SYS_CONTEXT_EXPANDER_SCAN = 24,
  SYS_CONTEXT_DSP_RX = 26,
  SYS_CONTEXT_SERIAL_TX = 30,
  SYS_CONTEXT_SERIAL_RX = 31,
  SYS_CONTEXT_RF = 33,
  SYS_CONTEXT_PSEUDO_FIRST = 18,
  SYS_CONTEXT_PSEUDO_LAST = 35,
  SYS_CONTEXT_NONE = 255,         // the cell's value when no dispatcher or entry function runs
};

constexpr uint32_t SYS_TCB_GUARD = 0xFEE1BAD5;
constexpr uint32_t SYS_TCB_FREE = 255;

using MsgHandler = void (*)(TaskMessage* m);
using TaskEntryFn = void (*)();
using TaskLoopFn = void (*)();
using TaskStopHook = void (*)(TaskMessage* m);

struct TaskControlBlock {
  KernThreadObj thread_obj;
  uint32_t guard;        // SYS_TCB_GUARD
  KernThread* thread;
  uint32_t index;        // SYS_TCB_FREE until created
  KernSem start;
  MsgQueue queue;        // tasks with a ring
  TaskLoopFn loop;       // tasks without a ring
  MsgHandler handler;
  uint32_t handling;     // id being handled, code word of the running deferred call, 0 when idle
};

struct TaskRow {
  const char* name;
  void* stack;
  uint16_t stack_size;
  uint32_t priority;
  uint16_t times[3];     // supervision times, ms
  uint64_t* ring;        // null for a task without a ring
  uint16_t ring_units;
  TaskEntryFn entry;
  TaskStopHook stop_hook;
  TaskControlBlock* tcb;
};

// The task table, g_TaskTable, is the composition root's (core/upcalls.h).

void sys_TaskFrameworkInit();
void sys_TaskCreate(uint32_t task, MsgHandler handler);
void sys_TaskCreateLoop(uint32_t task, TaskLoopFn loop);
void sys_TaskResume(uint32_t task);
void sys_WaitTaskReady();
void sys_TaskStartRelease(uint32_t task);
const TaskRow* sys_TaskRowGet(uint32_t task);
MsgQueue* sys_TaskQueue(uint32_t task);
uint32_t sys_TaskHasQueue(uint32_t task);
uint32_t sys_TaskCurrentHandler(uint32_t task);
uint32_t sys_CurrentContextId();
void sys_AssertContext(uint32_t task);
void sys_TaskKillOthers();
TaskMessage* sys_MsgReceiveOwn();
void sys_MsgReleaseOwn(TaskMessage* m);
void sys_UnexpectedMessage(TaskMessage* m);
void sys_TaskDelayMs(uint32_t ms);
void* sys_AtExitIgnore(void* a, void* b, void* c);

// Thread entries of the tasks (argument: the row).
void sys_TaskLoop(uintptr_t row);
void sys_TaskRunLoop(uintptr_t row);

// The current-context cell and the causal sequence counter. Dispatchers that
// run at interrupt or timer level set the cell with the scheduler locked.
uint32_t sys_ContextCellGet();
void sys_ContextCellSet(uint32_t ctx);
uint16_t sys_SequenceNow();
uint16_t sys_SequenceAdvance();  // +1, after 0xFFFF continues at 0x1000; returns the new value
void sys_SequenceSet(uint16_t value);
// Both as the words that hold them, for the crash dump's copy.
const uint32_t* sys_ContextCellWord();
const uint32_t* sys_SequenceWord();

// The control block of a task (for the watchdog and diagnostics).
TaskControlBlock* sys_TaskControlBlock(uint32_t task);
