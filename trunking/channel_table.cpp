#include "trunking/channel_table.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/random.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/channel/phys_channel.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/nv_store.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/site_choice.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/site_evaluation.h"
#include "trunking/operation_state.h"

namespace {

constexpr uint32_t kAnnouncedDefault = 2;
constexpr uint32_t kScoreStep[3] = {16, 3, 7};
constexpr int32_t kAvoidScore = 1000;
constexpr uint32_t kAvoidMs = 120000;
constexpr uint32_t kAvoidMinMs = 60000;
constexpr uint32_t kRandomAvoidFlag = 4;  // roaming parameters' flags bit 2
constexpr uint16_t kStrongerBy = 150;     // 15 dB
constexpr int32_t kHalveAbove = 300;
constexpr int32_t kPoorStep = 50;
constexpr int32_t kPoorMax = 500;
constexpr uint32_t kType2RestoreMs = 120000;
constexpr uint32_t kFastPriorityMs = 60000;
constexpr uint32_t kPriorityMs = 300000;
constexpr uint32_t kGoodScoreSum = 299;
constexpr uint32_t kNoSecondary = 8;

// Mark lifetimes by mark (0: kept until cleared; mark 4 has its own).
constexpr uint32_t kMarkLifetimeMs[8] = {0, 0, 60000, 120000, 0, 3000, 3000, 120000};

struct LastAcquired {
  uint16_t index;
  uint16_t site;
  uint16_t rfss;
  uint32_t key;
  uint32_t controlState;
  uint32_t secondaryState;
};
constexpr LastAcquired kNoAcquisition = {TRK_NO_ENTRY, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 8, 8};

struct Table {
  bool loaded;
  uint16_t count;
  uint16_t current = TRK_NO_ENTRY;
  StoredChannelEntry entries[TRK_CHANNEL_TABLE_MAX];
  ChannelRuntime rt[TRK_CHANNEL_TABLE_MAX];
  uint32_t failedCount;
  uint16_t searchingCount;
  bool fastAging;
  int32_t decodeThreshold;
  LastAcquired last = kNoAcquisition;
  uint16_t lastHit = TRK_NO_ENTRY;
  SwTimer* aging;
  SwStartCount agingStarts;
  SwTimer* decay;
  SwStartCount decayStarts;
};
Table g;
void LearnNoticeOwn(const SiteRecord*) {}
TrkLearnNoticeFn g_learn_notice = LearnNoticeOwn;

uint32_t NowMs() { return static_cast<uint32_t>(sys_NowMs()); }

void CheckIndex(uint32_t i) {
  if (i >= TRK_CHANNEL_TABLE_MAX) SYS_FATAL(TRK_FATAL_CHANNEL_INDEX, i);
}

bool Valid(uint16_t i) { return g.loaded && i < TRK_CHANNEL_TABLE_MAX && i < g.count; }

uint32_t Wacn(uint32_t key) { return key >> 12; }
uint16_t System(uint32_t key) { return static_cast<uint16_t>(key & 0xFFF); }
TrkChannel Channel(uint16_t word) { return {static_cast<uint8_t>(word >> 12), static_cast<uint16_t>(word & 0xFFF)}; }
uint16_t Word(TrkChannel c) { return static_cast<uint16_t>((c.identifier & 0xF) << 12 | (c.number & 0xFFF)); }

bool FailureState(uint32_t s) { return s == 2 || s == 4; }
bool Searching(uint32_t s) { return s == 1 || s == 2; }

ChannelRuntime DefaultRuntime() {
  ChannelRuntime r{};
  r.announcedPriority = r.effectivePriority = kAnnouncedDefault;
  r.controlState = r.secondaryState = TRK_ENTRY_STATE_UNKNOWN;
  r.level = TRK_LEVEL_NONE;
  return r;
}

void ResetRuntimes() {
  for (ChannelRuntime& r : g.rt) r = DefaultRuntime();
  g.failedCount = 0;
  g.searchingCount = 0;
}

void DefaultImage() {
  g.count = 0;
  for (StoredChannelEntry& e : g.entries) e = trk_BlankChannelEntry();
}

/// Persistent variables ///

void WriteVariable(uint16_t index, const uint8_t* bytes, uint16_t size) {
  if (!nv_BeginUpdate()) return;  // the store is not loaded yet: nothing can be kept
  nv_Write(index, bytes, size);
  nv_EndUpdate(nullptr);
}

void WriteCurrent() {
  uint8_t b[2];
  trk_EncodeCurrentEntry(g.current, b);
  WriteVariable(TRK_NV_CURRENT_ENTRY, b, sizeof b);
}

/// Timers (expiries only post) ///

void AgingPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.agingStarts, starts)) return;
  trk_ChannelTableAge();
}

void AgingExpired() {
  const uint32_t starts = sys_StartCountNow(&g.agingStarts);
  void* args = sys_PostCall(TASK_CP, AgingPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

void StartAging() {
  SwTimer* t = sys_TimerEnsureFn(&g.aging, AgingExpired);
  sys_StartCountBump(&g.agingStarts);
  sys_TimerStartPeriodic(t, TRK_CHANNEL_AGING_MS);
}

void Decay();

void DecayPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.decayStarts, starts)) return;
  Decay();
}

void DecayExpired() {
  const uint32_t starts = sys_StartCountNow(&g.decayStarts);
  void* args = sys_PostCall(TASK_CP, DecayPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

// The decay timer runs while any score is non-zero; the first one creates it.
void EnsureDecay() {
  if (g.decay != nullptr) return;
  g.decay = sys_TimerCreateFn(DecayExpired);
  sys_StartCountBump(&g.decayStarts);
  sys_TimerStartPeriodic(g.decay, TRK_SCORE_DECAY_MS);
}

void SetScore(uint16_t i, uint32_t k, int32_t value) {
  {
    KernSchedLockGuard lock;
    g.rt[i].score[k] = value;
  }
  if (value != 0) EnsureDecay();
}

void Decay() {
  bool changed = false;
  {
    KernSchedLockGuard lock;
    for (uint32_t i = 0; i < g.count; ++i) {
      for (uint32_t k = 0; k < 3; ++k) {
        int32_t& s = g.rt[i].score[k];
        if (s == 0) continue;
        const auto step = static_cast<int32_t>(kScoreStep[k]);
        if (s <= step && s >= -step) {
          s = 0;
        } else {
          s += s > 0 ? -step : step;
        }
        changed = true;
      }
    }
  }
  if (changed) return;
  sys_StartCountBump(&g.decayStarts);
  sys_TimerDelete(&g.decay);
}

/// Entry helpers ///

uint32_t RxFrequency(uint16_t i) {
  const StoredChannelEntry& e = g.entries[i];
  return trk_ChannelFrequencyById(e.key, e.rxChannel);
}

bool OnCurrentFrequency(uint16_t i) { return RxFrequency(i) != 0 && RxFrequency(i) == cp_GetRxFrequency(); }

// An entry the hunt may use: its system acceptable and its type not 2.
bool Hunted(uint16_t i) { return trk_IsEntrySystemAcceptable(i) && g.entries[i].cchType != 2; }

bool KeyMatches(const StoredChannelEntry& e, uint16_t site, uint16_t rfss, uint32_t key) {
  return e.site == site && e.rfss == rfss && (key == 0 || e.key == key);
}

void SetMark(uint16_t i, uint32_t mark) {
  if (g.rt[i].mark == mark) return;
  g.rt[i].mark = mark;
  g.rt[i].changedAt = NowMs();
}

// Mark 7 on (or released from) every other entry on entry i's frequency.
void MarkCompanionsOf(uint16_t i, bool on) {
  const uint32_t f = RxFrequency(i);
  if (f == 0) return;
  for (uint16_t j = 0; j < g.count; ++j) {
    if (j == i || RxFrequency(j) != f) continue;
    if (on) {
      SetMark(j, 7);
    } else if (g.rt[j].mark == 7) {
      SetMark(j, 0);
    }
  }
}

// Counts a state change into failedCount and the companions' marks.
void ChangeState(uint16_t i, uint32_t* field, uint32_t state) {
  if (*field == state) return;
  g.rt[i].failedAtChange = g.failedCount;
  if (FailureState(state) && !FailureState(*field)) ++g.failedCount;
  if (!FailureState(state) && FailureState(*field) && g.failedCount != 0) --g.failedCount;
  *field = state;
  g.rt[i].changedAt = NowMs();
  MarkCompanionsOf(i, FailureState(state));
}

bool Removable(uint16_t i) {
  const StoredChannelEntry& e = g.entries[i];
  if (e.key == 0xFFFFFFFF || e.site == 0xFFFF || e.rfss == 0xFFFF) return true;
  if (g.rt[i].mark == 0) return true;
  const uint32_t tx = trk_ChannelTxFrequencyById(e.key, e.rxChannel, e.txChannel);
  return !trk_IsFrequencyInBand(RxFrequency(i)) || !trk_IsFrequencyInBand(tx);
}

// Moves the kept entries down in order; returns the new count.
uint16_t Compact(const bool* remove) {
  uint16_t to = 0;
  uint16_t current = TRK_NO_ENTRY;
  for (uint16_t from = 0; from < g.count; ++from) {
    if (remove[from]) continue;
    if (from == g.current) current = to;
    g.entries[to] = g.entries[from];
    g.rt[to] = g.rt[from];
    ++to;
  }
  for (uint16_t i = to; i < TRK_CHANNEL_TABLE_MAX; ++i) {
    g.entries[i] = trk_BlankChannelEntry();
    g.rt[i] = DefaultRuntime();
  }
  if (g.current != current) {
    g.current = current;
    WriteCurrent();
  }
  g.lastHit = TRK_NO_ENTRY;
  g.failedCount = 0;
  for (uint16_t i = 0; i < to; ++i)
    g.failedCount += (FailureState(g.rt[i].controlState) ? 1 : 0) + (FailureState(g.rt[i].secondaryState) ? 1 : 0);
  return to;
}

// Frees slots of a full table where it can (the count then falls below 70).
void MakeRoom() {
  for (uint16_t i = 0; i < g.count; ++i) g.rt[i].searchState = 0;
  g.searchingCount = 0;
  bool remove[TRK_CHANNEL_TABLE_MAX] = {};
  bool any = false;
  for (uint16_t i = 0; i < g.count; ++i) any |= remove[i] = Removable(i);
  if (!any)
    for (uint16_t i = 0; i < g.count; ++i) any |= remove[i] = g.rt[i].changedAt == 0;
  if (any) {
    g.count = Compact(remove);
    return;
  }
  // Every entry has changed: only the current one survives.
  const bool keep = Valid(g.current);
  const StoredChannelEntry kept = keep ? g.entries[g.current] : StoredChannelEntry{};
  const ChannelRuntime keptRt = keep ? g.rt[g.current] : ChannelRuntime{};
  trk_ChannelTableReset();
  ResetRuntimes();
  if (!keep) return;
  g.entries[0] = kept;
  g.rt[0] = keptRt;
  g.count = 1;
  g.current = 0;
  g.failedCount = (FailureState(keptRt.controlState) ? 1 : 0) + (FailureState(keptRt.secondaryState) ? 1 : 0);
  trk_ChannelTableSave();
  WriteCurrent();
}

void Restore(uint16_t i, uint32_t* field, uint32_t age, uint32_t limit) {
  if (FailureState(*field) && age > limit) ChangeState(i, field, TRK_ENTRY_STATE_UNKNOWN);
}

}  // namespace

/// Stored form ///

uint32_t trk_ChannelKey(uint32_t wacn, uint16_t systemId) { return wacn << 12 | (systemId & 0xFFFu); }

StoredChannelEntry trk_BlankChannelEntry() { return {0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0}; }

void trk_EncodeChannelImage(uint16_t count, const StoredChannelEntry* entries, uint8_t* out) {
  std::memset(out, 0, TRK_CHANNEL_IMAGE_BYTES);
  sys_PutBe16(out, count);
  for (uint32_t i = 0; i < TRK_CHANNEL_TABLE_MAX; ++i) {
    const StoredChannelEntry e = i < count ? entries[i] : trk_BlankChannelEntry();
    uint8_t* p = out + 4 + 16 * i;
    sys_PutBe32(p, e.key);
    sys_PutBe16(p + 4, e.site);
    sys_PutBe16(p + 6, e.rfss);
    sys_PutBe16(p + 8, e.txChannel);
    sys_PutBe16(p + 10, e.rxChannel);
    sys_PutBe32(p + 12, e.cchType);
  }
}

bool trk_DecodeChannelImage(const uint8_t* in, uint16_t* count, StoredChannelEntry* entries) {
  const uint16_t n = sys_GetBe16(in);
  if (n > TRK_CHANNEL_TABLE_MAX) return false;
  *count = n;
  for (uint32_t i = 0; i < TRK_CHANNEL_TABLE_MAX; ++i) {
    const uint8_t* p = in + 4 + 16 * i;
    entries[i] = StoredChannelEntry{sys_GetBe32(p),     sys_GetBe16(p + 4),  sys_GetBe16(p + 6),
                                    sys_GetBe16(p + 8), sys_GetBe16(p + 10), sys_GetBe32(p + 12)};
  }
  return true;
}

void trk_EncodeCurrentEntry(uint16_t index, uint8_t* out) { sys_PutBe16(out, index); }
uint16_t trk_DecodeCurrentEntry(const uint8_t* in) { return sys_GetBe16(in); }

/// Loading and storage ///

void trk_ChannelTableLoad() {
  if (g.loaded) return;
  static uint8_t image[TRK_CHANNEL_IMAGE_BYTES];
  g.current = TRK_NO_ENTRY;
  const bool read = nv_Read(TRK_NV_CHANNEL_TABLE, image, sizeof image);
  if (!read) {
    DefaultImage();
  } else if (!trk_DecodeChannelImage(image, &g.count, g.entries)) {
    log_Error(TRK_LOG_CHANNEL_IMAGE_COUNT, HAL_HERE(), sys_GetBe16(image), 0);
    DefaultImage();
  } else {
    uint8_t b[2];
    if (nv_Read(TRK_NV_CURRENT_ENTRY, b, sizeof b)) g.current = trk_DecodeCurrentEntry(b);
    if (g.current >= g.count) g.current = TRK_NO_ENTRY;
  }
  ResetRuntimes();
  g.last = kNoAcquisition;
  g.lastHit = TRK_NO_ENTRY;
  g.loaded = true;
  StartAging();
}

void trk_ChannelTableSave() {
  static uint8_t image[TRK_CHANNEL_IMAGE_BYTES];
  trk_EncodeChannelImage(g.count, g.entries, image);
  WriteVariable(TRK_NV_CHANNEL_TABLE, image, sizeof image);
}

void trk_ChannelTableReset() {
  DefaultImage();
  g.current = TRK_NO_ENTRY;
  g.lastHit = TRK_NO_ENTRY;
  g.last = kNoAcquisition;
  trk_ChannelTableSave();
  WriteCurrent();
}

uint16_t trk_ChannelTableCount() { return g.loaded ? g.count : 0; }
bool trk_IsValidChannelEntry(uint16_t index) { return Valid(index); }

void trk_ChannelTableAge() {
  if (!g.loaded) return;
  if (!sys_TimerActive(g.aging)) StartAging();
  const uint32_t now = NowMs();
  const uint32_t priorityMs = trk_FastPriorityChange() ? kFastPriorityMs : kPriorityMs;
  for (uint16_t i = 0; i < g.count; ++i) {
    ChannelRuntime& r = g.rt[i];
    const uint32_t age = now - r.changedAt;
    const uint32_t lifetime = r.mark == 4 ? r.avoidUntil : (r.mark < 8 ? kMarkLifetimeMs[r.mark] : 0);
    if (r.mark > 1 && age > lifetime) r.mark = 0;
    if (r.effectivePriority != r.announcedPriority && age > priorityMs) r.effectivePriority = r.announcedPriority;
    const uint32_t limit = g.fastAging ? 43000 * r.failedAtChange + 180000 : 300000 * r.failedAtChange + 7200000;
    const uint32_t controlLimit = r.controlState == 2 && g.entries[i].cchType == 2 ? kType2RestoreMs : limit;
    Restore(i, &r.controlState, age, controlLimit);
    Restore(i, &r.secondaryState, age, limit);
  }
}

/// Readers ///

TrunkedChannelEntry trk_GetChannelTableEntry(uint32_t index) {
  TrunkedChannelEntry x{};
  x.valid = 1;
  if (index >= TRK_CHANNEL_TABLE_MAX || !Valid(static_cast<uint16_t>(index))) return x;
  const StoredChannelEntry& e = g.entries[index];
  x.system_id = System(e.key);
  x.wacn = Wacn(e.key);
  x.site = e.site;
  x.rfss = e.rfss;
  x.tx_identifier = static_cast<uint8_t>(e.txChannel >> 12);
  x.tx_number = e.txChannel & 0xFFF;
  x.rx_identifier = static_cast<uint8_t>(e.rxChannel >> 12);
  x.rx_number = e.rxChannel & 0xFFF;
  x.priority = g.rt[index].effectivePriority;
  x.is_current = index == g.current ? 1 : 0;
  x.uses = 0;
  x.cch_type = e.cchType;
  return x;
}

StoredChannelEntry trk_GetStoredChannelEntry(uint16_t index) {
  return Valid(index) ? g.entries[index] : trk_BlankChannelEntry();
}
uint16_t trk_GetEntrySiteId(uint16_t index) { return Valid(index) ? g.entries[index].site : 0xFFFF; }
uint16_t trk_GetEntryRfssId(uint16_t index) { return Valid(index) ? g.entries[index].rfss : 0xFFFF; }

TrkSiteKey trk_GetEntryIdentity(uint16_t index) {
  if (!Valid(index)) return {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF};
  const StoredChannelEntry& e = g.entries[index];
  return {e.site, e.rfss, System(e.key), Wacn(e.key)};
}

uint32_t trk_EntryRxFrequency(uint16_t index) { return Valid(index) ? RxFrequency(index) : 0; }

uint32_t trk_EntryTxFrequency(uint16_t index) {
  if (!Valid(index)) return 0;
  const StoredChannelEntry& e = g.entries[index];
  return trk_ChannelTxFrequencyById(e.key, e.rxChannel, e.txChannel);
}

uint32_t trk_GetEntryCchType(uint16_t index) { return Valid(index) ? g.entries[index].cchType : 0; }
uint32_t trk_GetEntryPriority(uint16_t index) { return Valid(index) ? g.rt[index].effectivePriority : 2; }
uint32_t trk_GetEntryControlState(uint16_t index) {
  return Valid(index) ? g.rt[index].controlState : TRK_ENTRY_STATE_UNKNOWN;
}
uint32_t trk_GetEntrySecondaryState(uint16_t index) {
  return Valid(index) ? g.rt[index].secondaryState : TRK_ENTRY_STATE_UNKNOWN;
}
uint32_t trk_GetEntryMark(uint16_t index) { return Valid(index) ? g.rt[index].mark : 0; }
uint32_t trk_GetEntrySearchState(uint16_t index) { return Valid(index) ? g.rt[index].searchState : 0; }
uint16_t trk_GetEntryLevel(uint16_t index) { return Valid(index) ? g.rt[index].level : TRK_LEVEL_NONE; }

int32_t trk_GetEntryScore(uint16_t index, uint32_t k) {
  if (!Valid(index) || k >= 3) return 0;
  KernSchedLockGuard lock;
  return g.rt[index].score[k];
}

int32_t trk_GetEntryScoreSum(uint16_t index) {
  if (!Valid(index)) return 0;
  KernSchedLockGuard lock;
  const int32_t* s = g.rt[index].score;
  return s[0] + s[1] + s[2];
}

uint32_t trk_GetEntryControlStateByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  return trk_GetEntryControlState(trk_FindChannelEntry(site, rfss, systemId, wacn));
}
uint32_t trk_GetEntrySecondaryStateByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  return trk_GetEntrySecondaryState(trk_FindChannelEntry(site, rfss, systemId, wacn));
}
uint32_t trk_GetEntryMarkByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  return trk_GetEntryMark(trk_FindChannelEntry(site, rfss, systemId, wacn));
}
uint32_t trk_GetEntryCchTypeByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  return trk_GetEntryCchType(trk_FindChannelEntry(site, rfss, systemId, wacn));
}

uint16_t trk_FindChannelEntry(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  if (!g.loaded) return TRK_NO_ENTRY;
  const uint32_t key = trk_ChannelKey(wacn, systemId);
  if (Valid(g.lastHit) && KeyMatches(g.entries[g.lastHit], site, rfss, key)) return g.lastHit;
  for (uint16_t i = 0; i < g.count; ++i) {
    CheckIndex(i);
    if (!KeyMatches(g.entries[i], site, rfss, key)) continue;
    g.lastHit = i;
    return i;
  }
  return TRK_NO_ENTRY;
}

bool trk_ChannelEntryIsSite(uint16_t index, const SiteRecord* site) {
  if (!Valid(index)) return false;
  const StoredChannelEntry& e = g.entries[index];
  return KeyMatches(e, site->siteId, site->rfssId, trk_ChannelKey(site->wacn, site->systemId));
}

bool trk_SiteInChannelTable(const SiteRecord* site) {
  return trk_FindChannelEntry(site->siteId, site->rfssId, site->systemId, site->wacn) != TRK_NO_ENTRY;
}

/// Current entry ///

uint16_t trk_CurrentChannelEntry() {
  return Valid(g.current) && trk_IsEntrySystemAcceptable(g.current) ? g.current : TRK_NO_ENTRY;
}

bool trk_CurrentEntryValid() {
  KernSchedLockGuard lock;
  return Valid(g.current);
}

void trk_SetCurrentChannelEntry(uint16_t index, uint8_t store) {
  const bool differs = index != g.current;
  g.current = index;
  if (store != 0 && Valid(index) && differs) WriteCurrent();
}

void trk_ClearCurrentChannelEntry() { g.current = TRK_NO_ENTRY; }

/// Learning and updating ///

uint32_t trk_LearnChannelEntry(const SiteRecord* site) {
  g_learn_notice(site);
  const uint16_t rx = Word(site->channelT);
  const uint16_t tx = site->explicitChannels != 0 ? Word(site->channelR) : rx;
  const uint32_t key = trk_ChannelKey(site->wacn, site->systemId);
  if (!trk_IsFrequencyInBand(trk_ChannelFrequencyById(key, rx)) ||
      !trk_IsFrequencyInBand(trk_ChannelTxFrequencyById(key, rx, tx)))
    return 0;
  const uint32_t type = (site->serviceClass & 0x100) != 0 ? 2 : (site->serviceClass & 1);
  const StoredChannelEntry fresh = {key, site->siteId, site->rfssId, tx, rx, type};
  uint16_t i = trk_FindChannelEntry(site->siteId, site->rfssId, site->systemId, site->wacn);
  if (i == TRK_NO_ENTRY) {
    if (trk_AddChannelEntry(fresh, DefaultRuntime()) == TRK_NO_ENTRY) return 0;
    trk_ChannelTableSave();
    return 1;
  }
  StoredChannelEntry& e = g.entries[i];
  if (e.rxChannel == rx && e.txChannel == tx && e.cchType == type) return 1;
  MarkCompanionsOf(i, false);
  e.rxChannel = rx;
  e.txChannel = tx;
  e.cchType = type;
  const uint32_t m = g.rt[i].mark;
  if (m == 2 || m == 4 || m == 5 || m == 6 || m == 7) g.rt[i].mark = 0;
  trk_ChannelTableSave();
  return 1;
}

void trk_SetEntryPriority(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn, uint32_t priorityClass) {
  const uint16_t i = trk_FindChannelEntry(site, rfss, systemId, wacn);
  if (i != TRK_NO_ENTRY) {
    g.rt[i].announcedPriority = g.rt[i].effectivePriority = priorityClass;
    return;
  }
  if (priorityClass == 2) return;
  ChannelRuntime r = DefaultRuntime();
  r.announcedPriority = r.effectivePriority = priorityClass;
  const StoredChannelEntry e = {trk_ChannelKey(wacn, systemId), site, rfss, TRK_CHANNEL_WORD_NONE, TRK_CHANNEL_WORD_NONE, 0};
  if (trk_AddChannelEntry(e, r) != TRK_NO_ENTRY) trk_ChannelTableSave();
}

uint16_t trk_AddChannelEntry(const StoredChannelEntry& entry, const ChannelRuntime& runtime) {
  if (!g.loaded) return TRK_NO_ENTRY;
  if (g.count >= TRK_CHANNEL_TABLE_MAX) MakeRoom();
  if (g.count >= TRK_CHANNEL_TABLE_MAX) return TRK_NO_ENTRY;
  const uint16_t i = g.count++;
  g.entries[i] = entry;
  g.rt[i] = runtime;
  if (FailureState(runtime.controlState)) ++g.failedCount;
  if (FailureState(runtime.secondaryState)) ++g.failedCount;
  if (Searching(runtime.searchState)) ++g.searchingCount;
  return i;
}

ChannelRuntime trk_DefaultChannelRuntime() { return DefaultRuntime(); }

void trk_RateEntry(uint16_t index, uint32_t priorityClass) {
  if (!Valid(index) || priorityClass < g.rt[index].announcedPriority) return;
  g.rt[index].effectivePriority = priorityClass;
  g.rt[index].changedAt = NowMs();
}

void trk_RateCurrentFrequency(uint32_t priorityClass) {
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i)
    if (Hunted(i) && OnCurrentFrequency(i)) trk_RateEntry(i, priorityClass);
}

void trk_ResetPriorities() {
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) {
    ChannelRuntime& r = g.rt[i];
    if (r.effectivePriority <= r.announcedPriority) r.effectivePriority = kAnnouncedDefault;
    r.announcedPriority = kAnnouncedDefault;
  }
}

void trk_ApplyAnnouncedPriorities() {
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) g.rt[i].effectivePriority = g.rt[i].announcedPriority;
}

void trk_SetControlState(uint16_t index, uint32_t state) {
  if (Valid(index)) ChangeState(index, &g.rt[index].controlState, state);
}

void trk_SetSecondaryState(uint16_t index, uint32_t state) {
  if (Valid(index)) ChangeState(index, &g.rt[index].secondaryState, state);
}

void trk_RecordAcquisition(uint32_t wacn, uint16_t systemId, uint16_t rfss, uint16_t site, uint32_t state) {
  const uint16_t i = trk_FindChannelEntry(site, rfss, systemId, wacn);
  g.last = {i, site, rfss, trk_ChannelKey(wacn, systemId), state, kNoSecondary};
  if (i == TRK_NO_ENTRY) return;
  trk_SetControlState(i, state);
  if (state == 0) trk_SetCurrentChannelEntry(i, 1);
}

void trk_RecordSecondaryAcquisition(uint32_t wacn, uint16_t systemId, uint16_t rfss, uint16_t site, uint32_t state) {
  const uint16_t i = trk_FindChannelEntry(site, rfss, systemId, wacn);
  if (i == TRK_NO_ENTRY) return;
  if (state == 0) {
    g.last = {i, site, rfss, trk_ChannelKey(wacn, systemId), 0, 0};
    trk_SetCurrentChannelEntry(i, 1);
  }
  trk_SetSecondaryState(i, state);
}

bool trk_IsLastAcquisitionConfirmed(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  return g.last.site == site && g.last.rfss == rfss && g.last.key == trk_ChannelKey(wacn, systemId) &&
         g.last.secondaryState == 0;
}

/// Marks ///

void trk_MarkCurrentFrequency(uint32_t kind) {
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) {
    if (!Hunted(i) || !OnCurrentFrequency(i)) continue;
    if (kind <= 1) {
      g.rt[i].mark = kind;
    } else {
      trk_MarkEntry(i, kind);
    }
  }
}

void trk_MarkEntry(uint16_t index, uint32_t kind) {
  if (!Valid(index)) return;
  ChannelRuntime& r = g.rt[index];
  const auto busy = [](uint32_t s) { return s == 1 || s == 2 || s == 4; };
  if (busy(r.controlState) || busy(r.secondaryState)) return;
  switch (kind) {
    case 2:
      trk_RateEntry(index, 3);
      SetScore(index, 0, kAvoidScore);
      break;
    case 5:
      SetScore(index, 0, kAvoidScore);
      break;
    case 4:
      r.avoidUntil = trk_RoamingFlag(kRandomAvoidFlag) ? sys_RandomRange(kAvoidMinMs, kAvoidMs) : kAvoidMs;
      break;
    case 6:
      trk_RateEntry(index, 3);
      break;
    default:
      break;
  }
  SetMark(index, kind);
}

void trk_MarkEntryAcquired(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  const uint16_t i = trk_FindChannelEntry(site, rfss, systemId, wacn);
  if (i != TRK_NO_ENTRY && (g.rt[i].mark == 0 || g.rt[i].mark == 3)) g.rt[i].mark = 1;
}

void trk_ClearEntryMark(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  const uint16_t i = trk_FindChannelEntry(site, rfss, systemId, wacn);
  if (i != TRK_NO_ENTRY) g.rt[i].mark = 0;
}

void trk_ClearMarks(uint8_t withScores) {
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) {
    if (g.rt[i].mark != 4 || withScores != 0) g.rt[i].mark = 0;
    if (withScores == 0) continue;
    KernSchedLockGuard lock;
    g.rt[i].score[0] = g.rt[i].score[1] = g.rt[i].score[2] = 0;
  }
}

void trk_MarkCompanions(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn, uint8_t on) {
  const uint16_t i = trk_FindChannelEntry(site, rfss, systemId, wacn);
  if (i != TRK_NO_ENTRY) MarkCompanionsOf(i, on != 0);
}

/// Search states ///

void trk_SetSearchState(uint16_t index, uint32_t state) {
  if (!Valid(index)) return;
  uint32_t& s = g.rt[index].searchState;
  const bool was = Searching(s);
  s = state;
  if (was && !Searching(state) && g.searchingCount != 0) --g.searchingCount;
  if (was || !Searching(state)) return;
  ++g.searchingCount;
  // At most 16 searching: the lowest entries already tried give way.
  for (uint16_t i = 0; i < g.count && g.searchingCount > TRK_SEARCHING_MAX; ++i) {
    if (g.rt[i].searchState != 2) continue;
    g.rt[i].searchState = 0;
    --g.searchingCount;
  }
}

bool trk_SetSearchStateByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn, uint32_t state) {
  const uint16_t i = trk_FindChannelEntry(site, rfss, systemId, wacn);
  if (i == TRK_NO_ENTRY || g.rt[i].searchState == state) return false;
  trk_SetSearchState(i, state);
  return true;
}

void trk_ClearSearchStates() {
  for (ChannelRuntime& r : g.rt) r.searchState = 0;
  g.searchingCount = 0;
}

uint32_t trk_SelectUsableEntries() {
  uint32_t n = 0;
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) {
    const bool usable = trk_IsEntryUsable(i);
    trk_SetSearchState(i, usable ? 3 : 0);
    n += usable ? 1 : 0;
  }
  return n;
}

void trk_RequeueLastAcquired() {
  if (g.last.secondaryState != 0) trk_SetSearchState(g.last.index, 1);
}

void trk_AdvanceSearchStates() {
  const uint16_t n = trk_ChannelTableCount();
  if (g.last.secondaryState != 0) {
    for (uint16_t i = 0; i < n; ++i)
      if (g.rt[i].searchState == 3) trk_SetSearchState(i, 0);
  } else {
    trk_RequeueLastAcquired();
    for (uint16_t i = 0; i < n; ++i) {
      const uint32_t s = g.rt[i].searchState;
      if (s == 1) trk_SetSearchState(i, 2);
      if (s == 2 || s == 3) trk_SetSearchState(i, 0);
    }
  }
  g.last = kNoAcquisition;
}

uint16_t trk_SearchingCount() { return g.searchingCount; }

/// Scores and levels ///

void trk_SetEntryScore(uint16_t index, uint32_t k, int32_t value) {
  if (Valid(index) && k < 3) SetScore(index, k, value);
}

void trk_UpdateEntryLevel(uint16_t index, uint16_t level) {
  if (!Valid(index)) return;
  KernSchedLockGuard lock;
  ChannelRuntime& r = g.rt[index];
  const bool stronger = level + kStrongerBy < r.level;
  if (r.mark == 4) {
    if (!stronger) return;
    r.mark = 0;
  }
  if (r.score[0] > kHalveAbove) {
    if (!stronger) return;
    r.score[0] /= 2;
  }
  r.level = level;
}

void trk_UpdateQualityScores(uint32_t rate, uint8_t windowFull) {
  if (!g.loaded || g.decodeThreshold == 0) return;
  if (rate > 10000) rate = 10000;
  const auto failure = static_cast<int32_t>((10000 - rate) / 10);
  for (uint16_t i = 0; i < g.count; ++i) {
    if (!Hunted(i) || !OnCurrentFrequency(i)) continue;
    const int32_t s = trk_GetEntryScore(i, 0);
    if (rate <= 9499 && failure > s) {
      SetScore(i, 0, failure);
    } else if (failure + 20 < s && windowFull != 0) {
      SetScore(i, 0, failure + 20);
    }
  }
  if (g.decodeThreshold < failure) {
    trk_HuntControlChannelLost();
  } else if (rate <= 7999) {
    (void)trk_ShortenBackgroundEvaluation();
  }
}

void trk_ScorePoorQuality(uint8_t on) {
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) {
    if (!OnCurrentFrequency(i)) continue;
    const int32_t s = trk_GetEntryScore(i, 2);
    SetScore(i, 2, on == 0 ? 0 : (s + kPoorStep > kPoorMax ? kPoorMax : s + kPoorStep));
  }
}

/// Predicates ///

bool trk_IsEntrySystemAcceptable(uint16_t index) {
  if (!Valid(index)) return false;
  const uint32_t key = g.entries[index].key;
  return trk_IsSystemAllowed(Wacn(key), System(key));
}

bool trk_IsEntryUsable(uint16_t index) {
  if (!Valid(index)) return false;
  const ChannelRuntime& r = g.rt[index];
  return r.effectivePriority != 4 && trk_IsFrequencyInBand(RxFrequency(index)) && g.entries[index].cchType != 2 &&
         trk_IsEntrySystemAcceptable(index) && !FailureState(r.controlState) && !FailureState(r.secondaryState) &&
         (r.mark == 0 || r.mark == 1 || r.mark == 4);
}

bool trk_FirstUsableEntry(uint16_t* index) {
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) {
    if (!trk_IsEntryUsable(i)) continue;
    *index = i;
    return true;
  }
  return false;
}

bool trk_IsEntrySearchable(uint16_t index) {
  return Valid(index) && g.rt[index].searchState != 0 && trk_IsEntryUsable(index);
}

// The roaming list's class is read but changes nothing: the rating table is
// the identity in each of its rows.
uint32_t trk_EntryRating(uint16_t index) {
  if (!Valid(index)) return 2;
  if (!trk_IsEntrySystemAcceptable(index)) return 4;
  const uint32_t p = g.rt[index].effectivePriority;
  return p > 4 ? 2 : p;
}

uint32_t trk_RatingByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  if (!trk_IsSystemAllowed(wacn, systemId)) return 4;
  return trk_EntryRating(trk_FindChannelEntry(site, rfss, systemId, wacn));
}

bool trk_ShouldRejectSite() {
  if (!trk_PreferredSiteCheck() || trk_EntryRating(trk_CurrentChannelEntry()) == 0) return false;
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i)
    if (trk_EntryRating(i) == 0) return true;
  return false;
}

uint32_t trk_CountGoodCandidates() {
  uint32_t n = 0;
  const int32_t acceptance = trk_GetAcceptance();
  for (uint16_t i = 0; i < trk_ChannelTableCount(); ++i) {
    if (!trk_IsEntryUsable(i) || trk_GetEntryScoreSum(i) > static_cast<int32_t>(kGoodScoreSum)) continue;
    const uint16_t level = g.rt[i].level;
    if (level == TRK_LEVEL_NONE || level < acceptance) ++n;
  }
  return n;
}

bool trk_ControlStateUsable(uint16_t index) { return Valid(index) && !FailureState(g.rt[index].controlState); }
bool trk_SecondaryStateUsable(uint16_t index) { return Valid(index) && !FailureState(g.rt[index].secondaryState); }
bool trk_ControlStateUsableByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  return trk_ControlStateUsable(trk_FindChannelEntry(site, rfss, systemId, wacn));
}
bool trk_SecondaryStateUsableByKey(uint16_t site, uint16_t rfss, uint16_t systemId, uint32_t wacn) {
  return trk_SecondaryStateUsable(trk_FindChannelEntry(site, rfss, systemId, wacn));
}

/// Decode threshold and aging speed ///

void trk_SetDecodeThreshold(int32_t value) { g.decodeThreshold = value / 10; }
int32_t trk_DecodeThreshold() { return g.decodeThreshold; }
int32_t trk_DecodeScoreLimit() { return g.decodeThreshold < 321 ? 0 : g.decodeThreshold - 320; }
void trk_ChannelTableFastAging() { g.fastAging = true; }

/// Frequencies ///

uint32_t trk_ChannelFrequencyById(uint32_t key, uint16_t channel) {
  if (channel == TRK_CHANNEL_WORD_NONE) return 0;
  return trk_ChannelRxFrequency(Channel(channel), System(key), Wacn(key));
}

uint32_t trk_ChannelTxFrequencyById(uint32_t key, uint16_t rx, uint16_t tx) {
  if (rx == TRK_CHANNEL_WORD_NONE || tx == TRK_CHANNEL_WORD_NONE) return 0;
  if (rx == tx) return trk_ChannelTxFrequency(Channel(rx), System(key), Wacn(key));
  return trk_ChannelRxFrequency(Channel(tx), System(key), Wacn(key));
}

/// Tests ///

TrkChannelTableView trk_ChannelTableTestView() {
  return {g.loaded,      g.count,        g.current, g.failedCount, g.searchingCount,
          g.lastHit,     g.last.index,   g.last.key, g.last.secondaryState,
          sys_TimerActive(g.aging), g.decay != nullptr};
}

ChannelRuntime trk_ChannelRuntimeTestGet(uint16_t index) {
  CheckIndex(index);
  return g.rt[index];
}

void trk_ChannelRuntimeTestSet(uint16_t index, const ChannelRuntime& runtime) {
  CheckIndex(index);
  g.rt[index] = runtime;
  if (runtime.score[0] != 0 || runtime.score[1] != 0 || runtime.score[2] != 0) EnsureDecay();
}

TrkLearnNoticeFn trk_LearnNoticeOwn() { return LearnNoticeOwn; }

TrkLearnNoticeFn trk_LearnNoticeTestSet(TrkLearnNoticeFn fn) { return sys_HookSet(g_learn_notice, fn, LearnNoticeOwn); }

uint32_t trk_KnownChannelList(const TrkKnownChannel** entries) {
  static TrkKnownChannel known[TRK_CHANNEL_TABLE_MAX];
  uint32_t n = 0;
  const uint16_t count = trk_ChannelTableCount();
  for (uint16_t i = 0; i < count && n < TRK_CHANNEL_TABLE_MAX; ++i) {
    const uint32_t hz = trk_EntryRxFrequency(i);
    if (hz != 0) known[n++] = {hz, i};
  }
  *entries = n != 0 ? known : nullptr;
  return n;
}

void trk_ChannelTablePowerUp() { g = {}; }
void trk_ChannelTableTestPowerUp() { trk_ChannelTablePowerUp(); }
