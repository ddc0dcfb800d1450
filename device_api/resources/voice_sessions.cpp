#include "device_api/resources/voice_sessions.h"

#include "device_api/api_service.h"
#include "platform/hal/hal.h"

void api_RegisterVoice() {
  PLACEHOLDER("api_RegisterVoice");
  api_ModuleTap("api_RegisterVoice");
}

void api_VoiceOnPersMessage(TaskMessage*) {
  PLACEHOLDER("api_VoiceOnPersMessage");
  api_ModuleTap("api_VoiceOnPersMessage");
}
