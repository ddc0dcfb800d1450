// Site list selection on the whole radio with the P25 site model: a list
// naming the model's control channel, an entry chosen as the site list
// screen posts it, and the radio locked on that channel with the name shown
// and the choice stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pers/core/pers_routing.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "tests/trunking/roaming_kit.h"
#include "trunking/operation_state.h"
#include "trunking/site_list.h"

namespace site_list_e2e {

std::vector<std::string> g_shown_names;

// Every network's list key is 4; record 0 names the model's control channel
// ({1, 200} of the factory plan: 452.5 MHz out, 457.5 MHz in) and the text
// node 3.
const FcInstance& ListInstance() {
  std::vector<FcValue> rows = {
      {0x1E800, 0, 4, nullptr, nullptr, 0},           {0x1E801, 0, 452'500'000, nullptr, nullptr, 0},
      {0x1E802, 0, 457'500'000, nullptr, nullptr, 0}, {0x1E803, 0, 2, nullptr, nullptr, 0},
      {0x1E804, 0, 5, nullptr, nullptr, 0},           {0x14900, 5, 0, "HILL SITE", nullptr, 0},
  };
  for (uint16_t n = 0; n < 3; ++n) rows.push_back({0x1E625, n, 4, nullptr, nullptr, 0});
  return RoamingKitInstanceWith({{0xE8, 1}, {0x49, 6}}, rows);  // node 5 past the factory's
}

class SiteListEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    ASSERT_EQ(BuildCodeplugInstance(1, ListInstance()), 0u);
    g_shown_names.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == TRK_MSG_SITE_LIST_NAME && n == TRK_SITE_LIST_NAME_BYTES - 8 && b[0] == 1)
        g_shown_names.emplace_back(reinterpret_cast<const char*>(b + 1));
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    RegisteredRadioTest::TearDown();
  }
};

TEST_F(SiteListEndToEnd, ChosenEntryLocksOnItsControlChannel) {
  Registered();
  RunOnTask(TASK_PERS, [] { trk_SiteListPostChooseEntry(0); });
  ASSERT_EQ(tk::RunUntil([] { return trk_SiteListTestView().state == TRK_SL_LOCKED; }, 5'000), KERN_RUN_CONDITION);
  tk::RunFor(500);
  RunOnTask(TASK_CP, [] {
    EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_LOCKED);
    EXPECT_EQ(trk_SiteListTestView().state, TRK_SL_LOCKED);
    EXPECT_EQ(trk_SiteListWantedRxFrequency(), 452'500'000u);
  });
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
  ASSERT_FALSE(g_shown_names.empty());
  EXPECT_EQ(g_shown_names.front(), "HILL SITE");
  uint8_t stored[TRK_SITE_LIST_VARIABLE_BYTES];
  ASSERT_TRUE(nv_Read(TRK_NV_SITE_LIST, stored, sizeof stored));
  EXPECT_EQ(trk_SiteListDecode(stored).chosen, 0u);
  EXPECT_EQ(trk_SiteListDecode(stored).history[0], 0u);
}

}  // namespace site_list_e2e
