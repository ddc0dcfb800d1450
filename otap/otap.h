// Over-the-air programming entity.
//
// otap_InitPost (posts the start to the FS_CLIENT task) is declared where
// that task calls it: storage/upcalls.h.
#pragma once

#include "storage/upcalls.h"

// Start of the over-the-air programming entity on the CP task (a step of the
// CP start-up). Not built yet.
void otap_Start();
