// Access code entry, mode 5 (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "mmi/engine/engine_modes.h"

void mmi_AccessCodeEnter(int32_t prevResult);
int32_t mmi_AccessCodeLeave();
void mmi_AccessCodeKey(const KeyEvent& key);
