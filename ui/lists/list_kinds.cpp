#include "ui/lists/list_kinds.h"

#include "calls/arbiter/message_lists.h"
#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "device_api/resources/launcher_selection.h"
#include "ui/lists/bt_lists.h"
#include "ui/lists/record_lists.h"
#include "ui/lists/store_lists.h"
#include "ui/lists/system_lists.h"
#include "ui/lists/unit_lists.h"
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

void* Composite(const ListKindOpen& o) { return ui_CompositeListNew(o.parameter, o.slot); }
void* Levels(const ListKindOpen& o) { return ui_LevelListNew(o.argument, o.parameter); }
void* Levels13(const ListKindOpen& o) { return ui_LevelListNew13(o.parameter); }
void* Pairing(const ListKindOpen&) { return ui_PairingListNew(); }
void* SpecialRecords(const ListKindOpen&) { return ui_RecordListNew(ui_ChanViewSpecialRecord()); }
void* StartRecords(const ListKindOpen& o) { return ui_RecordListNew(static_cast<uint16_t>(o.argument)); }
void* Candidates(const ListKindOpen& o) { return ui_CandidateListNew(o.wrap, static_cast<uint16_t>(o.argument)); }
template <uint32_t SubKind>
void* Members(const ListKindOpen& o) {
  return ui_MemberListNew(o.wrap, static_cast<uint16_t>(o.argument), SubKind);
}
void* RecordRing(const ListKindOpen& o) { return ui_RecordRingNew(o.parameter); }
bool Units(const ListKindOpen& o) { return ui_UnitListBind(o.slot, o.parameter, o.node, o.port, o.wrap, o.argument); }
void* IdRing(const ListKindOpen& o) { return ui_IdRingNew(o.parameter); }
bool BtFound(const ListKindOpen& o) { return ui_BtFoundListBind(o.slot, o.node, o.port, o.wrap); }
bool BtPaired(const ListKindOpen& o) { return ui_BtPairedListBind(o.slot, o.node, o.port, o.wrap); }
bool UnitService(const ListKindOpen& o) { return ui_UnitServiceListBind(o.slot, o.node, o.port, o.wrap); }
void* IdHistory(const ListKindOpen& o) { return ui_IdHistoryListNew(o.parameter); }
template <uint32_t Kind>
void* GroupRing(const ListKindOpen&) {
  return ui_GroupRingListNew(Kind);
}
void* KeySets(const ListKindOpen&) { return ui_KeySetListNew(); }
void* Store(const ListKindOpen&) { return ui_StoreListNew(); }
void* Systems(const ListKindOpen&) { return ui_SystemListNew(); }
void* Suids(const ListKindOpen&) { return ui_SuidListNew(); }
void* Store1(const ListKindOpen&) { return ui_StoreSection1ListNew(); }
void* Store2(const ListKindOpen&) { return ui_StoreSection2ListNew(); }
void* Texts(const ListKindOpen&) { return ui_TextListNew(); }
void* Subtypes(const ListKindOpen& o) { return ui_SubtypeRingNew(o.parameter); }
void* Launchers(const ListKindOpen&) { return api_LauncherListCreate(); }
template <uint32_t Kind>
bool Activity(const ListKindOpen& o) {
  return call_ActivityListBind(o.slot, Kind, o.node, o.port, o.wrap);
}

uint32_t ZoneActivate(void* p, uint8_t node, uint8_t port) { return ui_ZoneActivate(C(p), node, port); }
uint32_t ChannelActivate(void* p, uint8_t node, uint8_t port) { return ui_ZoneChannelActivate(C(p), node, port); }
uint32_t ChooserActivate(void* p, uint8_t node, uint8_t port) { return ui_ZoneChooserActivate(C(p), node, port); }
// The pairing list's update reports the current entry with the requested
// value; its selection (the activation) chooses the entry.
uint32_t PairingUpdate(void* p, uint8_t node, uint8_t port, uint16_t value) {
  ui_PairingSelect(p, node, port, value);
  return 0;
}
uint32_t NetworkActivate(void* p, uint8_t node, uint8_t port) { return ui_NetworkRingActivate(C(p), node, port); }

// Sorted by kind. Kinds of lists not built yet are not listed: refused.
constexpr ListKind kKinds[] = {
    {0, ZoneList, nullptr, &kZoneListOps, false, false, {&kZoneEntryFilter, nullptr}, ZoneActivate, nullptr, nullptr},
    {1, ZoneChannels, nullptr, &kZoneChannelOps, true, false, {nullptr, nullptr}, ChannelActivate, nullptr, nullptr},
    {2, ZoneChannels, nullptr, &kZoneChannelNumberOps, false, false, {nullptr, nullptr}, ChannelActivate,
     nullptr, nullptr},
    {3, ChannelRing, nullptr, &kRingOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {4, EntryRing, nullptr, &kRingOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {6, Composite, nullptr, &kCompositeOps, false, false, {&kCompositeFilter, nullptr}, nullptr,
     ui_CompositeActivate, nullptr},
    {12, Levels, nullptr, &kLevelListOps, false, false, {&kLevelFilter, nullptr}, nullptr, nullptr, nullptr},
    {13, Levels13, nullptr, &kLevelListOps, false, false, {&kLevelFilter, nullptr}, nullptr, nullptr, nullptr},
    {17, Pairing, nullptr, &kPairingOps, false, false, {nullptr, nullptr}, ui_PairingSelectEntry, nullptr,
     PairingUpdate},
    {18, ZoneChannels, nullptr, &kZoneChannelOps, false, false, {&kChannelFlagFilter, nullptr}, nullptr,
     nullptr, nullptr},
    {19, SpecialRecords, nullptr, &kRecordListOps, false, false, {&kRecordNotHiddenFilter, nullptr}, nullptr,
     nullptr, nullptr},
    {20, Candidates, nullptr, &kCandidateListOps, false, false,
     {&kCandidateNotMemberFilter, &kCandidateCompatibleFilter}, nullptr, ui_CandidateActivate, nullptr},
    {21, Members<1>, nullptr, &kMemberListOps, false, false, {&kMemberKind21Filter, nullptr}, nullptr,
     ui_MemberActivate, nullptr},
    {22, Members<2>, nullptr, &kMemberListOps, false, false, {nullptr, nullptr}, nullptr, ui_MemberActivate, nullptr},
    {23, Members<3>, nullptr, &kMemberListOps, false, false, {nullptr, nullptr}, nullptr, ui_MemberActivate, nullptr},
    {24, Members<4>, nullptr, &kMemberListOps, false, false, {nullptr, nullptr}, nullptr, ui_MemberActivate, nullptr},
    {25, Members<0>, nullptr, &kMemberListOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {26, ZoneChooser, nullptr, &kZoneChooserOps, false, false, {nullptr, nullptr}, ChooserActivate, nullptr, nullptr},
    {27, StartRecords, nullptr, &kRecordListOps, false, false, {&kRecordNotHiddenFilter, &kRecordConfiguredZoneFilter},
     nullptr, ui_RecordInfoSend, nullptr},
    {28, SpecialRecords, nullptr, &kRecordListOps, false, false, {&kRecordNotHiddenFilter, &kRecordCurrentZoneFilter},
     nullptr, nullptr, nullptr},
    {30, RecordRing, nullptr, &kRecordRingOps, false, false, {nullptr, nullptr}, ui_RecordRingActivate,
     nullptr, nullptr},
    {31, nullptr, Units, &kUnitListOps, false, false, {&kOwnUnitFilter, nullptr}, ui_UnitActivate,
     ui_UnitInfoSend, nullptr},
    {32, IdRing, nullptr, &kIdRingOps, false, false, {nullptr, nullptr}, ui_IdRingActivate, nullptr, nullptr},
    {33, nullptr, UnitService, &kUnitServiceOps, false, false, {&kUnitServiceFilter, nullptr}, ui_UnitServiceActivate,
     nullptr, nullptr},
    {34, IdHistory, nullptr, &kIdHistoryOps, false, false, {nullptr, nullptr}, ui_IdHistoryActivate, nullptr, nullptr},
    {35, GroupRing<35>, nullptr, &kGroupRingOps, false, false, {nullptr, nullptr}, ui_GroupRingActivate,
     nullptr, nullptr},
    {36, GroupRing<36>, nullptr, &kGroupRingOps, false, false, {nullptr, nullptr}, ui_GroupRingActivate,
     nullptr, nullptr},
    {37, GroupRing<37>, nullptr, &kGroupRingOps, false, false, {nullptr, nullptr}, ui_GroupRingActivateKind37,
     nullptr, nullptr},
    {38, KeySets, nullptr, &kKeySetOps, false, false, {nullptr, nullptr}, ui_KeySetActivate, nullptr, nullptr},
    {39, nullptr, NetworkRing, &kNetworkRingOps, false, false, {nullptr, nullptr}, NetworkActivate, nullptr, nullptr},
    {40, Store, nullptr, &kStoreListOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {41, nullptr, BtFound, &kBtFoundOps, false, false, {nullptr, nullptr}, ui_BtFoundActivateCurrent,
     ui_BtDeviceInfoSend, nullptr},
    {42, nullptr, BtPaired, &kBtPairedOps, false, false, {nullptr, nullptr}, nullptr, ui_BtDeviceInfoSend, nullptr},
    {44, Systems, nullptr, &kSystemListOps, true, false, {&kSystemFilter, nullptr}, ui_SystemActivate,
     nullptr, nullptr},
    {48, Suids, nullptr, &kSuidListOps, false, true, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {53, Store1, nullptr, &kStoreListOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {54, Store2, nullptr, &kStoreListOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {56, Texts, nullptr, &kTextListOps, false, false, {nullptr, nullptr}, ui_TextListActivate, nullptr, nullptr},
    {58, Launchers, nullptr, &LauncherListOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {59, Subtypes, nullptr, &kSubtypeRingOps, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    // The stored message lists: their operation table is the call services' own.
    {60, nullptr, Activity<60>, nullptr, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
    {61, nullptr, Activity<61>, nullptr, false, false, {nullptr, nullptr}, nullptr, nullptr, nullptr},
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
  if (k == nullptr || k->create == nullptr || (k->refused_while_busy && call_IsCallBusy())) return false;
  void* provider = k->create(open);
  if (provider == nullptr) return false;
  ui_ListSlotBind(open.slot, open.node, open.port, k->wrap_off ? 0 : open.wrap, provider, k->ops);
  return true;
}

bool ui_ListKindOpenDirect(uint8_t slot, const TaskMessage* request) {
  constexpr uint32_t kOpenBytes = 26;
  if (request == nullptr || request->size < kOpenBytes) return false;
  const auto* r = reinterpret_cast<const uint8_t*>(request);
  const ListKind* k = ui_ListKindFind(sys_GetBe32(r + 12));
  if (k == nullptr || k->bind == nullptr) return false;
  return k->bind({slot, sys_GetBe16(r + 24), sys_GetBe32(r + 20), r[16], r[8], r[9]});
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

uint32_t ui_ListKindInform(uint8_t slot, uint8_t node, uint8_t port) {
  const ListSlot* s = ui_ListSlotAt(slot);
  if (s == nullptr || !s->active || s->ops == nullptr || s->node != node) return 0;
  const ListKind* k = ui_ListKindFind(s->kind);
  if (k == nullptr) return 0;
  if (k->inform != nullptr) return k->inform(s->provider, node, port);
  return k->activate == nullptr ? 0 : k->activate(s->provider, node, port);
}

uint32_t ui_ListKindUpdate(uint8_t slot, const TaskMessage* request) {
  const uint8_t* r = reinterpret_cast<const uint8_t*>(request);
  const uint8_t node = r[8], port = r[9];
  const ListSlot* s = ui_ListSlotAt(slot);
  if (s == nullptr || !s->active || s->ops == nullptr || s->node != node) return 0;
  const ListKind* k = ui_ListKindFind(s->kind);
  if (k == nullptr || k->update == nullptr) return ui_ListKindInform(slot, node, port);
  return k->update(s->provider, node, port, static_cast<uint16_t>(sys_GetBe32(r + 16)));
}
