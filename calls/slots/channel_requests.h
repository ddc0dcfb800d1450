// Channel and zone requests: turns a selection named by zone and number into
// a request message to the PERS task, where the call request manager takes
// it. A selection names either a zone-channel entry (table 0x107): the
// channel request 0x2800; or a zone-list record (table 0x110): the zone list
// request 0x1CA9. A request by position uses the zone's remembered entry
// (cp/network/zone_memory.h) instead of the number. Table 0x1DA maps a
// (zone, key) pair to a number (sorted on 0x1DA00, then 0x1DA03, then
// 0x1DA01; 0x1DA02 the number).
//
// Messages (big-endian; bytes 0-7 the task message head):
//   0x2800  20, PERS, by copy: 8 requester node, 9 port, u16 0 at 10, u32
//           zone-channel entry at 12, byte request flag at 16, byte 17 (1
//           when the value at 18 is given), u16 value at 18 (0xFFFF none)
//           e.g. entry 5 from node 4 port 2, flag 1, no value:
//           00 14 28 00 00 00 00 28 04 02 00 00 00 00 00 05 01 00 FF FF
//   0x1CA9  20, PERS, heap-built (kind 0x7E): 8 requester node, 9 port, 10
//           own node, 11 own port, u16 zone-list record at 12, 14-15 unused,
//           u32 1 at 16
//   0x1C7E  as read here: 8 requester node, 9 port, u32 type at 12 (0 by
//           number, 2 by table 0x1DA), u16 at 16, u16 at 18
//   0x1C80  the refusal (pers_PostTrunkReply1C80): kind 14 (mapped) for a
//           selection that names nothing, 13 while a request slot is active
//
// The table 0x1DA tracker keeps the key of the last 0x1C7E type 2 (0 none),
// so the user interface can repeat it in another zone.
//
// PERS task (the user interface's and serial commands' calls reach it there).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t CALL_MSG_CHANNEL_REQUEST = MSG_ID_CHANNEL_REQUEST;  // layout: messages/pers.h
constexpr uint16_t CALL_MSG_ZONE_LIST_REQUEST = MSG_ID_ZONE_LIST_REQUEST;

enum : uint32_t {
  CALL_LOG_ZONE_BOTH = 104,  // a zone and number name a channel and a zone list (entry, list): the channel wins
};

void call_PostChannelRequest(uint32_t entry, uint8_t node, uint8_t port, uint8_t b17, uint16_t b18, uint8_t b16);
void call_PostZoneListRequest(uint16_t record, uint8_t node, uint8_t port);
// True when a request was sent.
bool call_RequestByPosition(uint16_t zone, uint16_t number, bool byPosition, uint8_t node, uint8_t port);
bool call_RequestZoneItem(uint32_t zone, uint16_t number, bool byPosition, uint8_t node, uint8_t port);
// Selects the channel or zone list of a number in a zone (0: the zone of the
// current session's channel entry) for the requester at node and port, as
// the zone item requests above do; the last argument is the caller's flag
// and selects nothing. Nonzero when a selection request went out; 0 for a
// number above 16 bits, no such item, no current zone or a closed codeplug.
uint32_t call_SelectChannel(uint32_t zone, uint32_t channel, uint32_t node, uint32_t port, uint32_t flag);
// 0x1C7E type 0, with the zone the user interface shows.
void call_RequestByNumber(TaskMessage* m, uint16_t currentZone);
// 0x1C7E type 2, with the zone the user interface shows.
void call_OnTable1DARequest(TaskMessage* m, uint16_t currentZone);
void call_RequestByTable1DA(uint8_t node, uint8_t port, uint16_t key, uint16_t zone, bool byPosition);
// Repeats the last type-2 key in zone; false when there is none.
bool call_RepeatTable1DARequest(uint8_t node, uint8_t port, uint16_t zone);

// Tests: forgets the remembered key.
void call_ChannelRequestsTestReset();
