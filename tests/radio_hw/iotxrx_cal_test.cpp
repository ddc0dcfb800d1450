#include "radio_hw/iotxrx_cal.h"

#include "core/fault_log.h"
#include "core/time_base.h"
#include "drivers/adc.h"
#include "drivers/spi_bus.h"
#include "drivers/test_hooks.h"
#include "platform/board/adc_model.h"
#include "radio_hw/iotxrx_levels.h"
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
