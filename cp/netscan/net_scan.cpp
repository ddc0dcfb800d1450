#include "cp/netscan/net_scan.h"

#include <cstring>
#include <initializer_list>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/session_machine.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/random.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/netscan/selection_client.h"
#include "cp/network/activity_monitor.h"
#include "cp/scan/channel_sweep.h"
#include "cp/scan/scan_list.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldSamplePeriod = 0x11105;  // global scan table, record 0
constexpr uint32_t kFieldFixedReturn = 0x11009;
constexpr uint32_t kFieldReturnMode = 0x1100A;
constexpr uint32_t kFieldReturnEntry = 0x11018;
constexpr uint32_t kFieldKeepPriority1 = 0x1101A;
constexpr uint32_t kFieldKeepPriority2 = 0x1101B;
constexpr uint32_t kFieldTalkbackReturn = 0x1101C;
constexpr uint32_t kFieldFrequency = 0x10510;
constexpr uint32_t kFieldMeasureA = 0x10511;
constexpr uint32_t kFieldMeasureB = 0x10513;
constexpr uint16_t kRandomDelayMs = 250;

// The visit's activity monitor settings and the all-zero ones at its end.
constexpr ScanRxConfig kVisitConfig = {1, 1, 2, 1, 0, 0, 1, 0};
constexpr ScanRxConfig kNoConfig = {};

// Class bits of a scan member: 1 priority-1, 2 priority-2, 4 the current
// (home) member.
constexpr uint16_t kClassP1 = 1;
constexpr uint16_t kClassP2 = 2;
constexpr uint16_t kClassHome = 4;

struct CacheEntry {
  uint16_t a;  // 0: free
  uint16_t b;
  uint32_t c;
  uint32_t time_ms;
  uint16_t value;
};

using Step = void (*)();

constexpr NetScanState Initial() {
  NetScanState s{};
  s.sampled = s.landed = s.pending = s.held = NETSCAN_NONE;
  s.visit_state = VISIT_NONE;  // a visit may start only from here
  return s;
}

NetScanState g = Initial();
SwTimer* g_sample_timer;
uint32_t g_sample_period;  // 0 until read
SwTimer* g_visit_timer;
Step g_visit_fn;
uint16_t g_cursor;
uint8_t g_pass_restart = 1;
uint8_t g_home_visited;
CacheEntry g_cache[NETSCAN_CACHE_ENTRIES];
void AskNoticeOwn(const char*, uint32_t, const uint32_t*) {}
NetScanAskNoticeFn g_ask_notice = AskNoticeOwn;

// The ask notice told of an ask with its numbers.
void Ask(const char* what, std::initializer_list<uint32_t> args = {}) {
  g_ask_notice(what, static_cast<uint32_t>(args.size()), args.begin());
}

uint32_t ReadField(uint32_t id, uint16_t record) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

bool InRange(uint32_t lo, uint32_t hi) { return g.state >= lo && g.state <= hi; }
bool Visiting() { return InRange(NETSCAN_OPENING, NETSCAN_RETURNING); }
bool Trunked(uint16_t entry) { return cfg_IsEntryP25Trunked(entry); }

// ---- Posting to the PERS and CP tasks ----------------------------------------

void PostPers(Step step) {
  auto* a = static_cast<Step*>(sys_PostCall(
      TASK_PERS, [](void* args) { (*static_cast<Step*>(args))(); }, sizeof(Step)));
  *a = step;
  sys_PostCommit(TASK_PERS);
}

struct PersWord {
  void (*fn)(uint32_t);
  uint32_t word;
};
void PostPersWord(void (*fn)(uint32_t), uint32_t word) {
  auto* a = static_cast<PersWord*>(sys_PostCall(
      TASK_PERS,
      [](void* args) {
        const auto* p = static_cast<PersWord*>(args);
        p->fn(p->word);
      },
      sizeof(PersWord)));
  *a = {fn, word};
  sys_PostCommit(TASK_PERS);
}

void PathOnCp(void* args) {
  if (*static_cast<uint8_t*>(args) != 0) {
    path_Request(PATH_LINK_HOLD_OFF);
    path_Request(PATH_HOLD);
  } else {
    path_Request(PATH_RELEASE);
  }
}

void PathRequest(uint8_t hold) {
  Ask("path", {hold != 0 ? 1u : 0u});
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_CP, PathOnCp, 1));
  *a = hold;
  sys_PostCommit(TASK_CP);
}

struct MeasureResultArgs {
  uint32_t entry;
  uint8_t valid;
  int16_t level;
};

void PostMeasureResult(uint32_t entry, uint8_t valid, int16_t level) {
  auto* a = static_cast<MeasureResultArgs*>(sys_PostCall(
      TASK_PERS,
      [](void* args) {
        const auto* r = static_cast<MeasureResultArgs*>(args);
        pers_NetScanMeasureResult(r->entry, r->valid, r->level);
      },
      sizeof(MeasureResultArgs)));
  *a = {entry, valid, level};
  sys_PostCommit(TASK_PERS);
}

void MeasureDone(uint32_t entry, uint32_t, uint8_t signal_flag, int32_t level) {
  PostMeasureResult(entry, signal_flag, static_cast<int16_t>(level));
}

void MeasureOnCp(void* args) {
  SampleRequest m;
  memcpy(&m, args, sizeof m);
  // The receiver is not ours while a sweep runs, a channel mode is busy or
  // trunking holds it: no activity.
  if (cp_ChannelSweepActive() != 0 || cp_IsChannelModeBusy() || trk_NetScanMeasureBlocked()) {
    PostMeasureResult(m.context, 0, NETSCAN_NO_LEVEL);
    return;
  }
  pers_MeasureRequest(&m);
}

void MeasureRequest(uint16_t member) {
  const uint16_t channel = cfg_GetEntryChannel(member);
  SampleRequest m{};
  m.channelKey = ReadField(kFieldFrequency, channel);  // 0x10510
  m.index = ReadField(kFieldMeasureA, channel);        // 0x10511
  m.value = ReadField(kFieldMeasureB, channel);        // 0x10513
  m.done = MeasureDone;
  m.switchRf = 1;
  m.prepareDsp = 0;
  m.configKind = 2;
  m.context = member;
  Ask("measure", {member});
  void* a = sys_PostCall(TASK_CP, MeasureOnCp, sizeof m);
  memcpy(a, &m, sizeof m);
  sys_PostCommit(TASK_CP);
}

void MonitorSetOnCp(void* args) {
  ScanRxConfig c;
  memcpy(&c, args, sizeof c);
  cp_NetworkSelectionSet(&c);
}

void AskConfig(const ScanRxConfig& c) {
  Ask("monitor", {c.enabled, c.clear_check, static_cast<uint32_t>(c.rule), c.decoder_check, c.carrier_hit,
                  c.no_carrier_miss, c.keep_trunking_quiet, c.miss_delay_ms});
}

// ---- Timers ---------------------------------------------------------------------

void SampleStep();
void SampleExpired() { PostPers(SampleStep); }

uint32_t SamplePeriod() {
  if (g_sample_period == 0) g_sample_period = ReadField(kFieldSamplePeriod, 0);
  return g_sample_period;
}

void DeleteSampleTimer() {
  if (g_sample_timer != nullptr) sys_TimerDelete(&g_sample_timer);
}

void VisitTimerExpired() {
  if (g_visit_fn != nullptr) PostPers(g_visit_fn);
}

// False when the visit timer belongs to another function.
bool StartVisitTimer(uint32_t ms, Step fn) {
  if (g_visit_timer != nullptr && g_visit_fn != fn) return false;
  g_visit_fn = fn;
  if (g_visit_timer == nullptr) g_visit_timer = sys_TimerCreate(VisitTimerExpired);
  sys_TimerStart(g_visit_timer, ms);
  return true;
}

void StopVisitTimer() {
  if (g_visit_timer == nullptr) return;
  (void)sys_TimerStop(g_visit_timer);
  sys_TimerDelete(&g_visit_timer);
  g_visit_fn = nullptr;
}

// ---- Measurement cache ----------------------------------------------------------

void CachePurge() {
  const auto now = static_cast<uint32_t>(sys_NowMs());
  for (CacheEntry& e : g_cache) {
    if (e.a != 0 && now - e.time_ms > NETSCAN_CACHE_MAX_AGE_MS) e = {};
  }
}

bool KeyIs(const CacheEntry& e, const TrkTalkgroupKey& k) { return e.a == k.group && e.b == k.systemId && e.c == k.wacnId; }

}  // namespace

uint16_t pers_NetScanMemberSearch(const TrkTalkgroupKey& key) {
  uint16_t cursor = 0;
  for (uint16_t e = cp_ScanMemberFirst(&cursor), n = 0; e != NETSCAN_NONE && n < SCAN_LIST_CAPACITY;
       e = cp_ScanMemberNext(&cursor), ++n) {
    if (pers_NetScanEntryKey(e) == key) return e;
  }
  return NETSCAN_NONE;
}

namespace {

// ---- Steps ----------------------------------------------------------------------

bool SamplingAllowed() {
  return g.return_requested == 0 && g.pending == NETSCAN_NONE && g_visit_timer == nullptr && g.landing_requested == 0;
}

void ArbiterGranted(uint32_t);
void ArbiterPreempted(uint32_t);
void ArbiterEnded(uint32_t);
void GrantStep();
void PreemptStep();
void EndedStep();
// The arbiter writes the client's slot. Pre-empted: release unless sampling
// (a sample ends by itself well within the arbiter's 6000 ms); not granted:
// release and, while waiting for the grant, select the current channel.
ArbiterClient g_arbiter = {ArbiterGranted, ArbiterPreempted, ArbiterEnded, 0, ARBITER_NO_SLOT};
void ArbiterGranted(uint32_t) { PostPers(GrantStep); }
void ArbiterPreempted(uint32_t) { PostPers(PreemptStep); }
void ArbiterEnded(uint32_t) { PostPers(EndedStep); }

void ReportEvent0();
void ReportEvent1();
void ReportEvent2();
void ReportEvent3();
// The report hooks hand on the value they were given.
uint32_t Report0(uint32_t v) {
  PostPers(ReportEvent0);
  return v;
}
uint32_t Report1(uint32_t v) {
  PostPers(ReportEvent1);
  return v;
}
uint32_t Report2(uint32_t v) {
  PostPers(ReportEvent2);
  return v;
}
uint32_t Report3(uint32_t v) {
  PostPers(ReportEvent3);
  return v;
}
constexpr TrkReportHook kReportHooks[TRK_REPORT_KINDS] = {Report0, Report1, Report2, Report3};

void OpenResultStep(uint32_t opened);
void VisitEnd();
void CloseRequestStep() { pers_SelectionClose(); }
constexpr SelectionClientOps kClientOps = {
    [](uint32_t opened, uint32_t) { PostPersWord(OpenResultStep, opened); },
    [] { PostPers(VisitEnd); },
    [] { PostPers(CloseRequestStep); },
};

void ListenerStep(uint32_t byte);
void Listener(const uint8_t* hit) { PostPersWord(ListenerStep, hit != nullptr ? *hit : 0); }

void SelectCurrent(bool from_sample);
void SelectLanding();
void SessionOpen();
void VisitClose();

void SelectLandingStep() { SelectLanding(); }

void SelectCurrent(bool from_sample) {
  g.state = NETSCAN_CURRENT;
  call_ArbiterRelease(&g_arbiter);
  if (g.stop_requested != 0) {
    pers_NetScanStopRequest();
    return;
  }
  const uint16_t home = cp_ScanHomeEntryGet();
  const uint16_t selected = call_GetSelectedChannel();
  if (home != selected && !trk_EntriesDifferInTrunking(home, selected, g.list)) {
    if (home == NETSCAN_NONE) SYS_FATAL(g.state, g.list);
    call_OnAddressSelected(home);
  }
  if (g.pending != NETSCAN_NONE && g.session_count == 0) {
    SelectLanding();
    // A session opened for the pending entry deleted the sample timer; it
    // is not made again for a state that does not sample.
    if (g.state != NETSCAN_CURRENT) return;
  }
  // Made here when there is none: the first start's timer is deleted by a
  // session open and would otherwise never sample again.
  if (g_sample_timer == nullptr) g_sample_timer = sys_TimerCreate(SampleExpired);
  // Off the trunked side the step runs when the task is idle, which on a
  // quiet system is at once; run from a sample step that could not sample
  // it would call that step again without end, so it waits a period.
  if (pers_NetScanTrunkedSide() || from_sample) {
    sys_TimerStart(g_sample_timer, SamplePeriod());
  } else {
    sys_RunWhenIdle([](void*) { SampleStep(); }, nullptr);
  }
}

void SampleStep() {
  if (g.state != NETSCAN_CURRENT || g_sample_timer == nullptr) return;
  Ask("sample");
  if (SamplingAllowed()) {
    g.state = NETSCAN_ARBITER_WAIT;
    call_ArbiterRequest(&g_arbiter, NETSCAN_ARBITER_PRIORITY);
    return;
  }
  SelectCurrent(true);
}

void FinishSample() {
  if (g.state != NETSCAN_SAMPLING) return;
  g.sampled = NETSCAN_NONE;
  if (g.pending == NETSCAN_NONE || cfg_GetEntryNetworkType(g.pending) == CFG_NETWORK_P25_TRUNKED) {
    SelectCurrent(false);
    return;
  }
  SessionOpen();
}

// The next conventional member to sample: trunked members are skipped and
// the home member is taken once per pass; 0xFFFF after more members than
// the counted total.
uint16_t NextMember() {
  const uint16_t total = cp_ScanListCountGet();
  const uint16_t home = cp_ScanHomeEntryGet();
  uint32_t examined = 0;
  // Each pass meets the end of the list once: two ends without a member
  // taken mean an empty list.
  for (uint32_t ends = 0; examined <= uint32_t{total} && ends < 2;) {
    uint16_t e;
    if (g_pass_restart != 0) {
      g_pass_restart = 0;
      g_home_visited = 0;
      e = cp_ScanMemberFirst(&g_cursor);
    } else {
      e = cp_ScanMemberNext(&g_cursor);
    }
    if (e == NETSCAN_NONE) {
      // The end of the list: the next pass starts at the first member.
      g_pass_restart = 1;
      ends++;
      continue;
    }
    if (++examined > uint32_t{total}) break;
    if (Trunked(e)) continue;
    if (e == home) {
      if (g_home_visited != 0) continue;
      g_home_visited = 1;
    }
    return e;
  }
  return NETSCAN_NONE;
}

void GrantStep() {
  if (g.state == NETSCAN_SAMPLING) return;
  if (g.state != NETSCAN_ARBITER_WAIT) {
    call_ArbiterRelease(&g_arbiter);
    return;
  }
  g.state = NETSCAN_SAMPLING;
  const bool trunking_busy = !trk_IsSiteEventState2() && !trk_IsOutOfTrunkedService() && pers_NetScanTrunkedSide();
  if (!SamplingAllowed() || trunking_busy) {
    FinishSample();
    return;
  }
  g.sampled = NextMember();
  if (g.sampled == NETSCAN_NONE) {
    FinishSample();
    return;
  }
  MeasureRequest(g.sampled);
}

void PreemptStep() {
  if (g.state != NETSCAN_SAMPLING) call_ArbiterRelease(&g_arbiter);
}

void EndedStep() {
  call_ArbiterRelease(&g_arbiter);
  if (g.state == NETSCAN_ARBITER_WAIT) SelectCurrent(false);
}

bool AboveThreshold(uint16_t entry, int16_t level) {
  return entry != NETSCAN_NONE && level > cp_SignalMonitorChannelThreshold(entry);
}

void GoToSampled() {
  if (!InRange(NETSCAN_CURRENT, NETSCAN_SAMPLING)) return;
  if (g.pending != NETSCAN_NONE && Trunked(g.pending)) {
    g.sampled = NETSCAN_NONE;
    SelectCurrent(false);
    return;
  }
  if (g.return_requested != 0) {
    const uint16_t member = cp_ScanChannelClass(g.sampled);
    const uint16_t call = call_IsCallActive() ? cp_ScanChannelClass(call_GetHeldAddress()) : 0;
    const bool outranks = (member & kClassP1) != 0 || ((member & kClassP2) != 0 && (call & kClassP1) == 0);
    if (!outranks) {
      SelectCurrent(false);
      return;
    }
  }
  SessionOpen();
}

void SessionOpen() {
  g.state = NETSCAN_OPENING;
  call_ArbiterRelease(&g_arbiter);
  DeleteSampleTimer();
  g.session_count++;
  (void)pers_SelectionOpen(1, g.pending != NETSCAN_NONE ? g.pending : g.sampled);
}

// ---- Visit ----------------------------------------------------------------------

void VisitWait();
void VisitCheck();

void VisitStart() {
  if (g.visit_state != VISIT_NONE) SYS_FATAL(g.visit_state, g.state);
  g.visit_state = VISIT_STARTED;
  PathRequest(0);
  if (g.visit_selection != 0) {
    pers_NetScanLandAt(pers_SelectionEntryGet(), 0);
  } else {
    Ask("listener set");
    cp_ActivityListenerSet(Listener, 0);
    pers_NetScanMonitorSetPost(kVisitConfig);
    Ask("arm");
    cp_ActivityMonitorArmPost();
  }
  g.visit_period = NETSCAN_VISIT_FIRST_MS;
  VisitWait();
}

void VisitWait() {
  g.visit_state = VISIT_WAITING;
  if (!StartVisitTimer(g.visit_period, VisitCheck)) VisitClose();
}

void VisitCheck() {
  if (g.visit_state != VISIT_WAITING || g.held != NETSCAN_NONE) return;
  if (call_SessionsBusy() || (call_IsCallActive() && g.return_requested != 0)) {
    (void)StartVisitTimer(pers_NetScanHoldTimeGet(), VisitCheck);
    return;
  }
  VisitClose();
}

void VisitClose() {
  if (g.visit_state > VISIT_WAITING) return;
  g.visit_state = VISIT_CLOSING;
  if (!pers_NetScanTrunkedSide()) PathRequest(1);
  StopVisitTimer();
  Ask("event 1805");
  sys_SendEvent(TASK_CP, NETSCAN_VISIT_END_EVENT, 0);
  pers_SelectionClose();
}

void VisitEnd() {
  // A session the call services end during a visit reaches here before the
  // visit closes; it closes by its usual paths later.
  if (g.visit_state != VISIT_CLOSING) {
    log_Error(PERS_LOG_NETSCAN_VISIT_END, HAL_HERE(), g.visit_state, g.state);
    return;
  }
  g.visit_state = VISIT_NONE;
  pers_NetScanMonitorSetPost(kNoConfig);
  Ask("listener clear");
  cp_ActivityListenerClear(Listener);
  Ask("arm");
  cp_ActivityMonitorArmPost();
  if (g.state != NETSCAN_VISITING && g.state != NETSCAN_VISIT_STOPPING) return;
  g.state = NETSCAN_RETURNING;
  trk_ResetPendingMode();
  if (g.call_release != 0) pers_NetScanRelease();
  if (call_IsCallActive()) pers_NetScanCallRelease();
  SelectCurrent(false);
}

void ListenerStep(uint32_t byte) {
  if (byte == 0) {
    VisitClose();
    return;
  }
  if (g.active != 0) pers_NetScanLandAt(pers_SelectionEntryGet(), 1);
}

void OpenResultStep(uint32_t opened) {
  if (g.state != NETSCAN_OPENING) return;
  if (opened != 0) {
    g.state = NETSCAN_VISITING;
    g.session_count = 0;
    VisitStart();
    return;
  }
  SelectCurrent(false);
}

void ReportEvent0() {
  if (g.visit_state != VISIT_TALKBACK && g.visit_state != VISIT_WAITING) return;
  g.visit_state = VISIT_LANDED;
  StopVisitTimer();
  pers_NetScanLandAt(pers_SelectionEntryGet(), 1);
  g.visit_period = pers_NetScanDwellTimeGet();
}

void ReportEvent1() {
  if (g.visit_state == VISIT_LANDED) {
    VisitWait();
  } else if (g.visit_state == VISIT_WAITING && g.visit_selection == 0) {
    log_Error(PERS_LOG_NETSCAN_REFUSED_VISIT, HAL_HERE(), g.visit_state, 0);
  }
}

void ReportEvent2() {
  g.talkback_active = 1;
  if (g.visit_state != VISIT_LANDED && g.visit_state != VISIT_WAITING) return;
  g.visit_state = VISIT_TALKBACK;
  StopVisitTimer();
  pers_NetScanLandAt(pers_SelectionEntryGet(), 0);
  g.visit_period = pers_NetScanHoldTimeGet();
}

void ReportEvent3() {
  g.talkback_active = 0;
  if (g.visit_state != VISIT_TALKBACK) return;
  VisitWait();
  call_RetrySelection();
}

// The first member of priority class bit among the first two priority
// members; 0xFFFF none.
uint16_t PriorityMember(uint16_t bit) {
  uint16_t cursor = 0;
  uint16_t e = cp_ScanPriorityFirst(&cursor);
  if (e != NETSCAN_NONE && (cp_ScanChannelClass(e) & bit) != 0) return e;
  e = cp_ScanPriorityNext(&cursor);
  if (e != NETSCAN_NONE && (cp_ScanChannelClass(e) & bit) != 0) return e;
  return NETSCAN_NONE;
}

// Landing without a held entry on a granted talkgroup: its channel from the
// cache, the affiliation, trunking's channel or the list, or its alias.
void LandGranted(uint16_t tg) {
  if (pers_TalkgroupIsCurrentOrNone(tg)) g.landed_tg = tg;
  uint16_t f = pers_NetScanCacheLookup(trk_GroupKeyGet(tg));
  if (f == NETSCAN_NONE) {
    const uint16_t unit_group = trk_UnitGroupGet();
    const bool ours = (g.landed_tg != 0 && (tg == g.landed_tg || trk_GroupAliasImage(tg) == g.landed_tg)) ||
                      (unit_group != 0 && tg == unit_group);
    if (ours) {
      const uint16_t affiliated = pers_NetScanCacheLookup(trk_GetAffiliatedSgid());
      if (affiliated != NETSCAN_NONE) {
        g.landing_requested = 1;
        pers_NetScanLandAt(affiliated, 1);
        return;
      }
      const uint16_t current = trk_GetCurrentChannelIndex();
      uint16_t first = NETSCAN_NONE;
      if (Trunked(current)) {
        f = current;
      } else if (cfg_FindListTrunkedMember(g.list, &first)) {
        f = first;
      }
    }
    if (f == NETSCAN_NONE && trk_GroupIsAlias(tg)) {
      if (tg == trk_GroupMapGet(pers_NetScanLandedGroupGet())) {
        f = g.landed;
      } else {
        f = pers_NetScanCacheLookup(trk_GroupKeyGet(trk_GroupAliasImage(tg)));
      }
    }
  }
  if (f == NETSCAN_NONE) {
    const bool keep = trk_GroupIsAlias(tg) || (trk_IsAffiliated() && tg == trk_GetAffiliationGroup());
    if (!keep) trk_ResetPendingMode();
    return;
  }
  g.landing_requested = 1;
  pers_NetScanLandAt(f, 1);
}

}  // namespace

// ---- Entry points ---------------------------------------------------------------

const NetScanState& pers_NetScanStateGet() { return g; }

void pers_NetScanSessionClientRegister() {
  if (g.client_registered != 0) return;
  pers_SelectionClientRegister(&kClientOps);
  g.client_registered = 1;
}

void pers_NetScanStart(uint16_t list, uint32_t selected, uint32_t return_first) {
  if (g.state != NETSCAN_IDLE) return;
  g.state = NETSCAN_STARTING;
  g.active = 1;
  g.list = list;
  pers_NetScanSessionClientRegister();
  if (g_sample_timer == nullptr) g_sample_timer = sys_TimerCreate(SampleExpired);
  const uint16_t members = trk_ScanMembersBuild(list, static_cast<uint16_t>(selected));
  if (members <= 1) {
    call_ScanRefuse(list, NETSCAN_REFUSE_SHORT);
    log_Error(PERS_LOG_NETSCAN_SHORT, HAL_HERE(), list, members);
    pers_NetScanStop();
    return;
  }
  g.pending = NETSCAN_NONE;
  g.session_count = 0;
  g.landed = NETSCAN_NONE;
  g.return_requested = return_first == 1 ? 1 : 0;
  g.stop_requested = 0;
  g.non_grant = 0;
  g.call_release = 0;
  g.held = NETSCAN_NONE;
  g_pass_restart = 1;
  g.fixed_return = static_cast<uint16_t>(ReadField(kFieldFixedReturn, list));
  g.return_mode = ReadField(kFieldReturnMode, list);
  g.talkback_return = static_cast<uint8_t>(ReadField(kFieldTalkbackReturn, list));
  for (uint32_t kind = 0; kind < TRK_REPORT_KINDS; ++kind) trk_AddReportHook(kind, kReportHooks[kind]);
  call_ScanStartReport(list, static_cast<uint16_t>(selected), static_cast<uint16_t>(selected));
  pers_NetScanTalkgroupReselect();
  if (g.return_requested != 0) PostPers(pers_NetScanReselect);
  if (!pers_NetScanTrunkedSide()) PathRequest(1);
  SelectCurrent(false);
}

void pers_NetScanStopRequest() {
  switch (g.state) {
    case NETSCAN_OPENING:
      g.stop_requested = 1;
      return;
    case NETSCAN_VISITING:
      g.state = NETSCAN_VISIT_STOPPING;
      g.stop_requested = 1;
      VisitClose();
      return;
    default:
      pers_NetScanStop();
      return;
  }
}

void pers_NetScanStop() {
  g.state = NETSCAN_STOPPING;
  g.active = 0;
  trk_PostScanGroup(0);
  g.landed = NETSCAN_NONE;
  g.pending = NETSCAN_NONE;
  for (TrkReportHook h : kReportHooks) trk_RemoveReportHook(h);
  call_ArbiterRelease(&g_arbiter);
  if (call_IsCallActive()) pers_NetScanCallRelease();
  call_ScanEndReport(g.list);
  g.stop_requested = 0;
  trk_ScanMembersFree();
  DeleteSampleTimer();
  StopVisitTimer();
  trk_ResetPendingMode();
  g.state = NETSCAN_IDLE;
  pers_SelectionClientUnregister(&kClientOps);
  g.client_registered = 0;
  // The visit timer is stopped and the session client let go: no visit is
  // left, and the next scan's first visit may start.
  g.visit_state = VISIT_NONE;
  PathRequest(0);
  trk_NetScanEnded();
}

void pers_NetScanCallStarted() {
  g.return_requested = 0;
  const bool release = g.landing_requested == 0 || g.talkback_return != 0;
  if (!release) return;
  if (InRange(NETSCAN_CURRENT, NETSCAN_SAMPLING) && call_IsCallActive()) pers_NetScanCallRelease();
  if (g.state == NETSCAN_OPENING || g.state == NETSCAN_VISITING) VisitClose();
}

void pers_NetScanCallCleared(uint16_t entry) {
  if (g.state > NETSCAN_STOPPING) {
    log_Error(PERS_LOG_NETSCAN_STATE, HAL_HERE(), g.state, entry);
    return;
  }
  if (!InRange(NETSCAN_CURRENT, NETSCAN_VISITING)) return;
  g.landed = g.pending = g.held = NETSCAN_NONE;
  g.landed_tg = 0;
  trk_ScanMemberSetCurrent(entry);
  pers_NetScanTalkgroupReselect();
  trk_ResetPendingMode();
  StopVisitTimer();
  if (!Visiting()) {
    call_OnAddressSelected(entry);
    if (call_IsCallActive()) pers_NetScanCallRelease();
  } else {
    VisitClose();
  }
  if (g.return_requested != 0) PostPers(pers_NetScanReselect);
}

void pers_NetScanLand(uint16_t tg, uint32_t from_grant) {
  if (g.active == 0) {
    if (pers_TalkgroupIsCurrentOrNone(tg)) g.landed_tg = tg;
    return;
  }
  if (tg == 0) g.held = trk_GetCurrentChannelIndex();
  if (!InRange(NETSCAN_CURRENT, NETSCAN_OPENING)) return;
  const uint16_t ret = pers_NetScanReturnEntryGet();
  if (from_grant == 0 && !Trunked(ret)) {
    g.landing_requested = 1;
    SelectLanding();
    return;
  }
  if (g.held == NETSCAN_NONE) {
    if (from_grant == 0) {
      g.landing_requested = 1;
      pers_NetScanLandAt(ret, 0);
      return;
    }
    LandGranted(tg);
    return;
  }
  if (from_grant != 0 && !Trunked(g.held)) {
    uint16_t first = NETSCAN_NONE;
    if (!cfg_FindListTrunkedMember(g.list, &first)) SYS_FATAL(g.held, g.list);
    g.held = first;
  }
  g.landing_requested = 1;
  pers_NetScanLandAt(g.held, from_grant);
}

void pers_NetScanLandCurrent(uint32_t from_grant) { pers_NetScanLand(0, from_grant); }

void pers_NetScanLandAt(uint16_t entry, uint32_t from_grant) {
  if (g.active == 0) return;
  g.landed = entry;
  const bool none_held = g.held == NETSCAN_NONE;
  uint32_t cls = 0;
  if (none_held) {
    uint16_t bits = 0;
    const uint16_t landed_group = pers_NetScanLandedGroupGet();
    if (g.landed_tg != 0 && g.landed_tg != pers_NetScanEntryKey(entry).group) {
      bits = 0;
    } else if (Trunked(entry) && trk_GroupIsAlias(landed_group)) {
      bits = trk_GroupClassGet(landed_group);
    } else {
      bits = cp_ScanChannelClass(entry);
    }
    pers_NetScanTalkgroupReselect();
    cls = (bits & kClassP1) != 0 ? 1 : (bits & kClassP2) != 0 ? 2 : (bits & kClassHome) != 0 ? 3 : 0;
  }
  if (from_grant == 0) g.non_grant = 1;
  g.pending = NETSCAN_NONE;
  call_ScanLandingReport(entry, cls, from_grant, 1, none_held ? 1 : 0);
  g.visit_reported = 1;
}

void pers_NetScanReselect() {
  if (g.active == 0) return;
  g.return_requested = 1;
  SelectLanding();
}

namespace {

void SelectLanding() {
  g.visit_selection = 1;
  const uint16_t ret = pers_NetScanReturnEntryGet();
  const bool trunked = Trunked(ret);
  const uint16_t pending_trunked = trk_GetCurrentNetworkType() == CFG_NETWORK_P25_TRUNKED ? NETSCAN_NONE : ret;
  switch (g.state) {
    case NETSCAN_CURRENT:
    case NETSCAN_ARBITER_WAIT:
      if (trunked) {
        if (g.state == NETSCAN_CURRENT) {
          g.visit_selection = 0;
          pers_NetScanLandAt(ret, 0);
        } else {
          SelectCurrent(false);
        }
        g.pending = pending_trunked;
        return;
      }
      g.pending = ret;
      SessionOpen();
      return;
    case NETSCAN_SAMPLING:
    case NETSCAN_OPENING:
      g.pending = ret;
      return;
    case NETSCAN_VISITING:
      if (pers_SelectionEntryGet() == ret) {
        g.pending = NETSCAN_NONE;
        if (g.visit_reported != 0) {
          pers_NetScanLandAt(ret, 0);
        } else {
          VisitClose();
          PostPers(SelectLandingStep);
        }
        return;
      }
      g.pending = ret;
      VisitClose();
      return;
    default:
      return;
  }
}

}  // namespace

void pers_NetScanLevelReport(uint16_t entry, int16_t level) {
  if (!InRange(NETSCAN_CURRENT, NETSCAN_ARBITER_WAIT) || !SamplingAllowed()) return;
  g.sampled = entry;
  if (AboveThreshold(entry, level)) GoToSampled();
}

void pers_NetScanMeasureResult(uint32_t entry, uint8_t valid, int16_t level) {
  if (entry != g.sampled) log_Error(PERS_LOG_NETSCAN_OTHER_MEMBER, HAL_HERE(), entry, g.sampled);
  const bool high = AboveThreshold(g.sampled, level);
  if ((valid != 0 && high) || (valid == 0 && level >= NETSCAN_ACTIVITY_LEVEL)) {
    GoToSampled();
    return;
  }
  FinishSample();
}

uint16_t pers_NetScanReturnEntryGet() {
  if (g.active == 0) return trk_GetCurrentChannelIndex();
  if (g.held != NETSCAN_NONE) return g.held;
  const bool call = call_IsCallActive();
  if (call && pers_NetScanHeldIsTalkgroup()) return g.landed;
  if (g.landed_tg == 0 && g.fixed_return == 0 && call && g.visit_reported != 0 && g.landed != NETSCAN_NONE)
    return g.landed;
  const uint16_t home = cp_ScanHomeEntryGet();
  switch (g.return_mode) {
    case 1: {
      if (g.landed != NETSCAN_NONE) return g.landed;
      const uint16_t p1 = PriorityMember(kClassP1);
      if (p1 != NETSCAN_NONE) return p1;
      const uint16_t p2 = PriorityMember(kClassP2);
      return p2 != NETSCAN_NONE ? p2 : home;
    }
    case 2:
    case 3:
      return home;
    case 4:
      return PriorityMember(kClassP1);
    case 5:
      return PriorityMember(kClassP2);
    case 0:
      return static_cast<uint16_t>(ReadField(kFieldReturnEntry, g.list));
    default:
      SYS_FATAL(g.return_mode, g.list);
  }
}

namespace {

// The release after a call that the scan does not report.
void CallEndRelease() {
  pers_NetScanCacheClear();
  g.landed = NETSCAN_NONE;
  StopVisitTimer();
  trk_ResetPendingMode();
  g.call_release = 1;
  if (!Visiting()) {
    pers_NetScanRelease();
  } else {
    VisitClose();
  }
}

}  // namespace

void pers_NetScanCallEnd() {
  uint32_t reason;
  if (!call_IsCallActive()) {
    reason = 0;
  } else if (g.talkback_active != 0) {
    reason = 3;
  } else if (g.non_grant != 0) {
    reason = 7;
  } else if (g.held != NETSCAN_NONE) {
    CallEndRelease();
    return;
  } else if (g.landed_tg != 0) {
    reason = 9;
  } else {
    const uint16_t cls = cp_ScanChannelClass(g.landed);
    const bool keep1 = ReadField(kFieldKeepPriority1, g.list) != 0;
    const bool keep2 = ReadField(kFieldKeepPriority2, g.list) != 0;
    if ((cls & kClassHome) != 0) {
      reason = 6;
    } else if (((cls & kClassP1) != 0 && !keep1) || ((cls & kClassP2) != 0 && !keep2)) {
      reason = 5;
    } else if (cp_ScanDistinctCountGet() <= 1) {
      reason = 4;
    } else if (cfg_CountListTrunkedMembers(g.list) <= 1 && Trunked(g.landed)) {
      reason = 9;
    } else if (g.return_mode == 0 && ReadField(kFieldReturnEntry, g.list) == g.landed) {
      reason = 9;
    } else {
      const uint16_t tg = pers_NetScanLandedGroupGet();
      const uint16_t channel = trk_GroupChannelFind(tg);
      if (channel != NETSCAN_NONE) {
        call_OnAddressSelected(channel);
        CallEndRelease();
        return;
      }
      log_Error(PERS_LOG_NETSCAN_NO_CHANNEL, HAL_HERE(), tg, 0);
      reason = 4;
    }
  }
  call_CallEndReport(reason);
}

void pers_NetScanRelease() {
  g.landing_requested = 0;
  if (g.held != NETSCAN_NONE) {
    if (trk_IsBlocking()) return;
    if (Trunked(g.held)) g.landed = NETSCAN_NONE;
  }
  g.held = NETSCAN_NONE;
  if (g.landed != NETSCAN_NONE && g.landed_tg != 0 && pers_NetScanEntryKey(g.landed).group != g.landed_tg)
    g.landed = NETSCAN_NONE;
  bool cleared = false;
  if (g.landed_tg != 0) {
    g.landed_tg = 0;
    cleared = true;
    const TrkTalkgroupKey current = pers_NetScanCurrentChannelKey();
    trk_SelectGroup(&current, sys_Random(kRandomDelayMs));
  }
  if (!call_IsCallActive() || g.return_requested != 0) return;
  pers_NetScanTalkgroupNote(0);
  if (InRange(NETSCAN_CURRENT, NETSCAN_SAMPLING) && !cleared && g.non_grant != 0 && pers_IsTrunkedInService()) {
    const TrkTalkgroupKey key = pers_NetScanCurrentChannelKey();
    if (!(trk_GetSelectedSgid() == key)) trk_SelectGroup(&key, sys_Random(kRandomDelayMs));
  }
  pers_NetScanCallRelease();
}

void pers_NetScanCallRelease() {
  g.held = NETSCAN_NONE;
  g.non_grant = 0;
  call_ReleaseNotify();
  if (g.call_release != 0) {
    g.call_release = 0;
    call_CallReleaseReport();
  }
  pers_NetScanTalkgroupReselect();
}

void pers_NetScanTalkgroupReselect() {
  const uint16_t ret = pers_NetScanReturnEntryGet();
  call_OnChannelReported(ret);
  if (!trk_IsOutOfTrunkedService() || !Trunked(ret)) return;
  const uint16_t tg = pers_NetScanTalkgroupGet();
  if (tg == trk_GetSelectedGroupId()) return;
  const TrkTalkgroupKey key{tg, 0, 0};
  trk_SelectGroup(&key, 0);
}

uint16_t pers_NetScanTalkgroupGet() {
  if (pers_NetScanHeldIsTalkgroup()) return g.landed_tg;
  if (g.active == 0) return trk_GetActiveGroupId();
  const TrkTalkgroupKey key = pers_NetScanEntryKey(pers_NetScanReturnEntryGet());
  if (key == trk_GetAffiliatedSgid() && key.group != 0) return trk_GetAffiliationGroup();
  if (key.group != 0 && trk_GetCurrentNetworkType() != 1) return key.group;
  return pers_NetScanCurrentChannelKey().group;
}

void pers_NetScanCacheClear() {
  for (CacheEntry& e : g_cache) e = {};
}

void pers_NetScanCacheStore(const TrkTalkgroupKey& key, uint16_t value) {
  CachePurge();
  const auto now = static_cast<uint32_t>(sys_NowMs());
  for (CacheEntry& e : g_cache) {
    if (e.a != 0 && KeyIs(e, key)) {
      e.time_ms = now;
      e.value = value;
      return;
    }
  }
  for (CacheEntry& e : g_cache) {
    if (e.a != 0) continue;
    e = {key.group, key.systemId, key.wacnId, now, value};
    return;
  }
  // Full: the store is dropped.
}

uint16_t pers_NetScanCacheLookup(const TrkTalkgroupKey& key) {
  CachePurge();
  for (CacheEntry& e : g_cache) {
    if (e.a != 0 && KeyIs(e, key)) {
      e.time_ms = static_cast<uint32_t>(sys_NowMs());
      return e.value;
    }
  }
  return pers_NetScanMemberSearch(key);
}

void pers_NetScanVisitReportedSet(uint8_t on) { g.visit_reported = on; }
void pers_NetScanVisitSelectionSet(uint8_t on) { g.visit_selection = on; }

void pers_NetScanMonitorSetPost(const ScanRxConfig& config) {
  AskConfig(config);
  void* a = sys_PostCall(TASK_CP, MonitorSetOnCp, sizeof config);
  memcpy(a, &config, sizeof config);
  sys_PostCommit(TASK_CP);
}

// ---- Tests ----------------------------------------------------------------------

void pers_NetScanTestReset() {
  // The timers went with the previous test's kernel.
  g_sample_timer = nullptr;
  g_visit_timer = nullptr;
  g_visit_fn = nullptr;
  g = Initial();
  g_sample_period = 0;
  g_cursor = 0;
  g_pass_restart = 1;
  g_home_visited = 0;
  pers_NetScanCacheClear();
}

NetScanState* pers_NetScanTestState() { return &g; }
NetScanAskNoticeFn pers_NetScanAskNoticeOwn() { return AskNoticeOwn; }
NetScanAskNoticeFn pers_NetScanAskNoticeTestSet(NetScanAskNoticeFn fn) {
  return sys_HookSet(g_ask_notice, fn, AskNoticeOwn);
}
bool pers_NetScanSampleTimerExists() { return g_sample_timer != nullptr; }
bool pers_NetScanVisitTimerExists() { return g_visit_timer != nullptr; }
void pers_NetScanTestSelectCurrent() { SelectCurrent(false); }
void pers_NetScanTestSampleStep() { SampleStep(); }
void pers_NetScanTestGrant() { GrantStep(); }
void pers_NetScanTestVisitStart() { VisitStart(); }
void pers_NetScanTestVisitCheck() { VisitCheck(); }
void pers_NetScanTestVisitClose() { VisitClose(); }
void pers_NetScanTestVisitEnd() { VisitEnd(); }
void pers_NetScanTestListener(uint8_t byte) { ListenerStep(byte); }
void pers_NetScanTestSelectLanding() { SelectLanding(); }
void pers_NetScanTestSessionOpenResult(uint32_t opened) { OpenResultStep(opened); }
