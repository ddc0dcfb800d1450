#include "device_api/resources/status_send.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterStatusMsg() {
  PLACEHOLDER("api_RegisterStatusMsg");
  api_ModuleTap("api_RegisterStatusMsg");
}

void api_StatusMsgOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_StatusMsgOnPersMessage");
  api_ModuleTap("api_StatusMsgOnPersMessage");
}
