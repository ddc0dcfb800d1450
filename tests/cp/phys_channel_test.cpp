// The physical channel: start, the setters' requests to RF control, the
// transmit level check, the receiver options and the RF status notices.
#include <gtest/gtest.h>

#include "cp/core/cp_task_test_hooks.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_tx.h"
#include "tests/cp/channel_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"

using chan::g_notices;
using Strings = std::vector<std::string>;

namespace {
std::vector<uint16_t> g_routed;
void Tap(uint16_t id, const char*) {
  if (id == 0x0801 || id == 0x0802) g_routed.push_back(id);
}
}  // namespace

TEST_F(ChannelTest, InitOpensEachClientOnceAndReadiesTheLink) {
  EXPECT_TRUE(cp_IsChannelLinkBusy());
  EXPECT_FALSE(cp_IsChannelLinkIdle());
  Start(false);
  RfClient* rx = cp_GetRxClientHandle();
  RfClient* tx = cp_GetTxClientHandle();
  ASSERT_NE(rx, nullptr);
  ASSERT_NE(tx, nullptr);
  EXPECT_EQ(rx->rx.filter, 10u);
  EXPECT_EQ(tx->tx.frequency, 0u);
  const PhysChannel& c = cp_PhysChannel();
  EXPECT_EQ(c.link.state, 0u);
  EXPECT_EQ(c.link.previous, 0u);
  EXPECT_TRUE(cp_IsChannelLinkIdle());
  EXPECT_FALSE(cp_IsChannelLinkBusy());
  OnCp([] { cp_PhysChannelInit(); });
  EXPECT_EQ(cp_GetRxClientHandle(), rx);
  EXPECT_EQ(cp_GetTxClientHandle(), tx);
}

TEST_F(ChannelTest, SettersSendTheExactConfigurations) {
  Start(false);
  OnCp([] {
    cp_SetModemConfigIndex(2);
    cp_SetRxFrequency(151'250'000);
    EXPECT_EQ(cp_SetTxLevel(4), 0u);
    cp_SetTxFrequency(156'800'000);
  });
  tk::RunFor(20);
  const RfClient* rx = cp_GetRxClientHandle();
  const RfClient* tx = cp_GetTxClientHandle();
  EXPECT_EQ(rx->rx.frequency, 151'250'000u);
  EXPECT_EQ(rx->rx.bandwidth, 2u);
  EXPECT_EQ(rx->rx.filter, 10u);
  EXPECT_EQ(tx->tx.frequency, 156'800'000u);
  EXPECT_EQ(tx->tx.bandwidth, 2u);
  EXPECT_EQ(tx->tx.power_row, 4u);
  EXPECT_EQ(cp_GetRxFrequency(), 151'250'000u);
  EXPECT_TRUE(cp_HasTxFrequency());
  EXPECT_EQ(cp_GetModemConfigIndex(), 2u);
  // Level 6 is refused and changes nothing; 5 is posted as the effective level.
  uint32_t r6 = 0, r5 = 9;
  OnCp([&] { r6 = cp_SetTxLevel(6); });
  tk::RunFor(20);
  EXPECT_EQ(r6, 1u);
  EXPECT_EQ(cp_GetTxLevel(), 4u);
  EXPECT_EQ(iotxrx_GetTxPowerRow(tx), 4u);
  OnCp([&] { r5 = cp_SetTxLevel(5); });
  tk::RunFor(20);
  EXPECT_EQ(r5, 0u);
  EXPECT_EQ(cp_GetTxLevel(), 5u);
  EXPECT_EQ(iotxrx_GetTxPowerRow(tx), 5u);
}

TEST_F(ChannelTest, OptionsAreStoredOnlyWhenRfControlTookThem) {
  Start(false);
  bool r = true;
  OnCp([&] {
    iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, nullptr);
    r = cp_SetRxOption1(true);
  });
  EXPECT_FALSE(r);
  EXPECT_EQ(cp_PhysChannel().rx.spur_flag, 0u);
  OnCp([&] {
    iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, cp_GetRxClientHandle());
    r = cp_SetRxOption2(true);
  });
  EXPECT_TRUE(r);
  EXPECT_EQ(cp_PhysChannel().rx.front_end_flag, 1u);
}

TEST_F(ChannelTest, RfStatusSendsEdgesAndNotifiesTheModes) {
  Start();
  // The lock-detect monitors of the model left alone: the test gives the values.
  OnCp([] {
    iotxrx_DeregisterRxLockDetect(&cp_OnRfRxStatus);
    iotxrx_DeregisterTxLockDetect(&cp_OnRfTxStatus);
    PhysChannel& c = cp_PhysChannel();
    c.rx_status = c.tx_status = 0;
    c.combined = 1;
  });
  g_routed.clear();
  cp_RouteTap(&Tap);
  // Mode 1 active: mode 0 is its linked mode and counts as current, 2 not.
  OnCp([] {
    cp_SelectChannelMode(1, &chan::g_owner[0].record, nullptr);
    cp_OnChannelModeEvent(0, CP_MODE_SELECTED, 0);
    cp_OnChannelModeEvent(1, CP_MODE_SELECTED, 0);
  });
  const auto post = [](void (*fn)(const uint32_t*), uint32_t v) {
    g_notices.clear();
    fn(&v);
    tk::RunFor(20);
  };
  post(&cp_OnRfRxStatus, 2);  // ignored entirely
  EXPECT_TRUE(g_notices.empty());
  EXPECT_TRUE(g_routed.empty());
  post(&cp_OnRfRxStatus, 1);
  EXPECT_EQ(g_notices, (Strings{"m0.notify111", "m2.notify011"}));
  EXPECT_EQ(g_routed, (std::vector<uint16_t>{0x0801}));
  post(&cp_OnRfTxStatus, 1);
  EXPECT_EQ(g_notices, (Strings{"m0.notify121", "m2.notify021"}));
  EXPECT_EQ(g_routed.size(), 1u);
  post(&cp_OnRfRxStatus, 0);
  EXPECT_EQ(g_routed.size(), 1u);
  post(&cp_OnRfTxStatus, 0);
  EXPECT_EQ(g_notices, (Strings{"m0.notify120", "m2.notify020"}));
  EXPECT_EQ(g_routed, (std::vector<uint16_t>{0x0801, 0x0802}));
  // The synthesizer notice: kind 0, bit 0 of the value; the inhibit mask too.
  post(&cp_PostRfNotice, 3);
  EXPECT_EQ(g_notices, (Strings{"m0.notify101", "m2.notify001"}));
  g_notices.clear();
  cp_PostTxInhibitMask(4);
  tk::RunFor(20);
  EXPECT_EQ(g_notices, (Strings{"m0.notify100", "m2.notify000"}));
  cp_RouteTap(nullptr);
}
