// Lists of zone-list records (table 0x110) and of their members: kinds 19,
// 27 and 28 (every zone-list record), kind 20 (the zone-channel entries of
// table 0x107 that may join a record's members) and kinds 21 to 25 (the
// members of a record), with the zone-prefixed item text they share and the
// keypad key map of the type-to-find search.
//
// A record's member ring is in table 0x112: 0x11019 of the record names the
// first member; each member's 0x11201 is the zone-channel entry it names,
// 0x11202 the next member, 0x11204 a flag, 0x11205 the skip flag. A record
// designates up to three members by the pairs 0x11007/0x11016 (first),
// 0x11008/0x11017 (second) and 0x1100A/0x11018 (third): a mode and the
// designated zone-channel entry.
//
// Codeplug content is outside input: a record, entry or member that names
// a record beyond its table is logged and leaves the list (or the member
// array) empty; a ring that disagrees with its member count or never comes
// back to its first member is cut at the count and at 2000 links (logged).
//
// Information requests (heap messages to the PERS task):
//   0x2821, 12 bytes (kind 27): 8 client node; 9 client port; u16 10 record
//     e.g. 00 0C 28 21 00 00 00 7E | 05 03 00 02
//   0x1CB0, 20 bytes, kind 0x7E (kinds 20 to 24): 8..11 client node, client
//     port, local node, local port; u32 12 zero; u16 16 the zone-channel
//     entry; u16 18 the record
//     e.g. 00 14 1C B0 00 00 00 7E | 05 03 01 00 | 00 00 00 00 | 00 04 00 01
//
// PERS task only.
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "ui/lists/list_cursor.h"
#include "ui/lists/list_slots.h"
#include "messages/pers.h"

enum : uint32_t {
  UI_LOG_RECORD_RANGE = 11410,      // a record above the candidate (300) or member (299) limit (record, kind)
  UI_LOG_RECORD_READ = 11411,       // a record named by the codeplug is beyond its table (field, record)
  UI_LOG_MEMBER_OVERFLOW = 11412,   // a member ring longer than its count or not closed (record, count)
  UI_LOG_CANDIDATE_NO_STATE = 11413,  // a kind-20 walk without its state (operation, 0)
  UI_LOG_RECORD_NUMBER = 11414,     // a failed read of the channel number (entry, 0)
};

constexpr uint16_t RECORD_LIST_NONE = 0xFFFF;
constexpr uint16_t MEMBER_LIST_NONE = 255;
constexpr uint16_t LIST_MSG_RECORD_INFO = MSG_ID_RECORD_INFO;  // layout: messages/pers.h
constexpr uint16_t LIST_MSG_MEMBERSHIP = 0x1CB0;
constexpr uint16_t LIST_EVENT_MEMBERS_CHANGED = MSG_ID_LIST_MEMBER_RESULT;

// One element of a record's member array.
struct MemberEntry {
  uint16_t entry;   // the zone-channel entry
  uint16_t member;  // the first member naming it
  uint8_t count;    // members naming it
};

// The item text: the name alone while table 0x108 holds at most one zone;
// else the zone's letters ("?" for 0, A..Z for 1..26, AA.. from 27), a colon,
// a blank and the name; cut to size - 1 characters.
void ui_ZonePrefixedName(const char* name, uint16_t zone, char* out, uint8_t size);

// The member array of a record (a heap block the caller frees with
// sys_Free) and its length in *count; null with 0 when there is none.
MemberEntry* ui_RecordMembers(uint16_t record, uint16_t* count);

void* ui_RecordListNew(uint16_t start);
void* ui_CandidateListNew(uint8_t wrap, uint16_t record);
void* ui_MemberListNew(uint8_t wrap, uint16_t record, uint32_t sub_kind);

// The information requests above; the activations of the kind table send
// them for the current item (kind 27; kind 20; kinds 21 to 24).
uint32_t ui_RecordInfoSend(void* provider, uint8_t node, uint8_t port);
void ui_MembershipRequestSend(uint16_t entry, uint16_t record, uint8_t node, uint8_t port);
uint32_t ui_CandidateActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_MemberActivate(void* provider, uint8_t node, uint8_t port);

extern const ListProviderOps kRecordListOps;     // kinds 19, 27, 28
extern const ListProviderOps kCandidateListOps;  // kind 20
extern const ListProviderOps kMemberListOps;     // kinds 21 to 25
extern const ListFilterOps kRecordNotHiddenFilter;      // 0x11002 is not 1
extern const ListFilterOps kRecordConfiguredZoneFilter;  // kind 27: configured and of the current zone
extern const ListFilterOps kRecordCurrentZoneFilter;     // kind 28
extern const ListFilterOps kCandidateNotMemberFilter;
extern const ListFilterOps kCandidateCompatibleFilter;
extern const ListFilterOps kMemberKind21Filter;

// ---- Walks the list kinds share ----

// A walk over consecutive positions first..last (the record, member, key-set,
// text and store lists begin with one): Prev fails at first, Next at last.
struct ListIndexWalk {
  uint16_t position, first, last;
};
uint32_t ui_ListIndexGet(void* walk);
void ui_ListIndexFirst(void* walk);
void ui_ListIndexLast(void* walk);
uint32_t ui_ListIndexPrev(void* walk);
uint32_t ui_ListIndexNext(void* walk);

// A ring cursor that knows its list kind (the activations check it) and the
// open request's parameter (in the cursor).
struct ListKindCursor {
  ListCursor c;  // first: the cursor operations work on it
  uint8_t kind;
};
ListKindCursor* ui_ListKindCursorNew(uint8_t kind, uint16_t first, uint16_t start, uint16_t parameter);

// ---- Reads the list kinds share (codeplug instance 1; each stops the radio
// when the instance is not open) ----

// A field of a record named by the codeplug or a peer: false, logged
// (UI_LOG_RECORD_READ) and *out 0 when the record is beyond its table.
bool ui_ListField(uint32_t id, uint16_t record, uint32_t bits, uint32_t* out);
// The same for a 16-bit value, dflt when the record is beyond its table.
uint16_t ui_ListField16(uint32_t id, uint16_t record, uint16_t dflt);
// Records of the table of id.
uint16_t ui_ListTableCount(uint32_t id);
// The text (0x14900) of a list entry, at most size - 1 characters and a zero;
// its length (0 for no entry or one beyond the table).
uint8_t ui_ListEntryName(uint16_t entry, char* text, uint8_t size);
// The type (0x14901) and the value (0x14904) of a list entry; 0 for record 0
// and one beyond the table.
uint8_t ui_ListEntryType(uint16_t entry);
uint16_t ui_ListEntryValue(uint16_t entry);
