#include "ui/ui_list_slots.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "core/fatal.h"
#include "core/standin_calls.h"
#include "core/text.h"
#include "platform/hal/hal.h"

namespace {

UiListSlotsFake g;
std::vector<std::function<void()>> g_held;

void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string N(uint32_t v) { return std::to_string(v); }

UiListSlotsFakeSlot* Slot(uint8_t slot) { return slot < UI_LIST_SLOTS ? &g.slots[slot] : nullptr; }
// A bound slot's provider is its fake slot.
UiListSlotsFakeSlot* Provider(void* provider) { return static_cast<UiListSlotsFakeSlot*>(provider); }

void Complete(std::function<void()> fn) {
  if (g.hold) {
    g_held.push_back(std::move(fn));
    return;
  }
  fn();
}

}  // namespace

UiListSlotsFake* ui_ListSlotsFake() { return &g; }
void ui_ListSlotsFakeReset() {
  g = {};
  g_held.clear();
}
void ui_ListSlotsFakeRunHeld() {
  auto held = std::move(g_held);
  g_held.clear();
  for (auto& fn : held) fn();
}

bool ui_ListSlotAllocate(uint16_t value, uint32_t kind, uint8_t node, uint8_t port, uint8_t* slot) {
  PLACEHOLDER("ui_ListSlotAllocate");
  Record("ui_ListSlotAllocate " + N(value) + " " + N(kind) + " " + N(node) + " " + N(port));
  uint32_t used = 0;
  for (const auto& s : g.slots) used += s.active ? 1 : 0;
  if (used >= g.free_slots) return false;
  for (uint8_t i = 0; i < UI_LIST_SLOTS; i++) {
    if (g.slots[i].active) continue;
    g.slots[i] = {true, kind, value, node, port, 0, g.items, 0, 0};
    *slot = i;
    return true;
  }
  return false;
}

void ui_ListSlotRelease(uint8_t slot, uint8_t node) {
  PLACEHOLDER("ui_ListSlotRelease");
  Record("ui_ListSlotRelease " + N(slot) + " " + N(node));
  if (UiListSlotsFakeSlot* s = Slot(slot)) *s = {};
}

bool ui_ListKindOpenDirect(uint8_t slot, const TaskMessage*) {
  PLACEHOLDER("ui_ListKindOpenDirect");
  Record("ui_ListKindOpenDirect " + N(slot));
  return !g.refuse_direct;
}

UiListSource ui_ListKindOpen(uint32_t kind, uint32_t argument) {
  PLACEHOLDER("ui_ListKindOpen");
  Record("ui_ListKindOpen " + N(kind) + " " + N(argument));
  return {nullptr, nullptr};
}

void ui_ListSlotBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t option, void*, const ListProviderOps*) {
  PLACEHOLDER("ui_ListSlotBind");
  Record("ui_ListSlotBind " + N(slot) + " " + N(node) + " " + N(port) + " " + N(option));
  if (UiListSlotsFakeSlot* s = Slot(slot)) s->option = option;
}

void ui_ListClassComplete(uint8_t slot, uint32_t kind) {
  PLACEHOLDER("ui_ListClassComplete");
  Record("ui_ListClassComplete " + N(slot) + " " + N(kind));
}

uint32_t ui_ListSlotCount(uint8_t slot) {
  PLACEHOLDER("ui_ListSlotCount");
  const UiListSlotsFakeSlot* s = Slot(slot);
  return s != nullptr && s->active ? s->count : 0;
}

uint32_t ui_ListInitialPosition(uint16_t value) {
  PLACEHOLDER("ui_ListInitialPosition");
  Record("ui_ListInitialPosition " + N(value));
  return g.initial_position;
}

bool ui_ListSlotActive(uint8_t slot) {
  PLACEHOLDER("ui_ListSlotActive");
  const UiListSlotsFakeSlot* s = Slot(slot);
  return s != nullptr && s->active;
}

uint32_t ui_ListSlotKind(uint8_t slot) {
  PLACEHOLDER("ui_ListSlotKind");
  const UiListSlotsFakeSlot* s = Slot(slot);
  return s != nullptr && s->active ? s->kind : 0;
}

void* ui_ListSlotProvider(uint8_t slot) {
  PLACEHOLDER("ui_ListSlotProvider");
  UiListSlotsFakeSlot* s = Slot(slot);
  return s != nullptr && s->active ? s : nullptr;
}

bool ui_ListSlotHeldBy(uint8_t slot, uint8_t node) {
  PLACEHOLDER("ui_ListSlotHeldBy");
  const UiListSlotsFakeSlot* s = Slot(slot);
  return s != nullptr && s->active && s->node == node;
}

void ui_ListSlotCheckClient(uint8_t slot, uint8_t node) {
  PLACEHOLDER("ui_ListSlotCheckClient");
  if (!ui_ListSlotHeldBy(slot, node)) sys_Fatal(slot, node, HAL_HERE());
}

void ui_ListSlotSetOption(uint8_t slot, uint8_t node, uint8_t port, uint8_t flag) {
  PLACEHOLDER("ui_ListSlotSetOption");
  Record("ui_ListSlotSetOption " + N(slot) + " " + N(node) + " " + N(port) + " " + N(flag));
  if (UiListSlotsFakeSlot* s = Slot(slot)) s->option = flag;
}

void ui_ListSlotApplyFilter(UiListItemJob* job, UiListJobDone done) {
  PLACEHOLDER("ui_ListSlotApplyFilter");
  const uint8_t length = job->request[32] < 15 ? job->request[32] : 15;
  Record("ui_ListSlotApplyFilter " + N(job->slot) + " " +
         std::string(reinterpret_cast<const char*>(job->request + 33), length));
  Complete([job, done] { done(job); });
}

void ui_ListSlotSeek(uint8_t slot, uint32_t start, uint16_t count, uint32_t type, UiListSeekDone done,
                     void* context) {
  PLACEHOLDER("ui_ListSlotSeek");
  Record("ui_ListSlotSeek " + N(slot) + " " + N(start) + " " + N(count) + " " + N(type));
  UiListSlotsFakeSlot* s = Slot(slot);
  if (s != nullptr && s->active) s->position = start < s->count ? start : s->count;
  const uint16_t result = static_cast<uint16_t>(s != nullptr ? s->position : 0);
  Complete([done, context, result] { done(context, result); });
}

void ui_ListSlotFetch(UiListFetch* fetch) {
  PLACEHOLDER("ui_ListSlotFetch");
  Record("ui_ListSlotFetch " + N(fetch->job.slot) + " " + N(fetch->wanted));
  UiListSlotsFakeSlot* s = Slot(fetch->job.slot);
  fetch->fetched = 0;
  // The fake fills as many items as asked for while items are left; an item
  // is its index and its text "item <index>".
  while (s != nullptr && s->active && fetch->fetched < fetch->wanted && s->position < s->count) {
    uint8_t* item = fetch->items + fetch->fetched * UI_LIST_ITEM_BYTES;
    std::memset(item, 0, UI_LIST_ITEM_BYTES);
    item[0] = static_cast<uint8_t>(s->position);
    snprintf(reinterpret_cast<char*>(item + 1), UI_LIST_ITEM_BYTES - 1, "item %u", s->position);
    s->position++;
    fetch->fetched++;
  }
  Complete([fetch] { fetch->done(fetch); });
}

bool ui_ListSlotMove(uint8_t slot, uint8_t node, uint8_t port, uint32_t origin, uint32_t count, bool stop_at_start) {
  PLACEHOLDER("ui_ListSlotMove");
  Record("ui_ListSlotMove " + N(slot) + " " + N(node) + " " + N(port) + " " + N(origin) + " " + N(count) + " " +
         N(stop_at_start));
  UiListSlotsFakeSlot* s = Slot(slot);
  if (s == nullptr || !s->active) return false;
  const uint64_t target = uint64_t{origin == 0 ? s->position : origin == 2 && s->count > 0 ? s->count - 1 : 0} + count;
  s->position = target < s->count ? static_cast<uint32_t>(target) : s->count;
  return target < s->count;
}

uint32_t ui_ListSlotPosition(uint8_t slot, uint8_t) {
  PLACEHOLDER("ui_ListSlotPosition");
  const UiListSlotsFakeSlot* s = Slot(slot);
  return s != nullptr ? s->position : 0;
}

void ui_ListSlotSetPosition(uint8_t slot, uint8_t, uint32_t position) {
  PLACEHOLDER("ui_ListSlotSetPosition");
  Record("ui_ListSlotSetPosition " + N(slot) + " " + N(position));
  if (UiListSlotsFakeSlot* s = Slot(slot)) s->position = position;
}

bool ui_ListSlotAtEnd(uint8_t slot, uint8_t, uint8_t) {
  PLACEHOLDER("ui_ListSlotAtEnd");
  const UiListSlotsFakeSlot* s = Slot(slot);
  return s == nullptr || s->position + 1 >= s->count;
}

void ui_ListSlotClose(uint8_t slot, uint8_t node, uint8_t port) {
  PLACEHOLDER("ui_ListSlotClose");
  Record("ui_ListSlotClose " + N(slot) + " " + N(node) + " " + N(port));
  if (UiListSlotsFakeSlot* s = Slot(slot)) *s = {};
}

uint32_t ui_ListKindSelect(uint8_t slot, const TaskMessage*) {
  PLACEHOLDER("ui_ListKindSelect");
  Record("ui_ListKindSelect " + N(slot));
  return g.select_value;
}

void ui_ListKindUpdate(uint8_t slot, const TaskMessage*) {
  PLACEHOLDER("ui_ListKindUpdate");
  Record("ui_ListKindUpdate " + N(slot));
}

uint32_t ui_ListSelectGeneric(void* provider, uint8_t node, uint8_t port) {
  PLACEHOLDER("ui_ListSelectGeneric");
  const UiListSlotsFakeSlot* s = Provider(provider);
  Record("ui_ListSelectGeneric " + N(s != nullptr ? s->position : 0) + " " + N(node) + " " + N(port));
  return g.select_value;
}

void ui_ListUpdateGeneric(void*, uint8_t slot, uint32_t value, uint8_t node, uint8_t port) {
  PLACEHOLDER("ui_ListUpdateGeneric");
  Record("ui_ListUpdateGeneric " + N(slot) + " " + N(value) + " " + N(node) + " " + N(port));
}

bool ui_ListItemFlag(void* provider, uint8_t* flag) {
  PLACEHOLDER("ui_ListItemFlag");
  const UiListSlotsFakeSlot* s = Provider(provider);
  *flag = s != nullptr ? s->flag : 0;
  return s != nullptr;
}

void ui_ListItemText(void* provider, char* text, uint32_t size) {
  PLACEHOLDER("ui_ListItemText");
  const UiListSlotsFakeSlot* s = Provider(provider);
  snprintf(text, size, "item %u", s != nullptr ? s->position : 0);
}

uint16_t ui_CursorEntryGet() {
  PLACEHOLDER("ui_CursorEntryGet");
  return g.cursor_entry;
}
