// P25 link debug log: text lines of what the P25 link sees and does, printed
// on the test console (command id 202) by logging mode, filter switch and
// per-opcode TSBK switch.
//
// Modes: 0 off; 1 text; 2 (a request only: text with the console port at
// rate code 7 and always-print); 3 receive handshake; 4 hex records; 5 TSBK
// log; 8 multi-block trace; 9 packet data link trace; 6 and 7 are stored and
// print only the channel configuration line.
//
// Text prefix (modes 1, 3, 5, 8, 9): "(%08lx) " with the time in ms (switch
// 7), then for frame lines (block dumps, terminator, decode, DUID and CRC
// failures) "SS(%02x) " with trunking's sync state (switch 8) and
// "NAC(%03x) " with the received NAC (switch 9).
//
// Hex record (mode 4): "#", time "%08lx" (switch 7), sequence "%04x", link
// digit "%01x", NAC "%03x" (switch 9), block type "%02x" (ff for an error
// record), then the block bytes as "%02x" pairs or the error text, then with
// switch 10 the quality words "%04x%04x%04x" (signal strength negated, 0 when
// the DSP query fails; trunking's quality value B, 9999 when not available;
// trunking's quality value capped at 9999). The link digit of a frame record
// is 1 while the link-control override is active on an uplink, else 0; an
// error record's is the other one. Example: the first record, an LDU1 of
// bytes 01..09 under NAC 0x293 with switches 7 and 10 off, is
// "#0000029301010203040506070809".
//
// Persistent variables: 33 (filters, 20 bytes: bytes 0..12 switches 1..13)
// and 81 (TSBK switches, 128 bytes: 0..63 outbound opcodes, 64..127
// inbound); both read once, at the first show or change, and written once
// per change. Every line is formatted into a bounded buffer.
//
// CP task only.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr uint32_t P25_LOG_CONSOLE_ID = 202;
constexpr uint32_t P25_LOG_FILTER_MENU_ID = 203;
constexpr uint32_t P25_LOG_OSP_MENU_ID = 234;
constexpr uint32_t P25_LOG_ISP_MENU_ID = 235;
constexpr uint16_t P25_LOG_FILTERS_NV_INDEX = 33;
constexpr uint16_t P25_LOG_FILTERS_NV_BYTES = 20;
constexpr uint16_t P25_LOG_TSBK_NV_INDEX = 81;
constexpr uint16_t P25_LOG_TSBK_NV_BYTES = 128;
constexpr uint32_t P25_LOG_FILTERS = 13;
constexpr uint32_t P25_LOG_OPCODES = 64;
constexpr uint32_t P25_LOG_LINE_MAX = 128;  // line buffer, terminator included
constexpr uint32_t P25_LINK_REPORT_BYTES = 36;
constexpr uint32_t P25_LINK_REPORT_DATA = 26;  // data bytes a link report carries

// Filter switches (1-based, as the menu numbers them).
enum : uint32_t {
  P25_LOG_SW_VOICE = 1,
  P25_LOG_SW_DATA = 2,
  P25_LOG_SW_TSBK = 3,
  P25_LOG_SW_EXT_TERM = 4,
  P25_LOG_SW_SIM_TERM = 5,
  P25_LOG_SW_DECODE_FAIL = 6,
  P25_LOG_SW_TIMESTAMP = 7,
  P25_LOG_SW_UPLINK_STATE = 8,
  P25_LOG_SW_NAC = 9,
  P25_LOG_SW_DIG_SIG = 10,
  P25_LOG_SW_ANALOG_BUSY = 11,
  P25_LOG_SW_RX_MUTE = 12,
  P25_LOG_SW_CHANNEL_INFO = 13,
};

// Log codes.
enum : uint32_t {
  P25_LOG_LINKLOG_NV_BUSY = 5989,  // a switch change not stored: no update session (variable index, 0)
};

// Logging mode and requests.
uint32_t p25_LinkLogMode();
void p25_LinkLogSetMode(uint32_t mode);
// Clears mode, always-print and the repeat memory, takes the default filters
// and TSBK switches (the stored ones are read again at the next show or
// change) and resets the link-control override. Called at trunking's start.
void p25_LinkLogReset();
// True when the mode is non-zero or the link-control override is active: the
// receive path then delivers every block's output.
bool p25_LinkLogWantsAudio();
// True in mode 9 (the packet data link trace).
bool p25_LinkLogIsLlc();
// From any task: the packet data link trace switched on (mode 9) or off on
// the CP task. Off ends only that trace: another mode a technician chose
// stays.
void p25_PdTraceOnPost();
void p25_PdTraceOffPost();

// Filter menu (id 203). FilterSet returns 1 for switch 1..13 (value 0 off,
// else on), else 0 and nothing changes.
void p25_LinkLogShowFilters();
void p25_LinkLogFiltersAllOff();
void p25_LinkLogFiltersAllOn();
uint32_t p25_LinkLogFilterSet(uint32_t filter, uint32_t value);

// Per-opcode TSBK switches, outbound (OSP, id 234) and inbound (ISP, id 235).
// The setters return 1 for opcode 0..63, else 0 and nothing changes.
void p25_LinkLogShowOsp();
void p25_LinkLogShowIsp();
void p25_LinkLogOspAllOff();
void p25_LinkLogOspAllOn();
uint32_t p25_LinkLogOspSet(uint32_t opcode, uint32_t value);
void p25_LinkLogIspAllOff();
void p25_LinkLogIspAllOn();
uint32_t p25_LinkLogIspSet(uint32_t opcode, uint32_t value);

// Prints one line per identifier trunking knows, under command_id:
// "ID(%02u) Base RX(%lu) TX(%lu) Spacing(%u) LCH(%hu)".
void p25_LinkLogShowIdentifiers(uint32_t command_id);

/// Line producers ///

// One received block of type 0..7 (18 bytes; the type decides how many are
// shown): VHDR, LDU1, LDU2, ETRM, DHDR, CDAT, UDAT, TSBK.
void p25_LinkLogBlock(uint16_t block_type, const uint8_t* block);
// A terminator without link control ("STRM"), a block that failed to decode,
// a DUID the link does not know. The terminator and an unknown DUID print
// only when they differ from the last one printed, or with always-print.
void p25_LogSimTerm();
void p25_LogDecodeFail(uint32_t duid);
void p25_LogUnknownDuid(uint32_t duid);

enum P25LogCrc : uint32_t { P25_LOG_CRC_DHDR = 0, P25_LOG_CRC_TSBK = 1 };
void p25_LogCrcFail(P25LogCrc which);

enum P25LogMbt : uint32_t { P25_LOG_MBT_BLOCKS = 0, P25_LOG_MBT_DATA = 1 };
// "MBTSBK blks(%u)" (blocks) or "MBTSBK TRK DATA".
void p25_LogMbt(P25LogMbt line, uint32_t blocks);

enum P25LogRxStatus : uint32_t { P25_LOG_RS = 0, P25_LOG_PREAMBLE = 1, P25_LOG_SS = 2 };
// Trunking's reception status, preamble and sync state reports.
void p25_LogRxStatus(P25LogRxStatus kind, uint32_t value);
// Signal type of trunking's upcall kind 1: 1 analog, 2 P25, other unknown.
void p25_LogChannelType(uint32_t type);
void p25_LogTch(uint32_t hunt_state);
void p25_LogRxFrequency(uint32_t hz);
// Trunking's configured channel index, shown with the operating mode.
void p25_LogChannelConfig(uint32_t channel);
void p25_LogRxTransitionExpired();

// The receive handshake trace (mode 3).
enum P25LogHandshake : uint32_t {
  P25_LOG_RX_START_REQ = 0,       // "RxStartReq hdl(a)"
  P25_LOG_RX_START_CNF = 1,       // "RxStartCnf rslt(a)"
  P25_LOG_RX_START_MISMATCH = 2,  // "RxStartCnf HandleMismatch exp(a) rxd(b)"
  P25_LOG_RX_CANCEL_REQ = 3,      // "RxCancelReq hdl(a)"
  P25_LOG_RX_BLOCK_REQ = 4,       // "RxBlockReq blk(a) hdl(b)"
  P25_LOG_RX_BLOCK_CNF = 5,       // "RxBlockCnf rslt(a)"
  P25_LOG_RX_STOP = 6,            // "RxStop"
};
void p25_LogRxHandshake(P25LogHandshake line, uint32_t a, uint32_t b);

// Packet data link trace (mode 9): a packet taken by the receive path, and
// the data the link queues (the count as given, at most 110 bytes read).
void p25_LogPacketTake(uint32_t type, uint32_t llid, uint32_t sap, uint32_t blocks);
void p25_LogPacketQueue(uint32_t sap, const uint8_t* data, uint32_t count);

struct TrkEvent;
// Decoded broadcasts printed in mode 5 under their outbound opcode switches:
// an identifier update (slot: its opcode; identifier 0..15), a network and an
// RFSS status broadcast. The event stays the caller's.
void p25_LogIdenUp(uint32_t slot, uint32_t identifier, const TrkEvent* event);
void p25_LogNetStatus(const TrkEvent* event);
void p25_LogRfssStatus(const TrkEvent* event);

// A link event trunking forwards to the serial command protocol's alternate
// session. Kind 2 goes out as type 3 when flag is set.
struct P25LinkReport {
  uint8_t flag;
  uint16_t word1;
  uint16_t word2;
  uint8_t length;  // data bytes; more than P25_LINK_REPORT_DATA are cut
  uint8_t data[P25_LINK_REPORT_DATA];
};
// Every report goes to the link call-back slots (p25/link/link_callbacks.h)
// as a 38-byte record of nineteen big-endian u16 values:
//   VALUE  FIELD
//   0      type (as below)
//   1, 2   time ms, high and low half
//   3, 4   word1, word2
//   5      length (data bytes, cut as below)
//   6..18  data bytes 0..12, one per value (0 beyond the length)
// e.g. type 1 at 0x00012345 ms, NAC 0x293, DUID 3, two bytes AB CD:
//   00 01 00 01 23 45 02 93 00 03 00 02 00 AB 00 CD 00 00 ...
// While the alternate session is active it also posts the 36-byte record
// {u8 type, u32 time ms, u16 word1, u16 word2, u8 length, data} (big-endian,
// zero-filled) with scp_PostUzcReport.
constexpr uint32_t P25_LINK_RECORD_DATA_VALUES = 13;
void p25_LinkReportToSerial(uint32_t kind, const P25LinkReport* report);

// The producers' notices, a start-up hook: every text line a producer asks
// for, printed or not (its format and arguments, unformatted), and every
// block given to p25_LinkLogBlock. The own does nothing
// (p25_LinkLogNoticesOwn); a module's tests see what it asked the log for by
// putting their own in through p25_LinkLogNoticesTestSet (null: the own
// again), which returns the one before.
struct P25LinkLogNotices {
  void (*line)(const char* format, va_list args);
  void (*block)(uint16_t block_type);
};
const P25LinkLogNotices* p25_LinkLogNoticesOwn();
const P25LinkLogNotices* p25_LinkLogNoticesTestSet(const P25LinkLogNotices* notices);
// Sets the mode alone (no request side effects).
void p25_LinkLogTestSetMode(uint32_t mode);
