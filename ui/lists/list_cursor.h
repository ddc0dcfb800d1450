// The codeplug-ring cursor: the provider of lists stored as rings of list
// entries in table 0x149 (instance 1). A record is one entry: 0x14900 its
// text, 0x14901 its icon or entry type, 0x14902 the next and 0x14903 the
// previous entry, 0x14904 its value (normally a record of another table).
// Record 0 is no entry. The entry a list's owner names is its first entry;
// the previous entry of the first is the last.
//
// A cursor may carry an extra item before its first entry (position bit 15
// set); a cursor on a ring of none with an extra item shows that item alone
// at position 0x8000.
//
// PERS task only. While codeplug instance 1 is not open every entry reads
// as none (an item fails, a link leads to record 0).
#pragma once

#include <cstdint>

#include "ui/lists/list_slots.h"

constexpr uint16_t LIST_CURSOR_EXTRA = 0x8000;

struct ListCursor {
  uint16_t position;
  uint16_t first;
  uint16_t last;
  uint8_t has_extra;
  uint32_t extra_value;
  uint16_t parameter;  // the open request's parameter, for the kinds that keep it
};

ListCursor* ui_ListCursorNew();
void ui_ListCursorInit(ListCursor* c, uint16_t first, uint16_t start);
void ui_ListCursorSetExtra(ListCursor* c, uint32_t value);

// The provider operations 1 to 8 and 11 (the provider is the cursor).
bool ui_ListCursorIsEmpty(void* c);
uint32_t ui_ListCursorGet(void* c);
void ui_ListCursorSet(void* c, uint32_t position);
void ui_ListCursorFirst(void* c);
void ui_ListCursorLast(void* c);
uint32_t ui_ListCursorPrev(void* c);
uint32_t ui_ListCursorNext(void* c);
uint32_t ui_ListCursorItem(void* c, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                           uint8_t* is_last, uint32_t* value);
// As Item, with the number of the object the entry stands for ("%hd", read
// by ui_ZoneChannelNumber) as its text.
uint32_t ui_ListCursorItemNumbered(void* c, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon,
                                   uint8_t* is_first, uint8_t* is_last, uint32_t* value);
void ui_ListCursorDestroy(void* c);

bool ui_ListCursorIsExtra(const ListCursor* c);
// 0x14904 of the current entry; 0xFFFF on the extra item or no entry.
uint16_t ui_ListCursorValue(const ListCursor* c);
// 0x14901 of the current entry; 0 on the extra item or no entry.
uint8_t ui_ListCursorIcon(const ListCursor* c);
// Previous links from the current entry back to the first (the extra item
// counts as the first); a ring not closed within 2000 links is logged and
// counts 0.
uint16_t ui_ListCursorIndex(const ListCursor* c);

// The 0x14903 (previous) and 0x14902 (next) links of an entry record.
uint16_t ui_ListEntryPrev(uint16_t entry);
uint16_t ui_ListEntryNext(uint16_t entry);
