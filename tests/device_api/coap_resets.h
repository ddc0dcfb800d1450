// The CoAP engine's resets, for the tests and fuzz targets that run the
// engine alone and for the boot fixture's reset list (which forgets it with
// the device API service). Kept apart from tests/core/boot_resets.h so that
// those programs need not include the whole firmware's headers.
#pragma once

#include "device_api/coap/coap_engine_test_hooks.h"
#include "device_api/coap/coap_message_test_hooks.h"
#include "device_api/coap/coap_observe_test_hooks.h"
#include "device_api/coap/coap_resource_test_hooks.h"

// The engine as a new start finds it: the interactions and remembered
// answers freed, the resources freed with their observers, the list, the
// message ids and the trace sink cleared.
inline void ResetCoap() {
  coap_EngineTestReset();
  coap_ObserveTestReset();
  coap_ResourceTestReset();
  coap_MessageTestReset();
}

// The engine after a boot whose heap is gone: everything forgotten, nothing
// freed.
inline void ForgetCoap() {
  coap_EngineTestForget();
  coap_ResourceTestReset();
  coap_MessageTestForget();
}
