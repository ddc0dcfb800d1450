#include <gtest/gtest.h>

#include <vector>

#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/rf_fpga_model.h"

namespace {

std::vector<uint16_t> RxIds(const std::vector<DspP25RxAnswer>& answers) {
  std::vector<uint16_t> out;
  for (const DspP25RxAnswer& a : answers) out.push_back(a.id);
  return out;
}

std::vector<uint16_t> QuietStart() { return RxIds(board_DspP25RxCommand(99, {0, 7})); }

class DspP25RxModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_DspP25RxReset(nullptr);
    board_DspP25RxQuietReport(true);
    board_RfFpgaClearAir();
  }
  void TearDown() override {
    board_DspP25RxQuietReport(false);
    board_DspP25RxReset(nullptr);
    board_RfFpgaClearAir();
  }
};

// The first start on a quiet frequency reports no signal, once per
// frequency; a carrier on the receiver's frequency is a signal.
TEST_F(DspP25RxModelTest, QuietStartReportsNoSignalOncePerFrequency) {
  EXPECT_EQ(QuietStart(), std::vector<uint16_t>{46});
  EXPECT_EQ(QuietStart(), std::vector<uint16_t>{}) << "once per frequency";
  board_DspP25RxScript({{5, 0x293, 0, {}}});
  EXPECT_EQ(QuietStart(), std::vector<uint16_t>{23});
  EXPECT_EQ(QuietStart(), std::vector<uint16_t>{}) << "a call's end is no new frequency";

  board_DspP25RxReset(nullptr);
  board_RfFpgaSetAirAt(board_RfFpgaRxFrequency(), -900, true);
  EXPECT_EQ(QuietStart(), std::vector<uint16_t>{}) << "a carrier is a signal";
  board_RfFpgaSetAirAt(board_RfFpgaRxFrequency(), -1200, false);
  EXPECT_EQ(QuietStart(), std::vector<uint16_t>{46}) << "air without a carrier is quiet";

  board_DspP25RxReset(nullptr);
  board_DspP25RxQuietReport(false);
  board_RfFpgaClearAir();
  EXPECT_EQ(QuietStart(), std::vector<uint16_t>{}) << "the report off";
}

}  // namespace
