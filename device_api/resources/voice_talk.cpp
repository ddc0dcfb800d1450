#include "device_api/resources/voice_talk.h"

#include "platform/hal/hal.h"

void api_RegisterTalk() { PLACEHOLDER("api_RegisterTalk"); }

void api_TalkOnPersMessage(TaskMessage*) { PLACEHOLDER("api_TalkOnPersMessage"); }

void api_TalkOnConnected() { PLACEHOLDER("api_TalkOnConnected"); }

void api_TalkOnSessionEnded() { PLACEHOLDER("api_TalkOnSessionEnded"); }
