#include "device_api/resources/voice_session_resources.h"

#include "device_api/api_response.h"
#include "platform/hal/hal.h"

namespace {

int NotBuilt(CoapMessage* response, const char* function) {
  api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "Not available", function, __LINE__);
  return COAP_HANDLER_FAILED;
}

}  // namespace

int api_HandleSessionGet(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("api_HandleSessionGet");
  return NotBuilt(response, "api_HandleSessionGet");
}

int api_SessionGetNotify(const CoapObserver*, CoapMessage* response) {
  PLACEHOLDER("api_SessionGetNotify");
  return NotBuilt(response, "api_SessionGetNotify");
}

int HandleMembershipReq(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("api_HandleMembershipReq");
  return NotBuilt(response, "HandleMembershipReq");
}

int api_HandleTalkerGet(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("api_HandleTalkerGet");
  return NotBuilt(response, "api_HandleTalkerGet");
}

int api_TalkerGetNotify(const CoapObserver*, CoapMessage* response) {
  PLACEHOLDER("api_TalkerGetNotify");
  return NotBuilt(response, "api_TalkerGetNotify");
}

int api_HandleActiveSessionsGet(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("api_HandleActiveSessionsGet");
  return NotBuilt(response, "api_HandleActiveSessionsGet");
}

int api_ActiveGetNotify(const CoapObserver*, CoapMessage* response) {
  PLACEHOLDER("api_ActiveGetNotify");
  return NotBuilt(response, "api_ActiveGetNotify");
}
