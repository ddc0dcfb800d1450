// The list slots and list providers the list service of the PERS task runs
// against. Not built yet: stand-ins with their final names (each marked
// PLACEHOLDER) behind one test-settable fake of the 20 slots, so that the
// list service's roads run: a slot has its kind, value, client, option, item
// count and position; a bound slot's provider is the slot itself; the
// completions of filter, seek and fetch run at once unless a test holds them.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

constexpr uint32_t UI_LIST_SLOTS = 20;
constexpr uint32_t UI_LIST_ITEM_BYTES = 48;
constexpr uint32_t UI_LIST_TEXT_BYTES = 161;  // an item's text as read for a list reply

struct ListProviderOps;  // the provider's operation table (HandleEvent .. Destroy)

// A list kind's data source and provider class, from its open operation.
struct UiListSource {
  void* provider;
  const ListProviderOps* ops;
};

// The item job of a fetch: the slot, its kind, the requester and the first
// 52 bytes of the items request (filter text length at 32, text 33..47).
constexpr uint32_t UI_LIST_JOB_REQUEST_BYTES = 52;
struct UiListItemJob {
  uint8_t slot;
  uint32_t kind;
  uint8_t node, port;
  uint8_t request[UI_LIST_JOB_REQUEST_BYTES];
};
// A fetch: the job, the item buffer (wanted x 48 bytes), the completion, the
// seek result, the number wanted and the number fetched.
struct UiListFetch;
using UiListFetchDone = void (*)(UiListFetch* fetch);
struct UiListFetch {
  UiListItemJob job;
  uint8_t* items;
  UiListFetchDone done;
  uint16_t seek_result;
  uint16_t wanted;
  uint16_t fetched;
};
using UiListJobDone = void (*)(UiListItemJob* job);
using UiListSeekDone = void (*)(void* context, uint16_t result);

bool ui_ListSlotAllocate(uint16_t value, uint32_t kind, uint8_t node, uint8_t port, uint8_t* slot);
void ui_ListSlotRelease(uint8_t slot, uint8_t node);
bool ui_ListKindOpenDirect(uint8_t slot, const TaskMessage* request);  // false: refused
UiListSource ui_ListKindOpen(uint32_t kind, uint32_t argument);
void ui_ListSlotBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t option, void* provider,
                     const ListProviderOps* ops);
// The provider chain of a slot completed for its kind (the class tables).
void ui_ListClassComplete(uint8_t slot, uint32_t kind);
uint32_t ui_ListSlotCount(uint8_t slot);
uint32_t ui_ListInitialPosition(uint16_t value);
// The slot's active flag, kind and provider (0 and null for a closed slot).
bool ui_ListSlotActive(uint8_t slot);
uint32_t ui_ListSlotKind(uint8_t slot);
void* ui_ListSlotProvider(uint8_t slot);
// True when the active slot belongs to that node; ui_ListSlotCheckClient is
// the fatal form of the same test.
bool ui_ListSlotHeldBy(uint8_t slot, uint8_t node);
void ui_ListSlotCheckClient(uint8_t slot, uint8_t node);
void ui_ListSlotSetOption(uint8_t slot, uint8_t node, uint8_t port, uint8_t flag);
void ui_ListSlotApplyFilter(UiListItemJob* job, UiListJobDone done);
void ui_ListSlotSeek(uint8_t slot, uint32_t start, uint16_t count, uint32_t type, UiListSeekDone done,
                     void* context);
void ui_ListSlotFetch(UiListFetch* fetch);
// Origin 0 current, 1 first, 2 last; true when the requested item was reached.
bool ui_ListSlotMove(uint8_t slot, uint8_t node, uint8_t port, uint32_t origin, uint32_t count, bool stop_at_start);
uint32_t ui_ListSlotPosition(uint8_t slot, uint8_t node);
void ui_ListSlotSetPosition(uint8_t slot, uint8_t node, uint32_t position);
bool ui_ListSlotAtEnd(uint8_t slot, uint8_t node, uint8_t port);
void ui_ListSlotClose(uint8_t slot, uint8_t node, uint8_t port);
uint32_t ui_ListKindSelect(uint8_t slot, const TaskMessage* request);
void ui_ListKindUpdate(uint8_t slot, const TaskMessage* request);
uint32_t ui_ListSelectGeneric(void* provider, uint8_t node, uint8_t port);
void ui_ListUpdateGeneric(void* provider, uint8_t slot, uint32_t value, uint8_t node, uint8_t port);
bool ui_ListItemFlag(void* provider, uint8_t* flag);
// The current item's text (at most size - 1 characters and a zero).
void ui_ListItemText(void* provider, char* text, uint32_t size);
// The zone-channel entry last set on the list cursor (0xFFFF none).
uint16_t ui_CursorEntryGet();

// Test support: the fake slots and what the stand-ins were asked.
struct UiListSlotsFakeSlot {
  bool active;
  uint32_t kind;
  uint16_t value;
  uint8_t node, port, option;
  uint32_t count, position;
  uint8_t flag;  // every item's flag byte
};
struct UiListSlotsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  UiListSlotsFakeSlot slots[UI_LIST_SLOTS];
  uint32_t free_slots = UI_LIST_SLOTS;  // allocation fails past this many active slots
  uint32_t items = 8;                    // item count of a newly opened slot
  uint32_t initial_position = 0;         // ui_ListInitialPosition
  bool refuse_direct;                    // ui_ListKindOpenDirect refuses
  uint32_t select_value = 0x55;          // ui_ListKindSelect, ui_ListSelectGeneric
  uint16_t cursor_entry = 0xFFFF;        // ui_CursorEntryGet
  bool hold;                             // completions wait for ui_ListSlotsFakeRunHeld
};
UiListSlotsFake* ui_ListSlotsFake();
void ui_ListSlotsFakeReset();
void ui_ListSlotsFakeRunHeld();  // runs the completions held so far
