// What the call request manager and the activity stack call of the request
// slots and the PERS blocking condition. Not built yet:
// stand-ins with their final names (marked PLACEHOLDER) that record their
// calls in call_RequestFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/call_pending.h"     // call_IsCallPending, built
#include "calls/session_machine.h"  // the session state machine, built
#include "calls/service_requests.h"  // call_CancelServiceRequests, built

// Request slots.
// The last request slot to the CP task was released: the call request
// manager's current request handling and the session machines.
void call_RequestSlotsIdle();
void call_SessionRequestSlotsIdle();

// PERS blocking condition (0 when not set).
uint8_t call_IsBlockingCondition();

struct CallRequestFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint8_t blocking;
};
CallRequestFake* call_RequestFake();
void call_RequestStandinsTestReset();
