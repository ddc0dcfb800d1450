// Accessory small services: the operating-kind table and the tracker's
// change rule, message 22 keeping the packet data accessory flag set
// without a gap, the site search's indication once, and the attach
// supervision's timeline in mode 3 (with 0x1D29's bytes) and its echo in
// mode 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/channel_selection.h"
#include "calls/indications.h"
#include "cp/audio/signal_monitor.h"
#include "p25/packet_data/pd_accessory_flag.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_services.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/packet_data/acc_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "trunking/report_hooks.h"

namespace acc_services_test {

TEST(AccOperatingKind, TableOfOperatingModes) {
  struct Case {
    uint32_t mode;
    bool mode3;
    bool digital;
    uint32_t kind;
  };
  const Case cases[] = {
      {0, false, false, 2}, {1, false, false, 1}, {2, false, true, 6}, {2, false, false, 5}, {3, false, false, 3},
      {4, false, false, 0}, {5, true, false, 0},  {6, true, false, 4}, {6, false, false, 0}, {7, true, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pd_AccOperatingKindOf(c.mode, c.mode3, c.digital), c.kind) << c.mode << " " << c.mode3;
}

std::vector<std::pair<uint32_t, uint32_t>> g_told;

class AccServicesTest : public acc_fixture::AccTest {
 protected:
  void SetUp() override {
    acc_fixture::AccTest::SetUp();
    g_told.clear();
    p25_PacketDataAccessoryFlagTestReset();
    scp_tap::Taps()->reports.clear();
  }
  static std::vector<std::string> AttachEvents() {
    std::vector<std::string> out;
    for (const std::string& r : scp_tap::Taps()->reports)
      if (r.rfind("scp_SendEventReport(43,", 0) == 0) out.push_back(r);
    scp_tap::Taps()->reports.clear();
    return out;
  }
};

TEST_F(AccServicesTest, TrackerCallsTheListenerOnlyOnAChange) {
  Plug(false);
  Init();
  OnCp([] {
    cp_SharedStateModify()->NetworkType = 1;
    pd_AccModeTrackInit([](uint32_t kind, uint32_t mode) { g_told.emplace_back(kind, mode); });
  });
  // The call services' channel information of a selection calls their
  // change listeners: the tracker runs (on the CP task).
  RunOnTask(TASK_PERS, [] { call_SendChannelInfo(0); });
  tk::RunFor(10);
  RunOnTask(TASK_PERS, [] { call_SendChannelInfo(0); });  // nothing changed
  tk::RunFor(10);
  EXPECT_EQ(g_told, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
  OnCp([] {
    cp_SharedStateModify()->NetworkType = 2;
    cp_SharedStateModify()->DigitalActive = 1;
    pd_AccModeTrack();
  });
  EXPECT_EQ(g_told.back(), (std::pair<uint32_t, uint32_t>{6, 2}));
  EXPECT_EQ(g_told.size(), 2u);
}

TEST_F(AccServicesTest, Message22Every20SecondsKeepsTheFlagWithoutAGap) {
  Plug(false);
  LinkUp();
  Init();
  for (int i = 0; i < 3; ++i) {
    Send(ACC_MSG_ACTIVITY, {});
    EXPECT_EQ(p25_PacketDataAccessoryFlagGet(), 1u);
    RunLong(20'000);
  }
  EXPECT_EQ(p25_PacketDataAccessoryFlagClears(), 0u) << "no gap";
  RunLong(5'100);  // 25 s after the last one
  EXPECT_EQ(p25_PacketDataAccessoryFlagGet(), 0u);
  EXPECT_EQ(p25_PacketDataAccessoryFlagClears(), 1u);
  EXPECT_FALSE(pd_AccServicesView().activityTimer);
  // The position store's hook sends message 22 to the accessory.
  OnCp([] { pd_AccGpsStoredPost(123); });
  Run(40);
  EXPECT_TRUE(peer_.Expect(ACC_MSG_ACTIVITY, {}));
}

TEST_F(AccServicesTest, SiteSearchEndedBySettleRaisesTheIndicationOnce) {
  Plug(true);
  Init();
  OnCp([] {
    uint8_t cfg[16] = {0, 0, 0, 2, 1};  // remote-select on
    pd_AccConfigRx(cfg);
    pd_AccSearchInit();
    pd_AccSearchStart();
  });
  RunOnTask(TASK_CP, [] { trk_PostReport(0); });  // trunking reports 0
  tk::RunFor(10);
  ASSERT_EQ(pd_AccServicesView().searchState, uint32_t{PD_ACC_SEARCH_ARMED});
  static TrkEvent e;
  e = {};
  trk_EventWrite(&e, TRK_EV_ID, 4, PD_ACC_SEARCH_EVENT);
  trk_EventWrite(&e, TRK_EV_LC_GROUP, 2, 0x0101);
  trk_EventWrite(&e, TRK_EV_LC_SOURCE, 4, 0x2222);
  trk_EventWrite(&e, TRK_EV_LC_OPTIONS, 1, 4);
  OnCp([] { pd_AccSearchEvent(&e); });
  EXPECT_EQ(pd_AccServicesView().searchState, uint32_t{PD_ACC_SEARCH_SEARCHING});
  OnCp([] { pd_AccSearchEvent(&e); });
  EXPECT_EQ(pd_AccServicesView().searchState, uint32_t{PD_ACC_SEARCH_SEARCHING});
  RunOnTask(TASK_CP, [] { trk_PostReport(1); });  // trunking reports 1
  tk::RunFor(10);
  EXPECT_EQ(pd_AccServicesView().searchState, uint32_t{PD_ACC_SEARCH_SETTLING});
  acc_fixture::g_pers.clear();
  tk::RunFor(4'100);
  EXPECT_EQ(pd_AccServicesView().searchState, uint32_t{PD_ACC_SEARCH_IDLE});
  const auto ind = Pers(CALL_MSG_INDICATION);
  ASSERT_EQ(ind.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(ind[0].begin() + 4, ind[0].begin() + 16),
            (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0}));
  OnCp([] { pd_AccSearchStop(); });
  EXPECT_EQ(Pers(CALL_MSG_INDICATION).size(), 1u) << "once";
}

class AccAttachTest : public AccServicesTest {
 protected:
  void Mode3(uint32_t setting32) {
    acc_fixture::Settings s = acc_fixture::DefaultSettings();
    s[PD_ACC_FIELD_SETTING32] = setting32;
    s[PD_ACC_FIELD_SETTING_A] = 2;
    Plug(true, s);
    LinkUp();
    Init();
    OnCp([] {
      pd_AccReloadForChannel(0);
      pd_AccAttachInit();
    });
    Run(20);
    peer_.messages().clear();
    AttachEvents();
    acc_fixture::g_pers.clear();
  }
  static void Heard(uint32_t id) {
    static TrkEvent e;
    e = {};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    OnCp([] { pd_AccAttachHeardEvent(&e); });
    tk::RunFor(10);
  }
  static uint32_t State() { return pd_AccAttachView().state; }
  static std::vector<uint32_t> Reports() {
    std::vector<uint32_t> v;
    for (const auto& b : Pers(PD_MSG_ACC_ATTACH)) v.push_back(sys_GetBe32(b.data() + 4));
    return v;
  }
};

TEST_F(AccAttachTest, CheckingMonitoringAttachedWithAGoodSignal) {
  Mode3(2);
  cp_SignalMonitorTestSet(2, 0);
  OnCp([] { pd_AccAttachStart(1); });
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_CHECKING});
  EXPECT_EQ(pd_AccStatusCodeGet(), 2u);
  EXPECT_EQ(AttachEvents(), std::vector<std::string>{"scp_SendEventReport(43,2,-1)"});
  RunLong(1'900);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_CHECKING}) << "2000 ms and its jitter";
  RunLong(400);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_MONITORING});
  RunLong(1'800);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_ATTACHED});
  EXPECT_EQ(pd_AccStatusCodeGet(), 0u);
  EXPECT_TRUE(pd_AccIsAttached());
  EXPECT_EQ(AttachEvents(), std::vector<std::string>{"scp_SendEventReport(43,1,-1)"});
  // 0x1D29: 16 bytes, value 0 at 12.
  const auto m = Pers(PD_MSG_ACC_ATTACH);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(m[0].begin() + 4, m[0].end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Heard twice (the setting): confirming with the accessory (1), then its 0.
  acc_fixture::g_pers.clear();
  Heard(0x3B);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_ATTACHED});
  Heard(0xD80B);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_CONFIRMING});
  Send(ACC_MSG_ATTACH_VALUE, acc_fixture::Be32(0));
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_CONFIRMED});
  EXPECT_EQ(Reports(), (std::vector<uint32_t>{1, 0}));
  // Stopped: off, event 0.
  OnCp([] { pd_AccAttachStopAlias(); });
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_OFF});
  EXPECT_EQ(AttachEvents().back(), "scp_SendEventReport(43,0,-1)");
}

TEST_F(AccAttachTest, Setting32ZeroAttachesAtOnce) {
  Mode3(0);
  OnCp([] { pd_AccAttachStart(1); });
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_ATTACHED});
  EXPECT_EQ(pd_AccStatusCodeGet(), 0u);
  EXPECT_EQ(AttachEvents(),
            (std::vector<std::string>{"scp_SendEventReport(43,2,-1)", "scp_SendEventReport(43,1,-1)"}));
  // Status codes 2 then 0 told to the accessory (mode 3).
  Run(40);
  std::vector<uint32_t> codes;
  for (const auto& msg : peer_.messages())
    if (msg.type == ACC_MSG_STATUS_CODE) codes.push_back(sys_GetBe32(msg.payload.data()));
  EXPECT_EQ(codes, (std::vector<uint32_t>{2, 0}));
}

TEST_F(AccAttachTest, HeardRestartsCheckingAndReturnsMonitoringToChecking) {
  Mode3(2);
  cp_SignalMonitorTestSet(1, 0);  // no good signal: monitoring holds its timer
  OnCp([] { pd_AccAttachStart(1); });
  RunLong(1'500);
  Heard(0x34);  // re-times checking
  RunLong(1'000);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_CHECKING});
  RunLong(1'400);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_MONITORING});
  RunLong(3'000);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_MONITORING}) << "paused without a good signal";
  EXPECT_EQ(pd_AccAttachView().timerState, 2u);
  Heard(0xD80D);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_MONITORING}) << "0xD80D changes nothing";
  Heard(0x3A);
  EXPECT_EQ(State(), uint32_t{PD_ACC_ATTACH_CHECKING});
}

TEST_F(AccAttachTest, Mode2EchoesMessage13) {
  Plug(false);
  LinkUp();
  Init();
  OnCp([] { pd_AccAttachInit(); });
  Send(ACC_MSG_ATTACH_VALUE, acc_fixture::Be32(0x01020304));
  EXPECT_TRUE(peer_.Expect(ACC_MSG_ATTACH_VALUE, {1, 2, 3, 4}));
  // The PERS task's 0x1D2A word goes out the same way.
  RunOnTask(TASK_PERS, [] { pd_AccKeepaliveRxPost(9); });
  Run(40);
  EXPECT_TRUE(peer_.Expect(ACC_MSG_ATTACH_VALUE, {0, 0, 0, 9}));
}

}  // namespace acc_services_test
