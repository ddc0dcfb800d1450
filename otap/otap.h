// Over-the-air programming's entries for the rest of the radio.
//
// otap_InitPost (posts the start to the FS_CLIENT task) is declared where
// that task calls it: storage/upcalls.h; otap_PowerDownNotify (the
// power-down's notice to the FS_CLIENT task, otap_EntityStopPost) where the
// power-down calls it: core/upcalls.h.
#pragma once

#include "core/upcalls.h"
#include "otap/dsp_startup_flag.h"
#include "storage/upcalls.h"
