#include "device_api/resources/subscriptions.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterSubscriptions() {
  PLACEHOLDER("api_RegisterSubscriptions");
  api_ModuleTap("api_RegisterSubscriptions");
}
