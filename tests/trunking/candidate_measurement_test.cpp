// The measurement of the channel table's candidates through the channel
// sweep, on a radio in trunked service on the site model's control channel
// (the trunked network's configuration applied, so the entries of its system
// are usable): the receiver visits the conventional scan members first, then
// the searchable entries, and the network starts again on the control
// channel; the entries' levels and activity scores come from what the
// receiver heard, and each member's result goes to the network scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/netscan/net_scan.h"
#include "cp/scan/channel_sweep.h"
#include "cp/scan/scan_list.h"
#include "platform/board/rf_fpga_model.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/site_choice.h"

namespace {

std::vector<uint32_t> g_measured;
void Measured(uint32_t ok) { g_measured.push_back(ok); }

struct MeasureCase {
  const char* name;
  bool scanning;  // a conventional scan list with the factory channels runs
};

class CandidateMeasurementTest : public RegisteredRadioTest, public testing::WithParamInterface<MeasureCase> {
 protected:
  // Entries added beside the site (index 0): 1 and 3 searchable, 2 not.
  static constexpr uint16_t kChannels[] = {0, 204, 208, 212};
  static constexpr uint32_t kMember0Hz = 451'000'000;  // factory zone-channel entries 0 and 1
  static constexpr uint32_t kMember1Hz = 452'000'000;
  static constexpr uint32_t kTrunkedMemberHz = 453'000'000;  // entry 2, the trunked one: never measured

  static uint32_t EntryHz(uint16_t i) { return 450'000'000 + kChannels[i] * 12'500; }

  void SetUp() override {
    RegisteredRadioTest::SetUp();
    Registered();
    // Its last request sent: the channel is free for a measurement.
    ASSERT_EQ(tk::RunUntil([] { return !cp_IsChannelModeBusy(); }, 2'000), KERN_RUN_CONDITION);
    g_measured.clear();
  }
};

TEST_P(CandidateMeasurementTest, MembersFirstThenTheSearchableEntries) {
  const MeasureCase& c = GetParam();
  RunOnTask(TASK_CP, [&] {
    for (uint16_t i = 1; i <= 3; ++i) {
      const uint16_t channel = static_cast<uint16_t>(1u << 12 | kChannels[i]);
      const StoredChannelEntry e{trk_ChannelKey(kRegWacn, kRegSystem), static_cast<uint16_t>(10 + i), 1, channel,
                                 channel, 0};
      ASSERT_EQ(trk_AddChannelEntry(e, trk_DefaultChannelRuntime()), i);
    }
    trk_SetSearchState(1, 3);
    trk_SetSearchState(3, 3);
    if (c.scanning) {
      ASSERT_EQ(cp_ScanListBuild(0, 2), 3u) << "entries 0 and 1, the selected 2 at home";
    }
    trk_SetScanMeasureAllowed(1);
    EXPECT_EQ(trk_FillMeasurementList(), 2u);
  });
  // What the receiver hears where: a carrier on entry 1 and member 1 only.
  board_RfFpgaSetAirAt(EntryHz(1), -700, true);
  board_RfFpgaSetAirAt(EntryHz(2), -600, true);
  board_RfFpgaSetAirAt(EntryHz(3), -900, false);
  board_RfFpgaSetAirAt(kMember0Hz, -1000, false);
  board_RfFpgaSetAirAt(kMember1Hz, -800, true);
  board_RfFpgaSetAirAt(kTrunkedMemberHz, -500, true);
  tk::ClearLogs();

  uint32_t answer = 99;
  RunOnTask(TASK_CP, [&] { answer = trk_MeasureCandidates(Measured); });
  ASSERT_EQ(answer, TRK_MEASURE_STARTED);
  // The receive frequencies in the order the receiver took them, until the
  // measurement's completion.
  std::vector<int64_t> visited;
  ASSERT_EQ(tk::RunUntil(
                [&] {
                  const int64_t f = board_RfFpgaRxFrequency();
                  if (visited.empty() || std::llabs(visited.back() - f) > 50) visited.push_back(f);
                  return !g_measured.empty();
                },
                15'000),
            KERN_RUN_CONDITION);
  EXPECT_EQ(g_measured, std::vector<uint32_t>{1});

  std::vector<int64_t> want = {kRegCchHz};
  if (c.scanning) want.insert(want.end(), {kMember0Hz, kMember1Hz});
  want.insert(want.end(), {EntryHz(1), EntryHz(3), kRegCchHz});
  std::vector<int64_t> rounded;
  for (int64_t f : visited) rounded.push_back((f + 500) / 1000 * 1000);
  EXPECT_EQ(rounded, want) << "members first, then the searchable entries, then back on the control channel";

  // The entries' levels (positive tenths of a dB), their samples, and score 1
  // 30 where the squelch stayed closed; entry 2 was not measured.
  struct Level {
    uint16_t entry;
    uint16_t level;
    int32_t score1;
  };
  for (const Level& l : {Level{1, 700, 0}, Level{3, 900, 30}}) {
    const ChannelRuntime r = trk_ChannelRuntimeTestGet(l.entry);
    EXPECT_EQ(r.level, l.level) << "entry " << l.entry;
    EXPECT_EQ(r.score[1], l.score1) << "entry " << l.entry;
    EXPECT_EQ(trk_SiteChoiceTestEdit()->samples[l.entry], l.level) << "entry " << l.entry;
  }
  EXPECT_EQ(trk_ChannelRuntimeTestGet(2).level, trk_DefaultChannelRuntime().level);

  // Each member's result went to the network scan (which samples none now,
  // so it notes a result for another member): the entry, valid, the level.
  const EntryTuningView* v = trk_EntryTuningTestEdit();
  std::vector<uint32_t> posted;
  for (const HalLogRecord& r : tk::Logs())
    if (r.line == PERS_LOG_NETSCAN_OTHER_MEMBER) posted.push_back(r.aux1);
  if (c.scanning) {
    EXPECT_EQ(posted, (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(v->members, 2u);
    EXPECT_EQ(v->memberResults[0].strength, -1000);
    EXPECT_EQ(v->memberResults[1].strength, -800);
  } else {
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(v->members, 0u);
  }
  // Back in service on the control channel.
  EXPECT_FALSE(cp_ChannelSweepActive());
  EXPECT_EQ(trk_HuntControlState(), TRK_CTL_IN_SERVICE);
}

INSTANTIATE_TEST_SUITE_P(ScanMembers, CandidateMeasurementTest,
                         testing::Values(MeasureCase{"WithoutScanMembers", false}, MeasureCase{"WithScanMembers", true}),
                         [](const testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

}  // namespace
