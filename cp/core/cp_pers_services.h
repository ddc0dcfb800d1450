// Call processing services the PERS task's start-up and dispatch call: the
// conventional path listener, the scan list query, the test digits
// call-back, the identity record, the request services' CP-side start and the
// radio operating state's steps. The in-band frame start and end events
// (0x0C26, 0x0C27) have no effect. The rest are stand-ins.
#pragma once

#include <cstdint>

#include "storage/codeplug_db.h"

// The test digits call-back: called on the CP task with the 20-byte block.
using CpTestDigitsFn = void (*)(const void* block);

void cp_ConvPathListenerInit();
// No scan list entry of type 3 is known (no field gives it yet).
bool cp_ScanListHasType3(DbInstance* instance);
void cp_SetTestDigitsCallback(CpTestDigitsFn fn);
void cp_FillIdentityRecord();
void cp_OnEvent0C26();
void cp_OnEvent0C27();
void cp_RequestServicesStart();
void cp_RadioStateLeavePost();
void cp_RadioStateEnterPost();
// The CP task prepares the radio before a channel request (run on the CP
// task; the session machine posts it). Stand-in: counts its runs.
void cp_RadioPrepare();
uint32_t cp_RadioPrepareTestCount();
// The radio operating state's step after the mode report in modes 1..3.
// Stand-in: counts its runs.
void cp_RadioModeStep();
uint32_t cp_RadioModeStepTestCount();
