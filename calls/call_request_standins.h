// What the call request manager and the activity stack call of the call
// features. Not built yet:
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

// Call features.
void call_ResetCallFeatures();
void call_FeatureStateReset();  // the same reset
void call_ChangeTimer(uint16_t channel, uint32_t form);
uint8_t call_IsHeldChannel(uint16_t channel);

struct CallRequestFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint8_t held_channel;
};
CallRequestFake* call_RequestFake();
void call_RequestStandinsTestReset();
