// Over-the-air programming services the PERS task's dispatch calls, and the
// record of those calls the tests read. The PERS start-up's update queries
// are in operation_requests.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "otap/otap_entity.h"

// Test support: the entries other subsystems call are recorded as they are
// called ("name args", a message by its id in hex): otap_EntityStartPost,
// otap_UserOperationRequest "<kind>", otap_BearerUpPost "<id hex> <kind>
// <mtu> <rate> <metric> <profile>", otap_BearerDownPost "<id hex>".
struct OtapPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
OtapPersFake* otap_PersFake();
void otap_PersFakeReset();
void otap_RecordNotice(const std::string& call);
