#include "device_api/resources/location.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterLocation() {
  PLACEHOLDER("api_RegisterLocation");
  api_ModuleTap("api_RegisterLocation");
}
