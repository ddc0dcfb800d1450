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

void call_EmergencyAlarmStart() {
  PLACEHOLDER("call_EmergencyAlarmStart");
  Record("call_EmergencyAlarmStart");
  call_EmergencyRaise(EMERGENCY_EV_ALARM_DONE);
}

void call_EmergencyAlarmStop(uint32_t argument) {
  PLACEHOLDER("call_EmergencyAlarmStop");
  Record("call_EmergencyAlarmStop " + std::to_string(argument));
  call_EmergencyTeardownRaise(EMERGENCY_TD_EV_ALARM_STOPPED);
}

void call_EmergencyAlarmReset() {
  PLACEHOLDER("call_EmergencyAlarmReset");
  Record("call_EmergencyAlarmReset");
}

bool call_EmergencyAlarmRecent() {
  PLACEHOLDER("call_EmergencyAlarmRecent");
  return false;
}

void call_EmergencyExitStart() {
  PLACEHOLDER("call_EmergencyExitStart");
  Record("call_EmergencyExitStart");
}

void call_EmergencyExitEvent(uint32_t event) {
  PLACEHOLDER("call_EmergencyExitEvent");
  Record("call_EmergencyExitEvent " + std::to_string(event));
  if (event == 0) call_EmergencyRaise(EMERGENCY_EV_FINISHED);
}

void call_EmergencyExitFlagA() {
  PLACEHOLDER("call_EmergencyExitFlagA");
  Record("call_EmergencyExitFlagA");
}

void call_OnRequest1416() {
  PLACEHOLDER("call_OnRequest1416");
  Record("call_OnRequest1416");
}
void call_OnMsg1C88() {
  PLACEHOLDER("call_OnMsg1C88");
  Record("call_OnMsg1C88");
}
