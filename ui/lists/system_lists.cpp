#include "ui/lists/system_lists.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/msg_forms.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "pers/pers_post.h"
#include "pers/status/clock_messages.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"
#include "ui/lists/record_lists.h"

namespace {

constexpr uint32_t kNetUnitSet = 0x11551;
constexpr uint32_t kNetUnitRing = 0x11552;
constexpr uint32_t kNetSubIndex = 0x11523;
constexpr uint32_t kNetUnitAliasSet = 0x1154D;
constexpr uint32_t kUnitRingEntry = 0x1CB01;
constexpr uint32_t kUnitWacn = 0x1CC00;
constexpr uint32_t kUnitSystem = 0x1CC01;
constexpr uint32_t kUnitId = 0x1CC02;
constexpr uint32_t kUnitSet = 0x1CC03;
constexpr uint32_t kUnitText = 0x1CC04;
constexpr uint32_t kIdRingEntry = 0x1CF01;
constexpr uint32_t kIdRingValue = 0x1CF02;
constexpr uint32_t kAliasId = 0x1D000;
constexpr uint32_t kAliasSet = 0x1D001;
constexpr uint32_t kAliasText = 0x1D002;
constexpr uint32_t kRecordRingEntry = 0x1C901;
constexpr uint32_t kRecordRingStart = 0x1CA04;
constexpr uint32_t kSubtypeRing = 0x12512;
constexpr uint32_t kTextEntry = 0x15D00;
constexpr uint8_t kRecordRingType = 31;
constexpr uint8_t kUnitType = 33;
constexpr uint8_t kIdRingType = 37;
constexpr uint32_t kOwnUnitArgument = 6;
constexpr uint16_t kNone = 0xFFFF;

struct Sources {
  UiRecordSourceFn start, first;  // kind 30
  UiRecordSourceFn fn1, fn2;      // kind 32
  uint16_t talkgroup_entry;
  uint16_t remembered_key;  // 0x11551 of the network of the last unit chosen
  uint16_t remembered_position;
  bool remembered;
};
Sources g;

using KindCursor = ListKindCursor;

struct UnitCursor {
  ListCursor c;  // first: the cursor operations work on it
  uint8_t kind;
  uint8_t own;  // the own-unit item is shown
  OwnSuid self;
  uint16_t key;  // 0x11551 of the network
};

struct UnitIdentity {
  uint32_t unit;
  uint16_t system;
  uint32_t wacn;
};

using TextList = ListIndexWalk;
TextList* TL(void* p) { return static_cast<TextList*>(p); }

KindCursor* NewKindCursor(uint8_t kind, uint16_t first, uint16_t start, uint16_t parameter) {
  return ui_ListKindCursorNew(kind, first, start, parameter);
}

bool KindIs(uint8_t kind, bool ok) {
  if (!ok) log_Error(UI_LOG_SYSTEM_WRONG_KIND, HAL_HERE(), kind, 0);
  return ok;
}

bool NotCurrent(void*) { return false; }
void FreeObject(void* p) { sys_Free(p); }
void EntryValue(void* p, uint32_t* out) { *out = ui_ListCursorValue(static_cast<ListCursor*>(p)); }

// The network of a channel named by a list's parameter; kNone for none.
uint16_t ChannelNetwork(uint16_t channel) {
  uint16_t network = kNone;
  return cfg_GetChannelNetwork(channel, &network) ? network : kNone;
}

UnitIdentity IdentityOf(uint16_t unit) {
  uint32_t id = 0, system = 0, wacn = 0;
  (void)ui_ListField(kUnitId, unit, 32, &id);
  (void)ui_ListField(kUnitSystem, unit, 16, &system);
  (void)ui_ListField(kUnitWacn, unit, 32, &wacn);
  return {id, system == 0 ? trk_GetOwnSystemId() : static_cast<uint16_t>(system),
          wacn == 0 ? trk_GetOwnWacnId() : wacn};
}

bool OwnUnitAccept(void* p) {
  const UnitCursor* u = static_cast<UnitCursor*>(p);
  if (ui_ListCursorIsExtra(&u->c)) return u->own != 0;
  const UnitIdentity i = IdentityOf(ui_ListCursorValue(&u->c));
  return !(i.unit == u->self.unitId && i.system == u->self.systemId && i.wacn == u->self.wacnId);
}

uint32_t IdRingItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                    uint8_t* is_last, uint32_t* value) {
  if (ui_ListCursorItem(p, text, max_len, len, icon, is_first, is_last, value) == 0) return 0;
  *value = 7;
  return 1;
}

bool TextEmpty(void* p) { return TL(p)->position == 0; }
void TextSet(void* p, uint32_t position) { TL(p)->position = static_cast<uint16_t>(position); }

uint32_t TextItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                  uint8_t* is_last, uint32_t* value) {
  const TextList* t = TL(p);
  if (max_len != 0) text[0] = 0;
  *len = *icon = *is_first = *is_last = 0;
  *value = 0;
  if (t->position == 0) return 0;
  const uint16_t entry = ui_ListField16(kTextEntry, static_cast<uint16_t>(t->position - 1), 0);
  *len = ui_ListEntryName(entry, text, max_len);
  *is_first = t->position == t->first ? 1 : 0;
  *is_last = t->position == t->last ? 1 : 0;
  return 1;
}

// The alias search shared by the two lookups: the record of table `set_id`
// (sorted on it) with the set and id given; kNone for none.
uint16_t FindAlias(uint32_t set_id, uint32_t id_id, uint32_t set, uint32_t id) {
  uint16_t first = 0, last = ui_ListTableCount(set_id);
  const bool found = last != 0 && db_FindRecordsByValue(nullptr, set_id, set, &first, &last);
  if (!found) return kNone;
  for (uint16_t r = first; r < last; r++)
    if (cfg_Read(id_id, r, 32) == id) return r;
  return kNone;
}

bool CodeplugOpen(uint32_t id, uint16_t network) {
  if (db_IsInstanceOpen(1)) return true;
  log_Error(UI_LOG_ALIAS_CLOSED, HAL_HERE(), id, network);
  return false;
}

uint32_t AliasText(uint16_t entry, char* text, uint32_t room, uint32_t* len) {
  if (entry == 0) return 0;
  if (text != nullptr && room != 0) {
    const uint8_t n = ui_ListEntryName(entry, text, static_cast<uint8_t>(room > 255 ? 255 : room));
    if (len != nullptr) *len = n;
  }
  return 1;
}

}  // namespace

void ui_RecordSourceSet(UiRecordSourceFn start, UiRecordSourceFn first) {
  g.start = start;
  g.first = first;
}

void ui_IdSourceSet(UiRecordSourceFn fn1, UiRecordSourceFn fn2) {
  g.fn1 = fn1;
  g.fn2 = fn2;
}

void ui_ListProviderTalkgroupEntry(uint16_t entry) { g.talkgroup_entry = entry; }

void ui_SystemListsTestReset() { g = {}; }

// ---- Constructors ----

void* ui_RecordRingNew(uint16_t parameter) {
  uint16_t first = 0, start = 0;
  if (g.first != nullptr && g.start != nullptr) {
    const uint16_t list = ui_ListField16(kRecordRingEntry, g.first(parameter), 0);
    first = ui_ListEntryValue(list);
    start = ui_ListField16(kRecordRingStart, g.start(parameter), first);
  }
  return NewKindCursor(30, first, start, parameter);
}

bool ui_UnitListBind(uint8_t slot, uint16_t parameter, uint8_t node, uint8_t port, uint8_t wrap, uint32_t argument) {
  auto* u = static_cast<UnitCursor*>(sys_Malloc(sizeof(UnitCursor)));
  std::memset(u, 0, sizeof *u);
  const uint16_t network = ChannelNetwork(parameter);
  uint16_t first = 0;
  const uint16_t set = cfg_GetNetworkUnitSet(parameter);
  if (network != kNone && set != 0) {
    const uint16_t ring = ui_ListField16(kNetUnitRing, network, kNone);
    if (ring != kNone) first = ui_ListEntryValue(ui_ListField16(kUnitRingEntry, ring, 0));
  }
  u->key = set;
  const uint16_t start = g.remembered && g.remembered_key == u->key ? g.remembered_position : first;
  ui_ListCursorInit(&u->c, first, start);
  u->c.parameter = parameter;
  u->kind = 31;
  if (argument == kOwnUnitArgument) {
    ui_ListCursorSetExtra(&u->c, 1);
    u->own = 1;
  }
  u->self = trk_GetOwnSuid();
  ui_ListSlotBind(slot, node, port, wrap, u, &kUnitListOps);
  return true;
}

void* ui_IdRingNew(uint16_t parameter) {
  uint16_t first = 0;
  if (g.fn1 != nullptr) {
    const uint16_t r = g.fn1(parameter);
    const uint16_t list = r == kNone ? kNone : ui_ListField16(kIdRingEntry, r, kNone);
    if (list != kNone) first = ui_ListEntryValue(list);
  }
  KindCursor* k = NewKindCursor(32, first, first, parameter);
  if (first == 0) return k;
  if (g.fn2 == nullptr) {
    ui_ListCursorLast(&k->c);
    return k;
  }
  const uint16_t r = g.fn2(parameter);
  if (r != kNone) {
    const uint16_t start = ui_ListField16(kAliasText, r, 0);
    if (start != 0) ui_ListCursorInit(&k->c, first, start);
  }
  return k;
}

uint16_t ui_IdRingValue(uint16_t parameter) {
  if (g.fn1 == nullptr) return 0;
  const uint16_t r = g.fn1(parameter);
  return r == kNone ? 0 : ui_ListField16(kIdRingValue, r, 0);
}

void* ui_TextListNew() {
  auto* t = static_cast<TextList*>(sys_Malloc(sizeof(TextList)));
  const uint16_t n = ui_ListTableCount(kTextEntry);
  t->first = 1;
  t->last = n;
  const int16_t current = pers_GetSelection();
  t->position = n == 0 ? 0 : current >= 0 && current < n ? static_cast<uint16_t>(current + 1) : uint16_t{1};
  return t;
}

void* ui_SubtypeRingNew(uint16_t parameter) {
  uint16_t first = 0;
  const uint16_t network = ChannelNetwork(parameter);
  if (network != kNone && cfg_GetNetworkSubtype(network) == 5 && cfg_GetNetworkSubtypeRaw(network) == 3) {
    const uint16_t sub = ui_ListField16(kNetSubIndex, network, kNone);
    if (sub != kNone) first = ui_ListField16(kSubtypeRing, sub, 0);
  }
  return NewKindCursor(59, first, first, parameter);
}

// ---- Activations ----

uint32_t ui_RecordRingActivate(void* provider, uint8_t node, uint8_t port) {
  const KindCursor* k = static_cast<KindCursor*>(provider);
  if (!KindIs(k->kind, k->kind == 30) || ui_ListCursorIcon(&k->c) != kRecordRingType) return 0;
  uint8_t* b = pers_ReplyAlloc(LIST_MSG_RECORD_RING, 16, node, port);
  sys_PutBe16(b + 12, ui_ListCursorValue(&k->c));
  sys_PutBe16(b + 14, k->c.parameter);
  pers_ReplySend(b);
  return 0;
}

uint32_t ui_UnitActivate(void* provider, uint8_t node, uint8_t port) {
  const UnitCursor* u = static_cast<UnitCursor*>(provider);
  if (!KindIs(u->kind, u->kind == 31)) return 0;
  UnitIdentity id = {0, 0, 0};
  if (!ui_ListCursorIsExtra(&u->c)) {
    if (ui_ListCursorIcon(&u->c) != kUnitType) return 0;
    id = IdentityOf(ui_ListCursorValue(&u->c));
    g.remembered = true;
    g.remembered_key = u->key;
    g.remembered_position = u->c.position;
  }
  ui_ListSendIdentity(LIST_MSG_UNIT, node, port, id.unit, id.system, id.wacn, u->c.parameter);
  return 0;
}

void ui_ListSendIdentity(uint16_t id, uint8_t node, uint8_t port, uint32_t unit, uint16_t system, uint32_t wacn,
                         uint16_t parameter) {
  alignas(8) uint8_t b[UNIT_IDENTITY_BYTES] = {};
  sys_AddressedPut(b, UNIT_IDENTITY_BYTES, id, 0, {node, port, sys_LocalNodeId(), sys_LocalPortId()});
  UnitIdentityMessage u;
  u.unit = unit;
  u.system = system;
  u.wacn = wacn;
  u.parameter = parameter;
  msg_UnitIdentityPut(b, u);
  pers_PostToPers(reinterpret_cast<TaskMessage*>(b));
}

uint32_t ui_UnitInfoSend(void* provider, uint8_t node, uint8_t port) {
  const UnitCursor* u = static_cast<UnitCursor*>(provider);
  if (!KindIs(u->kind, u->kind == 31)) return 0;
  uint32_t unit = 0;
  if (!ui_ListCursorIsExtra(&u->c)) {
    const uint8_t type = ui_ListCursorIcon(&u->c);
    if (type != kUnitType) {
      log_Error(UI_LOG_UNIT_INFO_TYPE, HAL_HERE(), type, 0);
      return 0;
    }
    (void)ui_ListField(kUnitId, ui_ListCursorValue(&u->c), 32, &unit);
  }
  uint8_t* b = pers_ReplyAlloc(LIST_MSG_UNIT_INFO, 20, node, port);
  sys_PutBe16(b + 12, u->c.parameter);
  sys_PutBe32(b + 16, unit);
  pers_ReplySend(b);
  return 0;
}

uint32_t ui_IdRingActivate(void* provider, uint8_t node, uint8_t port) {
  const KindCursor* k = static_cast<KindCursor*>(provider);
  if (!KindIs(k->kind, k->kind == 32) || ui_ListCursorIcon(&k->c) != kIdRingType) return 0;
  uint8_t* b = pers_ReplyAlloc(LIST_MSG_ID_RING, 16, node, port);
  b[11] = port;
  sys_PutBe16(b + 12, ui_ListCursorValue(&k->c));
  sys_PutBe16(b + 14, k->c.parameter);
  pers_ReplySend(b);
  return 0;
}

uint32_t ui_TextListActivate(void* provider, uint8_t, uint8_t) {
  const TextList* t = TL(provider);
  if (t->position != 0) pers_SetSelection(static_cast<int16_t>(t->position - 1));
  return 0;
}

// ---- Alias lookups ----

uint32_t ui_GroupAliasLookup(uint32_t id, uint16_t network, char* text, uint32_t size, uint32_t* len,
                             uint32_t* text_record) {
  if (text != nullptr && size != 0) text[0] = 0;
  if (len != nullptr) *len = 0;
  if (text_record != nullptr) *text_record = 0;
  if (network == kNone || !CodeplugOpen(id, network)) return 0;
  uint32_t set = 0;
  if (!ui_ListField(kNetUnitSet, network, 16, &set) || set == 0) return 0;
  const uint16_t r = FindAlias(kUnitSet, kUnitId, set, id);
  const uint16_t entry = r == kNone ? 0 : ui_ListField16(kUnitText, r, 0);
  if (entry == 0) return 0;
  if (text_record != nullptr) *text_record = entry;
  return AliasText(entry, text, size, len);
}

uint16_t ui_UnitAliasRecord(uint32_t id, uint16_t network) {
  uint32_t set = 0;
  if (network == kNone || !CodeplugOpen(id, network) || !ui_ListField(kNetUnitAliasSet, network, 16, &set) ||
      set == 0)
    return 0;
  const uint16_t r = FindAlias(kAliasSet, kAliasId, set, id);
  return r == kNone ? 0 : ui_ListField16(kAliasText, r, 0);
}

uint32_t ui_UnitAliasLookup(uint32_t id, uint16_t network, char* text, uint32_t size, uint32_t* len) {
  if (text != nullptr && size != 0) text[0] = 0;
  if (len != nullptr) *len = 0;
  const uint16_t entry = ui_UnitAliasRecord(id, network);
  return AliasText(entry, text, size < 1 ? 0 : size - 1, len);
}

uint32_t ui_NoAlias(uint32_t, char* text, uint32_t size) {
  if (text != nullptr && size != 0) text[0] = 0;
  return 0;
}

// ---- Tables ----

const ListProviderOps kRecordRingOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                        ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                        ui_ListCursorItem, NotCurrent,           nullptr,           ui_ListCursorDestroy};
const ListProviderOps kUnitListOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                      ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                      ui_ListCursorItem, NotCurrent,           EntryValue,        ui_ListCursorDestroy};
const ListProviderOps kIdRingOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                    ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                    IdRingItem,        NotCurrent,           nullptr,           ui_ListCursorDestroy};
const ListProviderOps kTextListOps = {nullptr,           TextEmpty,        ui_ListIndexGet,  TextSet,
                                      ui_ListIndexFirst, ui_ListIndexLast, ui_ListIndexPrev, ui_ListIndexNext,
                                      TextItem,          NotCurrent,       nullptr,          FreeObject};
const ListProviderOps kSubtypeRingOps = {nullptr,           ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                         ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                         ui_ListCursorItem, NotCurrent,           EntryValue,        ui_ListCursorDestroy};
const ListFilterOps kOwnUnitFilter = {OwnUnitAccept, nullptr};
