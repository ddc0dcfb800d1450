// PERS task services that the start-up, the routing and the dispatch tables
// call: the request slots and the small services (their own headers,
// included here for the rows that name them), and the radio unit monitor's
// hand-off of its transmitter request to the call services.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "pers/core/pers_startup.h"  // pers_SetModeLogicState
#include "calls/arbiter/activity_arbiter.h"  // ServiceRequest
#include "pers/status/request_gate.h"  // the request slot answers the dispatch rows name
#include "pers/status/small_services.h"  // the small services the dispatch rows name

// The call services take the 12-byte arbiter event of an individual radio
// unit monitor: the activity arbiter offers it to every service handler but
// the monitor's own (which is enabled while the monitor runs and would take
// the monitor's own request as a reason to give way). Nobody taking it
// answers {2, service}: the transmitter is free.
void pers_RadioUnitMonitorHandOff(const ServiceRequest* event);
