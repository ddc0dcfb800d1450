// Scan and vote status lines: short ASCII lines about what the vote scan is
// doing, written to a serial device the serial command protocol chooses
// (CP message 0x1855): member signal levels, ignored members, the ranking,
// the voting system's preamble type, sampling rate and timing. Eight
// switches, all off at start, select the line kinds; each operation returns
// quietly while its switch is off.
//
// Every line ends with a carriage return (13) and no line feed and goes out
// with one io_DevWrite, without waiting; a short write is not retried.
// Without a device (none configured yet, or a 0x1855 whose port names no
// open port) lines are dropped.
//
// Line formats (digits right-aligned with leading zeros; a field keeps its
// low digits):
//   SC:xx:y:zzz:s:i:aa   periodic member line (VC: for the event form)
//        xx member index; y "?" without signal, "V" voted (both flags), "I"
//        otherwise; zzz the level's magnitude in dB rounded,
//        (-level + 5) / 10 for a negative level in tenths of a dB, 000 at 0
//        and above; s P/S (decodable: preferred or not), A (signal value 1)
//        or U, and U for every form but the voted one; i "I" ignored, else
//        "N"; aa the member's penalty (an index outside the vote list
//        prints N and 00).
//   IC:cccccccccc        position 3+i: the last digit of member i when it is
//                        ignored (members 0..9), else a blank
//   CR:cccccccccc        position 3+k-1: the last digit of the member ranked
//                        k, for k = 1..10 while there is one, else blanks
//   VS:<text>            the session's preamble type 1..3, else unknown
//   SR:xx  VT:xxxx  CT:xxxx  CC:xx  RT:xxxxxx
// e.g. member 3 voted, -1105, preferred, not ignored, penalty 8:
//   53 43 3A 30 33 3A 56 3A 31 31 31 3A 50 3A 4E 3A 30 38 0D  "SC:03:V:111:P:N:08\r"
//
// CP message 0x1855 (24 bytes, big-endian, natural alignment; the serial
// command protocol builds it, cp_ScanLinesConfigure reads it):
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head
//   8      4    option: 0 common timing, 1 member, 2 timing, 3 periodic,
//               4 rate, 5 ignore, 6 ranking, 7 preamble; above 7 only the
//               device is stored
//   12     1    enable
//   13     3    0
//   16     4    value: option 3, the period in seconds (0: every call)
//   20     4    device: the logical serial port (0..IO_PORT_COUNT-1) whose
//               device gets the lines, stored first for every option; the
//               CP task resolves it through the port manager, and a number
//               that names no open port leaves no device (lines dropped).
//               No host pointer crosses: the layout is the same whatever
//               sizeof(void*) is.
// e.g. periodic lines every 5 s on port 3:
//   00 00 00 03 01 00 00 00 00 00 00 05 00 00 00 03   (from byte 8)
// CP message 0x1021 (8 bytes): the period timer's expiry.
//
// Times are the low 32 bits of sys_NowMs. CP task only; the period timer
// only posts 0x1021.
#pragma once

#include <cstdint>

#include <cstring>

#include "core/bitfield.h"
#include "core/msg.h"
#include "drivers/dev_object.h"

enum : uint16_t {
  CP_MSG_SCAN_LINES = 0x1855,
  CP_MSG_SCAN_LINE_PERIOD = 0x1021,
};

enum : uint32_t {
  CP_LINE_OPT_COMMON = 0,
  CP_LINE_OPT_MEMBER = 1,
  CP_LINE_OPT_TIMING = 2,
  CP_LINE_OPT_PERIODIC = 3,
  CP_LINE_OPT_RATE = 4,
  CP_LINE_OPT_IGNORE = 5,
  CP_LINE_OPT_RANKING = 6,
  CP_LINE_OPT_PREAMBLE = 7,
};

// The fields of 0x1855.
struct ScanLinesConfig {
  uint32_t option;
  uint8_t enable;
  uint32_t value;
  uint32_t port;  // logical serial port; CP_LINES_NO_PORT: none
};
constexpr uint16_t CP_SCAN_LINES_BYTES = 24;
constexpr uint32_t CP_SCAN_LINES_AT_OPTION = 8;
constexpr uint32_t CP_SCAN_LINES_AT_ENABLE = 12;
constexpr uint32_t CP_SCAN_LINES_AT_VALUE = 16;
constexpr uint32_t CP_SCAN_LINES_AT_PORT = 20;
constexpr uint32_t CP_LINES_NO_PORT = 0xFFFFFFFF;
static_assert(CP_SCAN_LINES_AT_OPTION == sizeof(TaskMessage) && CP_SCAN_LINES_AT_ENABLE == CP_SCAN_LINES_AT_OPTION + 4 &&
              CP_SCAN_LINES_AT_VALUE == CP_SCAN_LINES_AT_ENABLE + 4 && CP_SCAN_LINES_AT_PORT == CP_SCAN_LINES_AT_VALUE + 4 &&
              CP_SCAN_LINES_BYTES == CP_SCAN_LINES_AT_PORT + 4);

// b: CP_SCAN_LINES_BYTES bytes; the put writes from byte 8 (the head is the
// sender's) and zeroes the pad.
inline void cp_ScanLinesPut(uint8_t* b, const ScanLinesConfig& c) {
  std::memset(b + CP_SCAN_LINES_AT_OPTION, 0, CP_SCAN_LINES_BYTES - CP_SCAN_LINES_AT_OPTION);
  sys_PutBe32(b + CP_SCAN_LINES_AT_OPTION, c.option);
  b[CP_SCAN_LINES_AT_ENABLE] = c.enable;
  sys_PutBe32(b + CP_SCAN_LINES_AT_VALUE, c.value);
  sys_PutBe32(b + CP_SCAN_LINES_AT_PORT, c.port);
}
// b: a message of CP_SCAN_LINES_BYTES or more (the caller checks the size).
inline ScanLinesConfig cp_ScanLinesGet(const uint8_t* b) {
  return {sys_GetBe32(b + CP_SCAN_LINES_AT_OPTION), b[CP_SCAN_LINES_AT_ENABLE], sys_GetBe32(b + CP_SCAN_LINES_AT_VALUE),
          sys_GetBe32(b + CP_SCAN_LINES_AT_PORT)};
}

// Log line codes.
enum : uint32_t {
  CP_LOG_LINES_STALE_TIMER = 5890,  // a period timer handle that is no valid timer (option, period)
  CP_LOG_LINES_SHORT = 5891,        // a 0x1855 body too short (size, 0)
};

void cp_ScanLineWrite(char* line);
void cp_ScanLineMember(bool periodic, uint16_t index, bool flag1, bool flag2, uint32_t type, int16_t level);
void cp_ScanLinePeriodic(uint16_t index, bool flag1, bool flag2);
// Event member lines (member line switch): voted (flags 1, 1), signal (1, 0)
// and no signal (0, 0), with a given level or reading it from the DSP (no
// line when that read fails).
void cp_ScanLineVoted(uint16_t index, uint32_t type, int16_t level);
void cp_ScanLineSignal(uint16_t index, int16_t level);
void cp_ScanLineNoSignal(uint16_t index, int16_t level);
void cp_ScanLineVotedDsp(uint16_t index, uint32_t type);
void cp_ScanLineSignalDsp(uint16_t index);
void cp_ScanLineNoSignalDsp(uint16_t index);
void cp_ScanLineRate();
void cp_ScanLineVoteTime(bool start);
void cp_ScanLineChannelTime(uint32_t mark);
void cp_ScanLineCount(uint16_t n);
void cp_ScanLineReferenceTime();
void cp_ScanLineReferenceClear();
void cp_ScanLineIgnored();
void cp_ScanLineRanking();
void cp_VoteSystemLineWrite();
void cp_ScanLinesConfigure(TaskMessage* m);     // 0x1855
void cp_ScanLinePeriodRestart(TaskMessage* m);  // 0x1021

// The switches the vote machines read.
bool cp_ScanLineMemberOn();
bool cp_ScanLinePeriodicOn();
bool cp_ScanLineRateOn();

// For tests: everything off and no device (the timer went with the test's
// kernel).
void cp_ScanLinesTestReset();
