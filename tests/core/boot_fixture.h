// A machine booted the way the board does it: the boot loader's hand-over,
// the application start, the scheduler, and (for BootedTest) a run until the
// start-up thread has released every task.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/identity.h"
#include "core/startup.h"
#include "core/test_hooks.h"
#include "cp/core/cp_test_hooks.h"
#include "cp/core/shared_state.h"
#include "drivers/test_hooks.h"
#include "platform/board/boot_loader.h"
#include "radio_hw/iotxrx_test_hooks.h"
#include "radio_hw/test_hooks.h"
#include "platform/board/factory_image.h"
#include "platform/testkit/testkit.h"

// The statics a real start finds fresh, the loader's hand-over for the way
// the board came out of reset, the start.
inline void BootFirmware(uint32_t loader_entry) {
  sys_RebootTestReset();
  sys_PortChannelTestReset();
  sys_WdogTestReset();
  sys_StackWatchTestReset();
  io_DriversTestReset();
  cp_TaskTestReset();
  // The CP task's entry and start-up start RF control, audio and signalling.
  iotxrx_TestResetAll();
  ioapas_AudioTestResetAll();
  sig_SignallingTestResetAll();
  cp_SharedStateTestReset();
  bootldr_Run(loader_entry);
  sys_AppStart();
  // The CP task's entry starts RF control, which needs the band code of the
  // platform name; a machine without boot information (the identity's short
  // default name) gets the factory one.
  if (std::strlen(sys_PlatformName()) < sizeof FACTORY_PLATFORM_NAME - 1) sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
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
