// Over-the-air programming entity.
//
// otap_InitPost (posts the start to the FS_CLIENT task) is declared where
// that task calls it: storage/upcalls.h; otap_PowerDownNotify (the
// power-down's notice to the FS_CLIENT task) where the power-down calls it:
// core/upcalls.h.
#pragma once

#include "core/upcalls.h"
#include "storage/upcalls.h"

// Start of the over-the-air programming entity on the CP task (a step of the
// CP start-up). Not built yet.
void otap_Start();
