// What the registration and affiliation machine asks of trunking Parts not
// built yet, and the record of calls ("name args") the registration tests
// tap into: trk_RegistrationStandinsFake. The site events' status reports
// and report timer are trunking/site_events.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_channel_context.h"  // Sgid

/// Control channel hunt controller ///

// The outcome, de-registration end, identity change and roam request.
#include "trunking/hunt_controller.h"

// The trunked channel table's acquisition records and the roaming system
// list's class and registration option of a system.
#include "trunking/channel_table.h"
#include "trunking/roaming_list.h"

struct TrkRegistrationStandinsFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
TrkRegistrationStandinsFake* trk_RegistrationStandinsFake();
void trk_RegistrationStandinsTestReset();
