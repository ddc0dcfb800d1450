// Entry tuning, measurement list and quality log on a booted radio with a
// small channel table: tuning to the entry the radio is already on, a
// refused entry, the quality edges, the octet packers, the measurement list
// of the searchable entries, and the quality log record's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "cp/channel/phys_channel.h"
#include "drivers/structured_log_test_hooks.h"
#include "storage/flash_fs.h"
#include "drivers/structured_log.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/table_kit.h"
#include "trunking/entry_tuning.h"
#include "trunking/site_choice.h"
#include "trunking/trk_config.h"
#include "trunking/trk_quality.h"

namespace {

std::vector<uint32_t> g_tuning_done;
void TuningDone(uint32_t ok) { g_tuning_done.push_back(ok); }

class EntryTuningTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TableKitRadio();
    g_tuning_done.clear();
    Cp([] {
      trk_EntryTuningTestPowerUp();
      trk_SiteChoiceTestPowerUp();
      TableKitStart();
    });
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
};

TEST_F(EntryTuningTest, TuningToTheEntryTheRadioIsOnCompletesAtOnce) {
  Cp([] {
    ASSERT_EQ(TableKitAdd(10, 100), 0);
    cp_SetRxFrequency(trk_EntryRxFrequency(0));
    cp_SetTxFrequency(trk_EntryTxFrequency(0));
    cp_SetModemConfigIndex(1);
    EXPECT_TRUE(trk_TuneToEntry(0, TuningDone));
    EXPECT_FALSE(trk_TuningInProgress());
    EXPECT_TRUE(g_tuning_done.empty()) << "posted";
    EXPECT_FALSE(trk_TuneToEntry(1, TuningDone)) << "beyond the table";
  });
  tk::RunFor(10);
  EXPECT_EQ(g_tuning_done, std::vector<uint32_t>{1});
  // A completion without a tuning in progress is a broken invariant.
  EXPECT_FALSE(trk_TuningInProgress());
}

TEST_F(EntryTuningTest, QualityEdgeOncePerCrossing) {
  struct Step {
    uint16_t rate;
    bool traffic;
    bool edge;
  };
  const Step steps[] = {
      {TRK_QUALITY_UNKNOWN, false, false},
      {7000, false, false},
      {6999, false, true},  // falls to the threshold
      {5000, false, false},
      {9499, true, true},   // traffic keeps its own flag; 9499 counts as below
      {9000, true, false},
      {7000, false, false},
      {6000, false, true},  // fell again after rising above
      {9500, true, false},  // rose above: cleared
      {9499, true, true},
      {8000, false, false},
      {6999, false, true},
  };
  for (const Step& s : steps) {
    bool edge = false;
    Cp([&] { edge = trk_QosEdge(s.rate, s.traffic); });
    EXPECT_EQ(edge, s.edge) << s.rate << " traffic " << s.traffic;
  }
}

TEST_F(EntryTuningTest, OctetPackers) {
  uint16_t cells[3] = {0xAAAA, 0xBBBB, 0x00C5};
  trk_PackWacn(0xABCDE, cells);
  EXPECT_EQ(cells[0], 0xAB);
  EXPECT_EQ(cells[1], 0xCD);
  EXPECT_EQ(cells[2], 0xE5) << "low nibble kept";
  uint16_t sys[2] = {0x00A0, 0xFFFF};
  trk_PackSystemId(0x123, sys);
  EXPECT_EQ(sys[0], 0xA1) << "high nibble kept";
  EXPECT_EQ(sys[1], 0x23);
  uint16_t ch[2] = {};
  trk_PackChannel(0x1, 0x9C8, ch);
  EXPECT_EQ(ch[0], 0x19);
  EXPECT_EQ(ch[1], 0xC8);
  uint16_t op = 0;
  trk_PackOpcode(0x7F, &op, true);
  EXPECT_EQ(op, 0xFF);
  trk_PackOpcode(0x28, &op, false);
  EXPECT_EQ(op, 0xA8);
}

TEST_F(EntryTuningTest, MeasurementListOfTheSearchableEntries) {
  Cp([] {
    ASSERT_EQ(TableKitAdd(10, 100), 0);
    ASSERT_EQ(TableKitAdd(11, 101), 1);
    ASSERT_EQ(TableKitAdd(12, 102), 2);
    trk_SetSearchState(0, 3);
    trk_SetSearchState(2, 3);
    EXPECT_EQ(trk_FillMeasurementList(), 2u) << "the searchable entries";
  });
  const EntryTuningView* v = trk_EntryTuningTestEdit();
  EXPECT_EQ(v->list[0].rx_frequency, TableKitRxHz(100));
  EXPECT_EQ(v->list[0].enabled, 1);
  EXPECT_EQ(v->list[1].enabled, 0);
  EXPECT_EQ(v->list[2].enabled, 1);
  // A bare booted radio runs no channel: the sweep refuses the request.
  Cp([] { EXPECT_EQ(trk_MeasureCandidates(TuningDone), TRK_MEASURE_REFUSED); });
}

TEST_F(EntryTuningTest, QualityLogRecord) {
  log_SmlogTestReset();
  log_SmlogStart();
  ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_P25_TRUNK_QOS)->active != 0; }, 10'000),
            KERN_RUN_CONDITION);
  Cp([] {
    trk_ConfigSetOwnUnitId(0x123456);
    trk_SiteChoiceTestEdit()->lastLevel = -850;
    trk_SiteChoiceTestEdit()->levelValid = 1;
    cp_SetRxFrequency(452'500'000);
    trk_LogQos(2);
  });
  tk::RunFor(2'000);
  FsFile* f = nullptr;
  ASSERT_EQ(fs_Open(&f, LOG_SMLOG_P25_TRUNK_QOS.path), 0u);
  std::vector<uint8_t> bytes(fs_GetSize(f));
  ASSERT_EQ(fs_Read(f, 0, static_cast<uint32_t>(bytes.size()), bytes.data()), 0u);
  fs_Close(&f);
  // From the reason on (time and position vary): reason 2, unit, site and
  // RFSS of the current site, -850, the frequency, the decode rate, not in
  // service, not on traffic, an empty ranking.
  const uint16_t site = trk_SiteGetSiteId();
  const uint16_t rfss = trk_SiteGetRfssId();
  const uint16_t rate = trk_GetControlChannelRate();
  std::vector<uint8_t> want = {2,    0,    0x00, 0x12, 0x34, 0x56, static_cast<uint8_t>(site >> 8),
                               static_cast<uint8_t>(site), static_cast<uint8_t>(rfss >> 8),
                               static_cast<uint8_t>(rfss), 0xFC, 0xAE, 0x1A, 0xF8, 0x9A, 0x20,
                               static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate), 0, 0};
  want.resize(want.size() + 36, 0);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), want.begin(), want.end()), bytes.end());
}

}  // namespace
