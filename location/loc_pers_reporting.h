// Location services as the PERS hub sees them: the fix and sentence
// services of 0x2405..0x2408 and the test rule of the message pre-filter
// (the pre-filter itself is location/areas/area_tables.h); it also brings in
// the GPS receiver's port owner (gps_port.h).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "drivers/serial_port_manager.h"
#include "location/areas/area_actions.h"  // LocIoRecord: the output line record
#include "location/gps/gps_port.h"  // gps_PortOps, the GPS receiver's port owner

// Test support: a rule the PERS pre-filter (location/areas/area_tables.h)
// consults before its own table: true consumes the message (null: none).
void loc_PreFilterTestSet(bool (*consume)(uint16_t id));
bool loc_PreFilterTestConsumes(uint16_t id);
// The fix and sentence services of the PERS hub's 0x2405..0x2408.
void gps_ServeFixRequest(TaskMessage* m);
void gps_NotifyFixListener(uint32_t kind);
void gps_StartSentenceQuery(TaskMessage* m);
void gps_StopSentenceQuery(TaskMessage* m);
