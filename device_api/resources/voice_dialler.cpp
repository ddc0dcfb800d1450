#include "device_api/resources/voice_dialler.h"

#include "platform/hal/hal.h"

void api_RegisterDialler() { PLACEHOLDER("api_RegisterDialler"); }

void api_DiallerOnPersMessage(TaskMessage*) { PLACEHOLDER("api_DiallerOnPersMessage"); }
