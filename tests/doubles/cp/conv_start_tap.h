// A tap that takes every cp_ConvOperationStart instead of the queue and the
// decision, for the requesters' own tests that drive the completion. It goes
// in through the start hook; null puts the own back.
#pragma once

#include "cp/channel/conv_requests.h"

using ConvStartTapFn = ConvStartFn;
inline void cp_ConvStartTap(ConvStartTapFn fn) { (void)cp_ConvStartTestSet(fn); }
