// The extension command w: a two-digit decimal group G, a two-digit decimal
// sub-command S and the group's data D. Groups: 0 remote switches, 1
// voting, 2 and 3 the packet data tests, 4 P25 diagnostics
// (p25_diagnostics.h), 5 trunking timers, 6 keys and levels, 8 NMEA input,
// 10 event statistics, 11 the Bluetooth console tunnel. Every w answers 1
// until setting 0 of f switched w reports on.
//
// Replies of the groups are w frames starting with G and S. Examples:
//   G 10 S 5 for group 2 (no events): "w" "1000002000"
//   G 10 S 6 event 3 of group 1: "w" "1001001003" + the record's sixth,
//     fifth, fourth and third words as four hex digits each (26 characters)
//   G 11 reply code 0x0C, word 0x1F5, status 1, text "0CAB": "w" "1112F501AB"
//
// Messages sent (big-endian, after the 8-byte head):
//   0x1CE7  20 bytes  address 4,1,4,1; u32 switch; u32 value     (G 0)
//   0x1CE5  20 bytes  address 4,1,4,1; u32 kind; u16 value       (G 0)
//   0x1855  24 bytes  to CP: u32 kind; u8 on; 3 zero; u32 value; u32 port (G 1)
//   0x1CDB  16 bytes  address node,1,node,1; u32 value           (G 6 S 1)
//   0x1D4C  20 bytes  address node,port,node,port; u32 4; u32 key id (G 6 S 2)
//   0x1CB9  28 bytes  address 3,1,node,port; u32 a; u32 b; u32 c; u8 level;
//                     u8 0; s16 step                              (G 6 S 3-7)
// and the 12-byte events 0x2C56 / 0x2C57 (own address twice).
//
// Tasks: PERS; the Bluetooth reply comes back from BLUETOOTH_MAIN as a
// posted copy.
#pragma once

#include <cstdint>

#include "radio_hw/iotxrx_receiver_stats.h"
#include "serial_cmd/scp_session.h"

using ScpStatsGroupOps = StatsGroupOps;

constexpr uint32_t SCP_EXT_STATS_LINE = 74;   // characters of one listing line
constexpr uint32_t SCP_EXT_BT_FIELD = 20;     // characters of a Bluetooth field
constexpr uint32_t SCP_EXT_BT_CODE_MAX = 17;  // highest Bluetooth reply code
constexpr uint32_t SCP_EXT_KEY_TABLE = 103;   // key translation: values 0..102

// Log line codes (aux words in brackets).
enum : uint32_t {
  SCP_LOG_EXT_KEY_REFUSED = 17115,  // a key value with no key (value, 0)
  SCP_LOG_EXT_BT_CODE = 17116,      // a Bluetooth reply whose code is not 0-17, dropped (code, length)
};

// The extension command (letter w).
uint32_t scp_CmdExtension(ScpSession* session, uint16_t length, const char* payload);

uint32_t scp_ExtRemoteSwitches(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
uint32_t scp_ExtVoting(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
uint32_t scp_ExtTrunkingTimers(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
uint32_t scp_ExtKeysAndLevels(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
uint32_t scp_ExtNmeaInput(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
uint32_t scp_ExtStatistics(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
uint32_t scp_ExtBluetooth(ScpSession* session, uint32_t sub, uint16_t length, const char* data);

// The Bluetooth console's output function for G 11 (any task): the reply
// goes to PERS as a copy, where it becomes a w frame while w reports are on
// and its text is longer than 5 characters; a reply code that does not read
// as 0-17 is logged and dropped.
struct BtConsoleOutput;
void scp_ExtBluetoothReply(const BtConsoleOutput* output);

// G 6 S 2: the key id of a value (0 when the value has none).
uint8_t scp_KeyIdOf(uint32_t value);

// The statistics groups (1 receiver, 2 push-to-talk); null for others.
const ScpStatsGroupOps* scp_StatsGroup(uint32_t group);

// Test support: forget that NMEA input started; put a group in place of the
// receiver's statistics (null restores them).
void scp_ExtensionTestReset();
void scp_StatsGroupTestOverride(const ScpStatsGroupOps* ops);
