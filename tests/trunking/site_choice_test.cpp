// Signal monitor and site choice on a booted radio with a small channel
// table: the ranking against the current entry (ratings, levels, scores,
// hysteresis), the background history's rounds and means, the ranking
// report's bytes, and the level reports of the RF monitor.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/node_id.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_cp_services.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/hunt_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/trunking/table_kit.h"
#include "trunking/entry_tuning.h"
#include "trunking/site_choice.h"
#include "trunking/trk_channel_requests.h"

namespace {

std::vector<uint8_t> g_choice_report;  // the last 0x1CE9 after its 8-byte head
std::vector<uint32_t> g_choice_done;
struct ChoiceTaps {
  std::vector<std::string> calls;
  std::vector<std::string>* log = nullptr;
} g_choice_taps;

void ChoiceDone(uint32_t ok) { g_choice_done.push_back(ok); }

struct ChoiceEntry {
  uint32_t rating;
  int32_t value;  // the sample
  int32_t score;  // score 2 of the entry
};

class SiteChoiceTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TableKitRadio();
    g_choice_report.clear();
    g_choice_done.clear();
    g_choice_taps = {};
    Cp([] {
      // A move's tuning request stays the sequencer's current one (the
      // channel held by the event fan-out), so a move is an accepted tuning.
      trk_ChannelRequestInit();
      pers_EventFanoutTestSet(true, true);
      trk_SiteChoiceTestPowerUp();
      TableKitStart();
      HuntTapInto(g_choice_taps);
    });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == TRK_MSG_SITE_RANKING) g_choice_report.assign(b, b + n);
    });
  }
  void TearDown() override {
    pers_EventFanoutTestSet(false, false);
    pers_MessageTap(nullptr);
    trk_HuntTestSetInputTap(nullptr);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  // Entries 0.. as sites 10.. on channels 1-100..; entry 0 current.
  static void Table(const std::vector<ChoiceEntry>& entries) {
    Cp([&] {
      for (uint16_t i = 0; i < entries.size(); i++) {
        ASSERT_EQ(TableKitAdd(static_cast<uint16_t>(10 + i), static_cast<uint16_t>(100 + i), entries[i].rating), i);
        trk_SetEntryScore(i, 2, entries[i].score);
        trk_SetSample(i, entries[i].value);
      }
      trk_SetCurrentChannelEntry(0, 0);
    });
  }
  // The site the last report names as chosen, 0 when none.
  static uint16_t ChosenSite() {
    if (g_choice_report.size() < 44) return 0;
    const uint16_t position = static_cast<uint16_t>(g_choice_report[6] << 8 | g_choice_report[7]);
    if (position == 0xFFFF) return 0;
    return static_cast<uint16_t>(g_choice_report[8 + 6 * position] << 8 | g_choice_report[9 + 6 * position]);
  }
};

TEST_F(SiteChoiceTest, RankingAgainstTheCurrentEntry) {
  struct Case {
    const char* name;
    int32_t acceptance;
    std::vector<ChoiceEntry> entries;  // entry 0 is current
    bool result;
    uint16_t chosen;  // site, 0 none
  };
  const Case cases[] = {
      {"rating 0 replaces rating 1 up to 200 dB weaker", 5000, {{1, 900, 0}, {0, 2900, 0}}, true, 11},
      {"but not further", 5000, {{1, 900, 0}, {0, 2901, 0}}, true, 10},
      {"equal ratings: hysteresis stronger switches", 1100, {{2, 900, 0}, {2, 800, 0}}, true, 11},
      {"equal ratings: less stays", 1100, {{2, 900, 0}, {2, 801, 0}}, true, 10},
      {"rating 1 over 2 may be 5 dB weaker", 1100, {{2, 900, 0}, {1, 950, 0}}, true, 11},
      {"scores count on both sides", 1100, {{2, 900, 300}, {2, 1100, 0}}, true, 11},
      {"the best of several by bonus, level and score", 1100, {{3, 1000, 0}, {2, 800, 0}, {1, 850, 0}}, true,
       12},
      {"a current entry beyond acceptance leaves", 1100, {{0, 1200, 0}, {3, 1000, 0}}, true, 11},
      {"no acceptable candidate: stay", 1100, {{2, 900, 0}, {2, 1101, 0}}, true, 10},
      {"nothing acceptable", 1100, {{2, 1200, 0}, {2, 1101, 0}}, false, 0},
  };
  for (const Case& c : cases) {
    g_choice_report.clear();
    g_choice_done.clear();
    Cp([&] {
      trk_SiteChoiceTestPowerUp();
      trk_EntryTuningTestPowerUp();
      trk_NetworkTuningReset();  // the previous case's tuning forgotten
      trk_ChannelRequestInit();
      TableKitStart();
      trk_SiteChoiceTestEdit()->rssiAcceptance = c.acceptance;
    });
    Table(c.entries);
    bool result = false;
    Cp([&] { result = trk_ChooseSite(true, ChoiceDone); });
    tk::RunFor(10);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(ChosenSite(), c.chosen) << c.name;
    // Staying completes with 1 at once; a move completes when tuned.
    EXPECT_EQ(!g_choice_done.empty() && g_choice_done[0] == 1, c.chosen == 10) << c.name;
    EXPECT_EQ(trk_SiteChoiceTestEdit()->samples[0], TRK_NO_SAMPLE) << c.name << ": samples reset";
  }
}

TEST_F(SiteChoiceTest, BackgroundRoundsReportThenChooseFromMeans) {
  Table({{2, 0, 0}, {2, 0, 0}});
  // ChoiceEntry 0's mean is 1000 only when 0 does not count, entry 1's is 900 only
  // when 20000 and 0 do not count: the fourth round moves to entry 1.
  const int32_t rounds[4][2] = {{1000, 950}, {0, 0}, {1000, TRK_NO_SAMPLE}, {1000, 850}};
  for (uint32_t round = 0; round < 4; round++) {
    g_choice_done.clear();
    g_choice_report.clear();
    bool result = false;
    Cp([&] {
      trk_SetSample(0, rounds[round][0]);
      trk_SetSample(1, rounds[round][1]);
      result = trk_ChooseSite(false, ChoiceDone);
    });
    tk::RunFor(10);
    EXPECT_TRUE(result) << round;
    EXPECT_EQ(trk_HistoryFull(), round == 3) << round;
    EXPECT_FALSE(g_choice_report.empty()) << round << ": every round reports";
    if (round < 3) {
      EXPECT_EQ(g_choice_done, std::vector<uint32_t>{1}) << round << ": reported only";
      EXPECT_FALSE(trk_TuningInProgress()) << round;
    }
  }
  EXPECT_EQ(ChosenSite(), 11);
  EXPECT_TRUE(trk_TuningInProgress());
}

TEST_F(SiteChoiceTest, RankingReportBytes) {
  Table({{2, 950, 0}, {2, 800, 40}});
  Cp([] { (void)trk_ChooseSite(true, ChoiceDone); });
  tk::RunFor(10);
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  // ChoiceEntry 1 (site 11, 800) ranks first and is chosen; then entry 0 (site
  // 10, 950); the other four sort as "no sample" outside the table.
  std::vector<uint8_t> want = {n, p, n, p, 0, 2, 0, 0, 0, 11, 0, 1, 0x03, 0x20, 0, 10, 0, 1, 0x03, 0xB6};
  for (int k = 0; k < 4; k++) want.insert(want.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x4E, 0x20});
  EXPECT_EQ(g_choice_report, want);
  TrkRankingRecord ranking[TRK_RANKED_MAX];
  Cp([&] { trk_CopyRanking(ranking, TRK_RANKED_MAX); });
  EXPECT_EQ(ranking[0].site_id, 11);
  EXPECT_EQ(ranking[0].score_sum, 40);
  EXPECT_EQ(ranking[0].value, 800);
  tk::ClearLogs();
  Cp([&] { trk_CopyRanking(ranking, TRK_RANKED_MAX + 1); });
  EXPECT_TRUE(tk::Logged(TRK_LOG_RANKING_COUNT));
}

TEST_F(SiteChoiceTest, LevelReports) {
  Table({{2, TRK_NO_SAMPLE, 0}});
  int32_t level = 0;
  Cp([&] { EXPECT_FALSE(trk_GetLastLevel(&level)); });
  EXPECT_EQ(level, -TRK_LEVEL_START);
  // The monitor's time-out (code 3) carries no level.
  trk_LevelReported(-900, 1, 3);
  tk::RunFor(10);
  Cp([&] { EXPECT_FALSE(trk_GetLastLevel(&level)); });
  // A level in range: the current entry's sample and level follow.
  trk_LevelReported(-900, 1, 2);
  tk::RunFor(10);
  Cp([&] { EXPECT_TRUE(trk_GetLastLevel(&level)); });
  EXPECT_EQ(level, 900);
  EXPECT_EQ(trk_SiteChoiceTestEdit()->samples[0], 900);
  EXPECT_EQ(trk_GetEntryLevel(0), 900);
  EXPECT_TRUE(g_choice_taps.calls.empty());
  // Out of range on the control channel: the hunt loses the channel.
  Cp([] { trk_HuntTestSet(TRK_HUNT_ON_CONTROL, 0); });
  trk_LevelReported(-1150, 0, 0);
  tk::RunFor(10);
  EXPECT_EQ(g_choice_taps.calls, std::vector<std::string>{"trk_HuntControlChannelLost"});
}

}  // namespace
