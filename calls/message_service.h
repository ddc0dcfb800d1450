// The message service machine (class 2 of the service request arbiter): it
// presents a received status or short message and ends with 0x1402 class 2.
// Also the display test of a received message that the class-3, class-4
// and deferred services share.
//
// Not built yet: stand-ins with their final names (marked PLACEHOLDER) that
// record their calls in call_MessageServiceFake and answer from it (the
// machine idle in state 0, the display test refused).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/service_requests.h"

void call_MessageServiceInit();
// Starts the machine with the arbiter's class-2 request (it stays in the
// arbiter's class-2 slot).
void call_MessageServiceSubmit(ServiceRequestRecord* request);
// The cancel event: flag 1 or 2.
void call_MessageServiceCancel(uint32_t flag);
bool call_MessageServiceBusy();
// True in the finishing state (12), where a newer request may replace it.
bool call_MessageServiceFinishing();
// A routed transmit result: the PERS message id 0x1404, 0x1405 or 0x1406.
void call_MessageServiceResult(uint16_t id);
// Request control 0: the answer step in state 2 or the close step in 12.
void call_MessageServiceContinue();
// The display options of the destination allow the message (84-byte payload).
bool call_MessageDisplayAllowed(uint16_t channel, const uint8_t* payload);

struct MessageServiceFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  bool busy;
  bool finishing;
  bool display_allowed;
};
MessageServiceFake* call_MessageServiceFake();
void call_MessageServiceTestReset();
