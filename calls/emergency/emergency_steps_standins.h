// The emergency procedure's alarm step and exit sequence, and the PERS
// request rows that belong to them (the cycle step is
// calls/emergency/emergency_cycle.h). Not built yet: stand-ins with their
// final names (marked PLACEHOLDER) that record their calls in
// call_EmergencyStepsFake and finish at once: the alarm step's start raises
// the procedure's event 8 (alarm finished) and its stop the teardown's event
// 2; the exit sequence's event 0 raises the procedure's event 5 (exit
// finished).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void call_EmergencyAlarmStart();
void call_EmergencyAlarmStop(uint32_t argument);
void call_EmergencyAlarmReset();
// True when the alarm step sent a request within the last 1000 ms of its
// state 2.
bool call_EmergencyAlarmRecent();
// The exit sequence: started in its state 0, and one of its events.
void call_EmergencyExitStart();
void call_EmergencyExitEvent(uint32_t event);
// Exit flag A: the cycle step's session command was accepted, or it resumed.
void call_EmergencyExitFlagA();
// PERS rows of the alarm step and of the exit sequence.
void call_OnRequest1416();
void call_OnMsg1C88();

struct CallEmergencyStepsFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallEmergencyStepsFake* call_EmergencyStepsFake();
void call_EmergencyStepsStandinsTestReset();
