// Test kit: fatal stops on the driver and in threads, kernel fatals, logs.
#include <gtest/gtest-spi.h>

#include "platform/testkit/testkit.h"

namespace {

using TestkitTest = tk::MachineTest;

uint8_t g_stack[4096];

// The firmware's fatal path in miniature: report, then reset the board.
[[noreturn]] __attribute__((noinline)) void Fatal(uint32_t info1, uint32_t info2) {
  hal_TraceFatal(info1, info2, HAL_CALLER());
  hal_BoardReset(HAL_RESET_FATAL);
}

bool g_after_fatal;

void FatalThread(uintptr_t arg) {
  hal_TraceLog(100, HAL_HERE(), static_cast<uint32_t>(arg), 0);
  Fatal(static_cast<uint32_t>(arg), 0xDEAD);
  g_after_fatal = true;
}

KernMutex g_mutex;

void UnlockNotOwned(uintptr_t) { kern_MutexUnlock(&g_mutex); }

KernThread* SpawnVictim(KernThreadObj* obj, KernThreadEntry entry, uintptr_t arg) {
  KernThread* t = kern_ThreadCreate(obj, 10, entry, arg, "victim", g_stack, sizeof g_stack);
  kern_ThreadResume(t);
  return t;
}

TEST_F(TestkitTest, FatalOnTheDriverStopsTheStatement) {
  bool after = false;
  EXPECT_FATAL((Fatal(0x11, 0x22), after = true), 0x11, 0x22);
  EXPECT_FALSE(after);
  ASSERT_NE(tk::LastFatal(), nullptr);
  EXPECT_EQ(tk::LastFatal()->reason, static_cast<uint32_t>(HAL_RESET_FATAL));
  EXPECT_TRUE(hal_IsCodeAddress(hal_CodeFromAddr32(tk::LastFatal()->pc)));
  // The machine is halted: a later run repeats the stop.
  EXPECT_TRUE(kern_Halted());
  EXPECT_FATAL(tk::RunFor(1), 0x11, 0x22);
}

TEST_F(TestkitTest, FatalInsideAThreadStopsTheRun) {
  g_after_fatal = false;
  KernThreadObj obj;
  SpawnVictim(&obj, &FatalThread, 0x77);
  kern_Start();
  EXPECT_FATAL(tk::RunFor(10), 0x77, 0xDEAD);
  EXPECT_FALSE(g_after_fatal);
  EXPECT_EQ(tk::LogCount(100), 1u);
  EXPECT_TRUE(tk::Logged(100));
  EXPECT_FALSE(tk::Logged(101));
  ASSERT_EQ(tk::Logs().size(), 1u);
  EXPECT_EQ(tk::Logs()[0].aux1, 0x77u);
  EXPECT_TRUE(hal_IsCodeAddress(hal_CodeFromAddr32(tk::Logs()[0].pc)));
  tk::ClearLogs();
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(TestkitTest, KernelFatalIsAStopWithTheKernelCode) {
  kern_MutexInit(&g_mutex);
  KernThreadObj obj;
  SpawnVictim(&obj, &UnlockNotOwned, 0);
  kern_Start();
  EXPECT_FATAL(tk::RunUntilQuiescent(), TK_KERNEL_FATAL | KERN_FATAL_MUTEX_NOT_OWNER, 0);
}

TEST_F(TestkitTest, ExpectFatalFailsWithoutTheRightStop) {
  EXPECT_NONFATAL_FAILURE(EXPECT_FATAL(tk::RunFor(1), 1, 2), "expected a stop");
  EXPECT_NONFATAL_FAILURE(EXPECT_FATAL(Fatal(1, 3), 1, 2), "info2");
  EXPECT_NONFATAL_FAILURE(EXPECT_FATAL(hal_BoardReset(HAL_RESET_SOFTWARE), 0, 0), "reason");
}

TEST_F(TestkitTest, RunCallsHonourConditionLimitAndQuiescence) {
  board_StartSystemTick();
  KernAlarm alarm;
  kern_AlarmCreate(&alarm, [](KernAlarm*, uintptr_t) {}, 0);
  kern_AlarmInitialize(&alarm, 10, 0);  // keeps the machine busy up to tick 10
  kern_Start();
  EXPECT_EQ(tk::RunUntil([] { return kern_RtcTicks() >= 3; }, 1000), KERN_RUN_CONDITION);
  EXPECT_EQ(kern_RtcTicks(), 3u);
  EXPECT_EQ(tk::RunUntil([] { return false; }, 50), KERN_RUN_DEADLINE);
  EXPECT_EQ(kern_RtcTicks(), 8u);
  EXPECT_EQ(tk::RunUntilQuiescent(), KERN_RUN_QUIESCENT);
  EXPECT_EQ(kern_RtcTicks(), 10u);
  // Only the tick is left: RunFor still runs its whole time.
  EXPECT_EQ(tk::RunFor(100), KERN_RUN_DEADLINE);
  EXPECT_EQ(kern_RtcTicks(), 20u);
  EXPECT_EQ(kern_Now(), 200u * KERN_COUNTS_PER_MS);
}

}  // namespace
