#include "cp/scan/vote_channel.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/core/cp_messages.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_lines.h"
#include "cp/scan/scan_reports.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_sample.h"
#include "cp/scan/vote_scan.h"
#include "cp/upcalls.h"

namespace {

constexpr uint32_t kStates = 14;
constexpr uint32_t kFirstEvent = 24;
constexpr uint32_t kEvents = 12;  // 24..35
constexpr uint32_t kSession = 0;
constexpr uint32_t kSample = 1;
constexpr uint32_t kChannel = 2;
constexpr uint32_t kInhibitBit = 8;
constexpr uint32_t kTuneWaitMs = 100;
constexpr uint32_t kTunedWaitMs = 750;
constexpr uint32_t kSubtypeSplit = 6;
constexpr uint16_t kRepCleared = CP_SCAN_REP_CLEARED;

struct VoteChannel {
  uint32_t state;
  uint16_t current;
  uint8_t held;
  uint8_t pending;
  uint16_t pending_member;
  uint8_t recording;
  uint8_t signal;
  VoteChannelTuning tuning;
  uint16_t return_member;
};

struct State {
  VoteChannel* rec;
  SwTimer* timer;
};
State g;

void Post(uint32_t machine, uint32_t event) { (void)cp_VoteEventPost(machine, event); }
void PostNext(uint32_t event) { (void)cp_VoteEventPostNext(kChannel, event); }
void TimerExpiry() { cp_SendWords(TASK_CP, CP_MSG_VOTE_CHANNEL_TIMER, nullptr, 0); }

uint16_t EntryOf(uint16_t member) { return cp_VoteMemberChannelGet(member); }

// 0x0C20 with the entry and flag 1 (level and side 0), 0x0C22 with the
// entry.
void ReportEntry(uint16_t id, uint16_t entry) {
  cp_ScanReportSend(id, {.entry = entry, .flag = static_cast<uint8_t>(id == CP_REP_VOTE_ACTIVITY ? 1 : 0)});
}

void EnterNothing() {}

void EnterVoting() {
  Post(kSample, 5);
  cp_VoteHangStop();
  cp_HwFlagsInhibit(kInhibitBit, 1);
}

void EnterTuneRequested() { Post(kSample, 6); }

// Tunes the return member when one is set, else the member handed over, else
// the current one. The return and current members are taken without an
// activity rule (tuning mode 0): they are held at once.
void EnterTuning() {
  VoteChannel& r = *g.rec;
  sys_TimerStopIfActive(g.timer);
  cp_VoteListenersSet(false);
  uint16_t member = r.current;
  bool no_rule = true;
  if (r.return_member != VOTE_NONE) {
    member = r.return_member;
    r.return_member = VOTE_NONE;
  } else if (r.pending != 0) {
    member = r.pending_member;
    r.pending = 0;
    no_rule = false;
  }
  r.tuning = cp_VoteChannelTuningBuild(member);
  if (no_rule) r.tuning.rx.rule = 0;
  if (!cp_VoteMemberTune(member, &r.tuning)) Post(kChannel, 31);
}

void EnterHeld() {
  VoteChannel& r = *g.rec;
  sys_TimerStopIfActive(g.timer);
  r.pending = 0;
  const uint16_t current = cp_VoteListCurrentGet();
  if (current != r.current) {
    r.current = current;
    ReportEntry(CP_REP_VOTE_MEMBER, EntryOf(current));
  }
  ReportEntry(CP_REP_VOTE_ACTIVITY, EntryOf(r.current));
  r.held = 1;
  cp_VoteDwellCheckOrHang();
  cp_HwFlagsInhibit(kInhibitBit, 0);
  cp_ScanLineChannelTime(2);
  cp_ScanLineCount(r.current);
}

void EnterMoveOn() {
  Post(kSample, 22);
  PostNext(25);
}

void EnterReleased() {
  cp_ScanReportSend(kRepCleared, {});
  g.rec->held = 0;
  cp_ScanLineChannelTime(3);
  PostNext(25);
}

void EnterStopped() {
  g.rec->held = 0;
  Post(kSession, 2);
}

void EnterTuneFailed() { sys_TimerStart(g.timer, kTuneWaitMs); }

void EnterStopRequest() { Post(kSession, 1); }

void EnterTuned() {
  VoteChannel& r = *g.rec;
  sys_TimerStart(g.timer, kTunedWaitMs);
  cp_HwFlagsInhibit(kInhibitBit, 0);
  cp_ScanLineChannelTime(1);
  r.signal = 0;
  if (r.tuning.rx.rule == 0) PostNext(32);
}

// The signal went on the held member: with a full preamble the vote runs
// again; otherwise the member ranked after the current one is tried.
void EnterSignalLost() {
  VoteChannel& r = *g.rec;
  sys_TimerStopIfActive(g.timer);
  if (cp_VoteFullPreamble() != 0) {
    PostNext(25);
    return;
  }
  const uint32_t value = cp_VoteSignalValueGet();
  if (value == 2) {
    PostNext(25);
    return;
  }
  const uint16_t current = cp_VoteListCurrentGet();
  if (value == 1) cp_VoteMemberPenalty(current);
  const uint16_t next = cp_VoteNextRanked(current);
  if (next == VOTE_NONE) {
    PostNext(25);
    return;
  }
  r.pending_member = next;
  r.pending = 1;
  PostNext(33);
}

using Entry = void (*)();
constexpr Entry kEntry[kStates] = {&EnterNothing, &EnterNothing,   &EnterVoting,     &EnterTuneRequested,
                                   &EnterTuning,  &EnterHeld,      &EnterMoveOn,     &EnterReleased,
                                   &EnterNothing, &EnterStopped,   &EnterTuneFailed, &EnterStopRequest,
                                   &EnterTuned,   &EnterSignalLost};

// Cells: the new state, N for nothing; R marks the RT line written first.
constexpr int8_t N = -1;
constexpr int8_t R = 0x40;
// Rows: states 0..13; columns: events 24..35.
// clang-format off
constexpr int8_t kCells[kStates][kEvents] = {
    //        24  25     26     27  28     29  30  31  32  33  34  35
    /*  0 */ { N,  N,     N,     N,  N,     N,  N,  N,  N,  N,  N,  N},
    /*  1 */ { 3,  2,     N,     N,  N,     N,  N,  N,  N,  N,  N,  N},
    /*  2 */ { 3,  N,     N,     N,  N,     4,  N,  N,  N,  N,  N,  5},
    /*  3 */ { N,  N,     8,     N,  N,     4,  N,  N,  N,  N,  N,  N},
    /*  4 */ { N,  N,     8,     N,  N,     N, 12, 10,  N,  N,  N,  N},
    /*  5 */ { 5,  7 | R, 9 | R, 5,  6 | R, N,  N,  N,  N,  N,  N,  N},
    /*  6 */ { N,  7,     N,     N,  N,     N,  N,  N,  N,  N,  N,  N},
    /*  7 */ { N,  2,     N,     N,  N,     N,  N,  N,  N,  N,  N,  N},
    /*  8 */ { 4,  N,     N,     N,  N,     9,  9,  9,  N,  N,  9,  N},
    /*  9 */ { 4,  2,     N,     4,  N,     N,  N,  N,  N,  N,  N,  N},
    /* 10 */ { N,  N,     8,     N,  N,     N,  4,  N,  N,  N, 11,  N},
    /* 11 */ { N,  N,     9,     N,  N,     N,  N,  N,  N,  N,  N,  N},
    /* 12 */ { 4,  N,     9,     N,  N,     N,  N,  N,  5, 13,  5,  N},
    /* 13 */ { N,  7,     N,     N,  6,     N,  N,  N,  N,  4,  N,  N},
};
// clang-format on

// The kept result of the current member when the member was tuned for
// sampling with recording on (event 32 from state 12: mode 2, tune flag set,
// subtype flag and option byte clear).
bool RecordsOnActivity(const VoteChannel& r) {
  const ScanRxConfig& s = r.tuning.rx;
  return r.recording != 0 && s.rule == 2 && s.decoder_check != 0 && s.carrier_hit == 0 && s.keep_trunking_quiet == 0;
}

}  // namespace

void cp_VoteChannelCreate() {
  if (g.rec == nullptr) g.rec = static_cast<VoteChannel*>(sys_Malloc(sizeof(VoteChannel)));
  VoteChannel& r = *g.rec;
  r = VoteChannel{};
  cp_VoteListFirstUsable(&r.current);
  r.pending_member = r.current;
  r.recording = static_cast<uint8_t>(cp_VoteSampleRecordingGet());
  r.return_member = VOTE_NONE;
  (void)sys_TimerEnsureFn(&g.timer, TimerExpiry);
  cp_VoteChannelStateSet(1);
}

void cp_VoteChannelFree() {
  cp_HwFlagsInhibit(kInhibitBit, 0);
  if (g.rec == nullptr) return;
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  sys_Free(g.rec);
  g.rec = nullptr;
}

void cp_VoteChannelStateSet(uint32_t state) {
  if (g.rec == nullptr) return;
  if (state >= kStates) SYS_FATAL(state, kStates);
  g.rec->state = state;
  kEntry[state]();
}

void cp_VoteChannelEvent(uint32_t event) {
  cp_VoteScanNote("channel", event);
  if (g.rec == nullptr || event < kFirstEvent || event >= kFirstEvent + kEvents) return;
  VoteChannel& r = *g.rec;
  const uint32_t state = r.state;
  if (state >= kStates) SYS_FATAL(state, kStates);
  if (event == 24) {
    r.pending = 0;
    r.tuning.rx.rule = 0;
  }
  int8_t cell = kCells[state][event - kFirstEvent];
  // 26 in state 2 stops the machine only during a conventional vote handover.
  if (event == 26 && state == 2 && cp_ConvScanVoteHandoverGet() != 0) cell = 9;
  if (cell == N) return;
  if (state == 12 && event == 32 && RecordsOnActivity(r))
    cp_VoteMemberResultRecord(cp_VoteListCurrentGet(), true, r.signal != 0);
  if (state == 12 && event == 33 && r.recording != 0)
    cp_VoteMemberResultRecord(cp_VoteListCurrentGet(), false, r.signal != 0);
  if ((cell & R) != 0) cp_ScanLineReferenceTime();
  cp_VoteChannelStateSet(static_cast<uint32_t>(cell & ~R));
}

void cp_VoteChannelTimerMessage(TaskMessage*) {
  if (cp_VoteScanActive() == 0) return;
  Post(kChannel, 34);
  cp_VoteEventRun();
}

uint16_t cp_VoteChannelCurrentGet() { return g.rec != nullptr ? g.rec->current : 0; }
void cp_VoteChannelCurrentSet(uint16_t member) {
  if (g.rec != nullptr) g.rec->current = member;
}
uint32_t cp_VoteChannelHeldGet() { return g.rec != nullptr ? g.rec->held : 0; }
void cp_VoteChannelPendingSet(uint16_t member) {
  if (g.rec == nullptr) return;
  g.rec->pending_member = member;
  g.rec->pending = 1;
}
void cp_VoteChannelSignalSet() {
  if (g.rec != nullptr) g.rec->signal = 1;
}
void cp_VoteChannelReturnSet(uint16_t entry) {
  if (g.rec == nullptr || entry == 0xFFFF) return;
  const uint16_t member = cp_VoteMemberFind(entry);
  if (member != VOTE_NONE) g.rec->return_member = member;
}

VoteChannelTuning cp_VoteChannelTuningBuild(uint16_t member) {
  VoteChannelTuning s{};
  s.alt_request = cp_VoteMemberPenaltyEnabledGet(member);
  s.alt_value = cp_VoteMemberPenaltyGet(member);
  s.rx.rule = cp_VoteAltModeGet() != 0 ? 2 : 1;
  s.rx.decoder_check = 1;
  const uint16_t network = cfg_GetEntryNetwork(EntryOf(member));
  const uint8_t split = network != 0xFFFF && cfg_GetNetworkSubtype(network) == kSubtypeSplit ? 1 : 0;
  s.rx.carrier_hit = split;
  s.rx.no_carrier_miss = split;
  return s;
}

VoteChannelView cp_VoteChannelView() {
  if (g.rec == nullptr) return {0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, {}, VOTE_NONE, 0};
  const VoteChannel& r = *g.rec;
  return {1,
          r.state,
          r.current,
          r.held,
          r.pending,
          r.pending_member,
          r.recording,
          r.signal,
          r.tuning,
          r.return_member,
          static_cast<uint8_t>(sys_TimerActive(g.timer) ? 1 : 0)};
}

void cp_VoteChannelTestPlace(uint32_t state, uint8_t held, uint16_t current) {
  if (g.rec == nullptr) {
    g.rec = static_cast<VoteChannel*>(sys_Malloc(sizeof(VoteChannel)));
    *g.rec = VoteChannel{};
    g.rec->return_member = VOTE_NONE;
  }
  (void)sys_TimerEnsureFn(&g.timer, TimerExpiry);
  g.rec->state = state;
  g.rec->held = held;
  g.rec->current = current;
}

// The heap and the timers start fresh with the machine: nothing is freed here.
void cp_VoteChannelTestReset() { g = {}; }
