#include "calls/arbiter/activity_arbiter.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "pers/trunked/trunked_call_steps.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"

namespace {

constexpr uint8_t kNone = ARBITER_NO_SLOT;
constexpr uint32_t kAnyHandler = 0xFFFFFFFFu;
constexpr uint32_t kMaxEntries = 255;  // slot 255 means "not registered"

constexpr uint32_t kIdle = 0, kSelect = 1, kPreempt = 2, kStates = 3;
constexpr uint32_t kEvRequest = 0, kEvPreempt = 1, kEvReevaluate = 2, kEvNothing = 3, kEvents = 4;
enum : uint32_t { kEntryNone, kEntryGranted, kEntryWaiting, kEntryYielding };

struct Entry {
  uint8_t pending;
  uint32_t state;
  uint32_t priority;
  uint32_t grant_priority;
  ArbiterClient* client;
};

struct Handler {
  uint32_t enable;  // 0 disabled; else the handler's rank
  ArbiterServiceHandlerFn fn;
  uint32_t arg;
  uint32_t mask;    // bit n: serves service n
};

struct State {
  Entry* table;
  uint8_t count;
  uint8_t winner = kNone;
  uint8_t candidate = kNone;
  bool busy;
  bool started;
  SwTimer* timer;
  SwStartCount timer_starts;
  SmCellMachine sm;
  Handler* handlers;
  uint32_t handler_count;
  int32_t service_map[ARBITER_SERVICES] = {-1, -1, -1};
};
State g;

/// Registration ///

bool Registered(const ArbiterClient* c) {
  return c->slot != kNone && c->slot < g.count && g.table[c->slot].client == c;
}

void Register(ArbiterClient* c) {
  if (Registered(c)) return;
  if (c->slot != kNone || c->granted == nullptr || c->preempt == nullptr || c->ended == nullptr)
    SYS_FATAL(ARBITER_FATAL_CALLBACK, c->slot);
  uint32_t index = 0;
  while (index < g.count && g.table[index].client != nullptr) ++index;
  if (index == g.count) {
    const uint32_t grown = g.count + ARBITER_GROWTH;
    if (grown > kMaxEntries) SYS_FATAL(ARBITER_FATAL_TABLE, g.count);
    auto* table = static_cast<Entry*>(sys_Calloc(grown, sizeof(Entry)));
    if (g.table != nullptr) {
      std::memcpy(table, g.table, g.count * sizeof(Entry));
      sys_Free(g.table);
    }
    g.table = table;
    g.count = static_cast<uint8_t>(grown);
  }
  g.table[index] = Entry{};
  g.table[index].client = c;
  c->slot = static_cast<uint8_t>(index);
}

uint8_t BestEntry() {
  uint8_t best = kNone;
  for (uint32_t i = 0; i < g.count; ++i) {
    const Entry& e = g.table[i];
    if (e.client == nullptr || e.priority == 0) continue;
    if (best == kNone || e.priority > g.table[best].priority) best = static_cast<uint8_t>(i);
  }
  return best;
}

/// Machine ///

const SmCellDef& Def();

void Raise(uint32_t event) {
  // The engine would stop on an F cell too; the arbiter's own stop reports it.
  const int32_t cell = Def().cells[g.sm.state * kEvents + event];
  if (cell == sm_Invalid(kStates) + 1) {
    g.sm.last_event = event;
    call_ArbiterFsmFatal();
  }
  sm_CellDispatch(&g.sm, Def(), event);
}

void StopTimer() {
  sys_StartCountBump(&g.timer_starts);
  if (g.timer != nullptr) sys_TimerStopIfActive(g.timer);
}

void OnPreemptExpired(void* args) {
  if (!sys_StartCountCurrent(&g.timer_starts, pers_PostedCopy<uint32_t>(args))) return;
  SYS_FATAL(call_ArbiterWinnerPriority(), call_ArbiterBestPriority());
}

void PreemptExpired() { pers_PostCopy(OnPreemptExpired, sys_StartCountNow(&g.timer_starts)); }

void EnterIdle() {
  g.winner = kNone;
  g.candidate = kNone;
  sys_StartCountBump(&g.timer_starts);
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  if (g.busy) {
    g.busy = false;
    path_NotifyEventListeners(ARBITER_PATH_EVENT_IDLE);
  }
}

void EnterSelect() {
  g.candidate = kNone;
  StopTimer();
  const uint8_t best = BestEntry();
  if (best == kNone) {
    Raise(kEvNothing);
    return;
  }
  if (!g.busy) {
    g.busy = true;
    path_NotifyEventListeners(ARBITER_PATH_EVENT_BUSY);
  }
  Entry& b = g.table[best];
  if (g.winner != kNone) {
    const Entry& w = g.table[g.winner];
    if (w.priority != 0 && w.state != kEntryYielding && w.priority < b.priority) {
      Raise(kEvPreempt);
      return;
    }
  }
  if (b.state != kEntryGranted) b.pending = 1;
  else if (g.winner == best) b.pending = 0;
  if (b.pending != 0) {
    b.pending = 0;
    b.state = kEntryGranted;
    b.priority = b.grant_priority;
    g.winner = best;
    b.client->granted(b.client->tag);
  }
  for (uint32_t i = 0; i < g.count; ++i) {
    Entry& e = g.table[i];
    if (i == best || e.pending == 0 || e.client == nullptr) continue;
    e.pending = 0;
    e.state = kEntryWaiting;
    e.client->ended(e.client->tag);
  }
}

void EnterPreempt() {
  const uint8_t best = BestEntry();
  if (best != kNone && g.winner != kNone && g.table[best].priority > g.table[g.winner].priority) {
    g.candidate = best;
    Entry& w = g.table[g.winner];
    w.state = kEntryYielding;
    if (w.client != nullptr) w.client->preempt(w.client->tag);
    if (g.timer == nullptr) g.timer = sys_TimerCreateFn(PreemptExpired);
    sys_StartCountBump(&g.timer_starts);
    sys_TimerStart(g.timer, ARBITER_PREEMPT_MS);
    return;
  }
  Raise(kEvReevaluate);
}

constexpr SmEntryFn kEntry[kStates] = {&EnterIdle, &EnterSelect, &EnterPreempt};
constexpr int32_t I = sm_Ignore(kStates);
constexpr int32_t F = sm_Invalid(kStates) + 1;
// clang-format off
constexpr int32_t kCells[kStates * kEvents] = {
    //            request  preempt  reevaluate  nothing
    /* Idle    */ kSelect, F,       I,          F,
    /* Select  */ kSelect, kPreempt, kSelect,   kIdle,
    /* Preempt */ I,       F,       kSelect,    F,
};
// clang-format on
constexpr SmCellDef kDef{kStates, kEvents, kCells, kEntry, 0, 0};
const SmCellDef& Def() { return kDef; }

bool Ready() { return g.started && g.table != nullptr; }

/// Posted steps (PERS task) ///

struct RequestArgs {
  ArbiterClient* client;
  uint32_t priority;
  uint32_t tag;
  bool tagged;
};

void OnRequest(void* args) {
  const RequestArgs a = pers_PostedCopy<RequestArgs>(args);
  Register(a.client);
  if (a.tagged) a.client->tag = a.tag;
  if (a.priority == 0) SYS_FATAL(ARBITER_FATAL_PRIORITY, a.client->slot);
  Entry& e = g.table[a.client->slot];
  e.pending = 1;
  e.priority = a.priority;
  e.grant_priority = a.priority;
  if (!g.started) {
    sm_CellStart(&g.sm, kDef);
    g.started = true;
  }
  Raise(kEvRequest);
}

enum : uint8_t { kRelease, kReevaluate, kDone };
struct ClientArgs {
  ArbiterClient* client;
  void (*fn)(uint32_t);
  uint8_t op;
};

void OnClient(void* args) {
  const ClientArgs a = pers_PostedCopy<ClientArgs>(args);
  ArbiterClient* c = a.client;
  Register(c);
  if (!Ready()) return;
  const bool winner = g.winner == c->slot;
  switch (a.op) {
    case kRelease: {
      Entry& e = g.table[c->slot];
      e.pending = 0;
      e.state = kEntryNone;
      e.priority = 0;
      e.grant_priority = 0;
      if (winner) Raise(kEvReevaluate);
      return;
    }
    case kReevaluate:
      if (winner) Raise(kEvReevaluate);
      return;
    default:
      g.table[c->slot] = Entry{};
      c->slot = kNone;
      if (winner) Raise(kEvReevaluate);
      if (a.fn != nullptr) a.fn(c->tag);
      return;
  }
}


/// Service handlers ///

void StopWithdrawn(const ServiceResult* r) { SYS_FATAL(ARBITER_FATAL_WITHDRAWN, r->slot); }

// A service request and the handler it must not be offered to.
struct PostedService {
  ServiceRequest request;
  uint32_t skip;  // kAnyHandler: none skipped
};

void OnRequestService(void* args) {
  const PostedService posted = pers_PostedCopy<PostedService>(args);
  const ServiceRequest& r = posted.request;
  if (r.callback == nullptr || r.slot >= ARBITER_SERVICES) SYS_FATAL(ARBITER_FATAL_SERVICE, r.slot);
  int32_t chosen = -1;
  for (uint32_t i = 0; i < g.handler_count; ++i) {
    const Handler& h = g.handlers[i];
    if (i == posted.skip || h.fn == nullptr || (h.mask & (1u << r.slot)) == 0) continue;
    if (chosen < 0 || h.enable > g.handlers[chosen].enable) chosen = static_cast<int32_t>(i);
  }
  if (chosen >= 0 && g.handlers[chosen].enable != 0) {
    const Handler& h = g.handlers[chosen];
    g.service_map[r.slot] = chosen;
    h.fn(&r, h.arg, 1);
    return;
  }
  const ServiceResult refused = {ARBITER_SERVICE_REFUSED, r.slot};
  r.callback(&refused);
}

void OnWithdrawService(void* args) {
  const uint32_t service = pers_PostedCopy<uint32_t>(args);
  if (service >= ARBITER_SERVICES) SYS_FATAL(ARBITER_FATAL_SERVICE, service);
  const int32_t index = g.service_map[service];
  g.service_map[service] = -1;
  if (index < 0 || static_cast<uint32_t>(index) >= g.handler_count) return;
  const Handler& h = g.handlers[index];
  if (h.fn == nullptr || h.enable == 0) return;
  const ServiceRequest withdrawn = {StopWithdrawn, service, 0};
  h.fn(&withdrawn, h.arg, 0);
}

// A re-evaluation without a client (a channel change): the winner may no
// longer be the best, so the arbiter decides again. Before the first request
// started the machine there is nothing to decide.
void OnDecideAgain(void*) {
  if (g.started) Raise(kEvReevaluate);
}

/// Posting ///

// Each posting entry's deferred call to the PERS task.
void PostToPers(const ArbiterPosting& p) {
  switch (p.kind) {
    case ArbiterPostingKind::kRequest:
      return pers_PostCopy(OnRequest, RequestArgs{p.client, p.priority, 0, false});
    case ArbiterPostingKind::kRequestTagged:
      return pers_PostCopy(OnRequest, RequestArgs{p.client, p.priority, p.tag, true});
    case ArbiterPostingKind::kRelease:
      return pers_PostCopy(OnClient, ClientArgs{p.client, nullptr, kRelease});
    case ArbiterPostingKind::kReevaluate:
      return pers_PostCopy(OnClient, ClientArgs{p.client, nullptr, kReevaluate});
    case ArbiterPostingKind::kReevaluateAll:
      return pers_PostCopy(OnDecideAgain, uint8_t{0});
    case ArbiterPostingKind::kClientDone:
      return pers_PostCopy(OnClient, ClientArgs{p.client, p.done, kDone});
    case ArbiterPostingKind::kRequestService:
      return pers_PostCopy(OnRequestService, PostedService{p.request, kAnyHandler});
    case ArbiterPostingKind::kRequestServiceExcept:
      return pers_PostCopy(OnRequestService, PostedService{p.request, p.handler});
    case ArbiterPostingKind::kWithdrawService:
      return pers_PostCopy(OnWithdrawService, p.service);
  }
}

// The posting entries' way to the PERS task, set at start-up to the
// arbiter's own; a test that plays the arbiter puts its own here.
ArbiterPostFn g_post = PostToPers;

void Post(ArbiterPostingKind kind, ArbiterClient* client, uint32_t priority = 0, uint32_t tag = 0,
          void (*done)(uint32_t) = nullptr) {
  ArbiterPosting p = {};
  p.kind = kind;
  p.client = client;
  p.priority = priority;
  p.tag = tag;
  p.done = done;
  g_post(p);
}

void PostService(ArbiterPostingKind kind, const ServiceRequest& request, uint32_t handler, uint32_t service) {
  ArbiterPosting p = {};
  p.kind = kind;
  p.request = request;
  p.handler = handler;
  p.service = service;
  g_post(p);
}

}  // namespace

void call_ArbiterClientInit(ArbiterClient* client, void (*granted)(uint32_t), void (*preempt)(uint32_t),
                            void (*ended)(uint32_t), uint32_t tag) {
  if (granted == nullptr || preempt == nullptr || ended == nullptr) SYS_FATAL(ARBITER_FATAL_CALLBACK, tag);
  *client = ArbiterClient{granted, preempt, ended, tag, kNone};
  Register(client);
}

void call_ArbiterRequest(ArbiterClient* client, uint32_t priority) {
  Post(ArbiterPostingKind::kRequest, client, priority);
}

void call_ArbiterRequestTagged(ArbiterClient* client, uint32_t priority, uint32_t tag) {
  Post(ArbiterPostingKind::kRequestTagged, client, priority, tag);
}

void call_ArbiterRelease(ArbiterClient* client) { Post(ArbiterPostingKind::kRelease, client); }
void call_ArbiterReevaluate(ArbiterClient* client) { Post(ArbiterPostingKind::kReevaluate, client); }
void call_ArbiterReevaluate() { Post(ArbiterPostingKind::kReevaluateAll, nullptr); }
void call_ArbiterClientDone(ArbiterClient* client, void (*fn)(uint32_t)) {
  Post(ArbiterPostingKind::kClientDone, client, 0, 0, fn);
}

uint32_t call_ArbiterWinnerPriority() { return g.winner == kNone ? 0 : g.table[g.winner].priority; }

uint32_t call_ArbiterBestPriority() {
  const uint8_t best = BestEntry();
  return best == kNone ? 0 : g.table[best].priority;
}

bool call_ArbiterIsWinner(const ArbiterClient* client) {
  return g.winner != kNone && g.table[g.winner].client == client;
}

uint8_t call_ArbiterCandidate() {
  return g.candidate != kNone && g.table[g.candidate].client != nullptr ? g.candidate : kNone;
}

void call_ArbiterFsmFatal() {
  const uint32_t state = g.started ? g.sm.state : 0xFFFFFFFFu;
  sys_Fatal(state, g.sm.last_event, HAL_HERE());
}

uint32_t call_ArbiterAddHandler(ArbiterServiceHandlerFn fn, uint32_t arg, uint32_t mask) {
  if (fn == nullptr) SYS_FATAL(ARBITER_FATAL_HANDLER, g.handler_count);
  uint32_t index = 0;
  while (index < g.handler_count && g.handlers[index].fn != nullptr) ++index;
  if (index == g.handler_count) {
    const uint32_t grown = g.handler_count + ARBITER_GROWTH;
    auto* table = static_cast<Handler*>(sys_Calloc(grown, sizeof(Handler)));
    if (g.handlers != nullptr) {
      std::memcpy(table, g.handlers, g.handler_count * sizeof(Handler));
      sys_Free(g.handlers);
    }
    g.handlers = table;
    g.handler_count = grown;
  }
  Handler& h = g.handlers[index];
  h.fn = fn;
  h.arg = arg;
  h.mask = mask;
  return index;
}

void call_ArbiterEnableHandler(uint32_t index, uint32_t value) {
  if (index >= g.handler_count || g.handlers[index].fn == nullptr || value == 0)
    SYS_FATAL(ARBITER_FATAL_HANDLER, index);
  g.handlers[index].enable = value;
}

void call_ArbiterDisableHandler(uint32_t index) {
  if (index >= g.handler_count || g.handlers[index].fn == nullptr) SYS_FATAL(ARBITER_FATAL_HANDLER, index);
  g.handlers[index].enable = 0;
}

void call_ArbiterRequestService(const ServiceRequest* request) {
  PostService(ArbiterPostingKind::kRequestService, *request, kAnyHandler, request->slot);
}

void call_ArbiterRequestServiceExcept(const ServiceRequest* request, uint32_t handler) {
  PostService(ArbiterPostingKind::kRequestServiceExcept, *request, handler, request->slot);
}

void call_ArbiterWithdrawService(const uint32_t* service) {
  PostService(ArbiterPostingKind::kWithdrawService, ServiceRequest{}, kAnyHandler, *service);
}

ArbiterView call_ArbiterTestView() {
  ArbiterView v = {};
  v.count = g.count;
  v.winner = g.winner;
  v.candidate = g.candidate;
  v.busy = g.busy;
  v.started = g.started;
  v.state = g.started ? static_cast<int32_t>(g.sm.state) : -1;
  v.last_event = g.sm.last_event;
  v.timer_running = g.timer != nullptr && sys_TimerActive(g.timer);
  v.stale_expiries = g.timer_starts.stale;
  v.handlers = g.handler_count;
  for (uint32_t s = 0; s < ARBITER_SERVICES; ++s) v.service_map[s] = g.service_map[s];
  return v;
}

ArbiterEntryView call_ArbiterTestEntry(uint8_t index) {
  if (index >= g.count) return {};
  const Entry& e = g.table[index];
  return {e.pending, e.state, e.priority, e.grant_priority, e.client};
}

ArbiterHandlerView call_ArbiterTestHandler(uint32_t index) {
  if (index >= g.handler_count) return {};
  const Handler& h = g.handlers[index];
  return {h.enable, h.arg, h.mask};
}

void call_ArbiterTestReset() {
  for (uint32_t i = 0; i < g.count; ++i)
    if (g.table[i].client != nullptr && g.table[i].client->slot == i) g.table[i].client->slot = kNone;
  g = State{};
  g_post = PostToPers;
}

ArbiterPostFn call_ArbiterPostOwn() { return PostToPers; }

ArbiterPostFn call_ArbiterPostTestSet(ArbiterPostFn post) {
  const ArbiterPostFn before = g_post;
  g_post = post != nullptr ? post : PostToPers;
  return before;
}
