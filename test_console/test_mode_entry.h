// Test mode entry on the CP task (event 0x1834 from the PERS task's mode
// handling), in this order: the SIBT selection made sure of (a missing one is
// logged and the entry goes on), the test-mode flag raised, call
// processing's test-mode indication set, its channel selection reset with
// (0, 0) (cp_ChannelSelectionReset: the selection's record only, no
// selection request, so the test commands keep the radio as they tune it)
// and both DSP tap records cleared. The flag is never cleared: test mode
// lasts until the radio restarts; a second entry repeats the steps.
//
// The flag is one byte written only here (CP task) and read by other tasks
// without a lock.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

enum TestModeEntryLogCode : uint32_t {
  CCTM_LOG_ENTRY_NO_SELECTION = 2530,  // test mode entered without a SIBT selection (0, 0)
};

uint8_t cctm_TestModeActive();

// Test support: the flag as a fresh start finds it.
void cctm_TestModeEntryTestReset();
