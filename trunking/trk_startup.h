// Start-up of the trunking module group on the CP task, run at the end of
// the CP task's entry into its alternate state: one ordered list of steps
// (later modules add theirs at their place in it).
//
// CP task only. The start copies the radio-wide words 0x1D200 and 0x1220E
// (16 bits each) into the shared state; a codeplug not open then is a fatal
// stop (0x7B48, the first field).
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_FATAL_START_DB = 0x7B48;

