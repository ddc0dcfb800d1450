#include "trunking/trk_traffic_clients.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "trunking/trk_event.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"

namespace {

// Hunt states the module asks about.
constexpr uint32_t kHuntControl = 2;
constexpr uint32_t kHuntGotoTraffic = 3;
constexpr uint32_t kHuntTraffic = 4;
// A group call's traffic kind, and the address of every unit.
constexpr uint32_t kKindGroupCall = 1;
constexpr uint32_t kAllUnits = 0xFFFFFF;
constexpr uint32_t kGroupBase = 0xFEF000;
// Where the release event keeps its target address.
constexpr uint32_t kReleaseTarget = 8;

struct Slot {
  const TrafficClientOps* ops;
  uint8_t return_active;
  uint8_t holds;
  SwTimer* retry;
  SwStartCount retry_starts;
};

// The channel the module last moved a client to.
struct InUse {
  uint32_t rx;
  uint32_t tx;
  uint32_t slots;
  uint32_t slot;
};

struct State {
  Slot slots[TRK_TRAFFIC_CLIENTS];
  KernMutex lock;
  bool lock_made;
  uint16_t event_handle;
  struct {
    uint8_t slot;
    uint8_t no_timeout;
    uint8_t pending;
  } pending_return;
  uint8_t released;
  InUse in_use;
  InUse wanted;
  uint32_t kind;  // the traffic kind of the last request
};
State g;

bool Valid(uint32_t slot) { return slot < TRK_TRAFFIC_CLIENTS && g.slots[slot].ops != nullptr; }

bool Trunked() { return cp_SharedStateGet()->NetworkType == 3; }

// The TDMA mode of the channel the radio is on: the link's mode word when 1
// or 2, else 0.
uint32_t TdmaMode() {
  const uint32_t mode = cp_SharedStateGet()->LinkMode;
  return mode == 1 || mode == 2 ? mode : 0;
}

// Sending a status ends the client's hold of the channel.
void SendStatus(uint32_t slot, uint32_t klass, uint32_t code, uint32_t value) {
  Slot& s = g.slots[slot];
  s.holds = 0;
  const TrafficStatus status{klass, code, value};
  if (s.ops != nullptr && s.ops->status != nullptr) s.ops->status(&status);
}

// A client holds the channel from its grant until a status reaches it (the
// status of the channel reached too): a return asked for meanwhile waits for
// the tune to end.
void StatusToHolders(uint32_t klass, uint32_t code) {
  for (uint32_t i = 0; i < TRK_TRAFFIC_CLIENTS; ++i)
    if (g.slots[i].holds != 0) SendStatus(i, klass, code, 0);
}

void RetryStop(Slot& s) {
  sys_StartCountBump(&s.retry_starts);
  if (s.retry != nullptr) sys_TimerStopIfActive(s.retry);
}

void EndReturn(uint32_t slot, uint32_t klass, uint32_t code) {
  Slot& s = g.slots[slot];
  s.return_active = 0;
  RetryStop(s);
  const TrafficResult result{klass, code};
  if (s.ops != nullptr && s.ops->result != nullptr) s.ops->result(&result);
}

void EndActiveReturns(uint32_t klass, uint32_t code) {
  for (uint32_t i = 0; i < TRK_TRAFFIC_CLIENTS; ++i)
    if (g.slots[i].return_active != 0) EndReturn(i, klass, code);
}

// The retry timer of a slot: expiry posted to the CP task with its count.
void RetryPosted(void* args) {
  uint32_t words[2];
  std::memcpy(words, args, sizeof words);
  const uint32_t slot = words[0];
  if (slot >= TRK_TRAFFIC_CLIENTS || !sys_StartCountCurrent(&g.slots[slot].retry_starts, words[1])) return;
  if (g.slots[slot].return_active != 0) EndReturn(slot, 1, 2);
}

void RetryExpired(uint32_t* arg) {
  const uint32_t slot = *arg;
  const uint32_t words[2] = {slot, sys_StartCountNow(&g.slots[slot].retry_starts)};
  void* args = sys_PostCall(TASK_CP, RetryPosted, sizeof words);
  std::memcpy(args, words, sizeof words);
  sys_PostCommit(TASK_CP);
}

void RetryStart(uint32_t slot) {
  Slot& s = g.slots[slot];
  if (s.retry == nullptr) s.retry = sys_TimerCreateArg(RetryExpired, slot);
  sys_StartCountBump(&s.retry_starts);
  sys_TimerStart(s.retry, TRK_TRAFFIC_RETURN_MS);
}

// The hunt module's answer to a return: a failed one ends every active
// return with {1, 3}.
void ReturnDone(uint32_t status) {
  if (status != 0) EndActiveReturns(1, 3);
}

// The pending return, run now.
void RunReturn() {
  if (g.pending_return.pending == 0) {
    log_Error(TRK_LOG_TRAFFIC_NO_RETURN, HAL_HERE(), g.pending_return.slot, 0);
    return;
  }
  const uint32_t slot = g.pending_return.slot;
  g.pending_return.pending = 0;
  if (!Valid(slot)) return;
  if (trk_GetHuntState() == kHuntControl) {
    EndReturn(slot, 0, 0);
    return;
  }
  if (g.pending_return.no_timeout == 0) {
    RetryStart(slot);
  } else {
    RetryStop(g.slots[slot]);
  }
  if (trk_ReturnToControlChannel(TRK_RETURN_CLIENT, ReturnDone) != 0) {
    g.slots[slot].return_active = 1;
  } else {
    EndReturn(slot, 1, 4);
  }
}

// The tune to the traffic channel ended (0: on the channel).
void TuneDone(uint32_t status) {
  if (status != 0) {
    StatusToHolders(1, 2);
  } else {
    g.in_use = g.wanted;
  }
  if (g.pending_return.pending != 0) RunReturn();
}

void RequestPosted(void* args) {
  TrafficRequest r{};
  std::memcpy(&r, args, sizeof r);
  trk_ClientRequest(r);
}

void ControlPosted(void* args) {
  TrafficControl c{};
  std::memcpy(&c, args, sizeof c);
  trk_ClientControl(c);
}

// Every release goes to the module, whose own rule decides by its address.
bool AnyTarget(uint32_t) { return true; }

// The own posts: each record copied into a deferred call to the CP task.
void PostRequestOwn(const TrafficRequest* request) {
  void* args = sys_PostCall(TASK_CP, RequestPosted, sizeof *request);
  std::memcpy(args, request, sizeof *request);
  sys_PostCommit(TASK_CP);
}

void PostControlOwn(const TrafficControl* control) {
  void* args = sys_PostCall(TASK_CP, ControlPosted, sizeof *control);
  std::memcpy(args, control, sizeof *control);
  sys_PostCommit(TASK_CP);
}

constexpr TrafficClientPosts kPostsOwn = {PostRequestOwn, PostControlOwn};
const TrafficClientPosts* g_posts = &kPostsOwn;

}  // namespace

void trk_ClientInit() {
  g = State{};
  kern_MutexInit(&g.lock);
  g.lock_made = true;
  g.event_handle = trk_EventHandleAlloc();
  if (!trk_EventSubscribeFiltered(trk_EventDeferToCp<trk_ClientReleaseEvent>, TRK_EVENT_CHANNEL_RELEASE,
                                  g.event_handle, AnyTarget))
    log_Error(TRK_LOG_TRAFFIC_SUBSCRIBE, HAL_HERE(), TRK_EVENT_CHANNEL_RELEASE, g.event_handle);
}

uint8_t trk_RegisterClient(const TrafficClientOps* ops) {
  if (!g.lock_made || !kern_MutexLock(&g.lock)) SYS_FATAL(TRK_FATAL_TRAFFIC_LOCK, 0);
  uint32_t slot = 0;
  while (slot < TRK_TRAFFIC_CLIENTS && g.slots[slot].ops != nullptr) ++slot;
  if (slot == TRK_TRAFFIC_CLIENTS) {
    kern_MutexUnlock(&g.lock);
    SYS_FATAL(TRK_FATAL_TRAFFIC_FULL, 0);
  }
  g.slots[slot] = Slot{};
  g.slots[slot].ops = ops;
  kern_MutexUnlock(&g.lock);
  return static_cast<uint8_t>(slot);
}

void trk_UnregisterClient(uint8_t slot) {
  if (!g.lock_made || !kern_MutexLock(&g.lock)) SYS_FATAL(TRK_FATAL_TRAFFIC_LOCK, 0);
  if (slot >= TRK_TRAFFIC_CLIENTS) {
    log_Error(TRK_LOG_TRAFFIC_SLOT, HAL_HERE(), slot, 0);
  } else if (g.slots[slot].ops != nullptr) {
    Slot& s = g.slots[slot];
    sys_StartCountBump(&s.retry_starts);
    if (s.retry != nullptr) sys_TimerDelete(&s.retry);
    s = Slot{};
  }
  kern_MutexUnlock(&g.lock);
}

void trk_PostClientRequest(const TrafficRequest* request) { g_posts->request(request); }

void trk_PostClientControl(const TrafficControl* control) { g_posts->control(control); }

void trk_ClientRequest(const TrafficRequest& r) {
  if (!Valid(r.slot)) {
    log_Error(TRK_LOG_TRAFFIC_SLOT, HAL_HERE(), r.slot, 1);
    return;
  }
  if (!Trunked()) {
    SendStatus(r.slot, 1, 1, 0);
    return;
  }
  StatusToHolders(1, 0);
  EndActiveReturns(1, 0);
  InUse want{};
  want.slots = trk_SiteSlotsPerCarrier(r.channel_t.identifier);
  want.slot = trk_SiteChannelSlot(r.channel_t);
  want.rx = trk_SiteChannelRxFrequency(r.channel_t);
  if (r.has_channel_r != 0) {
    want.tx = r.explicit_r != 0 ? trk_SiteChannelRxFrequency(r.channel_r) : trk_SiteChannelTxFrequency(r.channel_r);
  }
  const InUse& now = g.in_use;
  g.kind = r.kind;
  if (trk_GetHuntState() == kHuntTraffic && (want.slots <= 1 || want.slot == now.slot) && want.rx == now.rx &&
      (r.has_channel_r == 0 || want.tx == now.tx) && want.slots == now.slots) {
    g.slots[r.slot].holds = 1;
    SendStatus(r.slot, 0, 0, TdmaMode());
    return;
  }
  g.wanted = want;
  if (trk_GotoTrafficChannel(r.channel_t, r.explicit_r, r.has_channel_r != 0 ? &r.channel_r : nullptr, r.kind,
                             TuneDone) != 0) {
    g.slots[r.slot].holds = 1;
  } else {
    SendStatus(r.slot, 1, 3, 0);
  }
}

void trk_ClientControl(const TrafficControl& c) {
  if (!Valid(c.slot)) {
    log_Error(TRK_LOG_TRAFFIC_SLOT, HAL_HERE(), c.slot, 2);
    return;
  }
  if (!Trunked()) {
    EndReturn(c.slot, 1, 1);
    return;
  }
  g.pending_return = {c.slot, c.no_timeout, 1};
  bool held = false;
  for (uint32_t i = 0; i < TRK_TRAFFIC_CLIENTS; ++i) {
    if (g.slots[i].holds == 0) continue;
    held = true;
    SendStatus(i, 1, 0, 0);
  }
  if (!held) RunReturn();
}

void trk_ClientReleaseEvent(const TrkEvent* e) {
  const uint32_t hunt = trk_GetHuntState();
  if (!Trunked() || (hunt != kHuntGotoTraffic && hunt != kHuntTraffic)) return;
  if (g.kind == kKindGroupCall) {
    const uint32_t target = trk_EventRead(e, kReleaseTarget, 4) & 0xFFFFFF;
    const uint32_t group = kGroupBase + cp_SharedStateGet()->RxTalkgroup;
    if (target != kAllUnits && target != group) return;
  }
  g.released = 1;
  (void)trk_ReturnToControlChannel(TRK_RETURN_RELEASED, nullptr);
}

void trk_ClientOnControlChannel() { EndActiveReturns(0, 0); }

void trk_ClientOnTrafficChannel() {
  for (uint32_t i = 0; i < TRK_TRAFFIC_CLIENTS; ++i)
    if (g.slots[i].holds != 0) SendStatus(i, 0, 0, TdmaMode());
}

void trk_ClientLeftTrafficChannel() {
  const uint8_t released = g.released;
  for (uint32_t i = 0; i < TRK_TRAFFIC_CLIENTS; ++i)
    if (g.slots[i].ops != nullptr && g.slots[i].ops->ended != nullptr) g.slots[i].ops->ended(&released);
  g.released = 0;
  g.in_use = InUse{};
}

TrafficClientView trk_ClientView() {
  TrafficClientView v{};
  for (uint32_t i = 0; i < TRK_TRAFFIC_CLIENTS; ++i) {
    v.ops[i] = g.slots[i].ops;
    v.return_active[i] = g.slots[i].return_active;
    v.holds[i] = g.slots[i].holds;
  }
  v.released = g.released;
  return v;
}

const TrafficClientPosts* trk_ClientPostsOwn() { return &kPostsOwn; }

const TrafficClientPosts* trk_ClientPostsTestSet(const TrafficClientPosts* posts) {
  return sys_HookSet(g_posts, posts, &kPostsOwn);
}

void trk_ClientTestReset() { g = State{}; }
