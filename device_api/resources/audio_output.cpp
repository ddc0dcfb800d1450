#include "device_api/resources/audio_output.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterAudio() {
  PLACEHOLDER("api_RegisterAudio");
  api_ModuleTap("api_RegisterAudio");
}
