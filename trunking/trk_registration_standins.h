// What the registration and affiliation machine and the registration records
// ask of trunking Parts not built yet: the site events' status reports and
// report timer. Stand-ins with their final names (marked PLACEHOLDER) that
// record their calls ("name args") in trk_RegistrationStandinsFake.
//
// The site events' operations run on the PERS task.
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

/// Site events and trunked status ///

void trk_SendRegistrationStatus();
void trk_SendTrunkedStatus();
// Restarts the delay of the registration status report.
void trk_RestartReportTimer();
// The site list selection's report: locked (state 5) and the watched source
// of the shared radio state (recorded "trk_SiteEventsSiteListState locked
// source").
void trk_SiteEventsSiteListState(uint8_t locked, uint32_t source);

struct TrkRegistrationStandinsFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
TrkRegistrationStandinsFake* trk_RegistrationStandinsFake();
void trk_RegistrationStandinsTestReset();
