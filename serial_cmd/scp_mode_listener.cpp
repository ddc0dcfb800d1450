#include "serial_cmd/scp_mode_listener.h"

#include "platform/hal/hal.h"

namespace {
ScpModeListener g_listener = nullptr;
}

// The protocol's command parser is not built yet: the listener is kept.
void scp_SetModeListener(ScpModeListener fn) {
  PLACEHOLDER("scp_SetModeListener");
  g_listener = fn;
}

ScpModeListener scp_ModeListenerForTest() { return g_listener; }
