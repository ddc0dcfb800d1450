// Learning on the whole radio with the P25 site model: an empty trunked
// channel table, the system's frequency list naming the model's control
// channel (among frequencies where no site is), and detection not required.
// The first pass has no entry and tunes the fallback frequency; the radio
// learns there: it measures the list, tunes the strongest frequency, finds
// the site, goes in service and stores the learned entry (variable 75).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/board/dsp_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "storage/nv_store.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/site_list.h"

namespace learning_e2e {

// Frequencies where no site is.
constexpr uint32_t kNoSiteA = 453'750'000;
constexpr uint32_t kNoSiteB = 453'800'000;

class LearningEndToEnd : public RegisteredRadioTest {
 protected:
  void TearDown() override {
    RegisteredRadioTest::TearDown();
    board_RfFpgaClearAir();
    board_DspClearAnswers();  // and the level table
  }

  // Booted with an empty table, the model on with s, every network without
  // detection (0x1E606 = 1: the landed sweep never reports a control channel
  // heard) and the system's frequency list as given.
  static void EmptyTable(const P25SiteScenario& s, const std::vector<TrkSystemFrequency>& list) {
    std::vector<uint8_t> empty(TRK_CHANNEL_IMAGE_BYTES);
    trk_EncodeChannelImage(0, nullptr, empty.data());
    SeedTable(empty, TRK_NO_ENTRY);
    board_P25SiteOn(s);
    std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows;
    for (uint16_t n = 0; n < 3; ++n) rows[{0x1E606, n}] = 1;
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
    RunOnTask(TASK_CP, [&list] { trk_SiteListTestSetFrequencies(list.data(), static_cast<uint16_t>(list.size())); });
  }

  // Selected and run until in service; the operations passed through.
  static std::vector<uint32_t> SelectAndRunToService() {
    SelectTrunked();
    std::vector<uint32_t> ops;
    EXPECT_EQ(tk::RunUntil(
                  [&ops] {
                    const uint32_t op = trk_GetTrunkingOperation();
                    if (ops.empty() || ops.back() != op) ops.push_back(op);
                    return trk_HuntControlState() == TRK_CTL_IN_SERVICE;
                  },
                  30'000),
              KERN_RUN_CONDITION);
    return ops;
  }

  // The model's tuning log with repeats of one frequency merged.
  static std::vector<int64_t> Tuned() {
    std::vector<int64_t> tuned;
    for (const P25SiteTuning& t : board_P25SiteTunings())
      if (tuned.empty() || std::llabs(tuned.back() - t.rx_hz) > 50) tuned.push_back(t.rx_hz);
    return tuned;
  }

  // Variable 75 once it holds one entry.
  static std::vector<StoredChannelEntry> Stored() {
    std::array<uint8_t, TRK_CHANNEL_IMAGE_BYTES> image{};
    bool read = false;
    for (int tries = 0; tries < 50; ++tries) {
      RunOnTask(TASK_CP, [&] { read = nv_Read(TRK_NV_CHANNEL_TABLE, image.data(), TRK_CHANNEL_IMAGE_BYTES); });
      if (read && image[1] == 1) break;
      tk::RunFor(100);
    }
    uint16_t count = 0;
    StoredChannelEntry entries[TRK_CHANNEL_TABLE_MAX];
    if (!read || !trk_DecodeChannelImage(image.data(), &count, entries)) return {};
    return {entries, entries + count};
  }

  static uint32_t Fallback() {
    uint32_t hz = 0;
    RunOnTask(TASK_CP, [&hz] { hz = trk_GetDefaultFrequency(); });
    return hz;
  }
};

// The site's control channel is the strongest of three listed frequencies:
// measured in list order from the fallback frequency, the radio is back
// there for the network's start, then tunes the site directly and stays.
TEST_F(LearningEndToEnd, EmptyTableLearnsTheStrongestListedSite) {
  EmptyTable(board_P25SiteDefaultScenario(), {{kNoSiteA, kNoSiteA + 5'000'000, 0, 0},
                                              {kRegCchHz, kRegCchHz + 5'000'000, 0, 0},
                                              {kNoSiteB, kNoSiteB + 5'000'000, 0, 0}});
  board_RfFpgaSetAirAt(kNoSiteA, -900, false);
  board_RfFpgaSetAirAt(kNoSiteB, -1000, false);
  board_P25SiteLevelAt(kRegCchHz, -700);
  const int64_t fallback = Fallback();

  const std::vector<uint32_t> ops = SelectAndRunToService();
  EXPECT_NE(std::find(ops.begin(), ops.end(), TRK_OP_LEARNING), ops.end());
  EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_ON_CONTROL);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
  const std::vector<int64_t> want = {fallback, kNoSiteA, kRegCchHz, kNoSiteB, fallback, kRegCchHz};
  const std::vector<int64_t> tuned = Tuned();
  ASSERT_EQ(tuned.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(tuned[i], want[i], 50) << "tuning " << i;

  // The learned entry: the site on channel {1, 200} both ways.
  const std::vector<StoredChannelEntry> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].key, trk_ChannelKey(kRegWacn, kRegSystem));
  EXPECT_EQ(stored[0].rxChannel, 0x10C8);
  EXPECT_EQ(stored[0].txChannel, 0x10C8);
}

// The site on the fallback frequency and the list naming it: the radio
// measures it where it already listens and learns the site there.
TEST_F(LearningEndToEnd, ListNamingTheFallbackFrequencyLearnsTheSiteThere) {
  const P25SiteScenario site = board_P25SiteFallbackScenario();
  const uint32_t fallback = Fallback();
  EmptyTable(site, {{fallback, fallback + 5'000'000, 0, 0}});
  ASSERT_EQ(board_P25SiteRxHz(site.control), fallback);
  board_P25SiteLevelAt(fallback, -700);

  const std::vector<uint32_t> ops = SelectAndRunToService();
  EXPECT_NE(std::find(ops.begin(), ops.end(), TRK_OP_LEARNING), ops.end());
  EXPECT_NEAR(board_RfFpgaRxFrequency(), fallback, 50);
  for (int64_t hz : Tuned()) EXPECT_NEAR(hz, fallback, 50);
  const std::vector<StoredChannelEntry> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].key, trk_ChannelKey(kRegWacn, kRegSystem));
  EXPECT_EQ(stored[0].site, site.site);
  EXPECT_EQ(stored[0].rxChannel, 0x2000);
}

}  // namespace learning_e2e
