#include "device_api/resources/bearer_preference.h"

#include <cstring>

#include <pb_decode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/time_base.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/bearers.h"
#include "platform/hal/hal.h"

namespace {

constexpr char kUpdate[] = "HandleUpdateBearerPreference";
constexpr char kWrongInfo[] = "Wrong info in pb_BearerPreference";

struct PreferenceState {
  uint32_t preferred = API_PREFERENCE_NONE;
  uint32_t pending = API_PREFERENCE_NONE;
  uint32_t outcome = API_OUTCOME_NONE;
  bool flag = false;
  uint64_t pending_since = 0;  // sys_NowMs when the update started
  uint32_t abandoned = 0;
};
PreferenceState g_pref;

void EntryChecks() {
  if (!api_IsServerUp()) SYS_FATAL(API_PREFERENCE_FATAL_ENTRY, 0);
}

void EndUpdate() {
  g_pref.pending = API_PREFERENCE_NONE;
  g_pref.outcome = API_OUTCOME_NONE;
}

// An update pending beyond the engine's postpone limit is abandoned: no
// outcome can reach a request any more. True when it was.
bool AbandonStale() {
  if (g_pref.pending == API_PREFERENCE_NONE) return false;
  const uint64_t pending_for = sys_NowMs() - g_pref.pending_since;
  if (pending_for <= COAP_POSTPONE_MAX_MS) return false;
  log_Error(API_LOG_PREFERENCE_ABANDONED, HAL_HERE(), g_pref.pending, static_cast<uint32_t>(pending_for));
  ++g_pref.abandoned;
  EndUpdate();
  return true;
}

}  // namespace

int HandleBearerPreferenceResourceRequest(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code == COAP_CODE_GET) return HandleGetBearerPreference(request, response);
  if (request->code == COAP_CODE_PUT) return HandleUpdateBearerPreference(request, response);
  SYS_FATAL(API_PREFERENCE_FATAL_ENTRY, request->code);
}

int HandleGetBearerPreference(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "HandleGetBearerPreference";
  AbandonStale();
  if (g_pref.pending != API_PREFERENCE_NONE) return COAP_HANDLER_NOT_READY;
  if (g_pref.preferred == API_PREFERENCE_NONE) {
    response->code = COAP_CODE_CONTENT;
    return COAP_HANDLER_DONE;
  }
  if (g_pref.preferred >= API_BEARER_ENTRIES) SYS_FATAL(API_PREFERENCE_FATAL_INDEX, g_pref.preferred);
  char id[API_BEARER_ID_MAX + 1];
  std::memcpy(id, api_BearerEntry(g_pref.preferred)->id, sizeof id);
  char* text = id;
  pb_BearerPreference message = pb_BearerPreference_init_zero;
  message.bearerId.funcs.encode = api_EncodeStringCallback;
  message.bearerId.arg = &text;
  message.has_preferenceFlag = true;
  message.preferenceFlag = g_pref.flag;
  return api_AnswerMessage(request, response, &pb_BearerPreference_msg, &message, "pb_BearerPreference", kFunction,
                           API_PREFERENCE_LINE_SIZING, API_PREFERENCE_LINE_ENCODING, API_PREFERENCE_LINE_PAYLOAD);
}

int HandleUpdateBearerPreference(const CoapMessage* request, CoapMessage* response) {
  // A request that was waiting when its update was abandoned keeps waiting
  // for the engine's time-out instead of starting the update over.
  if (AbandonStale() && request->timestamp <= g_pref.pending_since) return COAP_HANDLER_NOT_READY;
  if (request->payload == nullptr || request->payload_length == 0) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Empty payload", kUpdate, API_PREFERENCE_LINE_EMPTY);
    return COAP_HANDLER_FAILED;
  }
  char id[API_BEARER_ID_MAX + 1] = {};
  ApiTextBuffer id_buffer = {id, API_BEARER_ID_MAX};
  pb_BearerPreference message = pb_BearerPreference_init_zero;
  message.bearerId.funcs.decode = api_DecodeStringCallback;
  message.bearerId.arg = &id_buffer;
  pb_istream_t stream = pb_istream_from_buffer(request->payload, request->payload_length);
  if (!pb_decode(&stream, &pb_BearerPreference_msg, &message)) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, kWrongInfo, kUpdate, API_PREFERENCE_LINE_DECODE);
    return COAP_HANDLER_FAILED;
  }
  const bool flag = message.has_preferenceFlag && message.preferenceFlag;
  uint32_t target = API_PREFERENCE_AUTOMATIC;
  if (id[0] != '\0' || !flag) {
    if (!api_FindBearerById(id, &target)) {
      api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, kWrongInfo, kUpdate, API_PREFERENCE_LINE_UNKNOWN);
      return COAP_HANDLER_FAILED;
    }
  }
  if (g_pref.pending == API_PREFERENCE_NONE) {
    g_pref.pending = target;
    g_pref.outcome = API_OUTCOME_NONE;
    g_pref.pending_since = sys_NowMs();
    api_PostPersEvent(flag ? API_PREFERENCE_EVENT_FLAG : API_PREFERENCE_EVENT_PLAIN, 0, static_cast<uint8_t>(target));
    return COAP_HANDLER_NOT_READY;
  }
  if (g_pref.pending != target) return COAP_HANDLER_NOT_READY;  // waits for the running update
  if (g_pref.outcome == API_OUTCOME_DONE) {
    response->code = API_CODE_CHANGED;
    EndUpdate();
    return COAP_HANDLER_DONE;
  }
  if (g_pref.outcome == API_OUTCOME_FAILED) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "Bearer ref. update failed", kUpdate,
                        API_PREFERENCE_LINE_FAILED);
    EndUpdate();
    return COAP_HANDLER_DONE;
  }
  return COAP_HANDLER_NOT_READY;
}

void api_BearerPreferenceOnEvent(const uint8_t* m) {
  const bool from_service = m[9] == API_BEARER_SERVICE_PORT;
  const uint32_t kind = sys_GetBe32(m + 12);
  const uint32_t index = sys_GetBe32(m + 20);
  const uint32_t value = sys_GetBe32(m + 24);
  switch (kind) {
    case 6:
      g_pref.flag = value != 4;
      break;
    case 3:
      if (index == API_PREFERENCE_AUTOMATIC) {
        g_pref.flag = false;
      } else if (index < API_BEARER_ENTRIES) {
        g_pref.preferred = index;
        g_pref.flag = value != 4;
      }
      if (from_service) {
        g_pref.outcome = API_OUTCOME_DONE;
        api_KickEngine();
      }
      break;
    case 1:
      if (g_pref.preferred == API_PREFERENCE_NONE && index < API_BEARER_ENTRIES) {
        g_pref.preferred = index;
        g_pref.flag = true;
      }
      break;
    case 4:
      if (from_service) {
        g_pref.outcome = API_OUTCOME_FAILED;
        api_KickEngine();
      }
      break;
    default:
      break;
  }
}

ApiPreferenceView api_PreferenceView() {
  return {g_pref.preferred, g_pref.pending, g_pref.outcome, g_pref.flag, g_pref.abandoned};
}

void api_PreferenceTestReset() { g_pref = PreferenceState{}; }
