// The serial command protocol's service parameter command (p): the one
// function a supervision service registers to receive it.
#pragma once

#include <cstdint>

// What the command passes: kind 0..2 and a number.
struct ScpModeCommand {
  uint32_t selector;
  uint32_t number;
};

using ScpModeListener = void (*)(const ScpModeCommand* command);

// Registers the p handler (null removes it; the command then answers 1).
void scp_SetModeListener(ScpModeListener fn);

// Test support: the registered handler.
ScpModeListener scp_ModeListenerForTest();
