#include "device_api/resources/serial_ports.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterSerial() {
  PLACEHOLDER("api_RegisterSerial");
  api_ModuleTap("api_RegisterSerial");
}
