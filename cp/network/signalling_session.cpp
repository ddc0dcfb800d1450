#include "cp/network/signalling_session.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "cp/network/signalling_services.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kResultIdle = 6;
constexpr uint32_t kSlotSeven = 7;
constexpr uint32_t kTypePlain = 1;
constexpr uint32_t kStateIdle = 0;
constexpr uint32_t kSubtypeNoText = 6;
constexpr IndicationRecord kIndicationHeld = {2, 0, 0};
constexpr IndicationRecord kIndicationFree = {1, 5, 0};

// Cell actions.
enum : uint8_t {
  kEnter0 = 0,
  kEnter1 = 1,
  kEnter2 = 2,
  kEnter3 = 3,
  kEnter4 = 4,
  kNothing5 = 5,
  kNothing6 = 6,
  kInvalid = 7,
  kUnexpected8 = 8,
  kUnexpected9 = 9,
};
constexpr uint8_t L = kInvalid;
constexpr uint8_t U = kUnexpected8;

// state x event: start, accepted, failed, done, empty, reported.
constexpr uint8_t kCells[CP_SESSION_STATES][CP_SESSION_EVENTS] = {
    {kEnter1, L, L, L, L, L},              // 0 idle
    // A failure before the acceptance (the slot layer refused or could not
    // serve the slot) fails the session: left unexpected, the machine would
    // stay in starting and refuse every later session.
    {U, kEnter2, kEnter3, kEnter4, kEnter4, L},  // 1 starting
    {U, U, kEnter3, kEnter4, L, L},        // 2 running
    {U, U, U, U, U, kEnter0},              // 3 failed
    {U, U, U, L, L, kEnter0},              // 4 done
};
static_assert(sizeof kCells == CP_SESSION_STATES * CP_SESSION_EVENTS);

struct Machine {
  uint32_t state;
  uint32_t previous;
  const void* started;  // non-null once the record is set up
  uint32_t last_event;
  // The request.
  SessionObject* session;
  uint32_t status;
  uint8_t result;
  uint32_t a, b, c;
  const void* data;
  const SessionOwnerOps* owner;
  uint16_t channel;
};

struct HoldEntry {
  uint32_t key;  // 0 free
  uint16_t channel;
};

struct Pool {
  SessionObject objects[CP_SESSION_POOL];
  SessionObject* free_head;
  SessionObject* active_head;
  HoldEntry hold[CP_SESSION_POOL];
  uint8_t held;
};

Machine g;
Pool g_pool;

constexpr SignallingSlotCallbacks kSlotCallbacks = {cp_SignallingSlotAccepted, cp_SignallingSlotFinished,
                                                    cp_SignallingSlotFailed, cp_SignallingSlotDone,
                                                    cp_SignallingSlotEmpty};

void EnterIdle() {
  g.status = CP_SESSION_STATUS_NONE;
  g.result = kResultIdle;
  g.channel = CP_SESSION_NO_CHANNEL;
}

void EnterStarting() {
  SessionSlotRequest r{};
  r.a = g.a;
  r.b = g.b;
  r.c = g.c == 0 && g.a != 1 ? 2 : g.c;
  r.data = g.c == 0 && g.a == 1 ? g.data : nullptr;
  r.channel_flag = call_ChannelTextFlag(g.channel);
  g.result = call_SessionSlotStart(g.session, &kSlotCallbacks, &r, kSlotSeven, r.channel_flag);
}

void EnterRunning() {
  if (g.owner != nullptr && g.owner->started != nullptr) g.owner->started(g.session);
}

// Failed and done: the owner hears the status, then the machine goes idle.
void EnterFinished() {
  cp_SignallingSessionBusySet(0);
  if (g.owner != nullptr && g.owner->finished != nullptr) g.owner->finished(g.session, g.status);
  g.status = CP_SESSION_STATUS_NONE;
  cp_SignallingSessionEvent(CP_SESSION_EV_REPORTED);
}

void Enter(uint32_t state) {
  g.previous = g.state;
  g.state = state;
  switch (state) {
    case CP_SESSION_IDLE:
      EnterIdle();
      return;
    case CP_SESSION_STARTING:
      EnterStarting();
      return;
    case CP_SESSION_RUNNING:
      EnterRunning();
      return;
    default:
      EnterFinished();
      return;
  }
}

// ---- Pool ---------------------------------------------------------------------

bool Unlink(SessionObject* s) {
  for (SessionObject** at = &g_pool.active_head; *at != nullptr; at = &(*at)->next) {
    if (*at != s) continue;
    *at = s->next;
    return true;
  }
  return false;
}

// The network flags of a session's channel (none for an invalid channel).
struct ChannelFacts {
  bool valid;
  uint32_t subtype;
  uint8_t flag3;
  uint8_t flag6;
};
ChannelFacts FactsOf(uint16_t channel) {
  ChannelFacts f{};
  uint16_t network = CFG_NONE;
  if (!cfg_GetChannelNetwork(channel, &network) || network == CFG_NONE) return f;
  f.valid = true;
  f.subtype = cfg_GetNetworkSubtype(network);
  f.flag3 = cfg_GetNetProfileFlag3(network);
  f.flag6 = cfg_GetNetProfileFlag6(network);
  return f;
}

}  // namespace

/// Machine ///

void cp_SignallingSessionInit() {
  if (g.started != nullptr) return;
  g.state = CP_SESSION_IDLE;
  g.previous = CP_SESSION_IDLE;
  g.started = &g;
  g.last_event = CP_SESSION_EV_NONE;
  EnterIdle();
}

void cp_SignallingSessionStart(uint32_t a, uint32_t b, uint32_t c, const void* data, const SessionOwnerOps* owner,
                               SessionObject* session) {
  g.a = a;
  g.b = b;
  g.c = c;
  g.data = data;
  g.owner = owner;
  g.session = session;
  g.channel = session != nullptr ? session->channel : call_GetCurrentChannel();
  cp_SignallingSessionEvent(CP_SESSION_EV_START);
}

bool cp_SignallingSessionIdle() { return g.started != nullptr && g.state == CP_SESSION_IDLE; }

void cp_SignallingSessionEvent(uint32_t event) {
  const uint32_t state = g.state;
  const uint8_t action =
      state < CP_SESSION_STATES && event < CP_SESSION_EVENTS ? kCells[state][event] : static_cast<uint8_t>(kInvalid);
  g.last_event = event;
  switch (action) {
    case kEnter0:
    case kEnter1:
    case kEnter2:
    case kEnter3:
    case kEnter4:
      Enter(action);
      break;
    case kNothing5:
    case kNothing6:
      break;
    case kInvalid:
      log_Error(CP_LOG_SESSION_INVALID, HAL_HERE(), state, event);
      break;
    default:
      log_Error(CP_LOG_SESSION_UNEXPECTED, HAL_HERE(), state, event);
      break;
  }
  g.last_event = CP_SESSION_EV_NONE;
}

/// Slot call-backs ///

void cp_SignallingSlotAccepted(uint32_t) {
  cp_SignallingSessionBusySet(1);
  cp_SignallingSessionEvent(CP_SESSION_EV_ACCEPTED);
}

void cp_SignallingSlotFinished(uint32_t result) {
  cp_SignallingSessionBusySet(0);
  if (result == CP_SIGNAL_UNREADABLE || result == CP_SIGNAL_EMPTY) {
    g.status = CP_SESSION_STATUS_EMPTY;
    cp_SignallingSessionEvent(CP_SESSION_EV_EMPTY);
    return;
  }
  g.status = CP_SESSION_STATUS_OK;
  cp_SignallingSessionEvent(CP_SESSION_EV_DONE);
}

void cp_SignallingSlotFailed(uint32_t) {
  cp_SignallingSessionBusySet(0);
  g.status = CP_SESSION_STATUS_NONE;
  cp_SignallingSessionEvent(CP_SESSION_EV_FAILED);
}

void cp_SignallingSlotDone(uint32_t) {
  cp_SignallingSessionBusySet(0);
  g.status = CP_SESSION_STATUS_OK;
  cp_SignallingSessionEvent(CP_SESSION_EV_DONE);
}

void cp_SignallingSlotEmpty(uint32_t) {}

/// Session objects ///

void cp_SessionPoolInit() {
  g_pool.active_head = nullptr;
  g_pool.free_head = nullptr;
  for (uint32_t i = CP_SESSION_POOL; i-- > 0;) {
    g_pool.objects[i].next = g_pool.free_head;
    g_pool.free_head = &g_pool.objects[i];
  }
  for (HoldEntry& e : g_pool.hold) e = {0, CP_SESSION_NO_CHANNEL};
}

// A fifth concurrent session gets null (logged): its caller reports the
// refusal instead of the radio stopping.
SessionObject* cp_SessionAlloc() {
  SessionObject* s = g_pool.free_head;
  if (s == nullptr) {
    log_Error(CP_LOG_SESSION_POOL_EMPTY, HAL_HERE(), 0, 0);
    return nullptr;
  }
  g_pool.free_head = s->next;
  const uint32_t generation = s->generation + 1;
  *s = SessionObject{};
  s->generation = generation;
  s->next = g_pool.active_head;
  g_pool.active_head = s;
  return s;
}

void cp_SessionFree(SessionObject* s) {
  if (s == nullptr || !Unlink(s)) {
    log_Error(CP_LOG_SESSION_UNKNOWN, HAL_HERE(), 0, 0);
    return;
  }
  if (s->closeTimer != nullptr) sys_TimerDelete(&s->closeTimer);
  sys_Free(s->text);
  s->text = nullptr;
  s->next = g_pool.free_head;
  g_pool.free_head = s;
}

void cp_SessionFreeIfIdle(SessionObject* s) {
  if (s != nullptr && s->state == kStateIdle) cp_SessionFree(s);
}

bool cp_SessionIsActive(const SessionObject* s) {
  for (const SessionObject* at = g_pool.active_head; at != nullptr; at = at->next)
    if (at == s) return true;
  return false;
}

uint32_t cp_SessionHandle(const SessionObject* s) {
  const auto index = static_cast<uint32_t>(s - g_pool.objects);
  if (index >= CP_SESSION_POOL) SYS_FATAL(index, 0);
  return (s->generation << 8) | index;
}

SessionObject* cp_SessionFromHandle(uint32_t handle) {
  const uint32_t index = handle & 0xFF;
  if (index >= CP_SESSION_POOL) return nullptr;
  SessionObject* s = &g_pool.objects[index];
  if (((s->generation << 8) | index) != handle || !cp_SessionIsActive(s)) return nullptr;
  return s;
}

SessionObject* cp_SessionActiveHead() { return g_pool.active_head; }

SessionObject* cp_SessionNext(const SessionObject* s) {
  if (s == nullptr) {
    log_Error(CP_LOG_SESSION_UNKNOWN, HAL_HERE(), 0, 0);
    return nullptr;
  }
  return s->next;
}

/// Hold table and activity ///

void cp_SessionSlotSet(uint32_t index, uint32_t key, uint16_t channel) {
  if (index >= CP_SESSION_POOL) {
    log_Error(CP_LOG_SESSION_SLOT, HAL_HERE(), index, 0);
    return;
  }
  g_pool.hold[index] = {key, channel};
}

bool cp_SessionSlotGet(uint32_t index, uint32_t* key, uint16_t* channel) {
  if (index >= CP_SESSION_POOL) return false;
  *key = g_pool.hold[index].key;
  *channel = g_pool.hold[index].channel;
  return true;
}

bool cp_SessionSlotsBusy() {
  for (const HoldEntry& e : g_pool.hold)
    if (e.key != 0) return true;
  return false;
}

void cp_SessionActivityUpdate(bool force) {
  const bool busy = cp_SessionSlotsBusy();
  if (busy) call_PostIndication(&kIndicationHeld, 0, 0);
  if (!force && (busy ? 1 : 0) == g_pool.held) return;
  g_pool.held = busy ? 1 : 0;
  const bool allows = cp_SessionChannelAllowsText();
  if (busy) {
    call_SessionsBusyStep(allows);
    return;
  }
  call_SessionsIdleStep(allows);
  if (call_SessionsPending()) return;
  const SessionObject* head = cp_SessionActiveHead();
  if (head == nullptr || head->type != kTypePlain) return;
  const ChannelFacts f = FactsOf(head->channel);
  if (f.flag3 == 0 && f.flag6 == 0) call_PostIndication(&kIndicationFree, 0, 0);
}

// A plain session on a network without profile flag 3 allows text only
// while flag 6 is clear.
bool cp_SessionChannelAllowsText() {
  const SessionObject* head = cp_SessionActiveHead();
  if (head == nullptr) return true;
  const ChannelFacts f = FactsOf(head->channel);
  if (f.valid && f.subtype == kSubtypeNoText) return false;
  if (head->type == kTypePlain && f.flag3 == 0) return f.flag6 == 0;
  return true;
}

/// The call services' names ///

void cp_SessionRelease(SessionObject* s) { cp_SessionFree(s); }
void cp_SessionReleaseIfIdle(SessionObject* s) { cp_SessionFreeIfIdle(s); }
SessionObject* cp_SessionFirst() { return cp_SessionActiveHead(); }
bool cp_SessionIsLive(const SessionObject* s) { return cp_SessionIsActive(s); }
void cp_SessionPoolClear() { cp_SessionPoolInit(); }
bool cp_ChannelServiceCallRunning() { return cp_SessionSlotsBusy(); }
void cp_SessionHoldEvaluate(bool force) { cp_SessionActivityUpdate(force); }

/// Tests ///

SignallingSessionView cp_SignallingSessionView() {
  SignallingSessionView v{};
  v.started = g.started != nullptr ? 1 : 0;
  v.state = g.state;
  v.previous = g.previous;
  v.last_event = g.last_event;
  v.status = g.status;
  v.result = g.result;
  v.a = g.a;
  v.b = g.b;
  v.c = g.c;
  v.data = g.data;
  v.channel = g.channel;
  v.slot_flag = cp_SignallingSessionBusyGet();
  v.held = g_pool.held;
  for (const SessionObject* at = g_pool.free_head; at != nullptr; at = at->next) v.free_count++;
  return v;
}

void cp_SignallingSessionTestSetState(uint32_t state) { g.state = state; }

void cp_SignallingSessionTestReset() {
  g = {};
  g_pool = {};
}
