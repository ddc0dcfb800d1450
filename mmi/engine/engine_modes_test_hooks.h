// Test support only: the MMI engine's mode cell and mode table, and its
// state as a fresh start finds it.
#pragma once

#include <cstdint>

#include "mmi/engine/engine_modes.h"

// Stores a mode in the cell without running leave or enter (fixtures).
void mmi_EngineModeStore(uint32_t mode);
// Replaces the mode table by 14 rows of the test's (null: the engine's own).
void mmi_EngineModeTableSet(const MmiModeOps* rows);
// Mode 0, no key seen, position 12, no hold bits, the from-PERS flag clear,
// no head registered, the start-up record fresh.
void mmi_EngineTestReset();
