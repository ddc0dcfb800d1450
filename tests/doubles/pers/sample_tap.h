// A tap that takes the sample queue's submissions instead of the machine
// (the tap answers by calling the request's done), for the tests that play
// the machine. It goes in through the submission hook; null puts the own
// back.
#pragma once

#include "pers/status/sample_queue.h"

using SampleTapFn = SampleSubmitFn;
inline void pers_SampleTapSet(SampleTapFn fn) { (void)pers_SampleSubmitTestSet(fn); }
