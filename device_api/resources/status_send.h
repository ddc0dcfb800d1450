// The device API's status message resources: not built yet.
// The register function and the PERS message hook exist with their final
// names for the service's start and fan-out; each only reports itself to the
// service's module tap (api_SetModuleTap).
#pragma once

#include "core/msg.h"

void api_RegisterStatusMsg();
// Shown every PERS message the pre-filter did not consume; passes it unchanged.
void api_StatusMsgOnPersMessage(TaskMessage* m);
