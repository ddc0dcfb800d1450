// The device API's side of the PERS task: its start and the hook that is
// shown every PERS message last. Not built yet: the hook does nothing.
#pragma once

#include <cstdint>

#include "core/msg.h"

void api_Start();
// Shown every PERS message; does nothing yet.
void api_OnPersMessage(TaskMessage* m);
