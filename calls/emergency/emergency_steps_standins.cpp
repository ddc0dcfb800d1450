#include "calls/emergency/emergency_steps_standins.h"

#include "calls/emergency/emergency_machine.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallEmergencyStepsFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

CallEmergencyStepsFake* call_EmergencyStepsFake() { return &g; }
void call_EmergencyStepsStandinsTestReset() { g = {}; }

void call_EmergencyCycleStart() {
  PLACEHOLDER("call_EmergencyCycleStart");
  Record("call_EmergencyCycleStart");
  call_EmergencyRaise(EMERGENCY_EV_CYCLES_DONE);
}

void call_EmergencyCycleStop() {
  PLACEHOLDER("call_EmergencyCycleStop");
  Record("call_EmergencyCycleStop");
  call_EmergencyTeardownRaise(EMERGENCY_TD_EV_CYCLE_STOPPED);
}

void call_EmergencyCycleReset() {
  PLACEHOLDER("call_EmergencyCycleReset");
  Record("call_EmergencyCycleReset");
}

void call_EmergencyCycleCallEvent() {
  PLACEHOLDER("call_EmergencyCycleCallEvent");
  Record("call_EmergencyCycleCallEvent");
}

void call_SessionProceed() {
  PLACEHOLDER("call_SessionProceed");
  Record("call_SessionProceed");
}

void call_SessionAbort() {
  PLACEHOLDER("call_SessionAbort");
  Record("call_SessionAbort");
}

void call_OnRequest1417() {
  PLACEHOLDER("call_OnRequest1417");
  Record("call_OnRequest1417");
}
void call_OnRequest1418() {
  PLACEHOLDER("call_OnRequest1418");
  Record("call_OnRequest1418");
}
