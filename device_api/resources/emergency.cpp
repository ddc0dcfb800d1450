#include "device_api/resources/emergency.h"

#include <pb_encode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/task.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/text_send.h"
#include "platform/hal/hal.h"

static_assert(pb_EmergencyStatus_size <= 6, "the status is encoded into a 6-byte buffer");

namespace {

struct EmergencyState {
  bool supported;
  bool intent;
  bool marked;
  bool active;
  CoapResource* status;
  CoapResource* intent_resource;
  uint32_t announced;
};
EmergencyState g_emergency;

void EntryChecks(const CoapResource* resource) {
  if (!api_IsServerUp() || resource == nullptr) SYS_FATAL(API_EMERGENCY_FATAL_ENTRY, 0);
}

void Announce() {
  if (g_emergency.status == nullptr) return;
  ++g_emergency.announced;
  const CoapResult r = coap_ResourceChanged(g_emergency.status);
  if (r != COAP_OK) SYS_FATAL(API_EMERGENCY_FATAL_CHANGED, r);
  api_KickEngine();
}

// 0x1C88, built on the stack and sent as a copy: start, or cancel.
void api_EmergencySendRequest(bool start) {
  const uint32_t action = start ? API_EMERGENCY_START : API_EMERGENCY_CANCEL;
  alignas(8) uint8_t m[API_EMERGENCY_REQUEST_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {API_EMERGENCY_REQUEST_BYTES, API_MSG_EMERGENCY_REQUEST, MSG_KIND_PLAIN};
  m[8] = m[10] = sys_LocalNodeId();
  m[9] = m[11] = API_EMERGENCY_PORT;
  sys_PutBe32(m + 12, action);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void EventCall(void* args) { api_EmergencyOnEvent(static_cast<const uint8_t*>(args)); }
void RadioInfoCall(void* args) { api_EmergencyOnRadioInfo(static_cast<const uint8_t*>(args)); }

}  // namespace

void api_RegisterEmergency() {
  api_ModuleNotice("api_RegisterEmergency");
  if (g_emergency.status != nullptr || g_emergency.intent_resource != nullptr) {
    SYS_FATAL(API_EMERGENCY_FATAL_REGISTERED, 0);
  }
  g_emergency.status = coap_CreateResource(API_EMERGENCY_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                           HandleEmergencyGet, api_EmergencyNotifier, COAP_REFRESH_INTERVAL_S);
  g_emergency.intent_resource = coap_CreateResource(API_EMERGENCY_INTENT_PATH, "",
                                                    {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_PUT | COAP_ALLOW_DELETE, 0},
                                                    HandleEmergencyIntent, nullptr, 0);
  if (g_emergency.status == nullptr || g_emergency.intent_resource == nullptr) {
    SYS_FATAL(API_EMERGENCY_FATAL_REGISTERED, 1);
  }
}

void api_EmergencyOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_EmergencyOnPersMessage");
  if (m->id == API_MSG_EMERGENCY_EVENT) api_PostMessageCopy(m, API_EMERGENCY_EVENT_BYTES, EventCall);
  if (m->id == API_MSG_RADIO_INFO) api_PostMessageCopy(m, API_RADIO_INFO_BYTES, RadioInfoCall);
}

int HandleEmergencyGet(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(g_emergency.status);
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_EMERGENCY_FATAL_ENTRY, request->code);
  return GetEmergency(request, response);
}

int api_EmergencyNotifier(const CoapObserver*, CoapMessage* response) {
  EntryChecks(g_emergency.status);
  return GetEmergency(nullptr, response);
}

int GetEmergency(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetEmergency";
  pb_EmergencyStatus s = pb_EmergencyStatus_init_zero;
  s.has_active = s.has_supported = true;
  s.active = g_emergency.active;
  s.supported = g_emergency.supported;
  s.has_marked = g_emergency.active;
  s.marked = g_emergency.active && g_emergency.marked;
  uint8_t buffer[6];
  pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof buffer);
  if (!pb_encode(&stream, &pb_EmergencyStatus_msg, &s)) {
    api_SetResponseCode(response, COAP_CODE_INTERNAL_ERROR, "pb_EmergencyStatus encoding error", kFunction,
                        API_EMERGENCY_LINE_ENCODING);
    log_Error(API_LOG_EMERGENCY_ENCODING, HAL_HERE(), 0, 0);
    return COAP_HANDLER_FAILED;
  }
  const bool set = api_SetPayload(request, response, buffer, static_cast<uint32_t>(stream.bytes_written), kFunction,
                                  API_EMERGENCY_LINE_PAYLOAD);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

int HandleEmergencyIntent(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(g_emergency.intent_resource);
  if (request->code != COAP_CODE_PUT && request->code != COAP_CODE_DELETE) {
    SYS_FATAL(API_EMERGENCY_FATAL_ENTRY, request->code);
  }
  if (!g_emergency.supported) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "Not supported", "HandleEmergencyIntent",
                        API_EMERGENCY_LINE_NOT_SUPPORTED);
    return COAP_HANDLER_FAILED;
  }
  if (request->code == COAP_CODE_PUT) {
    if (g_emergency.intent) {
      response->code = API_CODE_CHANGED;
      return COAP_HANDLER_DONE;
    }
    response->code = API_CODE_CREATED;
    g_emergency.intent = true;
    if (!g_emergency.active) api_EmergencySendRequest(true);
    return COAP_HANDLER_DONE;
  }
  response->code = API_CODE_DELETED;
  g_emergency.intent = false;
  api_EmergencySendRequest(false);
  return COAP_HANDLER_DONE;
}

void api_EmergencyOnEvent(const uint8_t* m) {
  switch (sys_GetBe32(m + 12)) {
    case 0:
    case 1:
    case 8:
    case 12:
      g_emergency.active = true;
      break;
    case 3:
      g_emergency.active = true;
      g_emergency.marked = true;
      break;
    case 2:
    case 4:
    case 9:
    case 10:
    case 11:
      g_emergency.active = false;
      g_emergency.marked = false;
      g_emergency.intent = false;
      break;
    default:
      break;
  }
  Announce();
}

void api_EmergencyOnRadioInfo(const uint8_t* m) {
  g_emergency.supported = (sys_GetBe32(m + 120) & API_EMERGENCY_OFFERED) != 0;
  Announce();
}

ApiEmergencyView api_EmergencyView() {
  return {g_emergency.supported, g_emergency.intent, g_emergency.marked, g_emergency.active, g_emergency.announced};
}

void api_EmergencyTestReset() { g_emergency = EmergencyState{}; }
