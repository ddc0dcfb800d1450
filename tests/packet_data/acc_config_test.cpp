// Accessory link configuration and status: the message-length table through
// the framed link's receive table, the codeplug load of modes 2 and 3, the
// message-19 exchange, the NAC override, the status code and the reports,
// the data-channel mode table, the restart command and the jitter timer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "packet_data/accessory/acc_config.h"
#include "tests/packet_data/acc_fixture.h"
#include "tests/packet_data/acc_posts.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"

namespace acc_config_test {

class AccConfigTest : public acc_fixture::AccTest {};


// The accessory's table, the link's and the service's agree on every type.
TEST(AccLinkTable, ThreeTablesAgree) {
  for (uint8_t t = 2; t < ACC_LINK_TYPES; ++t) {
    EXPECT_EQ(kAccLinkLengths[t], tk::kAccessoryTypeLengths[t]) << "type " << int(t);
    EXPECT_EQ(kAccLinkLengths[t], kLinkTypeLengths[t]) << "type " << int(t);
  }
}

TEST_F(AccConfigTest, EveryTypeDeliveredAtItsLengthOnly) {
  Plug(false);
  Init();
  LinkUp();
  for (uint8_t t = 2; t < ACC_LINK_TYPES; ++t) {
    const uint16_t n = kAccLinkLengths[t];
    for (int delta : {-1, 1}) {
      if (n == 0 && delta < 0) continue;
      Send(t, tk::Bytes(static_cast<size_t>(n + delta), 0));
      EXPECT_EQ(pd_AccLinkRxCount(t), 0u) << "type " << int(t) << " length " << n + delta;
    }
    Send(t, tk::Bytes(n, 0));
    EXPECT_EQ(pd_AccLinkRxCount(t), 1u) << "type " << int(t);
  }
}

TEST_F(AccConfigTest, NoType6NetworkGivesMode2) {
  Plug(false);
  Init();
  const AccessoryLinkConfig* c = pd_AccConfigView();
  EXPECT_EQ(c->mode, ACC_MODE_STANDARD);
  EXPECT_EQ(c->loadedChannel, ACC_CHANNEL_NONE);
  EXPECT_EQ(c->unitLimit, 10u);
  EXPECT_TRUE(pd_AccIsStandardMode());
}

TEST_F(AccConfigTest, Type6NetworkLoadsItsSettings) {
  acc_fixture::Settings s = acc_fixture::DefaultSettings();
  s[PD_ACC_FIELD_FOLLOW_NAC] = 5;
  s[PD_ACC_FIELD_NAC] = 0xF293;  // 12 bits kept
  s[PD_ACC_FIELD_FRAME_RELAY] = 3;
  s[PD_ACC_FIELD_AVAILABILITY] = 9;
  s[PD_ACC_FIELD_UNIT_LIMIT] = 12;
  s[PD_ACC_FIELD_SETTING32] = 0x01020304;
  s[PD_ACC_FIELD_SETTING_A] = 7;
  s[PD_ACC_FIELD_SECONDS] = 33;
  s[PD_ACC_FIELD_CONNECT_KIND4] = 0;
  s[PD_ACC_FIELD_REMOTE_NAC] = 4;
  Plug(true, s);
  Init();
  const AccessoryLinkConfig* c = pd_AccConfigView();
  EXPECT_EQ(c->mode, ACC_MODE_TYPE6);
  EXPECT_EQ(c->followChannelNac, 1u);
  EXPECT_EQ(c->nac, 0x293u);
  EXPECT_EQ(c->frameRelay, 2u);
  EXPECT_EQ(c->availabilityOverride, 1u);
  EXPECT_EQ(c->unitLimit, 12u);
  EXPECT_EQ(c->setting32, 0x01020304u);
  EXPECT_EQ(c->settingA, 7u);
  EXPECT_EQ(c->settingSeconds, 33u);
  EXPECT_EQ(c->connectKind4, 1u);
  EXPECT_EQ(c->remoteNacOption, 1u);
  EXPECT_EQ(c->loadedChannel, ACC_CHANNEL_NONE) << "the next reload reads them again";
  EXPECT_FALSE(tk::Logged(PD_ACC_LOG_TYPE6_INCOMPLETE));
  // The load told the PERS task the availability: override set.
  ASSERT_FALSE(Pers(PD_MSG_ACC_AVAILABILITY).empty());
  EXPECT_EQ(Pers(PD_MSG_ACC_AVAILABILITY).back()[4], 1u);
}

// Regression: a type-6 network whose settings record is missing stopped the
// radio at every start; it now keeps mode 3 with the initial values.
TEST_F(AccConfigTest, MissingType6SettingsKeepMode3InsteadOfStopping) {
  Plug(true, {}, 0);
  Init();
  EXPECT_EQ(pd_AccModeGet(), ACC_MODE_TYPE6);
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_TYPE6_INCOMPLETE));
  EXPECT_EQ(pd_AccUnitLimitGet(), 10u);
  EXPECT_EQ(pd_AccNetSettingAGet(), 1u);
  EXPECT_EQ(pd_AccNetSettingSecondsGet(), 2u);
  uint8_t result = 0;
  OnCp([&] { result = pd_AccLoadNetworkSettings(0); });
  EXPECT_EQ(result, PD_ACC_LOAD_MISSING);
  OnCp([&] { result = pd_AccLoadNetworkSettings(999); });
  EXPECT_EQ(result, PD_ACC_LOAD_NO_DATABASE) << "a channel whose network cannot be read";
}

TEST(AccConfigBytes, Message19Golden) {
  AccessoryLinkConfig c{};
  c.mode = 3;
  c.remoteSelect = 1;
  c.connectKind4 = 2;
  c.frameRelay = 1;
  c.nac = 0x293;  // not sent
  uint8_t out[ACC_CONFIG_BYTES];
  pd_AccConfigEncode(&c, out);
  const uint8_t golden[] = {0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(golden, golden + 16));
}

TEST_F(AccConfigTest, Mode3SendsTheConfigurationAtEachLoadMode2OnlyOnATrunkedChange) {
  Plug(true);
  LinkUp();
  Init();
  Run(40);
  EXPECT_TRUE(peer_.Expect(ACC_MSG_CONFIG, {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
  OnCp([] { pd_AccConfigSend(); });
  Run(40);
  EXPECT_TRUE(peer_.Take(ACC_MSG_CONFIG).has_value()) << "mode 3 always sends";

  Plug(false);
  Init();
  OnCp([] { cp_SharedStateModify()->NetworkType = 0; });
  OnCp([] { pd_AccConfigSend(); });
  Run(40);
  EXPECT_FALSE(peer_.Take(ACC_MSG_CONFIG).has_value()) << "not trunked, as remoteSelect says";
  OnCp([] {
    cp_SharedStateModify()->NetworkType = 3;
    pd_AccConfigSend();
    pd_AccConfigSend();
  });
  Run(40);
  EXPECT_TRUE(peer_.Expect(ACC_MSG_CONFIG, {0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(peer_.Take(ACC_MSG_CONFIG).has_value()) << "once per change";
  EXPECT_EQ(pd_AccConfigView()->inputs.remoteSelect, 1u);
}

TEST_F(AccConfigTest, ConfigurationKindsByMode) {
  struct Case {
    bool type6;
    uint32_t kind;
    uint8_t remote;          // expected remoteSelect
    uint32_t connectKind4;   // expected
    uint32_t frameRelay;     // expected
  };
  const Case cases[] = {
      {true, 2, 1, 1, 1},   // mode 3 takes kind 2
      {true, 3, 0, 1, 1},   // and ignores kind 3
      {false, 3, 0, 2, 2},  // mode 2 takes kind 3
      {false, 2, 0, 0, 0},  // and ignores kind 2
      {true, 7, 0, 1, 1},   // other kinds: nothing
  };
  for (const Case& c : cases) {
    Plug(c.type6);
    Init();
    tk::Bytes p = acc_fixture::Be32(c.kind);
    p.insert(p.end(), {1, 0, 0, 0});
    const tk::Bytes w = acc_fixture::Be32(2);
    p.insert(p.end(), w.begin(), w.end());
    p.insert(p.end(), w.begin(), w.end());
    OnCp([p] { pd_AccConfigRx(p.data()); });
    const AccessoryLinkConfig* v = pd_AccConfigView();
    EXPECT_EQ(v->remoteSelect, c.remote) << c.type6 << " kind " << c.kind;
    EXPECT_EQ(v->connectKind4, c.connectKind4) << c.type6 << " kind " << c.kind;
    EXPECT_EQ(v->frameRelay, c.frameRelay) << c.type6 << " kind " << c.kind;
  }
}

TEST_F(AccConfigTest, NacOverrideOnlyUnderAllFourConditions) {
  Plug(true);
  Init();
  struct Case {
    uint32_t mode;
    uint8_t remote;
    uint8_t valid;
    uint16_t expected;
  };
  const Case cases[] = {
      {ACC_MODE_TYPE6, 1, 1, 0x2A5},    {ACC_MODE_TYPE6, 0, 1, 0xFFFF}, {ACC_MODE_TYPE6, 1, 0, 0xFFFF},
      {ACC_MODE_STANDARD, 1, 1, 0xFFFF},
  };
  ASSERT_EQ(cfg_GetChannelNetworkType(trk_GetConfigChannelIndex()), 6u) << "the configured channel is on network 0";
  for (const Case& c : cases) {
    OnCp([c] {
      pd_AccModeSet(ACC_MODE_TYPE6);
      tk::Bytes p = acc_fixture::Be32(2);
      p.insert(p.end(), {c.remote, 0, 0, 0});
      p.resize(16, 0);
      pd_AccConfigRx(p.data());  // remoteSelect (mode 3 only)
      uint8_t record[ACC_RECORD_BYTES] = {};
      record[0] = c.valid;
      sys_PutBe16(record + 14, 0x2A5);
      pd_AccModeSet(c.mode);
      pd_AccRecordStore(record);
    });
    EXPECT_EQ(cp_SharedStateGet()->NacOverride, c.expected) << c.mode << int(c.remote) << int(c.valid);
  }
  // The NAC in use follows the override once followChannelNac is set.
  OnCp([] { cp_SharedStateModify()->RxNac = 0x111; });
  EXPECT_EQ(pd_AccNacGet(), 0x293u) << "the configured NAC";
}

TEST_F(AccConfigTest, StatusCodeOnceAndToTheAccessoryOnlyInMode3) {
  Plug(true);
  LinkUp();
  Init();
  acc_fixture::g_pers.clear();
  peer_.messages().clear();
  OnCp([] {
    pd_AccStatusCodeSet(2, 1);
    pd_AccStatusCodeSet(2, 1);
    pd_AccStatusCodeSet(3, 0);
    pd_AccStatusCodeSet(1, 0);
    pd_AccStatusCodeSet(0, 0);
  });
  Run(60);
  const auto events = Pers(0x1C5C);
  ASSERT_EQ(events.size(), 4u) << "one event per change";
  EXPECT_EQ(sys_GetBe32(&events[0][4]), PD_ACC_STATUS_CATEGORY);
  EXPECT_EQ(sys_GetBe32(&events[0][8]), 2u);
  EXPECT_EQ(events[0][13], 1u) << "the caller's flag";
  std::vector<uint32_t> told;
  for (const auto& m : peer_.messages())
    if (m.type == ACC_MSG_STATUS_CODE) told.push_back(sys_GetBe32(m.payload.data()));
  EXPECT_EQ(told, (std::vector<uint32_t>{2, 0})) << "codes 1 and 3 are never told";
  // From the accessory: applied with flag 1.
  Send(ACC_MSG_STATUS_CODE, acc_fixture::Be32(3));
  EXPECT_EQ(pd_AccStatusCodeGet(), 3u);
  EXPECT_EQ(Pers(0x1C5C).back()[13], 1u);

  // Mode 2 tells the accessory nothing.
  Plug(false);
  Init();
  peer_.messages().clear();
  OnCp([] { pd_AccStatusCodeSet(2, 0); });
  Run(40);
  EXPECT_FALSE(peer_.Take(ACC_MSG_STATUS_CODE).has_value());
}

TEST_F(AccConfigTest, AvailabilityByte12) {
  struct Case {
    bool type6;
    uint32_t availability;  // 0x1ED07
    uint8_t remote;
    uint8_t expected;
  };
  const Case cases[] = {{true, 1, 0, 1}, {true, 0, 1, 1}, {true, 0, 0, 0}, {false, 1, 1, 0}};
  for (const Case& c : cases) {
    acc_fixture::Settings s = acc_fixture::DefaultSettings();
    s[PD_ACC_FIELD_AVAILABILITY] = c.availability;
    Plug(c.type6, s);
    Init();
    OnCp([c] {
      pd_AccModeSet(ACC_MODE_TYPE6);
      tk::Bytes p = acc_fixture::Be32(2);
      p.insert(p.end(), {c.remote, 0, 0, 0});
      p.resize(16, 0);
      pd_AccConfigRx(p.data());
      pd_AccModeSet(c.type6 ? ACC_MODE_TYPE6 : ACC_MODE_STANDARD);
    });
    tk::RunFor(20);
    acc_fixture::g_pers.clear();
    OnCp([] { pd_AccAvailabilitySend(); });
    tk::RunFor(20);
    const auto m = Pers(PD_MSG_ACC_AVAILABILITY);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].size(), 8u);
    EXPECT_EQ(m[0][4], c.expected) << c.type6 << c.availability << int(c.remote);
    EXPECT_EQ(m[0][5], 1u);
    EXPECT_EQ(m[0][6], 0u);
  }
}

TEST_F(AccConfigTest, ServiceReportGolden) {
  acc_fixture::Settings s = acc_fixture::DefaultSettings();
  s[PD_ACC_FIELD_REMOTE_NAC] = 1;
  Plug(true, s);
  Init();
  pd_AccConnTestState(ACC_CONN_READY);
  OnCp([] {
    tk::Bytes p = acc_fixture::Be32(2);
    p.insert(p.end(), {1, 0, 0, 0});
    p.resize(16, 0);
    pd_AccConfigRx(p.data());
    pd_AccPeerValueSet(0xA1B2C3D4);
    trk_SetDataChannelMode(3);
    pd_AccServiceReportSend();
  });
  tk::RunFor(20);
  const TrkServiceReport r = trk_SiteEventsTestEdit()->serviceReport;
  EXPECT_EQ(r.mode, 1u);
  EXPECT_EQ(r.flag, 1u) << "remote NAC active";
  EXPECT_EQ(r.modeWord, 3u);
  EXPECT_EQ(r.value, 0xA1B2C3D4u);
}

TEST_F(AccConfigTest, DataChannelModeTable) {
  Plug(true);
  Init();
  struct Case {
    uint8_t linkUp, type6Mode, type6Op, txActive, idle, remote;
    uint32_t mode;
  };
  const Case cases[] = {
      {0, 1, 1, 0, 0, 0, 1}, {0, 0, 1, 1, 1, 1, 0}, {0, 1, 0, 1, 1, 1, 0},  // link down: 1 only mode 3 and op 6
      {1, 0, 0, 1, 0, 0, 2}, {1, 1, 0, 0, 1, 1, 0},                          // link up, op not 6
      {1, 1, 1, 1, 1, 0, 1}, {1, 0, 1, 1, 1, 1, 2}, {1, 1, 1, 1, 0, 1, 2},  // op 6: idle, then tx
      {1, 1, 1, 0, 0, 1, 3}, {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 0, 0, 0, 0},  // then remote select
  };
  for (const Case& c : cases) {
    OnCp([c] {
      pd_AccDataModeInput(PD_ACC_IN_LINK_UP, c.linkUp);
      pd_AccDataModeInput(PD_ACC_IN_TYPE6_MODE, c.type6Mode);
      pd_AccDataModeInput(PD_ACC_IN_TYPE6_OPERATION, c.type6Op);
      pd_AccDataModeInput(PD_ACC_IN_TRAFFIC_TX, c.txActive);
      pd_AccDataModeInput(PD_ACC_IN_TRAFFIC_IDLE, c.idle);
      pd_AccDataModeInput(PD_ACC_IN_REMOTE_SELECT, c.remote);
    });
    tk::RunFor(20);
    const std::string name = std::to_string(c.linkUp) + std::to_string(c.type6Mode) + std::to_string(c.type6Op) +
                             std::to_string(c.txActive) + std::to_string(c.idle) + std::to_string(c.remote);
    EXPECT_EQ(trk_GetDataChannelMode(), c.mode) << name;
    EXPECT_EQ(trk_SiteEventsTestEdit()->serviceReport.modeWord, c.mode) << name << ": the report follows";
  }
  OnCp([] {
    cp_SharedStateModify()->NetworkType = 6;
    pd_AccDataInputsReset();
  });
  const DataModeInputs in = pd_AccConfigView()->inputs;
  EXPECT_EQ(trk_GetDataChannelMode(), 0u);
  EXPECT_EQ(in.type6Operation, 1u);
  EXPECT_EQ(in.trafficIdle, 1u);
  EXPECT_EQ(in.linkUp, 0u);
}

TEST_F(AccConfigTest, RestartCommandDigits) {
  struct Case {
    const char* text;
    uint8_t result;
    const char* call;  // the post made, "" none
  };
  const Case cases[] = {
      {"1", 0, "pd_AccConnRequestPost 2"}, {"0", 0, "pd_AccRestartCommandPost"},
      {"5", 0, "pd_AccRestartCommandPost"}, {"x", 3, ""}, {"01", 0, "pd_AccConnRequestPost 2"},
  };
  for (const Case& c : cases) {
    const acc_posts::Mark before = acc_posts::Now();
    const uint8_t r = pd_AccRestartCommand(0, static_cast<uint8_t>(strlen(c.text)), c.text);
    EXPECT_EQ(r, c.result) << c.text;
    const std::vector<std::string> want = *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
    EXPECT_EQ(acc_posts::Since(before), want) << c.text;
  }
}

TEST_F(AccConfigTest, NetworkAttachInMode3Only) {
  Plug(false);
  Init();
  OnCp([] { pd_AccNetworkAttach(0); });
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_ATTACH_MODE));
  EXPECT_EQ(pd_AccAttachView().state, uint32_t{PD_ACC_ATTACH_NONE});

  Plug(true);
  Init();
  OnCp([] {
    pd_AccAttachInit();
    pd_AccNetworkAttach(3);
  });
  tk::RunFor(20);
  EXPECT_NE(pd_AccEventHandle(), 0u);
  EXPECT_EQ(cp_SharedStateGet()->TrunkWord4, 2u) << "kind 3 gives data kind 2";
  EXPECT_EQ(trk_GetSwitchableMode(), 2u) << "the trunking layer's switchable mode follows";
  EXPECT_EQ(pd_AccAttachView().state, uint32_t{PD_ACC_ATTACH_CHECKING}) << "the attach started";
  EXPECT_EQ(pd_AccAttachView().value, 3u);
  EXPECT_EQ(pd_AccServicesView().searchState, uint32_t{PD_ACC_SEARCH_IDLE}) << "the site search started";
  OnCp([] { pd_AccNetworkDetach(); });
  EXPECT_EQ(cp_SharedStateGet()->TrunkWord4, 0u);
  EXPECT_EQ(trk_GetSwitchableMode(), 0u);
  EXPECT_EQ(pd_AccAttachView().state, uint32_t{PD_ACC_ATTACH_OFF});
  EXPECT_EQ(pd_AccServicesView().searchState, uint32_t{PD_ACC_SEARCH_OFF});
}

TEST_F(AccConfigTest, JitterTimerPeriodsAndStates) {
  static JitterTimer t;
  static uint32_t fired;
  t = {};
  fired = 0;
  OnCp([] {
    pd_JitterTimerStart(&t, 1000);  // without a timer: logged, nothing done
  });
  EXPECT_TRUE(tk::Logged(PD_ACC_LOG_JITTER_NO_TIMER));
  EXPECT_EQ(t.state, 0u);
  OnCp([] {
    t.timer = sys_TimerCreate([] { fired++; });
    pd_JitterTimerStart(&t, 1000);
  });
  EXPECT_EQ(t.state, 1u);
  EXPECT_GE(t.base, 1000u);
  EXPECT_LE(t.base, 1250u);
  EXPECT_EQ((t.base - 1000) % PD_JITTER_STEP_MS, 0u);
  const uint32_t posted = pd_JitterTimerStartCount(&t);
  tk::RunFor(400);
  OnCp([] { pd_JitterTimerPause(&t); });
  EXPECT_EQ(t.state, 2u);
  EXPECT_FALSE(pd_JitterTimerExpiryCurrent(&t, posted)) << "a pause makes an earlier expiry stale";
  tk::RunFor(2000);
  EXPECT_EQ(fired, 0u);
  OnCp([] { pd_JitterTimerResume(&t); });
  EXPECT_EQ(t.remaining, t.base);
  tk::RunFor(t.base + 30);
  EXPECT_EQ(fired, 1u);
  OnCp([] {
    pd_JitterTimerStop(&t);
    sys_TimerDelete(&t.timer);
  });
  EXPECT_EQ(t.state, 0u);
}

}  // namespace acc_config_test
