// The remote control session on the serial command port: an attached
// controller drives the radio as a remote transceiver with its own command
// set of uppercase letters, acknowledgements and event frames. Started by
// setting 0 of f with value 0, ended by its E command. While it is active,
// PERS messages of the protocol's classes come here instead of the report
// translator, and the line-mode frames and the idle marker are not sent.
//
// Frame (every output of the session, written directly to the port):
//   type character ('+' acknowledgement or report, '-' refusal, 'M' status,
//   'Q' query answer, 'V' received data), the data length as two uppercase
//   hex digits, the data, two hex digits of the two's complement of the
//   8-bit sum of the characters before them, "\r". No prefix, no transmit
//   space test, no CRLF option.
// Example: the acknowledgement of E is "+01E2F\r"; a refused A "-03" ...
//
// A remote line has the same layout: letter, two hex length digits L (the
// line length minus 5), L payload characters, two checksum digits. Results:
// 0 sends '+' and the letter; others '-' with two decimal digits and the
// letter (01 unknown letter, 02 checksum, 03 format, 05 busy, 06 not
// allowed, 07 outside the permitted bands).
//
// Messages sent (big-endian after the 8-byte head):
//   0x1C80  28 bytes  PERS: address 4,1,node,port; u32 4 at 20; rest 0
//   0x180D  CP: u32 value, u8 0            0x180E/0x180F  CP: u32 CTCSS
//   0x1810  CP: u32 d0, u32 step, u32 d2    0x1811/0x1812  CP: u32 DCS
//   0x1814  CP: u8 flag at 8, u8 length at 9, the text at 12 (12 bytes)
//   0x1832  CP: u8 level, u8 255, u32 0 at 12
//   0x185B  CP: 11 bytes at 8               0x185C  CP: 20 bytes (see UZL)
//   0x185D  CP: u8                          0x185E  CP: 36 bytes (see UZF)
//   0x186B  CP: u32
//   0x2801, 0x2808  PERS 16 bytes: address 3,1,node,port; u16 index; u16 v
//   0x2816-0x2819, 0x2838, 0x1C71  PERS 12/16 bytes with their value
//   events 0x2845-0x284A: 12 bytes, address 3,1,3,1
//
// Tasks: PERS. The UY timer, the RF owner call-back, the link records and
// the received-data call-back only post here.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "serial_cmd/scp_session.h"

constexpr uint32_t SCP_REMOTE_LINE_BUFFER = 66;
constexpr uint32_t SCP_REMOTE_SYMBOLS_MAX = 13;
constexpr uint32_t SCP_REMOTE_KEY_RECORDS = 132;
constexpr uint32_t SCP_REMOTE_UY_DEFAULT_MS = 1000;
constexpr uint32_t SCP_REMOTE_UY_MIN_MS = 500;
constexpr uint32_t SCP_REMOTE_SESSION_PRIORITY = 4;
constexpr uint32_t SCP_REMOTE_STATUS_CATEGORY = 17;

// Codeplug fields read by the session.
constexpr uint32_t SCP_FIELD_MONITOR_LIST = 0x11902;  // 8 bits per entry
constexpr uint32_t SCP_FIELD_CHANNEL_TX = 0x1050F;    // 32 bits per channel, Hz
constexpr uint32_t SCP_FIELD_CHANNEL_RX = 0x10510;    // 32 bits per channel, Hz
constexpr uint32_t SCP_FIELD_CHANNEL_MONITOR = 0x10511;  // 16 bits per channel
constexpr uint32_t SCP_FIELD_NO_SUBAUDIBLE = 0x10521;    // 1 bit per channel
constexpr uint32_t SCP_FIELD_CHANNEL_NETWORK = 0x10518;
constexpr uint32_t SCP_FIELD_TALKGROUP_ID = 0x1CA02;     // 16 bits per talkgroup
constexpr uint32_t SCP_FIELD_LIST_ID = 0x1DE01;

// Log line codes (aux words in brackets).
enum : uint32_t {
  SCP_LOG_REMOTE_SYMBOLS = 17119,  // a received block above 13 symbols: the rest not reported (count, 13)
  SCP_LOG_REMOTE_SESSION = 17120,  // a radio session operation of the remote session (operation, handle)
};

// The session's radio record (84 bytes in the firmware).
struct ScpRemoteRadio {
  uint32_t rx_hz;
  uint32_t tx_hz;
  uint32_t rx_ctcss;
  uint32_t tx_ctcss;
  uint32_t rx_dcs;
  uint32_t tx_dcs;
  uint32_t monitor_mode;
  uint32_t number_mode;
  uint32_t k_code;
  uint32_t k_flag;
  uint32_t i_mode;
  uint32_t n_digit;
  uint32_t j_level;
  uint32_t exclusive;
  uint32_t channel;
  uint32_t session;
  uint32_t max_hz;
  uint32_t min_hz;
  uint8_t busy;
  uint8_t ctcss_allowed;
  uint8_t dcs_allowed;
  uint8_t test_allowed;
  uint8_t exclusive_allowed;
  uint8_t monitor_allowed;
  uint8_t rx_set;
  uint8_t tx_set;
  uint8_t band13;
  uint8_t started;
};
struct ScpRemoteText {
  uint32_t length;
  char text[9];
};

void scp_RemoteStart(ScpSession* session);
// A line starting with an uppercase letter, without its CR.
void scp_RemoteLine(ScpSession* session, uint16_t length, const char* line);
void scp_RemoteEvent(const TaskMessage* m);
// The radio session opened for the remote session was granted (PERS 0x0C35).
void scp_RemoteReady();
// Any task: a 36-byte link record {u8 type, u32 time, u16, u16, u8 length,
// data} goes to PERS as a UZC report.
void scp_PostUzcReport(const void* record36);
void scp_RemoteSend(char type, uint16_t length, const char* data);
// The received-data call-back (CP task): a record {u32 count (host order),
// up to 13 symbol values}, copied to PERS; above the I mode's count the
// symbols go out as a V frame (the first 13; the rest are logged).
void scp_RemoteSymbolsPost(const uint8_t* record);

// Test support.
ScpRemoteRadio* scp_RemoteRadio();  // null while no session
uint8_t scp_RemoteReportsEnabled();
