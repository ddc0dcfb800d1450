#include "core/fault_log.h"
#include "tests/radio_hw/rf_events.h"

namespace {

constexpr uint32_t kHzA = 425'000'000;  // a front-end axis point of the factory band: tune 126, gain 20
constexpr uint32_t kHzB = 450'000'000;

RfClient* RxClient(uint32_t hz, uint32_t filter = 0) {
  const RxConfig config{hz, 0, filter, 0, 0};
  RfClient* c = iotxrx_RxClientCreate(config);
  EXPECT_TRUE(iotxrx_RxConfigureNow(c, config));
  return c;
}

using RxTest = RfControlTest;

// Every cell of the receiver state table: the settled mode, the request and
// the first answer it gets.
struct Cell {
  uint32_t mode;
  uint32_t kind;  // 0 start normal, 1 stop normal, 2 start priority, 3 stop priority
  uint32_t type;
  uint32_t status;
};

class RxCellTest : public RfControlTest, public ::testing::WithParamInterface<Cell> {};

TEST_P(RxCellTest, AnswersAsTheStateTable) {
  const Cell& c = GetParam();
  Start();
  RfClient* normal = RxClient(kHzA);
  RfClient* priority = RxClient(kHzB);
  if (c.mode == 1) iotxrx_RxStart(normal, &RfCb<0>);
  if (c.mode == 2) iotxrx_RxStartPriority(priority, &RfCb<0>);
  if (c.mode != 0) {
    ASSERT_TRUE(Wait(1));
    ASSERT_EQ(RfEvents()[0], (RfEv{0, IOTXRX_EVT_READY, 0}));
    ASSERT_EQ(iotxrx_RxMode(), c.mode);
  }
  RfEvents().clear();
  using Request = void (*)(RfClient*, RfCallback);
  const Request requests[] = {&iotxrx_RxStart, &iotxrx_RxStop, &iotxrx_RxStartPriority, &iotxrx_RxStopPriority};
  requests[c.kind](c.kind < 2 ? normal : priority, &RfCb<1>);
  ASSERT_TRUE(Wait(1));
  tk::RunFor(20);
  ASSERT_EQ(RfEvents().size(), 1u);
  EXPECT_EQ(RfEvents()[0], (RfEv{1, c.type, c.status}));
}

const char* const kKindNames[] = {"StartNormal", "StopNormal", "StartPriority", "StopPriority"};

INSTANTIATE_TEST_SUITE_P(Cells, RxCellTest,
                         ::testing::Values(Cell{0, 0, 3, 0}, Cell{0, 1, 6, 4}, Cell{0, 2, 3, 0}, Cell{0, 3, 6, 4},
                                           Cell{1, 0, 3, 0}, Cell{1, 1, 0, 0}, Cell{1, 2, 3, 0}, Cell{1, 3, 6, 4},
                                           Cell{2, 0, 6, 5}, Cell{2, 1, 6, 5}, Cell{2, 2, 3, 0}, Cell{2, 3, 0, 0}),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                           return "Mode" + std::to_string(info.param.mode) + kKindNames[info.param.kind];
                         });

TEST_F(RxTest, PriorityClientTakesTheReceiverAndGivesItBack) {
  Start();
  RfClient* normal = RxClient(kHzA);
  RfClient* priority = RxClient(kHzB);
  iotxrx_RxStart(normal, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzA, 10);
  iotxrx_RxStartPriority(priority, &RfCb<1>);
  ASSERT_TRUE(Wait(2));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzB, 10);
  iotxrx_RxStart(normal, &RfCb<2>);  // rejected, but the normal client now wants the receiver
  ASSERT_TRUE(Wait(3));
  iotxrx_RxStopPriority(priority, &RfCb<3>);
  ASSERT_TRUE(Wait(4));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzA, 10) << "back on the normal client";
  EXPECT_EQ(iotxrx_RxMode(), 1u);
  // A normal stop while the priority client holds the receiver: off after it.
  iotxrx_RxStartPriority(priority, &RfCb<4>);
  ASSERT_TRUE(Wait(5));
  iotxrx_RxStop(normal, &RfCb<5>);
  ASSERT_TRUE(Wait(6));
  iotxrx_RxStopPriority(priority, &RfCb<6>);
  ASSERT_TRUE(Wait(7));
  EXPECT_EQ(RfEvents(),
            (std::vector<RfEv>{{0, 3, 0}, {1, 3, 0}, {2, 6, 5}, {3, 3, 0}, {4, 3, 0}, {5, 6, 5}, {6, 0, 0}}));
  EXPECT_EQ(iotxrx_RxMode(), 0u);
  EXPECT_EQ(board_RfFpgaRxState(), 1u);
}

TEST_F(RxTest, QuickStartsWaitForTheReportAndALaterOneSupersedesThePending) {
  Start();
  RfClient* first = RxClient(kHzA);
  RfClient* second = RxClient(kHzB);
  RfClient* third = RxClient(kHzB + 25'000);
  iotxrx_RxStart(first, &RfCb<0>);
  iotxrx_RxStart(second, &RfCb<1>);
  iotxrx_RxStart(third, &RfCb<2>);
  tk::RunFor(1);
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{1, 7, 5}})) << "the pending request is replaced at once";
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{1, 7, 5}, {0, 3, 0}, {2, 3, 0}}));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzB + 25'000, 10);
}

// Only a pointer to a pool record is a handle: null (a full pool's result)
// and a foreign record are answered without reading through them.
TEST_F(RxTest, NullOrForeignHandleIsInvalidWithoutBeingRead) {
  Start();
  RfClient foreign{};
  foreign.magic = IOTXRX_CLIENT_MAGIC;
  foreign.rx.frequency = kHzA;
  RfClient* silent = RxClient(0);
  iotxrx_RxStart(nullptr, &RfCb<0>);
  iotxrx_RxStart(&foreign, &RfCb<1>);
  iotxrx_RxStopPriority(&foreign, &RfCb<2>);
  iotxrx_RxConfigure(nullptr, &RfCb<3>, kHzA, 0, 0, 0, 0);
  iotxrx_RxConfigure(&foreign, &RfCb<4>, kHzA, 0, 0, 0, 0);
  iotxrx_RxStart(silent, &RfCb<5>);
  ASSERT_TRUE(Wait(6));
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 9, 1}, {1, 9, 1}, {2, 9, 1}, {3, 8, 1}, {4, 8, 1}, {5, 9, 7}}));
  EXPECT_EQ(board_RfFpgaRxFrequency(), 0) << "nothing applied";
}

TEST_F(RxTest, ReadyCallBackIsOneShotAndASecondIsLoggedAndIgnored) {
  Start();
  RfClient* c = RxClient(kHzA);
  iotxrx_RxWhenReady(&RfCb<1>);
  tk::RunFor(1);
  const int logged = log_CountEntries();
  iotxrx_RxWhenReady(&RfCb<2>);
  tk::RunFor(1);
  EXPECT_EQ(log_CountEntries(), logged + 1);
  iotxrx_RxStart(c, &RfCb<0>);
  ASSERT_TRUE(Wait(2));
  tk::RunFor(20);
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 3, 0}, {1, 3, 0}}));
  iotxrx_RxWhenReady(&RfCb<3>);  // receiving now: answered at once
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(RfEvents().back(), (RfEv{3, 3, 0}));
}

TEST_F(RxTest, ApplySendsCorrectionsAndBandwidthOnlyForANewOrChangedClient) {
  StartOn();
  RfClient* c = RxClient(kHzA);
  iotxrx_RxStart(c, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  // a = 1570, g = 220, c = 20 at the axis point: (-a - c, g - a - c).
  ASSERT_EQ(Sent(44).size(), 1u);
  EXPECT_EQ(Word(Sent(44)[0], 0), static_cast<uint16_t>(-1590));
  EXPECT_EQ(Word(Sent(44)[0], 1), static_cast<uint16_t>(-1370));
  ASSERT_EQ(Sent(153).size(), 1u);
  EXPECT_EQ(Word(Sent(153)[0], 0), 1u);
  EXPECT_EQ(Word(Sent(153)[0], 1), 0u);
  ASSERT_EQ(Sent(7).size(), 1u);
  EXPECT_EQ(Word(Sent(7)[0], 0), 13030u) << "32,575,000 / 2500 Hz for selector 0";
  ASSERT_EQ(c->synth.high_side, 1u) << "the factory band injects high side";
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzA, 10) << "decoded with page word 14 bit 17";
  const uint32_t page = board_RfFpgaRxPage();
  EXPECT_EQ(board_RfFpgaPageWord(page, 14) & 0xFF, 126u);
  EXPECT_EQ(board_RfFpgaPageWord(page, 14) >> 17 & 1, c->synth.high_side);
  // Configure rebuilds at once; the next start applies it.
  const uint32_t word6 = c->image[6];
  iotxrx_RxConfigure(c, &RfCb<1>, kHzB, 0, 3, 0, 0);
  ASSERT_TRUE(Wait(2));
  EXPECT_NE(c->image[6], word6);
  EXPECT_EQ(c->dirty, 1);
  board_DspClearLogs();
  iotxrx_RxStart(c, &RfCb<2>);
  ASSERT_TRUE(Wait(3));
  ASSERT_EQ(Sent(153).size(), 1u);
  EXPECT_EQ(Word(Sent(153)[0], 1), 3u);
  ASSERT_EQ(Sent(7).size(), 1u);
  EXPECT_EQ(Word(Sent(7)[0], 0), IOTXRX_FILTER_VALUE);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzB, 10);
  // The current client, unchanged: no slot load and no DSP command.
  board_DspClearLogs();
  const uint32_t slot = iotxrx_ActiveSlot(IOTXRX_SIDE_RX);
  iotxrx_RxStart(c, &RfCb<3>);
  ASSERT_TRUE(Wait(4));
  EXPECT_EQ(RfEvents().back(), (RfEv{3, 3, 0}));
  EXPECT_TRUE(board_DspCommands().empty());
  EXPECT_EQ(iotxrx_ActiveSlot(IOTXRX_SIDE_RX), slot);
  // Another client is applied even when not dirty.
  RfClient* other = RxClient(kHzA);
  other->dirty = 0;
  iotxrx_RxStart(other, &RfCb<4>);
  ASSERT_TRUE(Wait(5));
  EXPECT_EQ(Sent(44).size(), 1u);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzA, 10);
}

// The gain-correction table takes only the points both its fields give; with
// fewer than two there is no table (0). The tuning table needs five of each.
TEST_F(RxTest, GainCorrectionUsesOnlyThePointsBothFieldsGive) {
  static constexpr uint32_t kAxis[5] = {380'000'000, 402'500'000, 425'000'000, 447'500'000, 470'000'000};
  static constexpr uint32_t kGain[5] = {0, 100, 50, 70, 90};
  struct Case {
    uint16_t freqs, values, tunes;
    int16_t gain_at_447;
    uint8_t tune_at_425;
  };
  const Case cases[] = {
      {5, 5, 5, 70, 126},  // full tables
      {3, 5, 5, 0, 126},   // three frequencies: the third segment extends (50 - 50)
      {5, 3, 4, 0, 0},     // three values; four tuning values make no tuning table
      {5, 1, 5, 0, 126},   // one point: no table
      {0, 0, 5, 0, 126},
  };
  static constexpr uint8_t kTune[5] = {0, 63, 126, 189, 252};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.freqs << " " << k.values);
    ResetRf();
    board_RfFpgaReset();
    StartOn({{0x02A02, 0, 0, nullptr, nullptr, k.freqs, kAxis},
             {0x02A03, 0, 0, nullptr, nullptr, k.values, kGain},
             {0x02A01, 0, 0, nullptr, kTune, k.tunes}});
    RfClient* c = RxClient(447'500'000);
    EXPECT_EQ(c->gain_correction, k.gain_at_447);
    ASSERT_TRUE(iotxrx_RxConfigureNow(c, RxConfig{kHzA, 0, 0, 0, 0}));
    EXPECT_EQ(c->tune, k.tune_at_425);
  }
}

TEST_F(RxTest, DeviationTableAndAgcCurve) {
  StartOn({{0x02E00, 0, 52'000, nullptr, nullptr, 0}});
  // Above 51,130 Hz the signed product would overflow: 52,000 x 4.2 = 218,400,
  // sent in 16 bits.
  EXPECT_EQ(iotxrx_TxDeviationValue(0), static_cast<uint16_t>(218'400));
  EXPECT_EQ(iotxrx_TxDeviationValue(1), 16800u);
  EXPECT_EQ(iotxrx_TxDeviationValue(3), 16800u) << "mode 3 is always 4000 Hz";
  EXPECT_EQ(iotxrx_RxDeviationValue(2), 6515u);
  EXPECT_EQ(iotxrx_BandwidthMode(1), 1u) << "mode 3 only in band 13";
  EXPECT_EQ(iotxrx_BandwidthMode(2), 2u);
  EXPECT_EQ(iotxrx_BandwidthMode(7), 0u);
  InThread([] { iotxrx_SendAgcCurve(); });
  ASSERT_EQ(Sent(43).size(), 1u);
  const uint16_t codes[5] = {85, 119, 127, 133, 154};  // mV x 255 / 3000, nearest
  const int16_t gains[5] = {-430, -120, -60, -30, 0};
  for (size_t k = 0; k < 5; k++) {
    EXPECT_EQ(Word(Sent(43)[0], 0, 2 * k), codes[k]) << k;
    EXPECT_EQ(static_cast<int16_t>(Word(Sent(43)[0], 1, 2 * k)), gains[k]) << k;
  }
}

TEST_F(RxTest, PrivateClientKeepsTheLastFilterSelector) {
  Start();
  RfClient* c = RxClient(kHzA, 4);
  iotxrx_RxStart(c, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  board_DspClearLogs();
  iotxrx_ReceiveOnPrivateClient(kHzB, &RfCb<1>);
  ASSERT_TRUE(Wait(2));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kHzB, 10);
  ASSERT_EQ(Sent(153).size(), 1u);
  EXPECT_EQ(Word(Sent(153)[0], 1), 4u) << "selector 10 keeps the last one";
  board_DspClearLogs();
  iotxrx_RestartPrivateReceive(&RfCb<2>);
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(RfEvents(), (std::vector<RfEv>{{0, 3, 0}, {1, 3, 0}, {2, 3, 0}}));
  EXPECT_TRUE(board_DspCommands().empty());
}

TEST_F(RxTest, FrontEndControlsWriteTheActivePageAndStrobe) {
  Start();
  RfClient* c = RxClient(kHzA);
  iotxrx_RxStart(c, &RfCb<0>);
  ASSERT_TRUE(Wait(1));
  const uint32_t page = board_RfFpgaRxPage();
  const uint32_t strobes = board_RfFpgaUpdateStrobes();
  EXPECT_TRUE(iotxrx_SetSpurFlag(true));
  EXPECT_TRUE(iotxrx_SetFrontEndFlag(true));
  EXPECT_TRUE(iotxrx_SetFrontEndTune(77));
  EXPECT_EQ(board_RfFpgaPageWord(page, 14) & 0x500FF, 0x5004Du);
  EXPECT_EQ(c->image[14] & 0x500FF, 0x5004Du);
  EXPECT_EQ(iotxrx_GetFrontEndTune(), 77u);
  EXPECT_EQ(board_RfFpgaUpdateStrobes(), strobes + 3);
  iotxrx_AutoPinOff();
  iotxrx_PinIn();
  EXPECT_TRUE(iotxrx_IsAutoPinOff());
  EXPECT_TRUE(iotxrx_IsPinIn());
  iotxrx_SetAgcMv(1500);
  EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_RX_CONTROL) >> 13 & 1, 1u);
  EXPECT_NEAR(iotxrx_GetAgcMv(), 1500, 12) << "one step of 3000 / 255 mV";
  iotxrx_ReleaseAgc();
  iotxrx_AutoPinOn();
  iotxrx_PinOut();
  EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_RX_CONTROL) & 0x3800, 0u);
}

}  // namespace
