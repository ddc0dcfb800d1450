#include "device_api/resources/voice_session_resources.h"

#include "device_api/api_response.h"
#include "platform/hal/hal.h"

namespace {

int NotBuilt(CoapMessage* response, const char* function) {
  api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "Not available", function, __LINE__);
  return COAP_HANDLER_FAILED;
}

}  // namespace

int HandleSessionReq(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("HandleSessionReq");
  return NotBuilt(response, "HandleSessionReq");
}

int api_SessionNotifier(const CoapObserver*, CoapMessage* response) {
  PLACEHOLDER("api_SessionNotifier");
  return NotBuilt(response, "api_SessionNotifier");
}

int HandleMembershipReq(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("HandleMembershipReq");
  return NotBuilt(response, "HandleMembershipReq");
}

int HandleTalkerReq(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("HandleTalkerReq");
  return NotBuilt(response, "HandleTalkerReq");
}

int api_TalkerNotifier(const CoapObserver*, CoapMessage* response) {
  PLACEHOLDER("api_TalkerNotifier");
  return NotBuilt(response, "api_TalkerNotifier");
}

int HandleActiveReq(const CoapMessage*, CoapMessage* response) {
  PLACEHOLDER("HandleActiveReq");
  return NotBuilt(response, "HandleActiveReq");
}

int api_ActiveNotifier(const CoapObserver*, CoapMessage* response) {
  PLACEHOLDER("api_ActiveNotifier");
  return NotBuilt(response, "api_ActiveNotifier");
}
