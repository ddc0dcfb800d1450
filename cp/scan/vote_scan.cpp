#include "cp/scan/vote_scan.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/signal_monitor.h"
#include "cp/core/cp_messages.h"
#include "cp/core/shared_state.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_lines.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_channel.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_list.h"
#include "cp/scan/vote_sample.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/rf_owner_requests.h"
#include "radio_hw/subaudible.h"
#include "messages/cp.h"

namespace {

constexpr uint32_t kFieldRecording = 0x11028;
constexpr uint32_t kFieldPreamble = 0x11026;
constexpr uint32_t kFieldPreambleTime = 0x11027;
constexpr uint32_t kFieldAltMode = 0x11033;
constexpr uint32_t kSession = 0;
constexpr uint32_t kSample = 1;
constexpr uint32_t kChannel = 2;
constexpr uint32_t kOwnerMode = 6;

struct State {
  VoteScanSession* s;
  SmCellMachine sm;
  uint32_t ref;
  SwTimer* window;
  VoteDoneFn done;
  uint8_t hand_back;
  uint8_t listening;
  VoteScanTrace trace;
};
State g;

void Note(const char* op, uint32_t arg = 0) { cp_VoteScanNote(op, arg); }

void Post(uint32_t machine, uint32_t event) { (void)cp_VoteEventPost(machine, event); }

// The reports' layouts are cp/scan/scan_reports.h's.
void Report(uint16_t id, const ScanReport& r = {}) { cp_ScanReportSend(id, r); }
void ReportList(uint16_t id) { Report(id, {.list = g.ref}); }

bool Handover() { return cp_ConvScanVoteHandoverGet() != 0; }

VoteScanSession& Need() {
  if (g.s == nullptr) SYS_FATAL(g.sm.state, 0);
  return *g.s;
}

// ---- Session machine ------------------------------------------------------------

void EnterIdle() {
  if ((sm_CellStarted(&g.sm) && g.sm.previous == 0) || !Handover()) return;
  if (g.hand_back == 0) {
    cp_ConvScanResume();
    return;
  }
  g.hand_back = 0;
  cp_ConvScanStopRequest(nullptr);
}

// 0x0C17: the list, then the voted member's entry twice.
void EnterStarted() {
  Need().busy = 0;
  const uint16_t entry = cp_VoteMemberChannelGet(cp_VoteChannelCurrentGet());
  Report(CP_REP_VOTE_STARTED, {.list = g.ref, .entry = entry, .selected = entry});
}

void EnterStopping() {
  Need().busy = 1;
  Post(kChannel, 26);
  Post(kSample, 17);
}

void EnterWaiting() { Need().busy = 1; }

void EnterEnding() {
  Need().busy = 1;
  if (cp_VoteChannelHeldGet() != 0) Report(CP_REP_VOTE_CLEARED);
  Post(kChannel, 26);
  Post(kSample, 17);
}

// Reached once a suspension (0x182B) has stopped both machines.
void EnterSuspended() {
  Need().busy = 1;
  cp_VoteListCurrentClear();
  ReportList(CP_REP_VOTE_SUSPENDED);
}

void EnterHolding() {
  Need().busy = 1;
  Post(kChannel, 24);
}

// Reached when 0x182C restarts both machines.
void EnterResumed() {
  Need().busy = 0;
  Post(kChannel, 27);
  Post(kSample, 18);
  cp_VoteChannelIdle();
  ReportList(CP_REP_VOTE_RESUMED);
}

constexpr uint32_t kStates = 8;
constexpr uint32_t kEvents = 6;
constexpr SmEntryFn kEntry[kStates] = {&EnterIdle,   &EnterStarted,   &EnterStopping, &EnterWaiting,
                                       &EnterEnding, &EnterSuspended, &EnterHolding,  &EnterResumed};
constexpr int32_t X = sm_Invalid(kStates);

// Rows: states 0..7; columns: table events 0..5.
// clang-format off
constexpr int32_t kCells[kStates * kEvents] = {
    /* 0 */ 1, X, X, 0, X, X,
    /* 1 */ X, 2, 4, X, X, X,
    /* 2 */ X, X, 4, 5, 3, X,
    /* 3 */ X, X, 4, 7, X, X,
    /* 4 */ X, X, 4, 0, X, X,
    /* 5 */ X, X, 0, X, 7, 6,
    /* 6 */ X, X, 4, X, 7, 6,
    /* 7 */ X, 2, 4, X, X, X,
};
// clang-format on
static_assert(X == 10);

constexpr SmCellDef kDef{kStates, kEvents, kCells, kEntry, CP_LOG_VOTE_SESSION_INVALID, 0};

void Dispatch(uint32_t table_event) {
  if (g.s == nullptr) return;
  sm_CellDispatch(&g.sm, kDef, table_event);
}

// ---- Preamble -------------------------------------------------------------------

uint32_t PreambleType(uint32_t n) {
  if (cp_VoteListFieldGet(kFieldPreamble) == 0) return 1;
  const uint32_t d = cp_VoteListFieldGet(kFieldPreambleTime);
  const uint32_t w = cp_VoteSampleDwellGet();
  if (d >= w + 85 * n - 20) return 3;
  if (d < 50 * n - 15) return 1;
  return 2;
}

// ---- Call-backs -----------------------------------------------------------------

void WindowExpiry() { cp_SendWords(TASK_CP, CP_MSG_VOTE_WINDOW, nullptr, 0); }

void RfOwnerOnCp(void*) {
  if (g.s == nullptr) return;
  cp_VoteSignalSample();
  Post(kSample, 14);
  cp_VoteEventRun();
}
void RfOwner(int16_t signal, uint32_t frequency, uint32_t kind, uint32_t state) {
  auto* words = static_cast<uint32_t*>(sys_PostCall(TASK_CP, RfOwnerOnCp, 16));
  words[0] = static_cast<uint32_t>(static_cast<int32_t>(signal));
  words[1] = frequency;
  words[2] = kind;
  words[3] = state;
  sys_PostCommit(TASK_CP);
}

void AudioListener(uint32_t, const uint16_t*, const uint16_t*) {
  if (g.s == nullptr) return;
  cp_VoteSignalSample();
  Post(kSample, 15);
  cp_VoteEventRun();
}

void TrunkingListener(const TrkChannelReport*, uint32_t) {
  if (g.s == nullptr) return;
  cp_VoteSignalSample();
  const uint32_t kind = g.s->signal_kind;
  if (kind == 1 || kind == 2) {
    cp_VoteSampleSignalSeenSet();
    cp_VoteChannelSignalSet();
    cp_VoteHangStop();
  } else if (kind == 3) {
    cp_VoteHangResume();
  }
  cp_VoteEventRun();
}

// 0x1827's refusal codes as the PERS task reads them.
uint32_t ExcludeCode(uint32_t r) {
  switch (r) {
    case 1:
      return 4;
    case 2:
      return 0;
    case 5:
      return 3;
    case 6:
      return 1;
    default:
      return 9;
  }
}

void Exclude() {
  const uint32_t r = g.s != nullptr ? cp_VoteExcludeCurrent() : 6;
  if (r == 0) {
    Report(CP_REP_VOTE_EXCLUDED);
    return;
  }
  Report(CP_REP_VOTE_EXCLUDE_REFUSED, {.word = ExcludeCode(r)});
}

void TuneFailed(uint32_t word) {
  if (word != 0) SYS_FATAL(word, 0x1028);
  Post(kChannel, 31);
  Post(kSample, 10);
}

}  // namespace

// ---- Start and stop ---------------------------------------------------------------

void cp_VoteScanStart(uint32_t ref) {
  g.ref = ref;
  cp_VoteListRefSet(ref);
  cp_ScanLineReferenceClear();
  cp_ScanRouterReset();
  cp_VoteEventQueueCreate();
  // Made only when absent: a start during a session keeps its record.
  if (g.s == nullptr) {
    g.s = static_cast<VoteScanSession*>(sys_Malloc(sizeof(VoteScanSession)));
    *g.s = VoteScanSession{};
  }
  if (g.s->machine == nullptr) {
    sm_CellStart(&g.sm, kDef);
    g.s->machine = &g.sm;
  }
  VoteScanSession& s = *g.s;
  s.busy = 0;
  s.preamble = 0;
  s.signal_value = s.decoder_state = s.signal_kind = 0;
  s.recording = cp_VoteListFieldGet(kFieldRecording) != 0 ? 1 : 0;
  s.alt_mode = cp_VoteListFieldGet(kFieldAltMode) == 1 ? 1 : 0;
  (void)cp_VoteListBuild();
  cp_VoteHoldCreate();
  cp_VoteChannelCreate();
  cp_VoteSampleCreate();
  const uint32_t n = cp_VoteListUsableCountGet();
  s.preamble = PreambleType(n);
  cp_VoteSystemLineWrite();
  if (Handover()) {
    const uint32_t ms = 50 * n > cp_ConvScanHangTimeGet() ? 50 * n : cp_ConvScanHangTimeGet();
    s.window_ms = static_cast<uint16_t>(ms);
    (void)sys_TimerEnsureFn(&g.window, WindowExpiry);
  }
  if (n > 1) {
    Dispatch(0);
    return;
  }
  cp_VoteScanStop();
  Report(CP_REP_VOTE_REFUSED, {.list = ref, .word = 0});
  // A handover onto a list that cannot be voted: the conventional scan,
  // suspended for it, goes on.
  if (Handover()) cp_ConvScanResume();
}

void cp_VoteScanStartScan(uint32_t ref) {
  Note("start_scan", ref);
  cp_VoteScanStart(ref);
  if (g.s != nullptr) Post(kChannel, 25);
  cp_VoteEventRun();
}

void cp_VoteScanStartHeld(uint32_t ref) {
  Note("start_held", ref);
  cp_VoteScanStart(ref);
  if (g.s != nullptr) cp_VoteHoldRequest();
  cp_VoteEventRun();
}

void cp_VoteScanStop() {
  Note("stop");
  cp_ScanLineVoteTime(false);
  if (g.window != nullptr) sys_TimerDelete(&g.window);
  cp_VoteSampleFree();
  cp_VoteChannelFree();
  cp_VoteHoldFree();
  cp_VoteListFree();
  sm_CellStop(&g.sm);
  if (g.s != nullptr) g.s->machine = nullptr;
  sys_Free(g.s);
  g.s = nullptr;
  cp_VoteListenersSet(true);
  cp_VoteEventQueueFree();
}

// ---- Requests ---------------------------------------------------------------------

void cp_VoteScanRoute(uint32_t request, uint32_t arg, const uint8_t* body, uint32_t size) {
  Note("route", request);
  switch (request) {
    case 0x1013:
    case 0x1014: {
      uint32_t w[3] = {0, 0, 0};
      for (uint32_t i = 0; i < 3 && body != nullptr && size >= 4 * (i + 1); ++i) w[i] = sys_GetBe32(body + 4 * i);
      cp_VoteSignalSet(w[0], w[1], w[2]);
      Post(kChannel, request == 0x1013 ? 32 : 33);
      Post(kSample, request == 0x1013 ? 11 : 12);
      break;
    }
    case 0x1028:
      TuneFailed(arg);
      break;
    case 0x1029:
      // The network context's busy refusal: nothing was tuned.
      if (arg == 1) {
        TuneFailed(0);
        break;
      }
      cp_VoteListCurrentRestore();
      Post(kChannel, 30);
      Post(kSample, 9);
      break;
    case MSG_ID_SCAN_STOP:
      cp_VoteDoneRequest(nullptr);
      return;
    case MSG_ID_SCAN_NUISANCE:
      Exclude();
      break;
    case MSG_ID_SCAN_HOLD:
      cp_VoteHoldRequest();
      break;
    case MSG_ID_SCAN_HOLD_END:
    case MSG_ID_SCAN_HOLD_END_HANG:
      cp_VoteHoldEnd();
      break;
    case MSG_ID_SCAN_SUSPEND:
      Post(kSession, 0);
      break;
    case MSG_ID_SCAN_RESUME:
      Post(kSession, 3);
      break;
    case MSG_ID_SCAN_CALL_HOLD_RELEASED:
      cp_VoteCallRelease(true);
      break;
    case CP_VOTE_ROUTE_CONFIG_HOOK:
      cp_VoteCallRelease(false);
      break;
    case CP_VOTE_ROUTE_CALL_REQUEST:
      cp_VoteCallLanding();
      cp_VoteChannelReturnSet(static_cast<uint16_t>(arg));
      break;
    case CP_VOTE_ROUTE_CALL_HOLD:
      cp_VoteChannelReturnSet(static_cast<uint16_t>(arg));
      break;
    default:
      return;
  }
  cp_VoteEventRun();
}

void cp_VoteScanTimerMessage(TaskMessage*) {
  if (g.s == nullptr) return;
  if (Handover() && cp_VoteChannelHeld() == 0) Post(kSession, 1);
  cp_VoteEventRun();
}

void cp_VoteDoneRequest(VoteDoneFn fn) {
  cp_VoteDoneCallbackSet(fn);
  if (g.s == nullptr) {
    cp_VoteDoneCallbackRun();
    return;
  }
  Post(kSession, 1);
  cp_VoteEventRun();
}

void cp_VoteDoneCallbackSet(VoteDoneFn fn) { g.done = fn; }

void cp_VoteDoneCallbackRun() {
  Note("done_callback");
  const uint32_t handover = cp_ConvScanVoteHandoverGet();
  if (handover == 0) ReportList(CP_REP_VOTE_IDLE);
  const VoteDoneFn fn = g.done;
  g.done = nullptr;
  if (fn != nullptr) fn(handover);
}

void cp_VoteHandBackFlagSet() {
  Note("hand_back");
  g.hand_back = 1;
}

void cp_VoteSessionEvent(uint32_t event) {
  Note("session", event);
  if (event > 4) return;
  Dispatch(event + 1);
}

// ---- Predicates -------------------------------------------------------------------

uint32_t cp_VoteScanActive() { return g.s != nullptr ? 1 : 0; }
uint32_t cp_VoteScanRunning() { return cp_VoteScanActive(); }
uint32_t cp_VoteScanCanFinish() {
  if (g.s == nullptr) return 1;
  return sm_CellStarted(&g.sm) && g.sm.state == 0 ? 1 : 0;
}
uint32_t cp_VoteSessionBusy() { return g.s != nullptr ? g.s->busy : 0; }
uint32_t cp_VoteScanBusy() { return g.s != nullptr && g.s->busy != 0 ? 1 : 0; }
uint32_t cp_VoteChannelHeld() { return g.s != nullptr && cp_VoteChannelHeldGet() != 0 ? 1 : 0; }
uint32_t cp_VotePreambleTypeGet() { return g.s != nullptr ? g.s->preamble : 0; }
uint32_t cp_VoteFullPreamble() { return cp_VotePreambleTypeGet() == 3 ? 1 : 0; }
uint32_t cp_VotePartialPreamble() { return cp_VotePreambleTypeGet() == 2 ? 1 : 0; }
uint32_t cp_VoteNoDigitalPreamble() {
  const uint32_t t = cp_VotePreambleTypeGet();
  return t != 2 && t != 3 ? 1 : 0;
}
uint32_t cp_VoteNotFullPreamble() { return cp_VoteFullPreamble() == 0 ? 1 : 0; }
uint32_t cp_VoteSampleRecordingGet() { return g.s != nullptr ? g.s->recording : 0; }
uint32_t cp_VoteAltModeGet() { return g.s != nullptr ? g.s->alt_mode : 1; }
uint32_t cp_VoteScanHoldsChannel() {
  if (g.s == nullptr) return 0;
  if (!sm_CellStarted(&g.sm)) return 1;
  if (g.sm.state == 5) return 0;
  if (g.sm.state == 6) return cp_VoteChannelHeldGet() != 0 ? 0 : 1;
  return 1;
}

// ---- Signal report ----------------------------------------------------------------

void cp_VoteSignalSet(uint32_t value, uint32_t decoder_state, uint32_t kind) {
  if (g.s == nullptr) {
    log_Error(CP_LOG_VOTE_NO_SESSION, HAL_HERE(), 1, 0);
    return;
  }
  g.s->signal_value = value;
  g.s->decoder_state = decoder_state;
  g.s->signal_kind = kind;
}

void cp_VoteSignalSample() {
  if (g.s == nullptr) {
    log_Error(CP_LOG_VOTE_NO_SESSION, HAL_HERE(), 2, 0);
    return;
  }
  g.s->signal_value = cp_SignalMonitorValueGet();
  g.s->decoder_state = sig_DecoderGetState();
  g.s->signal_kind = cp_SharedStateGet()->LinkMode;
}

uint32_t cp_VoteSignalValueGet() {
  if (g.s == nullptr) {
    log_Error(CP_LOG_VOTE_NO_SESSION, HAL_HERE(), 3, 0);
    return 0;
  }
  return g.s->signal_value;
}

uint32_t cp_VoteSignalKindGet() {
  if (g.s == nullptr) {
    log_Error(CP_LOG_VOTE_NO_SESSION, HAL_HERE(), 4, 0);
    return 0;
  }
  return g.s->signal_kind;
}

uint32_t cp_VoteSignalDecodable() {
  const uint32_t k = cp_VoteSignalKindGet();
  return k == 1 || k == 2 ? 1 : 0;
}
uint32_t cp_VoteSignalPreferred() { return cp_VoteSignalKindGet() == 1 ? 1 : 0; }

// ---- Timer and call-backs ---------------------------------------------------------

void cp_VoteTimerStart() {
  if (!sys_TimerIsValid(g.window)) SYS_FATAL(CP_MSG_VOTE_WINDOW, 0);
  sys_TimerStart(g.window, g.s != nullptr ? g.s->window_ms : 0);
}

void cp_VoteTimerStop() { sys_TimerStopIfActive(g.window); }

void cp_VoteListenersSet(bool remove) {
  if (remove) {
    if (g.listening == 0) return;
    g.listening = 0;
    cp_HwFlagsListenerRemovePost(AudioListener);
    iotxrx_ClearOwnerRequest(RfOwner);
    trk_RemoveChannelListener(TrunkingListener);
    return;
  }
  if (g.listening != 0) return;
  g.listening = 1;
  iotxrx_SetOwnerRequest(RfOwner, 0, kOwnerMode, 0);
  cp_HwFlagsListenerAddPost(AudioListener);
  trk_AddChannelListener(TrunkingListener, 0);
}

// ---- Tests ------------------------------------------------------------------------

VoteScanSession* cp_VoteSessionTestGet() { return g.s; }

VoteScanSession* cp_VoteSessionTestCreate(uint32_t state) {
  if (g.s == nullptr) {
    g.s = static_cast<VoteScanSession*>(sys_Malloc(sizeof(VoteScanSession)));
    *g.s = VoteScanSession{};
  }
  g.sm = SmCellMachine{};
  g.sm.state = state;
  g.sm.self = state < kStates ? &g.sm : nullptr;
  g.s->machine = g.sm.self;
  return g.s;
}

void cp_VoteSessionTestFree() {
  sm_CellStop(&g.sm);
  sys_Free(g.s);
  g.s = nullptr;
}

uint32_t cp_VoteSessionStateGet() { return sm_CellStarted(&g.sm) ? g.sm.state : 0xFFFFFFFF; }
bool cp_VoteWindowTimerRunning() { return sys_TimerActive(g.window); }

VoteScanTrace* cp_VoteScanTestTrace() { return &g.trace; }

void cp_VoteScanNote(const char* op, uint32_t arg) {
  VoteScanTrace& t = g.trace;
  if (t.count < sizeof t.log / sizeof t.log[0]) t.log[t.count++] = {op, arg};
}

// The heap and the timers start fresh with the machine: nothing is freed here.
void cp_VoteScanTestReset() { g = {}; }
