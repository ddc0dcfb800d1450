#include "radio_hw/iotxrx_levels.h"

#include "core/fault_log.h"
#include "tests/radio_hw/rf_events.h"

namespace {

// Compensation y values that differ from the built-in ones (index 0).
constexpr uint32_t kLoadedY[6] = {3000, 600, 3713, 1536, 5801, 2400};
constexpr uint32_t kOneWord[1] = {5};
constexpr uint32_t kFourX[4] = {1, 2, 3, 4};
constexpr uint32_t kDownX[5] = {5, 4, 3, 2, 1};
constexpr uint32_t kCurve[3] = {100, 200, 400};
constexpr uint8_t kBadPoints[3] = {8, 25, 20};

using LevelsTest = RfControlTest;

std::vector<uint16_t> Words73(const DspLoggedCommand& c) {
  std::vector<uint16_t> w;
  for (size_t at = 0; at + 1 < c.items.at(0).data.size(); at += 2) w.push_back(sys_GetBe16(&c.items[0].data[at]));
  return w;
}

TEST_F(LevelsTest, LoadOutcomes) {
  struct Case {
    const char* what;
    std::vector<FcValue> replace;
    bool defaults;
    int32_t comp_at_8;  // index 0
    int32_t curve_at_10;
    int logs;
  };
  const Case cases[] = {
      {"valid", {}, false, 3000, 0, 0},
      {"level curve given", {{0x02A19, 0, 0, nullptr, nullptr, 3, kCurve}}, false, 3000, 150, 0},
      {"short level curve zero-filled", {{0x02A19, 0, 0, nullptr, nullptr, 1, kCurve}}, false, 3000, 50, 0},
      {"gain points: four of each", {{0x02A02, 0, 0, nullptr, nullptr, 4, kFourX}}, false, 3000, 0, 0},
      {"gain points: one", {{0x02A02, 0, 0, nullptr, nullptr, 1, kOneWord}}, true, 2583, 0, 0},
      {"gain points going down", {{0x02A02, 0, 0, nullptr, nullptr, 5, kDownX}}, true, 2583, 0, 0},
      {"short AGC curve", {{0x02A04, 0, 0, nullptr, nullptr, 1, kOneWord}}, false, 3000, 0, 1},
      {"short line x", {{0x02A06, 0, 0, nullptr, nullptr, 1, kOneWord}}, false, 0, 0, 1},
      {"short line y", {{0x02A07, 0, 0, nullptr, nullptr, 1, kOneWord}}, true, 2583, 0, 1},
      {"level point 25", {{0x02A0A, 0, 0, nullptr, kBadPoints, 3}}, true, 2583, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iotxrx_LevelsTestReset();
    std::vector<FcValue> replace = {{0x02A07, 0, 0, nullptr, nullptr, 6, kLoadedY}};
    for (const FcValue& v : c.replace) {
      if (v.id == 0x02A07) replace.clear();
      replace.push_back(v);
    }
    StartOn(replace, {}, false);
    tk::RunFor(20);
    const int logged = log_CountEntries();
    iotxrx_LoadRfLevelTables();
    tk::RunFor(20);
    EXPECT_EQ(iotxrx_LevelDefaultsUsed(), c.defaults);
    EXPECT_EQ(iotxrx_LevelCompensation(0, 8), c.comp_at_8);
    EXPECT_EQ(iotxrx_LevelCurve(0, 10), c.curve_at_10);
    EXPECT_EQ(log_CountEntries(), logged + c.logs);
    uint8_t points[3];
    iotxrx_LevelPoints(points);
    EXPECT_EQ(points[1], 12);
  }
}

TEST_F(LevelsTest, NoCodeplugTakesTheDefaultsAndSendsTheCurve) {
  Start();
  EXPECT_TRUE(iotxrx_LevelDefaultsUsed());
  EXPECT_EQ(iotxrx_LevelCompensation(2, 20), 2400);
  uint16_t four[4] = {1, 1, 1, 1};
  iotxrx_GetFourPointValues(four);
  EXPECT_EQ(four[0] + four[1] + four[2] + four[3], 0);
}

TEST_F(LevelsTest, LevelRequestsSendOpcode73Then74) {
  StartOn();
  iotxrx_SetRfConfig(1, 0, 20);
  ASSERT_EQ(board_DspCommands().size(), 2u);
  EXPECT_EQ(board_DspCommands()[0].opcode, 73);
  EXPECT_EQ(board_DspCommands()[1].opcode, 74);
  EXPECT_EQ(Words73(board_DspCommands()[0]), (std::vector<uint16_t>{0, 555, 555, 30867, 38}));
  EXPECT_EQ(iotxrx_GetLevel(), 20u);
  // Kind 0 takes the precomputed matrix entry of level point 1 (12).
  board_DspClearLogs();
  iotxrx_SetRfConfig(0, 1, 1);
  EXPECT_EQ(Words73(Sent(73).at(0))[1], static_cast<uint16_t>(iotxrx_LevelCompensation(1, 12)));
  EXPECT_EQ(iotxrx_GetLevel(), 12u);
  // A preset pair replaces the next kind 0 or 1 request once.
  iotxrx_PresetLevelPair(2, 20);
  board_DspClearLogs();
  iotxrx_SetRfConfig(0, 0, 0);
  iotxrx_SetRfConfig(0, 0, 0);
  ASSERT_EQ(Sent(73).size(), 2u);
  EXPECT_EQ(Words73(Sent(73)[0])[1], 2400);
  EXPECT_EQ(Words73(Sent(73)[1])[1], 2583);
  // Test levels of band 4 (the factory band).
  struct Kind3 {
    uint32_t kind, value;
    uint16_t level;
  };
  for (const Kind3& k : {Kind3{3, 20, 0}, Kind3{3, 0, 8250}, Kind3{2, 7, 3250}}) {
    board_DspClearLogs();
    iotxrx_SetRfConfig(k.kind, 0, k.value);
    EXPECT_EQ(Words73(Sent(73).at(0)), (std::vector<uint16_t>{0, k.level, 32767, 26029, 10})) << k.value;
  }
  EXPECT_EQ(iotxrx_GetRfConfig().kind, 2u);
  EXPECT_FATAL(iotxrx_SetRfConfig(1, 0, 21), 21, 1);
  EXPECT_FATAL(iotxrx_SetRfConfig(1, 3, 20), 3, 2);
  EXPECT_FATAL(iotxrx_SetRfConfig(4, 0, 0), 4, 3);
  EXPECT_FATAL(iotxrx_SetRfConfig(3, 0, 21), 21, 3);
}

TEST_F(LevelsTest, BandThirteenCompensationCurve) {
  sys_PlatformNameSet("TKR5100SA1SB1");
  StartOn();
  ASSERT_EQ(iotxrx_GetBandIndex(), IOTXRX_COMP_BAND);
  EXPECT_EQ(iotxrx_LevelCompensation(0, 8), 2583);
  EXPECT_EQ(iotxrx_LevelCompensation(0, 20), 555);
  // (100 x 2583 + 19500 x (8 - 12) + 343 x (144 - 64)) / 100
  EXPECT_EQ(iotxrx_LevelCompensation(0, 12), 2077);
  // (100 x 5801 + 60610 x (8 - 10) + 1568 x (100 - 64)) / 100 = 5153.28
  EXPECT_EQ(iotxrx_LevelCompensation(2, 10), 5153);
}

TEST_F(LevelsTest, OtherBandsEvaluateTheLine) {
  StartOn();
  EXPECT_NEAR(iotxrx_LevelCompensation(0, 12), 2583 - 2028 / 3, 1);
}

}  // namespace
