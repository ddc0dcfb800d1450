#include "pers/pers_service_standins.h"

#include <string>

#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/services/pers_hub_modes.h"
#include "platform/hal/hal.h"

namespace {

PersTaskServicesFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

PersTaskServicesFake* pers_TaskServicesFake() { return &g; }
void pers_TaskServicesTestReset() { g = {}; }

void pers_RadioUnitMonitorHandOff(const ServiceRequest* event) {
  PLACEHOLDER("pers_RadioUnitMonitorHandOff");
  Record("pers_RadioUnitMonitorHandOff " + std::to_string(event->slot));
  if (g.monitor_hold) {
    g.monitor_event = *event;
    return;
  }
  const ServiceResult answer = {g.monitor_answer, event->slot};
  if (event->callback != nullptr) event->callback(&answer);
}

