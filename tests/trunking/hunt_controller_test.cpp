// Control channel hunt controller on a booted radio and the virtual clock:
// every registration outcome and every other input by state (the crossed
// inputs logged, not fatal), stop kinds by state, the acquisition's 2000 ms
// wait, a stop in service through de-registration, a network change in
// service, the stop completion's retry while the channel is still held, and
// the DSP setting by band.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cp/scan/channel_sweep.h"
#include "platform/board/dsp_model.h"
#include "platform/board/factory_image.h"
#include "core/identity.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/trunking/hunt_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/trunking/table_kit.h"
#include "trunking/hunt_controller.h"
#include "trunking/operation_state.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_hunt_state.h"

namespace {

using HuntStrings = std::vector<std::string>;
constexpr int kX = -1;  // the state is unchanged
using HuntRow = std::vector<int>;  // next state for states 0..17

struct HuntTaps {
  HuntStrings calls;
  HuntStrings* log = nullptr;
} g_hunt_taps;

class HuntControllerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);  // the DSP setting reads the band
    g_hunt_taps = {};
    Cp([] {
      trk_HuntTestPowerUp();
      trk_OperationInit();  // the searches report to the operation state
      HuntTapInto(g_hunt_taps);
    });
  }
  void TearDown() override {
    trk_HuntTestSetInputTap(nullptr);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static void Set(uint32_t state, uint16_t network = 2, uint16_t channel = 2) {
    Cp([=] {
      HuntControllerView* v = trk_HuntTestEdit();
      v->state = state;
      v->network = network;
      v->channel = channel;
    });
  }
  static uint32_t State() { return trk_HuntControlState(); }
  // Runs one input in each state 0..17 and checks the state it leaves.
  // settle_ms: virtual time for a stop to complete once the channel is free.
  static void Walk(const char* name, const HuntRow& expected, const std::function<void()>& input,
                   uint32_t settle_ms = 0) {
    ASSERT_EQ(expected.size(), TRK_CTL_STATES);
    for (uint32_t s = 0; s < TRK_CTL_STATES; s++) {
      Cp([] { trk_HuntTestPowerUp(); });
      Set(s);
      Cp(input);
      if (settle_ms != 0) tk::RunFor(settle_ms);
      const uint32_t want = expected[s] == kX ? s : static_cast<uint32_t>(expected[s]);
      EXPECT_EQ(State(), want) << name << " in state " << s;
    }
  }
};

TEST_F(HuntControllerTest, OutcomesByState) {
  struct Case {
    uint32_t outcome;
    HuntRow next;
    std::vector<uint32_t> crossed;  // states where it is logged
  };
  //                    0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17
  const Case cases[] = {
      {0, {kX, kX, kX, kX, kX, kX, kX, kX, 7, kX, kX, kX, kX, kX, kX, kX, kX, kX}, {}},
      {1, {kX, kX, kX, kX, kX, kX, kX, 4, 4, kX, kX, 4, kX, kX, kX, kX, kX, kX}, {2, 3, 10, 14, 15}},
      {2, {kX, kX, kX, kX, kX, kX, kX, 11, 11, kX, kX, kX, kX, kX, kX, kX, kX, kX}, {2, 3, 10, 14, 15}},
      {3, {kX, kX, kX, kX, kX, kX, kX, 8, 8, kX, kX, 8, kX, kX, kX, kX, kX, kX}, {2, 3, 14, 15}},
      {4, {kX, kX, kX, kX, kX, kX, kX, 6, 6, kX, kX, kX, kX, kX, kX, kX, kX, kX}, {}},
  };
  for (const Case& c : cases) {
    for (uint32_t s = 0; s < TRK_CTL_STATES; s++) {
      tk::ClearLogs();
      Cp([] { trk_HuntTestPowerUp(); });
      Set(s);
      Cp([&] { trk_HuntOutcome(c.outcome); });
      const uint32_t want = c.next[s] == kX ? s : static_cast<uint32_t>(c.next[s]);
      EXPECT_EQ(State(), want) << "outcome " << c.outcome << " in state " << s;
      const bool crossed = std::find(c.crossed.begin(), c.crossed.end(), s) != c.crossed.end();
      EXPECT_EQ(tk::Logged(TRK_LOG_HUNT_CROSSED), crossed) << "outcome " << c.outcome << " in state " << s;
    }
  }
  // An unknown outcome is logged and changes nothing.
  tk::ClearLogs();
  Set(TRK_CTL_IN_SERVICE);
  Cp([] { trk_HuntOutcome(5); });
  EXPECT_EQ(State(), TRK_CTL_IN_SERVICE);
  EXPECT_TRUE(tk::Logged(TRK_LOG_HUNT_OUTCOME));
}

TEST_F(HuntControllerTest, OtherInputsByState) {
  TableKitRadio();  // a new pass reads the network
  // A stop carried out at once (nothing to wait for) ends stopped.
  //                                             0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17
  Walk("candidate", {kX, kX, 4, 1, kX, kX, kX, kX, kX, kX, kX, kX, kX, kX, kX, kX, kX, kX}, [] { trk_HuntCandidateFound(); }, 300);
  Walk("confirmed", {kX, kX, kX, kX, kX, 7, 7, kX, kX, kX, kX, kX, kX, 7, kX, 4, kX, kX},
       [] { trk_HuntControlChannelConfirmed(); });
  Walk("lost", {kX, kX, kX, kX, kX, 4, 4, 4, 4, kX, kX, kX, kX, 12, kX, 4, kX, kX}, [] { trk_HuntControlChannelLost(); });
  Walk("suspend", {kX, kX, kX, kX, 12, 12, 12, 12, 12, kX, kX, kX, kX, 12, kX, kX, kX, kX},
       [] { trk_HuntOperationSuspend(0); });
  Walk("resume", {kX, kX, kX, kX, 5, kX, kX, kX, 5, kX, kX, kX, 13, kX, kX, 5, kX, kX}, [] { trk_HuntOperationSuspend(1); });
  Walk("traffic", {kX, kX, kX, kX, kX, 15, 15, kX, kX, kX, kX, kX, kX, 15, kX, kX, kX, kX}, [] { trk_HuntTrafficChannel(); });
  Walk("site changed", {kX, kX, kX, kX, kX, kX, 7, 7, 7, kX, kX, 7, 4, 4, kX, kX, kX, kX}, [] { trk_HuntSiteChanged(); });
  Walk("roam 1", {kX, kX, kX, kX, 4, 4, 4, 4, kX, kX, kX, 4, 4, 4, kX, 4, kX, kX}, [] { trk_HuntRoamRequest(1); });
  Walk("roam 2", {kX, kX, kX, kX, kX, kX, 7, 7, 7, kX, kX, 7, 4, 4, kX, kX, kX, kX}, [] { trk_HuntRoamRequest(2); });
  Walk("de-registered", {kX, kX, kX, kX, kX, kX, kX, kX, kX, 1, kX, kX, kX, kX, kX, kX, kX, kX},
       [] { trk_HuntDeregistered(0); }, 300);
  // Crossed inputs are logged, not fatal.
  tk::ClearLogs();
  Set(TRK_CTL_IN_SERVICE);
  Cp([] {
    trk_HuntCandidateFound();
    trk_HuntDeregistered(1);
  });
  EXPECT_EQ(tk::LogCount(TRK_LOG_HUNT_CROSSED), 2u);
  EXPECT_EQ(State(), TRK_CTL_IN_SERVICE);
}

TEST_F(HuntControllerTest, StopsByKindAndState) {
  //                        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17
  const HuntRow kind0 = {kX, kX, 3, 3, 1, 1, 1, 9, 9, kX, kX, 9, 1, 1, kX, 1, 9, 1};
  const HuntRow kind1 = {kX, kX, 3, 3, 0, 0, 0, 9, 9, kX, kX, 9, 0, 0, kX, 0, 9, 0};
  const HuntRow kind2 = {kX, kX, 16, kX, 16, 16, 16, 9, 16, kX, kX, 16, 16, 16, 16, 16, kX, 16};
  const HuntRow* rows[] = {&kind0, &kind1, &kind2};
  for (uint32_t kind = 0; kind < 3; kind++)
    Walk(("stop " + std::to_string(kind)).c_str(), *rows[kind], [kind] { trk_HuntStop({kind, 500}); }, 300);
  // Kind 1 waits 1000 ms more for the de-registration.
  Set(TRK_CTL_IN_SERVICE);
  Cp([] { trk_HuntStop({1, 500}); });
  EXPECT_EQ(trk_HuntTestEdit()->stop_wait_ms, 1500u);
}

TEST_F(HuntControllerTest, StopDuringNetworkChangeIsCarriedOutByTheChange) {
  Set(TRK_CTL_IN_SERVICE, 2, 2);
  Cp([] {
    trk_OperationTestSetEnabled(true);
    trk_SetTrunkingOperation(TRK_OP_EXTENDED);  // the table hunt runs
    trk_HuntSelectChannel(1, 1);
    EXPECT_EQ(State(), TRK_CTL_NETWORK_CHANGE);
    trk_HuntStop({0, 500});
    EXPECT_EQ(State(), TRK_CTL_NETWORK_CHANGE);
    EXPECT_EQ(trk_HuntTestEdit()->stop_pending, 1);
  });
  // The search stops: the change's completion stops instead of restarting.
  tk::RunFor(500);
  EXPECT_EQ(State(), TRK_CTL_STOPPED);
  EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_STOPPED);
}

// A stop whose completion finds the channel still held (a channel sweep
// runs): retried every 100 ms, settled once the channel is free.
TEST_F(HuntControllerTest, StopCompletionRetriesWhileTheChannelIsHeld) {
  Set(TRK_CTL_PASS);
  Cp([] {
    trk_OperationTestSetEnabled(true);
    trk_SetTrunkingOperation(TRK_OP_EXTENDED);  // the table hunt runs
    cp_ChannelSweepTestStateSet(CP_SWEEP_RUNNING);
    trk_HuntStop({0, 500});
  });
  tk::RunFor(5 * TRK_STOP_RETRY_MS + 50);
  EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_STOPPED) << "the search stopped";
  EXPECT_EQ(State(), TRK_CTL_STOPPING) << "the channel held";
  Cp([] { cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE); });
  tk::RunFor(TRK_STOP_RETRY_MS + 10);
  EXPECT_EQ(State(), TRK_CTL_STOPPED);
}

TEST_F(HuntControllerTest, CandidateWithoutFirstEventIsMarkedAndAbandoned) {
  Set(TRK_CTL_PASS);
  Cp([] { trk_HuntOperationSuspend(1); });
  ASSERT_EQ(State(), TRK_CTL_ACQUIRING);
  tk::RunFor(TRK_ACQUIRE_WAIT_MS - 20);
  EXPECT_EQ(State(), TRK_CTL_ACQUIRING);
  tk::RunFor(40);
  EXPECT_EQ(State(), TRK_CTL_PASS) << "lost: a new pass";
  EXPECT_EQ(g_hunt_taps.calls.back(), "trk_HuntControlChannelLost");
  EXPECT_EQ(trk_GetHuntState(), TRK_HUNT_UNKNOWN);
}

TEST_F(HuntControllerTest, StopInServiceDeregistersAndEndsOnlyAfterTheSearchStopped) {
  Set(TRK_CTL_IN_SERVICE);
  Cp([] {
    trk_OperationTestSetEnabled(true);
    trk_SetTrunkingOperation(TRK_OP_EXTENDED);  // the table hunt runs
    trk_HuntStop({0, 500});
  });
  EXPECT_EQ(State(), TRK_CTL_DEREGISTERING);
  EXPECT_NE(trk_GetTrunkingOperation(), TRK_OP_STOPPED) << "not before the de-registration ends";
  Cp([] { trk_HuntDeregistered(0); });
  tk::RunFor(10);
  EXPECT_EQ(State(), TRK_CTL_STOPPED);
  EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_STOPPED);
}

TEST_F(HuntControllerTest, AnotherNetworkInServiceRestartsWithoutDeregistration) {
  TableKitRadio();  // the network change reads the codeplug
  Set(TRK_CTL_IN_SERVICE, 2, 2);
  Cp([] { trk_HuntSelectChannel(1, 1); });
  tk::RunFor(10);
  EXPECT_EQ(State(), TRK_CTL_HUNTING);
  EXPECT_NE(trk_RegistrationState(), TRK_REG_DEREGISTERING);
  EXPECT_EQ(trk_HuntTestEdit()->channel, 1u);
  EXPECT_EQ(trk_HuntTestEdit()->identity_known, 0);
}

TEST_F(HuntControllerTest, DspSettingByBand) {
  Cp([] { trk_HuntDspSettingStore(0x1234); });
  uint8_t stored[2];
  ASSERT_TRUE(nv_Read(TRK_NV_HUNT_DSP, stored, sizeof stored));
  EXPECT_EQ(stored[0], 0x12);
  EXPECT_EQ(stored[1], 0x34);
  // The factory board's band is not 13: {0, 0} whatever is stored.
  board_DspClearLogs();
  Cp([] { trk_HuntDspSetting(); });
  tk::RunFor(10);
  const std::vector<DspLoggedCommand>& sent = board_DspCommands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().opcode, 122u);
  ASSERT_EQ(sent.back().items.size(), 2u);
  EXPECT_EQ(sent.back().items[0].data, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(sent.back().items[1].data, (std::vector<uint8_t>{0, 0}));
  // Band 13: {1, the stored value}.
  sys_PlatformNameSet("TKR5100SA1SB1");
  RunOnTask(TASK_IO_HI, [] { iotxrx_BandTestReset(); });
  board_DspClearLogs();
  Cp([] { trk_HuntDspSetting(); });
  tk::RunFor(10);
  sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
  RunOnTask(TASK_IO_HI, [] { iotxrx_BandTestReset(); });
  ASSERT_FALSE(board_DspCommands().empty());
  const DspLoggedCommand& last = board_DspCommands().back();
  EXPECT_EQ(last.opcode, 122u);
  ASSERT_EQ(last.items.size(), 2u);
  EXPECT_EQ(last.items[0].data, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(last.items[1].data, (std::vector<uint8_t>{0x12, 0x34}));
}

}  // namespace
