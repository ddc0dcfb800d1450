// The query command q of the serial command protocol and the delivery of
// received data records.
//
// q (0-5 payload characters; the row writes the idle marker after success):
// empty or selector '0' answers frame m "54103.06" (e.g. "m0854103.069A").
// Otherwise the first character selects:
//   1  PERS running (else 6): the waiting received record (whole frame)
//   3  v "00" + platform name (<= 31), ".", v "01" + identity text, ".",
//      v "02" + "%04u,%04u" of the codeplug instance versions 1 and 0
//   4  n + the radio serial number in decimal
//   5  a console command by its typed number (47, 63, 64, 318, 319, 411;
//      else 3) through the sidata dispatch, one at a time (5); a line the
//      console does not parse answers 6. Its values come back as j frames
//      "%03u%d" (the number's last three digits, the signed value), each
//      followed by "."; a failed final status is the error frame "2" + status
//   6  L 1 with location reporting on and the GPS receiver in use: PERS
//      0x2820 {kind 1}; L other than 1: 3; else 6
//   7  request on (L 1 or '0'; 5 when already on) 0x1CDB {0}; '1' off {1};
//      '2' {2}; other 3; L above 2: 3
//   8  L 2 (else 3): q frames by key: '0' all of 0801, 0805, 0807, 0808, 0802,
//      0803, 0806 in this order; '1'..'8' one of them ('4' answers 1, 0806
//      unreadable 3); other 6
//   9  '1' event report 39 (packet data status); '2' q "0"; '0' 1; other 6
//   a  c + the fault log's record count (6 when it cannot be read)
//   b  f "0" in the platform's test state, else "1"
//   c  L 1: PERS event 0x281D; else 3
//   d  q "0D" + channel kind (C1-C4, T1, T2, T4) + sub-type digit
//   2, e, f and others: 3
// Keys: 0801 own unit id; 0802, 0803 trunking status values A, B; 0805 the
// unit alias (<= 8 characters, may be empty); 0806 field 0x1DF06; 0807 field
// 0x1EC03 dotted (most significant byte first); 0808 the last address of
// 0x1CF7 dotted.
//
// Messages built here (big-endian, own address where named):
//   0x2820  16  3 1 own-node own-port  u32 1 at 12
//   0x1CDB  16  3 1 own-node 1         u32 value at 12
//   0x281D  12  own-node own-port own-node own-port
//   0x2C0B  16  -                      u32 console number at 8, i32 value at 12
//   0x2C0C  20  -                      u32 number at 8, u32 status at 12, u8 error at 16
// The tunnel's reply messages carry the number and the whole 32-bit value,
// so they take 16 and 20 bytes.
//
// Received data record (scp_DataRecordSend): the first buffer when it holds
// more than 3 characters, else the second; 2 or fewer characters is no data
// ("s002D" and the line end). A length that does not parse or is above 128
// drops the record without output. Otherwise the record gets its checksum
// and goes out whole (wholeFrame, or field 0x1092B clear) or as its payload
// alone, then the line end. The buffer is released in every case.
//
// Task: PERS.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "core/msg.h"
#include "serial_cmd/scp_session.h"
#include "messages/pers.h"

uint32_t scp_CmdQuery(ScpSession* session, uint16_t length, const char* payload);  // q

void scp_DataRecordSend(ScpSession* session, bool wholeFrame);
// After report 30 (0x2C55) and activity-4 call reports: with a session in
// line mode, the short-data path mode on and data-link status reports on
// (0x1091B), the waiting record (payload alone unless 0x1092B), then the
// idle marker unless 0x1092B.
void scp_DataArrived(ScpSession* session, const TaskMessage* m);
// The translator's rows for 0x2C0B and 0x2C0C.
void scp_ConsoleTunnelReport(ScpSession* session, const TaskMessage* m);
// The console reply hook while a tunnelled command runs.
void scp_ConsoleReplyHook(ConsoleReply* reply);
void scp_QueryListRequestClear();  // 0x1CDD: selector 7's request flag

constexpr uint16_t SCP_MSG_TUNNEL_VALUE = MSG_ID_TUNNEL_VALUE;
constexpr uint16_t SCP_MSG_TUNNEL_END = MSG_ID_TUNNEL_END;
constexpr uint32_t SCP_TUNNEL_VALUES_MAX = 5;
// A tunnelled console command that has not sent its final reply by then is
// ended: its hook removed, 0x2C0C with SCP_TUNNEL_TIMEOUT_STATUS and the error
// flag, so the error frame "201" and the idle marker reach the device and q5
// is free again. The slowest of the six on the simulator answers within
// 40 ms (a DSP round trip); 2000 ms leaves fifty times that.
constexpr uint32_t SCP_TUNNEL_SUPERVISION_MS = 2000;
constexpr uint32_t SCP_TUNNEL_TIMEOUT_STATUS = 1;  // the console's "still pending"

enum : uint32_t {
  SCP_LOG_TUNNEL_VALUES = 17112,  // a tunnelled reply with more than 5 values was cut (count, number)
};

// Test support.
struct ScpQueryState {
  uint8_t tunnel_pending;
  uint32_t tunnel_number;
  uint8_t list_request;  // selector 7
};
const ScpQueryState* scp_QueryState();
void scp_QueryTestReset();
