// Stored short messages: two persistent lists of received texts, their ids,
// the view report the user interface shows a message by, the view/delete/
// mark requests of other tasks and nodes, and the two list providers the
// list service binds to list kinds 60 (list B) and 61 (list A).
//
// List B (30 entries, persistent variable 79) takes every received message;
// list A (10 entries, variable 80) holds what its variable holds: it is
// loaded, shown, viewed and deleted like B but nothing here adds to it.
// Entries are kept oldest first; index 0 is the oldest. Ids are not stored:
// at start the entries are numbered 1..n in storage order, and each list
// then hands out last id + 1 (0 becomes 1), skipping ids in use.
//
// Persistent layout of one entry (176 bytes, big-endian; the variable holds
// the whole entry array, capacity x 176 bytes, unused entries included):
//   OFFSET SIZE FIELD
//   0      164  text, up to 160 characters and a zero; first byte 0: unused
//   164    4    time of receipt, seconds since 1970; 0xFFFFFFFF unknown
//   168    4    party: unit or group id of the other party, 0 none
//   172    2    channel index the message was received on
//   174    1    flags: bit 0 group message, bit 1 read mark, bit 2 second mark
//   175    1    spare
// Example: "Hi" from unit 0x1234 on channel 5 at 0x5F5E1000, unread:
//   'H' 'i' 00 .. 00 | 5F 5E 10 00 | 00 00 12 34 | 00 05 | 00 | 00
// A text read from a variable is cut at byte 163 whether or not it holds a
// zero, so a damaged entry reads as at most 163 characters.
//
// After each change the whole array is written in one update session and
// the list's changed event (B 0x2C5B, A 0x2C5C) goes to the PERS task.
//
// Message view report 0x1D5C, 388 bytes, copy to the PERS task, address
// {local node, 2, local node, 2}:
//   OFFSET SIZE FIELD
//   12     4    kind: 0 new message, 1 newest unread, 2 entry of B, 3 of A
//   16     2    id
//   18     1    1
//   19     1    unread count of list B (kinds 0 and 1), else 0
//   20     1    1 for kinds 0 and 1, else 0
//   24     4    2 for a group message, else 1
//   28     2    text length
//   30     161  text
//   192    1+45 sender text (kinds 0..2): the party formatted for the channel
//   280    1+45 party text (kind 3): the group alias of a group message, else
//               the party formatted for the channel
//   368    3    time of receipt: hour, minute, second
//   372    8    date of receipt: day, month 1..12, u16 years since 2000,
//               u32 weekday (0 Sunday)
//   380    1    1 when the time is known
//   382    2    channel index
//   384    2    the channel's network value (0 without a network)
//   386    2    group messages: the channel's group list value, else 0
// Example: kind 0, id 1, one unread, unit text "Hi" at an unknown time on
// channel 5: 01 84 1D 5C 00 00 00 00 | n 02 n 02 | 00 00 00 00 | 00 01 01 01 |
//   01 00 00 00 | 00 00 00 01 | 00 02 'H' 'i' 00 ..
//
// Request 0x1D67 (from offset 12): u32 kind, u32 value, u16 id at 20.
// Reply 0x1D68, 24 bytes, heap: bytes 8, 9 = the request's bytes 10, 11;
// then local node and port; 12 u32 kind; 16 u32 value; 20 u8 done.
//
// Ownership: call_StoreReceivedMessage takes the text (a sys_Malloc block,
// NUL-terminated) from the caller; it is freed on the PERS task once copied,
// and at most 160 characters of it are kept. Everything else copies.
//
// PERS task, except call_StoreReceivedMessage (any task: it only posts).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

constexpr uint32_t MSGLIST_TEXT_BYTES = 164;
constexpr uint32_t MSGLIST_TEXT_MAX = 160;       // characters kept of a received text
constexpr uint32_t MSGLIST_STORED_TEXT_MAX = 163;  // characters read of a stored text
constexpr uint32_t MSGLIST_ENTRY_BYTES = 176;
constexpr uint16_t MSGLIST_B_CAPACITY = 30;
constexpr uint16_t MSGLIST_A_CAPACITY = 10;
constexpr uint16_t MSGLIST_B_VARIABLE = 79;
constexpr uint16_t MSGLIST_A_VARIABLE = 80;
constexpr uint16_t MSGLIST_NO_INDEX = 0xFFFF;
constexpr uint16_t MSGLIST_NO_CHANNEL = 0xFFFF;
constexpr uint32_t MSGLIST_TIME_UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t MSGLIST_PARTY_TEXT_ROOM = 45;
constexpr uint32_t MSGLIST_ITEM_PARTY_MAX = 15;  // party characters of a list item

// The layouts: messages/uimmi_engine.h (0x1D5C, 0x1D68), messages/pers.h.
enum : uint16_t {
  MSGLIST_MSG_VIEW = MSG_ID_MESSAGE_VIEW,
  MSGLIST_MSG_REQUEST = MSG_ID_MESSAGE_LIST_REQUEST,
  MSGLIST_MSG_REPLY = MSG_ID_MESSAGE_LIST_REPLY,
  MSGLIST_EVENT_B_CHANGED = MSG_ID_STORED_LIST_B_CHANGED,
  MSGLIST_EVENT_A_CHANGED = MSG_ID_STORED_LIST_A_CHANGED,
};
constexpr uint16_t MSGLIST_VIEW_BYTES = MESSAGE_VIEW_BYTES;
constexpr uint16_t MSGLIST_REPLY_BYTES = MESSAGE_LIST_REPLY_BYTES;
constexpr uint16_t MSGLIST_REQUEST_BYTES = MESSAGE_LIST_REQUEST_NEEDS;  // what a 0x1D67 must hold

enum : uint8_t {
  MSGLIST_FLAG_GROUP = 1,
  MSGLIST_FLAG_READ = 2,
  MSGLIST_FLAG_SECOND = 4,
};

enum : uint32_t {
  MSGLIST_VIEW_NEW = 0,
  MSGLIST_VIEW_UNREAD = 1,
  MSGLIST_VIEW_B = 2,
  MSGLIST_VIEW_A = 3,
};

enum : uint32_t {
  CALL_LOG_MSGLIST_UNSAVED = 8241,  // a list change not saved: no update session (variable, count)
  CALL_LOG_MSGLIST_SHORT = 8242,    // a 0x1D67 shorter than it reads (size, 22)
};

struct StoredMessage {
  char text[MSGLIST_TEXT_BYTES];  // zero-terminated; first byte 0: unused
  uint32_t time;                  // seconds since 1970, MSGLIST_TIME_UNKNOWN
  uint32_t party;                 // 0 none
  uint16_t channel;
  uint8_t flags;                  // MSGLIST_FLAG_*
  uint8_t spare;
};
static_assert(sizeof(StoredMessage) == MSGLIST_ENTRY_BYTES);

struct MessageList {
  uint16_t capacity;
  StoredMessage* entries;  // capacity entries, oldest first
  uint16_t* ids;           // the id of each entry, 0 for an unused one
  uint16_t count;
  uint16_t lastId;
  uint32_t variable;       // persistent variable number
  uint16_t changedEvent;
};

MessageList* call_MessageListB();
MessageList* call_MessageListA();

// PERS start: both lists from their variables (a list whose variable holds
// no stored value starts empty), ids renumbered.
void msglist_Init();

// Any task: hands a received text to the PERS task (see Ownership), where it
// becomes a new list B entry and, unless the configuration override flag is
// set, is reported as a view of kind 0.
void call_StoreReceivedMessage(char* text, uint32_t party, uint32_t unused, uint8_t group, uint32_t time,
                               uint16_t channel);

uint16_t call_MessageListAdd(MessageList* list, const StoredMessage* message);  // the new id
uint8_t call_MessageListDelete(MessageList* list, uint16_t index);              // 1 when deleted
uint8_t call_MessageListDeleteById(MessageList* list, uint16_t id);
uint8_t call_MessageListFind(const MessageList* list, uint16_t id, uint16_t* index);  // 1 found
// ORs bits into the list B entry's flags and saves; nothing for an unknown id.
void call_MessageListMark(uint16_t id, uint8_t bits);
// List B entries with neither mark; *id the newest of them (untouched when none).
uint16_t call_MessageListUnread(uint16_t* id);

// One entry as a caller sees it; an index beyond the count gives an empty
// text, zeros and channel MSGLIST_NO_CHANNEL.
struct StoredMessageView {
  char text[MSGLIST_STORED_TEXT_MAX + 1];
  uint32_t party;
  uint8_t flags;
  uint16_t channel;
  uint32_t time;
  uint16_t id;
};
void call_MessageListGetB(uint16_t index, StoredMessageView* out);
void call_MessageListGetA(uint16_t index, StoredMessageView* out);

// Sends 0x1D5C for the id: kinds 0 and 1 and 2 from list B, 3 from list A.
// 1 when sent; an unknown id sends nothing.
uint8_t call_PostMessageView(uint32_t kind, uint16_t id);

// PERS message 0x1D67: kind 0 view (value 0 list B, 1 list A; no reply once
// sent), 1 delete by id (value 0 B, 1 A: done 1 even for an unknown id), 3
// mark read, 4 second mark (values 0; no reply), 5 view the newest unread.
// Every other case replies done 0.
void msglist_OnMsg1D67(TaskMessage* request);

// ---- List providers (kinds 60: list B, 61: list A) ---------------------------

struct MessageListProvider {
  MessageList* list;
  uint16_t position;  // display item, 0 the newest
  uint16_t first;     // 0
  uint16_t last;      // count - 1 (0 when empty)
  uint16_t count;
};
// A new provider of the kind (heap; the slot's destroy frees it) with its
// cursor at the newest item; any other kind is fatal.
MessageListProvider* call_MessageListProvider(uint32_t kind);
// 1 moved, 0 at the end.
uint8_t call_MessageListProviderNext(MessageListProvider* provider);
uint8_t call_MessageListProviderPrev(MessageListProvider* provider);
// The list's changed event: count and last again, the position kept in range.
void call_MessageListProviderRefresh(MessageListProvider* provider);
// Display item i (entry count - 1 - i): its text (party text, a new line and
// the message text, or the message text alone; list B's message text at
// most half of size), and its word: the id in bits 0..15, the flags from bit
// 16 (group; list A: 8 without a party, 0x10 with a party and a time not 0;
// list B: 4 when read). first/last tell whether the item is the first or the
// last. An item beyond the count gives word 0 and an empty text.
struct MessageListItem {
  uint32_t word;
  bool first;
  bool last;
};
MessageListItem call_MessageListItem(const MessageListProvider* provider, uint16_t item, char* text, uint32_t size);
// The list service's update operations of kinds 60 and 61: nothing changes.
void msglist_Update60(uint16_t item);
void msglist_Update61(uint16_t item);

// The list service's open of kinds 60 (list B) and 61 (list A): a cursor of
// the slot's own (heap; the slot's Destroy frees it) at the newest item,
// bound to the slot with the kind's operations. Items: the display text of
// call_MessageListItem, its flags byte (word bits 16..23) as the icon, the
// item word as the value and the id as the second value. The list's changed
// event (0x2C5B / 0x2C5C) refreshes the cursor and reports a change. False
// for any other kind (nothing bound).
bool call_ActivityListBind(uint8_t slot, uint32_t kind, uint8_t node, uint8_t port, uint8_t wrap);

// Test support: both lists empty, nothing loaded.
void msglist_TestReset();
