#include "cp/audio/audio_arbiter.h"

#include <cstring>

#include "core/bit_set.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/task.h"
#include "cp/audio/audio_units.h"
#include "platform/hal/hal.h"

const CpAudioUser cp_kAudioUsers[CP_AUDIO_USERS] = {
    {0, 3, 0},   {1, 3, 1},   {2, -2, 2},   {3, 3, 3},   {4, -2, 4},   {5, 3, 5},
    {6, -2, 6},  {7, -2, 7},  {8, -2, 8},   {9, 3, 9},   {10, -2, 10}, {11, -2, 11},
    {12, 1, 12}, {14, 2, 13}, {13, 0, 14},  {15, -2, 15},
};

namespace {

constexpr uint32_t kStates = 4;
constexpr uint32_t kEvents = 5;
constexpr int32_t kIgnore = sm_IgnoreUnrecorded(kStates);
constexpr int32_t kInvalid = sm_Invalid(kStates);

// state x event -> next state, or ignore (the history slot is reused) or
// invalid (logged with state and event).
constexpr int32_t kCells[kStates * kEvents] = {
    // 0 higher, 1 lower, 2 released, 3 unit ready, 4 nobody
    1,       kInvalid, kIgnore, kIgnore, kIgnore,  // 0 idle
    kIgnore, kIgnore,  kIgnore, 2,       0,        // 1 starting
    3,       1,        kIgnore, kIgnore, 0,        // 2 granted
    kIgnore, kIgnore,  1,       kIgnore, kIgnore,  // 3 stopping
};

// The unit each request bit switches: unit 0 by bit 13, 1 by bit 12, 2 by
// bit 14, 3 by any of bits 9, 5, 3, 1, 0.
constexpr uint16_t kUnitBits[4] = {1u << 13, 1u << 12, 1u << 14,
                                   (1u << 9) | (1u << 5) | (1u << 3) | (1u << 1) | 1u};

enum Slot : uint32_t { kGranted = 0, kStart = 1, kStop = 2 };  // as the table keeps them

struct Arbiter {
  uint32_t enabled;
  uint16_t request;
  uint16_t inhibit;
  uint16_t previous_request;
  uint32_t active_flag;
  uint16_t summary;
  uint32_t requested = CP_AUDIO_USER_NONE;
  uint32_t active = CP_AUDIO_USER_NONE;
  CpAudioCallback clients[CP_AUDIO_USERS][3];
  CpAudioListenerFn listeners[CP_AUDIO_LISTENERS];
  SmCellMachine machine;
  SmHistory history;
};
Arbiter g;

void EnterIdle();
void EnterStarting();
void EnterGranted();
void EnterStopping();
constexpr SmEntryFn kEntry[kStates] = {EnterIdle, EnterStarting, EnterGranted, EnterStopping};
constexpr SmCellDef kDef = {kStates, kEvents, kCells, kEntry, CP_LOG_AUDIO_INVALID_EVENT, 0};

void Dispatch(uint32_t event) { sm_CellDispatch(&g.machine, kDef, event); }

void CheckRow(uint32_t row) {
  if (row >= CP_AUDIO_USERS && row != CP_AUDIO_USER_NONE) SYS_FATAL(row, 0);
}

int32_t Priority(uint32_t row) { return cp_AudioUserPriority(row); }

void Call(uint32_t row, Slot slot) {
  if (row >= CP_AUDIO_USERS) return;
  if (CpAudioCallback fn = g.clients[row][slot]; fn != nullptr) fn();
}

void EnterIdle() { g.active = CP_AUDIO_USER_NONE; }

void EnterStarting() {
  g.active = g.requested;
  if (g.active == CP_AUDIO_USER_NONE) {
    Dispatch(CP_ARB_EV_NOBODY);
    return;
  }
  Call(g.active, kStart);
  const int32_t unit = cp_AudioUserUnit(g.active);
  if (unit >= 0 && cp_AudioUnitIsOn(static_cast<uint32_t>(unit))) Dispatch(CP_ARB_EV_UNIT_READY);
}

void EnterGranted() {
  if (g.active == g.requested && g.active != CP_AUDIO_USER_NONE) Call(g.active, kGranted);
  if (Priority(g.active) < Priority(g.requested)) {
    Dispatch(CP_ARB_EV_HIGHER);
  } else if (Priority(g.requested) < Priority(g.active)) {
    Dispatch(CP_ARB_EV_LOWER);
  }
}

void EnterStopping() {
  if (g.active < CP_AUDIO_USERS && g.clients[g.active][kStop] != nullptr) {
    g.clients[g.active][kStop]();  // the user answers with cp_AudioUserReleasedPost
    return;
  }
  Dispatch(CP_ARB_EV_RELEASED);
}

void Arbitrate(const uint16_t* word) {
  const uint32_t w = cp_AudioRequestWinner(word);
  if (w != CP_AUDIO_USER_NONE && cp_AudioUserUnit(w) == CP_AUDIO_NO_UNIT) {
    log_Error(CP_LOG_AUDIO_WINNER_NO_UNIT, HAL_HERE(), w, static_cast<uint32_t>(CP_AUDIO_NO_UNIT));
    return;
  }
  if (w == g.active) return;
  g.requested = w;
  if (w == CP_AUDIO_USER_NONE) {
    Dispatch(CP_ARB_EV_NOBODY);
  } else {
    Dispatch(Priority(g.active) >= Priority(w) ? CP_ARB_EV_LOWER : CP_ARB_EV_HIGHER);
  }
}

void Update(uint16_t* word, uint32_t bit, uint32_t op) {
  if (g.enabled == 0) return;
  if (bit >= 16) SYS_FATAL(bit, op);
  if (op == 1) {
    sys_BitSet(word, bit);
  } else {
    sys_BitClear(word, bit);
  }
}

// ---- Posted bodies (CP task) ------------------------------------------------------

uint32_t Word(const void* args) {
  uint32_t v = 0;
  std::memcpy(&v, args, sizeof v);
  return v;
}

void PostWord(DeferredFn fn, uint32_t value) {
  void* args = sys_PostCall(TASK_CP, fn, sizeof value);
  std::memcpy(args, &value, sizeof value);
  sys_PostCommit(TASK_CP);
}

void PostFn(DeferredFn body, CpAudioListenerFn fn) {
  void* args = sys_PostCall(TASK_CP, body, sizeof fn);
  std::memcpy(args, &fn, sizeof fn);
  sys_PostCommit(TASK_CP);
}

CpAudioListenerFn Listener(const void* args) {
  CpAudioListenerFn fn = nullptr;
  std::memcpy(&fn, args, sizeof fn);
  return fn;
}

void ReleasedOnCp(void* args) {
  const uint32_t row = cp_AudioUserRow(Word(args));
  if (row != CP_AUDIO_USER_NONE && row == g.active) Dispatch(CP_ARB_EV_RELEASED);
}

void UnitReadyOnCp(void* args) {
  const uint32_t unit = Word(args);
  if (g.active == CP_AUDIO_USER_NONE) return;
  if (static_cast<int32_t>(unit) == cp_AudioUserUnit(g.active)) Dispatch(CP_ARB_EV_UNIT_READY);
}

void ListenerAddOnCp(void* args) {
  const CpAudioListenerFn fn = Listener(args);
  for (CpAudioListenerFn l : g.listeners) {
    if (l == fn) return;
  }
  for (CpAudioListenerFn& l : g.listeners) {
    if (l == nullptr) {
      l = fn;
      return;
    }
  }
  SYS_FATAL(CP_AUDIO_LISTENERS, 0);
}

void ListenerRemoveOnCp(void* args) {
  const CpAudioListenerFn fn = Listener(args);
  for (CpAudioListenerFn& l : g.listeners) {
    if (l == fn) l = nullptr;
  }
}

}  // namespace

/// Lookups ///

uint32_t cp_AudioUserRow(uint32_t id) {
  for (uint32_t row = 0; row < CP_AUDIO_USERS; ++row) {
    if (cp_kAudioUsers[row].id == id) return row;
  }
  log_Error(CP_LOG_AUDIO_USER_UNKNOWN, HAL_CALLER(), id, CP_AUDIO_USERS);
  return CP_AUDIO_USER_NONE;
}

int32_t cp_AudioUserUnit(uint32_t row) {
  CheckRow(row);
  return row == CP_AUDIO_USER_NONE ? CP_AUDIO_NO_UNIT : cp_kAudioUsers[row].unit;
}

int32_t cp_AudioUserPriority(uint32_t row) {
  CheckRow(row);
  return row == CP_AUDIO_USER_NONE ? -1 : static_cast<int32_t>(cp_kAudioUsers[row].priority);
}

uint32_t cp_AudioRequestWinner(const uint16_t* word) {
  uint32_t best = CP_AUDIO_USER_NONE;
  int32_t best_priority = -1;
  for (int32_t n = 15; n >= 0; --n) {
    if ((*word & ((2u << n) - 1u)) == 0) break;  // no bit at or below n is left
    if (sys_BitTest(word, static_cast<uint32_t>(n)) == 0) continue;
    const uint32_t row = cp_AudioUserRow(static_cast<uint32_t>(n));
    const int32_t p = Priority(row);
    if (p > best_priority) {
      best = row;
      best_priority = p;
    }
  }
  return best;
}

int32_t cp_AudioRequestWinnerPriority(const uint16_t* word) { return Priority(cp_AudioRequestWinner(word)); }

/// Words and evaluation ///

void cp_AudioArbiterInit() {
  g.request = 0;
  g.inhibit = 0;
  g.previous_request = 0;
  g.enabled = 1;
  g.requested = CP_AUDIO_USER_NONE;
  std::memset(g.clients, 0, sizeof g.clients);
  if (!sm_CellStarted(&g.machine)) {
    g.machine.history = &g.history;
    g.history.index = 0;
    sm_CellStart(&g.machine, kDef);  // idle's entry: no active user
  }
  std::memset(g.listeners, 0, sizeof g.listeners);
}

void cp_HwFlagsUpdate(uint32_t bit, uint32_t op) { Update(&g.request, bit, op); }
void cp_HwFlagsUpdateInhibit(uint32_t bit, uint32_t op) { Update(&g.inhibit, bit, op); }

void cp_HwFlagsRequest(uint32_t bit, uint32_t op) {
  cp_HwFlagsUpdate(bit, op);
  cp_HwFlagsEvaluate();
}

void cp_HwFlagsInhibit(uint32_t bit, uint32_t op) {
  cp_HwFlagsUpdateInhibit(bit, op);
  cp_HwFlagsEvaluate();
}

void cp_HwFlagsEvaluate() {
  if (g.enabled == 0) return;
  const uint16_t request = g.request;
  Arbitrate(&request);
  const uint32_t old_active = g.active_flag;
  uint16_t summary = 0;
  if (cp_AudioRequestWinnerPriority(&g.inhibit) < cp_AudioRequestWinnerPriority(&g.request)) {
    g.active_flag = 1;
    for (uint32_t unit = 0; unit < 4; ++unit) {
      if ((g.request & kUnitBits[unit]) != 0) {
        cp_AudioUnitOn(unit);
        summary = static_cast<uint16_t>(summary | (1u << unit));
      } else {
        cp_AudioUnitOff(unit);
      }
    }
  } else {
    g.active_flag = 0;
    for (uint32_t unit = 0; unit < 4; ++unit) cp_AudioUnitOff(unit);
  }
  g.summary = summary;
  cp_AudioLevelApply(summary);
  if (g.active_flag != old_active || g.request != g.previous_request) {
    for (CpAudioListenerFn fn : g.listeners) {
      if (fn == nullptr) continue;
      const uint16_t r = g.request;
      const uint16_t i = g.inhibit;
      fn(g.active_flag, &r, &i);
    }
  }
  g.previous_request = g.request;
}

/// Users and listeners ///

void cp_AudioUserCallbacksSet(uint32_t id, const CpAudioCallback (&callbacks)[3]) {
  const uint32_t row = cp_AudioUserRow(id);
  if (row == CP_AUDIO_USER_NONE || cp_AudioUserUnit(row) == CP_AUDIO_NO_UNIT) return;
  g.clients[row][kStop] = callbacks[0];
  g.clients[row][kStart] = callbacks[1];
  g.clients[row][kGranted] = callbacks[2];
}

void cp_AudioUserCallbacksClear(uint32_t id) {
  const uint32_t row = cp_AudioUserRow(id);
  if (row == CP_AUDIO_USER_NONE || cp_AudioUserUnit(row) == CP_AUDIO_NO_UNIT) return;
  for (CpAudioCallback& fn : g.clients[row]) fn = nullptr;
}

void cp_AudioUserReleasedPost(uint32_t id) { PostWord(ReleasedOnCp, id); }
void cp_AudioUnitReadyPost(uint32_t unit) { PostWord(UnitReadyOnCp, unit); }
void cp_HwFlagsListenerAddPost(CpAudioListenerFn fn) { PostFn(ListenerAddOnCp, fn); }
void cp_HwFlagsListenerRemovePost(CpAudioListenerFn fn) { PostFn(ListenerRemoveOnCp, fn); }

bool cp_AudioArbiterIdle() { return g.active_flag == 0; }

bool cp_AudioActiveUnitIs(uint32_t unit) {
  const int32_t u = static_cast<int32_t>(unit);
  return u == cp_AudioUserUnit(g.active) && u == cp_AudioUserUnit(g.requested);
}

/// Names the radio hardware layer calls the arbiter by ///

void cp_AudioClientRegister(uint8_t user, const CpAudioCallback (&callbacks)[3]) {
  cp_AudioUserCallbacksSet(user, callbacks);
}
void cp_AudioClientUnregister(uint8_t user) { cp_AudioUserCallbacksClear(user); }
void cp_AudioEventPost(uint8_t user) { cp_AudioUserReleasedPost(user); }
bool cp_AudioHardwareFree() { return cp_AudioArbiterIdle(); }
void cp_AudioOwnerSet(uint8_t owner, uint8_t on) { cp_HwFlagsRequest(owner, on); }
bool cp_AudioEntryReady(uint8_t n) { return cp_AudioUnitIsOn(n); }

/// Test view ///

CpArbiterView cp_AudioArbiterView() {
  return {g.request,
          g.inhibit,
          g.summary,
          g.active_flag,
          sm_CellStarted(&g.machine) ? g.machine.state : 0xFFFFFFFFu,
          g.active,
          g.requested,
          g.machine.last_event};
}

const SmHistory* cp_AudioArbiterHistory() { return &g.history; }

void cp_AudioArbiterTestReset() { g = Arbiter{}; }

void cp_AudioArbiterTestDetach() {
  g.enabled = 0;
  g.active_flag = 1;
}
