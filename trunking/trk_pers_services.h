// Trunking services the PERS task's start-up, dispatch and status fan-out
// call: the unit services and the registration query. Not built yet:
// stand-ins with their final names. The service mode queries are the site
// events' (trunking/site_events.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

void trk_UnitServicesStartupHook();
void trk_UnitServicesReset();
void trk_UnitServicesStep();
bool trk_IsRegistrationPending();
// The unit services' request bookkeeping of the traffic channel key report
// 0x0C4C (mode 2): records "trk_RequestBookkeeping <code> <value>" (a
// message shorter than 16 bytes: "trk_RequestBookkeeping short").
void trk_RequestBookkeeping(TaskMessage* m);
// The zone and channel selection control's messages from the PERS hub:
// the announcement queue's (trunking/announce_queue.h), with their trace.
void zone_Message1C6E(TaskMessage* m);
void zone_Message1CA0(TaskMessage* m);
void zone_Message1CA1(TaskMessage* m);
void zone_Select1CC5(uint8_t value);
void zone_Message1CCA(TaskMessage* m);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct TrkPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool registration_pending;  // trk_IsRegistrationPending
};
TrkPersFake* trk_PersFake();
void trk_PersFakeReset();
