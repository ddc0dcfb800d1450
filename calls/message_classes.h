// The class-3 and class-4 message services and the deferred-request machine
// of the service request arbiter: each runs one request and ends with
// 0x1402 for its class (5 for the deferred machine).
//
// Not built yet: stand-ins with their final names (marked PLACEHOLDER) that
// record their calls in call_MessageClassesFake (every service idle).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/service_requests.h"

void call_MessageClassesInit();
// The class-3 and class-4 services (serviceClass 3 or 4): start with the
// request of the arbiter's slot, pre-emption by a newer request of the class,
// cancel, and a routed transmit result (0 done, 2 cancelled, 1 failed).
void call_ClassServiceStart(uint32_t serviceClass, ServiceRequestRecord* request);
void call_ClassServicePreempt(uint32_t serviceClass);
void call_ClassServiceCancel(uint32_t serviceClass);
void call_ClassServiceResult(uint32_t serviceClass, uint32_t result);
// The deferred-request machine: 0 hold (the request is in the arbiter's
// deferred slot), 2 cancel; a routed transmit result sets its result word
// and sends event 1.
enum : uint32_t {
  MSG_DEFERRED_HOLD = 0,
  MSG_DEFERRED_RESULT = 1,
  MSG_DEFERRED_CANCEL = 2,
};
void call_DeferredEvent(uint32_t event);
void call_DeferredResult(uint32_t result);

struct MessageClassesFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
MessageClassesFake* call_MessageClassesFake();
void call_MessageClassesTestReset();
