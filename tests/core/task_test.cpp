// Task framework and posting, on the booted set of 15 tasks.
#include <gtest/gtest.h>

#include <cstring>

#include "core/heap.h"
#include "core/msg.h"
#include "core/startup.h"
#include "core/upcalls.h"
#include "core/task.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/testkit/testkit.h"
#include "tests/core/boot_fixture.h"

namespace {

class TaskTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    tk::RunFor(20);  // let every task settle in its loop
  }
};

// What the last deferred call saw.
struct TaskSeen {
  uint32_t context;
  uint8_t args[32];
  uint16_t seq;
  uint32_t calls;
};
TaskSeen g_task_seen;

void TaskRecord(void* args) {
  g_task_seen.context = sys_CurrentContextId();
  if (g_task_seen.context == TASK_CP) {
    const auto* call = reinterpret_cast<const DeferredCall*>(sys_MsgOf(sys_TaskQueue(TASK_CP)->current));
    memcpy(g_task_seen.args, args, call->arg_size);
  }
  g_task_seen.calls++;
}

TEST_F(TaskTest, EveryTaskReachedItsLoop) {
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    const TaskRow* row = sys_TaskRowGet(i);
    EXPECT_EQ(row->tcb->index, i);
    EXPECT_EQ(row->tcb->guard, SYS_TCB_GUARD);
    if (row->ring != nullptr) {
      EXPECT_EQ(row->tcb->queue.waiter, row->tcb->thread) << row->name << " waits on its ring";
    } else {
      EXPECT_EQ(kern_ThreadState(row->tcb->thread), KERN_THREAD_BLOCKED) << row->name << " delays in its loop";
    }
  }
  // Entry functions of ring tasks are in the history under the pseudo context.
  bool found_cp_entry = false;
  for (uint32_t age = 0; const MsgHistoryEntry* h = sys_MsgHistoryAt(age); age++) {
    if (h->queue == sys_TaskQueue(TASK_CP) && h->envelope.sender_ctx == SYS_CONTEXT_ENTRY) {
      found_cp_entry = true;
      EXPECT_EQ(h->envelope.wait, 1u);
      EXPECT_EQ(h->envelope.sender_pc, hal_CodeAddr32(reinterpret_cast<const void*>(&sys_AppStart)));
    }
  }
  EXPECT_TRUE(found_cp_entry);
}

TEST_F(TaskTest, TableMisuseIsFatal) {
  EXPECT_FATAL(sys_TaskRowGet(15), 0u, 0u);
  EXPECT_FATAL(sys_TaskCreate(TASK_CP, nullptr), 0u, 0u);              // not free
  EXPECT_FATAL(sys_TaskQueue(SYS_CONTEXT_OTHER), 0u, 0u);
}

TEST_F(TaskTest, DeferredCallInlineUpTo16BytesHeapAbove) {
  const uint32_t live = sys_HeapLiveBlocks();
  for (uint32_t size : {16u, 17u}) {
    g_task_seen = {};
    auto* args = static_cast<uint8_t*>(sys_PostCall(TASK_CP, TaskRecord, size));
    for (uint32_t i = 0; i < size; i++) args[i] = static_cast<uint8_t>(0xA0 + i);
    MsgEnvelope* e = sys_MsgQueuePeek(sys_TaskQueue(TASK_CP));  // the ring was empty: this is ours
    kern_SchedUnlock();
    ASSERT_NE(e, nullptr);
    const auto* call = reinterpret_cast<const DeferredCall*>(sys_MsgOf(e));
    EXPECT_EQ(call->head.kind, size <= 16 ? MSG_KIND_PLAIN : MSG_KIND_HEAP_CALL) << size;
    EXPECT_EQ(sys_HeapLiveBlocks(), live + (size <= 16 ? 0 : 1));
    sys_PostCommit(TASK_CP);
    tk::RunFor(1);
    EXPECT_EQ(g_task_seen.calls, 1u);
    EXPECT_EQ(g_task_seen.context, static_cast<uint32_t>(TASK_CP));
    EXPECT_EQ(g_task_seen.args[0], 0xA0);
    EXPECT_EQ(g_task_seen.args[size - 1], 0xA0 + size - 1);
    EXPECT_EQ(sys_HeapLiveBlocks(), live) << "heap argument block freed after the call";
  }
  EXPECT_EQ(sys_PendingMessageCount(), 0u);
}

TEST_F(TaskTest, MessageWithBadClassIsLoggedAndDelivered) {
  alignas(8) static TaskMessage m;
  m = {8, 0x9C00, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_CP, &m);
  tk::RunFor(1);
  EXPECT_TRUE(tk::Logged(MSG_LOG_ID_CLASS));
  // The newest entry of CP's ring (other tasks, such as the fault log's flash
  // work in DATABASE, may have released entries since).
  const MsgHistoryEntry* h = nullptr;
  for (uint32_t age = 0; h == nullptr && sys_MsgHistoryAt(age) != nullptr; age++) {
    if (sys_MsgHistoryAt(age)->queue == sys_TaskQueue(TASK_CP)) h = sys_MsgHistoryAt(age);
  }
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->handler, 0x9C00u);
}

// A message claiming fewer bytes than its own head once got no payload unit,
// so writing the head overwrote the guard and the release stopped the radio.
TEST_F(TaskTest, UndersizedMessagesStillReserveTheirHead) {
  alignas(8) static TaskMessage copy;
  copy = {0, 0x1001, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_CP, &copy);
  auto* built = static_cast<TaskMessage*>(sys_Malloc(8));
  *built = {3, 0, MSG_KIND_HEAP_BUILT};
  const uint32_t live = sys_HeapLiveBlocks();
  sys_SendMessage(TASK_CP, 0x1002, built);
  EXPECT_EQ(sys_HeapLiveBlocks(), live - 1) << "the sender's heap message is freed";
  EXPECT_TRUE(tk::Logged(MSG_LOG_SEND_SIZE_SMALL));
  tk::RunFor(1);  // both released with intact guards
  EXPECT_EQ(sys_PendingMessageCount(), 0u);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(TaskTest, StopWithoutHookEndsTheTask) {
  sys_SendEvent(TASK_CP, MSG_ID_STOP, 0);
  tk::RunFor(1);
  EXPECT_EQ(sys_TaskQueue(TASK_CP)->magic, MSG_QUEUE_CLOSED);
  EXPECT_EQ(kern_ThreadState(sys_TaskRowGet(TASK_CP)->tcb->thread), KERN_THREAD_EXITED);
  EXPECT_EQ(sys_PendingMessageCount(), 0u);
}

TEST_F(TaskTest, DatabaseTaskRejectsMessages) {
  EXPECT_FATAL(
      {
        sys_SendEvent(TASK_DATABASE, 0x1000, 0);
        tk::RunFor(1);
      },
      0x1000u, 0u);
}

// ---- Sequence numbers -----------------------------------------------------------

uint16_t g_seq_in_pers;

void SeqInPers(void*) { g_seq_in_pers = sys_TaskQueue(TASK_PERS)->current->seq; }
void ForwardToPers(void*) { sys_PostCallNoArgs(TASK_PERS, SeqInPers); }

TEST_F(TaskTest, SequenceFollowsTheChainAndSkipsToX1000) {
  sys_SequenceSet(0xFFFE);
  sys_PostCallNoArgs(TASK_CP, ForwardToPers);  // from outside the tasks: a new chain
  tk::RunFor(1);
  EXPECT_EQ(g_seq_in_pers, 0xFFFF);
  sys_PostCallNoArgs(TASK_CP, ForwardToPers);
  tk::RunFor(1);
  EXPECT_EQ(g_seq_in_pers, 0x1000);
}

// ---- Context id ----------------------------------------------------------------------

TEST_F(TaskTest, ContextIdInItsThreeCases) {
  EXPECT_EQ(sys_CurrentContextId(), SYS_CONTEXT_OTHER);  // the driver is no task
  kern_SchedLock();
  sys_ContextCellSet(SYS_CONTEXT_US_CALLBACK);
  EXPECT_EQ(sys_CurrentContextId(), SYS_CONTEXT_US_CALLBACK);
  sys_ContextCellSet(SYS_CONTEXT_NONE);
  kern_SchedUnlock();
  g_task_seen = {};
  sys_PostCallNoArgs(TASK_HAL, TaskRecord);
  tk::RunFor(1);
  EXPECT_EQ(g_task_seen.context, static_cast<uint32_t>(TASK_HAL));
}

// ---- Idle deferral ---------------------------------------------------------------------

uint32_t g_defer_result;
uint32_t g_order[4];
uint32_t g_order_n;
uint32_t g_idle_ctx;

void IdleWork(void*) {
  g_idle_ctx = sys_CurrentContextId();
  g_order[g_order_n++] = 99;
}
void TryDefer(void*) {
  g_order[g_order_n++] = 1;
  g_defer_result = sys_DeferUntilIdle(IdleWork, nullptr);
}
void Second(void*) { g_order[g_order_n++] = 2; }

TEST_F(TaskTest, DeferUntilIdleRunsNowWhenOnlyOwnMessagePending) {
  g_order_n = 0;
  sys_PostCallNoArgs(TASK_CP, TryDefer);
  tk::RunFor(1);
  EXPECT_EQ(g_defer_result, 1u);
  EXPECT_EQ(g_order_n, 1u);  // the caller runs the work itself
}

TEST_F(TaskTest, DeferUntilIdleWaitsForQuietThenRunsInCallersTask) {
  g_order_n = 0;
  g_idle_ctx = 0;
  sys_PostCallNoArgs(TASK_CP, TryDefer);
  sys_PostCallNoArgs(TASK_CP, Second);
  tk::RunFor(30);
  EXPECT_EQ(g_defer_result, 0u);
  ASSERT_EQ(g_order_n, 3u);
  EXPECT_EQ(g_order[1], 2u);
  EXPECT_EQ(g_order[2], 99u);
  EXPECT_EQ(g_idle_ctx, static_cast<uint32_t>(TASK_CP));
}

}  // namespace
