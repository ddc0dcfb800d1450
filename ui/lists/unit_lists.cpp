#include "ui/lists/unit_lists.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/text.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/compat/group_crypto_aliases.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_channel_context.h"
#include "trunking/site_list.h"
#include "ui/lists/record_lists.h"
#include "ui/lists/system_lists.h"

namespace {

constexpr uint32_t kUnitServiceOn = 0x1156A;
constexpr uint32_t kUnitServiceRecord = 0x1156B;
constexpr uint32_t kUnitServiceEntry = 0x1CD01;
constexpr uint32_t kUnitCategory = 0x1CE05;
constexpr uint32_t kGroupDefaultEntry = 0x1DF05;
constexpr uint32_t kGroupStart = 0x1DE00;
constexpr uint32_t kGroupSlot = 0x1DE01;
constexpr uint32_t kSystemFirst = 0x1E622;
constexpr uint32_t kSystemKey = 0x1E625;
constexpr uint32_t kSystemListKey = 0x1E800;
constexpr uint32_t kSystemClass = 0x1E803;
constexpr uint32_t kSystemEntry = 0x1E804;
constexpr uint32_t kAliasTypeA = 33, kAliasTypeB = 54;
constexpr uint8_t kUnitServiceType = 35;
constexpr uint8_t kGroupType = 39;
constexpr uint8_t kSuidIcon = 53;
constexpr uint32_t kSuidText = 16;
constexpr uint8_t kKeysetGroup = 0x00;
constexpr uint8_t kKeysetPositions = 4;

uint16_t g_remembered_system = 0xFFFF;  // none since start-up

using KindCursor = ListKindCursor;
KindCursor* KC(void* p) { return static_cast<KindCursor*>(p); }
KindCursor* NewKindCursor(uint8_t kind, uint16_t first, uint16_t start) {
  return ui_ListKindCursorNew(kind, first, start, 0);
}

bool KindIs(uint8_t kind, bool ok) {
  if (!ok) log_Error(UI_LOG_UNIT_WRONG_KIND, HAL_HERE(), kind, 0);
  return ok;
}

bool NotCurrent(void*) { return false; }
void FreeObject(void* p) { sys_Free(p); }

uint16_t SetPos16(uint32_t kind, uint32_t position) {
  if (position > 0xFFFF) log_Error(UI_LOG_UNIT_POSITION, HAL_HERE(), kind, position);
  return static_cast<uint16_t>(position);
}

void ClearItem(char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first, uint8_t* is_last,
               uint32_t* value) {
  if (max_len != 0) text[0] = 0;
  *len = *icon = *is_first = *is_last = 0;
  *value = 0;
}

void TextItem(const char* s, char* text, uint8_t max_len, uint8_t* len) {
  if (max_len == 0) {
    *len = 0;
    return;
  }
  sys_StrlCpy(text, s, max_len);
  *len = static_cast<uint8_t>(strlen(text));
}

// ---- Kind 33 ----

uint8_t UnitCategory(uint32_t v) {
  static constexpr uint8_t kCategory[] = {0, 7, 1, 3, 6, 2};
  return v < sizeof kCategory ? kCategory[v] : 7;
}

bool UnitServiceAccept(void* p) {
  const uint16_t unit = ui_ListCursorValue(&KC(p)->c);
  uint32_t v = 0;
  return unit != 0xFFFF && ui_ListField(kUnitCategory, unit, 8, &v) && v != 0;
}

uint32_t UnitServiceItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                         uint8_t* is_last, uint32_t* value) {
  if (ui_ListCursorItem(p, text, max_len, len, icon, is_first, is_last, value) == 0) return 0;
  const uint16_t unit = ui_ListCursorValue(&KC(p)->c);
  uint32_t v = 0;
  if (unit != 0xFFFF) (void)ui_ListField(kUnitCategory, unit, 8, &v);
  *value = UnitCategory(v);
  return 1;
}

// ---- Kinds 34, 38, 48: index walks ----

struct Walk {
  ListIndexWalk i;  // first: the index operations work on it
  uint8_t kind;
  uint16_t parameter;
};
Walk* W(void* p) { return static_cast<Walk*>(p); }

void WalkSet(void* p, uint32_t position) { W(p)->i.position = SetPos16(W(p)->kind, position); }

// Kind 34: newest first; Next goes to the next older entry.
uint16_t Older(uint16_t i) { return i == 0 ? TRK_CALLERS - 1 : static_cast<uint16_t>(i - 1); }
uint16_t Newer(uint16_t i) { return i + 1 == TRK_CALLERS ? 0 : static_cast<uint16_t>(i + 1); }

bool HistoryEmpty(void*) { return trk_CallerHistoryView().count == 0; }
uint32_t HistoryNext(void* p) {
  if (W(p)->i.position == W(p)->i.last) return 0;
  W(p)->i.position = Older(W(p)->i.position);
  return 1;
}
uint32_t HistoryPrev(void* p) {
  if (W(p)->i.position == W(p)->i.first) return 0;
  W(p)->i.position = Newer(W(p)->i.position);
  return 1;
}

uint32_t HistoryItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                     uint8_t* is_last, uint32_t* value) {
  ClearItem(text, max_len, len, icon, is_first, is_last, value);
  const TrkCallerHistory& h = trk_CallerHistoryView();
  const Walk* w = W(p);
  if (w->i.position >= TRK_CALLERS) return 0;
  const TrkCallerEntry& e = h.entries[w->i.position];
  *icon = static_cast<uint8_t>(e.tag);
  if (h.count == 0) return 0;
  const uint16_t alias = ui_UnitAliasRecord(e.unitId, trk_GetCurrentNetworkIndex());
  const uint8_t type = ui_ListEntryType(alias);
  if (alias != 0 && (type == kAliasTypeA || type == kAliasTypeB)) {
    *len = max_len == 0 ? 0 : ui_ListEntryName(alias, text, max_len);
  } else {
    char id[24];
    snprintf(id, sizeof id, "ID: %lu", static_cast<unsigned long>(e.unitId));
    TextItem(id, text, max_len, len);
  }
  *is_first = w->i.position == w->i.first ? 1 : 0;
  *is_last = w->i.position == w->i.last ? 1 : 0;
  return 1;
}

// Kind 38.
struct KeySets {
  Walk w;  // first: the walk operations work on it
  uint8_t ids[kKeysetPositions];
  uint8_t count;
};
KeySets* KS(void* p) { return static_cast<KeySets*>(p); }

bool KeySetEmpty(void* p) { return KS(p)->count == 0; }

uint8_t KeySetAt(const KeySets* k) {
  if (k->w.i.position >= kKeysetPositions) SYS_FATAL(k->w.i.position, 38);
  return k->ids[k->w.i.position];
}

uint32_t KeySetItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                    uint8_t* is_last, uint32_t* value) {
  ClearItem(text, max_len, len, icon, is_first, is_last, value);
  const KeySets* k = KS(p);
  if (k->count == 0) return 0;
  char hex[3];
  sys_FormatHexByte(KeySetAt(k), hex);
  hex[2] = 0;
  TextItem(hex, text, max_len, len);
  *is_first = k->w.i.position == k->w.i.first ? 1 : 0;
  *is_last = k->w.i.position == k->w.i.last ? 1 : 0;
  return 1;
}

bool KeySetIsCurrent(void* p) { return KS(p)->count != 0 && kmm_KeysetState(KeySetAt(KS(p))) == KEYSET_ACTIVE; }

// Kind 48.
bool SuidEmpty(void*) { return trk_RecentClientsView().count == 0; }

uint32_t SuidItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                  uint8_t* is_last, uint32_t* value) {
  ClearItem(text, max_len, len, icon, is_first, is_last, value);
  const TrkRecentClients& r = trk_RecentClientsView();
  const Walk* w = W(p);
  if (r.count == 0 || w->i.position < 1 || w->i.position > r.count || w->i.position > TRK_RECENT_CLIENTS) return 0;
  if (text != nullptr && max_len != 0) {
    char s[32];
    snprintf(s, sizeof s, "SUID: %lu", static_cast<unsigned long>(r.slots[w->i.position].key));
    s[kSuidText] = 0;
    TextItem(s, text, max_len, len);
  }
  *icon = kSuidIcon;
  *is_first = w->i.position == w->i.first ? 1 : 0;
  *is_last = w->i.position == w->i.last ? 1 : 0;
  return 1;
}

uint32_t SuidEvent(TaskMessage* event, void** provider) {
  if (event->id != TRK_MSG_RECENT_CHANGED) return 1;
  sys_Free(*provider);
  *provider = ui_SuidListNew();
  return 0;
}

// ---- Kind 44 ----

bool SystemAccept(void* p) {
  const uint16_t r = ui_ListCursorValue(&KC(p)->c);
  uint32_t cls = 0, key = 0, own = 0;
  if (r == 0xFFFF || !ui_ListField(kSystemClass, r, 8, &cls) || cls != 2) return false;
  return ui_ListField(kSystemListKey, r, 16, &key) &&
         ui_ListField(kSystemKey, trk_GetCurrentNetworkIndex(), 16, &own) && key == own;
}

void RememberCall(void* args) { ui_SystemRemember(sys_ValueOf<uint16_t>(args)); }

uint16_t g_chosen_system;  // the record last posted to the CP task

}  // namespace

// ---- Constructors ----

bool ui_UnitServiceListBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap) {
  const uint16_t network = trk_GetCurrentNetworkIndex();
  uint16_t first = 0;
  uint32_t on = 0, record = 0, entry = 0;
  if (ui_ListField(kUnitServiceOn, network, 32, &on) && on != 0 &&
      ui_ListField(kUnitServiceRecord, network, 16, &record) &&
      ui_ListField(kUnitServiceEntry, static_cast<uint16_t>(record), 16, &entry))
    first = ui_ListEntryValue(static_cast<uint16_t>(entry));
  KindCursor* k = NewKindCursor(33, first, first);
  ui_ListSlotBind(slot, node, port, wrap, k, &kUnitServiceOps);
  return true;
}

void* ui_IdHistoryListNew(uint16_t parameter) {
  auto* w = static_cast<Walk*>(sys_Malloc(sizeof(Walk)));
  const TrkCallerHistory& h = trk_CallerHistoryView();
  w->i.first = h.newest < TRK_CALLERS ? h.newest : 0;
  w->i.last = h.count < TRK_CALLERS ? uint16_t{1} : Newer(w->i.first);
  if (h.count == 0) w->i.last = w->i.first;
  w->i.position = w->i.first;
  w->kind = 34;
  w->parameter = parameter;
  return w;
}

void* ui_GroupRingListNew(uint32_t kind) {
  uint16_t first = 0;
  if (db_IsInstanceOpen(1)) {
    uint32_t entry = 0;
    if (ui_ListField(kGroupDefaultEntry, 0, 16, &entry)) first = ui_ListEntryValue(static_cast<uint16_t>(entry));
  }
  uint16_t start = first;
  if (kind == 35 || kind == 36) {
    const uint16_t slot = kind == 35 ? trk_GetSelectedGroupSlot() : trk_GetSecondGroupSlot();
    uint16_t lo = 0, hi = ui_ListTableCount(kGroupSlot);
    if (hi != 0 && db_FindRecordsByValue(nullptr, kGroupSlot, slot, &lo, &hi)) {
      const uint16_t s = ui_ListField16(kGroupStart, lo, 0);
      if (s != 0) start = s;
    }
  }
  return NewKindCursor(static_cast<uint8_t>(kind), first, start);
}

void* ui_KeySetListNew() {
  auto* k = static_cast<KeySets*>(sys_Malloc(sizeof(KeySets)));
  std::memset(k, 0, sizeof *k);
  KeysetList list = {};
  uint8_t active = 0;
  kmm_KeysetListGroup(&list, &active, kKeysetGroup);
  k->count = list.count < kKeysetPositions ? list.count : kKeysetPositions;
  for (uint8_t i = 0; i < k->count; i++) k->ids[i] = list.ids[i];
  k->w.kind = 38;
  k->w.i.first = 0;
  k->w.i.last = k->count == 0 ? 0 : static_cast<uint16_t>(k->count - 1);
  k->w.i.position = active < k->count ? active : 0;
  return k;
}

void* ui_SystemListNew() {
  const uint16_t first = ui_ListField16(kSystemFirst, trk_GetCurrentNetworkIndex(), 0);
  uint16_t start = first;
  if (g_remembered_system != 0xFFFF) start = ui_ListField16(kSystemEntry, g_remembered_system, first);
  return NewKindCursor(44, first, start);
}

void* ui_SuidListNew() {
  auto* w = static_cast<Walk*>(sys_Malloc(sizeof(Walk)));
  const uint16_t n = trk_RecentClientsView().count;
  w->i.first = 1;
  w->i.last = n == 0 ? 1 : n;
  w->i.position = 1;
  w->kind = 48;
  w->parameter = 0;
  return w;
}

// ---- Activations ----

uint32_t ui_UnitServiceActivate(void* provider, uint8_t node, uint8_t port) {
  const KindCursor* k = KC(provider);
  if (!KindIs(k->kind, k->kind == 33)) return 0;
  if (ui_ListCursorIcon(&k->c) != kUnitServiceType) return 0;
  uint8_t* b = pers_ReplyAlloc(LIST_MSG_UNIT_SERVICE, 16, node, port);
  b[11] = port;
  sys_PutBe16(b + 12, ui_ListCursorValue(&k->c));
  sys_PutBe16(b + 14, 0xFFFF);
  pers_ReplySend(b);
  return 0;
}

uint32_t ui_IdHistoryActivate(void* provider, uint8_t node, uint8_t port) {
  const Walk* w = W(provider);
  if (!KindIs(w->kind, w->kind == 34)) return 0;
  const TrkCallerHistory& h = trk_CallerHistoryView();
  if (h.count == 0 || w->i.position >= TRK_CALLERS) return 0;
  const TrkCallerEntry& e = h.entries[w->i.position];
  ui_ListSendIdentity(LIST_MSG_ID_HISTORY, node, port, e.unitId, e.systemId, e.wacnId, w->parameter);
  return 0;
}

namespace {
uint32_t GroupActivate(void* provider, uint8_t node, uint8_t port, bool kind37) {
  const KindCursor* k = KC(provider);
  if (!KindIs(k->kind, kind37 ? k->kind == 37 : k->kind == 35 || k->kind == 36)) return 0;
  if (ui_ListCursorIcon(&k->c) != kGroupType) return 0;
  uint8_t* b = pers_ReplyAlloc(kind37 ? MSG_ID_KEY_LIST_SELECT : LIST_MSG_GROUP, KEY_LIST_SELECT_BYTES, node, port);
  sys_PutBe16(b + KEY_LIST_SELECT_AT_RECORD, ui_ListCursorValue(&k->c));
  pers_ReplySend(b);
  return 0;
}
}  // namespace

uint32_t ui_GroupRingActivate(void* provider, uint8_t node, uint8_t port) {
  return GroupActivate(provider, node, port, false);
}

uint32_t ui_GroupRingActivateKind37(void* provider, uint8_t node, uint8_t port) {
  return GroupActivate(provider, node, port, true);
}

uint32_t ui_KeySetActivate(void* provider, uint8_t node, uint8_t port) {
  const KeySets* k = KS(provider);
  if (!KindIs(k->w.kind, k->w.kind == 38) || k->count == 0) return 0;
  kmm_KeysetActivate(KeySetAt(k));
  kmm_KeyRefSave();
  pers_ReplySend(pers_ReplyAlloc(MSG_ID_KEY_SET_AGAIN, KEY_SET_AGAIN_BYTES, node, port));
  uint8_t* b = pers_ReplyAlloc(LIST_MSG_KEYSET_STATUS, 32, 4, 2);
  sys_PutBe32(b + 28, 6);
  pers_ReplySend(b);
  return 0;
}

uint32_t ui_SystemActivate(void* provider, uint8_t, uint8_t) {
  const KindCursor* k = KC(provider);
  if (!KindIs(k->kind, k->kind == 44)) return 0;
  g_chosen_system = ui_ListCursorValue(&k->c);
  trk_SiteListPostChooseEntry(g_chosen_system);
  return ui_ListCursorIcon(&k->c);
}

void ui_SystemRememberPost(uint16_t record) { sys_PostValue(TASK_PERS, RememberCall, record); }
void ui_SystemRemember(uint16_t record) {
  g_remembered_system = record;
  ui_ListSlotsKindChanged(44);
}
void ui_UnitListsTestReset() { g_remembered_system = 0xFFFF; }

// ---- Tables ----

const ListProviderOps kUnitServiceOps = {nullptr,          ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                         ui_ListCursorFirst, ui_ListCursorLast,  ui_ListCursorPrev, ui_ListCursorNext,
                                         UnitServiceItem,  NotCurrent,           nullptr,           ui_ListCursorDestroy};
const ListProviderOps kIdHistoryOps = {nullptr,     HistoryEmpty, ui_ListIndexGet,     WalkSet,    ui_ListIndexFirst, ui_ListIndexLast,
                                       HistoryPrev, HistoryNext,  HistoryItem, NotCurrent, nullptr,   FreeObject};
const ListProviderOps kGroupRingOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                       ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                       ui_ListCursorItem, NotCurrent,           nullptr,           ui_ListCursorDestroy};
const ListProviderOps kKeySetOps = {nullptr,   KeySetEmpty, ui_ListIndexGet,    WalkSet,         ui_ListIndexFirst, ui_ListIndexLast,
                                    ui_ListIndexPrev, ui_ListIndexNext,   KeySetItem, KeySetIsCurrent, nullptr,   FreeObject};
const ListProviderOps kSystemListOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                        ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                        ui_ListCursorItem, NotCurrent,           nullptr,           ui_ListCursorDestroy};
const ListProviderOps kSuidListOps = {SuidEvent, SuidEmpty, ui_ListIndexGet,    WalkSet,    ui_ListIndexFirst, ui_ListIndexLast,
                                      ui_ListIndexPrev, ui_ListIndexNext, SuidItem,   NotCurrent, nullptr,   FreeObject};
const ListFilterOps kUnitServiceFilter = {UnitServiceAccept, nullptr};
const ListFilterOps kSystemFilter = {SystemAccept, nullptr};
