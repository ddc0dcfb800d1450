// PERS services the shutdown loop uses: the optional accessory inputs A, B
// and C.
//
// The functions are declared where core calls them: core/upcalls.h.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

void pers_PowerServicesTestReset();
// The optional inputs A, B, C (0, 1, 2) as bit masks: configured, asserted.
void pers_OptionalInputsTestSet(uint32_t configured, uint32_t asserted);
