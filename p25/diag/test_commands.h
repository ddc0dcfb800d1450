// P25 test-mode commands of the test console: link logging switches, DSP
// test opcodes, counters and quality values, the measurement test and log,
// the Phase 2 layer 2 debug command (713), call and identity dumps and
// overrides, the trunked channel table and the link-control override.
//
// Every handler runs on the CP task in the console's handler form: it reads
// the command (kind 1: no parameters, kind 2: signed integers) and fills the
// reply. Statuses: 0 done (the result value is shown), 3 parameters not
// accepted (a kind other than 1 and 2, a form or range missed, a value the
// form needs but lacks), 4 refused in the present state. Text goes out as
// unsolicited lines under the command's id (cctm_PrintText) before the reply.
//
// Held replies: 710, 713 (selection and deselection) and the 760 listing
// clear the reply's final flag and send the final reply themselves
// (cctm_ReplyCreate with status 0) when the channel owner runs or the last
// line is out. A registration the channel owner registry refuses is answered
// at once with status 4 and nothing is held.
//
// A missing command or reply record is logged and the handler returns; a
// command id other than the handler's own is logged and the handler goes on.
#pragma once

#include <cstdint>

#include "test_console/console_transport.h"

// Log codes.
enum : uint32_t {
  P25_TEST_LOG_NO_RECORD_ARG = 5994,  // a null command or reply (1 command, 2 reply, 3 both; handler id)
  P25_TEST_LOG_WRONG_ID = 5995,       // a command id not the handler's (command id, handler id)
  P25_TEST_LOG_OWNER_REFUSED = 5996,  // 710 or 713 refused by the owner registry (answer, command id)
};

// Command ids.
enum : uint32_t {
  P25_CMD_LINK_LOG = 202,       // 702
  P25_CMD_LOG_FILTERS = 203,    // 703
  P25_CMD_DSP83 = 205,          // 705
  P25_CMD_STATS = 207,          // 707
  P25_CMD_DSP127 = 208,         // 708
  P25_CMD_QUALITY = 209,        // 709
  P25_CMD_MEAS_TEST = 210,      // 710
  P25_CMD_PH2_DEBUG = 213,      // 713
  P25_CMD_DSP_MODE = 215,       // 715
  P25_CMD_MEAS_LOG = 216,       // 716
  P25_CMD_RX_CALL = 217,        // 720
  P25_CMD_TX_PARAMS = 218,      // 721
  P25_CMD_220 = 220,            // 731
  P25_CMD_221 = 221,            // 732
  P25_CMD_222 = 222,            // 733
  P25_CMD_223 = 223,            // 734
  P25_CMD_224 = 224,            // 735
  P25_CMD_STATUS_LINES = 227,   // 750
  P25_CMD_IDENTITY = 228,       // 751
  P25_CMD_LINK_CONTROL = 230,   // 753
  P25_CMD_CHANNEL_TABLE = 232,  // 760
  P25_CMD_OVERRIDE = 233,       // 761
  P25_CMD_OSP_LOG = 234,        // 762
  P25_CMD_ISP_LOG = 235,        // 763
};

constexpr uint32_t P25_TEST_LIST_TICK_MS = 90;  // 760: one table entry per tick

void p25_TestCmd702(ConsoleCommand* command, ConsoleReply* reply);
void p25_TestCmd703(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd702(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd703(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd705(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd707(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd708(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd709(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd710(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd713(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd715(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd716(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd720(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd721(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd731(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd732(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd733(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd734(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd735(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd750(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd751(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd753(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd760(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd761(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd762(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd763(ConsoleCommand* command, ConsoleReply* reply);

// The commands of this module by command id, for the console's test-mode
// table.
struct P25TestCommandRow {
  uint32_t id;
  ConsoleHandler handler;
};
constexpr uint32_t P25_TEST_COMMAND_COUNT = 24;
extern const P25TestCommandRow p25_kTestCommands[P25_TEST_COMMAND_COUNT];

// The 713 options and the source of a test pattern.
struct P25TestOptions {
  uint32_t source = 1;  // source address (own unit id of test calls)
  uint32_t group = 1;   // group address (their talkgroup)
  uint32_t tx_offset = 7;
  uint8_t tx_symmetrical = 0;
  uint8_t tx_without_sync = 0;
  uint8_t birdie = 0;
  uint32_t channel = 4;     // logical channel setting: 0, 1 or 4 (none)
  uint16_t tx_word = 0x38;  // TX audio mode word (DSP opcode 141)
  uint32_t pattern = 0;     // the last test pattern code
};
const P25TestOptions& p25_TestOptions();

// Test support: options and the listing back to their defaults; the listing
// timer is forgotten (the test machine starts with a fresh timer service).
void p25_TestCommandsTestReset();
