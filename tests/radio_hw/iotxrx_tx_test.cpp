#include <cmath>
#include <functional>

#include "tests/radio_hw/rf_events.h"

namespace {

constexpr uint32_t kHz = 450'000'000;

RfClient* TxClient(uint32_t hz, uint32_t row = 5) {
  const TxConfig config{hz, 0, row};
  RfClient* c = iotxrx_TxClientCreate(config);
  EXPECT_TRUE(iotxrx_TxConfigureNow(c, config));
  return c;
}

using TxTest = RfControlTest;

TEST_F(TxTest, KeyWithoutPermissionNeverGoesOnAir) {
  Start();
  RfClient* t = TxClient(kHz);
  iotxrx_TxKey(t, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  tk::RunFor(50);
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 3, 0}}));
  EXPECT_EQ(board_RfFpgaTxState(), 3u);
  EXPECT_EQ(iotxrx_TxHoldMask(), uint32_t{IOTXRX_HOLD_KEY});
  EXPECT_EQ(iotxrx_GetOnAirTime(), 0u);
  EXPECT_NEAR(board_RfFpgaTxFrequency(), kHz, 10);
}

TEST_F(TxTest, FullWhilePreparedRampsSwitchesWithoutANewKey) {
  Start();
  RfClient* t = TxClient(kHz);
  iotxrx_TxPrepare(t, &RfCb<0>);
  iotxrx_TxFull(t, &RfCb<1>);
  ASSERT_TRUE(Wait(2));
  ASSERT_EQ(tk::RunUntil([] { return board_RfFpgaTxState() == 2u; }, 200), KERN_RUN_CONDITION);
  tk::RunFor(5);
  // The ramp answered the full request: going on air answers nothing more.
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 4, 0}, {1, 3, 5}}));
  EXPECT_NE(iotxrx_GetOnAirTime(), 0u);
}

TEST_F(TxTest, FullAfterThePreparedRampOnlyReleasesTheHolds) {
  Start();
  RfClient* t = TxClient(kHz);
  iotxrx_TxPrepare(t, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  tk::RunFor(20);
  EXPECT_EQ(iotxrx_TxStage(), 3u);
  const uint32_t slot = iotxrx_ActiveSlot(IOTXRX_SIDE_TX);
  board_DspClearLogs();
  iotxrx_TxFull(t, &RfCb<1>);
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 3, 0}, {1, 5, 0}}));
  EXPECT_EQ(iotxrx_ActiveSlot(IOTXRX_SIDE_TX), slot) << "no slot load";
  EXPECT_TRUE(Sent(8).empty()) << "no deviation";
  EXPECT_EQ(iotxrx_TxHoldMask(), 0u);
}

TEST_F(TxTest, DirectFullRequestIsAnsweredOnceAtTheRamp) {
  Start();
  RfClient* t = TxClient(kHz);
  iotxrx_TxFull(t, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  ASSERT_EQ(tk::RunUntil([] { return board_RfFpgaTxState() == 2u; }, 200), KERN_RUN_CONDITION);
  tk::RunFor(5);
  EXPECT_NE(iotxrx_GetOnAirTime(), 0u);
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 3, 5}}));
  ASSERT_EQ(Sent(8).size(), 1u);
  EXPECT_EQ(Word(Sent(8)[0], 0), iotxrx_TxDeviationValue(0));
  // Stop, then a second stop and one with nothing current.
  iotxrx_TxStop(t, &RfCb<1>);
  ASSERT_TRUE(Wait(2));
  iotxrx_TxStop(t, &RfCb<2>);
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 3, 5}, {1, 0, 0}, {2, 6, 7}}));
  EXPECT_EQ(board_RfFpgaTxState(), 1u);
  EXPECT_EQ(iotxrx_TxHoldMask(), 0u);
}

TEST_F(TxTest, QueuedRequestIsSupersededByANewerOne) {
  Start();
  RfClient* t = TxClient(kHz);
  iotxrx_TxKey(t, &RfCb<0>);
  iotxrx_TxKey(t, &RfCb<1>);
  iotxrx_TxKey(t, &RfCb<2>);
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{1, 7, 8}, {0, 3, 0}, {2, 3, 0}}));
}

TEST_F(TxTest, RequestsRefusedByValidation) {
  Start();
  RfClient foreign{};
  foreign.magic = IOTXRX_CLIENT_MAGIC;
  foreign.tx.frequency = kHz;
  RfClient* t = TxClient(kHz);
  RfClient* other = TxClient(kHz + 12'500);
  RfClient* silent = TxClient(0);
  iotxrx_TxStop(t, &RfCb<0>);
  iotxrx_TxKey(nullptr, &RfCb<1>);
  iotxrx_TxFull(&foreign, &RfCb<2>);
  iotxrx_TxKey(silent, &RfCb<3>);
  iotxrx_TxSwitchToFull(t, &RfCb<4>);
  iotxrx_SetTxPowerRow(&foreign, &RfCb<5>, 2);
  ASSERT_TRUE(Wait(6));
  iotxrx_TxKey(t, &RfCb<6>);
  ASSERT_TRUE(Wait(7));
  iotxrx_TxKey(other, &RfCb<7>);
  iotxrx_TxStop(other, &RfCb<8>);
  ASSERT_TRUE(Wait(9));
  iotxrx_Shutdown();
  iotxrx_TxKey(t, &RfCb<9>);
  ASSERT_TRUE(Wait(10));
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 6, 7},
                                           {1, 9, 1},
                                           {2, 9, 1},
                                           {3, 9, 10},
                                           {4, 8, 2},
                                           {5, 8, 1},
                                           {6, 3, 0},
                                           {7, 8, 8},
                                           {8, 8, 8},
                                           {9, 0, 6}}));
}

TEST_F(TxTest, PowerCapAppliesAtOnceAndLifts) {
  Start();
  RfClient* t = TxClient(kHz, 5);
  iotxrx_TxKey(t, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  const uint32_t page = board_RfFpgaTxPage();
  EXPECT_EQ(board_RfFpgaPageWord(page, 12) >> 16 & 0x3FF, 1023u);
  ASSERT_TRUE(iotxrx_SetTxPowerCap(2, false));
  EXPECT_EQ(iotxrx_GetTxAppliedRow(t), 2u);
  EXPECT_EQ(board_RfFpgaPageWord(page, 12) >> 16 & 0x3FF, 200u) << "default level table";
  EXPECT_EQ(board_RfFpgaPageWord(page, 12) >> 28, iotxrx_PowerTables().set_page[1]) << "row 2 on the slow ramp";
  ASSERT_TRUE(iotxrx_SetTxPowerCap(5, false));
  EXPECT_EQ(iotxrx_GetTxAppliedRow(t), 5u);
  EXPECT_EQ(board_RfFpgaPageWord(page, 12) >> 16 & 0x3FF, 1023u);
  EXPECT_FALSE(iotxrx_SetTxPowerCap(6, false));
  iotxrx_SetTxPowerRow(t, &RfCb<1>, 0);
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(RfEvents().back(), (RfEv{1, 8, 0}));
  EXPECT_EQ(board_RfFpgaPageWord(page, 12) >> 16 & 0x3FF, 0u);
  EXPECT_EQ(board_RfFpgaPageWord(page, 12) >> 28, iotxrx_PowerTables().set_page[0]) << "row 0 on the fast ramp";
}

TEST_F(TxTest, RekeyPreparesAgainThenReleasesTheHolds) {
  Start();
  RfClient* t = TxClient(kHz);
  iotxrx_TxFull(t, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  ASSERT_EQ(tk::RunUntil([] { return board_RfFpgaTxState() == 2u; }, 200), KERN_RUN_CONDITION);
  const uint32_t slot = iotxrx_ActiveSlot(IOTXRX_SIDE_TX);
  iotxrx_TxRekey(true);
  tk::RunFor(1);
  EXPECT_NE(iotxrx_ActiveSlot(IOTXRX_SIDE_TX), slot) << "restore: the client is applied again";
  tk::RunFor(20);
  EXPECT_EQ(iotxrx_TxHoldMask(), 0u) << "full again";
  iotxrx_TxStop(t, &RfCb<1>);
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(RfEvents().back(), (RfEv{1, 0, 0}));
}

TEST_F(TxTest, DefaultRamps) {
  uint8_t slow[64];
  uint8_t fast[64];
  iotxrx_DefaultRamp(false, slow);
  iotxrx_DefaultRamp(true, fast);
  EXPECT_EQ((std::vector<uint8_t>(slow, slow + 5)), (std::vector<uint8_t>{0, 6, 13, 19, 25}));
  EXPECT_EQ((std::vector<uint8_t>(slow + 61, slow + 64)), (std::vector<uint8_t>{254, 255, 255}));
  for (uint32_t i = 0; i < 64; i++) {
    const long want = i < 32 ? std::lround(255 * std::sin(M_PI / 2 * i / 32)) : 255;
    EXPECT_EQ(fast[i], want) << i;
  }
  // Loaded into pages: sample 4k + j in bits 8j..8j+7 of word k.
  Start();
  const IotxrxPowerTables& p = iotxrx_PowerTables();
  ASSERT_EQ(p.sets, 2u);
  EXPECT_EQ(board_RfFpgaPageWord(p.set_page[0], 0), 0x25190D00u);
  EXPECT_EQ(board_RfFpgaPageWord(p.set_page[1], 0), 0x130D0600u);
  EXPECT_EQ(board_RfFpgaPageWord(p.set_page[1], 15), 0xFFFFFEFEu);
}

// Each incomplete part of the power tables falls back to every default; a
// row-map byte not below the loaded set count does too (it would index past
// the sets, or put no page into the 4-bit page field).
TEST_F(TxTest, IncompletePowerTablesFallBackToTheDefaults) {
  static constexpr uint32_t kOnePoint[1] = {0};
  static constexpr uint32_t kThree[3] = {200, 200, 200};
  static constexpr uint32_t kDescending[2] = {1'000'000'000, 0};
  static constexpr uint8_t kMapTwo[6] = {0, 0, 1, 1, 2, 1};
  static constexpr uint8_t kMapSix[6] = {6, 0, 1, 1, 1, 1};
  struct Case {
    const char* what;
    FcValue change;
  };
  const Case cases[] = {
      {"one frequency point", {0x02903, 0, 0, nullptr, nullptr, 1, kOnePoint}},
      {"one drive value", {0x02902, 0, 0, nullptr, nullptr, 1, kOnePoint}},
      {"a level table of three values", {0x02800, 2, 0, nullptr, nullptr, 3, kThree}},
      {"descending frequencies", {0x02903, 0, 0, nullptr, nullptr, 2, kDescending}},
      {"a row naming set 2 of 2", {0x04F00, 0, 0, nullptr, kMapTwo, 6}},
      {"a row naming set 6", {0x04F00, 0, 0, nullptr, kMapSix, 6}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ResetRf();
    board_RfFpgaReset();
    StartOn({k.change});
    const IotxrxPowerTables& p = iotxrx_PowerTables();
    EXPECT_FALSE(p.valid);
    EXPECT_EQ(std::vector<uint8_t>(p.byte_a, p.byte_a + 6), std::vector<uint8_t>(6, 128));
    EXPECT_EQ(std::vector<uint8_t>(p.row_set, p.row_set + 6), (std::vector<uint8_t>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(iotxrx_PowerLevelAt(3, kHz), 200u);
    EXPECT_EQ(iotxrx_DriveAt(kHz), 0u);
  }
  ResetRf();
  board_RfFpgaReset();
  StartOn();
  const IotxrxPowerTables& p = iotxrx_PowerTables();
  EXPECT_TRUE(p.valid) << "the factory rows";
  EXPECT_EQ(std::vector<uint8_t>(p.byte_a, p.byte_a + 6), (std::vector<uint8_t>{0, 128, 128, 128, 128, 128}));
  EXPECT_EQ(std::vector<uint8_t>(p.row_set, p.row_set + 6), (std::vector<uint8_t>{0, 0, 1, 1, 1, 1}));
}

TEST_F(TxTest, PowerTablesWithAMissingPartOrTooManyRampSets) {
  // Table 0x29 without its drive and frequency fields (and the supervision's).
  const FcInstance& schema = fc_FactoryInstance(0);
  std::vector<FcTable> tables(schema.tables, schema.tables + schema.tableCount);
  static constexpr FcFieldRun kBytesOnly[] = {{2, 8, 0, 4}};
  std::vector<FcValue> values;
  for (uint32_t i = 0; i < schema.valueCount; i++) {
    if (schema.values[i].id < 0x02902 || schema.values[i].id > 0x02907) values.push_back(schema.values[i]);
  }
  for (FcTable& t : tables) {
    if (t.table == 0x29) {
      t.runs = kBytesOnly;
      t.runCount = 1;
    }
  }
  BuildAndStart(tables.data(), static_cast<uint32_t>(tables.size()), values);
  EXPECT_FALSE(iotxrx_PowerTables().valid);
  EXPECT_EQ(iotxrx_PowerTables().byte_a[0], 128u);
  // Seven ramp-set records.
  ResetRf();
  board_RfFpgaReset();
  for (FcTable& t : tables) {
    if (t.table == 0x29) t = schema.tables[&t - tables.data()];
    if (t.table == 0x50) t.records = 7;
  }
  values.assign(schema.values, schema.values + schema.valueCount);
  EXPECT_FATAL(BuildAndStart(tables.data(), static_cast<uint32_t>(tables.size()), values), 7u, 6u);
}

// The RF path counts as switching from a request of either side until the
// FPGA's report that ends it; a stop the FPGA never completes keeps it so.
TEST_F(TxTest, RfBusyFromARequestToTheReportThatEndsIt) {
  Start();
  EXPECT_FALSE(iotxrx_RfBusy());
  const RxConfig rx{kHz, 0, 0, 0, 0};
  RfClient* r = iotxrx_RxClientCreate(rx);
  ASSERT_TRUE(iotxrx_RxConfigureNow(r, rx));
  RfClient* t = TxClient(kHz);
  struct Step {
    const char* name;
    std::function<void()> request;
    bool seen;  // the switching lasts long enough to be seen (the receiver idles at once)
    bool ends;  // the FPGA reports the end of the transition
  };
  const Step steps[] = {
      {"receiver start", [&] { iotxrx_RxStart(r, &RfCb<0>); }, true, true},
      {"receiver stop", [&] { iotxrx_RxStop(r, &RfCb<0>); }, false, true},
      {"transmitter key", [&] { iotxrx_TxKey(t, &RfCb<0>); }, true, true},
      {"transmitter stop", [&] { iotxrx_TxStop(t, &RfCb<0>); }, true, true},
      {"transmitter key again", [&] { iotxrx_TxKey(t, &RfCb<0>); }, true, true},
      {"stop held out of idle",
       [&] {
         board_RfFpgaSetTxHoldBusy(true);
         iotxrx_TxStop(t, &RfCb<0>);
       },
       true,
       false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    RfEvents().clear();
    s.request();
    if (s.seen) {
      EXPECT_EQ(tk::RunUntil([] { return iotxrx_RfBusy(); }, 50), KERN_RUN_CONDITION);
    }
    EXPECT_EQ(Wait(1, 100), s.ends);
    tk::RunFor(5);
    EXPECT_EQ(iotxrx_RfBusy(), !s.ends);
  }
  // The FPGA lets the transmitter return to idle: the stop ends.
  board_RfFpgaSetTxHoldBusy(false);
  ASSERT_TRUE(Wait(1));
  tk::RunFor(5);
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, IOTXRX_EVT_IDLE, 0}}));
  EXPECT_FALSE(iotxrx_RfBusy());
}

}  // namespace
