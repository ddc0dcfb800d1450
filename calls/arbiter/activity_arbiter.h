// The priority activity arbiter and the service handler table.
//
// Arbiter: the services that need the radio's single foreground activity
// (trunked activity rows, the network scan, the inbound request queue, the
// emergency alarm cycle) each own an ArbiterClient and ask for the activity
// with a priority. The highest priority wins; a holder is asked to yield
// (preempt) when a higher priority arrives and must release within 6000 ms,
// else the radio stops. Waiting clients are told they are not granted
// (ended) and are granted later without asking again.
//
// The arbiter runs on the PERS task as a 3-state cell machine:
//   state \ event   0 request   1 preempt   2 re-evaluate   3 nothing
//   0 Idle          Select      F           -               F
//   1 Select        Select      Preempt     Select          Idle
//   2 Preempt       -           F           Select          F
// F stops the radio through call_ArbiterFsmFatal (state, or -1 before the
// first request started the machine, and the last event; the last-event word
// reads 5 between dispatches). Select marks the arbiter busy and tells the
// path event listeners 32; Idle clears it and tells them 31.
//
// Service handler table: services 0..2 (the alert slots, emergency mode)
// are routed to the enabled handler of highest rank whose mask covers the
// service; the table's users add their handlers with the mask all ones.
// Callers that post an arbiter acquire or release event name these
// call_ArbiterRequestService ({call-back, service, tag}) and
// call_ArbiterWithdrawService.
//
// Ownership: every ArbiterClient is the client's (static or in a block the
// client never frees while registered); the arbiter keeps a pointer to it and
// writes its slot. The entry and handler tables are heap blocks of the
// arbiter, grown by 5 entries and never shrunk. A ServiceRequest is copied
// at the call.
//
// Tasks: every entry but call_ArbiterClientInit, the handler table's
// add/enable/disable (PERS task callers) and the queries posts a deferred
// call to the PERS task and returns at once. Client call-backs run on the
// PERS task.
#pragma once

#include <cstdint>

constexpr uint8_t ARBITER_NO_SLOT = 255;
constexpr uint32_t ARBITER_PREEMPT_MS = 6000;
constexpr uint32_t ARBITER_GROWTH = 5;          // entries added when a table is full
constexpr uint32_t ARBITER_SERVICES = 3;        // service numbers 0..2
constexpr uint32_t ARBITER_PATH_EVENT_BUSY = 32;  // told at the first selection
constexpr uint32_t ARBITER_PATH_EVENT_IDLE = 31;  // told back in Idle
constexpr uint32_t ARBITER_SERVICE_REFUSED = 2;   // the completion value when no handler takes a service

// The record with which a service takes part, owned by the client. Each
// call-back gets the client's tag: granted, preempt (a higher priority wants
// the activity: release it), ended (a request was not granted; it stays
// waiting and may be granted later). slot: the arbiter's entry, 255 while
// not registered (written by the arbiter).
struct ArbiterClient {
  void (*granted)(uint32_t tag);
  void (*preempt)(uint32_t tag);
  void (*ended)(uint32_t tag);
  uint32_t tag;
  uint8_t slot;
};

// What a service requester hears: {u32 value, u32 slot number}. Values:
// 1 timed out, 2 no handler accepted it (from the arbiter), 3 withdrawn,
// 5 the activity ended; the network scan's slots also hear 0, 2 and 4.
struct ServiceResult {
  uint32_t value;
  uint32_t slot;
};
using ServiceResultFn = void (*)(const ServiceResult* result);

// A service requester: its call-back, its slot (service) number 0..2 and its
// tag. A ServiceRequest posted to the arbiter has the same form (completion,
// service, one byte).
struct ServiceSlot {
  ServiceResultFn callback;
  uint32_t slot;
  uint8_t tag;
};
using ServiceRequest = ServiceSlot;

// A handler of the service table: called with the request, its argument and
// on 1 (take the service) or 0 (the service was withdrawn).
using ArbiterServiceHandlerFn = void (*)(const ServiceRequest* request, uint32_t arg, uint32_t on);

enum : uint32_t {
  ARBITER_FATAL_CALLBACK = 0x2240,  // a null call-back or a registered client's slot not 255 (slot, 0)
  ARBITER_FATAL_TABLE = 0x2241,     // the entry table would pass 255 entries (count, 0)
  ARBITER_FATAL_PRIORITY = 0x2242,  // a request with priority 0 (slot, tag)
  ARBITER_FATAL_HANDLER = 0x2243,   // a null handler, an index beyond the table or without a function (index, value)
  ARBITER_FATAL_SERVICE = 0x2244,   // a service number above 2 or a null completion (service, 0)
  ARBITER_FATAL_WITHDRAWN = 0x2245, // the record a withdrawn handler got was used (service, 0)
};

// Fills the record (slot 255) and registers it on the caller's task; every
// call-back must be non-null (fatal).
void call_ArbiterClientInit(ArbiterClient* client, void (*granted)(uint32_t), void (*preempt)(uint32_t),
                            void (*ended)(uint32_t), uint32_t tag);
// Posting entries (any task). A request enters the client with the priority
// (0 is fatal) and decides again; the tagged form also sets the tag. Release
// clears the client's request and decides again when it was the winner;
// re-evaluation decides again when the client is the winner; done also
// unregisters the client (slot 255) and then calls fn(tag) when fn is given.
// Release, re-evaluation and done do nothing before the first request.
void call_ArbiterRequest(ArbiterClient* client, uint32_t priority);
void call_ArbiterRequestTagged(ArbiterClient* client, uint32_t priority, uint32_t tag);
void call_ArbiterRelease(ArbiterClient* client);
void call_ArbiterReevaluate(ArbiterClient* client);
// Without a client (the channel context's channel change): the arbiter
// decides again once started; nothing before the first request.
void call_ArbiterReevaluate();
void call_ArbiterClientDone(ArbiterClient* client, void (*fn)(uint32_t tag));

// Queries (any task).
uint32_t call_ArbiterWinnerPriority();  // 0 when none
uint32_t call_ArbiterBestPriority();    // the highest requested priority, 0 when none
bool call_ArbiterIsWinner(const ArbiterClient* client);
uint8_t call_ArbiterCandidate();        // the entry waiting for a yield, 255 when none

// Stops the radio with the machine's state (-1 before its start) and last event.
[[noreturn]] void call_ArbiterFsmFatal();

// Service handler table (PERS task). Add returns the index; a null fn is
// fatal. Enable with 0, or on an index without a handler, is fatal.
uint32_t call_ArbiterAddHandler(ArbiterServiceHandlerFn fn, uint32_t arg, uint32_t mask);
void call_ArbiterEnableHandler(uint32_t index, uint32_t value);
void call_ArbiterDisableHandler(uint32_t index);
// Posting entries (any task): the request is copied; a service nobody takes
// is answered through its completion with {2, service}.
void call_ArbiterRequestService(const ServiceRequest* request);
// The same, never offered to the given handler (a requester that holds a
// handler of its own and must not be handed its own request).
void call_ArbiterRequestServiceExcept(const ServiceRequest* request, uint32_t handler);
void call_ArbiterWithdrawService(const uint32_t* service);

// Tests.
struct ArbiterEntryView {
  uint8_t pending;
  uint32_t state;  // 0 none, 1 granted, 2 waiting, 3 asked to yield
  uint32_t priority;
  uint32_t grant_priority;
  const ArbiterClient* client;
};
struct ArbiterView {
  uint32_t count;       // entries in the table
  uint8_t winner;       // 255 none
  uint8_t candidate;    // 255 none
  bool busy;
  bool started;
  int32_t state;        // -1 before the start
  uint32_t last_event;
  bool timer_running;
  uint32_t stale_expiries;
  uint32_t handlers;    // entries of the handler table
  int32_t service_map[ARBITER_SERVICES];
};
ArbiterView call_ArbiterTestView();
ArbiterEntryView call_ArbiterTestEntry(uint8_t index);
// The handler table's entry: {enable, arg, mask}; {0, 0, 0} beyond the table.
struct ArbiterHandlerView {
  uint32_t enable;
  uint32_t arg;
  uint32_t mask;
};
ArbiterHandlerView call_ArbiterTestHandler(uint32_t index);
// Forgets the tables and the machine (the clients still registered get slot
// 255) and puts the arbiter's own post back. Run before the heap is reset
// under the tables.
void call_ArbiterTestReset();

// What a posting entry hands to the PERS task: which entry, its client (null
// for the service entries and the re-evaluation without a client) and its
// arguments; the fields an entry does not have are zero.
enum class ArbiterPostingKind : uint8_t {
  kRequest,               // client, priority
  kRequestTagged,         // client, priority, tag
  kRelease,               // client
  kReevaluate,            // client
  kReevaluateAll,         // none
  kClientDone,            // client, done
  kRequestService,        // request, service (the request's slot)
  kRequestServiceExcept,  // request, handler, service (the request's slot)
  kWithdrawService,       // service
};
struct ArbiterPosting {
  ArbiterPostingKind kind;
  ArbiterClient* client;
  uint32_t priority;
  uint32_t tag;
  void (*done)(uint32_t tag);
  ServiceRequest request;  // copied again by the post
  uint32_t handler;
  uint32_t service;
};
// The posting entries' way to the PERS task, as they reach it: at start-up
// the arbiter's own post (call_ArbiterPostOwn: a deferred call that runs the
// entry on the PERS task); a test that plays the arbiter, or watches what
// its users ask, puts its own here (null, or the arbiter's reset: the own
// again); the post in place before is returned. The posting stays the
// caller's.
using ArbiterPostFn = void (*)(const ArbiterPosting& posting);
ArbiterPostFn call_ArbiterPostOwn();
ArbiterPostFn call_ArbiterPostTestSet(ArbiterPostFn post);
