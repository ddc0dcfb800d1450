// PERS task services that the start-up, the routing and the dispatch tables
// call: the request slots and the small services (their own headers,
// included here for the rows that name them), and the radio unit monitor's
// hand-off, not built yet: a stand-in with its final name (marked
// PLACEHOLDER) that records its calls in pers_TaskServicesFake and answers
// from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "pers/core/pers_startup.h"  // pers_SetModeLogicState
#include "calls/arbiter/activity_arbiter.h"  // ServiceRequest
#include "pers/status/request_gate.h"  // the request slot answers the dispatch rows name
#include "pers/status/small_services.h"  // the small services the dispatch rows name

// The call services take the 12-byte arbiter event of an individual radio
// unit monitor: the stand-in answers its call-back with {monitor_answer,
// service} at once (2: granted), or keeps it with monitor_hold.
void pers_RadioUnitMonitorHandOff(const ServiceRequest* event);

struct PersTaskServicesFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  uint32_t monitor_answer = 2;    // pers_RadioUnitMonitorHandOff's answer
  bool monitor_hold;              // keep the event instead of answering
  ServiceRequest monitor_event;   // the kept event
};
PersTaskServicesFake* pers_TaskServicesFake();
void pers_TaskServicesTestReset();
