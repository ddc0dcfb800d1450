// The location services as the emergency channel step uses them: the wait
// for a pending location report and the GPS sentence service's emergency
// follow-up. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in loc_EmergencyFake.
//
// PERS task.
#pragma once

#include <string>
#include <vector>

using LocReportSentFn = void (*)();

// Calls fn when the pending location report has been sent; at once when none
// is pending (the stand-in: always at once).
void loc_CallWhenReportSent(LocReportSentFn fn);
// Posts the GPS sentence service's emergency follow-up to the PERS task.
void gps_PostEmergencyFollowUp();

struct LocEmergencyFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool hold;                      // keep the call-back: a report is pending
  LocReportSentFn kept;
};
LocEmergencyFake* loc_EmergencyFake();
void loc_EmergencyStandinsTestReset();
