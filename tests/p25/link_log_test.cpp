// The link debug log on a booted radio: which line each producer prints in
// which mode under which switch, the prefixes, hex records, the repeat rule,
// the menus and the persistent switches, mode requests, the identifier table
// and the link data report.
#include "p25/diag/link_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/time_base.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_override.h"
#include "serial_cmd/scp_alt_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "serial_cmd/scp_uzc_report.h"
#include "storage/nv_store.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/cctm_cp_handlers.h"
#include "test_console/console_transport.h"
#include "tests/test_console/console_port.h"
#include "tests/radio_hw/signalling_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/trunking/site_kit.h"
#include "tests/trunking/table_kit.h"
#include "p25/link/trunked_owner.h"
#include "pers/pers_cp_services.h"
#include "trunking/operation_state.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_event.h"
#include "trunking/trk_quality.h"

namespace {

std::vector<std::string> g_lines;
void Collect(const char* bytes, uint32_t length, void*) { g_lines.emplace_back(bytes, length); }

SerialPortConfig g_port_config;
void PortGet(IoDevice*, SerialPortConfig* out) { *out = g_port_config; }
void PortSet(IoDevice*, const SerialPortConfig* c) { g_port_config = *c; }
const IoDeviceOps kPortOps = [] {
  IoDeviceOps ops{};
  ops.get_config = PortGet;
  ops.set_config = PortSet;
  return ops;
}();
IoDevice g_port = {IO_DEV_MAGIC_OPEN, 0, &kPortOps};

// Block bytes 0x01, 0x02, ... so the shown count is visible.
constexpr uint8_t kBlock[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
// A TSBK of opcode 0x05.
constexpr uint8_t kTsbk[18] = {0x05, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};

class LinkLogTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    TableKitRadio();  // the band the override's tune is checked against
    g_lines.clear();
    g_port_config = IO_SERIAL_CONFIG_DEFAULT;
    cctm_ConsolePortTestSet(nullptr);
    scp_AltSessionTestSet(false);
    Cp([] {
      trk_OperationTestPowerUp();
      trk_OperationTestSet(1);
      cp_SharedStateModify()->CallNac = 0x293;
      p25_LinkLogReset();
    });
    console_port::Attach();  // streamed replies are paced against the port
    cctm_SetOutputSink(Collect, nullptr);
  }
  void TearDown() override {
    pers_EventFanoutTestSet(false, false);
    cctm_SetOutputSink(nullptr, nullptr);
    cctm_ConsolePortTestSet(nullptr);
    scp_AltSessionTestSet(false);
    OnCp([] { p25_LinkLogReset(); });
    SignallingTest::TearDown();
  }
  // Runs fn on the CP task and lets the console write what it printed.
  void Cp(std::function<void()> fn) {
    OnCp(std::move(fn));
    tk::RunFor(20);
  }
  // Lets the stored switches reach the store and the console go quiet.
  void Settle() {
    tk::RunFor(300);
    g_lines.clear();
  }
  // Lines printed by fn alone; waits for at least `least` of them (the
  // console may still be busy with the store's writes).
  std::vector<std::string> Printed(std::function<void()> fn, size_t least = 1) {
    g_lines.clear();
    Cp(std::move(fn));
    (void)tk::RunUntil([least] { return g_lines.size() >= least; }, 5'000);
    tk::RunFor(50);
    return g_lines;
  }
  // Mode set with every switch on but the prefixes, so a line shows its body
  // alone.
  void Bare(uint32_t mode) {
    Cp([mode] {
      p25_LinkLogSetMode(mode);
      p25_LinkLogFiltersAllOn();
      p25_LinkLogOspAllOn();
      p25_LinkLogIspAllOn();
      for (uint32_t sw : {P25_LOG_SW_TIMESTAMP, P25_LOG_SW_UPLINK_STATE, P25_LOG_SW_NAC})
        ASSERT_EQ(p25_LinkLogFilterSet(sw, 0), 1u);
    });
    Settle();
  }
  static void StoreRecord(uint16_t index, const uint8_t* b, uint16_t n) {
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(index, b, n);
    nv_EndUpdate(nullptr);
  }
  static std::vector<uint8_t> Record(uint16_t index, uint16_t n) {
    std::vector<uint8_t> b(n);
    (void)nv_Read(index, b.data(), n);
    return b;
  }
  // The override active on a control channel uplink: the kit's site known
  // and its control channel the table's current entry.
  static void OverrideUplink() {
    TrkSiteMakeKnown(kKitUhfPlan);
    (void)TrkKitTableEntry(0, kKitChannel, kKitUhfPlan);
    trk_OperationTestSet(TRK_OP_IDLE);  // trunking running
    // The sequencer idle with the channel held: the tune stays its current request.
    trk_NetworkTuningReset();
    trk_ChannelRequestTestReset();
    trk_ChannelOwnerClear();
    pers_EventFanoutTestSet(true, true);
    ASSERT_EQ(p25_LinkOverrideSet(0, 1, 0, 0, 0, 0), 1u);
    ASSERT_NE(p25_LinkOverrideOnUplink(), 0u);
  }
};

TrkEvent Event(std::initializer_list<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> fields) {
  TrkEvent e{};
  for (const auto& [offset, f] : fields) trk_EventWrite(&e, offset, f.first, f.second);
  return e;
}

// Mode x switch x producer: the exact line, or nothing.
TEST_F(LinkLogTest, LinesByModeAndSwitch) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t off;  // a switch turned off first (0: none)
    std::function<void()> call;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> none;
  const TrkEvent iden =
      Event({{36, {4, 851012500}}, {40, {4, 12500}}, {44, {4, static_cast<uint32_t>(-45000000)}}, {49, {1, 1}}});
  const TrkEvent net = Event({{44, {4, 0xABCDE}}, {48, {2, 0x2F1}}});
  const TrkEvent rfss =
      Event({{46, {1, 7}}, {44, {2, 0x2F1}}, {47, {1, 1}}, {48, {1, 2}}, {36, {1, 2}}, {38, {2, 291}}});
  const std::vector<Case> cases = {
      {"VHDR", 1, 0, [] { p25_LinkLogBlock(0, kBlock); }, {"VHDR 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\r"}},
      {"LDU1", 1, 0, [] { p25_LinkLogBlock(1, kBlock); }, {"LDU1 01 02 03 04 05 06 07 08 09\r"}},
      {"LDU2", 1, 0, [] { p25_LinkLogBlock(2, kBlock); }, {"LDU2 01 02 03 04 05 06 07 08 09 0a 0b 0c\r"}},
      {"voice off", 1, 1, [] { p25_LinkLogBlock(1, kBlock); }, none},
      {"voice mode 3", 3, 0, [] { p25_LinkLogBlock(1, kBlock); }, none},
      {"ETRM", 1, 0, [] { p25_LinkLogBlock(3, kBlock); }, {"ETRM 01 02 03 04 05 06 07 08 09\r"}},
      {"ETRM off", 1, 4, [] { p25_LinkLogBlock(3, kBlock); }, none},
      {"DHDR", 1, 0, [] { p25_LinkLogBlock(4, kBlock); }, {"DHDR 01 02 03 04 05 06 07 08 09 0a 0b 0c\r"}},
      {"CDAT",
       1,
       0,
       [] { p25_LinkLogBlock(5, kBlock); },
       {"CDAT 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12\r"}},
      {"UDAT", 1, 0, [] { p25_LinkLogBlock(6, kBlock); }, {"UDAT 01 02 03 04 05 06 07 08 09 0a 0b 0c\r"}},
      {"data off", 1, 2, [] { p25_LinkLogBlock(5, kBlock); }, none},
      {"TSBK", 1, 0, [] { p25_LinkLogBlock(7, kTsbk); }, {"TSBK 05 00 11 22 33 44 55 66 77 88 99 aa\r"}},
      {"TSBK off", 1, 3, [] { p25_LinkLogBlock(7, kTsbk); }, none},
      {"no block type 8", 1, 0, [] { p25_LinkLogBlock(8, kBlock); }, none},
      {"STRM\r", 1, 0, [] { p25_LogSimTerm(); }, {"STRM\r"}},
      {"STRM off", 1, 5, [] { p25_LogSimTerm(); }, none},
      {"decode fail", 1, 0, [] { p25_LogDecodeFail(0x0A); }, {"DUID(0a) BLOCK DECODE FAIL\r"}},
      {"decode fail off", 1, 6, [] { p25_LogDecodeFail(0x0A); }, none},
      {"decode fail mode 3", 3, 0, [] { p25_LogDecodeFail(0x0A); }, none},
      {"unknown DUID", 1, 0, [] { p25_LogUnknownDuid(9); }, {"UNKNOWN DUID (9)\r"}},
      {"DHDR CRC", 1, 0, [] { p25_LogCrcFail(P25_LOG_CRC_DHDR); }, {"DHDR CRC FAIL\r"}},
      {"DHDR CRC mode 8", 8, 0, [] { p25_LogCrcFail(P25_LOG_CRC_DHDR); }, {"DHDR CRC FAIL\r"}},
      {"TSBK CRC", 1, 0, [] { p25_LogCrcFail(P25_LOG_CRC_TSBK); }, {"TSBK CRC FAIL\r"}},
      {"TSBK CRC mode 8", 8, 0, [] { p25_LogCrcFail(P25_LOG_CRC_TSBK); }, none},
      {"MBT",
       8,
       0,
       [] {
         p25_LogMbt(P25_LOG_MBT_BLOCKS, 3);
         p25_LogMbt(P25_LOG_MBT_DATA, 0);
       },
       {"MBTSBK blks(3)\r", "MBTSBK TRK DATA\r"}},
      {"MBT mode 1", 1, 0, [] { p25_LogMbt(P25_LOG_MBT_BLOCKS, 3); }, none},
      {"RS", 3, 0, [] { p25_LogRxStatus(P25_LOG_RS, 0x1F); }, {"RS(1f)\r"}},
      {"RS off", 1, 10, [] { p25_LogRxStatus(P25_LOG_RS, 0x1F); }, none},
      {"preamble", 1, 0, [] { p25_LogRxStatus(P25_LOG_PREAMBLE, 0); }, {"PREAMBLE DETECTED\r"}},
      {"preamble mode 3", 3, 0, [] { p25_LogRxStatus(P25_LOG_PREAMBLE, 0); }, none},
      {"SS",
       1,
       0,
       [] {
         (void)p25_LinkLogFilterSet(P25_LOG_SW_UPLINK_STATE, 1);
         p25_LogRxStatus(P25_LOG_SS, 2);
       },
       {"SS( 2)\r"}},
      {"SS off", 3, 8, [] { p25_LogRxStatus(P25_LOG_SS, 2); }, none},
      {"mute",
       1,
       0,
       [] {
         p25_AudioTrace(1, 4);
         p25_AudioTrace(0, 5);
       },
       {"UNMUTE 4\r", "MUTE 5\r"}},
      {"mute off", 1, 12, [] { p25_AudioTrace(1, 4); }, none},
      {"channel types",
       3,
       0,
       [] {
         p25_LogChannelType(1);
         p25_LogChannelType(2);
         p25_LogChannelType(7);
       },
       {"CHANNEL TYPE ANALOG\r", "CHANNEL TYPE APCO\r", "CHANNEL TYPE UNKNOWN\r"}},
      {"channel info off", 1, 13, [] { p25_LogChannelType(1); }, none},
      {"TCH", 1, 0, [] { p25_LogTch(2); }, {"TCH (2)\r"}},
      {"TCH mode 3", 3, 0, [] { p25_LogTch(2); }, none},
      {"RX freq", 3, 0, [] { p25_LogRxFrequency(851012500); }, {"SET RX FREQ (851012500)\r"}},
      {"config mode 6", 6, 0, [] { p25_LogChannelConfig(0x1A); }, {"CONFIG CHANNEL (1a) (3)\r"}},
      {"config mode 4", 4, 0, [] { p25_LogChannelConfig(0x1A); }, {"CONFIG CHANNEL (1a) (3)\r"}},
      {"config off", 7, 13, [] { p25_LogChannelConfig(0x1A); }, none},
      {"mode 7 prints nothing else", 7, 0,
       [] {
         p25_LinkLogBlock(1, kBlock);
         p25_LogTch(2);
       },
       none},
      {"transition", 1, 0, [] { p25_LogRxTransitionExpired(); }, {"APCO RX TRANSITION TIMER EXPIRED\r"}},
      {"handshake",
       3,
       0,
       [] {
         p25_LogRxHandshake(P25_LOG_RX_START_REQ, 1, 0);
         p25_LogRxHandshake(P25_LOG_RX_START_CNF, 0, 0);
         p25_LogRxHandshake(P25_LOG_RX_START_MISMATCH, 1, 2);
         p25_LogRxHandshake(P25_LOG_RX_CANCEL_REQ, 1, 0);
         p25_LogRxHandshake(P25_LOG_RX_BLOCK_REQ, 7, 1);
         p25_LogRxHandshake(P25_LOG_RX_BLOCK_CNF, 2, 0);
         p25_LogRxHandshake(P25_LOG_RX_STOP, 0, 0);
       },
       {"RxStartReq hdl(1)\r", "RxStartCnf rslt(0)\r", "RxStartCnf HandleMismatch exp(1) rxd(2)\r", "RxCancelReq hdl(1)\r",
        "RxBlockReq blk(7) hdl(1)\r", "RxBlockCnf rslt(2)\r", "RxStop\r"}},
      {"handshake mode 1", 1, 0, [] { p25_LogRxHandshake(P25_LOG_RX_STOP, 0, 0); }, none},
      {"packet take", 9, 0, [] { p25_LogPacketTake(1, 17185, 4, 2); }, {"Type(1) Llid(00017185) hrdSap(4) blocks(2)\r"}},
      {"packet take mode 1", 1, 0, [] { p25_LogPacketTake(1, 17185, 4, 2); }, none},
      {"IDEN_UP",
       5,
       0,
       [&iden] { p25_LogIdenUp(0x3D, 1, &iden); },
       {"IDEN_UP ID(1) Base RX(851012500) TX(806012500) S(12500) LCH(1)\r"}},
      {"IDEN_UP mode 1", 1, 0, [&iden] { p25_LogIdenUp(0x3D, 1, &iden); }, none},
      {"NET_STS", 5, 0, [&net] { p25_LogNetStatus(&net); }, {"NET_STS_BCST WACNID(abcde) SYSID(2f1)\r"}},
      {"RFSS_STS",
       5,
       0,
       [&rfss] { p25_LogRfssStatus(&rfss); },
       {"RFSS_STS_BCST LRA(7) SYS(2f1) RF(1) Site(2) CId(2) CNum(291)\r"}},
      {"mode 0", 0, 0,
       [] {
         p25_LinkLogBlock(0, kBlock);
         p25_LogSimTerm();
         p25_LogChannelConfig(1);
         p25_AudioTrace(1, 1);
       },
       none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cp([] {
      p25_LinkLogReset();
      cp_SharedStateModify()->NetworkType = 3;
    });
    Bare(c.mode);
    if (c.off != 0) Cp([&c] { ASSERT_EQ(p25_LinkLogFilterSet(c.off, 0), 1u); });
    Settle();
    EXPECT_EQ(Printed(c.call, c.lines.size()), c.lines);
  }
}

// The time, sync state and NAC prefixes by switch; only frame lines carry
// the sync state and NAC.
TEST_F(LinkLogTest, TextPrefixBySwitch) {
  struct Case {
    bool time, ss, nac;
    const char* frame;  // after the time
  };
  const Case cases[] = {
      {true, true, true, "SS(02) NAC(293) STRM\r"},
      {false, true, false, "SS(02) STRM\r"},
      {false, false, true, "NAC(293) STRM\r"},
      {true, false, false, "STRM\r"},
  };
  for (const Case& c : cases) {
    Cp([&c] {
      p25_LinkLogReset();
      cp_SharedStateModify()->LinkMode = 1;  // unsynchronised: link state 2
      p25_LinkLogSetMode(1);
      (void)p25_LinkLogFilterSet(P25_LOG_SW_TIMESTAMP, c.time);
      (void)p25_LinkLogFilterSet(P25_LOG_SW_UPLINK_STATE, c.ss);
      (void)p25_LinkLogFilterSet(P25_LOG_SW_NAC, c.nac);
    });
    std::string time;
    const auto lines = Printed([&] {
      char t[16];
      std::snprintf(t, sizeof t, "(%08lx) ", static_cast<unsigned long>(sys_NowMs()));
      time = c.time ? t : "";
      p25_LogSimTerm();
      p25_LogTch(1);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{time + c.frame, time + "TCH (1)\r"}));
  }
}

// Hex records: frame and error records, the link digit with the override on
// an uplink, and switch 10's three quality words.
TEST_F(LinkLogTest, HexRecords) {
  Bare(4);
  Cp([] {
    EXPECT_EQ(cp_SharedStateGet()->NetWord2, 2u);
    ASSERT_EQ(p25_LinkLogFilterSet(P25_LOG_SW_NAC, 1), 1u);
    ASSERT_EQ(p25_LinkLogFilterSet(P25_LOG_SW_DIG_SIG, 0), 1u);
  });
  EXPECT_EQ(Printed([] {
              p25_LinkLogBlock(1, kBlock);
              p25_LogDecodeFail(5);
              p25_LogUnknownDuid(9);
              p25_LogCrcFail(P25_LOG_CRC_DHDR);
              p25_LogCrcFail(P25_LOG_CRC_TSBK);
              p25_LogSimTerm();
              p25_LinkLogBlock(5, kBlock);
            }),
            (std::vector<std::string>{
                "#0000029301010203040506070809\r",
                "#00011293ffERR:BLOCK DECODE FAIL, DUID:05\r",
                "#00021293ffERR:UNKNOWN DUID 09\r",
                "#00031293ffERR:DHDR CRC FAIL\r",
                "#00041293ffERR:TSBK CRC FAIL\r",
                "#0005029303000000000000000000\r",
                "#00060293050102030405060708090a0b0c0d0e0f101112\r",
            }));
  // Switch 9 off drops the NAC; on an uplink the link digits swap.
  Cp([] {
    ASSERT_EQ(p25_LinkLogFilterSet(P25_LOG_SW_NAC, 0), 1u);
    OverrideUplink();
  });
  EXPECT_EQ(Printed([] {
              p25_LinkLogBlock(3, kBlock);
              p25_LogDecodeFail(5);
            }),
            (std::vector<std::string>{"#0007103010203040506070809\r", "#00080ffERR:BLOCK DECODE FAIL, DUID:05\r"}));
  // Switch 10: signal strength negated, quality B (9999 when not available),
  // the quality value capped; a failed strength query gives 0.
  struct Quality {
    std::vector<uint8_t> answer;
    uint16_t b, value;
    const char* words;
  };
  const Quality q[] = {
      {{0xFF, 0x88, 0, 0}, 0x0102, 0x0304, "007801020304"},
      {{0xFF, 0x88, 0, 1}, TRK_QUALITY_B_UNKNOWN, 12000, "0000270f270f"},
  };
  uint16_t seq = 9;
  for (const Quality& c : q) {
    board_DspSetAnswer(39, c.answer);
    Cp([&c] {
      ASSERT_EQ(p25_LinkLogFilterSet(P25_LOG_SW_DIG_SIG, 1), 1u);
      // Handed over on a conventional channel: the limit is the quality.
      cp_SharedStateModify()->NetworkType = 0;
      const uint8_t r[TRK_LINK_QUALITY_SIZE] = {uint8_t(c.value >> 8), uint8_t(c.value), uint8_t(c.b >> 8),
                                                uint8_t(c.b), 0, 0};
      trk_SetLinkQuality(r);
    });
    char head[16];
    std::snprintf(head, sizeof head, "#%04x0ffERR:", static_cast<unsigned>(seq));
    EXPECT_EQ(Printed([] { p25_LogCrcFail(P25_LOG_CRC_TSBK); }),
              (std::vector<std::string>{std::string(head) + "TSBK CRC FAIL" + c.words + "\r"}));
    seq++;
  }
}

// TSBK dumps follow the outbound switch of their opcode, or the inbound one
// while the override is active on an uplink.
TEST_F(LinkLogTest, TsbkByOpcodeSwitch) {
  const std::vector<std::string> line = {"TSBK 05 00 11 22 33 44 55 66 77 88 99 aa\r"};
  const std::vector<std::string> none;
  Bare(1);
  Cp([] { ASSERT_EQ(p25_LinkLogOspSet(5, 0), 1u); });
  EXPECT_EQ(Printed([] { p25_LinkLogBlock(7, kTsbk); }), none);
  Cp([] {
    ASSERT_EQ(p25_LinkLogOspSet(5, 1), 1u);
    ASSERT_EQ(p25_LinkLogIspSet(5, 0), 1u);
  });
  EXPECT_EQ(Printed([] { p25_LinkLogBlock(7, kTsbk); }), line);
  Cp([] { OverrideUplink(); });
  EXPECT_EQ(Printed([] { p25_LinkLogBlock(7, kTsbk); }), none);
  Cp([] { ASSERT_EQ(p25_LinkLogIspSet(5, 1), 1u); });
  EXPECT_EQ(Printed([] { p25_LinkLogBlock(7, kTsbk); }), line);
  // The status broadcasts follow outbound switches 59 and 58.
  const TrkEvent e{};
  Cp([] {
    p25_LinkLogSetMode(5);
    p25_LinkLogOspAllOff();
    ASSERT_EQ(p25_LinkLogOspSet(0x3B, 1), 1u);
  });
  EXPECT_EQ(Printed([&e] {
              p25_LogNetStatus(&e);
              p25_LogRfssStatus(&e);
              p25_LogIdenUp(0x3D, 0, &e);
            }),
            (std::vector<std::string>{"NET_STS_BCST WACNID(0) SYSID(0)\r"}));
  // Opcodes above 63 change nothing.
  Cp([] {
    const std::vector<uint8_t> before = Record(P25_LOG_TSBK_NV_INDEX, P25_LOG_TSBK_NV_BYTES);
    EXPECT_EQ(p25_LinkLogOspSet(64, 1), 0u);
    EXPECT_EQ(p25_LinkLogIspSet(200, 0), 0u);
    EXPECT_EQ(p25_LinkLogFilterSet(0, 1), 0u);
    EXPECT_EQ(p25_LinkLogFilterSet(14, 1), 0u);
    EXPECT_EQ(Record(P25_LOG_TSBK_NV_INDEX, P25_LOG_TSBK_NV_BYTES), before);
  });
}

// A repeated unknown DUID or terminator prints once; after mode request 2
// (always-print) every time. Traffic between two terminators prints the
// second one.
TEST_F(LinkLogTest, RepeatsPrintOnceUnlessAlwaysPrint) {
  auto run = [] {
    p25_LogUnknownDuid(9);
    p25_LogUnknownDuid(9);
    p25_LogSimTerm();
    p25_LogSimTerm();
  };
  Bare(1);
  EXPECT_EQ(Printed(run), (std::vector<std::string>{"UNKNOWN DUID (9)\r", "STRM\r"}));
  EXPECT_EQ(Printed([] {
              p25_LinkLogFilterSet(P25_LOG_SW_VOICE, 0);
              p25_LinkLogBlock(1, kBlock);
              p25_LogSimTerm();
            }),
            (std::vector<std::string>{"STRM\r"}));
  Cp([] { p25_LinkLogSetMode(2); });
  EXPECT_EQ(Printed(run), (std::vector<std::string>{"UNKNOWN DUID (9)\r", "UNKNOWN DUID (9)\r", "STRM\r", "STRM\r"}));
}

// Mode requests: 2 sets the console port to rate code 7 with always-print
// and mode 1 (without a port, all but the port step); 4 sets the call-audio
// state; trunking starts in operating mode 3 while its operation is 0.
TEST_F(LinkLogTest, ModeRequests) {
  g_port_config.rate = 5;
  cctm_ConsolePortTestSet(&g_port);
  Cp([] {
    p25_LinkLogSetMode(2);
    EXPECT_EQ(p25_LinkLogMode(), 1u);
    EXPECT_TRUE(p25_LinkLogWantsAudio());
    EXPECT_FALSE(p25_LinkLogIsLlc());
  });
  EXPECT_EQ(g_port_config.rate, 7u);
  EXPECT_EQ(g_port_config.xon, IO_SERIAL_CONFIG_DEFAULT.xon);
  cctm_ConsolePortTestSet(nullptr);
  Cp([] {
    p25_LinkLogReset();
    p25_LinkLogSetMode(2);
    EXPECT_EQ(p25_LinkLogMode(), 1u);
    p25_LinkLogFilterSet(P25_LOG_SW_TIMESTAMP, 0);
    p25_LinkLogFilterSet(P25_LOG_SW_UPLINK_STATE, 0);
    p25_LinkLogFilterSet(P25_LOG_SW_NAC, 0);
  });
  EXPECT_EQ(Printed([] {
              p25_LogSimTerm();
              p25_LogSimTerm();
            }),
            (std::vector<std::string>{"STRM\r", "STRM\r"}));
  struct Case {
    uint32_t network, operation, mode;
    uint32_t starts;
  };
  const Case cases[] = {{3, 0, 1, 1}, {3, 0, 0, 1}, {3, 2, 1, 0}, {1, 0, 1, 0}};
  for (const Case& c : cases) {
    Cp([&c] {
      trk_OperationTestPowerUp();
      trk_OperationTestSet(c.operation);
      cp_SharedStateModify()->NetworkType = c.network;
      p25_LinkLogSetMode(c.mode);
      // Started: the operation left UNINITIALISED (its start goes on at once).
      EXPECT_EQ(trk_GetTrunkingOperation() != c.operation, c.starts != 0);
      EXPECT_EQ(p25_LinkLogMode(), c.mode);
    });
  }
  Cp([] {
    cp_SharedStateModify()->NetWord2 = 0;
    p25_LinkLogSetMode(9);
    EXPECT_EQ(cp_SharedStateGet()->NetWord2, 0u);
    EXPECT_TRUE(p25_LinkLogIsLlc());
    p25_LinkLogSetMode(4);
    EXPECT_EQ(cp_SharedStateGet()->NetWord2, 2u);
    p25_LinkLogSetMode(0);
    EXPECT_FALSE(p25_LinkLogWantsAudio());
    OverrideUplink();
    EXPECT_TRUE(p25_LinkLogWantsAudio());
    // The reset at trunking's start clears the mode and the override.
    p25_LinkLogSetMode(8);
    p25_LinkLogReset();
    EXPECT_EQ(p25_LinkLogMode(), 0u);
    EXPECT_EQ(p25_LinkOverrideIsActive(), 0u);
    EXPECT_FALSE(p25_LinkLogWantsAudio());
  });
}

// The menus, exactly.
TEST_F(LinkLogTest, Menus) {
  EXPECT_EQ(Printed([] {
              p25_LinkLogFiltersAllOn();
              (void)p25_LinkLogFilterSet(2, 0);
              (void)p25_LinkLogFilterSet(13, 0);
              p25_LinkLogShowFilters();
            }),
            (std::vector<std::string>{"Logging Filter:\r", " 1:On  (Voice Blocks)\r", " 2:Off (Data Blocks)\r",
                                      " 3:On  (TSBKs)\r", " 4:On  (Ext Term)\r", " 5:On  (Sim Term)\r",
                                      " 6:On  (Decode Failures)\r", " 7:On  (Timestamp)\r", " 8:On  (Uplink State)\r",
                                      " 9:On  (NAC)\r", "10:On  (Dig Sig State)\r", "11:On  (Analog Busy State)\r",
                                      "12:On  (Rx Audio Mute State)\r", "13:Off (Channel Info)\r"}));
  const auto osp = Printed([] {
    p25_LinkLogOspAllOn();
    (void)p25_LinkLogOspSet(9, 0);
    p25_LinkLogShowOsp();
  });
  EXPECT_EQ(osp, (std::vector<std::string>{
                     "TSBK OSP Logging:\r",
                     "( 0 1) ( 1 1) ( 2 1) ( 3 1) ( 4 1) ( 5 1) ( 6 1) ( 7 1)\r",
                     "( 8 1) ( 9 0) (10 1) (11 1) (12 1) (13 1) (14 1) (15 1)\r",
                     "(16 1) (17 1) (18 1) (19 1) (20 1) (21 1) (22 1) (23 1)\r",
                     "(24 1) (25 1) (26 1) (27 1) (28 1) (29 1) (30 1) (31 1)\r",
                     "(32 1) (33 1) (34 1) (35 1) (36 1) (37 1) (38 1) (39 1)\r",
                     "(40 1) (41 1) (42 1) (43 1) (44 1) (45 1) (46 1) (47 1)\r",
                     "(48 1) (49 1) (50 1) (51 1) (52 1) (53 1) (54 1) (55 1)\r",
                     "(56 1) (57 1) (58 1) (59 1) (60 1) (61 1) (62 1) (63 1)\r",
                 }));
  const auto isp = Printed([] {
    p25_LinkLogIspAllOff();
    (void)p25_LinkLogIspSet(63, 1);
    p25_LinkLogShowIsp();
  });
  ASSERT_EQ(isp.size(), 9u);
  EXPECT_EQ(isp[0], "TSBK ISP Logging:\r");
  EXPECT_EQ(isp[1], "( 0 0) ( 1 0) ( 2 0) ( 3 0) ( 4 0) ( 5 0) ( 6 0) ( 7 0)\r");
  EXPECT_EQ(isp[8], "(56 0) (57 0) (58 0) (59 0) (60 0) (61 0) (62 0) (63 1)\r");
}

// Each change is stored; the stored switches are read before the first show
// or change, whether or not a mode was set, and again after a reset.
TEST_F(LinkLogTest, SwitchesPersist) {
  uint8_t filters[P25_LOG_FILTERS_NV_BYTES];
  std::memset(filters, 1, sizeof filters);
  filters[0] = 0;  // voice blocks off
  uint8_t tsbk[P25_LOG_TSBK_NV_BYTES];
  std::memset(tsbk, 1, sizeof tsbk);
  tsbk[70] = 0;  // inbound opcode 6 off
  Cp([&] {
    StoreRecord(P25_LOG_FILTERS_NV_INDEX, filters, sizeof filters);
    StoreRecord(P25_LOG_TSBK_NV_INDEX, tsbk, sizeof tsbk);
    p25_LinkLogReset();
    // A filter change before any mode keeps the stored switches.
    ASSERT_EQ(p25_LinkLogFilterSet(2, 0), 1u);
    ASSERT_EQ(p25_LinkLogOspSet(1, 0), 1u);
  });
  std::vector<uint8_t> want_filters(filters, filters + sizeof filters);
  want_filters[1] = 0;
  std::vector<uint8_t> want_tsbk(tsbk, tsbk + sizeof tsbk);
  want_tsbk[1] = 0;
  Cp([&] {
    EXPECT_EQ(Record(P25_LOG_FILTERS_NV_INDEX, P25_LOG_FILTERS_NV_BYTES), want_filters);
    EXPECT_EQ(Record(P25_LOG_TSBK_NV_INDEX, P25_LOG_TSBK_NV_BYTES), want_tsbk);
    p25_LinkLogFiltersAllOff();
    p25_LinkLogIspAllOn();
  });
  std::fill(want_filters.begin(), want_filters.begin() + P25_LOG_FILTERS, 0);
  std::fill(want_tsbk.begin() + 64, want_tsbk.end(), 1);
  Cp([&] {
    EXPECT_EQ(Record(P25_LOG_FILTERS_NV_INDEX, P25_LOG_FILTERS_NV_BYTES), want_filters);
    EXPECT_EQ(Record(P25_LOG_TSBK_NV_INDEX, P25_LOG_TSBK_NV_BYTES), want_tsbk);
    p25_LinkLogFiltersAllOn();
    p25_LinkLogOspAllOff();
  });
  std::fill(want_filters.begin(), want_filters.begin() + P25_LOG_FILTERS, 1);
  std::fill(want_tsbk.begin(), want_tsbk.begin() + 64, 0);
  Cp([&] {
    EXPECT_EQ(Record(P25_LOG_FILTERS_NV_INDEX, P25_LOG_FILTERS_NV_BYTES), want_filters);
    EXPECT_EQ(Record(P25_LOG_TSBK_NV_INDEX, P25_LOG_TSBK_NV_BYTES), want_tsbk);
  });
  // After a reset the defaults print until the records are read again.
  Cp([] {
    p25_LinkLogReset();
    p25_LinkLogTestSetMode(1);
  });
  EXPECT_EQ(Printed([] { p25_LogChannelType(1); }).size(), 1u);
  Cp([] { p25_LinkLogSetMode(1); });
  EXPECT_EQ(Printed([] { p25_LinkLogBlock(7, kTsbk); }), std::vector<std::string>{});
}

// The packet data dump: 10 bytes a line, count / 10 + 1 lines but at most 11,
// missing bytes 00, "# ... " from 100 bytes on, then an empty line (an
// empty printed text, which the console does not write).
TEST_F(LinkLogTest, PacketQueueDump) {
  std::vector<uint8_t> data(512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  Cp([] { p25_LinkLogSetMode(9); });
  Cp([] { p25_LinkLogFilterSet(P25_LOG_SW_TIMESTAMP, 0); });
  EXPECT_EQ(Printed([&] { p25_LogPacketQueue(4, data.data(), 12); }),
            (std::vector<std::string>{"LLC SapId(4) fifoSize(12)\r", "# 00 01 02 03 04 05 06 07 08 09 \r",
                                      "# 0a 0b 00 00 00 00 00 00 00 00 \r"}));
  EXPECT_EQ(Printed([&] { p25_LogPacketQueue(4, data.data(), 0); }),
            (std::vector<std::string>{"LLC SapId(4) fifoSize(0)\r", "# 00 00 00 00 00 00 00 00 00 00 \r"}));
  const auto big = Printed([&] { p25_LogPacketQueue(0, data.data(), 512); });
  ASSERT_EQ(big.size(), 13u) << "the empty line at the end prints nothing";
  EXPECT_EQ(big[11], "# 64 65 66 67 68 69 6a 6b 6c 6d \r");
  EXPECT_EQ(big[12], "# ... \r");
  // A count beyond the bytes is never read past the eleven lines.
  std::vector<uint8_t> small(110, 0xEE);
  EXPECT_EQ(Printed([&] { p25_LogPacketQueue(0, small.data(), 60000); }).size(), 13u);
  EXPECT_EQ(Printed([&] { p25_LogPacketQueue(0, nullptr, 3); })[1], "# 00 00 00 00 00 00 00 00 00 00 \r");
}

TEST_F(LinkLogTest, IdentifierTable) {
  // The current site system's plans; another system's are not listed.
  Cp([] {
    TrkSiteOnSystem(0xBEE00, 0x123);
    trk_IdenStore({851006250, 806006250, 6250, 1}, 0, 0x123, 0xBEE00);
    trk_IdenStore({769006250, 799006250, 12500, 2}, 15, 0x123, 0xBEE00);
    trk_IdenStore({451006250, 456006250, 12500, 1}, 3, 0x124, 0xBEE00);
  });
  EXPECT_EQ(Printed([] { p25_LinkLogShowIdentifiers(227); }),
            (std::vector<std::string>{"ID(00) Base RX(851006250) TX(806006250) Spacing(6250) LCH(1)\r",
                                      "ID(15) Base RX(769006250) TX(799006250) Spacing(12500) LCH(2)\r"}));
  // Nothing while the site's network status is not valid.
  Cp([] { trk_SiteClear(); });
  EXPECT_TRUE(Printed([] { p25_LinkLogShowIdentifiers(227); }).empty());
}

// The link data report goes out only with the alternate session active;
// kind 2 becomes 3 by the flag; the data is cut to what the record holds.
// The remote session's UZC frame shows the record: time, sequence, kind,
// the low 12 bits of the first word and 8 of the second, up to 23 data
// bytes.
TEST_F(LinkLogTest, LinkDataReport) {
  P25LinkReport r{};
  r.flag = 1;
  r.word1 = 0x1234;
  r.word2 = 0xABCD;
  r.length = 200;
  for (uint32_t i = 0; i < P25_LINK_REPORT_DATA; ++i) r.data[i] = static_cast<uint8_t>(0xA0 + i);
  scp_TestSessionOpen();
  scp_tap::Taps()->lines.clear();
  Cp([&r] { p25_LinkReportToSerial(2, &r); });
  tk::RunFor(20);
  EXPECT_TRUE(scp_tap::Taps()->lines.empty()) << "no alternate session: nothing";
  scp_AltSessionTestSet(true, 1);
  uint32_t now = 0;
  Cp([&] {
    now = static_cast<uint32_t>(sys_NowMs());
    p25_LinkReportToSerial(2, &r);
    r.flag = 0;
    r.length = 2;
    p25_LinkReportToSerial(2, &r);
    p25_LinkReportToSerial(1, nullptr);
  });
  tk::RunFor(20);
  auto uzc = [now](uint32_t sequence, uint32_t kind, uint32_t bytes) {
    char head[32];
    std::snprintf(head, sizeof head, "+UZC%08x%04x%01x%03x%02x", static_cast<unsigned>(now),
                  static_cast<unsigned>(sequence), static_cast<unsigned>(kind), 0x234u, 0xCDu);
    std::string line = head;
    for (uint32_t i = 0; i < bytes; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", 0xA0 + i);
      line += hex;
    }
    return line;
  };
  EXPECT_EQ(scp_tap::Taps()->lines, (std::vector<std::string>{uzc(0, 3, 23), uzc(1, 2, 2)}));
  scp_TestSessionClose();
}

}  // namespace
