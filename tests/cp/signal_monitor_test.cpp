// The signal monitor: loading the settings, configuring RF control, detect
// relevance, the hang, notifications with their effects in order, overrides
// and thresholds.
#include <gtest/gtest.h>

#include <string>

#include "core/identity.h"
#include "cp/core/shared_state.h"
#include "platform/board/factory_image.h"
#include "radio_hw/iotxrx_levels.h"
#include "tests/cp/cp_audio_fixture.h"

namespace {

std::vector<std::string> g_calls;
void L0(uint32_t v) { g_calls.push_back("L0:" + std::to_string(v)); }
void L1(uint32_t v) { g_calls.push_back("L1:" + std::to_string(v)); }
void L2(uint32_t v) { g_calls.push_back("L2:" + std::to_string(v)); }
uint32_t H1(uint32_t) {
  g_calls.push_back("H1");
  return 7;
}
uint32_t H2(uint32_t prior) {
  g_calls.push_back("H2:" + std::to_string(prior));
  return 0;
}

class MonitorTest : public CpAudioTest {
 protected:
  void SetUp() override {
    CpAudioTest::SetUp();
    g_calls.clear();
  }
  void Channel(uint32_t kind, uint32_t network) {
    OnCp([=] {
      cp_SharedStateModify()->ChannelKind = kind;
      cp_SharedStateModify()->NetworkType = network;
    });
  }
  // Configured in mode with the hang time of the codeplug, started, active.
  void Started(uint32_t mode, SignalMonitorConfig c = {}) {
    c.mode = mode;
    c.burst = 1;
    c.rf_setting = 1;
    OnCp([&] {
      cp_SignalMonitorInit();
      cp_SignalMonitorConfigure(&c, 1);
      cp_SignalMonitorStart();
    });
    tk::RunFor(5);
    ASSERT_TRUE(cp_SignalMonitorIsActive());
    Events().clear();
    g_calls.clear();
  }
  // The monitor's own PERS events (the path service sends others).
  static std::vector<uint16_t> Reports() {
    std::vector<uint16_t> out;
    for (uint16_t id : Events())
      if (id == CP_MONITOR_EVENT_PRESENT || id == CP_MONITOR_EVENT_ABSENT) out.push_back(id);
    return out;
  }
  void Listeners() {
    OnCp([] {
      cp_SignalMonitorListenerAdd(L0, 2);
      cp_SignalMonitorListenerAdd(L1, 0);
      cp_SignalMonitorListenerAdd(L2, 1);
      cp_SignalMonitorListenerAdd(L2, 0);  // present: ignored
      cp_SignalMonitorHookAdd(H1);
      cp_SignalMonitorHookAdd(H2);
    });
  }
  void Detect(uint32_t bit, uint8_t on, uint32_t ms = 5) {
    OnCp([=] { cp_SignalMonitorDetect(bit, on); });
    tk::RunFor(ms);
  }
};

TEST_F(MonitorTest, SettingsFromTheCodeplug) {
  struct Case {
    uint32_t field, mode;
    bool logged;
  };
  for (const Case c : {Case{0, 0, false}, {1, 1, false}, {2, 3, false}, {3, 0, true}}) {
    Codeplug({{{0x11504, 0}, c.field}, {{0x10513, 0}, 2}});
    SignalMonitorConfig cfg{};
    cfg.option1 = cfg.mode2_request = cfg.alt_request = cfg.fixed_override_request = 1;
    OnCp([&] { cp_SignalMonitorConfigLoad(0, 0, &cfg, 0); });
    EXPECT_EQ(cfg.mode, c.mode) << c.field;
    EXPECT_EQ(cfg.level, 2u);
    EXPECT_EQ(tk::Logged(CP_LOG_MONITOR_MODE_FIELD), c.logged) << c.field;
    EXPECT_EQ(cfg.option1 | cfg.mode2_request | cfg.alt_request | cfg.fixed_override_request, 0) << c.field;
    EXPECT_EQ(cfg.rf_setting & cfg.burst, 1);
    // Kept: the mode-2 and alternate-value requests turn mode and level.
    cfg.mode2_request = cfg.alt_request = 1;
    OnCp([&] { cp_SignalMonitorConfigLoad(0, 0, &cfg, 1); });
    EXPECT_EQ(cfg.mode, 2u);
    EXPECT_EQ(cfg.level, 3u);
  }
}

TEST_F(MonitorTest, ConfigureSendsTheRfRecordOfItsMode) {
  Codeplug({{{0x11109, 0}, 1}, {{0x11108, 0}, 0xFFF6}});
  sys_PlatformNameSet(FACTORY_PLATFORM_NAME);  // the band of the test levels (mode 2)
  struct Case {
    uint32_t mode;
    uint8_t alt;
    uint32_t alt_value, level;
    IotxrxRfConfig want;
  };
  const Case cases[] = {
      {0, 0, 0, 1, {0, 2, 1}}, {0, 1, 12, 3, {1, 2, 12}}, {2, 0, 0, 2, {2, 2, 2}}, {2, 1, 4, 3, {3, 2, 4}}};
  for (const Case& c : cases) {
    SignalMonitorConfig cfg{};
    cfg.mode = c.mode;
    cfg.level = c.level;
    cfg.alt_request = c.alt;
    cfg.alt_rf_value = c.alt_value;
    board_DspClearLogs();
    OnCp([&] { cp_SignalMonitorConfigure(&cfg, 2); });
    const IotxrxRfConfig got = iotxrx_GetRfConfig();
    EXPECT_EQ(got.kind, c.want.kind) << c.mode << int(c.alt);
    EXPECT_EQ(got.index, c.want.index);
    EXPECT_EQ(got.value, c.want.value);
    EXPECT_FALSE(Sent(45).empty());  // the threshold request
  }
  // Level 3 sends level 0's threshold, logged.
  EXPECT_TRUE(tk::Logged(CP_LOG_MONITOR_LEVEL));
  // A fourth modem index: logged, no RF record, the settings still go.
  tk::ClearLogs();
  board_DspClearLogs();
  SignalMonitorConfig cfg{};
  cfg.level = 1;
  OnCp([&] { cp_SignalMonitorConfigure(&cfg, 3); });
  EXPECT_TRUE(tk::Logged(CP_LOG_MONITOR_RF_INDEX));
  EXPECT_EQ(iotxrx_GetRfConfig().index, 2u);
  EXPECT_FALSE(Sent(45).empty());
  // Modes 1 and 3 send no RF record.
  cfg.mode = 3;
  OnCp([&] { cp_SignalMonitorConfigure(&cfg, 0); });
  EXPECT_EQ(iotxrx_GetRfConfig().index, 2u);
}

TEST_F(MonitorTest, Relevance) {
  Codeplug();
  Started(1);
  struct Case {
    uint32_t kind, network, bit;
    uint32_t value;  // after a present indication of that source
  };
  const Case cases[] = {
      {0, 2, 0, 1}, {0, 6, 1, 1}, {0, 3, 0, 0}, {0, 3, 1, 0}, {1, 3, 0, 1}, {1, 3, 1, 2},  // kind 1: the link bit counts as absent
     
      {2, 3, 0, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {4, 2, 0, 0}, {4, 2, 1, 0},
  };
  for (const Case& c : cases) {
    Started(1);
    Channel(c.kind, c.network);
    Detect(c.bit, 1);
    EXPECT_EQ(cp_SignalMonitorValueGet(), c.value) << c.kind << " " << c.network << " " << c.bit;
  }
}

TEST_F(MonitorTest, NotificationsInOrderAndTheHang) {
  Codeplug();  // hang time 0
  Channel(2, 0);
  Started(1);
  Listeners();
  Detect(1, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"H1", "H2:7", "L1:1", "L2:1", "L0:1"}));
  EXPECT_EQ(Reports(), (std::vector<uint16_t>{CP_MONITOR_EVENT_PRESENT}));
  // Absent in mode 1 with hang time 0: closed at once; the hooks ran once.
  g_calls.clear();
  Detect(1, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"L1:2", "L2:2", "L0:2"}));
  EXPECT_EQ(Reports(), (std::vector<uint16_t>{CP_MONITOR_EVENT_PRESENT, CP_MONITOR_EVENT_ABSENT}));
  EXPECT_EQ(cp_SignalMonitorValueGet(), 2u);

  // Mode 3: a hang of 50 ms; present again during it keeps it open.
  Started(3);
  Listeners();
  Detect(1, 1);
  Events().clear();
  Detect(1, 0, 30);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 1u);
  Detect(1, 1, 100);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 1u);
  EXPECT_TRUE(Reports().empty());  // no second present report
  Detect(1, 0, 40);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 1u);
  tk::RunFor(40);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 2u);
  EXPECT_EQ(Reports(), (std::vector<uint16_t>{CP_MONITOR_EVENT_ABSENT}));

  // Stop: listeners hear 0; absent was reported already, so no event.
  g_calls.clear();
  Events().clear();
  OnCp([] { cp_SignalMonitorStop(1); });
  EXPECT_EQ(g_calls, (std::vector<std::string>{"L1:0", "L2:0", "L0:0"}));
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(cp_SignalMonitorValueGet(), 0u);
  OnCp([] {
    for (auto* f : {L0, L1, L2}) cp_SignalMonitorListenerRemove(f);
    cp_SignalMonitorHookRemove(H1);
    cp_SignalMonitorHookRemove(H2);
  });
}

TEST_F(MonitorTest, Overrides) {
  Codeplug();
  Channel(2, 0);
  Started(1);
  // A temporary override of 1 holds until the next real report.
  OnCp([] { cp_SignalMonitorOverride(1); });
  EXPECT_EQ(cp_SignalMonitorValueGet(), 1u);
  Detect(1, 0);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 2u);
  // A fixed override (stored as 1 present / 2 absent) lasts until the next
  // configuration.
  SignalMonitorConfig c{};
  c.fixed_override_request = 1;
  c.fixed_override_value = 5;
  Started(1, c);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 2u);
  Detect(1, 1);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 2u);
  Started(1);
  Detect(1, 1);
  EXPECT_EQ(cp_SignalMonitorValueGet(), 1u);
}

TEST_F(MonitorTest, Thresholds) {
  Codeplug();  // 0x11109 = 0: the radio's threshold (120) for all levels
  OnCp([] {
    EXPECT_EQ(cp_SignalMonitorThreshold(0), -1200);
    EXPECT_EQ(cp_SignalMonitorThreshold(2), -1200);
  });
  cp_SignalMonitorTestReset();
  Codeplug({{{0x11109, 0}, 1}, {{0x11108, 0}, 0xFFF6}, {{0x11107, 0}, 7}, {{0x11106, 0}, 9}, {{0x10513, 0}, 1}});
  OnCp([] {
    EXPECT_EQ(cp_SignalMonitorThreshold(0), -100);
    EXPECT_EQ(cp_SignalMonitorThreshold(1), 70);
    EXPECT_EQ(cp_SignalMonitorThreshold(2), 90);
    EXPECT_EQ(cp_SignalMonitorChannelThreshold(0), 70);
    EXPECT_EQ(cp_SignalMonitorChannelThreshold(CP_MONITOR_NO_CHANNEL), -100);
  });
  EXPECT_TRUE(tk::Logged(CP_LOG_MONITOR_NO_CHANNEL));
}

}  // namespace
