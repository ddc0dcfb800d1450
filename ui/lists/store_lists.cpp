#include "ui/lists/store_lists.h"

#include <cstring>

#include "calls/indications.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/text.h"
#include "location/loc_levels.h"
#include "location/units/tracked_units.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_config.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_subtypes.h"
#include "ui/lists/record_lists.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint32_t kRingHead = 0x14F00;
constexpr uint16_t kLevelRing = 10;
constexpr uint16_t kPairingRing = 23;
constexpr uint32_t kNetworkKeyRing = 0x1153A;
constexpr uint32_t kChannelEntryChannel = 0x10701;
constexpr uint32_t kRecordLevel = 0x1101E;
constexpr uint32_t kSubFlag = 0x11D10;
constexpr uint32_t kSubOption = 0x11D11;
constexpr uint32_t kLevelCode = 0x14D00;
constexpr uint32_t kLevelAlias = 0x14D01;
constexpr uint32_t kPairK3 = 0x12801, kPairK4 = 0x12802, kPairK1 = 0x12803, kPairK2 = 0x12804;
constexpr uint8_t kPartTable[] = {4, 3, 5};
constexpr uint8_t kParts = sizeof kPartTable;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint8_t kNoLevel = 100;
constexpr uint32_t kLevelTaken = 0x80000000u;
constexpr uint8_t kPairingIcon = 23;

bool NotCurrent(void*) { return false; }

// The ring head 0x14F00 of a record of table 0x14F; 0 (logged) beyond it.
uint16_t RingHead(uint16_t record) { return ui_ListField16(kRingHead, record, 0); }

ListCursor* Cursor(uint16_t first, uint16_t start) {
  ListCursor* c = ui_ListCursorNew();
  ui_ListCursorInit(c, first, start);
  return c;
}

// ---- Kind 6 ----

struct Composite {
  uint8_t current, count;
  void** parts;
  const ListProviderOps** ops;
  uint16_t channel;
  uint8_t slot;
};
Composite* CO(void* p) { return static_cast<Composite*>(p); }
ListCursor* Part(const Composite* c) { return static_cast<ListCursor*>(c->parts[c->current]); }

// The channel record of a channel entry (kNone when it has none).
uint16_t ChannelOfEntry(uint16_t entry) {
  uint32_t channel = 0;
  if (cfg_IsValidChannelIndex(entry, nullptr) && ui_ListField(kChannelEntryChannel, entry, 16, &channel))
    return static_cast<uint16_t>(channel);
  return kNone;
}

uint16_t NetworkOfEntry(uint16_t entry) {
  const uint16_t channel = ChannelOfEntry(entry);
  uint16_t network = kNone;
  if (channel != kNone) (void)cfg_GetChannelNetwork(channel, &network);
  return network;
}

ListCursor* NetworkKeyRing(uint16_t channel) {
  const uint16_t network = NetworkOfEntry(channel);
  const uint16_t first = network == kNone ? 0 : ui_ListField16(kNetworkKeyRing, network, 0);
  ListCursor* c = Cursor(first, first);
  c->parameter = channel;
  return c;
}

bool CompositeEmpty(void* p) { return CO(p)->count == 0; }

uint32_t CompositeGet(void* p) {
  const Composite* c = CO(p);
  if (c->count == 0) return 0;
  return uint32_t{c->current} << 24 | (c->ops[c->current]->GetPos(c->parts[c->current]) & 0xFFFFFF);
}

void CompositeSet(void* p, uint32_t position) {
  Composite* c = CO(p);
  const uint32_t part = position >> 24;
  if (part >= c->count) return;
  c->current = static_cast<uint8_t>(part);
  c->ops[part]->SetPos(c->parts[part], position & 0xFFFFFF);
}

void CompositeFirst(void* p) {
  Composite* c = CO(p);
  if (c->count == 0) return;
  c->current = 0;
  c->ops[0]->First(c->parts[0]);
}

void CompositeLast(void* p) {
  Composite* c = CO(p);
  if (c->count == 0) return;
  c->current = static_cast<uint8_t>(c->count - 1);
  c->ops[c->current]->Last(c->parts[c->current]);
}

uint32_t CompositePrev(void* p) {
  Composite* c = CO(p);
  if (c->count == 0) return 0;
  if (c->ops[c->current]->Prev(c->parts[c->current]) != 0) return 1;
  if (c->current == 0) return 0;
  c->current--;
  c->ops[c->current]->Last(c->parts[c->current]);
  return 1;
}

uint32_t CompositeNext(void* p) {
  Composite* c = CO(p);
  if (c->count == 0) return 0;
  if (c->ops[c->current]->Next(c->parts[c->current]) != 0) return 1;
  if (c->current + 1 >= c->count) return 0;
  c->current++;
  c->ops[c->current]->First(c->parts[c->current]);
  return 1;
}

uint32_t CompositeItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                       uint8_t* is_last, uint32_t* value) {
  Composite* c = CO(p);
  if (c->count == 0) {
    if (max_len != 0) text[0] = 0;
    *len = *icon = *is_first = *is_last = 0;
    *value = 0;
    return 0;
  }
  return c->ops[c->current]->GetItem(c->parts[c->current], text, max_len, len, icon, is_first, is_last, value);
}

bool CompositeIsCurrent(void* p) {
  Composite* c = CO(p);
  return c->count != 0 && c->ops[c->current]->IsCurrent(c->parts[c->current]);
}

void CompositeDestroy(void* p) {
  Composite* c = CO(p);
  for (uint8_t i = 0; i < c->count; i++) c->ops[i]->Destroy(c->parts[i]);
  sys_Free(c->parts);
  sys_Free(c->ops);
  sys_Free(c);
}

uint32_t CompositeEvent(TaskMessage*, void**) { return 1; }

bool CompositeAccept(void* p) {
  const Composite* c = CO(p);
  if (c->count == 0) return false;
  const ListCursor* part = Part(c);
  if (ui_ListCursorIcon(part) != 14) return true;
  const uint16_t channel = ChannelOfEntry(c->channel);
  return channel != kNone && cfg_IsChannelMember(channel, static_cast<uint16_t>(ui_ListCursorValue(part)));
}

// ---- Kinds 12, 13 ----

struct LevelList {
  ListCursor c;  // first: the cursor operations work on it
  LevelContext context;
  uint8_t options[NETCODE_FILTER_BYTES];
  uint32_t argument;
  uint16_t channel;
  uint8_t kind;
};
LevelList* LL(void* p) { return static_cast<LevelList*>(p); }

LevelList* LevelBuild(uint8_t kind, uint32_t argument, uint16_t channel) {
  auto* l = static_cast<LevelList*>(sys_Malloc(sizeof(LevelList)));
  std::memset(l, 0, sizeof *l);
  l->kind = kind;
  l->argument = argument;
  l->channel = channel;
  // With the codeplug closed (programming) the list is empty: a client's open
  // must not stop the radio.
  if (!db_IsInstanceOpen(1)) {
    l->context = {0, kNone};
    ui_ListCursorInit(&l->c, 0, 0);
    return l;
  }
  // Argument 0 (or bit 31 alone) takes the request's channel and the view's
  // special record; another names a channel entry in its low 16 bits (its
  // tag in bits 16 to 30 passes unchanged).
  const bool plain = (argument & 0x7FFFFFFFu) == 0;
  l->context = plain ? ui_LevelContextGet(channel, ui_ChanViewSpecialRecord())
                     : ui_LevelContextGet(static_cast<uint16_t>(argument), kNone);
  const uint16_t r = l->context.record;
  const uint32_t entry = r == kNone ? 0 : path_FindCodeplugEntry(r, 0);
  l->options[0] = entry == 0 ? 1 : 0;
  l->options[1] = entry == 2 ? 1 : 0;
  l->options[2] = l->options[3] = l->options[4] = kind == 13 ? 0 : 1;
  l->options[5] = r == kNone ? 1 : ui_ListField16(kSubOption, r, 0) == 1 ? 1 : 0;
  const uint16_t first = RingHead(kLevelRing);
  ui_ListCursorInit(&l->c, first, first);
  if (first == 0) return l;
  const uint16_t view = ui_ChanViewLevelChannel();
  const bool same = channel != kNone && view != kNone &&
                    cfg_GetChannelNetworkSubIndex(channel) == cfg_GetChannelNetworkSubIndex(view);
  const uint16_t want = same ? ui_ChanViewLevelValue() : kNoLevel;
  uint16_t e = first;
  for (uint32_t n = 0; n < LIST_WALK_LIMIT; n++) {
    if (ui_ListEntryValue(e) == want) {
      l->c.position = e;
      return l;
    }
    if (e == l->c.last || e == 0) break;
    e = ui_ListEntryNext(e);
  }
  // The start value is not in the ring: the list opens on its first entry.
  log_Error(UI_LOG_LEVEL_START, HAL_HERE(), want, channel);
  return l;
}

NetworkCodeEntry LevelOf(const LevelList* l) {
  NetworkCodeEntry e = {};
  const uint16_t v = ui_ListCursorValue(&l->c);
  ui_LevelInfo(l->context, static_cast<uint8_t>(v > kNoLevel ? kNoLevel : v), &e);
  return e;
}

uint32_t LevelItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                   uint8_t* is_last, uint32_t* value) {
  if (ui_ListCursorItem(p, text, max_len, len, icon, is_first, is_last, value) == 0) return 0;
  if (ui_ListCursorIsExtra(&LL(p)->c)) return 1;
  *len = loc_LevelText(LevelOf(LL(p)), text, max_len);
  return 1;
}

bool LevelIsCurrent(void* p) { return ui_ListCursorValue(&LL(p)->c) == ui_ChanViewLevelValue(); }

bool LevelAccept(void* p) {
  if (ui_ListCursorIsEmpty(p) || ui_ListCursorIsExtra(&LL(p)->c)) return true;
  return loc_LevelAccept(LevelOf(LL(p)), LL(p)->options);
}

uint32_t LevelEvent(TaskMessage* event, void** provider) {
  if (event->id != LIST_EVENT_LEVELS_A && event->id != LIST_EVENT_LEVELS_B) return 1;
  const LevelList* old = LL(*provider);
  LevelList* l = LevelBuild(old->kind, old->argument, kNone);
  sys_Free(*provider);
  *provider = l;
  return 0;
}

// ---- Kind 17 ----

struct PairingState {
  uint8_t found, pending, label;
  uint16_t chosen;
  uint16_t k[4];
};
PairingState g_pairing;

ListCursor* PC(void* p) { return static_cast<ListCursor*>(p); }

void PairingFirst(void* p) {
  ListCursor* c = PC(p);
  ui_ListCursorFirst(c);
  if (g_pairing.label == 0 && g_pairing.found != 0 && c->first != 0 && c->first != c->last)
    c->position = ui_ListEntryNext(c->first);
}

uint32_t PairingPrev(void* p) {
  ListCursor* c = PC(p);
  if (g_pairing.label == 0 && g_pairing.found != 0 && !ui_ListCursorIsExtra(c) && c->first != 0 &&
      c->position == ui_ListEntryNext(c->first))
    return 0;
  return ui_ListCursorPrev(c);
}

uint32_t PairingItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                     uint8_t* is_last, uint32_t* value) {
  const ListCursor* c = PC(p);
  if (ui_ListCursorItem(p, text, max_len, len, icon, is_first, is_last, value) == 0) return 0;
  if (ui_ListCursorIsExtra(c) || c->position != c->first) return 1;
  const char* label = g_pairing.label != 0 ? "Original" : "Unknown Pair";
  if (max_len != 0) {
    sys_StrlCpy(text, label, max_len);
    *len = static_cast<uint8_t>(strlen(text));
  }
  *icon = kPairingIcon;
  *is_first = 1;
  *value = 0;
  return 1;
}

void SendPairingChoice(uint8_t node, uint8_t port, uint16_t value) {
  uint8_t* b = pers_ReplyAlloc(MSG_ID_PAIRING_CHOICE, LIST_VALUE_BYTES, node, port);
  msg_ListValuePut(b, node, port, value);
  pers_ReplySend(b);
}

// ---- Kinds 40, 53, 54 ----

struct StoreList {
  ListIndexWalk w;  // first: the index operations work on it
  uint16_t count;
  uint8_t kind;
};
StoreList* SL(void* p) { return static_cast<StoreList*>(p); }

// Kind 40 is the watch list, which always counts at least one item (an
// empty list shows one empty item); the sections count what they hold.
uint16_t StoreCount(uint8_t kind) {
  if (kind == 53) return loc_StoreSection1Count();
  if (kind == 54) return loc_StoreSection2Count();
  const uint32_t n = loc_WatchListCount();
  return static_cast<uint16_t>(n == 0 ? 1 : n);
}

void StoreRecount(StoreList* s) {
  s->count = StoreCount(s->kind);
  s->w.first = 0;
  s->w.last = s->count == 0 ? 0 : static_cast<uint16_t>(s->count - 1);
  if (s->w.position > s->w.last) s->w.position = s->w.last;
}

StoreList* StoreNew(uint8_t kind) {
  auto* s = static_cast<StoreList*>(sys_Malloc(sizeof(StoreList)));
  std::memset(s, 0, sizeof *s);
  s->kind = kind;
  StoreRecount(s);
  return s;
}

bool StoreEmpty(void* p) { return SL(p)->count == 0; }
void StoreSet(void* p, uint32_t position) { SL(p)->w.position = static_cast<uint16_t>(position); }

void StoreFill(const StoreList* s, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint32_t* value) {
  if (s->kind == 53)
    loc_StoreSection1Item(s->w.position, max_len, text, len, icon, value);
  else if (s->kind == 54)
    loc_StoreSection2Item(s->w.position, max_len, text, len, icon, value);
  else
    loc_StoreItem(s->w.position, max_len, text, len, icon, value);
}

uint32_t StoreItem(void* p, char* text, uint8_t max_len, uint8_t* len, uint8_t* icon, uint8_t* is_first,
                   uint8_t* is_last, uint32_t* value) {
  const StoreList* s = SL(p);
  *is_first = *is_last = 0;
  if (s->count == 0) {
    if (max_len != 0) text[0] = 0;
    *len = *icon = 0;
    *value = 0;
    return 0;
  }
  StoreFill(s, text, max_len, len, icon, value);
  *is_first = s->w.position == s->w.first ? 1 : 0;
  *is_last = s->w.position == s->w.last ? 1 : 0;
  return 1;
}

// The second value of an item: the unit's table entry (LOC_NO_ENTRY when the
// position holds none), which the requests naming an entry take (locate,
// remove from the watch list, add by table index); the item value is the
// unit's id.
void StoreValue(void* p, uint32_t* out) {
  const StoreList* s = SL(p);
  *out = loc_UnitIndexFind(s->kind, s->w.position);
}

uint32_t StoreEvent(TaskMessage* event, void** provider) {
  StoreList* s = SL(*provider);
  const uint16_t mine = s->kind == 40 ? LIST_EVENT_STORE : LIST_EVENT_STORE_SECTIONS;
  if (event->id != mine) return 1;
  const auto* b = reinterpret_cast<const uint8_t*>(event);
  if (event->size >= 12 && b[8] != 0) s->w.position = sys_GetBe16(b + 10);
  StoreRecount(s);
  return 0;
}

void FreeObject(void* p) { sys_Free(p); }

}  // namespace

// ---- Constructors ----

void* ui_CompositeListNew(uint16_t channel, uint8_t slot) {
  auto* c = static_cast<Composite*>(sys_Malloc(sizeof(Composite)));
  std::memset(c, 0, sizeof *c);
  c->parts = static_cast<void**>(sys_Malloc(sizeof(void*) * kParts));
  c->ops = static_cast<const ListProviderOps**>(sys_Malloc(sizeof(ListProviderOps*) * kParts));
  c->channel = channel;
  c->slot = slot;
  for (uint8_t kind : kPartTable) {
    ListCursor* part = nullptr;
    switch (kind) {
      case 4:
        part = ui_EntryRingNew(channel);
        break;
      case 3:
        part = ui_ChannelRingNew(channel);
        break;
      case 5:
        part = NetworkKeyRing(channel);
        break;
      default:
        SYS_FATAL(kind, 6);
    }
    if (kRingOps.IsEmpty(part)) {
      kRingOps.Destroy(part);
      continue;
    }
    c->parts[c->count] = part;
    c->ops[c->count] = &kRingOps;
    c->count++;
  }
  return c;
}

uint32_t ui_CompositeActivate(void* provider, uint8_t node, uint8_t port) {
  const Composite* c = CO(provider);
  if (c->count == 0) return 0;
  const ListCursor* part = Part(c);
  const uint8_t type = ui_ListCursorIcon(part);
  uint16_t number = ui_ListCursorIndex(part);
  uint8_t level = kNoLevel;
  uint32_t request = 0;
  uint8_t class_ = 4;
  switch (type) {
    case 3:
      loc_EntryLevel3(ui_ListCursorValue(part), &level);
      request = kLevelTaken;
      class_ = 0;
      break;
    case 5:
      class_ = 0;
      break;
    case 4:
      loc_EntryLevel4(ui_ListCursorValue(part), &level);
      class_ = 1;
      break;
    case 6:
      class_ = 1;
      break;
    case 14:
      number = ui_ListCursorValue(part);
      class_ = 2;
      break;
    default:
      number = 0;
      break;
  }
  // The selection goes to the client as the call services' 0x1C29 record:
  // the slot's parameter (+12), the slot (+15), the class (+16), the number
  // (+22), the level (+25) and the request (+28). Its other bytes (+20, +21,
  // +24, +32) carry no part of a list selection and stay 0.
  CallMessage1C29 m = {};
  m.a = c->channel;
  m.b = c->slot;
  m.c = class_;
  m.f = number;
  m.h = level;
  m.i = request;
  call_SendMessage1C29(node, port, m);
  return class_ == 4 ? 0 : 1;
}

LevelContext ui_LevelContextGet(uint16_t c, uint16_t e) {
  LevelContext ctx = {0, kNone};
  if (e == kNone) {
    if (c != kNone && cfg_IsValidChannelIndex(c, nullptr) && cfg_GetEntrySubtype(c) == 1)
      ctx.record = cfg_GetEntryNetworkSubIndex(c);
  } else {
    uint32_t r = 0;
    if (ui_ListField(kRecordLevel, e, 16, &r) && r < ui_ListTableCount(kSubFlag)) ctx.record = static_cast<uint16_t>(r);
  }
  if (ctx.record != kNone && !cfg_HasRecord(kSubFlag, ctx.record)) ctx.record = kNone;
  if (ctx.record != kNone) ctx.flag = cfg_Read(kSubFlag, ctx.record, 8) == 1 ? 1 : 0;
  return ctx;
}

namespace {
// The body of the two lookups: the alias of the code (when aliases are on),
// its network code row and the network check.
void CodeLookup(uint8_t alias_flag, uint16_t record, uint8_t code, uint32_t present, NetworkCodeEntry* out) {
  *out = {};
  out->code = code;
  out->alias = NETCODE_NO_ALIAS;
  if (alias_flag != 0) {
    uint16_t first = 0, last = ui_ListTableCount(kLevelCode);
    if (last != 0 && db_FindRecordsByValue(nullptr, kLevelCode, code, &first, &last))
      out->alias = ui_ListField16(kLevelAlias, first, NETCODE_NO_ALIAS);
  }
  CfgNetworkCode row = {};
  const bool found = cfg_FindNetworkCodeEntry(record, code, &row);
  out->kind = code == NETCODE_NONE ? NETCODE_KIND_NONE : found ? row.value : NETCODE_KIND_NO_ROW;
  out->flagA = found ? row.flagA : 0;
  out->flagB = found ? row.flagB : 0;
  out->present = static_cast<uint8_t>(record == kNone ? 0 : present);
}
}  // namespace

void ui_LevelInfo(const LevelContext& context, uint8_t level, NetworkCodeEntry* out) {
  const uint32_t present = context.record == kNone ? 0 : path_FindCodeplugEntry(context.record, level);
  CodeLookup(context.flag, context.record, level, present, out);
}

void ui_NetworkCodeLookup(const NetworkCodeRef* ref, uint8_t code, uint8_t which, NetworkCodeEntry* out) {
  if (out == nullptr || ref == nullptr || code > NETCODE_NONE) {
    log_Error(UI_LOG_LEVEL_CODE, HAL_HERE(), code, 0);
    if (out != nullptr) *out = {code, NETCODE_NO_ALIAS, NETCODE_KIND_NO_ROW, 0, 0, 0};
    return;
  }
  const uint32_t present = ref->network == kNone ? 0 : path_FindCodeplugEntry(ref->network, which);
  CodeLookup(ref->alias_flag, ref->network, code, present, out);
}

void* ui_LevelListNew(uint32_t argument, uint16_t channel) { return LevelBuild(12, argument, channel); }
void* ui_LevelListNew13(uint16_t channel) { return LevelBuild(13, 0, channel); }

void* ui_PairingListNew() {
  const uint16_t first = RingHead(kPairingRing);
  uint16_t start = first;
  g_pairing.found = 0;
  const uint16_t n = ui_ListTableCount(kPairK1);
  for (uint16_t i = 0; i < n && first != 0; i++) {
    if (cfg_Read(kPairK1, i, 16) == g_pairing.k[0] && cfg_Read(kPairK2, i, 16) == g_pairing.k[1] &&
        cfg_Read(kPairK3, i, 16) == g_pairing.k[2] && cfg_Read(kPairK4, i, 16) == g_pairing.k[3]) {
      g_pairing.found = 1;
      start = static_cast<uint16_t>(first + i);
      break;
    }
  }
  return Cursor(first, start);
}

void* ui_StoreListNew() { return StoreNew(40); }
void* ui_StoreSection1ListNew() { return StoreNew(53); }
void* ui_StoreSection2ListNew() { return StoreNew(54); }

// ---- Kind 17 operations ----

void ui_PairingSet(TaskMessage* notice) {
  if (notice->size < 22) {
    log_Error(UI_LOG_PAIRING_SHORT, HAL_HERE(), notice->size, 0);
    return;
  }
  const auto* n = reinterpret_cast<const uint8_t*>(notice);
  g_pairing.label = n[10];
  g_pairing.chosen = sys_GetBe16(n + 12);
  for (int i = 0; i < 4; i++) g_pairing.k[i] = sys_GetBe16(n + 14 + 2 * i);
  uint8_t* b = pers_ReplyAlloc(MSG_ID_PAIRING_STATUS, PAIRING_STATUS_BYTES, n[8], n[9]);
  msg_PairingStatusPut(b, {g_pairing.pending != 0 ? 1u : 3u, 0, g_pairing.chosen});
  pers_ReplySend(b);
}

void ui_PairingSelect(void* provider, uint8_t node, uint8_t port, uint16_t value) {
  uint8_t* b = pers_ReplyAlloc(MSG_ID_PAIRING_STATUS, PAIRING_STATUS_BYTES, node, port);
  const uint16_t entry = ui_ListCursorValue(PC(provider));
  msg_PairingStatusPut(b, {2, entry == kNone ? uint16_t{0} : entry, g_pairing.pending != 0 ? g_pairing.chosen : value});
  pers_ReplySend(b);
}

uint32_t ui_PairingSelectEntry(void* provider, uint8_t node, uint8_t port) {
  const uint16_t entry = ui_ListCursorValue(PC(provider));
  g_pairing.chosen = entry == kNone ? 0 : entry;
  SendPairingChoice(node, port, g_pairing.chosen);
  g_pairing.pending = 0;
  return 0;
}

void ui_PairingRequestCurrent(TaskMessage* request) {
  const auto* r = reinterpret_cast<const uint8_t*>(request);
  g_pairing.chosen = ui_ChanViewCurrent();
  SendPairingChoice(request->size > 9 ? r[8] : 0, request->size > 9 ? r[9] : 0, g_pairing.chosen);
  g_pairing.pending = 1;
}

void ui_PairingTestReset() { g_pairing = {}; }

// ---- Tables ----

const ListProviderOps kCompositeOps = {CompositeEvent, CompositeEmpty, CompositeGet,  CompositeSet,
                                       CompositeFirst, CompositeLast,  CompositePrev, CompositeNext,
                                       CompositeItem,  CompositeIsCurrent, nullptr,   CompositeDestroy};
const ListProviderOps kLevelListOps = {LevelEvent,        ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                       ui_ListCursorFirst, ui_ListCursorLast,   ui_ListCursorPrev, ui_ListCursorNext,
                                       LevelItem,         LevelIsCurrent,       nullptr,           FreeObject};
const ListProviderOps kPairingOps = {nullptr,      ui_ListCursorIsEmpty, ui_ListCursorGet,  ui_ListCursorSet,
                                     PairingFirst, ui_ListCursorLast,    PairingPrev,       ui_ListCursorNext,
                                     PairingItem,  NotCurrent,           nullptr,           ui_ListCursorDestroy};
const ListProviderOps kStoreListOps = {StoreEvent,        StoreEmpty,       ui_ListIndexGet,  StoreSet,
                                       ui_ListIndexFirst, ui_ListIndexLast, ui_ListIndexPrev, ui_ListIndexNext,
                                       StoreItem,         NotCurrent,       StoreValue,       FreeObject};
const ListFilterOps kCompositeFilter = {CompositeAccept, nullptr};
const ListFilterOps kLevelFilter = {LevelAccept, nullptr};
