// The location service's reporting mode as other subsystems see it: the
// notice the area engine's selection listener receives
// (loc_SelectionListenerSet, location/areas/area_actions.h) and the
// reporting flag.
#pragma once

#include <cstdint>

// The mode block handed to the listener: kind 0..5, a flag, a count (at most
// 20) and the parameters.
struct LocModeEvent {
  uint32_t kind;
  uint8_t flag;
  uint8_t count;
  uint16_t parameters[20];
};
static_assert(sizeof(LocModeEvent) == 48);

// The location service's reporting flag.
uint8_t loc_IsReporting();

// Test support: the reporting flag set by hand.
void loc_SetReportingForTest(uint8_t on);
