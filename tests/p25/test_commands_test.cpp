// The P25 test-mode commands run on the CP task through the console's
// handler runner on a booted radio (the physical channel with fake channel
// modes, the DSP model): statuses and results by form, the printed lines
// exactly, the DSP opcodes sent and the neighbours called; the held replies of
// the test channel owner and of the trunked channel table listing.
#include "p25/diag/test_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cp/audio/audio_arbiter.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "p25/diag/link_override.h"
#include "p25/diag/measurement_log.h"
#include "p25/diag/test_owner.h"
#include "p25/link/link_control.h"
#include "p25/link/link_settings.h"
#include "p25/link/rx_path.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/audio_routes.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_tx.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/cctm_cp_handlers.h"
#include "test_console/console_transport.h"
#include "tests/test_console/console_port.h"
#include "tests/p25/test_owner_fixture.h"
#include "tests/radio_hw/signalling_fixture.h"
#include "tests/trunking/site_kit.h"
#include "tests/trunking/table_kit.h"
#include "p25/link/trunked_owner.h"
#include "pers/pers_cp_services.h"
#include "trunking/channel_table.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_cp_handlers.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/operation_state.h"
#include "trunking/trk_network_setup.h"
#include "storage/nv_store.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_quality.h"

namespace {

// The trunked channel table loaded with n entries: systems 0x2AB + i of WACN
// 0xBEE00, site 1, RFSS 2, receive {1, 100}, transmit {1, 200}, type 2.
void TestCmdSeedChannelTable(uint16_t n) {
  trk_ChannelTableLoad();
  trk_ChannelTableReset();
  for (uint16_t i = 0; i < n; ++i)
    (void)trk_AddChannelEntry({trk_ChannelKey(0xBEE00, static_cast<uint16_t>(0x2AB + i)), 1, 2, 0x10C8, 0x1064, 2},
                              trk_DefaultChannelRuntime());
}

// A traffic counter as the persistent store keeps it.
void SetCounter(uint16_t item, uint32_t value) {
  ASSERT_TRUE(nv_BeginUpdate());
  nv_Write(item, &value, sizeof value);
  nv_EndUpdate(nullptr);
}

// The link quality record as call processing hands it over.
void LinkQuality(uint16_t quality, uint16_t b, uint16_t signal) {
  const uint8_t r[TRK_LINK_QUALITY_SIZE] = {uint8_t(quality >> 8), uint8_t(quality), uint8_t(b >> 8),
                                            uint8_t(b),            uint8_t(signal >> 8), uint8_t(signal)};
  trk_SetLinkQuality(r);
}

using Parts = std::vector<std::string>;
// The answer without the link log's receive frequency lines of a tune.
Parts WithoutTuneLines(Parts parts) {
  std::erase_if(parts, [](const std::string& p) { return p.find("SET RX FREQ") != std::string::npos; });
  return parts;
}
using Ints = std::vector<int32_t>;
using DspLog = std::vector<std::pair<uint16_t, uint16_t>>;  // opcode, first word

constexpr const char* kOk = "\r-";
constexpr const char* kBad = "{C02}\r-";
constexpr const char* kRefused = "{C03}\r-";

Parts g_parts;
void Collect(const char* bytes, uint32_t length, void*) {
  if (length != 0) g_parts.emplace_back(bytes, length);
}

// The test-mode opcodes of the DSP log with their first word.
DspLog Dsp() {
  DspLog out;
  for (const auto& c : board_DspCommands()) {
    switch (c.opcode) {
      case 34:
      case 35:
      case 83:
      case 123:
      case 124:
      case 127:
      case 139:
      case 141:
      case 167: {
        const auto& d = c.items.at(0).data;
        out.emplace_back(c.opcode, static_cast<uint16_t>(d.at(0) << 8 | d.at(1)));
        break;
      }
      default:
        break;
    }
  }
  return out;
}

std::vector<uint8_t> g_port_bytes;
SerialPortConfig g_port_config = IO_SERIAL_CONFIG_DEFAULT;
uint16_t PortWrite(IoDevice*, const void* src, uint16_t n) {
  const auto* b = static_cast<const uint8_t*>(src);
  g_port_bytes.insert(g_port_bytes.end(), b, b + n);
  return n;
}
void PortGetConfig(IoDevice*, SerialPortConfig* out) { *out = g_port_config; }
void PortSetConfig(IoDevice*, const SerialPortConfig* in) { g_port_config = *in; }
const IoDeviceOps kPortOps = [] {
  IoDeviceOps ops{};
  ops.write = PortWrite;
  ops.get_config = PortGetConfig;
  ops.set_config = PortSetConfig;
  return ops;
}();
IoDevice g_port = {IO_DEV_MAGIC_OPEN, 0, &kPortOps};

ConsoleCommand g_command;  // static: the CP task's stack stays small

// Runs the handler for id on the CP task with the parameters (kind 2), or
// none (kind 1); the console's output parts.
Parts RunCommand(ConsoleHandler h, uint32_t id, const Ints* args) {
  g_parts.clear();
  RunOnTask(TASK_CP, [&] {
    g_command = ConsoleCommand{};
    g_command.id = id;
    cctm_ValueInit(&g_command.params, args != nullptr ? sidata_FLAVOUR_INT_32S : sidata_FLAVOUR_NONE);
    if (args != nullptr)
      for (int32_t v : *args) cctm_IntListAppend(&g_command.params, v);
    cctm_CommandRun(h, &g_command);
  });
  tk::RunFor(5);
  return g_parts;
}

class TestCommandsTest : public TestOwnerChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    TableKitRadio();  // the band the override's tunes are checked against
    cctm_ConsolePortTestSet(nullptr);
    g_port_config = IO_SERIAL_CONFIG_DEFAULT;
    g_port_bytes.clear();
    OnCp([] {
      cp_SharedStateTestReset();
      p25_TestOwnerTestReset();
      p25_TestCommandsTestReset();
      trk_ConfigTestReset();
      trk_OperationTestPowerUp();
      p25_MeasLogTestReset();
    });
    board_DspClearLogs();
    tk::ClearLogs();
    g_parts.clear();
    console_port::Attach();  // streamed replies are paced against the port
    cctm_SetOutputSink(Collect, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    cctm_ConsolePortTestSet(nullptr);
    ChannelTest::TearDown();
  }
  static Parts Run(ConsoleHandler h, uint32_t id) { return RunCommand(h, id, nullptr); }
  // The RF path kept switching: a keyed transmitter stopped while the FPGA
  // holds it out of idle, so RF control's stop stays under way.
  static void HoldRfSwitching() {
    const TxConfig config{(iotxrx_GetRangeLow() + iotxrx_GetRangeHigh()) / 2, 0, 0};
    RfClient* c = iotxrx_TxClientCreate(config);
    ASSERT_TRUE(iotxrx_TxConfigureNow(c, config));
    iotxrx_TxKey(c, nullptr);
    ASSERT_EQ(tk::RunUntil([] { return iotxrx_TxStage() == 2u; }, 200), KERN_RUN_CONDITION);
    board_RfFpgaSetTxHoldBusy(true);
    iotxrx_TxStop(c, nullptr);
    tk::RunFor(20);
    ASSERT_TRUE(iotxrx_RfBusy());
  }
  static Parts Run(ConsoleHandler h, uint32_t id, Ints args) { return RunCommand(h, id, &args); }
  // The channel running for owner A, the current frequencies set.
  void Running() {
    TestOwnerChannelTest::Running();
    OnCp([] {
      cp_SetTxFrequency(155'000'000);
      cp_SetRxFrequency(150'000'000);
    });
  }
  // The Phase 2 test owner (kind 0, channel mode 2) takes the running
  // channel: mode 0 released, the RF answered, mode 2 selected.
  void Phase2Up() {
    const size_t rf = chan::g_rf.size();
    Complete(0, CP_MODE_RELEASED);
    for (size_t i = rf; i < chan::g_rf.size(); ++i) Answer(i);
    Complete(2, CP_MODE_SELECTED);
    tk::RunFor(20);
  }
};

// ---- Simple commands, one row per form ---------------------------------------

struct FormCase {
  const char* name;
  ConsoleHandler handler;
  uint32_t id;
  bool none;  // no parameters (kind 1)
  Ints args;
  Parts out;
  DspLog dsp;
  std::function<void()> before = nullptr;  // on the CP task
  std::function<void()> check = nullptr;   // on the CP task
  bool rf_switching = false;               // the RF path held switching first
};

TEST_F(TestCommandsTest, FormsStatusesResultsAndOpcodes) {
  const auto shared = [] { return cp_SharedStateGet(); };
  const FormCase cases[] = {
      // 702, 703
      {"702 10", cctm_Cmd702, 202, false, {10}, {kBad}, {}},
      {"702 1 2", cctm_Cmd702, 202, false, {1, 2}, {kBad}, {}},
      {"703 2", cctm_Cmd703, 203, false, {2}, {kBad}, {}},
      {"703 1 2", cctm_Cmd703, 203, false, {1, 2}, {kBad}, {}},
      // 705, 708
      {"705 0", cctm_Cmd705, 205, false, {0}, {kOk}, {{83, 0}}},
      {"705 1", cctm_Cmd705, 205, false, {1}, {kOk}, {{83, 1}}},
      {"705 2", cctm_Cmd705, 205, false, {2}, {kBad}, {}},
      {"705 none", cctm_Cmd705, 205, true, {}, {kBad}, {}},
      {"708 5", cctm_Cmd708, 208, false, {5}, {kOk}, {{127, 5}}},
      {"708 6", cctm_Cmd708, 208, false, {6}, {kBad}, {}},
      // 707
      {"707 none", cctm_Cmd707, 207, true, {}, {" 1\r-"}, {}, [] { trk_CountersEnable(); }},
      {"707 0",
       cctm_Cmd707,
       207,
       false,
       {0},
       {kOk},
       {},
       [] {
         trk_CountersEnable();
         p25_TxStatsEnable();
       },
       [] {
         EXPECT_EQ(trk_CountersEnabled(), 0u);
         EXPECT_EQ(p25_TxStatsRead().enabled, 0u);
       }},
      {"707 1",
       cctm_Cmd707,
       207,
       false,
       {1},
       {kOk},
       {},
       [] { SetCounter(TRK_NV_COUNTER_FIRST, 9); },
       [] {
         EXPECT_EQ(trk_CountersEnabled(), 1u);
         EXPECT_EQ(trk_GetFirstTrafficEvents(), 0u);
         EXPECT_EQ(p25_TxStatsRead().enabled, 1u);
       }},
      {"707 2", cctm_Cmd707, 207, false, {2}, {" 11\r-"}, {}, [] { SetCounter(TRK_NV_COUNTER_TRAFFIC, 11); }},
      {"707 5", cctm_Cmd707, 207, false, {5}, {" 44\r-"}, {}, [] { SetCounter(TRK_NV_COUNTER_FIRST_PLAIN, 44); }},
      {"707 6", cctm_Cmd707, 207, false, {6}, {" 300\r-"}, {}, [] { LinkQuality(TRK_QUALITY_UNKNOWN, TRK_QUALITY_B_UNKNOWN, 300); }},
      {"707 7",
       cctm_Cmd707,
       207,
       false,
       {7},
       {"RESET(0) TSBK(0) GRP(0) UU(0) DP(0)\r", kOk},
       {},
       [] { p25_TxStatsReset(); }},
      {"707 8",
       cctm_Cmd707,
       207,
       false,
       {8},
       {kOk},
       {},
       [] {
         p25_TxStatsEnable();
         p25_TxStatsCount(P25_STATS_DATA);
       },
       [] { EXPECT_EQ(p25_TxStatsRead().data, 0u); }},
      {"707 9", cctm_Cmd707, 207, false, {9}, {kBad}, {}},
      // 709
      {"709 1", cctm_Cmd709, 209, false, {1}, {" -5\r", kOk}, {}, [] { LinkQuality(TRK_QUALITY_UNKNOWN, 0xFFFB, 0); }},
      {"709 1 not set",
       cctm_Cmd709,
       209,
       false,
       {1},
       {"?\r", kOk},
       {},
       [] { LinkQuality(TRK_QUALITY_UNKNOWN, TRK_QUALITY_B_UNKNOWN, 0); }},
      {"709 2",
       cctm_Cmd709,
       209,
       false,
       {2},
       {"1234\r", kOk},
       {},
       [] { LinkQuality(1234, TRK_QUALITY_B_UNKNOWN, 0); }},
      {"709 2 not available",
       cctm_Cmd709,
       209,
       false,
       {2},
       {"?\r", kOk},
       {},
       [] { LinkQuality(TRK_QUALITY_UNKNOWN, TRK_QUALITY_B_UNKNOWN, 0); }},
      {"709 0", cctm_Cmd709, 209, false, {0}, {kBad}, {}},
      // 715
      {"715 0", cctm_Cmd715, 215, false, {0}, {kOk}, {{124, 0}}},
      {"715 1", cctm_Cmd715, 215, false, {1}, {kOk}, {{124, 2}}},
      {"715 5", cctm_Cmd715, 215, false, {5}, {kOk}, {{123, 3}}},
      {"715 6", cctm_Cmd715, 215, false, {6}, {kOk}, {{124, 3}}},
      {"715 4",
       cctm_Cmd715,
       215,
       false,
       {4},
       {kOk},
       {},
       nullptr,
       [&] {
         EXPECT_EQ(shared()->ForcedMode, 2u);
         EXPECT_EQ(trk_ForcedModeTestGet(), 1);
       }},
      {"715 2",
       cctm_Cmd715,
       215,
       false,
       {2},
       {kOk},
       {},
       [] { cp_SharedStateModify()->ForcedMode = 2; },
       [&] { EXPECT_EQ(shared()->ForcedMode, 0u); }},
      {"715 7", cctm_Cmd715, 215, false, {7}, {kBad}, {}},
      // 716
      {"716 0", cctm_Cmd716, 216, false, {0}, {kOk}, {{167, 0}}},
      {"716 1", cctm_Cmd716, 216, false, {1}, {kOk}, {{167, 1}}},
      {"716 1 while the RF switches", cctm_Cmd716, 216, false, {1}, {kRefused}, {}, nullptr, nullptr, true},
      {"716 11 without a console port", cctm_Cmd716, 216, false, {11}, {kRefused}, {}, [] { cctm_ConsoleDetach(); }},
      {"716 21", cctm_Cmd716, 216, false, {21}, {kOk}, {}},
      {"716 13", cctm_Cmd716, 216, false, {13}, {kBad}, {}},
      {"716 none", cctm_Cmd716, 216, true, {}, {kBad}, {}},
      // 731..735
      {"731 none", cctm_Cmd731, 220, true, {}, {kOk}, {}},
      {"731 1000", cctm_Cmd731, 220, false, {1000}, {kOk}, {}},
      {"731 1001", cctm_Cmd731, 220, false, {1001}, {kBad}, {}},
      {"732 3", cctm_Cmd732, 221, false, {3}, {kOk}, {}},
      {"732 4", cctm_Cmd732, 221, false, {4}, {kBad}, {}},
      {"733 65535", cctm_Cmd733, 222, false, {65535}, {kOk}, {}},
      {"734 65536", cctm_Cmd734, 223, false, {65536}, {kBad}, {}},
      {"735 -1", cctm_Cmd735, 224, false, {-1}, {kBad}, {}},
      // 753
      {"753 none", cctm_Cmd753, 230, true, {}, {kOk}, {}},
      {"753 10 values", cctm_Cmd753, 230, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {kBad}, {}},
      // 760 k, w s
      {"760 0",
       cctm_Cmd760,
       232,
       false,
       {0},
       {"All Erased\r", kOk},
       {},
       [] { TestCmdSeedChannelTable(3); },
       [] { EXPECT_EQ(trk_ChannelTableCount(), 0u); }},
      {"760 1",
       cctm_Cmd760,
       232,
       false,
       {1},
       {"All Default\r", kOk},
       {},
       [] { TestCmdSeedChannelTable(3); },
       [] { EXPECT_EQ(trk_ChannelTableCount(), 0u) << "the default image is the empty table"; }},
      {"760 2",
       cctm_Cmd760,
       232,
       false,
       {2},
       {"Config Erased\r", kOk},
       {},
       [] {
         trk_SystemIdSet(TrkSystemId{0xBEE00, 0x123, {}});
       },
       [] {
         EXPECT_EQ(trk_SystemIdGet().wacn, 0u);
         EXPECT_EQ(trk_SystemIdGet().system_id, 0u);
       }},
      {"760 3",
       cctm_Cmd760,
       232,
       false,
       {3},
       {kOk},
       {},
       [] {
         TestCmdSeedChannelTable(1);
         trk_SystemIdSet(TrkSystemId{0xBEE00, 0x123, {}});
       },
       [] {
         EXPECT_EQ(trk_ChannelTableCount(), 1u);
         EXPECT_EQ(trk_SystemIdGet().wacn, 0xBEE00u) << "left as it was";
       }},
      {"760 w s",
       cctm_Cmd760,
       232,
       false,
       {0xBEE00, 0x2AB},
       {"Config Set\r", kOk},
       {},
       nullptr,
       [] {
         EXPECT_EQ(trk_SystemIdGet().wacn, 0xBEE00u);
         EXPECT_EQ(trk_SystemIdGet().system_id, 0x2ABu);
       }},
      {"760 three values", cctm_Cmd760, 232, false, {1, 2, 3}, {kBad}, {}},
      // 762, 763: the switch number is checked before any setter runs
      {"762 64 1", cctm_Cmd762, 234, false, {64, 1}, {kBad}, {}},
      {"762 3 2", cctm_Cmd762, 234, false, {3, 2}, {kBad}, {}},
      {"763 -1 0", cctm_Cmd763, 235, false, {-1, 0}, {kBad}, {}},
      {"763 2", cctm_Cmd763, 235, false, {2}, {kBad}, {}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.before) OnCp(c.before);
    if (c.rf_switching) HoldRfSwitching();
    board_DspClearLogs();
    const Parts out = c.none ? Run(c.handler, c.id) : Run(c.handler, c.id, c.args);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(Dsp(), c.dsp);
    if (c.check) OnCp(c.check);
    TearDown();
  }
  SetUp();
}

TEST_F(TestCommandsTest, LinkLogCommands) {
  OnCp([] { p25_LinkLogReset(); });
  cctm_ConsolePortTestSet(&g_port);
  EXPECT_EQ(Run(cctm_Cmd702, 202, Ints{4}), Parts{kOk});
  EXPECT_EQ(Dsp(), (DspLog{{83, 1}}));
  EXPECT_EQ(cp_SharedStateGet()->NetWord2, 2u);
  EXPECT_EQ(Run(cctm_Cmd702, 202), (Parts{" 4\r-"}));
  // 2 is a request: the console port at rate code 7, then mode 1.
  EXPECT_EQ(Run(cctm_Cmd702, 202, Ints{2}), Parts{kOk});
  EXPECT_EQ(g_port_config.rate, 7u);
  EXPECT_EQ(Run(cctm_Cmd702, 202), (Parts{" 1\r-"}));
  EXPECT_EQ(Dsp().size(), 1u);  // only 4 sends 83

  EXPECT_EQ(Run(cctm_Cmd703, 203, Ints{5, 1}), Parts{kOk});
  EXPECT_EQ(Run(cctm_Cmd703, 203, Ints{14, 1}), Parts{kBad});
  const Parts filters = Run(cctm_Cmd703, 203);
  ASSERT_EQ(filters.size(), 15u);  // title, 13 switches, the prompt
  EXPECT_EQ(filters.front(), "Logging Filter:\r");
  EXPECT_EQ(filters.back(), kOk);
  EXPECT_EQ(Run(cctm_Cmd762, 234, Ints{3, 1}), Parts{kOk});
  EXPECT_EQ(Run(cctm_Cmd763, 235, Ints{0}), Parts{kOk});
  const Parts osp = Run(cctm_Cmd762, 234);
  ASSERT_EQ(osp.size(), 10u);  // title, eight rows, the prompt
  EXPECT_EQ(osp.front(), "TSBK OSP Logging:\r");
  EXPECT_EQ(Run(cctm_Cmd763, 235).front(), "TSBK ISP Logging:\r");
}

TEST_F(TestCommandsTest, LinkSettingsCommandsReachTheLinkSettings) {
  // 731 none turns 220 off and returns an empty list; the value forms turn
  // each on with its value.
  Run(cctm_Cmd731, 220, Ints{250});
  Run(cctm_Cmd735, 224, Ints{5});
  OnCp([] {
    EXPECT_EQ(p25_TestOverrides()->param106_on, 1u);
    EXPECT_EQ(p25_TestOverrides()->param106_ms, 250u);
    EXPECT_EQ(p25_TestOverrides()->new_header.on, 1u);
    EXPECT_EQ(p25_TestOverrides()->new_header.count, 5u);
  });
  EXPECT_EQ(Run(cctm_Cmd731, 220), Parts{kOk});
  OnCp([] { EXPECT_EQ(p25_TestOverrides()->param106_on, 0u); });
}

TEST_F(TestCommandsTest, ParametersOfAnotherKindAreRefused) {
  const ConsoleHandler all[] = {cctm_Cmd702, cctm_Cmd703, cctm_Cmd707, cctm_Cmd713, cctm_Cmd721,
                                cctm_Cmd731, cctm_Cmd751, cctm_Cmd760, cctm_Cmd761, cctm_Cmd762};
  for (ConsoleHandler h : all) {
    g_parts.clear();
    OnCp([&] {
      g_command = ConsoleCommand{};
      g_command.id = 0;  // logged, the handler goes on
      cctm_ValueInit(&g_command.params, sidata_FLAVOUR_STRING);
      cctm_TextSet(&g_command.params, "1");
      cctm_CommandRun(h, &g_command);
    });
    EXPECT_EQ(g_parts, Parts{kBad});
  }
  EXPECT_EQ(tk::LogCount(P25_TEST_LOG_WRONG_ID), std::size(all));
}

// The fault a missing record caused: the handler read through null. Now it
// logs and returns.
TEST_F(TestCommandsTest, MissingRecordsAreLoggedAndTheHandlerReturns) {
  OnCp([] {
    ConsoleReply reply{};
    cctm_ReplyInit(&reply, 213);
    for (const P25TestCommandRow& row : p25_kTestCommands) {
      row.handler(nullptr, &reply);
      row.handler(&g_command, nullptr);
      row.handler(nullptr, nullptr);
    }
    EXPECT_EQ(reply.status, 0u);
  });
  EXPECT_EQ(tk::LogCount(P25_TEST_LOG_NO_RECORD_ARG), 3 * P25_TEST_COMMAND_COUNT);
  EXPECT_TRUE(Dsp().empty());
  EXPECT_TRUE(g_parts.empty());
}

TEST_F(TestCommandsTest, TableListsEachCommandOnceByItsId) {
  const uint32_t ids[] = {202, 203, 205, 207, 208, 209, 210, 213, 215, 216, 217, 218,
                          220, 221, 222, 223, 224, 227, 228, 230, 232, 233, 234, 235};
  ASSERT_EQ(std::size(ids), P25_TEST_COMMAND_COUNT);
  for (uint32_t i = 0; i < P25_TEST_COMMAND_COUNT; ++i) {
    EXPECT_EQ(p25_kTestCommands[i].id, ids[i]);
    EXPECT_NE(p25_kTestCommands[i].handler, nullptr);
  }
}

// ---- 720, 721, 750, 751, 753 ----------------------------------------------------

TEST_F(TestCommandsTest, ReceivedCallByCallType) {
  struct Case {
    uint32_t kind;
    uint32_t call_type;
    const char* line;
  };
  const Case cases[] = {
      {1, 1, "Not an APCO Channel\r"},
      {2, 1, "NAC(293) TG(1234) SRC(  abcd) MFID( 0) ALGID(80) LSD( 0)\r"},
      {2, 2, "NAC(293) TRG(123456) SRC(  abcd) MFID( 0) ALGID(80) LSD( 0)\r"},
      {2, 3, "TSBK: NAC(293) SRC(abcd)\r"},
      {2, 8, "INVALID Call Type\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OnCp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->ChannelKind = c.kind;
      s->CallType = c.call_type;
      s->CallNac = 0x293;
      s->RxTalkgroup = 0x1234;
      s->RxSourceUnit = 0xABCD;
      s->RxTargetUnit = 0x123456;
      s->RxMfid = 0;
      s->RxAlgorithmId = 0x80;
      p25_RxTestReset();
    });
    EXPECT_EQ(Run(cctm_Cmd720, 217), (Parts{c.line, kOk}));
  }
  EXPECT_EQ(Run(cctm_Cmd720, 217, Ints{1}), Parts{kBad});
}

TEST_F(TestCommandsTest, TransmitParametersShowAndSet) {
  struct Case {
    Ints args;
    const char* after;  // the dump after the set
  };
  const Case cases[] = {
      {{0, 0x293}, "0:NAC(293) 1:TG(   0) 2:TRG(     0) 3:MFID( 0) 4:ALGID( 0) 5:LSD( 0)\r"},
      {{1, 0x1234}, "0:NAC(293) 1:TG(1234) 2:TRG(     0) 3:MFID( 0) 4:ALGID( 0) 5:LSD( 0)\r"},
      {{2, 0xABCDEF}, "0:NAC(293) 1:TG(1234) 2:TRG(abcdef) 3:MFID( 0) 4:ALGID( 0) 5:LSD( 0)\r"},
      {{3, 0x90}, "0:NAC(293) 1:TG(1234) 2:TRG(abcdef) 3:MFID(90) 4:ALGID( 0) 5:LSD( 0)\r"},
      {{4, 0x84}, "0:NAC(293) 1:TG(1234) 2:TRG(abcdef) 3:MFID(90) 4:ALGID(84) 5:LSD( 0)\r"},
      {{5, 0xBEEF}, "0:NAC(293) 1:TG(1234) 2:TRG(abcdef) 3:MFID(90) 4:ALGID(84) 5:LSD(beef)\r"},
      {{6, 1}, "0:NAC(293) 1:TG(1234) 2:TRG(abcdef) 3:MFID(90) 4:ALGID(84) 5:LSD(beef)\r"},
  };
  OnCp([] { p25_TxSetLowSpeedData(0); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(Run(cctm_Cmd721, 218, c.args), Parts{kOk});
    EXPECT_EQ(Run(cctm_Cmd721, 218), (Parts{c.after, kOk}));
  }
  EXPECT_EQ(Run(cctm_Cmd721, 218, Ints{7, 1}), Parts{kBad});
  EXPECT_EQ(Run(cctm_Cmd721, 218, Ints{1}), Parts{kBad});
}

TEST_F(TestCommandsTest, StatusLines) {
  OnCp([] {
    cp_SetRxFrequency(851'012'500);
    cp_SetTxFrequency(806'012'500);
    (void)cp_SetTxLevel(3);
    cp_SetModemConfigIndex(7);
    cp_SharedStateModify()->ChannelKind = 0x102;
  });
  EXPECT_EQ(Run(cctm_Cmd750, 227, Ints{0}), (Parts{"T32b96b94030702\r", kOk}));
  const Parts r = Run(cctm_Cmd750, 227, Ints{1});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].substr(0, 9), "R32b96b94");  // then the level control's reading
  EXPECT_EQ(r[0].substr(11), "0702\r");
  EXPECT_EQ(Run(cctm_Cmd750, 227, Ints{2}), (Parts{"Tx=806012500  Rx=851012500\r", kOk}));
  const Parts ids = Run(cctm_Cmd750, 227, Ints{4});
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[ids.size() - 2], " \r");  // the identifier table, then one blank line
  for (const Ints& bad : {Ints{3}, Ints{5}, Ints{}}) EXPECT_EQ(Run(cctm_Cmd750, 227, bad), Parts{kBad});
  EXPECT_EQ(Run(cctm_Cmd750, 227), Parts{kBad});
}

TEST_F(TestCommandsTest, IdentityShowAndSet) {
  // Eight values: NAC, talkgroup, target, own unit, MFID, low speed data,
  // algorithm, key; a ninth goes to the link mode.
  EXPECT_EQ(Run(cctm_Cmd751, 228, Ints{0x293, 0x1234, 0xABCDEF, 0x123456, 0x90, 0xBEEF, 0x84, 0x77}), Parts{kOk});
  OnCp([] { cp_SharedStateModify()->LinkWord = 0x5A; });
  EXPECT_EQ(Run(cctm_Cmd751, 228), (Parts{"293123400abcdef0012345690beef8400775a\r", kOk}));
  EXPECT_EQ(Run(cctm_Cmd751, 228, Ints{1, 2, 3, 4, 5, 6, 7, 8, 2}), Parts{kOk});
  OnCp([] {
    EXPECT_EQ(cp_SharedStateGet()->LinkMode, 2u);
    EXPECT_EQ(cp_SharedStateGet()->KeyId, 8u);
  });
  for (const Ints& bad : {Ints{1, 2, 3, 4, 5, 6, 7}, Ints{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}})
    EXPECT_EQ(Run(cctm_Cmd751, 228, bad), Parts{kBad});
}

TEST_F(TestCommandsTest, OneShotLinkControlTakesTheLowOctets) {
  EXPECT_EQ(Run(cctm_Cmd753, 230, Ints{0x100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x1FF}), Parts{kOk});
  OnCp([] {
    const uint8_t expected[P25_LC_BYTES] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF};
    const uint8_t* lc = p25_TxState()->one_shot_lc;
    EXPECT_EQ(std::vector<uint8_t>(lc, lc + P25_LC_BYTES), std::vector<uint8_t>(expected, expected + P25_LC_BYTES));
  });
}

// ---- 761 --------------------------------------------------------------------------

TEST_F(TestCommandsTest, OverrideByLength) {
  struct Case {
    Ints args;
    const char* out;
    LinkOverrideConfig config;  // expected after an accepted set
  };
  const LinkOverrideConfig kDefault = p25_LinkOverrideView().config;
  const Case cases[] = {
      {{2}, kBad, kDefault},
      {{0, 1}, kBad, kDefault},
      {{0, 0, 1}, kOk, {1, 1, 1, 0, 0, 0}},
      {{0, 1, 0}, kOk, {0, 1, 0, 0, 0, 0}},
      {{1, 0, 1}, kBad, kDefault},  // 3 values are a control channel's
      {{1, 0, 1, 0}, kBad, kDefault},
      {{1, 0, 1, 0, 0}, kOk, {1, 0, 1, 0, 0, 0}},
      {{1, 0, 1, 1, 0}, kBad, kDefault},
      {{1, 0, 0, 1, 0, 7}, kBad, kDefault},
      {{1, 1, 0, 1, 0, 7, 0x123}, kOk, {0, 0, 0, 1, 7, 0x123}},
      {{1, 1, 0, 0, 0, 7, 0x123}, kBad, kDefault},
      {{1, 1, 0, 1, 0, 16, 0x123}, kBad, kDefault},
      {{1, 1, 0, 1, 0, 7, 4096}, kBad, kDefault},
      {{0, 2, 0}, kBad, kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    OnCp([] {
      cp_SharedStateModify()->NetworkType = 3;
      // The control channel: the kit's site, its entry the table's current
      // one; the sequencer idle with the channel held, so a tune stays its
      // current request.
      TrkSiteMakeKnown(kKitUhfPlan);
      (void)TrkKitTableEntry(0, kKitChannel, kKitUhfPlan);
      trk_OperationTestSet(TRK_OP_IDLE);  // trunking running
      trk_NetworkTuningReset();
      trk_ChannelRequestTestReset();
      trk_ChannelOwnerClear();
      pers_EventFanoutTestSet(true, true);
      TrkSiteOnSystem(0xBEE00, 0x123);
      TrkPlansFixed(0xBEE00, 0x123, 452'500'000, 457'500'000);
      p25_LinkOverrideReset();
      // Already on the way to the control channel: an applied override
      // changes no hunt state, so the link log adds no line to the answer.
      trk_HuntTestSet(TRK_HUNT_GOTO_CONTROL, trk_GetCchType());
    });
    // An applied override's tune adds its receive frequency line of the link
    // log to the answer; the rest is the command's.
    EXPECT_EQ(WithoutTuneLines(Run(cctm_Cmd761, 233, c.args)), Parts{c.out});
    const LinkOverrideConfig& got = p25_LinkOverrideView().config;
    EXPECT_EQ(got.downlink, c.config.downlink);
    EXPECT_EQ(got.control, c.config.control);
    EXPECT_EQ(got.remain, c.config.remain);
    EXPECT_EQ(got.fixed, c.config.fixed);
    EXPECT_EQ(got.identifier, c.config.identifier);
    EXPECT_EQ(got.number, c.config.number);
  }
  // Refused when not on a trunked system; 0 stops, 1 applies the stored one.
  OnCp([] { cp_SharedStateModify()->NetworkType = 0; });
  EXPECT_EQ(Run(cctm_Cmd761, 233, Ints{0, 0, 1}), Parts{kRefused});
  EXPECT_EQ(Run(cctm_Cmd761, 233, Ints{1}), Parts{kRefused});
  OnCp([] {
    cp_SharedStateModify()->NetworkType = 3;
    trk_NetworkTuningReset();
    trk_ChannelRequestTestReset();
  });
  EXPECT_EQ(WithoutTuneLines(Run(cctm_Cmd761, 233, Ints{1})), Parts{kOk});
  EXPECT_EQ(p25_LinkOverrideView().active, 1u);
  EXPECT_EQ(WithoutTuneLines(Run(cctm_Cmd761, 233, Ints{0})), Parts{kOk});
  EXPECT_EQ(p25_LinkOverrideView().active, 0u);
  OnCp([] {
    p25_LinkOverrideReset();
    pers_EventFanoutTestSet(false, false);
  });
}

// ---- 710: the measurement test owner ------------------------------------------------

TEST_F(TestCommandsTest, MeasurementTestStartsWhenTheOwnerRuns) {
  Running();
  board_DspClearLogs();
  EXPECT_EQ(Run(cctm_Cmd710, 210, Ints{5}), Parts{});  // held
  EXPECT_EQ(Dsp(), (DspLog{{139, 0}}));
  board_DspClearLogs();
  HandOver();
  EXPECT_EQ(Dsp(), (DspLog{{34, 0}, {35, 3}, {139, 5}}));
  EXPECT_EQ(ioapas_PathMode(), 1u);
  EXPECT_EQ(ioapas_AudioVariant(), 3u);
  EXPECT_EQ(g_parts, Parts{kOk});  // the final reply of 210
  EXPECT_EQ(cp_SharedStateGet()->NetworkType, 0u);
  // The synthesizer notice's follow-up goes back with 139(0); its stop
  // completion answers 210 again.
  board_DspClearLogs();
  g_parts.clear();
  p25_MeasTestPost();
  tk::RunFor(5);
  EXPECT_EQ(Dsp(), (DspLog{{139, 0}}));
  HandOver();
  EXPECT_EQ(g_parts, Parts{kOk});
  EXPECT_EQ(cp_SharedStateGet()->NetworkType, 1u);

  // 710 0: 139(0) at once, the stop completion at running.
  board_DspClearLogs();
  EXPECT_EQ(Run(cctm_Cmd710, 210, Ints{0}), Parts{});
  HandOver();
  EXPECT_EQ(Dsp(), (DspLog{{139, 0}}));
  EXPECT_EQ(g_parts, Parts{kOk});
}

TEST_F(TestCommandsTest, MeasurementTestRefusals) {
  // The link idle: the registry refuses a kind-2 owner; the reply is not held.
  Start();
  EXPECT_EQ(Run(cctm_Cmd710, 210, Ints{0}), Parts{kRefused});
  EXPECT_EQ(Run(cctm_Cmd710, 210, Ints{3}), Parts{kRefused});
  EXPECT_EQ(p25_TestState().pending, nullptr);
  EXPECT_EQ(p25_TestState().dsp_test, P25_TEST_DSP_NONE);
  EXPECT_EQ(tk::LogCount(P25_TEST_LOG_OWNER_REFUSED), 2u);
  // RF switching: refused before anything is sent.
  HoldRfSwitching();
  board_DspClearLogs();
  EXPECT_EQ(Run(cctm_Cmd710, 210, Ints{1}), Parts{kRefused});
  EXPECT_TRUE(Dsp().empty());
  EXPECT_EQ(Run(cctm_Cmd710, 210, Ints{15}), Parts{kBad});
}

// ---- 713 ------------------------------------------------------------------------------

TEST_F(TestCommandsTest, Ph2DebugHelpIsItsFifteenLines) {
  const Parts out = Run(cctm_Cmd713, 213);
  const Parts expected = {
      "APCO PHASE2 L2 DEBUG COMMAND\r",
      "1st parameter selects test, others are test specific data.\r",
      "   713 0       - Deselect AP2 Channel\r",
      "   713 1 T R C - Select   AP2 channel (optional frequencies and logical channel)\r",
      "   713 2 n     - Select   Logical channel (n-> 0,1, 9=None)\r",
      "   713 3 n t   - TX Voice Active (n -> 0 = off, 1 = on)\r",
      "                 t: 0  = Mic audio\r",
      "                    1  = 1031 Test tone\r",
      "                    10 - 13: STTP-IB-1031-0/1 and alternate 0/1\r",
      "                    14,15:   symmetrical STTP-IB-1031-0/1\r",
      "                    20 - 23: STTP-IB-0-0/1  and alternate 0/1\r",
      "   713 4 n t   - RX Audio Active (n -> 0 = off, 1 = on)\r",
      "                 t: 0 = use configure settings (713 5)\r",
      "                    10,11:   STTP-IB-1031-0/1\r",
      "   713 5 n  d..- Set option 'n' to value 'd' (Use 715 5 to see options)\r-",
  };
  EXPECT_EQ(out, expected);
}

TEST_F(TestCommandsTest, Ph2DebugInvalidRequestsAndForms) {
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{7}), (Parts{"Invalid Test request\r", " 7\r", " 0\r", " 0\r", kOk}));
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{6, 1, 2, 3}), (Parts{"Invalid Test request\r", " 6\r", " 1\r", " 2\r", kOk}));
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{1, 0, 0, 9, 0, 0}), Parts{kBad});
  for (const Ints& needs : {Ints{2}, Ints{3}, Ints{3, 1}, Ints{4}, Ints{4, 1}, Ints{5, 0}, Ints{5, 10, 1, 2}})
    EXPECT_EQ(Run(cctm_Cmd713, 213, needs), Parts{kBad}) << testing::PrintToString(needs);
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{5, 9, 1}), (Parts{"Invalid Data Set\r", kOk}));
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{5, 13, 1}), (Parts{"Invalid Data Set\r", kOk}));
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{4, 2}), Parts{kOk});
}

TEST_F(TestCommandsTest, Ph2DebugOptionDump) {
  OnCp([] {
    cp_SetTxFrequency(806'012'500);
    cp_SetRxFrequency(851'012'500);
    cp_SharedStateModify()->AlgorithmId = 0x80;
    cp_SharedStateModify()->KeyId = 3;
  });
  const Parts expected = {
      "   [ 0] sourceAddress  = 1\r",
      "   [ 1] groupAddress   = 1\r",
      "   [ 2] algorithmId    = 128\r",
      "   [ 3] keyId          = 3\r",
      "   [ 4] tx symmetrical = 0\r",
      "   [ 5] tx without sync= 0\r",
      "   [ 6] tx offset      = 7\r",
      "   [ 7] Talker Validation Limit  = 2\r",
      "   [ 8] Channel Has Birdie = F\r",
      "   [10] Wacn = 672663; SysId = 716; Colour Code = 716\r",
      "   [11] logicalChannel = 9\r",
      "   [12] resetOldData on open MAC = T\r",
      "   (TX Freq = 806012500; RX Freq = 851012500; Logical Chan = 0\r",
      kOk,
  };
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{5}), expected);
  // Each option set, then shown.
  for (const Ints& set : {Ints{5, 0, 12}, Ints{5, 1, 34}, Ints{5, 2, 0x84}, Ints{5, 3, 9}, Ints{5, 4, 1}, Ints{5, 5, 2},
                          Ints{5, 6, 3}, Ints{5, 7, 5}, Ints{5, 8, 1}, Ints{5, 12, 0}})
    EXPECT_EQ(Run(cctm_Cmd713, 213, set), Parts{kOk});
  const Parts after = Run(cctm_Cmd713, 213, Ints{5});
  ASSERT_EQ(after.size(), expected.size());
  const Parts changed = {
      "   [ 0] sourceAddress  = 12\r",    "   [ 1] groupAddress   = 34\r",
      "   [ 2] algorithmId    = 132\r",   "   [ 3] keyId          = 9\r",
      "   [ 4] tx symmetrical = 1\r",     "   [ 5] tx without sync= 1\r",
      "   [ 6] tx offset      = 3\r",     "   [ 7] Talker Validation Limit  = 5\r",
      "   [ 8] Channel Has Birdie = T\r", "   [10] Wacn = 672663; SysId = 716; Colour Code = 716\r",
      "   [11] logicalChannel = 9\r",     "   [12] resetOldData on open MAC = F\r",
  };
  EXPECT_EQ(Parts(after.begin(), after.begin() + 12), changed);
}

TEST_F(TestCommandsTest, Ph2SelectWithCurrentFrequenciesAndNoLogicalChannel) {
  Running();
  board_DspClearLogs();
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{1, 0, 0, 9}), Parts{});  // held
  EXPECT_EQ(p25_TestState().tx_hz, 155'000'000u);
  EXPECT_EQ(p25_TestState().rx_hz, 150'000'000u);
  EXPECT_EQ(p25_TestState().logical_channel, P25_TEST_CHANNEL_NONE);
  OnCp([] { cp_HwFlagsUpdateInhibit(4, 1); });
  Phase2Up();
  EXPECT_EQ(g_parts, (Parts{"Select Physical Channel Request (713) OK\r", kOk}));
  EXPECT_EQ(cp_SharedStateGet()->NetworkType, 0u);
  EXPECT_EQ(cp_AudioArbiterView().request & 0x8, 0x8);  // test audio requested
  EXPECT_EQ(cp_AudioArbiterView().inhibit & 0x10, 0);
  const Parts dump = Run(cctm_Cmd713, 213, Ints{5});
  ASSERT_EQ(dump.size(), 14u);
  EXPECT_EQ(dump[10], "   [11] logicalChannel = 9\r");
  EXPECT_EQ(dump[12], "   (TX Freq = 155000000; RX Freq = 150000000; Logical Chan = 4\r");

  // The test upcall passes kinds 7-10 of context 2 to trunking: kind 8
  // releases the transmit key; kind 9 of context 1 would have dropped the
  // receive key's decodable mark.
  OnCp([] {
    RadioSharedState* s = cp_SharedStateModify();
    s->AlgorithmId = 0x84;
    s->TxKeyLoaded = 1;
    s->RxAlgorithmId = 0x80;
    s->RxDecodable = 1;
    cp_OnChannelModeEvent(2, 8, 0x55);
    cp_OnChannelModeEvent(1, 9, 1);
    cp_OnChannelModeEvent(2, 3, 1);
    EXPECT_EQ(cp_SharedStateGet()->AlgorithmId, TRK_KEY_RELEASED);
    EXPECT_EQ(cp_SharedStateGet()->TxKeyLoaded, 0u);
    EXPECT_EQ(cp_SharedStateGet()->RxDecodable, 1u);
  });
}

TEST_F(TestCommandsTest, Ph2SelectGivenFrequenciesAndChannel) {
  struct Case {
    Ints args;
    uint32_t tx, rx, channel;
  };
  const Case cases[] = {
      {{1, 806'012'500, 851'012'500, 1}, 806'012'500, 851'012'500, 1},
      {{1, 806'012'500, 851'012'500, 0}, 806'012'500, 851'012'500, 0},
      {{1, 0, 851'012'500, 2}, 155'000'000, 851'012'500, P25_TEST_CHANNEL_NONE},
      {{1, 806'012'500}, 806'012'500, 150'000'000, P25_TEST_CHANNEL_NONE},  // no C: none, not 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SetUp();
    Running();
    EXPECT_EQ(Run(cctm_Cmd713, 213, c.args), Parts{});
    EXPECT_EQ(p25_TestState().tx_hz, c.tx);
    EXPECT_EQ(p25_TestState().rx_hz, c.rx);
    EXPECT_EQ(p25_TestState().logical_channel, c.channel);
    TearDown();
  }
  SetUp();
}

TEST_F(TestCommandsTest, Ph2OptionsThatSelectAgain) {
  struct Case {
    Ints args;
    uint32_t wacn, system_id, colour_code, channel;
  };
  const Case cases[] = {
      {{5, 10, 0xBEE00, 0x2AB, 0x123}, 0xBEE00, 0x2AB, 0x123, P25_TEST_CHANNEL_NONE},
      {{5, 11, 1}, 0xA4397, 0x2CC, 0x2CC, 1},
      {{5, 11, 9}, 0xA4397, 0x2CC, 0x2CC, P25_TEST_CHANNEL_NONE},
      {{2, 0}, 0xA4397, 0x2CC, 0x2CC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SetUp();
    Running();
    EXPECT_EQ(Run(cctm_Cmd713, 213, c.args), Parts{});
    const P25TestState& s = p25_TestState();
    EXPECT_EQ(s.wacn, c.wacn);
    EXPECT_EQ(s.system_id, c.system_id);
    EXPECT_EQ(s.colour_code, c.colour_code);
    EXPECT_EQ(s.logical_channel, c.channel);
    EXPECT_EQ(s.tx_hz, 0u);  // the saved frequencies: none saved yet
    Phase2Up();
    EXPECT_EQ(g_parts, (Parts{"Select Physical Channel Request (713) OK\r", kOk}));
    EXPECT_EQ(cp_SharedStateGet()->CurrentWacn, c.wacn);
    TearDown();
  }
  SetUp();
}

TEST_F(TestCommandsTest, Ph2SelectRefusedIsAnsweredAtOnce) {
  Start();
  OnCp([] {
    static uint8_t arg;
    (void)cp_SelectChannelMode(1, &arg, nullptr);
    cp_OnChannelModeEvent(1, CP_MODE_SELECTED, 0);
  });
  chan::g_busy[1] = 1;  // the active mode is busy: refused (2)
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{1}), Parts{kRefused});
  EXPECT_EQ(p25_TestState().pending, nullptr);
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{0}), Parts{kRefused});  // kind 2 while the link is idle
  EXPECT_EQ(tk::LogCount(P25_TEST_LOG_OWNER_REFUSED), 2u);
}

TEST_F(TestCommandsTest, Ph2DeselectReturnsToConventional) {
  Running();
  Run(cctm_Cmd713, 213, Ints{1});
  Phase2Up();
  g_parts.clear();
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{0}), Parts{});
  EXPECT_EQ(p25_TestState().logical_channel, 0u);
  chan::g_rf_auto = true;
  Complete(2, CP_MODE_RELEASED);
  Complete(0, CP_MODE_SELECTED);
  tk::RunFor(20);
  EXPECT_EQ(g_parts, (Parts{"Deselect Physical Channel Request (713) OK - now in FM mode\r", kOk}));
  EXPECT_EQ(cp_SharedStateGet()->NetworkType, 1u);
}

TEST_F(TestCommandsTest, Ph2TxAudioWords) {
  struct Case {
    int32_t t;
    uint16_t word;     // DSP opcode 141
    uint32_t pattern;  // stored code, 0: no pattern (sent at once)
    uint32_t source, group, channel;
  };
  const Case cases[] = {
      {0, 0x38, 0, 1, 1, 4},     {1, 0x39, 0, 1, 1, 4},  {2, 0x38, 0, 1, 1, 4},  {10, 0x01, 1, 1, 1, 0},
      {11, 0x01, 1, 1, 1, 1},    {12, 0x01, 1, 2, 2, 0}, {13, 0x01, 1, 2, 2, 1}, {14, 0xC1, 0xC1, 1, 1, 0},
      {15, 0xC1, 0xC1, 1, 1, 1}, {20, 0x03, 3, 1, 1, 0}, {21, 0x03, 3, 1, 1, 1}, {22, 0x03, 3, 2, 2, 0},
      {23, 0x03, 3, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    SetUp();
    Running();
    if (c.pattern == 0) {  // TX audio goes to the Phase 2 channel taken first
      Run(cctm_Cmd713, 213, Ints{1});
      Phase2Up();
    }
    board_DspClearLogs();
    const Parts out = Run(cctm_Cmd713, 213, Ints{3, 1, c.t});
    if (c.pattern == 0) {
      EXPECT_EQ(out, (Parts{"TX Audio On\r", kOk}));
    } else {
      EXPECT_EQ(out, Parts{});
      EXPECT_TRUE(Dsp().empty());
      const P25TestState& s = p25_TestState();
      EXPECT_EQ(s.wacn, 1u);
      EXPECT_EQ(s.system_id, 1u);
      EXPECT_EQ(s.colour_code, 1u);
      EXPECT_EQ(s.logical_channel, c.channel);
      EXPECT_EQ(p25_TestOptions().pattern, c.pattern);
      EXPECT_EQ(cp_SharedStateGet()->StateFlags & 0x100, 0x100);
      Phase2Up();
      EXPECT_EQ(g_parts, (Parts{"TX Test Tone Started\r", kOk}));
    }
    EXPECT_EQ(Dsp(), (DspLog{{141, c.word}}));
    EXPECT_EQ(p25_TestOptions().source, c.source);
    const RadioSharedState* s = cp_SharedStateGet();
    EXPECT_EQ(s->OwnUnitId, c.source);
    EXPECT_EQ(s->TxTalkgroup, c.group);
    EXPECT_EQ(s->AlgorithmId, 0x80u);
    EXPECT_EQ(s->KeyId, 0u);
    EXPECT_EQ(s->TxCallType, 1u);
    TearDown();
  }
  SetUp();
}

TEST_F(TestCommandsTest, Ph2TxAudioOptionBitsAndOff) {
  Running();
  Run(cctm_Cmd713, 213, Ints{1});
  Phase2Up();
  Run(cctm_Cmd713, 213, Ints{5, 6, 2});  // offset 2
  Run(cctm_Cmd713, 213, Ints{5, 5, 1});  // without sync
  Run(cctm_Cmd713, 213, Ints{5, 4, 1});  // symmetrical
  board_DspClearLogs();
  Run(cctm_Cmd713, 213, Ints{3, 1, 0});
  Run(cctm_Cmd713, 213, Ints{3, 1, 1});
  EXPECT_EQ(Dsp(), (DspLog{{141, 0xD0 | 0x38}, {141, 0xD1}}));
  board_DspClearLogs();
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{3, 0}), (Parts{"TX Audio Off\r", kOk}));
  EXPECT_EQ(Dsp(), (DspLog{{141, 0x38}}));
  EXPECT_EQ(p25_TestOptions().tx_word, 0x38);
}

// The fault typed input could cause: TX audio in the conventional mode
// (no stop or event slot) stopped the radio. It is refused and nothing sent.
TEST_F(TestCommandsTest, Ph2TxAudioOutsideTheTestChannelIsRefused) {
  Running();
  board_DspClearLogs();
  for (const Ints& args : {Ints{3, 0}, Ints{3, 1, 0}, Ints{3, 1, 1}})
    EXPECT_EQ(Run(cctm_Cmd713, 213, args), Parts{kRefused}) << testing::PrintToString(args);
  EXPECT_TRUE(Dsp().empty());
}

TEST_F(TestCommandsTest, Ph2RxAudio) {
  Running();
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{4, 1, 0}), (Parts{"RX Audio On\r", kOk}));
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{4, 0}), (Parts{"RX Audio Off\r", kOk}));
  EXPECT_EQ(Run(cctm_Cmd713, 213, Ints{4, 1, 11}), Parts{});
  EXPECT_EQ(p25_TestState().logical_channel, 1u);
  EXPECT_EQ(p25_TestState().wacn, 1u);
  Phase2Up();
  EXPECT_EQ(g_parts, (Parts{"RX Audio On\r", kOk}));
}

// ---- 760: the trunked channel table ---------------------------------------------------

TEST_F(TestCommandsTest, ChannelTableEmptyEndsAtOnce) {
  OnCp([] { trk_SystemIdSet(TrkSystemId{0xBEE00, 0x2AB, {}}); });
  EXPECT_EQ(Run(cctm_Cmd760, 232), (Parts{"WACN(0xbee00) SYS(0x2ab)\r", "No Trunked Channels available\r", kOk}));
}

TEST_F(TestCommandsTest, ChannelTableListsOneEntryPerTick) {
  OnCp([] { TestCmdSeedChannelTable(3); });
  const auto entry = [](int i) {
    char line[200];
    std::snprintf(line, sizeof line, "(%2d) 0x%03x 0xbee00 001  0x02     ( 1  100)     ( 1  200)      0   1     2", i,
                  0x2AB + i);
    return std::string(line) + "\r";
  };
  const std::string header = "Num  SysId WacnId  Site RFSS RxCh(Id  Num) TxCh(Id  Num) NoOfUses Valid CCHType\r";
  for (int round = 0; round < 2; ++round) {  // the timer is made once and kept
    SCOPED_TRACE(round);
    EXPECT_EQ(Run(cctm_Cmd760, 232), (Parts{"WACN(0x0) SYS(0x0)\r", header}));
    g_parts.clear();
    tk::RunFor(80);
    EXPECT_EQ(g_parts, Parts{});
    tk::RunFor(20);
    EXPECT_EQ(g_parts, Parts{entry(0)});
    tk::RunFor(90);
    EXPECT_EQ(g_parts, (Parts{entry(0), entry(1)}));
    tk::RunFor(90);
    EXPECT_EQ(g_parts, (Parts{entry(0), entry(1), entry(2), kOk}));
    tk::RunFor(500);
    EXPECT_EQ(g_parts.size(), 4u);
  }
}

// ---- 716 with a console port ------------------------------------------------------------

// The DSP's measurement stream through the DSP link (audio and signalling
// started).
class MeasLogCommandTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    g_port_config = IO_SERIAL_CONFIG_DEFAULT;
    cctm_ConsolePortTestSet(&g_port);
    OnCp([] {
      p25_MeasLogTestReset();
      p25_LinkDspEntriesInstall();
    });
    g_parts.clear();
    cctm_SetOutputSink(Collect, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    cctm_ConsolePortTestSet(nullptr);
    SignallingTest::TearDown();
  }
  static Parts Run(ConsoleHandler h, uint32_t id, Ints args) { return RunCommand(h, id, &args); }
};

TEST_F(MeasLogCommandTest, LinesFromTheStreamBetweenStartAndStop) {
  EXPECT_EQ(Run(cctm_Cmd716, 216, Ints{12}), Parts{kOk});
  EXPECT_EQ(g_port_config.rate, 7u);
  const uint16_t words[8] = {2, 1, 0, 0, 0, 0, 0, 5};
  board_DspMeasurementStream(100, words);
  EXPECT_EQ(Run(cctm_Cmd716, 216, Ints{1}), Parts{kOk});
  g_parts.clear();
  tk::RunFor(350);
  const std::string line = "    0,    0,    0,    0,    0,    5,    1,    2\r";
  EXPECT_EQ(g_parts, (Parts{line, line, line}));
  EXPECT_EQ(Run(cctm_Cmd716, 216, Ints{0}), Parts{kOk});
  g_parts.clear();
  tk::RunFor(500);
  EXPECT_EQ(g_parts, Parts{});
  // 10 takes the binary form without touching the port's settings.
  g_port_config.rate = 5;
  EXPECT_EQ(Run(cctm_Cmd716, 216, Ints{10}), Parts{kOk});
  EXPECT_EQ(g_port_config.rate, 5u);
}

}  // namespace
