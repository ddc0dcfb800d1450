// Start-up in virtual time: the entries one by one in their own tasks, the
// early service of DATABASE and FILESYSTEM, the release, the clean-up of the
// start-up thread, and the crash path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/reboot.h"
#include "core/startup.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/watchdog.h"
#include "platform/board/board.h"
#include "platform/board/boot_loader.h"
#include "cp/network/inband_service.h"
#include "mmi/engine/engine_modes.h"
#include "pers/relay_state.h"
#include "pers/timed_switch.h"
#include "platform/hal/hal.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/core/msg_history_tap.h"

namespace {

// The start-up thread: the one thread without a name.
KernThread* StartupThread() {
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    if (std::string(kern_ThreadName(t)).empty()) return t;
  }
  return nullptr;
}

// Entry calls in the message history, oldest first, as task indices.
std::vector<uint32_t> EntryOrder() {
  std::vector<uint32_t> order;
  for (uint32_t age = 0; const MsgHistoryEntry* h = sys_MsgHistoryAt(age); age++) {
    if (h->envelope.sender_ctx != SYS_CONTEXT_ENTRY) continue;
    for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
      if (h->queue == sys_TaskQueue(i)) {
        EXPECT_EQ(h->handler, hal_CodeAddr32(reinterpret_cast<const void*>(sys_TaskRowGet(i)->entry))) << i;
        order.insert(order.begin(), i);
      }
    }
  }
  return order;
}

// Deferred calls posted to DATABASE and FILESYSTEM while the tasks start: what
// each saw when it ran.
struct Early {
  uint32_t context = 0xFF;
  bool periodic_resumed = true;
  bool released = true;
};
Early g_early[2];
bool g_posted;

void EarlyCall(void* args) {
  Early& e = g_early[*static_cast<uint8_t*>(args)];
  e.context = sys_CurrentContextId();
  e.periodic_resumed = kern_ThreadSuspendCount(sys_TaskControlBlock(TASK_PERIODIC_INDICATOR)->thread) == 0;
  e.released = sys_TasksReleased() != 0;
}

bool TaskExists(uint32_t task) {
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    if (t == sys_TaskControlBlock(task)->thread && std::string(kern_ThreadName(t)) == sys_TaskRowGet(task)->name) {
      return true;
    }
  }
  return false;
}

// A spare interrupt whose deferred handler looks at every delivery point of
// the start-up for the moment the rings of DATABASE and FILESYSTEM exist (all
// tasks are created before the first runs), and posts one call to each.
constexpr uint32_t kProbeVector = 4;
KernInterrupt g_probe;

void ProbeDsr(uint32_t, uint32_t, uintptr_t) {
  if (g_posted) return;
  if (!TaskExists(TASK_DATABASE) || !TaskExists(TASK_FILESYSTEM)) {
    kern_IrqRaise(kProbeVector);  // look again at the next delivery point
    return;
  }
  g_posted = true;
  for (uint8_t i = 0; i < 2; i++) {
    *static_cast<uint8_t*>(sys_PostCall(i == 0 ? TASK_DATABASE : TASK_FILESYSTEM, EarlyCall, 1)) = i;
    sys_PostCommit(i == 0 ? TASK_DATABASE : TASK_FILESYSTEM);
  }
}

class StartupTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    g_posted = false;
    g_early[0] = g_early[1] = Early{};
  }
};

TEST_F(StartupTest, FullBoot) {
  kern_InterruptCreate(&g_probe, kProbeVector, 0, 0, [](uint32_t, uintptr_t) -> uint32_t { return KERN_ISR_CALL_DSR; },
                       ProbeDsr);
  kern_InterruptAttach(&g_probe);
  kern_InterruptUnmask(kProbeVector);
  kern_IrqRaise(kProbeVector);
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  const KernCounts released_at = kern_Now();
  // A blank board whose PERS start-up is skipped (the seam's 0: no start
  // message, no ports, no services) logs nothing.
  std::vector<uint32_t> lines;
  for (const auto& r : tk::Logs()) lines.push_back(r.line);
  const std::vector<uint32_t> no_codeplug = {};
  EXPECT_EQ(lines, no_codeplug) << "a clean boot logs nothing";

  // Each entry in its own task, in table order (tasks with a ring).
  EXPECT_EQ(EntryOrder(), (std::vector<uint32_t>{1, 2, 3, 4, 6, 7, 8, 9, 11, 12}));

  // DATABASE and FILESYSTEM served their calls before task 13 was resumed.
  ASSERT_TRUE(g_posted);
  for (uint32_t i = 0; i < 2; i++) {
    EXPECT_EQ(g_early[i].context, i == 0 ? TASK_DATABASE : TASK_FILESYSTEM);
    EXPECT_FALSE(g_early[i].periodic_resumed) << i;
    EXPECT_FALSE(g_early[i].released) << i;
  }

  // Released together: every task is in its loop, after one commit.
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    const TaskRow* row = sys_TaskRowGet(i);
    if (row->ring != nullptr) {
      EXPECT_EQ(row->tcb->queue.waiter, row->tcb->thread) << row->name;
    } else {
      EXPECT_EQ(kern_ThreadState(row->tcb->thread), KERN_THREAD_BLOCKED) << row->name;
    }
    EXPECT_EQ(kern_SemPeek(&row->tcb->start), i == TASK_DATABASE || i == TASK_FILESYSTEM ? 1u : 0u) << row->name;
  }
  EXPECT_EQ(sys_ContextCellGet(), SYS_CONTEXT_NONE);

  // The start-up thread goes 100 ms later (the timer fires on tick now + 11),
  // its block with it; the IO_LO_HP loop frees the deleted timer.
  KernThread* startup = StartupThread();
  ASSERT_NE(startup, nullptr);
  EXPECT_EQ(kern_ThreadState(startup), KERN_THREAD_EXITED);
  const uint32_t blocks = sys_HeapLiveBlocks();
  const uint32_t bytes = sys_HeapLiveBytes();
  tk::RunTo(released_at + sys_MsToCounts(100));
  EXPECT_NE(StartupThread(), nullptr);
  tk::RunTo(released_at + sys_MsToCounts(120));
  EXPECT_EQ(StartupThread(), nullptr);
  EXPECT_EQ(sys_HeapLiveBlocks(), blocks - 1);
  EXPECT_EQ(sys_HeapLiveBytes(), bytes - SYS_STARTUP_BLOCK_BYTES);
  EXPECT_EQ(sys_TimerDeletedCount(), 1u);
  tk::RunTo(released_at + sys_MsToCounts(170));
  EXPECT_EQ(sys_TimerDeletedCount(), 0u);
  EXPECT_EQ(sys_HeapLiveBlocks(), blocks - 2);
  EXPECT_EQ(sys_HeapLiveBytes(), bytes - SYS_STARTUP_BLOCK_BYTES - sizeof(SwTimer));
  EXPECT_EQ(tk::Logs().size(), no_codeplug.size());
}

// The start with a pending record, in an image of its own: what it leaves in
// the statics (the pending-at-this-start flag, the entry timer of a WDOG task
// that never reached its loop) belongs to that start only.
void CrashPathStart() {
  // What a fatal stop leaves: a pending record, the marker set, no hand-over.
  *static_cast<uint8_t*>(hal_BootAddr(HAL_WARM_MARKER)) = 1;
  sys_CrashDump()->nesting = 1;
  sys_CrashDump()->pc = 0x1234;
  BootFirmware(HAL_RESET_FATAL);
  // The shutdown loop's pre-restart forgets the message records: the entry
  // calls are read just before it does.
  static std::vector<uint32_t> entries;
  entries.clear();
  sys_MsgHistoryResetTap([] {
    if (entries.empty()) entries = EntryOrder();
  });
  ASSERT_EQ(tk::RunUntil([] { return sys_StartupCrashPath() != 0; }, 10'000), KERN_RUN_CONDITION);
  sys_MsgHistoryResetTap(nullptr);
  EXPECT_EQ(sys_MsgHistoryAt(0), nullptr) << "the records went with the tasks";
  // The FS_CLIENT task saved the record as "err/1" before the crash path.
  EXPECT_EQ(sys_CrashDump()->nesting, 0u);
  EXPECT_EQ(sys_CrashDump()->saved, 1u);
  EXPECT_EQ(log_ErrorDumpExists(), 1u);
  EXPECT_EQ(entries, (std::vector<uint32_t>{1, 2, 3, 4, 6, 7, 8, 9, 11, 12}));
  EXPECT_EQ(sys_TasksReleased(), 0u);
  // No codeplug instance is open: the flag is 1, so no error screen and the
  // loop in mode 4 with the N option.
  EXPECT_NE(mmi_EngineMode(), MMI_MODE_ERROR);
  EXPECT_EQ(sys_ShutdownEntryMode(), 4u);
  EXPECT_EQ(sys_ShutdownEntryFlag(), 1u);
  EXPECT_EQ(sys_RebootOptionChar(), 'N');

  // The loop stops the application and, docked (ADC channel 2 in its middle
  // band) with a restart pending, restarts into the boot loader at its first
  // sample.
  const KernCounts crash_path_at = kern_Now();
  EXPECT_BOARD_RESET(tk::RunFor(100), HAL_RESET_SOFTWARE);
  EXPECT_LE(kern_Now() - crash_path_at, sys_MsToCounts(20));
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    EXPECT_EQ(kern_ThreadState(sys_TaskControlBlock(i)->thread), KERN_THREAD_EXITED) << i;
  }
  EXPECT_EQ(sys_TimerRunningCount(), 0u);
  EXPECT_EQ(sys_ShutdownDockState(), 1u);
  EXPECT_EQ(*sys_ShutdownTargetWord(), 4u);
  EXPECT_GT(hal_Read32(BOARD_WATCHDOG), WDOG_KICK_VALUE - sys_MsToCounts(10) - 1) << "kicked for the loader";
  bootldr_Run(HAL_RESET_SOFTWARE);
  const BootLoaderRecord& r = bootldr_LastReceived();
  EXPECT_EQ(std::vector<std::string>(r.texts, r.texts + r.count),
            (std::vector<std::string>{"QxxxF", "SN-", "A", "L"}));
}

TEST_F(StartupTest, PendingCrashRecordStartsEveryTaskButReleasesNone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CrashPathStart();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Two starts in one process, as the fuzz targets and fixtures make them: a
// start that found a record pending leaves nothing pending for the next
// power-up, whose surviving memory holds no record.
TEST_F(StartupTest, StartAfterACrashPathStartInOneProcessIsNormal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        *static_cast<uint8_t*>(hal_BootAddr(HAL_WARM_MARKER)) = 1;
        sys_CrashDump()->nesting = 1;
        BootFirmware(HAL_RESET_FATAL);
        if (tk::RunUntil([] { return sys_StartupCrashPath() != 0; }, 10'000) != KERN_RUN_CONDITION) _exit(2);
        (void)tk::MachinePowerDown();
        tk::MachinePowerUp();
        BootFirmware(BOOTLDR_POWER_UP);
        const bool released = tk::RunUntil([] { return sys_TasksReleased() != 0 || sys_StartupCrashPath() != 0; },
                                           10'000) == KERN_RUN_CONDITION;
        _exit(released && sys_TasksReleased() != 0 && log_CrashDumpPending() == 0 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
