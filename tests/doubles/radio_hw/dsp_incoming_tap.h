// A tap on the DSP link's incoming messages, for the tests and fuzz targets
// that watch what the link delivers. It goes in through the layer's message
// notice; null (or the layer's test reset) puts the layer's own back.
#pragma once

#include <cstdint>

#include "radio_hw/dsp_incoming_test_hooks.h"

using DspMessageTap = void (*)(const uint8_t* msg, uint32_t len);
inline void dsp_IncomingTap(DspMessageTap tap) { (void)dsp_MessageNoticeTestSet(tap); }
