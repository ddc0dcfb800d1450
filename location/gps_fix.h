// The latest GPS fix of the location service (gps_GetLatestFix, declared
// with its GpsFix in drivers/upcalls.h for the structured logs).
//
// Until the location service keeps its fix here, the fix is whatever
// gps_SetLatestFix gave (tests supply one); no fix given: the receiver is
// not running.
#pragma once

#include "drivers/upcalls.h"

// Keeps a copy of fix as the latest one (null: the receiver stops).
void gps_SetLatestFix(const GpsFix* fix);
// Whether the receiver is in use: true while a fix is held.
bool gps_IsReceiverInUse();
