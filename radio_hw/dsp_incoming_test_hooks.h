// Test support only, for the DSP's incoming messages. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only dsp_incoming.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

uint32_t dsp_RxErrorCount();
// Sees every complete message the link delivers, before it is dispatched.
using DspMessageTap = void (*)(const uint8_t* msg, uint32_t len);
void dsp_IncomingTap(DspMessageTap tap);
void dsp_IncomingTestReset();
