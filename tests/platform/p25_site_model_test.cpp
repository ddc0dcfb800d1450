// The P25 site model on a booted radio: broadcasts only while the receiver
// sits on the control channel, one cycle per 100 ms in the announced order,
// silence and one-shot extras, the scripted call on its traffic channel,
// and the radio's transmit blocks logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/channel/phys_channel.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_rx.h"
#include "tests/p25/alternate_fixture.h"

namespace {

namespace pm = p25model;

constexpr uint16_t kDuidTsdu = 7;

// The opcodes of the TSBKs sent since the log was cleared.
std::vector<uint8_t> SentOpcodes() {
  std::vector<uint8_t> out;
  for (const P25SiteLogEntry& e : board_P25SiteLog())
    if (e.dir == 'S' && e.code == kDuidTsdu) out.push_back(e.bytes[0] & 0x3F);
  return out;
}

void TuneTo(int64_t hz) {
  static uint32_t f;
  f = static_cast<uint32_t>(hz);
  RunOnTask(TASK_CP, [] {
    cp_SetRxFrequency(f);
    iotxrx_RxStart(cp_GetRxClientHandle(), nullptr);  // the receiver takes the new frequency
  });
  tk::RunFor(20);
}

class P25SiteModelTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    SelectP25Channel();
  }
};

TEST_F(P25SiteModelTest, BroadcastsACyclePerPeriodOnlyOnTheControlChannel) {
  P25SiteScenario s = board_P25SiteDefaultScenario();
  s.plans.push_back({2, 0x34, 0, 5, 460'000'000, 6'250, 0});
  s.plans.push_back({3, 0x33, 4, 0, 440'000'000, 12'500, 0});
  s.secondary = {{{1, 201}, 0x70}};
  s.adjacent = {{1, 0, 0x123, 1, 2, {1, 300}, 0x70}};
  board_P25SiteOn(s);
  tk::RunFor(500);
  EXPECT_TRUE(board_P25SiteLog().empty()) << "the radio listens elsewhere";

  const int64_t cch = board_P25SiteRxHz(s.control);
  EXPECT_EQ(cch, 452'500'000);
  TuneTo(cch);
  ASSERT_NEAR(board_RfFpgaRxFrequency(), cch, 50);
  tk::RunFor(100);
  const std::vector<uint8_t> cycle = {0x3A, 0x3B, 0x3D, 0x34, 0x33, 0x38, 0x39, 0x3C};
  EXPECT_EQ(SentOpcodes(), cycle);
  // The broadcast bytes are those of the air formats.
  const pm::Tsbk rfss = pm::RfssStatus(1, true, 0x123, 1, 1, {1, 200}, 0x70);
  EXPECT_EQ(board_P25SiteLog()[0].bytes, std::vector<uint8_t>(rfss.begin(), rfss.end()));
  tk::RunFor(300);
  EXPECT_GE(SentOpcodes().size(), 3 * cycle.size());
  EXPECT_LT(board_DspP25RxFramesLeft(), cycle.size()) << "the radio reads what the site sends";

  board_P25SiteLogClear();
  board_P25SiteSilence(true);
  tk::RunFor(300);
  EXPECT_TRUE(SentOpcodes().empty());
  board_P25SiteSilence(false);
  board_P25SiteExtra({pm::RegistrationResponse(0, 0x123, 1, 2)});
  tk::RunFor(250);
  const std::vector<uint8_t> sent = SentOpcodes();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x2C), 1) << "an extra goes once";
  EXPECT_EQ(sent[cycle.size()], 0x2C) << "after the first cycle's broadcasts";

  // The channel arithmetic of each form (a TDMA carrier holds 4 slots here).
  EXPECT_EQ(board_P25SiteRxHz({2, 8}), 460'050'000);
  EXPECT_EQ(board_P25SiteRxHz({3, 9}), 440'025'000);
  EXPECT_EQ(board_P25SiteRxHz({4, 9}), 0);
}

TEST_F(P25SiteModelTest, PlaysTheScriptedCallOnceOnItsTrafficChannel) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  board_P25SiteScriptCall({{1, 240}, 0x0456, 0x123456, 2});
  board_P25SiteSilence(true);
  TuneTo(board_P25SiteRxHz({1, 240}));
  tk::RunFor(120);
  ASSERT_TRUE(board_P25SiteCallPlayed());
  std::vector<uint16_t> duids;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) duids.push_back(e.code);
  EXPECT_EQ(duids, (std::vector<uint16_t>{0, 5, 10, 5, 10, 15}));
  const P25SiteLogEntry& hdu = board_P25SiteLog().front();
  EXPECT_EQ(hdu.bytes[10], 0x80);
  EXPECT_EQ(hdu.bytes[13] << 8 | hdu.bytes[14], 0x0456);
  const pm::LcWord user = pm::GroupVoiceUserLc(0, 0x0456, 0x123456);
  EXPECT_TRUE(std::equal(user.begin(), user.end(), board_P25SiteLog()[1].bytes.begin()));
  const pm::LcWord end = pm::CallTerminationLc(0xFEF456);
  EXPECT_EQ(end[0] & 0x3F, 15);
  EXPECT_TRUE(std::equal(end.begin(), end.end(), board_P25SiteLog().back().bytes.begin()));
  tk::RunFor(500);
  EXPECT_EQ(board_P25SiteLog().size(), duids.size()) << "played once";
}

TEST_F(P25SiteModelTest, LogsTheRadiosTransmitBlocksWithTheTime) {
  board_P25SiteOn(board_P25SiteDefaultScenario());
  tk::RunFor(37);
  const std::vector<uint8_t> block(42, 0x5A);
  (void)board_DspP25TxCommand(103, block);
  (void)board_DspP25TxCommand(104, {0, 1});  // a cancel carries no block
  ASSERT_EQ(board_P25SiteLog().size(), 1u);
  const P25SiteLogEntry& e = board_P25SiteLog()[0];
  EXPECT_EQ(e.dir, 'T');
  EXPECT_EQ(e.code, 103);
  EXPECT_EQ(e.bytes, block);
  EXPECT_EQ(e.ms, kern_Now() / KERN_COUNTS_PER_MS);
  board_P25SiteOff();
  (void)board_DspP25TxCommand(103, block);
  EXPECT_TRUE(board_P25SiteLog().empty());
}

}  // namespace
