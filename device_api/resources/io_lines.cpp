#include "device_api/resources/io_lines.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterIo() {
  PLACEHOLDER("api_RegisterIo");
  api_ModuleTap("api_RegisterIo");
}
