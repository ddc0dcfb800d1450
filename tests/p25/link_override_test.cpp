// The trunking link-control override on a booted radio: apply through the
// set (checks first, persistent variable 48 written or the configuration
// reloaded), the queries trunking asks, a grant trunking follows under it,
// the console command, the stop and the state report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/console_reply.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_override.h"
#include "storage/nv_store.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/console_transport.h"
#include "tests/test_console/console_port.h"
#include "tests/radio_hw/signalling_fixture.h"
#include "tests/trunking/site_kit.h"
#include "tests/trunking/table_kit.h"
#include "p25/link/trunked_owner.h"
#include "pers/pers_cp_services.h"
#include "trunking/entry_tuning.h"
#include "trunking/operation_state.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint8_t kStored[P25_OVERRIDE_NV_BYTES] = {0, 0, 1, 1, 7, 0, 0x01, 0x23};

uint8_t g_busy;
uint8_t ModeBusy() { return g_busy; }
void NoSelect(void*) {}
const ChannelModeOps kBusyMode = [] {
  ChannelModeOps ops{};
  ops.linked = CP_MODE_NONE;
  ops.select = NoSelect;
  ops.busy = ModeBusy;
  return ops;
}();

std::string g_output;
void Collect(const char* bytes, uint32_t length, void*) { g_output.append(bytes, length); }

class LinkOverrideTest : public SignallingTest {
 protected:
  static constexpr uint32_t kWacn = 0xBEE00;
  static constexpr uint16_t kSystem = 0x123;
  void SetUp() override {
    SignallingTest::SetUp();
    TableKitRadio();  // the band the tuning requests are checked against
    g_busy = 0;
    Cp([] {
      trk_OperationTestPowerUp();
      Network(3);
      // The control channel: the kit's site, its entry the table's current one
      // (450125000 down, 455125000 up).
      TrkSiteMakeKnown(kKitUhfPlan);
      (void)TrkKitTableEntry(0, kKitChannel, kKitUhfPlan);
      TrkSiteOnSystem(kWacn, kSystem);
      TrkPlansFixed(kWacn, kSystem, 452500000, 457500000);
      TrkIdle();
      Store(kStored);
      p25_LinkOverrideReset();
      // A channel mode whose busy answer the tests set.
      static uint8_t arg;
      ASSERT_EQ(cp_SetChannelModeOps(3, &kBusyMode), 0u);
      (void)cp_SelectChannelMode(3, &arg, nullptr);
      cp_OnChannelModeEvent(3, CP_MODE_SELECTED, 0);
    });
    tk::ClearLogs();
    g_output.clear();
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    // The override outlives the machine: later tests of this program find it off.
    if (tk::LastFatal() == nullptr) Cp([] { p25_LinkOverrideReset(); });
    pers_EventFanoutTestSet(false, false);
    SignallingTest::TearDown();
  }
  void Cp(std::function<void()> fn) {
    OnCp(std::move(fn));
    tk::RunFor(5);
  }
  static void Network(uint32_t type) { cp_SharedStateModify()->NetworkType = type; }
  // No tune pending (nor an entry tune an earlier start left running), the
  // sequencer idle, and the channel held by the event fan-out: a tuning
  // request stays the sequencer's current one.
  static void TrkIdle() {
    trk_EntryTuningTestPowerUp();
    trk_NetworkTuningReset();
    trk_ChannelRequestTestReset();
    trk_ChannelOwnerClear();
    pers_EventFanoutTestSet(true, true);
  }
  // Trunking in `operation` on the kit's control channel: the site known
  // with its plans, its entry the table's current one, no tune pending (a
  // start from operation 0 clears the site and the current entry while its
  // own tune runs).
  static void Running(uint32_t operation) {
    TrkIdle();
    TrkSiteMakeKnown(kKitUhfPlan);
    TrkPlansFixed(kWacn, kSystem, 452500000, 457500000);
    (void)TrkKitTableEntry(0, kKitChannel, kKitUhfPlan);
    trk_OperationTestSet(operation);
  }
  // The tune trunking was asked for: {request type, receive frequency}, or
  // {0, 0} when none (type 2 a control channel with its transmit frequency,
  // 3 a receive-only tune).
  static std::pair<uint32_t, uint32_t> Tuned() {
    const TrkChannelRequestView v = trk_ChannelRequestView();
    if (v.attempts == 0) return {0, 0};
    return {v.type, v.current.config.channel.rx_frequency};
  }
  static void Store(const uint8_t* b) {
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(P25_OVERRIDE_NV_INDEX, b, P25_OVERRIDE_NV_BYTES);
    nv_EndUpdate(nullptr);
  }
  static std::vector<uint8_t> Stored() {
    uint8_t b[P25_OVERRIDE_NV_BYTES];
    (void)nv_Read(P25_OVERRIDE_NV_INDEX, b, sizeof b);
    return {b, b + sizeof b};
  }
  static std::vector<uint8_t> Config() {
    uint8_t b[P25_OVERRIDE_NV_BYTES];
    p25_LinkOverrideEncode(p25_LinkOverrideView().config, b);
    return {b, b + sizeof b};
  }
  // The report as the console writes it: each line ends in CR, the prompt last.
  static std::string Report(std::vector<std::string> lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r";
    return out + "-";
  }
};

// Apply through the set, one case per row.
struct ApplyCase {
  const char* name;
  uint32_t network;
  uint8_t busy;
  uint8_t downlink, control, remain, fixed;
  uint8_t refuse;  // 1 the target frequency out of the band, 2 the tune refused
  uint32_t operation;
  // Expected.
  uint32_t result;
  uint32_t kind;
  uint32_t hunt;
  uint32_t operation_after;
  std::pair<uint32_t, uint32_t> tune;  // {request type, receive frequency}
};

TEST_F(LinkOverrideTest, ApplyChecksFirstThenStartsTunesAndStores) {
  constexpr uint32_t kLocked = TRK_OP_LOCKED;
  const ApplyCase cases[] = {
      {"not trunked", 2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0}},
      {"mode busy", 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0}},
      {"control downlink", 3, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, kLocked, {2, kKitUhfRxHz}},
      {"control uplink, running", 3, 0, 0, 1, 0, 0, 0, 3, 1, 2, 1, kLocked, {2, kKitUhfTxHz}},
      {"control frequency invalid", 3, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, {0, 0}},
      // From a running operation: a start's own tune would hold the sequencer.
      {"fixed traffic downlink", 3, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, kLocked, {3, 452500000}},
      {"fixed traffic uplink", 3, 0, 0, 0, 1, 1, 0, 3, 1, 0, 0, kLocked, {3, 457500000}},
      {"fixed traffic invalid", 3, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, {0, 0}},
      {"following grants", 3, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, kLocked, {2, kKitUhfRxHz}},
      {"tune fails", 3, 0, 1, 1, 0, 0, 2, 3, 0, 0, 0, 3, {0, 0}},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_busy = c.busy;
    uint32_t r = kNone;
    std::pair<uint32_t, uint32_t> tune;
    uint32_t operation = kNone;
    Cp([&] {
      p25_LinkOverrideReset();
      trk_HuntTestSet(TRK_HUNT_UNKNOWN, trk_GetCchType());
      Running(c.operation);
      if (c.refuse == 1 && c.control) trk_ClearCurrentChannelEntry();  // no control channel frequency
      if (c.refuse == 1 && !c.control) trk_IdenStore({100'000'000, 100'000'000, 0, 1}, 9, kSystem, kWacn);
      // The entry's transmit frequency out of the band: the tune is refused.
      if (c.refuse == 2) trk_IdenStore({kKitUhfPlan.baseFrequency, 100'000'000, 12'500, 1}, 1, kKitSystem, kKitWacn);
      Network(c.network);
      Store(kStored);
      r = p25_LinkOverrideSet(c.downlink, c.control, c.remain, c.fixed, 9, 0x2AB);
      tune = Tuned();
      operation = trk_GetTrunkingOperation();
    });
    const LinkOverrideView& v = p25_LinkOverrideView();
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(v.active, c.result);
    EXPECT_EQ(v.link_kind, c.kind);
    EXPECT_EQ(trk_GetHuntState(), c.hunt);
    EXPECT_EQ(operation, c.result != 0 || c.operation_after != 0 ? c.operation_after : c.operation);
    EXPECT_EQ(tune, c.tune);
    const std::vector<uint8_t> stored(kStored, kStored + P25_OVERRIDE_NV_BYTES);
    if (c.result) {
      const std::vector<uint8_t> set{c.downlink, c.control, c.remain, c.fixed, 9, 0, 0x02, 0xAB};
      EXPECT_EQ(Stored(), set);
      EXPECT_EQ(Config(), set);
    } else {
      EXPECT_EQ(Stored(), stored);
      EXPECT_EQ(Config(), stored);  // reloaded
    }
  }
}

TEST_F(LinkOverrideTest, ResetGivesTheDefaultsAndLoadTakesTheStoredVariable) {
  Cp([] { p25_LinkOverrideSetTrafficChannel(1, 2); });
  EXPECT_EQ(Config(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x00, 0x35}));
  EXPECT_EQ(p25_LinkOverrideView().traffic_number[0], 0u);  // only while active
  Cp([] { p25_LinkOverrideLoad(); });
  EXPECT_EQ(Config(), Stored());
}

struct QueryCase {
  const char* name;
  uint8_t downlink, control, remain;
  uint32_t listen, talk, follow;
};

TEST_F(LinkOverrideTest, QueriesWhileInactiveAndActive) {
  EXPECT_EQ(p25_LinkOverrideListen(), 1u);
  EXPECT_EQ(p25_LinkOverrideTalk(), 0u);
  EXPECT_EQ(p25_LinkOverrideFollowGrants(), 1u);
  EXPECT_EQ(p25_LinkOverrideIsActive(), 0u);
  const QueryCase cases[] = {
      {"control downlink", 1, 1, 1, 0, 0, 0},
      {"control uplink", 0, 1, 0, 0, 0, 0},
      {"traffic downlink, follows", 1, 0, 0, 1, 0, 1},
      {"traffic uplink, remains", 0, 0, 1, 0, 1, 0},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t r = 0;
    Cp([&] {
      p25_LinkOverrideReset();
      // Trunking running: a start's own tune would hold the sequencer.
      Running(TRK_OP_IDLE);
      r = p25_LinkOverrideSet(c.downlink, c.control, c.remain, 0, 0, 0);
    });
    ASSERT_EQ(r, 1u);
    EXPECT_EQ(p25_LinkOverrideIsActive(), 1u);
    EXPECT_EQ(p25_LinkOverrideListen(), c.listen);
    EXPECT_EQ(p25_LinkOverrideTalk(), c.talk);
    EXPECT_EQ(p25_LinkOverrideFollowGrants(), c.follow);
  }
  // Trunking's reports while active; uplink from the link kind.
  const std::pair<uint32_t, uint32_t> kinds[] = {{1, 0}, {2, 1}, {3, 0}, {4, 1}, {0, 0}};
  for (auto [kind, uplink] : kinds) {
    Cp([k = kind] { p25_LinkOverrideSetLinkKind(k); });
    EXPECT_EQ(p25_LinkOverrideOnUplink(), uplink) << kind;
  }
  Cp([] {
    p25_LinkOverrideSetTrafficChannel(3, 0x101);
    p25_LinkOverrideSetTrafficChannel2(5, 0x202);
  });
  EXPECT_EQ(p25_LinkOverrideView().traffic_identifier[0], 3u);
  EXPECT_EQ(p25_LinkOverrideView().traffic_number[1], 0x202u);
}

// A grant trunking follows while the override is active: a traffic link
// tunes the one frequency of its direction (the downlink's receive, the
// uplink's transmit) and tells the override link kind 3 or 4; the control
// link keeps the control channel pair. The override hears both channels of
// the grant.
TEST_F(LinkOverrideTest, AGrantUnderTheOverrideTunesTheTrafficLinkAlone) {
  const TrkChannel t = {1, 11};
  const TrkChannel r = {7, 0x123};
  struct Case {
    const char* what;
    uint8_t downlink, control, remain;
    uint32_t type;                  // the request: 3 one frequency, 2 a pair
    uint32_t (*frequency)(TrkChannel);  // of the channel tuned
    TrkChannel channel;
    uint32_t kind;
  };
  const Case cases[] = {
      {"traffic downlink", 1, 0, 0, 3, trk_SiteChannelRxFrequency, t, P25_OVR_LINK_TRAFFIC_DOWN},
      {"traffic uplink", 0, 0, 1, 3, trk_SiteChannelTxFrequency, r, P25_OVR_LINK_TRAFFIC_UP},
      // Not a traffic link: the control channel's pair (the table's entry).
      {"control downlink", 1, 1, 0, 2, nullptr, {}, P25_OVR_LINK_CONTROL_DOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t accepted = 0;
    std::pair<uint32_t, uint32_t> tune;
    uint32_t frequency = 0;
    Cp([&] {
      p25_LinkOverrideReset();
      Running(TRK_OP_IDLE);
      ASSERT_EQ(p25_LinkOverrideSet(c.downlink, c.control, c.remain, 0, 0, 0), 1u);
      TrkIdle();  // the apply's own tune done
      accepted = trk_GotoTrafficChannel(t, 0, &r, 0, nullptr);
      tune = Tuned();
      frequency = c.frequency != nullptr ? c.frequency(c.channel) : kKitUhfRxHz;
    });
    EXPECT_EQ(accepted, 1u);
    EXPECT_NE(frequency, 0u);
    EXPECT_EQ(tune, (std::pair<uint32_t, uint32_t>{c.type, frequency}));
    EXPECT_EQ(trk_GetHuntState(), uint32_t{TRK_HUNT_GOTO_TRAFFIC});
    const LinkOverrideView& v = p25_LinkOverrideView();
    EXPECT_EQ(v.link_kind, c.kind);
    EXPECT_EQ((std::vector<uint32_t>{v.traffic_identifier[0], v.traffic_number[0], v.traffic_identifier[1],
                                     v.traffic_number[1]}),
              (std::vector<uint32_t>{1, 11, 7, 0x123}));
  }
}

TEST_F(LinkOverrideTest, CommandZeroSetsControlDownlinkAndNonZeroStops) {
  Cp([] { p25_LinkOverrideCommand(0); });
  EXPECT_EQ(p25_LinkOverrideIsActive(), 1u);
  EXPECT_EQ(p25_LinkOverrideView().link_kind, uint32_t{P25_OVR_LINK_CONTROL_DOWN});
  EXPECT_EQ(Stored(), (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0}));

  // Stop while trunking runs: resume, tune back to the control downlink.
  std::pair<uint32_t, uint32_t> tune;
  Cp([&tune] {
    Running(TRK_OP_LOCKED);
    p25_LinkOverrideCommand(1);
    tune = Tuned();
  });
  EXPECT_EQ(p25_LinkOverrideIsActive(), 0u);
  EXPECT_EQ(p25_LinkOverrideView().link_kind, 0u);
  EXPECT_EQ(trk_GetTrunkingOperation(), uint32_t{TRK_OP_IDLE}) << "resumed";
  EXPECT_EQ(tune, (std::pair<uint32_t, uint32_t>{2, kKitUhfRxHz})) << "the control channel downlink";
  EXPECT_FALSE(tk::Logged(P25_LOG_OVR_STOP_TUNE));

  // Command 0 refused (not trunked): logged, nothing stored.
  Cp([] {
    Network(1);
    p25_LinkOverrideCommand(0);
  });
  EXPECT_TRUE(tk::Logged(P25_LOG_OVR_COMMAND_SET));
  EXPECT_EQ(p25_LinkOverrideIsActive(), 0u);
}

TEST_F(LinkOverrideTest, StopWithBusyModeOrFailedTuneIsLogged) {
  // Busy mode: trunking restarted (operation 0: its start routine, whose
  // own tune to the current entry is the only one), the stop's tune skipped.
  g_busy = 1;
  std::pair<uint32_t, uint32_t> tune;
  Cp([&tune] {
    Running(TRK_OP_UNINITIALISED);
    p25_LinkOverrideStop();
    tune = Tuned();
  });
  EXPECT_EQ(trk_GetTrunkingOperation(), uint32_t{TRK_OP_INITIALISE});
  EXPECT_EQ(tune, (std::pair<uint32_t, uint32_t>{2, kKitUhfRxHz})) << "the start's entry tune";
  EXPECT_TRUE(tk::Logged(P25_LOG_OVR_STOP_BUSY));
  EXPECT_FALSE(tk::Logged(P25_LOG_OVR_STOP_TUNE));

  // From a running operation, busy: resumed with no tune at all.
  tk::ClearLogs();
  Cp([&tune] {
    Running(TRK_OP_LOCKED);
    p25_LinkOverrideStop();
    tune = Tuned();
  });
  EXPECT_EQ(trk_GetTrunkingOperation(), uint32_t{TRK_OP_IDLE});
  EXPECT_EQ(tune, (std::pair<uint32_t, uint32_t>{0, 0}));
  EXPECT_TRUE(tk::Logged(P25_LOG_OVR_STOP_BUSY));

  // The tune refused (the entry's transmit frequency out of the band).
  g_busy = 0;
  tk::ClearLogs();
  Cp([&tune] {
    Running(TRK_OP_LOCKED);
    trk_IdenStore({kKitUhfPlan.baseFrequency, 100'000'000, 12'500, 1}, 1, kKitSystem, kKitWacn);
    p25_LinkOverrideStop();
    tune = Tuned();
  });
  EXPECT_EQ(trk_GetTrunkingOperation(), uint32_t{TRK_OP_IDLE});
  EXPECT_EQ(tune, (std::pair<uint32_t, uint32_t>{0, 0}));
  EXPECT_TRUE(tk::Logged(P25_LOG_OVR_STOP_TUNE));

  // Off a trunked system the stop only clears.
  Cp([&tune] {
    Running(TRK_OP_UNINITIALISED);
    Network(1);
    p25_LinkOverrideStop();
    tune = Tuned();
  });
  EXPECT_EQ(trk_GetTrunkingOperation(), uint32_t{TRK_OP_UNINITIALISED});
  EXPECT_EQ(tune, (std::pair<uint32_t, uint32_t>{0, 0}));
}

TEST_F(LinkOverrideTest, ReportLines) {
  console_port::Attach();  // streamed replies are paced against the port
  cctm_SetOutputSink(Collect, nullptr);
  Cp([] {
    cp_SetRxFrequency(851012500);
    trk_OperationTestSet(1);
    trk_SetHuntState(2);
    p25_LinkOverrideLoad();  // 0 0 1 1 7 / 0x123: fixed traffic uplink, inactive
    p25_LinkOverrideShow();
  });
  tk::RunFor(50);
  EXPECT_EQ(g_output,
            Report({"TRUNKING LINK CONTROL OVERRIDE = OFF", " ", "CURRENT RADIO STATE:", "Trunking Operation = Active",
                    "Hunt State = INITIALISE", "Link = On Control Channel", "Freq = 851012500", " ",
                    "REQUIRED RADIO STATE:", "Link = Traffic Channel Uplink", "Remain on Traffic Channel = Yes",
                    "Traffic Channel Fixed: Ident:7 Num:291", "Uplink Freq = 457500000"}));

  g_output.clear();
  Cp([] {
    Running(TRK_OP_IDLE);  // applied from a running operation: LOCKED
    cp_SetRxFrequency(851012500);
    ASSERT_EQ(p25_LinkOverrideSet(1, 1, 0, 0, 0, 0), 1u);
    p25_LinkOverrideShow();
  });
  tk::RunFor(50);
  EXPECT_EQ(g_output,
            Report({"TRUNKING LINK CONTROL OVERRIDE = ON", " ", "CURRENT RADIO STATE:", "Trunking Operation = Active",
                    "Hunt State = LOCKED", "Link = Control Channel Downlink", "Freq = 851012500", " ",
                    "REQUIRED RADIO STATE:", "Link = Control Channel Downlink", "Downlink Freq = 450125000"}));

  // Fixed traffic uplink, active, trunking on the traffic uplink: its second pair.
  g_output.clear();
  Cp([] {
    TrkIdle();  // the control tune above done
    ASSERT_EQ(p25_LinkOverrideSet(0, 0, 0, 1, 7, 0x123), 1u);
    p25_LinkOverrideSetLinkKind(P25_OVR_LINK_TRAFFIC_UP);
    p25_LinkOverrideSetTrafficChannel(1, 11);
    p25_LinkOverrideSetTrafficChannel2(7, 0x123);
    p25_LinkOverrideShow();
  });
  tk::RunFor(50);
  EXPECT_EQ(
      g_output,
      Report({"TRUNKING LINK CONTROL OVERRIDE = ON", " ", "CURRENT RADIO STATE:", "Trunking Operation = Active",
              "Hunt State = LOCKED", "Link = Traffic Channel Uplink", "Freq = 851012500",
              "Traffic Channel Ident:7 Num:291", " ", "REQUIRED RADIO STATE:", "Link = Traffic Channel Uplink",
              "Remain on Traffic Channel = No", "Traffic Channel Fixed: Ident:7 Num:291", "Uplink Freq = 457500000"}));
}

}  // namespace
