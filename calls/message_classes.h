// The class-3 and class-4 message services and the deferred-request machine
// of the service request arbiter: each runs one request and ends with
// 0x1402 for its class (5 for the deferred machine; 20 bytes: 8 class, 12
// result). Where the network's options allow it, each has the radio send its
// automatic status: it queues the automatic status transfer for its service
// (3, 4 or 5) with the data path's coordinator and waits for the transmit
// result the arbiter routes to it.
//
// Result mapping at every end: transmit result 0 stays 0, 2 stays 2, any
// other becomes 1; written to the request's result word and carried in
// 0x1402.
//
// Class-3 service (message kinds 4 and 5): 0 idle, 1 running, 2 ending after
// preemption, 3 done (passed through at the end: the next request finds it
// idle). Class-4 service (kinds 2 and 3): 0 idle, 1 started, 2 presenting, 3
// ending after preemption. Events a state does not take are logged (lines
// 443 and 555: state, event code).
//
// Deferred-request machine: a cell-coded machine (core/state_machine.h) of 4
// states x 4 events, started on first use; its invalid cells log line 186,
// its fatal cells stop the radio:
//   state \ event   0 hold   1 result   2 cancel   3 ended
//   0 idle          1        log        log        fatal
//   1 presenting    log      3          2          fatal
//   2 cancelling    log      3          log        fatal
//   3 ending        fatal    fatal      fatal      0
// It holds the request in the arbiter's deferred slot; ending sends 0x1402
// class 5 and then event 3.
//
// Ownership: the requests stay the arbiter's (its slots).
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/service_requests.h"
#include "core/state_machine.h"

void call_MessageClassesInit();
// The class-3 and class-4 services (serviceClass 3 or 4): start with the
// request of the arbiter's slot, pre-emption by a newer request of the class,
// cancel, and a routed transmit result (0 done, 2 cancelled, 1 failed).
void call_ClassServiceStart(uint32_t serviceClass, ServiceRequestRecord* request);
void call_ClassServicePreempt(uint32_t serviceClass);
void call_ClassServiceCancel(uint32_t serviceClass);
void call_ClassServiceResult(uint32_t serviceClass, uint32_t result);
uint32_t call_ClassServiceState(uint32_t serviceClass);
// The presentation step of the class-4 service.
void call_Class4Present();
// The deferred-request machine: 0 hold (the request is in the arbiter's
// deferred slot), 2 cancel; a routed transmit result sets its result word
// and sends event 1.
enum : uint32_t {
  MSG_DEFERRED_HOLD = 0,
  MSG_DEFERRED_RESULT = 1,
  MSG_DEFERRED_CANCEL = 2,
  MSG_DEFERRED_ENDED = 3,
};
void call_DeferredEvent(uint32_t event);
void call_DeferredResult(uint32_t result);
uint32_t call_DeferredState();
const SmCellDef& call_DeferredDef();
// The result mapping of all three.
uint32_t call_MapTransmitResult(uint32_t result);

enum : uint32_t {
  MSG_CLASS3_LOG_EVENT = 443,
  MSG_CLASS4_LOG_EVENT = 555,
  MSG_DEFERRED_LOG_EVENT = 186,
  MSG_DEFERRED_LOG_MISSING = 254,  // the presenting state found no held request (0, 0)
};
// Event codes of the class services' logs.
enum : uint32_t {
  MSG_CLASS_EV_START = 1,
  MSG_CLASS_EV_PREEMPT = 2,
  MSG_CLASS_EV_RESULT = 3,
  MSG_CLASS_EV_PRESENT = 4,
};

// Test support: every service idle, the deferred machine not started.
void call_MessageClassesTestReset();

// The entries above as the arbiter reaches them: at start-up the services'
// own (call_MessageClassEntriesOwn); a test of the arbiter that plays the
// services itself puts its own table here (null: the services' own again);
// the table in place before is returned.
struct MessageClassEntries {
  void (*init)();                                                      // call_MessageClassesInit
  void (*start)(uint32_t serviceClass, ServiceRequestRecord* request);  // call_ClassServiceStart
  void (*preempt)(uint32_t serviceClass);
  void (*cancel)(uint32_t serviceClass);
  void (*result)(uint32_t serviceClass, uint32_t result);
  void (*deferredEvent)(uint32_t event);
  void (*deferredResult)(uint32_t result);
};
const MessageClassEntries* call_MessageClassEntriesOwn();
const MessageClassEntries* call_MessageClassEntriesTestSet(const MessageClassEntries* entries);
