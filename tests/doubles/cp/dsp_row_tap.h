// A tap on the receiver each DSP event reached (see cp_DspRowNoticeTestSet),
// for the tests of the DSP intake. Null, or the intake's test reset, takes
// it off.
#pragma once

#include "cp/core/dsp_intake_test_hooks.h"

using CpDspRowTap = CpDspRowNoticeFn;
inline void cp_DspRowTap(CpDspRowTap tap) { (void)cp_DspRowNoticeTestSet(tap); }
