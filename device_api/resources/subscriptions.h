// Group subscriptions resource "subscriptions/v0" (GET, observable, 15 s
// refresh). Nothing in this radio adds group subscription records, so the
// list stays empty: every answer is 2.05 without payload, and observers get
// only the engine's periodic refresh. PERS task only.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_resource.h"

constexpr char API_SUBSCRIPTIONS_PATH[] = "subscriptions/v0";

enum : uint32_t {
  API_SUBSCRIPTIONS_FATAL_REGISTERED = 15400,  // a second registration (0), or the resource not made (1)
  API_SUBSCRIPTIONS_FATAL_ENTRY = 15401,       // a handler before the service or registration, or not GET (code)
};

void api_RegisterSubscriptions();
int HandleGetSubscriptionsResource(const CoapMessage* request, CoapMessage* response);
int api_SubscriptionsNotifier(const CoapObserver* observer, CoapMessage* response);
int GetGroupSubscriptionsList(const CoapMessage* request, CoapMessage* response);

// ---- Test support ----------------------------------------------------------------------

void api_SubscriptionsTestReset();
