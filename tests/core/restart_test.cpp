// Restarts of the firmware, one fresh image of this program per boot
// (tests/core/restart_fixture.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/startup.h"
#include "core/task.h"
#include "platform/board/board.h"
#include "platform/board/boot_loader.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

#include "tests/core/restart_fixture.h"

namespace {

constexpr char kStoreEnv[] = "KR_TEST_SURVIVING_STORE";

bool CrashPath(void*) { return sys_StartupCrashPath() != 0; }

void RunMs(uint64_t ms) { (void)kern_RunFor(ms * KERN_COUNTS_PER_MS); }

uint32_t g_touched_by_boot_1;  // a static of this program: 0 at load

void FatalInCp(void*) { sys_Fatal(0xC0FFEE, TASK_CP, HAL_HERE()); }

[[noreturn]] void FirstBoot() {
  g_touched_by_boot_1 = 1;
  RestartPowerOn(BOOTLDR_POWER_UP);
  BOOT_CHECK(kern_RunUntilPred(RestartTasksReleased, nullptr, 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION);
  BOOT_CHECK(log_CrashDumpPending() == 0);
  sys_Malloc(32);
  sys_PostCallNoArgs(TASK_CP, FatalInCp);
  RunMs(100);
  fprintf(stderr, "the fatal stop did not reset the board\n");
  _exit(kExitCheck);
}

[[noreturn]] void SecondBoot() {
  // Nothing of the first boot is left in the statics.
  BOOT_CHECK(g_touched_by_boot_1 == 0);
  BOOT_CHECK(sys_HeapCounters()->highest_blocks == 0);
  BOOT_CHECK(sys_TaskControlBlock(TASK_CP)->index == 0);
  BOOT_CHECK(sys_TaskControlBlock(TASK_CP)->guard == 0);

  RestartPowerOn(HAL_RESET_FATAL);
  // The first boot's record, written once.
  const CrashDump* d = sys_CrashDump();
  BOOT_CHECK(d->nesting == 1);
  BOOT_CHECK(d->type == SYS_CRASH_ERROR);
  BOOT_CHECK(d->info1 == 0xC0FFEE && d->info2 == TASK_CP);
  BOOT_CHECK(d->dump[4] == hal_CodeAddr32(reinterpret_cast<const void*>(&FatalInCp)));
  BOOT_CHECK(log_CrashDumpPending() == 1);
  BOOT_CHECK(log_CrashDumpWord2() == d->pc);

  BOOT_CHECK(kern_RunUntilPred(CrashPath, nullptr, 2000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION);
  BOOT_CHECK(log_CrashDumpPending() == 1);
  // The FS_CLIENT task saved the record as "err/1", the JSON text.
  BOOT_CHECK(d->nesting == 0 && d->saved == 1);
  BOOT_CHECK(log_ErrorDumpExists() == 1);
  static char want[LOG_ERROR_DUMP_TEXT_SIZE];
  static char got[LOG_ERROR_DUMP_TEXT_SIZE + 100];
  const uint32_t n = log_ErrorDumpJson(want, sizeof want);
  BOOT_CHECK(n > 100 && std::string(want, 12) == "{\"platform\":");
  uint32_t at = 0;
  for (uint32_t part; (part = log_ErrorDumpRead(got + at, at, 101)) != 0;) at += part;  // 100 bytes a read
  BOOT_CHECK(at == n && std::string(got, at) == std::string(want, n));
  // The shutdown loop restarts into the boot loader at its first sample.
  RunMs(20);
  fprintf(stderr, "the shutdown loop did not restart the board\n");
  _exit(kExitCheck);
}

[[noreturn]] void ThirdBoot() {
  RestartPowerOn(HAL_RESET_SOFTWARE);
  // What the loop's restart handed to the boot loader.
  const BootLoaderRecord& r = bootldr_LastReceived();
  BOOT_CHECK(r.count == 4 && std::string(r.texts[0]) == "QxxxF" && std::string(r.texts[1]) == "SN-" &&
             std::string(r.texts[2]) == "A" && std::string(r.texts[3]) == "L");
  BOOT_CHECK(kern_RunUntilPred(RestartTasksReleased, nullptr, 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION);
  BOOT_CHECK(sys_StartupCrashPath() == 0);
  BOOT_CHECK(log_ErrorDumpSaved() == 1);
  BOOT_CHECK(log_CrashDumpPending() == 0);
  _exit(0);
}

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The boots of one test share the store; a boot (a child image) finds it
    // in the environment.
    if (getenv(kStoreEnv) == nullptr) {
      char path[] = "/tmp/kr-surviving-XXXXXX";
      const int fd = mkstemp(path);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ftruncate(fd, HAL_SURVIVING_SIZE), 0);
      close(fd);
      setenv(kStoreEnv, path, 1);
      owner_ = true;
    }
    g_restart_store = getenv(kStoreEnv);
  }
  void TearDown() override {
    if (!owner_) return;
    unlink(getenv(kStoreEnv));
    unsetenv(kStoreEnv);
  }

 private:
  bool owner_ = false;
};

TEST_F(RestartTest, FatalInCpRestartsOnceTheNextBootSavesErr1AndTheOneAfterStartsNormally) {
  EXPECT_EXIT(FirstBoot(), ::testing::ExitedWithCode(kExitReset + HAL_RESET_FATAL), "");
  EXPECT_EXIT(SecondBoot(), ::testing::ExitedWithCode(kExitReset + HAL_RESET_SOFTWARE), "");
  EXPECT_EXIT(ThirdBoot(), ::testing::ExitedWithCode(0), "");
}

// The start flags belong to one start, so each case runs in an image of its own.
TEST_F(RestartTest, SaveWithNothingPendingTakesOverTheSavedMarker) {
  EXPECT_EXIT(
      {
        hal_SurvivingPowerUp();
        sys_CrashDump()->saved = 1;
        BOOT_CHECK(log_ErrorDumpSaved() == 0);
        log_ErrorDumpSave();
        BOOT_CHECK(log_ErrorDumpSaved() == 1);
        BOOT_CHECK(sys_CrashDump()->saved == 0);
        BOOT_CHECK(log_CrashDumpPending() == 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RestartTest, SaveWithAPendingRecordLeavesItPendingWithoutAFileSystem) {
  EXPECT_EXIT(
      {
        hal_SurvivingPowerUp();
        CrashDump* d = sys_CrashDump();
        d->nesting = 2;
        d->pc = 0x1234;
        log_ErrorDumpSave();
        BOOT_CHECK(d->nesting == 2 && d->pc == 0x1234 && d->saved == 0);
        BOOT_CHECK(log_ErrorDumpSaved() == 0);
        d->nesting = 0;  // once saved, it was still pending at this start
        BOOT_CHECK(log_CrashDumpPending() == 1);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
