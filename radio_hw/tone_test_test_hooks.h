// Test support only, for the tone test service. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only tone_test.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

void sig_ToneTestTestReset();
// The report notice, told every PERS report of the tone test service (code,
// channel tone word). At start-up it is the service's own, which does
// nothing; a test that watches the reports puts its own here (null, or the
// test reset: the own again); the notice in place before is returned.
using SigReportNoticeFn = void (*)(uint32_t code, uint32_t word);
SigReportNoticeFn sig_ToneTestReportNoticeOwn();
SigReportNoticeFn sig_ToneTestReportNoticeTestSet(SigReportNoticeFn notice);
