#include "device_api/resources/identity.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterIdentity() {
  PLACEHOLDER("api_RegisterIdentity");
  api_ModuleTap("api_RegisterIdentity");
}

void api_IdentityOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_IdentityOnPersMessage");
  api_ModuleTap("api_IdentityOnPersMessage");
}
