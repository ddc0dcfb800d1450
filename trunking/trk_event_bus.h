// The trunking event bus: carries every decoded trunking event (TrkEvent,
// trunking/trk_event.h) from the P25 link to the modules that subscribe to
// its id.
//
// Model. Subscribers hold a handle (1-based; entry h - 1 of a growable
// table, state 0 free, 1 enabled, 2 disabled, and an always-deliver flag).
// A subscription {handle, callback, event id, optional filter} lives in one
// of nine buckets: 0xFFFF ("every event") in bucket 8, any other id in
// ((id >> 3) ^ id) & 7. Buckets are arrays of capacity 2 growing by 2;
// removal closes the gap, so a bucket keeps its subscriptions in the order
// they were made. A freed handle number is handed out again by the next
// allocation.
//
// Delivery. trk_EventPublish (any task) posts a copy of the 92 bytes to the
// CP task; the caller's record may be reused at once. On the CP task the
// event's own bucket is walked first (subscriptions of that id), then
// bucket 8. A subscription with a filter is delivered when its filter
// accepts the event's target address; one without gets the built-in filter
// (addressing, own identity, "site active": NetworkType 3 and the current
// site known). While the restricted flag is set only handles with
// always-deliver receive events.
//
// Lock. One non-recursive kernel mutex guards the handle table and the
// buckets; it is held while the callbacks run, so a callback must not
// subscribe, unsubscribe, allocate, free, enable, disable or set
// always-deliver (the kernel stops the radio with its recursive-lock fatal).
// Publishing and the restricted/own-identity setters take no lock.
//
// The bus owns its subscription blocks and arrays (heap); it is set up by
// the first handle allocation or subscription and lives for the life of
// the radio.
#pragma once

#include <cstdint>

#include "trunking/trk_event.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

// Receives the event's target address; true delivers.
using TrkEventFilterFn = bool (*)(uint32_t target);
// 1 when an event arrived, 0 when the time ran out.
using TrkEventAwaitFn = void (*)(uint32_t arrived);

constexpr uint32_t TRK_EVENT_ALL = 0xFFFF;
constexpr uint32_t TRK_EVENT_BUCKETS = 9;

// Log line codes (log_Error aux words in brackets).
enum : uint32_t {
  TRK_LOG_BUS_HANDLE_ZERO = 7040,  // subscribe or unsubscribe with handle 0 (event id, 0)
  TRK_LOG_BUS_NOT_SET_UP = 7041,   // unsubscribe or free before the bus is set up (event id, handle)
  TRK_LOG_BUS_DUPLICATE = 7042,    // the same (handle, id, callback) again (event id, handle)
};

// Fatal stops (info1, info2).
enum : uint32_t {
  TRK_FATAL_BUS_LOCK = 0x7B05,    // the bus lock could not be taken by a handle allocation (0, 0)
  TRK_FATAL_BUS_BUCKET = 0x7B06,  // a bucket without its array (bucket, 0)
  TRK_FATAL_BUS_HANDLE = 0x7B07,  // a handle entry written past the table (handle, count)
};

void trk_EventBusInit();
void trk_EventPublish(const TrkEvent* event);
// Posts fn to the CP task with a copy of the 92 bytes as its argument block.
void trk_EventPostCopy(void (*fn)(void* args), const TrkEvent* event);

// A subscriber callback for handlers that run on a copy of the event in a
// deferred call of their own (the bus calls back under its lock; the
// handler then runs without it): trk_EventSubscribe(trk_EventDeferToCp<H>, ...).
template <void (*Handler)(const TrkEvent*)>
void trk_EventRunCopy(void* args) {
  TrkEvent e;
  for (uint32_t i = 0; i < TRK_EVENT_BYTES; ++i) e.bytes[i] = static_cast<const uint8_t*>(args)[i];
  Handler(&e);
}
template <void (*Handler)(const TrkEvent*)>
void trk_EventDeferToCp(const TrkEvent* event) {
  trk_EventPostCopy(trk_EventRunCopy<Handler>, event);
}
void trk_EventDispatch(const TrkEvent* event);  // CP task

void trk_EventHandleFree(uint16_t handle);
bool trk_EventHandleIsValid(uint16_t handle);
bool trk_EventHandleDisable(uint16_t handle);
bool trk_EventHandleEnable(uint16_t handle);
bool trk_EventHandleSetAlwaysDeliver(uint16_t handle, bool always);
bool trk_EventHandleSet(uint16_t handle, bool set_state, uint32_t state, bool set_always, bool always);

bool trk_EventSubscribeFiltered(TrkEventFn fn, uint32_t event_id, uint16_t handle, TrkEventFilterFn filter);
bool trk_EventUnsubscribe(uint32_t event_id, uint16_t handle);

void trk_EventSetRestricted(bool restricted);
void trk_EventSetOwnUnitId(uint32_t unit);
void trk_EventSetOwnSuid(uint32_t wacn, uint16_t system, uint32_t unit);
// (WACN, System, unit) names this radio: WACN 0 or own, System 0 or own, unit
// 0xFFFFFF or own.
bool trk_EventMatchOwnSuid(uint32_t wacn, uint32_t system, uint32_t unit);
// True when the built-in filter delivers the event (the table beside the code).
bool trk_EventBuiltInFilter(const TrkEvent* event);

// Calls fn(1) before the next event is delivered, or fn(0) on the CP task
// when ms pass first; a new arm replaces a pending one; ms 0 or a null fn
// cancels without a call.
void trk_EventAwaitNext(uint32_t ms, TrkEventAwaitFn fn);

// A deny or queue reason code as a call result: class 7 and the result of
// the table, or {1, 5} for any other code.
void trk_EventMapReason(uint32_t reason, uint32_t* result, uint32_t* result_class);

uint32_t trk_EventBucketOf(uint32_t event_id);

// Test support: a bucket's subscriptions in order and its capacity, a
// handle's entry, and the power-up state (forgets what the previous machine
// held without freeing it: its heap went with it).
struct TrkEventSubscriptionView {
  uint16_t handle;
  TrkEventFn fn;
  uint32_t event_id;
  TrkEventFilterFn filter;
};
uint32_t trk_EventBusTestBucket(uint32_t bucket, TrkEventSubscriptionView* out, uint32_t max, uint32_t* capacity);
// Event ids subscribed by a handle, in bucket order (0..8), at most max.
uint32_t trk_EventBusTestIdsOf(uint16_t handle, uint32_t* out, uint32_t max);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_EventBusPowerUp();
void trk_EventBusTestPowerUp();
