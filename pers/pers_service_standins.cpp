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

void pers_SendServiceError(uint8_t node, uint8_t port, uint32_t code, uint32_t reason) {
  PLACEHOLDER("pers_SendServiceError");
  Record("pers_SendServiceError " + std::to_string(node) + " " + std::to_string(port) + " " + std::to_string(code) +
         " " + std::to_string(reason));
}
void pers_SetModeLogicState(uint32_t state) {
  PLACEHOLDER("pers_SetModeLogicState");
  Record("pers_SetModeLogicState " + std::to_string(state));
}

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

void pers_SetExclusiveIndications(uint32_t on) {
  PLACEHOLDER("pers_SetExclusiveIndications");
  Record("pers_SetExclusiveIndications " + std::to_string(on));
}
