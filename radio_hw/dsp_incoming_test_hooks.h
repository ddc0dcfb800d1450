// Test support only, for the DSP's incoming messages. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only dsp_incoming.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

uint32_t dsp_RxErrorCount();
// The message notice, told every complete message the link delivers before
// it is dispatched. At start-up it is the layer's own, which does nothing; a
// test that watches the messages puts its own here (null, or the test reset:
// the own again); the notice in place before is returned.
using DspMessageNoticeFn = void (*)(const uint8_t* msg, uint32_t len);
DspMessageNoticeFn dsp_MessageNoticeOwn();
DspMessageNoticeFn dsp_MessageNoticeTestSet(DspMessageNoticeFn notice);
void dsp_IncomingTestReset();
