#include "ui/lists/list_cursor.h"

#include <cstdio>
#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint32_t kText = 0x14900;
constexpr uint32_t kIcon = 0x14901;
constexpr uint32_t kNext = 0x14902;
constexpr uint32_t kPrev = 0x14903;
constexpr uint32_t kValue = 0x14904;
constexpr uint32_t kIndexWalk = 0xFF;  // the slot field of a walk log entry that is not a slot's

ListCursor* C(void* c) { return static_cast<ListCursor*>(c); }

// A field of an entry; 0 (no entry) while the codeplug is closed or has no
// such entry (0xFFFF: no current channel): lists stay open across
// programming, and a client's request must not stop the radio.
uint32_t Read(uint32_t id, uint16_t record, uint32_t bits) {
  if (!db_IsInstanceOpen(1) || !db_FieldExists(nullptr, id, record)) return 0;
  const uint32_t v = db_ReadField(nullptr, id, record, 0, 32, 0, 0);
  return bits >= 32 ? v : v & ((1u << bits) - 1);
}

bool OnExtra(const ListCursor* c) { return (c->position & LIST_CURSOR_EXTRA) != 0; }

void Clear(char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first, uint8_t* is_last,
           uint32_t* value) {
  if (max_len != 0) text[0] = 0;
  *len = 0;
  *icon = 0;
  *is_first = 0;
  *is_last = 0;
  *value = 0;
}

}  // namespace

uint16_t ui_ListEntryPrev(uint16_t entry) { return static_cast<uint16_t>(Read(kPrev, entry, 16)); }
uint16_t ui_ListEntryNext(uint16_t entry) { return static_cast<uint16_t>(Read(kNext, entry, 16)); }

ListCursor* ui_ListCursorNew() {
  auto* c = static_cast<ListCursor*>(sys_Malloc(sizeof(ListCursor)));
  std::memset(c, 0, sizeof *c);
  return c;
}

void ui_ListCursorInit(ListCursor* c, uint16_t first, uint16_t start) {
  c->has_extra = 0;
  c->extra_value = 0;
  if (first == 0) {
    c->position = c->first = c->last = 0;
    return;
  }
  c->first = first;
  c->last = ui_ListEntryPrev(first);
  c->position = start < first ? first : start > c->last ? c->last : start;
}

void ui_ListCursorSetExtra(ListCursor* c, uint32_t value) {
  c->extra_value = value;
  c->has_extra = 1;
  if (c->position == c->first) c->position |= LIST_CURSOR_EXTRA;
}

bool ui_ListCursorIsEmpty(void* c) { return C(c)->position == 0 && !C(c)->has_extra; }
uint32_t ui_ListCursorGet(void* c) { return C(c)->position; }
void ui_ListCursorSet(void* c, uint32_t position) { C(c)->position = static_cast<uint16_t>(position); }

void ui_ListCursorFirst(void* c) {
  C(c)->position = static_cast<uint16_t>(C(c)->first | (C(c)->has_extra ? LIST_CURSOR_EXTRA : 0));
}

void ui_ListCursorLast(void* c) {
  C(c)->position = C(c)->last == 0 && C(c)->has_extra ? LIST_CURSOR_EXTRA : C(c)->last;
}

uint32_t ui_ListCursorPrev(void* p) {
  ListCursor* c = C(p);
  if (OnExtra(c)) return 0;
  if (c->position != c->first) {
    c->position = ui_ListEntryPrev(c->position);
    return 1;
  }
  if (!c->has_extra) return 0;
  c->position |= LIST_CURSOR_EXTRA;
  return 1;
}

uint32_t ui_ListCursorNext(void* p) {
  ListCursor* c = C(p);
  if (OnExtra(c)) {
    c->position = c->first;
    return 1;
  }
  if (c->position == c->last) return 0;
  c->position = ui_ListEntryNext(c->position);
  return 1;
}

uint32_t ui_ListCursorItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                           uint8_t* is_last, uint32_t* value) {
  const ListCursor* c = C(p);
  Clear(text, max_len, len, icon, is_first, is_last, value);
  if (OnExtra(c)) {
    *is_first = 1;
    *is_last = c->first == 0 ? 1 : 0;
    *value = c->extra_value;
    return 1;
  }
  if (c->position == 0 || !db_IsInstanceOpen(1)) return 0;
  if (max_len != 0) {
    const uint16_t n = db_ReadString(nullptr, kText, c->position, static_cast<uint16_t>(max_len - 1), 0, text, 0);
    text[n] = 0;
    *len = static_cast<uint8_t>(n);
  }
  *is_first = c->position == c->first && !c->has_extra ? 1 : 0;
  *is_last = c->position == c->last ? 1 : 0;
  *icon = static_cast<uint8_t>(Read(kIcon, c->position, 8));
  return 1;
}

uint32_t ui_ListCursorItemNumbered(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon,
                                   uint8_t* is_first, uint8_t* is_last, uint32_t* value) {
  if (ui_ListCursorItem(p, text, max_len, len, icon, is_first, is_last, value) == 0) return 0;
  if (OnExtra(C(p)) || max_len == 0) return 1;
  const int n = snprintf(text, max_len, "%hd", static_cast<short>(ui_ZoneChannelNumber(C(p))));
  *len = static_cast<uint8_t>(n < 0 ? 0 : n >= max_len ? max_len - 1 : n);
  return 1;
}

void ui_ListCursorDestroy(void* c) { sys_Free(c); }

bool ui_ListCursorIsExtra(const ListCursor* c) { return OnExtra(c); }

uint16_t ui_ListCursorValue(const ListCursor* c) {
  if (OnExtra(c) || c->position == 0) return 0xFFFF;
  return static_cast<uint16_t>(Read(kValue, c->position, 16));
}

uint8_t ui_ListCursorIcon(const ListCursor* c) {
  if (OnExtra(c) || c->position == 0) return 0;
  return static_cast<uint8_t>(Read(kIcon, c->position, 8));
}

uint16_t ui_ListCursorIndex(const ListCursor* c) {
  if (OnExtra(c)) return 0;
  uint16_t p = c->position;
  for (uint16_t n = 0; n < LIST_WALK_LIMIT; n++) {
    if (p == c->first) return n;
    if (p == 0) break;
    p = ui_ListEntryPrev(p);
  }
  // A stored ring that does not lead back to its first entry.
  log_Error(UI_LOG_LIST_WALK, HAL_HERE(), kIndexWalk, c->position);
  return 0;
}
