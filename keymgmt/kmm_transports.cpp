#include "keymgmt/kmm_transports.h"

#include "platform/hal/hal.h"

namespace {
uint32_t g_current;  // KmmTransportKind of the exchange
uint32_t g_pending;  // the kind being opened, 0 none
}  // namespace

uint32_t kmm_TransportKind() {
  PLACEHOLDER("kmm_TransportKind");
  return g_current;
}

bool kmm_TransportIsLocal() {
  PLACEHOLDER("kmm_TransportIsLocal");
  return g_current == KMM_TRANSPORT_KEYFILL || g_current == KMM_TRANSPORT_LOCAL || g_pending == KMM_TRANSPORT_LOCAL;
}

void kmm_TransportTestSet(uint32_t current, uint32_t pending) {
  g_current = current;
  g_pending = pending;
}
