#include "device_api/resources/subscriptions.h"

#include "core/fatal.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"

namespace {

CoapResource* g_subscriptions;

void SubscriptionsEntryChecks() {
  if (!api_IsServerUp() || g_subscriptions == nullptr) SYS_FATAL(API_SUBSCRIPTIONS_FATAL_ENTRY, 0);
}

}  // namespace

void api_RegisterSubscriptions() {
  api_ModuleNotice("api_RegisterSubscriptions");
  if (g_subscriptions != nullptr) SYS_FATAL(API_SUBSCRIPTIONS_FATAL_REGISTERED, 0);
  g_subscriptions = coap_CreateResource(API_SUBSCRIPTIONS_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                        HandleGetSubscriptionsResource, api_SubscriptionsNotifier,
                                        COAP_REFRESH_INTERVAL_S);
  if (g_subscriptions == nullptr) SYS_FATAL(API_SUBSCRIPTIONS_FATAL_REGISTERED, 1);
}

int HandleGetSubscriptionsResource(const CoapMessage* request, CoapMessage* response) {
  SubscriptionsEntryChecks();
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_SUBSCRIPTIONS_FATAL_ENTRY, request->code);
  return GetGroupSubscriptionsList(request, response);
}

int api_SubscriptionsNotifier(const CoapObserver*, CoapMessage* response) {
  SubscriptionsEntryChecks();
  return GetGroupSubscriptionsList(nullptr, response);
}

// No record source exists: the list is always empty, answered without
// payload.
int GetGroupSubscriptionsList(const CoapMessage*, CoapMessage* response) {
  response->code = COAP_CODE_CONTENT;
  return COAP_HANDLER_DONE;
}

void api_SubscriptionsTestReset() { g_subscriptions = nullptr; }
