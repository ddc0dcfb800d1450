// The location services as the emergency steps use them: an alternate
// emergency handler registered with the GPS module (the programmable
// action's emergency). Not built yet: stand-ins with their final names
// (marked PLACEHOLDER) that record their calls in loc_EmergencyFake.
//
// PERS task.
#pragma once

#include <string>
#include <vector>

// An alternate emergency handler registered with the GPS module;
// gps_RunAlternateHandler calls it with 0.
bool gps_HasAlternateHandler();
void gps_RunAlternateHandler();

struct LocEmergencyFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool alternate;                 // gps_HasAlternateHandler
};
LocEmergencyFake* loc_EmergencyFake();
void loc_EmergencyStandinsTestReset();
