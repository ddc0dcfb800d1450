// A whole radio registered on the P25 site model's control channel whose
// site announces a live secondary (backup) control channel: when the control
// channel falls silent the radio tries the list in order, finds the site on
// the secondary channel and stays in service there without a wider search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/board/dsp_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/operation_state.h"
#include "trunking/site_evaluation.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_site.h"

namespace {

constexpr p25model::Channel kSecondaryChannel = {1, 201};

class SecondaryChannelEndToEndTest : public RegisteredRadioTest {
 protected:
  void TearDown() override {
    RegisteredRadioTest::TearDown();
    board_RfFpgaClearAir();
    board_DspClearAnswers();  // and the level table
  }
  static uint32_t Operation() {
    uint32_t op = 0;
    RunOnTask(TASK_CP, [&op] { op = trk_GetTrunkingOperation(); });
    return op;
  }
};

TEST_F(SecondaryChannelEndToEndTest, SilentControlChannelMovesToTheLiveSecondary) {
  P25SiteScenario s = board_P25SiteDefaultScenario();
  s.secondary = {{kSecondaryChannel, 0x74}};  // a backup control channel
  s.secondary_live = true;
  board_P25SiteOn(s);
  const int64_t secondary = board_P25SiteRxHz(kSecondaryChannel);
  board_P25SiteLevelAt(secondary, -700);
  Registered();
  SiteEvaluationView v{};
  RunOnTask(TASK_CP, [&v] { v = trk_SiteEvaluationTestView(); });
  EXPECT_EQ(v.secondary[1], secondary) << "after the control channel itself";

  board_P25SiteTuningsClear();
  board_P25SiteSilenceAt(kRegCchHz, true);
  std::vector<uint32_t> operations = {Operation()};
  for (int i = 0; i < 1500; ++i) {
    tk::RunFor(10);
    const uint32_t op = Operation();
    if (op != operations.back()) operations.push_back(op);
  }
  EXPECT_EQ(operations, (std::vector<uint32_t>{TRK_OP_IDLE, TRK_OP_SECONDARY_CONTROL_CHANNEL, TRK_OP_IDLE}));
  // The model saw the checks in list order: the control channel itself
  // (slot 0, announced by its own status), silent, then the secondary.
  std::vector<int64_t> tuned;
  for (const P25SiteTuning& t : board_P25SiteTunings())
    if (tuned.empty() || std::llabs(tuned.back() - t.rx_hz) > 50) tuned.push_back(t.rx_hz);
  ASSERT_EQ(tuned.size(), 2u);
  EXPECT_NEAR(tuned[0], kRegCchHz, 50);
  EXPECT_NEAR(tuned[1], secondary, 50);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), secondary, 50);
  EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_ON_CONTROL);
  EXPECT_TRUE(trk_SiteIsKnown());
}

}  // namespace
