// The recording log the session machine's test mode writes the call request
// manager's calls to (call_RequestFake). The request slots' idle hand-over is
// the call request manager's, the blocking condition the PERS request
// dispatch's, and the call features are calls/call_features.h.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/call_pending.h"     // call_IsCallPending, built
#include "calls/session_machine.h"  // the session state machine, built
#include "calls/service_requests.h"  // call_CancelServiceRequests, built

struct CallRequestFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallRequestFake* call_RequestFake();
void call_RequestStandinsTestReset();
