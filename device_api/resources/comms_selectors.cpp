#include "device_api/resources/comms_selectors.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterComms() {
  PLACEHOLDER("api_RegisterComms");
  api_ModuleTap("api_RegisterComms");
}

void api_CommsOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_CommsOnPersMessage");
  api_ModuleTap("api_CommsOnPersMessage");
}
