#include "device_api/resources/launcher_registry.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterLaunchers() {
  PLACEHOLDER("api_RegisterLaunchers");
  api_ModuleTap("api_RegisterLaunchers");
}
