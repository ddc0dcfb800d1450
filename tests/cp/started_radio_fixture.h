// A started radio on the factory codeplug (instance 1 as the test builds it)
// and the board models, with the PERS messages it hears recorded, and the
// selection of channel 0 up to a listening conventional machine.
#pragma once

#include <algorithm>
#include <vector>

#include "cp/channel/conv_machine.h"
#include "cp/core/cp_task.h"
#include "cp/network/network_context.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

class StartedRadioTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    Pers().clear();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    ASSERT_EQ(BuildInstanceOne(), 0u);
    tk::RunFor(200);
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) { Pers().push_back(id); });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    pers_CpStartSet(CP_MSG_START);
    tk::MachineTest::TearDown();
  }
  virtual uint32_t BuildInstanceOne() { return BuildCodeplugInstance(1, fc_FactoryInstance(1)); }

  static std::vector<uint16_t>& Pers() {
    static std::vector<uint16_t> ids;
    return ids;
  }
  static size_t PersCount(uint16_t id) { return static_cast<size_t>(std::count(Pers().begin(), Pers().end(), id)); }

  static void SelectChannelZero() {
    ASSERT_EQ(cp_CpStateGet(), 2u);
    struct {
      TaskMessage head;
      uint8_t body[4];
    } m = {{12, CP_MSG_CHANNEL_SELECT, MSG_KIND_PLAIN}, {0, 0, 0, 0}};
    sys_SendCopy(TASK_CP, &m.head);
    ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 2'000), KERN_RUN_CONDITION);
  }
};
