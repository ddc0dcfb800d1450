#include "trunking/trk_event_bus.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "platform/kernel/kernel.h"
#include "trunking/trk_site.h"
#include "trunking/channel_table.h"

namespace {

/// State ///

struct Subscription {
  uint16_t handle;
  TrkEventFn fn;
  uint32_t event_id;
  TrkEventFilterFn filter;  // null: the built-in filter
};

struct Bucket {
  Subscription** items;
  uint16_t capacity;
  uint16_t count;
};

struct HandleEntry {
  uint32_t state;   // 0 free, 1 enabled, 2 disabled
  uint32_t always;  // delivered while restricted
};

constexpr uint16_t kGrowBy = 2;

struct Bus {
  bool set_up;
  KernMutex lock;
  HandleEntry* handles;
  uint16_t handle_capacity;
  uint16_t handle_count;
  Bucket buckets[TRK_EVENT_BUCKETS];
  uint8_t restricted;
  uint32_t own_unit;
  uint32_t suid_wacn;
  uint16_t suid_system;
  uint32_t suid_unit;
  SwTimer* await_timer;
  TrkEventAwaitFn await_fn;
  // Counts the arms and disarms of the await: a time-out posted by an
  // expiry that an event, a cancel or a new arm overtook carries an older
  // count and is dropped on the CP task.
  uint32_t await_starts;
};
Bus g;

bool Lock() { return kern_MutexLock(&g.lock); }
void Unlock() { kern_MutexUnlock(&g.lock); }

template <class T>
T* Grown(T* old, uint16_t count, uint16_t capacity) {
  T* items = static_cast<T*>(sys_Calloc(capacity, sizeof(T)));
  if (count != 0) std::memcpy(items, old, count * sizeof(T));
  sys_Free(old);
  return items;
}

Bucket& BucketAt(uint32_t index) {
  Bucket& b = g.buckets[index];
  if (b.items == nullptr) SYS_FATAL(TRK_FATAL_BUS_BUCKET, index);
  return b;
}

void Append(Bucket& b, Subscription* s) {
  if (b.count == b.capacity) {
    b.capacity = static_cast<uint16_t>(b.capacity + kGrowBy);
    b.items = Grown(b.items, b.count, b.capacity);
  }
  b.items[b.count++] = s;
}

void RemoveAt(Bucket& b, uint16_t i) {
  sys_Free(b.items[i]);
  for (uint16_t k = i; k + 1 < b.count; ++k) b.items[k] = b.items[k + 1];
  b.items[--b.count] = nullptr;
}

// An out-of-range handle reads as a free entry.
HandleEntry EntryOf(uint16_t handle) {
  if (handle == 0 || handle > g.handle_count) return {0, 0};
  return g.handles[handle - 1];
}

void WriteEntry(uint16_t handle, HandleEntry e) {
  if (handle == 0 || handle > g.handle_count) SYS_FATAL(TRK_FATAL_BUS_HANDLE, handle);
  g.handles[handle - 1] = e;
}

bool ValidLocked(uint16_t handle) {
  return handle != 0 && handle <= g.handle_count && g.handles[handle - 1].state != 0;
}

/// Built-in filter ///

enum class Rule : uint8_t {
  Always,
  SiteActive,
  Never,
  Addressed,
  AddressedOrSecond,
  AnswerRequest,  // addressed, or identity match of (60, 56, 52)
  SiteAddressed,
  NotTrunked,     // the network type is not 3
  Acknowledge,    // identity match of (76, 72, 68) with both flags at 39 and 42, else addressed
  Response,       // queued and deny responses
  SiteIdentity,   // site active and identity match of (36, 40, 44)
  SiteCommand,    // site active and the address at 44 is own or all
  SiteComposite,  // site active and the current channel entry's control channel type is 1
  AllUnitsWord,   // the word at 36 is 0xFFFFFD
};

struct FilterRange {
  uint32_t first, last;
  Rule rule;
};

// Every id not listed here is delivered always.
constexpr FilterRange kFilter[] = {
    {0x00, 0x00, Rule::SiteActive},     {0x02, 0x03, Rule::SiteActive},        {0x04, 0x04, Rule::AddressedOrSecond},
    {0x05, 0x05, Rule::AnswerRequest},  {0x06, 0x06, Rule::AddressedOrSecond}, {0x08, 0x0A, Rule::Addressed},
    {0x10, 0x13, Rule::Never},          {0x14, 0x15, Rule::SiteAddressed},     {0x16, 0x16, Rule::SiteActive},
    {0x19, 0x19, Rule::NotTrunked},     {0x1A, 0x1A, Rule::Addressed},         {0x1D, 0x1F, Rule::AddressedOrSecond},
    {0x20, 0x20, Rule::Acknowledge},    {0x21, 0x21, Rule::Response},          {0x24, 0x24, Rule::Addressed},
    {0x27, 0x27, Rule::Response},       {0x28, 0x28, Rule::SiteAddressed},     {0x2A, 0x2B, Rule::SiteAddressed},
    {0x2C, 0x2C, Rule::SiteIdentity},   {0x2D, 0x2D, Rule::SiteCommand},       {0x2F, 0x2F, Rule::SiteIdentity},
    {0x31, 0x31, Rule::SiteActive},     {0x36, 0x37, Rule::Addressed},         {0x44, 0x45, Rule::Addressed},
    {0x4B, 0x4C, Rule::SiteComposite},  {0x4D, 0x4D, Rule::SiteActive},        {0x9000, 0x9004, Rule::SiteActive},
    {0x9006, 0x9008, Rule::SiteActive}, {0xA422, 0xA422, Rule::AllUnitsWord},
};

constexpr uint32_t kAllUnits = 0xFFFFFF;

Rule RuleOf(uint32_t id) {
  for (const FilterRange& r : kFilter)
    if (id >= r.first && id <= r.last) return r.rule;
  return Rule::Always;
}

bool Trunked() { return cp_SharedStateGet()->NetworkType == 3; }
bool SiteActive() { return Trunked() && trk_SiteIsKnown(); }
bool IsOwnOrAll(uint32_t address) { return address == g.own_unit || address == kAllUnits; }
uint32_t Word(const TrkEvent* e, uint32_t at) { return trk_EventRead(e, at, 4); }
uint32_t Half(const TrkEvent* e, uint32_t at) { return trk_EventRead(e, at, 2); }
uint32_t Byte(const TrkEvent* e, uint32_t at) { return trk_EventRead(e, at, 1); }

bool ResponseDelivered(const TrkEvent* e, uint32_t target) {
  if (!SiteActive()) return false;
  if (target == g.own_unit) return true;
  const uint32_t service = Byte(e, TRK_EV_RESP_SERVICE);
  if (Byte(e, TRK_EV_RESP_INFO_VALID) == 0 || service == 0 || service == 0x27) return g.own_unit == 0;
  const uint32_t info = Word(e, TRK_EV_RESP_INFO);
  return info == kAllUnits || info == g.own_unit || g.own_unit == 0;
}

/// Await-next ///

void AwaitTimeout(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (starts != g.await_starts || g.await_fn == nullptr) return;  // overtaken
  sys_TimerStopIfActive(g.await_timer);
  const TrkEventAwaitFn fn = g.await_fn;
  g.await_fn = nullptr;
  g.await_starts++;
  fn(0);
}

// Timer context: only posts.
void AwaitExpired() {
  void* args = sys_PostCall(TASK_CP, AwaitTimeout, sizeof g.await_starts);
  std::memcpy(args, &g.await_starts, sizeof g.await_starts);
  sys_PostCommit(TASK_CP);
}

/// Reason mapping ///

struct ReasonRow {
  uint8_t first, last;
  uint8_t result;
};
constexpr ReasonRow kReasons[] = {
    {0x02, 0x02, 4},    {0x03, 0x03, 0x18}, {0x05, 0x05, 0x16}, {0x10, 0x11, 0x17}, {0x20, 0x21, 0x13},
    {0x27, 0x27, 0x1C}, {0x2F, 0x2F, 0x18}, {0x30, 0x31, 0x13}, {0x40, 0x42, 0x13}, {0x50, 0x50, 0x18},
    {0x5F, 0x60, 0x17}, {0xF0, 0xF3, 0x17}, {0xFF, 0xFF, 0x17},
};

}  // namespace

uint32_t trk_EventBucketOf(uint32_t id) { return id == TRK_EVENT_ALL ? 8 : ((id >> 3) ^ id) & 7; }

void trk_EventBusInit() {
  if (g.set_up) return;
  kern_MutexInit(&g.lock);
  if (!Lock()) return;
  g.handle_capacity = kGrowBy;
  g.handle_count = 0;
  g.handles = static_cast<HandleEntry*>(sys_Calloc(kGrowBy, sizeof(HandleEntry)));
  for (Bucket& b : g.buckets) b = {static_cast<Subscription**>(sys_Calloc(kGrowBy, sizeof(Subscription*))), kGrowBy, 0};
  g.set_up = true;
  Unlock();
}

void trk_EventPostCopy(void (*fn)(void* args), const TrkEvent* event) {
  void* args = sys_PostCall(TASK_CP, fn, TRK_EVENT_BYTES);
  std::memcpy(args, event->bytes, TRK_EVENT_BYTES);
  sys_PostCommit(TASK_CP);
}

void trk_EventPublish(const TrkEvent* event) { trk_EventPostCopy(trk_EventRunCopy<trk_EventDispatch>, event); }

void trk_EventDispatch(const TrkEvent* event) {
  if (!g.set_up) return;
  if (g.await_fn != nullptr) {
    sys_TimerStopIfActive(g.await_timer);
    const TrkEventAwaitFn fn = g.await_fn;
    g.await_fn = nullptr;
    g.await_starts++;
    fn(1);
  }
  if (!Lock()) return;
  const uint32_t id = trk_EventId(event);
  const uint32_t target = Word(event, TRK_EV_TARGET);
  const uint32_t walk[2] = {trk_EventBucketOf(id), 8};
  for (uint32_t w = 0; w < 2; ++w) {
    const Bucket& b = BucketAt(walk[w]);
    for (uint16_t i = 0; i < b.count; ++i) {
      const Subscription* s = b.items[i];
      if (w == 0 && s->event_id != id) continue;
      if (!g.set_up) continue;
      const HandleEntry h = EntryOf(s->handle);
      if (h.state == 0 || h.state == 2) continue;
      if (h.always == 0 && g.restricted != 0) continue;
      const bool deliver = s->filter != nullptr ? s->filter(target) : trk_EventBuiltInFilter(event);
      if (deliver) s->fn(event);
    }
  }
  Unlock();
}

uint16_t trk_EventHandleAlloc() {
  trk_EventBusInit();
  if (!Lock()) SYS_FATAL(TRK_FATAL_BUS_LOCK, 0);
  uint16_t index = 0;
  while (index < g.handle_count && g.handles[index].state != 0) ++index;
  if (index == g.handle_count) {
    if (g.handle_count == g.handle_capacity) {
      g.handle_capacity = static_cast<uint16_t>(g.handle_capacity + kGrowBy);
      g.handles = Grown(g.handles, g.handle_count, g.handle_capacity);
    }
    g.handle_count++;
  }
  g.handles[index] = {1, 0};
  Unlock();
  return static_cast<uint16_t>(index + 1);
}

bool trk_EventHandleIsValid(uint16_t handle) { return g.set_up && ValidLocked(handle); }

void trk_EventHandleFree(uint16_t handle) {
  if (!g.set_up) {
    log_Error(TRK_LOG_BUS_NOT_SET_UP, HAL_HERE(), 0, handle);
    return;
  }
  if (!Lock()) return;
  if (ValidLocked(handle)) {
    for (uint32_t k = 0; k < TRK_EVENT_BUCKETS; ++k) {
      Bucket& b = BucketAt(k);
      for (uint16_t i = 0; i < b.count;)
        if (b.items[i]->handle == handle)
          RemoveAt(b, i);
        else
          ++i;
    }
    WriteEntry(handle, {0, 0});
  }
  Unlock();
}

bool trk_EventHandleSet(uint16_t handle, bool set_state, uint32_t state, bool set_always, bool always) {
  if (!g.set_up || !Lock()) return false;
  const bool valid = ValidLocked(handle);
  if (valid) {
    HandleEntry e = EntryOf(handle);
    if (set_state) e.state = state;
    if (set_always) e.always = always ? 1 : 0;
    WriteEntry(handle, e);
  }
  Unlock();
  return valid;
}

bool trk_EventHandleDisable(uint16_t handle) { return trk_EventHandleSet(handle, true, 2, false, false); }
bool trk_EventHandleEnable(uint16_t handle) { return trk_EventHandleSet(handle, true, 1, false, false); }
bool trk_EventHandleSetAlwaysDeliver(uint16_t handle, bool always) {
  return trk_EventHandleSet(handle, false, 0, true, always);
}

bool trk_EventSubscribeFiltered(TrkEventFn fn, uint32_t event_id, uint16_t handle, TrkEventFilterFn filter) {
  if (handle == 0) log_Error(TRK_LOG_BUS_HANDLE_ZERO, HAL_HERE(), event_id, 0);
  if (!g.set_up) {
    trk_EventBusInit();
    return false;
  }
  if (!Lock()) return false;
  if (!ValidLocked(handle)) {
    Unlock();
    return false;
  }
  Bucket& b = BucketAt(trk_EventBucketOf(event_id));
  for (uint16_t i = 0; i < b.count; ++i) {
    const Subscription* s = b.items[i];
    if (s->handle == handle && s->event_id == event_id && s->fn == fn) {
      Unlock();
      log_Error(TRK_LOG_BUS_DUPLICATE, HAL_HERE(), event_id, handle);
      return false;
    }
  }
  auto* s = static_cast<Subscription*>(sys_Malloc(sizeof(Subscription)));
  *s = {handle, fn, event_id, filter};
  Append(b, s);
  Unlock();
  return true;
}

bool trk_EventSubscribe(TrkEventFn fn, uint32_t event_id, uint16_t handle) {
  return trk_EventSubscribeFiltered(fn, event_id, handle, nullptr);
}

bool trk_EventUnsubscribe(uint32_t event_id, uint16_t handle) {
  if (handle == 0) log_Error(TRK_LOG_BUS_HANDLE_ZERO, HAL_HERE(), event_id, 0);
  if (!g.set_up) {
    log_Error(TRK_LOG_BUS_NOT_SET_UP, HAL_HERE(), event_id, handle);
    return false;
  }
  if (!Lock()) return false;
  bool removed = false;
  Bucket& b = BucketAt(trk_EventBucketOf(event_id));
  for (uint16_t i = 0; i < b.count;) {
    if (b.items[i]->handle == handle && b.items[i]->event_id == event_id) {
      RemoveAt(b, i);
      removed = true;
    } else {
      ++i;
    }
  }
  Unlock();
  return removed;
}

void trk_EventSetRestricted(bool restricted) { g.restricted = restricted ? 1 : 0; }
void trk_EventSetOwnUnitId(uint32_t unit) { g.own_unit = unit & kAllUnits; }
void trk_EventSetOwnSuid(uint32_t wacn, uint16_t system, uint32_t unit) {
  g.suid_wacn = wacn;
  g.suid_system = system;
  g.suid_unit = unit;
}

bool trk_EventMatchOwnSuid(uint32_t wacn, uint32_t system, uint32_t unit) {
  return (wacn == 0 || wacn == g.suid_wacn) && (system == 0 || system == g.suid_system) &&
         (unit == kAllUnits || unit == g.suid_unit);
}

bool trk_EventBuiltInFilter(const TrkEvent* e) {
  const uint32_t target = Word(e, TRK_EV_TARGET);
  const bool addressed = IsOwnOrAll(target);
  switch (RuleOf(trk_EventId(e))) {
    case Rule::Always:
      return true;
    case Rule::SiteActive:
      return SiteActive();
    case Rule::Never:
      return false;
    case Rule::Addressed:
      return addressed;
    case Rule::AddressedOrSecond:
      return addressed || IsOwnOrAll(Word(e, TRK_EV_SECOND_ADDRESS));
    case Rule::AnswerRequest:
      return addressed ||
             trk_EventMatchOwnSuid(Word(e, TRK_EV_SRC_WACN), Half(e, TRK_EV_SRC_SYSTEM), Word(e, TRK_EV_SRC_UNIT));
    case Rule::SiteAddressed:
      return SiteActive() && addressed;
    case Rule::NotTrunked:
      return !Trunked();
    case Rule::Acknowledge:
      if (Byte(e, TRK_EV_RESP_INFO_VALID) != 0 && Byte(e, TRK_EV_ACK_EXTENDED) != 0)
        return trk_EventMatchOwnSuid(Word(e, TRK_EV_ACK_WACN), Half(e, TRK_EV_ACK_SYSTEM), Word(e, TRK_EV_ACK_UNIT));
      return addressed;
    case Rule::Response:
      return ResponseDelivered(e, target);
    case Rule::SiteIdentity:
      return SiteActive() &&
             trk_EventMatchOwnSuid(Word(e, TRK_EV_REG_WACN), Half(e, TRK_EV_REG_SYSTEM), Word(e, TRK_EV_REG_UNIT));
    case Rule::SiteCommand:
      return SiteActive() && IsOwnOrAll(Word(e, TRK_EV_REG_UNIT));
    case Rule::SiteComposite:
      return SiteActive() && trk_GetEntryCchType(trk_CurrentChannelEntry()) == 1;
    case Rule::AllUnitsWord:
      return Word(e, TRK_EV_PAYLOAD) == 0xFFFFFD;
  }
  return false;
}

void trk_EventAwaitNext(uint32_t ms, TrkEventAwaitFn fn) {
  g.await_starts++;
  if (ms == 0 || fn == nullptr) {
    sys_TimerStopIfActive(g.await_timer);
    g.await_fn = nullptr;
    return;
  }
  (void)sys_TimerEnsureFn(&g.await_timer, AwaitExpired);
  sys_TimerStopIfActive(g.await_timer);
  g.await_fn = fn;
  sys_TimerStart(g.await_timer, ms);
}

void trk_EventMapReason(uint32_t reason, uint32_t* result, uint32_t* result_class) {
  *result_class = 1;
  *result = 5;
  for (const ReasonRow& r : kReasons) {
    if (reason >= r.first && reason <= r.last) {
      *result_class = 7;
      *result = r.result;
      return;
    }
  }
}

uint32_t trk_EventBusTestBucket(uint32_t bucket, TrkEventSubscriptionView* out, uint32_t max, uint32_t* capacity) {
  if (!g.set_up || bucket >= TRK_EVENT_BUCKETS) return 0;
  const Bucket& b = g.buckets[bucket];
  if (capacity != nullptr) *capacity = b.capacity;
  uint32_t n = 0;
  for (; n < b.count && n < max; ++n)
    out[n] = {b.items[n]->handle, b.items[n]->fn, b.items[n]->event_id, b.items[n]->filter};
  return b.count;
}

uint32_t trk_EventBusTestIdsOf(uint16_t handle, uint32_t* out, uint32_t max) {
  if (!g.set_up) return 0;
  uint32_t n = 0;
  for (const Bucket& b : g.buckets)
    for (uint16_t i = 0; i < b.count; ++i)
      if (b.items[i]->handle == handle && n < max) out[n++] = b.items[i]->event_id;
  return n;
}

void trk_EventBusPowerUp() { g = Bus{}; }
void trk_EventBusTestPowerUp() { trk_EventBusPowerUp(); }
