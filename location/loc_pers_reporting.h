// Location reporting over data, as the PERS task sees it: its start steps,
// the test rule of the message pre-filter (the pre-filter itself is
// location/areas/area_tables.h), the GPS receiver's port owner (gps_port.h)
// and the location handlers of the dispatch. Everything here but the fix
// requests and the test rule is a stand-in with its final name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "drivers/serial_port_manager.h"
#include "location/areas/area_actions.h"  // LocIoRecord: the output line record
#include "location/gps/gps_port.h"  // gps_PortOps, the GPS receiver's port owner

void loc_RequestServicesStart();
// Test support: a rule the PERS pre-filter (location/areas/area_tables.h)
// consults before its own table: true consumes the message (null: none).
void loc_PreFilterTestSet(bool (*consume)(uint16_t id));
bool loc_PreFilterTestConsumes(uint16_t id);
// The fix and sentence services of the PERS hub's 0x2405..0x2408.
void gps_ServeFixRequest(TaskMessage* m);
void gps_NotifyFixListener(uint32_t kind);
void gps_StartSentenceQuery(TaskMessage* m);
void gps_StopSentenceQuery(TaskMessage* m);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct LocPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
LocPersFake* loc_PersFake();
void loc_PersFakeReset();
