#include "ui/lists/list_kinds.h"

#include "calls/call_pers_services.h"
#include "ui/lists/zone_lists.h"

namespace {

ListCursor* C(void* p) { return static_cast<ListCursor*>(p); }

void* ZoneList(const ListKindOpen&) { return ui_ZoneListNew(); }
void* ZoneChannels(const ListKindOpen&) { return ui_ZoneChannelListNew(); }
void* ChannelRing(const ListKindOpen& o) { return ui_ChannelRingNew(o.parameter); }
void* EntryRing(const ListKindOpen& o) { return ui_EntryRingNew(o.parameter); }
void* ZoneChooser(const ListKindOpen& o) { return ui_ZoneChooserNew(static_cast<uint16_t>(o.argument)); }
bool NetworkRing(const ListKindOpen& o) {
  return ui_NetworkRingBind(o.slot, o.parameter, o.node, o.port, o.wrap, o.argument != 0 ? 1 : 0);
}

uint32_t ZoneActivate(void* p, uint8_t node, uint8_t port) { return ui_ZoneActivate(C(p), node, port); }
uint32_t ChannelActivate(void* p, uint8_t node, uint8_t port) { return ui_ZoneChannelActivate(C(p), node, port); }
uint32_t ChooserActivate(void* p, uint8_t node, uint8_t port) { return ui_ZoneChooserActivate(C(p), node, port); }
uint32_t NetworkActivate(void* p, uint8_t node, uint8_t port) { return ui_NetworkRingActivate(C(p), node, port); }

// Sorted by kind. Kinds of lists not built yet are not listed: refused.
constexpr ListKind kKinds[] = {
    {0, ZoneList, nullptr, &kZoneListOps, false, false, {&kZoneEntryFilter, nullptr}, ZoneActivate},
    {1, ZoneChannels, nullptr, &kZoneChannelOps, true, false, {nullptr, nullptr}, ChannelActivate},
    {2, ZoneChannels, nullptr, &kZoneChannelNumberOps, false, false, {nullptr, nullptr}, ChannelActivate},
    {3, ChannelRing, nullptr, &kRingOps, false, false, {nullptr, nullptr}, nullptr},
    {4, EntryRing, nullptr, &kRingOps, false, false, {nullptr, nullptr}, nullptr},
    {18, ZoneChannels, nullptr, &kZoneChannelOps, false, false, {&kChannelFlagFilter, nullptr}, nullptr},
    {26, ZoneChooser, nullptr, &kZoneChooserOps, false, false, {nullptr, nullptr}, ChooserActivate},
    {39, nullptr, NetworkRing, &kNetworkRingOps, false, false, {nullptr, nullptr}, NetworkActivate},
};

constexpr bool KindsSorted() {
  for (size_t i = 1; i < sizeof kKinds / sizeof kKinds[0]; i++)
    if (kKinds[i - 1].kind >= kKinds[i].kind) return false;
  return true;
}
static_assert(KindsSorted(), "the kind table is sorted by kind");

}  // namespace

const ListKind* ui_ListKindFind(uint32_t kind) {
  for (const ListKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

bool ui_ListKindOpen(const ListKindOpen& open, uint32_t kind) {
  const ListKind* k = ui_ListKindFind(kind);
  if (k == nullptr || (k->refused_while_busy && call_IsCallBusy())) return false;
  if (k->bind != nullptr) return k->bind(open);
  void* provider = k->create(open);
  if (provider == nullptr) return false;
  ui_ListSlotBind(open.slot, open.node, open.port, k->wrap_off ? 0 : open.wrap, provider, k->ops);
  return true;
}

void ui_ListKindAttachFilters(const ListRef* ref) {
  const ListSlot* s = ui_ListSlotFind(ref);
  if (s == nullptr) return;
  ui_ListSlotAddSearch(ref);
  const ListKind* k = ui_ListKindFind(s->kind);
  if (k == nullptr) return;
  for (const ListFilterOps* f : k->filters)
    if (f != nullptr) ui_ListSlotAddFilter(ref, f, s->provider);
}

uint32_t ui_ListKindActivate(uint8_t slot, uint8_t node, uint8_t port) {
  const ListSlot* s = ui_ListSlotAt(slot);
  if (s == nullptr || !s->active || s->ops == nullptr || s->node != node) return 0;
  const ListKind* k = ui_ListKindFind(s->kind);
  return k == nullptr || k->activate == nullptr ? 0 : k->activate(s->provider, node, port);
}
