#include "device_api/resources/time_resource.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterTime() {
  PLACEHOLDER("api_RegisterTime");
  api_ModuleTap("api_RegisterTime");
}
