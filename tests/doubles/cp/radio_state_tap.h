// A tap on each step the radio state machine takes (its name), for the tests
// that watch the steps. It goes in through the machine's step notice hook;
// null (or the machine's test reset) takes it off.
#pragma once

#include "cp/network/radio_state.h"

using CpRadioStateTap = CpRadioStateNoticeFn;
inline void cp_RadioStateTap(CpRadioStateTap tap) { (void)cp_RadioStateNoticeTestSet(tap); }
