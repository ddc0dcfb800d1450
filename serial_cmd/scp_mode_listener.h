// The serial command protocol's mode command listener.
#pragma once

#include <cstdint>

// What the mode command passes: selector 0..2 and a number.
struct ScpModeCommand {
  uint32_t selector;
  uint32_t number;
};

using ScpModeListener = void (*)(const ScpModeCommand* command);

// Stores the one function the mode command calls.
void scp_SetModeListener(ScpModeListener fn);

// Test support: the stored listener.
ScpModeListener scp_ModeListenerForTest();
