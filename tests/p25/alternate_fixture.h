// A radio booted into the alternate CP state on the factory codeplug, with
// the P25 link's modules as a fresh start finds them (an earlier test in
// this process may have left them anywhere).
#pragma once

#include <gtest/gtest.h>

#include "cp/core/cp_task.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/link/signal_decoders.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

class AlternateStateTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootAlternate(false);
  }
  // Boots into the alternate state: on the programmed codeplug image, or,
  // again, on the NOR as the last boot left it (after tk::MachineReset).
  static void BootAlternate(bool again) {
    if (again) {
      BootProgrammedAgain(BOOTLDR_POWER_UP, CP_MSG_START_ALTERNATE2, true);
    } else {
      BootProgrammed(BOOTLDR_POWER_UP, CP_MSG_START_ALTERNATE2, true);
    }
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    RunOnTask(TASK_CP, [] {
      ResetP25Link();
      p25_RxTestReset();
      p25_DecodersTestReset();
    });
  }
  void TearDown() override {
    pers_CpStartSet(CP_MSG_START);
    tk::MachineTest::TearDown();
  }
  // Sends the CP task's channel selection 0x1800 {u16 channel, byte refresh
  // 0, byte start option 0}.
  static void SendSelect(uint16_t channel) {
    struct {
      TaskMessage head;
      uint8_t body[4];
    } m = {{12, 0x1800, MSG_KIND_PLAIN}, {static_cast<uint8_t>(channel >> 8), static_cast<uint8_t>(channel), 0, 0}};
    sys_SendCopy(TASK_CP, &m.head);
  }
  // Selects the factory P25 channel (zone-channel entry 1) and waits until
  // the link holds it.
  void SelectP25Channel() {
    SendSelect(1);
    ASSERT_EQ(tk::RunUntil([] { return p25_LinkStateGet() == P25_LINK_ACTIVE; }, 2'000), KERN_RUN_CONDITION);
    tk::RunFor(50);
  }
};
