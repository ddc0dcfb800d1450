// A machine started the way the board does it, with the drivers' early
// bring-up: the reset entry's board set-up, the clearing of zero-initialised
// data, the application start and the scheduler, run until every task is
// released (the IO_HI start has opened the serial driver).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/identity.h"
#include "core/startup.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "core/stack_watch_test_hooks.h"
#include "core/watchdog_test_hooks.h"
#include "drivers/display_test_hooks.h"
#include "tests/core/boot_resets.h"
#include "drivers/board_bringup.h"
#include "drivers/serial_irq.h"
#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "platform/board/lcd_model.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/testkit.h"
#include "tests/core/boot_fixture.h"

inline void BootWithDrivers() {
  ResetDrivers();
  ResetDsp();  // the IO_HI task's DSP start finds the link, audio and signalling fresh
  ResetCpTask();
  ResetPersStartup();  // the PERS task's start-up and routing state of a fresh start
  pers_CpStartSet(0);  // the CP task stays in its start-up state
  cp_TaskTestRadioSteps(false);
  ResetRebootPath();
  sys_WdogTestReset();
  sys_StackWatchTestReset();
  ResetRelaySwitch();
  bootldr_Run(BOOTLDR_POWER_UP);
  io_BoardEarlyInit();
  io_SerialIrqZeroInit();
  sys_AppStart();
  kern_Start();
}

class DriverTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    board_SerialSetInstant(true);
    BootWithDrivers();
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    // The MMI engine's start has started the panel; the driver tests start
    // the display driver themselves, from its state before any start.
    io_DisplayTestReset();
    board_LcdClearCommandLog();
    tk::ClearLogs();
  }
};
