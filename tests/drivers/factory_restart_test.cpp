// The factory boot block and the clock chip's file through real restarts,
// with the storage devices as files as in the simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "core/identity.h"
#include "drivers/rtc.h"
#include "drivers/spi_bus.h"
#include "platform/board/rtc_chip_model.h"
#include "tests/core/restart_fixture.h"

namespace {

void AttachFiles() {
  RestartAttachFlashFiles();
  BOOT_CHECK(board_RtcChipAttachFile(RestartPath("clock").c_str()));
}

constexpr int32_t kSet = 1'900'000'000;  // 2030-03-17 17:46:40

[[noreturn]] void Boot(uint32_t entry, bool want_valid) {
  g_restart_store = RestartPath("surviving");
  RestartPowerOn(entry, AttachFiles);
  BOOT_CHECK(kern_RunUntilPred(RestartTasksReleased, nullptr, 10'000 * KERN_COUNTS_PER_MS) == KERN_RUN_CONDITION);
  BOOT_CHECK(std::strcmp(sys_PlatformName(), FACTORY_PLATFORM_NAME) == 0);
  // The IO_HI start has started the bus and read the clock chip.
  const int32_t now = io_RtcGetTime(nullptr);
  if (want_valid) {
    BOOT_CHECK(now >= kSet && now < kSet + 60);
  } else {
    BOOT_CHECK(now == -1);
    struct tm t {};
    io_RtcBreakTime(kSet, &t);
    BOOT_CHECK(io_RtcSetTime(&t) == kSet);
    io_RtcService();
  }
  RestartHandOverS();
}

using FactoryRestartTest = RestartFilesTest;

TEST_F(FactoryRestartTest, FirstBootReadsTheFactoryNameAndTheClockFileSurvives) {
  const auto reset = ::testing::ExitedWithCode(kExitReset + HAL_RESET_SOFTWARE);
  EXPECT_EXIT(Boot(BOOTLDR_POWER_UP, false), reset, "");
  EXPECT_EXIT(Boot(HAL_RESET_SOFTWARE, true), reset, "");
}

}  // namespace
