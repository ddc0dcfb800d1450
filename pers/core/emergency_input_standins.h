// What the emergency exit sequence uses of the indexed operations' emergency
// input, not built yet: a stand-in with its final name (marked PLACEHOLDER)
// that records its calls in pers_EmergencyInputFake.
//
// PERS task.
#pragma once

#include <string>
#include <vector>

// The emergency ended: the input's active flag is cleared when its pending
// action is 0 or 3.
void pers_EmergencyInputEnded();

struct PersEmergencyInputFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
};
PersEmergencyInputFake* pers_EmergencyInputFake();
void pers_EmergencyInputStandinsTestReset();
