// Test support only, for RF control and its interrupt. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only iotxrx_control.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

void iotxrx_ControlTestReset();
uint32_t iotxrx_DsrRuns();  // deferred handler runs since the reset
