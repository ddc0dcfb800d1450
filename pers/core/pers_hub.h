// The PERS hub: the second road through the PERS task beside the mode
// handlers. pers_TaskMessage hands it the messages of the classes 0x0400,
// 0x1C00, 0x2000, 0x2400 and 0x2C00, which it runs through four steps in
// order:
//   1. the console and serial-link pre-handler (pers_HubPreHandler: 0x2400 to
//      the console transport, every other id to pers_HubPreDispatch);
//   2. the channel information step (pers_ChannelInfoRequest), unless the
//      caller's flag is set;
//   3. the PERS system messages (pers_SysMessage);
//   4. the handler of the hub mode: 0 the start-up handler, 1 and 2 the
//      restricted handler, 3..6 the operating handler alone. A hub mode above
//      6 cannot be set; finding one is a broken invariant (fatal).
// The hub mode (0..6) is the hub's own state, apart from PersMode; it leaves
// 0 only through 0x1C6A while it is 0 (pers_HubModeStartup).
//
// Messages answered here (offsets from the message start, big-endian; reply
// address: requester node, requester port, local node, local port):
//
// 0x1C7D identity reply, 88 bytes, heap message (kind 126) to PERS:
//   OFFSET SIZE FIELD
//   8      1    node of the query's sender (byte 8 of 0x1C7C)
//   9      1    port of the query's sender (byte 9 of 0x1C7C)
//   10     1    local node
//   11     1    byte 9 of 0x1C7C again
//   12     4    query kind (word 12 of 0x1C7C)
//   16     1    1 when the reply carries a value of its kind
//   17     1    text length
//   18     32   text, NUL-terminated (at most 31 characters)
//   50     2    0
//   84     4    radio serial number (kind 4 only)
// Example: kind 0 from node 9 port 2 on node 8, platform "KR":
//   00 58 1C 7D 00 00 00 7E | 09 02 08 02 | 00 00 00 00 | 01 02 'K' 'R' 00 ..
// By kind: 0 the platform name, 3 the instance name, 5 codeplug text 0x12212,
// 9 text 0x11537 of the tracked network (only when one is tracked), 11 text
// 0x1220B (10 characters), all with flag 1; 1, 2 and 12 flag 1 without text;
// 4 the serial number at 84, flag 0; the others flag 0. Kinds 0..3 and above
// 11 are answered only to another node (the node table's own queries are
// local).
//
// 0x2828 channel record, 196 bytes, copy to PERS: address; 12 u16 channel;
// 14 byte 0; 20 u32 value; 24..32 the text at 189..197 of the query (9
// bytes, up to a NUL); 33..193 the text at 28..188 of the query (161 bytes,
// up to a NUL); 194 byte flag.
//
// 0x1C48 channel reply, 116 bytes, copy to PERS: address; 12 u32 1; 16 u32
// result (1 found, 5 not found); 20 u32 sub-code (0, or 6); 28 byte length,
// 29..73 alias text (room 45); 76 u32 value; 80 byte length, 81..115 value
// text (room 35). Texts are NUL-terminated in their room; a longer text is
// cut to room - 1 with that length.
//
// 0x1C71 after 0x1C6E, 28 bytes, heap message to PERS: address (local, 0,
// local, 0); 12 u32 4; 16 byte 30 of 0x1C6E; 20 u32 3; 24, 25 bytes 0.
//
// Input from other nodes and accessories: every row checks the message holds
// what it reads (else logged and dropped); a request that reads the codeplug
// while instance 1 is closed is logged and not answered (a radio in service
// mode with a damaged codeplug must keep running); a channel or network
// index that names no record gives an empty text and value 0.
//
// Everything runs on the PERS task; the power-down request timer's expiry
// only posts to it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint32_t PERS_HUB_MODE_COUNT = 7;

constexpr uint16_t PERS_MSG_IDENTITY_QUERY = 0x1C7C;
constexpr uint16_t PERS_MSG_IDENTITY_REPLY = 0x1C7D;
constexpr uint16_t PERS_MSG_CHANNEL_QUERY = MSG_ID_CHANNEL_QUERY;  // layout: messages/pers.h
constexpr uint16_t PERS_MSG_CHANNEL_RECORD = 0x2828;
constexpr uint16_t PERS_MSG_CHANNEL_REPLY = 0x1C48;  // layout: pers/core/service_result.h
constexpr uint16_t PERS_MSG_ZONE_CONTROL = MSG_ID_HEAD_REPORT;  // layout: messages/pers.h
constexpr uint16_t PERS_MSG_ZONE_CONTROL_DONE = 0x1C71;

constexpr uint32_t PERS_IDENTITY_REPLY_BYTES = 88;
constexpr uint32_t PERS_CHANNEL_QUERY_BYTES = CHANNEL_QUERY_NEEDS;  // what the query reads
constexpr uint32_t PERS_CHANNEL_RECORD_BYTES = 196;
constexpr uint32_t PERS_CHANNEL_RECORD_AT_CHANNEL = 12;  // u16
constexpr uint32_t PERS_CHANNEL_RECORD_AT_ROUTE = 14;    // u8 0: the call services take it, else the sequencer
constexpr uint32_t PERS_CHANNEL_RECORD_AT_VALUE = 20;    // u32
constexpr uint32_t PERS_CHANNEL_RECORD_AT_SHORT = 24;    // 9 bytes
constexpr uint32_t PERS_CHANNEL_RECORD_AT_LONG = 33;     // 161 bytes
constexpr uint32_t PERS_CHANNEL_RECORD_AT_FLAG = 194;    // u8
static_assert(PERS_CHANNEL_RECORD_AT_SHORT + 9 == PERS_CHANNEL_RECORD_AT_LONG &&
              PERS_CHANNEL_RECORD_AT_LONG + 161 == PERS_CHANNEL_RECORD_AT_FLAG &&
              PERS_CHANNEL_RECORD_AT_FLAG + 2 == PERS_CHANNEL_RECORD_BYTES);
constexpr uint32_t PERS_CHANNEL_REPLY_BYTES = 116;

// Result and sub-code of 0x1C48.
constexpr uint32_t PERS_CHANNEL_FOUND = 1;
constexpr uint32_t PERS_CHANNEL_NOT_FOUND = 5;
constexpr uint32_t PERS_CHANNEL_SUB_NOT_FOUND = 6;

// The wait of the power-down request after 0x0402 (ms).
constexpr uint32_t PERS_HUB_POWER_DOWN_MS = 3000;

enum : uint32_t {
  PERS_LOG_HUB_DB_CLOSED = 9150,     // a codeplug-reading request with instance 1 closed (id, kind)
  PERS_LOG_CHANNEL_KIND_ZERO = 9151, // a channel query of kind 0 (channel, 0)
  PERS_LOG_HUB_NO_RECORD = 9152,     // an index that names no record (field or table id, index)
};

// Resets the hub record (hub mode 0, flag 0) and creates the power-down
// request timer once; its expiry posts pers_PostPowerDownRequest(2) to the
// PERS task. Run by the PERS start-up.
void pers_HubStart();
void pers_Hub(TaskMessage* m, uint32_t flag);
void pers_HubModeSet(uint32_t mode);  // fatal (mode, 7) above 6
uint32_t pers_HubMode();
uint8_t pers_HubFlag();
// 0x2C32's step (the system messages): sets the hub flag.
void pers_HubFlagSet();
// The power-down request timer, for 0x0402's step: running, and a start
// (one-shot, ms). An expiry posted before a later start is dropped.
bool pers_HubPowerDownTimerRunning();
void pers_HubPowerDownTimerStart(uint32_t ms);

void pers_HubPreDispatch(TaskMessage* m);
void pers_HubOperating(TaskMessage* m);
// Sends 0x1C48 to the PERS task. text: the value text when value is 0 (null
// or longer than its room allowed).
void pers_PostChannelReply(uint32_t code, uint32_t subcode, uint32_t value, uint16_t network, uint8_t flag,
                           const char* text, uint8_t node, uint8_t port);
