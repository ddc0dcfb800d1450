// WDOG task: the quiet first 10 s, the probe round, slow and stuck tasks, and
// the hardware watchdog when nobody kicks it.
#include <gtest/gtest.h>

#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/watchdog.h"
#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "tests/core/boot_fixture.h"

namespace {

class WatchdogTest : public BootedTest {
 protected:
  static void RunToUptimeMs(uint64_t ms) {
    ASSERT_EQ(tk::RunUntil([ms] { return sys_NowMs() >= ms; }, ms + 1000), KERN_RUN_CONDITION);
  }
  // Runs until the WDOG task has posted its probe to task.
  static void RunToProbeOf(uint32_t task) {
    ASSERT_EQ(tk::RunUntil([task] { return sys_WdogProbeTask() == task; }, 10'000), KERN_RUN_CONDITION);
  }
};

uint32_t Code(const void* fn) { return hal_CodeAddr32(fn); }

TEST_F(WatchdogTest, QuietForTenSecondsThenProbesEachSupervisedTaskInTurn) {
  RunToUptimeMs(9990);
  EXPECT_EQ(sys_WdogProbeTask(), 0u);
  EXPECT_EQ(sys_WdogPendingCount(), 0u);
  EXPECT_GT(hal_Read32(BOARD_WATCHDOG), WDOG_KICK_VALUE - sys_MsToCounts(WDOG_PERIOD_MS) - 1) << "kicked meanwhile";

  std::vector<uint32_t> probed;
  tk::RunUntil(
      [&probed] {
        const uint32_t task = sys_WdogProbeTask();
        if (task != 0 && (probed.empty() || probed.back() != task)) {
          probed.push_back(task);
        }
        return probed.size() == 10;
      },
      20'000);
  const std::vector<uint32_t> round = {TASK_IO_HI, TASK_CP,   TASK_UILOW,          TASK_UIMMI_ENGINE,
                                       TASK_HAL,   TASK_SISCM_LOW_LATENCY, TASK_PERS, TASK_BLUETOOTH_MAIN,
                                       TASK_BUSY_BEE, TASK_IO_HI};
  EXPECT_EQ(probed, round);
  EXPECT_LT(sys_NowMs(), 10'000u + 10 * WDOG_PERIOD_MS + 20);
  EXPECT_EQ(tk::Logs().size(), 0u) << "tasks that answer at once are never reported";
}

void SleepInCall(void*) { sys_TaskDelayMs(1700); }

TEST_F(WatchdogTest, TaskBusyForTwoCyclesIsLoggedOnceWithWhatItRuns) {
  RunToProbeOf(TASK_IO_HI);
  sys_PostCallNoArgs(TASK_CP, SleepInCall);  // CP is probed next and answers 3 checks later
  tk::RunFor(20 * WDOG_PERIOD_MS);
  ASSERT_EQ(tk::LogCount(WDOG_LOG_SLOW), 1u);
  const HalLogRecord& r = tk::Logs()[0];
  EXPECT_EQ(r.aux1, static_cast<uint32_t>(TASK_CP));
  EXPECT_EQ(r.aux2, Code(reinterpret_cast<const void*>(&SleepInCall)));

  RunToProbeOf(TASK_IO_HI);
  sys_PostCallNoArgs(TASK_CP, SleepInCall);  // the same delay again is no new record
  tk::RunFor(20 * WDOG_PERIOD_MS);
  EXPECT_EQ(tk::LogCount(WDOG_LOG_SLOW), 1u);
}

KernSem g_never;
void BlockForGood(void*) { kern_SemWait(&g_never); }

// A ring task nothing posts to periodically: a stuck CP task fills its ring
// with the IO_LO_HP poll's DSP checks and stops on that first.
struct StuckCase {
  uint32_t task;
  size_t logs;  // every cycle from the second is a new record, except for BLUETOOTH_MAIN
};
void PrintTo(const StuckCase& c, std::ostream* os) { *os << "task " << c.task; }

class WatchdogStuckTest : public WatchdogTest, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(WatchdogStuckTest, TaskBlockedForGoodStopsTheSystemAfterSixtyCycles) {
  const StuckCase c = GetParam();
  kern_SemInit(&g_never, 0);
  RunToUptimeMs(10'000);
  sys_PostCallNoArgs(c.task, BlockForGood);
  RunToProbeOf(c.task);
  const uint64_t probe_ms = sys_NowMs();
  EXPECT_FATAL(tk::RunFor(40'000), c.task, Code(reinterpret_cast<const void*>(&BlockForGood)));
  const uint64_t stopped_ms = sys_NowMs();
  EXPECT_GE(stopped_ms - probe_ms, 60u * WDOG_PERIOD_MS - 10);
  EXPECT_LE(stopped_ms - probe_ms, 60u * WDOG_PERIOD_MS + 10);
  EXPECT_EQ(tk::LogCount(WDOG_LOG_SLOW), c.logs);
}

INSTANTIATE_TEST_SUITE_P(Tasks, WatchdogStuckTest,
                         ::testing::Values(StuckCase{TASK_UILOW, 58}, StuckCase{TASK_BLUETOOTH_MAIN, 0}),
                         [](const ::testing::TestParamInfo<StuckCase>& info) {
                           return info.param.task == TASK_UILOW ? "UiLow" : "BluetoothMain";
                         });

// A thread above the WDOG task that never yields: nobody kicks any more.
KernThreadObj g_hog_obj;
uint8_t g_hog_stack[1024];

TEST_F(WatchdogTest, UnkickedHardwareWatchdogResetsTheBoard) {
  tk::RunFor(2000);  // the WDOG task kicks: no reset
  const uint64_t start = kern_Now();
  KernThread* hog = kern_ThreadCreate(&g_hog_obj, 1, [](uintptr_t) {
    for (;;) hal_CpuRelax();
  }, 0, "hog", g_hog_stack, sizeof g_hog_stack);
  kern_ThreadResume(hog);
  EXPECT_BOARD_RESET(tk::RunFor(3000), HAL_RESET_WATCHDOG);
  const uint64_t silent = kern_Now() - start;
  EXPECT_GT(silent, WDOG_KICK_VALUE - sys_MsToCounts(WDOG_PERIOD_MS));
  EXPECT_LE(silent, WDOG_KICK_VALUE);
}

}  // namespace
