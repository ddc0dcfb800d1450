#include "device_api/resources/emergency.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterEmergency() {
  PLACEHOLDER("api_RegisterEmergency");
  api_ModuleTap("api_RegisterEmergency");
}

void api_EmergencyOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_EmergencyOnPersMessage");
  api_ModuleTap("api_EmergencyOnPersMessage");
}
