#include "radio_hw/tx_supervision.h"

#include <vector>

#include "core/bitfield.h"
#include "cp/cp_tx_reports.h"
#include "drivers/adc.h"
#include "drivers/periodic_indicator.h"
#include "drivers/spi_bus.h"
#include "drivers/adc_test_hooks.h"
#include "drivers/battery_gauge_test_hooks.h"
#include "drivers/spi_bus_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/adc_model.h"
#include "test_console/power_test.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/radio_hw/rf_events.h"

namespace {

constexpr uint32_t kSupervisionHz = 450'000'000;
constexpr uint32_t kColdPinMv = (185770 - 25 * 1177) / 100;  // 25 degrees

// What call processing passed on to the PERS task: the last band report
// (0x0C0C) and the supply notices (0x0402 condition 1, 0x0403 condition 2).
struct CpReports {
  uint32_t band = 0;  // reported only when it changes
  std::vector<uint32_t> supply;
};
CpReports g_reports;
void PersSink(uint16_t id, const uint8_t* body, uint32_t size) {
  if (id == 0x0C0C && size >= 4) g_reports.band = sys_GetBe32(body);
  if (id == 0x0402) g_reports.supply.push_back(1);
  if (id == 0x0403) g_reports.supply.push_back(2);
}

class SupervisionTest : public RfControlTest {
 protected:
  void TearDown() override {
    pers_MessageTap(nullptr);
    RfControlTest::TearDown();
  }
  void SetUp() override {
    RfControlTest::SetUp();
    io_SpiTestReset();
    io_AdcTestReset();
    io_SpiInit();
    cp_TxReportsTestReset();
    g_reports = CpReports{};
    pers_MessageTap(&PersSink);
    io_BatteryTestReset();
    cctm_PowerTestSetForTest(false);
    board_AdcSetPinMv(0, kColdPinMv);
    board_AdcSetInputMv(1, 400);
    board_AdcSetInputMv(2, 7400);
  }

  void StartSupervision() {
    StartOn();
    io_AdcCalibrationStart();      // the ADC's guard: sampled from several tasks
    iotxrx_SupervisionTestStop();  // the IO_LO_HP start's, begun before this codeplug
    bool first = false;
    bool second = true;
    InThread([&] {
      first = iotxrx_SupervisionStart();
      second = iotxrx_SupervisionStart();
    });
    ASSERT_TRUE(first);
    EXPECT_FALSE(second) << "started once";
  }

  // Temperature sample at, above or below a raw threshold: the ADC gives
  // 16-bit samples in steps of 16, so "at" means the nearest step on the
  // given side.
  static void SetTemperatureRaw(uint32_t sample) { board_AdcSetRaw(0, static_cast<uint16_t>(sample >> 4)); }

  // Ten samples fill the temperature mean.
  static void Hold() { tk::RunFor(12 * IOTXRX_SUP_PERIOD_MS); }

  // Falls of the transmit permission (register 1 bit 0) in the trace: one per
  // re-key.
  static uint32_t PermissionFalls() {
    uint32_t falls = 0;
    bool permitted = false;
    for (const RfFpgaAccess& a : board_RfFpgaTrace()) {
      if (!a.write || a.reg != IOTXRX_REG_TX_CONTROL) continue;
      const bool now = (a.value & 1) != 0;
      falls += permitted && !now ? 1 : 0;
      permitted = now;
    }
    return falls;
  }
};

TEST_F(SupervisionTest, FirstTickIsMissedAndTheFirstEvaluationClearsIt) {
  StartSupervision();
  ASSERT_EQ(tk::RunUntil([] { return iotxrx_SupervisionView().missed == 1; }, 100), KERN_RUN_CONDITION);
  EXPECT_EQ(iotxrx_SupervisionView().state, uint32_t{IOTXRX_SUP_IDLE});
  ASSERT_EQ(tk::RunUntil([] { return iotxrx_SupervisionView().missed == 0; }, 100), KERN_RUN_CONDITION);
  EXPECT_EQ(iotxrx_SupervisionView().state, uint32_t{IOTXRX_SUP_IDLE});
  EXPECT_EQ(iotxrx_GetRadioStatusByte(), 0);
}

TEST_F(SupervisionTest, TemperatureBandsCapInhibitAndHoldWithHysteresis) {
  StartSupervision();
  const IotxrxSupervisionView view = iotxrx_SupervisionView();
  const uint16_t* t = view.thresholds;
  ASSERT_GT(t[0], t[1]) << "a higher temperature reads lower";
  const uint32_t at_or_below_2 = t[2] & ~0xFu;
  const uint32_t at_or_above_1 = (t[1] + 15u) & ~0xFu;
  struct Step {
    const char* what;
    uint32_t sample;
    uint32_t band;
    uint32_t cap;
    uint32_t inhibit;
  };
  const Step steps[] = {
      {"cold", uint32_t{io_AdcRawFromPinMv(kColdPinMv)}, 0, 5, 0},
      {"at threshold 1", t[1] & ~0xFu, 1, 3, 0},
      {"one step above threshold 2", at_or_below_2 + 16, 1, 3, 0},
      {"at threshold 2", at_or_below_2, 2, 1, 0},
      {"at threshold 3", t[3] & ~0xFu, 3, 0, IOTXRX_INHIBIT_TEMPERATURE},
      {"between thresholds 2 and 1", (uint32_t{t[1]} + t[2]) / 2, 2, 1, 0},
      {"one step below threshold 1", at_or_above_1 - 16, 2, 1, 0},
      {"at threshold 1 from above", at_or_above_1, 1, 3, 0},
  };
  for (const Step& s : steps) {
    SetTemperatureRaw(s.sample);
    Hold();
    EXPECT_EQ(iotxrx_SupervisionView().band, s.band) << s.what;
    EXPECT_EQ(iotxrx_GetTxPowerCap(), s.cap) << s.what;
    EXPECT_EQ(iotxrx_GetInhibitMask(), s.inhibit) << s.what;
    EXPECT_EQ(g_reports.band, s.band) << s.what;
    EXPECT_EQ(cp_TxReportsTestView().mask, s.inhibit) << s.what;
    const bool token = (iotxrx_TxHoldMask() & IOTXRX_HOLD_TOKENS_BIT) != 0;
    EXPECT_EQ(token, s.inhibit != 0) << s.what;
    // Hold 4 from the lifted inhibit stays until the next key.
    const bool hold4 = (iotxrx_TxHoldMask() & IOTXRX_HOLD_INHIBIT) != 0;
    EXPECT_EQ(hold4, s.band < 3 && cp_TxReportsTestView().mask_posts == 2) << s.what;
  }
  EXPECT_EQ(cp_TxReportsTestView().mask_posts, 2u);
}

TEST_F(SupervisionTest, HighSupplyOutsideTheBatteryBandGivesConditionTwoOnce) {
  StartSupervision();
  board_AdcSetInputMv(2, 9500);
  iotxrx_EnableSupplyCheck();
  ASSERT_EQ(tk::RunUntil([] { return iotxrx_SupervisionView().supply_countdown == 1; }, 500), KERN_RUN_CONDITION);
  EXPECT_TRUE(g_reports.supply.empty());
  ASSERT_EQ(tk::RunUntil([] { return g_reports.supply.size() == 1; }, 100), KERN_RUN_CONDITION);
  EXPECT_EQ(g_reports.supply.at(0), 2u);
  EXPECT_EQ(iotxrx_GetInhibitMask(), 0u) << "not on air";
  tk::RunFor(500);
  EXPECT_EQ(g_reports.supply.size(), 1u);
  EXPECT_NEAR(iotxrx_GetSupplyMv(), 9500, 20);
}

TEST_F(SupervisionTest, SupplyInTheBatteryBandOrLowRestartsTheCountdown) {
  StartSupervision();
  iotxrx_EnableSupplyCheck();
  for (const uint32_t mv : {7400u, 2500u}) {
    board_AdcSetInputMv(2, mv);
    tk::RunFor(500);
    EXPECT_EQ(iotxrx_SupervisionView().supply_countdown, IOTXRX_SUP_COUNTDOWN) << mv;
    EXPECT_TRUE(g_reports.supply.empty()) << mv;
  }
  // A middle supply the gauge does not accept (at or below 6000 mV): condition 1.
  board_AdcSetInputMv(2, 5900);
  tk::RunFor(500);
  ASSERT_EQ(g_reports.supply.size(), 1u);
  EXPECT_EQ(g_reports.supply.at(0), 1u);
}

// A high-power transmission on a wide-output board with a low amplifier
// current: flag 5 caps row 3 for 30 s and re-keys; with the current back up
// the re-armed checks stay quiet, else the normal check re-keys again.
class LowCurrentTest : public SupervisionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LowCurrentTest, LowCurrentInHighPowerCapsRowThreeAndRekeys) {
  const bool raise = GetParam();
  {
    StartSupervision();
    sys_PlatformNameSet("VAVA510UA1SB1");  // a wide-output board: supply kind 2
    tk::RunFor(200);
    board_AdcSetInputMv(1, 200);
    const TxConfig config{kSupervisionHz, 0, 5};
    RfClient* c = iotxrx_TxClientCreate(config);
    ASSERT_TRUE(iotxrx_TxConfigureNow(c, config));
    iotxrx_TxFull(c, &RfCb<0>);
    ASSERT_EQ(tk::RunUntil([] { return iotxrx_GetTxPowerCap() == 3; }, 500), KERN_RUN_CONDITION);
    if (raise) board_AdcSetInputMv(1, 400);
    tk::RunFor(1000);
    EXPECT_EQ(iotxrx_GetRadioStatusByte(), 1);
    EXPECT_TRUE(io_BatteryBusyFlag());
    EXPECT_EQ(iotxrx_SupervisionView().flags, 0u) << "bit 5 cleared after the cap";
    EXPECT_EQ(iotxrx_GetPowerFigure(), 9u) << "the capped row 3: 3000^2 / 10^6";
    if (raise) {
      EXPECT_EQ(PermissionFalls(), 1u);
      EXPECT_EQ(board_RfFpgaTxState(), 2u) << "back on air";
      tk::RunFor(28'000);
      EXPECT_EQ(iotxrx_GetTxPowerCap(), 3u) << "held 30 s";
    } else {
      EXPECT_GE(PermissionFalls(), 2u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Current, LowCurrentTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Raised" : "StaysLow"; });

TEST_F(SupervisionTest, PowerTestDisarmsTheCurrentChecks) {
  StartSupervision();
  cctm_PowerTestSetForTest(true);
  tk::RunFor(200);
  board_AdcSetInputMv(1, 200);
  const TxConfig config{kSupervisionHz, 0, 5};
  RfClient* c = iotxrx_TxClientCreate(config);
  ASSERT_TRUE(iotxrx_TxConfigureNow(c, config));
  iotxrx_TxFull(c, &RfCb<0>);
  tk::RunFor(500);
  EXPECT_EQ(PermissionFalls(), 0u);
  EXPECT_EQ(iotxrx_GetTxPowerCap(), 5u);
  EXPECT_EQ(iotxrx_GetRadioStatusByte(), 1);
  EXPECT_EQ(iotxrx_GetPowerFigure(), 16u) << "row 5 takes row 4's 4000";
  iotxrx_TxStop(c, &RfCb<1>);
  tk::RunFor(500);
  EXPECT_EQ(iotxrx_GetRadioStatusByte(), 0) << "three evaluations off air";
  EXPECT_FALSE(io_BatteryBusyFlag());
  EXPECT_EQ(iotxrx_GetPowerFigure(), 0u);
}

}  // namespace
