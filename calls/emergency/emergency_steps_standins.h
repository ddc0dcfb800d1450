// The emergency procedure's cycle step and the PERS request rows that belong
// to it. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in call_EmergencyStepsFake and finish
// at once: the cycle step's start raises event 10 (cycles finished) and its
// stop the teardown's event 3.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void call_EmergencyCycleStart();
void call_EmergencyCycleStop();
void call_EmergencyCycleReset();
// The message request's call event while the cycles run.
void call_EmergencyCycleCallEvent();
// The cycle step's answers from emergency mode: the radio may proceed, or
// may not (a request result 0 for the step's request slot).
void call_SessionProceed();
void call_SessionAbort();
// PERS rows of the cycle step.
void call_OnRequest1417();
void call_OnRequest1418();

struct CallEmergencyStepsFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallEmergencyStepsFake* call_EmergencyStepsFake();
void call_EmergencyStepsStandinsTestReset();
