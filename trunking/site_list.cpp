#include "trunking/site_list.h"

#include <cstring>
#include <iterator>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/scan/scan_router.h"
#include "p25/link/link_settings.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/hunt_controller.h"
#include "trunking/isp_queue.h"
#include "trunking/operation_state.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/roaming_list.h"
#include "trunking/site_choice.h"
#include "trunking/site_evaluation.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "ui/lists/unit_lists.h"

namespace {

// Site list records (table 0x1E8) and the network's list key.
constexpr uint32_t kSiteListCount = 0x1E8FF;
constexpr uint32_t kSiteListKey = 0x1E800;
constexpr uint32_t kSiteListRx = 0x1E801;
constexpr uint32_t kSiteListTx = 0x1E802;
constexpr uint32_t kSiteListKind = 0x1E803;
constexpr uint32_t kSiteListText = 0x1E804;
constexpr uint32_t kNetworkSiteListKey = 0x1E625;
constexpr uint32_t kNetworkCount = 0x1E6FF;
constexpr uint32_t kNetworkSystemId = 0x1E600;
constexpr uint32_t kNetworkWacn = 0x1E601;
constexpr uint32_t kNodeCount = 0x149FF;
constexpr uint32_t kNodeText = 0x14900;
constexpr uint16_t kNoNetwork = 0xFFFF;
constexpr uint32_t kP25Trunked = 3;
constexpr uint16_t kRfssUnknown = 0xFFFF;

// One cached entry of the network's list (12 bytes in the record's form).
struct CachedEntry {
  uint16_t record;
  uint32_t rx;
  uint32_t tx;
  uint16_t key;
  uint8_t kind;
};

struct WatchRecord {
  uint16_t rfssId;  // 0xFFFF not yet seen
  uint16_t siteId;  // 0xFFFF not yet seen
  uint16_t lra;
  uint16_t serviceClass;
  uint16_t networkActive;
  uint16_t nac;
  uint8_t explicitChannels;
  uint8_t sticky[2];
};

struct State {
  uint32_t state;
  uint32_t sub;
  SiteListVariable variable;
  uint32_t wantedRx;
  uint32_t wantedTx;
  WatchRecord watch;
  bool retryGuard;
  bool siteInfoSeen;  // the 0xD80B flag
  uint16_t handle;
  // The list cache: the network it was built for, its key, the table's
  // record count and the network's entries (heap, this module's).
  uint16_t cachedNetwork;
  bool cachePinned;  // a test filled the cache: it is not rebuilt
  uint16_t networkKey;
  uint16_t recordCount;
  CachedEntry* entries;
  TrkSystemFrequency* frequencies;  // the same records as the learning scan reads them
  uint16_t entryCount;
  SwTimer* retryTimer;
  SwTimer* watchTimer;
  SwTimer* supervisionTimer;
  SwStartCount retryStarts;
  SwStartCount watchStarts;
  SwStartCount supervisionStarts;
};

State g;

constexpr SiteListVariable kEmptyVariable = {
    TRK_SITE_LIST_NONE,
    {TRK_SITE_LIST_NONE, TRK_SITE_LIST_NONE, TRK_SITE_LIST_NONE, TRK_SITE_LIST_NONE, TRK_SITE_LIST_NONE,
     TRK_SITE_LIST_NONE, TRK_SITE_LIST_NONE, TRK_SITE_LIST_NONE}};

void PowerUpState() {
  g = {};
  g.variable = kEmptyVariable;
  g.watch.rfssId = kRfssUnknown;
  g.watch.siteId = kRfssUnknown;
  g.cachedNetwork = kNoNetwork;
}

bool OnTrunkedNetwork() { return cp_SharedStateGet()->NetworkType == kP25Trunked; }
bool Scanning() { return cp_ScanModeGet() != 0; }

void SetWatched(uint32_t source) { cp_SharedStateModify()->WatchedSource = source; }
uint32_t Watched() { return cp_SharedStateGet()->WatchedSource; }

/// Codeplug ///

uint32_t ListField(uint32_t id, uint16_t record, uint32_t bits) {
  return db_ReadField(nullptr, id, record, 0, bits, 0, 0);
}

void FreeCache() {
  if (g.entries != nullptr) sys_Free(g.entries);
  if (g.frequencies != nullptr) sys_Free(g.frequencies);
  g.entries = nullptr;
  g.frequencies = nullptr;
  g.entryCount = 0;
}

// Rebuilt only for another network: the list's records, their count and the
// network's key are read once per network change.
void EnsureCache() {
  const uint16_t network = trk_GetConfigNetworkIndex();
  if (g.cachePinned || (network == g.cachedNetwork && g.cachedNetwork != kNoNetwork)) return;
  FreeCache();
  g.cachedNetwork = network;
  g.recordCount = db_GetRecordCount(nullptr, kSiteListCount);
  g.networkKey = TRK_SITE_LIST_NONE;
  if (network == kNoNetwork) return;
  if (network >= db_GetRecordCount(nullptr, kNetworkCount)) return;
  g.networkKey = static_cast<uint16_t>(ListField(kNetworkSiteListKey, network, 16));
  uint16_t n = 0;
  for (uint16_t r = 0; r < g.recordCount; ++r)
    if (ListField(kSiteListKey, r, 16) == g.networkKey) ++n;
  if (n == 0) return;
  g.entries = static_cast<CachedEntry*>(sys_Calloc(n, sizeof(CachedEntry)));
  g.frequencies = static_cast<TrkSystemFrequency*>(sys_Calloc(n, sizeof(TrkSystemFrequency)));
  for (uint16_t r = 0; r < g.recordCount && g.entryCount < n; ++r) {
    if (ListField(kSiteListKey, r, 16) != g.networkKey) continue;
    const uint32_t rx = ListField(kSiteListRx, r, 32);
    const uint32_t tx = ListField(kSiteListTx, r, 32);
    g.frequencies[g.entryCount] = {rx, tx, 0, 0};
    g.entries[g.entryCount++] = {r, rx, tx, g.networkKey, static_cast<uint8_t>(ListField(kSiteListKind, r, 8))};
  }
}

const CachedEntry* Cached(uint16_t record) {
  for (uint16_t i = 0; i < g.entryCount; ++i)
    if (g.entries[i].record == record) return &g.entries[i];
  return nullptr;
}

// Usable for the network: in the table, the network's key, kind 2. Entries
// at or beyond the record count (and 0xFFFF) never reach a field read.
bool Usable(uint16_t record) {
  if (record >= g.recordCount) return false;
  const CachedEntry* e = Cached(record);
  return e != nullptr && e->kind == TRK_SITE_LIST_KIND;
}

/// Persistent part ///

void SaveVariable() {
  uint8_t b[TRK_SITE_LIST_VARIABLE_BYTES];
  trk_SiteListEncode(g.variable, b);
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing can be kept
  nv_Write(TRK_NV_SITE_LIST, b, sizeof b);
  nv_EndUpdate(nullptr);
}

void LoadVariable() {
  uint8_t b[TRK_SITE_LIST_VARIABLE_BYTES];
  (void)nv_Read(TRK_NV_SITE_LIST, b, sizeof b);  // an unread variable is its default, all 0xFF
  g.variable = trk_SiteListDecode(b);
}

// The history keeps at most one entry usable for this network: the chosen
// entry takes the first such slot and empties the later ones; without one
// it enters the first slot and the others move down.
void UpdateHistory(uint16_t chosen) {
  uint16_t* h = g.variable.history;
  bool placed = false;
  for (uint32_t i = 0; i < TRK_SITE_LIST_HISTORY; ++i) {
    if (!Usable(h[i])) continue;
    h[i] = placed ? TRK_SITE_LIST_NONE : chosen;
    placed = true;
  }
  if (placed) return;
  std::memmove(h + 1, h, (TRK_SITE_LIST_HISTORY - 1) * sizeof h[0]);
  h[0] = chosen;
}

/// Posted steps ///

using StepFn = void (*)();

void RunStep(void* args) {
  StepFn fn = nullptr;
  std::memcpy(&fn, args, sizeof fn);
  fn();
}

void Post(StepFn fn) {
  void* args = sys_PostCall(TASK_CP, RunStep, sizeof fn);
  std::memcpy(args, &fn, sizeof fn);
  sys_PostCommit(TASK_CP);
}

void SetState(uint32_t state) {
  g.state = state;
  trk_SiteListReport();
}

/// Timers (expiries only post) ///

template <SwStartCount State::*Starts, void (*Handler)()>
void TimerPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&(g.*Starts), starts)) return;
  Handler();
}

template <SwStartCount State::*Starts, void (*Handler)()>
void TimerExpired() {
  const uint32_t starts = sys_StartCountNow(&(g.*Starts));
  void* args = sys_PostCall(TASK_CP, TimerPosted<Starts, Handler>, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

void StartTimer(SwTimer** cell, SwTimerFn fn, SwStartCount* starts, uint32_t ms) {
  SwTimer* t = sys_TimerEnsureFn(cell, fn);
  sys_StartCountBump(starts);
  sys_TimerStart(t, ms);
}

void StopTimer(SwTimer* t, SwStartCount* starts) {
  sys_StartCountBump(starts);
  sys_TimerStopIfActive(t);
}

void SwitchStep();
void ReacquireStep();
void RetryExpired() {
  // The retry runs the step whose tune failed; any other state dropped it.
  if (g.state == TRK_SL_SWITCHING) SwitchStep();
  if (g.state == TRK_SL_REACQUIRING) ReacquireStep();
}
void WatchExpired() {
  SetWatched(0);
  trk_SiteListReport();
}
// The supervision only marks that the composite site was seen lately; its
// running state is what the site update tests.
void SupervisionExpired() {}

void StartRetry() {
  StartTimer(&g.retryTimer, TimerExpired<&State::retryStarts, RetryExpired>, &g.retryStarts, TRK_SITE_LIST_RETRY_MS);
}
void StopWatch() { StopTimer(g.watchTimer, &g.watchStarts); }

/// Name message ///

void FillName(uint8_t* text, uint8_t* length) {
  const uint16_t chosen = g.variable.chosen;
  if (chosen >= db_GetRecordCount(nullptr, kSiteListCount)) return;
  const auto node = static_cast<uint16_t>(ListField(kSiteListText, chosen, 16));
  if (node >= db_GetRecordCount(nullptr, kNodeCount)) return;
  char buf[TRK_SITE_LIST_NAME_CHARS + 1] = {};
  const uint16_t n = db_ReadString(nullptr, kNodeText, node, TRK_SITE_LIST_NAME_CHARS, 0, buf, 0);
  std::memcpy(text, buf, n);
  text[n] = 0;
  *length = static_cast<uint8_t>(n);
}

/// Selection steps ///

void StopSelection() {
  SetState(TRK_SL_IDLE);
  trk_ClearMarks(0);
  trk_SetOperationUnlocked();
  trk_HuntControlChannelLost();
  trk_SiteListSendName(0);
  (void)trk_EventHandleDisable(g.handle);
  StopWatch();
  SetWatched(0);
}

bool TuneDefault() {
  const uint32_t f = trk_GetDefaultFrequency();
  return trk_TuneToControlChannel(f, 1, f, trk_SiteListTuneDone) == 1;
}

// State 4: lock the operation and tune the wanted control channel, or the
// default frequency when it cannot be used.
void SwitchStep() {
  SetState(TRK_SL_SWITCHING);
  trk_SetOperationLocked();
  const uint16_t cur = trk_CurrentChannelEntry();
  if (!trk_IsRegistered() || cur == TRK_NO_ENTRY || trk_EntryRxFrequency(cur) != g.wantedRx) {
    trk_ClearSecondaryControlChannels();
    trk_SignalMonitorStop();
    trk_HuntControlChannelLost();
    trk_PostSiteLost();
  }
  if (trk_IsFrequencyInBand(g.wantedRx) && trk_IsFrequencyInBand(g.wantedTx) &&
      trk_TuneToControlChannel(g.wantedRx, 1, g.wantedTx, trk_SiteListTuneDone) == 1)
    return;
  // The tuning service refuses while another tuning is pending, so asking
  // again at once could spin the CP task for ever: a refused default
  // frequency waits for the retry timer like a failed tune.
  if (!TuneDefault()) StartRetry();
}

void ReacquireStep() {
  if (cp_GetRxFrequency() == trk_GetDefaultFrequency()) {
    StopSelection();
    return;
  }
  SetState(TRK_SL_REACQUIRING);
  // A re-acquisition that cannot start gives the selection up rather than
  // stopping the radio: the tuning service refuses while busy.
  if (!TuneDefault()) StopSelection();
}

void Evaluate();

void StoppedForSwitch() {
  if (g.state != TRK_SL_STOPPING) return;
  if (g.sub == TRK_SL_SUB_NONE) {
    g.sub = TRK_SL_SUB_EVALUATING;
    StopSelection();
  } else if (g.sub == TRK_SL_SUB_PENDING) {
    Evaluate();
  } else {
    SwitchStep();
  }
}

// The switch: the name shown, the operation asked to stop; the rest runs
// once it stopped.
void SwitchPosted() {
  if (g.state != TRK_SL_EVALUATING) return;
  trk_SiteListSendName(1);
  SetState(TRK_SL_STOPPING);
  trk_DeferUntilStopped(StoppedForSwitch);
}

void NoEntryPosted() {
  if (g.state != TRK_SL_EVALUATING) return;
  g.wantedRx = 0;
  g.wantedTx = 0;
  SwitchPosted();
}

void EvaluatedPosted() {
  if (g.state == TRK_SL_EVALUATING) SetState(TRK_SL_EVALUATED);
}

void ApplySite(const SiteRecord& site) {
  trk_SiteApplyNetworkStatus(&site);
  trk_SiteApplyRfssStatus(&site);
  trk_HuntEvaluateSite();
}

void Locked() {
  SetState(TRK_SL_LOCKED);
  (void)trk_EventHandleEnable(g.handle);
  g.siteInfoSeen = false;
  trk_SendSiteLostReport();
  const uint16_t cur = trk_CurrentChannelEntry();
  if (trk_IsRegistered() && cur != TRK_NO_ENTRY && trk_EntryRxFrequency(cur) == g.wantedRx) {
    const TrunkedChannelEntry e = trk_GetChannelTableEntry(cur);
    SiteRecord s{};
    s.wacn = e.wacn;
    s.systemId = e.system_id;
    s.channelT = {e.rx_identifier, e.rx_number};
    s.channelR = {e.tx_identifier, e.tx_number};
    s.lra = g.watch.lra;
    s.rfssId = g.watch.rfssId;
    s.siteId = g.watch.siteId;
    s.serviceClass = g.watch.serviceClass;
    s.networkActive = g.watch.networkActive;
    s.nac = g.watch.nac;
    s.explicitChannels = g.watch.explicitChannels;
    s.onPrimary = 1;
    ApplySite(s);
    return;
  }
  trk_IdenStoreHome({g.wantedRx, g.wantedTx, 0, 1}, TRK_SITE_LIST_IDENTIFIER);
  g.watch.sticky[0] = g.watch.sticky[1] = 0;
  trk_ResetPriorities();
  trk_RegistrationStart();
  StopWatch();
  SetWatched(0);
  trk_SiteListReport();
  trk_HuntControlChannelLost();
  trk_PostSiteLost();
}

void TunedPosted() {
  if (g.state != TRK_SL_SWITCHING && g.state != TRK_SL_REACQUIRING) return;
  if (g.sub == TRK_SL_SUB_NONE) {
    g.sub = TRK_SL_SUB_EVALUATING;
    ReacquireStep();
  } else if (g.sub == TRK_SL_SUB_PENDING) {
    Evaluate();
  } else if (g.state == TRK_SL_REACQUIRING) {
    StopSelection();
  } else {
    Locked();
  }
}


// The candidate list, built once per evaluation: the kind-2 entries of the
// network's key and of the roaming systems' networks' keys, a repeat of
// (receive, transmit, kind) left out. Returns the entry to choose.
uint16_t ChooseCandidate() {
  uint16_t keys[1 + 16];
  uint32_t nkeys = 0;
  keys[nkeys++] = g.networkKey;
  // A roaming system's list key is the site list key of the network whose
  // home system it is.
  const uint16_t networks = db_GetRecordCount(nullptr, kNetworkCount);
  SystemListIterator it{};
  for (bool more = trk_SystemListFirst(&it); more && nkeys < std::size(keys); more = trk_SystemListNext(&it)) {
    for (uint16_t n = 0; n < networks; ++n) {
      if (ListField(kNetworkSystemId, n, 16) != it.system.systemId || ListField(kNetworkWacn, n, 32) != it.system.wacn)
        continue;
      const auto key = static_cast<uint16_t>(ListField(kNetworkSiteListKey, n, 16));
      bool known = false;
      for (uint32_t k = 0; k < nkeys; ++k) known |= keys[k] == key;
      if (!known) keys[nkeys++] = key;
      break;
    }
  }
  uint16_t byFrequency = TRK_SITE_LIST_NONE;
  uint16_t first = TRK_SITE_LIST_NONE;
  bool any = false;
  for (uint32_t k = 0; k < nkeys; ++k) {
    for (uint16_t r = 0; r < g.recordCount; ++r) {
      if (ListField(kSiteListKey, r, 16) != keys[k] || ListField(kSiteListKind, r, 8) != TRK_SITE_LIST_KIND) continue;
      any = true;
      if (first == TRK_SITE_LIST_NONE) first = r;
      if (byFrequency == TRK_SITE_LIST_NONE && g.wantedRx != 0 && ListField(kSiteListRx, r, 32) == g.wantedRx)
        byFrequency = r;
    }
  }
  if (!any) return TRK_SITE_LIST_NONE;
  if (byFrequency != TRK_SITE_LIST_NONE) return byFrequency;
  for (uint16_t h : g.variable.history)
    if (Usable(h)) return h;
  return first;
}

// Step 3: the chosen entry's control channel becomes the wanted one.
void ChooseAndSwitch(uint16_t entry) {
  g.wantedRx = ListField(kSiteListRx, entry, 32);
  g.wantedTx = ListField(kSiteListTx, entry, 32);
  ui_SystemRememberPost(entry);  // the site list screen opens at it
  UpdateHistory(entry);
  Post(SwitchPosted);
}

void Evaluate() {
  g.sub = TRK_SL_SUB_EVALUATING;
  SetState(TRK_SL_EVALUATING);
  if (!OnTrunkedNetwork() || Scanning()) {
    Post(EvaluatedPosted);
    return;
  }
  EnsureCache();
  if (Usable(g.variable.chosen)) {
    ChooseAndSwitch(g.variable.chosen);
  } else {
    // The entry found here may belong to a roaming system's list, which
    // step 3 does not call usable: it is taken as chosen directly, so the
    // evaluation cannot loop.
    const uint16_t pick = ChooseCandidate();
    if (pick == TRK_SITE_LIST_NONE) {
      Post(NoEntryPosted);
    } else {
      g.variable.chosen = pick;
      ChooseAndSwitch(pick);
    }
  }
  SaveVariable();
}

/// Events (CP task, from the bus's copy) ///

void OnEvent(const TrkEvent* e) {
  uint64_t deadline = sys_NowMs() + TRK_SITE_LIST_DEADLINE_MS;
  if (sys_GetBe32(e->bytes + TRK_EV_ID) == TRK_EVENT_SITE_INFO) {
    g.siteInfoSeen = true;
    const uint32_t source = sys_GetBe32(e->bytes + 36);
    if (OnTrunkedNetwork() && trk_SiteListIsActive() && e->bytes[51] != 0 &&
        (Watched() == 0 || Watched() == source)) {
      StartTimer(&g.watchTimer, TimerExpired<&State::watchStarts, WatchExpired>, &g.watchStarts,
                 TRK_SITE_LIST_WATCH_MS);
      SetWatched(source);
      trk_SiteListReport();
      SiteRecord s{};
      s.wacn = sys_GetBe32(e->bytes + 40);
      s.systemId = sys_GetBe16(e->bytes + 44);
      s.lra = e->bytes[47];
      s.rfssId = e->bytes[48];
      s.siteId = e->bytes[49];
      s.serviceClass = e->bytes[46];
      s.networkActive = e->bytes[50];
      s.nac = sys_GetBe16(e->bytes + TRK_EV_NAC);
      s.channelT = {TRK_SITE_LIST_IDENTIFIER, 0};
      s.channelR = {TRK_SITE_LIST_IDENTIFIER, 0};
      s.rfssValid = s.networkValid = s.onPrimary = 1;
      ApplySite(s);
      deadline = sys_NowMs() + TRK_SITE_LIST_WATCHED_DEADLINE_MS;
    }
  }
  if (g.siteInfoSeen && g.state == TRK_SL_LOCKED) trk_IspTunnelStampPost(deadline);
}

void ChoosePosted(void* args) {
  uint16_t entry = 0;
  std::memcpy(&entry, args, sizeof entry);
  trk_SiteListChooseEntry(entry);
}

void EvaluatePosted() { Evaluate(); }

}  // namespace

/// Persistent part ///

void trk_SiteListEncode(const SiteListVariable& v, uint8_t* out) {
  sys_PutBe16(out, v.chosen);
  for (uint32_t i = 0; i < TRK_SITE_LIST_HISTORY; ++i) sys_PutBe16(out + 2 + 2 * i, v.history[i]);
}

SiteListVariable trk_SiteListDecode(const uint8_t* in) {
  SiteListVariable v{};
  v.chosen = sys_GetBe16(in);
  for (uint32_t i = 0; i < TRK_SITE_LIST_HISTORY; ++i) v.history[i] = sys_GetBe16(in + 2 + 2 * i);
  return v;
}

/// Life cycle and queries ///

void trk_SiteListStart() {
  if (g.state != TRK_SL_NOT_STARTED) return;
  SetState(TRK_SL_IDLE);
  LoadVariable();
  if (g.handle != 0) return;
  g.handle = trk_EventHandleAlloc();
  (void)trk_EventHandleDisable(g.handle);
  constexpr uint32_t kEvents[] = {TRK_EVENT_SITE_INFO, 0x34, 0x3B, 0x3A};
  bool any = false;
  for (uint32_t id : kEvents) any |= trk_EventSubscribe(trk_EventDeferToCp<OnEvent>, id, g.handle);
  if (!any) log_Error(TRK_LOG_SITE_LIST_SUBSCRIBE, HAL_HERE(), 0, 0);
}

bool trk_SiteListIsActive() { return g.state > TRK_SL_IDLE; }
uint32_t trk_SiteListWantedRxFrequency() { return trk_SiteListIsActive() ? g.wantedRx : 0; }
uint32_t trk_SiteListWantedTxFrequency() { return trk_SiteListIsActive() ? g.wantedTx : 0; }
bool trk_SiteListIsLockedOnWatched() { return g.state == TRK_SL_LOCKED && Watched() != 0; }

/// Inputs ///

void trk_SiteListChooseEntry(uint16_t entry) {
  if (entry == g.variable.chosen) {
    trk_SiteListSendName(1);
    return;
  }
  g.variable.chosen = entry;
  switch (g.state) {
    case TRK_SL_STOPPING:
    case TRK_SL_SWITCHING:
    case TRK_SL_REACQUIRING:
      g.sub = TRK_SL_SUB_PENDING;
      break;
    case TRK_SL_NOT_STARTED:
      break;
    default:
      Evaluate();
  }
}

void trk_SiteListPostChooseEntry(uint16_t entry) {
  void* args = sys_PostCall(TASK_CP, ChoosePosted, sizeof entry);
  std::memcpy(args, &entry, sizeof entry);
  sys_PostCommit(TASK_CP);
}

void trk_SiteListEvaluate() { Evaluate(); }

// A failed tune (the first or any later one in a row) is tried again after
// 100 ms: tuning can fail at run time, so it never stops the radio.
void trk_SiteListTuneDone(uint32_t status) {
  if (status == 0) {
    g.retryGuard = false;
    Post(TunedPosted);
    return;
  }
  g.retryGuard = true;
  StartRetry();
}

void trk_SiteListReevaluate() {
  if (g.state == TRK_SL_IDLE) {
    Evaluate();
  } else if (g.state == TRK_SL_STOPPING || g.state == TRK_SL_SWITCHING || g.state == TRK_SL_REACQUIRING) {
    g.sub = TRK_SL_SUB_PENDING;
  }
}

// Wiring of this system: the trunking configuration calls this once it
// applied a configuration (a channel or network change).
void trk_SiteListConfigure() {
  if (g.state == TRK_SL_NOT_STARTED) return;
  if (!OnTrunkedNetwork() || Scanning()) {
    // Idle already has nothing shown or locked: only a selection is left.
    if (g.state == TRK_SL_IDLE) return;
    SetState(TRK_SL_IDLE);
    trk_SiteListSendName(0);
    return;
  }
  EnsureCache();
  switch (g.state) {
    case TRK_SL_IDLE:
      // A selection survives the power cycle: a stored entry is taken up
      // again; without one the radio hunts as usual.
      if (g.variable.chosen != TRK_SITE_LIST_NONE) Post(EvaluatePosted);
      break;
    case TRK_SL_EVALUATING:
    case TRK_SL_EVALUATED:
      Post(StopSelection);
      break;
    case TRK_SL_STOPPING:
    case TRK_SL_SWITCHING:
      g.sub = TRK_SL_SUB_NONE;
      break;
    case TRK_SL_LOCKED:
      Post(ReacquireStep);
      break;
    default:
      break;
  }
}

// Wiring of this system: a site listener of site status.
void trk_SiteListSiteUpdate(const SiteRecord*) {
  if (g.state != TRK_SL_LOCKED || trk_GetCchType() != 2 || !trk_IsRegistered()) return;
  const bool changed = (g.watch.rfssId != kRfssUnknown && g.watch.rfssId != trk_SiteGetRfssId()) ||
                       g.watch.siteId != trk_SiteGetSiteId();
  g.watch.rfssId = trk_SiteGetRfssId();
  g.watch.siteId = trk_SiteGetSiteId();
  g.watch.lra = trk_SiteGetLra();
  g.watch.networkActive = trk_SiteNetworkActive() ? 1 : 0;
  g.watch.serviceClass = trk_SiteGetServiceClass();
  g.watch.explicitChannels = trk_SiteGetExplicit();
  g.watch.nac = cp_SharedStateGet()->RxNac;
  if ((g.watch.serviceClass & 1) != 0) {
    if (g.supervisionTimer == nullptr || !sys_TimerActive(g.supervisionTimer))
      StartTimer(&g.supervisionTimer, TimerExpired<&State::supervisionStarts, SupervisionExpired>,
                 &g.supervisionStarts, TRK_SITE_LIST_SUPERVISION_MS);
    trk_RegistrationStart();
  } else {
    StopTimer(g.supervisionTimer, &g.supervisionStarts);
  }
  if (!changed) return;
  const uint32_t wacn = trk_SiteGetWacn();
  const uint16_t system = trk_SiteGetSystemId();
  trk_RecordAcquisition(wacn, system, g.watch.rfssId, g.watch.siteId, 8);
  trk_RecordSecondaryAcquisition(wacn, system, g.watch.rfssId, g.watch.siteId, 8);
  trk_RegistrationSiteSettled({p25_TxTalkgroupGet(), system, wacn});
}

// No caller in this system yet: the traffic channel path does not ask it.
bool trk_SiteListFilterGrant(SiteListGrant* grant) {
  if (!trk_SiteListIsActive()) return true;
  if (g.state != TRK_SL_LOCKED) return false;
  if (g.wantedRx == 0 && g.wantedTx == 0) {
    trk_HuntControlChannelLost();
    return false;
  }
  const TrkChannel t = {static_cast<uint8_t>(grant->channelT >> 12), static_cast<uint16_t>(grant->channelT & 0xFFF)};
  const TrkChannel r = {static_cast<uint8_t>(grant->channelR >> 12), static_cast<uint16_t>(grant->channelR & 0xFFF)};
  const uint32_t rx = trk_HomeChannelRxFrequency(t);
  const uint32_t tx = trk_HomeChannelTxFrequency(r);
  if (rx == 0 && tx == 0) return false;
  if (rx != g.wantedRx || tx != g.wantedTx) {
    trk_HuntControlChannelLost();
    return false;
  }
  for (uint32_t i = 0; i < 2; ++i) {
    grant->flagWords[i] |= 0x100;
    g.watch.sticky[i] |= grant->flagBytes[i] & 1;
    grant->flagBytes[i] = g.watch.sticky[i];
  }
  return true;
}

void trk_SiteListSendName(uint8_t flag) {
  struct {
    TaskMessage head;
    uint8_t body[TRK_SITE_LIST_NAME_BYTES - sizeof(TaskMessage)];
  } m{};
  static_assert(sizeof m == TRK_SITE_LIST_NAME_BYTES);
  m.head = {TRK_SITE_LIST_NAME_BYTES, TRK_MSG_SITE_LIST_NAME, MSG_KIND_PLAIN};
  // Offsets below count from the message start, as the layout gives them.
  const auto b = [&m](uint32_t offset) { return m.body + (offset - sizeof(TaskMessage)); };
  *b(8) = flag;
  if (flag == 1) FillName(b(9), b(27));
  sys_SendCopy(TASK_PERS, &m.head);
}

void trk_SiteListReport() {
  const TrkSystemFlag flag = {static_cast<uint8_t>(g.state == TRK_SL_LOCKED ? 1 : 0), Watched()};
  trk_PostSystemFlag(&flag);
}

/// Tests ///

SiteListView trk_SiteListTestView() {
  return {g.state,        g.sub,          g.variable,   g.wantedRx, g.wantedTx,     Watched(),
          {g.watch.sticky[0], g.watch.sticky[1]}, g.retryGuard, g.siteInfoSeen, g.handle, g.cachedNetwork,
          g.entryCount};
}

void trk_SiteListTestSetVariable(const SiteListVariable& v) { g.variable = v; }

void trk_SiteListTestSetState(uint32_t state, uint32_t subState) {
  g.state = state;
  g.sub = subState;
}

void trk_SiteListTestSetWanted(uint32_t rx, uint32_t tx) {
  g.wantedRx = rx;
  g.wantedTx = tx;
}

void trk_SiteListTestDropCache() {
  FreeCache();
  g.cachedNetwork = kNoNetwork;
}

// The previous machine's heap and timers went with it: nothing is freed.
void trk_SiteListPowerUp() { PowerUpState(); }
void trk_SiteListTestPowerUp() { trk_SiteListPowerUp(); }

void trk_SiteListTestSetFrequencies(const TrkSystemFrequency* records, uint16_t count) {
  FreeCache();
  g.cachePinned = true;
  if (count == 0) return;
  g.entries = static_cast<CachedEntry*>(sys_Calloc(count, sizeof(CachedEntry)));
  g.frequencies = static_cast<TrkSystemFrequency*>(sys_Calloc(count, sizeof(TrkSystemFrequency)));
  for (uint16_t i = 0; i < count; ++i) {
    g.frequencies[i] = records[i];
    g.entries[i] = {TRK_SITE_LIST_NONE, records[i].rx, records[i].tx, g.networkKey, 0};
  }
  g.entryCount = count;
}

uint16_t trk_SystemFrequencyList(const TrkSystemFrequency** records) {
  EnsureCache();
  *records = g.frequencies;
  return g.entryCount;
}
