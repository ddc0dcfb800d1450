// Emergency mode as the emergency procedure starts and stops it, and the
// emergency flag it drives. Not built yet: stand-ins with their final names
// (marked PLACEHOLDER) that keep the mode's state and record their calls in
// pers_EmergencyModeFake. The flag is the one the observer rows' stand-in
// answers (pers_GetObserverFlag), so both names read the same value.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void pers_EmergencyModeStart();
void pers_EmergencyModeStop();
uint8_t pers_GetEmergencyFlag();

struct PersEmergencyModeFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  uint32_t state;                 // 1 between a start and a stop
};
PersEmergencyModeFake* pers_EmergencyModeFake();
void pers_EmergencyModeStandinsTestReset();
