// The P25 channel helpers on a booted radio's CP task: the mode timer's
// start, stop and stale expiry, the modem variant to the DSP, the end of a
// pending receive kind, the channel start's finish, the re-check post and
// the layer reset leaving the helpers' own state alone. (The front-end
// table and the receive transition's fatal end are the link control's
// tests, tests/p25/link_control_test.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/shared_state.h"
#include "location/services/p25_channel_helpers.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "radio_hw/iotxrx_rx.h"
#include "cp/channel/phys_channel.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/cp_audio_fixture.h"
#include "tests/p25/quiet_rf.h"
#include "tests/core/boot_resets.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> g_helperReports;  // kind, datum

class P25ChannelHelpersTest : public CpAudioTest {
 protected:
  void SetUp() override {
    CpAudioTest::SetUp();
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
    Codeplug();
    Cp([] {
      cp_ChannelModesTestReset();
      ResetP25Link();
      p25_AccessTestReset();
      p25_RxTestReset();
      cp_ConvRfOpsSet(&kQuietRf);
      cp_ConvMachineInit();
      cp_ConvTestSetState(CONV_LISTENING, nullptr);
      (void)cp_SetLinkUpcall([](uint32_t context, uint32_t kind, uint32_t data) {
        if (context == 1) g_helperReports.emplace_back(kind, data);
      });
      p25_LayerReset();
    });
    g_helperReports.clear();
    board_DspClearLogs();
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) Cp([] { ResetP25Link(); });
    (void)cp_SetLinkUpcall(nullptr);
    cp_ConvRfOpsSet(nullptr);
    CpAudioTest::TearDown();
  }
  void Cp(std::function<void()> fn, uint64_t ms = 5) {
    OnCp(std::move(fn));
    tk::RunFor(ms);
  }
  static void ModeTime(uint16_t ms) {
    cp_SharedStateModify()->NetWord1 = ms;
  }
};

TEST_F(P25ChannelHelpersTest, ModeTimerStartsOnceStopsAndDropsAStaleExpiry) {
  // A stop before any start does nothing.
  Cp([] { p25_ModeTimerStop(); });
  EXPECT_FALSE(p25_ModeTimerRunning());
  // A second start while it runs neither restarts nor extends it: the
  // expiry comes 500 ms after the first start (the report of the work:
  // receive mode kind 2, datum 0 as the monitor does not read 1).
  Cp([] {
    ModeTime(500);
    p25_ModeTimerStart();
  });
  tk::RunFor(300);
  Cp([] {
    ModeTime(2000);
    p25_ModeTimerStart();
  });
  tk::RunFor(230);
  EXPECT_FALSE(p25_ModeTimerRunning());
  ASSERT_EQ(g_helperReports.size(), 1u);
  EXPECT_EQ(g_helperReports[0], std::make_pair(uint32_t{P25_UP_RX_MODE}, 0u));
  // After a stop the next start takes the time read then; time 0 expires on
  // the next tick.
  g_helperReports.clear();
  Cp([] {
    ModeTime(0);
    p25_ModeTimerStart();
  });
  tk::RunFor(30);
  EXPECT_EQ(g_helperReports.size(), 1u);
  // An expiry posted before a stop and a new start is dropped, not acted
  // on; one posted by the running timer is.
  g_helperReports.clear();
  Cp([] {
    ModeTime(1000);
    p25_ModeTimerStart();
    p25_ModeTimerExpired();  // as the timer context would post it
    p25_ModeTimerStop();
    p25_ModeTimerStart();
  });
  EXPECT_TRUE(g_helperReports.empty());
  Cp([] { p25_ModeTimerExpired(); });
  EXPECT_EQ(g_helperReports.size(), 1u);
  Cp([] { p25_ModeTimerStop(); });
  tk::RunFor(1'200);
  EXPECT_EQ(g_helperReports.size(), 1u) << "stopped: no expiry";
}

TEST_F(P25ChannelHelpersTest, ModemVariantGoesToDspCommand123) {
  for (uint32_t variant : {0u, 1u, 2u, 5u}) {
    board_DspClearLogs();
    Cp([=] {
      cp_SharedStateModify()->ForcedMode = variant;
      p25_SendModemVariant();
    });
    const auto sent = Sent(123);
    if (variant <= 2) {
      ASSERT_EQ(sent.size(), 1u) << variant;
      EXPECT_EQ(sent[0].items.at(0).data.back(), variant);
    } else {
      EXPECT_TRUE(sent.empty()) << variant;
    }
  }
}

TEST_F(P25ChannelHelpersTest, PendingKindFinish) {
  struct Case {
    uint32_t kind;
    P25RxState rx;       // the receive handshake afterwards
    uint32_t access;     // the access machine afterwards (from idle)
  };
  const Case cases[] = {
      {1, P25_RX_IDLE, P25_ACCESS_IDLE},
      {2, P25_RX_IDLE, P25_ACCESS_OFF},  // reception ended
      {0, P25_RX_STARTING, P25_ACCESS_IDLE},
      {3, P25_RX_STARTING, P25_ACCESS_IDLE},
  };
  for (const Case& c : cases) {
    Cp([=] {
      p25_RxTestReset();
      p25_AccessTestSetState(P25_ACCESS_IDLE);
      p25_PendingKindFinish(c.kind);
    });
    EXPECT_EQ(p25_RxStateGet(), c.rx) << c.kind;
    EXPECT_EQ(p25_AccessStateGet(), c.access) << c.kind;
  }
}

TEST_F(P25ChannelHelpersTest, LinkStartFinishUnlessTheConventionalMachineTransmits) {
  // Transmitting (state code 2 or 3): neither the event nor the audio pair,
  // so an access machine that would refuse the event does not stop the radio.
  Cp([] {
    cp_ConvTestSetState(CONV_TRANSMITTING, nullptr);
    p25_AccessTestSetState(P25_ACCESS_OFF);
    p25_LinkStartFinish();
  });
  tk::RunFor(20);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_TRUE(Sent(88).empty());
  // Listening: the transmit request event is taken and the pair is switched.
  Cp([] {
    cp_ConvTestSetState(CONV_LISTENING, nullptr);
    p25_AccessTestSetState(P25_ACCESS_IDLE);
    p25_LinkStartFinish();
  });
  tk::RunFor(20);
  EXPECT_EQ(Sent(88).size(), 1u);
  // A refused event is fatal.
  Cp([] {
    cp_SharedStateModify()->NetworkType = 0;
    p25_AccessTestSetState(P25_ACCESS_OFF);
  });
  EXPECT_FATAL(Cp([] { p25_LinkStartFinish(); }), P25_ACC_TX_ASKED, 0);
}

// The front end by mode word B, modem variant, RF band and modem option
// word: iotxrx_ApplyModemConfig (index, 0) sends DSP 153 with the index's
// front-end mode code and selector 0, DSP 7 with that mode's receive
// deviation and DSP 8 with its transmit deviation; iotxrx_SetRfSetting (n)
// sends DSP 153 with the stored index's mode code (index 2 before each case:
// code 4) and selector n, DSP 7 with the filter value, and no DSP 8. A
// non-idle set-up runs once: the second call of each case sends nothing.
TEST_F(P25ChannelHelpersTest, ModemSetupTable) {
  enum Call { kNone, kConfig, kSetting };
  struct Case {
    uint32_t modeB, variant;
    bool band13;
    uint32_t option;
    Call call;
    uint32_t value;  // the configuration index or the RF setting
  };
  const Case cases[] = {
      {0, 0, false, 0, kConfig, 0},  {3, 1, false, 0, kConfig, 0},   {0, 2, true, 0, kConfig, 1},
      {3, 2, false, 0, kConfig, 2},  {0, 0, true, 1, kConfig, 0},    {3, 5, false, 0, kNone, 0},
      {1, 0, false, 0, kSetting, 2}, {2, 0, false, 1, kConfig, 0},   {4, 0, true, 1, kConfig, 0},
      {1, 1, false, 0, kSetting, 3}, {2, 1, true, 1, kSetting, 3},   {7, 2, false, 0, kSetting, 4},
      {2, 2, true, 1, kSetting, 4},  {0xFFFFFFFF, 0, false, 0, kSetting, 2}, {1, 5, false, 1, kNone, 0},
  };
  constexpr uint16_t kModeCode[] = {1, 2, 4, 3};  // DSP 153's first item by front-end mode
  // A DSP command's 16-bit item, most significant byte first.
  auto word = [](const auto& item) {
    const auto& d = item.data;
    return d.size() < 2 ? 0u : uint32_t{d[d.size() - 2]} << 8 | d[d.size() - 1];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode word B " << c.modeB << " variant " << c.variant << " band13 "
                                    << c.band13 << " option " << c.option);
    sys_PlatformNameSet(c.band13 ? "VAVA510SA1SB1" : FACTORY_PLATFORM_NAME);
    const bool idle = c.modeB == 0 || c.modeB == 3;
    Cp([&] {
      iotxrx_BandTestReset();
      iotxrx_ApplyModemConfig(2, 0);
      p25_ChannelHelpersTestReset();
      RadioSharedState* s = cp_SharedStateModify();
      s->LinkMode = c.modeB;
      s->ForcedMode = c.variant;
      s->TrunkResetWord = c.option;
    });
    board_DspClearLogs();
    Cp([] { p25_ModemSetup(); });
    EXPECT_EQ(p25_ModemSetupFlag(), idle ? 0 : 1);
    const auto dsp153 = Sent(153), dsp7 = Sent(7), dsp8 = Sent(8);
    if (c.call == kNone) {
      EXPECT_TRUE(dsp153.empty() && dsp7.empty() && dsp8.empty());
      continue;
    }
    ASSERT_EQ(dsp153.size(), 1u);
    ASSERT_EQ(dsp7.size(), 1u);
    const uint32_t mode = c.call == kConfig ? iotxrx_BandwidthMode(c.value) : 2;
    EXPECT_EQ(word(dsp153[0].items.at(0)), kModeCode[mode]);
    EXPECT_EQ(word(dsp153[0].items.at(1)), c.call == kConfig ? 0 : c.value);
    EXPECT_EQ(word(dsp7[0].items.at(0)), c.call == kConfig ? iotxrx_RxDeviationValue(mode) & 0xFFFF : IOTXRX_FILTER_VALUE);
    if (c.call == kConfig) {
      ASSERT_EQ(dsp8.size(), 1u);
      EXPECT_EQ(word(dsp8[0].items.at(0)), iotxrx_TxDeviationValue(mode));
      EXPECT_EQ(iotxrx_ModemConfigIndex(), c.value);
    } else {
      EXPECT_TRUE(dsp8.empty());
    }
    board_DspClearLogs();
    Cp([] { p25_ModemSetup(); });
    EXPECT_EQ(Sent(153).empty(), !idle) << "idle set-ups apply every time, non-idle ones once";
  }
}

// The call processing core's index goes to the RF control with setting 0;
// an index above 3 stops the radio.
TEST_F(P25ChannelHelpersTest, ApplyModemConfigIndexUsesTheCoresIndexAndSettingZero) {
  for (uint32_t index : {0u, 1u, 2u, 3u}) {
    Cp([=] {
      cp_SetModemConfigIndex(index);
      iotxrx_SetRfSetting(5);
    });
    board_DspClearLogs();
    Cp([] { p25_ApplyModemConfigIndex(); });
    EXPECT_EQ(iotxrx_ModemConfigIndex(), index);
    ASSERT_EQ(Sent(153).size(), 1u) << index;
    EXPECT_EQ(Sent(153)[0].items.at(1).data.back(), 0) << index;
    EXPECT_EQ(Sent(8).size(), 1u) << index;
  }
  EXPECT_FATAL(Cp([] { iotxrx_ApplyModemConfig(4, 0); }), 4, IOTXRX_MODEM_CONFIG_MAX);
}

TEST_F(P25ChannelHelpersTest, LayerResetLeavesTheModeTimerAndSetUpFlag) {
  Cp([] {
    RadioSharedState* s = cp_SharedStateModify();
    s->LinkMode = 2;
    s->ForcedMode = 1;
    p25_ModemSetup();
    ModeTime(3000);
    p25_ModeTimerStart();
    s = cp_SharedStateModify();
    s->TxTargetUnit = s->SuidUnit = s->SuidWacn = 9;
    s->SuidSystem = 9;
    p25_LayerReset();
  });
  EXPECT_TRUE(p25_ModeTimerRunning());
  EXPECT_EQ(p25_ModemSetupFlag(), 1);
  const RadioSharedState* s = cp_SharedStateGet();
  EXPECT_EQ(s->TxTargetUnit | s->SuidUnit | s->SuidSystem | s->SuidWacn, 0u);
  EXPECT_EQ(s->LinkMode, 0u) << "mode word B";
  EXPECT_EQ(s->RxMfid, 0xFFFFu) << "the identifiers";
  EXPECT_EQ(s->CallNac, 0xFFFFu) << "the identifiers";
  EXPECT_EQ(s->AlgorithmId, 0x80u) << "the link state";
  // The re-check post runs the modem configuration after the current work.
  board_DspClearLogs();
  Cp([] {
    cp_SharedStateModify()->NetworkType = 0;
    cp_SharedStateModify()->LinkMode = 0;
    cp_SharedStateModify()->ForcedMode = 2;
    p25_ModeRecheckPost();
    EXPECT_TRUE(Sent(123).empty()) << "not yet";
  });
  EXPECT_EQ(Sent(123).size(), 1u);
}

}  // namespace
