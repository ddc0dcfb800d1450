#include "cp/scan/conv_scan.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_messages.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/scan/scan_reports.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_scan.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/rf_owner_requests.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/subaudible.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr ScanMember kNoMember = {SCAN_NONE, 0, SCAN_NONE};

// List fields (table 0x110) and the network field the scan reads.
constexpr uint32_t kFieldCallHang = 0x11004;
constexpr uint32_t kFieldHang = 0x11005;
constexpr uint32_t kFieldListKind = 0x11006;
constexpr uint32_t kFieldP1Follows = 0x11007;
constexpr uint32_t kFieldP2Follows = 0x11008;
constexpr uint32_t kFieldIgnoreActivity = 0x11009;
constexpr uint32_t kFieldTalkbackKind = 0x1100A;
constexpr uint32_t kFieldCheckOrdinary = 0x1100E;
constexpr uint32_t kFieldCheckPriority = 0x1100F;
constexpr uint32_t kFieldSample2 = 0x11010;
constexpr uint32_t kFieldSample1 = 0x11011;
constexpr uint32_t kFieldSample0 = 0x11012;
constexpr uint32_t kFieldTalkback = 0x11018;
constexpr uint32_t kFieldDeleteP1 = 0x1101A;
constexpr uint32_t kFieldDeleteP2 = 0x1101B;
constexpr uint32_t kFieldNetScanFlag = 0x11543;
constexpr uint32_t kFieldFrequency = 0x10510;
constexpr uint32_t kFieldMeasureA = 0x10511;
constexpr uint32_t kFieldMeasureB = 0x10513;

constexpr uint32_t kHangMinimumMs = 100;
constexpr uint32_t kWindowMs = 540;
constexpr uint32_t kWindowDigitalMs = 1000;
constexpr int32_t kActivityLevel = -469;  // tenths of a dB: a measured level at or above is activity

enum : uint16_t {
  kMsgHangExpired = 0x1017,
  kMsgPriorityDue = 0x1018,
  kMsgWindowEnd = 0x1019,
};

enum : uint32_t { kTimerStopped = 0, kTimerRunning = 1, kTimerPaused = 2 };

struct ScanTimer {
  SwTimer* timer;
  uint32_t state;      // kTimerStopped, kTimerRunning, kTimerPaused
  uint32_t remaining;  // ms, saved at a pause
  uint32_t kind;       // priority timer: the sample kind 0..2
  uint8_t hold;        // hang timer: held by 0x1820 or a tone sequence
  volatile uint8_t expired;
};

struct Scan {
  SmCellMachine sm;
  uint8_t valid;
  uint16_t list;
  uint16_t start_list;
  uint16_t start_selected;
  ScanMember candidate, home, activity, home_activity, requested, landed, landed2;
  uint32_t activity_valid;
  uint32_t activity_side;  // 1 candidate, 0 home
  ScanMember fixed_talkback;
  uint32_t talkback_kind;
  uint8_t ignore_activity;
  uint32_t check_ordinary;
  uint32_t check_priority;
  uint8_t p1_follows;
  uint8_t p2_follows;
  uint32_t list_kind;
  uint8_t network_flag;
  volatile uint8_t hold;
  volatile uint8_t suspended;
  volatile uint8_t call_hold;
  volatile uint8_t call_hold2;
  uint8_t call_landing;
  uint8_t sampling;
  uint8_t defer;
  uint8_t path_off;
  uint8_t notify;
  uint8_t vote_handover;
  uint8_t started;
  uint8_t tuning;
  uint8_t retune;
  uint8_t change_pending;  // a channel change asked for and not yet answered by 0x1029
  uint32_t deferred;       // 0xFFFFFFFF none
  uint32_t latch;
  uint16_t tuned_channel;
  uint8_t tuned_valid;
  void (*stop_callback)();
  uint16_t cursor;
  uint16_t priority_cursor;
  uint8_t fresh_pass;
  uint16_t new_selection;
  uint16_t new_vote_list;
  ScanTimer hang;
  ScanTimer priority;
  ScanTimer window;
};
Scan g;
ConvScanTrace g_trace;

// Test trace of the calls the rest of the radio makes.
void Note(const char* op, uint32_t arg = 0) {
  if (g_trace.count < sizeof g_trace.log / sizeof g_trace.log[0]) g_trace.log[g_trace.count++] = {op, arg};
}

constexpr uint32_t kNoEvent = 0xFFFFFFFF;

void PathRequest(uint32_t type) {
  Note("path", type);
  path_Request(type);
}

// ---- Reports -----------------------------------------------------------------

// The reports' layouts are cp/scan/scan_reports.h's.
void Report(uint16_t id, const ScanReport& r = {}) { cp_ScanReportSend(id, r); }
void ReportList(uint16_t id) { Report(id, {.list = g.list}); }
void ReportRefused(uint16_t list, uint32_t reason) { Report(CP_SCAN_REP_REFUSED, {.list = list, .word = reason}); }
void ReportStarted(uint16_t talkback) {
  Report(CP_SCAN_REP_STARTED, {.list = g.list, .entry = talkback, .selected = g.start_selected});
}
void ReportHome(uint16_t entry) { Report(CP_SCAN_REP_HOME, {.entry = entry}); }
uint32_t PriorityLevel(uint16_t entry) {
  const uint16_t c = cp_ScanChannelClass(entry);
  if ((c & 1) != 0) return 1;
  if ((c & 2) != 0) return 2;
  if ((c & 4) != 0) return 3;
  return 0;
}
void ReportActivity(uint16_t entry, uint32_t side) {
  Report(CP_SCAN_REP_ACTIVITY, {.entry = entry, .word = PriorityLevel(entry), .side = side, .flag = 1});
}
void ReportCleared() { Report(CP_SCAN_REP_CLEARED); }

void PostSelf(uint16_t id) {
  TaskMessage m{static_cast<uint16_t>(sizeof(TaskMessage)), id, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_CP, &m);
}

// ---- Members -----------------------------------------------------------------

bool Set(const ScanMember& m) { return m.entry != SCAN_NONE; }
bool Same(const ScanMember& a, const ScanMember& b) { return a.entry == b.entry && a.list == b.list; }
bool HasActivity() { return Set(g.activity) || Set(g.home_activity); }

// Empties both activity members; the recorded activity is reported cleared.
void ClearActivity() {
  if (!HasActivity()) return;
  g.activity = kNoMember;
  g.home_activity = kNoMember;
  g.call_landing = 0;
  cp_ConvScanHangStop();
  ReportCleared();
}

uint32_t CheckFlag(const ScanMember& m) {
  if (m.kind == 1) return 0;  // a member of a nested vote list is not checked
  const uint16_t c = cp_ScanChannelClass(m.entry);
  return (c & 3) != 0 ? g.check_priority : g.check_ordinary;
}

bool Busy() { return g.call_hold != 0 || cp_IsChannelModeBusy(); }
bool Staying() { return Busy() || g.call_hold2 != 0 || g.network_flag != 0; }
uint32_t State() { return g.sm.state; }
void Raise(uint32_t event);

uint32_t ListField(uint32_t id, uint32_t fallback) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  if (!db_FieldExists(nullptr, id, g.list)) return fallback;
  return db_ReadField(nullptr, id, g.list, 0, 32, 0, 0);
}

uint32_t EntrySubtype(uint16_t entry) {
  if (entry == SCAN_NONE) return 0;
  const uint16_t net = cfg_GetEntryNetwork(entry);
  return net == SCAN_NONE ? 0 : cfg_GetNetworkSubtype(net);
}

bool NetworkFlagOf(uint16_t entry) {
  if (entry == SCAN_NONE) return false;
  const uint16_t net = cfg_GetEntryNetwork(entry);
  if (net == SCAN_NONE) return false;
  if (!db_FieldExists(nullptr, kFieldNetScanFlag, net)) return false;
  return db_ReadField(nullptr, kFieldNetScanFlag, net, 0, 32, 0, 0) != 0;
}

// ---- Timers --------------------------------------------------------------------

void HangExpiry() {
  g.hang.state = kTimerStopped;
  g.hang.expired = 1;
  if (g.suspended == 0 && g.hold == 0 && g.hang.hold == 0) PostSelf(kMsgHangExpired);
}
void PriorityExpiry() {
  g.priority.state = kTimerStopped;
  g.priority.expired = 1;
  if (g.suspended == 0 && !Busy() && g.call_hold2 == 0) PostSelf(kMsgPriorityDue);
}
void WindowExpiry() {
  g.window.state = kTimerStopped;
  if (State() == 4) PostSelf(kMsgWindowEnd);
}

uint32_t HangDurationMs() {
  const uint32_t ms = ListField(g.call_landing != 0 ? kFieldCallHang : kFieldHang, 0);
  return ms < kHangMinimumMs ? kHangMinimumMs : ms;
}
// The timers exist from cp_ConvScanInit on; a call before that (a router
// notice at start-up) finds none and changes nothing.
void TimerRun(ScanTimer& t, uint32_t ms) {
  if (t.timer == nullptr) return;
  sys_TimerStart(t.timer, ms);
  t.state = kTimerRunning;
}
void TimerStop(ScanTimer& t) {
  if (t.timer == nullptr) return;
  sys_TimerStop(t.timer);
  t.state = kTimerStopped;
}
void TimerPause(ScanTimer& t) {
  if (t.timer == nullptr || t.state != kTimerRunning) return;
  t.remaining = sys_TimerRemainingMs(t.timer);
  sys_TimerStop(t.timer);
  t.state = kTimerPaused;
}

void HangPause() { TimerPause(g.hang); }

uint32_t PriorityDurationMs(uint32_t kind) {
  const uint32_t field = kind == 0 ? kFieldSample0 : kind == 1 ? kFieldSample1 : kFieldSample2;
  return ListField(field, 0);
}
void PriorityStart(uint32_t kind) {
  g.priority.kind = kind;
  if (g.priority.state == kTimerPaused) {
    g.priority.remaining = PriorityDurationMs(kind);
    return;
  }
  g.priority.expired = 0;
  TimerRun(g.priority, PriorityDurationMs(kind));
}
void PriorityStop() { TimerStop(g.priority); }
// Restarts with kind when the timer is stopped or runs another kind.
void PriorityEnsure(uint32_t kind) {
  if (g.priority.state == kTimerStopped || g.priority.kind != kind) PriorityStart(kind);
}

void WindowStop() { TimerStop(g.window); }
void WindowStart() {
  const bool digital = sig_DecoderModeGet() == 2 && CheckFlag(g.candidate) != 0;
  TimerRun(g.window, digital ? kWindowDigitalMs : kWindowMs);
}

// The hang timer's start: runs only while landed and quiet; on the member
// that holds the recorded activity a paused timer goes on with what it had
// left.
void HangStart() {
  const uint32_t s = State();
  if (s != 5 && s != 10) return;
  if (g.suspended != 0 || g.hang.hold != 0 || g.sampling != 0 || g.call_hold2 != 0 || Busy()) return;
  if (cp_LastNetworkSubtypeGet() != 6 && !path_IsOff()) return;
  const bool on_activity = s == 5 ? Same(g.candidate, g.activity) : Same(g.home, g.home_activity);
  if (on_activity && g.hang.state == kTimerRunning) return;
  if (on_activity && g.hang.state == kTimerPaused) {
    g.hang.expired = 0;
    TimerRun(g.hang, g.hang.remaining != 0 ? g.hang.remaining : kHangMinimumMs);
    return;
  }
  g.hang.expired = 0;
  TimerRun(g.hang, HangDurationMs());
}

// ---- Tuning --------------------------------------------------------------------

void SelectTuned() {
  g.change_pending = 1;
  cp_NetworkSelectRequest(g.tuned_channel, 0);
}

// The stop of a tuning state (event 22 into state 16) waits for the end of a
// channel change; when none was asked for (no home member to tune to) no
// 0x1029 would ever end the wait, so it ends at once.
void StopBeforeTune() {
  Raise(22);
  if (State() == 16 && g.change_pending == 0) Raise(6);
}

// Hands the receive configuration over and asks the network context for the
// member's channel. home: the home member, else the candidate.
void Tune(bool home) {
  const ScanMember& m = home ? g.home : g.candidate;
  if (m.entry == SCAN_NONE) {
    if (!home) SYS_FATAL(State(), m.list);
    log_Error(CP_LOG_CONV_SCAN_HOME_NONE, HAL_HERE(), State(), g.list);
    StopBeforeTune();
    return;
  }
  const uint8_t c = static_cast<uint8_t>(CheckFlag(m) != 0 ? 1 : 0);
  ScanRxConfig rx{};
  if (home) {
    rx = {0, 1, 3, c, 0, static_cast<uint8_t>(!c), 0, 0};
  } else {
    rx = {1, 1, 2, c, static_cast<uint8_t>(EntrySubtype(m.entry) == 6 ? 1 : 0), static_cast<uint8_t>(!c), 0, 0};
  }
  cp_ScanRxConfigSet(&rx);
  cp_ScanHandoverActiveSet(home ? 0 : 1);
  if (c == 0) {
    cp_ScanTuneHintCheckSet(1);
  } else {
    cp_ScanTuneHintCheckClear();
  }
  if (!home) PathRequest(18);
  g.tuned_channel = cfg_GetEntryChannel(m.entry);
  g.tuned_valid = 1;
  SelectTuned();
}

bool OnChannel(uint16_t entry) {
  if (entry == SCAN_NONE || !db_IsInstanceOpen(kInstance)) return false;
  return cfg_GetEntryChannel(entry) == cp_LastChannelGet();
}

// ---- Member steps --------------------------------------------------------------

// The member at the cursor; a slot emptied since (nuisance delete, a vote list
// collapsed at home) gives the next member after it, wrapping.
ScanMember MemberAtCursor() {
  ScanMember m = cp_ScanMemberAt(g.cursor);
  if (Set(m)) return m;
  m = cp_ScanMemberNextCopy(&g.cursor);
  if (!Set(m)) m = cp_ScanMemberFirstCopy(&g.cursor);
  return m;
}

void OrdinaryStep() {
  if (g.hold != 0) {
    Raise(3);
    return;
  }
  ScanMember m = cp_ScanMemberNextCopy(&g.cursor);
  if (!Set(m)) m = cp_ScanMemberFirstCopy(&g.cursor);
  if (!Set(m)) {
    log_Error(CP_LOG_CONV_SCAN_NO_MEMBER, HAL_HERE(), g.list, g.cursor);
    Raise(22);
    return;
  }
  g.candidate = m;
  Raise(5);
}

void HandoverValues() {
  if (g.path_off == 0) {
    cp_ScanHandoverValueSet(1);
    cp_ScanTuneHintResumeSet(1);
    cp_ScanPriorityReturnSet(1);
  } else {
    cp_ScanHandoverValueClear();
    cp_ScanTuneHintResumeClear();
    cp_ScanPriorityReturnSet(0);
  }
}

ScanMember PriorityMember(uint16_t entry) { return entry == SCAN_NONE ? kNoMember : ScanMember{entry, 0, g.list}; }

// After a landing: priority members sampled now, or their timer armed.
void ArrangePriority(uint32_t keep_kind_test) {
  if (cp_ScanPriorityCountGet() == 0) return;
  if (g.priority.expired != 0 || g.sampling != 0) {
    g.priority.expired = 0;
    Raise(20);
    return;
  }
  if (g.priority.state == kTimerStopped || g.priority.kind == keep_kind_test) PriorityStart(1);
}

void EndStep() {
  if (cp_SeqToneRecorderIdle()) {
    Raise(19);
  } else {
    HangStart();
  }
}

// ---- Priority check ------------------------------------------------------------

void MeasureDone(uint32_t entry, uint32_t selector, uint8_t signal, int32_t level) {
  alignas(8) uint8_t m[CP_SCAN_MEASURED_BYTES];
  cp_ScanMeasurementPut(m, {entry, signal, level, selector});
  sys_SendCopy(TASK_CP, reinterpret_cast<TaskMessage*>(m));
}

bool ChannelMeasurable(uint16_t ch) {
  return db_FieldExists(nullptr, kFieldFrequency, ch) && db_FieldExists(nullptr, kFieldMeasureA, ch) &&
         db_FieldExists(nullptr, kFieldMeasureB, ch);
}

// Sends a measurement request for the next priority entry not equal to the
// reference; at the reference, or when no entry is left, the check ends.
void MeasureNext() {
  const ScanMember& ref = State() == 14 ? g.home : g.candidate;
  g.sampling = 0;
  bool at_reference = false;
  bool fresh_end = false;  // the fresh pass met the reference first
  if (g.network_flag == 0) {
    bool first = g.fresh_pass != 0;
    uint16_t e = g.fresh_pass != 0 ? cp_ScanPriorityFirst(&g.priority_cursor) : cp_ScanPriorityNext(&g.priority_cursor);
    for (uint32_t guard = 0; e != SCAN_NONE && guard < SCAN_LIST_CAPACITY; ++guard) {
      g.fresh_pass = 0;
      if (e == ref.entry) {
        if (!(g.hold != 0 && g.hang.expired != 0)) {
          at_reference = true;
          fresh_end = first;
          break;
        }
      } else {
        const uint16_t ch = cfg_GetEntryChannel(e);
        // A channel without the three fields is skipped.
        const bool readable = ch != SCAN_NONE && ChannelMeasurable(ch);
        if (readable) {
          SampleRequest r{};
          r.channelKey = db_ReadField(nullptr, kFieldFrequency, ch, 0, 32, 0, 0);
          r.index = db_ReadField(nullptr, kFieldMeasureA, ch, 0, 16, 0, 0);
          r.value = db_ReadField(nullptr, kFieldMeasureB, ch, 0, 16, 0, 0);
          r.done = &MeasureDone;
          r.switchRf = 1;
          r.prepareDsp = 1;
          r.configKind = 2;
          r.context = e;
          PathRequest(17);
          pers_MeasureRequest(&r);
          g.sampling = 1;
          g.defer = 1;
          return;
        }
      }
      first = false;
      e = cp_ScanPriorityNext(&g.priority_cursor);
    }
  }
  (void)at_reference;
  if (g.path_off == 0 && cp_SharedStateGet()->ChannelKind != 2 && !fresh_end && g.network_flag == 0) {
    cp_SignalMonitorRestart(cp_GetModemConfigIndex());
    if (Set(g.activity) && CheckFlag(g.activity) != 0) sig_DecoderDigitalRestart();
  }
  PathRequest(18);
  Raise(27);
}

// ---- State entries -------------------------------------------------------------

void EnterIdle() {
  cp_ScanListClear();
  if (g.started != 0) ReportList(CP_SCAN_REP_IDLE);
  g.started = 0;
  PriorityStop();
  cp_ConvScanHangStop();
  WindowStop();
  PathRequest(18);
  g.new_selection = SCAN_NONE;
  g.new_vote_list = SCAN_NONE;
  g.call_hold = 0;
  g.call_hold2 = 0;
  g.hold = 0;
  g.call_landing = 0;
  g.defer = 0;
  g.deferred = kNoEvent;
  if (HasActivity()) {
    g.activity = kNoMember;
    g.home_activity = kNoMember;
    ReportCleared();
  }
  cp_ScanRouterRestart();
  g.vote_handover = 0;
  void (*cb)() = g.stop_callback;
  g.stop_callback = nullptr;
  if (cb != nullptr) cb();
}

bool ReadListFields() {
  const uint32_t ids[8] = {kFieldIgnoreActivity, kFieldCheckOrdinary, kFieldCheckPriority, kFieldTalkbackKind,
                           kFieldP1Follows,      kFieldP2Follows,     kFieldTalkback,      kFieldListKind};
  uint32_t v[8] = {};
  for (uint32_t i = 0; i < 8; ++i)
    if (db_ReadArray(nullptr, ids[i], g.list, 1, DB_ARRAY_U32, &v[i], 0) != 1) return false;
  g.ignore_activity = v[0] != 0 ? 1 : 0;
  g.check_ordinary = v[1];
  g.check_priority = v[2];
  g.talkback_kind = v[3];
  g.p1_follows = v[4] == 2 ? 1 : 0;
  g.p2_follows = v[5] == 2 ? 1 : 0;
  g.fixed_talkback = {static_cast<uint16_t>(v[6]), 0, g.list};
  g.list_kind = v[7];
  return true;
}

void EnterStarting() {
  iotxrx_TableHoldOn();
  g.list = g.start_list;
  g.started = 1;
  if (!ReadListFields()) {
    ReportRefused(g.list, 10);
    log_Error(CP_LOG_CONV_SCAN_FIELDS, HAL_HERE(), g.list, 0);
    Raise(22);
    return;
  }
  cp_ScanRouterRestart();
  if (cp_ScanListBuild(g.list, g.start_selected) <= 1) {
    ReportRefused(g.list, 11);
    log_Error(CP_LOG_CONV_SCAN_SHORT, HAL_HERE(), g.list, cp_ScanListCountGet());
    Raise(22);
    return;
  }
  g.activity = kNoMember;
  g.home_activity = kNoMember;
  const ScanMember first = cp_ScanMemberFirstCopy(&g.cursor);
  g.candidate = g.home = g.landed = g.landed2 = first;
  g.activity_valid = 1;
  g.activity_side = 1;
  g.suspended = 0;
  g.tuning = 0;
  g.retune = 0;
  g.sampling = 0;
  g.call_landing = 0;
  cp_ConvScanHangStop();
  uint16_t talkback = first.entry;
  switch (g.talkback_kind) {
    case 0:
      talkback = g.fixed_talkback.entry;
      break;
    case 3:
      talkback = g.start_selected;
      break;
    case 4:
      talkback = g.p1_follows != 0 ? g.start_selected : g.fixed_talkback.entry;
      break;
    case 5:
      talkback = g.p2_follows != 0 ? g.start_selected : g.fixed_talkback.entry;
      break;
    default:
      break;
  }
  ReportStarted(talkback);
  if (g.hold != 0) {
    Raise(3);
    return;
  }
  if (cp_ScanPriorityCountGet() != 0) PriorityStart(0);
  if ((g.list_kind == 1 || g.list_kind == 2) && NetworkFlagOf(g.start_selected)) {
    g.network_flag = 1;
    Raise(3);
    return;
  }
  Raise(2);
}

void EnterSuspended() {
  HangPause();
  PathRequest(18);
  g.suspended = 1;
  if (g.vote_handover == 0) ReportList(CP_SCAN_REP_SUSPENDED);
}

void EnterTuningCandidate() {
  g.latch = 0;
  cp_ActivityMonitorDisarm();
  g.tuning = 1;
  Tune(false);
}

void EnterSampling() {
  if (Same(g.candidate, g.activity)) {
    Raise(7);
    return;
  }
  WindowStart();
  const uint32_t latch = g.latch;
  g.latch = 0;
  if (latch == 1) Raise(7);
  if (latch == 2) Raise(8);
}

void EnterLandedCandidate() {
  iotxrx_TableHoldOff();
  WindowStop();
  if (!OnChannel(g.candidate.entry)) {
    Raise(18);
    return;
  }
  const uint16_t cls = cp_ScanChannelClass(g.candidate.entry);
  if ((cls & 3) != 0) g.sampling = 0;
  if ((cls & 1) != 0) PathRequest(8);
  HangStart();
  g.landed = g.candidate;
  if (g.notify != 0) cp_NotifyActiveModeScan(Same(g.candidate, g.activity) ? 1 : 2);
  g.notify = 0;
  if (!Set(g.activity)) {
    g.activity_valid = 1;
    g.activity_side = 1;
    g.activity = g.candidate;
    ReportActivity(g.candidate.entry, 1);
  } else if (g.activity_side == 1) {
    if (!Same(g.candidate, g.activity)) {
      ReportCleared();
      g.activity = g.candidate;
      if (g.candidate.kind != 1) ReportActivity(g.candidate.entry, 1);
    }
  } else {
    g.activity_side = 1;
    g.activity = g.candidate;
    if (!Same(g.candidate, g.home_activity)) {
      ReportCleared();
      ReportActivity(g.candidate.entry, 1);
    }
  }
  if (g.vote_handover != 0) {
    g.vote_handover = 0;
    EndStep();
    return;
  }
  if (g.activity.kind == 1) {
    g.vote_handover = 1;
    Raise(23);
    cp_VoteScanStartScan(g.activity.list);
    return;
  }
  if (g.hang.expired != 0) {
    g.hang.expired = 0;
    EndStep();
    return;
  }
  ArrangePriority(0);
}

void EnterClearing() {
  iotxrx_TableHoldOn();
  PathRequest(18);
  ClearActivity();
  Raise(17);
}

void EnterNext() {
  WindowStop();
  if (Busy()) {
    Raise(4);
    return;
  }
  if (g.priority.expired != 0) {
    g.priority.expired = 0;
    HangPause();
    g.sampling = 1;
    g.path_off = path_IsOff() ? 1 : 0;
    const ScanMember p = PriorityMember(cp_ScanPriorityFirst(&g.priority_cursor));
    if (Set(p)) {
      g.candidate = p;
    } else if (Set(g.activity)) {
      g.candidate = g.activity;
    } else {
      OrdinaryStep();
      return;
    }
    Raise(5);
    return;
  }
  if (g.sampling != 0) {
    const ScanMember p = PriorityMember(cp_ScanPriorityNext(&g.priority_cursor));
    if (!Set(p)) {
      g.sampling = 0;
      if (!Set(g.activity)) {
        PriorityEnsure(0);
        OrdinaryStep();
        return;
      }
      g.candidate = g.activity;
      HandoverValues();
      if (g.priority.state != kTimerRunning) PriorityStart(cp_SignalMonitorValueGet() == 1 ? 2 : 1);
      Raise(5);
      return;
    }
    g.candidate = p;
    if (Same(p, g.activity)) HandoverValues();
    if (cp_SignalMonitorValueGet() == 1) {
      PriorityStart(2);
    } else if (Same(p, g.activity)) {
      PriorityStart(1);
    }
    Raise(5);
    return;
  }
  if (cp_ScanPriorityCountGet() != 0) PriorityEnsure(0);
  OrdinaryStep();
}

void EnterTalkback() {
  if (g.tuning != 0) return;
  if (Set(g.requested)) {
    g.home = g.requested;
    g.requested = kNoMember;
  } else if (Set(g.activity) && g.ignore_activity == 0) {
    g.home = g.activity;
  } else if (Set(g.home_activity)) {
    g.home = g.home_activity;
  } else {
    const ScanMember home_slot{cp_ScanHomeEntryGet(), 0, g.list};
    switch (g.talkback_kind) {
      case 0:
        g.home = g.fixed_talkback;
        break;
      case 1:
        g.home = g.landed;
        break;
      case 2:
        g.home = g.landed2;
        break;
      case 3:
        g.home = home_slot;
        break;
      case 4:
        g.home = g.p1_follows != 0 ? home_slot : g.fixed_talkback;
        break;
      case 5:
        g.home = g.p2_follows != 0 ? home_slot : g.fixed_talkback;
        break;
      default:
        log_Error(CP_LOG_CONV_SCAN_TALKBACK_KIND, HAL_HERE(), g.talkback_kind, g.list);
        StopBeforeTune();
        return;
    }
  }
  if (OnChannel(g.home.entry)) {
    if (!cp_IsChannelLinkBusy()) Raise(13);
    return;
  }
  Tune(true);
}

void EnterTuningHome() { Tune(true); }

void EnterLandedHome() {
  if (!OnChannel(g.home.entry)) {
    Raise(18);
    return;
  }
  HangStart();
  PathRequest(18);
  if (!HasActivity()) {
    g.activity_valid = 0;
  } else {
    const bool same = g.activity_side == 1 ? Same(g.home, g.activity) : Same(g.home, g.home_activity);
    if (!same) ReportCleared();
  }
  g.activity_side = 0;
  g.home_activity = g.home;
  ReportActivity(g.home.entry, 0);
  if (Staying()) return;
  if (cp_ScanPriorityCountGet() != 0) {
    if (g.priority.expired != 0 || g.sampling != 0) {
      g.priority.expired = 0;
      Raise(20);
    } else if (g.priority.state == kTimerStopped || g.priority.kind != 1) {
      PriorityStart(1);
    }
  }
  if (g.hold == 0 && g.suspended == 0) Raise(19);
}

void EnterLeavingHome() {
  if (Busy()) {
    Raise(4);
    return;
  }
  ClearActivity();
  Raise(17);
}

void EnterReturning() {
  if (Staying()) {
    Raise(4);
    return;
  }
  if (HasActivity()) {
    g.candidate = Set(g.home_activity) ? g.home_activity : g.activity;
    if (OnChannel(g.candidate.entry)) {
      Raise(12);
      return;
    }
    Tune(false);
    return;
  }
  g.candidate = MemberAtCursor();
  Raise(5);
}

void EnterPriorityCheck() {
  if (g.deferred != 22) g.deferred = kNoEvent;  // a deferred stop outlives the pass
  g.priority.expired = 0;
  g.path_off = path_IsOff() ? 1 : 0;
  g.notify = 1;
  cp_NotifyActiveModeScan(0);
  g.fresh_pass = 1;
  MeasureNext();
}

void EnterResuming() {
  if (cp_IsChannelModeBusy()) {
    Raise(4);
    return;
  }
  if (Staying()) {
    Raise(3);
    return;
  }
  if (g.priority.expired != 0) {
    g.priority.expired = 0;
    Raise(20);
    return;
  }
  if (g.sampling != 0) {
    Raise(5);
    return;
  }
  if (HasActivity()) {
    if (g.activity_side == 1) {
      g.candidate = g.activity;
      Raise(5);
    } else {
      g.home = g.home_activity;
      Raise(14);
    }
    return;
  }
  if (g.hold != 0) {
    Raise(3);
    return;
  }
  g.candidate = MemberAtCursor();
  Raise(5);
}

void EnterNothing() {}

void ApplySelection() {
  const uint16_t e = g.new_selection;
  g.new_selection = SCAN_NONE;
  if (g.vote_handover != 0) cp_VoteScanStop();
  if (!Busy() && g.call_hold2 == 0) ClearActivity();
  cp_ScanListSetHome(e);
  ReportHome(e);
  if (NetworkFlagOf(e)) {
    g.home_activity.entry = SCAN_NONE;
    g.network_flag = 1;
  } else if (g.network_flag != 0) {
    ClearActivity();
    g.network_flag = 0;
  }
  if (cp_ScanIncludesSelected() != 0 || cp_ScanListContains(e)) {
    g.activity = {e, 0, g.list};
    g.activity_side = 1;
    ReportActivity(e, 1);
  }
}

void EnterSelection() {
  if (g.new_selection != SCAN_NONE) {
    ApplySelection();
  } else if (g.new_vote_list != SCAN_NONE) {
    const uint16_t v = g.new_vote_list;
    g.new_vote_list = SCAN_NONE;
    if (!Busy() && g.call_hold2 == 0) ClearActivity();
    ReportHome(cp_ScanListExpandHome(v));
    if (g.network_flag != 0) {
      ClearActivity();
      g.network_flag = 0;
    }
  } else {
    log_Error(CP_LOG_CONV_SCAN_NO_SELECTION, HAL_HERE(), g.list, 0);
  }
  Raise(21);
}

void Refuse(uint32_t reason) {
  Report(CP_SCAN_REP_DELETE_REFUSED, {.word = reason});
  Raise(reason == 7 ? 25 : 26);
}

void EnterNuisance() {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, g.list);
  if (g.activity_valid != 1) return Refuse(7);
  if (g.activity.kind == 1) return Refuse(9);
  const uint16_t cls = cp_ScanChannelClass(g.activity.entry);
  if ((cls & 4) != 0) return Refuse(6);
  if (((cls & 1) != 0 && ListField(kFieldDeleteP1, 0) == 0) || ((cls & 2) != 0 && ListField(kFieldDeleteP2, 0) == 0))
    return Refuse(5);
  if (cp_ScanDistinctCountGet() <= 1) return Refuse(4);
  if (cp_ScanMemberRemoveAll(g.activity.entry) == 0) {
    log_Error(CP_LOG_CONV_SCAN_NOT_REMOVED, HAL_HERE(), g.activity.entry, g.list);
    return Refuse(4);
  }
  Report(CP_SCAN_REP_DELETED);
  Raise(25);
}

bool g_entries_off;  // tests of the table alone

template <SmEntryFn F>
void Entry() {
  if (!g_entries_off) F();
}

constexpr uint32_t kStates = 20;
constexpr uint32_t kEvents = 29;

constexpr SmEntryFn kEntry[kStates] = {
    &Entry<EnterIdle>,      &Entry<EnterStarting>,        &Entry<EnterSuspended>,     &Entry<EnterTuningCandidate>,
    &Entry<EnterSampling>,  &Entry<EnterLandedCandidate>, &Entry<EnterClearing>,      &Entry<EnterNext>,
    &Entry<EnterTalkback>,  &Entry<EnterTuningHome>,      &Entry<EnterLandedHome>,    &Entry<EnterLeavingHome>,
    &Entry<EnterReturning>, &Entry<EnterPriorityCheck>,   &Entry<EnterPriorityCheck>, &Entry<EnterResuming>,
    &Entry<EnterNothing>,   &Entry<EnterNothing>,         &Entry<EnterSelection>,     &Entry<EnterNuisance>,
};

constexpr int32_t U = sm_IgnoreUnrecorded(kStates);
constexpr int32_t X = sm_Invalid(kStates);
constexpr int32_t F = sm_Invalid(kStates) + 1;
constexpr int32_t G = sm_Invalid(kStates) + 2;

// Rows: states 0..19; columns: events 0..28.
// clang-format off
constexpr int32_t kCells[kStates * kEvents] = {
    /*  0 */  U, 1, X, X, F, F, U, U, U, X, X, U, F, F, F, F, U, F, F, U, U, X, X, X, X, F, F, U, X,
    /*  1 */  F, F, 3, 8, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, 0, F, F, F, F, F, F,
    /*  2 */  X, X, U, U, F, F, U, U, U, U, 8, X, F, F, F, F, U, F, F, U, U,15, 0, U, U, F, F, X,18,
    /*  3 */  X, X, U, 8, F, F, 4, U, U, 8, X, X, F, F, F, F, U, F, F, U, U, U,16,17, X, F, F, X,18,
    /*  4 */  X, X, U, 8, F, F, X, 5, 7, 8, X, X, F, F, F, F, U, F, F, U, U, U, 0, 2, X, F, F, X,18,
    /*  5 */  X, X, U, 5, F, F, U, U, U, 8, X, U, F, F, F, F, U, F,12, 6,13, U, 0, 2,19, F, F, X,18,
    /*  6 */  F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, 7, F, F, F, F, F, F, F, F, F, F, F,
    /*  7 */  F, F, F, 8,10, 3, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, 0, F, F, F, F, F, F,
    /*  8 */  X, X, U, X, F, F,10, U, U, U, X,12, F,10, F, F, U, F, 8,12, U, U,16,17, X, F, F, X,18,
    /*  9 */  X, X, U, 8, F, F,10, U, U, U, X,12, F, F, F, F, U, F, F,12, U, U,16,17, X, F, F, X,18,
    /*  10 */  X, X, U,10, F, F, U, U, U, 8, 8,12, F, F, F, F,12, F, 8,11,14,12, 0, 2,19, F, F, X,18,
    /*  11 */  F, F, F, F,10, F, F, F, F, F, F, F, F, F, F, F, F, 7, F, F, F, F, F, F, F, F, F, F, F,
    /*  12 */  X, X, U, 8,10, 3, 5, U, U, 8, X, X, 5, F, F, F, U, F, F, U, U, U,16,17, X, F, F, X,18,
    /*  13 */  X, X, U, 5, F, 3, X, U, U, 8, X, U, F, F, F, F, U, F, F, 6, U, U, 0, 2,19, F, F, 5,18,
    /*  14 */  X, X, U,10, F, 3, X, U, U, 8, X,12, F, F, F, F, U, F, F,11, U, U, 0, 2,19, F, F,10,18,
    /*  15 */  F, F, F, 8,10, 3, F, F, F, F, F, F, F, F, 9, F, F, F, F, F, 7, F, F, F, F, F, F, F, F,
    /*  16 */  X, X, U, X, F, F, 0, U, U, U, X, U, F, F, F, F, U, F, F, U, U, U, U, X, X, F, F, X,18,
    /*  17 */  X, X, U, X, F, F, 2, U, U, U, X, U, F, F, F, F, U, F, F, U, U,15,16, U, X, F, F, X,18,
    /*  18 */  X, X, U, 8, F, F, U, U, U, 8, X, X, F, F, F, F, U, F, F, U, U,15, 0, 2, X, F, F, X, X,
    /*  19 */  F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, 6, 5, F, F,
};
// clang-format on
static_assert(sizeof kCells / sizeof kCells[0] == kStates * kEvents);
static_assert(G == 24 && U == 21);

constexpr SmCellDef kDef{kStates, kEvents, kCells, kEntry, CP_LOG_CONV_SCAN_INVALID, SM_DROP_HIGH_EVENTS};

void Raise(uint32_t event) { cp_ConvScanEvent(event); }

// The router's raise: while a priority measurement is outstanding in states
// 13 and 14 the event waits for the result. A deferred stop is never
// replaced: losing it would leave the scan running after the user stopped it.
void RaiseOrDefer(uint32_t event) {
  if (cp_ConvScanDeferring() == 0) {
    Raise(event);
    return;
  }
  cp_ConvScanDeferredSet(event);
}

}  // namespace

// ---- Public ----------------------------------------------------------------------

void cp_ConvScanInit() {
  Note("init");
  g = Scan{};
  g.activity = g.home_activity = g.requested = g.candidate = g.home = g.landed = g.landed2 = kNoMember;
  g.deferred = kNoEvent;
  g.new_selection = SCAN_NONE;
  g.new_vote_list = SCAN_NONE;
  g.hang.timer = sys_TimerCreateFn(&HangExpiry);
  g.hang.remaining = kHangMinimumMs;
  g.priority.timer = sys_TimerCreateFn(&PriorityExpiry);
  g.window.timer = sys_TimerCreateFn(&WindowExpiry);
  cp_ScanListClear();
  g.valid = 1;
  sm_CellStart(&g.sm, kDef);
  Raise(0);
}

void cp_ConvScanEvent(uint32_t event) {
  Note("event", event);
  if (g.valid == 0 || event >= kEvents) return;
  // Event 11 (call hold released) is routine in states where it means
  // nothing: never logged.
  if (event == 11 && kCells[g.sm.state * kEvents + event] == X) return;
  sm_CellDispatch(&g.sm, kDef, event);
}

void cp_ConvScanStart(bool scan, uint16_t list, uint16_t selected) {
  Note(scan ? "start" : "start_held", uint32_t{list} << 16 | selected);
  if (g.valid == 0 || State() != 0) {
    log_Error(CP_LOG_CONV_SCAN_NOT_IDLE, HAL_HERE(), list, State());
    ReportRefused(list, 15);
    return;
  }
  g.start_list = list;
  g.start_selected = selected;
  g.hold = scan ? 0 : 1;
  Raise(1);
}

void cp_ConvScanStopRequest(void (*stop_callback)()) {
  Note("stop_request");
  g.stop_callback = stop_callback;
  RaiseOrDefer(22);
  iotxrx_TableHoldOff();
}

void cp_ConvScanResume() {
  Note("resume");
  g.call_hold = 0;
  g.call_hold2 = 0;
  g.suspended = 0;
  Raise(21);
  ReportList(CP_SCAN_REP_RESUMED);
}

uint16_t cp_ConvScanListGet() { return g.list; }

uint16_t cp_ConvScanHangTimeGet() {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, kFieldHang);
  const uint32_t ms = db_ReadField(nullptr, kFieldHang, g.list, 0, 32, 0, 0);
  return static_cast<uint16_t>(ms < kHangMinimumMs ? kHangMinimumMs : ms);
}

void cp_ConvScanLandedNote() {
  Note("landed_note");
  g.landed2 = g.candidate;
}
uint16_t cp_ConvScanLandedEntryGet() { return g.landed2.entry; }

uint32_t cp_ConvScanValid() { return g.valid; }
uint32_t cp_ConvScanStateGet() { return State(); }
uint32_t cp_ConvScanActive() { return g.valid == 0 || State() != 0 ? 1 : 0; }
uint8_t cp_ConvScanSuspendedGet() { return g.suspended; }
void cp_ConvScanSuspendedClear() {
  Note("suspended_clear");
  g.suspended = 0;
}
uint32_t cp_ConvScanVoteHandoverGet() { return g.vote_handover; }
uint8_t cp_ConvScanHoldGet() { return g.hold; }
void cp_ConvScanHoldSet(uint8_t on) {
  Note("hold", on);
  g.hold = on;
}
uint8_t cp_ConvScanCallHoldGet() { return g.call_hold; }
void cp_ConvScanCallHoldSet(uint8_t on) {
  Note("call_hold", on);
  g.call_hold = on;
}
void cp_ConvScanCallHold2Set(uint8_t on) {
  Note("call_hold2", on);
  g.call_hold2 = on;
}
void cp_ConvScanCallLandingSet(uint8_t on) {
  Note("call_landing", on);
  g.call_landing = on;
}
void cp_ConvScanStopCallbackClear() {
  Note("stop_callback_clear");
  g.stop_callback = nullptr;
}

bool cp_ConvScanCandidateNoCheck() {
  const uint32_t s = State();
  if (g.valid == 0 || (s != 4 && s != 5) || !Set(g.candidate)) return false;
  return CheckFlag(g.candidate) == 0;
}

void cp_ConvScanRetuneRequest() {
  Note("retune");
  g.retune = 1;
}

// A busy refusal (refused 1) answers the change without one: the previous
// channel stays. It completes like a change, so the landing checks see that
// the channel is not the member's: a candidate is sampled on a disarmed
// monitor (no activity) and the scan moves on; a home landing re-selects.
void cp_ConvScanTuneComplete(uint8_t refused) {
  Note("tune_complete", refused);
  const bool candidate_tune = g.tuning != 0;
  g.tuning = 0;
  g.change_pending = 0;
  if (candidate_tune && State() == 8) {
    Raise(18);
    return;
  }
  if (g.retune != 0) {
    g.retune = 0;
    if (g.tuned_valid == 0) SYS_FATAL(State(), CP_MSG_SCAN_RETUNE);
    SelectTuned();
    return;
  }
  Raise(6);
}

void cp_ConvScanPriorityResult(const uint8_t* body, uint32_t size) {
  Note("priority_result", size);
  g.defer = 0;
  const uint32_t s = State();
  const uint32_t deferred = g.deferred;
  g.deferred = kNoEvent;
  if (s != 13 && s != 14) {
    // The result is stale; a deferred stop still stops the scan.
    if (deferred == 22) Raise(22);
    return;
  }
  if (deferred != kNoEvent) {
    Raise(deferred);
    return;
  }
  ScanMeasurement r{};
  if (!cp_ScanMeasurementGet(body, size, &r)) {
    log_Error(CP_LOG_CONV_SCAN_RESULT_SHORT, HAL_HERE(), size, 0);
    MeasureNext();
    return;
  }
  const auto entry = static_cast<uint16_t>(r.entry);
  const uint8_t signal = r.signal;
  const int32_t level = r.level;
  const uint32_t selector = r.selector;
  bool activity;
  if (signal != 0) {
    activity = level > cp_SignalMonitorThreshold(selector);
  } else {
    const uint16_t ref = s == 13 ? g.activity.entry : g.home.entry;
    activity = level >= kActivityLevel || EntrySubtype(ref) == 6;
  }
  if (!activity) {
    MeasureNext();
    return;
  }
  HangPause();
  g.candidate = {entry, 0, g.list};
  Raise(5);
}

uint32_t cp_ConvScanHasActivityMember() { return Set(g.activity) ? 1 : 0; }
uint32_t cp_ConvScanHasHomeActivity() { return Set(g.home_activity) ? 1 : 0; }
void cp_ConvScanRequestedSet(const ScanMember& member) {
  Note("requested", member.entry);
  g.requested = member;
}
void cp_ConvScanNewSelectionSet(uint16_t entry) {
  Note("new_selection", entry);
  g.new_selection = entry;
  g.new_vote_list = SCAN_NONE;
}
void cp_ConvScanNewVoteListSet(uint16_t list) {
  Note("new_vote_list", list);
  g.new_vote_list = list;
  g.new_selection = SCAN_NONE;
}

uint32_t cp_ConvScanDeferring() {
  const uint32_t s = State();
  return g.defer != 0 && (s == 13 || s == 14) ? 1 : 0;
}

void cp_ConvScanDeferredSet(uint32_t event) {
  Note("deferred", event);
  if (g.deferred == 22 && event != 22) {
    log_Error(CP_LOG_CONV_SCAN_DEFER_DROPPED, HAL_HERE(), event, State());
    return;
  }
  g.deferred = event;
}

void cp_ConvScanLatchSet(uint32_t result) {
  Note("latch", result);
  g.latch = result;
}

// The scan takes nothing from the notice (traced for tests only).
void cp_ConvScanChannelClear() { Note("channel_clear"); }

void cp_ConvScanHangStartOrResume() {
  Note("hang_start");
  HangStart();
}
void cp_ConvScanHangStop() {
  Note("hang_stop");
  TimerStop(g.hang);
  g.hang.remaining = 0;
}
void cp_ConvScanHangHoldSet(uint8_t on) {
  Note("hang_hold", on);
  g.hang.hold = on;
  if (on != 0) HangPause();
}
void cp_ConvScanHangRestart() {
  Note("hang_restart");
  HangStart();
}
uint8_t cp_ConvScanHangHoldGet() { return g.hang.hold; }
uint8_t cp_ConvScanHangExpiredGet() { return g.hang.expired; }
void cp_ConvScanHangExpiredClear() {
  Note("hang_expired_clear");
  g.hang.expired = 0;
}
void cp_ConvScanPriorityPause() {
  Note("priority_pause");
  TimerPause(g.priority);
}
void cp_ConvScanPriorityResume() {
  Note("priority_resume");
  if (cp_ScanPriorityCountGet() == 0 || g.priority.state != kTimerPaused) return;
  TimerRun(g.priority, g.priority.remaining);
}

ConvScanView cp_ConvScanTestView() {
  ConvScanView v{};
  v.candidate = g.candidate;
  v.home = g.home;
  v.activity = g.activity;
  v.home_activity = g.home_activity;
  v.requested = g.requested;
  v.landed = g.landed;
  v.landed2 = g.landed2;
  v.activity_valid = g.activity_valid;
  v.activity_side = g.activity_side;
  v.hold = g.hold;
  v.suspended = g.suspended;
  v.call_hold = g.call_hold;
  v.call_hold2 = g.call_hold2;
  v.call_landing = g.call_landing;
  v.sampling = g.sampling;
  v.defer = g.defer;
  v.network_flag = g.network_flag;
  v.vote_handover = g.vote_handover;
  v.deferred = g.deferred;
  v.previous = g.sm.previous;
  v.last_event = g.sm.last_event;
  v.hang_state = g.hang.state;
  v.priority_state = g.priority.state;
  v.priority_kind = g.priority.kind;
  v.window_state = g.window.state;
  v.hang_expired = g.hang.expired;
  v.priority_expired = g.priority.expired;
  v.cursor = g.cursor;
  v.retune = g.retune;
  v.change_pending = g.change_pending;
  return v;
}

void cp_ConvScanTestReset() {
  g = Scan{};
  g.valid = 1;
  g.deferred = kNoEvent;
  g_trace = ConvScanTrace{};
}
void cp_ConvScanTestValidSet(uint8_t on) { g.valid = on; }
void cp_ConvScanTestEntriesOff(bool off) { g_entries_off = off; }
void cp_ConvScanTestPriorityStart(uint32_t kind) { PriorityStart(kind); }
void cp_ConvScanTestCursorSet(uint16_t cursor) { g.cursor = cursor; }

ConvScanTrace* cp_ConvScanTestTrace() { return &g_trace; }
void cp_ConvScanTestDeferSet(uint8_t on) { g.defer = on; }
void cp_ConvScanTestVoteHandoverSet(uint8_t on) { g.vote_handover = on; }
void cp_ConvScanTestHangExpiredSet(uint8_t on) { g.hang.expired = on; }

void cp_ConvScanTestStateSet(uint32_t state) {
  g.valid = 1;
  g.sm.state = state;
}
void cp_ConvScanTestActivitySet(const ScanMember& activity, const ScanMember& home_activity) {
  g.activity = activity;
  g.home_activity = home_activity;
}
void cp_ConvScanTestSuspendedSet(uint8_t on) { g.suspended = on; }
void cp_ConvScanTestCandidateSet(const ScanMember& candidate) { g.candidate = candidate; }
void cp_ConvScanTestHomeSet(const ScanMember& home) { g.home = home; }
void cp_ConvScanTestLandedSet(const ScanMember& landed, const ScanMember& landed2) {
  g.landed = landed;
  g.landed2 = landed2;
}
