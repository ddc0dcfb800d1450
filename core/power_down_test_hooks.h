// Test support only, for the power-down sequence. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only power_down.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

void path_PowerDownTestReset();
// Replaces the power-down's final action (switch-off, restart or loop) with
// fn, called with the mode.
void path_PowerDownTestFinal(void (*fn)(uint32_t mode));
