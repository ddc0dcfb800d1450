// The 20 list slots of the PERS task's list service. A slot binds a list
// provider (an object that walks one data source item by item through its
// ListProviderOps) to the client that opened the list, and adds what every
// list needs: the bounds (first and last acceptable item), wrapping, filters,
// a type-to-find search, moves by a signed count, pages of display items and
// the change notice 0x1C55 when the data behind the list changes.
//
// Positions are the provider's opaque 32-bit values; equal positions are the
// same item. A slot's acceptable items are those every filter accepts while
// the slot is not in its no-match state; first and last bound them.
//
// Operations by slot index check the client (ui_ListSlotCheckClient: a fatal
// stop, for the list service's own misuse only); operations by ListRef treat a
// reference to an inactive or foreign slot as gone: a synchronous one does
// nothing, an asynchronous one reports not moved, 0 steps or 0 items.
//
// Asynchronous steps run as deferred calls to the PERS task; each call tries
// at most 50 items and then waits until the system is idle before it goes
// on, so a long hidden stretch never holds the task. Every step (synchronous
// or not) gives up after 2000 rejected items in a row with a fault-log entry
// and no item: a stored ring that never reaches its end cannot hang the task.
//
// Change notice 0x1C55 (16 bytes, kind 0x7E, to the PERS task):
//   u16 0 size 16; u16 2 0x1C55; u32 4 0x7E; 8 client node; 9 client port;
//   10 local node; 11 local port; 12 slot; 13..15 zero
//   e.g. 00 10 1C 55 00 00 00 7E | 05 03 01 00 | 02 00 00 00
//
// PERS task only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint8_t LIST_SLOT_COUNT = 20;
constexpr uint8_t LIST_SLOT_GONE = 255;
constexpr uint32_t LIST_SEARCH_CHARS = 15;  // the search text field; 14 characters are kept
constexpr uint32_t LIST_ITEM_TEXT = 37;     // a page item's text field
constexpr uint32_t LIST_ITEM_TEXT_MAX = 35; // of which the provider fills this many bytes with the terminator
constexpr uint32_t LIST_STEP_BUDGET = 50;   // items an asynchronous step tries per deferred call
constexpr uint32_t LIST_WALK_LIMIT = 2000;  // rejected items (or ring links) one walk may pass
constexpr uint16_t LIST_MSG_CHANGED = MSG_ID_LIST_CHANGED;  // layout: messages/pers.h
constexpr uint32_t LIST_NOTICE_KIND = 0x7E;

enum : uint32_t {
  UI_LOG_LIST_ORIGIN = 11380,       // an unknown move origin (slot, origin): no move
  UI_LOG_LIST_ITEM = 11381,         // GetItem failed in a page fill or a search (slot, position)
  UI_LOG_LIST_PAGE_SIZE = 11382,    // a mode-1 page of negative size (slot, size): no item
  UI_LOG_LIST_WALK = 11383,         // a walk passed 2000 items without an end (slot or 0xFF, position)
  UI_LOG_LIST_FULL = 11384,         // an open while all 20 slots are in use (node, kind)
  UI_LOG_LIST_FOREIGN = 11385,      // a request naming another client's or an inactive slot (slot, node)
};

// The operation table of a provider kind (always these 12, in this order).
struct ListProviderOps {
  uint32_t (*HandleEvent)(TaskMessage* event, void** provider);  // may be null
  bool (*IsEmpty)(void* provider);
  uint32_t (*GetPos)(void* provider);
  void (*SetPos)(void* provider, uint32_t position);
  void (*First)(void* provider);
  void (*Last)(void* provider);
  uint32_t (*Prev)(void* provider);
  uint32_t (*Next)(void* provider);
  uint32_t (*GetItem)(void* provider, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                      uint8_t* is_last, uint32_t* value);
  bool (*IsCurrent)(void* provider);
  void (*GetValue)(void* provider, uint32_t* out);  // may be null
  void (*Destroy)(void* provider);
};

struct ListFilterOps {
  bool (*Accept)(void* object);
  void (*Release)(void* object);  // may be null
};

struct ListFilterNode {
  ListFilterNode* next;
  void* object;
  const ListFilterOps* ops;
};

struct ListSlot {
  uint8_t node, port;
  uint32_t kind;
  uint16_t parameter;
  void* provider;
  const ListProviderOps* ops;
  uint8_t wrap, active, no_match;
  uint32_t first, last;
  ListFilterNode* filters;  // newest first
  char search[LIST_SEARCH_CHARS + 1];
  uint8_t search_mode;  // 1: letters, case folded; 0: keypad keys
  uint8_t in_sync;
};

// The reference by which a request names its slot; on the wire 12 bytes:
// 0 slot, 4..7 kind (big-endian), 8 client node, 9 client port.
struct ListRef {
  uint8_t slot;
  uint32_t kind;
  uint8_t node, port;
};
constexpr uint32_t LIST_REF_BYTES = 12;
ListRef ui_ListRefDecode(const uint8_t* wire);
void ui_ListRefEncode(const ListRef& ref, uint8_t* wire);

// One display item of a page, 48 bytes as the 0x1C53 reply carries them
// (values big-endian on the wire; ui_ListPageItemEncode writes them).
struct ListPageItem {
  uint8_t icon;
  uint8_t flags;  // bit 0 first acceptable item, bit 1 last, bit 2 current
  uint8_t length;
  char text[LIST_ITEM_TEXT];
  uint32_t value;
  uint32_t second;
};
static_assert(offsetof(ListPageItem, text) == 3 && offsetof(ListPageItem, value) == 40 &&
              offsetof(ListPageItem, second) == 44 && sizeof(ListPageItem) == 48);
constexpr uint8_t LIST_ITEM_FIRST = 1, LIST_ITEM_LAST = 2, LIST_ITEM_CURRENT = 4;
void ui_ListPageItemEncode(const ListPageItem& item, uint8_t* wire);

// ---- Slot management (slot index 0..19; a larger index is fatal) ----

void ui_ListSlotsInit();
// 1 with the lowest inactive slot in *slot_out (255 while searching); 0
// with 255 when all 20 are in use: a fault-log entry, the caller refuses.
uint32_t ui_ListSlotAllocate(uint16_t parameter, uint32_t kind, uint8_t node, uint8_t port, uint8_t* slot_out);
void ui_ListSlotBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap, void* provider,
                     const ListProviderOps* ops);
void ui_ListSlotCheckClient(uint8_t slot, uint8_t node);
void ui_ListSlotRelease(uint8_t slot, uint8_t node, uint8_t port);
void ui_ListSlotDestroy(uint8_t slot, uint8_t node, uint8_t port);
uint32_t ui_ListSlotKind(uint8_t slot);        // 255 inactive or beyond 19
uint16_t ui_ListSlotParameter(uint8_t slot);   // 0xFFFF inactive
bool ui_ListSlotActive(uint8_t slot);
void* ui_ListSlotProvider(uint8_t slot, uint8_t node, uint8_t port);
ListSlot* ui_ListSlotFind(const ListRef* ref);  // null when gone
bool ui_ListSlotExists(const ListRef* ref);
uint32_t ui_ListSlotPosition(uint8_t slot, uint8_t node, uint8_t port);
void ui_ListSlotSetPosition(uint8_t slot, uint8_t node, uint8_t port, uint32_t position);
uint16_t ui_ListSlotIndex(const ListRef* ref);  // 1-based; 1 when gone
void ui_ListSlotSetInSync(uint8_t slot, uint8_t node, uint8_t port, uint8_t in_sync);
uint8_t ui_ListSlotInSync(uint8_t slot, uint8_t node, uint8_t port);
// The active slot belongs to that node (the non-fatal form of the check).
bool ui_ListSlotHeldBy(uint8_t slot, uint8_t node);
// The slot itself, for tests and the kind table (null beyond 19).
ListSlot* ui_ListSlotAt(uint8_t slot);
// Tests: destroys every open list and marks all slots inactive, as at start.
void ui_ListSlotsTestReset();

// ---- Helpers the list service needs of a real slot ----

// A forward step from the current item finds no acceptable item (the
// position is kept either way).
bool ui_ListSlotAtEnd(uint8_t slot, uint8_t node, uint8_t port);
// Acceptable items from first to last (0 in the no-match state).
uint32_t ui_ListSlotCount(uint8_t slot);
// The current item's icon byte (GetItem); false when GetItem fails.
bool ui_ListItemFlag(uint8_t slot, uint8_t* flag);
// The current item's text (at most size - 1 characters and a zero).
void ui_ListItemText(uint8_t slot, char* text, uint32_t size);
// The 1-based number of the current item (ui_ListSlotIndex of the slot).
uint32_t ui_ListInitialPosition(uint8_t slot);

// ---- Filters and search ----

using ListDone = void (*)(void* user);
void ui_ListSlotAddFilter(const ListRef* ref, const ListFilterOps* ops, void* object);
void ui_ListSlotAddSearch(const ListRef* ref);
// Releases every filter of the slot (calling each Release).
void ui_ListSlotRemoveFilters(ListSlot* slot);
// A search request: the reference, the text length (0 clears), the text (15
// characters) and the mode. done(user) runs once the search has settled.
struct ListSearchRequest {
  ListRef ref;
  uint8_t length;
  char text[LIST_SEARCH_CHARS];
  uint8_t mode;
  ListDone done;
  void* user;
};
void ui_ListSlotSetSearch(ListSearchRequest* request);
void ui_ListSlotRescan(const ListRef* ref, uint8_t keep_current_or_first, uint8_t narrow, ListDone done, void* user);
void ui_ListSlotRescanAll(const ListRef* ref, ListDone done, void* user);
// The keypad key that produces c, as the search of mode 0 compares it
// (ui/lists/record_lists.cpp).
char ui_ListKeyOfChar(char c);

// ---- Moves and pages ----

int16_t ui_ListSlotMove(uint8_t slot, uint8_t node, uint8_t port, uint8_t origin, int16_t count, uint8_t stop_at_start);
using ListMoveDone = void (*)(void* user, int16_t steps);
void ui_ListSlotMoveAsync(const ListRef* ref, uint8_t origin, int16_t count, uint8_t stop_at_start,
                          ListMoveDone done, void* user);
struct ListPageRequest;
using ListPageDone = void (*)(ListPageRequest* request, uint16_t filled);
struct ListPageRequest {
  ListRef ref;
  int16_t size;
  uint8_t mode;  // 0 from the current item on, 1 a page ending at it
  ListPageItem* items;  // size items
  ListPageDone done;
  void* user;
};
void ui_ListSlotFillPage(ListPageRequest* request);

// ---- Change notification ----

// The step that re-attaches a slot's filters and rescans it (the list
// service's, registered at its start); done(user) runs once it has settled.
using ListAttachFn = void (*)(const ListRef* ref, ListDone done, void* user);
void ui_ListSlotsSetAttach(ListAttachFn attach);
void ui_ListSlotsOnEvent(TaskMessage* event);
// The data behind every open list of the kind changed (a provider's own
// state, not an event message): each such slot is rescanned and its client
// gets the change notice, as for an event its provider reports.
void ui_ListSlotsKindChanged(uint32_t kind);
// The event notice: every event offered to the slots, as it arrives. At
// start-up the module's own, which does nothing; a test that watches the
// events puts its own in (null: the own again; the test reset keeps it);
// the one before is returned.
using ListEventNoticeFn = void (*)(const TaskMessage* event);
ListEventNoticeFn ui_ListSlotsEventNoticeOwn();
ListEventNoticeFn ui_ListSlotsEventNoticeTestSet(ListEventNoticeFn fn);
