// Bluetooth services of the PERS dispatch. Not built yet: stand-ins with
// their final names.
#pragma once

#include <cstdint>

#include "core/msg.h"

void bt_Message1D23(TaskMessage* m);
void bt_OnPersRestart();
