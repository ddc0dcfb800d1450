#include "device_api/resources/text_send.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterTextMsg() {
  PLACEHOLDER("api_RegisterTextMsg");
  api_ModuleTap("api_RegisterTextMsg");
}

void api_TextMsgOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_TextMsgOnPersMessage");
  api_ModuleTap("api_TextMsgOnPersMessage");
}
