// The device API's talk state and talk intent ("voice/v0/talk"): not built
// yet. Its registration, PERS message hook and the two calls the session
// records make exist with their final names.
#pragma once

#include "core/msg.h"

void api_RegisterTalk();
// Shown every PERS message before the session hook; passes it unchanged.
void api_TalkOnPersMessage(TaskMessage* m);
// The current session reached status 200.
void api_TalkOnConnected();
// The current session ended without keeping the talk state.
void api_TalkOnSessionEnded();
