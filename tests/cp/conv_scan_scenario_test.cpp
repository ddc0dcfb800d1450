// A whole scan on the virtual clock: the network context selects each
// member's channel through the real channel link, a channel mode 0 that
// completes its selections at once and reaches listening (arming the
// activity monitor) and a carrier scripted per receive frequency; priority
// samples run through the channel sample machine on the DSP and RF models.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_adapter.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "pers/status/sample_queue.h"
#include "platform/board/dsp_model.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_control.h"
#include "tests/cp/sample_script.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/cp/mode0_script.h"
#include "tests/cp/network_fixture.h"

namespace {

constexpr uint8_t kLists = 16;  // table 0x110
constexpr uint8_t kNodes = 18;  // table 0x112

// Receive frequencies carrying a signal.
std::set<uint32_t>& g_active = mode0::g_carrier;

class ConvScanScenario : public NetworkFixture {
 protected:
  void TearDown() override {
    OnCp([] { cp_ConvScanStopRequest(nullptr); });
    tk::RunFor(20);
    NetworkFixture::TearDown();
  }
  // P1 fixed (entry 1, channel 1 at 452 MHz), ordinary members 2, 3 and 4 on
  // channel 0 (451 MHz) and the included selected entry 0 (channel 0), on
  // the real link with the scripted channel mode. Priority sampling every
  // priority_ms while landed.
  void Scan(uint32_t priority_ms) {
    Rows rows = {{{0x11007, 0}, 1},           {{0x11008, 0}, 0},     {{0x1100C, 0}, 1},
                 {{0x11016, 0}, 1},           {{0x11017, 0}, 1},     {{0x11005, 0}, 2000},
                 {{0x11011, 0}, priority_ms}, {{0x11012, 0}, 60000}, {{0x10701, 2}, 0},
                 {{0x10701, 3}, 0},           {{0x10701, 4}, 0}};
    Ring(&rows, 0, 1, {{2, 0}, {3, 0}, {4, 0}});
    Build(rows, {{7, 8}, {kLists, 4}, {kNodes, 20}});
    cp_CpStateSet(CP_STATE_RUNNING);
    mode0::Reset();
    sample_script::Clear();
    OnCp([] {
      cp_PhysChannelInit();
      cp_SetChannelModeOps(0, &mode0::kMode0);
      cp_ScanRouterInit();  // the scan machine and its path owner
    });
  }
  // Samples prepared at the DSP (command 84) and undone (85).
  static size_t Samples() {
    size_t prepared = 0, undone = 0;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      prepared += c.opcode == 84 ? 1 : 0;
      undone += c.opcode == 85 ? 1 : 0;
    }
    EXPECT_EQ(prepared, undone);
    return prepared;
  }
  std::vector<uint16_t> Landings() {
    std::vector<uint16_t> out;
    for (const auto& b : Bodies())
      if (b.first == 0x0C20 && b.second.size() >= 16 && sys_GetBe32(b.second.data() + 8) == 1)
        out.push_back(sys_GetBe16(b.second.data()));
    return out;
  }
};

TEST_F(ConvScanScenario, LandsStaysForTheHangAndMovesOn) {
  Scan(60000);
  Bodies().clear();
  OnCp([] { cp_ConvScanStart(true, 0, 0); });
  // All quiet: each member is sampled for 540 ms and left, in list order
  // (P1 first), wrapping.
  tk::RunFor(5);
  std::vector<uint16_t> visited;
  for (int i = 0; i < 5; ++i) {
    visited.push_back(cp_ConvScanTestView().candidate.entry);
    EXPECT_EQ(cp_ConvScanStateGet(), 4u) << "sampling";
    tk::RunFor(560);
  }
  EXPECT_EQ(visited, (std::vector<uint16_t>{1, 2, 3, 4, 0}));
  EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 1u) << "wrapped";
  EXPECT_TRUE(Landings().empty());
  // A signal on 451 MHz: the scan lands on the next member there (2) and
  // reports it as activity on a candidate.
  g_active = {451'000'000};
  tk::RunFor(560);
  ASSERT_EQ(cp_ConvScanStateGet(), 5u);
  EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 2u);
  ASSERT_EQ(Landings(), std::vector<uint16_t>{2});
  const std::vector<uint8_t> report = Body(0x0C20);
  EXPECT_EQ((std::vector<uint32_t>{sys_GetBe16(report.data()), sys_GetBe32(report.data() + 4),
                                   sys_GetBe32(report.data() + 8), report[12]}),
            (std::vector<uint32_t>{2, 0, 1, 1}));
  // It stays while the signal lasts: the path is open and no hang runs.
  tk::RunFor(3000);
  EXPECT_EQ(cp_ConvScanStateGet(), 5u);
  EXPECT_EQ(cp_ConvScanTestView().hang_state, 0u);
  // The signal ends and the path closes: it stays for the hang time
  // (0x11005) and then moves on to member 3.
  g_active.clear();
  OnCp([] {
    cp_SignalMonitorTestSet(2, 0);
    path_Request(PATH_REEVALUATE);
  });
  EXPECT_EQ(cp_ConvScanTestView().hang_state, 1u) << "the closed path starts the hang";
  tk::RunFor(1990);
  EXPECT_EQ(cp_ConvScanStateGet(), 5u);
  tk::RunFor(20);
  EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 3u);
  EXPECT_EQ(cp_ConvScanStateGet(), 4u);
  EXPECT_EQ(Count(0x0C21), 1u) << "the activity cleared on leaving";
}

// While landed, the priority member is sampled every 0x11011 ms by the
// channel sample machine (the DSP model answers its preparation, the RF
// model gives the signal on P1's frequency): -470 is no activity and the
// scan stays; -469 is activity, and the scan goes to P1 and lands there
// (priority level 1).
TEST_F(ConvScanScenario, PrioritySamplingWhileLanded) {
  Scan(1500);
  // RF control started as the CP task's entry starts it on a radio, so the
  // sample's priority client can take the receiver.
  OnCp([] {
    iotxrx_Init();
    iotxrx_VcoTuneCalLoad();
  });
  sample_script::Off();
  g_active = {451'000'000, 452'000'000};
  board_RfFpgaSetAirAt(452'000'000, -470, false);
  Bodies().clear();
  OnCp([] { cp_ConvScanStart(true, 0, 0); });
  tk::RunFor(5);
  // P1 is sampled first and carries a signal: landed there; leave it.
  ASSERT_EQ(Landings(), std::vector<uint16_t>{1});
  g_active = {451'000'000};
  OnCp([] {
    cp_SignalMonitorTestSet(2, 0);
    path_Request(PATH_REEVALUATE);
  });
  tk::RunFor(2100);
  ASSERT_EQ(Landings(), (std::vector<uint16_t>{1, 2})) << "moved on to the signal on 451 MHz";
  ASSERT_EQ(cp_ConvScanStateGet(), 5u);
  // The priority timer (1500 ms) runs out: P1's channel is sampled, -470 is
  // nothing, the scan stays on 2 and the receiver is back on its channel.
  board_DspClearLogs();
  tk::RunFor(1600);
  ASSERT_EQ(Samples(), 1u);
  EXPECT_EQ(cp_ConvScanStateGet(), 5u);
  EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 2u);
  EXPECT_FALSE(pers_SampleBusy());
  // -469 at the next sample: activity on P1, which becomes the candidate and
  // is landed on.
  board_RfFpgaSetAirAt(452'000'000, -469, false);
  g_active = {451'000'000, 452'000'000};
  tk::RunFor(1600);
  EXPECT_EQ(Samples(), 2u);
  EXPECT_EQ(Landings(), (std::vector<uint16_t>{1, 2, 1}));
  EXPECT_EQ(cp_ConvScanTestView().candidate.entry, 1u);
  EXPECT_EQ(cp_ConvScanStateGet(), 5u);
  const std::vector<uint8_t> report = Body(0x0C20);
  EXPECT_EQ(sys_GetBe32(report.data() + 4), 1u) << "priority level 1";
}

}  // namespace
