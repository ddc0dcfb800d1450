// Test support only, for the tone test service. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only tone_test.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

void sig_ToneTestTestReset();
// Sees every PERS report of the tone test service (code, channel tone word).
using SigPersReportTap = void (*)(uint32_t code, uint32_t word);
void sig_ToneTestSetReportTap(SigPersReportTap tap);
