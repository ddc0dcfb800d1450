// What the alert service uses of the service requests that is not built
// yet: the direct service request. A stand-in with its final name (marked
// PLACEHOLDER) that records its calls in call_AlertFake. The direct service request calls its completion at once
// with {kind 0, code 0, node, port} unless a test holds it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/service_request_standins.h"  // CallServiceDone

// Starts a direct service request on the channel; its completion gets the
// 20-byte result {kind, code, node, port}.
void call_ServiceRequestD(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b);

struct CallAlertFake {
  std::vector<std::string> calls;  // "name args"
  std::vector<std::string>* log;   // when set, the calls also go here
  bool holdServiceRequest;         // keep the direct request open
};
CallAlertFake* call_AlertFake();
void call_AlertStandinsTestReset();
