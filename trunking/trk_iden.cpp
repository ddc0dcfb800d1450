#include "trunking/trk_iden.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_site.h"

namespace {

constexpr uint32_t kIdentifiers = 16;
constexpr uint32_t kUnusedKey = 0xFFFFFFFF;
constexpr uint32_t kStoredSpacingMax = 0xFFFF;

// Event ids (decimal as the broadcasts are known).
enum : uint32_t {
  kIdenTdma = 51,
  kIdenVu = 52,
  kAdj = 60,
  kIden = 61,
};

struct Slot {
  uint8_t valid;
  uint8_t record;  // index in the persistent image, TRK_IDEN_NO_RECORD when none
  IdenEntry entry;
};

struct IdenTable {
  uint32_t key;
  Slot slots[kIdentifiers];
  IdenTable* prev;
  IdenTable* next;
};

struct State {
  bool loaded;
  uint16_t handle;
  IdenTable first;
  uint8_t image[TRK_IDEN_IMAGE_BYTES];
  uint32_t used;  // records in use at the front of the image
};
State g;

uint32_t KeyOf(uint16_t systemId, uint32_t wacn) { return wacn << 12 | (systemId & 0xFFFu); }

void ClearTable(IdenTable* t, uint32_t key) {
  t->key = key;
  for (Slot& s : t->slots) s = {0, TRK_IDEN_NO_RECORD, {}};
}

IdenTable* FindTable(uint32_t key) {
  for (IdenTable* t = &g.first; t != nullptr; t = t->next)
    if (t->key == key) return t;
  return nullptr;
}

IdenTable* TableFor(uint32_t key) {
  if (IdenTable* t = FindTable(key)) return t;
  if (g.first.key == kUnusedKey) {
    ClearTable(&g.first, key);
    return &g.first;
  }
  IdenTable* last = &g.first;
  while (last->next != nullptr) last = last->next;
  auto* t = static_cast<IdenTable*>(sys_Calloc(1, sizeof(IdenTable)));
  ClearTable(t, key);
  t->prev = last;
  t->next = nullptr;
  last->next = t;
  return t;
}

/// Image records ///

uint8_t* RecordAt(uint32_t j) { return g.image + j * TRK_IDEN_RECORD_BYTES; }

void Be(uint8_t* at, uint32_t bytes, uint32_t v) {
  for (uint32_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}
uint32_t Get(const uint8_t* at, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v = v << 8 | at[i];
  return v;
}

void WriteRecord(uint32_t j, uint8_t identifier, uint32_t key, const IdenEntry& e) {
  uint8_t* r = RecordAt(j);
  std::memset(r, 0, TRK_IDEN_RECORD_BYTES);
  r[0] = identifier;
  Be(r + 4, 4, key);
  Be(r + 8, 4, e.baseFrequency);
  Be(r + 12, 4, e.txBaseFrequency);
  Be(r + 16, 2, e.spacing);
  r[18] = e.slotsPerCarrier;
}

void EmptyImage() {
  for (uint32_t j = 0; j < TRK_IDEN_RECORDS; ++j) WriteRecord(j, 0xFF, kUnusedKey, {0, 0, 0, 1});
  g.used = 0;
}

void SaveImage() {
  if (!nv_BeginUpdate()) return;  // no session: the image stays unwritten
  nv_Write(TRK_NV_IDEN, g.image, TRK_IDEN_IMAGE_BYTES);
  nv_EndUpdate(nullptr);
}

void EnsureLoaded() {
  if (!g.loaded) trk_IdenLoad();
}

/// Frequency arithmetic ///

bool Plan(TrkChannel channel, uint16_t systemId, uint32_t wacn, IdenEntry* out) {
  return trk_IdenLookup(out, channel.identifier, systemId, wacn) != 0 && out->slotsPerCarrier != 0;
}

uint32_t Carrier(TrkChannel c, const IdenEntry& e) { return c.number / e.slotsPerCarrier; }

bool SiteValid() { return trk_SiteIsNetworkValid(); }

bool Trunked() { return cp_SharedStateGet()->NetworkType == 3; }

IdenEntry EntryFromEvent(const TrkEvent* e) {
  IdenEntry n{};
  n.baseFrequency = trk_EventRead(e, TRK_EV_IDEN_BASE, 4);
  n.txBaseFrequency = n.baseFrequency + trk_EventRead(e, TRK_EV_IDEN_OFFSET, 4);  // signed offset, modular sum
  n.spacing = trk_EventRead(e, TRK_EV_IDEN_SPACING, 4);
  n.slotsPerCarrier = static_cast<uint8_t>(trk_EventRead(e, TRK_EV_IDEN_SLOTS, 1));
  return n;
}

}  // namespace

void trk_IdenInit() {
  if (g.handle == 0) {
    g.handle = trk_EventHandleAlloc();
    (void)trk_EventSubscribe(trk_EventDeferToCp<trk_IdenOnUpdate>, kIden, g.handle);
    (void)trk_EventSubscribe(trk_EventDeferToCp<trk_IdenOnUpdate>, kIdenVu, g.handle);
    (void)trk_EventSubscribe(trk_EventDeferToCp<trk_IdenOnUpdate>, kIdenTdma, g.handle);
    (void)trk_EventSubscribe(trk_EventDeferToCp<trk_IdenOnAdjacentStatus>, kAdj, g.handle);
  }
  trk_IdenLoad();
}

void trk_IdenLoad() {
  for (IdenTable* t = g.first.next; t != nullptr;) {
    IdenTable* next = t->next;
    sys_Free(t);
    t = next;
  }
  g.first.next = g.first.prev = nullptr;
  ClearTable(&g.first, kUnusedKey);
  g.loaded = true;
  if (!nv_Read(TRK_NV_IDEN, g.image, TRK_IDEN_IMAGE_BYTES)) {
    EmptyImage();
    SaveImage();
    return;
  }
  g.used = 0;
  while (g.used < TRK_IDEN_RECORDS && Get(RecordAt(g.used) + 4, 4) != kUnusedKey) ++g.used;
  for (uint32_t j = 0; j < g.used; ++j) {
    const uint8_t* r = RecordAt(j);
    const uint32_t key = Get(r + 4, 4);
    const IdenEntry e = {Get(r + 8, 4), Get(r + 12, 4), Get(r + 16, 2), r[18]};
    if (r[0] >= kIdentifiers) continue;  // a damaged record names no slot
    trk_IdenPut(e, r[0], static_cast<uint16_t>(key & 0xFFF), key >> 12, false, static_cast<uint8_t>(j));
  }
}

void trk_IdenPut(const IdenEntry& entry, uint8_t identifier, uint16_t systemId, uint32_t wacn, bool persist,
                 uint8_t recordIndex) {
  EnsureLoaded();
  if (identifier >= kIdentifiers) return;
  const uint32_t key = KeyOf(systemId, wacn);
  Slot& s = TableFor(key)->slots[identifier];
  if (recordIndex == TRK_IDEN_NO_RECORD && s.valid != 0 && s.entry == entry) return;
  s.entry = entry;
  s.valid = 1;
  if (recordIndex != TRK_IDEN_NO_RECORD) s.record = recordIndex;
  if (!persist) return;
  if (entry.spacing > kStoredSpacingMax) {
    // The stored record keeps 16 bits: a truncated spacing would put every
    // channel of the plan on a wrong frequency after the next start.
    log_Error(TRK_LOG_IDEN_SPACING, HAL_HERE(), identifier, entry.spacing);
    return;
  }
  if (s.record == TRK_IDEN_NO_RECORD) {
    if (g.used == TRK_IDEN_RECORDS) return;  // all records in use: this plan lives in memory only
    s.record = static_cast<uint8_t>(g.used++);
  }
  WriteRecord(s.record, identifier, key, entry);
  SaveImage();
}

void trk_IdenStore(const IdenEntry& entry, uint8_t identifier, uint16_t systemId, uint32_t wacn) {
  EnsureLoaded();
  trk_IdenPut(entry, identifier, systemId, wacn, false, TRK_IDEN_NO_RECORD);
}

void trk_IdenStoreHome(const IdenEntry& entry, uint8_t identifier) {
  if (!Trunked()) return;
  trk_IdenStore(entry, identifier, trk_GetHomeSystemId(), trk_GetHomeWacn());
}

uint32_t trk_IdenLookup(IdenEntry* out, uint8_t identifier, uint16_t systemId, uint32_t wacn) {
  EnsureLoaded();
  if (identifier >= kIdentifiers) return 0;
  const IdenTable* t = FindTable(KeyOf(systemId, wacn));
  if (t == nullptr || t->slots[identifier].valid == 0) return 0;
  if (out != nullptr) *out = t->slots[identifier].entry;
  return 1;
}

uint32_t trk_IdenLookupSite(IdenEntry* out, uint8_t identifier) {
  if (!SiteValid()) return 0;
  return trk_IdenLookup(out, identifier, trk_SiteGetSystemId(), trk_SiteGetWacn());
}

uint32_t trk_ChannelRxFrequency(TrkChannel c, uint16_t systemId, uint32_t wacn) {
  IdenEntry e{};
  if (!Plan(c, systemId, wacn, &e)) return 0;
  return e.baseFrequency + Carrier(c, e) * e.spacing;
}

uint32_t trk_ChannelTxFrequency(TrkChannel c, uint16_t systemId, uint32_t wacn) {
  IdenEntry e{};
  if (!Plan(c, systemId, wacn, &e)) return 0;
  return e.txBaseFrequency + Carrier(c, e) * e.spacing;
}

uint32_t trk_ChannelPairTxFrequency(TrkChannel tx, bool explicitChannel, uint16_t systemId, uint32_t wacn) {
  return explicitChannel ? trk_ChannelRxFrequency(tx, systemId, wacn) : trk_ChannelTxFrequency(tx, systemId, wacn);
}

uint32_t trk_ChannelSlot(TrkChannel c, uint16_t systemId, uint32_t wacn) {
  IdenEntry e{};
  if (!Plan(c, systemId, wacn, &e)) return 0;
  return c.number % e.slotsPerCarrier;
}

// The stored value: 1, 2 or 4 slots as the identifier update's channel type
// gives it (not "2 for anything but 1", which puts a four-slot plan's
// channels on the wrong carrier).
uint32_t trk_IdenSlotsPerCarrier(uint8_t identifier, uint16_t systemId, uint32_t wacn) {
  IdenEntry e{};
  if (trk_IdenLookup(&e, identifier, systemId, wacn) == 0 || e.slotsPerCarrier == 0) return 1;
  return e.slotsPerCarrier;
}

uint32_t trk_SiteChannelRxFrequency(TrkChannel c) {
  return SiteValid() ? trk_ChannelRxFrequency(c, trk_SiteGetSystemId(), trk_SiteGetWacn()) : 0;
}
uint32_t trk_SiteChannelTxFrequency(TrkChannel c) {
  return SiteValid() ? trk_ChannelTxFrequency(c, trk_SiteGetSystemId(), trk_SiteGetWacn()) : 0;
}
uint32_t trk_SiteChannelSlot(TrkChannel c) {
  return SiteValid() ? trk_ChannelSlot(c, trk_SiteGetSystemId(), trk_SiteGetWacn()) : 0;
}
uint32_t trk_SiteSlotsPerCarrier(uint8_t identifier) {
  return SiteValid() ? trk_IdenSlotsPerCarrier(identifier, trk_SiteGetSystemId(), trk_SiteGetWacn()) : 1;
}
uint32_t trk_HomeChannelRxFrequency(TrkChannel c) {
  return Trunked() ? trk_ChannelRxFrequency(c, trk_GetHomeSystemId(), trk_GetHomeWacn()) : 0;
}
uint32_t trk_HomeChannelTxFrequency(TrkChannel c) {
  return Trunked() ? trk_ChannelTxFrequency(c, trk_GetHomeSystemId(), trk_GetHomeWacn()) : 0;
}

void trk_IdenOnUpdate(const TrkEvent* e) {
  if (!Trunked() || !SiteValid()) return;
  const uint32_t wacn = trk_SiteGetWacn();
  const uint16_t system = trk_SiteGetSystemId();
  const bool home = wacn == trk_GetHomeWacn() && system == trk_GetHomeSystemId();
  if (!home && !trk_IsSystemAllowed(wacn, system)) return;
  if (trk_GetOverrideMode() > 1) return;
  const uint8_t identifier = static_cast<uint8_t>(trk_EventRead(e, TRK_EV_IDEN_ID, 1) & 0x0F);
  const IdenEntry entry = EntryFromEvent(e);
  trk_IdenPut(entry, identifier, system, wacn, true, TRK_IDEN_NO_RECORD);
  p25_LogIdenUp(trk_EventRead(e, TRK_EV_ID, 4) & 0x3F, identifier, e);
}

void trk_IdenOnAdjacentStatus(const TrkEvent* e) {
  if (!SiteValid()) return;
  const uint32_t event_wacn = trk_EventRead(e, TRK_EV_ADJ_WACN, 4);
  const uint32_t wacn = event_wacn != 0 ? event_wacn : trk_SiteGetWacn();
  const auto system = static_cast<uint16_t>(trk_EventRead(e, TRK_EV_ADJ_SYSTEM, 2));
  if (KeyOf(system, wacn) == KeyOf(trk_SiteGetSystemId(), trk_SiteGetWacn())) return;
  if (!trk_IsSystemAllowed(wacn, system)) return;
  const uint8_t t = static_cast<uint8_t>(trk_EventRead(e, TRK_EV_STS_CHANNEL_T, 1));
  const uint8_t r = static_cast<uint8_t>(trk_EventRead(e, TRK_EV_STS_CHANNEL_R, 1));
  const uint8_t ids[2] = {t, r};
  for (uint32_t i = 0; i < (t != r ? 2u : 1u); ++i) {
    IdenEntry plan{};
    if (trk_IdenLookupSite(&plan, ids[i]) == 0) continue;  // a plan the current system lacks is not copied
    trk_IdenPut(plan, ids[i], system, wacn, true, TRK_IDEN_NO_RECORD);
  }
}

uint32_t trk_IdenLoadPresets(uint16_t presetSet, uint16_t systemId, uint32_t wacn) {
  if (!db_IsInstanceOpen(1)) SYS_FATAL(TRK_FATAL_IDEN_DB_CLOSED, presetSet);
  const uint16_t count = db_GetRecordCount(nullptr, 0x1E7FF);
  if (count == 0) return 13;
  // The lookup takes and leaves a half-open range [first, last).
  uint16_t first = 0;
  uint16_t last = count;
  if (!db_FindRecordsByValue(nullptr, 0x1E700, presetSet, &first, &last)) return 13;
  for (uint32_t rec = first; rec < last; ++rec) {
    const auto record = static_cast<uint16_t>(rec);
    const auto identifier = static_cast<uint8_t>(db_ReadField(nullptr, 0x1E701, record, 0, 8, 0, 0) - 1);
    if (identifier >= kIdentifiers || trk_IdenLookup(nullptr, identifier, systemId, wacn) != 0) continue;
    const uint32_t access = db_ReadField(nullptr, 0x1E705, record, 0, 16, 0, 0);
    if (access > 1) {
      // A bad record of a programmed codeplug must not stop every trunked
      // start: it is logged and skipped, the others load.
      log_Error(TRK_LOG_IDEN_PRESET_ACCESS, HAL_HERE(), static_cast<uint32_t>(presetSet) << 16 | record, access);
      continue;
    }
    IdenEntry e{};
    e.baseFrequency = db_ReadField(nullptr, 0x1E702, record, 0, 32, 0, 0);
    e.spacing = db_ReadField(nullptr, 0x1E703, record, 0, 16, 0, 0);
    e.txBaseFrequency = e.baseFrequency + db_ReadField(nullptr, 0x1E704, record, 0, 32, 1, 0);
    e.slotsPerCarrier = access == 0 ? 1 : 2;
    trk_IdenStore(e, identifier, systemId, wacn);
  }
  return 0;
}

// The console's identifier list: the current site system's plans.
bool trk_IdentifierEntryGet(uint32_t identifier, TrkIdentifierEntry* out) {
  IdenEntry e{};
  if (identifier >= kIdentifiers || trk_IdenLookupSite(&e, static_cast<uint8_t>(identifier)) == 0) return false;
  if (out != nullptr) *out = {e.baseFrequency, e.txBaseFrequency, e.spacing, e.slotsPerCarrier};
  return true;
}

// The link override's channel frequencies: direction 1 receive, 0 transmit,
// for the current site's system.
uint32_t trk_IdenFrequencyGet(uint32_t identifier, uint32_t number, uint32_t direction) {
  const TrkChannel c = {static_cast<uint8_t>(identifier), static_cast<uint16_t>(number)};
  return direction != 0 ? trk_SiteChannelRxFrequency(c) : trk_SiteChannelTxFrequency(c);
}

void trk_IdenTestImage(uint8_t* out) { std::memcpy(out, g.image, TRK_IDEN_IMAGE_BYTES); }
uint32_t trk_IdenTestUsedRecords() { return g.used; }
void trk_IdenPowerUp() {
  g = State{};
  ClearTable(&g.first, kUnusedKey);
}
void trk_IdenTestPowerUp() { trk_IdenPowerUp(); }
