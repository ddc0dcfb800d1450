// The trunking core in a whole radio on the factory codeplug, alternate
// state: the trunked channel's selection reaches the hunt with its network
// and channel, and the network change the hunt asks for tells the PERS task.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pers/core/pers_routing.h"
#include "tests/p25/alternate_fixture.h"
#include "trunking/trk_hunt_standins.h"
#include "trunking/trk_network_setup.h"

namespace {

std::vector<uint16_t> g_network_answers;

class TrunkingEndToEndTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    g_network_answers.clear();
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
      if (id == TRK_MSG_NETWORK_ACCEPTED || id == TRK_MSG_NETWORK_REFUSED) g_network_answers.push_back(id);
    });
    trk_HuntStandinsTestReset();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    AlternateStateTest::TearDown();
  }
};

TEST_F(TrunkingEndToEndTest, TrunkedSelectionReachesTheHuntAndItsNetworkChangeTellsPers) {
  SendSelect(2);  // the trunked channel
  tk::RunFor(50);
  const std::vector<std::string>& calls = trk_HuntStandinsFake()->calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "trk_HuntSelectChannel 2 2"), calls.end())
      << ::testing::PrintToString(calls);

  // The hunt's part: the network change of network 2.
  RunOnTask(TASK_CP, [] { trk_RequestNetworkChange(2); });
  tk::RunFor(20);
  EXPECT_EQ(g_network_answers, std::vector<uint16_t>{TRK_MSG_NETWORK_ACCEPTED});
}

}  // namespace
