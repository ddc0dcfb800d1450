// Access code entry, mode 5, and the user lock (not built yet, marked
// PLACEHOLDER).
//
// mmi_LockInput feeds the user lock machine (inputs 0..9). Until it is
// built: inputs 4, 7, 8 and 9 release the lock the way a radio without an
// access code does: the first release switches the engine to normal
// operation (mode 6), a later one gives reject feedback; both set the
// display option to 1.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "mmi/engine/engine_modes.h"

void mmi_AccessCodeEnter(int32_t prevResult);
int32_t mmi_AccessCodeLeave();
void mmi_AccessCodeKey(const KeyEvent& key);
void mmi_LockInput(uint32_t input);
// The lock as a start finds it.
void mmi_UserLockInit();
