#include "device_api/resources/network_status.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterNetwork() {
  PLACEHOLDER("api_RegisterNetwork");
  api_ModuleTap("api_RegisterNetwork");
}

void api_NetworkOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_NetworkOnPersMessage");
  api_ModuleTap("api_NetworkOnPersMessage");
}
