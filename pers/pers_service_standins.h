// PERS task services that the start-up, the routing and the dispatch tables
// call but that are not built yet: the request slots, the small services
// not started here, the location, data and call services of the task.
// Stand-ins with their final names; those the
// dispatch rows reach record their calls in pers_ServiceFake and answer from
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "calls/arbiter/activity_arbiter.h"  // ServiceRequest
#include "pers/status/request_gate.h"  // the request slot answers the dispatch rows name
#include "pers/status/small_services.h"  // the small services the dispatch rows name

// The service-request error reply to a requester (node, port, code, reason).
void pers_SendServiceError(uint8_t node, uint8_t port, uint32_t code, uint32_t reason);
// The PERS mode logic told whether the service request holds the radio (1)
// or not (0).
void pers_SetModeLogicState(uint32_t state);
// The call services take the 12-byte arbiter event of an individual radio
// unit monitor: the stand-in answers its call-back with {monitor_answer,
// service} at once (2: granted), or keeps it with monitor_hold.
void pers_RadioUnitMonitorHandOff(const ServiceRequest* event);
// Switches the exclusive-mode indications on (1) or off (0); the call
// services set them at every network change.
void pers_SetExclusiveIndications(uint32_t on);

struct PersTaskServicesFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  uint32_t monitor_answer = 2;    // pers_RadioUnitMonitorHandOff's answer
  bool monitor_hold;              // keep the event instead of answering
  ServiceRequest monitor_event;   // the kept event
};
PersTaskServicesFake* pers_TaskServicesFake();
void pers_TaskServicesTestReset();
