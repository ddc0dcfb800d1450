// Trunked channel table on a booted radio and the virtual clock: the bytes
// of persistent variables 75 and 74 (default image, a learned entry, a
// replacement), the load's refusal of a damaged count, aging of marks,
// states and priorities, score decay, level updates, decode quality, the
// search-state limit, key matching and the full-table replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/bitfield.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "core/time_base.h"
#include "storage/nv_store.h"
#include "tests/storage/nv_preset.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/channel_table.h"
#include "trunking/operation_state.h"
#include "trunking/site_evaluation.h"
#include "trunking/hunt_controller.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"

namespace channel_table_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWacn = 0xBEE00;
constexpr uint16_t kSys = 0x123;
constexpr uint16_t kOtherSys = 0x456;
// Identifiers 1 and 2: 451 MHz, 12.5 kHz apart, transmit 5 MHz above (in
// the factory band 380..470 MHz); identifier 3 lies above the band.
constexpr IdenEntry kPlan = {451'000'000, 456'000'000, 12'500, 1};
constexpr IdenEntry kHighPlan = {851'000'000, 806'000'000, 12'500, 1};

uint32_t Rx(uint16_t number) { return 451'000'000 + number * 12'500u; }
uint32_t NowMs() { return static_cast<uint32_t>(sys_NowMs()); }

uint32_t LearnSite(const SiteRecord& r) { return trk_LearnChannelEntry(&r); }

SiteRecord Site(uint16_t site, uint16_t channel, uint16_t sys = kSys, uint16_t serviceClass = 0x70,
                uint8_t identifier = 1) {
  SiteRecord r{};
  r.wacn = kWacn;
  r.systemId = sys;
  r.rfssId = 2;
  r.siteId = site;
  r.serviceClass = serviceClass;
  r.channelT = r.channelR = {identifier, channel};
  return r;
}

Bytes Variable(uint16_t index) {
  Bytes b(nv_RecordSize(index));
  (void)nv_Read(index, b.data(), static_cast<uint16_t>(b.size()));
  return b;
}

RoamingParameters& Params() { return *const_cast<RoamingParameters*>(trk_GetRoamingParameters()); }

class ChannelTableTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    // The band limits (380..470 MHz) of the factory's instance 0.
    ASSERT_EQ(BuildCodeplugInstance(0, fc_FactoryInstance(0)), 0u);
    RunOnTask(TASK_IO_HI, [] { iotxrx_BandTestReset(); });
    Cp([] {
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = 3;
      trk_NetworkSetupTestSetHome({kWacn, kSys, 1, 0});
      for (uint16_t sys : {kSys, kOtherSys}) {
        trk_IdenStore(kPlan, 1, sys, kWacn);
        trk_IdenStore(kPlan, 2, sys, kWacn);
        trk_IdenStore(kHighPlan, 3, sys, kWacn);
      }
      trk_ChannelTableLoad();
      trk_ChannelTableReset();
      Params() = {};
    });
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  // n sites 1..n of the home system on channels 1..n (site i on channel i).
  static void Learn(uint16_t n) {
    for (uint16_t i = 1; i <= n; ++i) ASSERT_EQ(LearnSite(Site(i, i)), 1u);
  }
  static ChannelRuntime Rt(uint16_t i) { return trk_ChannelRuntimeTestGet(i); }
  static void Edit(uint16_t i, const std::function<void(ChannelRuntime&)>& fn) {
    ChannelRuntime r = trk_ChannelRuntimeTestGet(i);
    fn(r);
    trk_ChannelRuntimeTestSet(i, r);
  }
};

TEST_F(ChannelTableTest, StoredBytesOfTheDefaultALearnedEntryAndTheCurrentEntry) {
  Cp([] {
    // Default image: count 0, 70 blanks of twelve 0xFF and a zero type.
    const Bytes image = Variable(TRK_NV_CHANNEL_TABLE);
    ASSERT_EQ(image.size(), 1124u);
    Bytes want(1124, 0);
    for (uint32_t i = 0; i < 70; ++i) std::memset(&want[4 + 16 * i], 0xFF, 12);
    EXPECT_EQ(image, want);
    EXPECT_EQ(Variable(TRK_NV_CURRENT_ENTRY), (Bytes{0xFF, 0xFF}));

    // Site 3, RFSS 2, channel {1, 10} both ways, type 1 (class bit 0).
    SiteRecord s = Site(3, 10, kSys, 0x71);
    ASSERT_EQ(trk_LearnChannelEntry(&s), 1u);
    const Bytes learned = Variable(TRK_NV_CHANNEL_TABLE);
    EXPECT_EQ(Bytes(learned.begin(), learned.begin() + 20),
              (Bytes{0x00, 0x01, 0x00, 0x00, 0xBE, 0xE0, 0x01, 0x23, 0x00, 0x03, 0x00, 0x02, 0x10, 0x0A, 0x10, 0x0A,
                     0x00, 0x00, 0x00, 0x01}));
    // An explicit inbound channel and an override site (type 2).
    s = Site(4, 11, kSys, 0x100);
    s.explicitChannels = 1;
    s.channelR = {2, 300};
    ASSERT_EQ(trk_LearnChannelEntry(&s), 1u);
    const Bytes second = Variable(TRK_NV_CHANNEL_TABLE);
    EXPECT_EQ(Bytes(second.begin() + 20, second.begin() + 36),
              (Bytes{0xBE, 0xE0, 0x01, 0x23, 0x00, 0x04, 0x00, 0x02, 0x21, 0x2C, 0x10, 0x0B, 0x00, 0x00, 0x00, 0x02}));
    EXPECT_EQ(trk_EntryTxFrequency(1), 451'000'000u + 300 * 12'500u) << "the inbound channel's own frequency";
    EXPECT_EQ(trk_EntryTxFrequency(0), 456'000'000u + 10 * 12'500u) << "the receive channel's transmit offset";

    trk_RecordAcquisition(kWacn, kSys, 2, 4, 0);
    EXPECT_EQ(Variable(TRK_NV_CURRENT_ENTRY), (Bytes{0x00, 0x01}));
    EXPECT_EQ(trk_CurrentChannelEntry(), 1u);
    const TrunkedChannelEntry e = trk_GetChannelTableEntry(1);
    EXPECT_EQ(e.system_id, kSys);
    EXPECT_EQ(e.wacn, kWacn);
    EXPECT_EQ(e.site, 4u);
    EXPECT_EQ(e.tx_identifier, 2u);
    EXPECT_EQ(e.tx_number, 300u);
    EXPECT_EQ(e.rx_number, 11u);
    EXPECT_EQ(e.valid, 1u);
    EXPECT_EQ(e.is_current, 1u);
    EXPECT_EQ(e.uses, 0u);
    EXPECT_EQ(e.cch_type, 2u);
    EXPECT_EQ(trk_GetChannelTableEntry(2).valid, 1u) << "the expanded form is always valid";
  });
}

// A learned site: unchanged sites are left alone, changed channels are
// stored and clear the timed marks, out-of-band sites change nothing.
TEST_F(ChannelTableTest, LearningKeepsChangesAndRefusesSitesOutsideTheBand) {
  Cp([] {
    Learn(2);
    trk_MarkEntry(0, 2);
    ASSERT_EQ(LearnSite(Site(1, 1)), 1u);
    EXPECT_EQ(trk_GetEntryMark(0), 2u) << "an unchanged site keeps its mark";
    ASSERT_EQ(LearnSite(Site(1, 5)), 1u);
    EXPECT_EQ(trk_GetEntryMark(0), 0u);
    EXPECT_EQ(trk_EntryRxFrequency(0), Rx(5));
    EXPECT_EQ(trk_ChannelTableCount(), 2u);

    const Bytes before = Variable(TRK_NV_CHANNEL_TABLE);
    EXPECT_EQ(LearnSite(Site(9, 10, kSys, 0x70, 3)), 0u);
    SiteRecord tx_out = Site(9, 10);
    tx_out.explicitChannels = 1;
    tx_out.channelR = {3, 10};
    EXPECT_EQ(trk_LearnChannelEntry(&tx_out), 0u);
    EXPECT_EQ(LearnSite(Site(2, 20, kSys, 0x70, 3)), 0u) << "a known site moved out of the band";
    EXPECT_EQ(trk_ChannelTableCount(), 2u);
    EXPECT_EQ(trk_EntryRxFrequency(1), Rx(2));
    EXPECT_EQ(Variable(TRK_NV_CHANNEL_TABLE), before);
  });
}

// A stored count above 70 is damage: refused like an unreadable variable,
// logged, the radio keeps running on the default image. A stored current
// entry at or beyond the count is none.
TEST_F(ChannelTableTest, LoadRefusesADamagedCountAndACurrentEntryBeyondIt) {
  struct Case {
    const char* what;
    uint16_t count;
    uint16_t current;
    uint16_t want_count;
    uint16_t want_current;
    bool logged;
  };
  const Case cases[] = {
      {"count 71", 71, 0, 0, TRK_NO_ENTRY, true},
      {"count 0xFFFF", 0xFFFF, 0, 0, TRK_NO_ENTRY, true},
      {"count 70", 70, 69, 70, 69, false},
      {"current at the count", 2, 2, 2, TRK_NO_ENTRY, false},
      {"current below the count", 2, 1, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tk::ClearLogs();
    Cp([&c] {
      uint8_t image[TRK_CHANNEL_IMAGE_BYTES] = {};
      std::vector<StoredChannelEntry> entries(70);
      for (uint16_t i = 0; i < 70; ++i) entries[i] = {trk_ChannelKey(kWacn, kSys), i, 2, 0x1001, 0x1001, 0};
      trk_EncodeChannelImage(70, entries.data(), image);
      sys_PutBe16(image, c.count);
      uint8_t current[2];
      trk_EncodeCurrentEntry(c.current, current);
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(TRK_NV_CHANNEL_TABLE, image, sizeof image);
      nv_Write(TRK_NV_CURRENT_ENTRY, current, sizeof current);
      nv_EndUpdate(nullptr);
      trk_ChannelTableTestPowerUp();
      trk_ChannelTableLoad();
      const TrkChannelTableView v = trk_ChannelTableTestView();
      EXPECT_EQ(v.count, c.want_count);
      EXPECT_EQ(v.current, c.want_current);
      EXPECT_TRUE(v.agingRunning);
    });
    EXPECT_EQ(tk::Logged(TRK_LOG_CHANNEL_IMAGE_COUNT), c.logged);
  }
}

// Aging, one pass at a time: marks expire after their lifetime, failed
// states come back after T = 300000 x failed + 7200000 (fast: 43000 x failed
// + 180000), type 2 entries after 120000, and the effective priority follows
// the announced one after 300000 (fast change: 60000).
TEST_F(ChannelTableTest, AgingByMarkStateAndPriority) {
  struct Case {
    const char* what;
    uint32_t mark;
    uint32_t avoid;      // avoidUntil of mark 4
    uint32_t control;    // control state
    uint32_t failed;     // failedAtChange
    uint32_t cch_type;   // entry 0's type
    bool fast_aging;     // the table's fast aging
    bool fast_priority;  // the roaming parameters' fast change
    uint32_t age;        // ms since changedAt
    uint32_t want_mark, want_control, want_effective;
  };
  const Case cases[] = {
      {"mark 2 at 60000", 2, 0, 8, 0, 0, false, false, 60000, 2, 8, 3},
      {"mark 2 after 60000", 2, 0, 8, 0, 0, false, false, 60001, 0, 8, 3},
      {"mark 3 after 120000", 3, 0, 8, 0, 0, false, false, 120001, 0, 8, 3},
      {"mark 7 at 120000", 7, 0, 8, 0, 0, false, false, 120000, 7, 8, 3},
      {"mark 5 after 3000", 5, 0, 8, 0, 0, false, false, 3001, 0, 8, 3},
      {"mark 6 at 3000", 6, 0, 8, 0, 0, false, false, 3000, 6, 8, 3},
      {"mark 4 within its lifetime", 4, 90000, 8, 0, 0, false, false, 90000, 4, 8, 3},
      {"mark 4 after its lifetime", 4, 90000, 8, 0, 0, false, false, 90001, 0, 8, 3},
      {"mark 1 kept", 1, 0, 8, 0, 0, false, false, 10'000'000, 1, 8, 2},
      {"failed with three others, before T", 0, 0, 2, 3, 0, false, false, 8'100'000, 0, 2, 2},
      {"failed with three others, after T", 0, 0, 2, 3, 0, false, false, 8'100'001, 0, 8, 2},
      {"state 4 after T", 0, 0, 4, 3, 0, false, false, 8'100'001, 0, 8, 2},
      {"fast aging, before T", 0, 0, 2, 3, 0, true, false, 309'000, 0, 2, 2},
      {"fast aging, after T", 0, 0, 2, 3, 0, true, false, 309'001, 0, 8, 2},
      {"type 2 in state 2 after 120000", 0, 0, 2, 3, 2, false, false, 120'001, 0, 8, 3},
      {"type 2 in state 4 waits for T", 0, 0, 4, 3, 2, false, false, 120'001, 0, 4, 3},
      {"priority at 300000", 0, 0, 8, 0, 0, false, false, 300'000, 0, 8, 3},
      {"priority after 60000, fast change", 0, 0, 8, 0, 0, false, true, 60'001, 0, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_ChannelTableTestPowerUp();
      trk_ChannelTableLoad();
      trk_ChannelTableReset();
      Params().fastPriorityChange = c.fast_priority ? 1 : 0;
      if (c.fast_aging) trk_ChannelTableFastAging();
      ASSERT_EQ(LearnSite(Site(1, 1, kSys, c.cch_type == 2 ? 0x100 : 0x70)), 1u);
      ChannelRuntime r = Rt(0);
      r.mark = c.mark;
      r.avoidUntil = c.avoid;
      r.controlState = c.control;
      r.failedAtChange = c.failed;
      r.announcedPriority = 2;
      r.effectivePriority = 3;
      r.changedAt = NowMs() - c.age;
      trk_ChannelRuntimeTestSet(0, r);
      trk_ChannelTableAge();
      EXPECT_EQ(Rt(0).mark, c.want_mark);
      EXPECT_EQ(Rt(0).controlState, c.want_control);
      EXPECT_EQ(Rt(0).effectivePriority, c.want_effective);
    });
  }
}

// Mark 4's lifetime: 120000, or a random 60000..120000 with flags bit 2.
// Kinds 2 and 5 set score 0 to 1000; entries being tried are not marked.
TEST_F(ChannelTableTest, MarksTheirScoresLifetimesAndTheEntriesTheySkip) {
  Cp([] {
    Learn(3);
    trk_MarkEntry(0, 4);
    EXPECT_EQ(Rt(0).avoidUntil, 120000u);
    Params().flags = 4;
    for (int i = 0; i < 20; ++i) {
      trk_MarkEntry(1, 4);
      EXPECT_GE(Rt(1).avoidUntil, 60000u);
      EXPECT_LE(Rt(1).avoidUntil, 120000u);
    }
    trk_MarkEntry(2, 2);
    EXPECT_EQ(Rt(2).mark, 2u);
    EXPECT_EQ(Rt(2).score[0], 1000);
    EXPECT_EQ(trk_GetEntryPriority(2), 3u) << "kind 2 rates the entry 3";
    trk_SetControlState(1, 1);
    trk_MarkEntry(1, 5);
    EXPECT_EQ(Rt(1).mark, 4u) << "an entry being tried keeps its mark";
  });
}

// A failed state marks the other entries on the same receive frequency 7 and
// counts into failedCount; leaving it releases them.
TEST_F(ChannelTableTest, FailedStatesMarkCompanionsOnTheFrequency) {
  Cp([] {
    ASSERT_EQ(LearnSite(Site(1, 1)), 1u);
    ASSERT_EQ(LearnSite(Site(2, 1)), 1u);
    ASSERT_EQ(LearnSite(Site(3, 2)), 1u);
    trk_SetControlState(0, 2);
    EXPECT_EQ(Rt(1).mark, 7u);
    EXPECT_EQ(Rt(2).mark, 0u);
    trk_SetSecondaryState(2, 4);
    EXPECT_EQ(trk_ChannelTableTestView().failedCount, 2u);
    trk_SetControlState(1, 2);
    EXPECT_EQ(Rt(1).failedAtChange, 2u);
    trk_SetControlState(0, 0);
    EXPECT_EQ(Rt(1).mark, 0u);
    EXPECT_EQ(trk_ChannelTableTestView().failedCount, 2u);
    EXPECT_FALSE(trk_ControlStateUsable(1));
    EXPECT_TRUE(trk_ControlStateUsableByKey(1, 2, kSys, kWacn));
  });
}

// Scores move towards 0 by 16, 3 and 7 each second; the timer is deleted
// once every score is 0.
TEST_F(ChannelTableTest, ScoreDecayAndItsTimer) {
  Cp([] {
    Learn(2);
    trk_SetEntryScore(0, 0, 40);
    trk_SetEntryScore(0, 1, -5);
    trk_SetEntryScore(1, 2, 20);
    EXPECT_TRUE(trk_ChannelTableTestView().decayRunning);
  });
  tk::RunFor(1'020);  // a timer expires one tick after its time
  Cp([] {
    EXPECT_EQ(Rt(0).score[0], 24);
    EXPECT_EQ(Rt(0).score[1], -2);
    EXPECT_EQ(Rt(1).score[2], 13);
  });
  tk::RunFor(2'000);
  Cp([] {
    EXPECT_EQ(Rt(0).score[0], 0) << "8 is within one step";
    EXPECT_EQ(Rt(0).score[1], 0);
    EXPECT_EQ(Rt(1).score[2], 0);
    EXPECT_TRUE(trk_ChannelTableTestView().decayRunning) << "deleted by the next pass that changes nothing";
  });
  tk::RunFor(1'000);
  Cp([] { EXPECT_FALSE(trk_ChannelTableTestView().decayRunning); });
}

TEST_F(ChannelTableTest, LevelUpdates) {
  struct Case {
    const char* what;
    uint32_t mark;
    int32_t score0;
    uint16_t stored, level;
    uint16_t want_level;
    uint32_t want_mark;
    int32_t want_score0;
  };
  const Case cases[] = {
      {"plain update, weaker", 0, 0, 900, 1000, 1000, 0, 0},
      {"mark 4, 150 stronger: kept", 4, 0, 1000, 850, 1000, 4, 0},
      {"mark 4, 151 stronger: released", 4, 0, 1000, 849, 849, 0, 0},
      {"score above 300, not stronger: kept", 0, 400, 1000, 950, 1000, 0, 400},
      {"score above 300, stronger: halved", 0, 400, 1000, 800, 800, 0, 200},
      {"score 300: plain", 0, 300, 1000, 990, 990, 0, 300},
      {"no level yet", 4, 0, 9999, 1200, 1200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_ChannelTableReset();
      Learn(1);
      Edit(0, [&c](ChannelRuntime& r) {
        r.mark = c.mark;
        r.score[0] = c.score0;
        r.level = c.stored;
      });
      trk_UpdateEntryLevel(0, c.level);
      EXPECT_EQ(Rt(0).level, c.want_level);
      EXPECT_EQ(Rt(0).mark, c.want_mark);
      EXPECT_EQ(Rt(0).score[0], c.want_score0);
    });
  }
}

// Decode quality on the current frequency: failure = (10000 - rate) / 10
// raises score 0 at rate 9499 or less; a full window lowers it to failure +
// 20; a failure above the threshold is a lost channel, else a rate of 7999
// or less shortens the background evaluation.
TEST_F(ChannelTableTest, DecodeQualityScoresAndTheirConsequences) {
  struct Case {
    const char* what;
    int32_t threshold;  // as set (x 10)
    uint32_t rate;
    uint8_t full;
    int32_t score0;
    int32_t want_score0;
    bool lost, shortened;
  };
  const Case cases[] = {
      {"threshold unset", 0, 5000, 1, 0, 0, false, false},
      {"poor rate raises", 3000, 9000, 0, 0, 100, false, false},
      {"9500 does not raise", 3000, 9500, 0, 0, 0, false, false},
      {"good rate, window not full", 3000, 9900, 0, 200, 200, false, false},
      {"good rate, window full", 3000, 9900, 1, 200, 30, false, false},
      {"failure above the threshold", 3000, 6000, 0, 0, 400, true, false},
      {"7999 shortens", 3000, 7999, 0, 0, 200, false, true},
      {"8000 does not", 3000, 8000, 0, 0, 200, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      trk_ChannelTableReset();
      Learn(2);
      cp_SetRxFrequency(Rx(1));
      trk_SetDecodeThreshold(c.threshold);
      Edit(0, [&c](ChannelRuntime& r) { r.score[0] = c.score0; });
      trk_HuntTestEdit()->state = 8;
      // The background evaluation due in 10 s: a shortening leaves 4 s.
      trk_OperationTestSet(TRK_OP_BACKGROUND);
      trk_StopSiteEvaluation();
      trk_RoamingParametersTestEdit()->firstEvaluationMs = 10000;
      trk_StartSiteEvaluation();
      trk_UpdateQualityScores(c.rate, c.full);
      EXPECT_EQ(Rt(0).score[0], c.want_score0);
      EXPECT_EQ(Rt(1).score[0], 0) << "another frequency";
      EXPECT_NEAR(trk_EvaluationTestRemainingMs(), c.shortened ? 4000 : 10000, 20);
      trk_StopSiteEvaluation();
      trk_OperationTestSet(TRK_OP_IDLE);
      EXPECT_EQ(trk_HuntTestEdit()->state != 8, c.lost) << "the hunt's channel-lost input";
    });
  }
  Cp([] {
    trk_SetDecodeThreshold(3200);
    EXPECT_EQ(trk_DecodeScoreLimit(), 0);
    trk_SetDecodeThreshold(3210);
    EXPECT_EQ(trk_DecodeScoreLimit(), 1);
  });
}

// At most 16 entries search: the seventeenth demotes the lowest entry in
// state 2 (none in state 1 is touched).
TEST_F(ChannelTableTest, SeventeenthSearchingEntryDemotesTheLowestTried) {
  Cp([] {
    Learn(20);
    trk_SetSearchState(0, 1);
    for (uint16_t i = 1; i < 16; ++i) trk_SetSearchState(i, 2);
    EXPECT_EQ(trk_SearchingCount(), 16u);
    trk_SetSearchState(17, 1);
    EXPECT_EQ(trk_SearchingCount(), 16u);
    EXPECT_EQ(trk_GetEntrySearchState(0), 1u);
    EXPECT_EQ(trk_GetEntrySearchState(1), 0u);
    EXPECT_EQ(trk_GetEntrySearchState(2), 2u);
    EXPECT_EQ(trk_GetEntrySearchState(17), 1u);
    trk_SetSearchState(2, 3);
    EXPECT_EQ(trk_SearchingCount(), 15u);
  });
}

// A key with System ID 0 and WACN 0 matches the first entry with the same
// Site and RFSS, whatever its system; the last hit is tried first.
TEST_F(ChannelTableTest, KeyZeroMatchesAnySystem) {
  Cp([] {
    ASSERT_EQ(LearnSite(Site(5, 1, kOtherSys)), 1u);
    ASSERT_EQ(LearnSite(Site(5, 2)), 1u);
    EXPECT_EQ(trk_FindChannelEntry(5, 2, kSys, kWacn), 1u);
    EXPECT_EQ(trk_FindChannelEntry(5, 2, 0, 0), 1u) << "the last hit first";
    trk_ChannelTableTestPowerUp();
    trk_ChannelTableLoad();
    EXPECT_EQ(trk_FindChannelEntry(5, 2, 0, 0), 0u);
    EXPECT_EQ(trk_FindChannelEntry(5, 3, 0, 0), TRK_NO_ENTRY);
    EXPECT_EQ(trk_FindChannelEntry(5, 2, 0x124, kWacn), TRK_NO_ENTRY);
    EXPECT_EQ(trk_RatingByKey(5, 2, kOtherSys, kWacn), 4u) << "a system not acceptable";
    EXPECT_EQ(trk_RatingByKey(5, 2, kSys, kWacn), 2u);
  });
}

// The full table: removable entries (blank key, mark 0, a frequency outside
// the band) go first; else the never-changed ones; else only the current
// entry survives (both variables written); with no current entry the table
// is empty.
TEST_F(ChannelTableTest, FullTableReplacement) {
  struct Case {
    const char* what;
    std::function<void()> prepare;  // on a table of 70 acquired (mark 1), changed entries
    uint16_t want_count;            // after the 71st site was added
    uint16_t want_current;
    uint16_t want_new;  // index of the new site
  };
  const auto all = [](const std::function<void(uint16_t, ChannelRuntime&)>& fn) {
    for (uint16_t i = 0; i < 70; ++i) Edit(i, [&](ChannelRuntime& r) { fn(i, r); });
  };
  const Case cases[] = {
      {"two with mark 0", [&] { all([](uint16_t i, ChannelRuntime& r) { r.mark = (i == 3 || i == 40) ? 0 : 1; }); },
       69, 66, 68},
      {"three never changed",
       [&] { all([](uint16_t i, ChannelRuntime& r) { r.changedAt = (i % 30 == 0) ? 0 : 5; }); }, 68, 65, 67},
      {"all changed: the current entry survives", [] {}, 2, 0, 1},
      {"all changed, no current entry", [] { trk_ClearCurrentChannelEntry(); }, 1, TRK_NO_ENTRY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c, &all] {
      trk_ChannelTableReset();
      Learn(70);
      all([](uint16_t, ChannelRuntime& r) {
        r.mark = 1;
        r.changedAt = 5;
      });
      trk_SetCurrentChannelEntry(68, 1);
      c.prepare();
      ASSERT_EQ(LearnSite(Site(100, 100)), 1u);
      const TrkChannelTableView v = trk_ChannelTableTestView();
      EXPECT_EQ(v.count, c.want_count);
      EXPECT_EQ(v.current, c.want_current);
      EXPECT_EQ(trk_GetEntrySiteId(c.want_new), 100u);
      if (c.want_current != TRK_NO_ENTRY) {
        EXPECT_EQ(trk_GetEntrySiteId(c.want_current), 69u) << "site 69 kept";
      }
      const Bytes image = Variable(TRK_NV_CHANNEL_TABLE);
      EXPECT_EQ(sys_GetBe16(image.data()), c.want_count);
      EXPECT_EQ(Bytes(image.begin() + 4 + 16 * c.want_count, image.begin() + 16 + 16 * c.want_count), Bytes(12, 0xFF))
          << "the freed slots hold the blank";
      EXPECT_EQ(Variable(TRK_NV_CURRENT_ENTRY), (Bytes{static_cast<uint8_t>(c.want_current >> 8),
                                                       static_cast<uint8_t>(c.want_current & 0xFF)}));
    });
  }
}

// Usable entries, the first usable one, and the acquisition records.
TEST_F(ChannelTableTest, UsableEntriesAndAcquisitions) {
  Cp([] {
    ASSERT_EQ(LearnSite(Site(1, 1, kSys, 0x100)), 1u);  // type 2
    ASSERT_EQ(LearnSite(Site(2, 2, kOtherSys)), 1u);    // not acceptable
    ASSERT_EQ(LearnSite(Site(3, 3)), 1u);
    ASSERT_EQ(LearnSite(Site(4, 4)), 1u);
    trk_MarkEntry(2, 6);
    uint16_t first = TRK_NO_ENTRY;
    ASSERT_TRUE(trk_FirstUsableEntry(&first));
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(trk_SelectUsableEntries(), 1u);
    EXPECT_EQ(trk_GetEntrySearchState(3), 3u);
    EXPECT_EQ(trk_EntryRating(1), 4u);
    EXPECT_EQ(trk_EntryRating(70), 2u);

    trk_RecordAcquisition(kWacn, kSys, 2, 4, 0);
    EXPECT_EQ(trk_CurrentChannelEntry(), 3u);
    EXPECT_FALSE(trk_IsLastAcquisitionConfirmed(4, 2, kSys, kWacn));
    trk_RecordSecondaryAcquisition(kWacn, kSys, 2, 4, 0);
    EXPECT_TRUE(trk_IsLastAcquisitionConfirmed(4, 2, kSys, kWacn));
    trk_SetSearchState(0, 1);
    trk_AdvanceSearchStates();  // confirmed: states 1 become 2, 2 and 3 become 0
    EXPECT_EQ(trk_GetEntrySearchState(0), 2u);
    EXPECT_EQ(trk_GetEntrySearchState(3), 0u);
    EXPECT_FALSE(trk_IsLastAcquisitionConfirmed(4, 2, kSys, kWacn)) << "emptied";
  });
}

// A table seeded into the NOR image before a boot is what the next boot
// loads.
TEST_F(ChannelTableTest, SeededVariablesLoadAfterAReboot) {
  std::vector<StoredChannelEntry> entries(2);
  entries[0] = {trk_ChannelKey(kWacn, kSys), 3, 2, 0x100A, 0x100A, 1};
  entries[1] = {trk_ChannelKey(kWacn, kSys), 4, 2, 0x100B, 0x100B, 0};
  std::vector<uint8_t> image(TRK_CHANNEL_IMAGE_BYTES);
  trk_EncodeChannelImage(2, entries.data(), image.data());
  NvPresetVariables({{TRK_NV_CHANNEL_TABLE, image}, {TRK_NV_CURRENT_ENTRY, {0x00, 0x01}}});
  tk::MachineReset();
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  Cp([] {
    trk_ChannelTableLoad();
    const TrkChannelTableView v = trk_ChannelTableTestView();
    EXPECT_EQ(v.count, 2u);
    EXPECT_EQ(v.current, 1u);
    EXPECT_EQ(trk_GetEntrySiteId(1), 4u);
    EXPECT_EQ(trk_GetEntryCchType(0), 1u);
  });
}

}  // namespace channel_table_test
