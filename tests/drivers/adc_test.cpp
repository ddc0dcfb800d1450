// ADC conversions, calibration, supply band, and accessory detection.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drivers/accessory.h"
#include "drivers/adc.h"
#include "drivers/board_profile.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "platform/board/adc_model.h"
#include "platform/board/io_ports.h"
#include "platform/board/shared_part_model.h"
#include "tests/drivers/board_fixture.h"

namespace {

using AdcTest = BoardTest;

// ADC code of an input voltage on channel 2 (divider 82/262), rounded up or
// down so that the reading lands on the intended side of a threshold: one
// code is about 2.3 mV there.
uint16_t Channel2Code(double input_mv, bool up) {
  const double code = input_mv * 82.0 / 262.0 * 4096.0 / 3000.0;
  return static_cast<uint16_t>(up ? std::ceil(code) : std::floor(code));
}

TEST_F(AdcTest, ConversionsAndChannelLimits) {
  board_AdcSetRaw(2, 0x800);
  EXPECT_EQ(io_AdcRead(2, IO_ADC_FORM_PIN_MV, 1), 1500);
  EXPECT_EQ(io_AdcRead(2, IO_ADC_FORM_INPUT_MV, 0), 4792);
  EXPECT_EQ(io_AdcRead(2, IO_ADC_FORM_SAMPLE, 0), 0x8000);
  EXPECT_EQ(io_AdcRead(8, 0, 0), 0);
  io_AdcSetOffset(1001);
  EXPECT_EQ(io_AdcGetOffset(), 0);
  io_AdcSetOffset(-1000);
  EXPECT_EQ(io_AdcRead(2, IO_ADC_FORM_SAMPLE, 1), 0x8000 - 6836) << "-1000 mV at the input moves the sample by 6836 (truncated)";
  EXPECT_FATAL(io_AdcRead(9, 0, 0), 9, 8);
}

TEST_F(AdcTest, BulkSampleFillsTheCachedChannels) {
  const uint16_t raw[8] = {0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777, 0x888};
  for (uint32_t i = 0; i < 8; ++i) board_AdcSetRaw(i, raw[i]);
  io_AdcSampleAll(1);
  for (uint8_t c : {0, 1, 2, 5}) EXPECT_EQ(io_AdcRead(c, 0, 0), raw[c] << 4) << int{c};
  // The follow-up (RF control's sample step) is covered by the supervision tests.
}

TEST_F(AdcTest, SupplyBandStepsWithHysteresis) {
  struct Step {
    double input_mv;
    bool up;
    uint32_t band;
  };
  // The IO_LO_HP wait phase left the band at 1 (mid): step up to 2 first.
  const Step steps[] = {{9001, true, 2}, {5000, false, 1}, {5000, false, 0}, {5751, true, 1}, {9001, true, 2},
                        {8999, false, 1}, {5749, false, 0}};
  for (const Step& s : steps) {
    board_AdcSetRaw(2, Channel2Code(s.input_mv, s.up));
    io_AdcSampleAll(0);
    uint32_t band = 99;
    io_SupplyBandUpdate(&band);
    EXPECT_EQ(band, s.band) << s.input_mv;
  }
}

std::vector<std::pair<uint8_t, uint8_t>> g_calls;
void OnSignal(uint8_t signal, uint8_t state) { g_calls.emplace_back(signal, state); }

class AccessoryTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    g_calls.clear();
  }
  static void Init() {
    OnTask(TASK_IO_HI, [] {
      io_AdcCalibrationStart();
      io_AccessoryInit();
    });
  }
  static void Poll(uint16_t first, uint16_t second) {
    board_AdcQueueRaw(4, first >> 4);
    board_AdcQueueRaw(4, second >> 4);
    OnTask(TASK_CP, [] { io_AccessoryPoll(); });
  }
};

TEST_F(AccessoryTest, CallbackRegisteredBeforeInitIsKept) {
  EXPECT_EQ(io_AccessorySetSignalCallback(3, OnSignal), 0);
  Init();
  EXPECT_EQ(board_ExpanderOutput(2) & 0x3, 0x3);
  board_SetIdentityByte(0xC3);
  board_ExpanderSetInputs(0x10000000);  // expander input 1: signal 3
  OnTask(TASK_IO_HI, [] { io_ExpanderInputStart(); });
  EXPECT_EQ(g_calls, (std::vector<std::pair<uint8_t, uint8_t>>{{3, 1}}));
  EXPECT_EQ(io_BoardAccessoryValue(), 0x08u);
  EXPECT_EQ(io_AccessoryDetectorState(), IO_ACCESSORY_DETECTOR_WATCHING);
  EXPECT_EQ(io_AccessoryGetSignal(5), 0);
  EXPECT_TRUE(tk::Logged(IO_ACCESSORY_LOG_BAD_SIGNAL));
}

TEST_F(AccessoryTest, WindowsDecideSignalsOneAndTwoOffChangesFirst) {
  Init();
  io_AccessorySetSignalCallback(1, OnSignal);
  io_AccessorySetSignalCallback(2, OnSignal);
  // The detector runs while signal 3 is on; with line 4 unclaimable it gives
  // up and the windows alone decide.
  OnTask(TASK_IO_HI, [] {
    io_DioConfigureInput(IO_ACCESSORY_LINE, 0, 0, 0);
  });
  board_SetIdentityByte(0xC3);
  board_ExpanderSetInputs(0x10000000);
  OnTask(TASK_IO_HI, [] { io_ExpanderInputStart(); });
  EXPECT_EQ(io_AccessoryGetSignal(3), 1);
  EXPECT_EQ(io_AccessoryDetectorState(), IO_ACCESSORY_DETECTOR_GIVEN_UP);

  Poll(20000, 30000);
  EXPECT_TRUE(g_calls.empty()) << "mixed readings decide nothing";
  Poll(30000, 30000);
  EXPECT_EQ(g_calls, (std::vector<std::pair<uint8_t, uint8_t>>{{2, 1}}));
  EXPECT_EQ(io_BoardAccessoryValue(), 0x0Cu);
  g_calls.clear();
  Poll(20000, 20000);
  EXPECT_EQ(g_calls, (std::vector<std::pair<uint8_t, uint8_t>>{{2, 0}, {1, 1}}));
  EXPECT_EQ(io_BoardAccessoryValue(), 0x0Au);
  g_calls.clear();
  Poll(13759, 30000);
  EXPECT_TRUE(g_calls.empty()) << "a reading at the floor decides nothing";
}

}  // namespace
