#include "serial_cmd/scp_alt_session.h"

#include "platform/hal/hal.h"

namespace {
bool g_active;
}  // namespace

bool scp_IsAltSessionActive() {
  PLACEHOLDER("scp_IsAltSessionActive");
  return g_active;
}

void scp_AltSessionFakeSet(bool active) { g_active = active; }
