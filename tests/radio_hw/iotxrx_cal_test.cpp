#include "radio_hw/iotxrx_cal.h"

#include "core/fault_log.h"
#include "core/time_base.h"
#include "drivers/adc.h"
#include "drivers/spi_bus.h"
#include "drivers/adc_test_hooks.h"
#include "drivers/spi_bus_test_hooks.h"
#include "platform/board/adc_model.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_levels.h"
#include "radio_hw/iotxrx_synth.h"
#include "storage/nv_store.h"
#include "tests/radio_hw/rf_events.h"

namespace {

class VcoTuneTest : public RfControlTest {
 protected:
  void SetUp() override {
    RfControlTest::SetUp();
    io_SpiTestReset();
    io_AdcTestReset();
    io_SpiInit();
    board_AdcVcoFollow(true);
  }

  void StartOnWithAdc(const std::vector<FcValue>& replace = {}) {
    StartOn(replace);
    io_AdcCalibrationStart();
  }

  // Starts a run and waits for its outcome event.
  static int32_t Run(uint64_t limit_ms = 3000) {
    iotxrx_CalTestReset();
    iotxrx_VcoTuneCalStart();
    EXPECT_EQ(tk::RunUntil([] { return iotxrx_VcoTuneLastOutcome() != -1; }, limit_ms), KERN_RUN_CONDITION);
    return iotxrx_VcoTuneLastOutcome();
  }
};

TEST_F(VcoTuneTest, ValidRunStoresBothVariablesAndBuildsTheTable) {
  StartOnWithAdc();
  ASSERT_EQ(Run(), 1);
  uint32_t mid[8] = {};
  int16_t sens[8] = {};
  ASSERT_TRUE(nv_Read(IOTXRX_NV_VCO_MIDPOINTS, mid, sizeof mid));
  ASSERT_TRUE(nv_Read(IOTXRX_NV_VCO_SENSITIVITIES, sens, sizeof sens));
  EXPECT_EQ(mid[0], 385'625'000u);
  EXPECT_EQ(mid[7], 464'375'000u);
  for (int16_t s : sens) EXPECT_NEAR(s, ADC_MODEL_VCO_K, 300);
  EXPECT_NEAR(iotxrx_VcoSensitivityAt(420'000'000), ADC_MODEL_VCO_K, 300);
  EXPECT_TRUE(iotxrx_IsModulationFree());
  EXPECT_FALSE(iotxrx_CalActive());
  // Loaded again at start-up from the two variables.
  iotxrx_CalTestReset();
  EXPECT_EQ(iotxrx_VcoSensitivityAt(420'000'000), 0);
  iotxrx_VcoTuneCalLoad();
  EXPECT_NEAR(iotxrx_VcoSensitivityAt(420'000'000), ADC_MODEL_VCO_K, 300);
}

TEST_F(VcoTuneTest, EighthSegmentElevenPercentOffIsRetriedOnceThenReportsZero) {
  StartOnWithAdc();
  ASSERT_EQ(Run(), 1) << "stores variable 46: the next run uses tolerance 10";
  board_AdcVcoSlope(7, ADC_MODEL_VCO_K * 111 / 100);
  const uint64_t t0 = sys_NowMs();
  ASSERT_EQ(Run(), 0);
  EXPECT_GE(sys_NowMs() - t0, uint64_t{IOTXRX_VCO_RETRY_MS}) << "one retry after 1 s";
  int16_t sens[8] = {};
  ASSERT_TRUE(nv_Read(IOTXRX_NV_VCO_SENSITIVITIES, sens, sizeof sens));
  EXPECT_NEAR(sens[7], ADC_MODEL_VCO_K, 300) << "the invalid run stored nothing";
  EXPECT_TRUE(iotxrx_IsModulationFree());
}

TEST_F(VcoTuneTest, LevelTablesOnDefaultsMakeTheEventCarryZero) {
  static constexpr uint8_t kBadPoints[3] = {8, 25, 20};
  StartOnWithAdc({{0x02A0A, 0, 0, nullptr, kBadPoints, 3}});
  ASSERT_TRUE(iotxrx_LevelDefaultsUsed());
  EXPECT_EQ(Run(), 0);
  int16_t sens[8] = {};
  EXPECT_TRUE(nv_Read(IOTXRX_NV_VCO_SENSITIVITIES, sens, sizeof sens)) << "a valid run is stored all the same";
}

TEST_F(VcoTuneTest, PointWithoutSettledStopsTheTransmitterWithStatusTwo) {
  StartOnWithAdc();
  board_RfFpgaSetTxUnsettled(true);
  EXPECT_EQ(Run(), 0) << "both attempts end with status 2";
  EXPECT_EQ(board_RfFpgaTxState(), 1u) << "stopped";
  int16_t sens[8] = {};
  EXPECT_FALSE(nv_Read(IOTXRX_NV_VCO_SENSITIVITIES, sens, sizeof sens));
  EXPECT_FALSE(iotxrx_CalActive());
  EXPECT_TRUE(iotxrx_IsModulationFree());
}

TEST_F(VcoTuneTest, SecondStartWhileRunningIsLoggedAndIgnored) {
  StartOnWithAdc();
  tk::RunFor(20);
  const int logged = log_CountEntries();
  iotxrx_VcoTuneCalStart();
  iotxrx_VcoTuneCalStart();
  ASSERT_EQ(tk::RunUntil([] { return iotxrx_VcoTuneLastOutcome() != -1; }, 3000), KERN_RUN_CONDITION);
  EXPECT_EQ(iotxrx_VcoTuneLastOutcome(), 1);
  tk::RunFor(50);
  EXPECT_EQ(log_CountEntries(), logged + 1);
  EXPECT_FALSE(iotxrx_VcoTuneRunning());
}

using WideTest = RfControlTest;

TEST_F(WideTest, WideOutputTestDrivesThenZeroesAfterSixtyMs) {
  sys_PlatformNameSet("VAVA510UA1SB1");
  StartOn();
  static int result;
  result = -1;
  ASSERT_TRUE(iotxrx_TestWideOutputs(700, [](bool ok) { result = ok ? 1 : 0; }));
  EXPECT_EQ(iotxrx_GetAnalog(10), 700u);
  tk::RunFor(50);
  EXPECT_EQ(result, -1);
  ASSERT_EQ(tk::RunUntil([] { return result != -1; }, 50), KERN_RUN_CONDITION);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(iotxrx_GetAnalog(10), 0u);
}

TEST_F(WideTest, BoardWithoutWideOutputsRefusesTheTest) {
  StartOn();
  EXPECT_FALSE(iotxrx_TestWideOutputs(700, nullptr));
  EXPECT_FALSE(iotxrx_ZeroWideOutputs());
}

}  // namespace

namespace {

constexpr uint32_t kRefHz = 450'000'000;

struct RefOutcome {
  bool done = false;
  uint32_t report[8] = {};
  int result = -1;
  int32_t measured = 0;
};

RefOutcome& Outcome() {
  static RefOutcome o;
  return o;
}

void RefDone(const uint32_t (&report)[8]) {
  Outcome().done = true;
  for (int i = 0; i < 8; i++) Outcome().report[i] = report[i];
}

void RefResult(uint32_t pass, int32_t, int32_t, int32_t measured) {
  Outcome().result = static_cast<int>(pass);
  Outcome().measured = measured;
}

class RefCalTest : public RfControlTest {
 protected:
  void SetUp() override {
    RfControlTest::SetUp();
    Outcome() = RefOutcome{};
    board_DspSetAnswer(75, {0x00, 0x03});  // every sample 3
  }
  static void Measure() {
    iotxrx_RefCalMeasure(&RefDone, &RefResult, kRefHz);
    ASSERT_EQ(tk::RunUntil([] { return Outcome().done || Outcome().result != -1; }, 3000), KERN_RUN_CONDITION);
  }
  // A measuring pass first: the verifying pass tunes to its frequency.
  static void Verify() {
    Measure();
    Outcome() = RefOutcome{};
    iotxrx_RefCalVerify(&RefDone, &RefResult, 0, 0);
    ASSERT_EQ(tk::RunUntil([] { return Outcome().result != -1; }, 3000), KERN_RUN_CONDITION) << iotxrx_RefCalState();
  }
  static int32_t ExpectedD() {
    SynthRecord rec{};
    iotxrx_SynthForRx(kRefHz, &rec);
    return 2 * 500 * 3 - iotxrx_CalFigure(rec);
  }
};

TEST_F(RefCalTest, MeasuringPassReportsItsEightWords) {
  StartOn();
  Measure();
  ASSERT_TRUE(Outcome().done);
  SynthRecord rec{};
  iotxrx_SynthForRx(kRefHz, &rec);
  const uint32_t want[8] = {iotxrx_GetRxR(), rec.n_int, rec.frac, iotxrx_GetMod(), kRefHz, 3000, 0, 26'000'000};
  for (int i = 0; i < 8; i++) EXPECT_EQ(Outcome().report[i], want[i]) << i;
  EXPECT_EQ(iotxrx_RefCalState(), 3u);
  EXPECT_FALSE(iotxrx_CalActive());
}

struct DivisorCase {
  const char* name;
  uint32_t k;  // 0x2B16
  int pass;
  int logs;
};

class RefDivisorTest : public RefCalTest, public ::testing::WithParamInterface<DivisorCase> {};

TEST_P(RefDivisorTest, VerifyAgainstFrequencyOverK) {
  const DivisorCase& c = GetParam();
  StartOn({{0x02B16, 0, c.k, nullptr, nullptr, 0}});
  tk::RunFor(20);
  const int logged = log_CountEntries();
  Verify();
  tk::RunFor(20);
  EXPECT_EQ(Outcome().result, c.pass);
  EXPECT_EQ(Outcome().measured, c.pass == 1 ? ExpectedD() : 0);
  EXPECT_EQ(log_CountEntries(), logged + c.logs);
  EXPECT_EQ(iotxrx_RefCalState(), 0u);
  EXPECT_FALSE(iotxrx_CalActive());
}

INSTANTIATE_TEST_SUITE_P(Divisor, RefDivisorTest,
                         ::testing::Values(DivisorCase{"BoundIsTheFrequency", 1, 1, 0},
                                           DivisorCase{"BoundBelowOne", kRefHz + 1, 0, 0},
                                           DivisorCase{"ZeroDivisorFailsAndLogs", 0, 0, 1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(RefCalTest, AgcVoltageAndSettledFlagGateThePass) {
  StartOn({{0x02B16, 0, 1, nullptr, nullptr, 0}});  // any d passes the bound
  struct Case {
    uint8_t agc;
    int64_t settled_reads;
    int pass;
  };
  for (const Case& c : {Case{170, -1, 1}, Case{171, -1, 0}, Case{0, 100, 0}}) {
    Outcome() = RefOutcome{};
    board_RfFpgaSetAgcCode(c.agc);
    board_RfFpgaSetRxSettledReads(c.settled_reads);
    Verify();
    EXPECT_EQ(Outcome().result, c.pass) << int{c.agc} << " " << c.settled_reads;
  }
}

}  // namespace

namespace {

constexpr uint32_t kDevHz = 420'000'000;

struct DevResult {
  int code = -1;
  uint32_t value = 0;
};

DevResult& DevOut() {
  static DevResult r;
  return r;
}

void DevCb(uint32_t code, uint32_t value) {
  DevOut().code = static_cast<int>(code);
  DevOut().value = value;
}

class VcoDevTest : public VcoTuneTest {
 protected:
  void SetUp() override {
    VcoTuneTest::SetUp();
    DevOut() = DevResult{};
  }
  // Started on a task, as the console's handler would: it sends DSP commands.
  void StartDev() {
    InThread([] { iotxrx_VcoDevCalStart(&DevCb, kDevHz); });
  }
  int RunDev() {
    StartDev();
    EXPECT_EQ(tk::RunUntil([] { return DevOut().code != -1; }, 5000), KERN_RUN_CONDITION);
    EXPECT_EQ(iotxrx_VcoDevState(), 0u);
    EXPECT_FALSE(iotxrx_CalActive());
    return DevOut().code;
  }
};

TEST_F(VcoDevTest, ModelSlopeGivesItsSensitivity) {
  StartOnWithAdc();
  iotxrx_SetModConstant(1);
  ASSERT_EQ(RunDev(), 0);
  EXPECT_EQ(DevOut().value, 145'640'000u);
  EXPECT_EQ(iotxrx_GetModConstant(), 145'640'000u);
  const IotxrxVcoDevView v = iotxrx_VcoDevLast();
  EXPECT_NEAR(v.sensitivity, ADC_MODEL_VCO_K, 250);
  EXPECT_EQ(v.scaling, (145'640'000u + v.sensitivity / 2 - (v.sensitivity % 2 == 0 ? 1 : 0)) / v.sensitivity);
  EXPECT_EQ(v.count, 10u);
  EXPECT_EQ(v.message, 0x0100u);
  EXPECT_TRUE(iotxrx_IsModulationFree());
  EXPECT_TRUE(iotxrx_IsAudioFree());
}

TEST_F(VcoDevTest, EqualReadingsGiveFullScaleSensitivity) {
  StartOnWithAdc();
  for (uint32_t s = 0; s < ADC_MODEL_VCO_SEGMENTS; s++) board_AdcVcoSlope(s, 0);
  ASSERT_EQ(RunDev(), 0);
  EXPECT_EQ(iotxrx_VcoDevLast().v1, iotxrx_VcoDevLast().v2);
  EXPECT_EQ(iotxrx_VcoDevLast().sensitivity, 0xFFFF);
  EXPECT_EQ(iotxrx_VcoDevLast().scaling, 2222);
}

TEST_F(VcoDevTest, FailureCodes) {
  struct Case {
    const char* what;
    uint8_t agc;
    bool reply;
    bool unsettle_in_sampling;
    int code;
  };
  const Case cases[] = {
      {"AGC 2000 mV passes", 170, true, false, 0},
      {"AGC 2012 mV", 171, true, false, IOTXRX_TX_VCO_DEV_CAL_RSSI_TOO_LOW_ERROR},
      {"settled flag clears after 100 readings", 0, true, true, IOTXRX_TX_VCO_DEV_CAL_LOCK_CHECK_FAIL_ERROR},
      {"no measurement message", 0, false, false, IOTXRX_TX_VCO_DEV_CAL_DSP_REPLY_TIMEOUT_ERROR},
  };
  StartOnWithAdc();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevOut() = DevResult{};
    board_RfFpgaSetAgcCode(c.agc);
    board_RfFpgaSetRxSettledReads(-1);
    board_DspMeasureReply(c.reply);
    StartDev();
    if (c.unsettle_in_sampling) {
      ASSERT_EQ(tk::RunUntil([] { return iotxrx_VcoDevState() == 3; }, 1000), KERN_RUN_CONDITION);
      board_RfFpgaSetRxSettledReads(100);
    }
    ASSERT_EQ(tk::RunUntil([] { return DevOut().code != -1; }, 5000), KERN_RUN_CONDITION);
    EXPECT_EQ(DevOut().code, c.code);
    EXPECT_EQ(DevOut().value, 145'640'000u);
    EXPECT_FALSE(iotxrx_CalActive());
  }
}

TEST_F(VcoDevTest, StartWhileRunningStopsTheSystem) {
  StartOnWithAdc();
  StartDev();
  ASSERT_EQ(tk::RunUntil([] { return iotxrx_VcoDevState() == 3; }, 1000), KERN_RUN_CONDITION);
  EXPECT_FATAL(iotxrx_VcoDevCalStart(&DevCb, kDevHz), 3, 0);
}

}  // namespace

namespace {

// The bound frequency / K moved across |d| through K: the largest K whose
// bound still holds |d| passes, the next fails.
TEST_F(RefCalTest, VerifyBoundMovesThroughK) {
  StartOn({{0x02B16, 0, 1, nullptr, nullptr, 0}});
  const int32_t d = ExpectedD();
  const uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d);
  const uint32_t k_pass = kRefHz / magnitude;
  ASSERT_GE(kRefHz / k_pass, magnitude);
  ASSERT_LT(kRefHz / (k_pass + 1), magnitude);
  for (const auto& [k, pass] : {std::pair<uint32_t, int>{k_pass, 1}, {k_pass + 1, 0}}) {
    StartOn({{0x02B16, 0, k, nullptr, nullptr, 0}}, {}, false);  // a new instance 0 under running RF control
    Outcome() = RefOutcome{};
    Verify();
    EXPECT_EQ(Outcome().result, pass) << k;
  }
}

}  // namespace
