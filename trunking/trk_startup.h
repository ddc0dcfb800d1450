// Start-up of the trunking module group on the CP task, run at the end of
// the CP task's entry into its alternate state: one ordered list of steps
// (later modules add theirs at their place in it).
//
// CP task only. The start copies the radio-wide words 0x1D200 and 0x1220E
// (16 bits each) into the shared state; a codeplug not open then is a fatal
// stop (0x7B48, the first field).
#pragma once

#include <cstdint>

constexpr uint32_t TRK_FATAL_START_DB = 0x7B48;

void trk_TrunkingStart();

// A new boot (the CP task's entry, before any task runs a trunking step):
// every trunking module with run state back to its power-up state. A
// restart in the same process (the simulator's restarts, the test kit's
// boots) would otherwise find the previous run's hunt, registration,
// selection and timers; those timers and heap blocks went with the previous
// heap, so they are forgotten, never stopped or freed.
void trk_PowerUp();
