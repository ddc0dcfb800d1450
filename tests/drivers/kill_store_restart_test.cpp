// The kill flag store through real restarts: each boot is a fresh image of
// this program with the flash devices as files, as in the simulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/boot_params.h"
#include "core/msg.h"
#include "core/reboot.h"
#include "core/task.h"
#include "drivers/radio_inhibit.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "tests/core/restart_fixture.h"

namespace {

constexpr char kDirEnv[] = "KR_TEST_KILL_STORE_DIR";
std::string Path(const char* name) { return std::string(getenv(kDirEnv)) + "/" + name; }

bool Released(void*) { return sys_TasksReleased() != 0; }

void AttachFlashFiles() {
  BOOT_CHECK(board_NorAttachFile(Path("nor").c_str()));
  const bool fresh = access(Path("serial").c_str(), F_OK) != 0;
  BOOT_CHECK(board_SpiFlashAttachFile(Path("serial").c_str()));
  if (fresh) board_FactoryImageWrite(FactoryImage{});
}

// The loader this project models never lists 'S'; a boot that may write the
// store is handed a flag list that holds it.
void HandFlagS() {
  sys_BootAreaClear();
  for (const char* t : {"0000B", "H", "-", "-", "-A", "-", "-", "S"}) sys_BootAreaAddText(t);
  BOOT_CHECK(sys_BootParamsParse() == 1u);
  BOOT_CHECK(sys_BootFlags()[1] == 1);
}

void Restart(void*) { sys_RebootToLoader('S', 0); }

[[noreturn]] void HandOver() {
  sys_PostCallNoArgs(TASK_CP, Restart);
  (void)kern_RunFor(1000 * KERN_COUNTS_PER_MS);
  fprintf(stderr, "the restart did not reset the board\n");
  _exit(kExitCheck);
}

// One boot: what the store must hold at start, then the writes of this boot.
[[noreturn]] void Boot(uint32_t entry, bool want_killed, uint32_t want_remaining, std::initializer_list<bool> writes) {
  g_restart_store = Path("surviving");
  RestartPowerOn(entry, AttachFlashFiles);
  BOOT_CHECK(kern_RunUntilPred(Released, nullptr, 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION);
  BOOT_CHECK(io_ReadFlashKillFlag() == want_killed);
  BOOT_CHECK(io_KillStoreRemaining() == want_remaining);
  HandFlagS();
  for (bool killed : writes) BOOT_CHECK(io_WriteFlashKillFlag(killed));
  HandOver();
}

class KillStoreRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (getenv(kDirEnv) == nullptr) {
      char dir[] = "/tmp/kr-kill-store-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      setenv(kDirEnv, dir, 1);
      owner_ = true;
    }
  }
  void TearDown() override {
    if (!owner_) return;
    for (const char* f : {"surviving", "nor", "serial"}) unlink(Path(f).c_str());
    rmdir(getenv(kDirEnv));
    unsetenv(kDirEnv);
  }

 private:
  bool owner_ = false;
};

TEST_F(KillStoreRestartTest, JournalSurvivesRestartsAndCountsDown) {
  const auto reset = ::testing::ExitedWithCode(kExitReset + HAL_RESET_SOFTWARE);
  // A fresh store: not killed, 16368 kills left. Killed once.
  EXPECT_EXIT(Boot(BOOTLDR_POWER_UP, false, 16368, {true}), reset, "");
  // Still killed after the restart; revived and killed again.
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, true, 16367, {false, true}), reset, "");
  // The count went on from where the last boot left it; a revive.
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, true, 16366, {false}), reset, "");
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, false, 16366, {}), reset, "");
}

}  // namespace
