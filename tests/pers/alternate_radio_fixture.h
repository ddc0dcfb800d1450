// A radio booted with RF control into the CP task's alternate state (start
// message 0x1859), where the DSP services of the PERS side run.
#pragma once

#include <functional>

#include "cp/core/cp_task.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

class AlternateRadioTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, CP_MSG_START_ALTERNATE2, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    ASSERT_EQ(cp_CpStateGet(), static_cast<uint32_t>(CP_STATE_ALTERNATE));
  }
  static void OnCp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
};
