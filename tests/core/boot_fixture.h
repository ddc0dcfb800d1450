// A machine booted the way the board does it: the boot loader's hand-over,
// the application start, the scheduler, and (for BootedTest) a run until the
// start-up thread has released every task.
#pragma once

#include <gtest/gtest.h>

#include "core/startup.h"
#include "core/test_hooks.h"
#include "drivers/test_hooks.h"
#include "platform/board/boot_loader.h"
#include "platform/testkit/testkit.h"

// The statics a real start finds fresh, the loader's hand-over for the way
// the board came out of reset, the start.
inline void BootFirmware(uint32_t loader_entry) {
  sys_RebootTestReset();
  sys_WdogTestReset();
  sys_StackWatchTestReset();
  pers_RelaySwitchTestReset();
  io_DriversTestReset();
  bootldr_Run(loader_entry);
  sys_AppStart();
  kern_Start();
}

class BootedTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(tk::RunUntil([] { return sys_TasksReleased() != 0; }, 10'000), KERN_RUN_CONDITION);
    tk::ClearLogs();  // the boot itself is checked by the start-up tests
  }
};
