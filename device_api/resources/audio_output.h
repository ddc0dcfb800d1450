// Audio output resource "audio/v0/output" (GET, PUT, DELETE; observable,
// 15 s refresh). PUT asks the call-processing core's audio gateway of user 1
// for the output, DELETE gives it back, GET answers pb_AudioStatus
// {enabled}. enabled follows the gateway's reports only: code 0 (started)
// sets it, 5 (unregistered) and 1 (stopped: taken away by another audio
// user) clear it, so a pre-empted client does not read "held". The module
// announces no change: observers see it with the engine's refresh.
//
// The status call-back runs on the CP task and only posts to PERS; all
// module state belongs to PERS.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_resource.h"

constexpr char API_AUDIO_PATH[] = "audio/v0/output";
constexpr uint32_t API_AUDIO_USER_MODE = 1;  // the mode asked of the gateway

enum : long {
  API_AUDIO_LINE_ENCODING = 1111,
  API_AUDIO_LINE_PAYLOAD = 1112,
};

enum : uint32_t {
  API_AUDIO_FATAL_REGISTERED = 15405,  // a second registration (0), or the resource not made (1)
  API_AUDIO_FATAL_ENTRY = 15406,       // a handler before the service or registration, or another method (code)
  API_LOG_AUDIO_ENCODING = 15407,      // pb_AudioStatus could not be encoded (0, 0)
};

void api_RegisterAudio();
int HandleOutput(const CoapMessage* request, CoapMessage* response);
int GetAudioOutput(const CoapMessage* request, CoapMessage* response);
int api_AudioNotifier(const CoapObserver* observer, CoapMessage* response);
// The gateway's client (any task): posts api_AudioOnStatus to PERS.
void api_AudioOutputStatus(uint32_t status);
// PERS: applies a gateway report, then kicks the engine.
void api_AudioOnStatus(uint32_t status);

// ---- Test support ----------------------------------------------------------------------

bool api_AudioEnabled();
void api_AudioTestReset();
