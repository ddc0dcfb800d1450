// What the alert service uses of the call request manager and the message
// service that is not built yet: the message service's claim and back-off,
// the manager's call-end mark and inhibit hooks, the direct service request
// and the current request's channel sub-type. Stand-ins with their final
// names (marked PLACEHOLDER) that record their calls in call_AlertFake and
// answer from it. The direct service request calls its completion at once
// with {kind 0, code 0, node, port} unless a test holds it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/service_request_standins.h"  // CallServiceDone

// True when the message service is ready and ran a step (the stand-in: false).
bool call_MsgServiceClaim();
void call_MsgServiceBackoff(uint32_t arg);
void call_MarkAlertCallEnd();
void call_AlertInhibitOn();
void call_AlertInhibitOff();
// Starts a direct service request on the channel; its completion gets the
// 20-byte result {kind, code, node, port}.
void call_ServiceRequestD(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b);
// The raw sub-type of the current request's channel; 7 without a request.
uint32_t call_CurrentChannelSubtype();

struct CallAlertFake {
  std::vector<std::string> calls;  // "name args"
  std::vector<std::string>* log;   // when set, the calls also go here
  bool claim;                      // call_MsgServiceClaim
  bool holdServiceRequest;         // keep the direct request open
  uint32_t channelSubtype = 7;     // call_CurrentChannelSubtype
};
CallAlertFake* call_AlertFake();
void call_AlertStandinsTestReset();
