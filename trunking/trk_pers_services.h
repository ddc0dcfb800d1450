// Trunking services the PERS task's start-up, dispatch and status fan-out
// call: the unit services, the registration and service mode queries. Not
// built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

void trk_UnitServicesStartupHook();
void trk_UnitServicesReset();
void trk_UnitServicesStep();
bool trk_IsRegistrationPending();
bool trk_GetReportedServiceMode();
bool trk_UsesSecondServiceFlag();
void trk_UnitServiceOff();
void trk_UnitServiceOn();
void trk_UnitSubServiceSet(uint32_t off);
uint32_t trk_UnitServiceStateA();
uint32_t trk_UnitServiceStateB();
