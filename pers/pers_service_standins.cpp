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

void pers_HookInstall() { PLACEHOLDER("pers_HookInstall"); }
void pers_ServiceStateInit() { PLACEHOLDER("pers_ServiceStateInit"); }
void pers_OnRequest1C0A(TaskMessage* m) {
  PLACEHOLDER("pers_OnRequest1C0A");
  Record("pers_OnRequest1C0A " + sys_StandinId(m));
}
void pers_OnRequest1CBF(TaskMessage* m) {
  PLACEHOLDER("pers_OnRequest1CBF");
  Record("pers_OnRequest1CBF " + sys_StandinId(m));
}
void pers_KeyPressLog(TaskMessage* m) {
  PLACEHOLDER("pers_KeyPressLog");
  Record("pers_KeyPressLog " + sys_StandinId(m));
}
void pers_OnRequest1D18(TaskMessage* m) {
  PLACEHOLDER("pers_OnRequest1D18");
  Record("pers_OnRequest1D18 " + sys_StandinId(m));
}
void pers_OnMsg1C71(TaskMessage* m) {
  PLACEHOLDER("pers_OnMsg1C71");
  Record("pers_OnMsg1C71 " + sys_StandinId(m));
}
void pers_OnMsg2831(TaskMessage* m) {
  PLACEHOLDER("pers_OnMsg2831");
  Record("pers_OnMsg2831 " + sys_StandinId(m));
}
void pers_OnMsg2832() {
  PLACEHOLDER("pers_OnMsg2832");
  Record("pers_OnMsg2832");
}
void pers_OnMsg2837(TaskMessage* m) {
  PLACEHOLDER("pers_OnMsg2837");
  Record("pers_OnMsg2837 " + sys_StandinId(m));
}

void pers_SendServiceError(uint8_t node, uint8_t port, uint32_t code, uint32_t reason) {
  PLACEHOLDER("pers_SendServiceError");
  Record("pers_SendServiceError " + std::to_string(node) + " " + std::to_string(port) + " " + std::to_string(code) +
         " " + std::to_string(reason));
}
void pers_Category12On(uint8_t, uint8_t, uint8_t) { PLACEHOLDER("pers_Category12On"); }
void pers_Category12Off(uint8_t, uint8_t, uint8_t) { PLACEHOLDER("pers_Category12Off"); }
uint32_t pers_Category12State() {
  PLACEHOLDER("pers_Category12State");
  return 0;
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
