#include "calls/emergency/exclusive_level.h"

#include "calls/call_pending.h"
#include "calls/channel_selection.h"
#include "calls/service_requests.h"
#include "calls/slots/alert_service.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "core/upcalls.h"
#include "cp/network/activity_monitor.h"
#include "pers/status/request_gate.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "trunking/cfg_network.h"
#include "trunking/unit_services_receive.h"

namespace {

// ---- Codeplug ------------------------------------------------------------------
constexpr uint32_t kNetVariant = 0x1150B;      // 1 bit: the variant (states 1, 4, 5)
constexpr uint32_t kNetLevelOn = 0x1150C;      // 1 bit: level 2 with service 10 on
constexpr uint32_t kNetLevelOff = 0x1150F;     // 1 bit: level 2 with service 10 off
constexpr uint32_t kNetIntervalMode = 0x11510;  // 16 bits: 0 resume, 1 restart in full
constexpr uint32_t kNetIntervalSec = 0x11532;   // 32 bits: seconds, 0 none
constexpr uint32_t kGlobalOffAtStart = 0x11400;  // 1 bit, record 0: service 10 off at the first selection
constexpr uint32_t kGlobalForceOn = 0x11401;     // 1 bit, record 0: 0x141D switches 10 and 9 back on
constexpr uint32_t kEntryChannel = 0x10701;      // the zone-channel entry's channel

// ---- Machine -------------------------------------------------------------------
enum Event : uint32_t { kToggle10 = 0, kOff10, kOn10, kToggle9, kOff9, kOn9, kVariantSet, kVariantClear };
enum Interval : uint8_t { kKeep, kRestart, kDelete };

constexpr uint32_t kPathBusy = 1;
constexpr uint32_t kPathFree = 2;
constexpr uint8_t kQualifierNotify = 2;
constexpr uint8_t kQualifierStayedOn = 3;
constexpr uint8_t kQualifierReinit = 1;

struct Move {
  uint8_t next;
  Interval interval;
};
constexpr Move M(uint8_t next, Interval i = kKeep) { return {next, i}; }

// The move of each state on each event. State 0 moves by the event alone;
// "-" in the design (no change) is the state itself with kKeep.
// clang-format off
constexpr Move kMoves[CALL_EXCLUSIVE_STATES][CALL_EXCLUSIVE_EVENTS] = {
    //        e0              e1              e2              e3              e4              e5              e6    e7
    /* 0 */ {M(2, kRestart), M(2, kRestart), M(0),           M(3),           M(3),           M(0),           M(1), M(0)},
    /* 1 */ {M(4, kRestart), M(4, kRestart), M(1),           M(5),           M(5),           M(1),           M(1), M(0)},
    /* 2 */ {M(0, kDelete),  M(2, kRestart), M(0, kDelete),  M(3, kDelete),  M(3, kDelete),  M(2),           M(4), M(2)},
    /* 3 */ {M(2, kRestart), M(2, kRestart), M(3),           M(0, kDelete),  M(3, kDelete),  M(0, kDelete),  M(5), M(3)},
    /* 4 */ {M(1, kDelete),  M(4, kRestart), M(1, kDelete),  M(5, kDelete),  M(5, kDelete),  M(4),           M(4), M(2)},
    /* 5 */ {M(4, kRestart), M(4, kRestart), M(1, kDelete),  M(1, kDelete),  M(5, kDelete),  M(1, kDelete),  M(5), M(3)},
};
// clang-format on
static_assert(sizeof kMoves / sizeof kMoves[0] == CALL_EXCLUSIVE_STATES);
static_assert(sizeof kMoves[0] / sizeof kMoves[0][0] == CALL_EXCLUSIVE_EVENTS);

// One status report; qualifierFromNotify: q (2 with notify, else 0).
struct Report {
  uint8_t category;
  uint8_t code;
  bool qualifierFromNotify;
};
struct Reports {
  uint8_t count;
  Report r[2];
};
constexpr Reports kNone = {0, {}};
constexpr Reports k10On = {1, {{10, 1, true}}};
constexpr Reports k10Off = {1, {{10, 0, true}}};
constexpr Reports k9On = {1, {{9, 1, false}}};
constexpr Reports k9Off = {1, {{9, 0, false}}};
constexpr Reports k10On9Off = {2, {{10, 1, true}, {9, 0, false}}};

// The reports of the new state after each event (sent on a change of state,
// or always when the event's flag is set).
// clang-format off
constexpr Reports kReports[CALL_EXCLUSIVE_STATES][CALL_EXCLUSIVE_EVENTS] = {
    //        e0         e1         e2         e3         e4         e5         e6         e7
    /* 0 */ {k10On,     kNone,     k10On,     k9On,      kNone,     k9On,      kNone,     kNone},
    /* 1 */ {k10On,     kNone,     k10On,     k9On,      kNone,     k9On,      kNone,     kNone},
    /* 2 */ {k10Off,    k10Off,    kNone,     kNone,     kNone,     kNone,     kNone,     kNone},
    /* 3 */ {k10On9Off, k10On9Off, k10On9Off, k10On9Off, k10On9Off, k10On9Off, k10On9Off, kNone},
    /* 4 */ {k10Off,    k10Off,    kNone,     kNone,     kNone,     kNone,     kNone,     kNone},
    /* 5 */ {k9Off,     k9Off,     k9Off,     k9Off,     k9Off,     k9Off,     kNone,     k9Off},
};
// clang-format on
static_assert(sizeof kReports / sizeof kReports[0] == CALL_EXCLUSIVE_STATES);
static_assert(sizeof kReports[0] / sizeof kReports[0][0] == CALL_EXCLUSIVE_EVENTS);

struct Tracking {
  uint8_t valid;     // a network was taken for the current selection
  uint16_t network;  // the tracked network
  uint8_t seen;      // the first selection initialised the machine
};

struct Machine {
  uint32_t state;
  uint32_t level;
  uint32_t lastEvent;
  uint8_t initialised;
  uint8_t holdSessions;  // the session hold table holds service 10 off
  uint8_t holdRequest;   // 0x1401 holds service 10 off
  uint32_t pathState;    // 0 none, 1 busy, 2 free
  uint16_t intervalMode;
  uint32_t intervalSec;
  uint32_t remainingMs;  // kept by a pause
  SwTimer* timer;        // created on the first restart
  SwStartCount starts;   // bumped at every start, stop and delete of the timer
};

struct State {
  Tracking t;
  Machine m;
};
State g;

// ---- Codeplug reads ------------------------------------------------------------

// A network field; a network without a record (none selected) reads 0.
uint32_t NetField(uint32_t id, uint16_t network, uint32_t bits) {
  if (!cfg_HasRecord(id, network)) {
    cfg_CheckOpen(id);
    return 0;
  }
  return cfg_Read(id, network, bits);
}

// The network of a zone-channel entry; CFG_NONE for an entry that names no
// record (no selection yet), which would otherwise stop the radio.
uint16_t EntryNetwork(uint16_t entry) {
  if (!cfg_HasRecord(kEntryChannel, entry)) {
    cfg_CheckOpen(kEntryChannel);
    return CFG_NONE;
  }
  return cfg_GetEntryNetwork(entry);
}

// The network whose bits set the level: the tracked one; without one, the
// network of the selected entry unless the selection is held; else 0.
uint16_t LevelNetwork() {
  if (g.t.valid != 0) return g.t.network;
  if (!call_IsSelectionHeld()) return EntryNetwork(call_GetSelectedAddressIndex());
  return 0;
}

uint32_t LevelOf(uint32_t state) {
  const uint16_t network = LevelNetwork();
  switch (state) {
    case 1:
      return NetField(kNetLevelOn, network, 1) != 0 ? 2 : 1;
    case 2:
      return NetField(kNetLevelOff, network, 1) != 0 ? 2 : 1;
    case 3:
    case 5:
      return 3;
    case 4:
      return (NetField(kNetLevelOn, network, 1) | NetField(kNetLevelOff, network, 1)) != 0 ? 2 : 1;
    default:
      return 0;
  }
}

// ---- Messages ------------------------------------------------------------------

void SendLevelMessage() {
  alignas(8) uint8_t m[EXCLUSIVE_LEVEL_BYTES];
  msg_ExclusiveLevelPut(m, 0, g.m.level);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void SendLevelZero() { sys_SendEvent(TASK_PERS, CALL_MSG_LEVEL_ZERO, 0); }

// The level to the CP task (the squelch override) and the PERS task.
void PublishLevel() {
  cp_ExclusiveRequestPost(g.m.level);
  SendLevelMessage();
}

// ---- Interval ------------------------------------------------------------------

void RaiseEvent(uint32_t event, uint32_t flag, uint32_t notify);

void IntervalExpired(void* args) {
  if (!sys_StartCountCurrent(&g.m.starts, sys_ValueOf<uint32_t>(args))) return;
  RaiseEvent(kOn10, 0, 0);
}

void IntervalFired() { sys_PostValue(TASK_PERS, IntervalExpired, sys_StartCountNow(&g.m.starts)); }

void IntervalPause() {
  if (g.m.timer == nullptr || sys_TimerIsRunning(g.m.timer) == 0) return;
  g.m.remainingMs = sys_TimerRemainingMs(g.m.timer);
  sys_StartCountBump(&g.m.starts);
  (void)sys_TimerStop(g.m.timer);
}

void IntervalStart(uint32_t ms) {
  sys_StartCountBump(&g.m.starts);
  sys_TimerStart(g.m.timer, ms);
}

void IntervalRestart() {
  if (g.m.intervalSec == 0) return;
  if (g.m.timer == nullptr) g.m.timer = sys_TimerCreateFn(IntervalFired);
  IntervalStart(g.m.intervalSec * 1000);
  if (g.m.pathState == kPathBusy || call_IsCallPending() || pers_RequestSlotsActive()) IntervalPause();
}

void IntervalResume() {
  if (g.m.timer == nullptr) return;
  if (g.m.intervalMode == 1) {
    IntervalRestart();
  } else if (g.m.intervalMode == 0 && sys_TimerIsRunning(g.m.timer) == 0) {
    IntervalStart(g.m.remainingMs);
  }
}

void IntervalDelete() {
  sys_StartCountBump(&g.m.starts);
  if (g.m.timer != nullptr) sys_TimerDelete(&g.m.timer);
  g.m.remainingMs = 0;
}

void LoadInterval(uint16_t network) {
  g.m.intervalMode = static_cast<uint16_t>(NetField(kNetIntervalMode, network, 16));
  g.m.intervalSec = NetField(kNetIntervalSec, network, 32);
}

// ---- Transition ----------------------------------------------------------------

void SendReports(const Reports& reports, uint8_t q) {
  for (uint8_t i = 0; i < reports.count; ++i) {
    const Report& r = reports.r[i];
    pers_SendStatusEvent(r.category, r.code, r.qualifierFromNotify ? q : 0, 1);
  }
}

void RaiseEvent(uint32_t event, uint32_t flag, uint32_t notify) {
  if (event >= CALL_EXCLUSIVE_EVENTS || g.m.state >= CALL_EXCLUSIVE_STATES) SYS_FATAL(event, g.m.state);
  g.m.lastEvent = event;
  const uint32_t old = g.m.state;
  const Move move = kMoves[old][event];
  g.m.state = move.next;
  if (move.interval == kRestart) IntervalRestart();
  if (move.interval == kDelete) IntervalDelete();

  const uint32_t oldLevel = g.m.level;
  g.m.level = LevelOf(g.m.state);
  const uint8_t q = notify != 0 ? kQualifierNotify : 0;
  if (g.m.state != old || flag != 0) {
    if (g.m.level == 0) SendLevelZero();
    SendReports(kReports[g.m.state][event], q);
  } else if (event == kOn10 && notify != 0) {
    pers_SendStatusEvent(10, 1, kQualifierStayedOn, 1);
  }
  if (g.m.level != oldLevel) PublishLevel();
}

// ---- Re-initialisation ---------------------------------------------------------

// The set-up for the network of the first selection.
void ReinitFirst(uint16_t network) {
  g.m.initialised = 1;
  IntervalDelete();
  const uint8_t kind4On = alert_Kind4On();
  const bool variant = NetField(kNetVariant, network, 1) != 0;
  const bool offAtStart = cfg_Read(kGlobalOffAtStart, 0, 1) != 0;
  LoadInterval(network);
  bool set = true;
  if (offAtStart && variant && kind4On == 0) {
    g.m.state = 4;
    pers_SendStatusEvent(10, 0, kQualifierReinit, 1);
    IntervalRestart();
  } else if (kind4On != 1 && variant) {
    g.m.state = 1;
  } else if (offAtStart) {
    g.m.state = 2;
    pers_SendStatusEvent(10, 0, kQualifierReinit, 1);
    IntervalRestart();
  } else {
    set = false;
  }
  if (set) g.m.level = LevelOf(g.m.state);
  PublishLevel();
  if (g.m.level == 0) SendLevelZero();
  pers_PostIndicatorEvent(CALL_INDICATOR_EXCLUSIVE, 1);
}

// The set-up after a change of network (0x141D).
void ReinitChanged(bool force, uint16_t network) {
  if (cfg_Read(kGlobalForceOn, 0, 1) != 0 && !force) {
    RaiseEvent(kOn10, 0, 0);
    RaiseEvent(kOn9, 0, 0);
  }
  if (g.m.initialised == 0) ReinitFirst(network);
  LoadInterval(network);
  if (g.m.state == 2 || g.m.state == 4) {
    if (g.m.intervalSec != 0) {
      IntervalRestart();
    } else {
      IntervalDelete();
    }
  }
  const bool variant = NetField(kNetVariant, network, 1) != 0;
  RaiseEvent(variant && alert_Kind4On() == 0 ? kVariantSet : kVariantClear, 0, 0);
}

// The network-dependent settings of the other services.
void ApplyNetworkSettings(uint16_t network) {
  alert_ReloadNetworkInhibit(network);
  call_ServiceNetworkChanged(network);
  trk_ApplyNetworkSettings(network);
}

void SendNetworkChanged(uint32_t value) {
  alignas(8) uint8_t m[MSG_WORD_BYTES] = {};
  sys_WordPut(m, CALL_MSG_NETWORK_CHANGED, value);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

// ---- Path owner ----------------------------------------------------------------

void PathStateOnPers(uint32_t value) {
  if (value == kPathBusy) {
    g.m.pathState = kPathBusy;
    IntervalPause();
    return;
  }
  g.m.pathState = kPathFree;
  if (!call_IsCallPending() && !pers_RequestSlotsActive()) IntervalResume();
}

// Runs on the CP task (the arbiter calls its owners there): posts the state.
void PathOwnerChanged(const uint32_t* on) {
  sys_PostValue(TASK_PERS, [](void* a) { PathStateOnPers(sys_ValueOf<uint32_t>(a)); }, *on == 1 ? kPathBusy : kPathFree);
}
constexpr PathListenerFn kPathOwner = PathOwnerChanged;

}  // namespace

// ---- Network tracking ------------------------------------------------------------

void call_NetworkTrackingReset() { g.t = {}; }

void call_NetworkTrackingInvalidate() { g.t.valid = 0; }

void call_NetworkTrackingApply(uint16_t entry, uint32_t value) {
  const uint16_t network = EntryNetwork(entry);
  g.t.valid = 1;
  if (g.t.seen == 0) {
    g.t.seen = 1;
    g.t.network = network;
    ReinitFirst(network);
    ApplyNetworkSettings(network);
    return;
  }
  if (network == g.t.network) return;
  g.t.network = network;
  SendNetworkChanged(value);
}

bool call_GetTrackedNetwork(uint16_t* network) {
  *network = g.t.valid != 0 ? g.t.network : 0;
  return g.t.valid != 0;
}

void call_OnRequest141D(TaskMessage* m) {
  if (m->size < MSG_WORD_BYTES) {
    log_Error(CALL_LOG_NETWORK_CHANGED_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const bool force = sys_WordValue(m) == 1;
  ReinitChanged(force, g.t.network);
  ApplyNetworkSettings(g.t.network);
}

// ---- Events ----------------------------------------------------------------------

void call_ReportJobRequest(uint32_t event, uint32_t flag, uint32_t notify) { RaiseEvent(event, flag, notify); }
void call_ExclusiveEvent0() { RaiseEvent(kToggle10, 0, 0); }
void call_ExclusiveEvent1(uint32_t flag) { RaiseEvent(kOff10, flag, 0); }
void call_ExclusiveEvent2(uint32_t flag, uint32_t notify) {
  RaiseEvent(kOn10, flag, notify);
  g.m.holdSessions = 0;
  g.m.holdRequest = 0;
}
void call_ExclusiveEvent3() { RaiseEvent(kToggle9, 0, 0); }
void call_ExclusiveEvent4() { RaiseEvent(kOff9, 1, 0); }
void call_ExclusiveEvent5(uint32_t flag) { RaiseEvent(kOn9, flag, 0); }
void call_ExclusiveEvent7() { RaiseEvent(kVariantClear, 0, 0); }

void call_ExclusiveVariantEvent() {
  const bool variant = NetField(kNetVariant, LevelNetwork(), 1) != 0;
  RaiseEvent(variant ? kVariantSet : kVariantClear, 0, 0);
}

void call_ExclusiveHoldSessions() {
  g.m.holdSessions = 1;
  call_ExclusiveEvent1(0);
}

void call_OnRequest1401() {
  g.m.holdRequest = 1;
  call_ExclusiveEvent1(0);
}

void call_ExclusiveReleaseSessions() {
  g.m.holdSessions = 0;
  if (g.m.holdRequest == 0) RaiseEvent(kOn10, 0, 0);
}

void call_ExclusiveReleaseAll(uint32_t notify) {
  g.m.holdRequest = 0;
  if (g.m.holdSessions != 0) return;
  RaiseEvent(kOn9, 0, 0);
  RaiseEvent(kOn10, 0, notify);
}

uint32_t call_ExclusiveHoldUnlessOff() {
  if (g.m.state == 2 || g.m.state == 4) return 0;
  g.m.holdRequest = 1;
  RaiseEvent(kOff10, 0, 0);
  return 1;
}

// ---- Queries ---------------------------------------------------------------------

uint32_t call_ExclusiveLevelGet() { return g.m.level; }
uint32_t call_ReportJobActive() { return g.m.level != 0 ? 1 : 0; }
uint32_t call_ExclusiveService9Off() { return g.m.state == 3 || g.m.state == 5 ? 1 : 0; }
bool call_ExclusivePathBusy() { return g.m.pathState == kPathBusy; }
uint32_t call_ExclusiveHoldRequest() { return g.m.holdRequest; }

// ---- Interval control ------------------------------------------------------------

void call_ExclusiveIntervalPause() { IntervalPause(); }

void call_ExclusiveIntervalResume() {
  if (g.m.pathState != kPathBusy) IntervalResume();
}

void call_ExclusiveService9OnRestart() {
  RaiseEvent(kOn9, 0, 0);
  if (g.m.pathState == kPathFree) IntervalRestart();
}

// ---- Start and 0x282F ------------------------------------------------------------

// Runs once per start, before any timer of this run: a timer handle left in
// the statics belongs to an earlier start's heap and is dropped, not deleted.
// The start count carries on, so an expiry posted before stays stale.
void call_ExclusiveStart() {
  const SwStartCount starts = g.m.starts;
  g.m = {};
  g.m.starts = starts;
  sys_StartCountBump(&g.m.starts);
  path_RegisterOwner(&kPathOwner);
}

void call_OnMsg282F() { SendLevelMessage(); }

// ---- Tests -----------------------------------------------------------------------

ExclusiveLevelView call_ExclusiveLevelView() {
  const Machine& m = g.m;
  return {m.state,        m.level,       m.lastEvent,   m.initialised,
          m.holdSessions, m.holdRequest, m.pathState,   m.intervalMode,
          m.intervalSec,  m.remainingMs, m.timer != nullptr,
          m.timer != nullptr && sys_TimerIsRunning(m.timer) != 0, m.starts.count, m.starts.stale};
}

void call_ExclusiveTestSetState(uint32_t state, bool interval) {
  if (state >= CALL_EXCLUSIVE_STATES) SYS_FATAL(state, 0);
  g.m.state = state;
  g.m.level = LevelOf(state);
  LoadInterval(LevelNetwork());
  IntervalDelete();
  if (interval) IntervalRestart();
}

void call_ExclusivePathStateTest(uint32_t value) { PathStateOnPers(value); }

void call_ExclusiveTestReset() {
  const SwStartCount starts = g.m.starts;
  g = {};
  g.m.starts = starts;
  sys_StartCountBump(&g.m.starts);
  g.m.starts.stale = 0;
}

void call_NetworkTrackingTestSet(bool valid, uint16_t network) {
  g.t.valid = valid ? 1 : 0;
  g.t.network = valid ? network : 0;
}
