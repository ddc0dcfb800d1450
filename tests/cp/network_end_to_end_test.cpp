// A started radio on the factory codeplug and the board models selects
// channel 0: the network context registers, the channel link builds and
// prepares the network record, the conventional machine tunes the receiver
// to the channel's receive frequency and reaches LISTENING through the
// record's hooks, and the PERS task hears that the channel runs.
#include "core/bitfield.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/cp_task.h"
#include "cp/network/network_context.h"
#include "pers/pers_task.h"
#include "platform/board/rf_fpga_model.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

std::vector<uint16_t> g_pers;

class NetworkEndToEnd : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    g_pers.clear();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(tk::RunUntil([] { return sys_TasksReleased() != 0; }, 10'000), KERN_RUN_CONDITION);
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    tk::RunFor(200);
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) { g_pers.push_back(id); });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    pers_CpStartSet(CP_MSG_START);
    tk::MachineTest::TearDown();
  }
};

TEST_F(NetworkEndToEnd, ChannelZeroReachesListening) {
  ASSERT_EQ(cp_CpStateGet(), 2u);
  struct {
    TaskMessage head;
    uint8_t body[4];
  } m = {{12, CP_MSG_CHANNEL_SELECT, MSG_KIND_PLAIN}, {0, 0, 0, 0}};
  sys_SendCopy(TASK_CP, &m.head);
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 2'000), KERN_RUN_CONDITION);
  EXPECT_EQ(board_RfFpgaRxFrequency(), 451'000'000);
  tk::RunFor(50);
  EXPECT_NE(std::find(g_pers.begin(), g_pers.end(), CP_EVT_CHANNEL_RUNNING), g_pers.end());
  EXPECT_NE(std::find(g_pers.begin(), g_pers.end(), CP_MSG_CHANNEL_REGISTERED), g_pers.end());
  EXPECT_EQ(cp_LastChannelGet(), 0u);
}

}  // namespace
