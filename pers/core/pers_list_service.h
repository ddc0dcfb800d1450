// The list service: a client (the user interface, or a device on another
// node) browses the radio's lists by messages to the PERS task: open a list
// of a kind, fetch items page by page, select or update an item, close it.
// The lists themselves are the list slots and the kind table
// (ui/lists/list_slots.h, ui/lists/list_kinds.h); this is the request side.
// Requests arrive through the hub's operating handler.
//
// Requests (offsets from the message start; 8 the requesting node, 9 its
// port, 12 the slot byte unless said otherwise):
//   id      reads  fields
//   0x1C50  26     word 12 kind; 16 option; word 20 argument; u16 24 value
//   0x1C52  52     word 16 start (the move's origin: 0 the current item,
//                  1 the first, 2 the last); s16 20 the move's count; word
//                  24 (echoed); u16 28 number wanted; 30 option (0: the
//                  client is in sync); 31 echo; 32 search length (0 clears
//                  the search), 33..47 search text; 48 search mode (1
//                  letters, 0 keypad keys). The search settles, the move
//                  runs, then a page of the items wanted from the current
//                  item on is read; the list's current item stays.
//   0x1C54  13     closes the requester's own slot
//   0x1C56  20     u16 14 item index; word 16 (a launcher list, kind 58:
//                  the request goes to api_LauncherSelect, its u16 14 a
//                  step from the cursor, and the launchers answer)
//   0x1C57  20     u16 14 item index; word 16 value; u16 18
// A request shorter than what it reads is logged and dropped. A slot byte of
// 20 or more, or a slot not held by the requesting node (and port, for the
// operations by reference), is logged: a fetch is answered with no items, a
// select with "not found", a close or an update is ignored. An open while
// all 20 slots are in use is refused (slot 255), as is a kind the kind table
// does not hold.
//
// Replies, heap messages of kind 126 to the PERS task, address (requesting
// node, requesting port, local node, local port):
//   0x1C51  28   12 ok; 13 slot (255 refused); word 16 kind; word 20 initial
//                position; word 24 item count
//   0x1C53  272  12 slot; 13 echo; word 16 start; u16 20 the count asked;
//                s16 22 the steps moved; word 24; 28 option byte; u16 30 item
//                count (at most 5); 32.. the items, 48 bytes each (0 icon;
//                1 flags: bit 0 first, 1 last, 2 current; 2 text length;
//                3..39 text; u32 40 value; u32 44 second value)
//   0x1C58  28   12 slot; 13 = 1 when word 24 is 0; 14 the activation's value;
//                word 16 the slot's kind; word 20 0; word 24 1 when more
//                items follow the selected one (or the item was missed)
//   0x1C1F  16   12 slot; 13 the item's flag byte
// Example: an open of kind 43 from (5, 3) on node 1 port 0 is refused:
//   00 1C 1C 51 00 00 00 7E | 05 03 01 00 | 00 FF 00 00 | 00 00 00 2B |
//   00 00 00 00 | 00 00 00 00
// A list provider event is 12 bytes: the request's head with the event id,
// then the request's bytes 8 and 9; it goes to every open list
// (ui_ListSlotsOnEvent), whose changes reach their clients as 0x1C55.
//
// PERS task only; the completions of the list slots run there too.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "ui/lists/list_slots.h"

constexpr uint16_t LIST_MSG_OPEN = 0x1C50;
constexpr uint16_t LIST_MSG_OPEN_REPLY = 0x1C51;
constexpr uint16_t LIST_MSG_ITEMS = 0x1C52;
constexpr uint16_t LIST_MSG_ITEMS_REPLY = 0x1C53;
constexpr uint16_t LIST_MSG_CLOSE = MSG_ID_LIST_CLOSE;
constexpr uint16_t LIST_MSG_SELECT = 0x1C56;
constexpr uint16_t LIST_MSG_UPDATE = MSG_ID_LIST_UPDATE;  // layout: messages/pers.h
constexpr uint16_t LIST_MSG_RESULT = 0x1C58;
constexpr uint16_t LIST_MSG_ITEM_FLAG = 0x1C1F;
constexpr uint16_t LIST_EVENT_SELECTED = 0x284B;
constexpr uint16_t LIST_EVENT_GENERIC_SELECTED = 0x284C;
constexpr uint32_t LIST_ITEMS_MAX = 5;
constexpr uint8_t LIST_SLOT_NONE = 255;

// The list service's start: every slot inactive, the channel view reset,
// the change notices' re-attach step registered.
void list_ServiceInit();
// Adds the search filter and the kind's filters to the slot, then rescans it.
void pers_ListAttachFilters(const ListRef* ref, ListDone done, void* user);

void list_OpenRequest(TaskMessage* m);
void list_ItemsRequest(TaskMessage* m);
void list_CloseRequest(TaskMessage* m);
void list_SelectRequest(TaskMessage* m);
void list_UpdateRequest(TaskMessage* m);

void list_PostOpenReply(uint8_t node, uint8_t port, uint8_t ok, uint8_t slot, uint32_t kind, uint32_t position,
                        uint32_t count);
void list_PostResult(uint8_t node, uint8_t port, uint8_t slot, uint8_t value, uint32_t kind, uint32_t more);

enum : uint32_t {
  PERS_LOG_LIST_SHORT = 9240,        // a list request shorter than it reads (id, size)
  PERS_LOG_LIST_SLOT_RANGE = 9241,   // a slot byte of 20 or more (id, slot)
  PERS_LOG_LIST_NOT_HELD = 9242,     // a slot not held by the requesting node (id, slot << 8 | node)
  PERS_LOG_LIST_EXCESS = 9243,       // more items wanted than a reply carries (wanted, 5)
  PERS_LOG_LIST_MISS = 9244,         // a move that missed its item (kind, index)
  PERS_LOG_LIST_UNEXPECTED = 9245,   // a select or update of an unexpected kind (id, kind)
};
