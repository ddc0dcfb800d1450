#include "device_api/resources/bearers.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterBearer() {
  PLACEHOLDER("api_RegisterBearer");
  api_ModuleTap("api_RegisterBearer");
}

void api_BearerOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_BearerOnPersMessage");
  api_ModuleTap("api_BearerOnPersMessage");
}
