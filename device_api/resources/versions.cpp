#include "device_api/resources/versions.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterVersions() {
  PLACEHOLDER("api_RegisterVersions");
  api_ModuleTap("api_RegisterVersions");
}
