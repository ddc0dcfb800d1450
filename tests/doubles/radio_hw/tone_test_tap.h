// A tap on the tone test service's PERS reports, for the tests that watch
// them. It goes in through the service's report notice; null (or the
// service's test reset) puts the service's own back.
#pragma once

#include <cstdint>

#include "radio_hw/tone_test_test_hooks.h"

using SigPersReportTap = void (*)(uint32_t code, uint32_t word);
inline void sig_ToneTestSetReportTap(SigPersReportTap tap) { (void)sig_ToneTestReportNoticeTestSet(tap); }
