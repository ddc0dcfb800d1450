// The kill flag store through real restarts: each boot is a fresh image of
// this program with the flash devices as files, as in the simulator.
#include <gtest/gtest.h>

#include "core/boot_params.h"
#include "drivers/radio_inhibit.h"
#include "tests/core/restart_fixture.h"

namespace {

// The loader this project models never lists 'S'; a boot that may write the
// store is handed a flag list that holds it.
void HandFlagS() {
  sys_BootAreaClear();
  for (const char* t : {"0000B", "H", "-", "-", "-A", "-", "-", "S"}) sys_BootAreaAddText(t);
  BOOT_CHECK(sys_BootParamsParse() == 1u);
  BOOT_CHECK(sys_BootFlags()[1] == 1);
}

// One boot: what the store must hold at start, then the writes of this boot.
[[noreturn]] void Boot(uint32_t entry, bool want_killed, uint32_t want_remaining, std::initializer_list<bool> writes) {
  RestartPowerOnWithFiles(entry);
  BOOT_CHECK(io_ReadFlashKillFlag() == want_killed);
  BOOT_CHECK(io_KillStoreRemaining() == want_remaining);
  HandFlagS();
  for (bool killed : writes) BOOT_CHECK(io_WriteFlashKillFlag(killed));
  RestartHandOverS();
}

using KillStoreRestartTest = RestartFilesTest;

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
