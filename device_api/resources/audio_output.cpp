#include "device_api/resources/audio_output.h"

#include <pb_encode.h>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/audio/audio_clients.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/messaging_address.h"
#include "platform/hal/hal.h"

static_assert(pb_AudioStatus_size <= 2, "GET encodes into a 2-byte buffer");

namespace {

CoapResource* g_audio;
bool g_enabled;

void AudioEntryChecks() {
  if (!api_IsServerUp() || g_audio == nullptr) SYS_FATAL(API_AUDIO_FATAL_ENTRY, 0);
}

void AudioStatusPosted(void* args) { api_AudioOnStatus(sys_ValueOf<uint32_t>(args)); }

}  // namespace

void api_RegisterAudio() {
  api_ModuleNotice("api_RegisterAudio");
  if (g_audio != nullptr) SYS_FATAL(API_AUDIO_FATAL_REGISTERED, 0);
  g_audio = coap_CreateResource(API_AUDIO_PATH, "",
                                {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_PUT | COAP_ALLOW_DELETE, 0},
                                HandleOutput, api_AudioNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_audio == nullptr) SYS_FATAL(API_AUDIO_FATAL_REGISTERED, 1);
}

int HandleOutput(const CoapMessage* request, CoapMessage* response) {
  AudioEntryChecks();
  switch (request->code) {
    case COAP_CODE_PUT:
      response->code = g_enabled ? API_CODE_CHANGED : API_CODE_CREATED;
      cp_AudioOutputRegisterPost(API_AUDIO_USER_MODE, api_AudioOutputStatus);
      return COAP_HANDLER_DONE;
    case COAP_CODE_DELETE:
      // enabled changes with the gateway's report, not here.
      response->code = API_CODE_DELETED;
      cp_AudioOutputUnregisterPost(api_AudioOutputStatus);
      return COAP_HANDLER_DONE;
    case COAP_CODE_GET:
      return GetAudioOutput(request, response);
    default:
      SYS_FATAL(API_AUDIO_FATAL_ENTRY, request->code);
  }
}

int GetAudioOutput(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetAudioOutput";
  pb_AudioStatus status = pb_AudioStatus_init_zero;
  status.has_enabled = true;
  status.enabled = g_enabled;
  uint8_t buffer[2];
  pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof buffer);
  if (!pb_encode(&stream, &pb_AudioStatus_msg, &status)) {
    api_SetResponseCode(response, COAP_CODE_INTERNAL_ERROR, "pb_AudioStatus encoding error", kFunction,
                        API_AUDIO_LINE_ENCODING);
    log_Error(API_LOG_AUDIO_ENCODING, HAL_HERE(), 0, 0);
    return COAP_HANDLER_FAILED;
  }
  const bool set = api_SetPayload(request, response, buffer, static_cast<uint32_t>(stream.bytes_written), kFunction,
                                  API_AUDIO_LINE_PAYLOAD);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

int api_AudioNotifier(const CoapObserver*, CoapMessage* response) {
  AudioEntryChecks();
  return GetAudioOutput(nullptr, response);
}

void api_AudioOutputStatus(uint32_t status) { sys_PostValue(TASK_PERS, AudioStatusPosted, status); }

void api_AudioOnStatus(uint32_t status) {
  if (status == CP_CLIENT_STARTED) g_enabled = true;
  if (status == CP_CLIENT_UNREGISTERED || status == CP_CLIENT_STOPPED) g_enabled = false;
  api_KickEngine();
}

bool api_AudioEnabled() { return g_enabled; }

void api_AudioTestReset() {
  g_audio = nullptr;
  g_enabled = false;
}
