#include "device_api/api_pers.h"

#include "platform/hal/hal.h"

void api_Start() { PLACEHOLDER("api_Start"); }
void api_OnPersMessage(TaskMessage*) {}
