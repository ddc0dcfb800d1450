// The device API's voice dialler ("voice/v0/dialler"): not built yet. Its
// registration and PERS message hook exist with their final names.
#pragma once

#include "core/msg.h"

void api_RegisterDialler();
// Shown every PERS message after the session hook; passes it unchanged.
void api_DiallerOnPersMessage(TaskMessage* m);
