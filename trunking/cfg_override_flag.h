// The configuration override flag of the typed configuration lookups: one
// byte, 0 at start, written by the PERS task and read by the services that
// refuse or defer work while it is set. A byte write is atomic on this
// processor, so readers on other tasks take no lock.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // its calls the CP core makes are declared there

void cfg_SetOverrideFlag(uint8_t value);  // any non-zero value stores 1

// Test hook: back to the boot value.
void cfg_OverrideFlagTestReset();
